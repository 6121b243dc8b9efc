# net_file.py: checks and variants of a network result file (count, 25-byte names, x y,
# (2n)² covariance in m², end mark), with the standard library only.
#   net_file.py table FILE.bin TABLE.csv X Y MX MY
#       the file holds the points of the table (columns X, Y in m, MX, MY in mm as printed:
#       4 and 2 decimals; empty MX, MY for a known point, zero variance in the file)
#   net_file.py spoil FILE.bin
#       writes asym.bin (covariance not symmetric), indef.bin (not positive semidefinite),
#       twice.bin (a name twice in another letter case), frame.bin (every point 600 km
#       away) and renamed.bin (the unknown points renamed) into the work folder
import csv
import math
import struct
import sys


def read(path):
    b = open(path, "rb").read()
    n = struct.unpack_from("<i", b, 0)[0]
    names = [b[4 + 25 * i + 1:4 + 25 * i + 1 + b[4 + 25 * i]].decode("utf-8") for i in range(n)]
    at = 4 + 25 * n
    xy = list(struct.unpack_from("<%dd" % (2 * n), b, at))
    at += 16 * n
    c = list(struct.unpack_from("<%dd" % (4 * n * n), b, at))
    return n, names, xy, c


def write(path, n, names, xy, c):
    out = struct.pack("<i", n)
    for name in names:
        raw = name.encode("utf-8")
        out += bytes([len(raw)]) + raw + bytes(24 - len(raw))
    out += struct.pack("<%dd" % (2 * n), *xy) + struct.pack("<%dd" % (4 * n * n), *c)
    open(path, "wb").write(out + struct.pack("<i", 0))


def table(path, csv_path, cx, cy, cmx, cmy):
    n, names, xy, c = read(path)
    rows = list(csv.DictReader(open(csv_path, encoding="utf-8")))
    bad = []
    if len(rows) != n:
        bad.append(f"{n} points in the file, {len(rows)} in the table")
    for row in rows:
        if row["name"] not in names:
            bad.append(f"{row['name']} not in the file")
            continue
        i = names.index(row["name"])
        vx, vy = c[(2 * i) * 2 * n + 2 * i], c[(2 * i + 1) * 2 * n + 2 * i + 1]
        if abs(xy[2 * i] - float(row[cx])) > 6e-5 or abs(xy[2 * i + 1] - float(row[cy])) > 6e-5:
            bad.append(f"{row['name']}: coordinates {xy[2 * i]}, {xy[2 * i + 1]}")
        if row[cmx] == "":
            if vx != 0.0 or vy != 0.0:
                bad.append(f"{row['name']}: known point with variances {vx}, {vy}")
        elif (abs(math.sqrt(vx) * 1000 - float(row[cmx])) > 0.006 or
              abs(math.sqrt(vy) * 1000 - float(row[cmy])) > 0.006):
            bad.append(f"{row['name']}: standard errors {math.sqrt(vx) * 1000}, "
                       f"{math.sqrt(vy) * 1000} mm against {row[cmx]}, {row[cmy]}")
    for i in range(2 * n):
        for j in range(i):
            if c[i * 2 * n + j] != c[j * 2 * n + i]:
                bad.append(f"covariance not symmetric at {i}, {j}")
    if bad:
        print("\n".join(bad))
        sys.exit(1)


def spoil(path):
    n, names, xy, c = read(path)
    m = 2 * n
    a = list(c)
    a[4 * m + 5] += 1e-8
    write("asym.bin", n, names, xy, a)
    d = list(c)
    # An unknown point's x and y correlated beyond one: a negative eigenvalue.
    i = next(k for k in range(n) if c[2 * k * m + 2 * k] > 0)
    r = 3.0 * math.sqrt(c[2 * i * m + 2 * i] * c[(2 * i + 1) * m + 2 * i + 1])
    d[2 * i * m + 2 * i + 1] = d[(2 * i + 1) * m + 2 * i] = r
    write("indef.bin", n, names, xy, d)
    t = list(names)
    t[-1] = t[0].lower() if t[0].lower() != t[0] else t[0].upper()
    write("twice.bin", n, t, xy, c)
    f = [v - 600000.0 if k % 2 else v for k, v in enumerate(xy)]
    write("frame.bin", n, names, f, c)
    u = [("Q" + nm if c[2 * k * m + 2 * k] > 0 else nm) for k, nm in enumerate(names)]
    write("renamed.bin", n, u, xy, c)


if sys.argv[1] == "table":
    table(*sys.argv[2:8])
elif sys.argv[1] == "spoil":
    spoil(sys.argv[2])
else:
    sys.exit("unknown command " + sys.argv[1])
