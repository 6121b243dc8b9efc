# deform_numpy.py OLD NEW RESULT [--stable A,B] [--scale]: the deformation analysis of two
# network result files computed with numpy (pseudo-inverse by numpy's own routines, the
# S-transformation from uncentred-by-basis coordinates), compared with the values in RESULT:
#   test T h            the global test, then one line per removal
#   order NAME...       the points in their order of removal
#   point NAME STATE dx dy E F T   (m, m, m, m, rad)
# Exit status 0 when everything agrees, 1 with the differences, 77 without numpy.
import math
import struct
import sys

try:
    import numpy as np
except ImportError:
    print("numpy missing")
    sys.exit(77)

# Upper 5 % points of chi-square (published tables), by degrees of freedom.
CHI2_95 = [None, 3.841459, 5.991465, 7.814728, 9.487729, 11.070498, 12.591587, 14.067140,
           15.507313, 16.918978, 18.307038, 19.675138, 21.026070, 22.362032, 23.684791,
           24.995790, 26.296228, 27.587112, 28.869299, 30.143527, 31.410433, 32.670573,
           33.924438, 35.172462, 36.415029, 37.652484, 38.885139, 40.113272, 41.337138,
           42.556968, 43.772972]


def read_net(path):
    b = open(path, "rb").read()
    n = struct.unpack_from("<i", b, 0)[0]
    at = 4
    names = []
    for _ in range(n):
        ln = b[at]
        raw = b[at + 1:at + 1 + ln]
        try:
            names.append(raw.decode("utf-8"))
        except UnicodeDecodeError:
            names.append(raw.decode("gbk"))
        at += 25
    xy = np.array(struct.unpack_from("<%dd" % (2 * n), b, at)).reshape(n, 2)
    at += 16 * n
    C = np.array(struct.unpack_from("<%dd" % (4 * n * n), b, at)).reshape(2 * n, 2 * n)
    return names, xy, C


