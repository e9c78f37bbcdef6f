"""Input and output that are not a terminal, closed standard descriptors,
TERM=dumb, and terminal sizes that a terminal reports badly: a plain
transcript with no control bytes, written as rows are done; a dumb terminal
shown as the game is played; exit status 0 at the end of input, and the
terminal handed back as it was."""

import os
import re
import shutil
import subprocess
import tempfile
import textwrap
import unittest

from carryon_harness.emulator import XtermScreen
from carryon_harness import program
from carryon_harness.pty_run import PtyRun, run_piped
from carryon_harness.timing import DEADLINE, deadline_loop
from carryon_harness.runner import main
from carryon_harness.texts import ANNOUNCEMENT, BREAK, HIT_ANY_KEY, PROMPT, REDO, REFUSED
from carryon_harness.tmux_run import TmuxRun


def plain_lines(test, data):
    """The lines of a plain transcript; fails on any control byte besides
    the line ends (and the carriage returns a terminal adds to them)."""
    test.assertIsNone(re.search(rb"[\x00-\x09\x0b-\x0c\x0e-\x1f\x7f]|\r(?!\n)", data),
                      f"control bytes in {data!r}")
    test.assertTrue(data.endswith(b"\n"), data)
    return data.decode().replace("\r\n", "\n").split("\n")[:-1]


def assertTranscript(test, data, expected):
    """`expected` holds texts and, for an announcement, ANNOUNCEMENT."""
    lines = plain_lines(test, data)
    test.assertEqual(len(lines), len(expected), lines)
    for line, want in zip(lines, expected):
        if want is ANNOUNCEMENT:
            test.assertRegex(line, "^" + ANNOUNCEMENT.pattern + "$")
        else:
            test.assertEqual(line, want)


class InputFromAPipe(unittest.TestCase):
    # The bytes a script sends, and the transcript carryon writes.
    CASES = [
        ("a refusal and a restart", b"y7up\rYn",
         [ANNOUNCEMENT, PROMPT + "7up", REFUSED, ANNOUNCEMENT]),
        ("Left as an escape sequence", b"yup\x1b[D\x1b[D7\rn",
         [ANNOUNCEMENT, PROMPT + "7p", REFUSED]),
        ("rows scrolled off the top come out in order", b"y" + b"a,\r" * 10 + b"7\rn",
         [ANNOUNCEMENT] + [PROMPT + "a,", "", REDO] * 10 + [PROMPT + "7", REFUSED]),
        ("the end of input inside the break's key wait", b"yab\x03x",
         [ANNOUNCEMENT, PROMPT + "ab" + BREAK, HIT_ANY_KEY]),
        ("the end of input while a line is typed", b"yab",
         [ANNOUNCEMENT, PROMPT + "ab"]),
        ("the end of input at once", b"", [ANNOUNCEMENT]),
    ]

    def test_transcripts(self):
        for name, data, expected in self.CASES:
            with self.subTest(name):
                status, out, err = run_piped(data)
                self.assertEqual(status, 0, err)
                assertTranscript(self, out, expected)

    def test_bytes_from_0x80_up_in_a_locale_that_is_not_utf8(self):
        # Each byte is a character of its own, shown as the transcript shows
        # such characters: Latin-1's é, then 0x80 and 0xff.
        env = {"LC_ALL": None, "LC_CTYPE": None, "LANG": "C"}
        status, out, err = run_piped(b"y\xe9ggs\x80\xff\rn", env=env)
        self.assertEqual(status, 0, err)
        self.assertRegex(out, re.escape(PROMPT.encode()) + rb"[^\n]ggs[^\n]{2}\n")

    def test_dev_null(self):
        with open("/dev/null", "rb") as null:
            status, out, err = run_piped(None, stdin=null)
        self.assertEqual(status, 0, err)
        assertTranscript(self, out, [ANNOUNCEMENT])

    def test_keys_from_a_pipe_drawn_on_a_terminal(self):
        with PtyRun(stdin="pipe") as run:
            run.stdin.write(b"y7up\rn")
            run.stdin.close()
            self.assertEqual(run.wait(), 0)
            self.assertIn((PROMPT + "7up").encode(), run.text())
            self.assertIn(REFUSED.encode(), run.text())
            self.assertEqual(run.settings(), run.before)

    def test_dev_null_with_the_output_on_a_terminal(self):
        with PtyRun(stdin="null") as run:
            self.assertEqual(run.wait(), 0)
            self.assertRegex(run.text().decode(), ANNOUNCEMENT.pattern)
            self.assertEqual(run.settings(), run.before)


