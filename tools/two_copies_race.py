#!/usr/bin/env python3
"""Two copies race: two headless copies of the real program ride the same level
at once on different bikes, on one data folder, and the better finish must win
for everything kept: the best score, the best time, the medal and the kept ride.

For each level, each bike first rides alone in a folder of its own, which gives
that bike's finish (score, time, medal; the rides draw nothing from chance or the
clock, so every ride of a bike is the same). Then each round starts, in a fresh
folder D, at the same moment (the first one alternating from round to round)

    ridgeline --headless --level N --rider R --bike B --data-dir D

once per bike and waits for both to exit. The store (`--dump-store`) must then
hold the higher of the two scores, the lower of the two times, the better of the
two medals and a total equal to the best score; replays/levelN.json must be the
better ride: the higher score, or at the same score the lower time.

Usage: tools/two_copies_race.py [--levels 1,9,10] [--rounds 20] [--bikes 1,2]
                                [--rider autopilot] [--binary PATH]
Prints one line per level, "L: K of R rounds kept the better finish", and exits 1
when any round did not.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def ride_args(binary, level, rider, bike, data):
    return [binary, "--headless", "--level", str(level), "--rider", rider, "--bike", str(bike),
            "--data-dir", data]


def finish_of(line):
    ride = json.loads(line)
    return ride["score"], round(ride["time"] * 100)


def dump_store(binary, data):
    out = subprocess.run([binary, "--dump-store", "--data-dir", data], capture_output=True,
                         text=True, check=True)
    return json.loads(out.stdout)


def kept_ride(data, level):
    path = os.path.join(data, "replays", "level%d.json" % level)
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as f:
        ride = json.load(f)
    return ride["bike"], ride["score"], round(ride["time"] * 100)


def solo(binary, level, rider, bike, work):
    """The bike's finish alone: (score, time in hundredths, medal), or None."""
    data = os.path.join(work, "solo%d_%d" % (level, bike))
    out = subprocess.run(ride_args(binary, level, rider, bike, data), capture_output=True,
                         text=True, check=True)
    if json.loads(out.stdout)["result"] != "finished":
        return None
    score, time = finish_of(out.stdout)
    store = dump_store(binary, data)
    return score, time, store.get("medallevel%d" % level, 0)


def race_round(binary, level, rider, bikes, work, round_number, expected):
    data = os.path.join(work, "race%d_%d" % (level, round_number))
    order = bikes if round_number % 2 == 0 else list(reversed(bikes))
    copies = [subprocess.Popen(ride_args(binary, level, rider, b, data), stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True) for b in order]
    problems = []
    for bike, copy in zip(order, copies):
        out, err = copy.communicate()
        if copy.returncode != 0:
            problems.append("bike %d exited with %d: %s" % (bike, copy.returncode, err.strip()))
        elif finish_of(out) != expected[bike][:2]:
            problems.append("bike %d rode %s, alone %s" % (bike, out.strip(), expected[bike]))
    if problems:
        return problems
    best_score = max(e[0] for e in expected.values())
    best_time = min(e[1] for e in expected.values())
    best_medal = max(e[2] for e in expected.values())
    winner = max(expected, key=lambda b: (expected[b][0], -expected[b][1]))
    store = dump_store(binary, data)
    want = {"scorelevel%d" % level: best_score, "bestTimelevel%d" % level: best_time,
            "totalScore": best_score}
    if best_medal:
        want["medallevel%d" % level] = best_medal
    for key, value in want.items():
        if store.get(key) != value:
            problems.append("%s is %s, the better finish gives %s" % (key, store.get(key), value))
    kept = kept_ride(data, level)
    better = (winner, expected[winner][0], expected[winner][1])
    if kept != better:
        problems.append("kept ride (bike, score, time) is %s, the better is %s" % (kept, better))
    shutil.rmtree(data, ignore_errors=True)
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--levels", default="1,9,10")
    parser.add_argument("--rounds", type=int, default=20)
    parser.add_argument("--bikes", default="1,2")
    parser.add_argument("--rider", default="autopilot")
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "ridgeline"))
    args = parser.parse_args()
    levels = [int(n) for n in args.levels.split(",")]
    bikes = [int(b) for b in args.bikes.split(",")]
    if len(bikes) != 2 or bikes[0] == bikes[1]:
        parser.error("--bikes needs two different bikes, got %s" % args.bikes)

    failed = False
    work = tempfile.mkdtemp(prefix="two_copies_race_")
    try:
        for level in levels:
            expected = {b: solo(args.binary, level, args.rider, b, work) for b in bikes}
            if any(e is None for e in expected.values()):
                print("%d: a bike does not finish alone (%s); no race" % (level, expected))
                failed = True
                continue
            if expected[bikes[0]][:2] == expected[bikes[1]][:2]:
                print("%d: both bikes finish alike %s; the race shows nothing" % (level, expected))
            good = 0
            for r in range(args.rounds):
                problems = race_round(args.binary, level, args.rider, bikes, work, r, expected)
                for p in problems:
                    print("%d: round %d: %s" % (level, r, p))
                good += not problems
            alone = ", ".join("bike %d %d points in %.2f s" % (b, e[0], e[1] / 100)
                              for b, e in expected.items())
            print("%d: %d of %d rounds kept the better finish (alone: %s)"
                  % (level, good, args.rounds, alone))
            failed |= good != args.rounds
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
