// The report document: blocks as builders append them, the amount text, the
// table cells and sheet, and the settings read through the context.
#include "app/reports/engine/engine.h"

#include "app/services/base/base.h"
#include "support/company.h"

#include <gtest/gtest.h>

using namespace app::reports::engine;

namespace {

// Holding the value as a QVariant lets integers, reals, null and text share one table. The name
// becomes the test's suffix, so it must be unique and made of letters, digits or underscores.
struct MoneyCase {
    const char* name;
    QVariant v;
    QString zero;
    QString expected;
};

class MoneyText : public testing::TestWithParam<MoneyCase> {};

}  // namespace

// The shared amount text: half to even, grouped, `zero` for nothing, text kept.
TEST_P(MoneyText, FormatsLikeTheListAmount)
{
    EXPECT_EQ(money(GetParam().v, GetParam().zero), GetParam().expected);
}

// The two halves pin the rounding together: 2.5 goes down to 2 and 3.5 goes up to 4, so neither
// half-up nor half-down passes both. 999.6 must be rounded before it is grouped to give "1,000",
// and an empty `zero` leaves a zero amount blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, MoneyText,
    testing::Values(MoneyCase{"round_up", 999.6, "0", "1,000"}, MoneyCase{"negative", -1000, "0", "-1,000"},
                    MoneyCase{"half_even_down", 2.5, "0", "2"}, MoneyCase{"half_even_up", 3.5, "0", "4"},
                    MoneyCase{"null", QVariant(), "0", "0"}, MoneyCase{"zero", 0, "0", "0"},
                    MoneyCase{"small", 0.4, "0", "0"}, MoneyCase{"empty_zero", 0, "", ""},
                    MoneyCase{"text", QStringLiteral("abc"), "0", "abc"}),
    [](const auto& info) { return std::string(info.param.name); });

// A number is an integer or a real, never a truth value or digits in a text.
TEST(ReportDocument, IsNum)
{
    EXPECT_TRUE(_is_num(3));
    EXPECT_TRUE(_is_num(2.5));
    // A QVariant holding true or "3" can be converted to an int, so a test of convertibility would
    // accept both. The stored type has to decide.
    EXPECT_FALSE(_is_num(true));
    EXPECT_FALSE(_is_num(QStringLiteral("3")));
    EXPECT_FALSE(_is_num(QVariant()));
}

// Block operations append their kind with the catalogue's defaults, in call order.
TEST(ReportDocument, BlocksKeepOrderAndDefaults)
{
    // With a null context the report still builds: the company stays empty and the scale keeps its
    // plain value of 1.0.
    Report r(nullptr, QStringLiteral("t"));
    EXPECT_TRUE(r.company.isEmpty());
    EXPECT_EQ(r.font_scale, 1.0);
    EXPECT_EQ(r.min_scale, 0.82);
    EXPECT_TRUE(r.fit_one_page);
    r.section(QStringLiteral("s"));
    r.spacer();
    r.paragraph(QStringLiteral("p"));
    // An empty list appends no block at all. The two "bullet" kinds expected below both come from
    // the next call, which adds one block per text.
    r.bullets({});
    r.bullets({QStringLiteral("a"), QStringLiteral("b")});
    r.note(QStringLiteral("n"));
    r.page_break();
    QStringList kinds;
    for (const Block& b : r.items)
        kinds.append(kind(b));
    EXPECT_EQ(kinds, QStringList({"section", "spacer", "para", "bullet", "bullet", "note", "break"}));
    // std::get throws when the block at that index is of another kind, so these indexes must
    // follow the order of the calls above.
    EXPECT_EQ(std::get<Section>(r.items[0]).note, QString());
    EXPECT_EQ(std::get<Spacer>(r.items[1]).mm, 2.5);
    const auto& para = std::get<Para>(r.items[2]);
    EXPECT_EQ(para.color, QStringLiteral("#111827"));
    EXPECT_EQ(para.size, 10.2);
    EXPECT_FALSE(para.bold);
    EXPECT_EQ(std::get<Bullet>(r.items[4]).text, QStringLiteral("b"));
    EXPECT_EQ(std::get<Note>(r.items[5]).kind, QStringLiteral("info"));
}

