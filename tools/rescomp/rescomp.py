#!/usr/bin/env python3
"""Compiles a resource module from its text sources.

Usage:
    rescomp.py --module data/resources/TQDXUS/module.txt --out TQDXUS.DLL
    rescomp.py --module ... --check          (validate only)

A module is described by module.txt, one directive a line (# starts a
comment; paths are relative to the file that names them):

    language 0x0409          language id of every resource (0: neutral)
    strings FILE.tsv         string table: header line, then id<TAB>text
                             (\\t, \\n and \\\\ are escapes)
    dialog ID FILE.dlg       a dialog template from a layout
    menu ID FILE.menu        a menu
    bitmap ID FILE           a picture: a .bmp file or a .shape table
    icon ID FILE.shape       an icon (its "transparent" index is masked)
    cursor ID FILE.shape X Y a cursor with its hot spot

A layout may also carry the page table's record of its page ("page NAME
key=value...") and, after a control line, that control's dialog item
("item key=value..."); they are checked here only for their form and are
read by tools/gen/gen_dialog_items.py.

Layouts and menus are shared by the languages: their texts are either
"quoted" or @ID, a string of the module's own string table, so the control
ids and positions are the same in every language module.

The output is a resource module of the window system's own format: a
header (magic "TQDXRSRC", version, entry count, directory offset, file
size), a directory of 20-byte entries (type, language, name ordinal or
name text, data offset and size), then the data, every item 4-aligned and
little-endian. Anything that does not parse stops the run with the file,
the line and the reason, and nothing is written.
"""
import argparse
import os
import re
import struct
import sys

MAGIC = b"TQDXRSRC"
VERSION = 1
HEADER_SIZE = 28
ENTRY_SIZE = 20

RT_CURSOR, RT_BITMAP, RT_ICON, RT_MENU, RT_DIALOG, RT_STRING = 1, 2, 3, 4, 5, 6

# Window styles a layout may name; anything else is a number.
STYLES = {
    "WS_POPUP": 0x80000000, "WS_CHILD": 0x40000000, "WS_VISIBLE": 0x10000000, "WS_DISABLED": 0x08000000,
    "WS_CAPTION": 0x00C00000, "WS_BORDER": 0x00800000, "WS_VSCROLL": 0x00200000, "WS_HSCROLL": 0x00100000,
    "WS_SYSMENU": 0x00080000, "WS_GROUP": 0x00020000, "WS_TABSTOP": 0x00010000,
    "DS_SETFONT": 0x0040, "DS_MODALFRAME": 0x0080, "DS_CONTROL": 0x0400, "DS_3DLOOK": 0x0004,
    "BS_PUSHBUTTON": 0x0, "BS_DEFPUSHBUTTON": 0x1, "BS_AUTOCHECKBOX": 0x3, "BS_GROUPBOX": 0x7,
    "BS_AUTORADIOBUTTON": 0x9, "BS_OWNERDRAW": 0xB, "SS_LEFT": 0x0, "SS_CENTER": 0x1, "SS_RIGHT": 0x2,
    "SS_ICON": 0x3, "SS_BITMAP": 0xE, "ES_AUTOHSCROLL": 0x80, "ES_NUMBER": 0x2000, "LBS_NOTIFY": 0x1,
    "LBS_MULTICOLUMN": 0x200, "CBS_DROPDOWNLIST": 0x3, "CBS_DROPDOWN": 0x2,
}
CLASSES = {"button": 0x80, "edit": 0x81, "static": 0x82, "listbox": 0x83, "scrollbar": 0x84, "combobox": 0x85}
MF_POPUP, MF_END = 0x10, 0x80
MAX_PICTURE_SIDE = 4096


class SourceError(Exception):
    pass


def fail(where, reason):
    raise SourceError(f"{where}: {reason}")


def read_lines(path):
    try:
        with open(path, encoding="utf-8") as handle:
            return handle.read().splitlines()
    except OSError as error:
        raise SourceError(f"{path}: cannot read ({error.strerror})")


