"""A few calls of the HDF5 C library (the one the tree-file code links), through ctypes, to
make the malformed CGNS files that the reader must refuse: attributes of the wrong class,
size or dataspace, datasets of any dataspace, layout or storage, and links of every kind; and to
read and set the process's HDF5 settings that the library's calls change for their time."""

import ctypes
import ctypes.util
import re

HID = ctypes.c_int64
HSIZE = ctypes.c_uint64

_lib = ctypes.CDLL(ctypes.util.find_library("hdf5_serial") or "libhdf5_serial.so.103")


def _declare(name, result, *arguments):
    function = getattr(_lib, name)
    function.restype = result
    function.argtypes = list(arguments)
    return function


_declare("H5open", ctypes.c_int)
_lib.H5open()
_declare("H5Eset_auto2", ctypes.c_int, HID, ctypes.c_void_p, ctypes.c_void_p)
_lib.H5Eset_auto2(0, None, None)

for _name, _arguments in {
    "H5Fopen": (ctypes.c_char_p, ctypes.c_uint, HID),
    "H5Fcreate": (ctypes.c_char_p, ctypes.c_uint, HID, HID),
    "H5Gopen2": (HID, ctypes.c_char_p, HID),
    "H5Gcreate2": (HID, ctypes.c_char_p, HID, HID, HID),
    "H5Screate": (ctypes.c_int,),
    "H5Screate_simple": (ctypes.c_int, ctypes.POINTER(HSIZE), ctypes.POINTER(HSIZE)),
    "H5Tcopy": (HID,),
    "H5Acreate2": (HID, ctypes.c_char_p, HID, HID, HID, HID),
    "H5Dcreate2": (HID, ctypes.c_char_p, HID, HID, HID, HID, HID),
    "H5Pcreate": (HID,),
    "H5Dopen2": (HID, ctypes.c_char_p, HID),
    "H5Dget_space": (HID,),
    "H5Dget_type": (HID,),
}.items():
    _declare(_name, HID, *_arguments)
for _name, _arguments in {
    "H5Fclose": (HID,), "H5Gclose": (HID,), "H5Sclose": (HID,), "H5Tclose": (HID,), "H5Aclose": (HID,),
    "H5Dclose": (HID,), "H5Pclose": (HID,),
    "H5Tset_size": (HID, ctypes.c_size_t),
    "H5Tset_strpad": (HID, ctypes.c_int),
    "H5Awrite": (HID, HID, ctypes.c_void_p),
    "H5Adelete": (HID, ctypes.c_char_p),
    "H5Dwrite": (HID, HID, HID, HID, HID, ctypes.c_void_p),
    "H5Dread": (HID, HID, HID, HID, HID, ctypes.c_void_p),
    "H5Tget_class": (HID,),
    "H5Tget_sign": (HID,),
    "H5Ldelete": (HID, ctypes.c_char_p, HID),
    "H5Lcreate_hard": (HID, ctypes.c_char_p, HID, ctypes.c_char_p, HID, HID),
    "H5Lcreate_soft": (ctypes.c_char_p, HID, ctypes.c_char_p, HID, HID),
    "H5Lcreate_external": (ctypes.c_char_p, ctypes.c_char_p, HID, ctypes.c_char_p, HID, HID),
    "H5Pset_chunk": (HID, ctypes.c_int, ctypes.POINTER(HSIZE)),
    "H5Pset_external": (HID, ctypes.c_char_p, ctypes.c_long, HSIZE),
    "H5Pset_layout": (HID, ctypes.c_int),
    "H5Pset_filter": (HID, ctypes.c_int, ctypes.c_uint, ctypes.c_size_t, ctypes.POINTER(ctypes.c_uint)),
}.items():
    _declare(_name, ctypes.c_int, *_arguments)


_declare("H5Sget_simple_extent_ndims", ctypes.c_int, HID)
_declare("H5Sget_simple_extent_dims", ctypes.c_int, HID, ctypes.POINTER(HSIZE), ctypes.POINTER(HSIZE))
_declare("H5Tget_size", ctypes.c_size_t, HID)


