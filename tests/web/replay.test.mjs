// Replays travel between the desktop program and the browser build: a ride recorded by one
// plays back "exact" in the other (the same finish step, steps and physics state hash),
// and the autopilot rides each level to the same result in both. The browser build's
// program runs under node (ride.mjs), the desktop program from RIDGELINE_DESKTOP.
// Run with `node --test` after scripts/web-build.sh and scripts/build.sh (web-test.sh).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, test } from 'node:test';

import { rideInPageProgram } from './ride.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
const desktop = resolve(process.env.RIDGELINE_DESKTOP || join(here, '..', '..', 'build', 'ridgeline'));
const work = mkdtempSync(join(tmpdir(), 'ridgeline-replays-'));
after(() => rmSync(work, { recursive: true, force: true }));

// Levels with ramps, loops, props and long rides; the first and the last.
const levels = [1, 2, 7, 12, 18, 29];

function onDesktop(args) {
  const run = spawnSync(desktop, args, {
    encoding: 'utf8', env: { ...process.env, SDL_VIDEODRIVER: 'offscreen', SDL_AUDIODRIVER: 'dummy' },
  });
  assert.equal(run.status, 0, `${desktop} ${args.join(' ')}: ${run.stderr}`);
  return JSON.parse(run.stdout.trim().split('\n').at(-1));
}

async function inPage(args) {
  const { status, lines } = await rideInPageProgram(args);
  assert.equal(status, 0, `the page's program ${args.join(' ')} ended with ${status}`);
  return JSON.parse(lines.at(-1));
}

const keptRide = (dir, level) => JSON.parse(readFileSync(join(dir, `level${level}.json`), 'utf8'));

test('the desktop program is built', () => {
  assert.ok(existsSync(desktop), `${desktop} not found: build it (scripts/build.sh) or set RIDGELINE_DESKTOP`);
});

for (const level of levels) {
  test(`level ${level}: the autopilot's ride is the same in both builds, and each build's ride replays exact in the other`, async () => {
    const desktopDir = join(work, `desktop-${level}`);
    const pageKeep = join(work, `page-${level}`);
    const d = onDesktop(['--autopilot', '--level', String(level), '--data-dir', desktopDir]);
    const p = await inPage(['--autopilot', '--level', String(level), '--keep', pageKeep]);
    assert.equal(d.result, 'finished', `the desktop autopilot did not finish level ${level}`);
    assert.deepEqual(p, d, 'the two builds rode the level differently');
    const desktopRide = keptRide(join(desktopDir, 'replays'), level);
    const pageRide = keptRide(pageKeep, level);
    assert.deepEqual({ finishStep: pageRide.finishStep, steps: pageRide.steps, finalHash: pageRide.finalHash },
                     { finishStep: desktopRide.finishStep, steps: desktopRide.steps, finalHash: desktopRide.finalHash });

    const inBrowserBuild = await inPage(['--replay', join(desktopDir, 'replays', `level${level}.json`)]);
    assert.equal(inBrowserBuild.replay, 'exact', "the desktop's ride diverged in the browser build");
    const onTheDesktop = onDesktop(['--replay', join(pageKeep, `level${level}.json`)]);
    assert.equal(onTheDesktop.replay, 'exact', "the browser build's ride diverged on the desktop");
  });
}
