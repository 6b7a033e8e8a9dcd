#!/usr/bin/env python3
"""Checks the picture-id check: the shipped tree passes, and a picture that
a module lacks, a language module that lacks what the other carries, a
placement row whose size is not the picture's and a new picture constant of
the code are each reported and fail the check.

Run: python3 tools/gen/test_check_picture_ids.py
"""
import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
import check_picture_ids  # noqa: E402


def edit(root, path, old, new):
    full = os.path.join(root, path)
    with open(full, encoding="utf-8") as handle:
        text = handle.read()
    assert old in text, f"{old!r} not in {path}"
    with open(full, "w", encoding="utf-8") as handle:
        handle.write(text.replace(old, new, 1))


class PictureIdCheck(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.base = tempfile.mkdtemp(prefix="tqdx-picture-ids-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.base)

    def copy(self):
        """A root with what the check reads: the resources, the model tables, the code."""
        root = tempfile.mkdtemp(dir=self.base)
        shutil.copytree(os.path.join(ROOT, "data/resources"), os.path.join(root, "data/resources"))
        os.makedirs(os.path.join(root, "data/model"))
        descriptions = [name for name in os.listdir(os.path.join(ROOT, "data/model")) if name.endswith(".TDD")]
        for name in ["symbols.tsv", "enum_names.tsv", *descriptions]:
            shutil.copy(os.path.join(ROOT, "data/model", name), os.path.join(root, "data/model", name))
        shutil.copytree(os.path.join(ROOT, "src/code64"), os.path.join(root, "src/code64"))
        return root

    def test_shipped_tree_passes(self):
        missing, sizes = check_picture_ids.check(ROOT)
        self.assertEqual(missing, [])
        self.assertEqual(sizes, [])

    def test_each_fault_is_reported(self):
        cases = [
            ("a check-list box the neutral module lacks", "7003:",
             ("data/resources/TQCXXX/module.txt", "bitmap 7003 ", "# bitmap 7003 "), "missing"),
            ("the refused-value picture a layout names", "7005:",
             ("data/resources/TQCXXX/module.txt", "bitmap 7005 ", "# bitmap 7005 "), "missing"),
            ("a language picture only one language module carries", "6193:",
             ("data/resources/TQDXGM/module.txt", "bitmap 6193 ", "# bitmap 6193 "), "missing"),
            ("a layer of a picture control's node", "6982:",
             ("data/resources/TQCXXX/module.txt", "bitmap 6982 ", "# bitmap 6982 "), "missing"),
            ("a value image of the value-image table", "7102:",
             ("data/resources/TQCXXX/module.txt", "bitmap 7102 ", "# bitmap 7102 "), "missing"),
            ("a new picture constant of the code", "7777:",
             ("src/code64/ui64/sheet/control_subclass.cpp", "constexpr uint16_t kNoticePicture = 7006;",
              "constexpr uint16_t kNoticePicture = 7006;\nconstexpr uint16_t kOtherPicture = 7777;"), "missing"),
            ("a shipped row whose size is not the picture's", "7006 is 16 x 16",
             ("data/resources/bitmap_placements.tsv", "7006\t0\t0\t0x0000\t16\t16\tshipped",
              "7006\t0\t0\t0x0000\t32\t32\tshipped"), "sizes"),
        ]
        for name, expected, (path, old, new), kind in cases:
            with self.subTest(name):
                root = self.copy()
                edit(root, path, old, new)
                missing, sizes = check_picture_ids.check(root)
                found = missing if kind == "missing" else sizes
                self.assertTrue(any(expected in line for line in found), f"{name}: {missing} {sizes}")
                self.assertEqual(check_picture_ids.main(["--root", root]), 1)


if __name__ == "__main__":
    unittest.main()
