"""The game inside other terminals than tmux: GNU screen (its window dumped
with `hardcopy`, keys typed with `stuff`) and xterm under Xvfb (its screen
printed to a file by its print-immediate action, keys sent with xdotool).
An answer line edited in the middle over three rows shows exactly as
typed after each step.

And on terminals whose cursor addressing is not ANSI's (vt52, adm3a, wy50,
hp2621, and one of the test's own, compiled with tic): a pty whose output
is read as the terminal's description says it works, where every byte must
be one of the description's strings, a printable character, CR, LF, BS or
BEL, and whole games show as the screen model has them. And an xterm's
insert mode, on while the cursor waits in the insert look, is off after
every end of the run."""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import textwrap
import unittest

from carryon_harness import program
from carryon_harness.game import Game
from carryon_harness.pty_run import PtyRun
from carryon_harness.runner import main
from carryon_harness.texts import ANNOUNCEMENT, PROMPT, REDO
from carryon_harness.timing import DEADLINE, deadline_loop

WIDTH = 80  # of both terminals' screens
TAIL = "abcdefghij" * 15
# (keys, the answer line after them): text, or key names in braces.
STEPS = [
    (["a" + TAIL], "a" + TAIL),
    (["{Home}", "{Right}", "{Insert}", "xy"], "axy" + TAIL),
    (["{Delete}"] * 3, "axy" + TAIL[3:]),
    (["{BackSpace}"], "ax" + TAIL[3:]),
]


