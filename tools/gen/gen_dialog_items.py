#!/usr/bin/env python3
"""Generates the static page table and its dialog items from the page layouts.

Usage:
    gen_dialog_items.py --pages data/resources/shared/pages --model data/model --out dialog_page_rows.cpp
    gen_dialog_items.py --pages data/resources/shared/pages --model data/model --check

The page layouts are the single source of the property-sheet pages: besides
the dialog template that the resource compiler reads, each layout carries

    page NAME flags=0x0011 help=22001
        the page's record: its symbolic name, page flags and help id;
    item type=48 symbol=ZKP_dmPaperSize help=0 tooltip=0 refusal=0 linked=0
         action=0 flags=0x0 notice=0 notice_item=0 extra=... source=stated
        after a control line: that control is a dialog item of the page.
        Only type and source are required; symbol is a name of the symbol
        table or 0. Dialog items keep the order of their item lines.
        name=ZKP_IDC_... gives a control that binds a setting item its own
        control symbol as well (a symbol naming no item), so that lists
        which name the control by that symbol still find it.

Extra records (extra=KIND:...):
    1:c1,c2,c3,c4,c5,c6      six control ids of the page (or 0)
    3:line,page,image        slider steps and track image
    4:flag,image             refused-value picture
    5:id/step,id/step,...    step group: controls of the page and their steps
    6:ids;ids;...            controls of the page per tab, one list per tab
    7:label/switch/value,... summary list: per line the label string id and
                             the switch and value symbol names (or 0)
    8:w1,...,w14             fourteen symbol names (or 0)
    items:351-374,380        a plain 0-terminated array of item numbers

order.txt beside the layouts lists the page ids in page-table order. The
generator checks the table against what the property-sheet engine relies
on (the pages, their order, flags, help ids and symbols; the number of
dialog items; every item's control in its page's template with a class that
fits its type; symbols and extra records) and writes the rows, constant-
initialised, defining GetStaticPageTable() and GetControlNames(). Any broken rule stops the run
with the file, the line and the reason; nothing is written then.
"""
import argparse
import collections
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "rescomp"))
import rescomp  # noqa: E402  (the layout tokenizer and the window-style names)

# ---------------------------------------------------------------------------
# the table's stated shape

