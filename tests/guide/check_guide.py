#!/usr/bin/env python3
"""Builds the user guide with scripts/guide.sh into a temporary folder and checks it: every
chapter's pictures exist and show more than the bare chooser, every link between pages (and
to a heading) resolves, every chooser button has a chapter in the contents, and the offline
search (test_shell's BuiltGuide test on this guide) finds its questions in the right chapters.
With KVTC, every complete kvtc command shown in the chapters runs on the examples and succeeds.

usage: check_guide.py SOURCE_ROOT KVT TEST_SHELL [KVTC]"""
import html.parser
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import urllib.parse


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.ids, self.links, self.images, self.rows, self._row = set(), [], [], [], None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if "id" in a:
            self.ids.add(a["id"])
        if tag == "a" and "href" in a:
            self.links.append(a["href"])
            if self._row is not None:
                self._row["links"].append(a["href"])
        if tag == "img":
            self.images.append(a.get("src", ""))
        if tag == "tr":
            self._row = {"text": "", "links": []}

    def handle_endtag(self, tag):
        if tag == "tr" and self._row is not None:
            self.rows.append(self._row)
            self._row = None

    def handle_data(self, data):
        if self._row is not None:
            self._row["text"] += data


def chooser_buttons(root):
    text = (root / "src/shell/module_kinds.cpp").read_text(encoding="utf-8")
    # {kindX, "Class", "caption", "button", {...}}
    return [b.replace("&", "") for b in re.findall(r'\{kind\w+, "[^"]*", "[^"]*", "([^"]*)"', text)]


def kvtc_commands(root):
    """The kvtc command lines of the chapters' code blocks, continuation lines joined, comments
    dropped; lines with placeholders (upper-case names, [options], …) left out."""
    commands = []
    for md in sorted((root / "docs/guide").glob("*.md")):
        block, pending = False, ""
        for line in md.read_text(encoding="utf-8").splitlines():
            if line.startswith("```"):
                block, pending = not block, ""
                continue
            if not block:
                continue
            line = pending + re.sub(r"\s+#.*$", "", line).strip()
            if line.endswith("\\"):
                pending = line[:-1] + " "
                continue
            pending = ""
            if line.startswith("kvtc ") and not re.search(r"\[|\.\.\.|…|FILE|MODULE|VERB|文件|目录|项目\.", line):
                commands.append((md.name, line))
    return commands


def main():
    root, kvt, test_shell = pathlib.Path(sys.argv[1]), sys.argv[2], sys.argv[3]
    kvtc = sys.argv[4] if len(sys.argv) > 4 else None
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        build = pathlib.Path(tmp) / "build"
        (build / "src/app").mkdir(parents=True)
        os.symlink(os.path.abspath(kvt), build / "src/app/kvt")
        r = subprocess.run(["bash", str(root / "scripts/guide.sh"), str(build)],
                           capture_output=True, text=True, timeout=100)
        if r.returncode != 0:
            print(r.stdout, r.stderr)
            return 1
        guide = build / "guide"
        chooser = (guide / "pictures/chooser.png").read_bytes()
        pages = {}
        for f in sorted(guide.glob("*.html")):
            p = Page()
            p.feed(f.read_text(encoding="utf-8"))
            pages[f.name] = p
        used = set()
        for name, p in pages.items():
            for src in p.images:
                path = guide / urllib.parse.unquote(src)
                used.add(path.name)
                if not path.is_file() or path.stat().st_size == 0:
                    failures.append(f"{name}: picture {src} missing")
                elif path.name != "chooser.png" and path.read_bytes() == chooser:
                    failures.append(f"{name}: picture {src} shows only the chooser")
            for href in p.links:
                if re.match(r"^[a-z]+:", href):
                    continue
                target, _, anchor = href.partition("#")
                target = target or name
                anchor = urllib.parse.unquote(anchor)
                if target not in pages:
                    failures.append(f"{name}: link {href} to a page that does not exist")
                elif anchor and anchor not in pages[target].ids:
                    failures.append(f"{name}: link {href} to a heading that does not exist")
        made = {f.name for f in (guide / "pictures").glob("*.png")}
        for unused in sorted(made - used):
            failures.append(f"picture {unused} is made but shown on no page")
        for name, p in pages.items():
            if name not in ("index.html", "install.html", "formats.html") and not p.images:
                failures.append(f"{name}: a chapter without a picture")
        index = pages.get("index.html")
        if index is None:
            failures.append("no contents page")
        else:
            for button in chooser_buttons(root):
                rows = [r for r in index.rows if button in r["text"]]
                if not any(l.split("#")[0] in pages and l != "index.html" for r in rows
                           for l in r["links"]):
                    failures.append(f"chooser button {button} has no chapter in the contents")
            reachable = {l.split("#")[0] for l in index.links}
            for name in pages:
                if name != "index.html" and name not in reachable:
                    failures.append(f"{name} is not in the contents")
        r = subprocess.run([test_shell, "--gtest_filter=BuiltGuide.*"], capture_output=True,
                           text=True, timeout=60, env=dict(os.environ, KVT_GUIDE_DIR=str(guide)))
        if r.returncode != 0 or "[  PASSED  ] 1 test" not in r.stdout:
            failures.append("the search on the built guide:\n" + r.stdout[-2000:])
        if kvtc:
            out = pathlib.Path(tmp) / "out"
            out.mkdir()
            for page, line in kvtc_commands(root):
                args = line.replace("/tmp/", str(out) + "/").split()[1:]
                r = subprocess.run([kvtc] + args, cwd=root, capture_output=True, text=True,
                                   timeout=30)
                if r.returncode != 0:
                    failures.append(f"{page}: {line}: exit {r.returncode}: {r.stderr.strip()[:300]}")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
