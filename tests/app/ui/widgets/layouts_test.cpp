// Flow layout, responsive row and columns grid at several widths; the stack
// and the tabs measured by the page they show; a scrolled column's width and
// a scrolled card's corners.
#include "app/ui/widgets/layouts.h"

#include "app/ui/theme/theme.h"
#include "app/ui/widgets/cards.h"
#include "support/look_back.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

namespace w = app::ui::widgets;

namespace {

class Fixed : public QWidget {
public:
    explicit Fixed(QSize hint, QWidget* parent = nullptr) : QWidget(parent), hint_(hint) {}
    QSize sizeHint() const override { return hint_; }
    QSize minimumSizeHint() const override { return min_hint; }
    QSize min_hint{0, 0};

private:
    QSize hint_;
};

// Restores the application's direction after a test changes it.
struct Direction {
    explicit Direction(Qt::LayoutDirection d) : saved(QApplication::layoutDirection())
    {
        QApplication::setLayoutDirection(d);
    }
    ~Direction() { QApplication::setLayoutDirection(saved); }
    Qt::LayoutDirection saved;
};

struct FlowCase {
    const char* name;
    Qt::LayoutDirection direction;
    int width;
    std::vector<QRect> places;
    int height;
};

class Flow : public ::testing::TestWithParam<FlowCase> {};

// Five 100 x 30 items with spacing 8 wrap where the next one would pass the
// edge, mirrored in a right-to-left application.
TEST_P(Flow, FiveItems)
{
    Direction direction(GetParam().direction);
    QWidget host;
    host.setLayoutDirection(Qt::LeftToRight);  // the application's direction rules
    auto* flow = new w::FlowLayout(&host);
    std::vector<Fixed*> items;
    for (int i = 0; i < 5; ++i) {
        items.push_back(new Fixed({100, 30}));
        flow->addWidget(items.back());
    }
    const int width = GetParam().width;
    EXPECT_EQ(flow->heightForWidth(width), GetParam().height);
    flow->setGeometry(QRect(0, 0, width, GetParam().height));
    for (size_t i = 0; i < GetParam().places.size(); ++i)
        EXPECT_EQ(items[i]->geometry(), GetParam().places[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Kit, Flow,
    ::testing::Values(FlowCase{"ltr_320", Qt::LeftToRight, 320,
                               {{0, 0, 100, 30}, {108, 0, 100, 30}, {216, 0, 100, 30}, {0, 38, 100, 30}, {108, 38, 100, 30}},
                               68},
                      FlowCase{"rtl_320", Qt::RightToLeft, 320,
                               {{220, 0, 100, 30}, {112, 0, 100, 30}, {4, 0, 100, 30}, {220, 38, 100, 30}},
                               68},
                      FlowCase{"ltr_wide", Qt::LeftToRight, 1000, {{0, 0, 100, 30}, {108, 0, 100, 30}}, 30},
                      FlowCase{"ltr_narrow", Qt::LeftToRight, 150,
                               {{0, 0, 100, 30}, {0, 38, 100, 30}, {0, 76, 100, 30}}, 182},
                      FlowCase{"ltr_exactly_two", Qt::LeftToRight, 208, {{0, 0, 100, 30}, {108, 0, 100, 30}, {0, 38, 100, 30}},
                               106}),
    [](const auto& info) { return std::string(info.param.name); });

// A wider-than-area item stands alone on its line; the next starts a new line.
TEST(FlowLayout, OverWideItemAlone)
{
    Direction direction(Qt::RightToLeft);
    QWidget host;
    auto* flow = new w::FlowLayout(&host);
    auto* wide = new Fixed({500, 20});
    auto* next = new Fixed({50, 20});
    flow->addWidget(wide);
    flow->addWidget(next);
    flow->setGeometry(QRect(0, 0, 300, 100));
    // Qt's widget item keeps the part inside the area; the item still ends at the leading edge.
    EXPECT_EQ(wide->y(), 0);
    EXPECT_EQ(wide->geometry().right(), 299);
    EXPECT_EQ(next->geometry(), QRect(250, 28, 50, 20));
}

// A hidden widget between two visible ones leaves two spacings.
TEST(FlowLayout, HiddenItemLeavesTwoSpacings)
{
    Direction direction(Qt::LeftToRight);
    QWidget host;
    auto* flow = new w::FlowLayout(&host);
    auto* a = new Fixed({40, 20});
    auto* hidden = new Fixed({40, 20});
    auto* b = new Fixed({40, 20});
    flow->addWidget(a);
    flow->addWidget(hidden);
    flow->addWidget(b);
    hidden->hide();
    flow->setGeometry(QRect(0, 0, 400, 20));
    EXPECT_EQ(b->x() - (a->x() + a->width()), 16);
}

// Insert positions clamp; out-of-range look-ups give null and remove nothing;
// an empty layout's height is its margins.
TEST(FlowLayout, IndexesAndEmpty)
{
    QWidget host;
    auto* flow = new w::FlowLayout(&host, 5);
    EXPECT_EQ(flow->heightForWidth(300), 10);
    EXPECT_EQ(flow->minimumSize(), QSize(9, 9));
    auto* a = new Fixed({10, 10});
    auto* front = new Fixed({10, 10});
    auto* back = new Fixed({10, 10});
    flow->addWidget(a);
    flow->insertWidget(-1, front);
    flow->insertWidget(99, back);
    ASSERT_EQ(flow->count(), 3);
    EXPECT_EQ(flow->itemAt(0)->widget(), front);
    EXPECT_EQ(flow->itemAt(2)->widget(), back);
    EXPECT_EQ(front->parentWidget(), &host);
    EXPECT_EQ(flow->itemAt(3), nullptr);
    EXPECT_EQ(flow->takeAt(-1), nullptr);
    EXPECT_EQ(flow->count(), 3);
    EXPECT_FALSE(flow->expandingDirections());
    EXPECT_TRUE(flow->hasHeightForWidth());
}

// Threshold 814 for columns of minimum 300 and 500 with min_each 380: stacks
// below it and goes back side by side only at 854.
TEST(ResponsiveRow, Hysteresis)
{
    auto* left = new Fixed({300, 50});
    auto* right = new Fixed({500, 50});
    left->min_hint = {300, 10};
    right->min_hint = {500, 10};
    QWidget window;
    w::ResponsiveRow row({left, right}, 380, 14, &window);
    EXPECT_EQ(row._threshold(), 814);
    EXPECT_FALSE(row.is_stacked());
    const std::vector<std::pair<int, bool>> steps{{900, false}, {814, false}, {813, true}, {853, true},
                                                  {830, true},  {854, false}, {820, false}};
    for (const auto& [width, stacked] : steps) {
        row.resize(width, 200);
        QResizeEvent event(QSize(width, 200), row.size());
        QApplication::sendEvent(&row, &event);
        EXPECT_EQ(row.is_stacked(), stacked) << width;
    }
}

// Stacked, only column 0 stretches; side by side again, all three stretch alike.
TEST(ResponsiveRow, StretchFollowsArrangement)
{
    QWidget window;
    w::ResponsiveRow row({new Fixed({10, 10}), new Fixed({10, 10}), new Fixed({10, 10})}, 100, 14, &window);
    auto* grid = row.findChild<QGridLayout*>();
    ASSERT_TRUE(grid);
    row.resize(200, 100);
    QResizeEvent narrow(QSize(200, 100), QSize());
    QApplication::sendEvent(&row, &narrow);
    ASSERT_TRUE(row.is_stacked());
    EXPECT_EQ(grid->columnStretch(0), 1);
    EXPECT_EQ(grid->columnStretch(1), 0);
    EXPECT_EQ(grid->columnStretch(2), 0);
    row.resize(600, 100);
    QResizeEvent wide(QSize(600, 100), QSize());
    QApplication::sendEvent(&row, &wide);
    ASSERT_FALSE(row.is_stacked());
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(grid->columnStretch(c), 1) << c;
}

// Widgets made in the row and added one by one sit, stack and stretch as
// those handed to it at once, before and after the row first stacks.
TEST(ResponsiveRow, AddedWidgetsArrangeAsHandedOnes)
{
    QWidget window;
    w::ResponsiveRow row({}, 100, 14, &window);
    auto* grid = row.findChild<QGridLayout*>();
    ASSERT_TRUE(grid);
    QList<QWidget*> parts;
    for (int i = 0; i < 2; ++i) {
        parts << new Fixed({10, 10}, &row);
        row.add(parts.last());
    }
    const auto sends = [&row](int width) {
        row.resize(width, 100);
        QResizeEvent event(QSize(width, 100), QSize());
        QApplication::sendEvent(&row, &event);
    };
    sends(200);
    ASSERT_TRUE(row.is_stacked());
    parts << new Fixed({10, 10}, &row);
    row.add(parts.last());
    EXPECT_EQ(row._threshold(), 3 * 100 + 2 * 14);
    for (int i = 0; i < 3; ++i) {
        int r = -1, c = -1, rows = 0, cols = 0;
        grid->getItemPosition(grid->indexOf(parts[i]), &r, &c, &rows, &cols);
        EXPECT_EQ(r, i);
        EXPECT_EQ(c, 0);
        EXPECT_EQ(parts[i]->parentWidget(), &row);
    }
    EXPECT_EQ(grid->columnStretch(0), 1);
    sends(600);
    ASSERT_FALSE(row.is_stacked());
    for (int i = 0; i < 3; ++i) {
        int r = -1, c = -1, rows = 0, cols = 0;
        grid->getItemPosition(grid->indexOf(parts[i]), &r, &c, &rows, &cols);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(c, i);
        EXPECT_EQ(grid->columnStretch(i), 1) << i;
    }
}

// With no columns the threshold is min_each.
TEST(ResponsiveRow, NoColumns)
{
    w::ResponsiveRow row({}, 460);
    EXPECT_EQ(row._threshold(), 460);
}

// With one tab, the tabs measured by their shown tab give Qt's own heights.
TEST(ShownPageTabs, OneTabMeasuresAsQtDoes)
{
    const auto tab = [] {
        auto* page = new QWidget;
        auto* lay = new QVBoxLayout(page);
        auto* text = new QLabel(QStringLiteral("متنی بلند که در پهنای کم چند سطر می‌شود ").repeated(12));
        text->setWordWrap(true);
        lay->addWidget(text);
        return page;
    };
    QTabWidget qt;
    qt.setDocumentMode(true);
    qt.addTab(tab(), QStringLiteral("یک"));
    w::ShownPageTabs ours;
    ours.setDocumentMode(true);
    ours.addTab(tab(), QStringLiteral("یک"));
    for (const int width : {300, 500, 900}) {
        EXPECT_EQ(ours.heightForWidth(width), qt.heightForWidth(width)) << width;
        EXPECT_TRUE(ours.hasHeightForWidth());
    }
    EXPECT_GT(ours.heightForWidth(300), ours.heightForWidth(900));
}

// The stack of pages is sized by the page shown: a larger page behind it
// neither widens nor lengthens it.
TEST(PageStack, SizedByTheShownPage)
{
    w::PageStack stack;
    auto* small = new Fixed(QSize(200, 100));
    small->min_hint = QSize(150, 80);
    auto* large = new Fixed(QSize(900, 700));
    large->min_hint = QSize(800, 600);
    stack.addWidget(small);
    stack.addWidget(large);
    stack.setCurrentWidget(small);
    EXPECT_EQ(stack.currentIndex(), 0);
    EXPECT_EQ(stack.sizeHint(), QSize(200, 100));
    EXPECT_EQ(stack.minimumSizeHint(), QSize(150, 80));
    stack.setCurrentWidget(large);
    EXPECT_EQ(stack.currentWidget(), large);
    EXPECT_EQ(stack.sizeHint(), QSize(900, 700));
    EXPECT_EQ(stack.count(), 2);
    EXPECT_EQ(stack.indexOf(large), 1);
    EXPECT_EQ(stack.widget(0), small);
}

}  // namespace

namespace {

// The grid cell (row, column) of each card.
QList<QPair<int, int>> cells_of(const w::ColumnsGrid& grid, const QList<QWidget*>& cards)
{
    auto* layout = grid.findChild<QGridLayout*>();
    QList<QPair<int, int>> cells;
    for (QWidget* card : cards) {
        int row = -1, column = -1, rows = 0, columns = 0;
        layout->getItemPosition(layout->indexOf(card), &row, &column, &rows, &columns);
        cells.append({row, column});
    }
    return cells;
}

}  // namespace

// Eight cards of least widths 200 and 250, spacing 10: four to a row from 930
// px (250 + 200 + 250 + 200 + 30), two from 460, else one; card i always at
// row i div n, column i mod n; the grid asks for one column's width.
TEST(ColumnsGrid, HalvesItsColumnsWhereTheyDoNotFit)
{
    QWidget window;
    QList<QWidget*> cards;
    for (int i = 0; i < 8; ++i) {
        auto* card = new Fixed({300, 40});
        card->min_hint = {i % 2 == 0 ? 250 : 200, 40};
        cards << card;
    }
    w::ColumnsGrid grid(cards, 4, 10, &window);
    EXPECT_EQ(grid._need(4), 930);
    EXPECT_EQ(grid.minimumSizeHint().width(), 250);
    const std::pair<int, int> steps[] = {{1200, 4}, {930, 4}, {929, 2}, {460, 2}, {459, 1}, {100, 1}, {1000, 4}};
    for (const auto& [width, columns] : steps) {
        grid.resize(width, 400);
        QResizeEvent event(QSize(width, 400), grid.size());
        QApplication::sendEvent(&grid, &event);
        ASSERT_EQ(grid.columns(), columns) << width;
        const QList<QPair<int, int>> cells = cells_of(grid, cards);
        for (int i = 0; i < cards.size(); ++i)
            EXPECT_EQ(cells[i], qMakePair(i / columns, i % columns)) << width << " card " << i;
    }
}

// A card whose text grows past its column takes the grid to fewer columns at
// the same width, without a resize.
TEST(ColumnsGrid, AWiderCardRearrangesAtTheSameWidth)
{
    QWidget window;
    QList<QWidget*> cards;
    for (int i = 0; i < 4; ++i)
        cards << new QLabel(QStringLiteral("کارت"));
    w::ColumnsGrid grid(cards, 4, 10, &window);
    window.resize(600, 300);
    grid.resize(600, 300);
    window.show();
    QResizeEvent event(QSize(600, 300), QSize());
    QApplication::sendEvent(&grid, &event);
    ASSERT_EQ(grid.columns(), 4);
    static_cast<QLabel*>(cards[1])->setText(QStringLiteral("۱۲۳٬۴۵۶٬۷۸۹٬۰۰۰ ریال ").repeated(6));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_LT(grid.columns(), 4);
}

// A column that scrolls up and down asks for its content's least width and
// the vertical bar beside it, so once the bar shows nothing is cut (the backup
// page's actions lost their far 12 px): handed its content filled, or made in
// its window with the content still empty and filled afterwards, as a page
// builds it.
TEST(Scrolled, AsksForItsContentAndTheBar)
{
    for (const bool in_place : {false, true}) {
        SCOPED_TRACE(in_place ? "made in place" : "handed filled");
        QWidget window;
        auto* lay = new QHBoxLayout(&window);
        QWidget* content = nullptr;
        QScrollArea* area = nullptr;
        if (in_place) {
            content = new QWidget;
            area = w::scrolled(content, &window);
            EXPECT_EQ(area->parentWidget(), &window);
        } else {
            content = new Fixed({300, 2000});
            static_cast<Fixed*>(content)->min_hint = {300, 2000};
            area = w::scrolled(content);
        }
        EXPECT_EQ(area->widget(), content);
        lay->addWidget(area);
        auto* rest = new QWidget(&window);
        rest->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        lay->addWidget(rest, 1);
        if (in_place) {
            auto* inner = new QVBoxLayout(content);
            auto* part = new Fixed({300, 2000}, content);
            part->min_hint = {300, 2000};
            inner->addWidget(part);
        }
        window.resize(900, 400);
        window.show();
        QCoreApplication::processEvents();
        ASSERT_TRUE(area->verticalScrollBar()->isVisible());
        EXPECT_GE(area->viewport()->width(), 300);
        EXPECT_GE(content->width(), 300);
        EXPECT_LE(content->width(), area->viewport()->width());
    }
}

// The column of a tab that scrolls by itself owns its card, frameless and
// transparent, at least 340 px and at most its width and the bar wide.
TEST(ScrolledCard, OwnsTheCard)
{
    auto* card = new QWidget;
    std::unique_ptr<QScrollArea> area(w::scrolled_card(card, 480));
    EXPECT_EQ(area->widget(), card);
    EXPECT_EQ(area->frameShape(), QFrame::NoFrame);
    EXPECT_TRUE(area->widgetResizable());
    EXPECT_EQ(area->objectName(), "Transparent");
    EXPECT_EQ(area->viewport()->objectName(), "Transparent");
    EXPECT_EQ(area->maximumWidth(), 496);
    EXPECT_EQ(area->minimumWidth(), 340);
}

// A card put in its area while empty, as a page builds it, and filled there
// shows the page beyond its rounded corners, as one moved in filled did: the
// area does not paint the card's whole rectangle. For a scrolled page and for
// a tab's scrolled column alike.
TEST(Scrolled, ACardMadeInPlaceKeepsItsCornersClear)
{
    const testing_support::LookBack look_back;
    app::ui::theme::apply(*qApp, QStringLiteral("light"));
    const QColor page_color(app::ui::theme::C()[u"bg"]);
    const QColor card_color(app::ui::theme::C()[u"surface"]);
    ASSERT_NE(page_color, card_color);
    for (const bool column : {false, true}) {
        SCOPED_TRACE(column ? "scrolled_card" : "scrolled");
        QWidget page;
        page.setObjectName(QStringLiteral("Content"));
        auto* lay = new QVBoxLayout(&page);
        lay->setContentsMargins(0, 0, 0, 0);
        auto* card = new w::Card(QStringLiteral("کارت"));
        lay->addWidget(column ? w::scrolled_card(card, 380, &page) : w::scrolled(card, &page));
        EXPECT_EQ(card->parentWidget()->parentWidget()->parentWidget(), &page);
        card->add(new QLabel(QStringLiteral("متن کارت"), card));
        page.resize(400, 300);
        page.show();
        QCoreApplication::processEvents();
        const QImage shot = page.grab().toImage();
        for (const QPoint corner : {QPoint(1, 1), QPoint(card->width() - 2, 1)})
            EXPECT_EQ(shot.pixelColor(card->mapTo(&page, corner)).name().toStdString(), page_color.name().toStdString())
                << corner.x();
        EXPECT_EQ(shot.pixelColor(card->mapTo(&page, card->rect().center())).name().toStdString(),
                  card_color.name().toStdString());
    }
}
