#!/usr/bin/env python3
"""What carryon costs a shared host, side by side with GNU readline.

Starts the built carryon on a pseudo-terminal of 80 x 25 (TERM=xterm-256color,
LANG=C.UTF-8) and, on an identical one, bash's
    read -e -p "What are you going to bring? "
which is GNU readline with its own defaults (INPUTRC=/dev/null). Each program
is driven by reading its screen, as a player would: carryon's announcement is
read for the destination and answered with "y"; an item that starts with the
destination's first letter reaches the pause after an accepted item.

Measured, for both programs where the figure applies to both:
  1. CPU (utime + stime from /proc/PID/stat) and wake-ups (context switches
     from /proc/PID/status) while waiting 2 s: at the invitation, in the
     answer line, at the pause after an accepted item;
  2. bytes written per key typed at the end of a line, 60 keys, each one
     waited for (its echo has come and the output is quiet); the keys go on
     the line's second row, so that none of them meets the right edge;
  3. bytes per key inserted before a 40-character tail (carryon: Home, then
     Insert; readline inserts by default, and its Insert key would switch to
     overwrite mode: Home only), and per key typed in a line that wraps
     (60 keys, the 30th in the last column);
  4. time from a key to the first byte of its echo, median and 99th
     percentile over 5 lines of 200 keys, the two programs' keys interleaved,
     and the program's own CPU time for each key (/proc/PID/schedstat);
  5. time from exec to the announcement (readline: its prompt) on the
     screen, and resident memory then, median of 10 starts;
  6. 1,000 instances waiting at the answer line at once: their total CPU
     over 3 s.

Usage: carryon_bench.py [--quick] PATH-TO-CARRYON
--quick runs every step briefly, only to show that the benchmark still works.
Python 3 standard library only; Linux (/proc, pseudo-terminals).
"""

import argparse
import codecs
import errno
import fcntl
import os
import platform
import random
import re
import resource
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import termios
import time

COLUMNS, ROWS = 80, 25
PROMPT = "What are you going to bring? "
ANNOUNCEMENT = re.compile(r"I am going to ([A-Za-z]+)! Do you want to come with me\? \(Y/N\)")
ACCEPTED = "You're allowed on my airplane! Press any key."
QUIET = 0.02          # s without output after which a program is taken to be done
PATIENCE = 10.0       # s to wait for anything a program should show
MIB = 1024 * 1024
TICKS_PER_SECOND = os.sysconf("SC_CLK_TCK")


class BenchError(Exception):
    pass


# ----- The terminal side: just enough of xterm to read the screen ----------

