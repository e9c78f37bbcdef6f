"""The screen as the player must see it, used to tell what every row
should hold at any size: wrap at the right edge, scroll rows 1 to H-1,
row H untouched."""

from carryon_harness.texts import ACCEPTED, PROMPT


class ScreenModel:
    """W x H cells with an output position; the viewport is rows 1 to H-1."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.clear()

    def clear(self):
        self.cells = [[" "] * self.width for _ in range(self.height)]
        self.row, self.column = 1, 1

    def line_end(self):
        self.column = 1
        if self.row == self.height - 1:
            del self.cells[0]
            self.cells.insert(self.height - 2, [" "] * self.width)
        else:
            self.row += 1

    def put_text(self, text):
        for char in text:
            if char in "\r\n":
                self.line_end()
                continue
            if self.column == self.width + 1:
                self.line_end()
            self.cells[self.row - 1][self.column - 1] = char
            self.column += 1

    def write_text(self, text):
        if self.column > 1 and len(text) > self.width - self.column + 1:
            self.line_end()
        self.put_text(text)

    def write_line(self, text):
        self.write_text(text)
        self.line_end()

    def wrap_cursor(self):
        """The editor never leaves its cursor beyond the right edge: it
        starts the next row (blank there) instead."""
        if self.column == self.width + 1:
            self.line_end()

    def rows(self):
        return ["".join(row).rstrip() for row in self.cells]

    # The game's own steps, as the player sees them.
    def announce(self, destination):
        self.clear()
        self.write_text("I am going to ")
        self.write_text(destination)
        self.write_line("! Do you want to come with me? (Y/N)")

    def prompt(self):
        self.put_text(PROMPT)
        self.wrap_cursor()

    def answer(self, typed):
        self.put_text(typed)
        self.wrap_cursor()
        self.line_end()

    def accept(self):
        self.write_line(ACCEPTED)
        self.write_line("")
