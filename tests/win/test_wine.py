"""carryon.exe played under wine in tmux, as a player at wine's tty console
plays it: the opening, a won game, a refused one, the editing keys in the
middle of a line with Insert's cursor read back from the console, every
kind of break, and a window made larger mid-line. After each end: exit
status 0, the console's modes and cursor as they were before the game, and
the keys typed after its last one left in the console.

    tests/win/test_wine.py carryon.exe carryon_console_typist.exe wine-run [unittest arguments]
"""

import atexit
import os
import signal
import subprocess
import sys
import unittest

from carryon_harness.game import Game
from carryon_harness.texts import (ACCEPTED, ANNOUNCEMENT, BREAK, HIT_ANY_KEY, ITEMS, PROMPT, REFUSED, WON,
                                   announcement)
from carryon_harness.timing import deadline_loop
from carryon_harness.tmux_run import TmuxRun

import wine_run
from wine_run import CTRL_BREAK, CTRL_C, KEY_K, WineRun

# A console set up as no game leaves it: the cursor at 70 % of the cell,
# and besides wine's usual input modes virtual-terminal input, which the
# game must clear for its run and give back.
UNUSUAL_CURSOR = (70, True)
USUAL_INPUT_MODE = 0x1F7
VIRTUAL_TERMINAL_INPUT = 0x200
WRAP_AT_END_OF_LINE_ONLY = 0x2  # no processed output, which the game turns on for its bell


class GamesUnderWine(unittest.TestCase):
    def test_a_won_game_then_N_gives_the_console_back_and_leaves_the_keys_after_it(self):
        with WineRun(cursor=UNUSUAL_CURSOR, input_mode=USUAL_INPUT_MODE | VIRTUAL_TERMINAL_INPUT) as run:
            game = Game(run)
            rows = game.opening()
            self.assertRegex(rows[0], "^" + ANNOUNCEMENT.pattern + "$")
            self.assertFalse(run.cursor()[2])  # hidden at the game's own waits
            game.accept_invitation()
            self.assertEqual(run.cursor(), (2, len(PROMPT) + 1, True))
            run.wait_cursor_look((25, True))
            rows = game.play_to_win()
            lines = [announcement(game.destination)]
            for letter in game.destination.upper():
                lines += [PROMPT + ITEMS[letter], ACCEPTED, ""]
            lines += [WON, ""]
            self.assertEqual(rows[:24], (lines[-24:] + [""] * 24)[:24])
            run.type("ndir")
            run.check_end(0)
            self.assertEqual(run.left_in_console(), "dir")
            self.assertEqual(run.screen()[:24], rows[:24])  # the screen keeps its contents

    def test_a_refused_game_then_N_shows_a_cursor_that_was_hidden(self):
        with WineRun(cursor=(50, False), output_mode=WRAP_AT_END_OF_LINE_ONLY) as run:
            game = Game(run)
            game.opening()
            run.keys("C-c", "Escape", "Up")  # no answers; Ctrl+C is no break here
            run.type("x")
            game.accept_invitation()
            rows = game.answer("7up", REFUSED)
            self.assertEqual(rows[1:4], [PROMPT + "7up", REFUSED, ""])
            run.type("n")
            run.check_end(0)


# The keys as tmux sends them and wine's tty console reads them: Left,
# Right, Insert, Delete, Ctrl+Left/Right/End, Backspace, Tab and Esc; Home
# and End as CSI H and CSI F, since wine reads no CSI 1~ and CSI 4~. Each
# step: the keys, the line on the screen after them, the edit position, and
# where given the cursor's look read from the console (size, shown).
EDITING = [
    ("amp rope", "amp rope", 8, (25, True)),
    ("{C-Left}", "amp rope", 4, None),
    ("{C-Left}", "amp rope", 0, None),
    ("{IC}", "amp rope", 0, (50, True)),  # Insert: the half block
    ("%", "%amp rope", 1, (50, True)),
    ("{x:1b5b46}", "%amp rope", 9, (25, True)),  # End switches insert mode off
    ("{C-Left}{DC}{DC}", "%amp pe", 5, None),
    ("{Left}-", "%amp-pe", 5, None),  # typed over the blank
    ("{Right}{BSpace}", "%amp-e", 5, None),
    ("{x:1b5b48}{C-Right}{C-End}", "%amp-", 5, None),  # Home, a word right, cut the rest
    ("amp{Tab}x", "%amp-amp        x", 17, None),
    ("{Escape}", "", 0, None),
    ("%ok", "%ok", 3, (25, True)),
]


