"""The terminal side: just enough of xterm to read the screen a program
paints from the bytes it writes."""

import codecs


class XtermScreen:
    """The screen a program's output paints: printable characters (with the
    pending wrap after the last column), CR, LF, BS, cursor placement and
    moves, saving and restoring the cursor (ESC 7, ESC 8, with its pending
    wrap), erasing, inserting and deleting characters, insert mode, the
    scroll region, and the cursor-key mode that decides what the arrow and Home keys send.
    It answers, in `replies`, what xterm answers at once: the device
    attributes (CSI c) and the cursor style (DECRQSS), as a steady block.
    Everything else (colours, cursor looks, the bell, other strings) is
    ignored."""

    def __init__(self, columns=80, rows=25):
        self.columns, self.rows = columns, rows
        self.cells = [[" "] * columns for _ in range(rows)]
        self.row = self.column = 0
        self.pending_wrap = False
        self.saved = (0, 0, False)
        self.top, self.bottom = 0, rows - 1
        self.application_keys = False
        self.insert_mode = False
        self._decoder = codecs.getincrementaldecoder("utf-8")("replace")
        self._state, self._sequence = "ground", ""
        self.replies = []  # bytes the terminal sends back, oldest first

    def feed(self, data):
        for ch in self._decoder.decode(data):
            if self._state == "ground":
                self._ground(ch)
            elif self._state == "escape":
                self._state = {"[": "csi", "P": "dcs"}.get(ch, "ground")
                self._sequence = ""
                if ch == "7":
                    self.saved = (self.row, self.column, self.pending_wrap)
                elif ch == "8":
                    self.row, self.column, self.pending_wrap = self.saved
            elif self._state == "dcs":
                if ch == "\x1b":
                    self._state = "dcs escape"
                else:
                    self._sequence += ch
            elif self._state == "dcs escape":
                self._state = "ground"
                if ch == "\\" and self._sequence == "$q q":
                    self.replies.append(b"\x1bP1$r2 q\x1b\\")
            elif "\x40" <= ch <= "\x7e":
                self._state = "ground"
                self._control(self._sequence, ch)
            else:
                self._sequence += ch

    def text(self):
        return "\n".join("".join(row).rstrip() for row in self.cells)

    def row_text(self, row):
        return "".join(self.cells[row]).rstrip()

    def _ground(self, ch):
        if ch == "\x1b":
            self._state = "escape"
        elif ch == "\r":
            self._move(self.row, 0)
        elif ch == "\n":
            self.pending_wrap = False
            self._line_feed()
        elif ch == "\b":
            self._move(self.row, self.column - 1)
        elif ch >= " ":
            if self.pending_wrap:
                self._move(self.row, 0)
                self._line_feed()
            if self.insert_mode:
                self.cells[self.row].insert(self.column, " ")
                del self.cells[self.row][self.columns:]
            self.cells[self.row][self.column] = ch
            if self.column == self.columns - 1:
                self.pending_wrap = True
            else:
                self.column += 1

    def _move(self, row, column):
        self.row = min(max(row, 0), self.rows - 1)
        self.column = min(max(column, 0), self.columns - 1)
        self.pending_wrap = False

    def _line_feed(self):
        if self.row == self.bottom:
            del self.cells[self.top]
            self.cells.insert(self.bottom, [" "] * self.columns)
        elif self.row < self.rows - 1:
            self.row += 1

    def _control(self, sequence, final):
        if final == "c" and sequence in ("", "0"):
            self.replies.append(b"\x1b[?62;22c")
            return
        if " " in sequence:
            return  # cursor shape
        private = sequence.startswith("?")
        numbers = [int(p) if p.isdigit() else 0 for p in sequence.lstrip("?").split(";")]
        first = numbers[0]
        count = max(first, 1)
        line = self.cells[self.row]
        if private:
            if final in "hl" and 1 in numbers:
                self.application_keys = final == "h"
        elif final in "hl":
            if 4 in numbers:
                self.insert_mode = final == "h"
        elif final in "Hf":
            column = numbers[1] if len(numbers) > 1 else 0
            self._move(max(first, 1) - 1, max(column, 1) - 1)
        elif final in "ABCD":
            dr, dc = {"A": (-count, 0), "B": (count, 0), "C": (0, count), "D": (0, -count)}[final]
            self._move(self.row + dr, self.column + dc)
        elif final == "G":
            self._move(self.row, count - 1)
        elif final == "J":
            rows = range(self.rows) if first == 2 else range(self.row + 1, self.rows)
            for row in rows:
                self.cells[row] = [" "] * self.columns
            if first == 0:
                line[self.column:] = [" "] * (self.columns - self.column)
        elif final == "K":
            start, end = {0: (self.column, self.columns), 1: (0, self.column + 1)}.get(first, (0, self.columns))
            line[start:end] = [" "] * (end - start)
        elif final == "@":
            line[self.column:self.column] = [" "] * count
            del line[self.columns:]
        elif final == "P":
            del line[self.column:self.column + count]
            line.extend([" "] * (self.columns - len(line)))
        elif final == "X":
            end = min(self.column + count, self.columns)
            line[self.column:end] = [" "] * (end - self.column)
        elif final == "r":
            bottom = numbers[1] if len(numbers) > 1 and numbers[1] else self.rows
            self.top, self.bottom = max(first, 1) - 1, bottom - 1
            self._move(0, 0)


def key_bytes(screen, name):
    """What xterm sends for Home or Insert, in the cursor-key mode the
    program set."""
    if name == "insert":
        return b"\x1b[2~"
    return b"\x1bOH" if screen.application_keys else b"\x1b[H"
