// The WebAssembly page in Debian's chromium, as a phone held sideways with touch: through the
// consent screen and the menus into level 1, each main button and a locked tile tapped and
// their answers checked, two fingers on the controls, the ride to the flag (by the autopilot,
// switched on in the page's address), a reload that finds level 2 open, and a reload at once
// after the next finish that keeps that finish and its best ride. Run with `node --test` after
// scripts/web-build.sh (scripts/web-test.sh does both).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import {
  brightness, collectConsole, counters, launchBrowser, pageDir, pageFiles, phone, phoneContext, servePage,
  waitForFirstFrame, waitForLine, waitFrames, widgetCentre, widgets,
} from './page.mjs';

// Widgets by their object names (scenes/menu_scene.cpp, scenes/level_hud.cpp,
// scenes/level_scene.cpp); the page says where it laid them out.
const consentYes = 'Yes';
const play = 'Play';
const chapter1 = 'Chapter1';
const accelerate = 'AccelerateButton';
const brake = 'BrakeButton';

let server;
let browser;
const cdpPages = new Map();
const page0 = (cdp) => cdpPages.get(cdp);

before(async () => {
  server = await servePage();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

async function tap(page, name) {
  const p = await widgetCentre(page, name);
  await page.touchscreen.tap(p.x, p.y);
  await waitFrames(page, 10);
}

// The furthest open level on a chapter's page: the last tile without a lock shown.
async function furthestOpenLevel(page, first, last) {
  const shown = await widgets(page);
  let open = 0;
  for (let n = first; n <= last; n++) {
    if (shown.has(`Level${n}`) && !shown.has(`Level${n}Lock`)) open = n;
  }
  return `Level${open}`;
}

// Fingers on the screen, by id: a finger goes down or lifts while the others stay where they are.
async function fingerDown(cdp, held, id, name) {
  const { x, y } = await widgetCentre(page0(cdp), name);
  held.set(id, { id, x, y });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [...held.values()] });
}

async function fingerUp(cdp, held, id) {
  const point = held.get(id);
  held.delete(id);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [point] });
}

// Pixels per CSS pixel at the render scale Auto: the screen's density, capped (web/pre.js).
const drawnRatio = (page) =>
  page.evaluate(() => Math.min(window.devicePixelRatio, window.ridgeline.autoPixelRatioCap));

const soundState = (page) => page.evaluate(() => Module.SDL2?.audioContext?.state ?? 'no sound device');

// Waits until `n` more writes have reached the browser's storage.
async function waitForSyncs(page, from, n, timeout) {
  await page.waitForFunction(([target]) => window.ridgeline.syncs >= target && !window.ridgeline.syncing,
                             [from + n], { timeout });
}

// A control button's fill below its symbol, in the page's brightness (0..255).
async function fillBrightness(page, name) {
  const { x, y, w } = await widgetCentre(page, name);
  return brightness(page, { x, y: y + w.h * 0.3 }, Math.max(3, w.h * 0.08));
}

// A control button looks pressed when that fill is clearly brighter than it was before any
// finger touched it (the fill is partly see-through: the ground behind it is the same while
// the bike stands still). Fails outright when the ride has ended, since a panel lets go of
// every control.
async function looksPressed(page, name, untouched) {
  assert.equal((await widgets(page)).has('GameOverBackground'), false, 'the ride ended while the fingers were down');
  return (await fillBrightness(page, name)) - untouched[name] > 30;
}

