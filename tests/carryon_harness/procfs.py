"""What /proc tells about a process: its state, its CPU time and wake-ups,
its children. Linux only."""

import os

TICKS_PER_SECOND = os.sysconf("SC_CLK_TCK")


def read(pid, name):
    with open(f"/proc/{pid}/{name}") as file:
        return file.read()


def stat_fields(pid):
    """The fields of /proc/pid/stat from the third (the state) on: the
    command name before them is in parentheses and may hold anything."""
    return read(pid, "stat").rsplit(")", 1)[1].split()


def process_state(pid):
    """The state letter of /proc/pid/stat (R, S, T, Z ...), or None once gone."""
    try:
        return stat_fields(pid)[0]
    except OSError:
        return None


def status(pid):
    """The numeric fields of /proc/pid/status, e.g. {"VmRSS": 3096, ...}."""
    values = {}
    for line in read(pid, "status").splitlines():
        key, _, value = line.partition(":")
        if value.split() and value.split()[0].isdigit():
            values[key] = int(value.split()[0])
    return values


def run_time(pid):
    """Seconds on a CPU so far, to the nanosecond (/proc/pid/schedstat)."""
    return int(read(pid, "schedstat").split()[0]) / 1e9


def cpu(pid):
    """(CPU seconds from utime + stime, wake-ups so far): the wake-ups are
    the context switches, since CPU time counts only whole ticks."""
    fields = stat_fields(pid)
    ticks = int(fields[11]) + int(fields[12])  # fields 14 and 15
    values = status(pid)
    wakeups = values["voluntary_ctxt_switches"] + values["nonvoluntary_ctxt_switches"]
    return ticks / TICKS_PER_SECOND, wakeups


def find_descendant(root, executable):
    """The pid of the first process below `root` running `executable`."""
    todo = [root]
    while todo:
        pid = todo.pop()
        try:
            if os.path.realpath(f"/proc/{pid}/exe") == os.path.realpath(executable):
                return pid
            with open(f"/proc/{pid}/task/{pid}/children") as f:
                todo += [int(child) for child in f.read().split()]
        except OSError:
            continue
    return None


# The number of write() in /proc/pid/syscall, by machine.
_WRITE = {"x86_64": 1, "aarch64": 64, "riscv64": 64, "i686": 4, "armv7l": 4}


def blocked_in_write(pid, fd):
    """Whether the process sits in a write() to `fd` (/proc/pid/syscall)."""
    try:
        fields = read(pid, "syscall").split()
    except OSError:
        return False
    number = _WRITE.get(os.uname().machine)
    return len(fields) > 1 and fields[0] == str(number) and int(fields[1], 16) == fd
