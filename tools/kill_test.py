#!/usr/bin/env python3
"""Kill test: the real program is killed with SIGKILL while it rides, and the
store must still hold everything it reported as written.

Each round starts

    ridgeline --headless --autopilot --trace-store --level N --bike B --data-dir D

reads the lines the traced store prints once a write is durable ("stored KEY
VALUE", "deleted KEY"), and kills the program at a chosen moment: at random
during the ride, or a few milliseconds after the level's completion mark was
reported, when the finish, the game-over panel and its best-score batch are
under way. In some rounds this script holds the store's write lock itself, as
another program would, and acts on the line the traced store prints when a write
finds it held ("waiting KEY"): it kills the program there (the store must then be
exactly as before the round), or lets go and the ride goes on to its end. Then `ridgeline --dump-store --data-dir D` must open the store (exit
0, one JSON object), hold every reported key with the last reported value (a
best score or the total may be higher: a batch can commit just before the kill
and never be reported), lose nothing that was there before the round, and keep
"totalScore" equal to the sum of the "score..." keys. A best medal ("medal..."),
written in the batch of the best score, never lands without that level's best
score and completion mark, and never goes down. In a store that has joined the
world tables ("worldJoin" 1, set by a short run with --join before the chain's
first round), a new best score or time and its outbox entry ("worldOutbox...")
land together or not at all. A data directory is fresh, or carried over from the
round before so that the store accumulates.

Every outbox entry must name a ride file (replays/levelN.json) that is whole and
holds a finish at least as good as the stored best: the file is written before the
batch of the best score and its outbox entry.

Once the rounds are done, the outbox case: a player who joined at a real
ridgeline-server (SQLite, on loopback) rides a new best while that server is
down and is killed once the ride is in the outbox, between the finish and the
send; after a restart against the server, up again on the same database, the
ride is sent once and ranked, and a further start sends nothing. It runs twice:
killed once the ride is both kept and in the outbox, and killed the moment the
outbox entry is stored while this script holds the replays folder's lock until the
program says it waits for it (so a program that stored the entry before writing
the file is caught with no file).

Usage: tools/kill_test.py [--rounds N (250)] [--seed S] [--jobs J] [--binary PATH]
                         [--server-binary PATH | --no-outbox-case]
Prints "kill test: R rounds, K killed during a save, F failures" and exits 1
when F is not 0. The plan of rounds (levels, bikes, carried-over directories,
kill moments) is fixed by the seed; the exact kill instants depend on timing.
"""

import argparse
import fcntl
import json
import os
import random
import re
import selectors
import shutil
import signal
import sqlite3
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
WAITING = re.compile(r"^waiting(?: (\S+))?$")
OUTBOX_KEY = re.compile(r"^worldOutbox(level\d+)$")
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
    """Keys whose value only grows: a best score, the total points, a best medal and
    an outbox entry (it counts the new bests)."""
    return (SCORE_KEY.match(key) is not None or MEDAL_KEY.match(key) is not None or
            OUTBOX_KEY.match(key) is not None or key == "totalScore")


def falling_key(key):
    """Keys whose value only falls: a best time in hundredths of a second."""
    return BEST_TIME_KEY.match(key) is not None


