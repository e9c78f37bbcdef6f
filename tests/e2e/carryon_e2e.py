"""End-to-end harness: the built carryon on real pseudo-terminals.

Two ways to run the binary:

* `TmuxRun` starts it in a detached tmux session on a private server, at a
  given size, under a small /bin/sh script that records `stty -g` before and
  after the run and the exit status as the shell sees it ($?, so 128+n for a
  signal). Keys go in with `send-keys`; the screen comes back with
  `capture-pane -p`.
* `PtyRun` starts it on a pseudo-terminal of the test's own (or on pipes,
  or /dev/null), for what tmux cannot do: a one-row or 0 x 0 terminal, a
  terminal that goes away without SIGHUP, raw output bytes, CPU time.

Every wait has a deadline and polls what it waits for; nothing relies on a
fixed sleep alone. `ScreenModel` is the screen as the player must see it
(wrap at the right edge, scroll rows 1 to H-1, row H untouched), used to
tell what every row should hold at any size.

Test files call `main()`, which takes the path of the carryon binary as its
first argument and hands the rest to unittest.
"""

import atexit
import copy
import fcntl
import os
import re
import select
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

CARRYON = None  # the binary under test, set by main()
HERE = os.path.dirname(os.path.abspath(__file__))
DEADLINE = 5.0  # seconds; generous, for a loaded machine under ctest -j
POLL = 0.02

# The texts the game and its console write.
ANNOUNCEMENT = re.compile(r"I am going to ([A-Z][a-z]{3,10})! Do you want to come with me\? \(Y/N\)")
PROMPT = "What are you going to bring? "
ACCEPTED = "You're allowed on my airplane! Press any key."
WON = "You win! Play again? (Y/N)"
REFUSED = "Sorry, you're not allowed on my airplane. Try again? (Y/N)"
REDO = "Redo from start"
BREAK = "*Break*"
HIT_ANY_KEY = "Hit any key to return to system"


def announcement(destination):
    return f"I am going to {destination}! Do you want to come with me? (Y/N)"


# One item for each letter; typed in lower case, so the letter rule must
# ignore case.
ITEMS = {letter: word for word in (
    "apple", "banana", "candle", "dice", "eggs", "flute", "guitar", "hat",
    "ink", "jam", "kite", "lamp", "map", "nuts", "oars", "pear", "quilt",
    "radio", "socks", "tent", "umbrella", "violin", "watch", "xylophone",
    "yarn", "zither") for letter in [word[0].upper()]}


def deadline_loop(timeout=DEADLINE):
    """Yields until the deadline passes, pausing briefly between rounds."""
    end = time.monotonic() + timeout
    while True:
        yield
        if time.monotonic() >= end:
            return
        time.sleep(POLL)


# ===== The screen as it must be ===========================================