PAGE_ORDER = [
    (1001, "ZKP_IDD_PRESET"), (1002, "ZKP_IDD_BASIC"), (1003, "ZKP_IDD_EDIT"), (1004, "ZKP_IDD_FINISH"),
    (1005, "ZKP_IDD_OTHERS"), (1006, "ZKP_IDD_PRINTQUALITY"), (1010, "ZKP_IDD_DIALOG_INIT"),
    (1011, "ZKP_IDD_DIALOG_OPTION"), (1009, "ZKP_IDD_TTF"), (1008, "ZKP_IDD_USER_CODE"),
    (1015, "ZKP_IDD_DIALOG_PRINTPOST"), (1007, "ZKP_IDD_MAINTENANCE"), (1012, "ZKP_IDD_DIALOG_ROTATION"),
    (1013, "ZKP_IDD_DIALOG_UNIT"), (1014, "ZKP_IDD_DIALOG_SORT"), (1016, "ZKP_IDD_DIALOG_ACTION"),
    (1017, "ZKP_IDD_DIALOG_FREESIZE"), (1018, "ZKP_IDD_DIALOG_SCALE"), (1019, "ZKP_IDD_DIALOG_PRINTTYPE"),
    (1020, "ZKP_IDD_DIALOG_STATUS"), (1021, "ZKP_IDD_DIALOG_USER_PQC"), (1038, "ZKP_IDD_DIALOG_USER_BALANCE"),
    (4004, "ZKP_IDD_DIALOG_USER_TTF"), (4010, "ZKP_IDD_DIALOG_USER_ICMMODE"), (4011, "ZKP_IDD_CMMADDPROFILE"),
    (4012, "ZKP_IDD_CMMMODPROFILE"), (1029, "ZKP_IDD_DIALOG_USER_OTHERS"), (1022, "ZKP_IDD_DIALOG_STAMP_CHAR"),
    (1023, "ZKP_IDD_DIALOG_STAMP_IMAGE"), (1024, "ZKP_IDD_DIALOG_MARGIN"), (1030, "ZKP_IDD_DIALOG_COVER"),
    (1031, "ZKP_IDD_DIALOG_MARK"), (1034, "ZKP_IDD_DIALOG_REMOTE"), (1035, "ZKP_IDD_DIALOG_ADDRESS"),
    (1036, "ZKP_IDD_DIALOG_ICM"), (1037, "ZKP_IDD_DIALOG_OVERLAY"), (1039, "ZKP_IDD_DIALOG_INPUT_HFSTRING"),
    (1040, "ZKP_IDD_DIALOG_COMMAND"), (1041, "ZKP_IDD_DIALOG_FREESIZE_INPUT"), (1042, "ZKP_IDD_CVRMARK"),
    (1043, "ZKP_IDD_DIALOG_BACKCOVER"), (1044, "ZKP_IDD_DIALOG_CHAPTER"), (1065, "ZKP_IDD_DIALOG_HIDDEN_FUNC"),
    (1032, "ZKP_IDD_DIALOG_SAVE_PRESET"), (1033, "ZKP_IDD_DIALOG_SAVE_USER"), (1025, "ZKP_IDD_DIALOG_VERSION"),
    (1026, "ZKP_IDD_DIALOG_USERCODE_CHANGE"), (1027, "ZKP_IDD_DIALOG_USERCODE_INPUT"),
    (1028, "ZKP_IDD_DIALOG_USERCODE_CONFIRMATION"), (4005, "ZKP_IDD_DIALOG_PASSWORD_INPUT"),
    (4006, "ZKP_IDD_DLG_STATUS"), (4001, "ZKP_FILEOPEN"), (4002, "ZKP_QSTOPENSAVE"), (4003, "ZKP_FILEREFER"),
    (4007, "ZKP_QPOSAVE"), (4008, "ZKP_QPOREFER"), (4009, "ZKP_FILESAVE"), (4013, "ZKP_IDD_DIALOG_ORIENTATION"),
    (4014, "ZKP_IDD_DIALOG_REVERSECOVER"), (4015, "ZKP_IDD_DIALOG_CREATE_MIDFILES"), (4016, "ZKP_IDD_MASTERPRINT"),
    (4017, "ZKP_IDD_DIALOG_ILLEGALCOPY_PROTECT"), (4018, "ZKP_IDD_DIALOG_PAPER_POS"), (4019, "ZKP_IDD_ADVANCED"),
    (4020, "ZKP_IDD_DIALOG_ATPASSWORD_INPUT"), (4021, "ZKP_IDD_DIALOG_NETWORK_KEY_INPUT"),
    (4022, "ZKP_IDD_DIALOG_AUTHENTICATION"), (4023, "ZKP_IDD_UTILITY"), (4024, "ZKP_IDD_DIALOG_DENSITY"),
    (4025, "ZKP_IDD_DIALOG_IMAGEOVERLAY"), (4026, "ZKP_IDD_DIALOG_ROTATION2"), (4027, "ZKP_IDD_DIALOG_VERSION2"),
    (4028, "ZKP_IDD_DIALOG_ROTATION3"), (4029, "ZKP_IDD_DIALOG_DISKLIMIT"), (4030, "ZKP_IDD_MASTERPRINT2"),
    (4032, "ZKP_IDD_DIALOG_LIMITATION_STATUS"), (4031, "ZKP_IDD_DIALOG_LIMITATION"),
    (4033, "ZKP_IDD_DIALOG_EXTENSIONS"), (4034, "ZKP_IDD_DIALOG_FOLDING"), (4035, "ZKP_IDD_DIALOG_PERFECTBIND"),
    (4042, "ZKP_IDD_DIALOG_POP_BILLINGCODE"), (4043, "ZKP_IDD_DIALOG_POP_AUTHENTICATION"),
]
FIRST_PAGE_SYMBOL = 473  # the pages' symbols run from here in table order
# Pages whose flags are not 0x0004 (a plain sub-dialog): flags and help id.
PAGE_FLAGS = {
    1001: (0x0001, 20101), 1002: (0x0011, 22001), 1003: (0x0011, 22301), 1004: (0x0011, 22701),
    1005: (0x0011, 22801), 1006: (0x0001, 21401), 1010: (0x0005, 20301), 4023: (0x0005, 25101),
    1011: (0x0006, 21001), 1015: (0x0006, 20801), 1008: (0x0002, 23301), 4019: (0x000A, 26101),
    1021: (0x0020, 21601), 1038: (0x0020, 23601), 4010: (0x0020, 23402), 1029: (0x0020, 21801),
    4001: (0x0100, 0), 4002: (0x0200, 0), 4003: (0x0400, 0), 4007: (0x0800, 0), 4008: (0x1000, 0),
    4009: (0x2000, 0), 4015: (0x8000, 0),
}
SUB_DIALOG_FLAGS = 0x0004
# Sub-dialogs without a help id; every other page has a five-digit one.
NO_HELP = {1020, 1036, 1039, 1042, 1043, 1044, 1065, 1025, 1026, 1027, 1028, 4005, 4006, 4014, 4015, 4016, 4018,
           4020, 4021, 4026, 4027, 4029, 4030, 4032, 4033, 4034, 4035, 4042, 4043}