def tokens(text, where):
    """Splits a line into words and "quoted texts" (with \\" and \\\\)."""
    out = []
    at = 0
    while at < len(text):
        if text[at].isspace():
            at += 1
        elif text[at] == '"':
            value = []
            at += 1
            while True:
                if at >= len(text):
                    fail(where, "a quoted text without its closing quote")
                if text[at] == "\\" and at + 1 < len(text):
                    value.append(text[at + 1])
                    at += 2
                elif text[at] == '"':
                    at += 1
                    break
                else:
                    value.append(text[at])
                    at += 1
            out.append(("text", "".join(value)))
        else:
            end = at
            while end < len(text) and not text[end].isspace():
                end += 1
            out.append(("word", text[at:end]))
            at = end
    return out


def number(word, where, low=0, high=0xFFFF):
    try:
        value = int(word, 0)
    except ValueError:
        fail(where, f"{word!r} is not a number")
    if not low <= value <= high:
        fail(where, f"{value} is outside {low}..{high}")
    return value


def unescape(text, where):
    out = []
    at = 0
    while at < len(text):
        if text[at] == "\\":
            if at + 1 >= len(text) or text[at + 1] not in "tn\\":
                fail(where, "an unknown escape")
            out.append({"t": "\t", "n": "\n", "\\": "\\"}[text[at + 1]])
            at += 2
        else:
            out.append(text[at])
            at += 1
    return "".join(out)


def read_strings(path):
    strings = {}
    header = False
    for number_, line in enumerate(read_lines(path), 1):
        where = f"{path}:{number_}"
        if not line.strip() or line.startswith("#"):
            continue
        if not header:
            if line.split("\t")[:2] != ["id", "text"]:
                fail(where, "the header must be id<TAB>text")
            header = True
            continue
        parts = line.split("\t")
        if len(parts) != 2:
            fail(where, "a row is id<TAB>text")
        string_id = number(parts[0], where, 0, 0xFFFF)
        if string_id in strings:
            fail(where, f"string {string_id} twice")
        text = unescape(parts[1], where)
        if len(text.encode("utf-16-le")) // 2 > 0xFFFF:
            fail(where, "a string longer than 65535 characters")
        strings[string_id] = text
    return strings