class Screen:
    """The screen a program's output paints: printable characters (with the
    pending wrap after the last column), CR, LF, BS, cursor placement and
    moves, erasing, inserting and deleting characters, the scroll region,
    and the cursor-key mode that decides what the arrow and Home keys send.
    Everything else (colours, cursor looks, the bell) is ignored."""

    def __init__(self):
        self.cells = [[" "] * COLUMNS for _ in range(ROWS)]
        self.row = self.column = 0
        self.pending_wrap = False
        self.top, self.bottom = 0, ROWS - 1
        self.application_keys = False
        self._decoder = codecs.getincrementaldecoder("utf-8")("replace")
        self._state, self._sequence = "ground", ""

    def feed(self, data):
        for ch in self._decoder.decode(data):
            if self._state == "ground":
                self._ground(ch)
            elif self._state == "escape":
                self._state = "csi" if ch == "[" else "ground"
                self._sequence = ""
            elif "\x40" <= ch <= "\x7e":
                self._state = "ground"
                self._control(self._sequence, ch)
            else:
                self._sequence += ch

    def text(self):
        return "\n".join("".join(row).rstrip() for row in self.cells)

    def row_text(self, row):
        return "".join(self.cells[row]).rstrip()

    def answer_rows(self):
        """The row of the last prompt and the row below it."""
        row = max((r for r in range(ROWS) if self.row_text(r).startswith(PROMPT.rstrip())), default=ROWS - 1)
        return self.row_text(row), self.row_text(row + 1) if row + 1 < ROWS else ""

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
            self.cells[self.row][self.column] = ch
            if self.column == COLUMNS - 1:
                self.pending_wrap = True
            else:
                self.column += 1

    def _move(self, row, column):
        self.row = min(max(row, 0), ROWS - 1)
        self.column = min(max(column, 0), COLUMNS - 1)
        self.pending_wrap = False

    def _line_feed(self):
        if self.row == self.bottom:
            del self.cells[self.top]
            self.cells.insert(self.bottom, [" "] * COLUMNS)
        elif self.row < ROWS - 1:
            self.row += 1

    def _control(self, sequence, final):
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
        elif final in "Hf":
            column = numbers[1] if len(numbers) > 1 else 0
            self._move(max(first, 1) - 1, max(column, 1) - 1)
        elif final in "ABCD":
            dr, dc = {"A": (-count, 0), "B": (count, 0), "C": (0, count), "D": (0, -count)}[final]
            self._move(self.row + dr, self.column + dc)
        elif final == "G":
            self._move(self.row, count - 1)
        elif final == "J":
            rows = range(ROWS) if first == 2 else range(self.row + 1, ROWS)
            for row in rows:
                self.cells[row] = [" "] * COLUMNS
            if first == 0:
                line[self.column:] = [" "] * (COLUMNS - self.column)
        elif final == "K":
            start, end = {0: (self.column, COLUMNS), 1: (0, self.column + 1)}.get(first, (0, COLUMNS))
            line[start:end] = [" "] * (end - start)
        elif final == "@":
            line[self.column:self.column] = [" "] * count
            del line[COLUMNS:]
        elif final == "P":
            del line[self.column:self.column + count]
            line.extend([" "] * (COLUMNS - len(line)))
        elif final == "X":
            end = min(self.column + count, COLUMNS)
            line[self.column:end] = [" "] * (end - self.column)
        elif final == "r":
            bottom = numbers[1] if len(numbers) > 1 and numbers[1] else ROWS
            self.top, self.bottom = max(first, 1) - 1, bottom - 1
            self._move(0, 0)


def letters(count):
    """The keys typed: a, b, c, ... z, a, ..."""
    return "".join(chr(ord("a") + i % 26) for i in range(count))


def key_bytes(screen, name):
    """What xterm sends for Home or Insert, in the cursor-key mode the
    program set."""
    if name == "insert":
        return b"\x1b[2~"
    return b"\x1bOH" if screen.application_keys else b"\x1b[H"


# ----- One program on a pseudo-terminal of its own --------------------------

