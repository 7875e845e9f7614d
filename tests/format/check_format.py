#!/usr/bin/env python3
"""Fails on a C++ file that clang-format would change. Usage: check_format.py CLANG_FORMAT DIR...

Every .h/.hpp/.c/.cpp under the folders is checked against the .clang-format found above it;
folders named format-fixture (this checker's own drifted sample) are skipped unless named."""
import pathlib
import re
import subprocess
import sys

SUFFIXES = {".h", ".hpp", ".c", ".cpp"}
FIXTURE = "format-fixture"
ERROR = re.compile(r"^(.+?):\d+:\d+: error: ")


def sources(folder):
    root = pathlib.Path(folder)
    for path in sorted(root.rglob("*")):
        if path.suffix in SUFFIXES and path.is_file() and FIXTURE not in path.relative_to(root).parts:
            yield path


def main(clang_format, folders):
    paths = [str(path) for folder in folders for path in sources(folder)]
    first = {}  # file -> its first complaint
    for start in range(0, len(paths), 200):
        run = subprocess.run([clang_format, "--dry-run", "-Werror", "--style=file", *paths[start:start + 200]],
                             capture_output=True, text=True)
        for line in run.stderr.splitlines():
            m = ERROR.match(line)
            if m and m.group(1) not in first:
                first[m.group(1)] = line
        if run.returncode != 0 and not first:
            print(run.stderr.strip())
            return 1
    for line in first.values():
        print(line)
    print(f"{len(first)} files are not formatted")
    return 1 if first else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:]))