class Plan:
    """One round: what to ride, where, and when to kill."""

    def __init__(self, index, level, bike, mode, carry, fraction=0.0, draw=0.0, narrow=False):
        self.index = index
        self.level = level
        self.bike = bike
        self.mode = mode          # "random", "after-mark", "lock" or "none"
        self.carry = carry        # the store of the round before is kept
        self.fraction = fraction  # random: share of the expected run time
        self.draw = draw          # after-mark: where in the window, 0..1
        self.narrow = narrow      # after-mark: the window is 2 ms around the measured save
                                  # lock: draw < 0.5 kills at the wait, else lets go
        self.join = False         # a fresh store joins the world tables first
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
                "lock": "lock held: %s at its wait" % ("killed" if self.draw < 0.5 else "let go"),
                "none": "not killed"}[self.mode]
        return "round %d: level %d bike %d, %s, %s" % (
            self.index, self.level, self.bike,
            "carried-over store" if self.carry else ("fresh joined store" if self.join else "fresh store"), when)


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
        self.phase = None           # killed: "before the finish", "during the save", "after the save",
                                    # "waiting for a lock"
        self.unreported = False     # the store held a write that was not reported yet
        self.result = None          # the autopilot's JSON line, if it got that far
        self.medal = False          # a best medal was reported written
        self.outboxed = False       # a new best went into the outbox with its batch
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
    # Another program's hold on the store: this script's own connection, in a write
    # transaction from before the start until the program says it waits for it.
    holder = None
    if plan.mode == "lock" and not os.path.exists(os.path.join(data_dir, "progress.db")):
        plan.mode = "none"  # a store killed before it was made: nothing to hold yet
    if plan.mode == "lock":
        holder = sqlite3.connect(os.path.join(data_dir, "progress.db"), isolation_level=None, timeout=10)
        holder.execute("BEGIN IMMEDIATE")
    waited = False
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
            if holder is not None and WAITING.match(line) and not waited:
                waited = True
                if plan.draw < 0.5:
                    kill_at = time.monotonic()  # killed before the lock is let go
                else:
                    holder.execute("ROLLBACK")  # it wrote nothing: the store is as before
                    holder.close()
                    holder = None
            if line == mark and mark_seen_at is None:
                mark_seen_at = time.monotonic()
                if plan.mode == "after-mark":
                    kill_at = mark_seen_at + plan.delay_ms / 1000.0
            if mark_seen_at is not None and save_seen_at is None and (
                    line.startswith("stored totalScore ") or line.startswith("stored medallevel")):
                save_seen_at = time.monotonic()
    sel.close()
    if holder is not None:
        holder.execute("ROLLBACK")
        holder.close()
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

    if plan.mode == "lock" and not waited:
        out.failures.append("the lock was held, but no write said it waits for it")
    if out.killed and plan.mode == "lock":
        out.phase = "waiting for a lock"
    elif out.killed:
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
        elif "locked" in stderr or "not saved" in stderr:
            out.failures.append("a lock let go at once was not simply waited for:\n" + stderr[-2000:])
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
                                   "bestTimelevel%d" % plan.level, "worldOutboxlevel%d" % plan.level)):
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
    if out.phase == "waiting for a lock" and dump != baseline:
        out.failures.append("killed while it waited for a lock, yet the store changed: was %s" %
                            json.dumps(baseline, sort_keys=True))
    # The outbox entry is written in the best's batch: one never lands without the other.
    if dump.get("worldJoin") == 1:
        level = "level%d" % plan.level
        score_before, score_after = baseline.get("score" + level), dump.get("score" + level)
        time_before, time_after = baseline.get("bestTime" + level), dump.get("bestTime" + level)
        best = (score_after != score_before) or (time_after != time_before)
        box_before, box_after = baseline.get("worldOutbox" + level), dump.get("worldOutbox" + level)
        out.outboxed = best
        if best and (box_after is None or box_after == box_before):
            out.failures.append("a new best of %s landed without its outbox entry" % level)
        if box_after != box_before and not best:
            out.failures.append("the outbox entry of %s moved without a new best" % level)
        # The ride's file is written before the batch that puts it in the outbox.
        out.failures += outbox_files_hold_the_best(dump, os.path.join(data_dir, "replays"))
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


def program_env():
    return dict(os.environ, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="offscreen")


def join_world(binary, data_dir):
    """Says yes to the world tables in a fresh store, with a server that is never
    asked (the autopilot's rides send nothing): their new bests go into the outbox.
    Returns the store afterwards, or None and why."""
    p = subprocess.run([binary, "--headless", "--frames", "1", "--data-dir", data_dir,
                        "--server", "http://127.0.0.1:1", "--join", "Rider"],
                       capture_output=True, env=program_env(), timeout=60)
    if p.returncode != 0:
        return None, "--join exited with %d: %s" % (p.returncode, p.stderr.decode("utf-8", "replace"))
    dump, why = dump_store(binary, data_dir, program_env())
    if dump is not None and dump.get("worldJoin") != 1:
        return None, "--join left no worldJoin 1: %s" % json.dumps(dump)
    return dump, why


