#!/usr/bin/env python3
"""Generates the static item dictionary and name tables from data/model.

Usage:
    gen_item_tables.py --data data/model
        [--out-runtime item_dictionary_rows.cpp] [--out-numbers item_numbers.h]
    gen_item_tables.py --data data/model --check        (validate only)

Every table is read from its tab-separated source and checked against the
invariants the driver relies on. With --out-runtime the rows are written in
the driver's runtime record types (ItemDictionaryEntry, the descriptors
every context starts from, the name tables and the per-item known-value
lists), constant-initialised so that nothing runs at start-up; their
declarations go to item_dictionary_rows.h beside it. With --out-numbers
a header of one named constant per item that has a field name is written.
Any broken invariant stops the run with a message and exit status 1; nothing
is written then.
"""
import argparse
import collections
import os
import re
import sys

# ---------------------------------------------------------------------------
# expected shape of the tables

ITEM_COUNT = 2086
SECTION_COUNTS = {1: 745, 2: 533, 3: 808}
# The per-object colour items (981-1010 and the three colour-revision items
# 1075, 1091, 1107) are kept in the settings ini under their own names,
# and the per-object intent, colour-mode and dithering items share the
# value maps of their all-object items: 33 more ini keys, 9 more maps.
MEDIUM_COUNTS = {1: 1890, 2: 53, 0: 143}
GROUP_COUNT = 68
KEY_COUNT = 135
MAP_COUNT = 136
UNNAMED_COUNT = 225
GROUP_BITS_COUNTS = {0x4: 75, 0x10: 30, 0x40: 25, 0x44: 1}
TYPE_COUNTS = {1: 35, 2: 89, 3: 1, 4: 153, 5: 164, 6: 140, 7: 2, 10: 79, 11: 2}
BIT_ITEM_COUNT = 1421
GROUP_NAMES = {"OPTION", "BINNAME", "TRAYFIELD", "ORIENTATION", "PAPERSIZE", "MEDIATYPE", "LOCK",
               "PRINTLOG", "ADVANCED", "COVER_MARK", "OTHER"}
SPECIAL_CODES = {210: 1, 98: 2, 99: 2, 1: 3, 720: 5, 1015: 6, 1016: 7, 96: 9, 97: 10, 1338: 12, 1539: 12,
                 111: 13, 1014: 102}
INI_KEYS = {209: "PrnMethod", 211: "ACT_SECUREPRINT", 212: "ACT_PROOFPRINT", 213: "ACT_LOCALSTORAGEPRINT",
            215: "ACT_FILEMERGEPRINT", 216: "ACT_REMOTEPRINT", 217: "ACT_FORMOVERLAY", 218: "ACT_PAUSEPRINT",
            219: "ACT_SAVEPRINT", 220: "ACT_PRINTANDSAVE", 245: "APIUseFlag", 350: "FrontFunc",
            609: "SharedPrnData", 976: "OverlayDataPath", 1017: "ChapterMax", 1018: "ChapterTrayMax",
            1193: "ImageFormJob", 1194: "ImageFormNumber", 1195: "ImageFormName", 1196: "ImageFormOrient"}
# The per-object colour items, each under its own field name.
PER_OBJECT_COLOUR_NAMES = [
    "wdmICMIntentText", "wdmICMIntentLine", "wdmICMIntentImage",
    "wdmColorMatchingText", "wdmColorMatchingLine", "wdmColorMatchingImage",
    "wdmColorModeText", "wdmColorModeLine", "wdmColorModeImage",
    "wdmDitherTypeText", "wdmDitherTypeLine", "wdmDitherTypeImage",
    "wdmBrightnessText", "wdmBrightnessLine", "wdmBrightnessImage",
    "wdmContrastText", "wdmContrastLine", "wdmContrastImage",
    "wdmSaturationText", "wdmSaturationLine", "wdmSaturationImage",
    "wdmColorBalanceRText", "wdmColorBalanceRLine", "wdmColorBalanceRImage",
    "wdmColorBalanceGText", "wdmColorBalanceGLine", "wdmColorBalanceGImage",
    "wdmColorBalanceBText", "wdmColorBalanceBLine", "wdmColorBalanceBImage"]
INI_KEYS.update({981 + i: name for i, name in enumerate(PER_OBJECT_COLOUR_NAMES)})
INI_KEYS.update({1075: "wdmQualityFuncColorRevisionText", 1091: "wdmQualityFuncColorRevisionLine",
                 1107: "wdmQualityFuncColorRevisionImage"})
TWO_BLOCK_MAP_ITEMS = {92, 94, 120, 121}
# The per-slot custom sizes: slot n (0-9) is items 1152 + 4n .. 1155 + 4n,
# each a whole number of the width it carries (the width and length of the
# size in 1/1200 inch, its tray and orientation).
SLOT_ITEM_FIRST = 1152
SLOT_COUNT = 10
SLOT_FIELDS = [("Width", 4), ("Length", 4), ("Tray", 2), ("Orient", 2)]
# section sizes and their start inside the 11200-byte context buffer
SECTION_SIZE = {1: 1236, 2: 5264, 3: 4700}
SECTION_START = {1: 0, 2: 1236, 3: 6500}
BUFFER_SIZE = 11200
# public DEVMODEW fields: item -> (name, offset, size)
DEVMODEW = [
    ("dmDeviceName", 0, 64), ("dmSpecVersion", 64, 2), ("dmDriverVersion", 66, 2), ("dmSize", 68, 2),
    ("dmDriverExtra", 70, 2), ("dmFields", 72, 4), ("dmOrientation", 76, 2), ("dmPaperSize", 78, 2),
    ("dmPaperLength", 80, 2), ("dmPaperWidth", 82, 2), ("dmScale", 84, 2), ("dmCopies", 86, 2),
    ("dmDefaultSource", 88, 2), ("dmPrintQuality", 90, 2), ("dmColor", 92, 2), ("dmDuplex", 94, 2),
    ("dmYResolution", 96, 2), ("dmTTOption", 98, 2), ("dmCollate", 100, 2), ("dmFormName", 102, 64),
    ("dmLogPixels", 166, 2), ("dmBitsPerPel", 168, 4), ("dmPelsWidth", 172, 4), ("dmPelsHeight", 176, 4),
    ("dmDisplayFlags", 180, 4), ("dmDisplayFrequency", 184, 4), ("dmICMMethod", 188, 4), ("dmICMIntent", 192, 4),
    ("dmMediaType", 196, 4), ("dmDitherType", 200, 4), ("dmReserved1", 204, 4), ("dmReserved2", 208, 4),
    ("dmPanningWidth", 212, 4), ("dmPanningHeight", 216, 4),
]
# fixed fields of the private part: item -> (name, offset, size)
FIXED_FIELDS = {
    35: ("tdmMachineID", 368, 1), 36: ("tdmUIModeChange", 369, 1), 37: ("tdmPresetNo", 370, None),
    38: ("tdmDstResolutionW", 372, None), 91: ("tdmNUPPOSTKind", 446, 1), 108: ("tdmHFDatePosi", 463, 1),
    109: ("tdmHFDateForm", 464, 1), 110: ("tdmHFPagePosi", 465, 1), 111: ("tdmHFPageForm", 466, 1),
    112: ("tdmHFStrPosi", 467, 1), 113: ("tdmHFStrForm", 468, 1), 114: ("tdmHFString", 469, 33),
    115: ("tdmHFFontName", 502, 32), 244: ("tdmDriverType", 811, 1), 350: ("tdmFrontFunc", 852, 4),
    527: ("tdmCopyProtectFontName", 975, 32), 600: ("tdmTrackID", 1040, 21), 691: ("tdmLockPrnMethod", 1178, 1),
    720: ("tdmIniFileName", 228, 16), 721: ("tdmiCDCVerStr", 244, 16), 722: ("tdmiQPJLVerStr", 260, 16),
    723: ("tdmQcomMark", 276, 8), 724: ("tdmQcomVersion", 284, 1), 725: ("tdmQcomMember", 285, 32),
    726: ("tdmQcomCaps", 317, 32), 727: ("tdmJobclasp", 224, 4),
}
# bit words of the private part: (first item, last item, offset, size, bit of the first item)
BIT_WORDS = [(55, 86, 436, 4, 0), (100, 107, 462, 1, 0), (153, 168, 576, 2, 0), (211, 226, 734, 2, 0),
             (236, 243, 810, 1, 0), (449, 480, 896, 4, 0), (564, 595, 1020, 4, 0)]
