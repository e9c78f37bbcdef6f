"""carryon in a detached tmux session on a private server, at a given
size. Keys go in with `send-keys`; the screen comes back with
`capture-pane -p`."""

import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

from carryon_harness import program
from carryon_harness.procfs import find_descendant, process_state
from carryon_harness.timing import DEADLINE, deadline_loop

HERE = os.path.dirname(os.path.abspath(__file__))


class TmuxRun:
    """One carryon run in a detached tmux session on a private server.

    The pane runs /bin/sh: `stty -g` into `before`, carryon, `stty -g` into
    `after`, then $? into `status`, then it idles so the screen stays for
    capture. With `foreground_job`, carryon runs as its own process group
    in the terminal's foreground, as a job-control shell runs it (only then
    does the kernel let a SIGTSTP stop it: a process group whose parent is
    in the same group, like a plain `sh -c` child, is orphaned). With
    `interactive_bash`, the pane is an interactive bash with job control
    instead, and the same steps are typed at its prompt as one command line;
    `inside` (a command, such as GNU screen's) runs that bash in a terminal
    of its own within the pane, and `typed_ahead` is typed right after the
    command line, before the game has started.
    """

    _count = 0
    _open = set()  # runs not closed yet: closed at exit whatever happens

    def __init__(self, width=80, height=25, env=None, foreground_job=False,
                 interactive_bash=False, extended_keys=False, inside=(), typed_ahead=""):
        TmuxRun._count += 1
        self.socket = f"carryon-e2e-{os.getpid()}-{TmuxRun._count}"
        self.width, self.height = width, height
        self.directory = tempfile.mkdtemp(prefix="carryon-e2e-")
        self.env = {"LC_ALL": "C.UTF-8", **(env or {})}
        self.foreground_job = foreground_job
        self.interactive_bash = interactive_bash
        self.extended_keys = extended_keys
        self.inside = list(inside)
        self.typed_ahead = typed_ahead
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

    def write_conf(self):
        """The server's settings, in a file of the run's; its path."""
        conf = os.path.join(self.directory, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g status off\nset -g default-shell /bin/sh\n"
                    "set -g remain-on-exit off\nset -g history-limit 100\n")
            if self.extended_keys:
                f.write("set -s extended-keys on\n")
        return conf

    def start(self):
        TmuxRun._open.add(self)
        conf = self.write_conf()
        command = [sys.executable, os.path.join(HERE, "foreground_job.py"), program.path] \
            if self.foreground_job else [program.path]
        env = " ".join(f"{k}={shlex.quote(v)}" for k, v in self.env.items())
        # The shell's own notes ("Terminated") go nowhere; carryon's output
        # and standard error go to the terminal.
        script = (f"cd {shlex.quote(self.directory)}; ulimit -c 0; "
                  "exec 3>&1 4>&2 >/dev/null 2>&1; stty -g > before; "
                  f"(exec env {env} {shlex.join(command)} >&3 2>&4); s=$?; stty -g > after; "
                  "echo $s > status.tmp; mv status.tmp status; exec sleep 120")
        if self.interactive_bash:
            line = (f"cd {shlex.quote(self.directory)}; ulimit -c 0; stty -g > before; "
                    f"env {env} {shlex.quote(program.path)}; s=$?; stty -g > after; "
                    "echo $s > status.tmp; mv status.tmp status")
            script = "exec " + shlex.join([*self.inside, "env", "-u", "PROMPT_COMMAND", "PS1=$ ",
                                           "bash", "--norc", "--noprofile", "-i"])
        subprocess.run(["tmux", "-L", self.socket, "-f", conf, "new-session", "-d", "-s", "e2e",
                        "-x", str(self.width), "-y", str(self.height), script],
                       check=True, timeout=DEADLINE)
        self._socket_path = self.display("#{socket_path}")
        if self.interactive_bash:
            # What is typed ahead goes with the command line's Enter, so
            # that it waits in the terminal's queue before the game starts.
            self.type(line + "\r" + self.typed_ahead)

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
                pid = find_descendant(int(self.display("#{pane_pid}")), program.path)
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

    def keypad(self):
        """Whether the terminal's keypad transmit mode is on: (cursor keys in
        application mode, keypad in application mode)."""
        cursor, keypad = self.display("#{keypad_cursor_flag} #{keypad_flag}").split()
        return cursor == "1", keypad == "1"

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