HELP_RANGE = (20101, 26201)
ITEM_COUNT = 1475
CONTROL_TYPES = {1, 2, 3, 4, 5, 6, 21, 24, 22, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 61, 62, 63, 23, 64, 65, 81,
                 82, 83, 84, 85, 101, 102, 104, 105}
LIST_TYPES = {42, 47, 49, 50}   # list boxes that report selection changes
COMBO_TYPES = {43, 48}          # drop-down lists
EDIT_TYPES = {61, 62, 63}
SCROLL_TYPES = {23, 81, 82, 84}
LBS_NOTIFY = 0x0001
CBS_DROPDOWNLIST = 0x0003
ES_NUMBER = 0x2000
LENGTH_FLAG = 0x80000000
ITEM_KEYS = ["type", "symbol", "name", "help", "tooltip", "refusal", "linked", "action", "flags", "notice",
             "notice_item", "extra", "source"]
U16_KEYS = ["help", "tooltip", "refusal", "linked", "action", "notice", "notice_item"]
EXTRA_KINDS = {"1", "3", "4", "5", "6", "7", "8", "items"}


class DataError(Exception):
    pass


def fail(where, reason):
    raise DataError(f"{where}: {reason}")


def number(text, where, what, low, high):
    try:
        value = int(text, 0)
    except ValueError:
        fail(where, f"{what} {text!r} is not a number")
    if not low <= value <= high:
        fail(where, f"{what} {value} is outside {low}..{high}")
    return value


# ---------------------------------------------------------------------------
# reading

def read_tsv(path, columns):
    rows = []
    header = None
    if not os.path.exists(path):
        raise DataError(f"{path}: missing")
    with open(path, encoding="utf-8") as handle:
        for lineno, line in enumerate(handle, 1):
            line = line.rstrip("\r\n")
            if not line.strip() or (header is None and line.startswith("#")):
                continue
            cells = line.split("\t")
            if header is None:
                header = cells
                if any(c not in header for c in columns):
                    fail(f"{path}:{lineno}", f"the header lacks one of {columns}")
                continue
            row = dict(zip(header, cells))
            row["_where"] = f"{os.path.basename(path)}:{lineno}"
            rows.append(row)
    return rows