# private header bytes that hold no item (signature, tag, size, version, section starts, reserved)
HEADER_GAPS = [(220, 224), (349, 368), (1213, 1218)]
TYPE_SIZE = {1: 1, 2: 2, 3: 4, 4: 1, 5: 2, 6: 4}


class DataError(Exception):
    pass


def fail(msg):
    raise DataError(msg)


def read_tsv(path, columns):
    """Reads a tab-separated file: leading '#' lines are comments, then a header line."""
    if not os.path.exists(path):
        fail(f"{path}: missing")
    rows = []
    header = None
    with open(path, encoding="utf-8") as f:
        for lineno, line in enumerate(f, 1):
            line = line.rstrip("\n").rstrip("\r")
            if header is None:
                if line.startswith("#") or not line.strip():
                    continue
                header = line.split("\t")
                missing = [c for c in columns if c not in header]
                if missing:
                    fail(f"{path}:{lineno}: header lacks columns {missing}")
                continue
            if not line.strip():
                continue
            cells = line.split("\t")
            if len(cells) < len(columns):
                fail(f"{path}:{lineno}: {len(cells)} cells, expected at least {len(columns)}")
            row = dict(zip(header, cells))
            row["_where"] = f"{os.path.basename(path)}:{lineno}"
            rows.append(row)
    if header is None:
        fail(f"{path}: no header line")
    return rows


def to_int(row, col, lo=None, hi=None):
    text = row[col].strip()
    try:
        value = int(text, 0)
    except ValueError:
        fail(f"{row['_where']}: column {col} is not a number: {text!r}")
    if (lo is not None and value < lo) or (hi is not None and value > hi):
        fail(f"{row['_where']}: column {col} = {value} outside {lo}..{hi}")
    return value


def check_source(row, col="source"):
    if row[col] not in ("stated", "synthetic"):
        fail(f"{row['_where']}: source must be 'stated' or 'synthetic', not {row[col]!r}")


def expect_count(what, actual, expected):
    if actual != expected:
        fail(f"{what}: {actual}, expected {expected}")


# ---------------------------------------------------------------------------
# loading and checking

def load_items(data):
    rows = read_tsv(os.path.join(data, "items.tsv"),
                    ["number", "field_name", "type_code", "size", "section", "offset", "medium", "group",
                     "key", "map", "special", "group_bits", "symbol", "source"])
    items = []
    for r in rows:
        check_source(r)
        it = {
            "number": to_int(r, "number", 1, 10442),
            "name": r["field_name"].strip(),
            "type": to_int(r, "type_code", 0, 63),
            "size": to_int(r, "size", 1, 0xFFFF),
            "section": to_int(r, "section", 1, 3),
            "offset": to_int(r, "offset", 0, 0xFFFF),
            "medium": to_int(r, "medium", 0, 2),
            "group": r["group"].strip(),
            "key": r["key"].strip(),
            "map": to_int(r, "map", 0, 0x7FFF) if r["map"].strip() else -1,
            "special": to_int(r, "special", 0, 0xFFFF),
            "group_bits": to_int(r, "group_bits", 0, 0x3FF),
            "symbol": to_int(r, "symbol", 0, 0x7FFF),
            "where": r["_where"],
        }
        if it["name"] and not re.fullmatch(r"(dm|tdm|wdm)[A-Za-z0-9_]+", it["name"]):
            fail(f"{it['where']}: field name {it['name']!r} is not a dm/tdm/wdm name")
        items.append(it)
    return items


