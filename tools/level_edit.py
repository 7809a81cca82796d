#!/usr/bin/env python3
"""Level design helper: cuts a level open at x and puts a piece of road in.

  tools/level_edit.py insert FILE X PIECE     insert PIECE into the main road at x = X
  tools/level_edit.py runout FILE LENGTH      make the flat road past the flag LENGTH long
  tools/level_edit.py spots FILE              list flat stretches clear of props
  tools/level_edit.py cut FILE X0 X1 [--drop] take the road between x = X0 and X1 out
                                              (--drop: and the props wholly inside it)
  tools/level_edit.py gaps FILE [LENGTH]      list stretches clear of props, LENGTH long

Everything right of X (road points, props, triggers, the flag, camera bounds and
the parallax layers' outlines, by their share of the camera's travel) moves by the
piece's width and its change of height, so the rest of the level rides as before.
The pieces are road profiles of [dx, dy] steps from the cut (PIECES below); the
file is written back with two-space indents.
"""
import json
import math
import sys


def arc(height, end_angle, steps=8):
    """A curve from flat up to end_angle degrees, rising by height."""
    radius = height / (1.0 - math.cos(math.radians(end_angle)))
    out, px, py = [], 0.0, 0.0
    for i in range(1, steps + 1):
        a = math.radians(end_angle * i / steps)
        x, y = radius * math.sin(a), radius * (1.0 - math.cos(a))
        out.append([x - px, y - py])
        px, py = x, y
    return out


def kicker(height, angle, gap, landing_drop):
    """A lip that throws the bike nose up over a pit onto a falling landing: without
    a lean in the air the bike comes down on its back wheel and tips over."""
    return ([[4.0, 0.0]] + arc(height, angle) + [[0.5, -height - 2.0], [gap, 0.0]] +
            [[20.0, -landing_drop * 0.75], [20.0, -landing_drop * 0.25], [10.0, 0.0]])


def rise_drop(height=2.0, length=10.0, cut=0.6, drop=4.0, landing=30.0):
    """A rounded rise cut off past its top by a cliff `drop` below the road before it,
    onto a flat landing: over the top at speed the bike leaves turning nose down and,
    left alone, the first bike lands on its front wheel and over; leaning back as it
    goes over the rise lands it on the back wheel. `cut` is how far along the rise's
    length (0.5 is its top) the cliff falls away."""
    steps, px, py, n = [[4.0, 0.0]], 0.0, 0.0, 12
    for i in range(1, n + 1):
        t = cut * i / n
        x, y = length * t, height * math.sin(math.pi * t) ** 2
        steps.append([x - px, y - py])
        px, py = x, y
    return steps + [[0.3, -py - drop], [landing, 0.0]]


def loop_run(radius=4.5, descent=6.0):
    """A descent of `descent` onto a flat run into a loop and out: speed enough for the
    loop comes from the slope. The loop's way in (its lower left quarter) starts open,
    its switch at the top closes it and opens the way out."""
    steps, px, py, n = [], 0.0, 0.0, 22
    for i in range(1, n + 1):
        t = i / n
        x, y = 22.0 * t, -descent * (1.0 - math.cos(math.pi * t)) / 2.0
        steps.append([x - px, y - py])
        px, py = x, y
    run = 18.0 + radius
    steps += [[run + radius + 20.0, 0.0]]

    def extras(x0, y0):
        cx, cy = x0 + 22.0 + run, y0 - descent + radius
        loop = {"id": "loop", "centre": [r(cx), r(cy)], "radius": radius, "thickness": 0.5, "segments": 36,
                "passable": [19, 20, 21, 22, 23, 24, 25], "friction": 1.0,
                "switches": [{"position": [r(cx), r(cy + radius - 0.6)], "size": [1.2, 1.2],
                              "disable": [28, 29, 30, 31, 32, 33, 34], "enable": [19, 20, 21, 22, 23, 24, 25]}]}
        return [], [], [], [loop]

    return steps, extras


