"""Python code run as the main program of a forked process (run_as_main), and the fork server
that forks such processes under the sanitizer runtime and for fault shims (fork_server): a small
interpreter that has imported what its children use and readied the sanitizer runtime's
symbolizer, which the leak check's suppressions need, once for all of them; a child that needs a
preloaded library (a fault shim) is forked by a server started with that library preloaded.
Imported by child_processes and by the fork server itself, which must not import pytest.
docs/running.md tells why the tests' children are forked."""

import atexit
import ctypes
import faulthandler
import io
import linecache
import os
import pickle
import select
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import traceback

# A request holds the code, its arguments and the environment: far below this.
MESSAGE_LIMIT = 1 << 20


def run_as_main(code, argv, out, err, at_exit):
    """Runs code in this freshly forked process as a new interpreter given the code with -c runs
    it: sys.argv is argv, the descriptors 0 (/dev/null), 1 (out) and 2 (err) and no other are
    open, SIGINT has Python's handler, and the process ends with the interpreter's return code
    (1 after an uncaught exception, whose traceback goes to err; SIGINT after an uncaught
    KeyboardInterrupt). It ends by the C library's exit, so that the sanitizer's leak check,
    coverage counts and HDF5's own end run, unless at_exit is false (then by _exit). Never
    returns."""
    status = 1
    try:
        devnull = os.open(os.devnull, os.O_RDONLY)
        for fd, target in ((devnull, 0), (out, 1), (err, 2)):
            os.dup2(fd, target)
        os.closerange(3, os.sysconf("SC_OPEN_MAX"))
        sys.stdin = io.TextIOWrapper(io.FileIO(0, "r", closefd=False))
        sys.stdout = io.TextIOWrapper(io.FileIO(1, "w", closefd=False), write_through=True)
        sys.stderr = io.TextIOWrapper(io.FileIO(2, "w", closefd=False), errors="backslashreplace",
                                      write_through=True)
        faulthandler.enable(sys.stderr)
        signal.signal(signal.SIGINT, signal.default_int_handler)
        for number in (signal.SIGTERM, signal.SIGALRM, signal.SIGCHLD, signal.SIGPIPE):
            signal.signal(number, signal.SIG_DFL)
        sys.argv = argv
        # The source lines of tracebacks, which the interpreter keeps for code given with -c.
        linecache.cache["<string>"] = (len(code), None, code.splitlines(keepends=True), "<string>")
        try:
            exec(compile(code, "<string>", "exec"), {"__name__": "__main__", "__builtins__": __builtins__})
            status = 0
        except SystemExit as end:
            if end.code is None or isinstance(end.code, int):
                status = end.code or 0
            else:
                print(end.code, file=sys.stderr)
        except BaseException as error:  # noqa: BLE001 (what the interpreter reports of any uncaught one)
            # The traceback from the code's own frames, as the interpreter prints it.
            traceback.print_exception(type(error), error, error.__traceback__.tb_next)
            if isinstance(error, KeyboardInterrupt):
                # The interpreter then ends by SIGINT, which tells its parent why.
                sys.stdout.flush()
                sys.stderr.flush()
                signal.signal(signal.SIGINT, signal.SIG_DFL)
                os.kill(os.getpid(), signal.SIGINT)
        sys.stdout.flush()
        sys.stderr.flush()
    finally:
        try:
            if at_exit:
                ctypes.CDLL(None).exit(status)
        finally:
            os._exit(status)


# The fork server
# Requests, each one message of a SOCK_SEQPACKET socket: a pickled dict with the descriptors of
# the child's stdout and stderr. Replies: ("started", pid) with a pidfd of the child, ("failed",
# errno, text) when fork failed, and, when a child has ended, ("ended", pid, wait status).


def ready_symbolizer():
    """Makes the sanitizer runtime's symbolizer read the debug information of the libraries
    loaded now, by symbolizing one address."""
    lib = ctypes.CDLL(None)
    symbolize = getattr(lib, "__sanitizer_symbolize_pc", None)
    if symbolize is not None:
        out = ctypes.create_string_buffer(256)
        symbolize(ctypes.cast(lib.malloc, ctypes.c_void_p), b"%p", out, ctypes.sizeof(out))


def serve(fd):
    """The fork server's loop, on the socket fd, until the socket closes: then it kills and
    reaps the children still running and ends."""
    # Ctrl-C at the terminal reaches the whole process group: the tests' process handles it.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    server = socket.socket(fileno=fd)
    import json  # noqa: F401  (what the children import, once)

    import numpy  # noqa: F401

    import core  # noqa: F401
    ready_symbolizer()
    children = {}  # pidfd: pid
    try:
        while True:
            for ready in select.select([server, *children], [], [])[0]:
                if ready is not server:
                    pid = children.pop(ready)
                    _, status = os.waitpid(pid, 0)
                    os.close(ready)
                    server.send(pickle.dumps(("ended", pid, status)))
                    continue
                message, fds, _, _ = socket.recv_fds(server, MESSAGE_LIMIT, 2)
                if not message:
                    return end(children)
                spawn(server, pickle.loads(message), fds, children)
    except ConnectionError:
        # The tests' process has gone.
        end(children)


