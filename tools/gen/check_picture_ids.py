#!/usr/bin/env python3
"""Lists every picture id the data and the code draw that no module carries.

Usage:
    check_picture_ids.py [--root .]     exit 1 and print what is missing

A picture is looked for in the module the bitmap module table of
src/code64/ui64/sheet/pictures.cpp names for its id: the neutral module
(data/resources/TQCXXX) or, for the language ranges, every language module
(TQDXUS and TQDXGM alike, since their pictures share one source).

The ids drawn are gathered from:
  - the placement table's shipped rows (data/resources/bitmap_placements.tsv),
    whose width and height must also be the picture's own;
  - the layouts' dialog items: the track image of a slider record
    (extra=3:line,page,image) and the refused-value picture of a kind-4
    record (extra=4:flag,image);
  - the values of picture controls and of the lists whose entries are
    pictures (item_flags.cpp names them): the values the description's node
    of such a control lists (their numbers from enum_names.tsv) that lie in
    the bitmap ranges;
  - the value-image table of src/code64/common/core/model_tables.cpp;
  - the code: every constant of src/code64 whose value lies in the bitmap
    ranges (6001-10000) and that names a picture (its name says Picture,
    Icon, Bitmap, Image or Box) or lives in a file that calls a picture
    loader, unless its name says it is a text (string ids share the range).

"""
import argparse
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "rescomp"))
import rescomp  # noqa: E402

NEUTRAL_MODULE = "TQCXXX"
LANGUAGE_MODULES = ("TQDXUS", "TQDXGM")
FIRST_PICTURE, LAST_PICTURE = 6001, 10000
LOADERS = ("DrawPreviewPicture", "DrawPictureBitmap", "LoadResourceBitmap", "FindBitmapResource",
           "DrawResourceIcon", "DrawWindowIcon", "DrawAdjustedBackground")
PICTURE_NAME = re.compile(r"Picture|Icon|Bitmap|Image|Box")
# Constants that name texts: string ids share the numbers of pictures.
TEXT_NAME = re.compile(r"Text|String|Message|Heading|Caption|Title|Label")
CONSTANT = re.compile(r"constexpr\s+(?:u?int(?:16|32)_t|int|UINT|WORD)\s+(k\w+)\s*=\s*(\d+)\s*;")


class CheckError(Exception):
    pass


def read(path):
    try:
        with open(path, encoding="utf-8") as handle:
            return handle.read()
    except OSError as error:
        raise CheckError(f"{path}: cannot read ({error.strerror})")


def module_table(root):
    """[(first, last, neutral)] in the order the code searches them."""
    text = read(os.path.join(root, "src/code64/ui64/sheet/pictures.cpp"))
    rows = [(int(a), int(b), kind == "Neutral")
            for a, b, kind in re.findall(r"\{(\d+), (\d+), kBitmap(Neutral|Language)Module\}", text)]
    if not rows:
        raise CheckError("pictures.cpp: the bitmap module table was not found")
    return rows


def carried(root, name):
    """{id: (kind, path)} of the bitmaps and icons a module description lists."""
    path = os.path.join(root, "data/resources", name, "module.txt")
    out = {}
    for line in read(path).splitlines():
        words = line.split()
        if len(words) >= 3 and words[0] in ("bitmap", "icon"):
            out[(words[0], int(words[1]))] = os.path.join(os.path.dirname(path), words[2])
    return out


def placement_rows(root):
    rows = []
    path = os.path.join(root, "data/resources/bitmap_placements.tsv")
    for number, line in enumerate(read(path).splitlines(), 1):
        cells = line.split("\t")
        if line.startswith("#") or len(cells) != 7:
            continue
        rows.append((f"{path}:{number}", int(cells[0]), int(cells[4]), int(cells[5]), cells[6]))
    return rows


def picture_entry_lists(root):
    """The ids of the icon lists whose entries are the pictures their values name."""
    text = read(os.path.join(root, "src/code64/ui64/sheet/item_flags.cpp"))
    found = re.search(r"type == kControlTypeIconList && Contains\(\{([\d, ]+)\}", text)
    if found is None:
        raise CheckError("item_flags.cpp: the lists of picture entries were not found")
    return {int(word) for word in found.group(1).split(",")}


def layout_ids(root):
    """{id: where} of the track images and refused-value pictures, and the
    symbols of the picture controls and of the lists of picture entries."""
    ids = {}
    picture_symbols = set()
    entry_lists = picture_entry_lists(root)
    folder = os.path.join(root, "data/resources/shared/pages")
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".dlg"):
            continue
        control = None
        for number, line in enumerate(read(os.path.join(folder, name)).splitlines(), 1):
            if line.startswith("control "):
                words = line.split()
                control = int(words[2]) if len(words) > 2 and words[2].isdigit() else None
            if not line.startswith("item "):
                continue
            where = f"{name}:{number}"
            fields = dict(word.split("=", 1) for word in line.split()[1:] if "=" in word)
            extra = fields.get("extra", "")
            if extra.startswith("3:") and len(extra[2:].split(",")) == 3:
                ids.setdefault(int(extra[2:].split(",")[2]), where)
            elif extra.startswith("4:") and len(extra[2:].split(",")) == 2:
                ids.setdefault(int(extra[2:].split(",")[1]), where)
            pictures = fields.get("type") == "2" or (fields.get("type") == "47" and control in entry_lists)
            if pictures and fields.get("symbol", "0") != "0":
                picture_symbols.add(fields["symbol"])
    return ids, picture_symbols