class TerminalRun:
    """One carryon run in a terminal; a subclass starts it, types and
    reads the screen's rows."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="carryon-e2e-terminal-")
        os.chmod(self.folder, 0o700)
        self.processes = []

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *_):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
            try:
                process.wait(timeout=DEADLINE)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)

    def spawn(self, argv, env, **options):
        process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **options)
        self.processes.append(process)
        return process

    def keys(self, keys):
        for key in keys:
            if key.startswith("{"):
                self.press(key[1:-1])
            else:
                self.type(key)

    def wait_for(self, check, what):
        for _ in deadline_loop(DEADLINE):
            rows = self.rows()
            if check(rows):
                return rows
        raise AssertionError(f"{self.name} never showed {what}; it shows:\n" + "\n".join(self.rows()))


class ScreenRun(TerminalRun):
    """carryon as the one window of a detached GNU screen session with no
    configuration, on a private socket folder."""

    name = "GNU screen"
    KEYS = {"Home": "\x1b[1~", "Right": "\x1b[C", "Insert": "\x1b[2~", "Delete": "\x1b[3~", "BackSpace": "\x7f"}

    def start(self):
        self.session = f"carryon-{os.getpid()}"
        self.env = {**os.environ, "SCREENDIR": self.folder, "LC_ALL": "C.UTF-8"}
        self.env.pop("STY", None)
        self.spawn(["screen", "-D", "-m", "-c", "/dev/null", "-S", self.session, program.path], self.env,
                   stdout=subprocess.DEVNULL)

    def __exit__(self, *_):
        self.command("quit", check=False)
        super().__exit__()

    def command(self, *args, check=True):
        result = subprocess.run(["screen", "-S", self.session, "-X", *args], env=self.env,
                                capture_output=True, text=True, timeout=DEADLINE)
        if check and result.returncode != 0:
            raise AssertionError(f"screen -X {' '.join(args)}: {result.stdout}{result.stderr}")

    def rows(self):
        dump = os.path.join(self.folder, "hardcopy")
        if os.path.exists(dump):
            os.remove(dump)
        self.command("hardcopy", dump, check=False)
        return read_rows(dump)

    def type(self, text):
        self.command("stuff", text)

    def press(self, name):
        self.command("stuff", self.KEYS[name])


class XtermRun(TerminalRun):
    """carryon in xterm (80 x 25) on a private Xvfb server; F12 prints the
    visible screen to a file."""

    name = "xterm"

    def start(self):
        server = self.spawn(["Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            os.environ, stdout=subprocess.PIPE, text=True)
        display = server.stdout.readline().strip()
        server.stdout.close()
        self.env = {**os.environ, "DISPLAY": ":" + display, "LC_ALL": "C.UTF-8"}
        self.prefix = os.path.join(self.folder, "screen")
        resources = ["allowSendEvents: true", f"printFileImmediate: {self.prefix}", "printOptsImmediate: 1",
                     "VT100.translations: #override <Key>F12: print-immediate()"]
        argv = ["xterm", "-geometry", f"{WIDTH}x25"]
        for resource in resources:
            argv += ["-xrm", "XTerm*" + resource]
        terminal = self.spawn(argv + ["-e", program.path], self.env, stdout=subprocess.DEVNULL)
        self.window = self.xdotool("search", "--sync", "--pid", str(terminal.pid)).split()[0]

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                              timeout=DEADLINE, check=True).stdout

    def rows(self):
        for name in os.listdir(self.folder):
            os.remove(os.path.join(self.folder, name))
        self.xdotool("key", "--window", self.window, "F12")
        for _ in deadline_loop(DEADLINE):
            printed = os.listdir(self.folder)
            if printed:
                return read_rows(os.path.join(self.folder, printed[0]))
        return []

    def type(self, text):
        self.xdotool("type", "--window", self.window, "--delay", "2", text)

    def press(self, name):
        self.xdotool("key", "--window", self.window, name)


def read_rows(path):
    """A screen printed to a file, as rows without trailing blanks; none
    while the file is not there."""
    try:
        with open(path, encoding="utf-8", errors="replace") as file:
            return [row.rstrip() for row in file.read().split("\n")]
    except FileNotFoundError:
        return []


def line_rows(text):
    """The rows an answer line of `text` takes after the prompt, and an
    empty one after them."""
    line = PROMPT + text
    return [line[at:at + WIDTH].rstrip() for at in range(0, len(line), WIDTH)] + [""]


class EditingInsideOtherTerminals(unittest.TestCase):
    def edit_in_the_middle_of_a_wrapped_line(self, run_type, needs):
        missing = [command for command in needs if not shutil.which(command)]
        if missing:
            self.skipTest(f"not installed: {', '.join(missing)}")
        with run_type() as run:
            run.wait_for(lambda rows: any(ANNOUNCEMENT.search(row) for row in rows), "the announcement")
            run.type("y")
            run.wait_for(lambda rows: any(row.startswith(PROMPT.rstrip()) for row in rows), "the prompt")
            for keys, text in STEPS:
                run.keys(keys)
                expected = line_rows(text)

                def shows(rows):
                    start = next((i for i, row in enumerate(rows) if row.startswith(PROMPT.rstrip())), None)
                    return start is not None and rows[start:start + len(expected)] == expected
                run.wait_for(shows, f"the line {text!r}")

    def test_gnu_screen(self):
        self.edit_in_the_middle_of_a_wrapped_line(ScreenRun, ["screen"])

    def test_xterm(self):
        self.edit_in_the_middle_of_a_wrapped_line(XtermRun, ["xterm", "Xvfb", "xdotool"])


# ----- Terminals whose cursor addressing is not ANSI's --------------------------

# The entry of the tests' own: cursor addressing in a language of no real
# terminal (the column first, in three digits, the row in two), no clear
# (the top left corner and ed clear), insert mode that the cursor may move
# in, a cursor that can be hidden, and keys for Home and Insert.
OWN_ENTRY = textwrap.dedent(r"""
    carryon-own|a terminal of the tests' own,
        am, mir, cols#80, lines#24,
        bel=^G, cr=\r, cud1=\n, ind=\n, cub1=^H, kbs=^H,
        cup=\E&%p2%03d.%p1%02dY, ed=\E&J, el=\E&K,
        smir=\E&I, rmir=\E&R, civis=\E&0, cnorm=\E&1,
        khome=\E[1~, kich1=\E[2~,
""")

STRINGS = ("clear", "ed", "el", "smir", "rmir", "civis", "cnorm", "smkx", "rmkx")
KEYS = {"Home": "khome", "IC": "kich1"}
FLAGS = ("am", "xenl", "db")
PADDING = re.compile(rb"\$<[0-9.]+[*/]*>")


def entry_of(term, env, rows, columns):
    """The strings of the entry as the terminfo library reads it: those
    the game may send, the flags that say how the terminal wraps and
    scrolls, and cup for every cell. Read in a process of its own, since
    Python's curses reads only one entry in a process."""
    script = textwrap.dedent("""
        import curses, json, os, sys
        term, rows, columns, strings, keys, flags = sys.argv[1:4] + [a.split(",") for a in sys.argv[4:]]
        curses.setupterm(term, os.open(os.devnull, os.O_WRONLY))
        text = lambda b: (b or b"").decode("latin-1")
        cup = curses.tigetstr("cup")
        print(json.dumps({"strings": {n: text(curses.tigetstr(n)) for n in strings},
                          "keys": {n: text(curses.tigetstr(n)) for n in keys},
                          "flags": {n: curses.tigetflag(n) > 0 for n in flags},
                          "cup": {text(curses.tparm(cup, r, c)): [r, c]
                                  for r in range(int(rows)) for c in range(int(columns))}}))
    """)
    found = subprocess.run([sys.executable, "-c", script, term, str(rows), str(columns), ",".join(STRINGS),
                            ",".join(KEYS.values()), ",".join(FLAGS)],
                           env=env, capture_output=True, text=True, timeout=DEADLINE, check=True)
    entry = json.loads(found.stdout)
    entry["strings"] = {name: PADDING.sub(b"", value.encode("latin-1"))
                        for name, value in entry["strings"].items() if value}
    entry["keys"] = {name: value.encode("latin-1") for name, value in entry["keys"].items() if value}
    entry["cup"] = {PADDING.sub(b"", text.encode("latin-1")): tuple(cell) for text, cell in entry["cup"].items()}
    return entry


class EntryScreen:
    """A terminal that carries out what its description says and nothing
    else: its strings (clear, ed, el, insert mode, cursor hiding, cup), the
    printable characters, CR, LF, BS and BEL. It wraps and scrolls as its
    flags say; a terminal that may keep rows below the screen (db) brings
    back a row of `~` when it scrolls. Any other byte, and a character that
    relies on the wrap after the last column, is a fault."""

    def __init__(self, entry, columns, rows):
        self.columns, self.rows, self.flags = columns, rows, entry["flags"]
        self.actions = {text: (name,) for name, text in entry["strings"].items()}
        self.actions.update({text: ("cup",) + cell for text, cell in entry["cup"].items()})
        self.lengths = sorted({len(text) for text in self.actions}, reverse=True)
        self.cells = [[" "] * columns for _ in range(rows)]
        self.row = self.column = 0
        self.wrapped = self.inserting = False
        self.visible = True
        self.faults = []

    def feed(self, data):
        at = 0
        while at < len(data):
            at = self._step(data, at)

    def _step(self, data, at):
        for length in self.lengths:
            action = self.actions.get(data[at:at + length])
            if action:
                self._act(*action)
                return at + length
        byte = data[at]
        if byte in b"\r\n\b\a":
            self._control(byte)
        elif 0x20 <= byte < 0x7f:
            self._put(chr(byte))
        else:
            self.faults.append(f"byte {byte:#x} at {data[max(0, at - 8):at + 8]!r}")
        return at + 1

    def _act(self, name, *cell):
        if name == "cup":
            self.row, self.column = cell
            self.wrapped = False
        elif name == "clear":
            self.cells = [[" "] * self.columns for _ in range(self.rows)]
            self.row = self.column = 0
        elif name in ("ed", "el"):
            self.cells[self.row][self.column:] = [" "] * (self.columns - self.column)
            if name == "ed":
                for row in range(self.row + 1, self.rows):
                    self.cells[row] = [" "] * self.columns
        elif name in ("smir", "rmir"):
            self.inserting = name == "smir"
        elif name in ("civis", "cnorm"):
            self.visible = name == "cnorm"

    def _control(self, byte):
        if self.wrapped and not (byte == ord("\r") and self.flags["xenl"]):
            self.faults.append(f"{chr(byte)!r} right after the last column")
        self.wrapped = False
        if byte == ord("\r"):
            self.column = 0
        elif byte == ord("\n"):
            self._line_feed()
        elif byte == ord("\b"):
            if self.column == 0:
                self.faults.append("BS in the first column")
            self.column = max(0, self.column - 1)

    def _line_feed(self):
        if self.row < self.rows - 1:
            self.row += 1
            return
        del self.cells[0]
        self.cells.append(["~" if self.flags["db"] else " "] * self.columns)

    def _put(self, char):
        if self.wrapped:
            self.faults.append(f"{char!r} relies on the wrap after the last column")
        line = self.cells[self.row]
        if self.inserting:
            line.insert(self.column, " ")
            del line[self.columns:]
        line[self.column] = char
        if self.column < self.columns - 1:
            self.column += 1
        elif self.flags["am"] and not self.flags["xenl"]:
            self.column = 0
            self._line_feed()
        else:
            self.wrapped = True

    def text_rows(self):
        return ["".join(row).rstrip() for row in self.cells]


class EntryRun:
    """carryon on a pty of the test's own with TERM set to `term` (found in
    `terminfo`, a folder of compiled entries, where given), its output read
    by an EntryScreen; driven as Game drives a TmuxRun."""

    KEYS = {"Enter": b"\r", "BSpace": b"\x7f"}

    def __init__(self, term, width, height, terminfo=None):
        self.term, self.width, self.height = term, width, height
        env = {"TERM": term, "LC_ALL": "C.UTF-8"}
        if terminfo:
            env["TERMINFO"] = terminfo
        self.entry = entry_of(term, {**os.environ, **env}, height, width)
        self.screen = EntryScreen(self.entry, width, height)
        self.run = PtyRun(rows=height, columns=width, env=env)
        self.fed = 0

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.run.close()

    def rows(self):
        output = self.run.text()
        self.screen.feed(output[self.fed:])
        self.fed = len(output)
        if self.screen.faults:
            raise AssertionError(f"{self.term}: {self.screen.faults[0]}")
        return self.screen.text_rows()

    def wait_raw(self):
        self.run.wait_raw()

    def wait_announcement(self):
        for _ in deadline_loop():
            text = "".join(row.ljust(self.width) for row in self.rows()[:3])
            match = re.match(r"I am going to +([A-Z][a-z]{3,10}) *! Do you", text)
            if match:
                return match.group(1)
        raise AssertionError(f"{self.term}: no announcement:\n" + "\n".join(self.rows()))

    def type(self, text):
        self.run.send(text.encode())

    def keys(self, *names):
        for name in names:
            self.run.send(self.KEYS.get(name) or self.entry["keys"][KEYS[name]])

    def wait_rows(self, expected, cursor=None):
        expected = list(expected) + [""] * (self.height - len(expected))
        for _ in deadline_loop():
            rows = self.rows()
            shown = (self.screen.row + 1, self.screen.column + 1)
            if rows == expected and (cursor is None or (shown == tuple(cursor) and self.screen.visible)):
                return rows
        raise AssertionError(f"{self.term}: the screen, cursor at {shown}:\n" + "\n".join(rows) +
                             f"\nnot, cursor at {cursor}:\n" + "\n".join(expected))

    def check_end(self, status=0):
        ended = self.run.wait()
        self.rows()
        if ended != status:
            raise AssertionError(f"{self.term}: exit status {ended}, not {status}")
        if self.run.settings() != self.run.before:
            raise AssertionError(f"{self.term}: the terminal settings were not given back")
        if not self.screen.visible or self.screen.inserting:
            raise AssertionError(f"{self.term}: the cursor hidden or insert mode on after the run")


class TerminalsOfTheirOwnLanguage(unittest.TestCase):
    def test_games_are_driven_by_the_entry_strings_alone(self):
        folder = tempfile.mkdtemp(prefix="carryon-e2e-terminfo-")
        self.addCleanup(shutil.rmtree, folder, True)
        source = os.path.join(folder, "own.src")
        with open(source, "w") as file:
            file.write(OWN_ENTRY)
        subprocess.run(["tic", "-x", "-o", folder, source], check=True, capture_output=True, timeout=DEADLINE)
        for term, terminfo in [("vt52", None), ("adm3a", None), ("wy50", None), ("hp2621", None),
                               ("carryon-own", folder)]:
            with self.subTest(term), EntryRun(term, 40, 10, terminfo) as run:
                game = Game.at_first_prompt(run)
                game.answer("a, b", REDO)
                # A line over three rows; the texts after it scroll the screen.
                # On the entry of the tests' own, whose insert mode the cursor
                # may move in and whose Home and Insert keys are the usual
                # ones, the letter asked for is inserted before the rest.
                letter, line = game.next_letter(), "abcdefghij" * 6
                inserted = term == "carryon-own"
                game.edit(("" if inserted else letter) + line + "{BSpace}" * 3 + "xy")
                line = ("" if inserted else letter) + line[:-3] + "xy"
                game.expect_line(line, len(line))
                if inserted:
                    game.edit("{Home}{IC}" + letter)
                    line = letter + line
                    game.expect_line(line, 1)
                game.enter(line)
                game.pause_key()
                game.refuse_and_quit()
                self.assertNotIn(b"\x1b[", run.run.text())


class EightBitControls(unittest.TestCase):
    def test_an_entry_with_8_bit_csi_is_drawn_in_7_bit_ansi(self):
        # xterm-8bit's strings begin with the byte 0x9B, which a terminal in
        # a UTF-8 locale takes for no control at all; the game writes the
        # same sequences as ESC [ and plays as on any xterm.
        with PtyRun(emulate=True, env={"TERM": "xterm-8bit"}) as run:
            run.wait_raw()
            run.wait_output(b"(Y/N)")
            run.send(b"y")
            run.wait_output(PROMPT.encode())
            run.send(b"ab\x7f")
            for _ in deadline_loop():
                run.text()
                if PROMPT + "a" in run.screen.text() and PROMPT + "ab" not in run.screen.text():
                    break
            run.send(b"\rn")
            run.wait()
            self.assertNotIn(b"\x9b", bytes(run.output))


class InsertMode(unittest.TestCase):
    """The terminal's insert mode, on while the cursor waits in the insert
    look, is handed back off at every end of the run."""

    ENDS = {"N after a refused item": None, "SIGTERM": signal.SIGTERM, "SIGHUP": signal.SIGHUP,
            "SIGQUIT": signal.SIGQUIT}

    def test_no_end_of_the_run_leaves_it_on(self):
        for name, number in self.ENDS.items():
            with self.subTest(name), PtyRun(emulate=True) as run:
                run.wait_raw()
                run.wait_output(b"(Y/N)")
                run.send(b"y")
                run.wait_output(PROMPT.encode())
                run.send(b"up\x1b[H\x1b[2~7")  # Home, Insert, and a digit inserted
                for _ in deadline_loop():
                    run.text()
                    if run.screen.insert_mode and "7up" in run.screen.text():
                        break
                self.assertTrue(run.screen.insert_mode, "insert mode was never on")
                if number is None:
                    run.send(b"\rn")
                else:
                    os.kill(run.pid, number)
                run.wait()
                self.assertFalse(run.screen.insert_mode, run.text()[-200:])


if __name__ == "__main__":
    main()