class Session:
    """A program started on its own 80 x 25 pseudo-terminal, which is its
    controlling terminal; the benchmark holds the terminal's side."""

    def __init__(self, argv):
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        environment = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "INPUTRC": "/dev/null",
                       "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                       "HOME": os.environ.get("HOME", "/")}
        # A new session opening the terminal without O_NOCTTY makes it the
        # controlling terminal, as a login does.
        actions = [(os.POSIX_SPAWN_OPEN, 0, os.ttyname(slave), os.O_RDWR, 0),
                   (os.POSIX_SPAWN_DUP2, 0, 1), (os.POSIX_SPAWN_DUP2, 0, 2)]
        self.master = master
        self.screen = Screen()
        self.bytes_read = 0
        try:
            self.started = time.perf_counter()
            self.pid = os.posix_spawn(argv[0], argv, environment, file_actions=actions, setsid=True)
        except OSError:
            os.close(master)
            raise
        finally:
            os.close(slave)
        self.ended = False

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def read_once(self, timeout):
        """Reads what has come within `timeout` s; the number of bytes."""
        if self.ended:
            return 0
        waiting = select.poll()
        waiting.register(self.master, select.POLLIN)
        if not waiting.poll(timeout * 1000):
            return 0
        try:
            data = os.read(self.master, 65536)
        except OSError as error:
            if error.errno != errno.EIO:
                raise
            data = b""
        if not data:
            self.ended = True
            return 0
        self.screen.feed(data)
        self.bytes_read += len(data)
        return len(data)

    def wait_until(self, condition, what):
        deadline = time.monotonic() + PATIENCE
        while not condition():
            if self.ended or time.monotonic() > deadline:
                shown = self.screen.text().rstrip() or "(nothing)"
                raise BenchError(f"{self.name}: no {what} on the screen; it shows:\n{shown}")
            self.read_once(0.05)

    def settle(self):
        """Reads until the output has been quiet for a while; the bytes read."""
        before = self.bytes_read
        while self.read_once(QUIET):
            pass
        return self.bytes_read - before

    def send(self, data):
        os.write(self.master, data)

    def press(self, data, shows=None):
        """Types one key and waits for its echo (until the screen shows what
        `shows` looks for, if given) and for the output to be quiet: the
        seconds to the first byte of the echo, and the bytes of all of it."""
        before = self.bytes_read
        sent = time.perf_counter()
        self.send(data)
        if not self.read_once(PATIENCE):
            raise BenchError(f"{self.name}: no echo of {data!r}")
        latency = time.perf_counter() - sent
        if shows:
            self.wait_until(shows, f"echo of {data!r}")
        self.settle()
        return latency, self.bytes_read - before

    def shows_line(self, typed):
        """A test that the answer line shows `typed` after the prompt."""
        line = PROMPT + typed
        return lambda: self.screen.answer_rows() == (line[:COLUMNS], line[COLUMNS:])

    def to_answer_line(self):
        self.wait_until(self.advance, "answer line")
        self.settle()

    def proc(self, name):
        with open(f"/proc/{self.pid}/{name}") as file:
            return file.read()

    def run_time(self):
        """Seconds on a CPU so far, to the nanosecond (/proc/PID/schedstat)."""
        return int(self.proc("schedstat").split()[0]) / 1e9

    def cpu(self):
        """(CPU seconds from utime + stime, wake-ups so far)."""
        fields = self.proc("stat").rsplit(")", 1)[1].split()  # from field 3, the state
        ticks = int(fields[11]) + int(fields[12])             # fields 14 and 15
        status = self.status()
        wakeups = status["voluntary_ctxt_switches"] + status["nonvoluntary_ctxt_switches"]
        return ticks / TICKS_PER_SECOND, wakeups

    def status(self):
        values = {}
        for line in self.proc("status").splitlines():
            key, _, value = line.partition(":")
            if value.split() and value.split()[0].isdigit():
                values[key] = int(value.split()[0])
        return values

    def close(self):
        self.hang_up()
        self.reap()

    def hang_up(self):
        """Closes the terminal, which sends the program SIGHUP."""
        if self.master >= 0:
            os.close(self.master)
            self.master = -1

    def reap(self):
        """Waits for the program to end (2 s at most, then kills it)."""
        if self.pid is None:
            return
        deadline = time.monotonic() + 2
        while os.waitpid(self.pid, os.WNOHANG) == (0, 0):
            if time.monotonic() > deadline:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
                break
            time.sleep(0.005)
        self.pid = None


class Carryon(Session):
    name = "carryon"
    binary = None

    def __init__(self):
        super().__init__([self.binary])
        self.destination = None
        self.answered = False

    def shown(self):
        """The screen the player first sees: the announcement."""
        match = ANNOUNCEMENT.search(self.screen.text())
        if match:
            self.destination = match.group(1)
        return match is not None

    def advance(self):
        """One step towards the answer line by what the screen shows; True
        once the prompt stands there."""
        if PROMPT.rstrip() in self.screen.text():
            return True
        if not self.answered and self.shown():
            self.send(b"y")
            self.answered = True
        return False

    def to_invitation(self):
        self.wait_until(self.shown, "announcement")
        self.settle()

    def to_pause(self):
        self.to_answer_line()
        self.send(self.destination[0].lower().encode() + b"ag\r")
        self.wait_until(lambda: ACCEPTED in self.screen.text(), "acceptance")
        self.settle()

    def insert_before_tail(self):
        self.press(key_bytes(self.screen, "home"))
        self.press(key_bytes(self.screen, "insert"))


class Readline(Session):
    name = "readline"
    bash = shutil.which("bash") or "/bin/bash"

    def __init__(self):
        super().__init__([self.bash, "--norc", "--noprofile", "-c", f'read -e -p "{PROMPT}"'])

    def shown(self):
        return PROMPT.rstrip() in self.screen.text()

    advance = shown

    def insert_before_tail(self):
        self.press(key_bytes(self.screen, "home"))


PROGRAMS = (Carryon, Readline)


# ----- The figures ----------------------------------------------------------

def cpu_while_waiting(session, seconds):
    cpu, wakeups = session.cpu()
    time.sleep(seconds)
    cpu_after, wakeups_after = session.cpu()
    if session.settle():
        raise BenchError(f"{session.name} wrote while it waited")
    return cpu_after - cpu, wakeups_after - wakeups


