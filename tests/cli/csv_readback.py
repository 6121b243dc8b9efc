# csv_readback.py FILE COLUMN VALUE...: FILE read by the csv module (RFC 4180) is a table whose
# rows all have the header's number of fields, and the column named COLUMN holds every VALUE
# (%-escapes decoded: %22 a quote, %2C a comma, %0A a line end).
import csv
import sys
from urllib.parse import unquote

name, column = sys.argv[1], sys.argv[2]
values = [unquote(v) for v in sys.argv[3:]]
with open(name, newline="", encoding="utf-8") as f:
    rows = list(csv.reader(f, strict=True))
header = rows[0]
for no, row in enumerate(rows[1:], 2):
    if len(row) != len(header):
        print(f"{name}:{no}: {len(row)} fields under a header of {len(header)}: {row}")
        sys.exit(1)
have = [row[header.index(column)] for row in rows[1:]]
for v in values:
    if v not in have:
        print(f"{name}: column {column} lacks {v!r}; it holds {have}")
        sys.exit(1)