def check_items(items):
    expect_count("item rows", len(items), ITEM_COUNT)
    expected_numbers = list(range(1, 1645)) + list(range(10001, 10443))
    for pos, (it, n) in enumerate(zip(items, expected_numbers), 1):
        if it["number"] != n:
            fail(f"{it['where']}: position {pos} holds item {it['number']}, expected {n}")
    by = {it["number"]: it for it in items}

    # sections by item range
    for it in items:
        n = it["number"]
        sec = 1 if n <= 745 else 2 if (1540 <= n <= 1630 or n >= 10001) else 3
        if it["section"] != sec:
            fail(f"{it['where']}: item {n} is in section {it['section']}, expected {sec}")
    counts = collections.Counter(it["section"] for it in items)
    for s, c in SECTION_COUNTS.items():
        expect_count(f"items in section {s}", counts[s], c)

    # types and sizes
    tc = collections.Counter()
    for it in items:
        t, size = it["type"], it["size"]
        if 16 <= t <= 47:
            tc["bit"] += 1
            if size not in (1, 2, 4):
                fail(f"{it['where']}: bit item {it['number']} lies in a field of {size} bytes")
            if t - 16 >= size * 8:
                fail(f"{it['where']}: bit {t - 16} of item {it['number']} is outside its {size}-byte field")
        else:
            tc[t] += 1
            if t in TYPE_SIZE and size != TYPE_SIZE[t]:
                fail(f"{it['where']}: type {t} needs {TYPE_SIZE[t]} bytes, item {it['number']} has {size}")
            if t not in TYPE_COUNTS:
                fail(f"{it['where']}: type code {t} is not used by the dictionary")
    # The version conversion writes whole settings versions (such as 334)
    # into wdmConvertVersion and reads them back.
    if by[1052]["type"] not in (2, 3, 5, 6):
        fail(f"{by[1052]['where']}: item 1052 wdmConvertVersion must hold a whole settings version "
             f"(a 16- or 32-bit number), not type {by[1052]['type']}")
    # The N-up layouts of a poster are 32769..32772; tdmNUPType must hold them.
    if by[92]["type"] not in (3, 5, 6):
        fail(f"{by[92]['where']}: item 92 tdmNUPType must hold the poster layouts 32769-32772 "
             f"(an unsigned 16-bit or a 32-bit number), not type {by[92]['type']}")
    # A document carries each custom size in its slot's four items.
    for slot in range(SLOT_COUNT):
        for i, (field, size) in enumerate(SLOT_FIELDS):
            it = by[SLOT_ITEM_FIRST + 4 * slot + i]
            name = f"wdmFreeSize{slot + 1}{field}"
            if it["name"] != name or it["type"] not in TYPE_SIZE or it["size"] != size:
                fail(f"{it['where']}: item {it['number']} must be {name}, a whole {8 * size}-bit number "
                     f"(not {it['name'] or 'unnamed'}, type {it['type']}, {it['size']} bytes)")
    for t, c in TYPE_COUNTS.items():
        expect_count(f"items of type {t}", tc[t], c)
    expect_count("one-bit items", tc["bit"], BIT_ITEM_COUNT)
    if by[1]["type"] != 11:
        fail("dmDeviceName must be wide text (type 11)")

    # storage
    mc = collections.Counter(it["medium"] for it in items)
    for m, c in MEDIUM_COUNTS.items():
        expect_count(f"items of medium {m}", mc[m], c)
    expect_count("items with a group", sum(1 for it in items if it["group"]), GROUP_COUNT)
    expect_count("items with a key", sum(1 for it in items if it["key"]), KEY_COUNT)
    for it in items:
        if it["group"] and it["group"] not in GROUP_NAMES:
            fail(f"{it['where']}: unknown group {it['group']!r}")
        if it["group"] and not it["key"]:
            fail(f"{it['where']}: item {it['number']} has a group but no key")
        if it["medium"] == 2 and it["group"]:
            fail(f"{it['where']}: ini item {it['number']} must not have a group (its section is the printer name)")
        if it["medium"] == 2 and INI_KEYS.get(it["number"]) != it["key"]:
            fail(f"{it['where']}: item {it['number']} is an ini item with key {it['key']!r}")
    for n, key in INI_KEYS.items():
        if by[n]["medium"] != 2 or by[n]["key"] != key:
            fail(f"item {n} must be stored under the ini key {key!r}")
    keys = [(it["group"], it["key"]) for it in items if it["key"]]
    dup = [k for k, c in collections.Counter(keys).items() if c > 1]
    if dup:
        fail(f"keys used by more than one item: {dup}")

    # special codes, group bits, names
    for it in items:
        want = SPECIAL_CODES.get(it["number"], 0)
        if it["special"] != want:
            fail(f"{it['where']}: item {it['number']} has special code {it['special']}, expected {want}")
    gb = collections.Counter(it["group_bits"] for it in items if it["group_bits"])
    for v, c in GROUP_BITS_COUNTS.items():
        expect_count(f"items with group bits 0x{v:X}", gb[v], c)
    if set(gb) - set(GROUP_BITS_COUNTS):
        fail(f"unexpected group-bit values {sorted(set(gb) - set(GROUP_BITS_COUNTS))}")
    if by[118]["group_bits"] != 0x44:
        fail("item 118 tdmWmID must be a preset and stamp member (0x44)")
    expect_count("items without a field name", sum(1 for it in items if not it["name"]), UNNAMED_COUNT)
    names = collections.Counter(it["name"] for it in items if it["name"])
    dup = [k for k, c in names.items() if c > 1]
    if dup:
        fail(f"field names used twice: {dup[:10]}")
    for n, (name, off, size) in enumerate(DEVMODEW, 1):
        it = by[n]
        if (it["name"], it["offset"], it["size"], it["section"]) != (name, off, size, 1):
            fail(f"{it['where']}: item {n} must be {name} at DEVMODE byte {off}, {size} bytes")
    for n, (name, off, size) in FIXED_FIELDS.items():
        it = by[n]
        if it["name"] != name or it["offset"] != off or (size is not None and it["size"] != size):
            fail(f"{it['where']}: item {n} must be {name} at DEVMODE byte {off}")
    for n in range(728, 746):
        it = by[n]
        if it["offset"] != 1218 + n - 728 or it["size"] != 1:
            fail(f"{it['where']}: environment byte {n} must be the byte at {1218 + n - 728}")
    for first, last, off, size, bit0 in BIT_WORDS:
        for n in range(first, last + 1):
            it = by[n]
            if it["offset"] != off or it["size"] != size or it["type"] != 16 + bit0 + n - first:
                fail(f"{it['where']}: item {n} must be bit {bit0 + n - first} of the {size}-byte word at {off}")
    check_layout(items, by)


def check_layout(items, by):
    # every field lies inside its section, and the sections fit the buffer
    for s in (1, 2, 3):
        if SECTION_START[s] + SECTION_SIZE[s] > BUFFER_SIZE:
            fail(f"section {s} does not fit the buffer")
    for it in items:
        end = it["offset"] + it["size"]
        if end > SECTION_SIZE[it["section"]]:
            fail(f"{it['where']}: item {it['number']} ends at {end}, beyond section {it['section']} ({SECTION_SIZE[it['section']]} bytes)")
        n = it["number"]
        if 35 <= n <= 719 and not (368 <= it["offset"] and end <= 1213):
            fail(f"{it['where']}: item {n} must lie in DEVMODE bytes 368-1212")
    # fields: bit items of one field share offset and size and use distinct bits
    fields = {}
    for it in items:
        k = (it["section"], it["offset"])
        if 16 <= it["type"] <= 47:
            f = fields.setdefault(k, {"size": it["size"], "bits": {}, "bit": True, "items": []})
            if not f["bit"] or f["size"] != it["size"]:
                fail(f"{it['where']}: item {it['number']} does not match the field at section {k[0]} offset {k[1]}")
            b = it["type"] - 16
            if b in f["bits"]:
                fail(f"{it['where']}: items {f['bits'][b]} and {it['number']} are the same bit of one field")
            f["bits"][b] = it["number"]
        else:
            if k in fields:
                fail(f"{it['where']}: item {it['number']} starts where item {fields[k]['items'][0]} starts")
            fields[k] = {"size": it["size"], "bit": False, "items": [it["number"]]}
        fields[k]["items"].append(it["number"])
    for s in (1, 2, 3):
        spans = sorted((off, off + f["size"], f["items"][0]) for (sec, off), f in fields.items() if sec == s)
        if s == 1:
            spans += [(a, b, "header") for a, b in HEADER_GAPS]
            spans.sort(key=lambda x: (x[0], x[1]))
        for (a0, a1, an), (b0, b1, bn) in zip(spans, spans[1:]):
            if b0 < a1:
                fail(f"section {s}: field of item {bn} at {b0} overlaps field of item {an} ({a0}-{a1 - 1})")
    # private items 36-719 follow item order
    prev = 368
    for n in range(35, 720):
        off = by[n]["offset"]
        if off < prev:
            fail(f"{by[n]['where']}: item {n} at {off} lies before item {n - 1} at {prev}")
        prev = off


