#!/usr/bin/env python3
"""Checks that check_strings.py finds every missing text and placeholder.

Run: python3 tools/gen/test_check_strings.py
Each case writes a small source tree (two language modules, a few model
tables, a layout and a source file) with one thing broken, and expects the
check to fail with a finding naming it; the unbroken tree passes.
"""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "check_strings.py")

ENGLISH = {
    200: "Paper size",
    201: "Tray 1",
    202: "Enter a name.",
    203: "Printer settings",
    204: "The value must lie within %s.",
    205: "Help for this control",
    206: "Use the TrueType font",
    207: "pt",
    208: "&Maintenance...",
    119: "PresetList0",
    300: "Delete the file?",
    301: "Save",
}
GERMAN = {
    200: "Papierformat",
    201: "Fach 1",
    202: "Geben Sie einen Namen ein.",
    203: "Druckereinstellungen",
    204: "Der Wert muss im Bereich %s liegen.",
    205: "Hilfe zu diesem Element",
    206: "TrueType-Schrift verwenden",
    207: "pt",
    208: "&Verwalten...",
    119: "PresetList0",
    300: "Datei löschen?",
    301: "Speichern",
}

VALUE_MAPS = "map_id\tblock\tstored\tui\n1\t1\t1\t200\n1\t1\t2\t65535\n"
ENUM_NAMES = "part\titem\towner_symbol\tui_value\tkind\tname\tstored_value\tsource\n1\t8\t18\t201\t1\tX_1\t1\tstated\n"
MESSAGES = "message_id\ttext_id\tcaption_id\tname\tsource\n409\t202\t203\tZKP_NameMessage\tstated\n"
DESCRIPTION = ("*Alert 1=NameAlert: { NameMissing ZKP_NameMessage MB_ICONSTOP MB_OK AlertAtOnce NULL }\r\n"
               "*NumericValue: 207 \"3 10 8 72 1 1 1 1\"\r\n")
LAYOUT = ("page ZKP_IDD_X flags=0x0004 help=0\n"
          "dialog 0 0 100 100 WS_POPUP\n"
          "title @203\n"
          "control button 2001 0 0 10 10 WS_CHILD|WS_VISIBLE @301\n"
          "item type=21 symbol=0 tooltip=205 source=stated\n")
SOURCE = ("#include \"x.h\"\n"
          "constexpr UINT kStringRange = 204;\n"
          "constexpr uint16_t kControlDelete = 2001;\n"
          "int ShowQuestion(DriverContext* context, HWND owner, UINT text_id);\n"
          "void Run(DriverContext* context, WCHAR* text) {\n"
          "  LoadResourceString(context, kStringRange, text, 260, 1);\n"
          "  ShowQuestion(context, nullptr, 300);\n"
          "  SetDlgItemInt(nullptr, kControlDelete, 0, 0);\n"
          "}\n")
CAPTIONS = ("constexpr std::array<ControlCaptionRow, 2> kControlCaptions{{\n"
            "    {2037, 208},  // the maintenance button\n"
            "    {0, 0},\n"
            "}};\n"
            "const ControlValueImageRow kControlValueImages[] = {\n"
            "    {0, 0, 0, 0, 0},\n"
            "};\n")


def strings_table(texts):
    return "id\ttext\n" + "".join(f"{i}\t{t}\n" for i, t in sorted(texts.items()))


