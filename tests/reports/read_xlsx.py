#!/usr/bin/env python3
"""Reads an .xlsx file with openpyxl and prints what the spreadsheet test compares, as JSON:

  {"sheets": [titles],
   "rows": [[{"value": v, "type": openpyxl data type, "format": number format}, ...], ...],
   "widths": {"1": width of column A as stored, ...},
   "header": [{"name", "size", "bold", "italic", "color", "fill", "background"}, ...]}

rows covers the first sheet's used range (row 1 is the header); colours are ARGB hex strings.
Usage: read_xlsx.py FILE
"""
import json
import sys

import openpyxl


def color(c):
    return c.rgb if c is not None and c.type == "rgb" else None


def main():
    book = openpyxl.load_workbook(sys.argv[1])
    sheet = book.worksheets[0]
    rows = [[{"value": cell.value, "type": cell.data_type, "format": cell.number_format} for cell in row]
            for row in sheet.iter_rows()]
    widths = {}
    for dimension in sheet.column_dimensions.values():
        if dimension.customWidth:
            for column in range(dimension.min, dimension.max + 1):
                widths[str(column)] = dimension.width
    header = [{"name": cell.font.name, "size": cell.font.sz, "bold": cell.font.b, "italic": cell.font.i,
               "color": color(cell.font.color), "fill": cell.fill.fill_type, "background": color(cell.fill.fgColor)}
              for cell in sheet[1]] if sheet.max_row >= 1 else []
    json.dump({"sheets": book.sheetnames, "rows": rows, "widths": widths, "header": header}, sys.stdout)


if __name__ == "__main__":
    main()