def load_maps(data):
    rows = read_tsv(os.path.join(data, "value_maps.tsv"), ["map_id", "block", "stored", "ui"])
    maps = collections.OrderedDict()
    for r in rows:
        mid = to_int(r, "map_id", 0, 0x7FFF)
        block = to_int(r, "block", 1, 2)
        stored = to_int(r, "stored", -2**31, 2**31 - 1)
        ui = to_int(r, "ui", 1, 0xFFFF)
        blocks = maps.setdefault(mid, [])
        if block == len(blocks) + 1:
            blocks.append([])
        elif block != len(blocks):
            fail(f"{r['_where']}: map {mid} block {block} out of order")
        blocks[-1].append((stored, ui))
    return maps


def check_maps(maps, items):
    by = {it["number"]: it for it in items}
    used = {it["map"] for it in items if it["map"] >= 0}
    expect_count("items with a value map", sum(1 for it in items if it["map"] >= 0), MAP_COUNT)
    for mid in used:
        if mid not in maps:
            fail(f"value map {mid} is used by an item but has no rows")
    for mid in maps:
        if mid not in used:
            fail(f"value map {mid} is used by no item")
    for it in items:
        if it["map"] < 0:
            continue
        nblocks = len(maps[it["map"]])
        want = 2 if it["number"] in TWO_BLOCK_MAP_ITEMS else 1
        if nblocks != want:
            fail(f"{it['where']}: the map of item {it['number']} has {nblocks} blocks, expected {want}")
        if 16 <= it["type"] <= 47 or it["type"] in (7, 10, 11):
            fail(f"{it['where']}: item {it['number']} is not a number but has a value map")
    for n in TWO_BLOCK_MAP_ITEMS:
        if by[n]["map"] < 0:
            fail(f"item {n} needs a two-block value map")
    for mid, blocks in maps.items():
        for b in blocks:
            stored = [s for s, _ in b]
            if len(set(stored)) != len(stored):
                fail(f"value map {mid}: a stored value appears twice in one block")
        # A value kept when the sheet turns must exist in both blocks, or
        # turning the page would refuse it.
        if len(blocks) == 2 and {s for s, _ in blocks[0]} != {s for s, _ in blocks[1]}:
            fail(f"value map {mid}: its two blocks hold different stored values")
    orient = maps.get(by[7]["map"], [[]])[0]
    if orient[:2] != [(1, 2026), (2, 2027)]:
        fail("dmOrientation must map 1 -> 2026 and 2 -> 2027")
    paper = maps.get(by[8]["map"], [[]])[0]
    if paper[:3] != [(1, 48), (2, 0xFFFF), (3, 51)]:
        fail("dmPaperSize must map 1 -> 48, 2 -> not offered, 3 -> 51")


def load_symbols(data):
    rows = read_tsv(os.path.join(data, "symbols.tsv"), ["item", "symbol_id", "name", "source"])
    out = []
    for r in rows:
        check_source(r)
        out.append({"item": to_int(r, "item", 0, 10442), "id": to_int(r, "symbol_id", 1, 0x7FFF),
                    "name": r["name"].strip(), "where": r["_where"]})
    return out


BUTTONS = ["IDOKBUTTON", "IDCANCELBUTTON", "IDABORTBUTTON", "IDRETRYBUTTON", "IDIGNOREBUTTON", "IDYESBUTTON",
           "IDNOBUTTON", "IDCLOSEBUTTON", "IDHELPBUTTON"]


def check_symbols(symbols, items):
    expect_count("symbol rows", len(symbols), 1969)
    ids = sorted(s["id"] for s in symbols)
    if ids != list(range(1, 1970)):
        fail("symbol ids must be 1..1969, each once")
    names = collections.Counter(s["name"] for s in symbols)
    dup = [k for k, c in names.items() if c > 1]
    if dup:
        fail(f"symbol names used twice: {dup[:10]}")
    first = symbols[0]
    if (first["item"], first["id"], first["name"]) != (727, 10, "ZKP_tdmJobclasp"):
        fail("the first symbol row must be item 727, symbol 10, ZKP_tdmJobclasp")
    last = symbols[-9:]
    if [(s["item"], s["id"], s["name"]) for s in last] != [(0, i + 1, b) for i, b in enumerate(BUTTONS)]:
        fail("the last nine symbol rows must be the message-box buttons 1..9")
    # Twelve of them name the per-object saturation and colour-balance items
    # (999-1010), which the colour model's job start sends.
    expect_count("symbol rows naming an item", sum(1 for s in symbols if s["item"]), 783)
    numbers = {it["number"] for it in items}
    by_id = {s["id"]: s for s in symbols}
    for s in symbols:
        if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", s["name"]):
            fail(f"{s['where']}: symbol name {s['name']!r} is not an identifier")
        if s["item"] and s["item"] not in numbers:
            fail(f"{s['where']}: symbol {s['id']} names item {s['item']}, which does not exist")
        if s["item"] and (s["name"].startswith(("ZKP_IDC_", "ZKP_IDD_")) or s["name"].endswith("Message")):
            fail(f"{s['where']}: control, dialog or message symbol {s['name']} names an item")
        if not s["item"] and s["id"] > 9 and not s["name"].startswith("ZKP_"):
            fail(f"{s['where']}: symbol {s['name']} lacks the ZKP_ prefix")
    # An item refers to the symbol that names it, or (a work item that holds
    # one control's value) to that control's symbol, which names no item;
    # a control symbol belongs to one item at most.
    control_owners = collections.Counter()
    for it in items:
        if it["symbol"]:
            s = by_id.get(it["symbol"])
            names_it = s is not None and s["item"] == it["number"]
            binds_control = s is not None and s["item"] == 0 and s["name"].startswith("ZKP_IDC_")
            if not names_it and not binds_control:
                fail(f"{it['where']}: item {it['number']} refers to symbol {it['symbol']}, which does not name it")
            if binds_control:
                control_owners[it["symbol"]] += 1
    shared = [k for k, c in control_owners.items() if c > 1]
    if shared:
        fail(f"control symbols bound to several items: {shared[:10]}")
    named = sum(1 for it in items if it["symbol"] and by_id.get(it["symbol"], {}).get("item") == it["number"])
    # One item has a second symbol besides its own: the print-quality
    # page's radio group names the print macro.
    expect_count("items with a symbol", named, 782)


