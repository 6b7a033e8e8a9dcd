#!/usr/bin/env python3
"""Checks the texts of the language modules against every string id in use.

Usage:
    check_strings.py [--root DIR]

Every language module (a data/resources/*/module.txt with a language other
than 0 and a string table) must carry a text for every string id that the
data or the code uses, and none of its texts may be a placeholder. The run
lists each finding on its own line and fails when there is one.

String ids in use:
  - data: the UI values of the value maps (data/model/value_maps.tsv), the
    UI values of the item values of the enumerated names (enum_names.tsv,
    kind 1), the texts and captions of the message names (messages.tsv),
    the messages the description's alerts raise (their names must be rows
    of messages.tsv), the units of the description's numeric values, the
    @ID texts of the page layouts and menus, and the tooltip, refusal,
    notice and summary-line string ids of the layouts' dialog items;
  - code (src/code64): the whole-number constants that are passed to a
    function taking a string id (the resource-string loaders, the message
    boxes, and every function of the driver declared with a parameter named
    string_id, text_id, caption_id or message_id), the constants compared
    with or assigned to such a field, the constants named kString... of an
    unsigned type, the whole numbers written as such an argument, and the
    string-id columns of the code's own string tables (CODE_TABLES below;
    a listed table that its file no longer holds is a finding).

A placeholder is a text made from a name rather than written for a user:
a symbolic name (IDS_, ZKP_, tdm/wdm/dm field names, a camelCase word),
a word and a number with no meaning ("Notice13.", "Option 13801", "Item 7",
"Service switch 3", "DEVMODE version 9"), or a word followed by its own
string id. A text used by the code or data may not be empty, the format
specifiers (%s, %d, ...) of a text must be the same in every module, and a
value map's label must read the same in the lists and, through the code's
display-text table, in the summaries.
"""
import argparse
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "rescomp"))
import rescomp  # noqa: E402  (the modules' own reader of string tables)

# The code's own tables of string ids: file, table name, and which number of
# each brace-enclosed row is the string id (0-based; None: every number of a
# plain array).
CODE_TABLES = [
    ("src/code64/exclude/caps/caps_lists.cpp", "UiLabelStringTable", 1),
    ("src/code64/common/core/model_tables.cpp", "kControlCaptions", 1),
    ("src/code64/common/core/model_tables.cpp", "kControlValueImages", 4),
    ("src/code64/common/core/localized_strings.h", "kLocalizedStringKeys", 1),
    ("src/code64/common/model/item_value_texts.cpp", "kDisplayTexts", 1),
    ("src/code64/ui64/sheet/file_dialogs.cpp", "kKinds", 2),
    ("src/code64/ui64/sheet/file_dialogs.cpp", "kKinds", 3),
    ("src/code64/ui64/pages/stamp_pages.cpp", "kStampKinds", 4),
    ("src/code64/ui64/pages/chapter_pages.cpp", "kKindLabels", None),
    ("src/code64/ui64/pages/chapter_pages.cpp", "kPrintLabels", None),
]

# Functions that take a string id whatever their parameter is called, and
# the position of that argument (0-based).
STRING_CONSUMERS = {"LoadResourceString": 1, "LoadStringW": 1, "ModuleString": 1}

# The labels of the preset values (value map 4) are the settings ini's keys
# of presets 0-15, "PresetList" and the preset's index: the preset lists
# read them as keys and show the names stored under them.
PRESET_KEYS = {119 + index: f"PresetList{index}" for index in range(16)}

# Words of the product's own vocabulary that look like camelCase names.
REAL_WORDS = {"TrueType"}

NO_TEXT = {0, 0xFFFF}


class Findings:
    def __init__(self):
        self.lines = []

    def add(self, text):
        self.lines.append(text)


def read_table(path):
    """Rows of a tab-separated table with # comments and a header line."""
    rows = []
    header = None
    with open(path, encoding="utf-8") as source:
        for line in source:
            line = line.rstrip("\r\n")
            if not line or line.startswith("#"):
                continue
            cells = line.split("\t")
            if header is None:
                header = cells
                continue
            rows.append(dict(zip(header, cells)))
    return rows


def to_int(text):
    try:
        return int(text, 0)
    except (TypeError, ValueError):
        return None


