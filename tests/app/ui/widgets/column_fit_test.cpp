// Text columns that give way to the figures.

#include "app/ui/widgets/column_fit.h"
#include "app/ui/widgets/data_table.h"

#include <QApplication>
#include <QHeaderView>

#include <gtest/gtest.h>

using namespace app::ui::widgets;

namespace {

// A table that counts how often its columns' content is measured.
class CountedTable : public DataTable {
public:
    using DataTable::DataTable;
    int sizeHintForColumn(int column) const override
    {
        ++measures;
        return DataTable::sizeHintForColumn(column);
    }
    mutable int measures = 0;
};

Columns ledger_columns()
{
    return {Column{.key = "name", .title = "راننده", .width = 60}, Column{.key = "amount", .title = "مبلغ", .kind = "money"},
            Column{.key = "note", .title = "توضیحات", .width = 60}};
}

QList<QVariantMap> ledger_rows(const QString& name)
{
    QList<QVariantMap> rows;
    for (int i = 0; i < 30; ++i)
        rows << QVariantMap{{"id", i + 1}, {"name", name + QString::number(i)}, {"amount", 1250000 * (i + 1)},
                            {"note", QStringLiteral("بار فله تا بندر")}};
    return rows;
}

// Lets the queued fitting run.
void settle()
{
    QApplication::processEvents();
    QApplication::processEvents();
}

void resize_through(DataTable& table, std::initializer_list<int> widths)
{
    for (const int width : widths) {
        table.resize(width, 300);
        settle();
    }
}

QList<int> widths_of(const DataTable& table)
{
    QList<int> out;
    for (int c = 0; c < table.columns.size(); ++c)
        out << table.columnWidth(c);
    return out;
}

}  // namespace

// Dragging the window's edge only shares out the room anew: the columns are
// measured again when their rows or shown columns change, not on every
// resize, and the widths come out as a table first shown at that size has them.
TEST(ColumnFit, MeasuresOncePerChangeNotOnEveryResize)
{
    CountedTable table(ledger_columns());
    give_way(&table, {QStringLiteral("name"), QStringLiteral("note")});
    table.set_rows(ledger_rows(QStringLiteral("محمد رضایی")));
    table.resize(700, 300);
    table.show();
    settle();
    const int settled = table.measures;
    EXPECT_GT(settled, 0);

    resize_through(table, {900, 520, 760, 300, 640});
    EXPECT_EQ(table.measures, settled);

    DataTable fresh(ledger_columns());
    give_way(&fresh, {QStringLiteral("name"), QStringLiteral("note")});
    fresh.set_rows(ledger_rows(QStringLiteral("محمد رضایی")));
    fresh.resize(640, 300);
    fresh.show();
    settle();
    EXPECT_EQ(widths_of(table), widths_of(fresh));

    // New rows are measured, and the resizes after them are not.
    table.set_rows(ledger_rows(QStringLiteral("عبدالحسین قربانعلی‌زاده خراسانی")));
    settle();
    const int after_rows = table.measures;
    EXPECT_GT(after_rows, settled);
    resize_through(table, {800, 660});
    EXPECT_EQ(table.measures, after_rows);

    // A column hidden by the column chooser is a change of the shown columns.
    table.setColumnHidden(2, true);
    settle();
    EXPECT_GT(table.measures, after_rows);
    EXPECT_EQ(table.columnWidth(0) + table.columnWidth(1), table.viewport()->width());
}

// The first rows of a shown list are measured once: the list's fit to its
// content and the sharing out of the room read the same measures, which come
// out as measuring them again gives.
TEST(ColumnFit, FirstRowsOfAShownListAreMeasuredOnce)
{
    CountedTable table(ledger_columns());
    give_way(&table, {QStringLiteral("name"), QStringLiteral("note")});
    table.resize(700, 300);
    table.show();
    settle();
    const int empty = table.measures;
    table.set_rows(ledger_rows(QStringLiteral("محمد رضایی")));
    settle();
    EXPECT_EQ(table.measures - empty, int(table.columns.size()));
    const QList<int> first = widths_of(table);

    // The same rows again are measured afresh and give the same widths.
    table.set_rows(ledger_rows(QStringLiteral("محمد رضایی")));
    settle();
    EXPECT_EQ(table.measures - empty, 2 * int(table.columns.size()));
    EXPECT_EQ(widths_of(table), first);
}
