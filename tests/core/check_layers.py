#!/usr/bin/env python3
"""Fails on an #include that runs up a layer. Usage: check_layers.py SRC_DIR

Layers from the ground up; a folder may include its own files and those of folders below
it. Within the subsystems the order below is the allowed direction as well."""
import pathlib
import re
import sys

ORDER = [
    "core",
    "platform",
    "settings", "audio", "diarization", "engines", "context", "models", "modes", "history",
    "dictation",
    "ui/kit", "htmlview", "ui/*",
    "app",
]
# Folders that depend on nothing of ours.
STANDALONE = {"loftdiarize"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(parts):
    if not parts:
        return None
    if parts[0] == "ui" and len(parts) > 1:
        return "ui/kit" if parts[1] == "kit" else "ui/*"
    return parts[0]


def rank(folder):
    return ORDER.index(folder) if folder in ORDER else None


def main(src):
    root = pathlib.Path(src)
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
    for rel, number, include, why in failures:
        print(f"{rel}:{number}: #include \"{include}\": {why}")
    print(f"{len(failures)} includes run up a layer")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
