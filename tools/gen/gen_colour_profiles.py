#!/usr/bin/env python3
"""Writes the colour profiles the driver package ships into data/model.

A job that asks for the driver's colour matching names one of three profiles
in the driver directory: QV99C151.qcm for automatic matching, QV99C152.qcm
for photographs and QV99C153.qcm for presentations. TQDX4500.qcm is the
family's profile that users register in their colour-profile list (the
printer's initialisation copies it into the data root). Each is a small RGB
output profile of version 2: a header, a description, the white point, the
red, green and blue primaries and one tone curve per channel. They differ in
their tone curves (automatic and the registered profile 2.2, photographic
1.8, presentation 2.4), their descriptions and the device model the header
names.

The header carries the family's own codes, which the driver's profile-file
check asks for: "TQDX" as the preferred colour-management module (and the
creator) and "ORVX" as the device maker.

    python3 tools/gen/gen_colour_profiles.py --out data/model
    python3 tools/gen/gen_colour_profiles.py --out data/model --check
"""
import argparse
import os
import struct
import sys

# The family's codes: preferred colour-management module and device maker.
MODULE = b"TQDX"
MAKER = b"ORVX"

# (file, device model, description, gamma)
PROFILES = [
    ("QV99C151.qcm", b"7500", "TQDX Office 7500C automatic colour", 2.2),
    ("QV99C152.qcm", b"7500", "TQDX Office 7500C photographic colour", 1.8),
    ("QV99C153.qcm", b"7500", "TQDX Office 7500C presentation colour", 2.4),
    ("TQDX4500.qcm", b"4500", "TQDX Office 4500 office colour", 2.2),
]

# D50 white and the primaries of an sRGB-like RGB space adapted to D50.
WHITE = (0.9642, 1.0, 0.8249)
PRIMARIES = {
    b"rXYZ": (0.4361, 0.2225, 0.0139),
    b"gXYZ": (0.3851, 0.7169, 0.0971),
    b"bXYZ": (0.1431, 0.0606, 0.7141),
}


def s15(value):
    return struct.pack(">i", int(round(value * 65536)))


def xyz_element(xyz):
    return b"XYZ " + b"\0" * 4 + b"".join(s15(v) for v in xyz)


def curve_element(gamma):
    # A single-entry curve holds the gamma as an unsigned 8.8 number.
    return b"curv" + b"\0" * 4 + struct.pack(">I", 1) + struct.pack(">H", int(round(gamma * 256))) + b"\0\0"


def text_description(text):
    ascii_text = text.encode("ascii") + b"\0"
    body = b"desc" + b"\0" * 4 + struct.pack(">I", len(ascii_text)) + ascii_text
    body += struct.pack(">II", 0, 0)  # no Unicode description
    body += struct.pack(">HB", 0, 0) + b"\0" * 67  # no ScriptCode description
    return body


def text_element(text):
    return b"text" + b"\0" * 4 + text.encode("ascii") + b"\0"


def pad4(data):
    return data + b"\0" * (-len(data) % 4)


def profile(model, description, gamma):
    tags = [
        (b"desc", text_description(description)),
        (b"cprt", text_element("No copyright, use freely")),
        (b"wtpt", xyz_element(WHITE)),
        (b"rXYZ", xyz_element(PRIMARIES[b"rXYZ"])),
        (b"gXYZ", xyz_element(PRIMARIES[b"gXYZ"])),
        (b"bXYZ", xyz_element(PRIMARIES[b"bXYZ"])),
    ]
    curve = curve_element(gamma)
    table_bytes = 4 + 12 * (len(tags) + 3)
    offset = 128 + table_bytes
    entries = []
    elements = b""
    for signature, element in tags:
        entries.append(struct.pack(">4sII", signature, offset, len(element)))
        padded = pad4(element)
        elements += padded
        offset += len(padded)
    # The three channels share one curve element.
    for signature in (b"rTRC", b"gTRC", b"bTRC"):
        entries.append(struct.pack(">4sII", signature, offset, len(curve)))
    elements += pad4(curve)
    size = 128 + table_bytes + len(elements)
    # Device class, data colour space and connection space at bytes 12, 16
    # and 20; the maker and the model at 48 and 52; the creator at 80.
    header = struct.pack(">I4sI4s4s4s", size, MODULE, 0x02100000, b"prtr", b"RGB ", b"XYZ ")
    header += struct.pack(">6H", 2026, 12, 1, 0, 0, 0)
    header += b"acsp" + b"\0" * 4 + struct.pack(">I", 0) + MAKER + model + b"\0" * 8
    header += struct.pack(">I", 0) + b"".join(s15(v) for v in WHITE) + MODULE
    header += b"\0" * (128 - len(header))
    assert len(header) == 128
    return header + struct.pack(">I", len(tags) + 3) + b"".join(entries) + elements


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="the folder the profiles go to")
    parser.add_argument("--check", action="store_true", help="fail when a file differs from what would be written")
    args = parser.parse_args()
    stale = []
    for name, model, description, gamma in PROFILES:
        data = profile(model, description, gamma)
        path = os.path.join(args.out, name)
        if args.check:
            try:
                with open(path, "rb") as f:
                    if f.read() != data:
                        stale.append(name)
            except OSError:
                stale.append(name)
            continue
        with open(path, "wb") as f:
            f.write(data)
    if stale:
        print("gen_colour_profiles: not as generated: " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