class ScreenModel:
    """W x H cells with an output position; the viewport is rows 1 to H-1."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.clear()

    def clear(self):
        self.cells = [[" "] * self.width for _ in range(self.height)]
        self.row, self.column = 1, 1

    def line_end(self):
        self.column = 1
        if self.row == self.height - 1:
            del self.cells[0]
            self.cells.insert(self.height - 2, [" "] * self.width)
        else:
            self.row += 1

    def put_text(self, text):
        for char in text:
            if char in "\r\n":
                self.line_end()
                continue
            if self.column == self.width + 1:
                self.line_end()
            self.cells[self.row - 1][self.column - 1] = char
            self.column += 1

    def write_text(self, text):
        if self.column > 1 and len(text) > self.width - self.column + 1:
            self.line_end()
        self.put_text(text)

    def write_line(self, text):
        self.write_text(text)
        self.line_end()

    def wrap_cursor(self):
        """The editor never leaves its cursor beyond the right edge: it
        starts the next row (blank there) instead."""
        if self.column == self.width + 1:
            self.line_end()

    def rows(self):
        return ["".join(row).rstrip() for row in self.cells]

    # The game's own steps, as the player sees them.
    def announce(self, destination):
        self.clear()
        self.write_text("I am going to ")
        self.write_text(destination)
        self.write_line("! Do you want to come with me? (Y/N)")

    def prompt(self):
        self.put_text(PROMPT)
        self.wrap_cursor()

    def answer(self, typed):
        self.put_text(typed)
        self.wrap_cursor()
        self.line_end()

    def accept(self):
        self.write_line(ACCEPTED)
        self.write_line("")


# ===== carryon in tmux ======================================================

class TmuxRun:
    """One carryon run in a detached tmux session on a private server.

    The pane runs /bin/sh: `stty -g` into `before`, carryon, `stty -g` into
    `after`, then $? into `status`, then it idles so the screen stays for
    capture. With `foreground_job`, carryon runs as its own process group
    in the terminal's foreground, as a job-control shell runs it (only then
    does the kernel let a SIGTSTP stop it: a process group whose parent is
    in the same group, like a plain `sh -c` child, is orphaned).
    """

    _count = 0
    _open = set()  # runs not closed yet: closed at exit whatever happens

    def __init__(self, width=80, height=25, env=None, foreground_job=False):
        TmuxRun._count += 1
        self.socket = f"carryon-e2e-{os.getpid()}-{TmuxRun._count}"
        self.width, self.height = width, height
        self.directory = tempfile.mkdtemp(prefix="carryon-e2e-")
        self.env = {"LC_ALL": "C.UTF-8", **(env or {})}
        self.foreground_job = foreground_job
        self._pid = None
        self._socket_path = None

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *_):
        self.close()

    def tmux(self, *args, check=True):
        result = subprocess.run(["tmux", "-L", self.socket, *args], capture_output=True,
                                text=True, timeout=DEADLINE)
        if check and result.returncode != 0:
            raise AssertionError(f"tmux {' '.join(args)}: {result.stderr.strip()}")
        return result.stdout

    def start(self):
        TmuxRun._open.add(self)
        conf = os.path.join(self.directory, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g status off\nset -g default-shell /bin/sh\n"
                    "set -g remain-on-exit off\nset -g history-limit 100\n")
        command = [sys.executable, os.path.join(HERE, "foreground_job.py"), CARRYON] \
            if self.foreground_job else [CARRYON]
        env = " ".join(f"{k}={shlex.quote(v)}" for k, v in self.env.items())
        # The shell's own notes ("Terminated") go nowhere; carryon's output
        # and standard error go to the terminal.
        script = (f"cd {shlex.quote(self.directory)}; ulimit -c 0; "
                  "exec 3>&1 4>&2 >/dev/null 2>&1; stty -g > before; "
                  f"(exec env {env} {shlex.join(command)} >&3 2>&4); s=$?; stty -g > after; "
                  "echo $s > status.tmp; mv status.tmp status; exec sleep 120")
        subprocess.run(["tmux", "-L", self.socket, "-f", conf, "new-session", "-d", "-s", "e2e",
                        "-x", str(self.width), "-y", str(self.height), script],
                       check=True, timeout=DEADLINE)
        self._socket_path = self.display("#{socket_path}")

    def close(self):
        if self in TmuxRun._open:
            TmuxRun._open.discard(self)
            subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True,
                           timeout=DEADLINE)
            if self._socket_path:  # the server leaves it behind
                try:
                    os.unlink(self._socket_path)
                except FileNotFoundError:
                    pass
        shutil.rmtree(self.directory, ignore_errors=True)

    @staticmethod
    def close_all():
        for run in list(TmuxRun._open):
            run.close()

    # ----- the pane -------------------------------------------------------
    def display(self, fmt):
        return self.tmux("display-message", "-p", "-t", "e2e", fmt).strip()

    def pane_tty(self):
        return self.display("#{pane_tty}")

    def pid(self):
        """The pid of carryon itself (the shell's child, or its job's)."""
        if self._pid is None:
            for _ in deadline_loop():
                pid = _find_descendant(int(self.display("#{pane_pid}")), CARRYON)
                if pid:
                    self._pid = pid
                    break
            else:
                raise AssertionError("carryon did not start")
        return self._pid

    def cursor(self):
        """(row, column, shown), counted from 1."""
        x, y, flag = self.display("#{cursor_x} #{cursor_y} #{cursor_flag}").split()
        return int(y) + 1, int(x) + 1, flag == "1"

    def scroll_region(self):
        """The terminal's scroll region (top, bottom), counted from 1."""
        top, bottom = self.display("#{scroll_region_upper} #{scroll_region_lower}").split()
        return int(top) + 1, int(bottom) + 1

    def screen(self):
        rows = self.tmux("capture-pane", "-p", "-t", "e2e").split("\n")
        rows = [row.rstrip() for row in rows[:self.height]]
        return rows + [""] * (self.height - len(rows))

    def settings_now(self):
        """`stty -g` of the pane's terminal, asked from outside the pane."""
        return subprocess.run(["stty", "-F", self.pane_tty(), "-g"], capture_output=True,
                              text=True, check=True, timeout=DEADLINE).stdout.strip()

    # ----- keys -----------------------------------------------------------
    def keys(self, *names):
        """Named keys as tmux sends them: Left, Home, IC, DC, C-Left, Enter ..."""
        self.tmux("send-keys", "-t", "e2e", *names)

    def type(self, text):
        self.tmux("send-keys", "-t", "e2e", "-l", text)

    def raw(self, hex_bytes):
        """Bytes as a terminal might send them, e.g. "1b4f44" (SS3 D)."""
        self.tmux("send-keys", "-t", "e2e", "-H",
                  *(hex_bytes[i:i + 2] for i in range(0, len(hex_bytes), 2)))

    def resize(self, width, height):
        self.tmux("resize-window", "-t", "e2e", "-x", str(width), "-y", str(height))
        self.width, self.height = width, height

    # ----- waiting --------------------------------------------------------
    def wait_screen(self, check, what, timeout=DEADLINE):
        """Waits until check(rows) is true; fails with the screen otherwise."""
        for _ in deadline_loop(timeout):
            rows = self.screen()
            if check(rows):
                return rows
        raise AssertionError(f"timed out waiting for {what}; the screen:\n" + _dump(rows))

    def wait_rows(self, expected, cursor=None, timeout=DEADLINE):
        """Waits until the screen's rows are exactly `expected` (a list from
        row 1, the rest blank) and, if given, the cursor is shown at
        `cursor` (row, column)."""
        expected = list(expected) + [""] * (self.height - len(expected))
        for _ in deadline_loop(timeout):
            rows = self.screen()
            if rows == expected and (cursor is None or self.cursor() == (*cursor, True)):
                return rows
        if rows == expected:
            raise AssertionError(f"the cursor is at {self.cursor()}, not shown at {cursor}")
        raise AssertionError("timed out waiting for the screen:\n" + _diff(expected, rows))

    def wait_text(self, text, timeout=DEADLINE):
        return self.wait_screen(lambda rows: any(text in row for row in rows), repr(text), timeout)

    def wait_announcement(self):
        """Waits for a fresh announcement on row 1 (whatever the width) and
        returns the destination."""
        def found(rows):
            return _announced(rows, self.width)
        rows = self.wait_screen(found, "the announcement")
        return found(rows)

    def poll_status(self):
        """The exit status as the pane's shell saw it, or None while running."""
        try:
            with open(os.path.join(self.directory, "status")) as f:
                return int(f.read())
        except FileNotFoundError:
            return None

    def status(self, timeout=DEADLINE):
        for _ in deadline_loop(timeout):
            status = self.poll_status()
            if status is not None:
                return status
        raise AssertionError("carryon did not end; the screen:\n" + _dump(self.screen()))

    def check_end(self, status=0):
        """The run has ended with `status` (as the shell saw it), and the
        terminal's settings are what they were before it."""
        ended = self.status()
        if ended != status:
            raise AssertionError(f"exit status {ended}, not {status}")
        if self.stty("after") != self.stty("before"):
            raise AssertionError(f"the terminal settings were {self.stty('before')}, "
                                 f"and are {self.stty('after')} after the run")

    def stty(self, which):
        """`stty -g` as the pane's shell wrote it "before" or "after" the run."""
        path = os.path.join(self.directory, which)
        for _ in deadline_loop():
            if os.path.exists(path):
                with open(path) as f:
                    settings = f.read().strip()
                if settings:
                    return settings
        raise AssertionError(f"the shell wrote no {which!r} settings")

    def wait_raw(self):
        """Waits until carryon has taken the terminal (its settings differ
        from the shell's), so that keys sent now reach it as keys."""
        before = self.stty("before")
        for _ in deadline_loop():
            if self.settings_now() != before:
                return
        raise AssertionError("carryon did not take the terminal")

    def wait_stopped(self, pid, stopped=True):
        for _ in deadline_loop():
            if (process_state(pid) == "T") == stopped:
                return
        raise AssertionError(f"carryon {'did not stop' if stopped else 'stayed stopped'}")


