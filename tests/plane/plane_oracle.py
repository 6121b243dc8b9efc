#!/usr/bin/env python3
"""Independent oracle for the plane adjustment tests (numpy, test only).

Reads a description of a plane network on standard input and answers on standard output.

Input lines (fields separated by blanks; angles in radians, lengths in metres, errors in
seconds and millimetres):
  MA ma                      a-priori unit-weight error (seconds)
  K k                        factor of the distance weights
  P name x y known           start coordinates; known 1 for a fixed point
  L station target reading sigma set
  S station target distance sigma      (sigma 0: a fixed distance, a condition)
  A station target azimuth sigma       (sigma 0: a fixed azimuth, a condition)
  PAIR a b                   a line whose distance and azimuth errors are wanted
  HELMERT file               B, P, V and C rows written by the test (see helmert())

Gauss-Newton with Lagrange multipliers for the conditions; the Jacobian by central
differences of the non-linear observation functions (unknowns in millimetres and seconds).

Output lines:
  X name x y
  SIGMA pvv f sigma0
  ELL name E F            from eigh of sigma0²·(2×2 block of Q)
  DA a b ms_mm ma_sec     from J·Q·Jᵀ
  HEL sL sS               Helmert variance components
"""
import math
import sys

import numpy as np

RHO = 206264.80624709635515


def wrap(a):
    return math.atan2(math.sin(a), math.cos(a))


def azimuth(p, q):
    a = math.atan2(q[1] - p[1], q[0] - p[0])
    return a + 2 * math.pi if a < 0 else a


def main():
    ma = 1.0
    k = 1.0
    pts = {}
    order = []
    known = set()
    dirs, dists, azs, pairs = [], [], [], []
    helmert_file = None
    for line in sys.stdin:
        f = line.split()
        if not f:
            continue
        if f[0] == "MA":
            ma = float(f[1])
        elif f[0] == "K":
            k = float(f[1])
        elif f[0] == "P":
            pts[f[1]] = [float(f[2]), float(f[3])]
            order.append(f[1])
            if f[4] == "1":
                known.add(f[1])
        elif f[0] == "L":
            dirs.append((f[1], f[2], float(f[3]), float(f[4]), int(f[5])))
        elif f[0] == "S":
            dists.append((f[1], f[2], float(f[3]), float(f[4])))
        elif f[0] == "A":
            azs.append((f[1], f[2], float(f[3]), float(f[4])))
        elif f[0] == "PAIR":
            pairs.append((f[1], f[2]))
        elif f[0] == "HELMERT":
            helmert_file = f[1]

    if helmert_file:
        helmert(helmert_file)
        return

    unknown = [n for n in order if n not in known]
    sets = sorted({d[4] for d in dirs})
    col = {}
    for i, n in enumerate(unknown):
        col[n] = 2 * i
    ocol = {s: 2 * len(unknown) + j for j, s in enumerate(sets)}
    t = 2 * len(unknown) + len(sets)
    # orientation of each set (radians): from its first direction at the start coordinates
    orient = {}
    for st, tg, r, s, sid in dirs:
        if sid not in orient:
            orient[sid] = azimuth(pts[st], pts[tg]) - r

    def coords(x):
        c = {n: list(pts[n]) for n in order}
        for n in unknown:
            c[n][0] += x[col[n]] / 1000.0
            c[n][1] += x[col[n] + 1] / 1000.0
        return c

    # observation functions: value in seconds (angles) or mm (distances)
    def obs_values(x):
        c = coords(x)
        out = []
        for st, tg, r, s, sid in dirs:
            o = orient[sid] + x[ocol[sid]] / RHO
            out.append(wrap(azimuth(c[st], c[tg]) - o - r) * RHO)
        for st, tg, d, s in dists:
            if s > 0:
                out.append((math.dist(c[st], c[tg]) - d) * 1000.0)
        for st, tg, a, s in azs:
            if s > 0:
                out.append(wrap(azimuth(c[st], c[tg]) - a) * RHO)
        return np.array(out)

    def cond_values(x):
        c = coords(x)
        out = []
        for st, tg, a, s in azs:
            if s == 0:
                out.append(wrap(azimuth(c[st], c[tg]) - a) * RHO)
        for st, tg, d, s in dists:
            if s == 0:
                out.append((math.dist(c[st], c[tg]) - d) * 1000.0)
        return np.array(out)

    def jac(fun, x, h=1e-3):
        f0 = fun(x)
        J = np.zeros((len(f0), len(x)))
        for j in range(len(x)):
            e = np.zeros(len(x))
            e[j] = h
            J[:, j] = (fun(x + e) - fun(x - e)) / (2 * h)
        return J

    p = []
    for st, tg, r, s, sid in dirs:
        p.append((ma / s) ** 2)
    for st, tg, d, s in dists:
        if s > 0:
            p.append(k * (ma / s) ** 2)
    for st, tg, a, s in azs:
        if s > 0:
            p.append((ma / s) ** 2)
    P = np.diag(p)
    x = np.zeros(t)
    Q = None
    for _ in range(50):
        f = obs_values(x)
        A = jac(obs_values, x)
        g = cond_values(x)
        N = A.T @ P @ A
        rhs = -A.T @ P @ f
        if len(g):
            C = jac(cond_values, x)
            M = np.block([[N, C.T], [C, np.zeros((len(g), len(g)))]])
            sol = np.linalg.solve(M, np.concatenate([rhs, -g]))
            dx = sol[:t]
            Q = np.linalg.inv(M)[:t, :t]
        else:
            dx = np.linalg.solve(N, rhs)
            Q = np.linalg.inv(N)
        x = x + dx
        if np.max(np.abs(dx)) < 1e-9:
            break
    v = obs_values(x)
    pvv = float(v @ P @ v)
    nc = len(cond_values(x))
    f = len(v) + nc - t
    s0 = math.sqrt(pvv / f) if f > 0 else ma
    c = coords(x)
    for n in order:
        print("X %s %.9f %.9f" % (n, c[n][0], c[n][1]))
    print("SIGMA %.12g %d %.12g" % (pvv, f, s0))
    for n in unknown:
        i = col[n]
        w = np.linalg.eigh(s0 * s0 * Q[i:i + 2, i:i + 2])[0]
        print("ELL %s %.9f %.9f" % (n, math.sqrt(max(w[1], 0)), math.sqrt(max(w[0], 0))))
    for a, b in pairs:
        # distance (mm) and azimuth (seconds) of the line as functions of the unknowns
        def line(xx):
            cc = coords(xx)
            return np.array([math.dist(cc[a], cc[b]) * 1000.0, azimuth(cc[a], cc[b]) * RHO])
        J = jac(line, x)[:, :2 * len(unknown)]
        D = J @ Q[:2 * len(unknown), :2 * len(unknown)] @ J.T
        print("DA %s %s %.9f %.9f" % (a, b, s0 * math.sqrt(max(D[0, 0], 0)),
                                      s0 * math.sqrt(max(D[1, 1], 0))))


