# office_dump.py FILE: a workbook (.xlsx, openpyxl) or document (.docx, python-docx) written by
# the levelling office output, dumped as text lines for the tests to compare:
#   workbook:  "S\t<sheet name>" per sheet, then "R\t<cell>\t<cell>..." per row (None -> "")
#              and "M\t<merged range>" per merged range
#   document:  "P\t<bold 0/1>\t<text>" per paragraph and "T\t<rows>\t<cols>" per table, in body
#              order, "B" for a page break
# Exit status 77 when the modules are missing.
import sys

try:
    import docx
    import openpyxl
except ImportError:
    print("python3-openpyxl/python3-docx missing")
    sys.exit(77)

path = sys.argv[1]
out = []
if path.endswith(".xlsx"):
    wb = openpyxl.load_workbook(path)
    for ws in wb.worksheets:
        out.append("S\t" + ws.title)
        for row in ws.iter_rows(values_only=True):
            out.append("R\t" + "\t".join("" if v is None else str(v) for v in row))
        for m in ws.merged_cells.ranges:
            out.append("M\t" + str(m))
else:
    d = docx.Document(path)
    tables = iter(d.tables)
    paras = iter(d.paragraphs)
    for child in d.element.body.iterchildren():
        tag = child.tag.rsplit("}", 1)[-1]
        if tag == "p":
            p = next(paras)
            if 'w:br w:type="page"' in p._p.xml or "<w:br w:type=\"page\"/>" in p._p.xml:
                out.append("B")
            if p.text.strip():
                bold = any(r.bold for r in p.runs if r.text.strip())
                out.append("P\t%d\t%s" % (1 if bold else 0, p.text))
        elif tag == "tbl":
            t = next(tables)
            out.append("T\t%d\t%d" % (len(t.rows), len(t.columns)))
with open(sys.argv[2], "w", encoding="utf-8") as f:
    f.write("\n".join(out) + "\n")
