"""Any program on a pseudo-terminal of its own, driven by reading its
screen as a player would."""

import os
import select
import signal
import time

from carryon_harness import procfs
from carryon_harness.emulator import XtermScreen
from carryon_harness.ptys import open_pty, read_master
from carryon_harness.texts import PROMPT

QUIET = 0.02          # s without output after which a program is taken to be done
PATIENCE = 10.0       # s to wait for anything a program should show


class SessionError(Exception):
    pass


class Session:
    """A program started on its own pseudo-terminal (80 x 25 unless told),
    which is its controlling terminal; the caller holds the terminal's side.
    A subclass names the program in `name`."""

    name = "program"

    def __init__(self, argv, columns=80, rows=25):
        master, slave = open_pty(rows, columns)
        environment = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "INPUTRC": "/dev/null",
                       "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                       "HOME": os.environ.get("HOME", "/")}
        # A new session opening the terminal without O_NOCTTY makes it the
        # controlling terminal, as a login does.
        actions = [(os.POSIX_SPAWN_OPEN, 0, os.ttyname(slave), os.O_RDWR, 0),
                   (os.POSIX_SPAWN_DUP2, 0, 1), (os.POSIX_SPAWN_DUP2, 0, 2)]
        self.master = master
        self.screen = XtermScreen(columns, rows)
        self.bytes_read = 0
        try:
            self.started = time.perf_counter()
            self.pid = os.posix_spawn(argv[0], argv, environment, file_actions=actions, setsid=True)
        except OSError:
            os.close(master)
            raise
        finally:
            os.close(slave)
        self.ended = False

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def read_once(self, timeout):
        """Reads what has come within `timeout` s; the number of bytes."""
        if self.ended:
            return 0
        waiting = select.poll()
        waiting.register(self.master, select.POLLIN)
        if not waiting.poll(timeout * 1000):
            return 0
        data = read_master(self.master)
        if not data:
            self.ended = True
            return 0
        self.screen.feed(data)
        self.bytes_read += len(data)
        return len(data)

    def wait_until(self, condition, what):
        deadline = time.monotonic() + PATIENCE
        while not condition():
            if self.ended or time.monotonic() > deadline:
                shown = self.screen.text().rstrip() or "(nothing)"
                raise SessionError(f"{self.name}: no {what} on the screen; it shows:\n{shown}")
            self.read_once(0.05)

    def settle(self):
        """Reads until the output has been quiet for a while; the bytes read."""
        before = self.bytes_read
        while self.read_once(QUIET):
            pass
        return self.bytes_read - before

    def send(self, data):
        os.write(self.master, data)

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

    def shows_line(self, typed):
        """A test that the answer line shows `typed` after the prompt."""
        line = PROMPT + typed
        return lambda: self.screen.answer_rows() == (line[:self.screen.columns], line[self.screen.columns:])

    def to_answer_line(self):
        self.wait_until(self.advance, "answer line")
        self.settle()

    def run_time(self):
        return procfs.run_time(self.pid)

    def cpu(self):
        return procfs.cpu(self.pid)

    def status(self):
        return procfs.status(self.pid)

    def close(self):
        self.hang_up()
        self.reap()

    def hang_up(self):
        """Closes the terminal, which sends the program SIGHUP."""
        if self.master >= 0:
            os.close(self.master)
            self.master = -1

    def reap(self):
        """Waits for the program to end (2 s at most, then kills it)."""
        if self.pid is None:
            return
        deadline = time.monotonic() + 2
        while os.waitpid(self.pid, os.WNOHANG) == (0, 0):
            if time.monotonic() > deadline:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
                break
            time.sleep(0.005)
        self.pid = None
