#!/usr/bin/env python3
"""Measures how hard each level is and writes the table into docs/levels.md.

For every level and bike it rides the level headless with four riders
(`ridgeline --rider ...`): the autopilot, the throttle-only rider, the
sloppy autopilot over 20 seeds and the sighted rider over the same seeds. The
table gives the autopilot's time, whether holding the throttle alone finishes,
the share of sloppy rides that finish, one column per lateness bound (--late,
default 4 and 12: each press and release 0 to 4 frames late, and 0 to 12, a
fifth of a second, nearer a person's thumb), and the share of sighted rides
that finish (sighted:SEED: 0 to 4 frames late, seeing only an 844x390 view and
acting on a hazard --reaction ms, default 250, after it shows). A second table
gives each level's shortest sight time, from `ridgeline --check-levels`.

  scripts/difficulty.py [--build DIR] [--jobs N] [--seeds N] [--levels A-B]
                        [--late F,F...] [--print-only] [--write-medals]

With --write-medals it also sets each level file's medal times from the
autopilot's slowest time over the three bikes, t: gold at 1.1 t, silver at
1.35 t, bronze at 2 t (a clean finish), rounded up to half seconds.

Every ride uses a fresh data directory, so no saved progress is touched.
"""
import argparse
import concurrent.futures
import json
import math
import os
import pathlib
import re
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
BEGIN = "<!-- difficulty table: begin (scripts/difficulty.py writes this) -->"
END = "<!-- difficulty table: end -->"
SIGHT_BEGIN = "<!-- sight table: begin (scripts/difficulty.py writes this) -->"
SIGHT_END = "<!-- sight table: end -->"
SIGHT_LINE = re.compile(r"^level(\d+) sight: (?:(no hazards)|([\d.]+) s, (\w+) at x ([-\d.]+) \(bike (\d), (\d+) hazards\))$")


def sight_table(binary):
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
    out = subprocess.run([binary, "--check-levels"], capture_output=True, text=True, env=env, timeout=900)
    lines = ["| level | hazards | shortest sight time at 844x390 (s) | the hazard that sets it | bike |",
             "|---|---|---|---|---|"]
    for line in out.stdout.splitlines():
        m = SIGHT_LINE.match(line)
        if not m:
            continue
        if m.group(2):
            lines.append(f"| {m.group(1)} | 0 | | | |")
        else:
            lines.append(f"| {m.group(1)} | {m.group(7)} | {m.group(3)} | {m.group(4)} at x {m.group(5)} | {m.group(6)} |")
    summary = [l for l in out.stdout.splitlines() if "levels show every hazard in time" in l]
    lines += ["", (summary[0] if summary else "the sight check did not run") + "."]
    return "\n".join(lines)


def put_block(text, begin, end, table, heading):
    block = f"{begin}\n{table}\n{end}"
    if begin in text and end in text:
        return re.sub(re.escape(begin) + ".*?" + re.escape(end), lambda _: block, text, flags=re.S)
    return text.rstrip("\n") + f"\n\n## {heading}\n\n" + block + "\n"


def ride(binary, level, bike, rider):
    with tempfile.TemporaryDirectory(prefix="ridgeline-difficulty-") as data:
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
        out = subprocess.run(
            [binary, "--headless", "--level", str(level), "--bike", str(bike), "--rider", rider,
             "--data-dir", data],
            capture_output=True, text=True, env=env, timeout=600)
    for line in out.stdout.splitlines():
        if line.startswith("{"):
            return json.loads(line)
    raise RuntimeError(f"level {level} bike {bike} {rider}: no result line\n{out.stderr}")