test('a phone in landscape: consent, menus and level 1 by touch, the ride to the flag, and level 2 open after a reload', async (t) => {
  const { context, outside } = await phoneContext(browser, server.origin);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  const lines = collectConsole(page);

  await t.test('the page fills the screen and waits for a tap before sound', async () => {
    await page.goto(`${server.origin}/index.html`);
    await waitForFirstFrame(page);
    assert.equal((await counters(page)).persistent, true, 'the store folder was not loaded from browser storage');
    const view = await page.evaluate(() => {
      const canvas = document.getElementById('canvas');
      const r = canvas.getBoundingClientRect();
      return { w: r.width, h: r.height, pw: canvas.width, ph: canvas.height,
               turn: getComputedStyle(document.getElementById('turn')).display };
    });
    // The render scale's default, Auto, draws at most at the page's measured density.
    const ratio = await drawnRatio(page);
    assert.deepEqual(view, { w: phone.width, h: phone.height, pw: Math.floor(phone.width * ratio),
                             ph: Math.floor(phone.height * ratio), turn: 'none' });
    assert.equal(await soundState(page), 'suspended', 'sound must wait for the first tap');
  });

  await t.test('the consent answer starts the sound and reaches browser storage', async () => {
    const c = await counters(page);
    await tap(page, consentYes);
    assert.equal(await soundState(page), 'running', 'the first tap did not start the sound');
    await waitForSyncs(page, c.syncs, 1, 10000);
  });

  await t.test('each main button answers a tap, and a locked level and bike refuse it', async () => {
    await waitFrames(page, 10);
    let shown = await widgets(page);
    for (const name of ['Play', 'BikeSelect', 'SoundOnOff', 'PrivacyPolicy', 'MyPrivacy', 'Settings']) {
      const w = shown.get(name);
      assert.ok(w, `${name} is not on the main page`);
      assert.ok(w.w >= 48 && w.h >= 48, `${name} is ${w.w.toFixed(1)} x ${w.h.toFixed(1)} CSS px, under a thumb`);
    }
    assert.equal(shown.has('Quit'), false, 'a phone\'s page has no Quit');

    // The sound switch stores its state: off, then on again.
    for (let i = 0; i < 2; i++) {
      const c = await counters(page);
      await tap(page, 'SoundOnOff');
      await waitForSyncs(page, c.syncs, 1, 10000);
    }

    await tap(page, 'BikeSelect');
    shown = await widgets(page);
    assert.ok(shown.has('BikeHeading') && shown.has('TotalPointsText'), 'BIKES did not open the bike page');
    assert.ok(shown.has('SelectBike2Lock'), 'a locked bike\'s SELECT is not drawn locked');
    await tap(page, 'SelectBike2');
    shown = await widgets(page);
    assert.ok(shown.has('Bike1Selected') && !shown.has('Bike2Selected'), 'a locked bike was chosen');
    await tap(page, 'Back');
    shown = await widgets(page);
    assert.ok(shown.has('Play') && !shown.has('BikeHeading'), 'BACK did not return to the main page');
    assert.equal(shown.has('SoundOnOff'), false, 'the sound switch stays hidden after a visit to a page');

    await tap(page, 'Play');
    shown = await widgets(page);
    assert.ok(shown.has('Chapter1') && shown.has('Chapter2Lock'), 'PLAY did not show the chapters, chapter 2 locked');
    await tap(page, 'Chapter1');
    shown = await widgets(page);
    assert.ok(shown.has('Level1') && !shown.has('Level1Lock') && shown.has('Level2Lock'), 'level 1 open, level 2 locked');
    lines.length = 0;
    await tap(page, 'Level2');
    await waitFrames(page, 10);
    assert.ok(lines.includes('2') && !lines.includes('level2'), `a locked level was opened: ${lines.join(' | ')}`);
    assert.ok((await widgets(page)).has('Level2Lock'), 'the level page went away');
    await tap(page, 'Back');

    // ADS CONSENT asks again; the answer brings the menu back.
    await tap(page, 'Settings');
    assert.ok((await widgets(page)).has('Yes'), 'ADS CONSENT did not open the consent screen');
    await tap(page, consentYes);
    await waitFrames(page, 10);
    assert.ok((await widgets(page)).has('SoundOnOff'), 'the main menu did not come back');
  });

  await t.test('two fingers hold two control buttons, and lifting one leaves the other held', async () => {
    await tap(page, play);
    await tap(page, chapter1);
    await tap(page, 'Level1');
    await waitForLine(page, lines, 'level1');
    await waitFrames(page, 30);
    const cdp = await context.newCDPSession(page);
    cdpPages.set(cdp, page);
    // Brake under the first finger, so the bike stands still (and cannot crash, which
    // would open the game-over panel and let go of every control) while accelerate is held
    // under the second.
    const untouched = {};
    for (const name of [brake, accelerate]) untouched[name] = await fillBrightness(page, name);
    const held = new Map();
    await fingerDown(cdp, held, 1, brake);
    await waitFrames(page, 5);
    assert.equal(await looksPressed(page, brake, untouched), true, 'brake is not held');
    assert.equal(await looksPressed(page, accelerate, untouched), false, 'accelerate looks held untouched');
    await fingerDown(cdp, held, 2, accelerate);
    await waitFrames(page, 5);
    assert.equal(await looksPressed(page, accelerate, untouched), true, 'accelerate is not held');
    assert.equal(await looksPressed(page, brake, untouched), true, 'the second finger let go of brake');
    await fingerUp(cdp, held, 2);
    await waitFrames(page, 5);
    assert.equal(await looksPressed(page, accelerate, untouched), false, 'accelerate stayed held');
    assert.equal(await looksPressed(page, brake, untouched), true, 'lifting the second finger let go of brake');
    await fingerUp(cdp, held, 1);
    await waitFrames(page, 5);
    assert.equal(await looksPressed(page, brake, untouched), false, 'brake stayed held');
  });

  await t.test('the autopilot rides level 1 to the flag and the result is stored', async () => {
    // The consent answer is remembered: the main menu comes straight up.
    await page.goto(`${server.origin}/index.html?autopilot=1`);
    await waitForFirstFrame(page);
    lines.length = 0;
    await waitFrames(page, 10);
    await tap(page, play);
    await tap(page, chapter1);
    await tap(page, 'Level1');
    await waitForLine(page, lines, 'level1');
    // The finish writes the level's completion mark, and the win panel then the best score.
    const c = await counters(page);
    await waitForSyncs(page, c.syncs, 2, 120000);
    assert.equal((await counters(page)).syncFailures, 0);
  });

  await t.test('after a reload, the level page shows level 2, open', async () => {
    await page.reload();
    await waitForFirstFrame(page);
    lines.length = 0;
    await waitFrames(page, 10);
    await tap(page, play);
    await tap(page, chapter1);
    assert.equal(await furthestOpenLevel(page, 1, 18), 'Level2', 'the page does not show level 2 open');
    await tap(page, 'Level2');
    await waitForLine(page, lines, 'level2');
    await waitFrames(page, 30);
  });

  await t.test('a reload straight after a finish keeps the finish and the best ride', async () => {
    await page.goto(`${server.origin}/index.html?autopilot=1`);
    await waitForFirstFrame(page);
    lines.length = 0;
    await waitFrames(page, 10);
    await tap(page, play);
    await tap(page, chapter1);
    await tap(page, 'Level2');
    await waitForLine(page, lines, 'level2');
    // The ride is kept last, after the completion mark and the best score; the reload comes
    // at once, long before a write-back to IndexedDB (about 200 ms) could have ended.
    await waitForLine(page, lines, 'best ride of level 2 kept in /progress/replays/level2.json', 120000);
    await page.reload();
    await waitForFirstFrame(page);
    const kept = await page.evaluate(() => Module.FS.analyzePath('/progress/replays/level2.json').exists);
    assert.equal(kept, true, 'the best ride of level 2 was lost');
    lines.length = 0;
    await waitFrames(page, 10);
    await tap(page, play);
    await tap(page, chapter1);
    assert.equal(await furthestOpenLevel(page, 1, 18), 'Level3', 'the finish of level 2 was lost');
    await tap(page, 'Level3');
    await waitForLine(page, lines, 'level3');
    assert.equal((await counters(page)).syncFailures, 0);
  });

  await t.test('nothing but the page\'s own files was asked for', () => {
    assert.deepEqual(outside, [], 'the page asked for something other than its own files');
    // The page's own files (as its service worker lists them) and nothing else; the three
    // program files under their content names among them.
    const own = new Set(pageFiles().map((f) => `GET /${f}`));
    const asked = new Set(server.requests.map((r) => r.replace(/\?.*$/, '')));
    for (const r of asked) assert.ok(own.has(r), `the page asked for ${r}, which is not one of its files`);
    for (const kind of ['js', 'wasm', 'data']) {
      assert.ok([...asked].some((r) => new RegExp(`^GET /index\\.[0-9a-f]{12}\\.${kind}$`).test(r)),
                `index.${kind} was not asked for under its content name`);
    }
    assert.deepEqual(errors, []);
  });
  await context.close();
});

