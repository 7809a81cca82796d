// The page's world tables against a real ride server on this machine (ridgeline-server on
// 127.0.0.1, SQLite, allowing the page's origin): a page built with the server's address asks
// at its first start, takes a typed name and joins from chromium, rides level 1 to a new best,
// shows the server's rank on the win panel and the world record's ghost, and leaves from the
// world page; an answer that never ends is cut off and a
// Retry-After kept (a small server of the test's own); the build's own page (no server set)
// on a store that has said yes asks nothing of any other origin. Run with `node --test` after
// scripts/web-build.sh (scripts/web-test.sh does both, and builds the server and the desktop
// program when they are missing).
//
// RIDGELINE_WEB_SHOTS=DIR also writes the pictures of the win panel with its rank and of the
// world record's ghost into DIR (docs/screenshots holds the last ones taken).
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';

import {
  counters, launchBrowser, pageDir, phoneContext, servePage, waitForFirstFrame, waitFrames, widgetCentre, widgets,
} from './page.mjs';

const repo = join(fileURLToPath(new URL('.', import.meta.url)), '..', '..');
const serverProgram = process.env.RIDGELINE_SERVER_PROGRAM || join(repo, 'build', 'ridgeline-server');
const desktopProgram = process.env.RIDGELINE_DESKTOP || join(repo, 'build', 'ridgeline');
const shots = process.env.RIDGELINE_WEB_SHOTS || '';

let browser;
let work;
let rides;       // the ride server
let worldPage;   // the page built with its address
let plainPage;   // the build's own page, with no server
let oddPage;     // a page built with the address of a server that answers badly
let odd;         // that server

// Starts ridgeline-server on a free port of 127.0.0.1 with a new SQLite file, allowing requests
// from `pageOrigin`; resolves once it says where it listens.
function startRideServer(pageOrigin) {
  for (const p of [serverProgram, desktopProgram]) {
    if (!existsSync(p)) throw new Error(`${p} not found: build it first (scripts/web-test.sh does)`);
  }
  const child = spawn(serverProgram, ['--port', '0', '--database', join(work, 'rides.db'), '--assets',
                                      join(repo, 'assets'), '--workers', '2', '--cors-origin', pageOrigin],
                      { stdio: ['ignore', 'pipe', 'pipe'] });
  const log = [];
  child.stderr.on('data', (d) => log.push(String(d)));
  const exited = new Promise((ok) => child.on('exit', ok));
  return new Promise((ok, fail) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
      if (m) ok({ origin: m[1], log, stop: () => { child.kill('SIGTERM'); return exited; } });
    });
    child.on('exit', (status) => fail(new Error(`ridgeline-server ended (${status}): ${log.join('')}`)));
  });
}

// A server that answers joining badly, allowing `pageOrigin`: the first time with a body that
// never ends (written as fast as it is read, 64 MiB at most), then 503 with Retry-After: 7.
// `gone` resolves, when the page lets go of the first answer, to the bytes written by then.
function startOddServer(pageOrigin) {
  const seen = { joins: 0, bytesSent: 0, closed: false };
  seen.gone = new Promise((ok) => { seen.wentAway = ok; });
  const server = createServer((req, res) => {
    const cors = { 'Access-Control-Allow-Origin': pageOrigin, 'Access-Control-Expose-Headers': 'Retry-After' };
    if (req.method === 'OPTIONS') {
      res.writeHead(204, { ...cors, 'Access-Control-Allow-Methods': 'GET, POST, DELETE',
                           'Access-Control-Allow-Headers': 'Authorization, Content-Type' }).end();
      return;
    }
    if (req.method !== 'POST' || req.url !== '/v1/players') {
      res.writeHead(404, cors).end();
      return;
    }
    if (++seen.joins > 1) {
      res.writeHead(503, { ...cors, 'Content-Type': 'application/json', 'Retry-After': '7' })
        .end('{"code":"queue_full","message":"try again later"}');
      return;
    }
    res.writeHead(201, { ...cors, 'Content-Type': 'application/json' });
    const chunk = Buffer.alloc(64 * 1024, 0x20);
    res.on('close', () => {
      seen.closed = true;
      seen.wentAway(seen.bytesSent);
    });
    const more = () => {
      while (!seen.closed && seen.bytesSent < 64 * 1024 * 1024) {
        seen.bytesSent += chunk.length;
        if (!res.write(chunk)) return res.once('drain', more);
      }
      return res.end();
    };
    res.write('{"token": "');
    more();
  });
  return new Promise((ok) => server.listen(0, '127.0.0.1', () => ok({
    origin: `http://127.0.0.1:${server.address().port}`, seen,
    close: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }),
  })));
}