def language_modules(root):
    """{module name: {string id: text}} of every language module."""
    modules = {}
    base = os.path.join(root, "data", "resources")
    if not os.path.isdir(base):
        return modules
    for name in sorted(os.listdir(base)):
        path = os.path.join(base, name, "module.txt")
        if not os.path.isfile(path):
            continue
        language = None
        tables = []
        with open(path, encoding="utf-8") as source:
            for line in source:
                words = line.split("#", 1)[0].split()
                if len(words) == 2 and words[0] == "language":
                    language = to_int(words[1])
                elif len(words) == 2 and words[0] == "strings":
                    tables.append(os.path.join(os.path.dirname(path), words[1]))
        if not language or not tables:
            continue
        strings = {}
        for table in tables:
            strings.update(rescomp.read_strings(table))
        modules[name] = strings
    return modules


# ---------------------------------------------------------------- data


def data_uses(root, uses, findings):
    """Adds {string id: where} for the ids the model data names."""
    model = os.path.join(root, "data", "model")

    def table(name):
        path = os.path.join(model, name)
        return read_table(path) if os.path.isfile(path) else []

    for row in table("value_maps.tsv"):
        ui = to_int(row.get("ui"))
        if ui not in NO_TEXT and ui is not None:
            uses.setdefault(ui, f"value map {row.get('map_id')} (stored {row.get('stored')})")
    for row in table("enum_names.tsv"):
        ui = to_int(row.get("ui_value"))
        if row.get("kind") == "1" and ui not in NO_TEXT and ui is not None:
            uses.setdefault(ui, f"value {row.get('name')} of item {row.get('item')}")
    message_names = set()
    for row in table("messages.tsv"):
        message_names.add(row.get("name"))
        for column in ("text_id", "caption_id"):
            value = to_int(row.get(column))
            if value not in NO_TEXT and value is not None:
                uses.setdefault(value, f"message {row.get('name')} ({column})")

    # Every shipped model's description: a string one of them names must exist.
    descriptions = sorted(name for name in os.listdir(model) if name.upper().endswith(".TDD")) if os.path.isdir(model) else []
    for file in descriptions:
        with open(os.path.join(model, file), encoding="latin-1") as source:
            text = source.read()
        # A numeric value's first number is the string id of its unit.
        for match in re.finditer(r"^\*NumericValue(\s\S+)?: *(\d+)", text, re.M):
            unit = int(match.group(2))
            if unit not in NO_TEXT:
                uses.setdefault(unit, f"a numeric value's unit in {file} (line {text.count(chr(10), 0, match.start()) + 1})")
        for match in re.finditer(r"^\*Alert (\d+)=(\w+): \{([^}]*)\}", text, re.M):
            for name in re.findall(r"\bZKP_\w+Message\b", match.group(3)):
                if name not in message_names:
                    findings.add(f"{file}: alert {match.group(2)} raises {name}, which messages.tsv does not name")

    shared = os.path.join(root, "data", "resources", "shared")
    for folder, _, files in os.walk(shared):
        for name in sorted(files):
            if not name.endswith((".dlg", ".menu")):
                continue
            path = os.path.join(folder, name)
            where = os.path.relpath(path, root)
            with open(path, encoding="utf-8") as source:
                for number, line in enumerate(source, 1):
                    if line.lstrip().startswith("#"):
                        continue
                    for found in re.findall(r"(?<![\w\"])@(\d+)\b", line):
                        uses.setdefault(int(found), f"{where}:{number}")
                    if not line.startswith("item "):
                        continue
                    for field in ("tooltip", "refusal", "notice"):
                        value = re.search(rf"\b{field}=(\S+)", line)
                        if value and to_int(value.group(1)) not in NO_TEXT and to_int(value.group(1)) is not None:
                            uses.setdefault(to_int(value.group(1)), f"{where}:{number} ({field})")
                    summary = re.search(r"\bextra=7:(\S+)", line)
                    if summary:
                        for entry in summary.group(1).split(","):
                            label = to_int(entry.split("/")[0])
                            if label not in NO_TEXT and label is not None:
                                uses.setdefault(label, f"{where}:{number} (summary line)")


# ---------------------------------------------------------------- code

