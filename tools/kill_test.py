#!/usr/bin/env python3
"""Kill test: the real program is killed with SIGKILL while it rides, and the
store must still hold everything it reported as written.

Each round starts

    ridgeline --headless --autopilot --trace-store --level N --bike B --data-dir D

reads the lines the traced store prints once a write is durable ("stored KEY
VALUE", "deleted KEY"), and kills the program at a chosen moment: at random
during the ride, or a few milliseconds after the level's completion mark was
reported, when the finish, the game-over panel and its best-score batch are
under way. Then `ridgeline --dump-store --data-dir D` must open the store (exit
0, one JSON object), hold every reported key with the last reported value (a
best score or the total may be higher: a batch can commit just before the kill
and never be reported), lose nothing that was there before the round, and keep
"totalScore" equal to the sum of the "score..." keys. A best medal ("medal..."),
written in the batch of the best score, never lands without that level's best
score and completion mark, and never goes down. A data directory is
fresh, or carried over from the round before so that the store accumulates.

Usage: tools/kill_test.py [--rounds N (250)] [--seed S] [--jobs J] [--binary PATH]
Prints "kill test: R rounds, K killed during a save, F failures" and exits 1
when F is not 0. The plan of rounds (levels, bikes, carried-over directories,
kill moments) is fixed by the seed; the exact kill instants depend on timing.
"""

import argparse
import json
import os
import random
import re
import selectors
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

STORED_INT = re.compile(r"^stored (\S+) (-?\d+)$")
STORED_TEXT = re.compile(r'^stored (\S+) (".*")$')
DELETED = re.compile(r"^deleted (\S+)$")
SCORE_KEY = re.compile(r"^score")
MEDAL_KEY = re.compile(r"^medal(level\d+)$")
BEST_TIME_KEY = re.compile(r"^bestTime(level\d+)$")
STALE_TEMPS_REMOVED = re.compile(r"removed \d+ unfinished replay file\(s\) left in ")

ROUND_TIMEOUT = 120.0  # wall seconds; a round that runs longer is a hang


def unescape_key(word):
    return json.loads('"' + word + '"')


def parse_trace(lines):
    """The store operations reported, in order: (key, value) with None for a delete."""
    ops = []
    for line in lines:
        m = STORED_INT.match(line)
        if m:
            ops.append((unescape_key(m.group(1)), int(m.group(2))))
            continue
        m = STORED_TEXT.match(line)
        if m:
            ops.append((unescape_key(m.group(1)), json.loads(m.group(2))))
            continue
        m = DELETED.match(line)
        if m:
            ops.append((unescape_key(m.group(1)), None))
    return ops


def monotone_key(key):
    """Keys whose value only grows: a best score, the total points and a best medal."""
    return SCORE_KEY.match(key) is not None or MEDAL_KEY.match(key) is not None or key == "totalScore"


def falling_key(key):
    """Keys whose value only falls: a best time in hundredths of a second."""
    return BEST_TIME_KEY.match(key) is not None


class Plan:
    """One round: what to ride, where, and when to kill."""

    def __init__(self, index, level, bike, mode, carry, fraction=0.0, draw=0.0, narrow=False):
        self.index = index
        self.level = level
        self.bike = bike
        self.mode = mode          # "random", "after-mark" or "none"
        self.carry = carry        # the store of the round before is kept
        self.fraction = fraction  # random: share of the expected run time
        self.draw = draw          # after-mark: where in the window, 0..1
        self.narrow = narrow      # after-mark: the window is 2 ms around the measured save
        self.delay_ms = 0.0       # after-mark: set from the measured mark-to-save time

    def set_delay(self, gap_seconds):
        if self.narrow:
            self.delay_ms = max(0.0, gap_seconds * 1000.0 + (self.draw - 0.5) * 2.0)
        else:
            # The whole way from the mark to the panel's save, and a little past it.
            self.delay_ms = self.draw * 1.3 * gap_seconds * 1000.0

    def describe(self):
        when = {"random": "at %.0f%% of the run" % (self.fraction * 100),
                "after-mark": "%.1f ms after the mark" % self.delay_ms,
                "none": "not killed"}[self.mode]
        return "round %d: level %d bike %d, %s, %s" % (
            self.index, self.level, self.bike, "carried-over store" if self.carry else "fresh store", when)


