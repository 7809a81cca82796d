// What the page's tests and measurements share: the page's own server for the built page on
// 127.0.0.1, Debian's chromium found on PATH, a phone in landscape with touch, and taps
// given in the game's canvas units.
import { existsSync, readFileSync, statSync } from 'node:fs';
import { delimiter, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

import { pageServer } from '../../web/serve.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
export const pageDir = resolve(process.env.RIDGELINE_WEB_DIR || join(here, '..', '..', 'build-web'));

// A phone held sideways (CSS pixels; two device pixels each).
export const phone = { width: 844, height: 390, deviceScaleFactor: 2 };

// Serves a built page folder (pageDir unless given) on 127.0.0.1 with the page's own server
// (web/serve.mjs, as scripts/web-serve.sh does): gzipped to a browser that takes gzip, with
// validators and cache headers. Every request is kept in `requests` (method and path), every
// answer in `answers` ({ method, path, status, bytes }), and the bytes sent in `sent`.
export async function servePage(dir = pageDir) {
  if (!existsSync(join(dir, 'index.html')) || !existsSync(join(dir, 'sw.js'))) {
    throw new Error(`${dir} holds no built page: build it first (scripts/web-build.sh)`);
  }
  const requests = [];
  const answers = [];
  const sent = { bytes: 0 };
  const server = pageServer(dir, {
    onRequest: (a) => {
      requests.push(`${a.method} ${a.path}`);
      answers.push(a);
      sent.bytes += a.bytes;
    },
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const origin = `http://127.0.0.1:${server.address().port}`;
  const close = () => new Promise((ok) => {
    server.closeAllConnections();
    server.close(ok);
  });
  return { origin, requests, answers, sent, close };
}

// The page's files as its service worker lists them (tools/web_page.py), and sw.js itself.
export function pageFiles(dir = pageDir) {
  const worker = readFileSync(join(dir, 'sw.js'), 'utf8');
  const listed = JSON.parse(/const FILES = (\[[\s\S]*?\]);/.exec(worker)[1]);
  return [...listed.map((f) => f.url), 'sw.js'];
}

// The version a page folder carries (index.html's ridgeline-version).
export function pageVersion(dir = pageDir) {
  return /<meta name="ridgeline-version" content="([0-9a-f]+)">/.exec(readFileSync(join(dir, 'index.html'), 'utf8'))[1];
}

// The chromium to drive: RIDGELINE_CHROMIUM, else the first chromium on PATH.
export function findChromium() {
  if (process.env.RIDGELINE_CHROMIUM) return process.env.RIDGELINE_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = join(dir, name);
      if (dir && existsSync(p)) return p;
    }
  }
  throw new Error('no chromium on PATH: install it (apt-get install chromium) or set RIDGELINE_CHROMIUM');
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: findChromium(),
    // No background traffic of the browser's own: the page's requests are all there is.
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--disable-features=Translate,MediaRouter'],
  });
}

// Phone browsers keep a page's audio suspended until the user has interacted with it, and a
// touch counts only once it ends. Headless chromium does not hold audio back, and the test's
// own page.evaluate calls count as interaction there, so this stands in for the phone's rule,
// counting only real input events.
const phoneAudioPolicy = () => {
  let interacted = false;
  const counts = (e) => e.isTrusted && !(e.type === 'pointerup' && e.pointerType === 'mouse');
  for (const type of ['touchend', 'pointerup', 'mousedown', 'keydown']) {
    window.addEventListener(type, (e) => { if (counts(e)) interacted = true; }, true);
  }
  for (const name of ['AudioContext', 'webkitAudioContext']) {
    const Real = window[name];
    if (!Real) continue;
    window[name] = class extends Real {
      constructor(...args) {
        super(...args);
        if (!interacted) Real.prototype.suspend.call(this);
      }
      resume() {
        return interacted ? super.resume() : new Promise(() => {});
      }
    };
  }
};

// A fresh phone-sized browser context whose requests can only reach `origin` (and the origins
// in `allow`); anything else is refused and listed in `outside`.
// `options` may set the deviceScaleFactor and serviceWorkers ('block' keeps the page's worker
// from fetching the files again beside a measured load).
export async function phoneContext(browser, origin, { allow = [], ...options } = {}) {
  const context = await browser.newContext({
    viewport: { width: phone.width, height: phone.height },
    deviceScaleFactor: phone.deviceScaleFactor,
    ...options,
    isMobile: true,
    hasTouch: true,
  });
  await context.addInitScript(phoneAudioPolicy);
  const outside = [];
  const reachable = [origin, ...allow].map((o) => o + '/');
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (reachable.some((o) => url.startsWith(o))) return route.continue();
    outside.push(url);
    return route.abort();
  });
  return { context, outside };
}

// The shown widgets by object name, each { x, y, w, h, target } in the page's CSS pixels (x, y
// its top left), as the game laid them out for this screen (the page answers after a frame).
export async function widgets(page) {
  await page.evaluate(() => { Module.ridgelineWantWidgets = true; });
  await page.waitForFunction(() => Module.ridgelineWantWidgets === false, null, { timeout: 10000 });
  const list = await page.evaluate(() => Module.ridgelineWidgets);
  return new Map(list.map((w) => [w.name, w]));
}

// The centre of a shown widget on the page; fails when it is not shown.
export async function widgetCentre(page, name) {
  const w = (await widgets(page)).get(name);
  if (!w) throw new Error(`${name} is not on the screen`);
  return { x: w.x + w.w / 2, y: w.y + w.h / 2, w };
}

// The page's counters (web/pre.js).
export const counters = (page) => page.evaluate(() => ({ ...window.ridgeline }));

export async function waitForFirstFrame(page, timeout = 60000) {
  await page.waitForFunction(() => window.ridgeline && window.ridgeline.firstFrameMs > 0, null, { timeout });
}

// Waits until the program has run `n` more frames: a tap is handled in the next frame.
export async function waitFrames(page, n, timeout = 30000) {
  const start = (await counters(page)).frames;
  await page.waitForFunction((target) => window.ridgeline.frames >= target, start + n, { timeout });
}

// Lines the game wrote to its log (they reach the page's console).
export function collectConsole(page) {
  const lines = [];
  page.on('console', (m) => lines.push(m.text()));
  return lines;
}

export async function waitForLine(page, lines, text, timeout = 30000) {
  const deadline = Date.now() + timeout;
  while (!lines.includes(text)) {
    if (Date.now() > deadline) throw new Error(`the game never logged "${text}"; it logged: ${lines.slice(-20).join(' | ')}`);
    await page.waitForTimeout(50);
  }
}

// The build's byte counts, for the measurements.
export function fileSize(name) {
  return statSync(join(pageDir, name)).size;
}

// The mean brightness (0..255) of a square of the page around a point, `half` CSS pixels to each
// side: how a pressed control button is told from a released one.
export async function brightness(page, { x, y }, half = 8) {
  const png = await page.screenshot({ clip: { x: x - half, y: y - half, width: 2 * half, height: 2 * half } });
  return page.evaluate(async (data) => {
    const img = new Image();
    img.src = `data:image/png;base64,${data}`;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const px = g.getImageData(0, 0, c.width, c.height).data;
    let sum = 0;
    for (let i = 0; i < px.length; i += 4) sum += px[i] + px[i + 1] + px[i + 2];
    return sum / (px.length / 4) / 3;
  }, png.toString('base64'));
}