INTEGER_TYPES = r"(?:UINT|WORD|DWORD|uint16_t|int16_t|uint32_t|int32_t|int|unsigned)"
CONSTANT = re.compile(rf"\bconstexpr\s+{INTEGER_TYPES}\s+(k\w+)\s*=\s*(\d+)\s*;")
UNSIGNED_STRING_CONSTANT = re.compile(r"\bconstexpr\s+(?:UINT|uint16_t|WORD)\s+(kString\w*)\s*=\s*(\d+)\s*;")
DECLARATION = re.compile(r"\b([A-Z]\w*)\s*\(([^;{()]*)\)\s*[;{]")
STRING_PARAMETER = re.compile(r"\b(?:UINT|uint16_t|int32_t|uint32_t|int|WORD)\s+(?:string_id|text_id|caption_id|message_id)$")
FIELD_COMPARE = re.compile(r"\w*(?:string_id|text_id|caption_id|message_id)\s*(?:==|!=|=)\s*(k\w+)\b")


def source_files(root):
    base = os.path.join(root, "src", "code64")
    for folder, _, files in os.walk(base):
        for name in sorted(files):
            if name.endswith((".cpp", ".h")):
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8") as source:
                    yield os.path.relpath(path, root), source.read()


def call_arguments(text, function):
    """The argument lists of every call of `function` in `text`, each split
    at its top-level commas."""
    for match in re.finditer(rf"\b{function}\s*\(", text):
        depth = 1
        at = match.end()
        arguments = [""]
        while at < len(text) and depth > 0:
            char = text[at]
            depth += {"(": 1, ")": -1, "{": 1, "}": -1}.get(char, 0)
            if char == "," and depth == 1:
                arguments.append("")
            elif depth > 0:
                arguments[-1] += char
            at += 1
        yield arguments


def code_uses(root, uses, findings=None):
    """Adds {string id: where} for the ids the code names."""
    files = list(source_files(root))
    consumers = dict(STRING_CONSUMERS)
    for _, text in files:
        for match in DECLARATION.finditer(text):
            parameters = [parameter.strip() for parameter in match.group(2).split(",")]
            for index, parameter in enumerate(parameters):
                if STRING_PARAMETER.search(parameter.split("=")[0].strip()):
                    consumers.setdefault(match.group(1), index)
    for path, text in files:
        # A constant is looked up in its own file first, then in any header.
        constants = {name: int(value) for name, value in CONSTANT.findall(text)}
        for name, value in UNSIGNED_STRING_CONSTANT.findall(text):
            uses.setdefault(int(value), f"{path} ({name})")
        named = set()
        for function, index in consumers.items():
            for arguments in call_arguments(text, function):
                if index >= len(arguments):
                    continue
                named.update(re.findall(r"\bk\w+\b", arguments[index]))
                literal = re.fullmatch(r"\s*(?:static_cast<\w+>\()?(\d+)\)?\s*", arguments[index])
                if literal and int(literal.group(1)) not in NO_TEXT:
                    uses.setdefault(int(literal.group(1)), f"{path} (a call of {function})")
        named.update(FIELD_COMPARE.findall(text))
        for name in sorted(named):
            value = constants.get(name)
            if value is None:
                value = header_constant(files, name)
            if value not in NO_TEXT and value is not None:
                uses.setdefault(value, f"{path} ({name})")
    for path, table, column in CODE_TABLES:
        rows = table_rows(root, path, table, column)
        if rows is None and findings is not None:
            findings.add(f"{path} no longer holds the string table {table}: update CODE_TABLES")
        for cells in rows or []:
            value = cells[column] if column is not None else cells[0]
            if value not in NO_TEXT and value is not None:
                uses.setdefault(value, f"{path} ({table})")


def table_rows(root, path, table, column=0):
    """The rows of a brace-enclosed table of the code as lists of numbers
    (None where a cell is not a whole number); a plain array (column None)
    gives each number as a row of its own. No file: no rows; a file
    without the table: None."""
    full = os.path.join(root, path)
    if not os.path.isfile(full):
        return []
    with open(full, encoding="utf-8") as source:
        text = source.read()
    start = re.search(rf"\b{table}\b[^=;{{]*=?\s*\{{", text)
    if start is None:
        return None
    end = text.find("};", start.end())
    body = re.sub(r"//[^\n]*", "", text[start.end():end])
    if column is None:
        return [[int(cell)] for cell in re.findall(r"\b\d+\b", body)]
    rows = []
    for row in re.findall(r"\{([^{}]*)\}", body):
        cells = [to_int(cell.strip()) for cell in row.split(",") if cell.strip()]
        if len(cells) > column:
            rows.append(cells)
    return rows


_header_constants = {}


def header_constant(files, name):
    if not _header_constants:
        for path, text in files:
            if path.endswith(".h"):
                for constant, value in CONSTANT.findall(text):
                    _header_constants.setdefault(constant, int(value))
    return _header_constants.get(name)


