// The standard list page driven as a user drives it: clicks on rows and
// buttons, keys in the form's window, the search box. Unsaved edits are never
// dropped without asking.

#include "app/services/base/base.h"
#include "app/services/branches.h"
#include "app/ui/pages/branches_page.h"
#include "app/ui/widgets/dialogs.h"
#include "support/company.h"
#include "support/pages.h"
#include "support/keys.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using app::ui::pages::branches_page::BranchesPage;
using app::ui::widgets::DialogSeam;
using testing_support::press;
using testing_support::type_text;
namespace branches = app::services::branches;

namespace {

struct KeysFixture : testing::Test {
    testing_support::TestCompany company;
    app::services::base::Context ctx{company.db, testing_support::TestCompany::session(QStringLiteral("admin"))};
    DialogSeam seam;
    BranchesPage page{ctx};
    qint64 karaj = 0;
    qint64 main_office = 0;

    void SetUp() override
    {
        karaj = branches::save(ctx, {{"name", "شعبه کرج"}, {"code", "KRJ"}, {"phone", "+98 26 3444 5566"}, {"is_active", true}});
        main_office = branches::save(ctx, {{"name", "دفتر مرکزی"}, {"code", "CNTR"}, {"phone", "021-8888"}, {"is_active", true}});
        page.setup();
        page.setLayoutDirection(Qt::RightToLeft);
        page.resize(1100, 700);
        page.show();
        page.refresh();
        testing_support::settle(page);
    }
    void TearDown() override { page.form_dialog->hide(); }

    QLineEdit* edit(const QString& key) { return qobject_cast<QLineEdit*>(page.w(key)); }
    // Clicks the shown row whose id is `id`.
    void click_row(qint64 id)
    {
        const auto shown = page.table->visible_rows();
        for (int r = 0; r < shown.size(); ++r) {
            if (shown[r].value("id").toLongLong() == id) {
                const QRect rect = page.table->visualRect(page.table->proxy->index(r, 0));
                QTest::mouseClick(page.table->viewport(), Qt::LeftButton, {}, rect.center());
                return;
            }
        }
        FAIL() << "row not shown";
    }
    // Opens the form of `id` as the user does: a click on the row, then «ویرایش».
    void open_record(qint64 id)
    {
        click_row(id);
        QTest::mouseClick(page.btn_edit, Qt::LeftButton);
        activate(page.form_dialog);
    }
    static void activate(QWidget* window)
    {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        QApplication::processEvents();
    }
    // Replaces the text of a line edit by keys: select all, type.
    static void retype(QLineEdit* e, const QString& text)
    {
        e->setFocus();
        press(e, Qt::Key_A, Qt::ControlModifier);
        press(e, Qt::Key_Backspace);
        type_text(e, text);
    }
    // A new branch by keys: «ثبت جدید», its name and the box `key` typed, then
    // Ctrl+S in that box; no message comes up and the list is reloaded.
    void save_new(const QString& name, const QString& key, const QString& text)
    {
        QTest::mouseClick(page.btn_add, Qt::LeftButton);
        activate(page.form_dialog);
        ASSERT_TRUE(page.form_dialog->isVisible());
        retype(edit("name"), name);
        retype(edit(key), text);
        press(edit(key), Qt::Key_S, Qt::ControlModifier);
        ASSERT_EQ(seam.boxes().size(), 0) << seam.boxes().first().text.toStdString();
        testing_support::settle(page);
    }
    QStringList shown_names()
    {
        QStringList out;
        for (const auto& r : page.table->visible_rows())
            out << r.value("name").toString();
        return out;
    }
    // Waits (at most three seconds) for the debounced search to show `names`.
    void wait_for(const QStringList& names)
    {
        for (int i = 0; i < 60 && shown_names() != names; ++i)
            QTest::qWait(50);
    }
    int unsaved_questions()
    {
        int n = 0;
        for (const auto& box : seam.boxes())
            n += box.buttons.testFlag(QMessageBox::Discard) ? 1 : 0;
        return n;
    }
};

}  // namespace

// Picking another row with unsaved edits asks; "stay" keeps the edits and the
// list on the edited record, "discard" moves on, "save" stores them first.
TEST_F(KeysFixture, AnotherRowAsksAboutUnsavedEdits)
{
    open_record(karaj);
    retype(edit("phone"), "026-1111");
    ASSERT_TRUE(page.is_dirty());

    seam.answer_next(QMessageBox::Cancel);
    click_row(main_office);
    EXPECT_EQ(unsaved_questions(), 1);
    EXPECT_EQ(edit("phone")->text(), "026-1111");
    EXPECT_EQ(page.current_id, karaj);
    EXPECT_EQ(page.table->current()->value("id").toLongLong(), karaj);

    seam.answer_next(QMessageBox::Discard);
    click_row(main_office);
    EXPECT_EQ(unsaved_questions(), 2);
    EXPECT_EQ(page.current_id, main_office);
    EXPECT_EQ(branches::get(ctx, karaj)->value("phone").toString(), "+98 26 3444 5566");

    retype(edit("phone"), "021-7777");
    seam.answer_next(QMessageBox::Save);
    click_row(karaj);
    EXPECT_EQ(unsaved_questions(), 3);
    EXPECT_EQ(branches::get(ctx, main_office)->value("phone").toString(), "021-7777");
}

