"""The entry point of every end-to-end suite: its first argument is the
carryon binary, the rest goes to unittest."""

import atexit
import os
import shutil
import signal
import sys
import unittest

from carryon_harness import program
from carryon_harness.tmux_run import TmuxRun


def main():
    # A test run stopped from outside (a ctest time-out) still kills its
    # tmux servers.
    atexit.register(TmuxRun.close_all)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    if len(sys.argv) < 2:
        sys.exit(f"usage: {sys.argv[0]} path/to/carryon [unittest arguments]")
    program.path = os.path.abspath(sys.argv[1])
    if not shutil.which("tmux"):
        sys.exit("tmux is needed for these tests (scripts/run-tests installs it)")
    unittest.main(argv=[sys.argv[0], *sys.argv[2:]], verbosity=2)