class EditingUnderWine(unittest.TestCase):
    def test_editing_keys_in_the_middle_of_a_line(self):
        with WineRun() as run:
            game = Game.at_first_prompt(run)
            for keys, line, position, look in EDITING:
                with self.subTest(keys):
                    game.edit(keys)
                    game.expect_line(line, position)
                    if look:
                        run.wait_cursor_look(look)
            game.enter("%ok".replace("%", game.next_letter()))

    def test_a_key_the_line_does_not_know_rings_the_terminals_bell(self):
        with WineRun() as run:
            game = Game.at_first_prompt(run)
            game.edit("ab")
            game.expect_line("ab", 2)
            self.assertEqual(run.display("#{window_bell_flag}"), "0")
            game.edit("{Up}")
            for _ in deadline_loop():
                if run.display("#{window_bell_flag}") == "1":
                    break
            else:
                self.fail("no bell reached the pane")
            game.expect_line("ab", 2)


# What breaks the answer line: wine's tty console gives Ctrl+C typed in the
# pane as a CTRL_C_EVENT (from its SIGINT) and cannot type either key as a
# record, which the helper puts into the console instead. Windows' consoles
# raise CTRL_BREAK_EVENT for Ctrl+Break; wine cannot raise it.
BREAKS = [
    ("Ctrl+C typed in the pane: a CTRL_C_EVENT", lambda run: run.keys("C-c") or True),
    ("Ctrl+C as a key record", lambda run: run.records(CTRL_C) or True),
    ("Ctrl+Break as a key record (VK_CANCEL)", lambda run: run.records(CTRL_BREAK) or True),
    ("Ctrl+Break as the console's CTRL_BREAK_EVENT", lambda run: run.event("ctrl-break")),
]


class BreaksUnderWine(unittest.TestCase):
    def test_every_break_ends_the_answer_and_the_run(self):
        for name, press in BREAKS:
            with self.subTest(name), WineRun() as run:
                game = Game.at_first_prompt(run)
                game.edit("ab{Left}{Left}")  # the break first moves to the end of the text
                game.expect_line("ab", 0)
                if not press(run):
                    self.skipTest("this system cannot raise the event")
                rows = run.wait_text(HIT_ANY_KEY)
                self.assertEqual(rows[1:4], [PROMPT + "ab" + BREAK, HIT_ANY_KEY, ""])
                # Keys that come during the short pause after the message are
                # discarded: go on pressing one until the run ends, into the
                # console (a key typed in the pane once the game is gone would
                # be the pane's).
                for _ in deadline_loop():
                    if run.poll_status() is not None:
                        break
                    run.typist("keys", run.pid(), KEY_K)
                run.check_end(0)
                self.assertEqual(run.screen()[1:4], [PROMPT + "ab" + BREAK, HIT_ANY_KEY, ""])
                self.assertEqual(run.cursor(), (4, 1, True))


class WindowUnderWine(unittest.TestCase):
    def test_a_buffer_taller_than_the_window_plays_in_the_window(self):
        with WineRun(80, 8, buffer=(80, 100)) as run:
            game = Game.at_first_prompt(run)
            for _ in range(3):  # the rows scroll inside the window's 8
                game.answer(ITEMS[game.next_letter()])
                game.pause_key()

    def test_a_larger_window_leaves_the_game_at_its_size(self):
        with WineRun() as run:
            game = Game.at_first_prompt(run)
            game.edit("%ab")
            game.expect_line("%ab", 3)
            run.tmux("resize-window", "-t", "e2e", "-x", "100", "-y", "30")
            game.edit("x" * 60)  # wraps at column 80 still
            game.expect_line("%ab" + "x" * 60, 63)
            game.enter("%ab".replace("%", game.next_letter()) + "x" * 60)


def main():
    atexit.register(TmuxRun.close_all)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    wine_run.GAME, wine_run.TYPIST, wine_run.WINE = (os.path.abspath(p) for p in sys.argv[1:4])
    # The prefix is made, and wine's services up, before the first game's
    # clock runs; the services keep the descriptors they are given.
    subprocess.run([wine_run.WINE, wine_run.TYPIST], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300)
    unittest.main(argv=[sys.argv[0], *sys.argv[4:]], verbosity=2)


if __name__ == "__main__":
    main()
