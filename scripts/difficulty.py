#!/usr/bin/env python3
"""Measures how hard each level is and writes the table into docs/levels.md.

For every level and bike it rides the level headless with three riders
(`ridgeline --rider ...`): the autopilot, the throttle-only rider and the
sloppy autopilot over 20 seeds. The table gives the autopilot's time, whether
holding the throttle alone finishes, and the share of sloppy rides that finish,
one column per lateness bound (--late, default 4 and 12: each press and release
0 to 4 frames late, and 0 to 12, a fifth of a second, nearer a person's thumb).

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
    parser.add_argument("--print-only", action="store_true", help="print the table, leave the docs alone")
    parser.add_argument("--write-medals", action="store_true", help="set the medal times in the level files")
    args = parser.parse_args()
    binary = str(pathlib.Path(args.build) / "ridgeline")
    first, _, last = args.levels.partition("-")
    levels = range(int(first), int(last or first) + 1)

    lates = [int(f) for f in args.late.split(",") if f]
    sloppies = {late: [f"sloppy:{s}:{late}" for s in range(1, args.seeds + 1)] for late in lates}
    riders = ["autopilot", "throttle"] + [r for group in sloppies.values() for r in group]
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
                  for late in lates).rstrip(),
        "|---|---|---|---|" + "---|" * len(lates),
    ]
    autopilot_done = throttle_done = 0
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
        chapter = 1 if level <= 18 else 2
        lines.append(f"| {level} | {chapter} | {' / '.join(times)} | {', '.join(throttle) or 'none'} | "
                     + " | ".join(rates) + " |")
    rides = 3 * len(levels)
    lines.append("")
    lines.append(f"The autopilot finishes {autopilot_done} of {rides} rides; throttle only finishes "
                 f"{throttle_done} of {rides}.")
    table = "\n".join(lines)
    print(table)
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
    text = doc.read_text()
    block = f"{BEGIN}\n{table}\n{END}"
    if BEGIN in text and END in text:
        text = re.sub(re.escape(BEGIN) + ".*?" + re.escape(END), lambda _: block, text, flags=re.S)
    else:
        text = text.rstrip("\n") + "\n\n## Difficulty\n\n" + block + "\n"
    doc.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
