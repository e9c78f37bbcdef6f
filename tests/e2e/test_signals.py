"""Signals from outside and terminals that go away.

Each ending signal, at the invitation (cursor hidden) and in the middle of a
typed line: the terminal gets its settings back, its scroll region reset
and its cursor shown, and the shell sees the signal in the exit status.
A SIGTSTP hands the terminal back and stops; SIGCONT takes it again and
repaints the screen from the model. A terminal that goes away ends the run
within a second, with or without a SIGHUP, without spinning. A signal that
comes while the terminal has stopped reading still ends the run at once,
and a terminal that reads again gets the hand-back.
A stop and a continue sent together leave the game running. A signal sent
at any moment of the start, while some of the handlers are held back until
the first frame, ends the run with the terminal handed back."""

import os
import signal
import sys
import termios
import time
import unittest

from carryon_harness import program
from carryon_harness.game import Game
from carryon_harness.procfs import blocked_in_write, find_descendant, process_state
from carryon_harness.pty_run import PtyRun
from carryon_harness.runner import main
from carryon_harness.texts import ITEMS, PROMPT
from carryon_harness.timing import DEADLINE, deadline_loop
from carryon_harness.tmux_run import HERE, TmuxRun

# Every signal whose default action ends the process: those a user or a
# system sends, those of a crash (here sent too), and a SIGPIPE sent by
# another process.
ENDING_SIGNALS = [signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT,
                  signal.SIGSEGV, signal.SIGABRT, signal.SIGUSR1, signal.SIGUSR2,
                  signal.SIGALRM, signal.SIGVTALRM, signal.SIGPROF, signal.SIGXCPU,
                  signal.SIGXFSZ, signal.SIGIO, signal.SIGPWR, signal.SIGSYS,
                  signal.SIGTRAP, signal.SIGPIPE, signal.SIGRTMIN, signal.SIGRTMIN + 5,
                  signal.SIGRTMAX]


def signal_name(number):
    try:
        return signal.Signals(number).name
    except ValueError:
        return f"SIGRTMIN+{number - signal.SIGRTMIN}"


def ended(pid):
    return process_state(pid) in (None, "Z")


class EndingSignals(unittest.TestCase):
    def test_each_signal_restores_the_terminal_and_shows_in_the_status(self):
        for number in ENDING_SIGNALS:
            for mid_line in (False, True):
                where = "mid-line" if mid_line else "at the invitation"
                with self.subTest(f"{signal_name(number)} {where}"), TmuxRun(80, 25) as run:
                    game = Game(run)
                    game.opening()
                    if mid_line:
                        game.accept_invitation()
                        game.edit("ab{Left}")
                        game.expect_line("ab", 1)
                    rows = run.screen()
                    self.assertEqual(run.keypad(), (True, True))
                    os.kill(run.pid(), number)
                    run.check_end(128 + number)
                    self.assertEqual(run.screen(), rows)  # nothing cleared
                    self.assertTrue(run.cursor()[2], "the cursor is shown")
                    self.assertEqual(run.scroll_region(), (1, 25))
                    self.assertEqual(run.keypad(), (False, False))


