#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#
#   KVT_SANITIZE=1 scripts/test.sh   builds every test, the offscreen window tests included, with
#                                    the address and undefined-behaviour sanitizers in
#                                    build-sanitize and runs them (not in CI: it takes about ten
#                                    minutes on two cores; run it after changes to windows or to
#                                    memory handling)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
JOBS=${KVT_JOBS:-$(nproc 2>/dev/null || echo 2)}
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
export OMP_NUM_THREADS=${OMP_NUM_THREADS:-2}

if [ -n "${KVT_SANITIZE:-}" ] && [ "${KVT_SANITIZE}" != 0 ]; then
  BUILD=${KVT_BUILD_DIR:-build-sanitize}
  # No -Werror here: GCC warns falsely (maybe-uninitialized in std::regex) under the sanitizers.
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVT_SANITIZE=ON -DKVT_WERROR=OFF \
    -DKVT_BUILD_BENCH=OFF
  cmake --build "$BUILD" -j"$JOBS"
  # Leaks are not faults of a test run; Qt's and fontconfig's caches would drown the report.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  ctest --test-dir "$BUILD" --output-on-failure -j"$JOBS" --timeout 1200
  exit 0
fi

BUILD=${KVT_BUILD_DIR:-build}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVT_WERROR=ON
cmake --build "$BUILD" -j"$JOBS"
ctest --test-dir "$BUILD" --output-on-failure -j"$JOBS" --timeout 600
# The benchmarks are built above; run one short pass of each so they stay working.
if [ -z "${KVT_SKIP_BENCH:-}" ]; then
  for b in "$BUILD"/bench/bench_*; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b") (smoke run)"
    KVT_BENCH_SMOKE=1 "$b" --benchmark_min_time=0.01 >/dev/null
  done
fi
