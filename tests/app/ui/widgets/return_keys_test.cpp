// Return in a window's boxes, keys sent where the keyboard delivers them: the
// next box, the action a box was given, the button the keyboard is on, and
// never a button the keyboard is not on.
#include "app/ui/widgets/return_keys.h"

#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/money_edit.h"
#include "app/ui/widgets/search_combo.h"
#include "support/keys.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QAbstractItemView>
#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace W = app::ui::widgets;
using testing_support::press_here;
using testing_support::type_here;

namespace {

// A dialog of every kind of box, its buttons as Qt leaves them: «تأیید» the
// default, the others auto-default.
struct BoxesDialog {
    BoxesDialog()
    {
        dialog = std::make_unique<QDialog>();
        auto* layout = new QVBoxLayout(dialog.get());
        name = new QLineEdit;
        kind = new QComboBox;
        kind->setEditable(true);
        kind->addItems({QStringLiteral("نقدی"), QStringLiteral("کارت")});
        driver = new W::SearchCombo;
        driver->set_items({{QStringLiteral("مجید کریمی"), 7}, {QStringLiteral("رضا احمدی"), 8}});
        amount = new W::MoneyEdit;
        date = new W::DateEdit(QStringLiteral("1405/10/07"));
        note = new QPlainTextEdit;
        for (QWidget* box : {static_cast<QWidget*>(name), static_cast<QWidget*>(kind), static_cast<QWidget*>(driver),
                             static_cast<QWidget*>(amount), static_cast<QWidget*>(date), static_cast<QWidget*>(note)})
            layout->addWidget(box);
        pick_all = new QPushButton(QStringLiteral("انتخاب همه"));
        cancel = new QPushButton(QStringLiteral("انصراف"));
        ok = new QPushButton(QStringLiteral("تأیید"));
        ok->setDefault(true);
        for (QPushButton* b : {pick_all, cancel, ok}) {
            layout->addWidget(b);
            spies.emplace_back(std::make_unique<QSignalSpy>(b, &QPushButton::clicked));
        }
        QObject::connect(ok, &QPushButton::clicked, dialog.get(), &QDialog::accept);
        QObject::connect(cancel, &QPushButton::clicked, dialog.get(), &QDialog::reject);
    }
    void show()
    {
        dialog->show();
        dialog->activateWindow();
        QApplication::setActiveWindow(dialog.get());
        QApplication::processEvents();
    }
    int presses() const
    {
        int n = 0;
        for (const auto& spy : spies)
            n += int(spy->count());
        return n;
    }
    // The box holding the keyboard, seen from the box's side (a combo box's line
    // and a date box's line count as the box).
    QWidget* holding() const
    {
        QWidget* focus = QApplication::focusWidget();
        if (!focus || focus->window() != dialog.get())
            focus = dialog->focusWidget();
        for (QWidget* box : boxes())
            if (focus && (focus == box || box->isAncestorOf(focus)))
                return box;
        return focus;
    }
    QList<QWidget*> boxes() const { return {name, kind, driver, amount, date, note}; }

    std::unique_ptr<QDialog> dialog;
    QLineEdit* name;
    QComboBox* kind;
    W::SearchCombo* driver;
    W::MoneyEdit* amount;
    W::DateEdit* date;
    QPlainTextEdit* note;
    QPushButton* pick_all;
    QPushButton* cancel;
    QPushButton* ok;
    std::vector<std::unique_ptr<QSignalSpy>> spies;
};

}  // namespace