// Escape and the window's close in the form with edits ask; "stay" keeps the
// window open, "discard" closes it.
TEST_F(KeysFixture, EscapeAsksBeforeClosingTheForm)
{
    open_record(karaj);
    retype(edit("code"), "KRX");
    seam.answer_next(QMessageBox::Cancel);
    press(edit("code"), Qt::Key_Escape);
    EXPECT_EQ(unsaved_questions(), 1);
    EXPECT_TRUE(page.form_dialog->isVisible());
    EXPECT_EQ(edit("code")->text(), "KRX");

    seam.answer_next(QMessageBox::Cancel);
    page.form_dialog->close();
    EXPECT_EQ(unsaved_questions(), 2);
    EXPECT_TRUE(page.form_dialog->isVisible());

    seam.answer_next(QMessageBox::Discard);
    press(edit("code"), Qt::Key_Escape);
    EXPECT_FALSE(page.form_dialog->isVisible());
    EXPECT_EQ(branches::get(ctx, karaj)->value("code").toString(), "KRJ");
}

// A form opened again without edits closes on Escape without a question:
// after an Escape, after a save, and with a multi-line address and check boxes
// filled from the record, whichever field holds the focus.
TEST_F(KeysFixture, EscapeOnAReopenedCleanFormAsksNothing)
{
    branches::save(ctx, {{"name", "شعبه کرج"}, {"code", "KRJ"}, {"phone", "+98 26 3444 5566"},
                         {"address", "خیابان آزادی\nپلاک ۱۲"}, {"is_main", true}, {"is_active", true}},
                   karaj);
    page.refresh();
    testing_support::settle(page);
    for (int round = 0; round < 3; ++round) {
        open_record(karaj);
        ASSERT_TRUE(page.form_dialog->isVisible());
        EXPECT_FALSE(page.is_dirty()) << "round " << round;
        QWidget* focus = round == 1 ? page.w("address") : QApplication::focusWidget();
        focus->setFocus();
        press(focus, Qt::Key_Escape);
        EXPECT_FALSE(page.form_dialog->isVisible()) << "round " << round;
    }
    open_record(karaj);
    retype(edit("code"), "KRZ");
    press(edit("code"), Qt::Key_S, Qt::ControlModifier);
    testing_support::settle(page);
    for (int round = 0; round < 2; ++round) {
        if (page.form_dialog->isVisible())
            press(QApplication::focusWidget(), Qt::Key_Escape);
        open_record(karaj);
        EXPECT_EQ(edit("code")->text(), "KRZ");
        EXPECT_FALSE(page.is_dirty()) << "after save, round " << round;
        press(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(page.form_dialog->isVisible()) << "after save, round " << round;
    }
    EXPECT_EQ(unsaved_questions(), 0);
}

// «جدید» and Ctrl+N with edits ask first; can_leave (the main window's
// question) answers false while the user stays.
TEST_F(KeysFixture, NewFormAndLeavingAsk)
{
    open_record(karaj);
    retype(edit("code"), "K2");
    seam.answer_next(QMessageBox::Cancel);
    QTest::mouseClick(page.btn_new, Qt::LeftButton);
    EXPECT_EQ(unsaved_questions(), 1);
    EXPECT_EQ(page.current_id, karaj);

    seam.answer_next(QMessageBox::Cancel);
    press(edit("code"), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(unsaved_questions(), 2);
    EXPECT_EQ(edit("code")->text(), "K2");

    seam.answer_next(QMessageBox::Cancel);
    EXPECT_FALSE(page.can_leave());
    seam.answer_next(QMessageBox::Discard);
    press(edit("code"), Qt::Key_N, Qt::ControlModifier);
    EXPECT_FALSE(page.current_id.has_value());
    EXPECT_TRUE(edit("code")->text().isEmpty());
    EXPECT_TRUE(page.can_leave());
}

// Ctrl+S in the form's own window saves what was typed.
TEST_F(KeysFixture, CtrlSInTheFormSaves)
{
    ASSERT_NO_FATAL_FAILURE(save_new("شعبه قزوین", "code", "QZV"));
    EXPECT_TRUE(shown_names().contains("شعبه قزوین"));
    EXPECT_FALSE(page.is_dirty());
}

// The phone is plain text: an extension written out in Persian, typed one
// key at a time into a new branch, is saved as typed, as are letters and signs.
TEST_F(KeysFixture, PhoneTakesAnExtensionInWords)
{
    ASSERT_NO_FATAL_FAILURE(save_new("شعبه شیراز", "phone", "071-3333 داخلی 12"));
    qint64 shiraz = 0;
    for (const auto& r : page.table->visible_rows())
        if (r.value("name").toString() == "شعبه شیراز")
            shiraz = r.value("id").toLongLong();
    ASSERT_NE(shiraz, 0) << "the branch was not saved";
    EXPECT_EQ(branches::get(ctx, shiraz)->value("phone").toString(), "071-3333 داخلی 12");

    open_record(karaj);
    retype(edit("phone"), "026 abc");
    press(edit("phone"), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(seam.boxes().size(), 0) << seam.boxes().first().text.toStdString();
    EXPECT_EQ(branches::get(ctx, karaj)->value("phone").toString(), "026 abc");
    open_record(karaj);
    retype(edit("phone"), "(026) 3444-55");
    press(edit("phone"), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(branches::get(ctx, karaj)->value("phone").toString(), "(026) 3444-55");
}

// Delete on a selected row asks the page's question; "yes" deletes it.
TEST_F(KeysFixture, DeleteKeyOnARowOffersTheDelete)
{
    const qint64 saveh = branches::save(ctx, {{"name", "شعبه ساوه"}, {"is_active", true}});
    page.reload();
    testing_support::settle(page);
    activate(&page);
    click_row(saveh);
    page.table->setFocus();
    seam.answer_next(QMessageBox::No);
    press(page.table, Qt::Key_Delete);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, "شعبه «شعبه ساوه» حذف شود؟");
    EXPECT_TRUE(branches::get(ctx, saveh).has_value());
    seam.answer_next(QMessageBox::Yes);
    press(page.table, Qt::Key_Delete);
    EXPECT_FALSE(branches::get(ctx, saveh).has_value());
}

// The search box keeps the rows in which a shown column shows the text, with
// Arabic letters, Persian digits and case folded; clearing it shows all again.
TEST_F(KeysFixture, SearchFiltersEveryShownColumn)
{
    struct Case {
        QString typed;
        QStringList shown;
    };
    const QList<Case> cases{
        {QStringLiteral("كرج"), {"شعبه کرج"}},   // Arabic kaf  // text-as-typed
        {QStringLiteral("cntr"), {"دفتر مرکزی"}},  // the code, another case
        {QStringLiteral("۸۸۸"), {"دفتر مرکزی"}},  // Persian digits in the phone
        {QStringLiteral("3444 55"), {"شعبه کرج"}},
        // The active flags show as ✓: not found by their stored 1.
        {QStringLiteral("1"), {"دفتر مرکزی"}},  // the phone's 021
    };
    const int all = int(page.table->visible_rows().size());
    for (const Case& c : cases) {
        page.search->setFocus();
        press(page.search, Qt::Key_A, Qt::ControlModifier);
        press(page.search, Qt::Key_Backspace);
        type_text(page.search, c.typed);
        wait_for(c.shown);
        EXPECT_EQ(shown_names(), c.shown) << c.typed.toStdString();
    }
    page.search->clear();
    for (int i = 0; i < 60 && page.table->visible_rows().size() != all; ++i)
        QTest::qWait(50);
    EXPECT_EQ(page.table->visible_rows().size(), all);
    // A hidden column is not searched.
    page.table->hide_column("code");
    type_text(page.search, "CNTR");
    wait_for({});
    EXPECT_TRUE(shown_names().isEmpty());
}

// The column chooser opens its menu through the seam; a click on a column's
// box in it hides the column.
TEST_F(KeysFixture, ColumnMenuRunsThroughTheSeam)
{
    QToolButton* chooser = nullptr;
    for (auto* b : page.findChildren<QToolButton*>())
        if (b->toolTip() == "ستون‌ها")
            chooser = b;
    ASSERT_NE(chooser, nullptr);
    seam.menu_next([](QMenu* menu) -> QAction* {
        menu->popup(QPoint(0, 0));
        QApplication::processEvents();
        for (auto* box : menu->findChildren<QCheckBox*>()) {
            if (box->text() == "کد") {
                box->setFocus();
                QTest::keyClick(box, Qt::Key_Space);
                break;
            }
        }
        menu->hide();
        return nullptr;
    });
    QTest::mouseClick(chooser, Qt::LeftButton);
    EXPECT_EQ(seam.menus_shown(), 1);
    EXPECT_TRUE(page.table->isColumnHidden(1));
}