// What the server holds: { rides, players }.
async function held() {
  const answer = await fetch(`${rides.origin}/v1/health`);
  assert.equal(answer.status, 200);
  const body = await answer.json();
  return { rides: body.rides, players: body.players };
}

// A copy of the built page (without CMake's files).
function copyPage(name) {
  const dir = join(work, name);
  cpSync(pageDir, dir, { recursive: true, filter: (src) => !src.startsWith(join(pageDir, 'cmake')) });
  return dir;
}

// The server's address written into a page folder by the build's own last step (tools/web_page.py
// on emcc's page, as RIDGELINE_WEB_SERVER=URL scripts/web-build.sh does).
function writeServerAddress(dir, address) {
  cpSync(join(pageDir, 'cmake', 'emcc-index.html'), join(dir, 'index.html'));
  execFileSync('python3', [join(repo, 'tools', 'web_page.py'), dir, repo, '--server', address], { stdio: 'pipe' });
}

// A store that has said yes to the world tables under `name`, with no server stored and nothing
// else: the desktop program makes the file, and the two keys of the answer go in.
function joinedStore(name) {
  const dir = join(work, `store-${name.replace(/\W/g, '')}`);
  mkdirSync(dir);
  execFileSync(desktopProgram, ['--data-dir', dir, '--dump-store'], { stdio: 'pipe' });
  const file = join(dir, 'progress.db');
  execFileSync('python3', ['-c', `
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("INSERT INTO entries (key, kind, int_value, text_value) VALUES ('worldJoin', 0, 1, NULL)")
db.execute("INSERT INTO entries (key, kind, int_value, text_value) VALUES ('worldName', 1, NULL, ?)", (sys.argv[2],))
db.commit()
`, file, name]);
  return readFileSync(file).toString('base64');
}

// Opens the page on a phone with `store` as its saved progress: handed over as the copy the page
// keeps in localStorage (web/pre.js), which it puts into its folder when it starts.
async function openWithStore(context, origin, store) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  const lines = watchConsole(page);
  await page.goto(`${origin}/privacy/policy.html`);
  await page.evaluate((db) => {
    localStorage.setItem('ridgeline-unsynced-progress', JSON.stringify({ files: { 'progress.db': db } }));
  }, store);
  await page.goto(`${origin}/index.html?autopilot=1`);
  await waitForFirstFrame(page);
  assert.equal((await counters(page)).journalRestored, true, 'the page did not take the store handed to it');
  return { page, errors, lines };
}

// The game's log lines as they reach the page's console, and a wait for one that matches.
function watchConsole(page) {
  const lines = [];
  const waiting = [];
  page.on('console', (m) => {
    const line = m.text();
    lines.push(line);
    for (const w of waiting.filter((x) => x.pattern.test(line))) {
      waiting.splice(waiting.indexOf(w), 1);
      w.found(line);
    }
  });
  lines.until = (pattern, timeout = 30000) => {
    const seen = lines.find((l) => pattern.test(l));
    if (seen) return Promise.resolve(seen);
    return new Promise((found, fail) => {
      const w = { pattern, found: (l) => { clearTimeout(w.deadline); found(l); } };
      w.deadline = setTimeout(() => {
        waiting.splice(waiting.indexOf(w), 1);
        fail(new Error(`the game never logged ${pattern}; it logged: ${lines.slice(-20).join(' | ')}`));
      }, timeout);
      waiting.push(w);
    });
  };
  return lines;
}

async function tap(page, name) {
  const p = await widgetCentre(page, name);
  await page.touchscreen.tap(p.x, p.y);
  await waitFrames(page, 10);
}

// From the main menu, level 1, which the autopilot (the address's autopilot=1) rides to the flag.
async function rideLevel1(page, lines) {
  await tap(page, 'Play');
  await tap(page, 'Chapter1');
  await tap(page, 'Level1');
  await lines.until(/^level1$/);
  await lines.until(/^best ride of level 1 kept in \/progress\/replays\/level1\.json$/, 120000);
}