def load_enums(data):
    rows = read_tsv(os.path.join(data, "enum_names.tsv"),
                    ["part", "item", "owner_symbol", "ui_value", "kind", "name", "stored_value", "source"])
    out = []
    for r in rows:
        check_source(r)
        out.append({"part": to_int(r, "part", 1, 2), "item": to_int(r, "item", 0, 10442),
                    "owner": to_int(r, "owner_symbol", 0, 0x7FFF), "ui": to_int(r, "ui_value", 0, 0xFFFF),
                    "kind": to_int(r, "kind", 0, 1), "name": r["name"].strip(),
                    "stored": to_int(r, "stored_value", -2**31, 2**31 - 1), "where": r["_where"]})
    return out


def check_enums(enums, items):
    parts = collections.Counter(e["part"] for e in enums)
    expect_count("enumerated names, part 1", parts[1], 2992)
    expect_count("enumerated names, part 2", parts[2], 3716)
    if any(a["part"] > b["part"] for a, b in zip(enums, enums[1:])):
        fail("enumerated names: part 1 rows must come before part 2 rows")
    kinds = collections.Counter(e["kind"] for e in enums)
    expect_count("enumerated item values", kinds[1], 6125)
    expect_count("named constants", kinds[0], 583)
    by = {it["number"]: it for it in items}
    for e in enums:
        if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", e["name"]):
            fail(f"{e['where']}: name {e['name']!r} is not an identifier")
        if e["kind"] == 0 and (e["item"] or e["owner"]):
            fail(f"{e['where']}: a named constant belongs to no item")
        if e["kind"] == 1:
            if e["item"] not in by:
                fail(f"{e['where']}: value of unknown item {e['item']}")
            if e["owner"] != by[e["item"]]["symbol"]:
                fail(f"{e['where']}: owner symbol {e['owner']} is not the symbol of item {e['item']}")
            # A BF_ row holds a one-bit item's lock-page number; on a number
            # item it would read as one of the item's values.
            if e["name"].startswith("BF_") and not 16 <= by[e["item"]]["type"] <= 47:
                fail(f"{e['where']}: {e['name']} names item {e['item']}, which is not a one-bit item")
    names = collections.Counter(e["name"] for e in enums)
    dup = [k for k, c in names.items() if c > 1]
    if dup:
        fail(f"enumerated names used twice: {dup[:10]}")


def load_messages(data):
    rows = read_tsv(os.path.join(data, "messages.tsv"), ["message_id", "text_id", "caption_id", "name", "source"])
    out = []
    for r in rows:
        check_source(r)
        out.append({"id": to_int(r, "message_id", 1, 0x7FFF), "text": to_int(r, "text_id", 1, 0x7FFF),
                    "caption": to_int(r, "caption_id", 0, 0x7FFF), "name": r["name"].strip(), "where": r["_where"]})
    return out


def check_messages(messages, symbols):
    expect_count("message rows", len(messages), 64)
    if [m["id"] for m in messages] != list(range(409, 473)):
        fail("message ids must run 409..472 in order")
    by_id = {s["id"]: s for s in symbols}
    for m in messages:
        if m["caption"] != 0:
            fail(f"{m['where']}: caption string id must be 0")
        if not m["name"].endswith("Message"):
            fail(f"{m['where']}: message name {m['name']} must end in Message")
        s = by_id.get(m["id"])
        if s is None or s["name"] != m["name"] or s["item"]:
            fail(f"{m['where']}: message {m['id']} is not the symbol of that id")


def load_help(data):
    rows = read_tsv(os.path.join(data, "help_topics.tsv"), ["context_id", "path", "source"])
    out = []
    for r in rows:
        check_source(r)
        out.append({"id": to_int(r, "context_id", 1, 2**31 - 1), "path": r["path"].strip(), "where": r["_where"]})
    return out


def check_help(topics):
    expect_count("help topics", len(topics), 517)
    if topics[0]["id"] != 101 or topics[-1]["id"] != 28005:
        fail("help topics must run from 101 to 28005")
    ids = [t["id"] for t in topics]
    if len(set(ids)) != len(ids):
        fail("help context ids must be unique")
    for t in topics:
        if not re.fullmatch(r"[A-Za-z0-9_]+/IDH_[A-Za-z0-9_]+\.htm(#[A-Za-z0-9_]+)?", t["path"]):
            fail(f"{t['where']}: help path {t['path']!r} is not folder/IDH_name.htm[#anchor]")



# ---------------------------------------------------------------------------
# allowed-value table

VALUE_LIST_ROW_COUNT = 45
# shared option lists and their lengths
SHARED_LIST_LENGTHS = {"T1": 12, "T2": 18, "M": 19, "P": 21, "O": 29, "A": 18, "B": 19, "C": 20}
VALUE_LIST_COUNT = len(SHARED_LIST_LENGTHS)
VALUE_KINDS = {1, 8, 0x10}
ROW_FLAGS = {0x1, 0x2, 0x10100, 0x10801, 0x11001}
OPTION_FLAGS = {0x0, 0x1, 0x10}
# items of the administrator locks that list values
LOCKED_ITEMS = {13, 54, 58, 15}
# items that a constraint handle holds without a settings field (the booklet kind)
HANDLE_ONLY_ITEMS = {746, 747}
TERM_JOINERS = {"|": 0, ";": 1, "&": 2}

def nup_kind(value):
    for kind, types in ((1, (1, 2, 3)), (2, (33, 34, 37, 38)), (3, (65, 66, 69, 70)), (4, (97, 98, 101, 102)),
                        (11, (129, 130)), (10, (161, 162, 163, 164)), (9, (0x8001, 0x8002, 0x8003))):
        if value in types:
            return kind
    return 0


def parse_terms(row, col, numbers, condition):
    """item=value terms; in a condition list joined by | (or), & (and), ; (end of clause)."""
    text = row[col].strip()
    if not text:
        return []
    tokens = text.split()
    terms = []
    expect_term = True
    for tok in tokens:
        if expect_term:
            m = re.fullmatch(r"(\d+)=(-?\d+)", tok)
            if not m:
                fail(f"{row['_where']}: {col}: {tok!r} is not item=value")
            item, value = int(m.group(1)), int(m.group(2))
            if item not in numbers:
                fail(f"{row['_where']}: {col}: item {item} does not exist")
            if not 0 <= value <= 0xFFFFFFFF:
                fail(f"{row['_where']}: {col}: value {value} is not a 32-bit value")
            terms.append([item, value, 1])
            expect_term = not condition
        else:
            if tok not in TERM_JOINERS:
                fail(f"{row['_where']}: {col}: {tok!r} is not a joiner (| & ;)")
            terms[-1][2] = TERM_JOINERS[tok]
            expect_term = True
    if condition and expect_term:
        fail(f"{row['_where']}: {col}: the list ends with a joiner")
    if terms:
        terms[-1][2] = 1
    return [tuple(t) for t in terms]


