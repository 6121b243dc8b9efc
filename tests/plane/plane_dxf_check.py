"""Reads the plane network drawing's DXF file with ezdxf and prints what a test compares:
  L<TAB>layer name                      per layer
  E<TAB>DXF type<TAB>layer<TAB>count    per entity type and layer
  T<TAB>layer<TAB>text                  per TEXT entity
usage: plane_dxf_check.py FILE.dxf OUT.txt
exit 77 when ezdxf is missing."""
import sys
from collections import Counter

try:
    import ezdxf
except ImportError:
    sys.exit(77)

doc = ezdxf.readfile(sys.argv[1])
msp = doc.modelspace()
out = ["L\t" + layer.dxf.name for layer in doc.layers]
count = Counter((e.dxftype(), e.dxf.layer) for e in msp)
out += ["E\t%s\t%s\t%d" % (t, l, n) for (t, l), n in sorted(count.items())]
out += ["T\t%s\t%s" % (e.dxf.layer, e.dxf.text) for e in msp if e.dxftype() == "TEXT"]
with open(sys.argv[2], "w", encoding="utf-8") as f:
    f.write("\n".join(out) + "\n")