# ---------------------------------------------------------------- placeholders

PLACEHOLDER_NAMES = re.compile(r"\bIDS_|\bZKP_|\b(?:tdm|wdm|dm)[A-Z]\w*")
PLACEHOLDER_FORMS = re.compile(
    r"^(?:Notice|Option|Item|Caption|Text|String|Message|Label|Control|Service switch|DEVMODE version"
    r"|Extension option|Hinweis|Element|Serviceschalter|Erweiterungsoption|DEVMODE-Version)\s*\d+\.?$", re.I)
CAMEL_WORD = re.compile(r"\b[A-Za-z]*[a-z][A-Z]\w*\b")
FORMAT = re.compile(r"%[-+#0]*\d*(?:\.\d+)?(?:l|ll|h|I64)?[sdiuxXcfgeS%]")


def placeholder_reason(string_id, text):
    if PRESET_KEYS.get(string_id) == text:
        return None
    if PLACEHOLDER_NAMES.search(text):
        return "a symbolic name"
    if PLACEHOLDER_FORMS.match(text.strip()):
        return "a word and a number"
    own = re.match(r"^[A-Za-z]+ (\d+)\.?$", text.strip())
    if own and int(own.group(1)) == string_id:
        return "a word and its own id"
    for word in CAMEL_WORD.findall(text):
        if word not in REAL_WORDS:
            return f"the camelCase word {word!r}"
    return None


# The summaries and the settings API show a value map's label through the
# display-text table, which turns certain labels (the controls a label
# value stood for) into other string ids.
DISPLAY_TABLE = ("src/code64/common/model/item_value_texts.cpp", "kDisplayTexts")


def display_rule(root, modules, findings):
    """A value map's label that the display-text table turns into another
    string must read the same there as in the sheet's list."""
    translated = {}
    for cells in table_rows(root, *DISPLAY_TABLE) or []:
        if cells[0] is not None and cells[1] is not None and cells[0] not in translated:
            translated[cells[0]] = cells[1]
    path = os.path.join(root, "data", "model", "value_maps.tsv")
    if not translated or not os.path.isfile(path):
        return
    labels = sorted({to_int(row.get("ui")) for row in read_table(path)} & set(translated))
    for label in labels:
        for module, strings in modules.items():
            shown, listed = strings.get(translated[label]), strings.get(label)
            if shown is not None and listed is not None and shown != listed:
                findings.add(f"value map label {label} reads {listed!r} in the lists of {module} but "
                             f"{shown!r} (string {translated[label]}) in its summaries")


def check(root):
    findings = Findings()
    modules = language_modules(root)
    if not modules:
        findings.add("no language module with a string table under data/resources")
        return findings.lines
    uses = {}
    data_uses(root, uses, findings)
    code_uses(root, uses, findings)
    for string_id in sorted(uses):
        for module, strings in modules.items():
            if string_id not in strings:
                findings.add(f"string {string_id} is used by {uses[string_id]} but {module} has no text for it")
            elif strings[string_id] == "":
                findings.add(f"string {string_id} is used by {uses[string_id]} but its text in {module} is empty")
    for module, strings in modules.items():
        for string_id, text in sorted(strings.items()):
            reason = placeholder_reason(string_id, text)
            if reason:
                findings.add(f"string {string_id} of {module} is a placeholder ({reason}): {text!r}")
    display_rule(root, modules, findings)
    names = sorted(modules)
    first = modules[names[0]]
    for other in names[1:]:
        for string_id, text in sorted(first.items()):
            if string_id not in modules[other]:
                continue
            mine = [f for f in FORMAT.findall(text) if f != "%%"]
            theirs = [f for f in FORMAT.findall(modules[other][string_id]) if f != "%%"]
            if mine != theirs:
                findings.add(f"string {string_id}: the format specifiers of {names[0]} {mine} and {other} "
                             f"{theirs} differ")
        for string_id in sorted(set(first) ^ set(modules[other])):
            holder = names[0] if string_id in first else other
            findings.add(f"string {string_id} is in {holder} only")
    return findings.lines


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(HERE)))
    args = parser.parse_args(argv)
    try:
        lines = check(args.root)
    except (OSError, rescomp.SourceError) as error:
        print(f"check_strings: {error}", file=sys.stderr)
        return 2
    for line in lines:
        print(line, file=sys.stderr)
    if lines:
        print(f"check_strings: {len(lines)} finding(s)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