// Return in each one-line box moves to the next box, however the keyboard got
// there; no button is pressed and the dialog stays, even after an auto-default
// button held the focus and handed the default on when it lost it.
TEST(ReturnKeys, EachBoxMovesOnAndNoButtonIsPressed)
{
    struct Case {
        const char* name;
        bool button_clicked_first;
    };
    for (const Case& one : {Case{"straight", false}, Case{"after a button held the focus", true}}) {
        SCOPED_TRACE(one.name);
        BoxesDialog d;
        W::return_keys(d.dialog.get());
        d.show();
        if (one.button_clicked_first) {
            d.pick_all->setFocus(Qt::MouseFocusReason);
            d.pick_all->click();
        }
        d.name->setFocus(Qt::TabFocusReason);
        const QList<QWidget*> boxes = d.boxes();
        const QStringList typed = {QStringLiteral("علی"), QStringLiteral("نقدی"), QStringLiteral("رضا احمدی"),
                                   QStringLiteral("1000"), QStringLiteral("1405/10/08")};
        for (int i = 0; i + 1 < boxes.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(d.holding(), boxes[i]);
            type_here(typed[i]);
            if (QApplication::activePopupWidget())
                press_here(Qt::Key_Escape);
            press_here(Qt::Key_Return);
            QApplication::processEvents();
            EXPECT_TRUE(d.dialog->isVisible());
            EXPECT_EQ(d.presses(), one.button_clicked_first ? 1 : 0);
            EXPECT_EQ(d.holding(), boxes[i + 1]);
        }
        EXPECT_EQ(d.driver->current_data(), QVariant(8));
        // Return in the notes breaks the line.
        type_here(QStringLiteral("الف"));
        press_here(Qt::Key_Return);
        EXPECT_EQ(d.note->toPlainText(), QStringLiteral("الف\n"));
        EXPECT_TRUE(d.dialog->isVisible());
        // No button is drawn as the default.
        for (QPushButton* b : {d.pick_all, d.cancel, d.ok})
            EXPECT_FALSE(b->isDefault() || b->autoDefault()) << b->text().toStdString();
    }
}

// A box given an action runs that action alone, once; a box given a button
// presses that button once; the button the keyboard is on is pressed by
// Return.
TEST(ReturnKeys, ActionsButtonsAndTheFocusedButton)
{
    int searched = 0;  // before the dialog, which goes first
    BoxesDialog d;
    W::return_keys(d.dialog.get()).on(d.name, [&searched] { ++searched; }).on(d.kind, d.ok).keep_default(d.ok);
    d.show();
    EXPECT_TRUE(d.ok->isDefault());

    d.name->setFocus(Qt::TabFocusReason);
    type_here(QStringLiteral("مجید"));
    press_here(Qt::Key_Return);
    EXPECT_EQ(searched, 1);
    EXPECT_EQ(d.presses(), 0);
    EXPECT_EQ(d.holding(), d.name);

    d.cancel->setFocus(Qt::TabFocusReason);
    press_here(Qt::Key_Return);
    EXPECT_EQ(d.spies[1]->count(), 1);
    EXPECT_FALSE(d.dialog->isVisible());

    d.show();
    d.kind->setFocus(Qt::TabFocusReason);
    press_here(Qt::Key_Return);
    EXPECT_EQ(d.spies[2]->count(), 1);
    EXPECT_EQ(d.presses(), 2);
    EXPECT_EQ(d.dialog->result(), QDialog::Accepted);
}

// Return on a table's row is the table's own (it activates the row), and
// moves nothing.
TEST(ReturnKeys, ATableKeepsItsReturn)
{
    BoxesDialog d;
    auto* table = new QTableWidget(2, 1);
    d.dialog->layout()->addWidget(table);
    QSignalSpy activated(table, &QTableWidget::activated);
    W::return_keys(d.dialog.get());
    d.show();
    table->setFocus(Qt::TabFocusReason);
    table->setCurrentCell(1, 0);
    press_here(Qt::Key_Return);
    EXPECT_EQ(activated.count(), 1);
    EXPECT_EQ(d.dialog->focusWidget(), table);
    EXPECT_EQ(d.presses(), 0);
    EXPECT_TRUE(d.dialog->isVisible());
}

