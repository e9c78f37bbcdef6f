"""What the game asks of a terminal and how it takes the answers, and keys
that reach it in pieces: only what the terminal is goes out before it has
answered, the rest after; answers cut by a link, or with a key typed inside,
type nothing; X10 mouse reports cut anywhere type nothing; PuTTY's
Ctrl+arrows move by words; entry strings too long for the hand-back are
never sent; and over a slow link a key cut apart for less than the round
trip is one key.

The far end is a Link: an emulated xterm that sees the game's output, and
sends its answers and the keys typed, after a delay, each write cut where
asked.

Run by hand with --split-link and the program to measure, through a link
that cuts every write at one random point 10 to 120 ms apart, how many of
220 keys the game, readline (bash's read -e) and vim get otherwise than
they get them whole:
    PYTHONPATH=tests python3 tests/e2e/test_replies.py --split-link build/carryon
"""

import heapq
import itertools
import os
import random
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import textwrap
import time
import unittest

from carryon_harness import program
from carryon_harness.emulator import XtermScreen
from carryon_harness.pty_run import PtyRun
from carryon_harness.runner import main
from carryon_harness.texts import ANNOUNCEMENT, HIT_ANY_KEY, PROMPT, REFUSED
from carryon_harness.timing import DEADLINE

ATTRIBUTES = b"\x1b[c"  # the device attributes: the only query at start
STYLE_QUERY = b"\x1bP$q q\x1b\\"  # DECRQSS for the cursor style
LEVEL_QUERY = b"\x1b[?4m"  # the modifyOtherKeys level
RESET = b"\x1b[m"  # SGR 0


class Link:
    """The far end of a link to the program on `run`'s pty: what the program
    writes reaches an emulated xterm `delay` s later, and what the terminal
    sends (its answers, unless `answers` is false, and the keys typed)
    reaches the program `delay` s later. `cut(data)` gives, for each write
    in either direction, where to cut it and how long its second part lags,
    or None; each direction stays in order, as TCP keeps it."""

    def __init__(self, run, delay=0.0, cut=None, answers=True):
        self.run, self.delay, self.cut, self.answers = run, delay, cut, answers
        self.screen = XtermScreen(80, 25)
        self.output = bytearray()
        self._queue = []
        self._order = itertools.count()
        self._last = {"shown": 0.0, "sent": 0.0}

    def send(self, data, after=0.0):
        """The terminal sends `data` (keys, an answer) `after` s from now."""
        self._schedule("sent", time.monotonic() + after + self.delay, data)

    def pump(self, seconds):
        """Carries the bytes both ways for `seconds`."""
        end = time.monotonic() + seconds
        while True:
            now = time.monotonic()
            while self._queue and self._queue[0][0] <= now:
                _, _, way, data = heapq.heappop(self._queue)
                self._arrive(way, data)
            if now >= end:
                return
            due = min(end, self._queue[0][0]) if self._queue else end
            if select.select([self.run.master], [], [], max(0.0, due - now))[0]:
                try:
                    data = os.read(self.run.master, 65536)
                except OSError:
                    data = b""
                if data:
                    self.output += data
                    self._schedule("shown", time.monotonic() + self.delay, data)

    def pump_until(self, condition, what):
        deadline = time.monotonic() + DEADLINE
        while not condition():
            if time.monotonic() > deadline:
                raise AssertionError(f"no {what}; the screen shows:\n{self.screen.text()}")
            self.pump(0.02)

    def answer_row(self):
        """The answer line as the screen shows it (the last prompt's row)."""
        rows = [row for row in self.screen.text().split("\n") if row.startswith(PROMPT.rstrip())]
        return rows[-1] if rows else None

    def _schedule(self, way, at, data):
        pieces = [(at, data)]
        cut = self.cut(data) if self.cut and len(data) > 1 else None
        if cut:
            where, lag = cut
            pieces = [(at, data[:where]), (at + lag, data[where:])]
        for when, piece in pieces:
            when = max(when, self._last[way])
            self._last[way] = when
            heapq.heappush(self._queue, (when, next(self._order), way, piece))

    def _arrive(self, way, data):
        if way == "sent":
            os.write(self.run.master, data)
            return
        self.screen.feed(data)
        if self.answers:
            for reply in self.screen.replies:
                self.send(reply)
        self.screen.replies.clear()


