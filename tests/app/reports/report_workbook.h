#pragma once
// A report's workbook written through the Excel export, as the preview writes
// it, and the checks every report's sheets share.
#include "app/reports/engine/engine.h"
#include "app/ui/export.h"
#include "app/ui/widgets/dialogs.h"
#include "report_pdf.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace report_workbook {

// The workbook of `r`, written to a new file in `dir` and read back by openpyxl.
inline QJsonObject excel(const app::reports::engine::Report& r, const QTemporaryDir& dir)
{
    static int files = 0;
    app::ui::widgets::DialogSeam seam;
    const QString path = dir.filePath(QStringLiteral("r%1.xlsx").arg(++files));
    seam.file_name_next(path);
    app::ui::export_::export_sheets(nullptr, r.title, r.sheets, &r);
    return report_pdf::workbook(path);
}

// The sheet names in order, every sheet right to left, the first sheet's
// amount in `money_col` of its first data row a number and its totals row bold.
inline void check_sheets(const QJsonObject& wb, const QStringList& names, int money_col)
{
    QStringList got;
    for (const QJsonValue& v : wb.value(QStringLiteral("names")).toArray())
        got << v.toString();
    EXPECT_EQ(got, names);
    const QJsonArray sheets = wb.value(QStringLiteral("sheets")).toArray();
    ASSERT_EQ(sheets.size(), names.size());
    for (const QJsonValue& s : sheets)
        EXPECT_TRUE(s.toObject().value(QStringLiteral("rtl")).toBool());
    const QJsonArray rows = sheets[0].toObject().value(QStringLiteral("rows")).toArray();
    ASSERT_GE(rows.size(), 2);
    EXPECT_TRUE(rows[1].toArray()[money_col].isDouble()) << QJsonDocument(rows[1].toArray()).toJson().toStdString();
    EXPECT_TRUE(sheets[0].toObject().value(QStringLiteral("last_bold")).toBool());
}

}  // namespace report_workbook