def load_value_lists(data, items):
    rows = read_tsv(os.path.join(data, "value_lists.tsv"),
                    ["record", "item", "key", "value", "name", "flags", "usage", "kind", "assignments", "conditions",
                     "list", "source"])
    numbers = {it["number"] for it in items}
    table = []
    lists = collections.OrderedDict()
    current = None  # the option list that option records go to
    for r in rows:
        check_source(r)
        if r["record"] == "list":
            name = r["list"].strip()
            if not re.fullmatch(r"[A-Z][A-Z0-9]*", name):
                fail(f"{r['_where']}: list name {name!r} is not upper-case letters and digits")
            if name in lists:
                fail(f"{r['_where']}: list {name} defined twice")
            current = lists[name] = {"name": name, "item": 0, "options": [], "where": r["_where"]}
            continue
        item = to_int(r, "item", 0, 0xFFFF)
        if r["record"] == "row":
            if item != 0 and item not in numbers:
                fail(f"{r['_where']}: row of item {item}, which does not exist")
            key = r["key"].strip()
            if not re.fullmatch(r"[A-Z0-9]{1,271}", key):
                fail(f"{r['_where']}: key {key!r} is not upper-case letters and digits")
            shared = r["list"].strip()
            if shared and shared not in lists:
                fail(f"{r['_where']}: list {shared} is not defined before the row")
            row = {"item": item, "key": key, "flags": to_int(r, "flags", 0, 0xFFFFF),
                   "usage": to_int(r, "usage", 0, 0xFF), "kind": to_int(r, "kind", 0, 0xFFFF),
                   "cond": parse_terms(r, "conditions", numbers, True), "shared": shared or None,
                   "source": r["source"], "where": r["_where"]}
            row["list"] = lists[shared] if shared else {"name": None, "item": item, "options": [],
                                                         "where": r["_where"]}
            table.append(row)
            current = None if shared else row["list"]
        elif r["record"] == "option":
            if current is None:
                fail(f"{r['_where']}: option outside a list or a row with its own options")
            if current["item"] != item:
                fail(f"{r['_where']}: option of item {item} does not follow its row")
            name = r["name"].strip()
            if not re.fullmatch(r"[A-Z0-9]{1,271}", name):
                fail(f"{r['_where']}: option name {name!r} is not upper-case letters and digits")
            current["options"].append({"value": to_int(r, "value", 0, 0xFFFFFFFF), "name": name,
                                       "flags": to_int(r, "flags", 0, 0x11),
                                       "assign": parse_terms(r, "assignments", numbers, False),
                                       "cond": parse_terms(r, "conditions", numbers, True),
                                       "source": r["source"], "where": r["_where"]})
        else:
            fail(f"{r['_where']}: record must be 'list', 'row' or 'option', not {r['record']!r}")
    return {"rows": table, "lists": lists}


def check_value_lists(tables, items):
    table, lists = tables["rows"], tables["lists"]
    expect_count("command rows", len(table), VALUE_LIST_ROW_COUNT)
    expect_count("shared lists", len(lists), VALUE_LIST_COUNT)
    for name, want in SHARED_LIST_LENGTHS.items():
        if name not in lists:
            fail(f"shared list {name} is missing")
        if len(lists[name]["options"]) != want:
            fail(f"shared list {name}: {len(lists[name]['options'])} options, expected {want}")
    by = {it["number"]: it for it in items}
    keys = collections.Counter(r["key"] for r in table)
    dup = [k for k, c in keys.items() if c > 1]
    if dup:
        fail(f"command rows: keys listed twice: {dup}")
    seen = collections.Counter(r["item"] for r in table if r["item"] != 0)
    dup = [n for n, c in seen.items() if c > 1]
    if dup:
        fail(f"command rows: items listed twice: {dup}")
    for r in table:
        where, flags, options = r["where"], r["flags"], r["list"]["options"]
        if flags & 0x8:
            fail(f"{where}: item {r['item']}: no row of the table uses trial mode")
        if flags not in ROW_FLAGS:
            fail(f"{where}: {r['key']}: flags 0x{flags:X} are none of the known row kinds")
        if r["kind"] not in VALUE_KINDS:
            fail(f"{where}: {r['key']}: value kind {r['kind']} is not enumerated, number or quoted text")
        if flags & 0x1 and (r["kind"] != 1 or not options):
            fail(f"{where}: {r['key']}: a row with an option list is enumerated and has options")
        if not flags & 0x1 and options:
            fail(f"{where}: {r['key']}: a row without an option list has options")
        if flags & 0x10000 == 0 and r["item"] == 0:
            fail(f"{where}: {r['key']}: only a special row has no item")
        if r["usage"] == 0 or r["usage"] & ~0x7:
            fail(f"{where}: {r['key']}: usage {r['usage']} is not a mask of 1, 2 and 4")
        if r["cond"] and not (r["usage"] & 0x2 or r["kind"] == 8):
            fail(f"{where}: {r['key']}: a row condition needs usage bit 2 or a number row")
        for o in options:
            if o["flags"] not in OPTION_FLAGS:
                fail(f"{o['where']}: option flags 0x{o['flags']:X} are none of 0, 1 (off), 0x10 (alias)")
        vs = [o["value"] for o in options]
        if len(set(vs)) != len(vs):
            fail(f"{where}: {r['key']}: a value is listed twice")
        if r["item"] in by and r["item"] not in HANDLE_ONLY_ITEMS:
            it = by[r["item"]]
            if it["type"] in TYPE_SIZE and TYPE_SIZE[it["type"]] < 4:
                bits = 8 * TYPE_SIZE[it["type"]]
                for o in options:
                    if o["value"] >= 1 << bits:
                        fail(f"{o['where']}: value {o['value']} does not fit the {bits}-bit field of item {r['item']}")
            if 16 <= it["type"] <= 47 and any(o["value"] > 1 for o in options):
                fail(f"{where}: one-bit item {r['item']} lists a value other than 0 and 1")
    by_item = {r["item"]: r for r in table}
    for n in sorted(LOCKED_ITEMS):
        if n not in by_item or not by_item[n]["list"]["options"]:
            fail(f"locked item {n} needs a value list")
    # Black and white is every model's; colour only a colour machine's
    # (item 236, tdmMachineTypeColor, set), so a monochrome model's list
    # holds the value 1 alone.
    colour_options = by_item[15]["list"]["options"]
    if [o["value"] for o in colour_options][:1] != [1] or colour_options[0]["cond"]:
        fail("the list of dmColor starts with the value 1, offered on every model")
    for o in colour_options[1:]:
        if o["value"] != 2 or o["cond"] != [(236, 1, 1)]:
            fail("the list of dmColor offers only the value 2 beside 1, and that only on a colour machine (236=1)")
    for o in by_item[92]["list"]["options"]:
        kind = nup_kind(o["value"])
        if o["value"] == 0:
            if not o["flags"] & 1:
                fail(f"{o['where']}: the N-up off value 0 is an off option")
            continue
        if not o["assign"] or o["assign"][0][:2] != (91, kind):
            fail(f"{o['where']}: N-up type {o['value']} must first set item 91 to its kind {kind}")
    kind2 = [o["value"] for o in by_item[92]["list"]["options"] if o["assign"] and o["assign"][0][:2] == (91, 2)]
    if kind2 != [33, 37, 34, 38]:
        fail(f"the N-up types of kind 2 are 33, 37, 34, 38 in that order, not {kind2}")


