"""Drives the built carryon from outside, as a player and a terminal would.

Shared by the end-to-end tests (tests/e2e/) and the benchmark (bench/).
Python 3 standard library only; Linux (/proc, pseudo-terminals).

  texts         the texts the game writes, and an item for every letter
  timing        deadlines: every wait polls what it waits for
  screen_model  the screen as the player must see it, step by step
  emulator      enough of xterm to read a screen from a program's bytes
  procfs        a process's state, CPU time and children from /proc
  ptys          pseudo-terminals: open one at a size, read its master side
  tmux_run      carryon in a detached tmux session
  game          a game played through tmux, every screen checked
  pty_run       a program on a pty of the caller's own (or on pipes, files
                or /dev/null), its output collected and, if asked, its
                screen emulated: the one pty driver of tests and benchmark
  program       the carryon binary under test
  runner        the end-to-end suites' entry point

Run a suite by hand with this folder on the path:
    PYTHONPATH=tests python3 tests/e2e/test_game.py build/carryon
"""
