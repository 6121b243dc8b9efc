"""Reads a LandXML 1.2 alignment written by the road module with Python's own XML reader and
checks it on its own terms: the root, units and element order the LandXML 1.2 schema asks for,
every line, arc and clothoid spiral against its own points (a spiral by numerical integration
of its curvature), the elements joined end to start, and the station equations and profile.

usage: landxml_readback.py FILE.xml ELEMENTS EQUATIONS PVIS
exit 0 when everything holds, 1 with the reasons otherwise."""
import math
import sys
import xml.etree.ElementTree as ET

NS = "{http://www.landxml.org/schema/LandXML-1.2}"
problems = []


def check(ok, what):
    if not ok:
        problems.append(what)


def pt(el, name):
    n, e = (float(v) for v in el.find(NS + name).text.split())
    return n, e


def azimuth(a, b):
    return math.atan2(b[1] - a[1], b[0] - a[0])


def near(a, b, tol):
    return math.hypot(a[0] - b[0], a[1] - b[1]) <= tol


def spiral_end(start, b0, k, length, r1, r2, steps=4000):
    """Integrates a clothoid whose curvature runs linearly from 1/r1 to 1/r2 (Simpson)."""
    c1 = 0.0 if r1 == math.inf else 1.0 / r1
    c2 = 0.0 if r2 == math.inf else 1.0 / r2

    def heading(s):
        return b0 + k * (c1 * s + (c2 - c1) * s * s / (2 * length))

    h = length / steps
    n = e = 0.0
    for i in range(steps + 1):
        w = 1 if i in (0, steps) else (4 if i % 2 else 2)
        t = heading(i * h)
        n += w * math.cos(t)
        e += w * math.sin(t)
    return (start[0] + n * h / 3, start[1] + e * h / 3), heading(length)


def radius(v):
    return math.inf if v in ("INF", "inf") else float(v)


def main():
    path, n_elements, n_equations, n_pvis = sys.argv[1], *map(int, sys.argv[2:5])
    root = ET.parse(path).getroot()
    check(root.tag == NS + "LandXML", "root element " + root.tag)
    for a in ("date", "time", "version"):
        check(a in root.attrib, "root without " + a)
    check(root.get("version") == "1.2", "version " + str(root.get("version")))
    metric = root.find(NS + "Units/" + NS + "Metric")
    check(metric is not None and metric.get("linearUnit") == "meter", "units not metres")
    aligns = root.findall(NS + "Alignments/" + NS + "Alignment")
    check(len(aligns) == 1, "alignments: %d" % len(aligns))
    al = aligns[0]
    for a in ("name", "length", "staStart"):
        check(a in al.attrib, "Alignment without " + a)
    kids = [c.tag[len(NS):] for c in al]
    check(kids and kids[0] == "CoordGeom", "CoordGeom is not the first child: %s" % kids)
    allowed = {"AlignPIs", "Cant", "CrossSects", "Profile", "StaEquation", "Superelevation",
               "Feature"}
    check(all(k in allowed for k in kids[1:]), "children after CoordGeom: %s" % kids)

    elements = list(al.find(NS + "CoordGeom"))
    check(len(elements) == n_elements, "elements: %d, expected %d" % (len(elements), n_elements))
    total = 0.0
    sta = float(al.get("staStart"))
    prev_end = None
    for i, el in enumerate(elements):
        kind = el.tag[len(NS):]
        start, end = pt(el, "Start"), pt(el, "End")
        length = float(el.get("length"))
        total += length
        check(abs(float(el.get("staStart")) - sta) < 1e-6, "element %d staStart" % i)
        sta += length
        if prev_end is not None:
            check(near(prev_end, start, 1e-6), "element %d does not start at the end before" % i)
        prev_end = end
        if kind == "Line":
            check(abs(math.dist(start, end) - length) < 1e-6, "line %d length" % i)
        elif kind == "Curve":
            c = pt(el, "Center")
            r = float(el.get("radius"))
            check(abs(math.dist(c, start) - r) < 1e-6 and abs(math.dist(c, end) - r) < 1e-6,
                  "arc %d: points not on its circle" % i)
            k = 1 if el.get("rot") == "cw" else -1
            swept = (k * (azimuth(c, end) - azimuth(c, start))) % (2 * math.pi)
            check(abs(swept * r - length) < 1e-6, "arc %d: length %.9f, swept %.9f" %
                  (i, length, swept * r))
            check(abs(math.degrees(swept) - float(el.get("delta"))) < 1e-7, "arc %d delta" % i)
        elif kind == "Spiral":
            check(el.get("spiType") == "clothoid", "spiral %d type" % i)
            k = 1 if el.get("rot") == "cw" else -1
            b0 = azimuth(start, pt(el, "PI"))
            got, b1 = spiral_end(start, b0, k, length, radius(el.get("radiusStart")),
                                 radius(el.get("radiusEnd")))
            check(near(got, end, 1e-5), "spiral %d ends at %s, file %s" % (i, got, end))
            check(abs(azimuth(pt(el, "PI"), end) - b1) < 1e-8 or
                  abs(abs(azimuth(pt(el, "PI"), end) - b1) - 2 * math.pi) < 1e-8,
                  "spiral %d: PI not on the end tangent" % i)
        else:
            check(False, "element %d of kind %s" % (i, kind))
    check(abs(total - float(al.get("length"))) < 1e-6, "alignment length")
    eqs = al.findall(NS + "StaEquation")
    check(len(eqs) == n_equations, "equations: %d" % len(eqs))
    for q in eqs:
        for a in ("staAhead", "staInternal"):
            float(q.get(a))
    pa = al.find(NS + "Profile/" + NS + "ProfAlign")
    pvis = [] if pa is None else list(pa)
    check(len(pvis) == n_pvis, "profile points: %d" % len(pvis))
    for v in pvis:
        check(v.tag[len(NS):] in ("PVI", "CircCurve"), "profile element " + v.tag)
        if v.tag == NS + "CircCurve":
            check(float(v.get("radius")) > 0 and float(v.get("length")) > 0, "vertical curve")
    if problems:
        print("\n".join(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
