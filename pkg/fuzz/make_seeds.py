#!/usr/bin/env python3
"""Writes the seed packages of pkg_unpack_fuzz: small valid packages of both layouts.

Run from the repository root: python3 pkg/fuzz/make_seeds.py
"""
import pathlib
import struct

OUT = pathlib.Path(__file__).parent / "corpus" / "pkg_unpack_fuzz"
ABC_STREAM = bytes.fromhex("03000000F6FBBDE0")            # "abc"
HUNDRED_A_STREAM = bytes.fromhex("64000000F6FB40160000")  # 100 x "a"


def header(minor, count=0, folder=b""):
    return b"PKG\0" + bytes(8) + struct.pack("<iii", 1, minor, count) + folder.ljust(260, b"\0")


def member(name, data, compressed=False, type_text=b"HTM", file_size=None):
    size = len(data) if file_size is None else file_size
    return (name.ljust(260, b"\0") + type_text.ljust(10, b"\0") + bytes([1 if compressed else 0, 0]) +
            struct.pack("<ii", size, len(data)) + data)


def layout12(members):
    body = header(2)
    directory = b""
    for m, removed in members:
        directory += struct.pack("<iB3x", len(body), 1 if removed else 0)
        body += m
    return body + directory + struct.pack("<ii", len(body), len(members)) + b"%%pkg trailer%%\0" + bytes(4)


def layout11(members, folder):
    return header(1, len(members), folder) + b"".join(members)


SEEDS = {
    "empty_12.pkg": layout12([]),
    "lesson_12.pkg": layout12([
        (member(b"\\pkg.spn", b"[Options]\r\nMain.Entry=page.htm\r\n", type_text=b"SPN"), False),
        (member(b"\\sub\\page.htm", ABC_STREAM, True, file_size=3), False),
        (member(b"\\a.txt", HUNDRED_A_STREAM, True, b"TXT", 100), False),
        (member(b"\\pic.gif", b"GIF89a", type_text=b"GIF"), True),
        (member(b"\\empty.htm", b"", True, file_size=0), False),
    ]),
    "lesson_11.pkg": layout11([
        member(b"\\pkg.spn", b"[Options]\r\nMain.Entry=page.htm\r\n", type_text=b"SPN"),
        member(b"\\img\\page.htm", ABC_STREAM, True, file_size=3),
    ], b"lesson"),
    "flat_11.pkg": layout11([member(b"\\p.txt", HUNDRED_A_STREAM, True, b"TXT", 100)], b""),
}

OUT.mkdir(parents=True, exist_ok=True)
for name, data in SEEDS.items():
    (OUT / name).write_bytes(data)
