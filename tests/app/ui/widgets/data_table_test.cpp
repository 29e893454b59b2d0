// The row model, the data table, the column chooser and the totals bar.

#include "app/core/text.h"
#include "app/services/base/base.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/totals_bar.h"
#include "support/company.h"
#include "support/keys.h"
#include "support/temp_env.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QTextDocument>
#include <QClipboard>
#include <QHeaderView>
#include <QSet>
#include <QStyledItemDelegate>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

using namespace app::ui::widgets;
using namespace Qt::StringLiterals;
using app::ui::theme::C;

namespace {

Columns bill_columns()
{
    return {
        Column{.key = "no", .title = "شماره"},
        Column{.key = "date", .title = "تاریخ", .kind = "date"},
        Column{.key = "amount", .title = "مبلغ", .kind = "money", .copyable = true},
        Column{.key = "pct", .title = "درصد", .kind = "pct"},
        Column{.key = "done", .title = "تسویه", .kind = "check"},
        Column{.key = "n", .title = "ردیف", .kind = "rownum"},
    };
}

QList<QVariantMap> bill_rows()
{
    return {
        {{"id", 1}, {"no", "b"}, {"date", "1403/02/01"}, {"amount", 9000}, {"pct", 12.5}, {"done", true}},
        {{"id", 2}, {"no", "a"}, {"date", "1402/12/29"}, {"amount", -1500}, {"pct", 10.0}, {"done", false}},
        {{"id", 3}, {"no", "c"}, {"date", "1403/01/15"}, {"amount", 100000}, {"pct", QVariant()}},
    };
}

// The plain text a tooltip shows, without the isolates of left-to-right runs.
QString tip_text(const QVariant& tip)
{
    QTextDocument doc;
    doc.setHtml(tip.toString());
    return app::ui::widgets::strip_isolates(doc.toPlainText());
}

QStringList column_texts(const DataTable& t, int col)
{
    QStringList out;
    for (int r = 0; r < t.proxy->rowCount(); ++r)
        out << app::ui::widgets::strip_isolates(t.proxy->index(r, col).data().toString());
    return out;
}

// An unticked box is the colour of the table in every theme: no white rings
// across a dark list.
TEST(CheckDelegatePaint, UntickedBoxTakesTheSurface)
{
    for (const QString& name : {QStringLiteral("light"), QStringLiteral("dark"), QStringLiteral("midnight")}) {
        app::ui::theme::set_theme(name);
        QStandardItemModel model(1, 1);
        model.setData(model.index(0, 0), 0.0, Qt::UserRole);
        CheckDelegate delegate(Column{.key = "done", .title = "تسویه", .kind = "check"});
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(QColor(C()[u"surface"]));
        QStyleOptionViewItem option;
        option.rect = image.rect();
        {
            QPainter painter(&image);
            delegate.paint(&painter, option, model.index(0, 0));
        }
        EXPECT_EQ(image.pixelColor(option.rect.center()), QColor(C()[u"surface"])) << name.toStdString();
    }
    app::ui::theme::set_theme(QStringLiteral("light"));
}

}  // namespace

