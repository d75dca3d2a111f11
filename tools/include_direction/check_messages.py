#!/usr/bin/env python3
"""Checks that every window message number has one home: each program's message header.

    check_messages.py [ROOT]      ROOT: the source tree (default: two folders above this script)

A message constant is a name starting with WM_ given a number ("inline constexpr uint32_t WM_X = 1124;", an
enumerator "WM_X = 1124," or "#define WM_X 1124", the number also as "WM_USER + 100" or in hex). It may be defined only in the message header of its
program (HEADERS), once; within one header a number may carry only one name, except
the numbers SHARED lists. Each fault is printed as "path:line: ..." and the check fails (exit 1).
"""
import os
import re
import sys

# The message header of each program.
HEADERS = ["orvane/messages/OrvaneMessages.h", "tessivo/core/TessivoMessages.h"]
# Numbers that carry two names in one program: the windows they reach never meet.
SHARED = {
    ("orvane/messages/OrvaneMessages.h", 1224): "the preview's WM_PREVIEW_WATERMARK, the OCR job's WM_OCR_PROGRESS",
}

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
VALUE = r"\(?\s*(WM_USER\s*\+\s*)?(0[xX][0-9a-fA-F]+|\d+)"
DEFINITIONS = [re.compile(r"^\s*#\s*define\s+(WM_\w+)\s+" + VALUE), re.compile(r"\b(WM_\w+)\s*=\s*" + VALUE)]


def parse(line):
    """The (name, number) pairs a line of code defines (comments left out)."""
    code = line.split("//")[0]
    found = []
    for pattern in DEFINITIONS:
        for m in pattern.finditer(code):
            digits = m.group(3)
            number = int(digits, 16) if digits[:2].lower() == "0x" else int(digits)
            found.append((m.group(1), number + (1024 if m.group(2) else 0)))
        if found:
            break
    return found


def definitions(root):
    """(path, line, name, number) of every message constant of the tree."""
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d != ".git" and not d.startswith("build"))
        for file in sorted(files):
            if not file.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.relpath(os.path.join(folder, file), root).replace(os.sep, "/")
            with open(os.path.join(folder, file), encoding="utf-8", errors="replace") as handle:
                for line_number, line in enumerate(handle, 1):
                    for name, number in parse(line):
                        yield path, line_number, name, number


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..")
    failures = []
    names = {}
    numbers = {}
    count = 0
    for path, line, name, number in definitions(root):
        count += 1
        if path not in HEADERS:
            failures.append(f"{path}:{line}: {name} = {number}: message numbers live in their program's "
                            f"header ({', '.join(HEADERS)})")
            continue
        if name in names:
            failures.append(f"{path}:{line}: {name} is defined again (first at {names[name]})")
        names.setdefault(name, f"{path}:{line}")
        first = numbers.setdefault((path, number), (name, line))
        if first[0] != name and (path, number) not in SHARED:
            failures.append(f"{path}:{line}: {name} = {number} is also {first[0]} (line {first[1]})")
    for header in HEADERS:
        if not os.path.isfile(os.path.join(root, header)):
            failures.append(f"{header} is missing (moved or renamed?): update HEADERS")
    for failure in failures:
        print(failure)
    if failures:
        print(f"message numbers: {len(failures)} wrong", file=sys.stderr)
        return 1
    print(f"message numbers: {count} definitions, each in its program's header")
    return 0


if __name__ == "__main__":
    sys.exit(main())
