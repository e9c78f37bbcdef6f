"""A program (carryon unless told) with its standard streams on a
pseudo-terminal of the caller's own, or on pipes, files or /dev/null: the
one pty driver of the end-to-end tests and the benchmark. For what tmux
cannot do: a one-row or 0 x 0 terminal, a terminal that goes away without
SIGHUP, one that stops reading, raw output bytes, CPU time, many instances
at once; and for reading the screen as a player would."""

import contextlib
import os
import resource
import select
import signal
import subprocess
import termios
import time

from carryon_harness import procfs, program
from carryon_harness.emulator import XtermScreen
from carryon_harness.ptys import open_pty, read_master
from carryon_harness.timing import DEADLINE, POLL, deadline_loop

QUIET = 0.02     # s without output after which a program is taken to be done
PATIENCE = 10.0  # s to wait for anything a program should show


class SessionError(Exception):
    """A program did not show what it should (the benchmark's failure)."""


class PtyRun:
    """A program started on a pty of the caller's own, in a session of its
    own; the caller holds the terminal's side (`master`) and keeps `slave`
    open to read and change the terminal's settings.

    stdin, stdout, stderr: "pty", "pipe", "null", "closed", or the path of a
    file (or device, or directory) opened for reading or writing. With
    `controlling`, the pty is the program's controlling terminal (closing
    the master then sends SIGHUP); without, it is only a terminal the program
    was handed. `env` changes the environment `base_env` (by default the
    test's own, as an xterm in a UTF-8 locale); a variable that is None is
    unset. `typed_ahead` is typed on the terminal before the program starts;
    with `stopped_output` its output is stopped by flow control then.
    The signals in `ignored` come to the program ignored; `limits` maps
    resource limits (resource.RLIMIT_*) to the soft limit it starts with.

    What the program writes (to the pty where it is its output, else to the
    stdout pipe) is collected in `output` whenever the caller waits. With
    `emulate`, it also paints `screen` (an XtermScreen), and what that
    terminal would answer is sent back at once, unless `answers` is false:
    a terminal that never answers."""

    name = "carryon"

    def __init__(self, argv=None, rows=25, columns=80, stdin="pty", stdout="pty", stderr="pipe",
                 env=None, base_env=None, controlling=True, typed_ahead=b"", ignored=(),
                 limits=None, emulate=False, answers=True, stopped_output=False):
        self.master, self.slave = open_pty(rows, columns)
        self._open = set()
        self.before = termios.tcgetattr(self.slave)
        if typed_ahead:
            os.write(self.master, typed_ahead)
        if stopped_output:
            termios.tcflow(self.slave, termios.TCOOFF)
        self.output = bytearray()
        self.screen = XtermScreen(columns, rows) if emulate else None
        self.answers = answers
        self.bytes_read = 0
        self.stderr = b""
        self.cpu_seconds = None
        self.returncode = None
        self.stdin = self._stdout = self._stderr = None
        actions, parent_ends = self._file_actions((stdin, stdout, stderr), controlling)
        try:
            with _inherited(ignored, limits or {}):
                self.started = time.perf_counter()
                self.pid = os.posix_spawn(
                    (argv or [program.path])[0], argv or [program.path],
                    _environment(env, base_env), file_actions=actions, setsid=True,
                    setsigdef=[s for s in (signal.SIGPIPE, signal.SIGXFSZ) if s not in ignored])
        except BaseException:
            for fd in parent_ends.values():
                os.close(fd)
            self._close_pty()
            raise
        finally:
            for fd in self._child_ends:
                os.close(fd)
        if 0 in parent_ends:
            self.stdin = os.fdopen(parent_ends[0], "wb", buffering=0)
        self._stdout, self._stderr = parent_ends.get(1), parent_ends.get(2)
        # Where the output comes from; the master otherwise only gets the
        # terminal's echo, read and dropped so that nothing fills up.
        self._output_fd = self._stdout if self._stdout is not None else self.master
        self._open = {self.master, self._output_fd}
        self.ended = False

    def _file_actions(self, streams, controlling):
        """posix_spawn's actions for descriptors 0, 1 and 2, and the parent's
        ends of the pipes by descriptor. A pty stream opened without
        O_NOCTTY in the new session becomes its controlling terminal."""
        actions, parent_ends, self._child_ends = [], {}, []
        tty = None
        for fd, stream in enumerate(streams):
            if stream == "pty":
                if tty is None:
                    flags = os.O_RDWR | (0 if controlling else os.O_NOCTTY)
                    actions.append((os.POSIX_SPAWN_OPEN, fd, os.ttyname(self.slave), flags, 0))
                    tty = fd
                else:
                    actions.append((os.POSIX_SPAWN_DUP2, tty, fd))
            elif stream == "pipe":
                read_end, write_end = os.pipe()
                child, parent = (read_end, write_end) if fd == 0 else (write_end, read_end)
                self._child_ends.append(child)
                parent_ends[fd] = parent
                actions.append((os.POSIX_SPAWN_DUP2, child, fd))
            elif stream == "closed":
                actions.append((os.POSIX_SPAWN_CLOSE, fd))
            else:
                path = "/dev/null" if stream == "null" else stream
                flags = os.O_RDONLY if fd == 0 else os.O_WRONLY
                actions.append((os.POSIX_SPAWN_OPEN, fd, path, flags | os.O_NOCTTY, 0))
        return actions, parent_ends

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    # ----- What the program writes ------------------------------------------

    def _pump(self, timeout=0.0):
        """Reads what is ready; returns the bytes of output read, or None
        when nothing was ready at all."""
        if not self._open:
            return None
        # poll, not select: a thousand runs at once use descriptors past 1024.
        waiting = select.poll()
        for fd in self._open:
            waiting.register(fd, select.POLLIN)
        ready = [fd for fd, _ in waiting.poll(timeout * 1000)]
        if not ready:
            return None
        got = 0
        for fd in ready:
            data = read_master(fd)
            if not data:
                self._open.discard(fd)
                if fd == self._output_fd:
                    self.ended = True
            elif fd == self._output_fd:
                got += len(data)
                self._take(data)
        return got

    def _take(self, data):
        self.output += data
        self.bytes_read += len(data)
        if self.screen is not None:
            self.screen.feed(data)
            if self.answers and self.screen.replies and self.master >= 0:
                os.write(self.master, b"".join(self.screen.replies))  # at once, as xterm does
            self.screen.replies.clear()

    def read_once(self, timeout):
        """Reads what has come within `timeout` s; the number of bytes."""
        end = time.monotonic() + timeout
        while True:
            got = self._pump(max(0.0, end - time.monotonic()))
            if got or time.monotonic() >= end or not self._open:
                return got or 0

    def text(self):
        while self._pump() is not None:
            pass
        return bytes(self.output)

    def settle(self):
        """Reads until the output has been quiet for a while; the bytes read."""
        before = self.bytes_read
        while self.read_once(QUIET):
            pass
        return self.bytes_read - before

    # ----- The terminal's side ----------------------------------------------

    def send(self, data):
        os.write(self.master, data)

    def settings(self):
        return termios.tcgetattr(self.slave)

    def press(self, data, shows=None):
        """Types one key and waits for its echo (until the screen shows what
        `shows` looks for, if given) and for the output to be quiet: the
        seconds to the first byte of the echo, and the bytes of all of it."""
        before = self.bytes_read
        sent = time.perf_counter()
        self.send(data)
        if not self.read_once(PATIENCE):
            raise SessionError(f"{self.name}: no echo of {data!r}")
        latency = time.perf_counter() - sent
        if shows:
            self.wait_until(shows, f"echo of {data!r}")
        self.settle()
        return latency, self.bytes_read - before

    # ----- Waits --------------------------------------------------------------

    def wait_raw(self):
        """Waits until the program has the terminal in raw mode, so that keys
        sent now reach it as keys (not through the cooked line discipline)."""
        for _ in deadline_loop():
            self._pump()
            if not self.settings()[3] & termios.ICANON:
                return
            if self.poll() is not None:
                break
        raise AssertionError(f"{self.name} did not take the terminal: " + repr(self.text()))

    def wait_output(self, data, since=0):
        """Waits until `data` is in the output from offset `since` on."""
        for _ in deadline_loop():
            if data in self.text()[since:]:
                return
        raise AssertionError(f"timed out waiting for {data!r}; output: {self.text()!r}")

    def wait_until(self, condition, what):
        """Reads until `condition()` holds (on the emulated screen)."""
        deadline = time.monotonic() + PATIENCE
        while not condition():
            if self.ended or self.poll() is not None or time.monotonic() > deadline:
                shown = self.screen.text().rstrip() or "(nothing)"
                raise SessionError(f"{self.name}: no {what} on the screen; it shows:\n{shown}")
            self.read_once(0.05)

    # ----- The process ----------------------------------------------------------

    def poll(self):
        """The exit status as a shell shows it (128+n for a signal) once the
        program has ended, else None."""
        if self.returncode is None:
            pid, status, rusage = os.wait4(self.pid, os.WNOHANG)
            if pid:
                self._ended(status, rusage)
        return self.returncode

    def _ended(self, status, rusage):
        code = os.waitstatus_to_exitcode(status)
        self.returncode = 128 - code if code < 0 else code
        self.cpu_seconds = rusage.ru_utime + rusage.ru_stime

    def wait(self, timeout=DEADLINE):
        """Waits for the end, reading the output meanwhile; returns the exit
        status as poll() does and keeps the CPU time in `cpu_seconds`, and
        the standard error, where it is a pipe, in `stderr`."""
        end = time.monotonic() + timeout
        while self.poll() is None:
            if time.monotonic() >= end:
                raise AssertionError(f"{self.name} did not end within {timeout} s; "
                                     f"output: {self.text()!r}")
            self._pump(POLL / 4)
        # All it wrote: up to the end of the pipe, or what the pty holds
        # (the pty passes it on to the master side a moment later).
        for _ in deadline_loop():
            if self._pump(0.05) is None and self._output_fd not in self._open - {self.master}:
                break
        if self._stderr is not None:
            self.stderr = _read_all(self._stderr)
            os.close(self._stderr)
            self._stderr = None
        return self.returncode

    def run_time(self):
        return procfs.run_time(self.pid)

    def cpu(self):
        return procfs.cpu(self.pid)

    def status(self):
        return procfs.status(self.pid)

    def hang_up(self):
        """The terminal goes away: its master side is closed (which sends the
        program SIGHUP where it is its controlling terminal)."""
        if self.master >= 0:
            self._open.discard(self.master)
            os.close(self.master)
            self.master = -1

    def reap(self, patience=2.0):
        """Waits for the program to end (`patience` s at most, then kills it)."""
        deadline = time.monotonic() + patience
        while self.poll() is None:
            if time.monotonic() > deadline:
                os.kill(self.pid, signal.SIGKILL)
                self._ended(*os.wait4(self.pid, 0)[1:])
                break
            time.sleep(0.005)

    def close(self):
        self.hang_up()
        self.reap()
        self._close_pty()
        for stream in (self.stdin,):
            if stream:
                stream.close()
        for fd in (self._stdout, self._stderr):
            if fd is not None:
                os.close(fd)
        self._stdout = self._stderr = None
        self._open.clear()

    def _close_pty(self):
        self.hang_up()
        if self.slave >= 0:
            os.close(self.slave)
            self.slave = -1