_declare("H5get_libversion", ctypes.c_int, *[ctypes.POINTER(ctypes.c_uint)] * 3)
_version = [ctypes.c_uint() for _ in range(3)]
_lib.H5get_libversion(*map(ctypes.byref, _version))
# The HDF5 library's version, (major, minor, release).
VERSION = tuple(part.value for part in _version)

_declare("H5Fget_obj_count", ctypes.c_ssize_t, HID, ctypes.c_uint)
OBJ_ALL_FILES = 0x1F
OBJ_FILES = 0x1
OBJ_FILES_GROUPS_DATASETS_ATTRIBUTES = 0x17


def open_objects():
    """The HDF5 files, groups, datasets and attributes open in this process (datatypes aside:
    the crafting helpers keep theirs)."""
    return _lib.H5Fget_obj_count(OBJ_ALL_FILES, OBJ_FILES_GROUPS_DATASETS_ATTRIBUTES)


def open_files():
    """The HDF5 files open in this process."""
    return _lib.H5Fget_obj_count(OBJ_ALL_FILES, OBJ_FILES)


_declare("H5Eget_auto2", ctypes.c_int, HID, ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_void_p))
_declare("H5PLget_loading_state", ctypes.c_int, ctypes.POINTER(ctypes.c_uint))
_declare("H5PLset_loading_state", ctypes.c_int, ctypes.c_uint)
PRINT_ERRORS = ctypes.cast(_lib.H5Eprint2, ctypes.c_void_p).value
FILTER_PLUGINS = 0x1


def process_settings():
    """This process's HDF5 settings that the library's calls change for their time: the
    automatic error printing (its function and data) and the plugin loading state."""
    function, data, plugins = ctypes.c_void_p(), ctypes.c_void_p(), ctypes.c_uint()
    if _lib.H5Eget_auto2(0, ctypes.byref(function), ctypes.byref(data)) < 0 or _lib.H5PLget_loading_state(
            ctypes.byref(plugins)) < 0:
        raise RuntimeError("cannot read HDF5's settings")
    return function.value, data.value, plugins.value


def set_process_settings(function, data, plugins):
    if _lib.H5Eset_auto2(0, function, data) < 0 or _lib.H5PLset_loading_state(plugins) < 0:
        raise RuntimeError("cannot set HDF5's settings")


def rank(space_id):
    """The number of dimensions of a dataspace (0 for a scalar or a NULL one)."""
    return _lib.H5Sget_simple_extent_ndims(space_id)


def _buffer(value, type_id, space_id):
    """value, NUL-padded to the bytes that HDF5 reads for the type and dataspace given (the
    product of the dimensions is taken exactly: HDF5's own count wraps around)."""
    rank = _lib.H5Sget_simple_extent_ndims(space_id)
    dims = (HSIZE * max(rank, 1))()
    _lib.H5Sget_simple_extent_dims(space_id, dims, None)
    points = 1
    for k in range(max(rank, 0)):
        points *= dims[k]
    size = max(points, 1) * _lib.H5Tget_size(type_id)
    if size > 1 << 24:
        raise RuntimeError("the data is too large to write")
    return ctypes.create_string_buffer(value[:size], max(size, 1))


def _global(name):
    return HID.in_dll(_lib, name).value


# HDF5's predefined types and property list class, by their global variables.
(C_S1, I8, I16, I32, U8, U32, F64, NATIVE_INT, NATIVE_SCHAR, NATIVE_UCHAR, NATIVE_DOUBLE, DATASET_CREATE) = (
    _global(f"{name}_g") for name in (
        "H5T_C_S1", "H5T_STD_I8LE", "H5T_STD_I16LE", "H5T_STD_I32LE", "H5T_STD_U8LE", "H5T_STD_U32LE", "H5T_IEEE_F64LE",
        "H5T_NATIVE_INT", "H5T_NATIVE_SCHAR", "H5T_NATIVE_UCHAR", "H5T_NATIVE_DOUBLE", "H5P_CLS_DATASET_CREATE_ID"))
