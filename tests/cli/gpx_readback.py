# gpx_readback.py FILE.gpx POINTS LON0 ELLPS...: FILE.gpx is well-formed XML (xmllint --noout),
# gpsbabel reads every waypoint of it, and the waypoints are the points of POINTS (lines
# "name,x,y", names %-escaped as csv_readback.py takes them) in order, with latitudes and
# longitudes within 6e-7 degrees of PROJ's invproj for a transverse Mercator of scale 1 on the
# central meridian LON0 (degrees) with 500 km false easting and the ellipsoid options ELLPS
# ("+ellps=GRS80"). Exit 77 when xmllint, gpsbabel or invproj is missing.
import csv
import io
import shutil
import subprocess
import sys
from urllib.parse import unquote

gpx, points, lon0, ellps = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
for tool in ("xmllint", "gpsbabel", "invproj"):
    if shutil.which(tool) is None:
        print(f"{tool} is not installed")
        sys.exit(77)
r = subprocess.run(["xmllint", "--noout", gpx], capture_output=True, text=True)
if r.returncode != 0:
    print(f"xmllint: {r.stderr}")
    sys.exit(1)
r = subprocess.run(["gpsbabel", "-i", "gpx", "-f", gpx, "-o", "unicsv", "-F", "-"],
                   capture_output=True, text=True)
if r.returncode != 0:
    print(f"gpsbabel: {r.stderr}")
    sys.exit(1)
rows = list(csv.DictReader(io.StringIO(r.stdout)))
expected = []
with open(points, encoding="utf-8") as f:
    for line in f:
        if line.strip():
            name, x, y = line.rstrip("\n").split(",")[:3]
            expected.append((unquote(name), float(x), float(y)))
if len(rows) != len(expected):
    print(f"gpsbabel read {len(rows)} waypoints, expected {len(expected)}")
    sys.exit(1)
inp = "".join(f"{y} {x}\n" for _, x, y in expected)
r = subprocess.run(["invproj", "-f", "%.10f", "+proj=tmerc", f"+lon_0={lon0}", "+k=1",
                    "+x_0=500000", *ellps], input=inp, capture_output=True, text=True)
ref = [tuple(float(v) for v in l.split()) for l in r.stdout.splitlines() if l.strip()]
for (name, _, _), row, (lon, lat) in zip(expected, rows, ref):
    if row["Name"] != name:
        print(f"name {row['Name']!r}, expected {name!r}")
        sys.exit(1)
    if abs(float(row["Latitude"]) - lat) > 6e-7 or abs(float(row["Longitude"]) - lon) > 6e-7:
        print(f"{name}: {row['Latitude']},{row['Longitude']} against invproj {lat},{lon}")
        sys.exit(1)
