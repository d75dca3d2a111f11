#!/usr/bin/env python3
"""Plants includes into a copy of the tree and runs the include direction check on it: each wrong include
must fail the check with its file and line named; includes that go the right way must pass.

    check_includes_test.py SOURCE_ROOT
"""
import os
import sys
import unittest

import planted_tree

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_includes.py")

# (file the include is planted into, the include, why it is wrong)
WRONG = [
    ("orvane/capture/source/usb/USBCamra.h", "preview/PreviewEngine.h", "source includes the preview"),
    ("orvane/capture/source/VideoBaseClass.cpp", "../record/RecordGraph.h", "source includes the recording"),
    ("orvane/capture/source/usb/DeviceLookup.cpp", "VideoController.h", "source includes the controller"),
    ("orvane/capture/preview/PreviewState.cpp", "DeviceSelection.h", "preview includes device selection"),
    ("orvane/capture/preview/ShowVideoPro.h", "record/RecordGraph.h", "preview includes the recording"),
    ("orvane/capture/record/RecordGraph.cpp", "VideoController.h", "recording includes the controller"),
    ("orvane/capture/record/PushPinVideo.h", "preview/PreviewState.h", "recording includes the preview"),
    ("orvane/capture/common/FrameSlot.h", "source/VideoBaseClass.h", "common includes a source"),
    ("orvane/capture/source/usb/USBCamra.h", "source/network/TcpRemoteData.h", "USB includes a network source"),
    ("orvane/capture/source/network/TcpRemoteData.cpp", "source/usb/DeviceLookup.h", "network includes USB"),
    ("orvane/capture/source/network/CHDStreamerData.h", "../usb/StillPin.h", "network includes USB by a relative path"),
    ("orvane/capture/source/VideoBaseClass.h", "source/usb/StillPin.h", "the source interface includes a kind"),
    ("orvane/capture/source/decode/DecoderEngine.cpp", "source/usb/SampleGrabberCB.h", "decoder includes USB"),
    ("orvane/capture/source/decode/Yuy2Conversion.h", "source/VideoBaseClass.h", "decoder includes the interface"),
    ("orvane/capture/preview/PreviewEngine.cpp", "source/network/GrabData.h", "preview includes a source"),
    ("orvane/capture/VideoController.cpp", "preview/PreviewWidget.h", "capture core includes its Qt side"),
    ("orvane/capture/qt/preview/PreviewWidget.cpp", "VideoController.h", "Qt preview includes controller"),
    ("orvane/capture/preview/PreviewEngine.cpp", "PlantedMainWindow.h", "capture includes the program"),
    ("orvane/imaging/geometry/DeskewCrop.cpp", "preview/BGR24Data.h", "imaging includes capture"),
    ("orvane/imaging/files/ImageFiles.cpp", "save/ImageSaver.h", "an imaging tool includes the save road"),
    ("orvane/imaging/ImagingCommon.cpp", "geometry/DocumentDetection.h", "shared helpers include a folder"),
    ("orvane/ocr/features/CFeatureExtractor.cpp", "classify/COCREngine.h", "a feature includes a classifier"),
    ("orvane/ocr/matrix/OcrMatrix.cpp", "page/CDocOCR.h", "the matrix includes the page recogniser"),
    ("orvane/ocr/page/CDocOCR.cpp", "files/ImageFiles.h", "OCR includes imaging"),
    ("orvane/ocr/page/CDocOCR.cpp", "OcrJobWorker.h", "the page recogniser includes the job"),
    ("orvane/ocr/job/OcrJobWorker.cpp", "COCRProgressDlg.h", "the job includes its dialog"),
    ("orvane/messages/OrvaneMessages.h", "common/NotifyWindow.h", "the message numbers include capture"),
    ("platform/cardsim/TermbSim.cpp", "Pennalo.h", "the simulated reader includes Pennalo"),
    ("platform/cardsim/CardScenario.h", "road/CardDisplay.h", "platform includes Tessivo"),
    ("platform/ini/IniEngine.cpp", "CBrandingData.h", "platform includes Orvane"),
    ("platform/winmsg/MessageBus.h", "TFrm_outdata.h", "platform includes Dranmoor"),
    ("platform/cardsim/tests/CardSimTest.cpp", "CardFace.h", "a platform test includes Pennalo"),
]

