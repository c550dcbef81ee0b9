#!/usr/bin/python3
"""Writes the reading benchmark's workbook: one sheet of 20,000 rows x 24 columns
(texts unique and repeated, numbers, dates), with openpyxl's write-only mode.

    /usr/bin/python3 make_xlsx.py OUT.xlsx [ROWS]
"""
import datetime
import sys

import openpyxl

rows = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet('明細')
start = datetime.datetime(2024, 1, 1)
words = ['螺絲', '螺帽', 'PC', 'Server', 'Wireless']
for r in range(rows):
    line = []
    for c in range(24):
        kind = c % 4
        if kind == 0:
            line.append('WO-%06d-%02d' % (r, c))
        elif kind == 1:
            line.append(r * 24 + c + 0.25)
        elif kind == 2:
            line.append(start + datetime.timedelta(days=r % 365))
        else:
            line.append(words[(r + c) % len(words)])
    ws.append(line)
wb.save(sys.argv[1])