def load_model(model):
    symbols = {}
    for row in read_tsv(os.path.join(model, "symbols.tsv"), ["item", "symbol_id", "name"]):
        symbols[row["name"].strip()] = (number(row["symbol_id"], row["_where"], "symbol id", 1, 0x7FFF),
                                        number(row["item"], row["_where"], "item", 0, 0xFFFF))
    items = {number(row["number"], row["_where"], "item", 1, 0xFFFF)
             for row in read_tsv(os.path.join(model, "items.tsv"), ["number"])}
    return symbols, items


def load_help_topics(model):
    """The help-topic rows by context id: (source, where)."""
    topics = {}
    for row in read_tsv(os.path.join(model, "help_topics.tsv"), ["context_id", "path", "source"]):
        topics[number(row["context_id"], row["_where"], "help context id", 1, 0x7FFFFFFF)] = (
            row["source"].strip(), row["_where"])
    return topics


def check_reachable_help(pages, topics):
    """Every help id a page or a dialog item carries opens a topic the help
    files hold: its row of the help-topic table is there and stated."""
    for page in pages:
        carried = [(page["help"], page["where"])] + [(item["help"], item["where"]) for item in page["items"]]
        for help_id, where in carried:
            if help_id == 0:
                continue
            row = topics.get(help_id)
            if row is None:
                fail(where, f"help id {help_id} has no row in help_topics.tsv")
            if row[0] != "stated":
                fail(where, f"help id {help_id} opens the synthetic topic of {row[1]}: "
                            "a reachable topic must be stated")


def read_order(folder):
    path = os.path.join(folder, "order.txt")
    if not os.path.exists(path):
        raise DataError(f"{path}: missing")
    order = []
    with open(path, encoding="utf-8") as handle:
        for lineno, line in enumerate(handle, 1):
            text = line.split("#", 1)[0].strip()
            if text:
                order.append((number(text, f"{path}:{lineno}", "page id", 1, 0xFFFF), f"{path}:{lineno}"))
    return order


def parse_words(words, where, required):
    out = {}
    for word in words:
        if "=" not in word:
            fail(where, f"{word!r} is not key=value")
        key, value = word.split("=", 1)
        if key in out:
            fail(where, f"{key} given twice")
        out[key] = value
    for key in required:
        if key not in out:
            fail(where, f"{key} is missing")
    return out


def read_layout(path):
    """The page record, the template's controls and the dialog items of one layout."""
    page = None
    controls = {}   # id -> (class, style)
    items = []
    last_control = None
    with open(path, encoding="utf-8") as handle:
        lines = handle.read().splitlines()
    for lineno, line in enumerate(lines, 1):
        where = f"{path}:{lineno}"
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        try:
            words = rescomp.tokens(line, where)
        except rescomp.SourceError as error:
            raise DataError(str(error))
        head = words[0][1]
        if head == "control":
            if len(words) < 8:
                fail(where, "a control line needs class, id, box and style")
            try:
                control_id = rescomp.number(words[2][1], where, 0, 0xFFFF)
                style = rescomp.style(words[7][1], where)
            except rescomp.SourceError as error:
                raise DataError(str(error))
            last_control = (control_id, words[1][1].lower(), style)
            if control_id not in (0, 0xFFFF):
                controls[control_id] = last_control[1:]
        elif head == "page":
            if page is not None:
                fail(where, "a second page line")
            if len(words) < 2:
                fail(where, "the page line names the page")
            fields = parse_words([w for _, w in words[2:]], where, ["flags", "help"])
            page = {"name": words[1][1], "flags": number(fields["flags"], where, "flags", 0, 0xFFFF),
                    "help": number(fields["help"], where, "help id", 0, 0xFFFF), "where": where}
        elif head == "item":
            if last_control is None:
                fail(where, "an item line must follow its control line")
            control_id, class_name, style = last_control
            if control_id in (0, 0xFFFF):
                fail(where, f"control {control_id:#x} has no id of its own and cannot be a dialog item")
            fields = parse_words([w for _, w in words[1:]], where, ["type", "source"])
            unknown = [k for k in fields if k not in ITEM_KEYS]
            if unknown:
                fail(where, f"unknown item field {unknown[0]}")
            fields.update({"control": control_id, "class": class_name, "style": style, "where": where})
            items.append(fields)
            last_control = None  # one item per control
        elif head in ("dialog", "title", "font"):
            last_control = None
        else:
            fail(where, f"cannot read {line.strip()!r}")
    return page, controls, items


