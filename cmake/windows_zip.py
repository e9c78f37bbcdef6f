#!/usr/bin/env python3
"""Writes the Windows release: a zip of the given files and, beside it,
ZIP.sha256 in sha256sum's form.

    windows_zip.py ZIP CHANGELOG SOURCE=NAME ...

Each SOURCE goes in as NAME, in the order given; a NAME ending in .txt is
written with Windows line ends. The zip is a function of the files' bytes
alone: every member has the time of SOURCE_DATE_EPOCH, or else of the
newest entry of the Debian changelog CHANGELOG (the release's date), and
the same MS-DOS attributes, whoever built it where."""

import email.utils
import hashlib
import os
import sys
import time
import zipfile


def release_time(changelog):
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if epoch:
        return int(epoch)
    with open(changelog, encoding="utf-8") as f:
        for line in f:
            if line.startswith(" -- "):
                return int(email.utils.parsedate_to_datetime(line.split("  ")[-1]).timestamp())
    sys.exit(f"{changelog}: no entry with a date")


def member(name, stamp):
    info = zipfile.ZipInfo(name, date_time=time.gmtime(max(stamp, 315532800))[:6])
    info.create_system = 0  # MS-DOS: no Unix owner or modes
    info.external_attr = 0
    info.compress_type = zipfile.ZIP_DEFLATED
    return info


def main():
    output, changelog, *files = sys.argv[1:]
    stamp = release_time(changelog)
    temporary = output + ".part"
    with zipfile.ZipFile(temporary, "w") as archive:
        for pair in files:
            source, name = pair.split("=", 1)
            with open(source, "rb") as f:
                data = f.read()
            if name.endswith(".txt"):
                data = data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
            archive.writestr(member(name, stamp), data, compresslevel=9)
    os.replace(temporary, output)
    with open(output, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    with open(output + ".sha256", "w", encoding="ascii") as f:
        f.write(f"{digest}  {os.path.basename(output)}\n")


if __name__ == "__main__":
    main()
