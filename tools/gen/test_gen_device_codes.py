#!/usr/bin/env python3
"""Checks that gen_device_codes.py accepts the model's device-code tables and refuses broken ones.

Run: python3 tools/gen/test_gen_device_codes.py
Each case writes the tables with one thing broken and expects the generator
to stop with a message naming the fault.
"""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
DATA = os.path.join(ROOT, "data", "model", "device_codes.tsv")
ITEMS = os.path.join(ROOT, "data", "model", "items.tsv")
GEN = os.path.join(HERE, "gen_device_codes.py")


def read_lines():
    with open(DATA, encoding="utf-8") as source:
        return source.read().split("\n")


def first_row(lines, table):
    return next(i for i, line in enumerate(lines) if line.startswith(table + "\t"))


class GeneratorTest(unittest.TestCase):
    def run_on(self, lines, *extra):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "device_codes.tsv")
            with open(path, "w", encoding="utf-8") as out:
                out.write("\n".join(lines))
            return subprocess.run([sys.executable, GEN, "--data", path, "--items", ITEMS, *extra],
                                  capture_output=True, text=True)

    def refuses(self, lines, message):
        result = self.run_on(lines, "--check")
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(message, result.stderr)

    def test_the_model_tables_generate(self):
        with tempfile.TemporaryDirectory() as folder:
            source, header = os.path.join(folder, "rows.cpp"), os.path.join(folder, "device_code_rows.h")
            result = self.run_on(read_lines(), "--out", source, "--out-header", header)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(source, encoding="utf-8") as rows:
                text = rows.read()
            self.assertIn("const int32_t kTrayPriorityCount = 24;", text)
            self.assertIn("const DeviceCodeRow kModelTrayValue[] = {", text)

    def test_a_missing_row_is_refused(self):
        lines = read_lines()
        del lines[first_row(lines, "media")]
        self.refuses(lines, "table media has 64 rows, 65 expected")

    def test_a_value_of_zero_is_refused(self):
        lines = read_lines()
        at = first_row(lines, "paper")
        lines[at] = "paper\t0\t0"
        self.refuses(lines, "value 0 outside 1..65535")

    def test_an_unknown_item_is_refused(self):
        lines = read_lines()
        at = first_row(lines, "option")
        lines[at] = "option\t1\ttdmNoSuchOption"
        self.refuses(lines, "unknown item 'tdmNoSuchOption'")

    def test_tray_items_of_two_slots_are_refused(self):
        lines = read_lines()
        at = first_row(lines, "tray-model")
        cells = lines[at].split("\t")
        cells[4] = "tdmTray2Paper"
        lines[at] = "\t".join(cells)
        self.refuses(lines, "is not the paper item of the tray slot 0")

    def test_an_unknown_table_and_a_short_row_are_refused(self):
        lines = read_lines()
        self.refuses(lines + ["papers\t1\t2"], "unknown table 'papers'")
        self.refuses(lines + ["tray-model\t1\ttdmTrayField0"], "a tray-model row has 8 cells")

    def test_broken_installed_option_rows_are_refused(self):
        lines = read_lines()
        at = first_row(lines, "installed-option")
        cases = (
            ("installed-option\ttdmSourceOptionTypeDuplex\t28\t29", "is not an output option item"),
            ("installed-option\ttdmOutputOptionTypeFin2000\t28\t29", "tdmOutputOptionTypeFin2000 has a row already"),
            ("installed-option\ttdmOutputOptionTypeFin1000\t28\t28", "brings output tray 28 twice"),
            ("installed-option\ttdmOutputOptionTypeFin1000\t13\t25", "output tray 13 outside 24..32767"),
            ("installed-option\ttdmOutputOptionTypeFin1000\t29\t25", "output tray 29 is both a first and a second"),
        )
        for row, message in cases:
            with self.subTest(row=row):
                broken = list(lines)
                broken[at] = row
                self.refuses(broken, message)


if __name__ == "__main__":
    unittest.main()