def waiting_cpu(seconds):
    """{(place, program): (cpu s, wake-ups)}, each on a fresh start."""
    places = {"invitation": {Carryon: Carryon.to_invitation},
              "answer line": {Carryon: Carryon.to_answer_line, Readline: Readline.to_answer_line},
              "pause after an accepted item": {Carryon: Carryon.to_pause}}
    results = {}
    for place, ways in places.items():
        for program, reach in ways.items():
            with program() as session:
                reach(session)
                results[place, program] = cpu_while_waiting(session, seconds)
    return results


def typing_costs(keys, ahead="", insert=False):
    """{program: [bytes written for each key]} for `keys` letters typed one
    at a time in the answer line after `ahead` was typed ahead; with
    `insert`, they are inserted before `ahead`. Each key is waited for
    until the screen shows the line as typed so far."""
    results = {}
    for program in PROGRAMS:
        with program() as session:
            session.to_answer_line()
            if ahead:
                session.send(ahead.encode())
                session.wait_until(session.shows_line(ahead), "line typed ahead")
                session.settle()
            if insert:
                session.insert_before_tail()
            costs = []
            for count, key in enumerate(letters(keys), 1):
                typed = letters(count) + ahead if insert else ahead + letters(count)
                costs.append(session.press(key.encode(), session.shows_line(typed))[1])
            results[program] = costs
    return results


def end_of_line_bytes(keys):
    """Bytes per key typed at the end of a line, none of them at the right
    edge: the prompt's row is filled first, and the keys go on the next row."""
    costs = typing_costs(keys, ahead="w" * (COLUMNS - len(PROMPT)))
    return {program: statistics.mean(c) for program, c in costs.items()}


def inserted_bytes(keys, length=40):
    """Bytes per key inserted before a tail of `length` characters, on one
    row. The tail is ABC...ZAB..., so that every cell of it changes when it
    moves one column on."""
    costs = typing_costs(keys, ahead=letters(length).upper(), insert=True)
    return {program: statistics.mean(c) for program, c in costs.items()}


def wrapping_bytes(keys):
    """Bytes per key typed across the right edge, the first half of them
    before it: (mean, largest)."""
    costs = typing_costs(keys, ahead="w" * (COLUMNS - len(PROMPT) - keys // 2))
    return {program: (statistics.mean(c), max(c)) for program, c in costs.items()}


def echo_latency(keys, rounds):
    """{program: (the seconds from each key to its echo, the program's own
    CPU seconds for each key)} over `rounds` lines of `keys` keys each,
    every line on fresh starts of both programs. The two programs type in
    turn, key by key, so that both meet the same conditions on the machine
    and the n-th keys of the two make a pair; the rounds let the 99th
    percentile rest on more than the two or three slowest keys of one line.
    The CPU time shows how much of the latency is the program's own work."""
    latencies = {program: [] for program in PROGRAMS}
    run_times = {program: [] for program in PROGRAMS}
    for _ in range(rounds):
        sessions = [program() for program in PROGRAMS]
        try:
            for session in sessions:
                session.to_answer_line()
            for key in letters(keys):
                for session in sessions:
                    ran = session.run_time()
                    latencies[type(session)].append(session.press(key.encode())[0])
                    run_times[type(session)].append(session.run_time() - ran)
        finally:
            for session in sessions:
                session.close()
    return {program: (latencies[program], run_times[program]) for program in PROGRAMS}


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, round(p / 100 * (len(ordered) - 1)))]


def no_worse(ours, theirs, statistic, trials=1000):
    """Whether `ours` (paired with `theirs` key by key) is no worse by
    `statistic`: lower, or higher by no more than noise, that is, 0 lies
    within the middle 95 % of the differences that resampling the pairs
    gives. Returns "yes", "yes, within noise" or "NO"."""
    if statistic(ours) <= statistic(theirs):
        return "yes"
    draw = random.Random(len(ours))  # the same verdict for the same figures
    differences = []
    for _ in range(trials):
        picked = draw.choices(range(len(ours)), k=len(ours))
        differences.append(statistic([ours[i] for i in picked]) - statistic([theirs[i] for i in picked]))
    differences.sort()
    return "yes, within noise" if differences[int(trials * 0.025)] <= 0 else "NO"