class RideServer:
    """ridgeline-server on loopback with an SQLite database; its log lines are collected."""

    def __init__(self, binary, database, assets):
        self.proc = subprocess.Popen(
            [binary, "--address", "127.0.0.1", "--port", "0", "--database", database, "--assets", assets,
             "--workers", "1"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.lines = []
        self.url = None
        for raw in self.proc.stdout:
            m = re.search(r"listening on (http://127\.0\.0\.1:\d+)", raw.decode("utf-8", "replace"))
            if m:
                self.url = m.group(1)
                break
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stderr:
            self.lines.append(raw.decode("utf-8", "replace").rstrip("\n"))

    def stop(self):
        """Stops it (SIGTERM) and returns its log."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        self.proc.wait(timeout=60)
        self.reader.join(timeout=60)
        self.proc.stdout.close()
        self.proc.stderr.close()
        return self.lines


def outbox_case(binary, server_binary, work, gap=False):
    """A new best kept in the outbox across a kill between the finish and the send, then
    sent once to the server and ranked. With gap, the kill comes the moment the outbox
    entry is stored, while this script holds the replays folder's lock until the
    program says it waits for it: a program that wrote the outbox entry before the
    ride's file is then killed with the file not yet written. Returns the failures."""
    env = program_env()
    assets = os.environ.get("RIDGELINE_ASSETS") or os.path.join(ROOT, "assets")
    name = "outbox-gap" if gap else "outbox"
    data = os.path.join(work, name + "-data")
    database = os.path.join(work, name + "-rides.db")
    settle = os.path.join(work, "settle.txt")
    ride = os.path.join(work, "ride.txt")
    with open(settle, "w") as f:
        f.write("wait 10\nexpect world-settled\n")
    with open(ride, "w") as f:
        f.write("hold Right\nwait 1500\n")  # level 1 to its flag, throttle held
    failures = []

    def run(args):
        p = subprocess.run([binary, "--headless", "--data-dir", data] + args, capture_output=True,
                           env=env, timeout=120)
        return p.returncode, p.stderr.decode("utf-8", "replace")

    # Joined while the server was up; then it goes down.
    server = RideServer(server_binary, database, assets)
    if server.url is None:
        return ["the ride server did not start: " + "\n".join(server.stop())]
    code, err = run(["--script", settle, "--server", server.url, "--join", "Killer"])
    log = server.stop()
    if code != 0 or "world: joined as player" not in err:
        return ["joining failed (exit %d):\n%s\n%s" % (code, err, "\n".join(log))]

    # The ride: killed the moment its new best is in the outbox and its ride is kept
    # beside the store (the log says so once the file is whole), before any send can
    # reach a server: nothing listens at the stored address. In the gap case, killed
    # at the outbox line alone, and the replays folder held until the program waits.
    replays = os.path.join(data, "replays")
    folder_lock = None
    if gap:
        os.makedirs(replays, exist_ok=True)
        folder_lock = os.open(replays, os.O_RDONLY | os.O_DIRECTORY)
        fcntl.flock(folder_lock, fcntl.LOCK_EX)
    proc = subprocess.Popen([binary, "--headless", "--trace-store", "--level", "1", "--script", ride,
                             "--data-dir", data], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    lines = []
    outboxed = kept = False
    sel = selectors.DefaultSelector()
    pending = {}
    for pipe in (proc.stdout, proc.stderr):
        sel.register(pipe.fileno(), selectors.EVENT_READ)
        pending[pipe.fileno()] = b""
    hung = False
    while pending and not (outboxed and (kept or gap)):
        events = sel.select(timeout=ROUND_TIMEOUT)
        if not events:
            hung = True
            break
        for key, _ in events:
            chunk = os.read(key.fd, 65536)
            if not chunk:
                sel.unregister(key.fd)
                del pending[key.fd]
                continue
            pending[key.fd] += chunk
            *whole, pending[key.fd] = pending[key.fd].split(b"\n")
            for raw in whole:
                line = raw.decode("utf-8", "replace")
                lines.append(line)
                outboxed = outboxed or line.startswith("stored worldOutboxlevel1 ")
                kept = kept or line.startswith("best ride of level 1 kept in ")
                if folder_lock is not None and line.startswith("best ride of level 1: waiting for "):
                    os.close(folder_lock)  # and with it the hold: the ride's file goes on
                    folder_lock = None
            if outboxed and gap:
                break
    if hung or (outboxed and (kept or gap)):
        proc.send_signal(signal.SIGKILL)
    if folder_lock is not None:
        os.close(folder_lock)
    sel.close()
    proc.wait()
    proc.stdout.close()
    proc.stderr.close()
    if hung or proc.returncode != -signal.SIGKILL:
        return ["the ride was never in the outbox and kept (%s):\n  %s" % (
            "no line for %d s" % ROUND_TIMEOUT if hung else "exit %s" % proc.returncode,
            "\n  ".join(lines[-20:]))]
    dump, why = dump_store(binary, data, env)
    if dump is None:
        return [why]
    for key in ("worldOutboxlevel1", "scorelevel1", "bestTimelevel1", "worldToken"):
        if key not in dump:
            failures.append("after the kill the store has no %s: %s" % (key, json.dumps(dump, sort_keys=True)))
    if "worldRanklevel1" in dump:
        failures.append("a rank before any send: %s" % json.dumps(dump, sort_keys=True))
    failures += outbox_files_hold_the_best(dump, replays)

    # Up again on the same database, at another port: the kept ride goes, once.
    server = RideServer(server_binary, database, assets)
    if server.url is None:
        return failures + ["the ride server did not start again: " + "\n".join(server.stop())]
    code, err = run(["--script", settle, "--server", server.url])
    again_code, again_err = run(["--script", settle, "--server", server.url])
    log = server.stop()
    after, why = dump_store(binary, data, env)
    if code != 0 or "world: level 1 ride ranked 1" not in err:
        failures.append("the restart did not send the ride and get its rank (exit %d):\n%s" % (code, err))
    if again_code != 0 or "ride ranked" in again_err:
        failures.append("a further start sent again (exit %d):\n%s" % (again_code, again_err))
    accepted = [l for l in log if " accepted as ride " in l]
    if len(accepted) != 1:
        failures.append("the server accepted %d rides, not one:\n  %s" % (len(accepted), "\n  ".join(log)))
    if after is None:
        failures.append(why)
    elif "worldOutboxlevel1" in after or after.get("worldRanklevel1") != 1:
        failures.append("after the send the store is %s" % json.dumps(after, sort_keys=True))
    return failures


def outbox_files_hold_the_best(dump, replays):
    """Every outbox entry sends replays/levelN.json: it must be there, whole, and hold a
    finish of that level at least as good as the stored best score."""
    failures = []
    for key in sorted(dump):
        m = OUTBOX_KEY.match(key)
        if not m:
            continue
        level = m.group(1)
        path = os.path.join(replays, level + ".json")
        try:
            with open(path) as f:
                ride = json.load(f)
        except (OSError, ValueError) as e:
            failures.append("%s is in the outbox but its ride %s cannot be read: %s" % (key, path, e))
            continue
        best = dump.get("score" + level)
        if ride.get("level") != int(level[5:]) or ride.get("result") != "finished" or \
                not isinstance(ride.get("score"), int) or (isinstance(best, int) and ride["score"] < best):
            failures.append("%s is in the outbox but %s holds score %r, not a finish of the best %r" % (
                key, path, ride.get("score"), best))
    return failures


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
        join = rng.random() < 0.5
        chain = []
        for step in range(length):
            index += 1
            level, bike, r = rng.choice(levels), rng.randint(1, 3), rng.random()
            if r < 0.4:
                plan = Plan(index, level, bike, "random", step > 0, fraction=rng.uniform(0.02, 1.05))
            elif step > 0 and r >= 0.86 and r < 0.92:
                plan = Plan(index, level, bike, "lock", True, draw=rng.random())
            elif r < 0.92:
                plan = Plan(index, level, bike, "after-mark", step > 0, draw=rng.random(),
                            narrow=rng.random() < 0.5)
            else:
                plan = Plan(index, level, bike, "none", step > 0)
            plan.join = join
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
    ap.add_argument("--server-binary", help="the ride server for the outbox case (default: beside --binary)")
    ap.add_argument("--no-outbox-case", action="store_true", help="leave out the case against a ride server")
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
    stats = {"rounds": 0, "killed": 0, "unreported": 0, "failures": 0, "medals": 0, "joined": 0,
             "outboxed": 0, "waited": 0}
    phases = {"before the finish": 0, "during the save": 0, "after the save": 0, "waiting for a lock": 0}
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
                    if plan.join:
                        baseline, why = join_world(a.binary, data_dir)
                        if baseline is None:
                            with lock:
                                stats["failures"] += 1
                                print("FAILED joining before %s\n  %s" % (plan.describe(), why), flush=True)
                            break
                if plan.mode == "after-mark":
                    plan.set_delay(timings.expected_gap(plan.level))
                out, baseline = run_round(plan, a.binary, data_dir, baseline, timings)
                with lock:
                    stats["rounds"] += 1
                    stats["killed"] += out.killed
                    stats["unreported"] += out.unreported
                    stats["medals"] += out.medal
                    stats["joined"] += plan.join
                    stats["outboxed"] += out.outboxed
                    stats["waited"] += plan.mode == "lock" and not out.killed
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

    outbox = "left out (--no-outbox-case)"
    if not a.no_outbox_case:
        server_binary = a.server_binary or os.path.join(os.path.dirname(a.binary), "ridgeline-server")
        if not os.access(server_binary, os.X_OK):
            outbox = "FAILED: no ride server at %s (build it, pass --server-binary or --no-outbox-case)" % server_binary
            stats["failures"] += 1
        else:
            outbox = []
            for gap, what in ((False, "kept and in the outbox"), (True, "at the outbox entry")):
                failed = outbox_case(a.binary, server_binary, work, gap)
                outbox.append("killed %s: %s" % (what, "sent once and ranked" if not failed else "FAILED"))
                for why in failed:
                    print("FAILED outbox case (killed %s)\n  %s" % (what, why), flush=True)
                stats["failures"] += len(failed) > 0
            outbox = "; ".join(outbox)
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
    print("kill test: %d rounds in joined stores, %d of them with a new best and its outbox entry" % (
        stats["joined"], stats["outboxed"]))
    print("kill test: %d rounds waited for a lock held by this script and went on" % stats["waited"])
    print("kill test: outbox case (killed between the finish and the send): " + outbox)
    if failed_dirs:
        print("kill test: failed stores kept in " + ", ".join(failed_dirs))
    print("kill test: %d rounds, %d killed during a save, %d failures" % (
        stats["rounds"], phases["during the save"], stats["failures"]))
    return 1 if stats["failures"] else 0


if __name__ == "__main__":
    sys.exit(main())
