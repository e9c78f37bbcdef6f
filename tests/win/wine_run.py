"""carryon.exe under wine, in a tmux pane of a private server: wine's tty
console turns the pane's bytes into input records and the console's cells
into the pane's screen, so that the harness's tmux driver and its Game play
the Windows edition as they play the terminal's.

The pane runs carryon_console_typist's `run`, which starts carryon.exe in
its console and reports to a file the console's modes and cursor before and
after, the exit status and the keys left in the console. The same helper
types records wine's tty console cannot (Ctrl+Break, Ctrl+C as a key) and
reads the cursor's look back from the console."""

import os
import shlex
import subprocess

from carryon_harness.timing import DEADLINE, deadline_loop
from carryon_harness.tmux_run import TmuxRun

# Set by the entry point: the built programs, and the build's wine.
GAME = TYPIST = WINE = None

# The helper's record of a key: virtual key, scan code, character and
# control key state, in hex.
KEY_K = "4b/25/6b/0"
CTRL_C = "43/2e/3/8"
CTRL_BREAK = "3/46/0/8"  # VK_CANCEL with left Ctrl, as a console may give it


def windows_path(path):
    """A path of this machine as wine names it: Z: is the root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class WineRun(TmuxRun):
    """One carryon.exe run. `cursor` (size, shown), `input_mode`,
    `output_mode` and `buffer` (columns, rows: the screen buffer behind the
    window) are what the console is given before the game starts."""

    def __init__(self, width=80, height=25, cursor=None, input_mode=None, output_mode=None, buffer=None):
        super().__init__(width, height)
        self.setup = []
        if cursor:
            self.setup += ["--cursor", f"{cursor[0]},{int(cursor[1])}"]
        if input_mode is not None:
            self.setup += ["--input-mode", f"{input_mode:x}"]
        if output_mode is not None:
            self.setup += ["--output-mode", f"{output_mode:x}"]
        if buffer:
            self.setup += ["--buffer", f"{buffer[0]},{buffer[1]}"]

    def start(self):
        TmuxRun._open.add(self)
        conf = self.write_conf()
        self.report_path = os.path.join(self.directory, "report")
        command = [WINE, TYPIST, "run", windows_path(self.report_path), *self.setup,
                   windows_path(GAME)]
        # Ctrl+C reaches wine as the pane's SIGINT, which the shell outlives.
        script = (f"cd {shlex.quote(self.directory)}; trap : INT; stty -g > before; "
                  f"{shlex.join(command)} 2>typist.err; s=$?; stty -g > after; "
                  "echo $s > status.tmp; mv status.tmp status; exec sleep 120")
        subprocess.run(["tmux", "-L", self.socket, "-f", conf, "new-session", "-d", "-s", "e2e",
                        "-x", str(self.width), "-y", str(self.height), script],
                       check=True, timeout=DEADLINE)
        self._socket_path = self.display("#{socket_path}")

    # ----- the report -----------------------------------------------------
    def report(self):
        """The helper's report so far: {"pid": ..., "before": {...}, ...}."""
        try:
            with open(self.report_path) as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return {}
        report = {}
        for line in lines:
            key, _, value = line.partition(" ")
            if key in ("before", "after"):
                value = dict(field.split("=") for field in value.split())
            report[key] = value
        return report

    def pid(self):
        """The Windows process id of the helper, whose console is the game's."""
        for _ in deadline_loop(3 * DEADLINE):
            pid = self.report().get("pid")
            if pid:
                return pid
        raise AssertionError("the helper did not start; its errors: " + self.errors())

    def errors(self):
        try:
            with open(os.path.join(self.directory, "typist.err")) as f:
                return f.read().strip()
        except FileNotFoundError:
            return ""

    def status(self, timeout=DEADLINE):
        for _ in deadline_loop(timeout):
            if "status" in self.report() and self.poll_status() is not None:
                return int(self.report()["status"])
        raise AssertionError("carryon.exe did not end; the screen:\n" + "\n".join(self.screen()))

    def check_end(self, status=0):
        """The game has ended with `status`, and left the console's modes as
        they were and its cursor as the game found it (an underline where it
        was hidden); wine has given the pane back its settings too."""
        ended = self.status()
        if ended != status:
            raise AssertionError(f"exit status {ended}, not {status}")
        report = self.report()
        before, after = report["before"], report["after"]
        size, shown = before["cursor"].split(",")
        expected = dict(before, cursor=before["cursor"] if shown == "1" else "25,1")
        if after != expected:
            raise AssertionError(f"the console was {before} before the game and is {after} after it")
        if self.stty("after") != self.stty("before"):
            raise AssertionError("wine did not give the pane back its settings")

    def left_in_console(self):
        """The characters of the keys the game left in the console."""
        self.status()
        return self.report()["left"] if "left" in self.report() else ""

    # ----- the helper -----------------------------------------------------
    def typist(self, *args):
        return subprocess.run([WINE, TYPIST, *args], capture_output=True, text=True,
                              timeout=3 * DEADLINE)

    def records(self, *keys):
        """Key-down and key-up records of each key, into the game's console."""
        result = self.typist("keys", self.pid(), *keys)
        if result.returncode != 0:
            raise AssertionError(f"the helper could not type {keys}: {result.stderr.strip()}")

    def event(self, name):
        """Raises a control event in the game's console; whether the system could."""
        result = self.typist("event", self.pid(), name)
        if result.returncode not in (0, 3):
            raise AssertionError(f"the helper could not raise {name}: {result.stderr.strip()}")
        return result.returncode == 0

    def cursor_look(self):
        """(size, shown) of the console's cursor, read from the console."""
        result = self.typist("cursor", self.pid())
        if result.returncode != 0:
            raise AssertionError(f"the helper could not read the cursor: {result.stderr.strip()}")
        size, shown = result.stdout.split()
        return int(size), shown == "1"

    def wait_cursor_look(self, look):
        for _ in deadline_loop():
            seen = self.cursor_look()
            if seen == look:
                return
        raise AssertionError(f"the console's cursor is {seen}, not {look}")
