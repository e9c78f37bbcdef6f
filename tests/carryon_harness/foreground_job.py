"""Runs a command as a job-control shell runs a foreground job: in a process
group of its own that owns the terminal, its parent outside that group. The
exit status is the job's as a shell reports it (128+n for a signal). A stop
of the job is not acted on: it stays stopped until a SIGCONT from outside.

usage: foreground_job.py command [arguments]
"""

import os
import signal
import sys


def main():
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)  # to take the terminal back
    pid = os.fork()
    if pid == 0:
        os.setpgid(0, 0)
        os.tcsetpgrp(0, os.getpgrp())
        signal.signal(signal.SIGTTOU, signal.SIG_DFL)
        os.execv(sys.argv[1], sys.argv[1:])
    try:
        os.setpgid(pid, pid)
    except OSError:
        pass  # the child has done it, or has already exec'd
    _, status = os.waitpid(pid, 0)
    os.tcsetpgrp(0, os.getpgrp())
    code = os.waitstatus_to_exitcode(status)
    sys.exit(128 - code if code < 0 else code)


if __name__ == "__main__":
    main()