def roof_gate(run_in=18.0, descent=0.0, speed=5.0, lead=0.0, pit=0.0, run_up=22.0):
    """A bump under a low rock roof: a bike that comes over the bump fast is thrown
    up into the roof; one that eases off to walking pace rolls under it. run_in is
    the flat road to slow down on before the bump (18 forgives a late brake, 11 does
    not); descent > 0 puts a slope that deep before it, falling over 2.2 units per
    unit of depth, so the brake must come on while still going down."""
    hump, length = 1.0, 5.0
    road = []
    if descent > 0.0:
        road += [[4.0, 0.0], [descent * 1.1, -descent * 0.5], [descent * 1.1, -descent * 0.5]]
    slope_len = sum(p[0] for p in road)
    road += [[run_in, 0.0], [length * 0.3, hump * 0.5], [length * 0.2, hump * 0.5],
             [length * 0.2, -hump * 0.5], [length * 0.3, -hump * 0.5], [run_up, 0.0]]
    if pit > 0.0:
        # A pit run_up past the bump: slow under the roof, the bike must be back up
        # to speed in time to fly it; one that comes short meets the far wall.
        road += [[0.2, -6.0], [pit, 0.0], [0.2, 5.5], [16.0, 0.0]]
    start = slope_len + run_in + length + 1.0

    def extras(x0, y0):
        base = y0 - descent
        roof, top, width = base + 3.8, base + 9.0, 8.0
        a, b = x0 + start, x0 + start + width
        rock = {"points": [[r(a), r(roof)], [r(b), r(roof)], [r(b + 1.5), r(top)], [r(a - 1.5), r(top)]],
                "closed": True, "color": "#7a7066"}
        # lead: the autopilot eases off this far before the piece (the roof is in
        # sight by then), so the fastest bike is slow enough at the top of a descent.
        # Before a pit the limit ends at the bump's far foot: the roof over flat road
        # harms nobody, and the bike needs the road under it to speed up again.
        end = x0 + slope_len + run_in + length + 0.5 if pit > 0.0 else b
        hint = {"from": r(x0 + 2.0 - lead), "to": r(end), "speed": speed}
        return [rock], [hint]

    return road, extras


def drop_brake(depth=4.0, clear=9.0, run_in=18.0, speed=5.0):
    """A cliff onto a short landing under a rock overhang: a bike that goes over the
    edge fast flies on into the rock's face (its bottom 3.8 above the landing, its top
    above the road it left); one braked to walking pace drops onto the landing before
    the rock and rolls under it. clear is the landing before the rock's face: the
    shorter, the slower the edge must be taken. A depth of 4 and a landing of 9 ask
    for the edge at about 7 units per second or less; 12 lets the fastest bike by."""
    road = [[run_in, 0.0], [0.3, -depth], [clear + 14.0, 0.0], [16.0, 0.0]]
    edge = run_in + 0.3

    def extras(x0, y0):
        landing = y0 - depth
        a, b = x0 + edge + clear, x0 + edge + clear + 10.0
        # The rock reaches up out of the view: an overhang, not a floating block.
        low, top = landing + 3.8, y0 + 16.0
        rock = {"points": [[r(a), r(low)], [r(b), r(low)], [r(b + 1.5), r(top)], [r(a - 0.5), r(top)]],
                "closed": True, "color": "#7a7066"}
        # The brake must be on before the edge: the limit ends just past it.
        hint = {"from": r(x0 + 2.0), "to": r(x0 + edge + 0.5), "speed": speed}
        return [rock], [hint]

    return road, extras


def arch_wait(gap=12.0, seconds=1.5, depth=8.0):
    """A pit too wide to jump, with a bridge (an arch) hanging high above it that a
    trigger 10 units before the edge lowers onto the road in `seconds`. A bike that
    rides on comes to the pit before the bridge and falls in; one that waits for it,
    creeping up at walking pace, rides over. The bridge stays down. The run-in is
    long enough for the fastest bike to brake to walking pace before the trigger."""
    run_in, lift, lead = 34.0, 9.0, 10.0
    road = [[run_in, 0.0], [0.2, -depth], [gap, 0.0], [0.2, depth], [16.0, 0.0]]
    edge = run_in + 0.2

    def extras(x0, y0):
        arch = {"position": [r(x0 + edge + gap / 2.0), r(y0 - 0.25 + lift)], "size": [r(gap - 0.1), 0.5],
                "path": [{"time": 0, "offset": [0, 0]}, {"time": seconds, "offset": [0, -lift]}],
                "triggers": [{"position": [r(x0 + edge - lead), r(y0 + 3.0)], "size": [1, 6]}]}
        hint = {"from": r(x0 + 2.0), "to": r(x0 + edge + gap), "speed": 2.0}
        return [], [hint], [arch]

    return road, extras


