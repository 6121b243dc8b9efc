# foreign_workbook.py make FILE: writes a workbook as another program would (openpyxl): a sheet
# "外业" with a formula, numbers, a text, a merged range and a bold cell, a second sheet "备注".
# foreign_workbook.py dump FILE OUT: writes OUT, one line per sheet "S\t<name>", per row
# "R\t<cell>\t<cell>..." (None -> ""), per merged range "M\t<range>" and, for every bordered
# cell, "B\t<cell>" and every cell with a number format other than General "F\t<cell>\t<format>".
# Exit status 77 when openpyxl is missing.
import sys

try:
    import openpyxl
    from openpyxl.styles import Font
except ImportError:
    print("python3-openpyxl missing")
    sys.exit(77)

mode, path = sys.argv[1], sys.argv[2]
if mode == "make":
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "外业"
    ws["A1"] = "点名"
    ws["A1"].font = Font(bold=True)
    ws["B1"] = 12.5
    ws["C1"] = "=B1*2"
    ws.merge_cells("A3:C3")
    ws["A3"] = "合并的说明"
    notes = wb.create_sheet("备注")
    notes["A1"] = "第二页"
    wb.save(path)
else:
    out = []
    wb = openpyxl.load_workbook(path)
    for ws in wb.worksheets:
        out.append("S\t" + ws.title)
        for row in ws.iter_rows():
            out.append("R\t" + "\t".join("" if c.value is None else str(c.value) for c in row))
            for c in row:
                if c.border.left.style == "thin" and c.border.bottom.style == "thin":
                    out.append("B\t" + c.coordinate)
                if c.number_format != "General":
                    out.append("F\t%s\t%s" % (c.coordinate, c.number_format))
                if c.font is not None and c.font.b:
                    out.append("BOLD\t" + c.coordinate)
        for m in ws.merged_cells.ranges:
            out.append("M\t" + str(m))
    with open(sys.argv[3], "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")
