#!/usr/bin/env python3
"""Checks the resource compiler: every source kind survives the round trip
into the module format, and broken sources are refused with their file, line
and reason while nothing is written.

Run: python3 tools/rescomp/test_rescomp.py
"""
import os
import struct
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rescomp  # noqa: E402


def write(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(text)
    return path


def read_directory(image):
    """The module's directory as {(type, name): payload}, checked against the header."""
    assert image[:8] == rescomp.MAGIC
    version, count, directory, size, _ = struct.unpack_from("<IIIII", image, 8)
    assert version == rescomp.VERSION and size == len(image)
    out = {}
    for index in range(count):
        kind, _language, name, _, _, offset, length = struct.unpack_from(
            "<HHHHIII", image, directory + index * rescomp.ENTRY_SIZE)
        assert offset % 4 == 0 and offset + length <= size
        out[(kind, name)] = image[offset:offset + length]
    return out


def string_from_block(block, string_id):
    at = 0
    for index in range(16):
        length = struct.unpack_from("<H", block, at)[0]
        text = block[at + 2:at + 2 + 2 * length].decode("utf-16-le")
        if index == string_id % 16:
            return text
        at += 2 + 2 * length
    raise AssertionError("string not in its block")


SHAPE = "size 4 3\npalette #000000 #FFFFFF #FF0000\nfill 1\nrect 1 1 2 1 2\ntransparent 1\n"


class RoundTrip(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.dir = self.folder.name

    def tearDown(self):
        self.folder.cleanup()

    def compile(self, module_text):
        path = write(self.dir, "module.txt", module_text)
        language, resources, _ = rescomp.read_module(path)
        return read_directory(rescomp.write_module(language, resources))

    def test_every_source_kind(self):
        write(self.dir, "strings.tsv", "id\ttext\n5\tFirst\\tline\n21\tLabel\n60000\tCaption\n")
        write(self.dir, "page.dlg",
              'dialog 0 0 100 50 WS_CHILD|DS_CONTROL\ntitle @60000\nfont 8 "MS Shell Dlg"\n'
              "control combobox 2007 4 4 60 12 WS_CHILD|WS_VISIBLE|CBS_DROPDOWNLIST\n"
              "control static 2006 4 20 60 10 WS_CHILD|WS_VISIBLE @21\n")
        write(self.dir, "menu.menu", "popup \"File\"\nitem 11 @21\nseparator\nend\n")
        write(self.dir, "picture.shape", SHAPE)
        resources = self.compile(
            "language 0x0409\nstrings strings.tsv\ndialog 1001 page.dlg\nmenu 20001 menu.menu\n"
            "bitmap 220 picture.shape\nicon 101 picture.shape\ncursor 8000 picture.shape 1 2\n")

        block = resources[(rescomp.RT_STRING, 5 // 16 + 1)]
        self.assertEqual(string_from_block(block, 5), "First\tline")
        self.assertEqual(string_from_block(resources[(rescomp.RT_STRING, 21 // 16 + 1)], 21), "Label")

        dialog = resources[(rescomp.RT_DIALOG, 1001)]
        version, signature, _, _, style, count = struct.unpack_from("<HHIIIH", dialog, 0)
        self.assertEqual((version, signature, count), (1, 0xFFFF, 2))
        self.assertTrue(style & rescomp.STYLES["DS_SETFONT"])
        self.assertIn("Caption".encode("utf-16-le"), dialog)
        self.assertIn("Label".encode("utf-16-le"), dialog)

        menu = resources[(rescomp.RT_MENU, 20001)]
        self.assertIn("File".encode("utf-16-le"), menu)

        bitmap = resources[(rescomp.RT_BITMAP, 220)]
        header_size, width, height, _, bits = struct.unpack_from("<IiiHH", bitmap, 0)
        self.assertEqual((header_size, width, height, bits), (40, 4, 3, 4))
        icon = resources[(rescomp.RT_ICON, 101)]
        self.assertEqual(struct.unpack_from("<i", icon, 8)[0], 6)  # image and mask
        cursor = resources[(rescomp.RT_CURSOR, 8000)]
        self.assertEqual(struct.unpack_from("<HH", cursor, 0), (1, 2))

    def test_bmp_file_is_repacked_with_its_colour_table(self):
        palette = b"".join(bytes((c, c, c, 0)) for c in (0, 255))
        pixels = b"\x80\0\0\0" * 2
        header = struct.pack("<IiiHHIIiiII", 40, 1, 2, 1, 1, 0, 0, 0, 0, 0, 0)
        data = b"BM" + struct.pack("<IHHI", 14 + 40 + 8 + 8, 0, 0, 14 + 40 + 8) + header + palette + pixels
        with open(os.path.join(self.dir, "two.bmp"), "wb") as handle:
            handle.write(data)
        resources = self.compile("language 0\nbitmap 7001 two.bmp\n")
        packed = resources[(rescomp.RT_BITMAP, 7001)]
        self.assertEqual(struct.unpack_from("<I", packed, 32)[0], 2)
        self.assertEqual(packed[40:48], palette)
        self.assertEqual(packed[48:], pixels)


class Refusals(unittest.TestCase):
    CASES = [
        # (file name, text, module line, expected words in the reason)
        ("a.dlg", "dialog 0 0 10 10 WS_CHILD\ncontrol static 5 0 0 1 1 WS_CHILD\ncontrol static 5 0 0 1 1 WS_CHILD\n",
         "dialog 1 a.dlg", "a.dlg:3: control id 5 twice"),
        ("a.dlg", "dialog 0 0 10 10 WS_CHILD\ncontrol static 5 0 0 1 1 WS_CHILD @999\n",
         "dialog 1 a.dlg", "a.dlg:2: string 999"),
        ("a.dlg", "title \"x\"\n", "dialog 1 a.dlg", "no dialog line"),
        ("m.menu", "popup \"x\"\nitem 1 \"y\"\n", "menu 1 m.menu", "a popup without its end"),
        ("p.shape", "size 2 2\nfill 0\n", "bitmap 1 p.shape", "p.shape:2: size and palette come first"),
        ("p.shape", "size 2 2\npalette #000000\nfill 3\n", "bitmap 1 p.shape", "colour 3 is not in the palette"),
        ("p.shape", "size 5000 2\n", "bitmap 1 p.shape", "p.shape:1"),
        ("x.bmp", "not a picture", "bitmap 1 x.bmp", "not a BMP file"),
    ]

    def test_broken_sources_are_refused_and_nothing_is_written(self):
        for name, text, module_line, reason in self.CASES:
            with self.subTest(reason=reason), tempfile.TemporaryDirectory() as folder:
                write(folder, name, text)
                module = write(folder, "module.txt", f"language 0\n{module_line}\n")
                out = os.path.join(folder, "OUT.DLL")
                with self.assertRaises(rescomp.SourceError) as caught:
                    rescomp.read_module(module)
                self.assertIn(reason, str(caught.exception))
                saved = sys.stderr
                sys.stderr = open(os.devnull, "w")
                try:
                    self.assertEqual(rescomp.main(["--module", module, "--out", out]), 1)
                finally:
                    sys.stderr.close()
                    sys.stderr = saved
                self.assertFalse(os.path.exists(out))

    def test_module_lines(self):
        for text, reason in [("# nothing but a comment\n", "no language line"),
                             ("language 0\nbitmap 0 p.shape\n", "module.txt:2"),
                             ("language 0\nsound 1 x.wav\n", "cannot read"),
                             ("language 0\nlanguage 1\n", "cannot read")]:
            with self.subTest(reason=reason), tempfile.TemporaryDirectory() as folder:
                module = write(folder, "module.txt", text)
                with self.assertRaises(rescomp.SourceError) as caught:
                    rescomp.read_module(module)
                self.assertIn(reason, str(caught.exception))


class ShippedModules(unittest.TestCase):
    def test_the_project_modules_compile(self):
        root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "resources")
        for module in ("TQDXUS", "TQDXGM", "TQCXXX"):
            with self.subTest(module=module):
                language, resources, _ = rescomp.read_module(os.path.join(root, module, "module.txt"))
                self.assertTrue(read_directory(rescomp.write_module(language, resources)))


if __name__ == "__main__":
    unittest.main()
