#!/usr/bin/env python3
"""Cuts a font down to the characters the game can write, for the browser build's download.

    font_subset.py PYFTSUBSET FONT OUT DIR...

Keeps Latin-1, the common punctuation and arrows, and every other character found in the
source, level, bike and configuration files under the DIRs (.cpp, .h, .json), so a text
added to the game later keeps its glyphs. Hinting is dropped: the game asks the font
library for light hinting, which works from the outlines alone.
"""
import os
import subprocess
import sys
import tempfile

BASE = "U+0020-007E,U+00A0-00FF,U+2013-2014,U+2018-201E,U+2022,U+2026,U+2190-2193,U+2212,U+00D7"


def characters(dirs):
    found = set()
    for top in dirs:
        for root, _, files in os.walk(top):
            for name in files:
                if not name.endswith((".cpp", ".h", ".json")):
                    continue
                with open(os.path.join(root, name), encoding="utf-8", errors="replace") as f:
                    found.update(c for c in f.read() if ord(c) > 0x7E and c != "\ufffd")
    return "".join(sorted(found))


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    tool, font, out, dirs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    os.makedirs(os.path.dirname(out) or ".", exist_ok=True)
    with tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".txt", delete=False) as text:
        text.write(characters(dirs) or " ")
    try:
        subprocess.run([tool, font, f"--unicodes={BASE}", f"--text-file={text.name}", "--no-hinting", "--drop-tables+=FFTM",
                        f"--output-file={out}.tmp"], check=True)
        os.replace(f"{out}.tmp", out)
    finally:
        os.unlink(text.name)


if __name__ == "__main__":
    main()
