#!/usr/bin/env python3
"""Appends message definitions to files of a copy of the tree and runs the message number check on it: each
definition outside its program's header, each name defined twice and each number under two names must fail
the check with its file and line named; uses of the numbers and the two programs' own numbers must pass.

    check_messages_test.py SOURCE_ROOT
"""
import os
import sys
import unittest

import planted_tree

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_messages.py")
ORVANE = "orvane/messages/OrvaneMessages.h"

# (file the line is planted into, the line, why it is wrong)
WRONG = [
    ("orvane/capture/qt/render/DrawVideo.h", "inline constexpr uint32_t WM_RENDERER_FRAME = 1124;",
     "a number defined beside its user"),
    ("orvane/ocr/job/OcrJobWorker.h", "#define WM_OCR_PROGRESS 1224", "a macro outside the header"),
    ("tessivo/app/TmainForm.h", "enum { WM_READER_DONE = 1128 };", "an enumerator outside the header"),
    ("orvane/capture/preview/PreviewState.h", "#define WM_PREVIEW_PAINT (WM_USER + 140)", "a macro on WM_USER"),
    ("orvane/capture/tests/UsbCameraTest.cpp", "constexpr uint32_t WM_TEST = 1125;", "a test's own number"),
    (ORVANE, "inline constexpr uint32_t WM_RENDERER_FRAME = 1124;", "a second name for 1124"),
    (ORVANE, "enum : uint32_t { WM_RENDERER_FRAME = 0x464 };", "a second name for 1124 in hex"),
    (ORVANE, "inline constexpr uint32_t WM_OCR_PROGRESS = 1224;", "a name defined twice"),
    ("tessivo/core/TessivoMessages.h", "inline constexpr uint32_t WM_CARD_DONE = 1127;", "a second name for 1127"),
]

# Lines that define no number of their own and must pass.
RIGHT = [
    ("orvane/capture/source/usb/SnapshotButton.cpp", "// WM_SNAPSHOT_REQUEST = 1125 reaches the main window"),
    ("orvane/app/main/COrvaneDlg.cpp", "static_assert(WM_SNAPSHOT_REQUEST == 1125);"),
    (ORVANE, "inline constexpr intptr_t kReplyFree = 51;"),
    ("orvane/capture/tests/UsbCameraTest.cpp", "const bool snapshot = message == WM_SNAPSHOT_REQUEST;"),
]


def run_check(root):
    return planted_tree.run_check(CHECK, root)


def run_planted(root, relpath, line):
    """Runs the check with line appended to the file, after every definition the file has; the file is
    restored afterwards. Returns the exit code, the output and the planted line's number."""
    number = 0

    def plant(text):
        nonlocal number
        text = text if text.endswith("\n") else text + "\n"
        number = text.count("\n") + 1
        return f"{text}{line}\n"
    return (*planted_tree.run_planted(CHECK, root, relpath, plant), number)


class PlantedMessages(planted_tree.TreeCopyTest):
    def test_copy_of_the_tree_passes(self):
        code, output = run_check(self.root)
        self.assertEqual(code, 0, output)

    def test_wrong_definition_fails_naming_its_line(self):
        for relpath, line, why in WRONG:
            with self.subTest(why, file=relpath, line=line):
                code, output, number = run_planted(self.root, relpath, line)
                self.assertEqual(code, 1, output)
                self.assertIn(f"{relpath}:{number}: ", output)
                self.assertEqual(sum(1 for text in output.splitlines() if text.startswith(f"{relpath}:")), 1,
                                 output)

    def test_uses_of_the_numbers_pass(self):
        for relpath, line in RIGHT:
            with self.subTest(file=relpath, line=line):
                code, output, _ = run_planted(self.root, relpath, line)
                self.assertEqual(code, 0, output)

    def test_moved_header_fails(self):
        header = os.path.join(self.root, ORVANE)
        os.rename(header, header + ".moved")
        try:
            code, output = run_check(self.root)
        finally:
            os.rename(header + ".moved", header)
        self.assertEqual(code, 1, output)
        self.assertIn(f"{ORVANE} is missing", output)


if __name__ == "__main__":
    planted_tree.TreeCopyTest.source_root = sys.argv.pop(1)
    unittest.main()