before(async () => {
  browser = await launchBrowser();
  work = mkdtempSync(join(tmpdir(), 'ridgeline-world-'));
  // The page's origin first, since the ride server allows only it; then its address goes into
  // the page (served from the folder as it is at each request).
  const dir = copyPage('world-page');
  worldPage = await servePage(dir);
  rides = await startRideServer(worldPage.origin);
  writeServerAddress(dir, rides.origin);
  plainPage = await servePage(pageDir);
  const oddDir = copyPage('odd-page');
  oddPage = await servePage(oddDir);
  odd = await startOddServer(oddPage.origin);
  writeServerAddress(oddDir, odd.origin);
});

after(async () => {
  await browser?.close();
  await worldPage?.close();
  await plainPage?.close();
  await oddPage?.close();
  await odd?.close();
  await rides?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

test('a page built with a ride server: the joining page, a typed name, a new best ranked by the server, "World rank 1" on the win panel, the world-record ghost, and leaving', async () => {
  const { context, outside } = await phoneContext(browser, worldPage.origin, { allow: [rides.origin] });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  const lines = watchConsole(page);
  await page.goto(`${worldPage.origin}/index.html?autopilot=1`);
  await waitForFirstFrame(page);
  await tap(page, 'Yes');  // the ads question comes first

  // Asked once, before anything is sent: the server has heard nothing yet.
  let shown = await widgets(page);
  assert.ok(shown.has('WorldYes') && shown.has('WorldNo') && !shown.has('Play'), 'no joining page at the first start');
  assert.deepEqual(await held(), { rides: 0, players: 0 });
  await tap(page, 'WorldName');
  for (let i = 0; i < 24; i++) await page.keyboard.press('Backspace');
  await page.keyboard.type('Page Rider');
  await waitFrames(page, 5);
  assert.equal((await widgets(page)).get('WorldName').text, 'Page Rider');
  await tap(page, 'WorldYes');
  assert.match(await lines.until(/^world: joined as player \d+$/), /player 1$/);

  await rideLevel1(page, lines);
  assert.equal(await lines.until(/^world: level 1 ride ranked \d+$/, 60000), 'world: level 1 ride ranked 1');
  await waitFrames(page, 5);
  shown = await widgets(page);
  assert.ok(shown.get('ResultLine'), 'no win panel');
  assert.match(shown.get('ResultLine').text, /\bWorld rank 1\b/, `the win panel says "${shown.get('ResultLine').text}"`);
  if (shots) await page.screenshot({ path: join(shots, 'web-world-rank-844x390.png'), scale: 'css' });
  assert.deepEqual(await held(), { rides: 1, players: 1 });
  const table = await (await fetch(`${rides.origin}/v1/levels/1/times?bike=1`)).json();
  assert.equal(table.times[0]?.player, 'Page Rider', 'the table does not show the name typed');

  // The world record's ghost: level 1 again, paused, the ghost switch to "World record" and
  // on: the page fetches the record's ride, finds it exact and shows it, labelled with the
  // holder's name and time.
  // (Through the menu: the win panel's Replay may show an ad first.)
  lines.length = 0;  // the level's next load, not its first
  await tap(page, 'MainMenu');
  await tap(page, 'Play');
  await tap(page, 'Chapter1');
  await tap(page, 'Level1');
  await lines.until(/^level1$/);
  await waitFrames(page, 10);
  await tap(page, 'PauseSwitch');
  await tap(page, 'GhostSwitch');
  await tap(page, 'Resume');
  let label;
  for (let frames = 0; frames < 600 && !label?.startsWith('Page Rider'); frames += 10) {
    label = (await widgets(page)).get('GhostLabel')?.text;
    if (!label?.startsWith('Page Rider')) await waitFrames(page, 10);
  }
  assert.match(label ?? '', /^Page Rider {2}00:\d\d:\d\d$/,
               `the ghost's label: ${lines.filter((l) => /ghost|world/.test(l)).join(' | ')}`);
  if (shots) await page.screenshot({ path: join(shots, 'web-world-ghost-844x390.png'), scale: 'css' });
  await tap(page, 'PauseSwitch');

  // Leaving from the world page (from the pause panel's Main Menu): DELETE from the page's
  // origin, and the server keeps nothing.
  await tap(page, 'MainMenu');
  await tap(page, 'WorldSettings');
  await tap(page, 'WorldChange');
  await tap(page, 'WorldLeave');
  assert.equal(await lines.until(/^world: left; /), 'world: left; the server removed 1 rides');
  assert.deepEqual(await held(), { rides: 0, players: 0 });
  assert.deepEqual(outside, [], 'the page asked for something of a third origin');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a server whose answer never ends is cut off past 1 MiB, and its Retry-After is kept; nothing is joined', async () => {
  const { context, outside } = await phoneContext(browser, oddPage.origin, { allow: [odd.origin] });
  const { page, errors, lines } = await openWithStore(context, oddPage.origin, joinedStore('Odd Rider'));
  await lines.until(/^warning: world: joining not sent \(answer over 1048576 bytes\); again in 2 s$/, 15000);
  // The browser reads ahead of the page by some megabytes; it does not read on to the end.
  const sent = await odd.seen.gone;
  assert.ok(sent < 32 * 1024 * 1024, `the page read ${sent} bytes of the endless answer`);
  await lines.until(/^warning: world: joining not sent \(queue_full: try again later\); again in 7 s$/, 15000);
  assert.equal(lines.some((l) => /joined as player/.test(l)), false);
  assert.deepEqual(outside, []);
  assert.deepEqual(errors, []);
  await context.close();
});

test('with no server set, a page on a store that said yes rides a new best and asks nothing of any origin but its own', async () => {
  const before = await held();
  const { context, outside } = await phoneContext(browser, plainPage.origin);
  const { page, errors, lines } = await openWithStore(context, plainPage.origin, joinedStore('Quiet Rider'));
  await tap(page, 'Yes');
  await rideLevel1(page, lines);
  await waitFrames(page, 30);
  assert.deepEqual(outside, [], 'the page asked another origin');
  assert.equal(lines.some((l) => l.startsWith('world:')), false, `the page spoke of the world: ${lines.join(' | ')}`);
  assert.deepEqual(await held(), before, 'the ride server heard from the page');
  assert.deepEqual(errors, []);
  await context.close();
});

test('the joining page takes a name from the phone\'s keyboard and joins under it', async () => {
  const before = await held();
  const { context, outside } = await phoneContext(browser, worldPage.origin, { allow: [rides.origin] });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  const lines = watchConsole(page);
  await page.goto(`${worldPage.origin}/index.html`);
  await waitForFirstFrame(page);
  await tap(page, 'Yes');  // the ads question
  const field = (await widgets(page)).get('WorldName');
  assert.ok(field, 'no joining page');
  assert.match(field.text, /^Rider\d{4}$/);
  // A tap on the field is a tap on the page's own text box: the phone's keyboard comes up.
  await tap(page, 'WorldName');
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'ridgeline-text-box');
  // The offered name is selected: one Backspace as a key clears it. Then the name as a
  // phone's keyboard gives it, text with no key presses.
  await page.keyboard.press('Backspace');
  await waitFrames(page, 2);
  assert.equal((await widgets(page)).get('WorldName').text, '');
  await page.keyboard.insertText('Zo\u00eb Rides');
  await waitFrames(page, 5);
  assert.equal((await widgets(page)).get('WorldName').text, 'Zo\u00eb Rides');
  await page.keyboard.press('Enter');
  await lines.until(/^world: joined as player \d+$/);
  await waitFrames(page, 10);
  assert.equal((await widgets(page)).has('WorldName'), false, 'the joining page stays');
  assert.notEqual(await page.evaluate(() => document.activeElement?.id), 'ridgeline-text-box');
  assert.equal((await held()).players, before.players + 1);
  const names = execFileSync('python3', ['-c', `
import sqlite3, sys
print(sqlite3.connect(sys.argv[1]).execute("SELECT name FROM players ORDER BY id DESC LIMIT 1").fetchone()[0])
`, join(work, 'rides.db')]).toString().trim();
  assert.equal(names, 'Zo\u00eb Rides', 'the server has another name');
  assert.deepEqual(outside, []);
  assert.deepEqual(errors, []);
  await context.close();
});