class Timings:
    """Wall times measured on whole runs, per level: the run, and the mark-to-save gap."""

    def __init__(self):
        self.lock = threading.Lock()
        self.run = {}
        self.gap = {}

    def note(self, level, run_seconds, gap_seconds):
        with self.lock:
            old = self.run.get(level)
            self.run[level] = run_seconds if old is None else 0.7 * old + 0.3 * run_seconds
            if gap_seconds is not None:
                old = self.gap.get(level)
                self.gap[level] = gap_seconds if old is None else 0.7 * old + 0.3 * gap_seconds

    def expected_run(self, level):
        with self.lock:
            return self.run.get(level, 2.0)

    def expected_gap(self, level):
        with self.lock:
            return self.gap.get(level, 0.05)


class Outcome:
    def __init__(self):
        self.killed = False
        self.phase = None           # killed: "before the finish", "during the save", "after the save"
        self.unreported = False     # the store held a write that was not reported yet
        self.result = None          # the autopilot's JSON line, if it got that far
        self.medal = False          # a best medal was reported written
        self.failures = []


def run_round(plan, binary, data_dir, baseline, timings):
    """Rides, kills, checks. Returns the Outcome and the store dumped afterwards."""
    out = Outcome()
    args = [binary, "--headless", "--autopilot", "--trace-store", "--level", str(plan.level),
            "--bike", str(plan.bike), "--data-dir", data_dir]
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="offscreen")
    started = time.monotonic()
    # The program's log goes to a file: a full pipe would stall it.
    errors = tempfile.TemporaryFile()
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=errors, env=env)
    mark = "stored level%d 1" % plan.level
    kill_at = None
    if plan.mode == "random":
        kill_at = started + plan.fraction * timings.expected_run(plan.level)
    lines = []
    buf = b""
    mark_seen_at = None
    save_seen_at = None
    sel = selectors.DefaultSelector()
    sel.register(proc.stdout, selectors.EVENT_READ)
    fd = proc.stdout.fileno()
    os.set_blocking(fd, False)
    eof = False
    while not eof:
        now = time.monotonic()
        if kill_at is not None and now >= kill_at:
            proc.send_signal(signal.SIGKILL)
            out.killed = True
            break
        if now - started > ROUND_TIMEOUT:
            proc.send_signal(signal.SIGKILL)
            out.failures.append("the program ran for more than %.0f s" % ROUND_TIMEOUT)
            break
        wait = 0.5 if kill_at is None else max(0.0, min(0.5, kill_at - now))
        if not sel.select(wait):
            continue
        chunk = os.read(fd, 65536)
        if not chunk:
            eof = True
            break
        buf += chunk
        while b"\n" in buf:
            raw, buf = buf.split(b"\n", 1)
            line = raw.decode("utf-8", "replace")
            lines.append(line)
            if line == mark and mark_seen_at is None:
                mark_seen_at = time.monotonic()
                if plan.mode == "after-mark":
                    kill_at = mark_seen_at + plan.delay_ms / 1000.0
            if mark_seen_at is not None and save_seen_at is None and (
                    line.startswith("stored totalScore ") or line.startswith("stored medallevel")):
                save_seen_at = time.monotonic()
    sel.close()
    # What was written to the pipe before the kill was reported all the same.
    os.set_blocking(fd, True)
    rest = buf + proc.stdout.read()
    for raw in rest.split(b"\n"):
        if raw:
            lines.append(raw.decode("utf-8", "replace"))
    code = proc.wait()
    proc.stdout.close()
    errors.seek(0)
    stderr = errors.read().decode("utf-8", "replace")
    errors.close()
    elapsed = time.monotonic() - started

    for line in lines:
        if line.startswith("{"):
            try:
                out.result = json.loads(line)
            except ValueError:
                out.failures.append("the result line is not JSON: %r" % line)
    reported = parse_trace(lines)
    reported_keys = [k for k, _ in reported]
    out.medal = any(MEDAL_KEY.match(k) for k in reported_keys)
    mark_reported = ("level%d" % plan.level, 1) in reported
    total_reported_after_mark = False
    if mark_reported:
        after = reported_keys[reported_keys.index("level%d" % plan.level):]
        # A faster ride at the same score writes its medal alone.
        total_reported_after_mark = "totalScore" in after or ("medallevel%d" % plan.level) in after

    if out.killed:
        if not mark_reported:
            out.phase = "before the finish"
        elif not total_reported_after_mark and out.result is None:
            # Between the finish and the end of the panel's best-score batch.
            out.phase = "during the save"
        else:
            out.phase = "after the save"
    else:
        if code != 0:
            out.failures.append("the program exited with %d:\n%s" % (code, stderr[-2000:]))
        elif out.result is None:
            out.failures.append("the program printed no result line")
        else:
            gap = None
            if mark_seen_at is not None and save_seen_at is not None:
                gap = save_seen_at - mark_seen_at
            timings.note(plan.level, elapsed, gap)
            if out.result.get("result") == "finished" and not mark_reported:
                out.failures.append("a finished ride reported no completion mark")

    dump, why = dump_store(binary, data_dir, env)
    if dump is None:
        out.failures.append(why)
        return out, baseline
    damaged = [n for n in os.listdir(data_dir) if ".damaged-" in n]
    if damaged:
        out.failures.append("the store was found damaged and moved aside: %s" % ", ".join(damaged))
    # A best ride is written beside the store by a rename: never half a file.
    replays = os.path.join(data_dir, "replays")
    for name in sorted(os.listdir(replays)) if os.path.isdir(replays) else []:
        if re.match(r"^level\d+\.json$", name):
            try:
                with open(os.path.join(replays, name)) as f:
                    json.load(f)
            except ValueError as e:
                out.failures.append("the best ride %s is not whole: %s" % (name, e))

    expected = dict(baseline)
    for key, value in reported:
        if value is None:
            expected.pop(key, None)
        else:
            expected[key] = value
    touched = set(reported_keys) | set(baseline)
    # The one write the kill may have caught between its commit and its report.
    in_flight = {"level%d" % plan.level: 1, "selectedBike": plan.bike}
    for key in sorted(touched):
        want = expected.get(key)
        have = dump.get(key)
        if want is None:
            if have is not None and key in reported_keys:
                out.failures.append("%s was reported deleted but holds %r" % (key, have))
            continue
        if have is None:
            out.failures.append("%s was reported as %r but is missing" % (key, want))
        elif monotone_key(key) and isinstance(want, int):
            if not isinstance(have, int) or have < want:
                out.failures.append("%s is %r, lower than the reported %r" % (key, have, want))
            elif have > want and not out.killed:
                out.failures.append("%s is %r but the last report was %r" % (key, have, want))
            elif have > want:
                out.unreported = True
        elif falling_key(key) and isinstance(want, int):
            if not isinstance(have, int) or have > want:
                out.failures.append("%s is %r, higher than the reported %r" % (key, have, want))
            elif have < want and not out.killed:
                out.failures.append("%s is %r but the last report was %r" % (key, have, want))
            elif have < want:
                out.unreported = True
        elif have != want and not (out.killed and in_flight.get(key) == have):
            out.failures.append("%s is %r but the last report was %r" % (key, have, want))
    # A key nobody reported may only be the write that the kill caught in flight.
    for key in sorted(set(dump) - touched):
        if out.killed and (in_flight.get(key) == dump[key] or
                           key in ("scorelevel%d" % plan.level, "totalScore", "medallevel%d" % plan.level,
                                   "bestTimelevel%d" % plan.level)):
            out.unreported = True
        else:
            out.failures.append("%s = %r is in the store but was never reported" % (key, dump[key]))

    for key, value in sorted(dump.items()):
        m = MEDAL_KEY.match(key)
        if not m:
            continue
        if value not in (1, 2, 3):
            out.failures.append("%s is %r, not a medal 1 .. 3" % (key, value))
        if "score" + m.group(1) not in dump or m.group(1) not in dump:
            out.failures.append("%s is stored without the best score and mark of %s" % (key, m.group(1)))
    for key, value in sorted(dump.items()):
        m = BEST_TIME_KEY.match(key)
        if not m:
            continue
        if not isinstance(value, int) or value <= 0:
            out.failures.append("%s is %r, not a time in hundredths" % (key, value))
        if "score" + m.group(1) not in dump or m.group(1) not in dump:
            out.failures.append("%s is stored without the best score and mark of %s" % (key, m.group(1)))
    total = dump.get("totalScore", 0)
    scores = sum(v for k, v in dump.items() if SCORE_KEY.match(k) and isinstance(v, int))
    if total != scores:
        out.failures.append("totalScore is %r but the best scores add up to %d" % (total, scores))
    if out.failures:
        out.failures.append("reported lines:\n  " + "\n  ".join(lines[-40:]))
        out.failures.append("store afterwards: " + json.dumps(dump, sort_keys=True))
        if stderr.strip():
            out.failures.append("program errors:\n" + stderr[-2000:])
    return out, dump


