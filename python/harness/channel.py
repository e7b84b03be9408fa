"""The checked channel between a process that runs tests and the process that reports them: each
message is a frame of a magic word, the length and the CRC-32 of its pickle, then the pickle, so
that bytes that a test wrote into the channel's descriptor are known as garbage, not read as a
report."""

import os
import pickle
import select
import struct
import zlib

MAGIC = b"TRPT"
HEADER = struct.Struct("<4sQI")
# More than any report holds (a test that prints 100 MB is captured whole).
LIMIT = 1 << 34


class Corrupted(Exception):  # noqa: N818 (the channel's state)
    """What was read where a frame should have begun (or in it), as a short text."""


def send(fd, message):
    data = pickle.dumps(message)
    frame = HEADER.pack(MAGIC, len(data), zlib.crc32(data)) + data
    view = memoryview(frame)
    while view:
        view = view[os.write(fd, view):]


def _exactly(fd, size, wait=None):
    """size bytes from fd, or None at its end; with wait, None when nothing comes in time."""
    chunks = []
    while size:
        if wait is not None and not select.select([fd], [], [], wait)[0]:
            raise Corrupted(f"a frame cut short: {b''.join(chunks)[:40]!r}")
        chunk = os.read(fd, min(size, 1 << 20))
        if not chunk:
            return None
        chunks.append(chunk)
        size -= len(chunk)
    return b"".join(chunks)


def receive(fd):
    """The next message, or None when the sender ended (or died) first. A frame that is not one
    raises Corrupted; so does one whose rest does not come within a few seconds (garbage that
    reads as a long length)."""
    header = _exactly(fd, HEADER.size)
    if header is None:
        return None
    magic, size, checksum = HEADER.unpack(header)
    if magic != MAGIC or size > LIMIT:
        raise Corrupted(f"{header[:40]!r}")
    data = _exactly(fd, size, wait=10)
    if data is None:
        raise Corrupted(f"the sender ended within a frame after {header!r}")
    if zlib.crc32(data) != checksum:
        raise Corrupted(f"a frame whose checksum does not match, beginning {data[:40]!r}")
    try:
        return pickle.loads(data)
    except Exception as error:  # any undecodable message
        raise Corrupted(f"a message that does not decode ({type(error).__name__}: {error})") from error
