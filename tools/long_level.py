#!/usr/bin/env python3
"""Writes a long level for measuring what drawing costs per object: COPIES copies of a
level laid end to end (each one's road goes on where the last one's ended), with
every prop of each copy, ids made unique. The result plays with --level-file:

    tools/long_level.py [LEVEL [COPIES]] > /tmp/long.json    (default: level 29, 10 copies)
    build/ridgeline --level-file /tmp/long.json --bench-frames 600 --no-vsync
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
level = int(sys.argv[1]) if len(sys.argv) > 1 else 29
copies = int(sys.argv[2]) if len(sys.argv) > 2 else 10
with open(os.path.join(HERE, "..", "assets", "levels", f"level{level}.json")) as f:
    base = json.load(f)

road = base["props"]["ground"][0]["points"]  # the main road, absolute, walls at both ends
# One copy's length: from the start's road to the flag, and the flat past it up to the wall.
inner = road[1:-1]
span = inner[-1][0] - inner[0][0] + 1.0
rise = inner[-1][1] - inner[0][1]

ABSOLUTE = {"position", "centre", "from", "to"}


def shifted(value, dx, dy, suffix, key=None):
    if isinstance(value, dict):
        loose = "position" not in value  # a shape without a position has absolute points
        out = {}
        for k, v in value.items():
            if k in ABSOLUTE and isinstance(v, list) and len(v) == 2:
                out[k] = [v[0] + dx, v[1] + dy]
            elif k == "points" and loose:
                out[k] = [[p[0] + dx, p[1] + dy] for p in v]
            elif k in ("id", "target") and isinstance(v, str):
                out[k] = v + suffix
            else:
                out[k] = shifted(v, dx, dy, suffix, k)
        return out
    if isinstance(value, list):
        return [shifted(v, dx, dy, suffix, key) for v in value]
    return value


out = dict(base)
out["name"] = f"{base['name']} x{copies}"
lists = {kind for kind, items in base["props"].items() if isinstance(items, list)}
props = {kind: ([] if kind in lists else items) for kind, items in base["props"].items()}
points = [road[0]]  # one road: a chain's earth runs on past its ends, so one chain a copy
speed_limits = []   # would fill the view's width once per copy
for k in range(copies):
    dx, dy, suffix = k * span, k * rise, f"_{k}"
    points += [[p[0] + dx, p[1] + dy] for p in inner]
    for kind in lists:
        for i, item in enumerate(base["props"][kind]):
            if kind == "ground" and i == 0:
                continue
            props[kind].append(shifted(item, dx, dy, suffix))
    for limit in base.get("autopilot", {}).get("speedLimits", []):
        speed_limits.append(dict(limit, **{"from": limit["from"] + dx, "to": limit["to"] + dx}))
last = (copies - 1) * span, (copies - 1) * rise
points.append([road[-1][0] + last[0], road[-1][1] + last[1]])
# A chain holds at most 2000 points: every n-th is kept (the ends always), which
# straightens the road's curves a little.
keep = -(-(len(points) - 2) // 1998)
points = [points[0]] + points[1:-1:keep] + [points[-1]]
props["ground"].insert(0, dict(base["props"]["ground"][0], points=points))
out["props"] = props
out["finish"] = dict(base["finish"], position=[base["finish"]["position"][0] + last[0],
                                              base["finish"]["position"][1] + last[1]])
if "autopilot" in base:
    out["autopilot"] = dict(base["autopilot"], speedLimits=speed_limits)
json.dump(out, sys.stdout, indent=1)
print()
