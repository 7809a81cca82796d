#!/usr/bin/env python3
"""Makes the page's folder whole after emcc's link: content-named copies of the program's
files, the icons and privacy pages, the web app manifest and the service worker.

    web_page.py PAGE SOURCE [--server URL]

PAGE is the build's page folder (index.html, index.js, index.wasm, index.data from emcc);
SOURCE the repository; URL the ride server the page's world tables use (the build's
RIDGELINE_WEB_SERVER: http:// or https://, a host, a port and a path of plain characters),
written into index.html's ridgeline-server; none by default. Writes into PAGE:
  index.<hash>.js, index.<hash>.wasm, index.<hash>.data   the same bytes under names that
      change with them (<hash>: 12 hex digits of their SHA-256), so a server may let the
      browser keep them for a year; index.js, index.wasm and index.data stay for node
  index.html         emcc's page, now loading the content-named files and carrying the version
                     and the server's address
  manifest.webmanifest, icons/*.png, privacy/*.html
  sw.js              web/sw.js with the version and the list of files filled in
  *.gz               each of the files above gzipped (level 9, no name or time: a rebuild gives
                     the same bytes), for a server that sends gzip
The version is a hash of every file but sw.js (index.html taken before the version is put
in), so any change to any file makes a new version.
"""
import gzip
import hashlib
import json
import os
import re
import shutil
import sys

PROGRAM = ["index.js", "index.wasm", "index.data"]
# The icons a phone asks for: the install prompt and home screen (192, 512), launchers that
# cut their own shape (maskable), and the touch icon of browsers that round it themselves.
ICONS = [("ridgeline-192.png", "192x192", "any"), ("ridgeline-512.png", "512x512", "any"),
         ("ridgeline-maskable-192.png", "192x192", "maskable"),
         ("ridgeline-maskable-512.png", "512x512", "maskable")]
TOUCH_ICON = "ridgeline-touch-180.png"
PRIVACY = ["policy.html", "my-data.html"]
THEME = "#78b4eb"  # level 1's sky, at the top


# An address that can stand in an HTML attribute as it is: no quotes, no markup, no query.
SERVER = re.compile(r"^https?://(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9.-]+)(:[0-9]{1,5})?(/[A-Za-z0-9._~/-]*)?$")


def digest(data):
    return hashlib.sha256(data).hexdigest()


def write(path, data):
    """Writes only when the bytes differ, so an unchanged file keeps its time (and validator)."""
    if os.path.isfile(path):
        with open(path, "rb") as f:
            if f.read() == data:
                return
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main():
    args = sys.argv[1:]
    server = ""
    if len(args) == 4 and args[2] == "--server":
        server = args[3]
        args = args[:2]
    if len(args) != 2:
        sys.exit(__doc__)
    if server and not SERVER.match(server):
        sys.exit(f"web_page: the ride server's address {server!r} is not http:// or https://, a host, "
                 "an optional port and path")
    page, source = args
    files = {}  # name in the page -> bytes

    named = {}
    for name in PROGRAM:
        data = read(os.path.join(page, name))
        stem, ext = os.path.splitext(name)
        named[name] = f"{stem}.{digest(data)[:12]}{ext}"
        files[named[name]] = data

    for icon, _, _ in ICONS + [(TOUCH_ICON, "", "")]:
        files[f"icons/{icon}"] = read(os.path.join(source, "assets", "icons", icon))
    for doc in PRIVACY:
        files[f"privacy/{doc}"] = read(os.path.join(source, "assets", "privacy", doc))

    manifest = {
        "name": "Ridgeline",
        "short_name": "Ridgeline",
        "description": "A side-view motorbike game: ride over hills, jumps and loops to the flag.",
        "id": "./",
        "start_url": "./",
        "scope": "./",
        "display": "fullscreen",
        "orientation": "landscape",
        "background_color": "#000000",
        "theme_color": THEME,
        "icons": [{"src": f"icons/{icon}", "sizes": size, "type": "image/png", "purpose": purpose}
                  for icon, size, purpose in ICONS],
    }
    files["manifest.webmanifest"] = (json.dumps(manifest, indent=1) + "\n").encode()

    html = read(os.path.join(page, "index.html")).decode("utf-8")
    script = '<script async type="text/javascript" src="index.js"></script>'
    if script not in html or "/*RIDGELINE_FILES*/{}" not in html or "@RIDGELINE_SERVER@" not in html:
        sys.exit(f"web_page: {page}/index.html is not the page web/shell.html makes")
    html = html.replace(script, script.replace("index.js", named["index.js"]))
    html = html.replace("/*RIDGELINE_FILES*/{}", json.dumps({k: v for k, v in named.items() if k != "index.js"}))
    html = html.replace("@RIDGELINE_SERVER@", server)

    version = hashlib.sha256()
    for name in sorted(files):
        version.update(f"{name} {digest(files[name])}\n".encode())
    version.update(f"index.html {digest(html.encode())}\n".encode())
    version = version.hexdigest()[:12]
    html = html.replace("@RIDGELINE_VERSION@", version)
    files["index.html"] = html.encode()

    listed = [{"url": name, "named": name in named.values()} for name in sorted(files)]
    worker = read(os.path.join(source, "web", "sw.js")).decode("utf-8")
    worker = worker.replace("'@VERSION@'", json.dumps(version)).replace("@FILES@", json.dumps(listed, indent=1))
    files["sw.js"] = worker.encode()

    # Content-named copies of an older build are of no use to anyone: dropped.
    pattern = re.compile(r"^index\.[0-9a-f]{12}\.(js|wasm|data)(\.gz)?$")
    for old in os.listdir(page):
        if pattern.match(old) and old.removesuffix(".gz") not in files:
            os.remove(os.path.join(page, old))
    for sub in ("icons", "privacy"):
        if os.path.isdir(os.path.join(page, sub)):
            for old in os.listdir(os.path.join(page, sub)):
                if f"{sub}/{old.removesuffix('.gz')}" not in files:
                    os.remove(os.path.join(page, sub, old))

    for name, data in files.items():
        path = os.path.join(page, name)
        write(path, data)
        if not name.endswith(".png"):
            write(path + ".gz", gzip.compress(data, compresslevel=9, mtime=0))
    print(f"web_page: version {version}, {len(files)} files")


if __name__ == "__main__":
    main()