def main():
    old, new, result = sys.argv[1:4]
    stable, scale = [], False
    rest = sys.argv[4:]
    while rest:
        if rest[0] == "--stable":
            stable = [s.lower() for s in rest[1].split(",")]
            rest = rest[2:]
        elif rest[0] == "--scale":
            scale = True
            rest = rest[1:]
        else:
            raise SystemExit("unknown argument " + rest[0])
    na, xa, Ca = read_net(old)
    nb, xb, Cb = read_net(new)
    lb = [n.lower() for n in nb]
    zero = lambda C, i: C[2 * i, 2 * i] <= 1e-18 and C[2 * i + 1, 2 * i + 1] <= 1e-18
    common = [(i, lb.index(n.lower())) for i, n in enumerate(na) if n.lower() in lb]
    tested = [(i, j) for i, j in common if not (zero(Ca, i) and zero(Cb, j))]
    names = [na[i].lower() for i, _ in tested]
    m = len(tested)
    idx_a = np.array([[2 * i, 2 * i + 1] for i, _ in tested]).ravel()
    idx_b = np.array([[2 * j, 2 * j + 1] for _, j in tested]).ravel()
    d = (xb[[j for _, j in tested]] - xa[[i for i, _ in tested]]).ravel()
    Cd = Ca[np.ix_(idx_a, idx_a)] + Cb[np.ix_(idx_b, idx_b)]
    pos = xa[[i for i, _ in tested]]

    known_a = {n.lower(): xa[i] for i, n in enumerate(na) if zero(Ca, i)}
    known_b = {n.lower(): xb[i] for i, n in enumerate(nb) if zero(Cb, i)}
    same = bool(known_a) and set(known_a) == set(known_b) and all(
        np.hypot(*(known_a[k] - known_b[k])) <= 1e-4 for k in known_a)
    use_s = bool(stable) or scale or not same
    basis = set(stable) if stable else set(names)

    def evaluate(keep, basis):
        if not keep:
            return 0.0, 0, np.zeros(0), np.zeros((0, 0))
        sel = np.array([[2 * k, 2 * k + 1] for k in keep]).ravel()
        dd, CC = d[sel], Cd[np.ix_(sel, sel)]
        if use_s:
            p = pos[keep] - pos[keep].mean(axis=0)
            cols = [np.tile([1.0, 0.0], len(keep)), np.tile([0.0, 1.0], len(keep)),
                    np.column_stack([-p[:, 1], p[:, 0]]).ravel()]
            if scale:
                cols.append(p.ravel())
            G = np.column_stack(cols)
            e = np.repeat([1.0 if names[k] in basis else 0.0 for k in keep], 2)
            E = np.diag(e)
            S = np.eye(len(sel)) - G @ np.linalg.solve(G.T @ E @ G, G.T @ E)
            dd, CC = S @ dd, S @ CC @ S.T
        w = np.linalg.eigvalsh(CC)
        tol = 1e-9 * np.abs(w).max()
        T = float(dd @ np.linalg.pinv(CC, rcond=1e-9, hermitian=True) @ dd)
        h = int(np.linalg.matrix_rank(CC, tol=tol, hermitian=True))
        return T, h, dd, CC

    keep = list(range(m))
    T, h, _, _ = evaluate(keep, basis)
    tests = [(T, h)]
    order = []
    while h > 0 and T > CHI2_95[h]:
        best = None
        for k in keep:
            rest_ = [x for x in keep if x != k]
            b2 = basis - {names[k]}
            if use_s and len([x for x in rest_ if names[x] in b2]) < 2:
                continue
            Tk, hk, _, _ = evaluate(rest_, b2)
            if best is None or Tk < best[0]:
                best = (Tk, hk, k)
        if best is None:
            break
        T, h, k = best
        order.append(names[k])
        keep.remove(k)
        basis = basis - {names[k]}
        tests.append((T, h))
    _, _, dfin, Cfin = evaluate(list(range(m)), basis)

    bad = []
    got_tests, got_order, got_points = [], [], {}
    for line in open(result, encoding="utf-8"):
        f = line.split()
        if not f:
            continue
        if f[0] == "test":
            got_tests.append((float(f[1]), int(f[2])))
        elif f[0] == "order":
            got_order = [x.lower() for x in f[1:]]
        elif f[0] == "point":
            got_points[f[1].lower()] = (f[2], [float(x) for x in f[3:]])
    if len(got_tests) != len(tests):
        bad.append(f"tests: {got_tests} against numpy {tests}")
    for (gT, gh), (T, h) in zip(got_tests, tests):
        if gh != h or abs(gT - T) > 1e-6 * max(1.0, T):
            bad.append(f"test T={gT} h={gh} against numpy T={T} h={h}")
    if got_order != order:
        bad.append(f"order {got_order} against numpy {order}")
    k2 = -2.0 * math.log(0.05)  # chi-square, 2 degrees of freedom, 95 %
    for k, n in enumerate(names):
        if n not in got_points:
            bad.append(f"point {n} missing")
            continue
        state, (dx, dy, E, F, Tz) = got_points[n]
        want_state = "moved" if n in order else "stable"
        if state != want_state:
            bad.append(f"{n}: state {state} against {want_state}")
        block = Cfin[2 * k:2 * k + 2, 2 * k:2 * k + 2]
        w, v = np.linalg.eigh(block)
        wE, wF = math.sqrt(k2 * max(w[1], 0.0)), math.sqrt(k2 * max(w[0], 0.0))
        az = math.atan2(v[1, 1], v[0, 1]) % math.pi
        if az <= 0.0:
            az += math.pi
        for what, g, want in (("dx", dx, dfin[2 * k]), ("dy", dy, dfin[2 * k + 1]),
                              ("E", E, wE), ("F", F, wF)):
            if abs(g - want) > 1e-9 + 1e-7 * abs(want):
                bad.append(f"{n}: {what} {g} against numpy {want}")
        da = abs(Tz - az) % math.pi
        if wE - wF > 1e-6 * wE and min(da, math.pi - da) > 1e-6:
            bad.append(f"{n}: azimuth {Tz} against numpy {az}")
    if bad:
        print("\n".join(bad))
        sys.exit(1)


main()