def shows(screen, rows):
    """Whether the screen's rows from the top are `rows` (texts, or
    ANNOUNCEMENT for an announcement), the rest blank."""
    for row in range(screen.rows):
        want = rows[row] if row < len(rows) else ""
        text = screen.row_text(row)
        if not (ANNOUNCEMENT.fullmatch(text) if want is ANNOUNCEMENT else text == want):
            return False
    return True


class ClosedDescriptors(unittest.TestCase):
    # Which descriptors are closed, the bytes sent, and the transcript.
    CASES = [
        ("standard input", (0,), None, [ANNOUNCEMENT]),
        ("standard error", (2,), b"y7up\rn", [ANNOUNCEMENT, PROMPT + "7up", REFUSED]),
        ("standard output", (1,), b"y7up\rn", None),
        ("all three", (0, 1, 2), None, None),
    ]

    def test_a_closed_descriptor_is_as_if_it_were_dev_null(self):
        for name, closed, data, expected in self.CASES:
            with self.subTest(name):
                status, out, err = run_piped(data, closed=closed)
                self.assertEqual(status, 0, err)
                if expected is not None:
                    assertTranscript(self, out, expected)
                if 2 not in closed:
                    self.assertEqual(err, b"")

    def test_closed_input_on_a_terminal_ends_at_once(self):
        with PtyRun(stdin="closed") as run:
            self.assertEqual(run.wait(), 0)
            self.assertRegex(run.text().decode(), ANNOUNCEMENT.pattern)
            self.assertEqual(run.settings(), run.before)