def _announced(rows, width):
    """The destination announced from row 1 on, or None. A narrow screen
    wraps the announcement over several rows, cut at the right edge; on a
    short one its first row may already have scrolled away."""
    text = "".join(row.ljust(width) for row in rows[:4])
    match = re.match(r"(?:I am going to +)?([A-Z][a-z]{3,10}) *! Do you", text)
    return match.group(1) if match else None


def _find_descendant(root, executable):
    """The pid of the first process below `root` running `executable`."""
    todo = [root]
    while todo:
        pid = todo.pop()
        try:
            if os.path.realpath(f"/proc/{pid}/exe") == os.path.realpath(executable):
                return pid
            with open(f"/proc/{pid}/task/{pid}/children") as f:
                todo += [int(child) for child in f.read().split()]
        except OSError:
            continue
    return None


def process_state(pid):
    """The state letter of /proc/pid/stat (R, S, T, Z ...), or None once gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return None


def _dump(rows):
    return "\n".join(f"{n:3}|{row}" for n, row in enumerate(rows, 1))


def _diff(expected, actual):
    lines = []
    for n, (e, a) in enumerate(zip(expected, actual), 1):
        mark = "  " if e == a else "!="
        lines.append(f"{n:3} {mark} got |{a}")
        if e != a:
            lines.append(f"       want |{e}")
    return "\n".join(lines)


# ===== A game driven through tmux and checked against the model =========

class Game:
    """Plays through a TmuxRun; after every step the whole screen must equal
    the model's."""

    def __init__(self, run):
        self.run = run
        self.model = ScreenModel(run.width, run.height)
        self.destination = None
        self.letter = 1

    def check(self):
        return self.run.wait_rows(self.model.rows())

    def opening(self, destination=None):
        """Waits for the announcement and reads its destination; on a
        screen too small to keep it in view, give the `destination` that
        the model announces instead (any name: it scrolls away)."""
        if destination:
            self.run.wait_raw()
        else:
            destination = self.run.wait_announcement()
        self.destination = destination
        self.model.announce(self.destination)
        self.letter = 1
        return self.check()

    @classmethod
    def at_first_prompt(cls, run, destination=None):
        """A game whose invitation has been answered with y."""
        game = cls(run)
        game.opening(destination)
        game.accept_invitation()
        return game

    def accept_invitation(self):
        self.run.type("y")
        self.model.prompt()
        return self.check()

    def next_letter(self):
        return self.destination[self.letter - 1].upper()

    def answer(self, typed, judged=None):
        """Types an answer and Enter; the screen must show the game's verdict
        (accepted unless `judged` says REFUSED or REDO)."""
        self.run.type(typed)
        return self.enter(typed, judged)

    def enter(self, line, judged=None):
        """Enter on a line that reads `line`, judged as `answer` says."""
        self.run.keys("Enter")
        self.model.answer(line)
        if judged == REDO:
            self.model.line_end()
            self.model.put_text(REDO)
            self.model.line_end()
            self.model.prompt()
        elif judged == REFUSED:
            self.model.write_line(REFUSED)
        else:
            self.model.accept()
            self.letter += 1
            if self.letter > len(self.destination):
                self.model.write_line(WON)
        return self.check()

    def edit(self, keys):
        """Sends keys written as text with named keys in braces, e.g.
        "ab{Home}{IC}c", and raw bytes in hex as {x:1b4f44}; a % stands for
        the letter the game asks for."""
        for piece in re.split(r"(\{[^}]+\})", keys):
            if piece.startswith("{x:"):
                self.run.raw(piece[3:-1])
            elif piece.startswith("{"):
                self.run.keys(piece[1:-1])
            elif piece:
                self.run.type(piece.replace("%", self.next_letter()))

    def expect_line(self, line, position):
        """The answer line under edit must read `line` on the screen (a %
        stands for the letter asked for), with the cursor on the cell of
        `position` (0 is right after the prompt)."""
        line = line.replace("%", self.next_letter())
        screen, cursor = copy.deepcopy(self.model), copy.deepcopy(self.model)
        screen.put_text(line)
        cursor.put_text(line[:position])
        cursor.wrap_cursor()
        return self.run.wait_rows(screen.rows(), (cursor.row, cursor.column))

    def pause_key(self, key="z"):
        self.run.type(key)
        self.model.prompt()
        return self.check()

    def refuse_and_quit(self):
        """A refused item, then N: the run must end cleanly."""
        self.answer("7up", REFUSED)
        self.run.type("n")
        self.run.check_end(0)

    def play_to_win(self):
        """From the first prompt to the win line, one item per letter."""
        while True:
            rows = self.answer(ITEMS[self.next_letter()])
            if self.letter > len(self.destination):
                return rows
            self.pause_key()


