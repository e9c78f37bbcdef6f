"""A game driven through tmux and checked against the screen model."""

import copy
import re

from carryon_harness.screen_model import ScreenModel
from carryon_harness.texts import ITEMS, REDO, REFUSED, WON


class Game:
    """Plays through a TmuxRun; after every step the whole screen must equal
    the model's."""

    def __init__(self, run):
        self.run = run
        self.model = ScreenModel(run.width, run.height)
        self.destination = None
        self.letter = 1

    def check(self):
        return self.run.wait_rows(self.model.rows())

    def opening(self, destination=None):
        """Waits for the announcement and reads its destination; on a
        screen too small to keep it in view, give the `destination` that
        the model announces instead (any name: it scrolls away)."""
        if destination:
            self.run.wait_raw()
        else:
            destination = self.run.wait_announcement()
        self.destination = destination
        self.model.announce(self.destination)
        self.letter = 1
        return self.check()

    @classmethod
    def at_first_prompt(cls, run, destination=None):
        """A game whose invitation has been answered with y."""
        game = cls(run)
        game.opening(destination)
        game.accept_invitation()
        return game

    def accept_invitation(self):
        self.run.type("y")
        self.model.prompt()
        return self.check()

    def next_letter(self):
        return self.destination[self.letter - 1].upper()

    def answer(self, typed, judged=None):
        """Types an answer and Enter; the screen must show the game's verdict
        (accepted unless `judged` says REFUSED or REDO)."""
        self.run.type(typed)
        return self.enter(typed, judged)

    def enter(self, line, judged=None):
        """Enter on a line that reads `line`, judged as `answer` says."""
        self.run.keys("Enter")
        self.model.answer(line)
        if judged == REDO:
            self.model.line_end()
            self.model.put_text(REDO)
            self.model.line_end()
            self.model.prompt()
        elif judged == REFUSED:
            self.model.write_line(REFUSED)
        else:
            self.model.accept()
            self.letter += 1
            if self.letter > len(self.destination):
                self.model.write_line(WON)
        return self.check()

    def edit(self, keys):
        """Sends keys written as text with named keys in braces, e.g.
        "ab{Home}{IC}c", and raw bytes in hex as {x:1b4f44}; a % stands for
        the letter the game asks for."""
        for piece in re.split(r"(\{[^}]+\})", keys):
            if piece.startswith("{x:"):
                self.run.raw(piece[3:-1])
            elif piece.startswith("{"):
                self.run.keys(piece[1:-1])
            elif piece:
                self.run.type(piece.replace("%", self.next_letter()))

    def expect_line(self, line, position):
        """The answer line under edit must read `line` on the screen (a %
        stands for the letter asked for), with the cursor on the cell of
        `position` (0 is right after the prompt)."""
        line = line.replace("%", self.next_letter())
        screen, cursor = copy.deepcopy(self.model), copy.deepcopy(self.model)
        screen.put_text(line)
        cursor.put_text(line[:position])
        cursor.wrap_cursor()
        return self.run.wait_rows(screen.rows(), (cursor.row, cursor.column))

    def pause_key(self, key="z"):
        self.run.type(key)
        self.model.prompt()
        return self.check()

    def refuse_and_quit(self):
        """A refused item, then N: the run must end cleanly."""
        self.answer("7up", REFUSED)
        self.run.type("n")
        self.run.check_end(0)

    def play_to_win(self):
        """From the first prompt to the win line, one item per letter."""
        while True:
            rows = self.answer(ITEMS[self.next_letter()])
            if self.letter > len(self.destination):
                return rows
            self.pause_key()