# ---------------------------------------------------------------------------
# checking

def check_page(page_id, name, index, page, path, symbols):
    where = page["where"] if page else path
    if page is None:
        fail(path, "no page line")
    if page["name"] != name:
        fail(where, f"page {page_id} is {name}, not {page['name']}")
    flags, help_id = PAGE_FLAGS.get(page_id, (SUB_DIALOG_FLAGS, None))
    if page["flags"] != flags:
        fail(where, f"page {page_id} has flags {page['flags']:#06x}, expected {flags:#06x}")
    if help_id is not None and page["help"] != help_id:
        fail(where, f"page {page_id} has help id {page['help']}, expected {help_id}")
    if page_id in NO_HELP and page["help"] != 0:
        fail(where, f"page {page_id} has no help id, not {page['help']}")
    if help_id is None and page_id not in NO_HELP and not HELP_RANGE[0] <= page["help"] <= HELP_RANGE[1]:
        fail(where, f"page {page_id} needs a help id in {HELP_RANGE[0]}..{HELP_RANGE[1]}, not {page['help']}")
    symbol = symbols.get(name)
    if symbol is None:
        fail(where, f"page {name} is not in the symbol table")
    if symbol[0] != FIRST_PAGE_SYMBOL + index or symbol[1] != 0:
        fail(where, f"page {name} must own symbol {FIRST_PAGE_SYMBOL + index} (naming no item), "
                    f"not {symbol[0]}")
    page["symbol"] = symbol[0]


def symbol_id(text, where, symbols, what="symbol"):
    if text == "0":
        return 0
    if text not in symbols:
        fail(where, f"{what} {text} is not in the symbol table")
    return symbols[text][0]


def check_class(item):
    where, t, cls, style = item["where"], item["type"], item["class"], item["style"]
    control = item["control"]
    if t in LIST_TYPES and (cls != "listbox" or not style & LBS_NOTIFY):
        fail(where, f"control {control} of type {t} must be a listbox with LBS_NOTIFY")
    if t in COMBO_TYPES and (cls != "combobox" or style & 0x3 != CBS_DROPDOWNLIST):
        fail(where, f"control {control} of type {t} must be a combobox with CBS_DROPDOWNLIST")
    if t in EDIT_TYPES and cls != "edit":
        fail(where, f"control {control} of type {t} must be an edit")
    if t in SCROLL_TYPES and cls != "scrollbar":
        fail(where, f"control {control} of type {t} must be a scrollbar")