def started(env, **link):
    """carryon on a pty of its own behind a Link, once it has the terminal
    (nothing of what it wrote read yet)."""
    run = PtyRun(env=env)
    deadline = time.monotonic() + DEADLINE
    while run.settings()[3] & termios.ICANON:
        if run.poll() is not None or time.monotonic() > deadline:
            raise AssertionError("carryon did not take the terminal")
        time.sleep(0.005)
    return run, Link(run, **link)


def to_answer_line(link):
    link.pump_until(lambda: ANNOUNCEMENT.search(link.screen.text()), "announcement")
    link.send(b"y")
    link.pump_until(lambda: link.answer_row() is not None, "prompt")


def ended(test, run, link, keys=None):
    """Ends the run by `keys`, or by a break and a key, and waits for the
    end; the bytes written and the cursor shape given back last."""
    if keys is None:
        link.send(b"\x03")
        link.pump_until(lambda: HIT_ANY_KEY in link.screen.text(), "the break's last words")
    else:
        link.send(keys)
    deadline = time.monotonic() + DEADLINE + 2
    while run.poll() is None and time.monotonic() < deadline:
        link.pump(0.1)
        if keys is None:
            link.send(b"x")  # the key the break awaits, once its pause is over
    link.pump(0.05)
    test.assertEqual(run.poll(), 0, bytes(link.output[-200:]))
    test.assertEqual(run.settings(), run.before)
    output = bytes(link.output)
    if keys is None:
        output = output.rstrip(b"x")  # the keys sent as it ended, echoed by the terminal
    shapes = re.findall(rb"\x1b\[\d* q", output)
    return output, (shapes[-1] if shapes else None)


class StartUpQueries(unittest.TestCase):
    def test_only_the_device_attributes_go_out_before_the_terminal_has_answered(self):
        # terminology's answers: its device attributes, and nothing to the
        # cursor style. Before them nothing else is asked; after them the
        # modifyOtherKeys level, with the attributes reset right after it
        # (terminology takes CSI ? 4 m for an underline), the cursor style
        # (a VT420 takes DCS strings), and the attributes again.
        terminology = b"\x1b[?64;1;9;15;18;21;22c"
        run, link = started({"TERM": "xterm-256color"}, answers=False)
        with run:
            link.pump_until(lambda: ANNOUNCEMENT.search(link.screen.text()), "announcement")
            link.pump(0.2)
            before = bytes(link.output)
            self.assertEqual(before.count(ATTRIBUTES), 1)
            for query in (STYLE_QUERY, LEVEL_QUERY):
                self.assertNotIn(query, before)
            link.send(terminology)
            link.pump_until(lambda: link.output.count(ATTRIBUTES) == 2, "second device attributes query")
            asked = bytes(link.output[len(before):])
            self.assertEqual(asked, LEVEL_QUERY + RESET + STYLE_QUERY + ATTRIBUTES)
            link.send(terminology)
            to_answer_line(link)
            output, shape = ended(self, run, link)
            # The reset follows each CSI with a private marker and the final m
            # the game wrote: the query, and modifyOtherKeys' own reset at the
            # end, after which only the cursor's shape comes.
            self.assertIn(LEVEL_QUERY + RESET, output)
            self.assertTrue(output.endswith(b"\x1b[>4m\x1b[?1l\x1b>" + RESET + shape), output[-60:])
            self.assertEqual(shape, b"\x1b[0 q")  # the terminal's own: it told no style

    def test_the_cursor_style_is_asked_of_each_terminal_that_answers_as_a_vt220(self):
        # What mlterm, zutty, rxvt-unicode and st answer (the device
        # attributes, then to DECRQSS), and the cursor shape given back.
        cases = [
            ("mlterm", "mlterm", b"\x1b[?63;1;2;3;4;6;7;15;18;22;29c", b"\x1bP1$r6 q\x1b\\", b"\x1b[6 q"),
            ("zutty", "xterm-256color", b"\x1b[?64;1;9;15;21;22c", b"\x1bP0$r\x1b\\", b"\x1b[0 q"),
            ("rxvt-unicode", "rxvt-unicode-256color", b"\x1b[?1;2c", None, b"\x1b[0 q"),
            ("st", "st-256color", b"\x1b[?6c", None, b"\x1b[0 q"),
        ]
        for name, term, attributes, style, restore in cases:
            with self.subTest(name):
                run, link = started({"TERM": term}, answers=False)
                with run:
                    link.pump_until(lambda: ATTRIBUTES in link.output, "device attributes query")
                    link.send(attributes)
                    link.pump(0.3)
                    self.assertEqual(STYLE_QUERY in link.output, style is not None)
                    if link.output.count(ATTRIBUTES) == 2:
                        link.send((style or b"") + attributes)
                    to_answer_line(link)
                    _, shape = ended(self, run, link)
                    self.assertEqual(shape, restore)

    def test_the_linux_console_and_gnu_screen_are_asked_nothing(self):
        for term in ("linux", "screen"):
            with self.subTest(term):
                run, link = started({"TERM": term}, answers=False)
                with run:
                    to_answer_line(link)
                    output, _ = ended(self, run, link)
                    self.assertNotIn(ATTRIBUTES, output)
                    self.assertNotIn(b"\x1bP", output)


