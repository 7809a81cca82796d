#!/usr/bin/env bash
# Serves the built page (scripts/web-build.sh) on this machine only: http://127.0.0.1:PORT/
# Each file goes out gzipped (the build's precompressed .gz beside it, with Content-Encoding:
# gzip) to a browser that takes gzip, as a web server of the game's would send it.
#   PORT=...        default 8000
#   BUILD_DIR=...   default build-web
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=${BUILD_DIR:-$here/build-web}
port=${PORT:-8000}
[[ -f "$dir/index.html" ]] || { echo "web-serve: $dir/index.html not found: run scripts/web-build.sh" >&2; exit 1; }
echo "web-serve: http://127.0.0.1:$port/ (Ctrl-C stops)"
exec python3 - "$dir" "$port" <<'PY'
import http.server
import os
import sys

root, port = os.path.realpath(sys.argv[1]), int(sys.argv[2])
TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
         ".wasm": "application/wasm", ".data": "application/octet-stream"}


def takes_gzip(header):
    for part in header.split(","):
        name, _, params = part.strip().partition(";")
        if name.strip().lower() in ("gzip", "*"):
            return params.replace(" ", "") not in ("q=0", "q=0.0", "q=0.00", "q=0.000")
    return False


class Page(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=root, **kwargs)

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        kind = TYPES.get(os.path.splitext(path)[1])
        packed = path + ".gz"
        # Only a .gz at least as new as its file: a stale one would send the old page.
        if (kind and os.path.isfile(path) and os.path.isfile(packed)
                and os.path.getmtime(packed) >= os.path.getmtime(path)
                and takes_gzip(self.headers.get("Accept-Encoding", ""))):
            f = open(packed, "rb")
            self.send_response(200)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(os.fstat(f.fileno()).st_size))
            self.send_header("Vary", "Accept-Encoding")
            self.end_headers()
            return f
        return super().send_head()


http.server.ThreadingHTTPServer(("127.0.0.1", port), Page).serve_forever()
PY
