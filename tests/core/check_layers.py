#!/usr/bin/env python3
"""Fails on an #include or a CMake target link that runs up a layer. Usage: check_layers.py SRC_DIR

Layers from the ground up; a folder may include its own files and those of folders below
it, and its targets may link its own targets and those of folders below it. Within the
subsystems the order below is the allowed direction as well. A view may link another view's
library (its QML module embeds the other's pane) though it may not include its headers."""
import pathlib
import re
import sys

ORDER = [
    "core",
    "platform",
    "settings", "reporting", "audio", "diarization", "engines", "context", "models", "modes", "history",
    "dictation",
    "ui/kit", "htmlview", "ui/*",
    "app",
]
# Folders that depend on nothing of ours.
STANDALONE = {"loftdiarize"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
CMAKE_CALL = re.compile(r"\b(sayloft_library|add_library|add_executable|target_link_libraries)\s*\(([^)]*)\)")
LINK_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE"}
SAYLOFT_LIBRARY_KEYWORDS = {"DEPS", "SOURCES", "EXCLUDE"}


def folder_of(parts):
    if not parts:
        return None
    if parts[0] == "ui" and len(parts) > 1:
        return "ui/kit" if parts[1] == "kit" else "ui/*"
    return parts[0]


def rank(folder):
    return ORDER.index(folder) if folder in ORDER else None


def include_failures(root):
    failures = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in {".h", ".hpp", ".cpp", ".c", ".def"} or not path.is_file():
            continue
        rel = path.relative_to(root)
        own = folder_of(rel.parts[:-1])
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target_parts = pathlib.PurePosixPath(m.group(1)).parts
            target = folder_of(target_parts[:-1])
            if target is None or target == own:
                continue
            if (root / m.group(1)).exists() is False and target not in ORDER and target not in STANDALONE:
                continue  # a header of a dependency, not one of ours
            if own in STANDALONE:
                failures.append((rel, number, m.group(1), f"{own} depends on nothing of ours"))
            elif target in STANDALONE:
                continue
            elif rank(own) is None or rank(target) is None:
                failures.append((rel, number, m.group(1), f"unknown layer {own!r} or {target!r}"))
            elif rank(target) > rank(own) or (own == "ui/*" and target == "ui/*"
                                              and rel.parts[1] != target_parts[1]):
                failures.append((rel, number, m.group(1), f"{own} may not include {target}"))
    return failures


def cmake_calls(path):
    """(line, command, arguments) of the calls that define or link targets, comments dropped."""
    text = "\n".join(line.split("#", 1)[0] for line in path.read_text(errors="replace").splitlines())
    for m in CMAKE_CALL.finditer(text):
        yield text.count("\n", 0, m.start()) + 1, m.group(1), m.group(2).split()


def links_of(command, args):
    if command == "sayloft_library":
        deps, taking = [], False
        for arg in args[1:]:
            if arg in SAYLOFT_LIBRARY_KEYWORDS:
                taking = arg == "DEPS"
            elif taking:
                deps.append(arg)
        return deps
    if command == "target_link_libraries":
        return [arg for arg in args[1:] if arg not in LINK_KEYWORDS]
    return []


def link_failures(root):
    files = [(path.relative_to(root), path) for path in sorted(root.rglob("CMakeLists.txt"))]
    home = {}  # target -> folder of the CMakeLists.txt that defines it
    for rel, path in files:
        for _, command, args in cmake_calls(path):
            if command != "target_link_libraries" and args:
                home[args[0]] = folder_of(rel.parts[:-1])
    failures = []
    for rel, path in files:
        for number, command, args in cmake_calls(path):
            if not args:
                continue
            own = home.get(args[0], folder_of(rel.parts[:-1]))
            for dep in links_of(command, args):
                target = home.get(dep)
                if target is None or target == own:
                    continue  # a library from outside, or one of the folder's own
                why = None
                if own in STANDALONE:
                    why = f"{own} depends on nothing of ours"
                elif target in STANDALONE:
                    continue
                elif rank(own) is None or rank(target) is None:
                    why = f"unknown layer {own!r} or {target!r}"
                elif rank(target) > rank(own):
                    why = f"{own} may not link {target}"
                if why:
                    failures.append((rel, number, f"{args[0]} links {dep}", why))
    return failures


def main(src):
    root = pathlib.Path(src)
    includes = include_failures(root)
    links = link_failures(root)
    for rel, number, include, why in includes:
        print(f"{rel}:{number}: #include \"{include}\": {why}")
    for rel, number, link, why in links:
        print(f"{rel}:{number}: {link}: {why}")
    print(f"{len(includes)} includes and {len(links)} links run up a layer")
    return 1 if includes or links else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
