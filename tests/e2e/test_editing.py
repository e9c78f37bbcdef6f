"""Answer line editing with the keys as tmux sends them (Left and Right as
CSI D/C, Home and End as CSI 1~/4~, Insert and Delete as CSI 2~/3~,
Ctrl+Left/Right as CSI 1;5D/1;5C, Backspace as 127). After each step the
screen shows the line as edited and the cursor on its edit position; Enter
then has the game judge the line."""

import unittest

from carryon_harness.game import Game
from carryon_harness.runner import main
from carryon_harness.texts import ACCEPTED, REFUSED
from carryon_harness.tmux_run import TmuxRun

# name, [(keys, the line on the screen after them, edit position)], the
# verdict on Enter. Keys are typed text with named keys in braces; % is the
# letter the game asks for.
CASES = [
    ("word moves, insert and overwrite, Delete, Backspace", [
        ("amp rope", "amp rope", 8),
        ("{C-Left}", "amp rope", 4),
        ("{C-Left}", "amp rope", 0),
        ("{IC}%", "%amp rope", 1),  # Insert: the letter goes in before the text
        ("{End}", "%amp rope", 9),  # End switches insert mode off
        ("{C-Left}{DC}{DC}", "%amp pe", 5),
        ("{Left}-", "%amp-pe", 5),  # typed over the blank
        ("{Right}{BSpace}", "%amp-e", 5),
        ("{C-Right}x", "%amp-ex", 7),
        ("{Home}{Right}{Right}{IC}!!", "%a!!mp-ex", 4),
    ], ACCEPTED),
    ("Delete closes the gap and blanks the cells the text left", [
        ("%amps", "%amps", 5),
        ("{Left}{Left}{DC}{DC}", "%am", 3),
        ("{Home}{DC}", "am", 0),
        ("7", "7m", 1),  # insert mode is off: typed over the a
    ], REFUSED),
    ("Ctrl+End cuts the rest of the line; Escape clears it", [
        ("%amp rope", "%amp rope", 9),
        ("{C-Left}{C-End}", "%amp ", 5),
        ("{Escape}", "", 0),
        ("%ok", "%ok", 3),
    ], ACCEPTED),
    ("Backspace at the start removes the first character; Tab to the next stop", [
        ("7%amp", "7%amp", 5),
        ("{Home}", "7%amp", 0),
        ("{BSpace}", "%amp", 0),
        ("{End}{Tab}x", "%amp    x", 9),
    ], ACCEPTED),
    ("a line over two rows; Right at the end enters a blank", [
        ("%" + "a" * 55, "%" + "a" * 55, 56),
        ("{Home}", "%" + "a" * 55, 0),
        ("{End}{Right}{Right}b", "%" + "a" * 55 + "  b", 59),
        ("{C-Left}", "%" + "a" * 55 + "  b", 58),
        ("{C-Left}", "%" + "a" * 55 + "  b", 0),
    ], ACCEPTED),
    ("other terminals' forms, and control keys as bytes", [
        ("ab", "ab", 2),
        ("{x:1b4f44}", "ab", 1),  # Left in application mode, SS3 D
        ("{x:1b5b377e}", "ab", 0),  # Home of rxvt, CSI 7~
        ("{x:1b5b387e}", "ab", 2),  # End of rxvt, CSI 8~
        ("{x:1a}", "ab\u2192", 3),  # Ctrl+Z is a character (26): no suspend
        ("{x:1c}", "ab\u2192 ", 4),  # Ctrl+Backslash is Right: no SIGQUIT
        ("{x:0b}%", "%b\u2192 ", 1),  # Ctrl+K is Home
        ("{x:1b4f64}", "%b\u2192 ", 0),  # Ctrl+Left of rxvt, SS3 d
    ], ACCEPTED),
    ("bad bytes enter nothing; a UTF-8 character enters as its code", [
        ("ab", "ab", 2),
        ("{x:1b5b39393b39393b39397a}", "ab", 2),  # an unknown sequence: swallowed whole
        ("{x:00ff80}", "ab", 2),  # NUL, a byte no UTF-8 has, a stray continuation byte
        ("{x:c3a9}", "ab\u00e9", 3),  # e acute: code 130 of the PC's page, shown as such
        ("{x:e282ac}", "ab\u00e9", 3),  # the euro sign is not on that page: ignored
        ("{Home}%", "%b\u00e9", 1),
    ], ACCEPTED),
    ("escape strings enter nothing: a title, a late colour reply, a DCS reply", [
        ("ab", "ab", 2),
        ("{x:1b5d303b7469746c6507}", "ab", 2),  # OSC 0;title BEL
        ("{x:1b5d31313b7267623a303030302f303030302f303030301b5c}", "ab", 2),  # OSC 11;rgb:0000/0000/0000 ST
        ("{x:1b50312472306d1b5c}", "ab", 2),  # DCS 1$r0m ST
        ("{Home}%", "%b", 1),
    ], ACCEPTED),
    ("insert and delete inside a line over three rows", [
        ("%" + "abcdefghij" * 15, "%" + "abcdefghij" * 15, 151),
        ("{Home}{Right}{IC}xy", "%xy" + "abcdefghij" * 15, 3),
        ("{DC}{DC}{DC}", "%xy" + ("abcdefghij" * 15)[3:], 3),
        ("{BSpace}", "%x" + ("abcdefghij" * 15)[3:], 2),
    ], ACCEPTED),
    ("blanks inserted near the right edge, more than the cells left to it", [
        ("%" + "abcdefghij" * 6, "%" + "abcdefghij" * 6, 61),
        ("{Home}" + "{Right}" * 40 + "{IC}{Tab}",
         "%" + ("abcdefghij" * 6)[:39] + " " * 8 + ("abcdefghij" * 6)[39:], 48),
    ], ACCEPTED),
    ("a line ending in the last column puts the cursor on the next row", [
        ("%" + "a" * 50, "%" + "a" * 50, 51),
        ("{Left}", "%" + "a" * 50, 50),
        ("{End}", "%" + "a" * 50, 51),
    ], ACCEPTED),
]


class EditingKeysInTmux(unittest.TestCase):
    def test_edited_lines(self):
        for name, steps, verdict in CASES:
            with self.subTest(name), TmuxRun(80, 25) as run:
                game = Game.at_first_prompt(run)
                for keys, line, position in steps:
                    game.edit(keys)
                    game.expect_line(line, position)
                game.enter(line.replace("%", game.next_letter()), verdict)


# tmux with its extended keys on, as the game asks for them with TERM=tmux*:
# Ctrl+Enter and Ctrl+Backspace arrive as CSI 13;5u and CSI 127;5u, while
# Ctrl+H stays the byte 8, which is Backspace.
EXTENDED_KEYS = [
    ("%amp", "%amp", 4),
    ("{C-Enter}", "%amp", 4),  # Ctrl+Enter (10) does nothing; Enter would end the line
    ("{C-BSpace}", "%amp\u2302", 5),  # Ctrl+Backspace enters 127, shown as a house
    ("{C-h}{C-h}", "%am", 3),
]


class ExtendedKeysInTmux(unittest.TestCase):
    def test_ctrl_enter_and_ctrl_backspace_are_the_pcs(self):
        with TmuxRun(80, 25, env={"TERM": "tmux-256color"}, extended_keys=True) as run:
            game = Game.at_first_prompt(run)
            for keys, line, position in EXTENDED_KEYS:
                game.edit(keys)
                game.expect_line(line, position)
            game.enter("%am".replace("%", game.next_letter()), ACCEPTED)


if __name__ == "__main__":
    main()