class BlockedOutput(unittest.TestCase):
    """The terminal stops reading while the game draws: its output is
    stopped by flow control, or the pty fills up because its master side is
    never read. The game sits in a blocked write() when the signal comes."""

    SIGNALS = [signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGUSR1,
               signal.SIGRTMIN]
    # The hand-back: the scroll region reset, the cursor shape of the entry
    # and the cursor shown, then, last, the leave bytes of xterm-256color
    # (modifyOtherKeys and the keypad transmit mode off, the attributes reset).
    RESTORED = [b"\x1b[r", b"\x1b[2 q", b"\x1b[?25h"]
    LEAVE = b"\x1b[>4m\x1b[?1l\x1b>\x1b[m"

    def block_by_flow_control(self, run):
        termios.tcflow(run.slave, termios.TCOOFF)
        run.send(b"y")

    def block_by_a_full_pty(self, run, pid=None):
        keys = b"y" + b"a,\r" * 3000  # each answer costs a "Redo from start"
        while keys and not blocked_in_write(pid or run.pid, 1):
            time.sleep(0.01)  # a frame for every few keys
            keys = keys[os.write(run.master, keys[:16]):]

    def blocked_run(self, block):
        """A run at the invitation whose output `block` has blocked; the
        offset of the output read until then."""
        run = PtyRun()
        run.wait_raw()
        run.wait_output(b"(Y/N)")
        start = len(run.text())
        block(run)
        for _ in deadline_loop():
            if blocked_in_write(run.pid, 1):
                break
        time.sleep(0.05)
        self.assertTrue(blocked_in_write(run.pid, 1), "the output does not block")
        return run, start

    def test_a_signal_ends_the_run_at_once(self):
        # Stopped by flow control, a pty takes no byte at all, and only the
        # settings can be handed back; a full one makes room (below).
        for block in (self.block_by_flow_control, self.block_by_a_full_pty):
            for number in self.SIGNALS[:3]:
                with self.subTest(f"{block.__name__}, {number.name}"):
                    run, _ = self.blocked_run(block)
                    with run:
                        took = self.end_by(run, number)
                        print(f"\n  {number.name}, {block.__name__}: gone after {took * 1000:.1f} ms",
                              end=" ", flush=True)
                        self.assertEqual(run.settings(), run.before)
                        termios.tcflow(run.slave, termios.TCOON)

    def test_a_terminal_that_reads_again_gets_everything_handed_back(self):
        # The frame that never reached the terminal gives way: what the
        # terminal reads last is CAN (ending the cut sequence) and the whole
        # hand-back, and nothing of the frame after it.
        for number in self.SIGNALS:
            with self.subTest(signal_name(number)):
                run, start = self.blocked_run(self.block_by_a_full_pty)
                with run:
                    self.end_by(run, number)
                    self.assertEqual(run.settings(), run.before)
                    tail = run.text()[start:]
                    self.assertTrue(b"\x18" in tail, f"no hand-back; the output ends {tail[-120:]!r}")
                    handed_back = tail[tail.rindex(b"\x18"):]
                    for restored in self.RESTORED:
                        self.assertIn(restored, handed_back)
                    self.assertTrue(handed_back.endswith(self.LEAVE), handed_back)

    def test_a_first_frame_that_cannot_go_out_does_not_hold_a_signal_back(self):
        # The handlers that wait for the first frame are in before it waits.
        for number in (signal.SIGTERM, signal.SIGUSR1):
            with self.subTest(signal_name(number)), PtyRun(stopped_output=True) as run:
                run.wait_raw()
                for _ in deadline_loop():
                    if blocked_in_write(run.pid, 1):
                        break
                self.assertTrue(blocked_in_write(run.pid, 1), "the first frame does not block")
                self.end_by(run, number)
                self.assertEqual(run.settings(), run.before)
                termios.tcflow(run.slave, termios.TCOON)

    def end_by(self, run, number):
        """Sends the signal and waits, the terminal still unread, for the end by
        it; returns the seconds that took."""
        start = time.monotonic()
        os.kill(run.pid, number)
        while time.monotonic() - start < DEADLINE:
            if run.poll() is not None:
                self.assertEqual(run.returncode, 128 + number)
                return time.monotonic() - start
            time.sleep(0.001)
        self.fail(f"carryon still runs after {signal_name(number)} with its output blocked")


class SignalsAtTheStart(unittest.TestCase):
    """A signal sent at once after exec, at a moment that moves through the
    whole start: before the handlers, while those that wait for the first
    frame are held back, and after. Whenever it comes, the run ends by it
    with the terminal's settings as they were, and where it drew anything,
    the hand-back follows."""

    LEAVE = BlockedOutput.LEAVE

    def test_a_signal_at_any_moment_of_the_start_hands_the_terminal_back(self):
        drawn = 0
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGRTMIN + 2):
            for step in range(40):
                # The terminal answers the queries of the first frame: a
                # signal held back while they are owed waits for no more.
                with self.subTest(f"{signal_name(number)} after {step * 0.05:.2f} ms"), \
                        PtyRun(emulate=True) as run:
                    time.sleep(step * 0.00005)
                    os.kill(run.pid, number)
                    self.assertEqual(run.wait(), 128 + number)
                    self.assertEqual(run.settings(), run.before)
                    output = run.text()
                    if output:
                        drawn += 1
                        self.assertIn(self.LEAVE, output)
        print(f"\n  {drawn} of 120 runs had drawn", end=" ", flush=True)


