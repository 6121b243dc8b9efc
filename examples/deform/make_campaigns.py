# make_campaigns.py: writes the two simulated campaigns of the example, campaign2015.in2 and
# campaign2019.in2 (plane network texts). Eight points about 400 m apart, K1 and K2 known;
# directions (1") and distances (√(1 mm² + (1 ppm·s)²)) to every point closer than 1300 m, with
# reproducible pseudo-random errors. Between the campaigns P3 moved 12 mm north and 9 mm west.
import math
import random

TRUE = {
    "K1": (3378000.000, 502000.000), "K2": (3378900.000, 502700.000),
    "P1": (3378400.000, 502100.000), "P2": (3378050.000, 502450.000),
    "P3": (3378500.000, 502550.000), "P4": (3378300.000, 502900.000),
    "P5": (3378800.000, 502250.000), "P6": (3378650.000, 502950.000),
}


def dms(deg):
    s = round(deg * 3600.0, 1)
    d = int(s // 3600)
    s -= d * 3600
    m = int(s // 60)
    s -= m * 60
    return f"{d}.{m:02d}{int(s):02d}{int(round((s - int(s)) * 10)) % 10}"


def campaign(path, points, seed):
    rnd = random.Random(seed)
    lines = ["1.0,1,1"]
    for k in ("K1", "K2"):
        lines.append(f"{k},{points[k][0]:.3f},{points[k][1]:.3f}")
    for st, (xs, ys) in points.items():
        targets = [t for t in points if t != st and
                   math.dist(points[t], (xs, ys)) < 1300.0]
        az = {t: math.degrees(math.atan2(points[t][1] - ys, points[t][0] - xs)) % 360.0
              for t in targets}
        lines.append(st)
        first = az[targets[0]]
        for t in targets:
            r = (az[t] - first + rnd.gauss(0.0, 1.0) / 3600.0) % 360.0
            lines.append(f"{t},L,{dms(r)}")
        for t in targets:
            s = math.dist(points[t], (xs, ys))
            s += rnd.gauss(0.0, math.hypot(0.001, 1e-6 * s))
            lines.append(f"{t},S,{s:.4f}")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


campaign("campaign2015.in2", TRUE, 2015)
moved = dict(TRUE)
moved["P3"] = (TRUE["P3"][0] + 0.012, TRUE["P3"][1] - 0.009)
campaign("campaign2019.in2", moved, 2019)
