// The page's own file server: scripts/web-serve.sh runs it, and the page's tests serve the
// build with it too, so what they check is what a player's browser gets.
//
//   node web/serve.mjs DIR [--port N] [--address A]     (default 8000 on 127.0.0.1)
//
// - Only the page's kinds of file, only from DIR, only GET and HEAD.
// - Gzipped to a browser that takes gzip: the build's .gz beside each file, when at least
//   as new as the file, with Content-Encoding: gzip.
// - Validators on every answer: a strong ETag (a hash of the bytes sent, so the gzipped and
//   the plain form differ) and Last-Modified; a request that names them gets 304 and no body.
// - Caching: a content-named file (index.<12 hex digits>.wasm: the name changes whenever the
//   bytes do) may be kept for a year without asking again; everything else (index.html, the
//   service worker, the manifest, icons, privacy pages) is asked about on every use
//   (no-cache), which costs a 304 when nothing changed.
import { createHash } from 'node:crypto';
import { createReadStream, realpathSync, statSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
};

// index.3f2a9c0d1e4b.js: the 12 hex digits are the start of the file's own hash.
export const contentNamed = (path) => /\.[0-9a-f]{12}\.[a-z]+$/.test(path);

export const yearLong = 'public, max-age=31536000, immutable';

function takesGzip(header) {
  for (const part of (header || '').split(',')) {
    const [name, ...params] = part.trim().split(';');
    if (name.trim().toLowerCase() === 'gzip' || name.trim() === '*') {
      return !params.some((p) => /^\s*q\s*=\s*0(\.0*)?\s*$/.test(p));
    }
  }
  return false;
}

// An If-None-Match list against our ETag (weak comparison, as for a GET).
function matchesTag(header, tag) {
  if (!header) return false;
  if (header.trim() === '*') return true;
  return header.split(',').some((t) => t.trim().replace(/^W\//, '') === tag);
}

// Serves `root`. `onRequest({ method, path, status, bytes })` is called for every answer (the
// tests count requests and bytes).
export function pageServer(root, { onRequest } = {}) {
  const top = realpathSync(root);
  const hashes = new Map();  // path -> { key, tag } (key: size and time, to see a rebuilt file)

  async function etagOf(path, st, gz) {
    const key = `${st.size}:${st.mtimeMs}`;
    const known = hashes.get(path);
    if (known && known.key === key) return known.tag;
    const digest = createHash('sha256').update(await readFile(path)).digest('base64url').slice(0, 22);
    const tag = `"${digest}${gz ? '-gz' : ''}"`;
    hashes.set(path, { key, tag });
    return tag;
  }

  return createServer(async (req, res) => {
    let path = '';
    let status = 500;
    let bytes = 0;
    try {
      path = decodeURIComponent(new URL(req.url, 'http://page').pathname);
      const file = normalize(join(top, path.endsWith('/') ? `${path}index.html` : path));
      const type = types[extname(file)];
      let st = null;
      try {
        st = statSync(file);
      } catch {
        st = null;
      }
      if (req.method !== 'GET' && req.method !== 'HEAD') {
        status = 405;
        res.writeHead(status, { Allow: 'GET, HEAD' }).end();
        return;
      }
      if (!type || !file.startsWith(top + sep) || !st || !st.isFile()) {
        status = 404;
        res.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8' }).end('not found\n');
        return;
      }
      let body = file;
      let bodyStat = st;
      const headers = { 'Content-Type': type, Vary: 'Accept-Encoding' };
      if (takesGzip(req.headers['accept-encoding'])) {
        try {
          const gz = statSync(`${file}.gz`);
          if (gz.isFile() && gz.mtimeMs >= st.mtimeMs) {
            body = `${file}.gz`;
            bodyStat = gz;
            headers['Content-Encoding'] = 'gzip';
          }
        } catch {
          // no .gz: the file as it is
        }
      }
      headers.ETag = await etagOf(body, bodyStat, body !== file);
      headers['Last-Modified'] = new Date(Math.floor(st.mtimeMs / 1000) * 1000).toUTCString();
      headers['Cache-Control'] = contentNamed(file) ? yearLong : 'no-cache';
      const since = Date.parse(req.headers['if-modified-since'] || '');
      const unchanged = req.headers['if-none-match'] !== undefined
        ? matchesTag(req.headers['if-none-match'], headers.ETag)
        : !Number.isNaN(since) && Math.floor(st.mtimeMs / 1000) * 1000 <= since;
      if (unchanged) {
        status = 304;
        delete headers['Content-Type'];
        delete headers['Content-Encoding'];
        res.writeHead(status, headers).end();
        return;
      }
      status = 200;
      headers['Content-Length'] = bodyStat.size;
      res.writeHead(status, headers);
      if (req.method === 'HEAD') {
        res.end();
        return;
      }
      bytes = bodyStat.size;
      createReadStream(body).pipe(res);
    } catch (e) {
      status = 500;
      if (!res.headersSent) res.writeHead(status).end();
      console.error(`serve: ${path}: ${e.message}`);
    } finally {
      if (onRequest) onRequest({ method: req.method, path, status, bytes });
    }
  });
}

// Run as a program: node serve.mjs DIR [--port N] [--address A]
if (process.argv[1] && realpathSync(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const option = (name, fallback) => {
    const i = args.indexOf(name);
    return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
  };
  const dir = args[0];
  const port = Number(option('--port', '8000'));
  const address = option('--address', '127.0.0.1');
  if (!dir || !Number.isInteger(port) || port < 0 || port > 65535) {
    console.error('usage: node serve.mjs DIR [--port N] [--address A]');
    process.exit(2);
  }
  const server = pageServer(dir);
  server.on('error', (e) => {
    console.error(`web-serve: cannot listen on ${address}:${port}: ${e.message}`);
    process.exit(1);
  });
  server.listen(port, address, () => {
    const shown = address.includes(':') ? `[${address}]` : address;
    console.log(`web-serve: http://${shown}:${server.address().port}/ (Ctrl-C stops)`);
  });
}
