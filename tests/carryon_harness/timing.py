"""Every wait has a deadline and polls what it waits for; nothing relies on
a fixed sleep alone."""

import time

DEADLINE = 5.0  # seconds; generous, for a loaded machine under ctest -j
POLL = 0.02


def deadline_loop(timeout=DEADLINE):
    """Yields until the deadline passes, pausing briefly between rounds."""
    end = time.monotonic() + timeout
    while True:
        yield
        if time.monotonic() >= end:
            return
        time.sleep(POLL)