def dump_store(binary, data_dir, env):
    try:
        p = subprocess.run([binary, "--dump-store", "--data-dir", data_dir], capture_output=True,
                           env=env, timeout=60)
    except subprocess.TimeoutExpired:
        return None, "--dump-store did not finish"
    if p.returncode != 0:
        return None, "--dump-store exited with %d: %s" % (p.returncode, p.stderr.decode("utf-8", "replace"))
    try:
        dump = json.loads(p.stdout)
    except ValueError as e:
        return None, "--dump-store printed no valid JSON (%s)" % e
    if not isinstance(dump, dict):
        return None, "--dump-store printed %s, not an object" % type(dump).__name__
    # A kill during a best ride's write leaves its temporary file; the next start
    # removes it and says so. Anything else on stderr is a complaint (the store
    # says so when it had to move a damaged file aside).
    complaints = [line for line in p.stderr.decode("utf-8", "replace").splitlines()
                  if line.strip() and not STALE_TEMPS_REMOVED.search(line)]
    if complaints:
        return None, "--dump-store complained: " + "\n".join(complaints)
    replays = os.path.join(data_dir, "replays")
    left = [n for n in os.listdir(replays) if ".tmp-" in n] if os.path.isdir(replays) else []
    if left:
        return None, "temporary files left after a start: " + ", ".join(sorted(left))
    return dump, None


