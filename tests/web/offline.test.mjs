// The page as a phone keeps it: installable (manifest, icons), kept by its service worker and
// played with the network off, moved whole to a new version at the next load with progress
// kept, a second visit that costs only validators; and the screen: the ride paused when the
// phone turns upright, the render scale's canvas sizes, fullscreen at the first ride and a
// wake lock while riding. Run with `node --test` after scripts/web-build.sh
// (scripts/web-test.sh does both).
//
// RIDGELINE_WEB_SHOTS=DIR also writes the pictures of the install icon, a fullscreen ride
// and the privacy page into DIR (docs/screenshots holds the last ones taken).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';

import {
  collectConsole, counters, launchBrowser, pageDir, pageFiles, pageVersion, phone, servePage,
  waitForFirstFrame, waitForLine, waitFrames, widgetCentre, widgets,
} from './page.mjs';

const repo = join(fileURLToPath(new URL('.', import.meta.url)), '..', '..');
const shots = process.env.RIDGELINE_WEB_SHOTS || '';

let browser;
let work;

before(async () => {
  browser = await launchBrowser();
  work = mkdtempSync(join(tmpdir(), 'ridgeline-offline-'));
});

after(async () => {
  await browser?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

// A phone held sideways; unlike the other tests' context, no request is routed through the
// test (routing turns the browser's HTTP cache off, and these tests are about that cache).
async function phonePage(extra = {}) {
  const context = await browser.newContext({
    viewport: { width: phone.width, height: phone.height },
    deviceScaleFactor: phone.deviceScaleFactor,
    isMobile: true,
    hasTouch: true,
    ...extra,
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  return { context, page, errors, lines: collectConsole(page) };
}

async function tap(page, name) {
  const p = await widgetCentre(page, name);
  await page.touchscreen.tap(p.x, p.y);
  await waitFrames(page, 10);
}

// Evaluates `fn(arg)` in the page (it may be async) until it gives a truthy value, every 200 ms
// up to `timeout` ms (waitForFunction would take the promise itself for a truthy value).
async function until(page, what, fn, arg, timeout = 60000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    if (await page.evaluate(fn, arg)) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting until ${what}`);
    await page.waitForTimeout(200);
  }
}

// Waits until a service worker controls the page and answers with `version`.
async function waitForWorker(page, version) {
  await until(page, `the worker of version ${version} is in charge`, async (v) => {
    const reg = await navigator.serviceWorker.ready;
    if (!navigator.serviceWorker.controller || !reg.active) return false;
    const answer = await new Promise((ok) => {
      const channel = (e) => { navigator.serviceWorker.removeEventListener('message', channel); ok(e.data); };
      navigator.serviceWorker.addEventListener('message', channel);
      navigator.serviceWorker.controller.postMessage('version');
      setTimeout(() => ok(null), 500);
    });
    return answer && answer.version === v;
  }, version);
}

// Waits until the one cache left is the version's, holding every one of its files.
async function waitForCache(page, version, files) {
  await until(page, `the cache holds version ${version} alone and whole`, async ([v, list]) => {
    const keys = await caches.keys();
    if (keys.length !== 1 || keys[0] !== `ridgeline-${v}`) return false;
    const cache = await caches.open(keys[0]);
    for (const f of list) if (!(await cache.match(f))) return false;
    return true;
  }, [version, files.filter((f) => f !== 'sw.js')]);
}

// The page's folder copied (without CMake's files), so a test can change it.
function copyPage(name) {
  const dir = join(work, name);
  cpSync(pageDir, dir, { recursive: true, filter: (src) => !src.startsWith(join(pageDir, 'cmake')) });
  return dir;
}

// A new version of a page folder: tools/web_page.py run again on it with the policy page
// changed, from emcc's page of the build.
function newVersion(dir) {
  const source = join(work, `source-${Date.now()}`);
  for (const sub of ['assets/icons', 'assets/privacy', 'web']) cpSync(join(repo, sub), join(source, sub), { recursive: true });
  const policy = join(source, 'assets/privacy/policy.html');
  writeFileSync(policy, readFileSync(policy, 'utf8').replace('</main>', '<p>Changed.</p>\n</main>'));
  // web_page.py reads emcc's page; the build keeps a copy of it in cmake/.
  cpSync(join(pageDir, 'cmake', 'emcc-index.html'), join(dir, 'index.html'));
  execFileSync('python3', [join(repo, 'tools', 'web_page.py'), dir, source], { stdio: 'pipe' });
  return pageVersion(dir);
}

const storedConsent = (page) => page.evaluate(() => {
  const shown = Module.ridgelineWidgets || [];
  return shown.some((w) => w.name === 'Play') && !shown.some((w) => w.name === 'Yes');
});

test('the manifest names the game, fullscreen in landscape, a theme colour and icons a phone asks for', async () => {
  const server = await servePage();
  const { context, page } = await phonePage();
  try {
    await page.goto(`${server.origin}/index.html`);
    const found = await page.evaluate(async () => {
      const link = document.querySelector('link[rel="manifest"]');
      const manifest = await (await fetch(link.href)).json();
      const icons = [];
      for (const icon of manifest.icons) {
        const img = new Image();
        img.src = new URL(icon.src, link.href).href;
        await img.decode();
        icons.push({ sizes: icon.sizes, purpose: icon.purpose, real: `${img.naturalWidth}x${img.naturalHeight}` });
      }
      return { manifest, icons, touch: document.querySelector('link[rel="apple-touch-icon"]')?.href };
    });
    const m = found.manifest;
    assert.equal(m.name, 'Ridgeline');
    assert.equal(m.display, 'fullscreen');
    assert.equal(m.orientation, 'landscape');
    assert.match(m.theme_color, /^#[0-9a-f]{6}$/);
    assert.ok(m.start_url && m.scope);
    for (const icon of found.icons) assert.equal(icon.real, icon.sizes, `an icon of ${icon.sizes} is ${icon.real}`);
    for (const size of ['192x192', '512x512']) {
      assert.ok(found.icons.some((i) => i.sizes === size && i.purpose === 'any'), `no ${size} icon`);
      assert.ok(found.icons.some((i) => i.sizes === size && i.purpose === 'maskable'), `no maskable ${size} icon`);
    }
    assert.ok(found.touch, 'no touch icon');
    if (shots) {
      // The install prompt's icon, as a launcher shows the manifest's icon and short name.
      const icon = new URL(found.icons[0] && m.icons.find((i) => i.purpose === 'maskable' && i.sizes === '192x192').src,
                           `${server.origin}/`).href;
      await page.setContent(`<body style="margin:0;background:#1d2430;display:flex;align-items:center;justify-content:center;height:100vh;font:16px sans-serif;color:#fff">
        <div style="text-align:center"><img src="${icon}" style="width:96px;height:96px;border-radius:50%;display:block;margin:0 auto 10px">${m.short_name}</div></body>`);
      await page.waitForFunction(() => document.images[0].complete);
      mkdirSync(shots, { recursive: true });
      await page.screenshot({ path: join(shots, 'web-install-icon.png'), clip: { x: 322, y: 95, width: 200, height: 200 } });
    }
  } finally {
    await context.close();
    await server.close();
  }
});

test('after one visit the page loads and plays level 1 with the network off', async () => {
  const server = await servePage();
  const { context, page, errors, lines } = await phonePage();
  try {
    await page.goto(`${server.origin}/index.html?autopilot=1`);
    await waitForFirstFrame(page);
    await waitForWorker(page, pageVersion());
    await waitForCache(page, pageVersion(), pageFiles());
    // Every file the page itself asked for is in the cache, whatever the worker's list says.
    const fetched = [...new Set(server.answers.map((a) => a.path.slice(1)))]
      .filter((f) => f && f !== 'sw.js' && f !== 'index.html');
    assert.ok(fetched.length >= 4, `the page asked for ${fetched.join(' ')}`);
    await waitForCache(page, pageVersion(), fetched);
    // Nothing left in the browser's own cache: the page has only the worker's to load from.
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.clearBrowserCache');

    await context.setOffline(true);
    const before = server.requests.length;
    await page.goto(`${server.origin}/index.html?autopilot=1`);
    await waitForFirstFrame(page);
    assert.equal((await counters(page)).persistent, true);
    await tap(page, 'Yes');
    await tap(page, 'Play');
    await tap(page, 'Chapter1');
    lines.length = 0;
    await tap(page, 'Level1');
    await waitForLine(page, lines, 'level1');
    // The autopilot rides to the flag: the finish and the best score reach browser storage.
    const c = await counters(page);
    await page.waitForFunction((n) => window.ridgeline.syncs >= n && !window.ridgeline.syncing, c.syncs + 2,
                               { timeout: 120000 });
    assert.equal(server.requests.length, before, 'the page reached the server with the network off');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    await server.close();
  }
});

test('a new version replaces the old at the next load, downloads only what changed and keeps progress', async () => {
  const dir = copyPage('versions');
  const oldVersion = pageVersion(dir);
  const server = await servePage(dir);
  const { context, page, errors } = await phonePage();
  try {
    await page.goto(`${server.origin}/index.html`);
    await waitForFirstFrame(page);
    await waitForWorker(page, oldVersion);
    await waitForCache(page, oldVersion, pageFiles(dir));
    const c = await counters(page);
    await tap(page, 'Yes');  // the consent answer: progress the new version must keep
    await page.waitForFunction((n) => window.ridgeline.syncs > n && !window.ridgeline.syncing, c.syncs);

    const version = newVersion(dir);
    assert.notEqual(version, oldVersion);
    const from = server.answers.length;
    await page.reload();
    await waitForFirstFrame(page);
    assert.equal(await page.evaluate(() => document.querySelector('meta[name="ridgeline-version"]').content), version);
    await waitForWorker(page, version);
    await waitForCache(page, version, pageFiles(dir));
    // The program's content-named files were the same: none of them came over the network again.
    const downloaded = server.answers.slice(from).filter((a) => a.status === 200).map((a) => a.path);
    for (const path of downloaded) assert.doesNotMatch(path, /index\.[0-9a-f]{12}\./, `${path} was downloaded again`);
    assert.ok(downloaded.includes('/privacy/policy.html'), `the changed page was not fetched: ${downloaded.join(' ')}`);
    // Progress is kept: the consent screen is skipped.
    await waitFrames(page, 10);
    await widgets(page);
    assert.equal(await storedConsent(page), true, 'the consent answer was lost with the update');
    // And the new version plays with the network off.
    await context.setOffline(true);
    await page.reload();
    await waitForFirstFrame(page);
    assert.equal(await page.evaluate(() => document.querySelector('meta[name="ridgeline-version"]').content), version);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    await server.close();
  }
});

test('a new version that cannot be fetched whole leaves the old one in charge', async () => {
  const dir = copyPage('broken');
  const oldVersion = pageVersion(dir);
  const server = await servePage(dir);
  const { context, page } = await phonePage();
  try {
    await page.goto(`${server.origin}/index.html`);
    await waitForFirstFrame(page);
    await waitForWorker(page, oldVersion);
    const oldFiles = pageFiles(dir);
    await waitForCache(page, oldVersion, oldFiles);
    const version = newVersion(dir);
    rmSync(join(dir, 'privacy', 'my-data.html'));  // one file of the new version missing
    rmSync(join(dir, 'privacy', 'my-data.html.gz'));
    const from = server.answers.length;
    await page.reload();
    await waitForFirstFrame(page);
    // The new worker's install asks for the missing file and fails; the old worker and its whole
    // cache stay.
    const deadline = Date.now() + 60000;
    while (!server.answers.slice(from).some((a) => a.path === '/privacy/my-data.html' && a.status === 404)) {
      assert.ok(Date.now() < deadline, 'the new worker never asked for the missing file');
      await page.waitForTimeout(100);
    }
    await until(page, 'the new worker has failed its install', async () => {
      const reg = await navigator.serviceWorker.getRegistration();
      return reg && !reg.installing && !reg.waiting;
    });
    assert.notEqual(version, oldVersion);
    assert.deepEqual(await page.evaluate(() => caches.keys()), [`ridgeline-${oldVersion}`]);
    await waitForCache(page, oldVersion, oldFiles);
    // With the network off the old version loads, whole.
    await context.setOffline(true);
    await page.reload();
    await waitForFirstFrame(page);
  } finally {
    await context.close();
    await server.close();
  }
});

// A request straight to the server, outside any browser.
function get(origin, path, headers = {}) {
  return new Promise((ok, fail) => {
    const req = request(`${origin}${path}`, { headers }, (res) => {
      const chunks = [];
      res.on('data', (d) => chunks.push(d));
      res.on('end', () => ok({ status: res.statusCode, headers: res.headers, length: Buffer.concat(chunks).length }));
    });
    req.on('error', fail);
    req.end();
  });
}

test('the server sends validators, answers them with 304, and lets content-named files be kept', async () => {
  const server = await servePage();
  try {
    const named = pageFiles().find((f) => /^index\.[0-9a-f]{12}\.wasm$/.test(f));
    const cases = [
      { path: `/${named}`, cache: /max-age=31536000.*immutable/ },
      { path: '/index.html', cache: /^no-cache$/ },
      { path: '/sw.js', cache: /^no-cache$/ },
      { path: '/manifest.webmanifest', cache: /^no-cache$/ },
      { path: '/icons/ridgeline-192.png', cache: /^no-cache$/ },
    ];
    for (const c of cases) {
      for (const encoding of ['gzip', 'identity']) {
        const first = await get(server.origin, c.path, { 'Accept-Encoding': encoding });
        assert.equal(first.status, 200, c.path);
        assert.match(first.headers['cache-control'], c.cache, c.path);
        assert.ok(first.headers.etag && first.headers['last-modified'], `${c.path}: no validators`);
        const byTag = await get(server.origin, c.path, { 'Accept-Encoding': encoding, 'If-None-Match': first.headers.etag });
        assert.deepEqual([byTag.status, byTag.length], [304, 0], `${c.path}: If-None-Match`);
        const byTime = await get(server.origin, c.path,
                                 { 'Accept-Encoding': encoding, 'If-Modified-Since': first.headers['last-modified'] });
        assert.equal(byTime.status, 304, `${c.path}: If-Modified-Since`);
        const stale = await get(server.origin, c.path, { 'Accept-Encoding': encoding, 'If-None-Match': '"other"' });
        assert.equal(stale.status, 200, `${c.path}: a stale tag`);
      }
    }
    // The gzipped and the plain bytes are told apart.
    const gz = await get(server.origin, '/index.html', { 'Accept-Encoding': 'gzip' });
    const plain = await get(server.origin, '/index.html', { 'Accept-Encoding': 'identity' });
    assert.equal(gz.headers['content-encoding'], 'gzip');
    assert.notEqual(gz.headers.etag, plain.headers.etag);
    for (const path of ['/../README.md', '/cmake/CMakeCache.txt', '/nothing.html']) {
      assert.equal((await get(server.origin, path)).status, 404, path);
    }
  } finally {
    await server.close();
  }
});

test('a second visit transfers only validators', async () => {
  const server = await servePage();
  const { context, page } = await phonePage();
  try {
    await page.goto(`${server.origin}/index.html`);
    await waitForFirstFrame(page);
    await waitForWorker(page, pageVersion());
    await waitForCache(page, pageVersion(), pageFiles());
    const from = server.answers.length;
    await page.goto(`${server.origin}/index.html`);
    await waitForFirstFrame(page);
    await waitFrames(page, 30);
    const second = server.answers.slice(from);
    assert.ok(second.length > 0, 'the second visit asked nothing at all (no check for a new version)');
    assert.deepEqual(second.filter((a) => a.status !== 304).map((a) => `${a.status} ${a.path}`), [],
                     'the second visit downloaded more than validators');
    assert.equal(second.reduce((n, a) => n + a.bytes, 0), 0);
  } finally {
    await context.close();
    await server.close();
  }
});

test('the screen: upright pauses the ride, the render scale sizes the canvas, fullscreen at the first ride, a wake lock while riding', async (t) => {
  const server = await servePage();
  const { context, page, errors, lines } = await phonePage();
  // Headless chromium grants no wake lock: a stand-in that keeps what the page asked for.
  await context.addInitScript(() => {
    const log = { requests: 0, releases: 0, held: 0 };
    window.wakeLockLog = log;
    Object.defineProperty(navigator, 'wakeLock', {
      value: {
        request: async () => {
          log.requests++;
          log.held++;
          const handlers = [];
          return {
            released: false,
            addEventListener: (type, f) => { if (type === 'release') handlers.push(f); },
            release: async function () { if (!this.released) { this.released = true; log.held--; log.releases++; handlers.forEach((f) => f()); } },
          };
        },
      },
    });
  });
  const canvasWidth = () => page.evaluate(() => document.getElementById('canvas').width);
  try {
    await page.goto(`${server.origin}/index.html`);
    await waitForFirstFrame(page);
    await tap(page, 'Yes');

    await t.test('the render scale sizes the canvas, and the choice is kept', async () => {
      const cap = await page.evaluate(() => window.ridgeline.autoPixelRatioCap);
      assert.ok(cap > 1 && cap < phone.deviceScaleFactor, `the cap ${cap} does not lie between 1 and the phone's density`);
      assert.equal(await canvasWidth(), Math.floor(phone.width * cap), 'Auto');
      const steps = [['Render: Sharp', phone.width * phone.deviceScaleFactor], ['Render: Fast', phone.width],
                     ['Render: Auto', Math.floor(phone.width * cap)], ['Render: Sharp', phone.width * phone.deviceScaleFactor]];
      for (const [caption, width] of steps) {
        await tap(page, 'RenderScale');
        await waitFrames(page, 5);
        assert.equal(await canvasWidth(), width, caption);
      }
      await page.waitForFunction(() => !window.ridgeline.syncing);
      await page.reload();
      await waitForFirstFrame(page);
      assert.equal(await canvasWidth(), phone.width * phone.deviceScaleFactor, 'Sharp after a reload');
      await tap(page, 'RenderScale');  // back to Auto for what follows
      await tap(page, 'RenderScale');
    });

    await t.test('the tap that starts the first ride asks for fullscreen, and the ride holds the screen awake', async () => {
      assert.equal(await page.evaluate(() => document.fullscreenElement), null);
      await tap(page, 'Play');
      await tap(page, 'Chapter1');
      lines.length = 0;
      await tap(page, 'Level1');
      await waitForLine(page, lines, 'level1');
      await waitFrames(page, 10);
      assert.equal(await page.evaluate(() => document.fullscreenElement === document.documentElement), true,
                   'the page did not go fullscreen');
      assert.deepEqual(await page.evaluate(() => ({ ...window.wakeLockLog })), { requests: 1, releases: 0, held: 1 });
      if (shots) await page.screenshot({ path: join(shots, 'web-ride-fullscreen.png') });
    });

    await t.test('turned upright, the ride pauses under the prompt, and lets the screen sleep', async () => {
      assert.equal((await widgets(page)).has('PauseBackground'), false, 'paused before the turn');
      await page.setViewportSize({ width: phone.height, height: phone.width });
      await waitFrames(page, 5);
      assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('turn')).display), 'flex');
      assert.equal((await widgets(page)).has('PauseBackground'), true, 'the ride runs on under the turn prompt');
      const clock = await page.evaluate(() => window.ridgeline.frames);
      assert.ok(clock > 0);
      await page.setViewportSize({ width: phone.width, height: phone.height });
      await waitFrames(page, 5);
      assert.equal((await widgets(page)).has('PauseBackground'), true, 'turning back resumed the ride unasked');
      assert.deepEqual(await page.evaluate(() => ({ ...window.wakeLockLog })), { requests: 1, releases: 1, held: 0 });
      await tap(page, 'Resume');
      await waitFrames(page, 5);
      assert.deepEqual(await page.evaluate(() => ({ ...window.wakeLockLog })), { requests: 2, releases: 1, held: 1 });
    });

    await t.test('the fullscreen button leaves fullscreen and enters it again', async () => {
      await page.evaluate(() => document.exitFullscreen());
      await tap(page, 'PauseSwitch');
      await tap(page, 'MainMenu');
      await waitFrames(page, 10);
      await tap(page, 'Fullscreen');
      assert.equal(await page.evaluate(() => document.fullscreenElement === document.documentElement), true);
      await tap(page, 'Fullscreen');
      assert.equal(await page.evaluate(() => document.fullscreenElement), null);
    });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    await server.close();
  }
});

test('the shipped privacy pages open from the menu, beside the page', async () => {
  const server = await servePage();
  const { context, page } = await phonePage();
  try {
    await page.goto(`${server.origin}/index.html`);
    await waitForFirstFrame(page);
    await tap(page, 'Yes');
    const opened = context.waitForEvent('page');
    await tap(page, 'PrivacyPolicy');
    const policy = await opened;
    await policy.waitForLoadState();
    assert.equal(policy.url(), `${server.origin}/privacy/policy.html`);
    assert.match(await policy.textContent('h1'), /privacy policy/i);
    if (shots) await policy.screenshot({ path: join(shots, 'web-privacy.png'), fullPage: true });
    const data = context.waitForEvent('page');
    await tap(page, 'MyPrivacy');  // the address comes from the privacy service, a moment later
    const mine = await data;
    await mine.waitForLoadState();
    assert.equal(mine.url(), `${server.origin}/privacy/my-data.html`);
  } finally {
    await context.close();
    await server.close();
  }
});