def piece(name):
    """A piece by name; "roof:RUN_IN", "drop-roof:DEPTH:RUN_IN[:SPEED[:LEAD]]",
    "roof-pit:GAP:RUN_UP", "kicker:HEIGHT:ANGLE:GAP:DROP",
    "drop-brake:DEPTH:CLEAR[:RUN_IN[:SPEED]]", "arch-wait:GAP:SECONDS",
    "rise-drop:HEIGHT:LENGTH:CUT:DROP", "loop:RADIUS:DESCENT" and "flat:LENGTH" take
    numbers."""
    kind, _, args = name.partition(":")
    nums = [float(v) for v in args.split(":")] if args else []
    if kind == "rise-drop":
        return rise_drop(*nums), None
    if kind == "loop":
        return loop_run(*nums)
    if kind == "flat" and nums:
        return [[nums[0], 0.0]], None
    if kind == "drop-brake":
        return drop_brake(*nums)
    if kind == "arch-wait":
        return arch_wait(*nums)
    if kind == "kicker" and len(nums) == 4:
        return kicker(*nums), None
    if kind == "roof" and nums:
        return roof_gate(run_in=nums[0])
    if kind == "roof-pit":
        gap = nums[0] if nums else 4.0
        return roof_gate(pit=gap, run_up=nums[1] if len(nums) > 1 else 10.0)
    if kind == "drop-roof":
        depth = nums[0] if nums else 6.0
        run_in = nums[1] if len(nums) > 1 else 8.0
        speed = nums[2] if len(nums) > 2 else 5.0
        return roof_gate(run_in=run_in, descent=depth, speed=speed, lead=nums[3] if len(nums) > 3 else 0.0)
    if name not in PIECES:
        raise SystemExit(f"no piece {name!r}; pieces: {', '.join(PIECES)}, roof:RUN_IN, drop-roof:DEPTH:RUN_IN, "
                         "roof-pit:GAP:RUN_UP, kicker:HEIGHT:ANGLE:GAP:DROP, drop-brake:DEPTH:CLEAR, "
                         "arch-wait:GAP:SECONDS, rise-drop:HEIGHT:LENGTH:CUT:DROP, loop:RADIUS:DESCENT, flat:LENGTH")
    return PIECES[name]


PIECES = {
    "kicker": (kicker(2.0, 45.0, 12.0, 8.0), None),
    "kicker-high": (kicker(2.5, 55.0, 12.0, 8.0), None),
    "roof": roof_gate(),
    "drop-brake": drop_brake(),
    "arch-wait": arch_wait(),
    "rise-drop": (rise_drop(), None),
    "loop": loop_run(),
}


def load(path):
    with open(path) as f:
        return json.load(f)


def save(path, level):
    with open(path, "w") as f:
        json.dump(level, f, indent=2)
        f.write("\n")
    compact(path)


def compact(path):
    """Points one [x, y] a line, as the level files keep them."""
    import re
    text = open(path).read()
    text = re.sub(r"\[\s*(-?[\d.e+-]+),\s*(-?[\d.e+-]+)\s*\]", r"[\1, \2]", text)
    # The medal line, which scripts/difficulty.py rewrites in place.
    text = re.sub(r'"medals": \{\s*([^{}]*?)\s*\}', lambda m: '"medals": {' + re.sub(r"\s*\n\s*", " ", m.group(1)) + "}", text)
    open(path, "w").write(text)


def r(v):
    return round(v, 3)


def main_road(level):
    grounds = level["props"]["ground"]
    return max(grounds, key=lambda g: len(g["points"]))


def height_at(road, x):
    ox, oy = road.get("position", [0, 0])
    pts = [[ox + p[0], oy + p[1]] for p in road["points"]]
    best = None
    for a, b in zip(pts, pts[1:]):
        if a[0] <= x <= b[0] and b[0] > a[0]:
            y = a[1] + (b[1] - a[1]) * (x - a[0]) / (b[0] - a[0])
            best = y if best is None else max(best, y)
    return best