DEFAULT = 0
ALL = 0
RDWR = 1
TRUNC = 2
SCALAR, SIMPLE, NULL = 0, 1, 2
COMPACT, CONTIGUOUS, CHUNKED = 0, 1, 2
INTEGER, SIGNED = 0, 1
# Filters: HDF5's own, and one that this HDF5 does not have (h5py's LZF), which a dataset takes
# only as optional. A filter is (identifier, its values).
DEFLATE, SHUFFLE, FLETCHER32, SZIP, NBIT, SCALEOFFSET, LZF = 1, 2, 3, 4, 5, 6, 32000
FILTER_OPTIONAL = 1


class _FilterClass(ctypes.Structure):
    _fields_ = [("version", ctypes.c_int), ("id", ctypes.c_int), ("encoder_present", ctypes.c_uint),
                ("decoder_present", ctypes.c_uint), ("name", ctypes.c_char_p), ("can_apply", ctypes.c_void_p),
                ("set_local", ctypes.c_void_p), ("filter", ctypes.c_void_p)]


_FILTER_FUNCTION = ctypes.CFUNCTYPE(ctypes.c_size_t, ctypes.c_uint, ctypes.c_size_t, ctypes.POINTER(ctypes.c_uint),
                                    ctypes.c_size_t, ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(ctypes.c_void_p))
_registered = []


def register_filter(identifier, name):
    """Registers a filter that leaves its bytes as they are, under the identifier and name of
    another (for a process that makes files only: a reader in it would take the filter as
    available)."""
    function = _FILTER_FUNCTION(lambda flags, count, values, nbytes, size, buffer: nbytes)
    record = _FilterClass(1, identifier, 1, 1, _bytes(name), None, None,
                          ctypes.cast(function, ctypes.c_void_p).value)
    _registered.append((function, record))
    _declare("H5Zregister", ctypes.c_int, ctypes.c_void_p)
    _checked(_lib.H5Zregister(ctypes.byref(record)), "H5Zregister")


def _checked(value, what):
    if value < 0:
        raise RuntimeError(f"HDF5 call failed: {what}")
    return value


def _bytes(text):
    return text if isinstance(text, bytes) else text.encode()


UNLIMITED = 2 ** 64 - 1


def space(dims=None, kind=SIMPLE, maxdims=None):
    """A dataspace: SCALAR, NULL, or SIMPLE of the dimensions given (and of the largest ones
    that the dataset may grow to, UNLIMITED for no bound: a chunked dataset's)."""
    if kind != SIMPLE:
        return _checked(_lib.H5Screate(kind), "H5Screate")
    array = (HSIZE * len(dims))(*dims)
    bounds = None if maxdims is None else (HSIZE * len(maxdims))(*maxdims)
    return _checked(_lib.H5Screate_simple(len(dims), array, bounds), "H5Screate_simple")


def string_type(size):
    t = _checked(_lib.H5Tcopy(C_S1), "H5Tcopy")
    _checked(_lib.H5Tset_size(t, size), "H5Tset_size")
    return t


