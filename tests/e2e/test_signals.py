"""Signals from outside and terminals that go away.

Each ending signal, at the invitation (cursor hidden) and in the middle of a
typed line: the terminal gets its settings back, its scroll region reset
and its cursor shown, and the shell sees the signal in the exit status.
A SIGTSTP hands the terminal back and stops; SIGCONT takes it again and
repaints the screen from the model. A terminal that goes away ends the run
within a second, with or without a SIGHUP, without spinning."""

import os
import signal
import time
import unittest

from carryon_harness.game import Game
from carryon_harness.procfs import process_state
from carryon_harness.pty_run import PtyRun
from carryon_harness.runner import main
from carryon_harness.texts import ITEMS, PROMPT
from carryon_harness.timing import deadline_loop
from carryon_harness.tmux_run import TmuxRun

# Those a user or a system sends, and those of a crash (here sent too).
ENDING_SIGNALS = [signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT,
                  signal.SIGSEGV, signal.SIGABRT]


def ended(pid):
    return process_state(pid) in (None, "Z")


class EndingSignals(unittest.TestCase):
    def test_each_signal_restores_the_terminal_and_shows_in_the_status(self):
        for number in ENDING_SIGNALS:
            for mid_line in (False, True):
                where = "mid-line" if mid_line else "at the invitation"
                with self.subTest(f"{number.name} {where}"), TmuxRun(80, 25) as run:
                    game = Game(run)
                    game.opening()
                    if mid_line:
                        game.accept_invitation()
                        game.edit("ab{Left}")
                        game.expect_line("ab", 1)
                    rows = run.screen()
                    os.kill(run.pid(), number)
                    run.check_end(128 + number)
                    self.assertEqual(run.screen(), rows)  # nothing cleared
                    self.assertTrue(run.cursor()[2], "the cursor is shown")
                    self.assertEqual(run.scroll_region(), (1, 25))


class SuspendAndResume(unittest.TestCase):
    def test_stop_hands_the_terminal_back_and_continue_repaints(self):
        with TmuxRun(80, 25, foreground_job=True) as run:
            game = Game(run)
            game.opening()
            before = run.stty("before")
            game.accept_invitation()
            item = ITEMS[game.next_letter()]
            game.edit(item[:2])
            game.expect_line(item[:2], 2)
            pid = run.pid()
            raw = run.settings_now()
            self.assertNotEqual(raw, before)

            for round in range(2):  # the hand-back works more than once
                os.kill(pid, signal.SIGTSTP)
                run.wait_stopped(pid)
                self.assertEqual(run.settings_now(), before)
                self.assertTrue(run.cursor()[2], "the cursor is shown while stopped")
                self.assertEqual(run.scroll_region(), (1, 25))
                # Something else uses the terminal meanwhile.
                tty = os.open(run.pane_tty(), os.O_WRONLY | os.O_NOCTTY)
                os.write(tty, b"\x1b[2J\x1b[5;5Hsomething else\x1b[1;3r")
                os.close(tty)
                run.wait_text("something else")
                os.kill(pid, signal.SIGCONT)
                run.wait_stopped(pid, stopped=False)
                game.expect_line(item[:2], 2)  # the whole screen drawn again
                self.assertEqual(run.settings_now(), raw)

            game.edit(item[2:])
            game.enter(item)
            game.pause_key()
            game.refuse_and_quit()


class LostTerminal(unittest.TestCase):
    def test_closed_tmux_session(self):
        with TmuxRun(80, 25) as run:
            game = Game.at_first_prompt(run)
            pid = run.pid()
            run.tmux("kill-server")
            start = time.monotonic()
            for _ in deadline_loop(1.0):
                if ended(pid):
                    break
            self.assertTrue(ended(pid), "carryon still runs a second after its terminal went")
            self.assertLess(time.monotonic() - start, 1.5)

    def test_closed_pty_with_and_without_SIGHUP(self):
        # As carryon's controlling terminal, its hang-up sends SIGHUP; as a
        # terminal it was merely handed, reads give EIO or end of file.
        cases = [(True, 128 + signal.SIGHUP), (False, 0)]
        for controlling, status in cases:
            for at_prompt in (False, True):
                name = f"{'controlling' if controlling else 'no SIGHUP'}, " \
                       f"{'at the prompt' if at_prompt else 'at the invitation'}"
                with self.subTest(name), PtyRun(controlling=controlling) as run:
                    run.wait_raw()
                    run.wait_output(b"(Y/N)")
                    if at_prompt:
                        run.send(b"y")
                        run.wait_output(PROMPT.encode())
                    run.close_master()
                    self.assertEqual(run.wait(timeout=1.0), status)
                    self.assertLess(run.cpu_seconds, 0.5, "it spun")


if __name__ == "__main__":
    main()
