#!/usr/bin/env python3
"""Checks that gen_item_tables.py accepts the model data and refuses broken data.

Run: python3 tools/gen/test_gen_item_tables.py
Each case copies data/model into a temporary folder, breaks one thing and
expects the generator to stop with a message naming the fault.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
DATA = os.path.join(ROOT, "data", "model")
GEN = os.path.join(HERE, "gen_item_tables.py")
sys.path.insert(0, HERE)
from text_edits import edit_lines, line_index, read_text, starting, write_text  # noqa: E402


def run(data, *extra):
    return subprocess.run([sys.executable, GEN, "--data", data, *extra], capture_output=True, text=True)


def edit_row(path, key_col, key, col, value):
    """Sets column col of the first data row whose key_col equals key."""
    def change(lines):
        header = None
        for i, line in enumerate(lines):
            if not line or line.startswith("#"):
                continue
            cells = line.split("\t")
            if header is None:
                header = cells
                continue
            if cells[header.index(key_col)] == key:
                cells[header.index(col)] = value
                lines[i] = "\t".join(cells)
                return
        raise AssertionError(f"no row {key_col}={key} in {path}")
    edit_lines(path, change)


def swap_item_rows(path, a, b):
    def change(lines):
        ia = line_index(lines, starting(f"{a}\t"), path)
        ib = line_index(lines, starting(f"{b}\t"), path)
        lines[ia], lines[ib] = lines[ib], lines[ia]
    edit_lines(path, change)


def drop_rows(path, pattern):
    def change(lines):
        lines[:] = [line for line in lines if not re.match(pattern, line)]
    edit_lines(path, change)


def replace_text(path, old, new):
    text = read_text(path)
    if old not in text:
        raise AssertionError(f"{old!r} not in {path}")
    write_text(path, text.replace(old, new, 1))


def append_line(path, line, after):
    edit_lines(path, lambda lines: lines.insert(line_index(lines, starting(after), path) + 1, line))


ITEMS = "items.tsv"
# (description, file, mutation(path), expected message fragment)
CASES = [
    ("items out of order", ITEMS, lambda p: swap_item_rows(p, 100, 101), "position 100 holds item 101"),
    ("public field moved", ITEMS, lambda p: edit_row(p, "number", "8", "offset", "80"), "dmPaperSize at DEVMODE byte 78"),
    ("byte field inside a bit word", ITEMS, lambda p: edit_row(p, "number", "87", "offset", "438"), "overlaps"),
    ("bit beyond its field", ITEMS, lambda p: edit_row(p, "number", "107", "type_code", "24"), "outside its 1-byte field"),
    ("bit items of one field disagree on its size", ITEMS, lambda p: edit_row(p, "number", "58", "size", "2"), "bit 3 of the 4-byte word"),
    ("field beyond its section", ITEMS, lambda p: edit_row(p, "number", "1644", "offset", "4600"), "beyond section 3"),
    ("size does not match the type", ITEMS, lambda p: edit_row(p, "number", "36", "type_code", "5"), "type 5 needs 2 bytes"),
    ("ini key lost", ITEMS, lambda p: edit_row(p, "number", "1018", "key", ""), "items with a key"),
    ("ini key renamed", ITEMS, lambda p: edit_row(p, "number", "1017", "key", "ChapterMaxNum"), "ini item with key"),
    ("special code moved", ITEMS, lambda p: edit_row(p, "number", "99", "special", "0"), "special code 0, expected 2"),
    ("stamp bit lost on item 118", ITEMS, lambda p: edit_row(p, "number", "118", "group_bits", "0x4"), "group bits"),
    ("item refers to a symbol of another item", ITEMS, lambda p: edit_row(p, "number", "7", "symbol", "18"), "does not name it"),
    ("item refers to a page symbol", ITEMS, lambda p: edit_row(p, "number", "7", "symbol", "474"), "does not name it"),
    ("control symbol bound to two items", ITEMS, lambda p: edit_row(p, "number", "1639", "symbol", "1022"),
     "control symbols bound to several items"),
    ("two-block map reduced to one", "value_maps.tsv", lambda p: drop_rows(p, r"^11\t2\t"), "has 1 blocks, expected 2"),
    ("landscape block lacks a value", "value_maps.tsv", lambda p: drop_rows(p, r"^10\t2\t33\t"),
     "two blocks hold different stored values"),
    ("N-up layout too narrow for the poster layouts", ITEMS,
     lambda p: (edit_row(p, "number", "92", "type_code", "4"), edit_row(p, "number", "92", "size", "1")),
     "item 92 tdmNUPType must hold the poster layouts"),
    ("settings version in one bit", ITEMS, lambda p: edit_row(p, "number", "1052", "type_code", "16"),
     "wdmConvertVersion must hold a whole settings version"),
    ("per-slot custom width left a one-bit placeholder", ITEMS,
     lambda p: edit_row(p, "number", "1156", "type_code", "16"), "must be wdmFreeSize2Width, a whole 32-bit number"),
    ("per-slot custom items out of slot order", ITEMS, lambda p: (
        edit_row(p, "number", "1160", "field_name", "wdmFreeSize4Width"),
        edit_row(p, "number", "1164", "field_name", "wdmFreeSize3Width")), "must be wdmFreeSize3Width"),
    ("lock-bit name on a number item", "enum_names.tsv",
     lambda p: edit_row(p, "name", "BF_tdmTTFont", "item", "135"), "BF_tdmTTFont names item 135, which is not a one-bit"),
    ("dmOrientation map changed", "value_maps.tsv", lambda p: edit_row(p, "map_id", "1", "ui", "2030"), "dmOrientation must map"),
    ("symbol id used twice", "symbols.tsv", lambda p: edit_row(p, "name", "IDHELPBUTTON", "symbol_id", "8"), "symbol ids must be 1..1969"),
    ("button rows not last", "symbols.tsv", lambda p: edit_row(p, "name", "IDOKBUTTON", "name", "IDOKAYBUTTON"), "message-box buttons"),
    ("enum owner symbol wrong", "enum_names.tsv", lambda p: edit_row(p, "name", "TDMJOBCLASP_OFF", "owner_symbol", "11"), "owner symbol 11"),
    ("message without its symbol", "messages.tsv", lambda p: edit_row(p, "message_id", "409", "name", "ZKP_OtherMessage"), "not the symbol of that id"),
    ("help path malformed", "help_topics.tsv", lambda p: edit_row(p, "context_id", "101", "path", "IDH_KEY_COM_OK.html"), "help path"),
    ("command row lost", "value_lists.tsv", lambda p: drop_rows(p, r"^(row|option)\t53\t"), "command rows: 44"),
    ("dmColor offers colour on a monochrome machine", "value_lists.tsv",
     lambda p: replace_text(p, "\tCOLOR\t0\t\t\t\t236=1\t", "\tCOLOR\t0\t\t\t\t\t"),
     "only on a colour machine"),
    ("dmColor lists a third value", "value_lists.tsv",
     lambda p: append_line(p, "option\t15\t\t3\tAUTO\t0\t\t\t\t236=1\t\tsynthetic", after="option\t15\t\t2\tCOLOR"),
     "only the value 2 beside 1"),
    ("N-up kind assignment wrong", "value_lists.tsv",
     lambda p: replace_text(p, "\t33\t4IN1P1\t0\t\t\t91=2 56=1", "\t33\t4IN1P1\t0\t\t\t91=3 56=1"), "item 91 to its kind 2"),
    ("option beside another item's row", "value_lists.tsv",
     lambda p: replace_text(p, "option\t7\t\t2\tLANDSCAPE", "option\t8\t\t2\tLANDSCAPE"), "does not follow its row"),
    ("term names an unknown item", "value_lists.tsv", lambda p: replace_text(p, "10070=1", "1700=1"), "item 1700 does not exist"),
    ("condition ends with a joiner", "value_lists.tsv",
     lambda p: replace_text(p, "10023=1 & 10110=3", "10023=1 & 10110=3 |"), "ends with a joiner"),
    ("trial mode set", "value_lists.tsv",
     lambda p: replace_text(p, "row\t7\tAPLPAGELAYOUT\t\t\t1\t", "row\t7\tAPLPAGELAYOUT\t\t\t9\t"), "trial mode"),
    ("shared list cut short", "value_lists.tsv",
     lambda p: drop_rows(p, r"^option\t0\t\t276\tENVELOPE"), "shared list B: 18 options"),
    ("key listed twice", "value_lists.tsv",
     lambda p: replace_text(p, "row\t53\tOUTBIN", "row\t53\tTRAY"), "keys listed twice"),
    ("bad source mark", ITEMS, lambda p: edit_row(p, "number", "5", "source", "guess"), "source must be"),
]


class GeneratorTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.data = os.path.join(self.tmp, "model")
        shutil.copytree(DATA, self.data)

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def test_runtime_rows_and_item_numbers(self):
        rows_cpp = os.path.join(self.tmp, "gen", "item_dictionary_rows.cpp")
        numbers_h = os.path.join(self.tmp, "gen", "item_numbers.h")
        r = run(self.data, "--out-runtime", rows_cpp, "--out-numbers", numbers_h)
        self.assertEqual(r.returncode, 0, r.stderr)
        rows = read_text(rows_cpp)
        header = read_text(os.path.join(self.tmp, "gen", "item_dictionary_rows.h"))
        numbers = read_text(numbers_h)
        # records name their texts from one pool and point at their map's first row
        text = re.search(r'constexpr char16_t (kText\d+)\[\] = u"dmOrientation";', rows).group(1)
        entry = re.search(r"\n    \{7, 17, 0x42000002u, 76, 1, nullptr, nullptr, &kValueMapRows\[(\d+)\], 0, 0x4, "
                          + text + r"\},", rows)
        self.assertIsNotNone(entry)
        first = int(entry.group(1))
        map_rows = re.search(r"kValueMapRows\[\d+\] = \{\n(.*?)\n\};", rows, re.S).group(1).split("\n")
        self.assertEqual(map_rows[first:first + 3], ["    {1, 2026},", "    {2, 2027},", "    {0, 0},"])
        # descriptors: special code in word 7, group bits as state, own side block, no events
        self.assertIn("{1, 11, 0x4B000040u, 0, 1, nullptr, nullptr, 3, 0x0, "
                      "const_cast<ItemSideBlock*>(&kTemplateSides[0]), 0},", rows)
        self.assertRegex(rows, r"\{118, \d+, 0x[0-9A-F]+u, \d+, \d+, [^,]+, [^,]+, 0, 0x44, "
                               r"const_cast<ItemSideBlock\*>\(&kTemplateSides\[117\]\), 0\},")
        self.assertIn("{0, nullptr},\n};", rows)  # help topics end row
        # known-value lists: item values only, one-bit items (BF_ rows) have none
        self.assertIn("    1, 2,  // item 7\n", rows)
        self.assertNotIn("// item 55\n", rows)
        self.assertIn("inline constexpr int kEntryCount = 2086;", header)
        # command rows: term lists linked in one array, N-up type 33 sets kind 2 first;
        # rows of one shared list point at the same entries
        self.assertIn("inline constexpr int kValueListRowCount = 45;", header)
        self.assertIn("    {15, 0, 0x1, 0x1, 0x1, \"COLORSELECT\", nullptr, &kValueLists[", rows)
        shared = re.findall(r"\{1020[89], 0, 0x1, 0x4, 0x1, \"TRAYPAPERMEDIA[23]\", nullptr, (&kValueLists\[\d+\])", rows)
        self.assertEqual(len(shared), 2)
        self.assertEqual(shared[0], shared[1])
        m = re.search(r"\{0x0, 33, \"4IN1P1\", 0, &kFieldTerms\[(\d+)\], nullptr, 0\},  // NUP", rows)
        self.assertIsNotNone(m)
        t = int(m.group(1))
        self.assertIn(f"    {{&kFieldTerms[{t + 1}], 1, 91, 2u}},", rows)
        # one constant per named item, none for the unnamed ones
        self.assertIn("inline constexpr ItemNumber dmPaperSize = 8;", numbers)
        self.assertIn("inline constexpr ItemNumber tdmLockDstResolutionBoth = 10442;", numbers)
        self.assertEqual(numbers.count("inline constexpr ItemNumber "), 2086 - 225)

    def test_broken_data_writes_nothing(self):
        edit_row(os.path.join(self.data, ITEMS), "number", "8", "offset", "80")
        out = os.path.join(self.tmp, "gen")
        r = run(self.data, "--out-runtime", os.path.join(out, "b.cpp"),
                "--out-numbers", os.path.join(out, "item_numbers.h"))
        self.assertEqual(r.returncode, 1)
        self.assertFalse(os.path.exists(out))

    def test_broken_data_is_refused(self):
        for what, name, mutate, fragment in CASES:
            with self.subTest(what):
                shutil.rmtree(self.data)
                shutil.copytree(DATA, self.data)
                mutate(os.path.join(self.data, name))
                r = run(self.data, "--check")
                self.assertEqual(r.returncode, 1, f"{what}: accepted")
                self.assertIn(fragment, r.stderr, f"{what}: {r.stderr}")


if __name__ == "__main__":
    unittest.main()