def render_value_lists(tables):
    """The command-definition rows; their term lists are linked records of one array."""
    table, shared = tables["rows"], tables["lists"]
    out = []
    w = out.append
    terms = []

    def term_list(ts):
        if not ts:
            return "nullptr"
        first = len(terms)
        for i, (item, value, flags) in enumerate(ts):
            nxt = f"&kFieldTerms[{first + i + 1}]" if i + 1 < len(ts) else "nullptr"
            terms.append(f"    {{{nxt}, {flags}, {item}, {value}u}},")
        return f"&kFieldTerms[{first}]"

    entries = []
    lists = []
    refs = {}

    def emit_list(lst, label):
        first = len(entries)
        for o in lst["options"]:
            a, c = term_list(o["assign"]), term_list(o["cond"])
            entries.append(f"    {{0x{o['flags']:X}, {o['value']}, \"{o['name']}\", 0, {a}, {c}, 0}},  // {label}")
        ref = f"&kValueLists[{len(lists)}]"
        lists.append(f"    {{{len(lst['options'])}, &kValueListEntries[{first}]}},")
        return ref

    for name, lst in shared.items():
        refs[name] = emit_list(lst, f"list {name}")
    rows = []
    for r in table:
        if r["shared"]:
            values_ref = refs[r["shared"]]
        elif r["list"]["options"]:
            values_ref = emit_list(r["list"], r["key"])
        else:
            values_ref = "nullptr"
        o = term_list(r["cond"])
        rows.append(f"    {{{r['item']}, 0, 0x{r['flags']:X}, 0x{r['usage']:X}, 0x{r['kind']:X}, \"{r['key']}\", nullptr, "
                    f"{values_ref}, {o}}},")
    w("namespace item_rows {")
    w("")
    w(f"extern const ValueList kValueLists[{len(lists)}];")
    w(f"extern const ValueListRow kValueListRows[{len(rows)}];")
    w(f"extern const int kValueListArrayCount;")
    w("")
    w(f"constinit const FieldTerm kFieldTerms[{max(len(terms), 1)}] = {{")
    out.extend(terms or ["    {nullptr, 0, 0, 0u},"])
    w("};")
    w(f"constinit const ValueListEntry kValueListEntries[{len(entries)}] = {{")
    out.extend(entries)
    w("};")
    w(f"constinit const ValueList kValueLists[{len(lists)}] = {{")
    out.extend(lists)
    w("};")
    w(f"constinit const int kValueListArrayCount = {len(lists)};")
    w(f"constinit const ValueListRow kValueListRows[{len(rows)}] = {{")
    out.extend(rows)
    w("};")
    w("")
    w("}  // namespace item_rows")
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------------------
# output

def u16lit(text):
    if not text:
        return "nullptr"
    if any(ord(c) > 126 or c in '"\\' for c in text):
        fail(f"text {text!r} needs escaping")
    return 'u"' + text + '"'


def clit(text):
    if any(ord(c) > 126 or c in '"\\' for c in text):
        fail(f"text {text!r} needs escaping")
    return '"' + text + '"'


def known_value_lists(items, enums):
    """Per item the stored values of its enumerated names (kind 1), first part
    first, each value once; one-bit items have none (their BF_ rows hold the
    item's lock-page number, not a value)."""
    by = {it["number"]: it for it in items}
    lists = collections.OrderedDict()
    for part in (1, 2):
        for e in enums:
            if e["part"] != part or e["kind"] != 1 or 16 <= by[e["item"]]["type"] <= 47:
                continue
            values = lists.setdefault(e["item"], [])
            if e["stored"] not in values:
                values.append(e["stored"])
    return sorted(lists.items())


