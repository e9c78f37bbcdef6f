"""Whole games on screens of odd sizes, and a terminal resized while the
game runs. Every row is checked after every step against the screen as it
must be at that size: wrapped at the right edge, scrolled in rows 1 to
H-1, row H blank."""

import resource
import unittest

from carryon_harness.game import Game
from carryon_harness.procfs import status
from carryon_harness.pty_run import PtyRun
from carryon_harness.ptys import set_size
from carryon_harness.runner import main
from carryon_harness.texts import ITEMS, REDO, REFUSED
from carryon_harness.tmux_run import TmuxRun


class OddSizes(unittest.TestCase):
    def test_a_game_plays_to_the_win(self):
        for width, height in [(24, 5), (40, 10), (132, 43)]:
            with self.subTest(f"{width}x{height}"), TmuxRun(width, height) as run:
                game = Game.at_first_prompt(run)
                game.answer("a, b", REDO)
                game.play_to_win()
                run.type("n")
                run.check_end(0)

    def test_two_rows_follow_the_same_rules(self):
        # One row of viewport: each line end scrolls it, so the announcement
        # is gone as soon as it is written; the game plays on all the same.
        for width, height in [(10, 2), (1, 2)]:
            with self.subTest(f"{width}x{height}"), TmuxRun(width, height) as run:
                game = Game.at_first_prompt(run, destination="Peru")
                game.answer("a, b", REDO)
                game.refuse_and_quit()


    def test_typing_on_through_the_last_column_of_a_one_row_viewport(self):
        # The typed rows scroll the one row of viewport away one after
        # another; each must show only what it holds, with no cells left
        # over from the row before (the row ends with a blank, so the next
        # row differs from it by a shift of one cell).
        first, second = "ab xaxxycaxcaxzaxycxxbzyz za b ", "cxy  aayza zbccxbyxxacycybcczcc ay"
        with TmuxRun(31, 2) as run:
            game = Game.at_first_prompt(run, destination="Peru")
            game.edit(first)
            game.expect_line(first, len(first))
            game.edit(second)
            game.expect_line(first + second, len(first + second))


class GiantWindow(unittest.TestCase):
    def test_65535_x_65535_plays_in_little_memory(self):
        # The model is bounded; the game stands in the top-left part.
        two_gib_of_address_space = {resource.RLIMIT_AS: 2 << 30}
        with PtyRun(rows=65535, columns=65535, limits=two_gib_of_address_space) as run:
            run.wait_raw()
            run.wait_output(b"(Y/N)")
            run.send(b"y7up\r")
            run.wait_output(REFUSED.encode())
            peak = status(run.pid)["VmHWM"]
            print(f"\n  peak resident memory {peak} kB", end=" ", flush=True)
            run.send(b"n")
            self.assertEqual(run.wait(), 0)
            self.assertLess(peak, 16 * 1024, "kB at the peak")


class Resize(unittest.TestCase):
    def test_the_screen_is_repainted_at_each_size_and_the_game_goes_on(self):
        with TmuxRun(80, 25) as run:
            game = Game.at_first_prompt(run)
            game.answer(ITEMS[game.next_letter()])
            game.pause_key()
            item = ITEMS[game.next_letter()]
            game.edit(item[:2])
            model = game.expect_line(item[:2], 2)
            # Smaller: what fits is shown, cut at the edges; larger: the
            # screen as it was, blank beyond it.
            for width, height in [(60, 20), (100, 30), (30, 4), (80, 25)]:
                run.resize(width, height)
                run.wait_rows([row[:width].rstrip() for row in model[:height]])
            game.expect_line(item[:2], 2)
            game.edit(item[2:])
            game.enter(item)
            game.pause_key()
            game.refuse_and_quit()


    def test_a_resize_to_one_row_or_to_no_size_does_not_end_the_run(self):
        # tmux makes no pane of one row: a pty of the test's own can.
        with PtyRun() as run:
            run.wait_raw()
            run.wait_output(b"(Y/N)")
            for rows, columns in [(1, 80), (0, 0), (25, 80)]:
                since = len(run.text())
                set_size(run.slave, rows, columns)
                run.wait_output(b"(Y/N)", since)  # drawn again
            run.send(b"n")
            self.assertEqual(run.wait(), 0)
            self.assertEqual(run.settings(), run.before)


if __name__ == "__main__":
    main()
