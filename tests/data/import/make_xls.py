#!/usr/bin/python3
"""Writes bills.xls, the legacy-workbook fixture of the import reader tests, and
edge_cells.xls and edge_cells_1904.xls, the cells of the xls reader child's tests.

Run with Debian's interpreter (python3-xlwt): /usr/bin/python3 make_xls.py
"""
import datetime
import xlwt

book = xlwt.Workbook(encoding="utf-8")
summary = book.add_sheet("خلاصه")
summary.write(0, 0, "گزارش ماهانه")
summary.write(1, 0, 12)

bills = book.add_sheet("بارنامه ها")
date_style = xlwt.easyxf(num_format_str="yyyy-mm-dd")
stamp_style = xlwt.easyxf(num_format_str="yyyy-mm-dd hh:mm:ss")
bills.write(0, 0, "گزارش بارنامه های صادره")
headers = ["تاریخ صدور", "شماره بارنامه", "نام راننده", "کرایه کل", "وزن", "تسویه شده", "جمع"]
for col, text in enumerate(headers):
    bills.write(1, col, text)
bills.write(2, 0, datetime.date(2024, 8, 2), date_style)
bills.write(2, 1, 1403123456)
bills.write(2, 2, "علی رضایی")
bills.write(2, 3, 15000000)
bills.write(2, 4, 24.5)
bills.write(2, 5, True)
bills.write(2, 6, xlwt.Formula("D3*2"))
bills.write(3, 0, datetime.datetime(2024, 8, 3, 12, 0, 0), stamp_style)
bills.write(3, 1, "B-77")
bills.write(3, 3, 9000000)
book.save("bills.xls")


def edge_cells(path, dates_1904):
    """The cells whose values the xls reader child must give as the reader in
    the program does: dates, date-times and times, numbers, booleans, empty
    cells, a long text and Persian text."""
    book = xlwt.Workbook(encoding="utf-8")
    book.dates_1904 = dates_1904
    sheet = book.add_sheet("edge")
    for col, text in enumerate(["تاریخ صدور", "شماره بارنامه", "نام راننده", "کرایه کل", "وزن"]):
        sheet.write(0, col, text)
    dates = [datetime.date(1900, 1, 1), datetime.date(1900, 2, 28), datetime.date(1900, 3, 1),
             datetime.date(1904, 1, 1), datetime.date(2024, 2, 29), datetime.date(2008, 3, 21)]
    for row, day in enumerate(dates, 1):
        sheet.write(row, 0, day, date_style)
    # Midnight of a day whose clocks in Tehran went from 00:00 to 01:00.
    sheet.write(7, 0, datetime.datetime(2008, 3, 21, 0, 0, 0), stamp_style)
    sheet.write(8, 0, datetime.datetime(2024, 8, 3, 23, 59, 59), stamp_style)
    sheet.write(9, 0, datetime.time(0, 0, 0), time_style)
    sheet.write(10, 0, datetime.time(12, 34, 56), time_style)
    for row, number in enumerate([0, -1, 1.5, 0.1, 2**31 - 1, 1e300, 12500000], 1):
        sheet.write(row, 3, number)
    sheet.write(1, 1, True)
    sheet.write(2, 1, False)
    sheet.write(1, 2, "علی رضایی")
    sheet.write(2, 2, "می‌شود ۱۲۳۴")
    sheet.write(3, 2, "بارنامه " * 500)
    sheet.write(4, 2, "")
    sheet.write(5, 2, " ")
    sheet.write(6, 4, xlwt.Formula("D2*2"))
    sheet.write(11, 4, "آخر")
    book.save(path)


time_style = xlwt.easyxf(num_format_str="hh:mm:ss")
edge_cells("edge_cells.xls", False)
edge_cells("edge_cells_1904.xls", True)
