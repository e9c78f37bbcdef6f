#!/usr/bin/env python3
"""What carryon costs a shared host, side by side with GNU readline and libedit.

Starts the built carryon on a pseudo-terminal of 80 x 25 (TERM=xterm-256color,
LANG=C.UTF-8) and, on identical ones, bash's
    read -e -p "What are you going to bring? "
which is GNU readline with its own defaults (INPUTRC=/dev/null), and
libedit_line.c, built here with cc against libedit (libedit-dev), which
reads one line with the same prompt through libedit's defaults. Each program
is driven by reading its screen, as a player would: carryon's announcement is
read for the destination and answered with "y"; an item that starts with the
destination's first letter reaches the pause after an accepted item.

Measured, for each program where the figure applies to it:
  1. CPU (utime + stime from /proc/PID/stat) and wake-ups (context switches
     from /proc/PID/status) while waiting 2 s: at the invitation, in the
     answer line, at the pause after an accepted item;
  2. bytes written per key typed at the end of a line, 60 keys, each one
     waited for (its echo has come and the output is quiet); the keys go on
     the line's second row, so that none of them meets the right edge;
  3. bytes per key inserted before a 40-character tail on one row and before
     a 200-character tail over three rows (carryon: Home, then Insert; the
     peers insert by default, and readline's Insert key would switch to
     overwrite mode: Home only), bytes per Delete before the same tails
     (Home, then Delete), and per key typed in a line that wraps (60 keys,
     the 30th in the last column);
  4. time from a key to the first byte of its echo, median and 99th
     percentile over 5 lines of 200 keys, the programs' keys interleaved,
     and the program's own CPU time for each key (/proc/PID/schedstat), on
     80 x 25 and on 250 x 80 (where a key must cost what it costs on
     80 x 25), the sessions of both sizes taking turns too;
  5. user-space instructions per key on both sizes, counted by valgrind's
     callgrind as the difference between two runs of a line, one 100 keys
     longer (where valgrind is installed and the program runs under it);
  6. 1,000 instances waiting at the answer line at once: their total CPU
     over 3 s;
  7. carryon only: the time from N at the invitation, after a game of 3 s,
     to the end of the process, on a terminal that answers its queries at
     once and on one that never answers, median of 10 each; and its
     private memory at the announcement and after 10,000 answers typed far
     ahead, through pipes (where the transcript must still lose no row)
     and on a terminal;
  8. system calls per key typed at the answer line, 60 keys each waited
     for, counted by strace -c attached once the line stands (where strace
     is installed);
  9. in a table of its own, time from exec to the announcement (readline:
     its prompt) on the screen, the moment the output that completes it is
     read (what the test terminal then does with it is its own time), and
     memory then (VmRSS, VmHWM, and PSS and private memory from
     smaps_rollup), median of 100 starts taken in turn; with --portable
     also for carryon's portable build, and always for startup_floor.cpp,
     which loads the same libraries as carryon and only writes the
     announcement: the least a C++ program with terminfo takes (built
     twice: dynamic and bound at start as the hardened build is, and
     static as the portable build is); carryon's own start is its time over
     the floor of its build. The floor is built once more for each build
     reading its terminal's entry first (setupterm): the part of that own
     start that reading the description costs any program.

Usage: carryon_bench.py [--quick] [--markdown] [--docs PATH] [--portable PATH] PATH-TO-CARRYON
--quick runs every step briefly, only to show that the benchmark still works.
--docs writes the tables into docs/benchmark.md, between the lines there
that mark their place; the figures in that document come from nowhere else.
Python 3 standard library only, with tests/carryon_harness; Linux (/proc,
pseudo-terminals); valgrind for the instruction counts.
"""

import argparse
import os
import platform
import random
import re
import resource
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))

from carryon_harness import procfs  # noqa: E402
from carryon_harness.emulator import key_bytes  # noqa: E402
from carryon_harness.pty_run import PATIENCE, PtyRun, SessionError  # noqa: E402
from carryon_harness.texts import ACCEPTED, ANNOUNCEMENT, HIT_ANY_KEY, PROMPT, REFUSED  # noqa: E402

COLUMNS, ROWS = 80, 25
LARGE = (250, 80)  # a large terminal, where a key must cost what it does on 80 x 25
MIB = 1024 * 1024
DELETE = b"\x1b[3~"


class Session(PtyRun):
    """A program on a pseudo-terminal of its own (80 x 25 unless `size`
    says otherwise), which is its controlling terminal and takes its
    standard error too, in an xterm whose screen is read as a player would;
    a subclass names the program in `name`. With `tool`, the program runs
    under that command (valgrind)."""

    def __init__(self, argv, answers=True, size=(COLUMNS, ROWS), tool=()):
        environment = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "INPUTRC": "/dev/null",
                       "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                       "HOME": os.environ.get("HOME", "/")}
        columns, rows = size
        super().__init__(list(tool) + argv, rows, columns, stderr="pty", base_env=environment, emulate=True,
                         answers=answers)

    def to_answer_line(self):
        self.wait_until(self.advance, "answer line")
        self.settle()

    def _take(self, data):
        # When output last reached the terminal: what the emulator then does
        # with it (parsing, answering queries) is the test terminal's time.
        self.taken_at = time.perf_counter()
        super()._take(data)