def helmert(path):
    """File lines: 'B i j value', 'P i value', 'V i value', 'C i j value', 'N n t c nL nS'."""
    rows = [l.split() for l in open(path) if l.strip()]
    hdr = [r for r in rows if r[0] == "N"][0]
    n, t, c, nL, nS = (int(v) for v in hdr[1:])
    B = np.zeros((n, t))
    C = np.zeros((c, t))
    p = np.zeros(n)
    v = np.zeros(n)
    for r in rows:
        if r[0] == "B":
            B[int(r[1]), int(r[2])] = float(r[3])
        elif r[0] == "C":
            C[int(r[1]), int(r[2])] = float(r[3])
        elif r[0] == "P":
            p[int(r[1])] = float(r[2])
        elif r[0] == "V":
            v[int(r[1])] = float(r[2])
    P = np.diag(p)
    N = B.T @ P @ B
    M = np.block([[N, C.T], [C, np.zeros((c, c))]]) if c else N
    Q = np.linalg.inv(M)[:t, :t]
    L = slice(0, nL)
    S = slice(nL, nL + nS)
    NL = B[L].T @ P[L, L] @ B[L]
    NS = B[S].T @ P[S, S] @ B[S]
    QNL, QNS = Q @ NL, Q @ NS
    s11 = nL - 2 * np.trace(QNL) + np.trace(QNL @ QNL)
    s12 = np.trace(QNL @ QNS)
    s22 = nS - 2 * np.trace(QNS) + np.trace(QNS @ QNS)
    w = np.array([v[L] @ P[L, L] @ v[L], v[S] @ P[S, S] @ v[S]])
    sL, sS = np.linalg.solve(np.array([[s11, s12], [s12, s22]]), w)
    print("HEL %.12g %.12g" % (sL, sS))


if __name__ == "__main__":
    main()
