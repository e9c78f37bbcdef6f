#!/usr/bin/env python3
"""Checks that carryon's includes go only downward through its layers.

    console/ game/          the pure core: the screen model, the line
                            editor, the game (game/ may use console/)
    terminal/               pure too: keys from bytes, screens to bytes,
                            on console/ alone
    posix/                  the terminal edition, on all of those
    web/ win/               the other editions, on console/ and game/;
                            no edition includes another
    main.cpp                the terminal edition's start

The pure layers include no header of a platform (a C header with .h, such
as <unistd.h> or <windows.h>), and no file's includes lead back to it.
Prints each breach and exits 1 where there is one.
"""
import pathlib
import re
import sys

# What each directory of src/ may include from the others besides itself.
MAY_INCLUDE = {
    "console": set(),
    "game": {"console"},
    "terminal": {"console"},
    "posix": {"console", "game", "terminal"},
    "web": {"console", "game"},
    "win": {"console", "game"},
    "": {"console", "game", "posix"},  # main.cpp
}
PURE = {"console", "game", "terminal"}
LOCAL = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SYSTEM = re.compile(r'^\s*#\s*include\s+<([^>]+)>', re.M)


def layer_of(name):
    return name.split("/")[0] if "/" in name else ""


def breaches(src):
    found, graph = [], {}
    for path in sorted(src.rglob("*.[ch]pp")):
        name = path.relative_to(src).as_posix()
        layer = layer_of(name)
        text = path.read_text(encoding="utf-8")
        graph[name] = LOCAL.findall(text)
        for included in graph[name]:
            other = layer_of(included)
            if other != layer and other not in MAY_INCLUDE.get(layer, set()):
                found.append(f"{name}: includes {included}, of a layer above or beside {layer or 'src'}/")
        if layer in PURE:
            found += [f"{name}: includes <{h}>, a platform's header, in a pure layer"
                      for h in SYSTEM.findall(text) if h.endswith(".h")]
    return found + cycles(graph)


def cycles(graph):
    found, state = [], {}

    def visit(name, trail):
        state[name] = "open"
        for included in graph.get(name, []):
            if state.get(included) == "open":
                found.append("include cycle: " + " -> ".join(trail[trail.index(included):] + [included]))
            elif included in graph and included not in state:
                visit(included, trail + [included])
        state[name] = "done"

    for name in graph:
        if name not in state:
            visit(name, [name])
    return found


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parents[2] / "src")
    found = breaches(src)
    for line in found:
        print(line)
    print(f"layers: {len(found)} breaches in {src}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
