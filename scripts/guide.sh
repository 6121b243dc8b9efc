#!/usr/bin/env bash
# Builds the user guide: every picture made by kvt itself from the examples, and the Markdown
# chapters of docs/guide turned into HTML pages beside them.
#   scripts/guide.sh [BUILD]   BUILD: the build folder with a built kvt (default build);
#                              the guide goes to BUILD/guide (contents page index.html)
# Needs python3-markdown (scripts/deps.sh installs it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case $build in /*) ;; *) build=$PWD/$build ;; esac
kvt=$build/src/app/kvt
if [ ! -x "$kvt" ]; then
  echo "guide: no built kvt in $build (build it first: scripts/run.sh or cmake --build $build --target kvt)" >&2
  exit 2
fi
# Debian's python3-markdown: the system python has it even where another python3 comes first.
python=""
for p in python3 /usr/bin/python3; do
  if command -v "$p" >/dev/null && "$p" -c 'import markdown' 2>/dev/null; then
    python=$(command -v "$p")
    break
  fi
done
if [ -z "$python" ]; then
  echo "guide: python3-markdown is missing (scripts/deps.sh installs it)" >&2
  exit 2
fi
out=$build/guide
rm -rf "$out"
mkdir -p "$out/pictures"

# The pictures are taken offscreen with settings of their own, on copies of the examples.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
export HOME=$work/home XDG_RUNTIME_DIR=$work/xdg
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
cp -r "$root/examples" "$work/examples"
cp "$work/examples/gnss/free_3d.txt" "$work/examples/gnss/free_3d.VCT"
ex=$work/examples

# name | file (or "window:BUTTON") | page caption ("" for the window as it opens)
pictures="
chooser||
workbench|$ex/level/benchmark_loops.htr|
gnss-known|$ex/gnss/network_results.GA|已知参数
gnss-vectors|$ex/gnss/network_results.GA|基线向量
gnss-loops|$ex/gnss/network_results.GA|闭合差
gnss-coords|$ex/gnss/network_results.GA|坐标
gnss-grid|$ex/gnss/network_results.GA|高斯坐标
gnss-chart|$ex/gnss/network_results.GA|图表
gnss-vct|$ex/gnss/free_3d.VCT|
plane-net|$ex/plane/traverse.pxy|网形数据
plane-closure|$ex/plane/traverse.pxy|闭合差
plane-adjust|$ex/plane/traverse.pxy|平差
plane-coords|$ex/plane/traverse.pxy|坐标
plane-lines|$ex/plane/traverse.pxy|边长方位
level-obs|$ex/level/benchmark_loops.htr|观测值
level-fb|$ex/level/benchmark_loops.htr|往返高差
level-closure|$ex/level/benchmark_loops.htr|闭合差
level-heights|$ex/level/benchmark_loops.htr|高程
level-in1|$ex/level/textbook_net.in1|
road-jd|$ex/road/two_curves_profile.rd|交点法
road-breaks|$ex/road/two_curves_profile.rd|里程
road-profile|$ex/road/two_curves_profile.rd|纵坡
road-calc|$ex/road/two_curves_profile.rd|计算
road-stakes|$ex/road/two_curves_profile.rd|放样
tunnel-set|$ex/tunnel/horseshoe.tp|设置
tunnel-browse|$ex/tunnel/horseshoe.tp|浏览
tunnel-design|$ex/tunnel/horseshoe.tp|设计断面
tunnel-analyse|$ex/tunnel/horseshoe.tp|分析
tte-place|window:隧道贯通设计TtE|隧道位置
tte-outside|window:隧道贯通设计TtE|洞外估算
tte-inside|window:隧道贯通设计TtE|洞内设计
map-drawing|$ex/draw/drawing.tm|显示
map-plane|$ex/plane/traverse_map.tm|
map-road|$ex/road/two_curves_profile.tm|中线
tools-split|window:工具|数据分隔
tools-text|window:工具|文本
tools-extract|window:工具|提取坐标
tools-calc|window:工具|计算
"
grab() {
  local name=$1 file=$2 page=$3 args=()
  if [[ $file == window:* ]]; then
    args+=(--window "${file#window:}")
  elif [ -n "$file" ]; then
    args+=("$file")
  fi
  [ -n "$page" ] && args+=(--page "$page")
  if ! timeout 20 "$kvt" --grab "$out/pictures/$name.png" "${args[@]}" --size 1100x720 \
    >"$work/$name.log" 2>&1; then
    echo "guide: picture $name failed: $(cat "$work/$name.log")" >&2
    return 1
  fi
}
export -f grab
export kvt out work
# Two at a time; every picture is made even when one fails, and the run fails then.
printf '%s\n' "$pictures" | grep '|' | tr '\n' '\0' |
  xargs -0 -P 2 -I{} bash -c 'IFS="|" read -r n f p <<<"{}"; grab "$n" "$f" "$p"'