class CheckStringsTest(unittest.TestCase):
    def tree(self, folder, english=None, german=None, files=None):
        """Writes the fixture tree; `files` replaces or adds files by path."""
        content = {
            "data/resources/EN/module.txt": "language 0x0409\nstrings strings.tsv\n",
            "data/resources/EN/strings.tsv": strings_table(ENGLISH if english is None else english),
            "data/resources/DE/module.txt": "language 0x0407\nstrings strings.tsv\n",
            "data/resources/DE/strings.tsv": strings_table(GERMAN if german is None else german),
            "data/resources/NEUTRAL/module.txt": "language 0\n",
            "data/model/value_maps.tsv": VALUE_MAPS,
            "data/model/enum_names.tsv": ENUM_NAMES,
            "data/model/messages.tsv": MESSAGES,
            "data/model/TQDX4500.TDD": DESCRIPTION,
            "data/resources/shared/pages/p1.dlg": LAYOUT,
            "src/code64/x.cpp": SOURCE,
            "src/code64/common/core/model_tables.cpp": CAPTIONS,
        }
        content.update(files or {})
        for path, text in content.items():
            full = os.path.join(folder, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="latin-1" if path.endswith(".TDD") else "utf-8", newline="") as out:
                out.write(text)

    def run_check(self, **tree):
        with tempfile.TemporaryDirectory() as folder:
            self.tree(folder, **tree)
            return subprocess.run([sys.executable, CHECK, "--root", folder], capture_output=True, text=True)

    def test_the_whole_fixture_passes(self):
        result = self.run_check()
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_a_text_missing_from_a_module_is_found_wherever_it_is_used(self):
        cases = [
            ("a value map's label", 200, "value map 1"),
            ("an enumerated value's label", 201, "value X_1 of item 8"),
            ("a message's text", 202, "message ZKP_NameMessage (text_id)"),
            ("a message's caption and a layout's title", 203, "message ZKP_NameMessage (caption_id)"),
            ("a constant passed to the string loader", 204, "src/code64/x.cpp (kStringRange)"),
            ("a layout's tooltip", 205, "p1.dlg:5 (tooltip)"),
            ("a number passed as a driver function's text id", 300, "a call of ShowQuestion"),
            ("a layout's control text", 301, "p1.dlg:4"),
            ("a row of the code's caption table", 208, "model_tables.cpp (kControlCaptions)"),
            ("a numeric value's unit", 207, "a numeric value's unit in TQDX4500.TDD (line 2)"),
        ]
        for what, string_id, where in cases:
            with self.subTest(what):
                german = {i: t for i, t in GERMAN.items() if i != string_id}
                result = self.run_check(german=german)
                self.assertEqual(result.returncode, 1)
                self.assertIn(f"string {string_id} is used by", result.stderr)
                self.assertIn(where, result.stderr)
                self.assertIn("DE has no text for it", result.stderr)

    def test_a_constant_in_another_argument_is_not_a_string(self):
        # kControlDelete (2001) is a control id: no module needs a text 2001.
        result = self.run_check()
        self.assertNotIn("2001", result.stderr)

    def test_a_string_table_the_check_reads_must_stay_where_it_is(self):
        result = self.run_check(files={"src/code64/common/core/model_tables.cpp": CAPTIONS.replace(
            "kControlCaptions", "kButtonCaptions")})
        self.assertEqual(result.returncode, 1)
        self.assertIn("model_tables.cpp no longer holds the string table kControlCaptions", result.stderr)

    def test_an_empty_text_in_use_is_found(self):
        result = self.run_check(english={**ENGLISH, 202: ""})
        self.assertIn("string 202 is used by message ZKP_NameMessage (text_id) but its text in EN is empty",
                      result.stderr)

    def test_an_alert_must_raise_a_named_message(self):
        result = self.run_check(files={"data/model/TQDX4500.TDD": DESCRIPTION.replace("ZKP_NameMessage",
                                                                                         "ZKP_Notice99Message")})
        self.assertEqual(result.returncode, 1)
        self.assertIn("alert NameAlert raises ZKP_Notice99Message, which messages.tsv does not name", result.stderr)

    def test_every_model_description_is_checked(self):
        # A second model's description beside the first: its alert and its
        # unit are checked as the first model's are, and named by its file.
        second = DESCRIPTION.replace("ZKP_NameMessage", "ZKP_Notice99Message")
        result = self.run_check(files={"data/model/TQDX7500C.TDD": second})
        self.assertEqual(result.returncode, 1)
        self.assertIn("TQDX7500C.TDD: alert NameAlert raises ZKP_Notice99Message", result.stderr)
        self.assertNotIn("TQDX4500.TDD: alert", result.stderr)
        german = {i: t for i, t in GERMAN.items() if i != 207}
        result = self.run_check(german=german, files={"data/model/TQDX4500.TDD": DESCRIPTION.replace(
            "*NumericValue", "*NumericValueX"), "data/model/TQDX7500C.TDD": DESCRIPTION})
        self.assertIn("string 207 is used by a numeric value's unit in TQDX7500C.TDD (line 2)", result.stderr)

    def test_placeholders_are_found_in_either_module(self):
        cases = [
            ("a notice number", "Notice13.", "a word and a number"),
            ("an option number", "Option 501", "a word and a number"),
            ("a service switch number", "Service switch 3", "a word and a number"),
            ("a German notice number", "Hinweis 13.", "a word and a number"),
            ("a word and its own id", "Stapler 401", "a word and its own id"),
            ("a field name", "tdmItem0837", "a symbolic name"),
            ("a string symbol", "IDS_STRING_401", "a symbolic name"),
            ("a control symbol", "ZKP_IDC_CTRL1200", "a symbolic name"),
            ("a camelCase name", "PaperSize", "the camelCase word 'PaperSize'"),
            ("a preset key under another id", "PresetList3", "the camelCase word 'PresetList3'"),
        ]
        for what, text, reason in cases:
            with self.subTest(what):
                result = self.run_check(english={**ENGLISH, 401: "Real text"}, german={**GERMAN, 401: text})
                self.assertEqual(result.returncode, 1)
                self.assertIn(f"string 401 of DE is a placeholder ({reason})", result.stderr)

    def test_real_texts_and_the_preset_keys_are_not_placeholders(self):
        texts = {401: "Tray 2", 402: "2 staples, left edge", 403: "TrueType font", 404: "Output tray 9"}
        result = self.run_check(english={**ENGLISH, **texts}, german={**GERMAN, **texts})
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_the_format_specifiers_must_agree(self):
        result = self.run_check(german={**GERMAN, 204: "Der Wert muss zwischen %d und %d liegen."})
        self.assertEqual(result.returncode, 1)
        self.assertIn("string 204: the format specifiers", result.stderr)

    def test_a_text_of_one_module_only_is_found(self):
        result = self.run_check(english={**ENGLISH, 402: "Stapler"})
        self.assertIn("string 402 is in EN only", result.stderr)

    def test_a_label_the_summaries_show_as_another_text_is_found(self):
        # Label 200 of the value map is shown through the display-text table
        # as string 209: the two must read the same.
        display = "constexpr DisplayTextRow kDisplayTexts[1] = {\n    {200, 209},\n};\n"
        files = {"src/code64/common/model/item_value_texts.cpp": display}
        same = self.run_check(english={**ENGLISH, 209: "Paper size"}, german={**GERMAN, 209: "Papierformat"},
                              files=files)
        self.assertEqual(same.returncode, 0, same.stderr)
        other = self.run_check(english={**ENGLISH, 209: "Sheet size"}, german={**GERMAN, 209: "Papierformat"},
                               files=files)
        self.assertEqual(other.returncode, 1)
        self.assertIn("value map label 200 reads 'Paper size' in the lists of EN but 'Sheet size' (string 209) in "
                      "its summaries", other.stderr)
        self.assertNotIn("of DE", other.stderr)

    def test_the_summary_texts_are_checked_like_every_other(self):
        result = self.run_check(english={**ENGLISH, 13801: "Option 13801"}, german={**GERMAN, 13801: "Option 13801"})
        self.assertEqual(result.returncode, 1)
        self.assertIn("string 13801 of", result.stderr)


if __name__ == "__main__":
    unittest.main()