// KPI cards and key-value pairs are normalised; short items fail without appending.
TEST(ReportDocument, KpisAndKeyValues)
{
    Report r(nullptr, QStringLiteral("t"));
    // The three cards cover the accepted shapes: label and value, then a colour, then a note. An
    // empty colour falls back to INK just as a missing one does.
    r.kpis({{QStringLiteral("a"), 1000000}, {QStringLiteral("b"), -5, BAD, QStringLiteral("n")},
            {QStringLiteral("c"), QStringLiteral("x"), QString()}});
    // This reference is read only before the next append, since a container that reallocates as it
    // grows would leave it dangling. The same goes for kv below.
    const auto& k = std::get<Kpis>(r.items[0]);
    EXPECT_EQ(k.per_row, 4);
    EXPECT_EQ(k.items[0].color, INK);
    EXPECT_EQ(k.items[1].color, BAD);
    EXPECT_EQ(k.items[1].note, QStringLiteral("n"));
    EXPECT_EQ(k.items[2].color, INK);
    r.key_values({{QStringLiteral("جمع"), 1234567}, {QStringLiteral("b"), true}, {QStringLiteral("c"), 1, GOOD}});
    const auto& kv = std::get<Kv>(r.items[1]);
    // The value is turned into grouped text here, so is_num is what still tells that it was a
    // number. The pair holding true is not marked as one, in line with _is_num.
    EXPECT_EQ(kv.pairs[0].v, QStringLiteral("1,234,567"));
    EXPECT_TRUE(kv.pairs[0].is_num);
    EXPECT_FALSE(kv.pairs[1].is_num);
    EXPECT_EQ(kv.pairs[2].color, GOOD);
    // The exception type differs by call: a lone label is an invalid argument for key_values but
    // out of range for kpis.
    EXPECT_THROW(r.key_values({{QStringLiteral("only")}}), std::invalid_argument);
    EXPECT_THROW(r.kpis({{QStringLiteral("only")}}), std::out_of_range);
    EXPECT_THROW(r.bars({{QStringLiteral("a"), QStringLiteral("x1")}}), std::invalid_argument);
    // The three failing calls left the count at two, which is why the bars appended next are found
    // at index 2.
    EXPECT_EQ(r.items.size(), 2u);
    // Bars do read numbers from text, unlike _is_num: blanks around " 2.5 " are ignored and an
    // empty text counts as 0, while "x1" above is refused.
    r.bars({{QStringLiteral("a"), QString()}, {QStringLiteral("b"), QStringLiteral(" 2.5 ")}, {QStringLiteral("c"), 3}});
    const auto& bars = std::get<Bars>(r.items[2]);
    EXPECT_EQ(bars.items[0].second, 0);
    EXPECT_EQ(bars.items[1].second, 2.5);
    EXPECT_EQ(bars.color, ACCENT);
}

namespace {

// Reduces a row to its texts so that one comparison covers both the values and the number of
// cells.
QStringList texts(const QList<Cell>& cells)
{
    QStringList out;
    for (const Cell& c : cells)
        out.append(c.text);
    return out;
}

}  // namespace