test('an upright phone is asked to turn, the ride pauses under the prompt, and the canvas follows the turn', async () => {
  const { context } = await phoneContext(browser, server.origin);
  const page = await context.newPage();
  const lines = collectConsole(page);
  await page.goto(`${server.origin}/index.html`);
  await waitForFirstFrame(page);
  await tap(page, consentYes);
  await waitFrames(page, 10);
  await tap(page, play);
  await tap(page, chapter1);
  await tap(page, 'Level1');
  await waitForLine(page, lines, 'level1');
  await waitFrames(page, 30);
  assert.equal((await widgets(page)).has('PauseBackground'), false, 'the ride is paused before the turn');
  const look = () => page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    return { turn: getComputedStyle(document.getElementById('turn')).display, pw: canvas.width, ph: canvas.height };
  });

  const ratio = await drawnRatio(page);
  await page.setViewportSize({ width: phone.height, height: phone.width });
  await waitFrames(page, 5);
  assert.deepEqual(await look(), { turn: 'flex', pw: Math.floor(phone.height * ratio),
                                   ph: Math.floor(phone.width * ratio) });
  assert.equal((await widgets(page)).has('PauseBackground'), true, 'the ride runs on under the prompt');

  await page.setViewportSize({ width: phone.width, height: phone.height });
  await waitFrames(page, 5);
  assert.deepEqual(await look(), { turn: 'none', pw: Math.floor(phone.width * ratio),
                                   ph: Math.floor(phone.height * ratio) });
  assert.equal((await widgets(page)).has('PauseBackground'), true, 'turned back, the ride waits for Resume');
  await context.close();
});

test('the same program runs headless under node: level 1 for 300 frames', () => {
  // This emcc's JavaScript would take node's fetch for a browser's and fail to read its files.
  const r = spawnSync('node', ['--no-experimental-fetch', join(pageDir, 'index.js'), '--headless', '--level', '1',
                               '--frames', '300'], { cwd: pageDir, encoding: 'utf8', timeout: 120000 });
  assert.equal(r.status, 0, `exit ${r.status}: ${r.stderr.slice(-2000)}`);
  assert.doesNotMatch(r.stderr, /error/i);
});