def parse_extra(item, controls, symbols, items):
    """The extra record as (kind, values): checked against its page and the tables."""
    where, text = item["where"], item["extra"]
    if ":" not in text:
        fail(where, f"extra {text!r} is not KIND:values")
    kind, body = text.split(":", 1)
    if kind not in EXTRA_KINDS:
        fail(where, f"extra kind {kind} is not one of 1, 3, 4, 5, 6, 7, 8, items")

    def numbers(parts, what, low, high):
        return [number(p, where, what, low, high) for p in parts]

    def on_page(ids):
        for control in ids:
            if control and control not in controls:
                fail(where, f"extra record names control {control}, which is not on the page")
        return ids

    parts = body.split(",") if body else []
    if kind == "1":
        if len(parts) != 6:
            fail(where, "a kind-1 record holds six control ids")
        return 1, on_page(numbers(parts, "control id", 0, 0xFFFF))
    if kind == "3":
        if len(parts) != 3:
            fail(where, "a kind-3 record holds line step, page step and image id")
        return 3, numbers(parts[:2], "step", -32768, 32767) + numbers(parts[2:], "image id", 0, 0xFFFF)
    if kind == "4":
        if len(parts) != 2:
            fail(where, "a kind-4 record holds the refuse flag and the image id")
        return 4, numbers(parts[:1], "flag", 0, 0xFFFFFFFF) + numbers(parts[1:], "image id", 0, 0xFFFF)
    if kind == "5":
        rows = []
        for part in parts:
            if "/" not in part:
                fail(where, f"step row {part!r} is not id/step")
            control, step = part.split("/", 1)
            rows.append((number(control, where, "control id", 1, 0xFFFF), number(step, where, "step", -32768, 32767)))
        if not rows:
            fail(where, "a kind-5 record needs at least one row")
        on_page([c for c, _ in rows])
        return 5, rows
    if kind == "6":
        tabs = []
        for group in body.split(";"):
            ids = numbers([g for g in group.split(",") if g], "control id", 1, 0xFFFF)
            tabs.append(on_page(ids))
        if not tabs or not all(tabs):
            fail(where, "a kind-6 record needs a non-empty control list per tab")
        return 6, tabs
    if kind == "7":
        entries = []
        for part in parts:
            fields = part.split("/")
            if len(fields) != 3:
                fail(where, f"summary entry {part!r} is not label/switch/value")
            entries.append((number(fields[0], where, "label", 1, 0xFFFF),
                            symbol_id(fields[1], where, symbols, "switch symbol"),
                            symbol_id(fields[2], where, symbols, "value symbol")))
        if not entries:
            fail(where, "a summary list needs at least one entry")
        if len(entries) > 0xFFFF:
            fail(where, f"a summary list holds at most 65535 entries, not {len(entries)}")
        return 7, entries
    if kind == "8":
        if len(parts) != 14:
            fail(where, "a kind-8 record holds fourteen symbol words")
        return 8, [symbol_id(p, where, symbols, "extra symbol") for p in parts]
    # the check list's plain array of item numbers
    values = []
    for part in parts:
        if "-" in part:
            low, high = (number(p, where, "item", 1, 0xFFFF) for p in part.split("-", 1))
            if low > high:
                fail(where, f"item range {part} runs backwards")
            values.extend(range(low, high + 1))
        else:
            values.append(number(part, where, "item", 1, 0xFFFF))
    if not values:
        fail(where, "an item array needs at least one item")
    for value in values:
        if value not in items:
            fail(where, f"item {value} of the array does not exist")
    return "items", values


def check_item(item, controls, symbols, items):
    where = item["where"]
    if item["control"] not in controls:
        fail(where, f"control {item['control']} is not in the page's template")
    item["type"] = number(item["type"], where, "type", 0, 0xFFFF)
    if item["type"] not in CONTROL_TYPES:
        fail(where, f"type {item['type']} is not a control type of the type table")
    check_class(item)
    if item["source"] not in ("stated", "synthetic"):
        fail(where, f"source must be stated or synthetic, not {item['source']!r}")
    item["symbol_id"] = symbol_id(item.get("symbol", "0"), where, symbols)
    if "name" in item:
        # The control's own symbol beside the setting item it binds.
        item["name_id"] = symbol_id(item["name"], where, symbols, "control name")
        if item["name_id"] == 0 or symbols[item["name"]][1] != 0:
            fail(where, f"control name {item['name']} names a setting item; a control's name names none")
        if item["symbol_id"] == 0 or symbols[item["symbol"]][1] == 0:
            fail(where, f"control {item['control']} binds no setting item: its symbol is its own name")
    for key in U16_KEYS:
        item[key] = number(item.get(key, "0"), where, key, 0, 0xFFFF)
    item["flags"] = number(item.get("flags", "0"), where, "flags", 0, 0xFFFFFFFF)
    if item["type"] == 63 and item["flags"] & LENGTH_FLAG and item["style"] & ES_NUMBER:
        fail(where, f"length edit {item['control']} must not be ES_NUMBER: its decimal separator could not be typed")
    if item["type"] == 23 and item["linked"] and item["linked"] not in controls:
        fail(where, f"spin {item['control']} steps control {item['linked']}, which is not on the page")
    item["extra_record"] = parse_extra(item, controls, symbols, items) if "extra" in item else None
    if item["extra_record"] and item["extra_record"][0] == "items" and item["type"] != 49:
        fail(where, "only a check list (type 49) carries an item array")


