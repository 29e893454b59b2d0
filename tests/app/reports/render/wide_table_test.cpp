// A table wider than the page: amounts and dates are never cut; free text gives
// up its room first, then the font shrinks, then the columns go in parts
// across pages, each part led by the row numbers.
#include "app/reports/render/renderer.h"

#include "app/reports/report_pdf.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace app::reports::engine;

namespace {

// One table shape by its column counts. The date column comes on top of both, so 8 amounts and 3
// texts make 12 headers.
struct WideCase {
    const char* name;
    int amount_cols;
    int text_cols;
    bool landscape;
    int min_pages;  // the parts across pages at least
};

class WideTable : public testing::TestWithParam<WideCase> {};

// Amount (row r, column c): distinct, ten digits and more.
qint64 wide_amount(int r, int c) { return 1234000000LL + qint64(r) * 1000003LL + qint64(c) * 7919LL; }

}  // namespace

TEST_P(WideTable, EveryAmountAndDateStandsWhole)
{
    // Without the tools the text reads back empty and every search below would fail, so the test
    // is skipped.
    if (!report_pdf::have_poppler())
        GTEST_SKIP() << "poppler-utils missing";
    const WideCase& wc = GetParam();
    Report report(nullptr, QStringLiteral("فهرست پهن"), QString(), wc.landscape);
    // Headers, alignments and row cells are filled in one order (date, texts, amounts) and must
    // stay in step, as columns are matched by position.
    QStringList headers{QStringLiteral("تاریخ")};
    TableOptions options;
    options.aligns = QStringList{QStringLiteral("c")};
    for (int t = 0; t < wc.text_cols; ++t) {
        headers << QStringLiteral("شرح %1").arg(t + 1);
        options.aligns->append(QStringLiteral("r"));
    }
    for (int c = 0; c < wc.amount_cols; ++c) {
        // Taken before the header is appended, so the size is the index of the coming column: with
        // one text column the first amount is column 2.
        options.money_cols.insert(int(headers.size()));
        headers << QStringLiteral("مبلغ %1").arg(c + 1);
        options.aligns->append(QStringLiteral("l"));
    }
    QList<QVariantList> rows;
    for (int r = 0; r < 6; ++r) {
        // Each row has its own date, from 1403/01/20 for row 0 to 1403/06/25 for row 5, so a lost
        // one cannot hide behind another.
        QVariantList row{QStringLiteral("1403/%1/2%2").arg(r + 1, 2, 10, QLatin1Char('0')).arg(r)};
        for (int t = 0; t < wc.text_cols; ++t)
            row << QStringLiteral("شرکت حمل و نقل بین المللی کالای بازرگانان شهر");
        for (int c = 0; c < wc.amount_cols; ++c)
            row << QVariant(wide_amount(r, c));
        rows << row;
    }
    report.table(headers, rows, options);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wide.pdf"));
    const int pages = export_pdf(report, path);
    ASSERT_GE(pages, wc.min_pages);
    // Direction marks and joiners left inside a number would break the plain substring searches
    // below.
    const QString text = report_pdf::plain(report_pdf::text(path));
    if (wc.text_cols == 0) {
        EXPECT_FALSE(text.contains(QChar(0x2026))) << "a cell was cut";
    }
    // The search covers the whole document, so a value may stand on whichever page its column went
    // to, but it must be there unbroken.
    for (int r = 0; r < rows.size(); ++r) {
        EXPECT_TRUE(text.contains(rows[r][0].toString())) << "date of row " << r;
        for (int c = 0; c < wc.amount_cols; ++c)
            EXPECT_TRUE(text.contains(money(QVariant(wide_amount(r, c))))) << "row " << r << " column " << c;
    }
}

// The case name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Columns, WideTable,
                         testing::Values(WideCase{"fits_portrait", 3, 1, false, 1},
                                         WideCase{"text_gives_room", 8, 3, true, 1},
                                         WideCase{"parts_across_pages", 30, 2, true, 2},
                                         WideCase{"parts_across_portrait", 24, 0, false, 2}),
                         [](const testing::TestParamInfo<WideCase>& info) { return std::string(info.param.name); });
