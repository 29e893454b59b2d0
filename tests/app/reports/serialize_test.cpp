// The online form of a report: the golden document of a report with every
// kind of block and the awkward values (a bad colour, NaN, markup in texts),
// valid JSON as a standard parser reads it, and a pure conversion.

#include "app/core/json.h"
#include "app/reports/engine/engine.h"
#include "app/reports/serialize.h"

#include <QProcess>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <limits>

namespace E = app::reports::engine;
using app::core::json::dumps;
using app::reports::serialize::report_to_json;

namespace {

E::Report sample()
{
    E::Report r(nullptr, QStringLiteral("گزارش <b>ماهانه</b>"), QStringLiteral("آذر"));
    r.section(QStringLiteral("خلاصه"));
    r.spacer();
    r.paragraph(QStringLiteral("متن"));
    r.bullets({QStringLiteral("یک")});
    r.note(QStringLiteral("توجه"), QStringLiteral("warn"));
    r.kpis({{QStringLiteral("کرایه"), 1234567},
            {QStringLiteral("زیان"), -250.6, QStringLiteral("red")},
            {QStringLiteral("صفر"), 0},
            {QStringLiteral("درصد"), QStringLiteral("12%"), QStringLiteral("#047857"), QStringLiteral("یادداشت")},
            {QStringLiteral("بله"), true},
            {QStringLiteral("نامعلوم"), std::numeric_limits<double>::quiet_NaN()}});
    r.key_values({{QStringLiteral("مانده"), 5000}, {QStringLiteral("نام"), QStringLiteral("<script>")}});
    E::TableOptions opt;
    opt.totals = QVariantList{QStringLiteral("جمع کل"), -5000};
    opt.money_cols = {1};
    r.table({QStringLiteral("شرح"), QStringLiteral("مبلغ")}, {{QStringLiteral("الف"), -5000}}, opt);
    r.table({QStringLiteral("ستون")}, {{QStringLiteral("ب")}}, E::TableOptions{.number_col = false});
    r.page_break();
    r.bars({{QStringLiteral("تهران"), 3}, {QStringLiteral("قم"), std::numeric_limits<double>::infinity()}},
           QStringLiteral("url(x)"));
    r.columns_chart({QStringLiteral("م۱")}, {E::Series{QStringLiteral("فروش"), {std::nan("")}, QStringLiteral("#123456")}});
    return r;
}

}  // namespace

TEST(OnlineForm, GoldenDocument)
{
    const E::Report r = sample();
    const QString got = dumps(QVariant::fromValue(report_to_json(r)));
    const QString want = QStringLiteral(
        R"({"title": "گزارش <b>ماهانه</b>", "subtitle": "آذر", "blocks": [)"
        R"({"t": "section", "title": "خلاصه", "note": ""}, )"
        R"({"t": "para", "text": "متن", "bold": false}, )"
        R"({"t": "bullet", "text": "یک"}, )"
        R"({"t": "note", "text": "توجه", "kind": "warn"}, )"
        R"({"t": "kpis", "items": [)"
        R"({"k": "کرایه", "v": "1,234,567", "c": "#111827", "n": "", "ltr": 1}, )"
        R"({"k": "زیان", "v": "-251", "c": "#111827", "n": "", "ltr": 1}, )"
        R"({"k": "صفر", "v": "0", "c": "#111827", "n": "", "ltr": 1}, )"
        R"({"k": "درصد", "v": "12%", "c": "#047857", "n": "یادداشت", "ltr": 0}, )"
        R"({"k": "بله", "v": "True", "c": "#111827", "n": "", "ltr": 0}, )"
        R"({"k": "نامعلوم", "v": "0", "c": "#111827", "n": "", "ltr": 1}]}, )"
        R"({"t": "kv", "pairs": [{"k": "مانده", "v": "5,000", "c": "#111827", "ltr": 1}, )"
        R"({"k": "نام", "v": "<script>", "c": "#111827", "ltr": 0}]}, )");
    ASSERT_TRUE(got.startsWith(want)) << got.toStdString();
    // The amount table: a negative amount cell and the totals row.
    EXPECT_TRUE(got.contains(QStringLiteral(R"({"t": "-5,000", "a": "l", "c": "#B91C1C", "l": 1})"))) << got.toStdString();
    EXPECT_TRUE(got.contains(QStringLiteral(R"({"t": "جمع کل", "a": "c", "b": 1})"))) << got.toStdString();
    // A table without totals carries an empty list; a plain right cell is "t" alone.
    EXPECT_TRUE(got.contains(QStringLiteral(R"("headers": ["ستون"], "rows": [[{"t": "ب"}]], "totals": []})")))
        << got.toStdString();
    EXPECT_TRUE(got.endsWith(QStringLiteral(
        R"({"t": "bars", "c": "#1E3A8A", "items": [{"k": "تهران", "v": 3.0}, {"k": "قم", "v": 0.0}]}, )"
        R"({"t": "series", "cats": ["م۱"], "series": [{"name": "فروش", "values": [0.0], "color": "#123456"}]}]})")))
        << got.toStdString();
    // Converting twice gives the same document.
    EXPECT_EQ(dumps(QVariant::fromValue(report_to_json(r))), got);
}

// Cell flags: alignment "r" is never written, bad colours are dropped.
TEST(OnlineForm, CellKeys)
{
    using app::reports::serialize::_cell;
    EXPECT_EQ(_cell(E::Cell{.text = QStringLiteral("x")}).keys(), QStringList{"t"});
    const auto m = _cell(E::Cell{.text = QStringLiteral("y"), .align = QStringLiteral("c"), .color = QStringLiteral("red"),
                                 .bold = true, .ltr = true, .bg = QStringLiteral("#FFFFFF")});
    EXPECT_EQ(m.keys(), (QStringList{"t", "a", "b", "l", "g"}));
    EXPECT_EQ(_cell(QVariant()).value("t").toString(), "");
    EXPECT_EQ(_cell(QVariant(12)).value("t").toString(), "12");
}

// The written form is valid JSON for a standard parser (no NaN, no Infinity).
TEST(OnlineForm, ValidJson)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(dumps(QVariant::fromValue(report_to_json(sample()))).toUtf8());
    file.flush();
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-m"), QStringLiteral("json.tool"), file.fileName()});
    ASSERT_TRUE(python.waitForFinished(20000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}
