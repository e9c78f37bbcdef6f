"""The whole game at 80 x 25 in tmux: a win, a refusal and a restart,
"Redo from start", a break, N at the invitation. After each end: the exit
status, and the terminal settings exactly as before the run."""

import unittest

from carryon_harness.game import Game
from carryon_harness.runner import main
from carryon_harness.texts import (ACCEPTED, ANNOUNCEMENT, BREAK, HIT_ANY_KEY, ITEMS, PROMPT,
                                   REDO, REFUSED, WON, announcement)
from carryon_harness.timing import deadline_loop
from carryon_harness.tmux_run import TmuxRun


class GameAt80x25(unittest.TestCase):
    def setUp(self):
        self.run = TmuxRun(80, 25)
        self.run.start()
        self.addCleanup(self.run.close)
        self.game = Game(self.run)

    def assertCursorShownAt(self, row, column):
        self.assertEqual(self.run.cursor(), (row, column, True))

    def assertCursorHidden(self):
        self.assertFalse(self.run.cursor()[2])

    def test_won_game_fills_the_rows_in_order_and_ends_with_N(self):
        rows = self.game.opening()
        self.assertRegex(rows[0], "^" + ANNOUNCEMENT.pattern + "$")
        self.assertCursorHidden()  # during the game's own key waits
        self.game.accept_invitation()
        self.assertCursorShownAt(2, len(PROMPT) + 1)  # shown while a line is typed
        rows = self.game.play_to_win()

        # Row by row: the announcement; for each letter the prompt with the
        # item, the acceptance line and an empty row; the win line right
        # after the last empty row. Once the 24 rows of the viewport are
        # full, the oldest rows scroll off the top; row 25 stays blank.
        destination = self.game.destination
        lines = [announcement(destination)]
        for letter in destination.upper():
            lines += [PROMPT + ITEMS[letter], ACCEPTED, ""]
        lines += [WON, ""]
        expected = (lines[-24:] + [""] * 24)[:24]
        self.assertEqual(rows[:24], expected)
        self.assertEqual(rows[24], "")
        self.assertCursorHidden()

        self.run.type("n")
        self.run.check_end(0)
        self.assertEqual(self.run.screen(), rows)  # the screen keeps its contents
        self.assertCursorShownAt(min(len(lines), 24), 1)

    def test_refusal_then_Y_clears_the_screen_for_a_new_announcement(self):
        self.game.opening()
        self.game.accept_invitation()
        rows = self.game.answer("7up", REFUSED)
        self.assertEqual(rows[1:4], [PROMPT + "7up", REFUSED, ""])
        self.run.type("q")  # not an answer to the question: dropped
        self.run.type("Y")
        rows = self.game.opening()  # row 1 the announcement, every other row blank
        self.assertRegex(rows[0], "^" + ANNOUNCEMENT.pattern + "$")
        self.game.accept_invitation()
        self.game.answer("", REFUSED)  # an empty answer is refused too
        self.run.type("N")
        self.run.check_end(0)

    def test_redo_from_start_then_a_quoted_answer_with_a_comma(self):
        self.game.opening()
        self.game.accept_invitation()
        rows = self.game.answer("a, b", REDO)
        self.assertEqual(rows[1:6], [PROMPT + "a, b", "", REDO, PROMPT.rstrip(), ""])
        rows = self.game.answer('"7, up"', REFUSED)  # the quotes hold the comma
        self.assertEqual(rows[4:7], [PROMPT + '"7, up"', REFUSED, ""])
        self.run.type("n")
        self.run.check_end(0)

    def test_break_after_the_typed_text_then_any_key_ends_with_status_0(self):
        self.game.opening()
        self.game.accept_invitation()
        self.run.type("banana")
        self.run.keys("Left", "Left")  # the break first moves to the end of the text
        first_row = self.game.model.rows()[0]
        self.run.wait_rows([first_row, PROMPT + "banana"])
        self.run.keys("C-c")
        self.run.wait_rows([first_row, PROMPT + "banana" + BREAK, HIT_ANY_KEY])
        # Keys that come during the short pause after the message are
        # discarded: go on pressing one until the run ends.
        for _ in deadline_loop():
            if self.run.poll_status() is not None:
                break
            self.run.type("k")
        self.run.check_end(0)
        self.assertEqual(self.run.screen()[:4], [first_row, PROMPT + "banana" + BREAK,
                                                 HIT_ANY_KEY, ""])
        self.assertCursorShownAt(4, 1)
        self.assertEqual(self.run.scroll_region(), (1, 25))

    def test_N_at_the_invitation_leaves_the_announcement_and_the_cursor_below_it(self):
        rows = self.game.opening()
        self.run.keys("C-c", "Enter", "Escape", "Up")  # no answers; Ctrl+C is no break here
        self.run.type("x")
        self.run.type("N")
        self.run.check_end(0)
        self.assertEqual(self.run.screen(), rows)
        self.assertCursorShownAt(2, 1)
        self.assertEqual(self.run.scroll_region(), (1, 25))


if __name__ == "__main__":
    main()
