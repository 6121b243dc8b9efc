#!/usr/bin/env bash
# kvt --help and --version print and exit without a display; kvt --grab OUT.png FILE ends
# within 10 s for every kind of file the chooser opens (text-file kinds included) and draws
# that file's window, not the bare chooser.
set -u
kvt=$1
examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work/xdg
mkdir -m 700 "$XDG_RUNTIME_DIR"
export HOME=$work/home   # its own settings: no example opened at start
mkdir -p "$HOME"
fail=0

# Without a display and without the offscreen platform: a window would abort the program.
for opt in --help --version; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$kvt" "$opt" 2>&1)
  rc=$?
  if [ $rc -ne 0 ] || [ -z "$out" ]; then
    echo "FAIL: kvt $opt: exit $rc, output: $out"
    fail=1
  fi
done
if ! env -u DISPLAY -u QT_QPA_PLATFORM "$kvt" --help | grep -q -- '--grab'; then
  echo "FAIL: kvt --help does not describe --grab"
  fail=1
fi

cp "$examples/gnss/free_3d.txt" "$work/baselines.VCT"
cp "$examples/plane/trinet.in2" "$work/trinet.IN2"
printf '一段文字\n' > "$work/notes.txt"
export QT_QPA_PLATFORM=offscreen
timeout 20 "$kvt" --grab "$work/chooser.png" >/dev/null 2>&1
files=(
  "$examples/gnss/example.GA" "$work/baselines.VCT"
  "$examples/plane/traverse.pxy" "$work/trinet.IN2" "$examples/plane/grid_traverse.in2"
  "$examples/level/benchmark_loops.htr" "$examples/level/textbook_net.in1"
  "$examples/road/two_curves_profile.rd" "$examples/tunnel/horseshoe.tp"
  "$examples/draw/drawing.tm" "$work/notes.txt"
)
for f in "${files[@]}"; do
  png="$work/$(basename "$f").png"
  start=$(date +%s%N)
  timeout 15 "$kvt" --grab "$png" "$f" >/dev/null 2>&1
  rc=$?
  ms=$((($(date +%s%N) - start) / 1000000))
  if [ $rc -ne 0 ] || [ ! -s "$png" ]; then
    echo "FAIL: kvt --grab $(basename "$f"): exit $rc after $ms ms"
    fail=1
  elif [ $ms -gt 10000 ]; then
    echo "FAIL: kvt --grab $(basename "$f") took $ms ms"
    fail=1
  elif cmp -s "$png" "$work/chooser.png"; then
    echo "FAIL: kvt --grab $(basename "$f") shows only the chooser"
    fail=1
  else
    echo "ok: $(basename "$f") ($ms ms)"
  fi
done
# A page chosen by its tab caption (with or without its accelerator letter), at a size.
timeout 15 "$kvt" --grab "$work/page.png" "$examples/plane/traverse.pxy" --page 平差 --size 1024x700 \
  >/dev/null 2>&1
rc=$?
size=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' "$work/page.png" 2>/dev/null)
if [ $rc -ne 0 ] || [ "$size" != 1024x700 ]; then
  echo "FAIL: kvt --grab --page 平差 --size 1024x700: exit $rc"
  fail=1
elif cmp -s "$work/page.png" "$work/traverse.pxy.png"; then
  echo "FAIL: --page did not change the picture"
  fail=1
fi
timeout 15 "$kvt" --grab "$work/none.png" "$examples/plane/traverse.pxy" --page 没有这页 >/dev/null 2>&1
if [ $? -ne 3 ]; then
  echo "FAIL: a page that does not exist is not reported"
  fail=1
fi
# Windows opened without a file by their chooser button (with or without the accelerator).
for button in 隧道贯通设计TtE 隧道贯通设计Tt 工具; do
  timeout 15 "$kvt" --grab "$work/window.png" --window "$button" >/dev/null 2>&1
  rc=$?
  if [ $rc -ne 0 ] || cmp -s "$work/window.png" "$work/chooser.png"; then
    echo "FAIL: kvt --grab --window $button: exit $rc or only the chooser"
    fail=1
  fi
done
timeout 15 "$kvt" --grab "$work/none.png" --window 没有这个 >/dev/null 2>&1
if [ $? -ne 3 ]; then
  echo "FAIL: a window that does not exist is not reported"
  fail=1
fi
exit $fail