@contextlib.contextmanager
def _inherited(ignored, limits):
    """What posix_spawn's child inherits from the caller: `ignored` signals
    ignored and the soft `limits`, each as it was again after the spawn."""
    dispositions = {number: signal.signal(number, signal.SIG_IGN) for number in ignored}
    previous = {}
    try:
        for limit, soft in limits.items():
            previous[limit] = resource.getrlimit(limit)
            resource.setrlimit(limit, (soft, previous[limit][1]))
        yield
    finally:
        for limit, value in previous.items():
            resource.setrlimit(limit, value)
        for number, disposition in dispositions.items():
            signal.signal(number, disposition)


def _read_all(fd):
    chunks = []
    while chunk := os.read(fd, 65536):
        chunks.append(chunk)
    return b"".join(chunks)


def _environment(env, base=None):
    """The program's environment: `base`, or by default the test's own as an
    xterm in a UTF-8 locale outside tmux, changed by `env` (where None
    unsets a variable)."""
    if base is None:
        base = {k: v for k, v in os.environ.items() if k != "TMUX"}
        base.update({"TERM": "xterm-256color", "LC_ALL": "C.UTF-8"})
    environment = {**base, **(env or {})}
    return {k: v for k, v in environment.items() if v is not None}


def run_piped(data, env=None, stdin=None, closed=()):
    """carryon with no terminal at all: `data` as its input (or `stdin`, a
    file), a pipe as its output, the descriptors in `closed` closed.
    Returns the exit status, the output and the standard error."""
    def close():
        for fd in closed:
            os.close(fd)
    result = subprocess.run([program.path], input=data, stdin=stdin, capture_output=True,
                            env=_environment(env), timeout=DEADLINE, start_new_session=True,
                            preexec_fn=close)
    return result.returncode, result.stdout, result.stderr