// The row model obeys Qt's model contract through resets and sorting.
TEST(RowsModel, PassesTheModelTester)
{
    DataTable table(bill_columns());
    QAbstractItemModelTester source(table.model_, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester sorted(table.proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    table.set_rows(bill_rows());
    table.sortByColumn(2, Qt::AscendingOrder);
    table.filter_text("C");
    table.set_rows(Rows());
    table.set_rows(bill_rows());
    EXPECT_EQ(table.model_->rowCount(), 3);
    EXPECT_EQ(table.model_->rowCount(table.model_->index(0, 0)), 0);
}

struct DisplayCase {
    const char* name;
    QString kind;
    QVariant value;
    QString shown;
};

class RowsModelDisplay : public testing::TestWithParam<DisplayCase> {};

// Each kind's shown text follows its rule.
TEST_P(RowsModelDisplay, ShowsTheKindsText)
{
    const auto& c = GetParam();
    RowsModel model({Column{.key = "v", .title = "t", .kind = c.kind}});
    model.set_rows({{{"v", c.value}}});
    EXPECT_EQ(app::ui::widgets::strip_isolates(model.index(0, 0).data().toString()), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RowsModelDisplay,
    testing::Values(DisplayCase{"money_grouped", "money", 1234567, "1,234,567"},
                    DisplayCase{"money_negative", "money", -1234567, "-1,234,567"},
                    DisplayCase{"money_zero", "money", 0, "0"},
                    DisplayCase{"money_null", "money", QVariant(), ""},
                    DisplayCase{"money_text", "money", "abc", "abc"},
                    DisplayCase{"int_plain", "int", 25000, "25000"},
                    DisplayCase{"int_whole_real", "int", 2.0, "2"},
                    DisplayCase{"int_negative_whole_real", "int", -40.0, "-40"},
                    DisplayCase{"int_fraction", "int", 2.5, "2.5"},
                    DisplayCase{"int_null", "int", QVariant(), ""},
                    DisplayCase{"pct_null", "pct", QVariant(), "0٪"},
                    DisplayCase{"pct_half", "pct", 12.5, "12.5٪"},
                    DisplayCase{"pct_whole", "pct", 10.0, "10٪"},
                    DisplayCase{"pct_long", "pct", 33.3333333, "33.3333٪"},
                    DisplayCase{"bool_set", "bool", 1, "✓"},
                    DisplayCase{"bool_unset", "bool", 0, "—"},
                    DisplayCase{"check_set", "check", true, "☑"},
                    DisplayCase{"text_float", "text", 250.0, "250.0"},
                    DisplayCase{"text_null", "text", QVariant(), ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Negative amounts are red, inactive rows grey, a colour hook wins even with null.
TEST(RowsModel, ColoursFollowTheRules)
{
    Columns cols{Column{.key = "a", .title = "a", .kind = "money"},
                 Column{.key = "t", .title = "t"},
                 Column{.key = "h", .title = "h", .kind = "money", .color = [](const RowMap&) { return QString(); }}};
    RowsModel model(cols);
    model.set_rows({{{"a", -5}, {"t", "x"}, {"h", -5}, {"is_active", 0}}, {{"a", 5}, {"t", "y"}}});
    EXPECT_EQ(model.index(0, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(C()[u"danger"]));
    EXPECT_EQ(model.index(0, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(C()[u"faint"]));
    EXPECT_FALSE(model.index(0, 2).data(Qt::ForegroundRole).isValid());
    EXPECT_FALSE(model.index(1, 1).data(Qt::ForegroundRole).isValid());
}

// Long texts and copyable cells get tooltips; short texts none.
TEST(RowsModel, TooltipsForLongAndCopyableCells)
{
    RowsModel model({Column{.key = "t", .title = "t"}, Column{.key = "c", .title = "c", .copy_value = [](const RowMap&) { return QVariant(1); }}});
    model.set_rows({{{"t", QString(28, 'x')}, {"c", "abc"}}, {{"t", QString(29, 'x')}, {"c", ""}}});
    EXPECT_FALSE(model.index(0, 0).data(Qt::ToolTipRole).isValid());
    EXPECT_EQ(tip_text(model.index(1, 0).data(Qt::ToolTipRole)), QString(29, 'x'));
    EXPECT_EQ(tip_text(model.index(0, 1).data(Qt::ToolTipRole)), "abc\n— برای کپی کلیک کنید —");
    EXPECT_FALSE(model.index(1, 1).data(Qt::ToolTipRole).isValid());
}

struct SortCase {
    const char* name;
    int column;
    Qt::SortOrder order;
    QList<int> ids;
};

class DataTableSort : public testing::TestWithParam<SortCase> {};

// Sorting compares typed keys: amounts as numbers, dates and texts as text.
TEST_P(DataTableSort, SortsByTypedKeys)
{
    const auto& c = GetParam();
    DataTable table(bill_columns());
    table.set_rows(bill_rows());
    table.sortByColumn(c.column, c.order);
    QList<int> ids;
    for (const auto& row : table.visible_rows())
        ids << row.value("id").toInt();
    EXPECT_EQ(ids, c.ids);
}

INSTANTIATE_TEST_SUITE_P(Keys, DataTableSort,
                         testing::Values(SortCase{"amount_up", 2, Qt::AscendingOrder, {2, 1, 3}},
                                         SortCase{"amount_down", 2, Qt::DescendingOrder, {3, 1, 2}},
                                         SortCase{"date_up", 1, Qt::AscendingOrder, {2, 3, 1}},
                                         SortCase{"text_up", 0, Qt::AscendingOrder, {2, 1, 3}},
                                         SortCase{"check_up", 4, Qt::AscendingOrder, {2, 3, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A click on another column's header sorts by it in the direction the list
// sorts now; rows with equal keys keep their order from set_rows in either
// direction, not the order the previous sort left them in.
TEST(DataTable, HeaderClicksKeepTheDirectionAndTheGivenOrderOfTies)
{
    DataTable table({Column{.key = "no", .title = "شماره"}, Column{.key = "amount", .title = "مبلغ", .kind = "money"},
                     Column{.key = "done", .title = "تسویه", .kind = "check"}});
    table.setLayoutDirection(Qt::RightToLeft);
    table.resize(600, 300);
    table.show();
    table.set_rows({{{"id", 1}, {"amount", 300}, {"done", false}},
                    {{"id", 2}, {"amount", 100}, {"done", true}},
                    {{"id", 3}, {"amount", 500}, {"done", false}},
                    {{"id", 4}, {"amount", 200}, {"done", true}}});
    QHeaderView* header = table.horizontalHeader();
    const auto click = [&](int column) {
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    const auto ids = [&] {
        QList<int> out;
        for (const auto& row : table.visible_rows())
            out << row.value("id").toInt();
        return out;
    };
    click(1);
    click(1);
    ASSERT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    ASSERT_EQ(ids(), QList<int>({3, 1, 4, 2}));
    click(2);
    EXPECT_EQ(header->sortIndicatorSection(), 2);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(ids(), QList<int>({2, 4, 1, 3})) << "the ticked rows first, each pair as given";
    click(2);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(ids(), QList<int>({1, 3, 2, 4}));
}

namespace {

// Types each case's text, one key press a character, into a search box wired
// to the table as a page wires it, and checks the `key` values of the rows the
// table keeps.
void expect_search_keeps(DataTable& table, const QString& key, const QList<QPair<QString, QStringList>>& cases)
{
    QLineEdit search;
    QObject::connect(&search, &QLineEdit::textChanged, &table, [&table](const QString& t) { table.filter_text(t); });
    search.show();
    search.setFocus();
    for (const auto& [typed, expected] : cases) {
        search.clear();
        testing_support::type_text(&search, typed);
        QStringList kept;
        for (const auto& row : table.visible_rows())
            kept << row.value(key).toString();
        EXPECT_EQ(kept, expected) << typed.toStdString();
    }
}

}  // namespace

// The search box finds a check or bool cell by what it shows (☑, ✓), never
// by its stored value; an amount is still found by its digits.
TEST(DataTable, SearchFindsSymbolCellsByWhatTheyShow)
{
    DataTable table({Column{.key = "no", .title = "شماره"}, Column{.key = "amount", .title = "مبلغ", .kind = "money"},
                     Column{.key = "done", .title = "تسویه", .kind = "check"},
                     Column{.key = "active", .title = "فعال", .kind = "bool"}});
    table.set_rows({{{"no", u"\u0627\u0644\u0641"_qs}, {"amount", 1234567}, {"done", true}, {"active", 1}},
                    {{"no", u"\u0628"_qs}, {"amount", 95}, {"done", false}, {"active", 0}},
                    {{"no", "x7"}, {"amount", 5}, {"done", true}, {"active", 1}}});
    const QList<QPair<QString, QStringList>> cases = {
        {"true", {}},
        {"1", {u"\u0627\u0644\u0641"_qs}},  // the amount's digits, not the stored 1 of the flag
        {"e", {}},
        {"1234567", {u"\u0627\u0644\u0641"_qs}},
        {"1,234", {u"\u0627\u0644\u0641"_qs}},
        {u"\u2611"_qs, {u"\u0627\u0644\u0641"_qs, "x7"}},
        {u"\u2713"_qs, {u"\u0627\u0644\u0641"_qs, "x7"}},
        {"0", {}},
    };
    expect_search_keeps(table, "no", cases);
}

// What a Persian keyboard types for the thousands and decimal signs (٬ and ٫)
// finds the amounts and shares shown with "," and "."; a number is found by the
// digits it shows, never by those of its stored form (25.0 shows 25٪, so "0"
// is not in it).
TEST(DataTable, SearchFindsTheShownNumbersAsAPersianKeyboardTypesThem)
{
    DataTable table({Column{.key = "name", .title = "نام"}, Column{.key = "amount", .title = "مبلغ", .kind = "money"},
                     Column{.key = "share", .title = "درصد", .kind = "pct"},
                     Column{.key = "count", .title = "تعداد", .kind = "int"}});
    table.set_rows({{{"name", "a"}, {"amount", 1234}, {"share", 12.5}, {"count", 3}},
                    {{"name", "b"}, {"amount", 95}, {"share", 25.0}, {"count", 7}},
                    {{"name", "c"}, {"amount", 2.0}, {"share", 62.5}, {"count", 4}}});
    const QList<QPair<QString, QStringList>> cases = {
        {u"1\u066C234"_s, {"a"}},            // 1٬234
        {u"\u06F1\u066C\u06F2\u06F3\u06F4"_s, {"a"}},  // ۱٬۲۳۴
        {u"12\u066B5"_s, {"a"}},             // 12٫5
        {u"\u06F6\u06F2\u066B\u06F5"_s, {"c"}},  // ۶۲٫۵
        {"1,234", {"a"}},
        {"1234", {"a"}},
        {"12.5", {"a"}},
        {"0", {}},                            // no cell shows a 0
        {".0", {}},
    };
    expect_search_keeps(table, "name", cases);
}

// A new table keeps the given order; sort and filter survive new rows; row numbers travel.
TEST(DataTable, SortAndFilterSurviveNewRows)
{
    DataTable table(bill_columns());
    table.set_rows(bill_rows());
    EXPECT_EQ(column_texts(table, 0), QStringList({"b", "a", "c"}));
    table.sortByColumn(0, Qt::AscendingOrder);
    EXPECT_EQ(column_texts(table, 5), QStringList({"2", "1", "3"}));
    table.filter_text("C");
    table.set_rows(bill_rows());
    EXPECT_EQ(column_texts(table, 0), QStringList({"c"}));
    EXPECT_EQ(table.rows().size(), 3);
    table.filter_text("*");
    EXPECT_EQ(table.visible_rows().size(), 0);
}

// The filter compares search forms: half-spaces, Arabic letters, digit scripts and case ignored.
TEST(DataTable, FilterFoldsBothSides)
{
    DataTable table({Column{.key = "t", .title = "t"}});
    table.set_rows({{{"t", u"\u0628\u0627\u0631\u0646\u0627\u0645\u0647\u200C\u0647\u0627\u06CC 12"_qs}},
                    {{"t", u"\u06A9\u06CC\u0633\u0647 Ab"_qs}},
                    {{"t", u"\u0641\u0644\u0647"_qs}}});
    const QList<QPair<QString, QStringList>> cases = {
        {u"\u0646\u0627\u0645\u0647\u0647\u0627"_qs, {u"\u0628\u0627\u0631\u0646\u0627\u0645\u0647\u200C\u0647\u0627\u06CC 12"_qs}},
        {u"\u06F1\u06F2"_qs, {u"\u0628\u0627\u0631\u0646\u0627\u0645\u0647\u200C\u0647\u0627\u06CC 12"_qs}},
        {u"\u0643\u064A\u0633\u0647 aB"_qs, {u"\u06A9\u06CC\u0633\u0647 Ab"_qs}},
        {u"\u200C"_qs, {}},
    };
    for (const auto& [typed, shown] : cases) {
        table.filter_text(typed);
        if (typed == u"\u200C"_qs)
            EXPECT_EQ(column_texts(table, 0).size(), 3) << "a half-space alone filters nothing";
        else
            EXPECT_EQ(column_texts(table, 0), shown) << typed.toStdString();
    }
    // New rows are folded afresh.
    table.filter_text(u"\u0641\u0644\u0647"_qs);
    table.set_rows({{{"t", u"\u0641\u0644\u0647\u200C\u0627\u06CC"_qs}}, {{"t", u"x"_qs}}});
    EXPECT_EQ(column_texts(table, 0), QStringList({u"\u0641\u0644\u0647\u200C\u0627\u06CC"_qs}));
}

// The search keeps each row's folded cells from one keystroke to the next; it
// keeps the same rows as the cell by cell search over the shown columns: a
// match stays inside one cell, amounts are found grouped or as stored digits,
// a check cell by its mark alone, row numbers count, and new rows, rows changed in place and a hidden column
// are searched afresh.
TEST(DataTable, KeptFoldedRowsFindWhatTheCellSearchFinds)
{
    DataTable table(bill_columns());
    QList<QVariantMap> rows = bill_rows();
    rows.append({{"id", 4}, {"no", u"\u0641\u0644\u0647"_qs}, {"date", "1403/02/01"}, {"amount", 1234567}, {"done", true}});
    table.set_rows(rows);
    // The cell by cell search, as the rows shown read.
    const auto reference = [&](const QString& typed) {
        const QString needle = app::core::text::fold_for_search(typed.trimmed());
        QStringList out;
        for (int r = 0; r < table.model_->rowCount(); ++r) {
            bool found = needle.isEmpty();
            for (int c = 0; c < table.columns.size() && !found; ++c) {
                if (table.isColumnHidden(c))
                    continue;
                const Column& col = table.columns[c];
                const bool digits = col.kind == "money" || col.kind == "int" || col.kind == "pct";
                found = app::core::text::fold_for_search(table.model_->index(r, c).data().toString()).contains(needle)
                        || (digits && !col.key.isEmpty()
                            && app::core::text::fold_for_search(plain_text(table.rows()[r].value(col.key))).contains(needle));
            }
            if (found)
                out << table.rows()[r].value("no").toString();
        }
        return out;
    };
    const auto shown = [&] {
        QStringList out;
        for (int r = 0; r < table.proxy->rowCount(); ++r)
            out << table.rows()[table.proxy->mapToSource(table.proxy->index(r, 0)).row()].value("no").toString();
        return out;
    };
    const QStringList typed {"b", "1403/02", "02/011403", "9,000", "9000", "1,234", "1234567", "234,5", "12.5",
                             "-1", "4", u"\u0641\u0644\u0647"_qs, u"\u06F1\u06F2"_qs, "\u2611", "ca", "x", ""};
    for (const QString& t : typed) {
        table.filter_text(t);
        EXPECT_EQ(shown(), reference(t)) << t.toStdString();
    }
    // A row changed in place, then the keys dropped as every hook does.
    table.filter_text("zz");
    EXPECT_TRUE(shown().isEmpty());
    table.model_->row_ref(1).insert("no", "zz");
    table.model_->invalidate_keys();
    table.filter_text("z");
    EXPECT_EQ(shown(), QStringList({"zz"}));
    // A hidden column is no longer searched.
    table.filter_text("1403/01");
    EXPECT_EQ(shown(), QStringList({"c"}));
    table.toggle_column(1, false);
    EXPECT_EQ(shown(), reference("1403/01"));
    EXPECT_TRUE(shown().isEmpty());
    table.toggle_column(1, true);
    EXPECT_EQ(shown(), QStringList({"c"}));
    // New rows.
    table.set_rows({{{"id", 9}, {"no", "new"}, {"date", "1401/01/01"}, {"amount", 5}}});
    table.filter_text("1401");
    EXPECT_EQ(shown(), QStringList({"new"}));
}

// Typing in the search box over a sorted list: the rows keep the sort; a
// selected row still shown stays selected; when the text hides it, the
// selection (and the current row) moves to the nearest shown row below it,
// else above it, and is announced; with no row left, none is announced. The
// arrow keys go on from the row selected.
TEST(DataTable, SearchMovesTheSelectionOffTheRowsItHides)
{
    struct Case {
        const char* name;
        int clicked;  // view row, sorted by amount
        QString typed;
        QStringList kept;
        QString selected;  // empty: none
        Qt::Key key;
        QString after_key;
    };
    const QList<Case> cases = {
        {"selected_row_stays", 0, "y", {"y-b", "y-a"}, "y-b", Qt::Key_Down, "y-a"},
        {"moves_to_the_row_below", 2, "x", {"x-c", "x-b", "x-a"}, "x-b", Qt::Key_Down, "x-a"},
        {"moves_up_from_the_end", 4, "y", {"y-b", "y-a"}, "y-a", Qt::Key_Up, "y-b"},
        {"nothing_left", 1, "zz", {}, "", Qt::Key_unknown, ""},
    };
    for (const Case& c : cases) {
        DataTable table({Column{.key = "no", .title = "no"}, Column{.key = "amount", .title = "amount", .kind = "money"}});
        table.resize(400, 300);
        table.set_rows({{{"id", 1}, {"no", "x-a"}, {"amount", 5}},
                        {{"id", 2}, {"no", "x-b"}, {"amount", 4}},
                        {{"id", 3}, {"no", "y-a"}, {"amount", 3}},
                        {{"id", 4}, {"no", "x-c"}, {"amount", 2}},
                        {{"id", 5}, {"no", "y-b"}, {"amount", 1}}});
        table.sortByColumn(1, Qt::AscendingOrder);
        QLineEdit search;
        QObject::connect(&search, &QLineEdit::textChanged, &table, [&table](const QString& t) { table.filter_text(t); });
        table.show();
        search.show();
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.visualRect(table.proxy->index(c.clicked, 0)).center());
        ASSERT_TRUE(table.current()) << c.name;
        const QString clicked = table.current()->value("no").toString();
        QSignalSpy announced(&table, &DataTable::selected_row);
        search.setFocus();
        testing_support::type_text(&search, c.typed);
        QStringList kept;
        for (const auto& row : table.visible_rows())
            kept << row.value("no").toString();
        EXPECT_EQ(kept, c.kept) << c.name;
        EXPECT_EQ(table.current() ? table.current()->value("no").toString() : QString(), c.selected) << c.name;
        if (c.selected != clicked) {
            ASSERT_FALSE(announced.isEmpty()) << c.name;
            EXPECT_EQ(announced.last().first().toMap().value("no").toString(), c.selected) << c.name;
        }
        for (const QList<QVariant>& said : announced)
            EXPECT_TRUE(said.first().isValid() ? kept.contains(said.first().toMap().value("no").toString())
                                               : c.selected.isEmpty())
                << c.name;
        if (c.key != Qt::Key_unknown) {
            table.setFocus();
            testing_support::press(&table, c.key);
            ASSERT_TRUE(table.current()) << c.name;
            EXPECT_EQ(table.current()->value("no").toString(), c.after_key) << c.name;
        }
    }
}

// select_id selects a shown row and announces it; a missing id changes nothing.
// Notes the rows whose cells were measured.
class MeasuredRows : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        rows.insert(index.row());
        return QStyledItemDelegate::sizeHint(option, index);
    }
    mutable QSet<int> rows;
};

// A shown list fits its columns to the rows in view: the text of the
// thousands of rows below is never laid out, and a wide value out of view
// does not widen its column.
TEST(DataTable, FitsColumnsToTheRowsInView)
{
    DataTable table({Column{.key = "no", .title = "شماره"}, Column{.key = "note", .title = "شرح"}});
    auto* measured = new MeasuredRows(&table);
    table.setItemDelegate(measured);
    table.resize(500, 400);
    table.show();
    QList<QVariantMap> rows;
    for (int i = 0; i < 2000; ++i)
        rows << QVariantMap{{"no", i == 60 ? QString(200, u'w') : QString::number(i)}, {"note", QStringLiteral("short")}};
    table.set_rows(rows);
    const int in_view = table.viewport()->height() / table.verticalHeader()->defaultSectionSize() + 1;
    EXPECT_LE(measured->rows.size(), in_view + 1);
    EXPECT_FALSE(measured->rows.contains(60));
    EXPECT_LT(table.columnWidth(0), 300);
}

// A list whose rows land while it is hidden (its tab left before they came)
// fits its columns again when it is next shown, to the rows then in view: a
// wide value further down that only the hidden measure reached does not
// widen its column, which comes out as in a list shown when its rows landed.
TEST(DataTable, RowsLandedWhileHiddenAreFittedWhenShown)
{
    QList<QVariantMap> rows;
    for (int i = 0; i < 200; ++i)
        rows << QVariantMap{{"no", i == 60 ? QString(200, u'w') : QString::number(i)}, {"note", QStringLiteral("short")}};
    const Columns columns{Column{.key = "no", .title = "شماره"}, Column{.key = "note", .title = "شرح"}};
    DataTable shown_first(columns);
    shown_first.resize(500, 400);
    shown_first.show();
    shown_first.set_rows(rows);

    DataTable hidden(columns);
    hidden.resize(500, 400);
    hidden.show();
    hidden.hide();
    hidden.set_rows(rows);
    EXPECT_GT(hidden.columnWidth(0), 300);  // the hidden measure reached the wide value
    hidden.show();
    EXPECT_LT(hidden.columnWidth(0), 300);
    EXPECT_EQ(hidden.columnWidth(0), shown_first.columnWidth(0));
    // Shown again later, it keeps what it has (a width the user set among it).
    hidden.setColumnWidth(0, 222);
    hidden.hide();
    hidden.show();
    EXPECT_EQ(hidden.columnWidth(0), 222);
}

TEST(DataTable, SelectIdAnnouncesTheRow)
{
    DataTable table(bill_columns());
    table.set_rows(bill_rows());
    QSignalSpy spy(&table, &DataTable::selected_row);
    table.select_id(3);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.at(0).at(0).toMap().value("no").toString(), "c");
    table.select_id(99);
    EXPECT_EQ(table.current()->value("id").toInt(), 3);
    table.clearSelection();
    EXPECT_FALSE(spy.last().at(0).isValid());
    EXPECT_FALSE(table.current().has_value());
}

class SelectInDirection : public testing::TestWithParam<Qt::LayoutDirection> {};

// Selecting a row by program selects it in a right-to-left table too, shown or
// not: the edit form opens on the picked row.
TEST_P(SelectInDirection, SelectRowAndSelectIdSelect)
{
    for (bool shown : {false, true}) {
        DataTable table(bill_columns(), nullptr, "no");
        table.setLayoutDirection(GetParam());
        table.resize(900, 400);
        table.set_rows(bill_rows());
        if (shown) {
            table.show();
            QApplication::processEvents();
        }
        QSignalSpy spy(&table, &DataTable::selected_row);
        table.selectRow(1);
        ASSERT_TRUE(table.current().has_value()) << "shown " << shown;
        EXPECT_EQ(table.current()->value("id").toInt(), 2);
        EXPECT_EQ(spy.size(), 1);
        table.select_id(3);
        ASSERT_TRUE(table.current().has_value());
        EXPECT_EQ(table.current()->value("id").toInt(), 3);
    }
}

INSTANTIATE_TEST_SUITE_P(DataTable, SelectInDirection, testing::Values(Qt::LeftToRight, Qt::RightToLeft),
                         [](const auto& info) {
                             return std::string(info.param == Qt::RightToLeft ? "RightToLeft" : "LeftToRight");
                         });

struct CopyCase {
    const char* name;
    QVariant raw;
    bool money;
    QString copied;
};

class CopyText : public testing::TestWithParam<CopyCase> {};

// Copied text has Latin digits and no separators, and keeps a number's sign and point.
TEST_P(CopyText, CopiesTheCleanText)
{
    const auto& c = GetParam();
    EXPECT_EQ(copy_text(c.raw, c.money), c.copied);
}

INSTANTIATE_TEST_SUITE_P(
    Values, CopyText,
    testing::Values(CopyCase{"money", 950, true, "950"},
                    CopyCase{"persian_grouped", QString("۱٬۲۳۴٬۵۶۷"), true, "1234567"},
                    CopyCase{"negative_keeps_sign", -1500, true, "-1500"},
                    CopyCase{"fraction_keeps_point", -12.5, false, "-12.5"},
                    CopyCase{"whole_float", 250.0, false, "250"},
                    CopyCase{"iban_letters_stay", QString("IR12 34-56"), false, "IR123456"},
                    CopyCase{"null_is_nothing", QVariant(), false, ""},
                    CopyCase{"separators_only", QString(" - , "), false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A click on a copyable cell puts the text on the clipboard; a check cell toggles once.
TEST(DataTable, ClicksCopyAndToggle)
{
    int toggles = 0;
    bool last = false;
    Columns cols = bill_columns();
    cols[4].on_toggle = [&](RowMap& row, bool on) {
        ++toggles;
        last = on;
        row.insert("done", on);
    };
    DataTable table(cols);
    table.set_rows(bill_rows());
    QApplication::clipboard()->setText("before");
    emit table.clicked(table.proxy->index(1, 2));
    EXPECT_EQ(QApplication::clipboard()->text(), "-1500");
    emit table.clicked(table.proxy->index(2, 4));
    EXPECT_EQ(toggles, 1);
    EXPECT_TRUE(last);
    EXPECT_TRUE(table.rows()[2].value("done").toBool());
    QSignalSpy activated(&table, &DataTable::activated_row);
    emit table.doubleClicked(table.proxy->index(0, 4));
    emit table.doubleClicked(table.proxy->index(0, 0));
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated.at(0).at(0).toMap().value("id").toInt(), 1);
}

// Two shown buttons centre in the cell; a release between them runs nothing.
TEST(ButtonsDelegate, PlacesAndRunsButtons)
{
    int ran = 0;
    Column col{.key = "b", .title = "", .kind = "buttons"};
    col.buttons = {ButtonEntry{"edit", "e", [&](RowMap&) { ran += 1; }, {}},
                   ButtonEntry{"trash", "t", [&](RowMap&) { ran += 10; }, [](const RowMap& r) { return r.value("x").toBool(); }},
                   ButtonEntry{"copy", "c", [&](RowMap&) { ran += 100; }, {}}};
    DataTable table({col});
    ButtonsDelegate d(col, &table);
    RowMap row = RowMap::from_map({{"x", false}});
    EXPECT_EQ(d._rects(QRect(0, 0, 140, 36), &row), QList<QRect>({QRect(41, 4, 26, 26), QRect(71, 4, 26, 26)}));
    EXPECT_EQ(d._visible(&row), QList<int>({0, 2}));
}

// Hidden columns are read from and written to the company setting of the store key.
TEST(ColumnChooser, RemembersHiddenColumnsPerCompany)
{
    testing_support::TestCompany company;
    app::services::base::Context ctx(company.db);
    {
        DataTable table(bill_columns());
        table.enable_column_chooser(&ctx, "BillsPage", QStringList{"pct"});
        EXPECT_TRUE(table.isColumnHidden(3));
        EXPECT_TRUE(company.db.get_setting("cols_hidden_BillsPage").isNull());
        table.hide_column("no");
        table.toggle_column(1, false);
        EXPECT_EQ(company.db.get_setting("cols_hidden_BillsPage").toString(), "no,date,pct");
    }
    DataTable again(bill_columns());
    again.enable_column_chooser(&ctx, "BillsPage", QStringList{"amount"});
    EXPECT_TRUE(again.isColumnHidden(0));
    EXPECT_FALSE(again.isColumnHidden(2));
    company.db.set_setting("cols_hidden_BillsPage", "");
    again.enable_column_chooser(&ctx, "BillsPage", QStringList{"amount"});
    for (int i = 0; i < again.columns.size(); ++i)
        EXPECT_FALSE(again.isColumnHidden(i));
}

// Totals show grouped amounts and escape titles and values.
TEST(TotalsBar, FormatsAndEscapes)
{
    TotalsBar bar;
    bar.set_items({{"تعداد", 1234567, {}}, {"<b>x</b>", QString("<i>"), "#ff0000"}});
    ASSERT_EQ(bar._labels.size(), 3);
    EXPECT_TRUE(bar._labels[0]->text().contains("1,234,567"));
    EXPECT_TRUE(bar._labels[1]->text().contains("&lt;b&gt;x&lt;/b&gt;"));
    EXPECT_TRUE(bar._labels[1]->text().contains("&lt;i&gt;"));
    bar.set_items({});
    EXPECT_EQ(bar._labels.size(), 1);
    EXPECT_EQ(app::ui::widgets::strip_isolates(total_html({"a", 12.6, {}})).contains(">13<"), true);
}

namespace {

// A list read as one block shows, sorts, searches and hands over the same rows
// as the same list given as maps: every role of every cell, both orders of
// every column and a folded search, over settled and partly paid rows, nulls,
// empty texts, ties and Persian and Latin texts.
TEST(RowsModel, BlockRowsMatchTheirMaps)
{
    testing_support::TempEnv env;
    app::core::db::Database db(env.root() + QStringLiteral("/list.db"));
    db.write([](app::core::db::Connection& c) {
        c.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, no TEXT, date TEXT, amount BIGINT, pct FLOAT,"
                                 " done INTEGER, name TEXT)"));
        const QStringList names {QStringLiteral("علی رضایی"), QStringLiteral("Trans Co"), QString(), QStringLiteral("كاظم ي")};  // text-as-typed
        for (int i = 0; i < 60; ++i)
            c.execute(QStringLiteral("INSERT INTO t (no, date, amount, pct, done, name) VALUES (:no, :date, :amount, :pct, :done, :name)"),
                      {{QStringLiteral("no"), i % 9 == 0 ? QVariant() : QVariant(QString::number(i % 11))},
                       {QStringLiteral("date"), QStringLiteral("1403/0%1/1%2").arg(1 + i % 3).arg(i % 4)},
                       {QStringLiteral("amount"), i % 7 == 0 ? QVariant() : QVariant(qint64((i % 5) - 2) * 1500000)},
                       {QStringLiteral("pct"), i % 4 == 0 ? QVariant() : QVariant(i / 4.0)},
                       {QStringLiteral("done"), i % 3 == 0 ? 1 : 0},
                       {QStringLiteral("name"), i % 8 == 0 ? QVariant() : QVariant(names[i % 4])}});
    });
    const auto block_rows = db.fetch_compact(QStringLiteral("SELECT * FROM t ORDER BY id"));
    ASSERT_NE(block_rows.first().block(), nullptr);
    Columns columns = bill_columns();
    columns << Column{.key = "name", .title = "نام", .copyable = true} << Column{.key = "id", .title = "کد", .kind = "int"};
    DataTable ours(columns);
    DataTable maps(columns);
    ours.set_rows(block_rows);
    maps.set_rows(app::core::db::to_maps(block_rows));
    const auto same_view = [&](const char* what) {
        ASSERT_EQ(ours.proxy->rowCount(), maps.proxy->rowCount()) << what;
        for (int r = 0; r < ours.proxy->rowCount(); ++r)
            for (int c = 0; c < int(columns.size()); ++c)
                for (const int role : {int(Qt::DisplayRole), int(Qt::UserRole), int(Qt::TextAlignmentRole),
                                       int(Qt::ForegroundRole), int(Qt::FontRole), int(Qt::ToolTipRole)})
                    ASSERT_EQ(ours.proxy->index(r, c).data(role), maps.proxy->index(r, c).data(role))
                        << what << " row " << r << " column " << c << " role " << role;
        EXPECT_EQ(app::core::db::to_maps(ours.visible_rows()), app::core::db::to_maps(maps.visible_rows())) << what;
    };
    same_view("as read");
    for (int c = 0; c < int(columns.size()); ++c)
        for (const auto order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            ours.sortByColumn(c, order);
            maps.sortByColumn(c, order);
            same_view("sorted");
        }
    for (const QString& search : {QStringLiteral("علی"), QStringLiteral("trans"), QStringLiteral("کاظم"), QStringLiteral("۳")}) {
        ours.filter_text(search);
        maps.filter_text(search);
        EXPECT_GT(ours.proxy->rowCount(), 0) << search.toStdString();
        same_view("searched");
    }
}

}  // namespace
