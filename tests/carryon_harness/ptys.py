"""Pseudo-terminals: one opened at a size, and its master side read."""

import errno
import fcntl
import os
import struct
import termios


def set_size(fd, rows, columns):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))


def open_pty(rows, columns):
    """(master, slave) of a new pseudo-terminal of `rows` x `columns`."""
    master, slave = os.openpty()
    set_size(slave, rows, columns)
    return master, slave


def read_master(fd):
    """What is there to read (the caller knows it is ready); b"" once the
    other side is gone, which Linux reports on a pty's master as EIO."""
    try:
        return os.read(fd, 65536)
    except OSError as error:
        if error.errno != errno.EIO:
            raise
        return b""