# Includes that go the right way (or are no includes of a library file) and must pass.
RIGHT = [
    ("orvane/capture/preview/PreviewEngine.cpp", '#include "source/decode/DecoderEngine.h"'),
    ("orvane/capture/record/RecordGraph.cpp", '#include "common/CaptureResult.h"'),
    ("orvane/capture/VideoController.cpp", '#include "record/RecordGraph.h"'),
    ("orvane/capture/qt/preview/PreviewWidget.cpp", '#include "preview/PreviewState.h"'),
    ("orvane/capture/source/usb/USBCamra.cpp", '// #include "preview/PreviewEngine.h"'),
    ("orvane/capture/tests/VideoControllerTest.cpp", '#include "preview/PreviewState.h"'),
    ("orvane/imaging/save/ImageSaver.cpp", '#include "files/ImageFiles.h"'),
    ("orvane/ocr/page/CDocOCR.cpp", '#include "classify/OcrFactories.h"'),
    ("orvane/ocr/qt/COCRProgressDlg.cpp", '#include "OcrJobWorker.h"'),
    ("orvane/capture/source/usb/SampleGrabberCallback.cpp", '#include "source/decode/Yuy2Conversion.h"'),
    ("orvane/capture/source/network/TcpRemoteData.cpp", '#include "source/VideoBaseClass.h"'),
    ("orvane/capture/qt/source/QtCameraPropertyPages.cpp", '#include "source/usb/CameraPropertyPages.h"'),
    ("orvane/ocr/job/OcrJobWorker.h", '#include "OrvaneMessages.h"'),
    ("platform/cardsim/TermbSim.cpp", '#include "CardRecords.h"'),
    ("tessivo/core/road/CardDisplay.cpp", '#include "CardRecords.h"'),
]


def run_check(root):
    return planted_tree.run_check(CHECK, root)


def run_planted(root, relpath, line):
    """Runs the check with line planted as the second line of the file; the file is restored afterwards."""
    def plant(text):
        first, _, rest = text.partition("\n")
        return f"{first}\n{line}\n{rest}"
    return planted_tree.run_planted(CHECK, root, relpath, plant)


class PlantedIncludes(planted_tree.TreeCopyTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        with open(os.path.join(cls.root, "orvane/app/PlantedMainWindow.h"), "w", encoding="utf-8") as handle:
            handle.write("#pragma once\n")

    def test_copy_of_the_tree_passes(self):
        code, output = run_check(self.root)
        self.assertEqual(code, 0, output)

    def test_wrong_include_fails_naming_its_line(self):
        for relpath, include, why in WRONG:
            with self.subTest(why, file=relpath, include=include):
                code, output = run_planted(self.root, relpath, f'#include "{include}"')
                self.assertEqual(code, 1, output)
                self.assertIn(f'{relpath}:2: #include "{include}"', output)
                self.assertEqual(sum(1 for line in output.splitlines() if ": #include " in line), 1, output)

    def test_right_way_includes_pass(self):
        for relpath, line in RIGHT:
            with self.subTest(file=relpath, line=line):
                code, output = run_planted(self.root, relpath, line)
                self.assertEqual(code, 0, output)

    def test_renamed_folder_fails(self):
        page = os.path.join(self.root, "orvane/ocr/page")
        os.rename(page, page + "s")
        try:
            code, output = run_check(self.root)
        finally:
            os.rename(page + "s", page)
        self.assertEqual(code, 1, output)
        self.assertIn("orvane/ocr/page/", output)
        self.assertIn("matches no file", output)


if __name__ == "__main__":
    planted_tree.TreeCopyTest.source_root = sys.argv.pop(1)
    unittest.main()
