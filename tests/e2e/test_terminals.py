"""The game inside other terminals than tmux: GNU screen (its window dumped
with `hardcopy`, keys typed with `stuff`) and xterm under Xvfb (its screen
printed to a file by its print-immediate action, keys sent with xdotool).
An answer line edited in the middle over three rows shows exactly as
typed after each step."""

import os
import shutil
import subprocess
import tempfile
import unittest

from carryon_harness import program
from carryon_harness.runner import main
from carryon_harness.texts import ANNOUNCEMENT, PROMPT
from carryon_harness.timing import DEADLINE, deadline_loop

WIDTH = 80  # of both terminals' screens
TAIL = "abcdefghij" * 15
# (keys, the answer line after them): text, or key names in braces.
STEPS = [
    (["a" + TAIL], "a" + TAIL),
    (["{Home}", "{Right}", "{Insert}", "xy"], "axy" + TAIL),
    (["{Delete}"] * 3, "axy" + TAIL[3:]),
    (["{BackSpace}"], "ax" + TAIL[3:]),
]


class TerminalRun:
    """One carryon run in a terminal; a subclass starts it, types and
    reads the screen's rows."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="carryon-e2e-terminal-")
        os.chmod(self.folder, 0o700)
        self.processes = []

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *_):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
            try:
                process.wait(timeout=DEADLINE)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)

    def spawn(self, argv, env, **options):
        process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **options)
        self.processes.append(process)
        return process

    def keys(self, keys):
        for key in keys:
            if key.startswith("{"):
                self.press(key[1:-1])
            else:
                self.type(key)

    def wait_for(self, check, what):
        for _ in deadline_loop(DEADLINE):
            rows = self.rows()
            if check(rows):
                return rows
        raise AssertionError(f"{self.name} never showed {what}; it shows:\n" + "\n".join(self.rows()))


class ScreenRun(TerminalRun):
    """carryon as the one window of a detached GNU screen session with no
    configuration, on a private socket folder."""

    name = "GNU screen"
    KEYS = {"Home": "\x1b[1~", "Right": "\x1b[C", "Insert": "\x1b[2~", "Delete": "\x1b[3~", "BackSpace": "\x7f"}

    def start(self):
        self.session = f"carryon-{os.getpid()}"
        self.env = {**os.environ, "SCREENDIR": self.folder, "LC_ALL": "C.UTF-8"}
        self.env.pop("STY", None)
        self.spawn(["screen", "-D", "-m", "-c", "/dev/null", "-S", self.session, program.path], self.env,
                   stdout=subprocess.DEVNULL)

    def __exit__(self, *_):
        self.command("quit", check=False)
        super().__exit__()

    def command(self, *args, check=True):
        result = subprocess.run(["screen", "-S", self.session, "-X", *args], env=self.env,
                                capture_output=True, text=True, timeout=DEADLINE)
        if check and result.returncode != 0:
            raise AssertionError(f"screen -X {' '.join(args)}: {result.stdout}{result.stderr}")

    def rows(self):
        dump = os.path.join(self.folder, "hardcopy")
        if os.path.exists(dump):
            os.remove(dump)
        self.command("hardcopy", dump, check=False)
        return read_rows(dump)

    def type(self, text):
        self.command("stuff", text)

    def press(self, name):
        self.command("stuff", self.KEYS[name])


class XtermRun(TerminalRun):
    """carryon in xterm (80 x 25) on a private Xvfb server; F12 prints the
    visible screen to a file."""

    name = "xterm"

    def start(self):
        server = self.spawn(["Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            os.environ, stdout=subprocess.PIPE, text=True)
        display = server.stdout.readline().strip()
        server.stdout.close()
        self.env = {**os.environ, "DISPLAY": ":" + display, "LC_ALL": "C.UTF-8"}
        self.prefix = os.path.join(self.folder, "screen")
        resources = ["allowSendEvents: true", f"printFileImmediate: {self.prefix}", "printOptsImmediate: 1",
                     "VT100.translations: #override <Key>F12: print-immediate()"]
        argv = ["xterm", "-geometry", f"{WIDTH}x25"]
        for resource in resources:
            argv += ["-xrm", "XTerm*" + resource]
        terminal = self.spawn(argv + ["-e", program.path], self.env, stdout=subprocess.DEVNULL)
        self.window = self.xdotool("search", "--sync", "--pid", str(terminal.pid)).split()[0]

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                              timeout=DEADLINE, check=True).stdout

    def rows(self):
        for name in os.listdir(self.folder):
            os.remove(os.path.join(self.folder, name))
        self.xdotool("key", "--window", self.window, "F12")
        for _ in deadline_loop(DEADLINE):
            printed = os.listdir(self.folder)
            if printed:
                return read_rows(os.path.join(self.folder, printed[0]))
        return []

    def type(self, text):
        self.xdotool("type", "--window", self.window, "--delay", "2", text)

    def press(self, name):
        self.xdotool("key", "--window", self.window, name)


def read_rows(path):
    """A screen printed to a file, as rows without trailing blanks; none
    while the file is not there."""
    try:
        with open(path, encoding="utf-8", errors="replace") as file:
            return [row.rstrip() for row in file.read().split("\n")]
    except FileNotFoundError:
        return []


def line_rows(text):
    """The rows an answer line of `text` takes after the prompt, and an
    empty one after them."""
    line = PROMPT + text
    return [line[at:at + WIDTH].rstrip() for at in range(0, len(line), WIDTH)] + [""]


class EditingInsideOtherTerminals(unittest.TestCase):
    def edit_in_the_middle_of_a_wrapped_line(self, run_type, needs):
        missing = [command for command in needs if not shutil.which(command)]
        if missing:
            self.skipTest(f"not installed: {', '.join(missing)}")
        with run_type() as run:
            run.wait_for(lambda rows: any(ANNOUNCEMENT.search(row) for row in rows), "the announcement")
            run.type("y")
            run.wait_for(lambda rows: any(row.startswith(PROMPT.rstrip()) for row in rows), "the prompt")
            for keys, text in STEPS:
                run.keys(keys)
                expected = line_rows(text)

                def shows(rows):
                    start = next((i for i, row in enumerate(rows) if row.startswith(PROMPT.rstrip())), None)
                    return start is not None and rows[start:start + len(expected)] == expected
                run.wait_for(shows, f"the line {text!r}")

    def test_gnu_screen(self):
        self.edit_in_the_middle_of_a_wrapped_line(ScreenRun, ["screen"])

    def test_xterm(self):
        self.edit_in_the_middle_of_a_wrapped_line(XtermRun, ["xterm", "Xvfb", "xdotool"])


if __name__ == "__main__":
    main()