// A dialog that never names its keeper has one all the same, and a button
// it gains after it was shown (a list's rebuilt row) is held to the rule too:
// reached unseen, neither Space nor Return presses it; reached by Tab, both do.
TEST(ReturnKeys, ADialogWithoutAWordOfItHasAKeeper)
{
    BoxesDialog d;
    d.show();
    d.name->setFocus(Qt::TabFocusReason);
    press_here(Qt::Key_Return);
    EXPECT_EQ(d.presses(), 0);
    EXPECT_TRUE(d.dialog->isVisible());

    auto* again = new QPushButton(QStringLiteral("نمایش دوباره"));
    QSignalSpy pressed(again, &QPushButton::clicked);
    d.dialog->layout()->addWidget(again);
    again->show();
    QApplication::processEvents();
    again->setFocus(Qt::OtherFocusReason);
    press_here(Qt::Key_Space);
    press_here(Qt::Key_Return);
    EXPECT_EQ(pressed.count(), 0);
    EXPECT_EQ(d.presses(), 0);
    EXPECT_TRUE(d.dialog->isVisible());

    d.name->setFocus(Qt::TabFocusReason);
    again->setFocus(Qt::TabFocusReason);
    press_here(Qt::Key_Space);
    press_here(Qt::Key_Return);
    EXPECT_EQ(pressed.count(), 2);
}

// A dialog whose one button is all it has (a notice with «بستن» alone), and
// no word of its keeper: the keyboard opens on that button, and neither Space
// nor Return presses it then; Tab or Shift+Tab, which leave the keyboard
// where it is, reach it, and the next Space or Return presses it.
TEST(ReturnKeys, ALoneButtonIsReachedByTabWhereItStands)
{
    struct Case {
        const char* name;
        Qt::Key reach;
        Qt::KeyboardModifiers mods;
        Qt::Key press;
    };
    for (const Case& c : {Case{"Tab, Space", Qt::Key_Tab, Qt::NoModifier, Qt::Key_Space},
                          Case{"Shift+Tab, Return", Qt::Key_Backtab, Qt::ShiftModifier, Qt::Key_Return},
                          Case{"Tab, Return", Qt::Key_Tab, Qt::NoModifier, Qt::Key_Return}}) {
        SCOPED_TRACE(c.name);
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        auto* close = new QPushButton(QStringLiteral("بستن"));
        layout->addWidget(close);
        QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
        QSignalSpy pressed(close, &QPushButton::clicked);
        dialog.show();
        dialog.activateWindow();
        QApplication::setActiveWindow(&dialog);
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), close);
        press_here(Qt::Key_Space);
        press_here(Qt::Key_Return);
        EXPECT_EQ(pressed.count(), 0) << "a key pressed it as the dialog opened";
        ASSERT_TRUE(dialog.isVisible());
        press_here(c.reach, c.mods);
        EXPECT_EQ(QApplication::focusWidget(), close);
        press_here(c.press);
        EXPECT_EQ(pressed.count(), 1);
        EXPECT_FALSE(dialog.isVisible());
    }
}

// Qt's own dialogs keep Qt's keys: a question's Return gives its default
// answer, and a prompt for one value takes it.
TEST(ReturnKeys, QtsOwnDialogsKeepTheirKeys)
{
    QMessageBox question(QMessageBox::Question, QStringLiteral("حذف"), QStringLiteral("حذف شود؟"),
                         QMessageBox::Yes | QMessageBox::No);
    question.setDefaultButton(QMessageBox::No);
    QTimer::singleShot(0, &question, [] { press_here(Qt::Key_Return); });
    // A Return that answered nothing leaves the question open: it ends unanswered.
    QTimer::singleShot(2000, &question, [&question] { question.done(-1); });
    EXPECT_EQ(question.exec(), QMessageBox::No);

    QInputDialog prompt;
    prompt.setTextValue(QStringLiteral("09121234567"));
    QTimer::singleShot(0, &prompt, [] { press_here(Qt::Key_Return); });
    QTimer::singleShot(2000, &prompt, [&prompt] { prompt.done(-1); });
    EXPECT_EQ(prompt.exec(), QDialog::Accepted);
}
