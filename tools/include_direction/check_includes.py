#!/usr/bin/env python3
"""Checks that the #include lines of the platform layers and of the capture, imaging and OCR libraries go
one way.

    check_includes.py [ROOT]      ROOT: the source tree (default: two folders above this script)

Every quoted include of a library file (tests/ folders excepted, except under platform/) is resolved as the compiler finds it: first
beside the including file, then among the tree's files whose path ends with the name, which may carry
folders ("preview/PreviewEngine.h"), the one nearest to the including file first (a library's own include
root comes first on its include path). An include that names a file under a folder its rule forbids is
printed as "path:line: #include "..." -> target: reason" and the check fails (exit 1). Includes of files
outside the tree (system, Qt, OpenCV) are not checked. A rule pattern that no longer matches any file fails
the check too, so a renamed folder cannot switch a rule off unnoticed.
"""
import os
import re
import sys

# Patterns: "dir/" is everything below dir; "dir/*" is the files directly in dir; a leading "!" takes the
# files it matches out of the list's other patterns.
CAPTURE, IMAGING, OCR = "orvane/capture", "orvane/imaging", "orvane/ocr"
SOURCE = f"{CAPTURE}/source"
PROGRAMS = ["orvane/app/", "tessivo/", "pennalo/", "dranmoor/"]
# Folders whose tests/ are checked too: the platform's tests build without anything above it.
TESTS_CHECKED = ["platform/"]


def under(base, *folders):
    """Patterns of folders of base; "*" stands for the files directly in base."""
    return [f"{base}/*" if folder == "*" else f"{base}/{folder}/" for folder in folders]


# (files the rule covers, files they may not include, why)
RULES = [
    # the platform layers: the ground floor of every program
    (["platform/"], ["orvane/", "tessivo/", "pennalo/", "dranmoor/"],
     "the platform layers sit below every program and include nothing of them"),
    # Orvane's message numbers: below capture, OCR and the program, which all include them
    (["orvane/messages/"], ["orvane/", "!orvane/messages/", "platform/", "tessivo/", "pennalo/", "dranmoor/"],
     "the message numbers include nothing of the tree"),
    # capture: common/ <- source/ <- preview/; common/ <- record/; the controller above all three
    (under(CAPTURE, "common"), under(CAPTURE, "source", "preview", "record", "*", "qt"),
     "common/ holds what the roads share and includes none of them"),
    (under(CAPTURE, "source"), under(CAPTURE, "preview", "record", "*", "qt"),
     "sources hand frames over through common/ and never see the preview, the recording or the controller"),
    # source/: the interface at the top of the folder, the sources by kind below it; the kinds never include
    # each other, and the frame decoder (which the USB camera's still pictures use too) sees no source
    (under(SOURCE, "*"), under(SOURCE, "usb", "network", "decode"),
     "the source interface includes none of the sources built on it"),
    (under(SOURCE, "usb"), under(SOURCE, "network"), "the USB camera never includes the network sources"),
    (under(SOURCE, "network"), under(SOURCE, "usb"), "the network sources never include the USB camera"),
    (under(SOURCE, "decode"), under(SOURCE, "usb", "network", "*"), "the frame decoder sees frames, not sources"),
    (under(CAPTURE, "preview"), under(CAPTURE, "record", "*", "qt"),
     "the preview never includes the recording (it serves it through common/) or the controller"),
    (under(CAPTURE, "preview"), under(SOURCE, "usb", "network", "*"),
     "the preview decodes the frames it is handed (source/decode/) and never sees a source"),
    (under(CAPTURE, "record"), under(CAPTURE, "source", "preview", "*", "qt"),
     "the recording takes its pictures through common/ and never sees sources, preview or controller"),
    (under(CAPTURE, "*"), under(CAPTURE, "qt"), "the Qt-free capture core never includes its Qt side"),
    (under(CAPTURE, "qt"), under(CAPTURE, "*"),
     "the Qt side of capture never includes the controller or device selection"),
    (under(CAPTURE, "qt/source"), under(CAPTURE, "preview", "record", "qt/preview", "qt/record"),
     "qt/source/ follows source/: no preview, no recording"),
    (under(CAPTURE, "qt/preview"), under(CAPTURE, "record", "qt/record"),
     "qt/preview/ follows preview/: no recording"),
    (under(CAPTURE, "qt/record"), under(CAPTURE, "source", "preview", "qt/source", "qt/preview"),
     "qt/record/ follows record/: no sources, no preview"),
    (under(CAPTURE, "qt/render"), under(CAPTURE, "source", "preview", "record", "qt/source", "qt/record"),
     "qt/render/ draws frames it is handed: no sources, no preview engine, no recording"),
    ([f"{CAPTURE}/"], [f"{OCR}/"] + PROGRAMS, "the capture layer sits below the program and beside OCR"),
    # imaging: the bottom library of the capture program
    ([f"{IMAGING}/", f"!{IMAGING}/qt/"], [f"{CAPTURE}/", f"{OCR}/", f"{IMAGING}/qt/"] + PROGRAMS,
     "document imaging is Qt-free and below capture, OCR and the program"),
    (under(IMAGING, "qt"), [f"{CAPTURE}/", f"{OCR}/"] + PROGRAMS,
     "the Qt side of imaging stays below capture, OCR and the program"),
    (under(IMAGING, "*"), [f"{IMAGING}/", f"!{IMAGING}/*"],
     "the helpers at the top of imaging/ are shared by every folder and include none of them"),
    (under(IMAGING, "frame", "geometry", "enhance", "files", "barcode"), under(IMAGING, "print", "save"),
     "the imaging tools never include the save and print roads built on them"),
    (under(IMAGING, "print"), under(IMAGING, "save"), "printing and saving are separate roads"),
    (under(IMAGING, "save"), under(IMAGING, "print"), "printing and saving are separate roads"),
    # OCR: matrix <- normalize | features | distance <- classify <- page <- job <- qt
    ([f"{OCR}/"], [f"{CAPTURE}/", f"{IMAGING}/"] + PROGRAMS,
     "the recogniser depends on neither capture, imaging nor the program"),
    (under(OCR, "matrix"), under(OCR, "normalize", "features", "distance", "classify", "page"),
     "the matrix record is the bottom of the recogniser"),
    (under(OCR, "normalize"), under(OCR, "features", "distance", "classify", "page"),
     "a normaliser sees only matrices"),
    (under(OCR, "features"), under(OCR, "normalize", "distance", "classify", "page"),
     "a feature extractor sees only matrices"),
    (under(OCR, "distance"), under(OCR, "normalize", "features", "classify", "page"),
     "a distance measure sees only matrices"),
    (under(OCR, "classify"), under(OCR, "page"), "the classifiers never include the page recognisers"),
    # the OCR job (worker and Word layer) above the recogniser, its dialog above the job
    (under(OCR, "matrix", "normalize", "features", "distance", "classify", "page"), under(OCR, "job", "qt"),
     "the recogniser never includes the job or the dialog built on it"),
    (under(OCR, "job"), under(OCR, "qt"), "the OCR job is Qt-free and never includes its dialog"),
]

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
SKIP_DIRS = {"tests"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def matches(pattern, path):
    if pattern.endswith("/*"):
        return os.path.dirname(path) == pattern[:-2]
    return path.startswith(pattern)


def matches_any(patterns, path):
    if any(matches(p[1:], path) for p in patterns if p.startswith("!")):
        return False
    return any(matches(p, path) for p in patterns if not p.startswith("!"))


def tree_files(root):
    """Every source file of the tree, as a path relative to root with '/' separators."""
    found = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d != ".git" and not d.startswith("build"))
        rel = os.path.relpath(folder, root)
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                found.append(name if rel == "." else f"{rel}/{name}".replace(os.sep, "/"))
    return found