def letters(count):
    """The keys typed: a, b, c, ... z, a, ..."""
    return "".join(chr(ord("a") + i % 26) for i in range(count))


def home(session):
    session.press(key_bytes(session.screen, "home"))


class Carryon(Session):
    name = "carryon"
    binary = None

    def __init__(self, answers=True, size=(COLUMNS, ROWS), tool=()):
        super().__init__([self.binary], answers, size, tool)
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
        home(self)
        self.press(key_bytes(self.screen, "insert"))

    def end_line(self):
        """Ends the run from the answer line: the break, and a key once
        "Hit any key to return to system" has stood for its pause."""
        self.send(b"\x03")
        self.wait_until(lambda: HIT_ANY_KEY in self.screen.text(), "the break")
        time.sleep(0.6)
        self.send(b"x")


class Readline(Session):
    name = "readline"
    bash = shutil.which("bash") or "/bin/bash"

    def __init__(self, size=(COLUMNS, ROWS), tool=()):
        super().__init__([self.bash, "--norc", "--noprofile", "-c", f'read -e -p "{PROMPT}"'], size=size,
                         tool=tool)

    def shown(self):
        return PROMPT.rstrip() in self.screen.text()

    advance = shown

    def insert_before_tail(self):
        home(self)

    def end_line(self):
        self.send(b"\r")


class Libedit(Readline):
    name = "libedit"
    binary = None
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "libedit_line.c")

    def __init__(self, size=(COLUMNS, ROWS), tool=()):
        Session.__init__(self, [self.binary, PROMPT], size=size, tool=tool)

    @classmethod
    def build(cls, folder):
        cls.binary = os.path.join(folder, "libedit_line")
        compiler = shutil.which("cc") or shutil.which("gcc") or "cc"
        built = subprocess.run([compiler, "-O2", "-o", cls.binary, cls.source, "-ledit"],
                               capture_output=True, text=True)
        if built.returncode != 0:
            raise SessionError(f"cannot build the libedit peer (is libedit-dev installed?):\n{built.stderr}")


class Floor(Readline):
    """startup_floor.cpp: what any C++ program that reads terminfo pays to
    start, measured at start only."""
    name = "C++ floor"
    binary = None
    file = "startup_floor"
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "startup_floor.cpp")
    defines = ()
    # The ways to link it, tried in turn: (before the source, after it).
    links = ((["-fPIE", "-pie", "-Wl,-z,relro,-z,now"], ["-Wl,--no-as-needed", "-ltinfo"]),)

    def __init__(self):
        Session.__init__(self, [self.binary])

    def shown(self):
        return ANNOUNCEMENT.search(self.screen.text()) is not None

    @classmethod
    def build(cls, folder):
        cls.binary = os.path.join(folder, cls.file)
        compiler = shutil.which("c++") or shutil.which("g++") or "c++"
        errors = []
        for before, after in cls.links:
            built = subprocess.run([compiler, "-O2", *cls.defines, *before, "-o", cls.binary, cls.source, *after],
                                   capture_output=True, text=True)
            if built.returncode == 0:
                return
            errors.append(built.stderr)
        raise SessionError(f"cannot build {cls.name}:\n" + "\n".join(errors))


class EntryFloor(Floor):
    """The floor that also reads its terminal's entry (setupterm) before
    it writes: the part of carryon's own start that any program drawing by
    its terminal's description pays."""
    name = "C++ floor + its entry"
    binary = None
    file = "startup_floor_entry"
    defines = ("-DREADS_ITS_ENTRY",)


class StaticFloor(Floor):
    """startup_floor.cpp linked as the portable build is, static (and
    position independent where the toolchain can), libtinfo included: the
    floor the portable build is measured against."""
    name = "C++ floor, static"
    binary = None
    file = "startup_floor_static"
    links = ((["-static-pie", "-fPIE"], ["-l:libtinfo.a"]), (["-static"], ["-l:libtinfo.a"]))


class StaticEntryFloor(StaticFloor):
    name = "C++ floor + its entry, static"
    binary = None
    file = "startup_floor_entry_static"
    defines = EntryFloor.defines


class Portable(Carryon):
    """The portable build of carryon, where one is given: measured at start
    only, beside the others."""
    name = "carryon portable"
    binary = None


PROGRAMS = (Carryon, Readline, Libedit)
PEERS = (Readline, Libedit)


# ----- The figures ----------------------------------------------------------

