"""Writes horseshoe.txt: measured sections of the horseshoe design around the two-curve road,
points on the design line moved outwards (over-break) or inwards (under-break) by a fixed
wave, placed with `kvtc road point` and `kvtc road profile`. The section at DK5+750 is
written anticlockwise (right wall first), as a total station run the other way gives it.

usage: python3 make_sections.py KVTC"""
import math
import subprocess
import sys

KVTC = sys.argv[1]
ROAD = "../road/two_curves_profile.rd"


def design_points():
    """(S, H, outward unit normal) along the design, left wall foot to right wall foot."""
    pts = []
    for h in (0.3, 1.0, 1.7):
        pts.append((-5.5, h, (-1.0, 0.0)))
    for k in range(0, 19):
        az = math.radians(270 + 10 * k)
        n = (math.sin(az), math.cos(az))
        pts.append((5.5 * n[0], 2 + 5.5 * n[1], n))
    for h in (1.7, 1.0, 0.3):
        pts.append((5.5, h, (1.0, 0.0)))
    return pts


def run(args, stdin=""):
    return subprocess.run([KVTC] + args, input=stdin, capture_output=True, text=True,
                          check=True).stdout.splitlines()


lines = []
for i, chainage in enumerate(["DK5+650", "DK5+700", "DK5+750", "DK5+800"]):
    height = float(run(["road", "profile", "--table", ROAD, chainage])[1].split(",")[1])
    pts = design_points()
    moved = []
    for k, (s, h, n) in enumerate(pts):
        d = 0.12 * math.sin(0.9 * k + i) - 0.03  # outwards positive
        moved.append((s + d * n[0], h + d * n[1]))
    queries = "".join("%s,%.4f\n" % (chainage, s) for s, _ in moved)
    xy = run(["road", "point", "--table", ROAD, "-"], queries)[1:]
    rows = []
    for (s, h), line in zip(moved, xy):
        x, y = line.split(",")[:2]
        rows.append((x, y, "%.4f" % (height + h)))
    if chainage == "DK5+750":
        rows.reverse()
    x0, y0 = xy[len(xy) // 2].split(",")[:2]
    lines.append("0,%s,%s,%.4f,CHA-%s" % (x0, y0, height + 1.5, chainage))
    for k, (x, y, hh) in enumerate(rows, 1):
        lines.append("%d,%s,%s,%s" % (k, x, y, hh))
with open("horseshoe.txt", "w", encoding="utf-8") as f:
    f.write("\n".join(lines) + "\n")