class File:
    """An HDF5 file opened for writing (made anew with create=True), closed on exit."""

    def __init__(self, path, create=False):
        name = str(path).encode()
        self.id = _checked(_lib.H5Fcreate(name, TRUNC, DEFAULT, DEFAULT) if create else
                           _lib.H5Fopen(name, RDWR, DEFAULT), f"open {path}")
        self.open_ids = []

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for kind, i in reversed(self.open_ids):
            getattr(_lib, kind)(i)
        _checked(_lib.H5Fclose(self.id), "H5Fclose")

    def group(self, path):
        g = _checked(_lib.H5Gopen2(self.id, _bytes(path), DEFAULT), f"open group {path}")
        self.open_ids.append(("H5Gclose", g))
        return g

    def create_group(self, path):
        g = _checked(_lib.H5Gcreate2(self.id, _bytes(path), DEFAULT, DEFAULT, DEFAULT), f"create group {path}")
        self.open_ids.append(("H5Gclose", g))
        return g

    def address(self, path):
        """Where the header of the object at path lies in the file: the address in HDF5 1.10's
        object information, after the file number, or the first bytes of the token there in
        1.12's (the native driver's token is the address)."""
        info = ctypes.create_string_buffer(512)
        get = _lib.H5Oget_info3 if VERSION >= (1, 12, 0) else _lib.H5Oget_info2
        get.restype, get.argtypes = ctypes.c_int, [HID, ctypes.c_char_p, ctypes.c_uint]
        g = self.group(path)
        _checked(get(g, info, 1), f"object information of {path}")  # H5O_INFO_BASIC
        return int.from_bytes(info.raw[8:16], "little")

    def create_node(self, path, label=b"", code=b"MT"):
        """A group with the attributes of a node of the layout, named after its last path part."""
        self.create_group(path)
        name = _bytes(path).rsplit(b"/", 1)[-1]
        for attribute, value in [(b"name", name), (b"label", label), (b"type", code)]:
            self.set_attribute(path, attribute, value)

    def set_attribute(self, group_path, name, value=b"", type_id=None, space_id=None):
        """Replaces (or adds) an attribute: a fixed string holding value unless type and
        dataspace are given."""
        g = self.group(group_path)
        _lib.H5Adelete(g, _bytes(name))
        value = _bytes(value)
        t = type_id if type_id is not None else string_type(max(len(value), 1))
        s = space_id if space_id is not None else space(kind=SCALAR)
        buffer = _buffer(value, t, s)
        a = _checked(_lib.H5Acreate2(g, _bytes(name), t, s, DEFAULT, DEFAULT), f"create attribute {name}")
        try:
            _checked(_lib.H5Awrite(a, t, buffer), f"write attribute {name}")
        finally:
            _lib.H5Aclose(a)

    def delete_attribute(self, group_path, name):
        _checked(_lib.H5Adelete(self.group(group_path), _bytes(name)), f"delete attribute {name}")

    def delete(self, path):
        _checked(_lib.H5Ldelete(self.id, _bytes(path), DEFAULT), f"delete {path}")

    def dataset(self, path, file_type, space_id, data=None, memory_type=None, layout=None, chunk=None,
                external=None, filters=()):
        """Creates a dataset (chunked datasets through the filters given, in order); writes data
        (bytes) unless it is None."""
        plist = _checked(_lib.H5Pcreate(DATASET_CREATE), "H5Pcreate")
        for identifier, values in filters:
            array = (ctypes.c_uint * max(len(values), 1))(*values)
            flags = FILTER_OPTIONAL if identifier == LZF and identifier not in [r.id for _, r in _registered] else 0
            _checked(_lib.H5Pset_filter(plist, identifier, flags, len(values), array), f"filter {identifier}")
        if layout is not None:
            _checked(_lib.H5Pset_layout(plist, layout), "H5Pset_layout")
        if chunk is not None:
            dims = (HSIZE * len(chunk))(*chunk)
            _checked(_lib.H5Pset_chunk(plist, len(chunk), dims), "H5Pset_chunk")
        if external is not None:
            _checked(_lib.H5Pset_external(plist, _bytes(external), 0, 1 << 20), "H5Pset_external")
        try:
            d = _checked(_lib.H5Dcreate2(self.id, _bytes(path), file_type, space_id, DEFAULT, plist, DEFAULT),
                         f"create dataset {path}")
        finally:
            _lib.H5Pclose(plist)
        try:
            if data is not None:
                _checked(_lib.H5Dwrite(d, memory_type, ALL, ALL, DEFAULT, _buffer(data, memory_type, space_id)),
                         f"write {path}")
        finally:
            _lib.H5Dclose(d)

    def stored(self, path):
        """A dataset as the file holds it: (type class, item size, sign, dimensions, bytes)."""
        d = _checked(_lib.H5Dopen2(self.id, _bytes(path), DEFAULT), f"open dataset {path}")
        self.open_ids.append(("H5Dclose", d))
        s = _checked(_lib.H5Dget_space(d), "H5Dget_space")
        self.open_ids.append(("H5Sclose", s))
        t = _checked(_lib.H5Dget_type(d), "H5Dget_type")
        self.open_ids.append(("H5Tclose", t))
        dims = (HSIZE * max(rank(s), 1))()
        _lib.H5Sget_simple_extent_dims(s, dims, None)
        dims = list(dims[:max(rank(s), 0)])
        size = _lib.H5Tget_size(t)
        for extent in dims:
            size *= extent
        buffer = ctypes.create_string_buffer(max(size, 1))
        _checked(_lib.H5Dread(d, t, ALL, ALL, DEFAULT, buffer), f"read {path}")
        return _lib.H5Tget_class(t), _lib.H5Tget_size(t), _lib.H5Tget_sign(t), dims, buffer.raw[:size]

    def hard_link(self, target, name):
        _checked(_lib.H5Lcreate_hard(self.id, _bytes(target), self.id, _bytes(name), DEFAULT, DEFAULT),
                 f"hard link {name}")

    def soft_link(self, target, name):
        _checked(_lib.H5Lcreate_soft(_bytes(target), self.id, _bytes(name), DEFAULT, DEFAULT), f"soft link {name}")

    def external_link(self, filename, target, name):
        _checked(_lib.H5Lcreate_external(_bytes(filename), _bytes(target), self.id, _bytes(name), DEFAULT,
                                         DEFAULT), f"external link {name}")