def cpu_while_waiting(session, seconds):
    cpu, wakeups = session.cpu()
    time.sleep(seconds)
    cpu_after, wakeups_after = session.cpu()
    if session.settle():
        raise SessionError(f"{session.name} wrote while it waited")
    return cpu_after - cpu, wakeups_after - wakeups


def waiting_cpu(seconds):
    """{place: {program: (cpu s, wake-ups)}}, each on a fresh start."""
    places = {"invitation": {Carryon: Carryon.to_invitation},
              "answer line": {program: program.to_answer_line for program in PROGRAMS},
              "pause after an accepted item": {Carryon: Carryon.to_pause}}
    results = {}
    for place, ways in places.items():
        for program, reach in ways.items():
            with program() as session:
                reach(session)
                results.setdefault(place, {})[program] = cpu_while_waiting(session, seconds)
    return results


def shows(session, typed):
    """A test that the answer line shows `typed` after the prompt, on as
    many rows as it takes, and nothing on the row after them."""
    line = PROMPT + typed
    rows = [line[at:at + COLUMNS].rstrip() for at in range(0, len(line), COLUMNS)] + [""]

    def check():
        screen = session.screen
        first = max((r for r in range(ROWS) if screen.row_text(r).startswith(PROMPT.rstrip())), default=ROWS)
        return all(screen.row_text(first + i) == text for i, text in enumerate(rows) if first + i < ROWS)
    return check


def typing_costs(keys, ahead="", edit=None):
    """{program: [bytes written for each key]} for `keys` keys pressed one
    at a time in the answer line after `ahead` was typed ahead: letters
    typed at the end; with `edit` "insert", letters inserted before `ahead`;
    with "delete", Deletes before it. Each key is waited for until the
    screen shows the line as it then stands."""
    results = {}
    for program in PROGRAMS:
        with program() as session:
            session.to_answer_line()
            if ahead:
                session.send(ahead.encode())
                session.wait_until(shows(session, ahead), "line typed ahead")
                session.settle()
            if edit == "insert":
                session.insert_before_tail()
            elif edit == "delete":
                home(session)
            costs = []
            for count, key in enumerate(letters(keys), 1):
                if edit == "delete":
                    key, typed = DELETE, ahead[count:]
                else:
                    key = key.encode()
                    typed = letters(count) + ahead if edit == "insert" else ahead + letters(count)
                costs.append(session.press(key, shows(session, typed))[1])
            results[program] = costs
    return results


def end_of_line_bytes(keys):
    """Bytes per key typed at the end of a line, none of them at the right
    edge: the prompt's row is filled first, and the keys go on the next row."""
    costs = typing_costs(keys, ahead="w" * (COLUMNS - len(PROMPT)))
    return {program: statistics.mean(c) for program, c in costs.items()}


def edit_bytes(keys, length, edit):
    """Bytes per key inserted ("insert") or deleted ("delete") before a tail
    of `length` characters. The tail is ABC...ZAB..., so that every cell of
    it changes when it moves one column."""
    costs = typing_costs(keys, ahead=letters(length).upper(), edit=edit)
    return {program: statistics.mean(c) for program, c in costs.items()}


