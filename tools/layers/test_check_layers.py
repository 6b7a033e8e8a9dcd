#!/usr/bin/env python3
"""Checks the layering check: the shipped tree passes, a small fixture with
lower and higher layers passes, and each kind of fault in that fixture is
reported and fails the check.

Run: python3 tools/layers/test_check_layers.py
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
import check_layers  # noqa: E402

# Two layers, an interface of the lower one that the higher fills, and one
# crossing still to be cut.
TABLE = """# fixture
layer low    the basics
layer high   what builds on them
interface low/hooks.h
crossing low/old.cpp -> high/service.h
"""
FILES = {
    "top.h": "",
    "low/base.h": '#include "code64/common/top.h"\n',
    "low/hooks.h": '#include "code64/common/low/base.h"\n',
    "low/old.cpp": '#include "code64/common/low/hooks.h"\n#include "code64/common/high/service.h"\n',
    "high/service.h": '#include "code64/common/low/base.h"\n#include <vector>\n',
    "high/service.cpp": '#include "code64/common/high/service.h"\n#include "code64/common/low/hooks.h"\n',
}


class LayerCheck(unittest.TestCase):
    def setUp(self):
        self.fresh_fixture()

    def fresh_fixture(self):
        """Writes the fixture into a new root, removed when the test ends."""
        self.root = tempfile.mkdtemp(prefix="tqdx-layers-")
        self.addCleanup(shutil.rmtree, self.root)
        self.library = os.path.join(self.root, check_layers.LIBRARY)
        self.write(check_layers.TABLE, TABLE)
        for path, text in FILES.items():
            self.write(path, text)

    def write(self, path, text):
        full = os.path.join(self.library, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as handle:
            handle.write(text)

    def test_shipped_tree_passes(self):
        self.assertEqual(check_layers.check(ROOT), [])

    def test_fixture_passes(self):
        self.assertEqual(check_layers.check(self.root), [])

    def test_each_fault_is_reported(self):
        cases = [
            ("a lower file includes a higher one",
             "low/base.h", '#include "code64/common/high/service.h"\n',
             "low/base.h:1: low includes high/service.h of the higher layer high"),
            ("the library's top includes a layer's file",
             "top.h", '#include "code64/common/high/service.h"\n',
             "top.h:1: top includes high/service.h of the higher layer high"),
            ("a folder the table does not name",
             "extra/thing.h", "",
             "extra/thing.h: folder extra is not a layer of layers.txt"),
            ("an include of a missing file",
             "high/service.cpp", '#include "code64/common/low/gone.h"\n',
             "high/service.cpp:1: includes low/gone.h, which does not exist"),
            ("a crossing that was cut stays listed",
             "low/old.cpp", '#include "code64/common/low/hooks.h"\n',
             "layers.txt:5: crossing low/old.cpp -> high/service.h no longer occurs; remove the line"),
            ("a listed interface that does not exist",
             check_layers.TABLE, TABLE.replace("low/hooks.h", "low/gone.h"),
             "layers.txt: interface low/gone.h does not exist"),
            ("a malformed table line",
             check_layers.TABLE, TABLE + "crossing low/old.cpp high/service.h\n",
             "layers.txt:6: not a layer, interface or crossing line: crossing low/old.cpp high/service.h"),
        ]
        for name, path, text, expected in cases:
            with self.subTest(name):
                self.fresh_fixture()
                self.write(path, text)
                self.assertIn(expected, check_layers.check(self.root))
                run = subprocess.run([sys.executable, os.path.join(HERE, "check_layers.py"), "--root", self.root],
                                     capture_output=True, text=True)
                self.assertEqual(run.returncode, 1)
                self.assertIn(expected, run.stderr)

    def test_an_include_of_an_interface_or_a_lower_layer_passes(self):
        self.write("high/more.cpp", '#include "code64/common/low/hooks.h"\n#include "code64/common/top.h"\n'
                                    '#include "item_numbers.h"\n')
        self.assertEqual(check_layers.check(self.root), [])


if __name__ == "__main__":
    unittest.main()
