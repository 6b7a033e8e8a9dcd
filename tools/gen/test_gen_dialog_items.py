#!/usr/bin/env python3
"""Checks that gen_dialog_items.py accepts the page layouts and refuses broken ones.

Run: python3 tools/gen/test_gen_dialog_items.py
Each case copies the layouts and the model tables into a temporary folder,
breaks one thing and expects the generator to stop with a message naming the
file, the line and the fault.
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
PAGES = os.path.join(ROOT, "data", "resources", "shared", "pages")
MODEL = os.path.join(ROOT, "data", "model")
GEN = os.path.join(HERE, "gen_dialog_items.py")
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tools", "rescomp"))
import rescomp  # noqa: E402
from text_edits import edit_lines, line_index, read_text, starting, write_text  # noqa: E402


def replace_line(path, pattern, new):
    """Replaces the first match of pattern (a regular expression) on the first line holding one by new."""
    def change(lines):
        i = line_index(lines, pattern, path)
        lines[i] = re.sub(pattern, new, lines[i], count=1)
    edit_lines(path, change)


def drop_line(path, pattern):
    edit_lines(path, lambda lines: lines.pop(line_index(lines, pattern, path)))


def insert_after(path, pattern, new):
    edit_lines(path, lambda lines: lines.insert(line_index(lines, pattern, path) + 1, new))


def swap_lines(path, a, b):
    """Swaps the first lines that start with a and with b."""
    def change(lines):
        ia = line_index(lines, starting(a), path)
        ib = line_index(lines, starting(b), path)
        lines[ia], lines[ib] = lines[ib], lines[ia]
    edit_lines(path, change)


# Mutations of the table below: each takes the path of the file it breaks.
def replacing(pattern, new):
    return lambda path: replace_line(path, pattern, new)


def dropping(pattern):
    return lambda path: drop_line(path, pattern)


def inserting_after(pattern, new):
    return lambda path: insert_after(path, pattern, new)


def page(n):
    return f"p{n}.dlg"


# (description, file of the pages folder or of the model, mutation(path), expected message fragment)
CASES = [
    ("pages out of order", "order.txt", lambda p: swap_lines(p, "1010", "1011"),
     "the page table holds 1010 ZKP_IDD_DIALOG_INIT here, not 1011"),
    ("a page left out", "order.txt", dropping(r"^4043"), "81 pages, expected 82"),
    ("page renamed", page(1002), replacing(r"^page ZKP_IDD_BASIC", "page ZKP_IDD_BASE"),
     "p1002.dlg:2: page 1002 is ZKP_IDD_BASIC, not ZKP_IDD_BASE"),
    ("page line missing", page(1003), dropping(r"^page "), "p1003.dlg: no page line"),
    ("document page without its preset-edit flag", page(1004),
     replacing(r"flags=0x0011", "flags=0x0001"),
     "page 1004 has flags 0x0001, expected 0x0011"),
    ("stated help id changed", page(1001), replacing(r"help=20101", "help=20102"),
     "page 1001 has help id 20102, expected 20101"),
    ("help id on a page without help", page(1020), replacing(r"help=0$", "help=20500"),
     "page 1020 has no help id, not 20500"),
    ("sub-dialog help id outside the range", page(1012), replacing(r"help=\d+", "help=19000"),
     "page 1012 needs a help id in 20101..26201, not 19000"),
    ("reachable help topic marked synthetic", "help_topics.tsv",
     replacing(r"^(20101\t.*\t)stated$", r"\1synthetic"),
     "p1001.dlg:2: help id 20101 opens the synthetic topic of help_topics.tsv:"),
    ("help id without a topic", page(1012), replacing(r"help=\d+", "help=20102"),
     "help id 20102 has no row in help_topics.tsv"),
    ("sub-dialog flags", page(1012), replacing(r"flags=0x0004", "flags=0x0005"),
     "page 1012 has flags 0x0005, expected 0x0004"),
    ("page symbols out of table order", "symbols.tsv",
     lambda p: (replace_line(p, r"\t473\tZKP_IDD_PRESET\t", "\t9999\tZKP_IDD_PRESET\t"),
                replace_line(p, r"\t474\tZKP_IDD_BASIC\t", "\t473\tZKP_IDD_BASIC\t"),
                replace_line(p, r"\t9999\tZKP_IDD_PRESET\t", "\t474\tZKP_IDD_PRESET\t")),
     "page ZKP_IDD_PRESET must own symbol 473"),
    ("one dialog item too many", page(1005),
     inserting_after(r"^item type=1 symbol=0 source=synthetic", "control static 65000 0 0 0 0 WS_CHILD\n"
                            "item type=1 symbol=0 source=synthetic"), "1476 dialog items, expected 1475"),
    ("item without its control line", page(1006), inserting_after(r"^font ", "item type=1 source=stated"),
     "p1006.dlg:6: an item line must follow its control line"),
    ("two items for one control", page(1006),
     inserting_after(r"^item type=22 ", "item type=22 source=stated"),
     "an item line must follow its control line"),
    ("item of a frame without an id", page(1012),
     inserting_after(r"^control button 0xFFFF ", "item type=4 source=stated"),
     "has no id of its own"),
    ("unknown control type", page(1001), replacing(r"^item type=50 ", "item type=51 "),
     "type 51 is not a control type of the type table"),
    ("preset list that is no list box", page(1001),
     replacing(r"^control listbox 2001 ", "control static 2001 "),
     "control 2001 of type 50 must be a listbox with LBS_NOTIFY"),
    ("list box without LBS_NOTIFY", page(1006), replacing(r"\|LBS_NOTIFY\|0x50", "|0x50"),
     "control 2134 of type 47 must be a listbox with LBS_NOTIFY"),
    ("choice list that can be typed in", page(1002), replacing(
        r"(^control combobox 2017 .*)CBS_DROPDOWNLIST", r"\1CBS_DROPDOWN"),
     "control 2017 of type 48 must be a combobox with CBS_DROPDOWNLIST"),
    ("numeric edit on a static", page(1038), replacing(r"^control edit 2263 ", "control static 2263 "),
     "control 2263 of type 63 must be an edit"),
    ("unknown symbol", page(1002), replacing(r"symbol=ZKP_dmPaperSize", "symbol=ZKP_dmPaperSise"),
     "symbol ZKP_dmPaperSise is not in the symbol table"),
    ("unknown field", page(1002),
     replacing(r"symbol=ZKP_dmPaperSize", "symbol=ZKP_dmPaperSize colour=1"),
     "unknown item field colour"),
    ("source mark missing", page(1002), replacing(r"(symbol=ZKP_dmPaperSize.*) source=stated", r"\1"),
     "source is missing"),
    ("length edit that takes digits only", page(1017),
     replacing(r"(^control edit 2220 .*)ES_AUTOHSCROLL", r"\1ES_AUTOHSCROLL|ES_NUMBER"),
     "length edit 2220 must not be ES_NUMBER"),
    ("spin stepping a control of another page", page(1017), replacing(r"linked=2220", "linked=2682"),
     "spin 2221 steps control 2682, which is not on the page"),
    ("unknown extra kind", page(1001), replacing(r"extra=4:1,7005", "extra=2:1,7005"),
     "extra kind 2 is not one of"),
    ("summary entry without its value symbol", page(1020),
     replacing(r"extra=7:240/0/ZKP_IDC_USER_QUALITY_CHOICE_RESOLUTION,", "extra=7:240/0,"),
     "summary entry '240/0' is not label/switch/value"),
    ("summary entry naming an unknown symbol", page(4027),
     replacing(r"/ZKP_IDC_VERSION_EDIT_USERCODE", "/ZKP_IDC_VERSION_EDIT_NOTHING"),
     "value symbol ZKP_IDC_VERSION_EDIT_NOTHING is not in the symbol table"),
    ("summary entry with label 0", page(4027), replacing(r"extra=7:13331/", "extra=7:0/"),
     "label 0 is outside 1..65535"),
    ("empty summary list", page(4027), replacing(r"extra=7:\S+", "extra=7:"),
     "a summary list needs at least one entry"),
    ("balance record with five controls", page(1038), replacing(r"extra=1:2264,", "extra=1:"),
     "a kind-1 record holds six control ids"),
    ("balance record naming another page's control", page(1038),
     replacing(r"extra=1:2264,", "extra=1:2682,"),
     "extra record names control 2682, which is not on the page"),
    ("slider record without its image", page(1038), replacing(r"extra=3:1,10,6162", "extra=3:1,10"),
     "a kind-3 record holds line step, page step and image id"),
    ("step row without its step", page(1038), replacing(r"extra=5:2273/-1,", "extra=5:2273,"),
     "step row '2273' is not id/step"),
    ("watermark record with an unknown symbol", page(1002),
     replacing(r"extra=8:ZKP_wdmWmChar,", "extra=8:ZKP_wdmNoSuchItem,"),
     "extra symbol ZKP_wdmNoSuchItem is not in the symbol table"),
    ("check-list items that do not exist", page(1065),
     replacing(r"extra=items:351-374", "extra=items:1645-1650"),
     "item 1645 of the array does not exist"),
    ("item array on a control that is no check list", page(1065),
     replacing(r"^item type=49 ", "item type=47 "),
     "only a check list (type 49) carries an item array"),
    ("control name that names a setting", page(1030),
     replacing(r"name=ZKP_IDC_COVER_CHOICE_MEDIATYPE", "name=ZKP_tdmMediaType"),
     "control name ZKP_tdmMediaType names a setting item"),
    ("control name on a control that binds nothing", page(1030),
     replacing(r"symbol=ZKP_tdmCoverMediaType name=", "symbol=0 name="),
     "control 2861 binds no setting item: its symbol is its own name"),
    ("control id out of range", page(1002),
     replacing(r"^control combobox 2017 ", "control combobox 70000 "),
     "70000 is outside 0..65535"),
]


def run(pages, model, *extra):
    return subprocess.run([sys.executable, GEN, "--pages", pages, "--model", model, *extra],
                          capture_output=True, text=True)


class GeneratorTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.pages = os.path.join(self.tmp, "pages")
        self.model = os.path.join(self.tmp, "model")
        self.copy_sources()

    def copy_sources(self):
        """Fresh copies of the layouts and the model tables, in place of any earlier ones."""
        for source, copy in ((PAGES, self.pages), (MODEL, self.model)):
            shutil.rmtree(copy, ignore_errors=True)
            shutil.copytree(source, copy)

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def test_the_table_is_written_in_the_runtime_records(self):
        out = os.path.join(self.tmp, "gen", "dialog_page_rows.cpp")
        r = run(self.pages, self.model, "--out", out)
        self.assertEqual(r.returncode, 0, r.stderr)
        text = read_text(out)
        pages = re.search(r"constinit PageDescriptor kPages\[82\] = \{\n(.*?)\n\};", text, re.S).group(1).split("\n")
        self.assertEqual(len(pages), 82)
        self.assertRegex(pages[0], r'^    \{1001, 473, 0x0001, "ZKP_IDD_PRESET", 20101, kItems1001, \d+, nullptr, 0\},$')
        self.assertEqual(sum(int(re.search(r", (\d+), nullptr, 0\},$", p).group(1)) for p in pages), 1475)
        self.assertTrue(pages[-1].startswith('    {4043, 554, 0x0004, "ZKP_IDD_DIALOG_POP_AUTHENTICATION", 0, '))
        # a file-dialog template has no dialog items
        self.assertIn('    {4001, 524, 0x0100, "ZKP_FILEOPEN", 0, nullptr, 0, nullptr, 0},', pages)
        # the preset icon list: symbol of tdmPresetNo, action 1, linked picture 2039
        self.assertIn("    {47, 2001, 50, 0, 0, 0, 0, 2039, 1, nullptr, nullptr, nullptr, nullptr, 0x0u, 0, nullptr, "
                      "0, 0, 0},", text)
        # identical records are one object; the slider record keeps its image
        kind4 = re.findall(r"constexpr ExtraRecordKind4 (kExtra\d+) = \{4, 0, 1u, 7005\};", text)
        self.assertEqual(len(kind4), 1)
        self.assertRegex(text, r"\{64, 2009, 48, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, &" + kind4[0] + ", 0x0u")
        self.assertIn("= {3, 1, 10, 6162};", text)
        self.assertRegex(text, r"constexpr StepRow kExtra\d+Rows\[\] = \{\{2273, -1\}, \{2275, -1\}, \{2277, -1\}\};")
        self.assertRegex(text, r"constexpr uint16_t kExtra\d+\[\] = \{351, 352, .*, 374, 0\};")
        self.assertEqual(text.count("{0, 3400, 1, 0, 0, 0, 0, 0, 0,"), 1)
        # the four summary lists, each in the record of its control, entries
        # as {label, switch symbol, value symbol}
        lists = dict(re.findall(r"constexpr ExtraRecordKind7 (kExtra\d+) = \{7, (\d+), kExtra\d+Entries\};", text))
        self.assertEqual(sorted(int(n) for n in lists.values()), [10, 26, 93, 165])
        for control, count in ((2148, 93), (2248, 26), (3086, 10), (3164, 165)):
            name = re.search(r"\{\d+, " + str(control) + r", 1, .*?, &(kExtra\d+), 0x0u", text).group(1)
            self.assertEqual(lists[name], str(count), control)
        entries = re.search(r"SummaryEntry kExtra\d+Entries\[\] = \{\n    \{1001, 0, 1086\}, (.*?)\n\};", text, re.S)
        self.assertIsNotNone(entries)
        # row 26 of the limitation list: label 253 with a switch and a value
        self.assertIn("{253, 867, 868},", entries.group(1))
        # the media list of the cover page binds the cover media and keeps
        # its own control symbol
        self.assertRegex(text, r"constexpr ControlName kControlNames\[\d+\] = \{\n(    \{\d+, \d+, \d+\},\n)*"
                               r"    \{1030, 2861, 884\},\n")
        self.assertIn("std::span<const ControlName> GetControlNames() { return kControlNames; }", text)

    def test_broken_layouts_write_nothing(self):
        replace_line(os.path.join(self.pages, page(1002)), r"symbol=ZKP_dmPaperSize", "symbol=ZKP_nothing")
        out = os.path.join(self.tmp, "gen", "dialog_page_rows.cpp")
        r = run(self.pages, self.model, "--out", out)
        self.assertEqual(r.returncode, 1)
        self.assertFalse(os.path.exists(os.path.dirname(out)))

    def test_broken_layouts_are_refused(self):
        for what, name, mutate, fragment in CASES:
            with self.subTest(what):
                self.copy_sources()
                folder = self.model if name.endswith(".tsv") else self.pages
                mutate(os.path.join(folder, name))
                r = run(self.pages, self.model, "--check")
                self.assertEqual(r.returncode, 1, f"{what}: accepted")
                self.assertIn(fragment, r.stderr, f"{what}: {r.stderr}")

    def test_page_and_item_lines_leave_the_templates_as_they_are(self):
        # The resource compiler reads the same layouts: the page table's lines
        # change no byte of a template, and a malformed one is refused.
        texts = rescomp.Texts({})
        for name in sorted(os.listdir(self.pages)):
            if not name.endswith(".dlg"):
                continue
            with self.subTest(name):
                path = os.path.join(self.pages, name)
                plain = os.path.join(self.tmp, "plain.dlg")
                lines = read_text(path).split("\n")
                write_text(plain, "\n".join(l for l in lines if not l.startswith(("page ", "item "))))
                texts.strings = AnyString()
                self.assertEqual(rescomp.compile_dialog(path, texts), rescomp.compile_dialog(plain, texts))
        broken = os.path.join(self.tmp, "broken.dlg")
        for text, reason in [("dialog 0 0 10 10 WS_CHILD\nitem type=1 source=stated\n", "must follow its control line"),
                             ("dialog 0 0 10 10 WS_CHILD\ncontrol static 5 0 0 1 1 WS_CHILD\nitem type 1\n",
                              "broken.dlg:3: item line: its words must be key=value")]:
            write_text(broken, text)
            with self.assertRaises(rescomp.SourceError) as caught:
                rescomp.compile_dialog(broken, rescomp.Texts({}))
            self.assertIn(reason, str(caught.exception))


class AnyString(dict):
    """A string table that holds every id, so that layouts compile without their module."""

    def __contains__(self, key):
        return True

    def __getitem__(self, key):
        return f"string {key}"


if __name__ == "__main__":
    unittest.main()