class InheritedDispositions(unittest.TestCase):
    """Many launchers (Python among them) start programs with SIGPIPE
    ignored by accident; a SIGHUP ignored under nohup is meant."""

    def run_with_ignored(self, number):
        return PtyRun(ignored=(number,))

    def test_a_sigpipe_from_outside_ends_the_run_even_when_it_came_ignored(self):
        with self.run_with_ignored(signal.SIGPIPE) as run:
            run.wait_raw()
            run.wait_output(b"(Y/N)")
            os.kill(run.pid, signal.SIGPIPE)
            self.assertEqual(run.wait(), 128 + signal.SIGPIPE)
            self.assertEqual(run.settings(), run.before)

    def test_a_sighup_that_came_ignored_stays_ignored(self):
        with self.run_with_ignored(signal.SIGHUP) as run:
            run.wait_raw()
            run.wait_output(b"(Y/N)")
            os.kill(run.pid, signal.SIGHUP)
            time.sleep(0.2)
            self.assertIsNone(run.poll())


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
                self.assertEqual(run.keypad(), (False, False))
                # Something else uses the terminal meanwhile, and leaves its
                # cursor hidden.
                tty = os.open(run.pane_tty(), os.O_WRONLY | os.O_NOCTTY)
                os.write(tty, b"\x1b[2J\x1b[5;5Hsomething else\x1b[1;3r\x1b[?25l")
                os.close(tty)
                run.wait_text("something else")
                os.kill(pid, signal.SIGCONT)
                run.wait_stopped(pid, stopped=False)
                game.expect_line(item[:2], 2)  # the whole screen drawn again
                self.assertEqual(run.settings_now(), raw)
                self.assertEqual(run.keypad(), (True, True))

            game.edit(item[2:])
            game.enter(item)
            game.pause_key()
            game.refuse_and_quit()
            self.assertEqual(run.keypad(), (False, False))


class StopAndContinueAtOnce(unittest.TestCase):
    def test_a_continue_before_the_game_stops_cancels_the_stop(self):
        # An interactive bash runs the game as its job. Each round, the game
        # is held in the middle of drawing (its terminal's output stopped by
        # flow control) while a stop and then a continue arrive: when it can
        # act again, the continue has cancelled the stop.
        with TmuxRun(80, 25, interactive_bash=True) as run:
            game = Game.at_first_prompt(run)
            pid = run.pid()
            tty = os.open(run.pane_tty(), os.O_RDWR | os.O_NOCTTY)
            try:
                for round in range(3):
                    termios.tcflow(tty, termios.TCOOFF)
                    game.edit("ab"[round % 2])
                    for _ in deadline_loop():
                        if blocked_in_write(pid, 1):
                            break
                    else:
                        self.fail("the game does not draw")
                    os.kill(pid, signal.SIGTSTP)
                    os.kill(pid, signal.SIGCONT)
                    termios.tcflow(tty, termios.TCOON)
                    game.expect_line("aba"[:round + 1], round + 1)
                    for _ in deadline_loop(0.2):
                        self.assertNotEqual(process_state(pid), "T", f"stopped in round {round + 1}")
            finally:
                termios.tcflow(tty, termios.TCOON)
                os.close(tty)
            game.edit("{C-u}")
            game.expect_line("", 0)
            game.refuse_and_quit()
            self.assertFalse(any("Stopped" in row for row in run.screen()), run.screen())


class LostTerminal(unittest.TestCase):
    def test_closed_tmux_session(self):
        with TmuxRun(80, 25) as run:
            Game.at_first_prompt(run)
            pid = run.pid()
            run.tmux("kill-server")
            start = time.monotonic()
            for _ in deadline_loop(1.0):
                if ended(pid):
                    break
            self.assertTrue(ended(pid), "carryon still runs a second after its terminal went")
            self.assertLess(time.monotonic() - start, 1.5)

    def test_a_hang_up_ends_by_sighup_wherever_the_run_meets_it(self):
        # The kernel's SIGHUP goes to a parent that ignores it and does not
        # pass it on: the run meets the hang-up in a failed read at a key
        # wait, or in a failed write while its output is blocked.
        parent = [sys.executable, os.path.join(HERE, "deaf_parent.py"), program.path]
        for blocked in (False, True):
            with self.subTest("blocked in a write" if blocked else "at a key wait"), \
                    PtyRun(argv=parent) as run:
                run.wait_raw()
                run.wait_output(b"(Y/N)")
                run.send(b"\x1b[?62;22c")  # no answer is owed at the end
                pid = find_descendant(run.pid, program.path)
                if blocked:
                    BlockedOutput.block_by_a_full_pty(None, run, pid)
                    for _ in deadline_loop():
                        if blocked_in_write(pid, 1):
                            break
                    self.assertTrue(blocked_in_write(pid, 1), "the output does not block")
                run.hang_up()
                self.assertEqual(run.wait(timeout=2.0), 128 + signal.SIGHUP)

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
                    run.hang_up()
                    self.assertEqual(run.wait(timeout=1.0), status)
                    self.assertLess(run.cpu_seconds, 0.5, "it spun")


if __name__ == "__main__":
    main()