class SplitAnswers(unittest.TestCase):
    def test_an_answer_cut_by_the_link_or_with_a_key_inside_types_nothing(self):
        # The device attributes cut twice and the player's y typed inside
        # them; the cursor style cut after its DCS and inside its ST; each
        # part a fifth of a second after the one before.
        run, link = started({"TERM": "xterm-256color"}, answers=False)
        with run:
            link.pump_until(lambda: ATTRIBUTES in link.output, "device attributes query")
            for part, after in ((b"\x1b[?64;1;", 0.0), (b"y", 0.2), (b"2;22c", 0.4)):
                link.send(part, after)
            link.pump_until(lambda: STYLE_QUERY in link.output, "cursor style query")
            link.pump_until(lambda: link.answer_row() is not None, "prompt after the y")
            for part, after in ((b"\x1bP", 0.0), (b"1$r1 q\x1b", 0.2), (b"\\\x1b[?64;1;2;22c", 0.4)):
                link.send(part, after)
            link.pump(0.6)
            link.send(b"7up\r")
            link.pump_until(lambda: REFUSED in link.screen.text(), "refusal")
            self.assertEqual(link.answer_row(), PROMPT + "7up")
            _, shape = ended(self, run, link, b"n")
            self.assertEqual(shape, b"\x1b[1 q")  # the style the cut answer told


class MouseReports(unittest.TestCase):
    def test_x10_reports_cut_anywhere_type_nothing(self):
        # A mouse left reporting by a program before: a report cut right
        # after its CSI M, and 1,400 motion reports in one write, which the
        # game reads 4 KB at a time.
        run, link = started({"TERM": "xterm-256color"})
        with run:
            to_answer_line(link)
            link.send(b"a\x1b[M")
            link.send(b" !!b", after=0.005)
            burst = b"".join(b"\x1b[MC" + bytes([33 + i % 90, 33 + i % 40]) for i in range(1400))
            link.send(burst + b"c", after=0.05)
            link.pump_until(lambda: link.answer_row() == PROMPT + "abc", "abc on the answer line")
            link.pump(0.2)
            self.assertEqual(link.answer_row(), PROMPT + "abc")
            ended(self, run, link)


class PuttyArrows(unittest.TestCase):
    def test_puttys_ctrl_arrows_move_by_words(self):
        # pterm 0.78: TERM=xterm, its device attributes those of a VT102,
        # and with the cursor keys' mode set (xterm's smkx) Left is SS3 D and
        # Ctrl+Left CSI D.
        run, link = started({"TERM": "xterm"}, answers=False)
        with run:
            link.pump_until(lambda: ATTRIBUTES in link.output, "device attributes query")
            link.send(b"\x1b[?6c")
            link.pump_until(lambda: link.output.count(ATTRIBUTES) == 2, "second query")
            link.send(b"\x1b[?6c")
            to_answer_line(link)
            for keys in (b"one two", b"\x1b[D", b"X", b"\x1b[C", b"\x1bOD", b"Y"):
                link.send(keys)
                link.pump(0.1)
            self.assertEqual(link.answer_row(), PROMPT + "one XwY")
            ended(self, run, link)


