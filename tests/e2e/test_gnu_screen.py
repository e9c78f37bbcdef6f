"""The game inside GNU screen (TERM=screen): the screen of its window,
dumped with `hardcopy`, shows an answer line edited in the middle over
several rows exactly as typed. Keys go in with `stuff`, as typed bytes."""

import os
import shutil
import subprocess
import tempfile
import unittest

from carryon_harness import program
from carryon_harness.runner import main
from carryon_harness.texts import ANNOUNCEMENT, PROMPT
from carryon_harness.timing import DEADLINE, deadline_loop

HOME, INSERT, DELETE, BACKSPACE = "\x1b[1~", "\x1b[2~", "\x1b[3~", "\x7f"
WIDTH = 80  # of a detached session's window


class ScreenRun:
    """carryon as the one window of a detached GNU screen session with no
    configuration, on a private socket folder."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="carryon-e2e-screen-")
        os.chmod(self.folder, 0o700)
        self.name = f"carryon-{os.getpid()}"
        self.env = {**os.environ, "SCREENDIR": self.folder, "LC_ALL": "C.UTF-8"}
        self.env.pop("STY", None)
        self.process = None

    def __enter__(self):
        self.process = subprocess.Popen(
            ["screen", "-D", "-m", "-c", "/dev/null", "-S", self.name, program.path],
            env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self

    def __exit__(self, *_):
        self.command("quit", check=False)
        try:
            self.process.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)

    def command(self, *args, check=True):
        result = subprocess.run(["screen", "-S", self.name, "-X", *args], env=self.env,
                                capture_output=True, text=True, timeout=DEADLINE)
        if check and result.returncode != 0:
            raise AssertionError(f"screen -X {' '.join(args)}: {result.stdout}{result.stderr}")

    def rows(self):
        """The window's rows as text, trailing blanks cut off."""
        dump = os.path.join(self.folder, "hardcopy")
        if os.path.exists(dump):
            os.remove(dump)
        self.command("hardcopy", dump, check=False)
        if not os.path.exists(dump):
            return []
        with open(dump, encoding="utf-8", errors="replace") as file:
            return [row.rstrip() for row in file.read().split("\n")]

    def type(self, text):
        self.command("stuff", text)

    def wait_for(self, check, what):
        for _ in deadline_loop(DEADLINE):
            rows = self.rows()
            if check(rows):
                return rows
        raise AssertionError(f"GNU screen never showed {what}; it shows:\n" + "\n".join(self.rows()))


def line_rows(text, width):
    """The rows an answer line of `text` takes after the prompt."""
    line = PROMPT + text
    return [line[at:at + width].rstrip() for at in range(0, len(line), width)] + [""]


class EditingInsideGnuScreen(unittest.TestCase):
    def test_edit_in_the_middle_of_a_wrapped_line(self):
        if not shutil.which("screen"):
            self.skipTest("GNU screen is not installed")
        tail = "abcdefghij" * 15
        with ScreenRun() as run:
            run.wait_for(lambda rows: any(ANNOUNCEMENT.search(row) for row in rows), "the announcement")
            run.type("y")
            run.wait_for(lambda rows: any(row.startswith(PROMPT.rstrip()) for row in rows), "the prompt")
            steps = [("a" + tail, "a" + tail),
                     (HOME + "\x1b[C" + INSERT + "xy", "axy" + tail),
                     (DELETE * 3, "axy" + tail[3:]),
                     (BACKSPACE, "ax" + tail[3:])]
            for keys, text in steps:
                run.type(keys)
                expected = line_rows(text, WIDTH)

                def shows(rows):
                    start = next((i for i, row in enumerate(rows) if row.startswith(PROMPT.rstrip())), None)
                    return start is not None and rows[start:start + len(expected)] == expected
                run.wait_for(shows, f"the line {text!r}")


if __name__ == "__main__":
    main()
