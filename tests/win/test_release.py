"""The Windows release, carryon-VERSION-windows-x86_64.zip, as a player
downloads it.

    tests/win/test_release.py contents|reproducible ZIP VERSION SOURCE carryon.exe typist.exe wine-run

contents: the zip holds carryon.exe (the build's) and the README as
README.txt with Windows line ends, and nothing else; ZIP.sha256 is its
SHA-256 in sha256sum's form; the program's version resource and icon read
back as Windows reads them (under wine).
reproducible: the release built from copies of the sources in two other
folders, side by side, is the same bytes as ZIP.
"""

import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

CHECK = ZIP = VERSION = SOURCE = GAME = TYPIST = WINE = None


class Contents(unittest.TestCase):
    def test_the_zip_holds_the_program_and_the_readme(self):
        with zipfile.ZipFile(ZIP) as archive:
            self.assertEqual(archive.namelist(), ["carryon.exe", "README.txt"])
            with open(GAME, "rb") as f:
                self.assertEqual(archive.read("carryon.exe"), f.read())
            readme = archive.read("README.txt")
            self.assertNotIn(b"\n", readme.replace(b"\r\n", b""))  # every line end is CR LF
            with open(os.path.join(SOURCE, "README.md"), "rb") as f:
                self.assertEqual(readme.replace(b"\r\n", b"\n"), f.read())

    def test_the_sha256_file_names_the_zip(self):
        with open(ZIP, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        with open(ZIP + ".sha256") as f:
            self.assertEqual(f.read(), f"{digest}  {os.path.basename(ZIP)}\n")

    def test_windows_reads_the_version_and_the_icon(self):
        result = subprocess.run([WINE, TYPIST, "resources", GAME], capture_output=True, text=True,
                                timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.strip(), f"version {VERSION} product carryon icons 1")


def copy_source(to):
    shutil.copytree(SOURCE, to, ignore=shutil.ignore_patterns("build*", "node_modules", ".git"))


def build(source, tree):
    """Configures and builds the release of `source` in `tree`; the log is tree.log."""
    cmake = os.environ.get("CMAKE", "cmake")
    log = open(tree + ".log", "w")
    settings = [f"-DCMAKE_TOOLCHAIN_FILE={source}/cmake/mingw-w64-x86_64.cmake", "-DCMAKE_BUILD_TYPE=MinSizeRel",
                "-DCARRYON_WARNINGS_AS_ERRORS=ON", "-DCARRYON_TESTS=OFF"]
    script = '"$0" -S "$1" -B "$2" "${@:3}" && exec "$0" --build "$2" -j 2 --target carryon_release'
    return subprocess.Popen(["bash", "-c", script, cmake, source, tree, *settings],
                            stdout=log, stderr=subprocess.STDOUT)


class Reproducible(unittest.TestCase):
    def test_two_builds_in_other_folders_give_the_same_zip(self):
        work = tempfile.mkdtemp(prefix="carryon-release-")
        self.addCleanup(shutil.rmtree, work, True)
        sources = [os.path.join(work, "one", "carryon"), os.path.join(work, "another", "folder", "src")]
        trees = [os.path.join(sources[0], "build"), os.path.join(work, "another", "build-elsewhere")]
        builds = []
        for source, tree in zip(sources, trees):
            copy_source(source)
            builds.append(build(source, tree))
        for tree, process in zip(trees, builds):
            if process.wait(timeout=500) != 0:
                with open(tree + ".log") as f:
                    self.fail(f"building in {tree} failed:\n" + f.read()[-3000:])
        name = os.path.basename(ZIP)
        for tree in trees:
            for suffix in ("", ".sha256"):
                with open(os.path.join(tree, name + suffix), "rb") as built, open(ZIP + suffix, "rb") as ours:
                    self.assertEqual(built.read(), ours.read(), f"{tree}/{name}{suffix} differs from {ZIP}{suffix}")


def main():
    global CHECK, ZIP, VERSION, SOURCE, GAME, TYPIST, WINE
    if len(sys.argv) < 8:
        sys.exit(__doc__)
    CHECK, ZIP, VERSION, SOURCE, GAME, TYPIST, WINE = sys.argv[1:8]
    suite = {"contents": Contents, "reproducible": Reproducible}[CHECK]
    result = unittest.TextTestRunner(verbosity=2).run(unittest.defaultTestLoader.loadTestsFromTestCase(suite))
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