def wrapping_bytes(keys):
    """Bytes per key typed across the right edge, the first half of them
    before it: (mean, largest)."""
    costs = typing_costs(keys, ahead="w" * (COLUMNS - len(PROMPT) - keys // 2))
    return {program: (statistics.mean(c), max(c)) for program, c in costs.items()}


def echo_latency(keys, rounds, sizes=((COLUMNS, ROWS),)):
    """({(program, size): the seconds from each key to its echo},
    {(program, size): the program's own CPU seconds for each key}) over
    `rounds` lines of `keys` keys each, every line on fresh starts of the
    programs, each on terminals of every size in `sizes`. The programs type
    in turn, key by key, so that all meet the same conditions on the
    machine and the n-th keys of any two make a pair; the rounds let the
    99th percentile rest on more than the two or three slowest keys of one
    line. The CPU time shows how much of the latency is the program's own
    work."""
    players = [(program, size) for size in sizes for program in PROGRAMS]
    latencies = {player: [] for player in players}
    run_times = {player: [] for player in players}
    for _ in range(rounds):
        sessions = [(player, player[0](size=player[1])) for player in players]
        try:
            for _, session in sessions:
                session.to_answer_line()
            for key in letters(keys):
                for player, session in sessions:
                    ran = session.run_time()
                    latencies[player].append(session.press(key.encode())[0])
                    run_times[player].append(session.run_time() - ran)
        finally:
            for _, session in sessions:
                session.close()
    return latencies, run_times


def system_calls_per_key(keys):
    """{program: {system call: calls per key}} at the answer line: counted
    by strace -c, attached once the answer line stands, over `keys` keys
    typed one at a time, each waited for (its echo come and the output
    quiet). None where strace is missing."""
    strace = shutil.which("strace")
    if not strace:
        print("note: strace is missing: no system calls per key", file=sys.stderr)
        return None
    results = {}
    for program in PROGRAMS:
        with program() as session, tempfile.NamedTemporaryFile("r", suffix=".strace") as counts:
            session.to_answer_line()
            tracer = subprocess.Popen([strace, "-c", "-q", "-o", counts.name, "-p", str(session.pid)],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                while procfs.status(session.pid).get("TracerPid", 0) == 0:
                    if tracer.poll() is not None:
                        raise SessionError(f"strace could not attach to {session.name}")
                    time.sleep(0.005)
                session.settle()
                for key in letters(keys):
                    session.press(key.encode())
            finally:
                tracer.send_signal(signal.SIGINT)
                tracer.wait()
            results[program] = {name: calls / keys for name, calls in strace_counts(counts.read()).items()}
    return results


def strace_counts(summary):
    """{system call: calls} from strace -c's table (restart_syscall: the
    wait that attaching interrupted, taken up again)."""
    counts = {}
    for line in summary.splitlines():
        fields = line.split()
        if len(fields) >= 5 and fields[0][0].isdigit() and fields[-1] != "total":
            counts[fields[-1]] = int(fields[3])
    return counts


def calls_cell(calls):
    total = sum(calls.values())
    named = ", ".join(f"{name} {count:.2g}" for name, count in sorted(calls.items(), key=lambda c: -c[1]))
    return f"{total:.2f} ({named})"


def instructions_per_key(keys, size):
    """{program: user-space instructions per key typed at the end of a
    line} on a terminal of `size`, counted by callgrind: two runs of a
    line, one with `keys` more letters than the other, so that what the
    start and the end cost falls away. A program that does not run under
    valgrind has the reason instead."""
    valgrind = shutil.which("valgrind")
    if not valgrind:
        return {program: "valgrind is not installed" for program in PROGRAMS}
    results = {}
    for program in PROGRAMS:
        try:
            counts = [counted_run(valgrind, program, typed, size) for typed in (5, 5 + keys)]
            results[program] = (counts[1] - counts[0]) / keys
        except SessionError as error:
            results[program] = str(error).splitlines()[0]
    return results


def counted_run(valgrind, program, keys, size):
    """The instructions of a whole run of `program` under callgrind that
    types `keys` letters at its answer line and ends it."""
    with tempfile.TemporaryDirectory(prefix="carryon-callgrind-") as folder:
        log = os.path.join(folder, "log")
        tool = [valgrind, "--tool=callgrind", f"--callgrind-out-file={os.path.join(folder, 'out')}",
                f"--log-file={log}"]
        with program(size=size, tool=tool) as session:
            try:
                session.to_answer_line()
            except SessionError:
                said = session.screen.text().strip().splitlines()
                raise SessionError(f"ends under valgrind ({said[-1] if said else 'nothing on its screen'})")
            for key in letters(keys):
                session.press(key.encode())
            session.end_line()
            session.wait(PATIENCE * 3)
        with open(log) as file:
            collected = re.search(r"Collected : (\d+)", file.read())
        if not collected:
            raise SessionError(f"{program.name}: callgrind counted nothing")
        return int(collected.group(1))


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, round(p / 100 * (len(ordered) - 1)))]


def no_worse(ours, theirs, statistic, slack=1.0, trials=1000):
    """Whether `ours` (paired with `theirs` key by key) is no worse by
    `statistic` than `slack` times theirs: lower, or higher by no more than
    noise, that is, 0 lies within the middle 95 % of the differences that
    resampling the pairs gives. Returns "yes", "yes, within noise" or "NO"."""
    if statistic(ours) <= slack * statistic(theirs):
        return "yes"
    draw = random.Random(len(ours))  # the same verdict for the same figures
    differences = []
    for _ in range(trials):
        picked = draw.choices(range(len(ours)), k=len(ours))
        differences.append(statistic([ours[i] for i in picked]) - slack * statistic([theirs[i] for i in picked]))
    differences.sort()
    return "yes, within noise" if differences[int(trials * 0.025)] <= 0 else "NO"


def all_of(*verdicts):
    """One verdict for several: the worst of them."""
    for worst in ("NO", "yes, within noise"):
        if worst in verdicts:
            return worst
    return "yes"


def memory(pid):
    """{"VmRSS", "VmHWM", "Pss", "Private": bytes} of a process now. Pss
    and Private (clean and dirty) come from smaps_rollup: what one more
    instance costs a host where others run too."""
    status = procfs.status(pid)
    rollup = {}
    for line in procfs.read(pid, "smaps_rollup").splitlines()[1:]:
        key, _, value = line.partition(":")
        if value.split() and value.split()[0].isdigit():
            rollup[key] = int(value.split()[0])
    return {"VmRSS": status["VmRSS"] * 1024, "VmHWM": status["VmHWM"] * 1024,
            "Pss": rollup["Pss"] * 1024,
            "Private": (rollup["Private_Clean"] + rollup["Private_Dirty"]) * 1024}


def first_screen(session):
    """Waits for the session's first screen; the seconds from its exec to
    the read of the output that completed it."""
    while not session.shown():
        if not session.read_once(PATIENCE):
            raise SessionError(f"{session.name}: no first screen; it shows:\n"
                               f"{session.screen.text().rstrip()}")
    return session.taken_at - session.started


def start_up(starts, programs):
    """{program: {"time": median s from exec to the first screen, and the
    medians of memory() then}}. The programs start in turn, round by round
    (each round in another order), so that all meet the same load."""
    samples = {program: [] for program in programs}
    order = list(programs)
    draw = random.Random(starts)
    # One instance of each stays up meanwhile: a program's own file's pages
    # are then shared, as they are among many players, and what is private
    # is what one more instance costs.
    companions = [program() for program in programs]
    try:
        for session in companions:
            first_screen(session)
        for _ in range(starts):
            draw.shuffle(order)
            for program in order:
                with program() as session:
                    elapsed = first_screen(session)
                    samples[program].append(dict(memory(session.pid), time=elapsed))
    finally:
        for session in companions:
            session.close()
    return {program: {key: statistics.median(sample[key] for sample in taken) for key in taken[0]}
            for program, taken in samples.items()}


# The start-up targets, against libedit's figures in the same run:
# (largest ratio of the time, largest ratio of VmRSS, largest ratio of
# private memory), None where there is none.
START_TARGETS = {"carryon": (1.25, None, 1.0), "carryon portable": (0.9, 1.0, 1.0)}
# And against the C++ floor built as each build is: carryon's own start.
FLOORS = {"carryon": Floor, "carryon portable": StaticFloor}
# And against the floor that reads its entry too: what is left of carryon's
# own start once the terminal's description is read.
ENTRY_FLOORS = {"carryon": EntryFloor, "carryon portable": StaticEntryFloor}
OVER_THE_FLOOR = 0.0002  # s


def start_checks(program, figures, result):
    """[(target, met)] of a program's start-up figures."""
    limits = START_TARGETS.get(program.name)
    if not limits:
        return []
    theirs = result[Libedit]
    checks = [(f"time <= {limit:g}x", figures[key] <= limit * theirs[key])
              if key == "time" else (f"{key} <= {'' if limit == 1 else f'{limit:g}x '}libedit's",
                                     figures[key] <= limit * theirs[key])
              for key, limit in zip(("time", "VmRSS", "Private"), limits) if limit is not None]
    floor = result.get(FLOORS[program.name])
    if floor:
        checks.append((f"floor + {OVER_THE_FLOOR * 1000:g} ms", figures["time"] <= floor["time"] + OVER_THE_FLOOR))
    return checks


def start_up_table(result, starts, aligned=True):
    """One row per program: the time to its first screen and its memory
    then, beside libedit's, and carryon's beside the floor of its build."""
    theirs = result[Libedit]
    header = (f"program, {starts} starts", "exec to first screen, median (ms)", "to libedit's",
              "over its C++ floor (ms)", "over it + its entry (ms)", "VmRSS (MiB)", "VmHWM (MiB)",
              "PSS (KiB)", "private (KiB)", "target", "met")
    rows = []
    for program, figures in result.items():
        checks = start_checks(program, figures, result)
        target = ", ".join(text for text, _ in checks)
        missed = [text.split(" <=")[0].split(" +")[0] for text, ok in checks if not ok]
        met = ("NO: " + ", ".join(missed) if missed else "yes") if checks else ""
        over = [f"{(figures['time'] - floor['time']) * 1000:+.2f}" if floor else ""
                for floor in (result.get(floors.get(program.name)) for floors in (FLOORS, ENTRY_FLOORS))]
        rows.append((program.name, f"{figures['time'] * 1000:.2f}", f"{figures['time'] / theirs['time']:.2f}x",
                     *over, *(f"{figures[key] / MIB:.2f}" for key in ("VmRSS", "VmHWM")),
                     *(f"{figures[key] / 1024:.0f}" for key in ("Pss", "Private")), target, met))
    return table(rows, aligned, header)


def many_waiting(count, seconds):
    """{program: (instances, total cpu s, wake-ups)} with up to `count`
    instances of each waiting at the answer line at once."""
    needed = 3 * count + 256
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


def long_session(items):
    """{"pipes" and "terminal": (private memory at the announcement, after
    `items` answers)}: a game whose answers are all refused with "Redo from
    start" (each one scrolls three rows away), typed far ahead, then a
    refused item; the memory is read while the game waits at its "Try
    again?". Through pipes the input never waits, and the transcript must
    still lose no row."""
    typed = b"y" + b"a,b\r" * items + b"7up\r"
    results = {"pipes": piped_session(typed, items)}
    with Carryon() as session:
        session.to_invitation()
        start = memory(session.pid)["Private"]
        for at in range(0, len(typed), 256):
            session.send(typed[at:at + 256])
            session.settle()
        session.wait_until(lambda: REFUSED in session.screen.text(), "the refusal")
        results["terminal"] = (start, memory(session.pid)["Private"])
    return results


def piped_session(typed, items):
    """The long session through pipes: (private memory at the announcement,
    at the end)."""
    environment = {"LANG": "C.UTF-8", "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    with subprocess.Popen([Carryon.binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=environment,
                          start_new_session=True) as game:
        output = bytearray()
        while ANNOUNCEMENT.search(output.decode("utf-8", "replace")) is None:
            output += read_some(game.stdout.fileno())
        start = memory(game.pid)["Private"]
        written = 0
        while REFUSED.encode() not in output:
            ready = select.select([game.stdout], [game.stdin] if written < len(typed) else [], [], PATIENCE)
            if not any(ready[:2]):
                raise SessionError("the piped game wrote nothing more")
            if ready[1]:
                written += os.write(game.stdin.fileno(), typed[written:written + 4096])
            if ready[0]:
                output += read_some(game.stdout.fileno())
        end = memory(game.pid)["Private"]
        game.stdin.write(b"n")
        game.stdin.close()
        output += game.stdout.read()
    lost = output.count(b"Redo from start") - items
    if lost:
        raise SessionError(f"the transcript of {items} answers through pipes misses {-lost} of them")
    return start, end


def read_some(fd):
    data = os.read(fd, 65536)
    if not data:
        raise SessionError("the piped game ended early")
    return data


def exit_cost(starts, game_seconds):
    """{answers: [seconds]}: from N at the invitation, after a game of
    `game_seconds`, to the end of carryon, on a terminal that answers its
    queries at once (True) and on one that never answers (False); the two
    take turns."""
    costs = {True: [], False: []}
    for _ in range(starts):
        for answers in costs:
            with Carryon(answers) as session:
                session.to_invitation()
                time.sleep(max(0.0, game_seconds - (time.perf_counter() - session.started)))
                sent = time.perf_counter()
                session.send(b"n")
                while session.poll() is None:
                    session.read_once(0.001)
                costs[answers].append(time.perf_counter() - sent)
    return costs


def bring_to_answer_line(sessions):
    waiting = {session.master: session for session in sessions}
    deadline = time.monotonic() + PATIENCE + len(sessions) / 50
    poller = select.poll()
    for fd in waiting:
        poller.register(fd, select.POLLIN)
    while waiting:
        if time.monotonic() > deadline:
            raise SessionError(f"{len(waiting)} instances never reached the answer line")
        for fd, _ in poller.poll(100):
            session = waiting[fd]
            session.read_once(0)
            if session.advance():
                poller.unregister(fd)
                del waiting[fd]
            elif session.poll() is not None:
                raise SessionError(f"an instance of {session.name} ended early")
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


TABLE_HEADER = ("figure", "carryon", "readline", "libedit", "ratio to the best peer", "target", "met")


def table(rows, aligned=True, header=TABLE_HEADER):
    """rows: (figure, carryon, readline, libedit, ratio, target, met), or
    as `header` names them. Aligned in columns for reading, or compact for
    the README."""
    cells = [header] + [tuple("" if c is None else c for c in row) for row in rows]
    widths = [max(len(row[i]) for row in cells) if aligned else 1 for i in range(len(header))]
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
    with open("/proc/meminfo") as file:
        memory = next(int(line.split()[1]) for line in file if line.startswith("MemTotal:")) / MIB
    return (f"{os.cpu_count()} CPUs ({len(os.sched_getaffinity(0))} usable), {model}, "
            f"{memory:.0f} GiB, Linux {platform.release()}, load average {load} at the start; "
            f"{bash}; Python {platform.python_version()}")


def compared(figure, results, cell, target="", met=None, value=lambda x: x):
    """One row of the table: each program's result as `cell` shows it
    (a program missing from `results` has no such figure), the ratio of
    carryon's `value` to the best (lowest) of the peers', the target, and
    whether carryon meets it (a verdict or a truth)."""
    ours = results[Carryon]
    peers = [value(results[peer]) for peer in PEERS if peer in results and value(results[peer]) is not None]
    return ((figure,) + tuple(cell(results[program]) if program in results else None for program in PROGRAMS)
            + (ratio(value(ours), min(peers)) if peers and value(ours) is not None else "",
               target, met if met is None or isinstance(met, str) else yes_no(met)))


def start_ups(quick):
    starts = 2 if quick else 100
    programs = (Carryon, Floor, EntryFloor) + ((Portable, StaticFloor, StaticEntryFloor) if Portable.binary else ())
    return starts, start_up(starts, programs + PEERS)


def run(quick):
    return waiting_rows(quick) + byte_rows(quick) + key_rows(quick) + other_rows(quick)


def waiting_rows(quick):
    rows = []
    wait = 0.2 if quick else 2.0
    for place, results in waiting_cpu(wait).items():
        rows.append(compared(f"CPU waiting {wait:g} s at the {place}", results,
                             lambda r: f"{r[0] * 1000:.0f} ms, {r[1]} wake-ups",
                             "0 CPU, no wake-ups", results[Carryon] == (0, 0), value=lambda r: r[0]))
    return rows


# The most bytes per key of each edit before each tail, carryon's targets:
# an insert in the terminal's insert mode costs its glyph, and on each
# further row the glyph that crosses into it.
EDIT_TARGETS = {(40, "insert"): 1.1, (40, "delete"): 3, (200, "insert"): 13, (200, "delete"): 30}


def byte_rows(quick):
    def per_key(costs):
        return f"{costs:.2f}"

    rows = []
    keys = 5 if quick else 60
    result = end_of_line_bytes(keys)
    rows.append(compared(f"bytes per key at the end of a line ({keys} keys on its 2nd row)",
                         result, per_key, "1", result[Carryon] <= 1))
    keys = 3 if quick else 10
    for length, where in ((40, "a 40-character tail"), (200, "a 200-character tail over 3 rows")):
        for edit, what in (("insert", "typed in insert mode"), ("delete", "Delete")):
            most = EDIT_TARGETS[(length, edit)]
            result = edit_bytes(keys, length, edit)
            rows.append(compared(f"bytes per key, {what} before {where} ({keys} keys)", result, per_key,
                                 f"<= {most:g}", result[Carryon] <= most))
    keys = 6 if quick else 60
    result = wrapping_bytes(keys)
    rows.append(compared(f"bytes per key in a line that wraps ({keys} keys, half on its 1st row)",
                         result, lambda r: f"{r[0]:.2f} (max {r[1]})", value=lambda r: r[0]))
    return rows


def size_name(size):
    return f"{size[0]} x {size[1]}"


def key_rows(quick):
    """The echo's latency on 80 x 25, the program's own CPU per key there
    and on a large terminal, and its instructions per key on both."""
    small = (COLUMNS, ROWS)
    keys, rounds = (10, 1) if quick else (200, 5)
    latencies, work = echo_latency(keys, rounds, (small, LARGE))
    at = {size: {program: work[(program, size)] for program in PROGRAMS} for size in (small, LARGE)}
    rows = []
    for label, statistic in (("median", statistics.median), ("99th percentile", lambda v: percentile(v, 99))):
        echo = {program: latencies[(program, small)] for program in PROGRAMS}
        rows.append(compared(f"key to first byte of echo, {label} of {rounds} x {keys} keys (µs)",
                             echo, lambda v: f"{statistic(v) * 1e6:.0f}", "<= readline's",
                             no_worse(echo[Carryon], echo[Readline], statistic), value=statistic))
    for size in (small, LARGE):
        ours = at[size][Carryon]
        verdicts = {"libedit's": no_worse(ours, at[size][Libedit], statistics.median)}
        if size == LARGE:
            verdicts[f"1.1x its own on {size_name(small)}"] = no_worse(ours, at[small][Carryon], statistics.median,
                                                                         slack=1.1)
        met = all_of(*verdicts.values())
        if len(set(verdicts.values())) > 1:
            met = "; ".join(f"{verdict} ({what})" for what, verdict in verdicts.items())
        rows.append(compared(f"the program's own CPU per key on {size_name(size)}, median / 99th pct. (µs)",
                             at[size], lambda v: f"{statistics.median(v) * 1e6:.0f} / {percentile(v, 99) * 1e6:.0f}",
                             "median <= " + ", <= ".join(verdicts), met, value=statistics.median))
    rows.append(instruction_row(3 if quick else 100, small))
    keys = 5 if quick else 60
    calls = system_calls_per_key(keys)
    if calls:
        rows.append(compared(f"system calls per key at the answer line ({keys} keys, strace -c)", calls,
                             calls_cell, "<= 3: the wait, the read, the write",
                             sum(calls[Carryon].values()) <= 3, value=lambda c: sum(c.values())))
    return rows


def instruction_row(keys, small):
    counts = {size: instructions_per_key(keys, size) for size in (small, LARGE)}
    numbers = {program: [counts[size][program] for size in (small, LARGE)] for program in PROGRAMS}
    ours = numbers[Carryon]
    counted = all(isinstance(n, float) for n in ours)

    def cell(pair):
        if all(isinstance(n, float) for n in pair):
            return " / ".join(f"{n:,.0f}" for n in pair)
        return "n/a: " + next(n for n in pair if isinstance(n, str))
    return compared(f"user-space instructions per key (callgrind, {keys} keys), "
                    f"{size_name(small)} / {size_name(LARGE)}", numbers, cell,
                    f"{size_name(LARGE)} <= 1.1x {size_name(small)}",
                    yes_no(ours[1] <= 1.1 * ours[0]) if counted else "n/a",
                    value=lambda pair: pair[0] if isinstance(pair[0], float) else None)


def other_rows(quick):
    rows = []
    starts, game = (1, 1.6) if quick else (10, 3.0)
    costs = {answers: statistics.median(c) for answers, c in exit_cost(starts, game).items()}
    rows.append((f"exit after a {game:g} s game, answering / silent terminal, median of {starts} (ms)",
                 f"{costs[True] * 1000:.1f} / {costs[False] * 1000:.1f}", None, None, "",
                 "silent <= answering + 50 ms", yes_no(costs[False] <= costs[True] + 0.050)))
    items = 200 if quick else 10_000
    kept = long_session(items)
    rows.append((f"private memory at the announcement and after {items:,} answers, through pipes / "
                 "on a terminal (KiB)",
                 " / ".join(f"{start / 1024:.0f} -> {end / 1024:.0f}" for start, end in kept.values()),
                 None, None, "", "<= 256 KiB more",
                 yes_no(all(end - start <= 256 * 1024 for start, end in kept.values()))))
    count, seconds = (5, 0.3) if quick else (1000, 3.0)
    result = many_waiting(count, seconds)
    ours = result[Carryon]
    started = {r[0] for r in result.values()}
    held = f"{ours[0]:,}" if len(started) == 1 else " / ".join(f"{result[p][0]:,}" for p in PROGRAMS)
    rows.append(compared(f"{held} instances at the answer line: total CPU over {seconds:g} s",
                         result, lambda r: f"{r[1]:.2f} s, {r[2]} wake-ups",
                         "< 0.1 s", ours[1] < 0.1 and ours[0] == count, value=lambda r: r[1]))
    return rows


# Where the figures stand in the document that shows them: between these
# lines, which the benchmark keeps, everything is its own.
DOCS_BEGIN = "<!-- bench/carryon_bench.py writes what follows, up to the line that ends it -->"
DOCS_END = "<!-- end of what bench/carryon_bench.py writes -->"


def write_docs(path, figures):
    """Puts `figures` (markdown) between the markers of the document at
    `path`, in place of what stood there."""
    with open(path) as file:
        text = file.read()
    begin, end = text.find(DOCS_BEGIN), text.find(DOCS_END)
    if begin < 0 or end < begin:
        raise SessionError(f"{path} has no place for the figures: the lines {DOCS_BEGIN} and {DOCS_END}")
    text = text[:begin + len(DOCS_BEGIN)] + "\n\n" + figures.rstrip() + "\n\n" + text[end:]
    with open(path, "w") as file:
        file.write(text)


def report(rows, started_up, starts, seconds, conditions, aligned):
    """The tables as the benchmark prints them."""
    parts = [f"A run of {seconds:.0f} s on a machine with {conditions}:"] if not aligned else []
    if rows:
        parts.append(table(rows, aligned))
    parts.append(start_up_table(started_up, starts, aligned))
    if aligned:
        parts.append(f"machine: {conditions}")
    return "\n\n".join(parts)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quick", action="store_true",
                        help="a few seconds: only check that every step still works")
    parser.add_argument("--markdown", action="store_true",
                        help="print the figures as docs/benchmark.md shows them")
    parser.add_argument("--docs", metavar="PATH",
                        help="write the figures into the document at PATH (docs/benchmark.md)")
    parser.add_argument("--start-up", action="store_true",
                        help="only the start-up table")
    parser.add_argument("--portable", metavar="PATH",
                        help="the portable build of carryon too, in the start-up table")
    parser.add_argument("carryon", help="the built carryon executable")
    arguments = parser.parse_args()
    if arguments.quick and arguments.docs:
        parser.error("--docs takes the figures of a full run, not of --quick")
    for program, path in ((Carryon, arguments.carryon), (Portable, arguments.portable)):
        if path is None:
            continue
        program.binary = os.path.abspath(path)
        if not os.access(program.binary, os.X_OK):
            parser.error(f"{path} is not an executable")
    conditions = machine()  # the load average before the run
    started = time.monotonic()
    try:
        with tempfile.TemporaryDirectory(prefix="carryon-bench-") as folder:
            Libedit.build(folder)
            for floor in (Floor, EntryFloor) + ((StaticFloor, StaticEntryFloor) if Portable.binary else ()):
                floor.build(folder)
            rows = [] if arguments.start_up else run(arguments.quick)
            starts, started_up = start_ups(arguments.quick)
    except SessionError as error:
        print(f"carryon_bench: {error}", file=sys.stderr)
        return 1
    if arguments.quick:
        print("quick run: every step works; the figures below are not meaningful")
    seconds = time.monotonic() - started
    markdown = report(rows, started_up, starts, seconds, conditions, aligned=False)
    print(markdown if arguments.markdown else report(rows, started_up, starts, seconds, conditions, aligned=True))
    if arguments.docs:
        try:
            write_docs(arguments.docs, markdown)
        except (OSError, SessionError) as error:
            print(f"carryon_bench: {error}", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