def end(children):
    """Kills and reaps the children still running, and ends the server."""
    for pidfd, pid in children.items():
        try:
            signal.pidfd_send_signal(pidfd, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(pid, 0)
    os._exit(0)


def spawn(server, request, fds, children):
    """Forks the child of a request, whose stdout and stderr are the descriptors fds."""
    out, err = fds
    try:
        pid = os.fork()
    except OSError as error:
        os.close(out)
        os.close(err)
        server.send(pickle.dumps(("failed", error.errno, error.strerror)))
        return
    if pid == 0:
        try:
            # What a child forked from the tests' process would have inherited.
            os.chdir(request["cwd"])
            os.umask(request["umask"])
            os.environ.clear()
            os.environ.update(request["env"])
            sys.path[:] = request["path"]
        except BaseException:  # noqa: BLE001 (the child's failure, whatever it is)
            os.write(err, traceback.format_exc().encode(errors="backslashreplace"))
            os._exit(1)
        run_as_main(request["code"], request["argv"], out, err, request["at_exit"])
    os.close(out)
    os.close(err)
    # Opened before this loop can reap the child: the pid is still the child's.
    pidfd = os.pidfd_open(pid)
    children[pidfd] = pid
    socket.send_fds(server, [pickle.dumps(("started", pid))], [pidfd])


# Given the descriptor of its socket, then the sys.path of the tests' process.
START = ("import sys; sys.path[:0] = sys.argv[2:]; from support import fork_server; "
         "fork_server.serve(int(sys.argv[1]))")


class ForkServer:
    """The tests' side of a fork server, started by this process with the environment env."""

    def __init__(self, env):
        self.owner = os.getpid()
        ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        # Its own errors, should it end: shown by the failure that its end causes.
        self._errors = tempfile.TemporaryFile()  # noqa: SIM115 (open for the server's life)
        with theirs:
            self.process = subprocess.Popen([sys.executable, "-c", START, str(theirs.fileno()), *sys.path],
                                            pass_fds=[theirs.fileno()], stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=self._errors, env=env)
        # It lives from one test to the next: no test left it behind.
        from harness import leftovers

        leftovers.lives_between_tests(self.process.pid)
        self._socket = ours
        self._lock = threading.Lock()
        self._ended = {}  # pid: wait status, of children not yet asked for
        self._forgotten = set()  # children whose end nobody asks for

    def _receive(self):
        """The next reply, with its descriptors; the server's end is an error."""
        try:
            message, fds, _, _ = socket.recv_fds(self._socket, MESSAGE_LIMIT, 1)
        except ConnectionError:
            message = b""
        if not message:
            status = self.process.wait()
            errors = os.pread(self._errors.fileno(), 1 << 16, 0).decode(errors="backslashreplace")
            raise RuntimeError(f"the fork server of the tests' children ended with status {status}: {errors}")
        reply = pickle.loads(message)
        if reply[0] == "ended":
            _, pid, status = reply
            if pid in self._forgotten:
                self._forgotten.discard(pid)
            else:
                self._ended[pid] = status
        return reply, fds

    def start(self, code, argv, out, err, at_exit, env):
        """Forks a child that runs code by run_as_main with stdout out and stderr err (the
        descriptors) and the environment env, in this process's working folder, umask and
        sys.path: (its pid, a pidfd of it)."""
        umask = os.umask(0)
        os.umask(umask)
        request = pickle.dumps({"code": code, "argv": argv, "at_exit": at_exit, "cwd": os.getcwd(),
                                "umask": umask, "env": dict(env), "path": list(sys.path)})
        with self._lock:
            socket.send_fds(self._socket, [request], [out, err])
            while True:
                reply, fds = self._receive()
                if reply[0] == "started":
                    return reply[1], fds[0]
                if reply[0] == "failed":
                    raise OSError(reply[1], reply[2])

    def status(self, pid):
        """The wait status of the child pid, which has ended (its pidfd is readable)."""
        with self._lock:
            while pid not in self._ended:
                self._receive()
            return self._ended.pop(pid)

    def forget(self, pid):
        """Drops the end of the child pid, which nobody will ask for."""
        with self._lock:
            if self._ended.pop(pid, None) is None:
                self._forgotten.add(pid)

    def close(self):
        """Ends the server (it kills the children still running) and waits for it; in its
        owner only."""
        if self.owner != os.getpid():
            return
        self._socket.close()
        try:
            self.process.wait(30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


_servers = {}  # LD_PRELOAD: server


def fork_server(env=None):
    """This process's fork server for children of the environment env (else this process's):
    one for each set of preloaded libraries, started with env at the first call (and again when
    it has ended, or in a forked process, which must not share its parent's)."""
    env = os.environ if env is None else env
    preload = env.get("LD_PRELOAD", "")
    server = _servers.get(preload)
    if server is None or server.owner != os.getpid() or server.process.poll() is not None:
        server = _servers[preload] = ForkServer(env)
        atexit.register(server.close)
    return server