class OutputNotATerminal(unittest.TestCase):
    def test_each_row_is_written_once_it_can_no_longer_change(self):
        with PtyRun(stdout="pipe") as run:
            run.wait_raw()
            run.wait_output(b"(Y/N)\n")  # while the game waits for y or n
            self.assertIsNone(run.poll())
            run.send(b"y7up\r")
            run.wait_output(f"{PROMPT}7up\n{REFUSED}\n".encode())
            self.assertIsNone(run.poll())
            run.send(b"n")
            self.assertEqual(run.wait(), 0)
            assertTranscript(self, run.text(), [ANNOUNCEMENT, PROMPT + "7up", REFUSED])

    def test_a_closed_pipe_ends_the_run_as_the_end_of_output(self):
        # The game's own write fails with EPIPE: no signal ends it.
        process = subprocess.Popen([program.path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, start_new_session=True)
        process.stdout.close()
        try:
            process.stdin.write(b"y" + b"a,\r" * 40)  # rows enough to scroll
            process.stdin.flush()
            self.assertEqual(process.wait(timeout=DEADLINE), 0)
        finally:
            if process.poll() is None:
                process.kill()
            process.stdin.close()
            process.wait()
            process.stderr.close()

    def test_keys_from_the_terminal_a_transcript_into_a_pipe(self):
        with PtyRun(stdout="pipe") as run:
            run.wait_raw()
            run.send(b"y7up\rn")
            self.assertEqual(run.wait(), 0)
            assertTranscript(self, run.text(), [ANNOUNCEMENT, PROMPT + "7up", REFUSED])
            self.assertEqual(run.settings(), run.before)

    # Terminal descriptions that say the terminal cannot place its cursor:
    # no cup, a hardcopy terminal (hc), a generic line type (gn).
    ENTRIES = """
        t-nocup|no cursor addressing, cols#80, lines#24, bel=^G, cr=\\r, cud1=\\n, ind=\\n,
            clear=\\E[H\\E[2J, cub1=^H,
        t-hc|hardcopy, hc, cols#80, bel=^G, cr=\\r, cud1=\\n, ind=\\n,
        t-gn|generic line, gn, cols#80, bel=^G, cr=\\r, cud1=\\n, ind=\\n,
        t-smkx|keypad transmit mode with no way back, cols#80, lines#24,
            cup=\\E[%i%p1%d;%p2%dH, smkx=\\E[?1h\\E=,
    """

    @classmethod
    def setUpClass(cls):
        cls.terminfo = tempfile.mkdtemp(prefix="carryon-e2e-terminfo-")
        source = os.path.join(cls.terminfo, "entries.src")
        with open(source, "w") as file:
            file.write(textwrap.dedent(cls.ENTRIES))
        subprocess.run(["tic", "-o", cls.terminfo, source], check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.terminfo, ignore_errors=True)

    def test_a_dumb_terminal_shows_the_game_as_it_is_played(self):
        # What the player sees after each step, on a terminal that only
        # knows printable characters, CR, LF, BS and BEL.
        steps = [(b"", [ANNOUNCEMENT]), (b"y", [ANNOUNCEMENT, PROMPT.rstrip()]),
                 (b"7ab\x7fc", [ANNOUNCEMENT, PROMPT + "7ac"]),
                 (b"\r", [ANNOUNCEMENT, PROMPT + "7ac", REFUSED])]
        described = [{"TERM": name, "TERMINFO": self.terminfo} for name in ("t-nocup", "t-hc", "t-gn")]
        for env in [{"TERM": "dumb"}, {"TERM": None}] + described:
            with self.subTest(env.get("TERM")), PtyRun(env=env) as run:
                run.wait_raw()
                for keys, rows in steps:
                    run.send(keys)
                    for _ in deadline_loop():
                        screen = XtermScreen(80, 25)
                        screen.feed(run.text())
                        if shows(screen, rows):
                            break
                    else:
                        self.fail(f"after {keys!r} the terminal shows:\n{screen.text()}")
                run.send(b"n")
                self.assertEqual(run.wait(), 0)
                self.assertIsNone(re.search(rb"[^\x07\x08\x0a\x0d\x20-\xff]", run.text()),
                                  "bytes besides printable ones, CR, LF, BS and BEL")
                self.assertEqual(run.settings(), run.before)

    def test_a_terminal_with_no_description_is_taken_for_an_xterm(self):
        with PtyRun(env={"TERM": "no-such-terminal", "TERMINFO": self.terminfo}) as run:
            run.wait_raw()
            run.wait_output(b"(Y/N)")
            self.assertIn(b"\x1b[1;24r", run.text(), "no scroll region")
            run.send(b"n")
            self.assertEqual(run.wait(), 0)

    def test_a_mode_the_entry_cannot_undo_is_not_entered(self):
        with PtyRun(env={"TERM": "t-smkx", "TERMINFO": self.terminfo}) as run:
            run.wait_raw()
            run.wait_output(b"(Y/N)")
            run.send(b"n")
            self.assertEqual(run.wait(), 0)
            self.assertNotIn(b"\x1b[?1h", run.text())
            self.assertNotIn(b"\x1b=", run.text())

    def test_dumb_terminal_shows_each_row_from_column_1(self):
        with TmuxRun(80, 25, env={"TERM": "dumb"}) as run:
            run.wait_raw()
            run.type("y7up")
            run.keys("Enter")
            run.type("n")
            run.check_end(0)
            rows = run.screen()
            self.assertRegex(rows[0], "^" + ANNOUNCEMENT.pattern + "$")
            self.assertEqual(rows[1:4], [PROMPT + "7up", REFUSED, ""])


class CursorGivenBack(unittest.TestCase):
    QUERIES = b"\x1b[c"  # what the terminal is: its device attributes
    # Then, once it has answered, its cursor style (DECRQSS), closed by the
    # device attributes again.
    FOLLOW_UP = b"\x1bP$q q\x1b\\\x1b[c"
    ATTRIBUTES = b"\x1b[?62;22c"
    # What the terminal answers to each, the second typed together with y,
    # and the cursor shape it gets back at the end.
    CASES = [
        ("the style it answers", ATTRIBUTES, b"\x1bP1$r1 q\x1b\\" + ATTRIBUTES + b"y", b"\x1b[1 q"),
        ("no answer: the entry's Se", b"", b"y", b"\x1b[2 q"),
        ("the attributes only: its own default", ATTRIBUTES, ATTRIBUTES + b"y", b"\x1b[0 q"),
        ("a style the game does not know", ATTRIBUTES, b"\x1bP1$r7 q\x1b\\" + ATTRIBUTES + b"y",
         b"\x1b[0 q"),
    ]

    def test_the_cursor_ends_as_it_began(self):
        for name, first, typed, restore in self.CASES:
            with self.subTest(name), PtyRun(env={"TERM": "xterm-256color"}) as run:
                run.wait_raw()
                run.wait_output(self.QUERIES)
                if first:
                    run.send(first)
                    run.wait_output(self.FOLLOW_UP)
                run.send(typed)
                run.wait_output(PROMPT.encode())
                run.send(b"7up\rn")
                self.assertEqual(run.wait(), 0)
                screen = XtermScreen(80, 25)
                screen.feed(run.text())
                self.assertEqual(screen.row_text(1), PROMPT + "7up")  # no answer typed in
                shapes = re.findall(rb"\x1b\[\d* q", run.text())
                self.assertEqual(shapes[-1], restore, shapes)
                self.assertEqual(run.text().count(b"\x1bP$q"), 1 if first else 0)


class FailedStreams(unittest.TestCase):
    # A read or write that fails for another reason than the end of the
    # stream is an error: the run says so on standard error and ends with
    # status 1, with the terminal it had handed back. The input, the output
    # and the reason the system gives.
    CASES = [
        ("a full output", "pipe", "/dev/full", "No space left on device"),
        # nothing typed: the first row fails while the game waits for a key
        ("a full output, keys from a terminal", "pty", "/dev/full", "No space left on device"),
        ("an input that is a directory", "/", "pipe", "Is a directory"),
        ("an input that is a directory, output on a terminal", "/", "pty", "Is a directory"),
    ]

    def test_the_failure_is_reported_and_the_status_is_1(self):
        for name, stdin, stdout, reason in self.CASES:
            typed = b"y7up\rn"
            with self.subTest(name), PtyRun(stdin=stdin, stdout=stdout) as run:
                if stdin == "pipe":
                    try:
                        run.stdin.write(typed)
                        run.stdin.close()
                    except BrokenPipeError:
                        pass  # ended already, at the first row it wrote
                self.assertEqual(run.wait(), 1, run.stderr)
                self.assertRegex(run.stderr.decode(), f"^carryon: [^\n]*{reason}\n$")
                self.assertEqual(run.settings(), run.before)


class ReportedSizes(unittest.TestCase):
    def test_one_row_is_refused_on_standard_error(self):
        with PtyRun(rows=1, columns=80) as run:
            self.assertEqual(run.wait(), 1)
            message = run.stderr.decode()
            self.assertRegex(message, r"^carryon: [^\n]+\n$")
            self.assertEqual(run.text(), b"", "nothing is written to the terminal")
            self.assertEqual(run.settings(), run.before)

    def test_no_size_reported_gives_80_x_25(self):
        with PtyRun(rows=0, columns=0) as run:
            run.wait_raw()
            run.wait_output(b"(Y/N)")
            # The scroll region of an 80 x 25 screen: rows 1 to 24.
            self.assertIn(b"\x1b[1;24r", run.text())
            self.assertRegex(run.text().decode(), ANNOUNCEMENT.pattern)
            run.send(b"n")
            self.assertEqual(run.wait(), 0)
            self.assertEqual(run.settings(), run.before)


if __name__ == "__main__":
    main()
