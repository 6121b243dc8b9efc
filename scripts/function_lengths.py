#!/usr/bin/env python3
"""Lists the C++ functions of a source tree longer than a number of lines.

    scripts/function_lengths.py [--over N] [--all] [PATH...]

PATH: files or folders (default: src). A function's length runs from the line its declaration
starts on to the line of its closing brace, both counted. Lambdas and local classes count with
the function that holds them; member functions defined inside a class body count on their own.
Output: one line a function, longest first: length, file:line, name.

The source is read with a brace counter: comments, string and character literals (raw strings
too) and preprocessor lines are blanked first, then every brace opened at namespace or class
scope is told apart as a namespace, a class, an initializer or a function body. The braces of a
constructor's member initializer list belong to the declaration.
"""

import argparse
import os
import re
import sys

SOURCE_ENDINGS = (".cpp", ".cc", ".cxx", ".h", ".hpp")


def blank(text):
    """The text with comments, literals and preprocessor lines replaced by blanks (newlines
    kept, so line numbers stay)."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c in " \t":
            out.append(c)
            i += 1
            continue
        if line_start and c == "#":
            # A preprocessor line, with its continuations.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append(" \n")
                    i += 2
                    continue
                out.append(" ")
                i += 1
            continue
        line_start = False
        if c == "\n":
            line_start = True
            out.append(c)
            i += 1
        elif text.startswith("//", i):
            while i < n and text[i] != "\n":
                out.append(" ")
                i += 1
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c == "R" and i + 1 < n and text[i + 1] == '"' and not _ident_before(text, i):
            m = re.match(r'R"([^(\s]{0,16})\(', text[i:])
            if m:
                close = ")" + m.group(1) + '"'
                end = text.find(close, i + m.end())
                end = n if end < 0 else end + len(close)
                out.append('""' + re.sub(r"[^\n]", " ", text[i + 2:end]))
                i = end
            else:
                out.append(c)
                i += 1
        elif c == '"' or (c == "'" and not _digit_separator(text, i)):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * max(0, j - i - 2) + (c if j - i >= 2 else ""))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def _ident_before(text, i):
    # uR"...", u8R"...", LR"..." are raw strings; fooR"..." is not a thing in practice.
    return i > 0 and (text[i - 1].isalnum() or text[i - 1] == "_") and text[i - 1] not in "uUL8"


def _digit_separator(text, i):
    return 0 < i < len(text) - 1 and text[i - 1].isalnum() and text[i + 1].isalnum()


def _matching(text, i):
    """Index of the brace closing the one at i."""
    depth = 0
    for j in range(i, len(text)):
        if text[j] == "{":
            depth += 1
        elif text[j] == "}":
            depth -= 1
            if depth == 0:
                return j
    return len(text) - 1


def _top_level_paren(header):
    """Index of the first '(' of the header outside template angle brackets' reach."""
    return header.find("(")


def classify(header):
    """namespace, class, function or other for a brace opened after `header`."""
    h = " ".join(header.split())
    if re.search(r"\bnamespace\b", h) or re.match(r'^extern\s*""$', h):
        return "namespace"
    paren = _top_level_paren(h)
    before = h if paren < 0 else h[:paren]
    if re.search(r"\b(class|struct|union)\b", before) and not re.search(r"\)\s*$", h):
        return "class"
    if re.search(r"\benum\b", before):
        return "other"
    if paren < 0 or "=" in before.replace("operator=", "").replace("operator==", ""):
        return "other"
    if not re.search(r"\)", h):
        return "other"
    return "function"


def _initializer_brace(header):
    """True when the brace after `header` initialises a member in a constructor's list:
    the header has its parameter list, then ':' (not '::'), and ends in a name."""
    h = " ".join(header.split())
    close = h.find(")")
    if close < 0:
        return False
    rest = h[close + 1:]
    return bool(re.search(r"(?<!:):(?!:)", rest)) and bool(re.search(r"[\w>]\s*$", h))


def _function_name(header):
    h = " ".join(header.split())
    paren = h.find("(")
    m = re.search(r"(operator\s*\S+?|~?[\w:~<>]+)\s*$", h[:paren])
    return m.group(1) if m else h[:paren].strip()


def functions(path):
    """(name, first line, last line) of every function defined in the file."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = blank(f.read())
    result = []
    scopes = []  # kinds of the open braces at namespace/class level
    header_start = 0
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c in ";":
            header_start = i + 1
        elif c == "}":
            if scopes:
                scopes.pop()
            header_start = i + 1
        elif c == "{":
            header = text[header_start:i]
            # Access labels end a header too.
            header = re.split(r"\b(?:public|private|protected)\s*:(?!:)", header)[-1]
            kind = classify(header)
            if kind == "function" and _initializer_brace(header):
                i = _matching(text, i) + 1
                continue
            if kind == "function":
                end = _matching(text, i)
                offset = header_start + (len(text[header_start:i]) - len(header))
                stripped = len(header) - len(header.lstrip())
                first = text.count("\n", 0, offset + stripped) + 1
                last = text.count("\n", 0, end) + 1
                result.append((_function_name(header), first, last))
                i = end + 1
                header_start = i
                continue
            if kind == "other":
                i = _matching(text, i) + 1
                continue
            scopes.append(kind)
            header_start = i + 1
        i += 1
    return result


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("paths", nargs="*", default=["src"])
    ap.add_argument("--over", type=int, default=80, help="list functions longer than this")
    args = ap.parse_args()
    rows = []
    for p in args.paths:
        files = [p] if os.path.isfile(p) else [
            os.path.join(d, f) for d, _, fs in os.walk(p) for f in fs if f.endswith(SOURCE_ENDINGS)
        ]
        for file in sorted(files):
            for name, first, last in functions(file):
                length = last - first + 1
                if length > args.over:
                    rows.append((length, file, first, name))
    rows.sort(key=lambda r: (-r[0], r[1], r[2]))
    for length, file, first, name in rows:
        print(f"{length:5d}  {file}:{first}  {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
