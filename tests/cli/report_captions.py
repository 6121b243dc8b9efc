# report_captions.py FILE [--raw NAME,NAME...] [--decimals CAPTION=N,CAPTION=N...]: a report
# that kvtc wrote (.docx or .xlsx), read back (python-docx, openpyxl) as a surveyor reads it:
# every table's first row is its captions, none of them a raw field name of --raw; no cell shows
# True/False; no number is in exponent form; a number under a caption of --decimals has no more
# decimals than given. Exit status 77 when the modules are missing.
import decimal
import re
import sys

try:
    import docx
    import openpyxl
except ImportError:
    print("python3-openpyxl/python3-docx missing, office files not read back")
    sys.exit(77)

path = sys.argv[1]
raw, decimals = set(), {}
args = sys.argv[2:]
while args:
    opt, value = args[0], args[1]
    args = args[2:]
    if opt == "--raw":
        raw = set(v for v in value.split(",") if v)
    elif opt == "--decimals":
        for pair in value.split(","):
            caption, n = pair.rsplit("=", 1)
            decimals[caption] = int(n)

tables = []  # each a list of rows of texts
if path.endswith(".docx"):
    d = docx.Document(path)
    for t in d.tables:
        tables.append([[c.text for c in row.cells] for row in t.rows])
else:
    wb = openpyxl.load_workbook(path)
    for ws in wb.worksheets:
        rows = []
        for row in ws.iter_rows():
            cells = []
            for c in row:
                v = c.value
                if v is None:
                    cells.append("")
                elif isinstance(v, bool):
                    cells.append(str(v))
                elif isinstance(v, float):
                    # A number cell as the spreadsheet shows it: fixed decimals.
                    cells.append(format(decimal.Decimal(repr(v)), "f"))
                else:
                    cells.append(str(v))
            if any(cells):
                rows.append(cells)
        tables.append(rows)

assert tables, "no table in " + path
exponent = re.compile(r"^[-+]?[0-9.]+[eE][-+]?[0-9]+$")
plain = re.compile(r"^-?[0-9]+(\.([0-9]+))?$")
checked = 0
for t in tables:
    if not t:
        continue
    head = t[0]
    for h in head:
        assert h not in raw, "raw field name as a caption: %r in %r" % (h, head)
    for row in t[1:]:
        for caption, text in zip(head, row):
            assert text not in ("True", "False"), "%s: %r" % (caption, text)
            assert not exponent.match(text), "exponent form under %s: %r" % (caption, text)
            m = plain.match(text)
            if m and caption in decimals:
                got = len(m.group(2) or "")
                assert got <= decimals[caption], "%s: %r has %d decimals, at most %d" % (
                    caption, text, got, decimals[caption])
                checked += 1
if decimals:
    assert checked, "no value under the captions " + ", ".join(decimals)
print("read back: %d tables" % len(tables))
