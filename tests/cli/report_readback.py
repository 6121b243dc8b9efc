# report_readback.py FILE.docx|FILE.xlsx [MIN_TABLES]: a report written by kvtc, read back with
# the standard library only (zip and XML), is ready to hand over: at least MIN_TABLES tables
# (sheets), captions in Chinese or with a unit (never a bare field name such as "Mx" or
# "accurace"), no True/False, no number in exponent notation, every number of a workbook stored
# as a number with a fixed-decimals format. Where LibreOffice is installed the file is also
# converted (xlsx to CSV, one file per sheet; docx to text) and what it shows is checked for
# exponents and True/False; without it that part is passed over with a note.
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile
import xml.etree.ElementTree as ET

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
S = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
EXPONENT = re.compile(r"^[-+]?\d+(\.\d*)?[eE][-+]?\d+$")
BARE_NAME = re.compile(r"^[A-Za-z_][A-Za-z_0-9]*$")
# Captions a surveyor reads as they are (units, test names).
KNOWN_WORDS = {"MDB"}

path = sys.argv[1]
min_tables = int(sys.argv[2]) if len(sys.argv) > 2 else 1
faults = []


def check_cells(where, rows):
    if not rows:
        return
    for c in rows[0]:
        if BARE_NAME.match(c) and c not in KNOWN_WORDS:
            faults.append(f"{where}: bare field name as caption: {c}")
    for r, row in enumerate(rows[1:], start=2):
        for c, v in enumerate(row, start=1):
            if v in ("True", "False", "true", "false"):
                faults.append(f"{where} row {r} col {c}: {v}")
            if EXPONENT.match(v):
                faults.append(f"{where} row {r} col {c}: exponent {v}")


def docx_tables(z):
    doc = ET.fromstring(z.read("word/document.xml"))
    out = []
    for tbl in doc.iter(W + "tbl"):
        rows = []
        for tr in tbl.findall(W + "tr"):
            rows.append(["".join(t.text or "" for t in tc.iter(W + "t")) for tc in tr.findall(W + "tc")])
        out.append(rows)
    return out


def xlsx_sheets(z):
    shared = []
    if "xl/sharedStrings.xml" in z.namelist():
        for si in ET.fromstring(z.read("xl/sharedStrings.xml")).findall(S + "si"):
            shared.append("".join(t.text or "" for t in si.iter(S + "t")))
    styles = ET.fromstring(z.read("xl/styles.xml"))
    codes = {0: "General", 1: "0", 2: "0.00"}
    fmts = styles.find(S + "numFmts")
    if fmts is not None:
        for f in fmts.findall(S + "numFmt"):
            codes[int(f.get("numFmtId"))] = f.get("formatCode")
    xf_codes = [codes.get(int(xf.get("numFmtId", "0")), "?") for xf in styles.find(S + "cellXfs").findall(S + "xf")]
    out = []
    n = 0
    while f"xl/worksheets/sheet{n + 1}.xml" in z.namelist():
        n += 1
        sheet = ET.fromstring(z.read(f"xl/worksheets/sheet{n}.xml"))
        rows = []
        for row in sheet.iter(S + "row"):
            cells = []
            for c in row.findall(S + "c"):
                t = c.get("t", "n")
                v = c.find(S + "v")
                text = v.text if v is not None and v.text else ""
                if t == "s":
                    text = shared[int(text)]
                elif t == "inlineStr":
                    text = "".join(x.text or "" for x in c.iter(S + "t"))
                elif t == "b":
                    faults.append(f"sheet {n} {c.get('r')}: a boolean cell")
                elif text:
                    code = xf_codes[int(c.get("s", "0"))]
                    if not re.match(r"^0(\.0+)?$", code):
                        faults.append(f"sheet {n} {c.get('r')}: number {text} in format {code}")
                    text = "0"  # the stored notation is the file's; the format is what shows
                cells.append(text)
            rows.append(cells)
        out.append(rows)
    return out


with zipfile.ZipFile(path) as z:
    tables = xlsx_sheets(z) if path.lower().endswith(".xlsx") else docx_tables(z)
tables = [t for t in tables if t and len(t[0]) > 1]  # report lines are one column
if len(tables) < min_tables:
    faults.append(f"{len(tables)} tables, expected at least {min_tables}")
for i, t in enumerate(tables, start=1):
    check_cells(f"table {i}", t)

soffice = shutil.which("soffice")
if soffice is None:
    print("LibreOffice not installed: the converted view not checked")
else:
    with tempfile.TemporaryDirectory() as tmp:
        env = dict(os.environ, HOME=tmp)
        if path.lower().endswith(".xlsx"):
            target = 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1'
        else:
            target = "txt:Text"
        r = subprocess.run([soffice, "--headless", "--convert-to", target, "--outdir", tmp, path],
                           env=env, capture_output=True, timeout=120)
        shown = [f for f in os.listdir(tmp) if f.endswith((".csv", ".txt"))]
        if r.returncode != 0 or not shown:
            print("LibreOffice could not convert the file: the converted view not checked")
        for f in shown:
            with open(os.path.join(tmp, f), encoding="utf-8", errors="replace") as fh:
                for n, line in enumerate(fh, start=1):
                    for word in re.split(r"[,\t\"]", line.strip()):
                        if word in ("True", "False", "TRUE", "FALSE") or EXPONENT.match(word):
                            faults.append(f"LibreOffice shows {f}:{n}: {word}")

for f in faults:
    print(f)
sys.exit(1 if faults else 0)