// Cells: row numbers, amounts rounded half to even in the body as in the totals
// (12.75 shows 13 in both), red negatives, colours moved with the number column.
TEST(ReportTable, CellsAndSheet)
{
    Report r(nullptr, QStringLiteral("t"));
    TableOptions o;
    // Options count data columns from 0, without the row-number column. Column 1 is therefore cell
    // 2 of each table row, and the sheet stores it as 2.
    o.money_cols = {1};
    o.totals = QVariantList{QStringLiteral("جمع"), 12.75, 1500};
    // Excel allows at most 31 characters in a sheet name, so the 40 given here must be cut.
    o.sheet_name = QString(40, QLatin1Char('s'));
    // Only the first data column gets an alignment. The others fall back by kind: "l" for the
    // money column and "r" for the count, while the row-number column is "c" by itself.
    o.aligns = QStringList{QStringLiteral("c")};
    o.cell_colors[{1, 1}] = GOOD;
    // The rows differ in length on purpose: a short one is padded with empty cells, and the fourth
    // value of the third row, 99, is dropped from the table body.
    r.table({QStringLiteral("نام"), QStringLiteral("مبلغ"), QStringLiteral("تعداد")},
            {{QStringLiteral("الف"), 12.75, 3}, {QStringLiteral("ب"), -12}, {QStringLiteral("ج"), -0.4, 1, 99},
             {QStringLiteral("د"), QStringLiteral("—")}},
            o);
    const auto& t = std::get<Table>(r.items[0]);
    EXPECT_EQ(t.headers, QStringList({"ردیف", "نام", "مبلغ", "تعداد"}));
    EXPECT_EQ(texts(t.body[0]), QStringList({"1", "الف", "13", "3"}));
    EXPECT_EQ(t.body[0][2].align, QStringLiteral("l"));
    EXPECT_TRUE(t.body[0][2].ltr);
    EXPECT_EQ(t.body[0][0].align, QStringLiteral("c"));
    EXPECT_EQ(t.body[0][1].align, QStringLiteral("c"));
    EXPECT_EQ(t.body[0][3].align, QStringLiteral("r"));
    EXPECT_EQ(texts(t.body[1]), QStringList({"2", "ب", "-12", ""}));
    EXPECT_EQ(t.body[1][2].color, GOOD);  // the cell colour wins over red
    // -0.4 rounds to zero and must read "0", not "-0". Its colour stays unset too, so red follows
    // the rounded amount and not the sign of the raw value.
    EXPECT_EQ(texts(t.body[2]), QStringList({"3", "ج", "0", "1"}));
    EXPECT_EQ(t.body[2][2].color, QString());
    // Text in a money column passes through unchanged and is not marked left to right as an amount
    // is.
    EXPECT_EQ(t.body[3][2].text, QStringLiteral("—"));
    EXPECT_FALSE(t.body[3][2].ltr);
    // Dereferencing an empty optional is undefined, so the test stops here when there is no totals
    // row.
    ASSERT_TRUE(t.foot.has_value());
    // In the totals row 1500 is grouped although its column is not a money column.
    EXPECT_EQ(texts(*t.foot), QStringList({"", "جمع", "13", "1,500"}));
    EXPECT_TRUE(t.foot->at(3).bold);
    EXPECT_EQ(t.foot->at(1).align, QStringLiteral("c"));
    ASSERT_EQ(r.sheets.size(), 1);
    const Sheet& s = r.sheets[0];
    EXPECT_EQ(s.name, QString(31, QLatin1Char('s')));
    EXPECT_EQ(s.money_cols, QSet<int>({2}));
    // Four data rows and the totals row, which the sheet keeps as its last row.
    EXPECT_EQ(s.rows.size(), 5);
    EXPECT_EQ(s.rows[2], QVariantList({3, QStringLiteral("ج"), -0.4, 1, 99}));  // raw, extra value kept
    EXPECT_EQ(s.rows[4], QVariantList({QString(), QStringLiteral("جمع"), 12.75, 1500}));
}

// Without the number column positions stay; without aligns every column is "r"; no sheet name, no sheet.
TEST(ReportTable, NoNumberColumn)
{
    Report r(nullptr, QStringLiteral("t"));
    TableOptions o;
    o.number_col = false;
    o.money_cols = {0};
    o.widths = QList<double>{2, 1};
    // Totals that are set but empty still produce a totals row, padded with one blank cell per
    // column.
    o.totals = QVariantList{};
    r.table({QStringLiteral("a"), QStringLiteral("b")}, {{5, QStringLiteral("x")}}, o);
    const auto& t = std::get<Table>(r.items[0]);
    EXPECT_EQ(texts(t.body[0]), QStringList({"5", "x"}));
    EXPECT_EQ(t.body[0][1].align, QStringLiteral("r"));
    EXPECT_EQ(*t.widths, QList<double>({2, 1}));
    EXPECT_EQ(texts(*t.foot), QStringList({"", ""}));
    EXPECT_TRUE(r.sheets.isEmpty());
    TableOptions numbered;
    numbered.widths = QList<double>{2, 1};
    r.table({QStringLiteral("a"), QStringLiteral("b")}, {}, numbered);
    // The number column brings its own width of 0.7 in front of the given ones, so callers pass
    // widths for data columns only.
    EXPECT_EQ(*std::get<Table>(r.items[1]).widths, QList<double>({0.7, 2, 1}));
    EXPECT_TRUE(std::get<Table>(r.items[1]).body.isEmpty());
}

