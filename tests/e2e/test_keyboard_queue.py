"""The keyboard's queue is the player's: what the game does not take stays
in the terminal for whoever reads it next (the shell), and what the terminal
answers to the game's queries never reaches it.

Text typed ahead after the N that ends the game is left for the next
reader, on a dumb terminal and on one that answers the queries (a pty of
the test's own), in tmux and in GNU screen (an interactive bash runs it
after the game). Answers owed at the end are taken up to the last one and
not a byte further, also when a signal or a stop comes while they are
owed; a flood of input while they are awaited costs no memory."""

import copy
import os
import signal
import sys
import termios
import threading
import time
import unittest

from carryon_harness import program, procfs
from carryon_harness.procfs import find_descendant, process_state
from carryon_harness.pty_run import PtyRun
from carryon_harness.runner import main
from carryon_harness.timing import deadline_loop
from carryon_harness.tmux_run import HERE, TmuxRun

AFTER = b"echo hi\r"  # typed for the shell
QUERIES = b"\x1b[c"  # what the terminal is: its device attributes
FOLLOW_UP = b"\x1bP$q q\x1b\\\x1b[c"  # asked of a VT220 or later: the cursor style
ATTRIBUTES = b"\x1b[?62;22c"
# All the emulated terminal answers: its attributes, then the cursor style
# and its attributes again.
ANSWERED = ATTRIBUTES + b"\x1bP1$r2 q\x1b\\" + ATTRIBUTES


def left_in_input(fd):
    """What waits in a terminal's input, complete lines or not."""
    settings = termios.tcgetattr(fd)
    raw = copy.deepcopy(settings)
    raw[3] &= ~termios.ICANON
    raw[6][termios.VMIN], raw[6][termios.VTIME] = 0, 0
    termios.tcsetattr(fd, termios.TCSANOW, raw)
    try:
        return os.read(fd, 4096)
    except BlockingIOError:
        return b""
    finally:
        termios.tcsetattr(fd, termios.TCSANOW, settings)


class TypeAheadOnAPty(unittest.TestCase):
    # The terminal, and whether the keys come before the game starts or
    # once it shows the invitation.
    CASES = [
        ("a dumb terminal", {"TERM": "dumb"}, False, True),
        ("a dumb terminal", {"TERM": "dumb"}, False, False),
        ("an answering terminal", {"TERM": "xterm-256color"}, True, True),
        ("an answering terminal", {"TERM": "xterm-256color"}, True, False),
    ]

    def test_what_follows_n_is_left_for_the_next_reader(self):
        for name, env, answers, before in self.CASES:
            when = "before the start" if before else "at the invitation"
            typed = b"n" + AFTER
            with self.subTest(f"{name}, {when}"), \
                    PtyRun(env=env, emulate=answers, typed_ahead=typed if before else b"") as run:
                if not before:
                    run.wait_raw()
                    run.wait_output(b"(Y/N)")
                    if answers:
                        run.wait_output(FOLLOW_UP)  # and answered at once
                    run.send(typed)
                self.assertEqual(run.wait(), 0)
                self.assertEqual(run.settings(), run.before)
                left = left_in_input(run.slave)
                # Typed before the start, the line's end passed the line
                # discipline's own translation of CR.
                self.assertEqual(left, AFTER.replace(b"\r", b"\n") if before else AFTER)
                asked = QUERIES in run.text()
                self.assertEqual(asked, answers and not before, "asked while keys were typed ahead")
                print(f"\n  {name}, {when}: {len(typed) + (len(ANSWERED) if asked else 0) - len(left)} bytes"
                      f" read, {len(left)} left", end=" ", flush=True)