def shift(level, x0, dx, dy):
    """Moves everything right of x0 by (dx, dy)."""
    def move(p):
        if p[0] > x0:
            p[0] = r(p[0] + dx)
            p[1] = r(p[1] + dy)

    move(level["finish"]["position"])
    for prompt in level.get("prompts", []):
        move(prompt["position"])
    props = level.get("props", {})
    for g in props.get("ground", []):
        if g is main_road(level):
            continue
        pos = g.setdefault("position", [0, 0])
        first = pos[0] + min(p[0] for p in g["points"])
        if first > x0:
            pos[0] = r(pos[0] + dx)
            pos[1] = r(pos[1] + dy)
    for loop in props.get("loops", []):
        centre = loop["centre"][:]
        move(loop["centre"])
        for s in loop.get("switches", []):
            if centre[0] > x0:
                s["position"][0] = r(s["position"][0] + dx)
                s["position"][1] = r(s["position"][1] + dy)
    for key in ("crates", "explosives", "slowZones", "showHide"):
        for item in props.get(key, []):
            move(item["position"])
    for chain in props.get("chains", []):
        if chain["from"][0] > x0:
            move(chain["from"])
            move(chain["to"])
    for arch in props.get("arches", []):
        move(arch["position"])
        for t in arch.get("triggers", []):
            move(t["position"])
    bounds = level.get("camera", {}).get("bounds")
    if bounds:
        bounds["max"][0] = r(bounds["max"][0] + dx)
        if dy < 0:
            bounds["min"][1] = r(bounds["min"][1] + dy)
        else:
            bounds["max"][1] = r(bounds["max"][1] + dy)
    for layer in level.get("background", {}).get("layers", []):
        share = 1.0 - layer.get("parallaxScale", 0.5) * (1.0 + layer.get("parallaxReductionFactor", 0.0))
        ox = layer.get("position", [0, 0])[0]
        for p in layer["outline"]:
            if ox + p[0] > x0 * share:
                p[0] = r(p[0] + dx * share)
                p[1] = r(p[1] + dy * share)


def insert(level, x0, name):
    steps, extras = piece(name)
    road = main_road(level)
    ox, oy = road.get("position", [0, 0])
    y0 = height_at(road, x0)
    if y0 is None:
        raise SystemExit(f"no road at x = {x0}")
    dx = sum(p[0] for p in steps)
    dy = sum(p[1] for p in steps)
    pts = road["points"]
    before = [p for p in pts if ox + p[0] < x0 - 1e-6]
    after = [p for p in pts if ox + p[0] > x0 + 1e-6]
    new = [[r(x0 - ox), r(y0 - oy)]]
    x, y = x0, y0
    for step in steps:
        x, y = x + step[0], y + step[1]
        new.append([r(x - ox), r(y - oy)])
    shift(level, x0, dx, dy)
    for hint in level.get("autopilot", {}).get("speedLimits", []):
        if hint["from"] > x0:
            hint["from"] = r(hint["from"] + dx)
            hint["to"] = r(hint["to"] + dx)
    moved = [[r(p[0] + dx), r(p[1] + dy)] for p in after]
    road["points"] = before + new + moved
    if extras:
        grounds, hints, *more = extras(x0, y0)
        level["props"]["ground"] += grounds
        if more and more[0]:
            level["props"].setdefault("arches", []).extend(more[0])
        if len(more) > 1 and more[1]:
            level["props"].setdefault("loops", []).extend(more[1])
        level.setdefault("autopilot", {}).setdefault("speedLimits", []).extend(hints)
        level["autopilot"]["speedLimits"].sort(key=lambda h: h["from"])
    return dx, dy