// Members are initialised in the order of declaration, so company must stay above ctx, which is
// built from its database.
class ReportSettings : public testing::Test {
protected:
    testing_support::TestCompany company;
    app::services::base::Context ctx{company.db};
};

// The text size, signature mode and height settings, with their fallbacks.
TEST_F(ReportSettings, TextSizeSignModeAndHeight)
{
    // The size names match exactly: "Large" and " large" are neither lowercased nor trimmed, and
    // fall back to 1.0.
    const std::pair<QVariant, double> sizes[] = {{QStringLiteral("large"), 1.12}, {QStringLiteral("xlarge"), 1.25},
                                                 {QStringLiteral("small"), 0.92}, {QStringLiteral("Large"), 1.0},
                                                 {QStringLiteral(" large"), 1.0}, {QString(), 1.0}};
    for (const auto& [value, scale] : sizes) {
        ctx.db.set_setting(QStringLiteral("report_font_size"), value);
        EXPECT_EQ(Report(&ctx, QStringLiteral("t")).font_scale, scale) << value.toString().toStdString();
    }
    EXPECT_EQ(sign_mode(&ctx), QStringLiteral("auto"));
    // Only the exact words "newpage" and "off" are accepted; a capital or a leading blank gives
    // "auto".
    for (const char* m : {"Off", " off", "newpage", "off"}) {
        ctx.db.set_setting(QStringLiteral("report_sign_mode"), QString::fromLatin1(m));
        const QString want = QString::fromLatin1(m) == QLatin1String("newpage") || QString::fromLatin1(m) == QLatin1String("off")
                                 ? QString::fromLatin1(m)
                                 : QStringLiteral("auto");
        EXPECT_EQ(sign_mode(&ctx), want);
    }
    EXPECT_EQ(sign_height(&ctx), 24);
    // Heights are held between 15 and 40, so 10 becomes 15 and 50 becomes 40. Text that is no
    // number gives the default 24, not a bound.
    const std::pair<QString, double> heights[] = {{"10", 15}, {"50", 40}, {"30", 30}, {"abc", 24}};
    for (const auto& [value, h] : heights) {
        ctx.db.set_setting(QStringLiteral("report_sign_height"), value);
        EXPECT_EQ(sign_height(&ctx), h) << value.toStdString();
    }
    EXPECT_EQ(sign_height(nullptr), 24);
    EXPECT_EQ(sign_mode(nullptr), QStringLiteral("auto"));
}

// Signatory titles: empty pieces dropped, blanks kept; "off" and no titles give no block.
TEST_F(ReportSettings, Signatures)
{
    Report plain(nullptr, QStringLiteral("t"));
    plain.signatures();
    EXPECT_TRUE(plain.items.empty());
    // Splitting at the bars gives seven pieces, four of them empty. Three titles remain, and the
    // second keeps its trailing blank.
    ctx.db.set_setting(QStringLiteral("report_signatures"), QStringLiteral("|الف|ب ||ج||"));
    Report r(&ctx, QStringLiteral("t"));
    r.signatures();
    ASSERT_EQ(r.items.size(), 1u);
    EXPECT_EQ(std::get<Sign>(r.items[0]).titles, QStringList({"الف", "ب ", "ج"}));
    // The same report is used again, which shows that the mode is read at each signatures() call
    // and not fixed at construction.
    ctx.db.set_setting(QStringLiteral("report_sign_mode"), QStringLiteral("off"));
    r.signatures();
    EXPECT_EQ(r.items.size(), 1u);
    // The mode goes back to "auto" so that the missing titles alone account for the absent block.
    ctx.db.set_setting(QStringLiteral("report_sign_mode"), QStringLiteral("auto"));
    ctx.db.set_setting(QStringLiteral("report_signatures"), QString());
    r.signatures();
    EXPECT_EQ(r.items.size(), 1u);
}