def write_medals(level, seconds):
    half = lambda v: math.ceil(v * 2.0) / 2.0
    medals = {"bronze": half(2.0 * seconds), "silver": half(1.35 * seconds), "gold": half(1.1 * seconds)}
    path = ROOT / "assets" / "levels" / f"level{level}.json"
    text = path.read_text()
    line = '  "medals": {' + ", ".join(f'"{k}": {v:g}' for k, v in medals.items()) + "},\n"
    if re.search(r'^  "medals": .*\n', text, flags=re.M):
        text = re.sub(r'^  "medals": .*\n', lambda _: line, text, count=1, flags=re.M)
    else:
        text = re.sub(r'^(  "maximumScore": .*\n)', lambda m: m.group(1) + line, text, count=1, flags=re.M)
    path.write_text(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.environ.get("BUILD_DIR", str(ROOT / "build")))
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--seeds", type=int, default=20)
    parser.add_argument("--levels", default="1-29")
    parser.add_argument("--late", default="4,12", help="lateness bounds in frames, one column each")
    parser.add_argument("--reaction", type=int, default=250, help="the sighted rider's reaction, ms")
    parser.add_argument("--print-only", action="store_true", help="print the table, leave the docs alone")
    parser.add_argument("--write-medals", action="store_true", help="set the medal times in the level files")
    args = parser.parse_args()
    binary = str(pathlib.Path(args.build) / "ridgeline")
    first, _, last = args.levels.partition("-")
    levels = range(int(first), int(last or first) + 1)

    lates = [int(f) for f in args.late.split(",") if f]
    sloppies = {late: [f"sloppy:{s}:{late}" for s in range(1, args.seeds + 1)] for late in lates}
    sighted = [f"sighted:{s}:{args.reaction}" for s in range(1, args.seeds + 1)]
    riders = ["autopilot", "throttle"] + [r for group in sloppies.values() for r in group] + sighted
    jobs = [(level, bike, rider) for level in levels for bike in (1, 2, 3) for rider in riders]
    results = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = {pool.submit(ride, binary, *job): job for job in jobs}
        for future in concurrent.futures.as_completed(futures):
            results[futures[future]] = future.result()

    def finished(level, bike, rider):
        return results[(level, bike, rider)]["result"] == "finished"

    lines = [
        "| level | chapter | autopilot time, bikes 1 / 2 / 3 (s) | throttle only finishes on | "
        + "".join(f"sloppy rider finishes, 0–{late} frames late ({args.seeds} seeds × 3 bikes) | "
                  for late in lates)
        + f"sighted rider finishes, {args.reaction} ms to react ({args.seeds} seeds × 3 bikes) |",
        "|---|---|---|---|" + "---|" * (len(lates) + 1),
    ]
    autopilot_done = throttle_done = sighted_done = 0
    for level in levels:
        times = []
        for bike in (1, 2, 3):
            r = results[(level, bike, "autopilot")]
            if r["result"] == "finished":
                autopilot_done += 1
                times.append(f"{r['time']:.1f}")
            else:
                times.append(r["result"])
        throttle = [str(b) for b in (1, 2, 3) if finished(level, b, "throttle")]
        throttle_done += len(throttle)
        rates = []
        for late in lates:
            done = sum(finished(level, b, r) for b in (1, 2, 3) for r in sloppies[late])
            rates.append(f"{100.0 * done / (3 * args.seeds):.0f} %")
        done = sum(finished(level, b, r) for b in (1, 2, 3) for r in sighted)
        sighted_done += done
        rates.append(f"{100.0 * done / (3 * args.seeds):.0f} %")
        chapter = 1 if level <= 18 else 2
        lines.append(f"| {level} | {chapter} | {' / '.join(times)} | {', '.join(throttle) or 'none'} | "
                     + " | ".join(rates) + " |")
    rides = 3 * len(levels)
    lines.append("")
    lines.append(f"The autopilot finishes {autopilot_done} of {rides} rides; throttle only finishes "
                 f"{throttle_done} of {rides}; the sighted rider finishes {sighted_done} of "
                 f"{rides * args.seeds}.")
    table = "\n".join(lines)
    print(table)
    sight = sight_table(binary)
    print()
    print(sight)
    if args.write_medals:
        for level in levels:
            times = [results[(level, b, "autopilot")] for b in (1, 2, 3)]
            if any(t["result"] != "finished" for t in times):
                print(f"level {level}: the autopilot does not finish on every bike; medals left alone")
                continue
            write_medals(level, max(t["time"] for t in times))
    if args.print_only:
        return 0

    doc = ROOT / "docs" / "levels.md"
    text = put_block(doc.read_text(), BEGIN, END, table, "Difficulty")
    text = put_block(text, SIGHT_BEGIN, SIGHT_END, sight, "Sight")
    doc.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