def runout(level, length):
    road = main_road(level)
    ox, oy = road.get("position", [0, 0])
    fx, fy = level["finish"]["position"]
    pts = road["points"]
    # The road past the flag: flat at the flag's height, then the end wall.
    keep = [p for p in pts if ox + p[0] <= fx + 0.5]
    end = fx + length
    wall_top = max(p[1] for p in pts[-2:])
    keep += [[r(end - ox), r(fy - oy)], [r(end + 0.05 - ox), r(max(wall_top, fy + 12.0) - oy)]]
    road["points"] = keep
    for layer in level.get("background", {}).get("layers", []):
        share = 1.0 - layer.get("parallaxScale", 0.5) * (1.0 + layer.get("parallaxReductionFactor", 0.0))
        ox2 = layer.get("position", [0, 0])[0]
        far = max(ox2 + p[0] for p in layer["outline"])
        need = end * share + 60.0
        if far < need:
            for p in layer["outline"]:
                if ox2 + p[0] >= far - 1e-6:
                    p[0] = r(need - ox2)


def prop_xs(level):
    """World x of everything on the road but the road: where a cut must not go."""
    props = level.get("props", {})
    road = main_road(level)
    xs = []
    for key in ("crates", "explosives", "slowZones", "showHide"):
        xs += [i["position"][0] for i in props.get(key, [])]
    for loop in props.get("loops", []):
        xs += [loop["centre"][0] - loop["radius"] - 2, loop["centre"][0] + loop["radius"] + 2]
        xs += [s["position"][0] for s in loop.get("switches", [])]
    for c in props.get("chains", []):
        xs += [c["from"][0], c["to"][0]]
    for a in props.get("arches", []):
        xs += [a["position"][0]] + [t["position"][0] for t in a.get("triggers", [])]
    for g in props.get("ground", []):
        if g is not road:
            gx = g.get("position", [0, 0])[0]
            xs += [gx + p[0] for p in g["points"]]
    for h in level.get("autopilot", {}).get("speedLimits", []):
        xs += [h["from"], h["to"]]
    xs += [level["start"]["position"][0], level["finish"]["position"][0]]
    return sorted(xs)


def slope_at(road, x):
    """Rise over run of the main road just left and right of x (signed)."""
    return [(height_at(road, x + d) - height_at(road, x)) / d for d in (-0.3, 0.3)]


def cut(level, x0, x1, drop=False):
    """Takes the main road between x0 and x1 out and closes the gap: everything right
    of x1 moves left by x1 - x0 and by the change of height, so the road meets. Both
    ends must lie on gentle road. With drop, props lying wholly inside go too (a loop,
    chain, arch or rock reaching over an end is refused)."""
    if x1 <= x0:
        raise SystemExit("cut: X1 must be right of X0")
    road = main_road(level)
    ox, oy = road.get("position", [0, 0])
    y0, y1 = height_at(road, x0), height_at(road, x1)
    if y0 is None or y1 is None:
        raise SystemExit("cut: no road at one end")
    # The road must meet itself smoothly: each end inside a gentle straight stretch,
    # the two as steep as each other.
    s0, s1 = slope_at(road, x0), slope_at(road, x1)
    if max(s0 + s1) > 0.35 or abs(s0[0] - s0[1]) + abs(s1[0] - s1[1]) > 0.01 or abs(s0[0] - s1[0]) > 0.05:
        raise SystemExit(f"cut: the road at {x0} and {x1} does not meet smoothly")
    props = level.get("props", {})
    inside = lambda x: x0 - 1.0 <= x <= x1 + 1.0
    if drop:
        for key in ("crates", "explosives", "slowZones", "showHide"):
            props[key] = [i for i in props.get(key, []) if not inside(i["position"][0])]
        hints = level.get("autopilot", {}).get("speedLimits", [])
        hints[:] = [h for h in hints if not (inside(h["from"]) and inside(h["to"]))]
        props["ground"] = [g for g in props["ground"] if g is road or
                           not all(inside(g.get("position", [0, 0])[0] + p[0]) for p in g["points"])]
        props["loops"] = [lp for lp in props.get("loops", []) if not
                          (inside(lp["centre"][0] - lp["radius"] - 2) and inside(lp["centre"][0] + lp["radius"] + 2))]
        if not props["loops"]:
            props.pop("loops")
        level["prompts"] = [pr for pr in level.get("prompts", []) if not inside(pr["position"][0])]
    left = [x for x in prop_xs(level) if inside(x)]
    if left:
        raise SystemExit(f"cut: props or hints at x {left} lie in {x0} .. {x1}")
    dx, dy = -(x1 - x0), y0 - y1
    for layer in level.get("background", {}).get("layers", []):
        # The stretch of each parallax outline that the cut covers goes; shift()
        # below moves what lies right of it.
        share = 1.0 - layer.get("parallaxScale", 0.5) * (1.0 + layer.get("parallaxReductionFactor", 0.0))
        lx = layer.get("position", [0, 0])[0]
        layer["outline"] = [p for p in layer["outline"] if not (x0 * share < lx + p[0] <= x1 * share)]
    pts = road["points"]
    before = [p for p in pts if ox + p[0] < x0 - 1e-6]
    after = [p for p in pts if ox + p[0] > x1 + 1e-6]
    shift(level, x1, dx, dy)
    for hint in level.get("autopilot", {}).get("speedLimits", []):
        if hint["from"] > x1:
            hint["from"] = r(hint["from"] + dx)
            hint["to"] = r(hint["to"] + dx)
    road["points"] = before + [[r(x0 - ox), r(y0 - oy)]] + [[r(p[0] + dx), r(p[1] + dy)] for p in after]
    return dx, dy


