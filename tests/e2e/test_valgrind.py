"""The game under valgrind, which keeps a real-time signal for itself: a
signal the process cannot catch is passed over, and a whole game (an
answering terminal, a refused item, N) ends with status 0 and no error,
under the core alone (--tool=none) and under memcheck."""

import shutil
import unittest

from carryon_harness import program
from carryon_harness.pty_run import PtyRun
from carryon_harness.runner import main
from carryon_harness.texts import PROMPT, REFUSED
from carryon_harness.timing import deadline_loop

SLOW = 60.0  # s: memcheck runs the program some fifty times slower
ERROR_STATUS = 99


class UnderValgrind(unittest.TestCase):
    TOOLS = [
        ["--tool=none"],
        ["--tool=memcheck", "--leak-check=full", "--errors-for-leak-kinds=definite"],
    ]

    def setUp(self):
        if not shutil.which("valgrind"):
            self.fail("valgrind is needed for this test (scripts/run-tests valgrind installs it)")

    def test_a_game_ends_with_status_0_and_no_error(self):
        for tool in self.TOOLS:
            argv = [shutil.which("valgrind"), "-q", f"--error-exitcode={ERROR_STATUS}", *tool, program.path]
            with self.subTest(tool[0]), PtyRun(argv=argv, emulate=True) as run:
                self.wait_for(run, b"(Y/N)")
                run.send(b"y")
                self.wait_for(run, PROMPT.encode())
                run.send(b"7up\r")
                self.wait_for(run, REFUSED.encode())
                run.send(b"n")
                status = run.wait(timeout=SLOW)
                report = run.stderr.decode(errors="replace")
                self.assertEqual(status, 0, report)
                # valgrind's own notes (of the ioctl that asks a terminal's
                # session, which it does not know) start with its ==pid==.
                self.assertEqual([line for line in report.splitlines() if not line.startswith("==")], [])
                self.assertEqual(run.settings(), run.before)

    def wait_for(self, run, text):
        for _ in deadline_loop(SLOW):
            if text in run.text() or run.poll() is not None:
                break
        self.assertIn(text, run.text(), run.stderr.decode(errors="replace"))


if __name__ == "__main__":
    main()