"$python" - "$root/docs/guide" "$out" <<'PY'
import html, pathlib, re, sys
import markdown
from markdown.extensions.toc import slugify_unicode

src, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
order = ["index", "install", "workbench", "gnss", "plane", "level", "road", "tunnel",
         "breakthrough", "map", "tools", "formats"]
pages = [p for p in order if (src / (p + ".md")).exists()]
pages += sorted(p.stem for p in src.glob("*.md") if p.stem not in pages)
style = """body{font-family:"WenQuanYi Micro Hei","Noto Sans CJK SC",sans-serif;max-width:60em;
margin:0 auto;padding:0 1.5em 3em;line-height:1.6;color:#222}
nav{border-bottom:1px solid #ccc;padding:.6em 0;margin-bottom:1em}nav a{margin-right:1.5em}
img{max-width:100%;border:1px solid #bbb;box-shadow:2px 2px 6px #ccc}
table{border-collapse:collapse}td,th{border:1px solid #bbb;padding:.2em .6em}
th{background:#eef}code{background:#f4f4f4;padding:0 .2em}
pre{background:#f4f4f4;padding:.6em;overflow-x:auto}pre code{padding:0}
h1{border-bottom:2px solid #36c}h2{border-bottom:1px solid #ccc}"""
def title_of(text):
    m = re.search(r"^# (.+)$", text, re.M)
    return m.group(1).strip() if m else ""
titles = {p: title_of((src / (p + ".md")).read_text(encoding="utf-8")) for p in pages}
for i, p in enumerate(pages):
    text = (src / (p + ".md")).read_text(encoding="utf-8")
    md = markdown.Markdown(extensions=["tables", "fenced_code", "toc"],
                           extension_configs={"toc": {"slugify": slugify_unicode}})
    body = md.convert(text)
    # A line break between two Chinese characters is no space (outside code blocks).
    cjk = "[\u3000-\u9fff\uff00-\uffef]"
    parts = re.split(r"(<pre>.*?</pre>)", body, flags=re.S)
    body = "".join(part if part.startswith("<pre>") else
                   re.sub("(%s)\n(%s)" % (cjk, cjk), r"\1\2", part) for part in parts)
    # Links between chapters: x.md -> x.html
    body = re.sub(r'href="([A-Za-z0-9_-]+)\.md(#[^"]*)?"',
                  lambda m: 'href="%s.html%s"' % (m.group(1), m.group(2) or ""), body)
    nav = ['<a href="index.html">目录</a>']
    if i > 0:
        nav.append('<a href="%s.html">上一章：%s</a>' % (pages[i - 1], html.escape(titles[pages[i - 1]])))
    if i + 1 < len(pages):
        nav.append('<a href="%s.html">下一章：%s</a>' % (pages[i + 1], html.escape(titles[pages[i + 1]])))
    doc = ('<!DOCTYPE html>\n<html lang="zh-CN"><head><meta charset="utf-8">'
           '<title>%s - KVT用户指南</title><style>%s</style></head>\n<body>\n<nav>%s</nav>\n%s\n'
           '<nav>%s</nav>\n</body></html>\n') % (html.escape(titles[p]), style, "".join(nav), body,
                                                 "".join(nav))
    (out / (p + ".html")).write_text(doc, encoding="utf-8")
print("guide: %d pages in %s" % (len(pages), out))
PY
missing=$(cd "$out/pictures" && for n in $(printf '%s\n' "$pictures" | grep '|' | cut -d'|' -f1); do
  [ -s "$n.png" ] || echo "$n"; done)
if [ -n "$missing" ]; then
  echo "guide: pictures not made: $missing" >&2
  exit 1
fi
echo "guide: open $out/index.html"
