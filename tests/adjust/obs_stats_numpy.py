#!/usr/bin/env python3
"""Observation statistics of a least-squares adjustment recomputed with numpy from B, P, L.

Reads the file written by the C++ test (whitespace-separated numbers):
  n t s sigma0 pointUnknowns perPoint
  B (n rows of t), P (n rows of n), L (n), A (s rows of t), W (s)
  then n rows of the values under test: v sigma_v r w tau mdb ext (ext nan when not formed)
Solves the system independently (bordered normal matrix with numpy.linalg), forms the whole
Qvv = P^-1 - B Qxx B^T and compares. Exit status 0 when every value agrees to 1e-7 relative
(of the larger magnitude, with a floor of the column's scale), 1 otherwise (differences on
standard output).
"""
import sys

import numpy as np


def main(path):
    tok = open(path).read().split()
    pos = 0

    def take(k):
        nonlocal pos
        vals = np.array([float(x) for x in tok[pos:pos + k]])
        pos += k
        return vals

    n, t, s = (int(x) for x in take(3))
    sigma0 = take(1)[0]
    pu, per = (int(x) for x in take(2))
    B = take(n * t).reshape(n, t)
    P = take(n * n).reshape(n, n)
    L = take(n)
    A = take(s * t).reshape(s, t)
    W = take(s)
    ours = take(n * 7).reshape(n, 7)

    N = B.T @ P @ B
    M = np.block([[N, A.T], [A, np.zeros((s, s))]])
    Minv = np.linalg.inv(M)
    Qxx = Minv[:t, :t]
    x = (Minv @ np.concatenate([B.T @ P @ L, W]))[:t]
    v = B @ x - L
    f = n + s - t
    post = np.sqrt(v @ P @ v / f) if f > 0 else sigma0
    Pinv = np.linalg.inv(P)
    Qvv = Pinv - B @ Qxx @ B.T
    R = Qvv @ P
    r = np.diag(R).copy()
    qvv = np.diag(Qvv)
    ctrl = r >= 0.01
    sq = np.sqrt(np.where(ctrl, qvv, 1.0))
    sigma_v = sigma0 * np.sqrt(np.maximum(qvv, 0.0))
    w = np.where(ctrl, v / (sigma0 * sq), 0.0)
    tau = np.where(ctrl, v / (post * sq), 0.0)
    mdb = np.where(ctrl, 4.13 * sigma0 * np.sqrt(np.diag(Pinv)) / np.sqrt(np.where(ctrl, r, 1.0)),
                   np.inf)
    ext = np.full(n, np.nan)
    G = Qxx @ B.T @ P  # column i: the unknowns' shift of a unit bias in observation i
    for i in range(n):
        if not ctrl[i]:
            continue
        dx = G[:, i] * mdb[i]
        shifts = [np.linalg.norm(dx[p:p + per]) for p in range(0, pu - per + 1, per)]
        ext[i] = max(shifts) if shifts else 0.0

    theirs = np.column_stack([v, sigma_v, r, w, tau, mdb, ext])
    names = ["v", "sigma_v", "r", "w", "tau", "mdb", "ext"]
    bad = 0
    if abs(r.sum() - f) > 1e-8 * max(1.0, f):
        print(f"sum r {r.sum()} against f {f}")
        bad += 1
    for c, name in enumerate(names):
        a, b = ours[:, c], theirs[:, c]
        finite = np.isfinite(b)
        scale = np.max(np.abs(b[finite])) if finite.any() else 1.0
        for i in range(n):
            if not np.isfinite(b[i]) or not np.isfinite(a[i]):
                if np.isfinite(a[i]) != np.isfinite(b[i]) and not (name == "ext" and np.isnan(a[i])
                                                                     and not ctrl[i]):
                    print(f"{name}[{i}]: {a[i]} against {b[i]}")
                    bad += 1
                continue
            if abs(a[i] - b[i]) > 1e-7 * max(abs(a[i]), abs(b[i]), 1e-3 * scale):
                print(f"{name}[{i}]: {a[i]!r} against {b[i]!r}")
                bad += 1
    print(f"n={n} t={t} s={s} f={f} differences={bad}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
