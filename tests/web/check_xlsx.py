"""Checks a workbook written by the report site page: every ZIP entry's CRC,
the sheet right to left, and the number of rows; prints what the test compares."""
import json
import sys
import zipfile

import openpyxl


def main():
    path, expect = sys.argv[1], json.loads(sys.argv[2])
    with zipfile.ZipFile(path) as z:
        bad = z.testzip()
        assert bad is None, "CRC mismatch in " + bad
        names = z.namelist()
        assert names == ["[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                         "xl/worksheets/sheet1.xml"], names
        assert all(i.compress_type == zipfile.ZIP_STORED for i in z.infolist())
    book = openpyxl.load_workbook(path)
    sheet = book.active
    assert sheet.title == "گزارش", sheet.title
    assert sheet.sheet_view.rightToLeft, "sheet is not right to left"
    rows = [[("" if c.value is None else str(c.value)) for c in row] for row in sheet.iter_rows()]
    for row in rows:
        while row and row[-1] == "":
            row.pop()
    assert len(rows) == expect["rows"], (len(rows), expect["rows"])
    print(json.dumps({"first": rows[0], "third": rows[2] if len(rows) > 2 else None,
                      "last_column": sheet.cell(row=1, column=sheet.max_column).column_letter}))


if __name__ == "__main__":
    main()
