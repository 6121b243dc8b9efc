"""Over- and under-break areas of a measured line against a design line, by Shapely.

Input file: lines "M,H,S" (the measured line, in order, its ends on the design line), "D,H,S"
(the design line, arcs already densified) and optionally "I,H,S" (points that close the design
region after the design line; without them the chord closes it), H up and S right. The
measured and design lines are noded and polygonized; every face inside the design region is
under-break, every other face over-break (negative).

usage: area_oracle.py FILE     prints "over under"; exit 77 when Shapely is missing."""
import sys

try:
    from shapely.geometry import LineString, Polygon
    from shapely.ops import polygonize, unary_union
except ImportError:
    sys.exit(77)


def main():
    m, d, i = [], [], []
    with open(sys.argv[1], encoding="utf-8") as f:
        for line in f:
            kind, h, s = line.strip().split(",")
            {"M": m, "D": d, "I": i}[kind].append((float(s), float(h)))
    design = Polygon(d + i)
    over = under = 0.0
    for face in polygonize(unary_union([LineString(m), LineString(d)])):
        if design.contains(face.representative_point()):
            under += face.area
        else:
            over -= face.area
    print("%.9f %.9f" % (over, under))


main()
