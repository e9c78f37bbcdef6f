"""carryon with its standard streams on a pseudo-terminal of the test's
own (or on pipes, or /dev/null), for what tmux cannot do: a one-row or
0 x 0 terminal, a terminal that goes away without SIGHUP, raw output
bytes, CPU time."""

import fcntl
import os
import select
import subprocess
import termios
import time

from carryon_harness import program
from carryon_harness.ptys import open_pty, read_master
from carryon_harness.timing import DEADLINE, POLL, deadline_loop


class PtyRun:
    """carryon with its standard streams on a pty of the test's own, on pipes
    or on /dev/null.

    stdin, stdout: "pty", "pipe", "null", "closed", or the path of a file
    (or device, or directory) opened for reading or writing. With `controlling`, the pty is
    carryon's controlling terminal (closing it then sends SIGHUP); without,
    it is only a terminal carryon was handed. A variable of `env` that is
    None is unset. `typed_ahead` is typed on
    the terminal before carryon starts. `limit`, if given, runs in the
    child before carryon starts (e.g. to set a resource limit). What carryon writes (to the pty
    when it is its output, else to the pipe) is collected in `output`
    whenever the test waits.
    """

    def __init__(self, rows=25, columns=80, stdin="pty", stdout="pty", env=None,
                 controlling=True, typed_ahead=b"", limit=None):
        self.master, self.slave = open_pty(rows, columns)
        self.before = termios.tcgetattr(self.slave)
        if typed_ahead:
            os.write(self.master, typed_ahead)
        self.output = bytearray()
        streams = {"pty": self.slave, "pipe": subprocess.PIPE, "null": subprocess.DEVNULL,
                   "closed": subprocess.DEVNULL}
        files = [os.open(stream, os.O_RDONLY if fd == 0 else os.O_WRONLY)
                 for fd, stream in enumerate((stdin, stdout)) if stream.startswith("/")]
        streams.update(zip((s for s in (stdin, stdout) if s.startswith("/")), files))
        def setup():
            os.setsid()
            if controlling:
                fcntl.ioctl(self.slave, termios.TIOCSCTTY, 0)
            for fd, stream in enumerate((stdin, stdout)):
                if stream == "closed":
                    os.close(fd)
            if limit:
                limit()

        self.process = subprocess.Popen(
            [program.path], stdin=streams[stdin], stdout=streams[stdout], stderr=subprocess.PIPE,
            env=_environment(env), preexec_fn=setup)
        for fd in files:
            os.close(fd)
        self.stderr = b""
        self.cpu_seconds = None
        # Where carryon's output comes from; the master otherwise only gets
        # the terminal's echo, read and dropped so that nothing fills up.
        self._output_fd = self.process.stdout.fileno() if self.process.stdout else self.master
        self._open = {self.master, self._output_fd}

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def _pump(self, timeout=0.0):
        """Reads what is ready; returns whether anything was."""
        if not self._open:
            return False
        ready, _, _ = select.select(sorted(self._open), [], [], timeout)
        for fd in ready:
            data = read_master(fd)
            if not data:
                self._open.discard(fd)
            elif fd == self._output_fd:
                self.output += data
        return bool(ready)

    def text(self):
        while self._pump():
            pass
        return bytes(self.output)

    def send(self, data):
        os.write(self.master, data)

    def settings(self):
        return termios.tcgetattr(self.slave)

    def wait_raw(self):
        """Waits until carryon has the terminal in raw mode, so that keys
        sent now reach it as keys (not through the cooked line discipline)."""
        for _ in deadline_loop():
            self._pump()
            if not self.settings()[3] & termios.ICANON:
                return
            if self.process.poll() is not None:
                break
        raise AssertionError("carryon did not take the terminal: " + repr(self.text()))

    def wait_output(self, data, since=0):
        """Waits until `data` is in the output from offset `since` on."""
        for _ in deadline_loop():
            if data in self.text()[since:]:
                return
        raise AssertionError(f"timed out waiting for {data!r}; output: {self.text()!r}")

    def wait(self, timeout=DEADLINE):
        """Waits for the end; returns the exit status as a shell shows it
        (128+n for a signal) and keeps the CPU time in `cpu_seconds`."""
        end = time.monotonic() + timeout
        while True:
            pid, status, rusage = os.wait4(self.process.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() >= end:
                raise AssertionError(f"carryon did not end within {timeout} s; "
                                     f"output: {self.text()!r}")
            self._pump(POLL / 4)
        code = os.waitstatus_to_exitcode(status)
        self.process.returncode = code
        self.cpu_seconds = rusage.ru_utime + rusage.ru_stime
        # All it wrote: up to the end of the pipe, or what the pty holds
        # (the pty passes it on to the master side a moment later).
        for _ in deadline_loop():
            if not self._pump(0.05) and self._output_fd not in self._open - {self.master}:
                break
        self.stderr = self.process.stderr.read()
        return 128 - code if code < 0 else code

    def close_master(self):
        """The terminal goes away: its master side is closed."""
        if self.master >= 0:
            self._open.discard(self.master)
            os.close(self.master)
            self.master = -1

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.close_master()
        os.close(self.slave)
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            if stream:
                stream.close()


def _environment(env):
    """The test's environment for carryon outside tmux: an xterm in a UTF-8
    locale, changed by `env` (where None unsets a variable)."""
    environment = {k: v for k, v in os.environ.items() if k != "TMUX"}
    environment.update({"TERM": "xterm-256color", "LC_ALL": "C.UTF-8", **(env or {})})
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