def start_up(starts):
    """{program: (median s from exec to the first screen, median VmRSS, median
    VmHWM in bytes)}."""
    results = {}
    for program in PROGRAMS:
        times, rss, hwm = [], [], []
        for _ in range(starts):
            with program() as session:
                while not session.shown():
                    if not session.read_once(PATIENCE):
                        raise BenchError(f"{program.name}: no first screen; it shows:\n"
                                         f"{session.screen.text().rstrip()}")
                times.append(time.perf_counter() - session.started)
                status = session.status()
                rss.append(status["VmRSS"] * 1024)
                hwm.append(status["VmHWM"] * 1024)
        results[program] = tuple(statistics.median(v) for v in (times, rss, hwm))
    return results


def many_waiting(count, seconds):
    """{program: (instances, total cpu s, wake-ups)} with up to `count`
    instances of each waiting at the answer line at once."""
    needed = 2 * count + 256
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < needed:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(needed, hard), hard))
    results = {}
    for program in PROGRAMS:
        sessions = []
        try:
            for _ in range(count):
                try:
                    sessions.append(program())
                except OSError as error:  # out of terminals or processes
                    print(f"note: {program.name}: {len(sessions)} instances started, then: {error}",
                          file=sys.stderr)
                    break
            bring_to_answer_line(sessions)
            cpu, wakeups = map(sum, zip(*(s.cpu() for s in sessions)))
            time.sleep(seconds)
            cpu_after, wakeups_after = map(sum, zip(*(s.cpu() for s in sessions)))
            results[program] = (len(sessions), cpu_after - cpu, wakeups_after - wakeups)
        finally:
            for session in sessions:
                session.hang_up()
            for session in sessions:
                session.reap()
    return results


def bring_to_answer_line(sessions):
    waiting = {session.master: session for session in sessions}
    deadline = time.monotonic() + PATIENCE + len(sessions) / 50
    poller = select.poll()
    for fd in waiting:
        poller.register(fd, select.POLLIN)
    while waiting:
        if time.monotonic() > deadline:
            raise BenchError(f"{len(waiting)} instances never reached the answer line")
        for fd, _ in poller.poll(100):
            session = waiting[fd]
            session.read_once(0)
            if session.advance():
                poller.unregister(fd)
                del waiting[fd]
            elif session.ended:
                raise BenchError(f"an instance of {session.name} ended early")
    # Every instance has written its answer line; let each go back to sleep
    # after its last write, and take what is left of the output.
    time.sleep(0.5)
    for session in sessions:
        while session.read_once(0):
            pass


# ----- The table ------------------------------------------------------------

def ratio(ours, theirs):
    if ours is None or theirs is None:
        return ""
    if theirs == 0:
        return "=" if ours == 0 else "inf"
    return f"{ours / theirs:.2f}"


def table(rows):
    """rows: (figure, carryon, readline, ratio, target, met)."""
    header = ("figure", "carryon", "readline", "ratio", "target", "met")
    cells = [header] + [tuple("" if c is None else c for c in row) for row in rows]
    widths = [max(len(row[i]) for row in cells) for i in range(len(header))]
    lines = ["| " + " | ".join(c.ljust(w) for c, w in zip(row, widths)) + " |" for row in cells]
    lines.insert(1, "|" + "|".join("-" * (w + 2) for w in widths) + "|")
    return "\n".join(lines)


def yes_no(condition):
    return "yes" if condition else "NO"


def machine():
    with open("/proc/cpuinfo") as file:
        model = next((line.split(":", 1)[1].strip() for line in file if line.startswith("model name")), "?")
    bash = subprocess.run([Readline.bash, "--version"], capture_output=True, text=True).stdout.splitlines()[0]
    load = ", ".join(f"{x:.1f}" for x in os.getloadavg())
    return (f"machine: {os.cpu_count()} CPUs ({len(os.sched_getaffinity(0))} usable), {model}, "
            f"Linux {platform.release()}, load average {load} at the start; {bash}; "
            f"Python {platform.python_version()}")


def compared(figure, ours, theirs, cell, target="", met=None, value=lambda x: x):
    """One row of the table: both programs' results as `cell` shows them
    (readline's may be None: the figure does not apply to it), the ratio of
    their `value`s, the target, and whether carryon meets it (a verdict or
    a truth)."""
    return (figure, cell(ours), None if theirs is None else cell(theirs),
            "" if theirs is None else ratio(value(ours), value(theirs)),
            target, met if met is None or isinstance(met, str) else yes_no(met))


