#!/usr/bin/env python3
"""Turns the string table and icon files of this folder into one C++ source that holds them
as arrays and hands them to the platform as the module's resources.

usage: embed.py SOURCE_DIR OUTPUT_FILE
"""
import os
import sys


def data_lines(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                yield line


def c_string(text):
    out = []
    for byte in text.encode("utf-8"):
        ch = chr(byte)
        if ch in '\\"':
            out.append("\\" + ch)
        elif 32 <= byte < 127:
            out.append(ch)
        else:
            out.append("\\%03o" % byte)
    return '"' + "".join(out) + '"'


def read_strings(src):
    strings = []
    for line in data_lines(os.path.join(src, "strings.txt")):
        ident, text = line.split("\t", 1)
        strings.append((int(ident), text))
    return strings


def read_image(path):
    rows = list(data_lines(path))
    width = len(rows[0])
    if any(len(r) != width for r in rows):
        sys.exit(f"{path}: rows of different lengths")
    pixels = []
    for row in rows:
        for ch in row:
            pixels.append(255 if ch == "." else int(ch, 16))
    return width, len(rows), pixels


def read_icons(src):
    palette = [None] * 16
    icons = []
    for line in data_lines(os.path.join(src, "icons.txt")):
        words = line.split()
        if words[0] == "palette":
            palette[int(words[1], 16)] = int(words[2], 16)
        elif words[0] == "icon":
            images = [read_image(os.path.join(src, name)) for name in words[2:]]
            icons.append((int(words[1]), images))
        else:
            sys.exit(f"icons.txt: unknown line {line!r}")
    if None in palette:
        sys.exit("icons.txt: the palette needs 16 colours")
    return palette, icons


def main():
    src, out = sys.argv[1], sys.argv[2]
    strings = read_strings(src)
    palette, icons = read_icons(src)
    lines = [
        "// The component's resources, generated from resources/ by resources/embed.py.",
        "// Edit those files, not this one.",
        '#include "resources/ComponentResources.h"',
        "",
        "namespace {",
        "",
        "const TvStringResource kStrings[] = {",
    ]
    lines += [f"    {{{ident}, {c_string(text)}}}," for ident, text in strings]
    lines += ["};", "", "const DWORD kPalette[16] = {"]
    lines += ["    " + ", ".join(f"0x{c:06X}" for c in palette) + ","]
    lines += ["};", ""]
    for ident, images in icons:
        for n, (w, h, pixels) in enumerate(images):
            lines.append(f"const BYTE kIcon{ident}_{n}[] = {{")
            for y in range(h):
                row = pixels[y * w:(y + 1) * w]
                lines.append("    " + ", ".join(str(p) for p in row) + ",")
            lines.append("};")
        lines.append(f"const TvIconImage kIcon{ident}Images[] = {{")
        for n, (w, h, _) in enumerate(images):
            lines.append(f"    {{{w}, {h}, kIcon{ident}_{n}}},")
        lines.append("};")
    lines.append("const TvIconResource kIcons[] = {")
    for ident, images in icons:
        lines.append(f"    {{{ident}, kPalette, kIcon{ident}Images, {len(images)}}},")
    lines += [
        "};",
        "",
        "}  // namespace",
        "",
        "const TvModuleResources& ComponentResourceTable() {",
        "  static const TvModuleResources table{kStrings, sizeof kStrings / sizeof kStrings[0],",
        "                                       kIcons, sizeof kIcons / sizeof kIcons[0]};",
        "  return table;",
        "}",
        "",
    ]
    os.makedirs(os.path.dirname(out), exist_ok=True)
    text = "\n".join(lines)
    if os.path.exists(out):
        with open(out, encoding="utf-8") as f:
            if f.read() == text:
                return
    with open(out, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
