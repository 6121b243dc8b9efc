# office_readback.py TABLE.xml BOOK.xlsx DOC.docx: the workbook and the document that
# `kvtc table export` wrote read back (openpyxl, python-docx) as the table: sheet name, the
# titles (Chinese among them), numbers stored as numbers, borders, a bold caption over the
# document's table. Exit status 77 when the modules are missing.
import sys
import xml.etree.ElementTree as ET

try:
    import docx
    import openpyxl
except ImportError:
    print("python3-openpyxl/python3-docx missing, office files not read back")
    sys.exit(77)

table_file, book_file, doc_file = sys.argv[1:4]
root = ET.parse(table_file).getroot()
fields = [f for f in root.find("fieldList")]
labels = [f.get("displayLabel") or f.tag for f in fields]

wb = openpyxl.load_workbook(book_file)
ws = wb[wb.sheetnames[0]]
stem = table_file.rsplit("/", 1)[-1].rsplit(".", 1)[0]
assert wb.sheetnames[0] in (root.tag, stem), wb.sheetnames
titles = [c.value for c in next(ws.iter_rows(min_row=1, max_row=1))]
assert all(l in titles for l in labels if l), (labels, titles)
assert any(any("\u4e00" <= ch <= "\u9fff" for ch in str(t)) for t in titles), titles
numbers = [c.value for row in ws.iter_rows(min_row=2) for c in row if isinstance(c.value, (int, float))]
assert numbers, "no numeric cell"
assert ws.cell(row=2, column=1).border.left.style is not None, "cells without borders"

d = docx.Document(doc_file)
assert d.tables, "document without a table"
head = [c.text for c in d.tables[0].rows[0].cells]
assert all(l in head for l in labels if l), (labels, head)
assert any(r.bold for p in d.paragraphs for r in p.runs if r.text.strip()), "caption not bold"