class TypeAheadInMultiplexers(unittest.TestCase):
    """An interactive bash runs the game and then, as a shell does, what
    was typed after N: its "echo hi" shows on the screen."""

    TYPED = "n" + AFTER.decode()

    def play(self, run, before):
        if not before:
            run.wait_announcement()
            run.type(self.TYPED)
        run.wait_screen(lambda rows: "hi" in rows, "the shell's echo of what was typed ahead")
        run.check_end(0)
        rows = [row for row in run.screen() if row]
        # The shell's prompt after it is clean: no answer of the terminal
        # typed at it.
        self.assertEqual(rows[-1], "$", rows)

    def test_tmux(self):
        for before in (True, False):
            with self.subTest(before=before), \
                    TmuxRun(80, 25, env={"TERM": "tmux-256color"}, interactive_bash=True,
                            typed_ahead=self.TYPED if before else "") as run:
                self.play(run, before)

    def test_gnu_screen(self):
        rc = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "quiet.screenrc")
        for before in (True, False):
            with self.subTest(before=before), \
                    TmuxRun(80, 25, interactive_bash=True, inside=["screen", "-c", rc],
                            typed_ahead=self.TYPED if before else "") as run:
                self.play(run, before)


class AnswersOwedAtTheEnd(unittest.TestCase):
    def at_the_end(self, env=None):
        """A run on a terminal that has not answered yet, whose player has
        just pressed n: the last frame is written, the answers are owed."""
        run = PtyRun(env={"TERM": "xterm-256color", **(env or {})})
        run.wait_raw()
        run.wait_output(QUERIES)
        since = len(run.text())
        run.send(b"n")
        run.wait_output(b"\x1b[?25h", since)  # the last frame: the cursor shown
        return run

    def test_reading_stops_at_the_last_answer(self):
        with self.at_the_end() as run:
            run.send(ATTRIBUTES + AFTER)
            self.assertEqual(run.wait(), 0)
            self.assertEqual(run.settings(), run.before)
            self.assertEqual(left_in_input(run.slave), AFTER)

    def test_a_flood_while_answers_are_owed_costs_no_memory(self):
        with self.at_the_end() as run:
            peak = [0]

            def flood():
                os.set_blocking(run.master, False)
                end = time.monotonic() + 1.0
                while time.monotonic() < end and run.poll() is None:
                    try:
                        os.write(run.master, b"x" * 4096)
                    except BlockingIOError:
                        time.sleep(0.001)
                    except OSError:
                        return
                    try:
                        peak[0] = max(peak[0], procfs.status(run.pid)["VmRSS"])
                    except OSError:
                        return
            flooding = threading.Thread(target=flood)
            flooding.start()
            flooding.join()
            print(f"\n  VmRSS during a 1 s flood: at most {peak[0]} kB", end=" ", flush=True)
            self.assertLess(peak[0], 16 * 1024)
            os.set_blocking(run.master, True)
            self.assertEqual(run.wait(), 0)


class SignalsWhileAnswersAreOwed(unittest.TestCase):
    """A terminal that answers 0.3 s after the queries, and a signal at
    0.1 s: the answers are still taken, and nothing of them (nor anything
    else of the input) is left at the shell's prompt."""

    def test_an_ending_signal_takes_the_answers_first(self):
        with PtyRun(env={"TERM": "xterm-256color"}) as run:
            run.wait_output(QUERIES)
            time.sleep(0.1)
            os.kill(run.pid, signal.SIGTERM)
            time.sleep(0.2)
            self.assertIsNone(run.poll(), "the run ended with the answers still to come")
            run.send(ATTRIBUTES + AFTER)
            self.assertEqual(run.wait(), 128 + signal.SIGTERM)
            self.assertEqual(run.settings(), run.before)
            self.assertEqual(left_in_input(run.slave), AFTER)

    def test_a_stop_from_outside_takes_the_answers_first(self):
        job = [sys.executable, os.path.join(HERE, "foreground_job.py"), program.path]
        with PtyRun(argv=job, env={"TERM": "xterm-256color"}) as run:
            run.wait_output(QUERIES)
            pid = find_descendant(run.pid, program.path)
            time.sleep(0.1)
            os.kill(pid, signal.SIGTSTP)
            time.sleep(0.2)
            run.send(ATTRIBUTES)
            for _ in deadline_loop():
                if process_state(pid) == "T":
                    break
            self.assertEqual(process_state(pid), "T")
            self.assertEqual(run.settings(), run.before)
            self.assertEqual(left_in_input(run.slave), b"")
            os.kill(pid, signal.SIGCONT)
            run.wait_raw()
            run.send(b"n")
            self.assertEqual(run.wait(), 0)


if __name__ == "__main__":
    main()
