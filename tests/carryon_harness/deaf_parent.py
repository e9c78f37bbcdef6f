"""Runs a command as the child of a session leader that ignores SIGHUP and
does not pass it on (as some launchers and shells do): when the terminal
hangs up, the kernel's SIGHUP goes to this parent alone, and the child meets
the hang-up only as failing reads and writes. The exit status is the
child's as a shell reports it (128+n for a signal).

usage: deaf_parent.py command [arguments]
"""

import os
import signal
import sys


def main():
    pid = os.fork()
    if pid == 0:
        os.execv(sys.argv[1], sys.argv[1:])
    signal.signal(signal.SIGHUP, signal.SIG_IGN)
    _, status = os.waitpid(pid, 0)
    code = os.waitstatus_to_exitcode(status)
    sys.exit(128 - code if code < 0 else code)


if __name__ == "__main__":
    main()
