#pragma once
// Small sheet files for import tests: CSV written here, xlsx and xls written
// by Debian's openpyxl and xlwt, so that the readers meet files made by other
// programs.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

namespace sheet_files {

// Cells joined by commas, rows by newlines; no quoting is needed by the tests.
inline void write_csv(const QString& path, const QList<QStringList>& rows)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (const QStringList& r : rows)
        f.write((r.join(QLatin1Char(',')) + QLatin1Char('\n')).toUtf8());
}

// Runs a Python script with `path` and the rows (JSON) as arguments.
inline QString run_python(const QString& script, const QString& path, const QVariantList& rows)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), script, path,
             QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(rows)).toJson(QJsonDocument::Compact))});
    p.waitForFinished(60000);
    return p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAllStandardError());
}

// A text "#f123" stands for the real number 123.0 (JSON would carry it as an integer).
inline const char* const REALS = "def v(x):\n"
                                 "    return float(x[2:]) if isinstance(x, str) and x.startswith('#f') else x\n";

// One sheet of rows (lists of null, numbers and texts) as an xlsx file by openpyxl.
inline QString write_xlsx(const QString& path, const QVariantList& rows)
{
    return run_python(QStringLiteral("import sys, json, openpyxl\n") + QLatin1String(REALS) +
                      QStringLiteral("wb = openpyxl.Workbook(); ws = wb.active\n"
                                     "for r in json.loads(sys.argv[2]): ws.append([v(x) for x in r])\n"
                                     "wb.save(sys.argv[1])\n"),
                      path, rows);
}

// The same as a legacy xls file by xlwt.
inline QString write_xls(const QString& path, const QVariantList& rows)
{
    return run_python(QStringLiteral("import sys, json, xlwt\n") + QLatin1String(REALS) +
                      QStringLiteral("wb = xlwt.Workbook(); ws = wb.add_sheet('s')\n"
                                     "for i, r in enumerate(json.loads(sys.argv[2])):\n"
                                     "    for j, x in enumerate(r):\n"
                                     "        if x is not None: ws.write(i, j, v(x))\n"
                                     "wb.save(sys.argv[1])\n"),
                      path, rows);
}

}  // namespace sheet_files
