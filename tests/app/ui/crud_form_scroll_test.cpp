// A record form taller than its window: the field that takes the keyboard
// focus is scrolled into view however it got there (Return moving on, a save
// that points at a missing field), and a form opened anew starts at its top.
#include "app/services/base/base.h"
#include "app/services/drivers/drivers.h"
#include "app/ui/crud.h"
#include "app/ui/pages/drivers/drivers.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/forms.h"
#include "support/company.h"
#include "support/keys.h"
#include "support/look_back.h"
#include "support/pages.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using app::ui::crud::CrudPage;
using app::ui::widgets::DialogSeam;
using testing_support::press;

namespace {

struct FormScrollFixture : testing::Test {
    testing_support::TestCompany company;
    app::services::base::Context ctx{company.db, testing_support::TestCompany::session(QStringLiteral("admin"))};
    DialogSeam seam;

    // Shows `page` and opens its new form by Ctrl+N, in a window too low for its fields.
    static void show_page(CrudPage& page)
    {
        page.setup();
        page.setLayoutDirection(Qt::RightToLeft);
        page.resize(1100, 700);
        page.show();
        page.refresh();
        ASSERT_TRUE(testing_support::settle(page));
    }
    static void open_low(CrudPage& page)
    {
        show_page(page);
        press(page.table, Qt::Key_N, Qt::ControlModifier);
        ASSERT_TRUE(page.form_dialog->isVisible());
        page.form_dialog->resize(page.form_dialog->width(), 320);
        page.form_dialog->activateWindow();
        QApplication::setActiveWindow(page.form_dialog);
        QApplication::processEvents();
    }
    static QScrollArea* fields_area(CrudPage& page)
    {
        for (QScrollArea* area : page.form_dialog->findChildren<QScrollArea*>())
            if (area->widget() == page.grid->parentWidget())
                return area;
        return nullptr;
    }
    // Whether `w` lies wholly inside the visible part of the form's fields.
    static bool in_view(CrudPage& page, QWidget* w)
    {
        QWidget* viewport = fields_area(page)->viewport();
        const QRect r(w->mapTo(viewport, QPoint(0, 0)), w->size());
        return viewport->rect().contains(r);
    }
    static bool at_top(CrudPage& page)
    {
        for (QScrollArea* area : page.form_dialog->findChildren<QScrollArea*>())
            if (area->verticalScrollBar()->value() != 0)
                return false;
        return true;
    }
};

}  // namespace

// Return through the bill form: each field it moves to is in view, down to the
// notes at the bottom; a form closed there and opened again by Ctrl+N starts at
// its top, with the first field in view.
TEST_F(FormScrollFixture, ReturnKeepsTheFieldInViewAndANewFormStartsAtTheTop)
{
    app::ui::pages::drivers::BillsPage page(ctx);
    open_low(page);
    ASSERT_GT(fields_area(page)->verticalScrollBar()->maximum(), 0) << "the form must be taller than its window";
    QWidget* notes = app::ui::crud::focus_widget(page.field(QStringLiteral("notes")));
    int moves = 0;
    for (; moves < 60 && QApplication::focusWidget() != notes; ++moves) {
        press(QApplication::focusWidget(), Qt::Key_Return);
        QWidget* now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        ASSERT_TRUE(page.form_dialog->isAncestorOf(now));
        EXPECT_TRUE(in_view(page, now)) << "step " << moves << ": " << now->metaObject()->className() << " at "
                                        << now->mapTo(fields_area(page)->viewport(), QPoint(0, 0)).y() << " height "
                                        << now->height() << " in " << fields_area(page)->viewport()->height();
    }
    ASSERT_EQ(QApplication::focusWidget(), notes);
    EXPECT_FALSE(at_top(page));

    seam.answer_next(QMessageBox::Discard);  // should a box have normalised what it showed
    press(page.form_dialog, Qt::Key_Escape);
    ASSERT_FALSE(page.form_dialog->isVisible());
    page.activateWindow();
    QApplication::setActiveWindow(&page);
    press(page.table, Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(page.form_dialog->isVisible());
    QApplication::processEvents();
    EXPECT_TRUE(at_top(page));
    EXPECT_TRUE(in_view(page, app::ui::crud::focus_widget(page.fields.first())));
}

// Ctrl+S from the bottom of the drivers' form with the name left empty: the
// error points at the name, and the form scrolls up to it.
TEST_F(FormScrollFixture, MissingFieldIsScrolledIntoView)
{
    app::ui::pages::drivers::DriversPage page(ctx);
    open_low(page);
    QWidget* notes = app::ui::crud::focus_widget(page.field(QStringLiteral("notes")));
    for (int i = 0; i < 150 && QApplication::focusWidget() != notes; ++i)
        press(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), notes);
    QWidget* name = page.w(QStringLiteral("full_name"));
    ASSERT_FALSE(in_view(page, name));

    press(notes, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(QApplication::focusWidget(), name);
    EXPECT_TRUE(in_view(page, name));
}

namespace {

// The record window's height: the card's wanted height and 70 for the frame's
// margins and buttons, at most 0.85 of the screen's free height; worked out
// again at every opening, whatever height the user left it at.
TEST_F(FormScrollFixture, FormWindowHeightIsTheCardsAtMostMostOfTheScreen)
{
    app::ui::pages::drivers::DriversPage page(ctx);
    show_page(page);
    const int cap = int(app::ui::widgets::screen_room(page.form_dialog).height() * 0.85);
    const auto expected = [&] { return std::min(page.form_card->sizeHint().height() + 70, cap); };
    press(page.table, Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(page.form_dialog->isVisible());
    EXPECT_EQ(page.form_dialog->height(), expected());
    page.form_dialog->resize(page.form_dialog->width(), 320);
    QTest::keyClick(page.form_dialog, Qt::Key_Escape);
    ASSERT_FALSE(page.form_dialog->isVisible());
    press(page.table, Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(page.form_dialog->isVisible());
    EXPECT_EQ(page.form_dialog->height(), expected());
    QTest::keyClick(page.form_dialog, Qt::Key_Escape);
}

}  // namespace

namespace {

// Under the program's sheet the form's card is drawn with rounded corners:
// beyond them the window behind shows, not a square of the card's colour.
TEST_F(FormScrollFixture, TheFormsCardShowsTheWindowBeyondItsCorners)
{
    const testing_support::LookBack look_back;
    app::ui::theme::apply(*qApp, QStringLiteral("light"));
    app::ui::pages::drivers::DriversPage page(ctx);
    show_page(page);
    press(page.table, Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(page.form_dialog->isVisible());
    QApplication::processEvents();
    const QImage shot = page.form_dialog->grab().toImage();
    // The picture is in device pixels, at any display scale.
    const auto colour_at = [&shot](const QPoint at) {
        return shot.pixelColor((QPointF(at) * shot.devicePixelRatio()).toPoint()).name().toStdString();
    };
    const QPoint card = page.form_card->mapTo(page.form_dialog, QPoint(0, 0));
    const std::string behind = colour_at(card + QPoint(-2, page.form_card->height() / 2));
    for (const QPoint corner : {QPoint(1, 1), QPoint(page.form_card->width() - 2, 1),
                                QPoint(1, page.form_card->height() - 2),
                                QPoint(page.form_card->width() - 2, page.form_card->height() - 2)})
        EXPECT_EQ(colour_at(card + corner), behind) << corner.x() << "," << corner.y();
}

}  // namespace