def available_levels():
    # The program reads its assets from RIDGELINE_ASSETS when set, and so does this.
    assets = os.environ.get("RIDGELINE_ASSETS") or os.path.join(ROOT, "assets")
    levels = []
    for n in range(1, 30):
        if os.path.exists(os.path.join(assets, "levels", "level%d.json" % n)):
            levels.append(n)
    return levels


def make_plan(rounds, seed, levels):
    """Chains of rounds that share one data directory, in order."""
    rng = random.Random(seed)
    chains = []
    index = 0
    while index < rounds:
        length = min(rounds - index, rng.choice([1, 1, 2, 3, 4]))
        chain = []
        for step in range(length):
            index += 1
            level, bike, r = rng.choice(levels), rng.randint(1, 3), rng.random()
            if r < 0.4:
                plan = Plan(index, level, bike, "random", step > 0, fraction=rng.uniform(0.02, 1.05))
            elif r < 0.92:
                plan = Plan(index, level, bike, "after-mark", step > 0, draw=rng.random(),
                            narrow=rng.random() < 0.5)
            else:
                plan = Plan(index, level, bike, "none", step > 0)
            chain.append(plan)
        chains.append(chain)
    return chains


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--rounds", type=int, default=250)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=min(6, len(os.sched_getaffinity(0))))
    ap.add_argument("--binary", default=os.environ.get("RIDGELINE_BINARY",
                                                       os.path.join(ROOT, "build-kill", "ridgeline")))
    ap.add_argument("--levels", help="comma-separated level numbers (default: every level file present)")
    ap.add_argument("--keep", help="keep the data directories of failed rounds under this directory")
    ap.add_argument("-v", "--verbose", action="store_true")
    a = ap.parse_args()

    if not os.access(a.binary, os.X_OK):
        print("kill test: no program at %s (build it, or pass --binary)" % a.binary, file=sys.stderr)
        return 2
    levels = [int(x) for x in a.levels.split(",")] if a.levels else available_levels()
    if not levels:
        print("kill test: no level files found", file=sys.stderr)
        return 2
    chains = make_plan(a.rounds, a.seed, levels)
    timings = Timings()
    work = tempfile.mkdtemp(prefix="ridgeline-kill-")
    lock = threading.Lock()
    stats = {"rounds": 0, "killed": 0, "unreported": 0, "failures": 0, "medals": 0}
    phases = {"before the finish": 0, "during the save": 0, "after the save": 0}
    results = {}
    failed_dirs = []
    todo = list(chains)

    def worker():
        while True:
            with lock:
                if not todo:
                    return
                chain = todo.pop(0)
            data_dir = tempfile.mkdtemp(prefix="chain-", dir=work)
            baseline = {}
            for plan in chain:
                if not plan.carry:
                    shutil.rmtree(data_dir, ignore_errors=True)
                    os.makedirs(data_dir)
                    baseline = {}
                if plan.mode == "after-mark":
                    plan.set_delay(timings.expected_gap(plan.level))
                out, baseline = run_round(plan, a.binary, data_dir, baseline, timings)
                with lock:
                    stats["rounds"] += 1
                    stats["killed"] += out.killed
                    stats["unreported"] += out.unreported
                    stats["medals"] += out.medal
                    if out.killed:
                        phases[out.phase] += 1
                    else:
                        name = (out.result or {}).get("result", "no result")
                        results[name] = results.get(name, 0) + 1
                    if a.verbose:
                        print("%s: %s" % (plan.describe(), "killed " + out.phase if out.killed else
                                          (out.result or {}).get("result", "?")), flush=True)
                    if out.failures:
                        stats["failures"] += 1
                        print("FAILED %s (seed %d)\n  %s" % (plan.describe(), a.seed,
                                                             "\n  ".join(out.failures)), flush=True)
                if out.failures:
                    if a.keep:
                        os.makedirs(a.keep, exist_ok=True)
                        kept = os.path.join(a.keep, "round%d" % plan.index)
                        shutil.rmtree(kept, ignore_errors=True)
                        shutil.copytree(data_dir, kept)
                        failed_dirs.append(kept)
                    break  # the rest of the chain would build on a broken store

    # One whole ride of each level first, unkilled, so that the kill moments are
    # spread over measured run and mark-to-save times.
    calibrate = list(levels)

    def calibrator():
        while True:
            with lock:
                if not calibrate:
                    return
                level = calibrate.pop(0)
            plan = Plan(0, level, 1, "none", False)
            cal_dir = tempfile.mkdtemp(prefix="calibrate-", dir=work)
            out, _ = run_round(plan, a.binary, cal_dir, {}, timings)
            with lock:
                if out.failures:
                    stats["failures"] += 1
                    print("FAILED whole ride of level %d\n  %s" % (level, "\n  ".join(out.failures)), flush=True)

    for target in (calibrator, worker):
        threads = [threading.Thread(target=target) for _ in range(max(1, a.jobs))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    shutil.rmtree(work, ignore_errors=True)

    print("kill test: seed %d, levels %s" % (a.seed, ",".join(map(str, levels))))
    print("kill test: %d killed: %s; %d of them had a committed write not yet reported" % (
        stats["killed"], ", ".join("%d %s" % (n, k) for k, n in phases.items()), stats["unreported"]))
    print("kill test: %d ran to the end: %s" % (
        stats["rounds"] - stats["killed"], ", ".join("%d %s" % (n, k) for k, n in sorted(results.items()))))
    with timings.lock:
        gaps = sorted(timings.gap.values())
    if gaps:
        print("kill test: finish to the end of the panel's save, measured: %.1f to %.1f ms" % (
            gaps[0] * 1000.0, gaps[-1] * 1000.0))
    print("kill test: %d rounds stored a best medal" % stats["medals"])
    if failed_dirs:
        print("kill test: failed stores kept in " + ", ".join(failed_dirs))
    print("kill test: %d rounds, %d killed during a save, %d failures" % (
        stats["rounds"], phases["during the save"], stats["failures"]))
    return 1 if stats["failures"] else 0


if __name__ == "__main__":
    sys.exit(main())
