// Measures the built page in headless chromium as a phone in landscape: file sizes, the time
// from the start of the page load to the first drawn frame, and frames per second on the
// consent screen and while riding level 1 at each of several device pixel ratios (drawn at
// the full ratio: the render scale set to Sharp). Prints one line per figure; asserts nothing.
//   node measure.mjs [loads] [--ratios 1,1.5,2,3]   (default 5 page loads, ratio 2 only)
import { gzipSync } from 'node:zlib';
import { existsSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';

import {
  collectConsole, counters, launchBrowser, pageDir, pageFiles, phone, phoneContext, servePage, widgetCentre,
  waitForFirstFrame, waitForLine, waitFrames,
} from './page.mjs';

const args = process.argv.slice(2);
const ratioAt = args.indexOf('--ratios');
const ratios = ratioAt >= 0 ? args.splice(ratioAt, 2)[1].split(',').map(Number) : [phone.deviceScaleFactor];
const loads = Number(args[0] || 5);
const kib = (n) => `${(n / 1024).toFixed(0)} KiB`;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

let raw = 0;
let packed = 0;
// The program's files under their content names, as the page loads them.
const program = pageFiles().filter((f) => /^index\.[0-9a-f]{12}\.(wasm|js|data)$/.test(f));
for (const f of [...program, 'index.html']) {
  const bytes = readFileSync(join(pageDir, f));
  // The build's own .gz when there is one (what the server sends), else gzipped here.
  const gz = existsSync(join(pageDir, `${f}.gz`)) ? statSync(join(pageDir, `${f}.gz`)).size
                                                 : gzipSync(bytes, { level: 9 }).length;
  raw += bytes.length;
  packed += gz;
  console.log(`size ${f}: ${kib(bytes.length)} (${kib(gz)} gzipped)`);
}
console.log(`download: ${(raw / 1e6).toFixed(2)} MB raw, ${(packed / 1e6).toFixed(2)} MB gzipped`);

const server = await servePage();
const browser = await launchBrowser();

// Frames per second over `seconds` of wall time, counted by the page itself, and the mean
// time a frame took to run and draw (the browser paces frames to the display, so this says
// how much room is left).
async function fps(page, seconds) {
  const a = await counters(page);
  const t0 = Date.now();
  await page.waitForTimeout(seconds * 1000);
  const b = await counters(page);
  const n = b.frames - a.frames;
  return `${(n / ((Date.now() - t0) / 1000)).toFixed(1)} (${((b.frameWorkMs - a.frameWorkMs) / n).toFixed(2)} ms of work a frame)`;
}

// Where a load's time goes: each file's arrival (resource timing) and the page's own marks
// (web/pre.js), as milliseconds from the navigation.
async function startUpMarks(page) {
  return page.evaluate(() => {
    const out = { ...window.ridgeline.marks };
    for (const e of performance.getEntriesByType('resource')) {
      const name = e.name.split('/').pop().split('?')[0];
      if (/^index\.(js|wasm|data)$/.test(name)) out[`${name} arrived`] = e.responseEnd;
    }
    const nav = performance.getEntriesByType('navigation')[0];
    if (nav) out['index.html arrived'] = nav.responseEnd;
    return out;
  });
}

const firstFrames = [];
const marks = [];
for (let i = 0; i < loads; i++) {
  // A first visit each time: a fresh browser, no cache, no service worker fetching beside it.
  const { context } = await phoneContext(browser, server.origin, { serviceWorkers: 'block' });
  const page = await context.newPage();
  await page.goto(`${server.origin}/index.html`);
  await waitForFirstFrame(page);
  const c = await counters(page);
  firstFrames.push(c.firstFrameMs);
  marks.push({ ...(await startUpMarks(page)), firstFrame: c.firstFrameMs });
  await context.close();
}
console.log(`sent for one page load: ${(server.sent.bytes / loads / 1e6).toFixed(2)} MB`);
console.log(`first drawn frame after page load: median ${median(firstFrames).toFixed(0)} ms ` +
            `(${loads} loads: ${firstFrames.map((x) => x.toFixed(0)).join(', ')} ms)`);
const steps = Object.keys(marks[0]).filter((k) => marks.every((m) => typeof m[k] === 'number'));
steps.sort((a, b) => median(marks.map((m) => m[a])) - median(marks.map((m) => m[b])));
for (const k of steps) console.log(`  start-up, ${k}: median ${median(marks.map((m) => m[k])).toFixed(0)} ms`);

// Frames per second at a device pixel ratio: the consent screen, then a ride on level 1
// holding accelerate, the canvas drawn at the whole ratio.
async function framesAt(ratio) {
  const { context } = await phoneContext(browser, server.origin, { deviceScaleFactor: ratio, serviceWorkers: 'block' });
  const page = await context.newPage();
  const lines = collectConsole(page);
  await page.goto(`${server.origin}/index.html`);
  await waitForFirstFrame(page);
  await waitFrames(page, 30);
  console.log(`ratio ${ratio}: frames per second, consent screen: ${await fps(page, 5)}`);
  const tap = async (name) => {
    const p = await widgetCentre(page, name);
    await page.touchscreen.tap(p.x, p.y);
    await waitFrames(page, 10);
  };
  await tap('Yes');
  await tap('RenderScale');  // Auto to Sharp: the full ratio
  await tap('Play');
  await tap('Chapter1');
  await tap('Level1');
  await waitForLine(page, lines, 'level1');
  await waitFrames(page, 30);
  const canvas = await page.evaluate(() => `${document.getElementById('canvas').width} x ${document.getElementById('canvas').height}`);
  const cdp = await context.newCDPSession(page);
  const accelerate = await widgetCentre(page, 'AccelerateButton');
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ id: 1, x: accelerate.x, y: accelerate.y }] });
  console.log(`ratio ${ratio}: frames per second, riding level 1 (canvas ${canvas}): ${await fps(page, 5)}`);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await context.close();
}
for (const ratio of ratios) await framesAt(ratio);
console.log(`viewport: ${phone.width} x ${phone.height} CSS pixels`);
await browser.close();
await server.close();