def gaps(level, length):
    xs = prop_xs(level)
    return [(round(a + 2, 2), round(b - 2, 2)) for a, b in zip(xs, xs[1:]) if b - a - 4 >= length]


def spots(level):
    road = main_road(level)
    ox, oy = road.get("position", [0, 0])
    pts = [[ox + p[0], oy + p[1]] for p in road["points"]]
    taken = []
    props = level.get("props", {})
    for key in ("crates", "explosives", "slowZones", "showHide"):
        taken += [i["position"][0] for i in props.get(key, [])]
    for loop in props.get("loops", []):
        taken += [loop["centre"][0] - loop["radius"] - 20, loop["centre"][0] + loop["radius"]]
    for c in props.get("chains", []):
        taken += [c["from"][0] - 10, c["to"][0]]
    for a in props.get("arches", []):
        taken += [a["position"][0]] + [t["position"][0] for t in a["triggers"]]
    for g in props.get("ground", []):
        if g is not road:
            gx = g.get("position", [0, 0])[0]
            taken += [gx + p[0] for p in g["points"]]
    fx = level["finish"]["position"][0]
    out = []
    def gentle(i):  # no wall or pit edge next to the stretch
        if i < 0 or i + 1 >= len(pts):
            return False
        return abs(pts[i + 1][1] - pts[i][1]) < abs(pts[i + 1][0] - pts[i][0])

    for i, (a, b) in enumerate(zip(pts, pts[1:])):
        if not (gentle(i - 1) and gentle(i + 1)):
            continue
        # A jump ahead needs the speed that a piece may take away.
        ahead = [j for j in range(i, len(pts) - 1) if pts[j][0] < b[0] + 50.0]
        if not all(gentle(j) for j in ahead):
            continue
        if b[0] - a[0] >= 6 and abs(b[1] - a[1]) < 0.05 and a[0] > 30 and b[0] < fx - 30:
            x = b[0] - 1.0
            if all(abs(t - x) > 12 for t in taken):
                out.append(round(x, 2))
    return out


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    cmd, path = argv[1], argv[2]
    level = load(path)
    if cmd == "insert":
        dx, dy = insert(level, float(argv[3]), argv[4])
        save(path, level)
        print(f"{path}: {argv[4]} at x {argv[3]}: everything right of it moved by ({dx:.2f}, {dy:.2f})")
    elif cmd == "runout":
        runout(level, float(argv[3]))
        save(path, level)
    elif cmd == "cut":
        dx, dy = cut(level, float(argv[3]), float(argv[4]), drop="--drop" in argv[5:])
        save(path, level)
        print(f"{path}: cut {argv[3]} .. {argv[4]}: everything right of it moved by ({dx:.2f}, {dy:.2f})")
    elif cmd == "gaps":
        for a, b in gaps(level, float(argv[3]) if len(argv) > 3 else 40.0):
            print(f"{a} .. {b} ({b - a:.1f})")
    elif cmd == "spots":
        print(" ".join(str(s) for s in spots(level)))
    else:
        print(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
