"""Reads a tunnel section drawing with ezdxf and checks it against an expectation file written
by the test, one expectation a line:

  layers,NAME,...        the drawing has these layers
  count,LAYER,TYPE,N     N entities of the DXF type on the layer
  text,LAYER,TEXT        a TEXT entity with exactly this text on the layer
  arcmid,X,Y             an ARC on layer 设计线 whose middle (counter-clockwise from its start
                         angle to its end angle, as DXF arcs run) lies within 1 mm of (X, Y)
  polyline,N,X,Y         a POLYLINE on layer 实测线 of N vertices whose first vertex is (X, Y)

usage: dxf_readback.py FILE.dxf EXPECTATIONS
exit 0 when all hold, 1 otherwise, 77 when ezdxf is missing."""
import math
import sys

try:
    import ezdxf
except ImportError:
    sys.exit(77)


def main():
    doc = ezdxf.readfile(sys.argv[1])
    msp = doc.modelspace()
    problems = []
    layers = {layer.dxf.name for layer in doc.layers}
    with open(sys.argv[2], encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split(",")
            kind = parts[0]
            if kind == "layers":
                for name in parts[1:]:
                    if name not in layers:
                        problems.append("no layer " + name)
            elif kind == "count":
                layer, typ, n = parts[1], parts[2], int(parts[3])
                got = sum(1 for e in msp if e.dxftype() == typ and e.dxf.layer == layer)
                if got != n:
                    problems.append("%s on %s: %d, expected %d" % (typ, layer, got, n))
            elif kind == "text":
                layer, text = parts[1], ",".join(parts[2:])
                if not any(e.dxftype() == "TEXT" and e.dxf.layer == layer and e.dxf.text == text
                           for e in msp):
                    problems.append("no text %s on %s" % (text, layer))
            elif kind == "arcmid":
                x, y = float(parts[1]), float(parts[2])
                found = False
                for a in msp:
                    if a.dxftype() != "ARC" or a.dxf.layer != "设计线":
                        continue
                    sweep = (a.dxf.end_angle - a.dxf.start_angle) % 360.0
                    mid = math.radians(a.dxf.start_angle + sweep / 2)
                    c = a.dxf.center
                    px, py = c.x + a.dxf.radius * math.cos(mid), c.y + a.dxf.radius * math.sin(mid)
                    if math.hypot(px - x, py - y) < 1e-3:
                        found = True
                if not found:
                    problems.append("no arc through (%s, %s) at its middle" % (x, y))
            elif kind == "polyline":
                n, x, y = int(parts[1]), float(parts[2]), float(parts[3])
                found = False
                for p in msp:
                    if p.dxftype() != "POLYLINE" or p.dxf.layer != "实测线":
                        continue
                    v = [tuple(vx.dxf.location)[:2] for vx in p.vertices]
                    if len(v) == n and math.hypot(v[0][0] - x, v[0][1] - y) < 1e-3:
                        found = True
                if not found:
                    problems.append("no measured polyline of %d vertices from (%s, %s)" % (n, x, y))
    if problems:
        print("\n".join(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