class EntryStrings(unittest.TestCase):
    def test_strings_too_long_for_the_hand_back_are_never_sent(self):
        # An xterm entry whose keypad reset string and cursor reset string
        # are longer than the hand-back holds: it plays as if it had neither
        # (so no keypad transmit mode either), and a signal at the answer
        # line leaves nothing of them half written.
        terminfo = tempfile.mkdtemp(prefix="carryon-e2e-terminfo-")
        try:
            source = os.path.join(terminfo, "entries.src")
            with open(source, "w") as file:
                file.write(textwrap.dedent(f"""\
                    t-long|xterm with strings too long for the hand-back,
                        rmkx=\\E[?1l\\E>{"L" * 300}, Se=\\E[2 q{"S" * 500}, use=xterm-256color,
                """))
            subprocess.run(["tic", "-x", "-o", terminfo, source], check=True, capture_output=True)
            run, link = started({"TERM": "t-long", "TERMINFO": terminfo})
            with run:
                to_answer_line(link)
                link.send(b"abc")
                link.pump(0.2)
                os.kill(run.pid, signal.SIGTERM)
                deadline = time.monotonic() + DEADLINE
                while run.poll() is None and time.monotonic() < deadline:
                    link.pump(0.02)
                link.pump(0.05)
                self.assertEqual(run.poll(), 128 + signal.SIGTERM)
                self.assertEqual(run.settings(), run.before)
                output = bytes(link.output)
                for absent in (b"LLLL", b"SSSS", b"\x1b[?1h"):
                    self.assertNotIn(absent, output)
                # The cursor given the style the terminal told, not the entry's Se.
                self.assertTrue(output.endswith(RESET + b"\x1b[2 q"), output[-80:])
        finally:
            shutil.rmtree(terminfo, ignore_errors=True)


class SlowLink(unittest.TestCase):
    def test_a_key_cut_apart_for_less_than_the_round_trip_is_one_key(self):
        # A link of 100 ms each way: the answers show a round trip of some
        # 200 ms, and keys cut apart by 150 ms (after Left's ESC, inside
        # Delete's parameters, inside é) are the keys still.
        run, link = started({"TERM": "xterm-256color"}, delay=0.1)
        with run:
            to_answer_line(link)
            link.pump(0.5)  # the queries that follow the first answer, and theirs
            link.send(b"abc")
            for first, rest in ((b"\x1b", b"[D"), (b"\x1b[3", b"~"), (b"Z\xc3", b"\xa9")):
                link.send(first, after=0.2)
                link.send(rest, after=0.35)
                link.pump(0.5)
            link.pump_until(lambda: link.answer_row() == PROMPT + "abZ\u00e9", "abZé")
            ended(self, run, link)

    def test_alt_bracket_then_x_a_tenth_later_are_two_keys_on_a_local_terminal(self):
        run, link = started({"TERM": "xterm-256color"})
        with run:
            to_answer_line(link)
            link.send(b"ab\x1b[")
            link.send(b"x", after=0.1)
            link.pump(0.4)
            self.assertEqual(link.answer_row(), PROMPT + "abx")  # Alt+[ only beeps
            ended(self, run, link)


# ----- Measured by hand: the split link ----------------------------------------

# Keys as xterm sends them in the cursor keys' normal mode, each typed after
# "abc" and followed by "Z" (as a player types); readline, vim and the game
# each get them as they get them whole, or not.
SPLIT_KEYS = [b"\x1b[D", b"\x1b[C", b"\x1b[H", b"\x1b[F", b"\x1b[3~", b"\x1b[1;5D", b"\x1b[1;5C",
              b"\x1b[15~", b"\x1b[24~", b"\x1b[5~", b"\xc3\xa9"]


def split_cut(data):
    """One random point of the write, the second part 10 to 120 ms later."""
    return random.randrange(1, len(data)), random.uniform(0.010, 0.120)


