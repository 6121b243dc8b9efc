"""Dumps a document written by the plane report with python-docx, in body order:
  P<TAB>text                   per paragraph with text
  T<TAB>rows<TAB>cols<TAB>first row's cells joined by "|"   per table
usage: plane_docx_dump.py FILE.docx OUT.txt
exit 77 when python-docx is missing."""
import sys

try:
    import docx
except ImportError:
    sys.exit(77)

d = docx.Document(sys.argv[1])
tables = iter(d.tables)
paras = iter(d.paragraphs)
out = []
for child in d.element.body.iterchildren():
    tag = child.tag.rsplit("}", 1)[-1]
    if tag == "p":
        p = next(paras)
        if p.text.strip():
            out.append("P\t" + p.text)
    elif tag == "tbl":
        t = next(tables)
        out.append("T\t%d\t%d\t%s" % (len(t.rows), len(t.columns),
                                      "|".join(c.text for c in t.rows[0].cells)))
with open(sys.argv[2], "w", encoding="utf-8") as f:
    f.write("\n".join(out) + "\n")