def run(quick):
    rows = []

    wait = 0.2 if quick else 2.0
    for place, (ours, theirs) in group_by_place(waiting_cpu(wait)).items():
        rows.append(compared(f"CPU waiting {wait:g} s at the {place}", ours, theirs,
                             lambda r: f"{r[0] * 1000:.0f} ms, {r[1]} wake-ups",
                             "0 CPU, no wake-ups", ours == (0, 0), value=lambda r: r[0]))

    def per_key(costs):
        return f"{costs:.2f}"

    keys = 5 if quick else 60
    result = end_of_line_bytes(keys)
    rows.append(compared(f"bytes per key at the end of a line ({keys} keys on its 2nd row)",
                         result[Carryon], result[Readline], per_key, "1", result[Carryon] <= 1))

    keys = 3 if quick else 10
    result = inserted_bytes(keys)
    rows.append(compared(f"bytes per key inserted before a 40-character tail ({keys} keys)",
                         result[Carryon], result[Readline], per_key,
                         "< 60 (tail + cursor move)", result[Carryon] < 60))

    keys = 6 if quick else 60
    result = wrapping_bytes(keys)
    rows.append(compared(f"bytes per key in a line that wraps ({keys} keys, half on its 1st row)",
                         result[Carryon], result[Readline], lambda r: f"{r[0]:.2f} (max {r[1]})",
                         value=lambda r: r[0]))

    keys, rounds = (10, 1) if quick else (200, 5)
    (ours, our_work), (theirs, their_work) = echo_latency(keys, rounds).values()
    for label, statistic in (("median", statistics.median), ("99th percentile", lambda v: percentile(v, 99))):
        rows.append(compared(f"key to first byte of echo, {label} of {rounds} x {keys} keys (µs)",
                             ours, theirs, lambda v: f"{statistic(v) * 1e6:.0f}", "<= readline's",
                             no_worse(ours, theirs, statistic), value=statistic))
    rows.append(compared("the program's own CPU per key then, median / 99th pct. (µs)", our_work, their_work,
                         lambda v: f"{statistics.median(v) * 1e6:.0f} / {percentile(v, 99) * 1e6:.0f}",
                         value=statistics.median))

    starts = 2 if quick else 10
    result = start_up(starts)
    ours, theirs = result[Carryon], result[Readline]
    rows.append(compared(f"exec to announcement / prompt shown, median of {starts} (ms)",
                         ours[0], theirs[0], lambda t: f"{t * 1000:.2f}", "< 5 ms", ours[0] < 0.005))
    for label, index in (("VmRSS", 1), ("VmHWM", 2)):
        rows.append(compared(f"resident memory then, {label}, median (MiB)", ours[index], theirs[index],
                             lambda size: f"{size / MIB:.2f}", "< 4 MiB", ours[index] < 4 * MIB))

    count, seconds = (5, 0.3) if quick else (1000, 3.0)
    result = many_waiting(count, seconds)
    ours, theirs = result[Carryon], result[Readline]
    held = f"{ours[0]:,}" if ours[0] == theirs[0] else f"{ours[0]:,} / {theirs[0]:,}"
    rows.append(compared(f"{held} instances at the answer line: total CPU over {seconds:g} s",
                         ours, theirs, lambda r: f"{r[1]:.2f} s, {r[2]} wake-ups",
                         "< 0.1 s", ours[1] < 0.1 and ours[0] == count, value=lambda r: r[1]))
    return rows


def group_by_place(results):
    places = {}
    for (place, program), value in results.items():
        places.setdefault(place, [None, None])[PROGRAMS.index(program)] = value
    return places


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quick", action="store_true",
                        help="a few seconds: only check that every step still works")
    parser.add_argument("carryon", help="the built carryon executable")
    arguments = parser.parse_args()
    Carryon.binary = os.path.abspath(arguments.carryon)
    if not os.access(Carryon.binary, os.X_OK):
        parser.error(f"{arguments.carryon} is not an executable")
    conditions = machine()  # the load average before the run
    try:
        rows = run(arguments.quick)
    except BenchError as error:
        print(f"carryon_bench: {error}", file=sys.stderr)
        return 1
    if arguments.quick:
        print("quick run: every step works; the figures below are not meaningful")
    print(table(rows))
    print(conditions)
    return 0


if __name__ == "__main__":
    sys.exit(main())