def render_runtime(items, maps, symbols, enums, messages, topics, value_lists=None):
    """The rows in the driver's runtime types, all constant-initialised."""
    out = []
    w = out.append
    w("// Generated by tools/gen/gen_item_tables.py from data/model; do not edit.")
    w('#include "item_dictionary_rows.h"')
    w('#include "code64/common/rules/allowed_values.h"')
    w("")
    # Texts that the dictionary records and the side blocks share.
    pool = collections.OrderedDict()

    def text(t):
        if not t:
            return "nullptr"
        if t not in pool:
            u16lit(t)  # refuses texts that would need escaping
            pool[t] = f"kText{len(pool)}"
        return pool[t]

    rows = []
    for it in items:
        rows.append((text(it["group"]), text(it["key"]), text(it["name"])))
    w("namespace {")
    w("")
    for t, name in pool.items():
        w(f"constexpr char16_t {name}[] = {u16lit(t)};")
    w("")
    w("}  // namespace")
    w("")
    w("namespace item_rows {")
    w("")
    map_first = {}
    row = 0
    lines = []
    for mid, blocks in maps.items():
        map_first[mid] = row
        for b in blocks:
            for st, u in b:
                lines.append(f"    {{{st}, {u}}},")
                row += 1
            lines.append("    {0, 0},")
            row += 1
    w(f"constinit const ValueMapRow kValueMapRows[{row}] = {{")
    out.extend(lines)
    w("};")
    w("")

    def st_word(it):
        return (it["size"] & 0xFFFF) | ((it["type"] & 0x3F) << 24) | ((it["section"] & 0x3) << 30)

    def map_ptr(it):
        return "nullptr" if it["map"] < 0 else f"&kValueMapRows[{map_first[it['map']]}]"

    w(f"constinit const ItemDictionaryEntry kEntries[{len(items)}] = {{")
    for it, (g, k, n) in zip(items, rows):
        w(f"    {{{it['number']}, {it['symbol']}, 0x{st_word(it):08X}u, {it['offset']}, {it['medium']}, {g}, {k}, "
          f"{map_ptr(it)}, {it['special']}, 0x{it['group_bits']:X}, {n}}},")
    w("};")
    w("")
    w(f"constinit const ItemSideBlock kTemplateSides[{len(items)}] = {{")
    for it, (g, k, n) in zip(items, rows):
        w(f"    {{{map_ptr(it)}, {n}}},")
    w("};")
    w("")
    w("// Descriptors as a context starts with them: the special code in word 7,")
    w("// the entry's group bits as state, no event bits. The rows are read-only;")
    w("// contexts copy them and give each row a side block of its own.")
    w(f"constinit const ItemDescriptor kTemplateDescriptors[{len(items)}] = {{")
    for i, (it, (g, k, n)) in enumerate(zip(items, rows)):
        w(f"    {{{it['number']}, {it['symbol']}, 0x{st_word(it):08X}u, {it['offset']}, {it['medium']}, {g}, {k}, "
          f"{it['special']}, 0x{it['group_bits'] & 0x3FF:X}, const_cast<ItemSideBlock*>(&kTemplateSides[{i}]), 0}},")
    w("};")
    w("")
    w(f"constinit const SymbolRow kSymbols[{len(symbols)}] = {{")
    for s in symbols:
        w(f"    {{{s['item']}, {s['id']}, {clit(s['name'])}}},")
    w("};")
    w("")
    for part, name in ((1, "kEnumNamesFirst"), (2, "kEnumNamesSecond")):
        part_rows = [e for e in enums if e["part"] == part]
        w(f"constinit const EnumNameRow {name}[{len(part_rows)}] = {{")
        for e in part_rows:
            w(f"    {{{e['item']}, {e['owner']}, {e['ui']}, {e['kind']}, {clit(e['name'])}, {e['stored']}}},")
        w("};")
        w("")
    w(f"constinit const MessageNameRow kMessageNames[{len(messages)}] = {{")
    for m in messages:
        w(f"    {{{m['id']}, {m['text']}, {m['caption']}, {clit(m['name'])}}},")
    w("};")
    w("")
    w(f"constinit const HelpTopicRow kHelpTopics[{len(topics) + 1}] = {{")
    for t in topics:
        w(f"    {{{t['id']}, {u16lit(t['path'])}}},")
    w("    {0, nullptr},")
    w("};")
    w("")
    lists = known_value_lists(items, enums)
    total = sum(len(v) for _, v in lists)
    w(f"constinit const int32_t kItemEnumValues[{total}] = {{")
    for n, values in lists:
        w(f"    {', '.join(str(v) for v in values)},  // item {n}")
    w("};")
    w(f"constinit const ItemEnumList kItemEnumLists[{len(lists) + 1}] = {{")
    first = 0
    for n, values in lists:
        w(f"    {{{n}, {len(values)}, &kItemEnumValues[{first}]}},")
        first += len(values)
    w("    {0, 0, nullptr},")
    w("};")
    w("")
    w("}  // namespace item_rows")
    counts = {"maps": row, "lists": len(lists), "values": total}
    text = "\n".join(out) + "\n"
    if value_lists is not None:
        text += "\n" + render_value_lists(value_lists)
    return text, counts


def render_rows_header(items, symbols, enums, messages, topics, counts):
    first = sum(1 for e in enums if e["part"] == 1)
    second = len(enums) - first
    return f"""// Generated by tools/gen/gen_item_tables.py from data/model; do not edit.
// The item dictionary and the name tables in the driver's runtime types.
#pragma once

#include <cstdint>

#include "code64/common/core/item_dictionary.h"

namespace item_rows {{

inline constexpr int kEntryCount = {len(items)};
inline constexpr int kValueMapRowCount = {counts['maps']};
inline constexpr int kSymbolCount = {len(symbols)};
inline constexpr int kEnumNamesFirstCount = {first};
inline constexpr int kEnumNamesSecondCount = {second};
inline constexpr int kMessageNameCount = {len(messages)};
inline constexpr int kHelpTopicCount = {len(topics)};  // the end row follows
inline constexpr int kItemEnumListCount = {counts['lists']};  // the end row follows
// The command-definition table, which is also the allowed-value table (its record
// types are those of rules/allowed_values.h): its rows and its shared option lists.
inline constexpr int kValueListRowCount = {VALUE_LIST_ROW_COUNT};
inline constexpr int kValueListCount = {VALUE_LIST_COUNT};

extern const ValueMapRow kValueMapRows[kValueMapRowCount];
extern const ItemDictionaryEntry kEntries[kEntryCount];
extern const ItemSideBlock kTemplateSides[kEntryCount];
extern const ItemDescriptor kTemplateDescriptors[kEntryCount];
extern const SymbolRow kSymbols[kSymbolCount];
extern const EnumNameRow kEnumNamesFirst[kEnumNamesFirstCount];
extern const EnumNameRow kEnumNamesSecond[kEnumNamesSecondCount];
extern const MessageNameRow kMessageNames[kMessageNameCount];
extern const HelpTopicRow kHelpTopics[kHelpTopicCount + 1];
extern const int32_t kItemEnumValues[{counts['values']}];
extern const ItemEnumList kItemEnumLists[kItemEnumListCount + 1];

}}  // namespace item_rows
"""


def render_numbers(items):
    out = ["// Generated by tools/gen/gen_item_tables.py from data/model; do not edit.",
           "// The number of every setting item that has a field name, under that name.",
           "#pragma once", "", "#include <cstdint>", "", "using ItemNumber = std::uint16_t;", "",
           "namespace items {", ""]
    for it in items:
        if it["name"]:
            out.append(f"inline constexpr ItemNumber {it['name']} = {it['number']};")
    out += ["", "}  // namespace items", ""]
    return "\n".join(out)


def write_file(path, text):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(tmp, path)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--data", required=True, help="folder with items.tsv and the name tables")
    ap.add_argument("--out-runtime", help="C++ source file of the runtime rows to write; "
                    "item_dictionary_rows.h is written beside it")
    ap.add_argument("--out-numbers", help="header of the item-number constants to write")
    ap.add_argument("--check", action="store_true", help="validate only")
    args = ap.parse_args(argv)
    if not (args.out_runtime or args.out_numbers or args.check):
        ap.error("give --out, --out-runtime, --out-numbers or --check")
    try:
        items = load_items(args.data)
        check_items(items)
        maps = load_maps(args.data)
        check_maps(maps, items)
        symbols = load_symbols(args.data)
        check_symbols(symbols, items)
        enums = load_enums(args.data)
        check_enums(enums, items)
        messages = load_messages(args.data)
        check_messages(messages, symbols)
        topics = load_help(args.data)
        check_help(topics)
        value_lists = load_value_lists(args.data, items)
        check_value_lists(value_lists, items)
        files = []
        if args.out_runtime:
            text, counts = render_runtime(items, maps, symbols, enums, messages, topics, value_lists)
            header = os.path.join(os.path.dirname(os.path.abspath(args.out_runtime)), "item_dictionary_rows.h")
            files.append((args.out_runtime, text))
            files.append((header, render_rows_header(items, symbols, enums, messages, topics, counts)))
        if args.out_numbers:
            files.append((args.out_numbers, render_numbers(items)))
        for path, text in files:
            write_file(path, text)
    except DataError as e:
        print(f"gen_item_tables: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
