"""What the layout checks' own tests share: a copy of the source tree to plant lines into, and a run of a
check on it."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest


def run_check(check, root):
    """Runs the check script on the tree at root: (exit code, output)."""
    done = subprocess.run([sys.executable, check, root], capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


def run_planted(check, root, relpath, plant):
    """Runs the check with the text of the file relpath replaced by plant(text); the file is restored
    afterwards."""
    path = os.path.join(root, relpath)
    with open(path, encoding="utf-8") as handle:
        original = handle.read()
    try:
        with open(path, "w", encoding="utf-8") as handle:
            handle.write(plant(original))
        return run_check(check, root)
    finally:
        with open(path, "w", encoding="utf-8") as handle:
            handle.write(original)


class TreeCopyTest(unittest.TestCase):
    """Tests on a copy of the source tree at source_root (set before unittest.main), in cls.root."""

    source_root = None

    @classmethod
    def setUpClass(cls):
        base = os.environ.get("SUITE_TEST_TMP") or None
        if base:
            os.makedirs(base, exist_ok=True)
        cls.tmp = tempfile.TemporaryDirectory(dir=base)
        cls.root = cls.tmp.name
        shutil.copytree(TreeCopyTest.source_root, cls.root, dirs_exist_ok=True,
                        ignore=shutil.ignore_patterns(".git", "build*"))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()