def picture_values(root, picture_symbols):
    """{id: where} of the values the description gives the picture controls' nodes."""
    names = {}
    for line in read(os.path.join(root, "data/model/enum_names.tsv")).splitlines():
        cells = line.split("\t")
        if len(cells) >= 6 and cells[3].isdigit():
            names[cells[5]] = int(cells[3])
    ids = {}
    for path in model_descriptions(root):
        file = os.path.basename(path)
        try:
            with open(path, encoding="latin-1") as handle:
                lines = handle.read().splitlines()
        except OSError as error:
            raise CheckError(f"{path}: cannot read ({error.strerror})")
        for number, line in enumerate(lines, 1):
            found = re.match(r"\*(ZKP_\w+) (\w+):", line)
            if found is None or found.group(1) not in picture_symbols:
                continue
            if found.group(2) not in names:
                raise CheckError(f"{file}:{number}: value {found.group(2)} has no enumerated name")
            # A value outside the bitmap ranges names no picture: nothing is
            # loaded for it.
            if FIRST_PICTURE <= names[found.group(2)] <= LAST_PICTURE:
                ids.setdefault(names[found.group(2)], f"{file}:{number} {found.group(1)}")
    return ids


def model_descriptions(root):
    """The host paths of every shipped model's description (data/model/*.TDD), in name order."""
    folder = os.path.join(root, "data/model")
    return [os.path.join(folder, name) for name in sorted(os.listdir(folder)) if name.upper().endswith(".TDD")]


def value_image_ids(root):
    text = read(os.path.join(root, "src/code64/common/core/model_tables.cpp"))
    found = re.search(r"kControlValueImages\[\]\s*=\s*\{(.*?)\n\};", text, re.S)
    if found is None:
        raise CheckError("model_tables.cpp: the value-image table was not found")
    ids = {}
    for row in re.findall(r"\{(\d+), (\d+), (\d+), (\d+), (\d+)\}", found.group(1)):
        control, value, image, alternate = (int(v) for v in row[:4])
        for picture in (image, alternate):
            if picture:
                ids.setdefault(picture, f"value image of control {control}, value {value}")
    return ids


def code_ids(root):
    ids = {}
    base = os.path.join(root, "src/code64")
    for folder, _, files in sorted(os.walk(base)):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, name)
            text = read(path)
            loads = any(f"{loader}(" in text for loader in LOADERS)
            for constant, value in CONSTANT.findall(text):
                value = int(value)
                if not FIRST_PICTURE <= value <= LAST_PICTURE:
                    continue
                used = len(re.findall(rf"\b{constant}\b", text)) > 1
                if TEXT_NAME.search(constant):
                    continue
                if PICTURE_NAME.search(constant) or (loads and used):
                    ids.setdefault(value, f"{os.path.relpath(path, root)} {constant}")
    return ids


def check(root):
    """(missing, wrong sizes) as lists of report lines."""
    table = module_table(root)
    neutral = carried(root, NEUTRAL_MODULE)
    languages = [carried(root, name) for name in LANGUAGE_MODULES]

    def source_of(picture):
        """The picture's source in the module its id belongs to, or None."""
        for first, last, is_neutral in table:
            if first <= picture <= last:
                if is_neutral:
                    return neutral.get(("bitmap", picture))
                sources = [module.get(("bitmap", picture)) for module in languages]
                return sources[0] if all(sources) else None
        return None

    used = {}
    shipped_rows = []
    for where, picture, width, height, origin in placement_rows(root):
        if origin == "shipped":
            used.setdefault(picture, f"placement row {where}")
            shipped_rows.append((where, picture, width, height))
    layouts, picture_symbols = layout_ids(root)
    for ids in (layouts, picture_values(root, picture_symbols), value_image_ids(root), code_ids(root)):
        for picture, where in ids.items():
            used.setdefault(picture, where)

    missing = [f"{picture}: {used[picture]}" for picture in sorted(used) if source_of(picture) is None]
    sizes = []
    for where, picture, width, height in shipped_rows:
        source = source_of(picture)
        if source is None:
            continue
        if source.lower().endswith(".shape"):
            try:
                (real_width, real_height), *_ = rescomp.read_shape(source)
            except rescomp.SourceError as error:
                raise CheckError(str(error))
            if (real_width, real_height) != (width, height):
                sizes.append(f"{where}: {picture} is {real_width} x {real_height}, the row says {width} x {height}")
    return missing, sizes


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=".")
    options = parser.parse_args(argv)
    try:
        missing, sizes = check(options.root)
    except CheckError as error:
        print(f"check_picture_ids: {error}", file=sys.stderr)
        return 1
    for line in missing:
        print(f"missing picture {line}")
    for line in sizes:
        print(f"wrong size {line}")
    return 1 if missing or sizes else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