def measure_game(cut, keys):
    run, link = started({"TERM": "xterm-256color"}, cut=cut)
    results = []
    with run:
        to_answer_line(link)
        link.pump(0.8)
        for key in keys:
            link.send(b"abc")
            link.send(key, after=0.05)
            link.send(b"Z", after=0.7)
            link.pump(1.4)
            results.append(link.answer_row())
            link.send(b"\x1b")  # Esc: the line emptied
            link.pump(0.8)
    return results


def measure_readline(cut, key):
    run = PtyRun(argv=["/bin/bash", "--norc", "--noprofile", "-c",
                       'read -e -p "> " line; printf "[%s]\\n" "$line"'],
                 env={"TERM": "xterm-256color", "INPUTRC": "/etc/inputrc"}, stderr="pty")
    with run:
        link = Link(run, cut=cut)
        link.pump_until(lambda: link.screen.text().startswith(">"), "readline's prompt")
        for data, after in ((b"abc", 0.0), (key, 0.05), (b"Z", 0.8), (b"\r", 1.2)):
            link.send(data, after)
        def line():
            return [row for row in link.screen.text().split("\n") if re.fullmatch(r"\[.*\]", row)]
        link.pump_until(lambda: line() and run.poll() is not None, "readline's line")
        return line()[-1]


def measure_vim(cut, key):
    folder = tempfile.mkdtemp(prefix="carryon-split-vim-")
    path = os.path.join(folder, "line")
    run = PtyRun(argv=["/usr/bin/vim", "--clean", "-n", "-i", "NONE", path],
                 env={"TERM": "xterm-256color"}, stderr="pty")
    try:
        with run:
            link = Link(run, cut=cut)
            link.pump(1.0)
            for data, after in ((b"iabc", 0.0), (key, 0.05), (b"Z", 0.8), (b"\x1b", 1.2),
                                (b":wq\r", 1.5)):
                link.send(data, after)
            end = time.monotonic() + 6
            while run.poll() is None and time.monotonic() < end:
                link.pump(0.05)
        with open(path, "rb") as file:
            return file.read()
    except OSError:
        return None
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def split_link(count=220, seed=25):
    """How many of `count` keys each program gets otherwise through the split
    link than whole, and which."""
    random.seed(seed)
    keys = [SPLIT_KEYS[i % len(SPLIT_KEYS)] for i in range(count)]

    def report(name, wrong):
        which = {key: n for key, n in ((k, wrong.count(k)) for k in SPLIT_KEYS) if n}
        print(f"{name}: {len(wrong)} of {count} keys otherwise than whole {which}", flush=True)

    whole_game = dict(zip(SPLIT_KEYS, measure_game(None, SPLIT_KEYS)))
    split_game = measure_game(split_cut, keys)
    report("carryon", [key for key, got in zip(keys, split_game) if got != whole_game[key]])
    for name, measure in (("readline", measure_readline), ("vim", measure_vim)):
        whole = {key: measure(None, key) for key in SPLIT_KEYS}
        report(name, [key for key in keys if measure(split_cut, key) != whole[key]])


def key_wait(delay):
    """The longest gap after Left's ESC that still gives Left, to 10 ms, on a
    link of `delay` s each way (0: a local pty)."""
    run, link = started({"TERM": "xterm-256color"}, delay=delay)
    low, high = 0, 600
    with run:
        to_answer_line(link)
        link.pump(4 * delay + 0.3)
        while high - low > 10:
            gap = (low + high) // 2
            link.send(b"abc\x1b")
            link.send(b"[DZ", after=gap / 1000)
            link.pump(gap / 1000 + 4 * delay + 0.7)
            if link.answer_row() == PROMPT + "abZ":  # Left, and Z over the c
                low = gap
            else:
                high = gap
            link.send(b"\x1b")  # Esc: the line emptied
            link.pump(0.7)
    return low


if __name__ == "__main__":
    if len(sys.argv) > 2 and sys.argv[1] == "--split-link":
        program.path = os.path.abspath(sys.argv[2])
        for name, delay in (("a local pty", 0.0), ("a link of 100 ms each way", 0.1)):
            wait = key_wait(delay)
            print(f"the wait inside a key on {name}: {wait} to {wait + 10} ms", flush=True)
        split_link()
    else:
        main()