# Object headers as the bytes of a file hold them.

def lookup3(data, initval=0):
    """Bob Jenkins' lookup3 hash of the bytes (hashlittle), which HDF5 stores as the checksum of
    its metadata blocks."""
    mask = 0xFFFFFFFF

    def rot(x, k):
        return ((x << k) | (x >> (32 - k))) & mask

    length = len(data)
    a = b = c = (0xDEADBEEF + length + initval) & mask
    at = 0
    while length > 12:
        a = (a + int.from_bytes(data[at:at + 4], "little")) & mask
        b = (b + int.from_bytes(data[at + 4:at + 8], "little")) & mask
        c = (c + int.from_bytes(data[at + 8:at + 12], "little")) & mask
        for x, y, z, k in ((0, 2, 1, 4), (1, 0, 2, 6), (2, 1, 0, 8), (0, 2, 1, 16), (1, 0, 2, 19), (2, 1, 0, 4)):
            v = [a, b, c]
            v[x] = (v[x] - v[y]) & mask
            v[x] ^= rot(v[y], k)
            v[y] = (v[y] + v[z]) & mask
            a, b, c = v
        at += 12
        length -= 12
    if length == 0:
        return c
    tail = data[at:at + length] + bytes(12 - length)
    a = (a + int.from_bytes(tail[0:4], "little")) & mask
    b = (b + int.from_bytes(tail[4:8], "little")) & mask
    c = (c + int.from_bytes(tail[8:12], "little")) & mask
    for x, y, k in ((2, 1, 14), (0, 2, 11), (1, 0, 25), (2, 1, 16), (0, 2, 4), (1, 0, 14), (2, 1, 24)):
        v = [a, b, c]
        v[x] ^= v[y]
        v[x] = (v[x] - rot(v[y], k)) & mask
        a, b, c = v
    return c


def object_headers(data):
    """(start, first message byte, end) of each version 2 object header in an HDF5 file: its
    messages lie between the prefix and the checksum, which covers everything before it."""
    found = []
    for match in re.finditer(b"OHDR\x02", data):
        start = match.start()
        if start + 6 > len(data):
            continue
        flags = data[start + 5]
        prefix = 6 + (16 if flags & 0x20 else 0) + (4 if flags & 0x10 else 0)
        width = 1 << (flags & 3)
        size = int.from_bytes(data[start + prefix:start + prefix + width], "little")
        first = start + prefix + width
        end = first + size
        if end + 4 <= len(data) and lookup3(data[start:end]) == int.from_bytes(data[end:end + 4], "little"):
            found.append((start, first, end))
    return found
