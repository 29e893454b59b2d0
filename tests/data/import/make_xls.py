#!/usr/bin/python3
"""Writes bills.xls, the legacy-workbook fixture of the import reader tests.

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