def load(pages_folder, model_folder):
    symbols, items = load_model(model_folder)
    order = read_order(pages_folder)
    if [p for p, _ in order] != [p for p, _ in PAGE_ORDER]:
        for (got, where), (want, name) in zip(order, PAGE_ORDER):
            if got != want:
                fail(where, f"the page table holds {want} {name} here, not {got}")
        fail(os.path.join(pages_folder, "order.txt"), f"{len(order)} pages, expected {len(PAGE_ORDER)}")
    pages = []
    for index, (page_id, name) in enumerate(PAGE_ORDER):
        path = os.path.join(pages_folder, f"p{page_id}.dlg")
        if not os.path.exists(path):
            fail(path, "missing")
        page, controls, page_items = read_layout(path)
        check_page(page_id, name, index, page, path, symbols)
        for item in page_items:
            check_item(item, controls, symbols, items)
        page.update({"id": page_id, "items": page_items, "path": path})
        pages.append(page)
    total = sum(len(p["items"]) for p in pages)
    if total != ITEM_COUNT:
        fail(pages_folder, f"{total} dialog items, expected {ITEM_COUNT}")
    check_reachable_help(pages, load_help_topics(model_folder))
    return pages


# ---------------------------------------------------------------------------
# writing

def render(pages):
    out = ["// Generated by tools/gen/gen_dialog_items.py from the page layouts; do not edit.",
           "// The static page table: every property-sheet page and sub-dialog with its",
           "// dialog items. The rows are never written; each context copies them.",
           '#include "code64/common/core/dialog_pages.h"', "", "namespace {", ""]
    records = collections.OrderedDict()  # identical records share one object

    def record(key, declare):
        if key not in records:
            name = f"kExtra{len(records)}"
            records[key] = name
            out.extend(declare(name))
        return records[key]

    def extra_pointer(extra):
        if extra is None:
            return "nullptr"
        kind, values = extra
        key = (kind, repr(values))
        if kind == 1:
            return "&" + record(key, lambda n: [
                f"constexpr ExtraRecordKind1 {n} = {{1, {{0, 0}}, {{{', '.join(map(str, values))}}}}};"])
        if kind == 3:
            return "&" + record(key, lambda n: [f"constexpr ExtraRecordKind3 {n} = {{3, {values[0]}, {values[1]}, "
                                               f"{values[2]}}};"])
        if kind == 4:
            return "&" + record(key, lambda n: [f"constexpr ExtraRecordKind4 {n} = {{4, 0, {values[0]}u, "
                                               f"{values[1]}}};"])
        if kind == 5:
            rows = ", ".join(f"{{{c}, {s}}}" for c, s in values)
            return "&" + record(key, lambda n: [f"constexpr StepRow {n}Rows[] = {{{rows}}};",
                                               f"constexpr ExtraRecordKind5 {n} = {{5, {len(values)}, {n}Rows}};"])
        if kind == 6:
            def tabs(n):
                lines = [f"constexpr uint16_t {n}Tab{i}[] = {{{', '.join(map(str, ids))}}};"
                         for i, ids in enumerate(values)]
                groups = ", ".join(f"{{{i}, {len(ids)}, {n}Tab{i}}}" for i, ids in enumerate(values))
                lines.append(f"constexpr TabRecord {n}Tabs[] = {{{groups}}};")
                lines.append(f"constexpr ExtraRecordKind6 {n} = {{6, {len(values)}, {n}Tabs}};")
                return lines
            return "&" + record(key, tabs)
        if kind == 7:
            def summary(n):
                cells = [f"{{{label}, {switch}, {value}}}," for label, switch, value in values]
                lines = [f"constexpr SummaryEntry {n}Entries[] = {{"]
                lines.extend("    " + " ".join(cells[i:i + 6]) for i in range(0, len(cells), 6))
                lines.append("};")
                lines.append(f"constexpr ExtraRecordKind7 {n} = {{7, {len(values)}, {n}Entries}};")
                return lines
            return "&" + record(key, summary)
        if kind == 8:
            return "&" + record(key, lambda n: [f"constexpr ExtraRecordKind8 {n} = {{8, "
                                               f"{{{', '.join(map(str, values))}}}}};"])
        return record(key, lambda n: [f"constexpr uint16_t {n}[] = {{{', '.join(map(str, values))}, 0}};"])

    bodies = []
    for page in pages:
        rows = []
        for item in page["items"]:
            rows.append(f"    {{{item['symbol_id']}, {item['control']}, {item['type']}, 0, {item['help']}, "
                        f"{item['tooltip']}, {item['refusal']}, {item['linked']}, {item['action']}, nullptr, "
                        f"nullptr, nullptr, {extra_pointer(item['extra_record'])}, 0x{item['flags']:X}u, 0, "
                        f"nullptr, 0, {item['notice']}, {item['notice_item']}}},")
        bodies.append((page, rows))
    if records:
        out.append("")
    for page, rows in bodies:
        if rows:
            out.append(f"constinit DialogItem kItems{page['id']}[{len(rows)}] = {{")
            out.extend(rows)
            out.append("};")
    out.append("")
    out.append(f"constinit PageDescriptor kPages[{len(pages)}] = {{")
    for page in pages:
        items = f"kItems{page['id']}" if page["items"] else "nullptr"
        out.append(f"    {{{page['id']}, {page['symbol']}, 0x{page['flags']:04X}, \"{page['name']}\", "
                   f"{page['help']}, {items}, {len(page['items'])}, nullptr, 0}},")
    out.append("};")
    out.append("")
    out.append(f"constinit const PageTable kStaticPageTable = {{{len(pages)}, kPages}};")
    names = [(page["id"], item["control"], item["name_id"]) for page in pages for item in page["items"]
             if "name_id" in item]
    out.append("")
    if names:
        out.append(f"constexpr ControlName kControlNames[{len(names)}] = {{")
        out.extend(f"    {{{p}, {c}, {s}}}," for p, c, s in names)
        out.append("};")
    out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append("const PageTable* GetStaticPageTable() { return &kStaticPageTable; }")
    out.append("")
    if names:
        out.append("std::span<const ControlName> GetControlNames() { return kControlNames; }")
    else:
        out.append("std::span<const ControlName> GetControlNames() { return {}; }")
    return "\n".join(out) + "\n"


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pages", required=True, help="folder of the page layouts and order.txt")
    parser.add_argument("--model", required=True, help="folder of symbols.tsv, items.tsv and help_topics.tsv")
    parser.add_argument("--out", help="C++ source of the page table to write")
    parser.add_argument("--check", action="store_true", help="validate only")
    args = parser.parse_args(argv)
    if not (args.out or args.check):
        parser.error("give --out or --check")
    try:
        text = render(load(args.pages, args.model))
    except DataError as error:
        print(f"gen_dialog_items: {error}", file=sys.stderr)
        return 1
    if args.out and not args.check:
        os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
        temporary = args.out + ".tmp"
        with open(temporary, "w", encoding="utf-8", newline="\n") as handle:
            handle.write(text)
        os.replace(temporary, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