def resolve(including, name, files, by_name):
    """The tree file an include names, or None for a file outside the tree."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including), name)).replace(os.sep, "/")
    if beside in files:
        return beside
    if name.startswith("."):
        return None
    tail = "/" + name
    candidates = [f for f in by_name.get(os.path.basename(name), []) if ("/" + f).endswith(tail)]
    if not candidates:
        return None
    # the including library's own root comes first on its include path: prefer the nearest candidate
    return max(candidates, key=lambda f: (len(os.path.commonpath([f, including])), f))


def checked(path):
    parts = path.split("/")
    return not any(p in SKIP_DIRS for p in parts[:-1]) or any(path.startswith(f) for f in TESTS_CHECKED)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..")
    files_list = tree_files(root)
    files = set(files_list)
    by_name = {}
    for f in files_list:
        by_name.setdefault(os.path.basename(f), []).append(f)

    failures = []
    for sources, denied, _ in RULES:
        for pattern in sources + denied:
            bare = pattern.lstrip("!")
            if not any(matches(bare, f) for f in files_list):
                failures.append(f"{bare} matches no file (folder renamed or moved?): update RULES")
    covered = [0] * len(RULES)
    includes = 0
    for path in files_list:
        if not checked(path):
            continue
        rules = [i for i, (sources, _, _) in enumerate(RULES) if matches_any(sources, path)]
        if not rules:
            continue
        for i in rules:
            covered[i] += 1
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as handle:
            for number, line in enumerate(handle, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                includes += 1
                target = resolve(path, m.group(1), files, by_name)
                if target is None:
                    continue
                for i in rules:
                    _, denied, why = RULES[i]
                    if matches_any(denied, target):
                        failures.append(f'{path}:{number}: #include "{m.group(1)}" -> {target}: {why}')
                        break

    for i, count in enumerate(covered):
        if count == 0:
            failures.append(f"{RULES[i][0]} cover no library file: update RULES")
    for failure in failures:
        print(failure)
    if failures:
        print(f"include directions: {len(failures)} wrong", file=sys.stderr)
        return 1
    print(f"include directions: {includes} includes checked, all one way")
    return 0


if __name__ == "__main__":
    sys.exit(main())