def string_blocks(strings):
    blocks = {}
    for string_id, text in strings.items():
        blocks.setdefault(string_id // 16 + 1, [""] * 16)[string_id % 16] = text
    out = {}
    for block, texts in blocks.items():
        data = bytearray()
        for text in texts:
            encoded = text.encode("utf-16-le")
            data += struct.pack("<H", len(encoded) // 2) + encoded
        out[block] = bytes(data)
    return out


def wide(text):
    return text.encode("utf-16-le") + b"\0\0"


class Texts:
    """Resolves "quoted" texts and @ID references against a string table."""

    def __init__(self, strings):
        self.strings = strings

    def get(self, token, where):
        kind, value = token
        if kind == "text":
            return value
        if value.startswith("@"):
            string_id = number(value[1:], where)
            if string_id not in self.strings:
                fail(where, f"string {string_id} is not in the module's string table")
            return self.strings[string_id]
        fail(where, f"{value!r} is neither a quoted text nor @ID")


def style(word, where):
    total = 0
    for part in word.split("|"):
        total |= STYLES[part] if part in STYLES else number(part, where, 0, 0xFFFFFFFF)
    return total


def name_field(text):
    return wide(text) if text else b"\0\0"


def compile_dialog(path, texts):
    """dialog X Y CX CY STYLE / title TEXT / font SIZE TEXT / control CLASS ID X Y CX CY STYLE [TEXT]."""
    header = None
    title = ""
    font = None
    controls = []
    ids = set()
    for number_, line in enumerate(read_lines(path), 1):
        where = f"{path}:{number_}"
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        words = tokens(line, where)
        head = words[0][1]
        if head == "dialog" and len(words) == 6 and header is None:
            header = [number(w[1], where, -32768, 32767) for w in words[1:5]] + [style(words[5][1], where)]
        elif head == "title" and len(words) == 2:
            title = texts.get(words[1], where)
        elif head == "font" and len(words) == 3:
            font = (number(words[1][1], where, 1, 72), texts.get(words[2], where))
        elif head == "control" and len(words) in (8, 9):
            class_name = words[1][1]
            control_id = number(words[2][1], where, 0, 0xFFFF)
            if control_id not in (0, 0xFFFF) and control_id in ids:
                fail(where, f"control id {control_id} twice")
            ids.add(control_id)
            box = [number(w[1], where, -32768, 32767) for w in words[3:7]]
            text = texts.get(words[8], where) if len(words) == 9 else ""
            controls.append((class_name, control_id, box, style(words[7][1], where), text))
        elif head in ("page", "item"):
            # The page table's record of the page and the dialog items of its
            # controls, read by tools/gen/gen_dialog_items.py; the template
            # itself does not hold them.
            if any(kind != "word" or "=" not in word for kind, word in words[1 if head == "item" else 2:]):
                fail(where, f"{head} line: its words must be key=value")
            if head == "item" and not controls:
                fail(where, "an item line must follow its control line")
        else:
            fail(where, f"cannot read {line.strip()!r}")
    if header is None:
        fail(path, "no dialog line")
    x, y, cx, cy, dialog_style = header
    if font is not None:
        dialog_style |= STYLES["DS_SETFONT"]
    out = bytearray(struct.pack("<HHIIIHhhhh", 1, 0xFFFF, 0, 0, dialog_style, len(controls), x, y, cx, cy))
    out += b"\0\0" + b"\0\0" + wide(title)  # no menu, the dialog class
    if font is not None:
        out += struct.pack("<HHBB", font[0], 400, 0, 1) + wide(font[1])
    for class_name, control_id, box, control_style, text in controls:
        while len(out) % 4:
            out.append(0)
        out += struct.pack("<IIIhhhhI", 0, 0, control_style, *box, control_id)
        ordinal = CLASSES.get(class_name.lower())
        out += struct.pack("<HH", 0xFFFF, ordinal) if ordinal is not None else wide(class_name)
        out += name_field(text) + b"\0\0"  # title, no creation data
    return bytes(out)


def compile_menu(path, texts):
    """popup TEXT ... end / item ID TEXT / separator, nested up to 16 levels."""
    levels = [[]]
    for number_, line in enumerate(read_lines(path), 1):
        where = f"{path}:{number_}"
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        words = tokens(line, where)
        head = words[0][1]
        if head == "popup" and len(words) == 2:
            entry = ["popup", texts.get(words[1], where), []]
            levels[-1].append(entry)
            levels.append(entry[2])
            if len(levels) > 16:
                fail(where, "menus nest at most 16 levels")
        elif head == "end" and len(words) == 1:
            if len(levels) == 1:
                fail(where, "an end without its popup")
            if not levels[-1]:
                fail(where, "an empty popup")
            levels.pop()
        elif head == "item" and len(words) == 3:
            levels[-1].append(["item", number(words[1][1], where, 1, 0xFFFF), texts.get(words[2], where)])
        elif head == "separator" and len(words) == 1:
            levels[-1].append(["item", 0, ""])
        else:
            fail(where, f"cannot read {line.strip()!r}")
    if len(levels) != 1:
        fail(path, "a popup without its end")
    if not levels[0]:
        fail(path, "an empty menu")

    def level(entries):
        data = bytearray()
        for index, entry in enumerate(entries):
            last = MF_END if index == len(entries) - 1 else 0
            if entry[0] == "popup":
                data += struct.pack("<H", MF_POPUP | last) + wide(entry[1]) + level(entry[2])
            else:
                data += struct.pack("<HH", last, entry[1]) + wide(entry[2])
        return data

    return struct.pack("<HH", 0, 0) + bytes(level(levels[0]))


def dib(width, height, bits, palette, rows, mask_rows=None):
    """A packed device-independent bitmap: header, colour table, bottom-up rows."""
    stride = ((width * bits + 31) // 32) * 4
    data = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, value in enumerate(row):
            if bits == 24:
                line[x * 3:x * 3 + 3] = bytes((value & 0xFF, (value >> 8) & 0xFF, value >> 16))
            else:
                per = 8 // bits
                shift = (per - 1 - x % per) * bits
                line[x // per] |= value << shift
        data += line
    if mask_rows is not None:
        mask_stride = ((width + 31) // 32) * 4
        for row in reversed(mask_rows):
            line = bytearray(mask_stride)
            for x, value in enumerate(row):
                if value:
                    line[x // 8] |= 0x80 >> (x % 8)
            data += line
    full_height = height * (2 if mask_rows is not None else 1)
    header = struct.pack("<IiiHHIIiiII", 40, width, full_height, 1, bits, 0, 0, 0, 0, len(palette), 0)
    table = b"".join(struct.pack("<BBBB", c & 0xFF, (c >> 8) & 0xFF, c >> 16, 0) for c in palette)
    return header + table + bytes(data)


def read_shape(path):
    """size W H / palette #RRGGBB... / fill I / rect X Y W H I / pixel X Y I / transparent I."""
    size = None
    palette = []
    rows = None
    transparent = None
    for number_, line in enumerate(read_lines(path), 1):
        where = f"{path}:{number_}"
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        words = [w for _, w in tokens(line, where)]
        head, args = words[0], words[1:]
        if head == "size" and len(args) == 2 and size is None:
            size = (number(args[0], where, 1, MAX_PICTURE_SIDE), number(args[1], where, 1, MAX_PICTURE_SIDE))
            rows = [[0] * size[0] for _ in range(size[1])]
            continue
        if head == "palette" and args and not palette:
            for colour in args:
                if not re.fullmatch(r"#[0-9A-Fa-f]{6}", colour):
                    fail(where, f"{colour!r} is not #RRGGBB")
                palette.append(int(colour[1:], 16))
            if len(palette) > 256:
                fail(where, "more than 256 colours")
            continue
        if size is None or not palette:
            fail(where, "size and palette come first")
        values = [number(a, where, 0, MAX_PICTURE_SIDE) for a in args]
        if values and values[-1] >= len(palette):
            fail(where, f"colour {values[-1]} is not in the palette")
        if head == "fill" and len(values) == 1:
            rows = [[values[0]] * size[0] for _ in range(size[1])]
        elif head == "rect" and len(values) == 5:
            x, y, w, h, colour = values
            for row in rows[y:y + h]:
                row[x:x + w] = [colour] * len(row[x:x + w])
        elif head == "pixel" and len(values) == 3:
            x, y, colour = values
            if x < size[0] and y < size[1]:
                rows[y][x] = colour
        elif head == "transparent" and len(values) == 1:
            transparent = values[0]
        else:
            fail(where, f"cannot read {line.strip()!r}")
    if size is None:
        fail(path, "no size line")
    bits = 1 if len(palette) <= 2 else 4 if len(palette) <= 16 else 8
    return size, bits, palette, rows, transparent


def compile_picture(path, kind, hot_spot=None):
    if path.lower().endswith(".bmp"):
        if kind != RT_BITMAP:
            fail(path, "icons and cursors are drawn from a shape table")
        with open(path, "rb") as handle:
            data = handle.read()
        if len(data) < 54 or data[:2] != b"BM":
            fail(path, "not a BMP file")
        offset = struct.unpack_from("<I", data, 10)[0]
        header_size, width, height, planes, bits, compression = struct.unpack_from("<IiiHHI", data, 14)
        if header_size != 40 or planes != 1 or bits not in (1, 4, 8, 24) or compression != 0:
            fail(path, "only uncompressed BMPs of 1, 4, 8 or 24 bits with a 40-byte header")
        if not (0 < width <= MAX_PICTURE_SIDE and 0 < abs(height) <= MAX_PICTURE_SIDE):
            fail(path, "a picture side outside 1..4096")
        colours = struct.unpack_from("<I", data, 46)[0] or (1 << bits if bits <= 8 else 0)
        stride = ((width * bits + 31) // 32) * 4
        table_end = 54 + 4 * colours
        if offset < table_end or offset + stride * abs(height) > len(data):
            fail(path, "a BMP shorter than its pixels")
        packed = bytearray(data[14:table_end])
        struct.pack_into("<I", packed, 32, colours if bits <= 8 else 0)
        struct.pack_into("<I", packed, 20, 0)
        return bytes(packed) + data[offset:offset + stride * abs(height)]
    (width, height), bits, palette, rows, transparent = read_shape(path)
    if kind == RT_BITMAP:
        return dib(width, height, bits, palette, rows)
    mask = [[1 if value == transparent else 0 for value in row] for row in rows]
    image = dib(width, height, bits, palette, rows, mask)
    return struct.pack("<HH", *hot_spot) + image if kind == RT_CURSOR else image


def read_module(path):
    """Returns (language, [(type, name, data)]) of a module description."""
    base = os.path.dirname(path)
    language = None
    strings = {}
    pending = []
    for number_, line in enumerate(read_lines(path), 1):
        where = f"{path}:{number_}"
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        words = [w for _, w in tokens(line, where)]
        head, args = words[0], words[1:]
        if head == "language" and len(args) == 1 and language is None:
            language = number(args[0], where)
        elif head == "strings" and len(args) == 1:
            for string_id, text in read_strings(os.path.join(base, args[0])).items():
                if string_id in strings:
                    fail(where, f"string {string_id} twice")
                strings[string_id] = text
        elif head in ("dialog", "menu", "bitmap", "icon") and len(args) == 2:
            pending.append((head, number(args[0], where, 1), os.path.join(base, args[1]), None, where))
        elif head == "cursor" and len(args) == 4:
            hot = (number(args[2], where), number(args[3], where))
            pending.append((head, number(args[0], where, 1), os.path.join(base, args[1]), hot, where))
        else:
            fail(where, f"cannot read {line.strip()!r}")
    if language is None:
        fail(path, "no language line")
    texts = Texts(strings)
    resources = [(RT_STRING, block, data) for block, data in sorted(string_blocks(strings).items())]
    kinds = {"dialog": RT_DIALOG, "menu": RT_MENU, "bitmap": RT_BITMAP, "icon": RT_ICON, "cursor": RT_CURSOR}
    seen = set()
    for head, resource_id, source, hot, where in pending:
        kind = kinds[head]
        if (kind, resource_id) in seen:
            fail(where, f"{head} {resource_id} twice")
        seen.add((kind, resource_id))
        if kind == RT_DIALOG:
            data = compile_dialog(source, texts)
        elif kind == RT_MENU:
            data = compile_menu(source, texts)
        else:
            data = compile_picture(source, kind, hot)
        resources.append((kind, resource_id, data))
    return language, resources, strings


def write_module(language, resources):
    directory_end = HEADER_SIZE + ENTRY_SIZE * len(resources)
    entries = bytearray()
    data = bytearray()
    at = (directory_end + 3) // 4 * 4
    body_start = at
    for kind, name, payload in resources:
        entries += struct.pack("<HHHHIII", kind, language, name, 0, 0, at, len(payload))
        data += payload
        at += len(payload)
        while at % 4:
            data.append(0)
            at += 1
    size = body_start + len(data)
    header = MAGIC + struct.pack("<IIIII", VERSION, len(resources), HEADER_SIZE, size, 0)
    return header + bytes(entries) + b"\0" * (body_start - directory_end) + bytes(data)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--module", required=True)
    parser.add_argument("--out")
    parser.add_argument("--check", action="store_true")
    options = parser.parse_args(argv)
    try:
        language, resources, _ = read_module(options.module)
        image = write_module(language, resources)
    except SourceError as error:
        print(f"rescomp: {error}", file=sys.stderr)
        return 1
    if options.out and not options.check:
        temporary = options.out + ".tmp"
        with open(temporary, "wb") as handle:
            handle.write(image)
        os.replace(temporary, options.out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
