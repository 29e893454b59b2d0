// Banner and field grid.
#include "app/ui/widgets/forms.h"

#include <QLabel>
#include <QLineEdit>

namespace w = app::ui::widgets;

namespace {

// The variant fixes the object name; both labels let the frame show through.
TEST(Banner, Variants)
{
    w::Banner normal(QStringLiteral("روز بسته است"));
    w::Banner danger(QStringLiteral("خطا"), true);
    EXPECT_EQ(normal.objectName(), QStringLiteral("Banner"));
    EXPECT_EQ(danger.objectName(), QStringLiteral("BannerDanger"));
    EXPECT_TRUE(normal.text->wordWrap());
    EXPECT_EQ(normal.text->styleSheet(), QStringLiteral("background:transparent;border:none;"));
    const auto labels = normal.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_FALSE(labels[0]->pixmap().isNull());
}

// setText changes the message and never the visibility.
TEST(Banner, SetTextKeepsVisibility)
{
    QWidget window;
    auto* banner = new w::Banner({}, false, &window);
    window.show();
    banner->setText(QString());
    EXPECT_TRUE(banner->isVisible());
    banner->hide();
    banner->setText(QStringLiteral("پیام"));
    EXPECT_TRUE(banner->isHidden());
    EXPECT_EQ(banner->text->text(), QStringLiteral("پیام"));
}

struct Placed {
    int row, col, col_span;
};

Placed where(QGridLayout& grid, QWidget* field)
{
    const int index = grid.indexOf(field->parentWidget());
    int row, col, rs, cs;
    grid.getItemPosition(index, &row, &col, &rs, &cs);
    return {row, col, cs};
}

// The worked flow of two columns: A B | C(2) | D newline newline | E | F(2) on a row of its own.
TEST(FieldGrid, FlowsRowByRow)
{
    QWidget host;
    auto* grid = new w::FieldGrid;
    host.setLayout(grid);
    EXPECT_EQ(grid->horizontalSpacing(), 12);
    EXPECT_EQ(grid->verticalSpacing(), 4);
    auto* a = grid->add(QStringLiteral("الف"), new QLineEdit);
    auto* b = grid->add(QStringLiteral("ب"), new QLineEdit);
    auto* c = grid->add(QStringLiteral("پ"), new QLineEdit, 2);
    auto* d = grid->add(QStringLiteral("ت"), new QLineEdit);
    grid->newline();
    grid->newline();
    auto* e = grid->add(QStringLiteral("ث"), new QLineEdit);
    auto* f = grid->add(QStringLiteral("ج"), new QLineEdit, 2);
    const std::vector<std::pair<QWidget*, std::array<int, 3>>> expected{
        {a, {0, 0, 1}}, {b, {0, 1, 1}}, {c, {2, 0, 2}}, {d, {4, 0, 1}}, {e, {6, 0, 1}}, {f, {8, 0, 2}}};
    for (const auto& [field, pos] : expected) {
        const Placed p = where(*grid, field);
        EXPECT_EQ(p.row, pos[0]);
        EXPECT_EQ(p.col, pos[1]);
        EXPECT_EQ(p.col_span, pos[2]);
    }
    EXPECT_EQ(grid->_r, 10);
    EXPECT_EQ(grid->_c, 0);
}

// A cell holds the caption, the field and the extra widget, in that order.
TEST(FieldGrid, CellWithExtra)
{
    QWidget host;
    auto* grid = new w::FieldGrid(1);
    host.setLayout(grid);
    auto* words = new QLabel(QStringLiteral("یک میلیون ریال"));
    auto* amount = new QLineEdit;
    EXPECT_EQ(grid->add(QStringLiteral("مبلغ"), amount, 1, words), amount);
    QLayout* cell = amount->parentWidget()->layout();
    ASSERT_EQ(cell->count(), 3);
    auto* caption = qobject_cast<QLabel*>(cell->itemAt(0)->widget());
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->objectName(), QStringLiteral("FieldLabel"));
    EXPECT_EQ(caption->text(), QStringLiteral("مبلغ"));
    EXPECT_EQ(cell->itemAt(1)->widget(), amount);
    EXPECT_EQ(cell->itemAt(2)->widget(), words);
    EXPECT_EQ(cell->contentsMargins(), QMargins(0, 4, 0, 4));
    EXPECT_EQ(grid->_r, 2);
}

// A span wider than the grid always starts a new row first.
TEST(FieldGrid, OverWideSpan)
{
    QWidget host;
    auto* grid = new w::FieldGrid(2);
    host.setLayout(grid);
    auto* wide = grid->add(QStringLiteral("یادداشت"), new QLineEdit, 3);
    EXPECT_EQ(where(*grid, wide).row, 2);
    EXPECT_EQ(grid->_r, 4);
}

}  // namespace