# ===== carryon on a pseudo-terminal of the test's own =====================

def set_size(fd, rows, columns):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))


class PtyRun:
    """carryon with its standard streams on a pty of the test's own, on pipes
    or on /dev/null.

    stdin, stdout: "pty", "pipe" or "null". With `controlling`, the pty is
    carryon's controlling terminal (closing it then sends SIGHUP); without,
    it is only a terminal carryon was handed. A variable of `env` that is
    None is unset. `typed_ahead` is typed on
    the terminal before carryon starts. What carryon writes (to the pty
    when it is its output, else to the pipe) is collected in `output`
    whenever the test waits.
    """

    def __init__(self, rows=25, columns=80, stdin="pty", stdout="pty", env=None,
                 controlling=True, typed_ahead=b""):
        self.master, self.slave = os.openpty()
        set_size(self.slave, rows, columns)
        self.before = termios.tcgetattr(self.slave)
        if typed_ahead:
            os.write(self.master, typed_ahead)
        self.output = bytearray()
        streams = {"pty": self.slave, "pipe": subprocess.PIPE, "null": subprocess.DEVNULL}
        def setup():
            os.setsid()
            if controlling:
                fcntl.ioctl(self.slave, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen(
            [CARRYON], stdin=streams[stdin], stdout=streams[stdout], stderr=subprocess.PIPE,
            env=_environment(env), preexec_fn=setup)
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
            try:
                data = os.read(fd, 65536)
            except OSError:  # EIO: the other side of the pty is gone
                data = b""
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


def run_piped(data, env=None, stdin=None):
    """carryon with no terminal at all: `data` as its input (or `stdin`, a
    file), a pipe as its output. Returns the exit status, the output and
    the standard error."""
    result = subprocess.run([CARRYON], input=data, stdin=stdin, capture_output=True,
                            env=_environment(env), timeout=DEADLINE, start_new_session=True)
    return result.returncode, result.stdout, result.stderr


# ===== Entry point ========================================================

def main():
    global CARRYON
    # A test run stopped from outside (a ctest time-out) still kills its
    # tmux servers.
    atexit.register(TmuxRun.close_all)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    if len(sys.argv) < 2:
        sys.exit(f"usage: {sys.argv[0]} path/to/carryon [unittest arguments]")
    CARRYON = os.path.abspath(sys.argv[1])
    if not shutil.which("tmux"):
        sys.exit("tmux is needed for these tests (scripts/run-tests installs it)")
    unittest.main(argv=[sys.argv[0], *sys.argv[2:]], verbosity=2)
