#!/usr/bin/env python3
"""Copies the game's assets for the browser build's download, JSON files without spaces.

    web_assets.py ASSETS OUT

Every file under ASSETS is copied to OUT but fonts/ (the page gets their cuts), icons/ and
privacy/ (the page serves those as files of their own, beside index.html); a .json
file is parsed and written back compactly: the same keys in the same order, the same
numbers (Python writes the shortest text that reads back as the same double), the same
texts. A file that does not parse is copied as it is, so the game reports it as it would.
The level files are copied as they are too: a ride names its level by a hash of the file's
bytes, which the ride server checks against the game's own files, so a ride on the page
counts in the same tables as one on the desktop.
"""
import json
import os
import shutil
import sys

# Not packed: the fonts are cut (tools/font_subset.py); the icons and the privacy pages are
# files of the page itself.
SERVED_APART = ("fonts", "icons", "privacy")
# Copied byte for byte: their bytes are part of every ride's record (levelHash).
KEPT_AS_THEY_ARE = ("levels",)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    src, out = sys.argv[1], sys.argv[2]
    if os.path.isdir(out):
        shutil.rmtree(out)
    for root, dirs, files in os.walk(src):
        rel = os.path.relpath(root, src)
        if rel.split(os.sep)[0] in SERVED_APART:
            continue
        os.makedirs(os.path.join(out, rel), exist_ok=True)
        for name in files:
            source, target = os.path.join(root, name), os.path.join(out, rel, name)
            if not name.endswith(".json") or rel.split(os.sep)[0] in KEPT_AS_THEY_ARE:
                shutil.copyfile(source, target)
                continue
            try:
                with open(source, encoding="utf-8") as f:
                    doc = json.load(f)
            except ValueError:
                shutil.copyfile(source, target)
                continue
            with open(target, "w", encoding="utf-8") as f:
                json.dump(doc, f, ensure_ascii=False, separators=(",", ":"))


if __name__ == "__main__":
    main()
