// The bills page driven by keys as a clerk enters bills: every field by key
// events, Return through the field table and the save in the last field,
// Ctrl+S; an edit of the notes alone keeps every stored value.

#include "app/core/db/db.h"
#include "app/core/jalali.h"
#include "app/services/base/base.h"
#include "app/services/bills/bills.h"
#include "app/services/branches.h"
#include "app/services/drivers/drivers.h"
#include "app/ui/pages/drivers/drivers.h"
#include "app/ui/pages/drivers/internal.h"
#include "app/ui/widgets/busy.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/money_edit.h"
#include "app/ui/widgets/search_combo.h"
#include "app/ui/widgets/veiled.h"
#include "support/company.h"
#include "support/keys.h"
#include "support/layout_checks.h"
#include "support/pages.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using app::ui::pages::drivers::BillsPage;
using app::ui::widgets::DialogSeam;
using testing_support::press;
using testing_support::type_text;
namespace bills = app::services::bills;
namespace drv = app::services::drivers;
namespace branches = app::services::branches;

namespace {

struct BillsFixture : testing::Test {
    testing_support::TestCompany company;
    app::services::base::Context ctx{company.db, testing_support::TestCompany::session(QStringLiteral("admin"))};
    DialogSeam seam;
    qint64 reza = 0;
    qint64 saeed = 0;
    std::unique_ptr<BillsPage> page;

    void SetUp() override
    {
        reza = drv::save(ctx, {{"full_name", "رضا کریمی"}, {"plate_two", "12"}, {"plate_letter", "ع"},
                               {"plate_three", "513"}, {"plate_iran", "45"}, {"is_active", true}});
        saeed = drv::save(ctx, {{"full_name", "سعید نادری"}, {"plate_two", "31"}, {"plate_letter", "ب"},
                                {"plate_three", "748"}, {"plate_iran", "18"}, {"is_active", true}});
    }
    void open_page()
    {
        page = std::make_unique<BillsPage>(ctx);
        page->setup();
        page->setLayoutDirection(Qt::RightToLeft);
        page->resize(1200, 760);
        page->show();
        page->refresh();
        ASSERT_TRUE(testing_support::settle(*page));
    }
    void TearDown() override
    {
        if (page)
            page->form_dialog->hide();
    }
    static void activate(QWidget* window)
    {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        QApplication::processEvents();
    }
    QWidget* focused() { return QApplication::focusWidget(); }
    QWidget* focus_of(const QString& key) { return app::ui::crud::focus_widget(page->field(key)); }
    // Whether the keyboard focus is in the field's editor.
    bool focus_in(const QString& key)
    {
        QWidget* f = focused();
        QWidget* w = focus_of(key);
        return f && (f == w || w->isAncestorOf(f) || f->focusProxy() == w);
    }
    // Return in the focused field, as the clerk presses it.
    void enter() { press(focused(), Qt::Key_Return); }
    QList<QVariantMap> stored() { return app::core::db::to_maps(bills::list_bills(ctx, {})); }
};

}  // namespace

// The percentages in the split's captions are the company's: a change made
// on the settings page shows when the page is shown again.
TEST_F(BillsFixture, ShareCaptionsFollowTheSettings)
{
    open_page();
    const auto caption = [&](const QString& key) {
        for (QLabel* l : page->w(key)->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (l->objectName() == QLatin1String("FieldLabel")) {
                QString text = l->text();
                // Without the direction marks around the figure.
                text.removeIf([](QChar ch) { return ch.unicode() >= 0x2066 && ch.unicode() <= 0x2069; });
                return text;
            }
        return QString();
    };
    EXPECT_EQ(caption("company_share"), QStringLiteral("کمیسیون شرکت (۶٪)"));
    EXPECT_EQ(caption("terminal_share"), QStringLiteral("حق پایانه (۹٪)"));
    EXPECT_EQ(caption("insurance_amount"), QStringLiteral("بیمه تکمیلی (۰.۵٪)"));
    company.db.set_setting(QStringLiteral("company_share_pct"), QStringLiteral("7"));
    company.db.set_setting(QStringLiteral("insurance_pct"), QStringLiteral("0.75"));
    page->refresh();
    ASSERT_TRUE(testing_support::settle(*page));
    EXPECT_EQ(caption("company_share"), QStringLiteral("کمیسیون شرکت (۷٪)"));
    EXPECT_EQ(caption("terminal_share"), QStringLiteral("حق پایانه (۹٪)"));
    EXPECT_EQ(caption("insurance_amount"), QStringLiteral("بیمه تکمیلی (۰.۷۵٪)"));
}

// A bill keyed in field by field: each Return moves to the next field of the
// table (the driver's completion taken on the way), Shift+Return breaks a line
// in the address, and Return in the last field saves the bill as typed.
TEST_F(BillsFixture, KeyEntryStoresTheBillAsTyped)
{
    open_page();
    press(page->table, Qt::Key_N, Qt::ControlModifier);
    activate(page->form_dialog);
    ASSERT_TRUE(page->form_dialog->isVisible());
    ASSERT_TRUE(focus_in("date"));

    struct Step {
        const char* key;
        QString typed;  // typed per character before Return
    };
    const QList<Step> steps{
        {"date", {}},
        {"bill_no", "B-77"},
        {"driver_id", "سعید"},
        {"is_debtor", {}},
        {"is_after_receipt", {}},
        {"receiver_name", "شرکت سیمان"},
        {"receiver_national_code", "0012345678"},
        {"origin", "تهران"},
        {"destination", "مشهد"},
        {"address", {}},
        {"cargo", "سیمان"},
        {"cargo_kind", {}},
        {"body_type", {}},
        {"branch_id", {}},
        {"weight", "12500"},
        {"delivered_weight", {}},
        {"freight_amount", "10000000"},
        {"commission_amount", {}},
        {"company_share", {}},
        {"terminal_share", {}},
        {"insurance_amount", {}},
        {"notes", "بار فوری"},
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(focus_in(s.key)) << "focus is not on " << s.key;
        if (!s.typed.isEmpty())
            type_text(focused(), s.typed);
        if (QString(s.key) == "is_after_receipt")
            press(focused(), Qt::Key_Space);  // ticks after receipt, and with it debtor
        if (QString(s.key) == "address") {
            type_text(focused(), "خیابان آزادی");
            press(focused(), Qt::Key_Return, Qt::ShiftModifier);
            type_text(focused(), "پلاک ۲");
        }
        if (QString(s.key) == "cargo_kind")
            press(focused(), Qt::Key_Down);  // "—" to "پاکت"
        enter();
    }
    ASSERT_TRUE(testing_support::settle(*page));
    ASSERT_TRUE(seam.boxes().isEmpty()) << seam.boxes().first().text.toStdString();
    const auto rows = stored();
    ASSERT_EQ(rows.size(), 1);
    const QVariantMap b = rows.first();
    EXPECT_EQ(b.value("date").toString(), app::core::jalali::today());
    EXPECT_EQ(b.value("bill_no").toString(), "B-77");
    EXPECT_EQ(b.value("driver_id").toLongLong(), saeed);
    EXPECT_TRUE(b.value("is_after_receipt").toBool());
    EXPECT_TRUE(b.value("is_debtor").toBool());
    EXPECT_EQ(b.value("receiver_name").toString(), "شرکت سیمان");
    EXPECT_EQ(b.value("receiver_national_code").toString(), "0012345678");
    EXPECT_EQ(b.value("origin").toString(), "تهران");
    EXPECT_EQ(b.value("destination").toString(), "مشهد");
    EXPECT_EQ(b.value("address").toString(), "خیابان آزادی\nپلاک ۲");
    EXPECT_EQ(b.value("cargo").toString(), "سیمان");
    EXPECT_EQ(b.value("cargo_kind").toString(), "پاکت");
    EXPECT_DOUBLE_EQ(b.value("weight").toDouble(), 12500.0);
    EXPECT_EQ(b.value("notes").toString(), "بار فوری");
    // The amounts left empty are estimated from the default percentages.
    EXPECT_EQ(b.value("freight_amount").toLongLong(), 10000000);
    EXPECT_EQ(b.value("commission_amount").toLongLong(), 1341992);
    EXPECT_EQ(b.value("company_share").toLongLong(), 519481);
    EXPECT_EQ(b.value("terminal_share").toLongLong(), 779221);
    EXPECT_FALSE(page->form_dialog->isVisible());
}

// Ctrl+S saves from any field; no button of the form takes Return.
TEST_F(BillsFixture, CtrlSSavesFromTheMiddleOfTheForm)
{
    open_page();
    page->open_new();
    activate(page->form_dialog);
    for (QPushButton* b : {page->btn_save, page->btn_new, page->btn_delete})
        EXPECT_FALSE(b->autoDefault() || b->isDefault());
    enter();  // date
    enter();  // bill number left empty
    type_text(focused(), "رضا");
    enter();
    ASSERT_TRUE(focus_in("is_debtor"));
    auto* freight = focus_of("freight_amount");
    freight->setFocus();
    type_text(focused(), "5000000");
    press(focused(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(testing_support::settle(*page));
    ASSERT_TRUE(seam.boxes().isEmpty()) << seam.boxes().first().text.toStdString();
    const auto rows = stored();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().value("driver_id").toLongLong(), reza);
    EXPECT_EQ(rows.first().value("freight_amount").toLongLong(), 5000000);
}

// Tab and Shift+Tab leave the address and the notes for the next and the
// previous field; no tab character is typed into them. Shift+Return still
// breaks a line there.
TEST_F(BillsFixture, TabLeavesTheMultiLineBoxes)
{
    open_page();
    page->open_new();
    activate(page->form_dialog);
    for (const char* key : {"address", "notes"}) {
        SCOPED_TRACE(key);
        auto* box = qobject_cast<QPlainTextEdit*>(focus_of(key));
        ASSERT_TRUE(box);
        box->setFocus();
        type_text(box, "خط یک");
        press(box, Qt::Key_Return, Qt::ShiftModifier);
        type_text(box, "دو");
        press(box, Qt::Key_Tab);
        EXPECT_FALSE(focus_in(key));
        EXPECT_TRUE(focused() && page->form_dialog->isAncestorOf(focused()));
        press(focused(), Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_TRUE(focus_in(key));
        press(box, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_FALSE(focus_in(key));
        EXPECT_EQ(box->toPlainText(), QStringLiteral("خط یک\nدو"));
    }
}

// Return on a piece of a name that several drivers share takes the entry the
// open list shows highlighted: the first of those that begin with the piece,
// unless the clerk moved to another. With the list closed, Return opens it and
// picks none: a bill and its debt never go to a driver the clerk did not see.
TEST_F(BillsFixture, ReturnOnAnAmbiguousDriverTakesTheHighlightedOne)
{
    const qint64 reza2 = drv::save(ctx, {{"full_name", "رضا احمدی"}, {"is_active", true}});
    const qint64 saeed_alone = drv::save(ctx, {{"full_name", "سعید"}, {"is_active", true}});
    drv::save(ctx, {{"full_name", "حسن رضایی"}, {"is_active", true}});
    open_page();
    page->open_new();
    activate(page->form_dialog);
    auto* driver = qobject_cast<app::ui::widgets::SearchCombo*>(page->w("driver_id"));
    ASSERT_NE(driver, nullptr);
    QAbstractItemView* list = driver->completer()->popup();
    // Keys go where the keyboard sends them: to the open completion list.
    auto key_target = [&]() -> QWidget* { return list->isVisible() ? list : focused(); };
    // Back into the driver box, emptied by keys, and a new piece typed.
    auto retype_driver = [&](const char* piece) {
        activate(page->form_dialog);
        focus_of("driver_id")->setFocus();
        ASSERT_TRUE(focus_in("driver_id"));
        driver->lineEdit()->selectAll();
        press(focused(), Qt::Key_Backspace);
        ASSERT_TRUE(driver->lineEdit()->text().isEmpty()) << driver->lineEdit()->text().toStdString();
        type_text(focused(), piece);
    };

    focus_of("driver_id")->setFocus();
    type_text(focused(), "رضا");
    ASSERT_TRUE(list->isVisible());
    const QString first = driver->completer()->completionModel()->index(0, 0).data().toString();
    ASSERT_TRUE(first.startsWith(QStringLiteral("رضا"))) << first.toStdString();
    press(key_target(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(driver->current_data().toLongLong(), first.startsWith(QStringLiteral("رضا احمدی")) ? reza2 : reza);
    EXPECT_TRUE(focus_in("is_debtor"));

    // The list closed with Escape: Return opens it again and picks none yet.
    ASSERT_NO_FATAL_FAILURE(retype_driver("رضا"));
    press(key_target(), Qt::Key_Escape);
    ASSERT_FALSE(list->isVisible());
    press(key_target(), Qt::Key_Return);
    EXPECT_TRUE(driver->current_data().isNull());
    EXPECT_TRUE(focus_in("driver_id"));
    EXPECT_TRUE(list->isVisible());

    // A highlighted entry is the clerk's choice.
    press(key_target(), Qt::Key_Down);
    const QString highlighted = list->currentIndex().data().toString();
    ASSERT_FALSE(highlighted.isEmpty());
    press(key_target(), Qt::Key_Return);
    QApplication::processEvents();
    const qint64 expected = highlighted.startsWith("رضا احمدی") ? reza2 : reza;
    EXPECT_EQ(driver->current_data().toLongLong(), expected);
    EXPECT_TRUE(focus_in("is_debtor"));

    // A piece that one driver alone carries is taken at once.
    ASSERT_NO_FATAL_FAILURE(retype_driver("کریمی"));
    ASSERT_EQ(driver->lineEdit()->text(), "کریمی");
    press(key_target(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(driver->current_data().toLongLong(), reza);
    EXPECT_TRUE(focus_in("is_debtor"));

    // A name typed in full is that driver's, though a longer name contains it.
    ASSERT_NO_FATAL_FAILURE(retype_driver("سعید"));
    EXPECT_TRUE(list->isVisible());
    press(key_target(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(driver->current_data().toLongLong(), saeed_alone);
    EXPECT_TRUE(focus_in("is_debtor"));
}

// A stored bill whose choices the form no longer offers (inactive driver and
// branch, a retired body type, an unknown cargo kind) and whose fees came from
// EBL (fixed fees, a 0 terminal share): editing its notes alone by keys keeps
// every stored value; editing the freight derives the split again.
TEST_F(BillsFixture, NotesOnlyEditKeepsStoredValues)
{
    const qint64 branch = branches::save(ctx, {{"name", "شعبه قم"}, {"is_active", true}});
    const qint64 id = bills::save(ctx, {{"date", app::core::jalali::today()},
                                        {"bill_no", "E-1"},
                                        {"driver_id", reza},
                                        {"branch_id", branch},
                                        {"body_type", "کفی"},
                                        {"cargo_kind", "فله"},
                                        {"freight_amount", 20000000},
                                        {"commission_amount", 2500000},
                                        {"company_share", 1000000},
                                        {"terminal_share", 0},
                                        {"insurance_amount", 100000},
                                        {"fixed_fees", 1400000}});
    company.db.write([&](app::core::db::Connection& c) {
        c.execute("UPDATE bills SET body_type = 'بغل‌دار قدیمی', cargo_kind = 'کیسه' WHERE id = :id", {{"id", id}});
        c.execute("UPDATE drivers SET is_active = 0 WHERE id = :id", {{"id", reza}});
        c.execute("UPDATE branches SET is_active = 0 WHERE id = :id", {{"id", branch}});
    });
    const QVariantMap before = *bills::get(ctx, id);
    open_page();
    page->table->select_id(id);
    ASSERT_EQ(page->current_id, id);
    page->show_form();
    activate(page->form_dialog);
    // The stored choices show as extra entries.
    EXPECT_EQ(qobject_cast<app::ui::widgets::SearchCombo*>(page->w("driver_id"))->current_data().toLongLong(), reza);
    EXPECT_EQ(qobject_cast<QComboBox*>(page->w("branch_id"))->currentText(), "شعبه قم");

    focus_of("notes")->setFocus();
    type_text(focused(), "تماس گرفته شد");
    press(focused(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(testing_support::settle(*page));
    ASSERT_TRUE(seam.boxes().isEmpty()) << seam.boxes().first().text.toStdString();
    const QVariantMap after = *bills::get(ctx, id);
    EXPECT_EQ(after.value("notes").toString(), "تماس گرفته شد");
    for (const char* key : {"driver_id", "branch_id", "body_type", "cargo_kind", "freight_amount", "commission_amount",
                            "company_share", "terminal_share", "insurance_amount", "fixed_fees"})
        EXPECT_EQ(after.value(key).toString(), before.value(key).toString()) << key;

    // A freight edit derives the split again: the 0 terminal share is estimated anew.
    page->table->select_id(id);
    page->show_form();
    activate(page->form_dialog);
    auto* freight = qobject_cast<QLineEdit*>(focus_of("freight_amount"));
    freight->setFocus();
    press(freight, Qt::Key_A, Qt::ControlModifier);
    press(freight, Qt::Key_Backspace);
    type_text(freight, "30000000");
    EXPECT_EQ(qobject_cast<app::ui::widgets::MoneyEdit*>(freight)->value(), 30000000);
    // The stored parts now exceed the share the new estimate gives: the save asks.
    seam.answer_next(QMessageBox::Yes);
    press(freight, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(testing_support::settle(*page));
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, BillsPage::OVER_SHARE + " ذخیره شود؟");
    const QVariantMap derived = *bills::get(ctx, id);
    EXPECT_EQ(derived.value("freight_amount").toLongLong(), 30000000);
    EXPECT_GT(derived.value("terminal_share").toLongLong(), 0);
    EXPECT_EQ(derived.value("body_type").toString(), "بغل‌دار قدیمی");
    EXPECT_EQ(derived.value("cargo_kind").toString(), "کیسه");
}

// Parts above the driver's share add the danger line and the save asks; "no" stores nothing.
TEST_F(BillsFixture, PartsAboveTheShareAskBeforeSaving)
{
    open_page();
    page->open_new();
    qobject_cast<app::ui::widgets::SearchCombo*>(page->w("driver_id"))->set_data(reza);
    qobject_cast<app::ui::widgets::MoneyEdit*>(page->w("freight_amount"))->setValue(10000000);
    qobject_cast<app::ui::widgets::MoneyEdit*>(page->w("commission_amount"))->setValue(1000000);
    qobject_cast<app::ui::widgets::MoneyEdit*>(page->w("company_share"))->setValue(900000);
    qobject_cast<app::ui::widgets::MoneyEdit*>(page->w("terminal_share"))->setValue(400000);
    EXPECT_TRUE(page->calc->text().contains(BillsPage::OVER_SHARE));
    seam.answer_next(QMessageBox::No);
    page->on_save();
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, BillsPage::OVER_SHARE + " ذخیره شود؟");
    EXPECT_TRUE(stored().isEmpty());
    seam.answer_next(QMessageBox::Yes);
    page->on_save();
    ASSERT_TRUE(testing_support::settle(*page));
    EXPECT_EQ(stored().size(), 1);
}

// Ticks from the list change the bill, the banner and the totals at once;
// selection and bulk delete count and confirm as the clerk sees them.
TEST_F(BillsFixture, TicksSelectionAndBulkDelete)
{
    const QString today = app::core::jalali::today();
    const qint64 a = bills::save(ctx, {{"date", today}, {"bill_no", "A1"}, {"driver_id", reza}, {"freight_amount", 1500000}});
    const qint64 b = bills::save(ctx, {{"date", today}, {"bill_no", "A2"}, {"driver_id", saeed}, {"freight_amount", 2250000}});
    open_page();
    ASSERT_EQ(page->table->rows().size(), 2);
    auto row_of = [&](qint64 id) -> app::ui::widgets::RowMap& {
        for (int i = 0; i < page->table->model_->rowCount(); ++i)
            if (page->table->model_->row_ref(i).value("id").toLongLong() == id)
                return page->table->model_->row_ref(i);
        throw std::logic_error("no row");
    };
    page->toggle_ar(row_of(a), true);
    EXPECT_TRUE(bills::get(ctx, a)->value("is_debtor").toBool());
    EXPECT_TRUE(row_of(a).value("is_debtor").toBool());
    EXPECT_TRUE(page->day_banner->text().contains("بدهکار: <b>1</b>"));
    const auto items = page->totals_items(page->table->visible_rows());
    EXPECT_EQ(items[4].value.toLongLong(), 1);

    EXPECT_EQ(page->btn_sel_all->text(), "انتخاب همه");
    page->select_all();
    EXPECT_EQ(page->btn_sel_all->text(), "لغو انتخاب همه");
    EXPECT_EQ(page->btn_bulk_delete->text(), "حذف 2 بارنامه انتخاب‌شده");
    EXPECT_TRUE(page->btn_bulk_delete->isEnabled());
    EXPECT_TRUE(app::ui::pages::drivers::bulk_delete_question(page->table->rows())
                    .startsWith("2 بارنامه به جمع کرایه 3,750,000 ریال حذف شود؟"));
    seam.answer_next(QMessageBox::Yes);
    page->bulk_delete();
    for (int i = 0; i < 200 && seam.boxes().size() < 2; ++i)
        QTest::qWait(20);
    ASSERT_TRUE(testing_support::settle(*page));
    ASSERT_EQ(seam.boxes().size(), 2);
    EXPECT_EQ(seam.boxes()[1].text, "2 بارنامه حذف شد.");
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_EQ(page->btn_bulk_delete->text(), "حذف انتخاب‌شده‌ها");
    EXPECT_FALSE(page->btn_bulk_delete->isEnabled());
    (void)b;
}

// Bulk delete empties the form at its end: a form with typed text asks about
// it first. Cancel deletes nothing and keeps the text; Discard deletes and
// empties the form.
TEST_F(BillsFixture, BulkDeleteAsksAboutTypedEdits)
{
    const QString today = app::core::jalali::today();
    const QString typed = QStringLiteral("بار شکستنی");
    int n = 0;
    for (const QMessageBox::StandardButton answer : {QMessageBox::Cancel, QMessageBox::Discard}) {
        SCOPED_TRACE(int(answer));
        bills::save(ctx, {{"date", today}, {"bill_no", QStringLiteral("B%1").arg(++n)}, {"driver_id", reza},
                          {"freight_amount", 1500000}});
        open_page();
        page->open_new();
        auto* notes = qobject_cast<QPlainTextEdit*>(page->w(QStringLiteral("notes")));
        ASSERT_TRUE(notes);
        type_text(notes, typed);
        ASSERT_TRUE(page->is_dirty());
        page->select_all();
        seam.clear();
        const bool went_on = answer == QMessageBox::Discard;
        seam.answer_next(answer);
        if (went_on)
            seam.answer_next(QMessageBox::Yes);  // the deletion itself
        QTest::mouseClick(page->btn_bulk_delete, Qt::LeftButton);
        // The question, then when going on the confirmation and the result.
        testing_support::until([&] { return seam.boxes().size() >= (went_on ? 3 : 1); });
        ASSERT_TRUE(testing_support::settle(*page));
        ASSERT_FALSE(seam.boxes().isEmpty());
        EXPECT_EQ(seam.boxes()[0].title, QStringLiteral("تغییرات ذخیره نشده"));
        EXPECT_EQ(stored().isEmpty(), went_on);
        EXPECT_EQ(notes->toPlainText(), went_on ? QString() : typed);
        EXPECT_EQ(page->is_dirty(), !went_on);
        page->form_dialog->hide();
    }
}

// Day buttons move the range to one day next to the start date; the banner
// asks for one day over a longer range and the final button waits for it.
TEST_F(BillsFixture, DayButtonsAndBanner)
{
    open_page();
    page->d_from->setValue("1403/05/01");
    page->d_to->setValue("1403/05/10");
    ASSERT_TRUE(testing_support::settle(*page));
    EXPECT_FALSE(page->single_day().has_value());
    EXPECT_FALSE(page->btn_final->isEnabled());
    EXPECT_TRUE(page->day_banner->text().startsWith("برای «ثبت نهایی»"));
    EXPECT_EQ(page->filter_caption(), "از 1403/05/01 تا 1403/05/10");
    page->shift_day(1);
    ASSERT_TRUE(testing_support::settle(*page));
    EXPECT_EQ(page->d_from->value(), "1403/05/02");
    EXPECT_EQ(page->d_to->value(), "1403/05/02");
    page->shift_day(-2);
    ASSERT_TRUE(testing_support::settle(*page));
    EXPECT_EQ(page->single_day().value_or(QString()), "1403/04/31");
    EXPECT_TRUE(page->day_banner->text().contains("باز (در حال ویرایش)"));
    EXPECT_FALSE(page->btn_final->isEnabled());  // no bills that day
}

// Without branches.view the branch filter hides and the form's branch is read-only.
TEST_F(BillsFixture, BranchFilterHidesWithoutBranchesView)
{
    app::services::base::Context clerk{
        company.db, testing_support::TestCompany::session(QStringLiteral("custom"), 7, QStringLiteral("user7"),
                                                          QSet<QString>{"bills.view", "bills.edit", "drivers.view"})};
    BillsPage p(clerk);
    p.setup();
    p.show();
    p.refresh();
    ASSERT_TRUE(testing_support::settle(p));
    EXPECT_TRUE(seam.boxes().isEmpty()) << seam.boxes().first().text.toStdString();
    EXPECT_FALSE(p.branch_filter->isVisible());
    EXPECT_FALSE(p.w("branch_id")->isEnabled());
}

// The search box hands its text to the bills service, which also looks in
// fields the list does not show (the receiver's code, the address, the
// sender): every bill it finds stays listed.
TEST_F(BillsFixture, SearchListsWhatTheServiceFinds)
{
    const QString today = app::core::jalali::today();
    const qint64 found = bills::save(ctx, {{"date", today},
                                           {"bill_no", "S-1"},
                                           {"driver_id", reza},
                                           {"freight_amount", 1000000},
                                           {"receiver_national_code", "10861234567"},
                                           {"address", "خیابان ولیعصر کوچه نهم"},
                                           {"sender", "فولاد مبارکه"}});
    bills::save(ctx, {{"date", today}, {"bill_no", "S-2"}, {"driver_id", saeed}, {"freight_amount", 2000000}});
    open_page();
    ASSERT_EQ(page->table->visible_rows().size(), 2);
    for (const QString& typed : {QStringLiteral("10861234567"), QStringLiteral("ولیعصر"), QStringLiteral("مبارکه")}) {
        page->search->setFocus();
        page->search->selectAll();
        press(page->search, Qt::Key_Backspace);
        type_text(page->search, typed);
        ASSERT_TRUE(testing_support::until([&] { return !page->_search_timer->isActive() && !page->loading(); }));
        const auto shown = page->table->visible_rows();
        ASSERT_EQ(shown.size(), 1) << typed.toStdString();
        EXPECT_EQ(shown.first().value("id").toLongLong(), found) << typed.toStdString();
        EXPECT_EQ(page->totals_items(shown).first().value.toLongLong(), 1);
    }
}

// The smart checks of the listed bills run under a veil over the list alone:
// the totals strip stays uncovered and readable meanwhile.
TEST_F(BillsFixture, ChecksVeilTheListNotTheTotals)
{
    app::ui::widgets::_set_veiled_delay(400);
    open_page();
    app::ui::widgets::_set_veiled_delay(0);
    // The list is in; the checks started behind it and wait on their worker.
    ASSERT_GT(app::ui::widgets::veiled_count(), 0);
    auto shown = [](QWidget* w) {
        int n = 0;
        for (auto* veil : w->findChildren<app::ui::widgets::Busy*>())
            n += veil->isVisible() ? 1 : 0;
        return n;
    };
    EXPECT_EQ(shown(page->totals), 0);
    EXPECT_EQ(shown(page->table), 1);
    for (auto* veil : page->findChildren<app::ui::widgets::Busy*>()) {
        if (!veil->isVisible())
            continue;
        EXPECT_FALSE(veil->geometry().translated(veil->parentWidget()->mapTo(page.get(), QPoint()))
                             .intersects(QRect(page->totals->mapTo(page.get(), QPoint()), page->totals->size())))
                << veil->parentWidget()->metaObject()->className() << " " << veil->label->text().toStdString() << " "
                << veil->geometry().translated(veil->parentWidget()->mapTo(page.get(), QPoint())).y() << "+"
                << veil->height() << " totals " << page->totals->mapTo(page.get(), QPoint()).y() << " "
                << page->totals->isVisible() << " " << page->table->height();
    }
    ASSERT_TRUE(app::ui::widgets::wait_veiled(5000));
    QApplication::processEvents();
}

// A refresh reads the driver choices and destinations again only after a
// drivers, bills or debts topic; otherwise it keeps the lists it has.
TEST_F(BillsFixture, ChoicesReadAgainOnlyAfterTheirTopics)
{
    open_page();
    auto* combo = qobject_cast<app::ui::widgets::SearchCombo*>(page->w("driver_id"));
    ASSERT_NE(combo, nullptr);
    const int before = combo->count();
    // A driver written behind the page's back: no topic, no new read.
    company.db.write([](app::core::db::Connection& c) {
        c.execute("INSERT INTO drivers (full_name, is_active) VALUES ('حسن مرادی', 1)");
    });
    page->refresh();
    ASSERT_TRUE(testing_support::settle(*page));
    EXPECT_EQ(combo->count(), before);
    for (const QString& topic : {QStringLiteral("settings"), QStringLiteral("drivers")}) {
        ctx.notify(topic);
        page->refresh();
        ASSERT_TRUE(testing_support::settle(*page));
        EXPECT_EQ(combo->count(), topic == QStringLiteral("drivers") ? before + 1 : before) << topic.toStdString();
    }
    company.db.write([](app::core::db::Connection& c) {
        c.execute("INSERT INTO drivers (full_name, is_active) VALUES ('علی رستمی', 1)");
    });
    ctx.notify(QStringLiteral("debts"));
    page->refresh();
    ASSERT_TRUE(testing_support::settle(*page));
    EXPECT_EQ(combo->count(), before + 2);
}

// Opening the page does not hold the window while every driver and the
// destinations are read: they arrive from a worker thread, and the driver box
// offers them once the veil is gone.
TEST_F(BillsFixture, DriverChoicesArriveFromAWorker)
{
    app::ui::widgets::_set_veiled_delay(300);
    page = std::make_unique<BillsPage>(ctx);
    page->setup();
    app::ui::widgets::_set_veiled_delay(0);
    auto* combo = qobject_cast<app::ui::widgets::SearchCombo*>(page->w("driver_id"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 0);
    EXPECT_GT(app::ui::widgets::veiled_count(), 0);
    page->show();
    ASSERT_TRUE(testing_support::settle(*page));
    ASSERT_TRUE(app::ui::widgets::wait_veiled(5000));
    QApplication::processEvents();
    EXPECT_EQ(combo->count(), 2);
    EXPECT_GE(combo->findData(reza), 0);
    EXPECT_GE(combo->findData(saeed), 0);
}

// The day and filter row wraps instead of overlapping: at the width of a
// 1366 px window, the page beside the sidebar in it, and at 150 % (logical
// widths of a 1440 and a 1366 px screen beside the sidebar), no two items
// share a pixel, none leaves the page or is squeezed, and every caption shows
// its whole text.
TEST_F(BillsFixture, FilterRowWrapsWithoutOverlapping)
{
    open_page();
    for (const int width : {1366, 1064, 658, 609}) {
        SCOPED_TRACE(width);
        page->setFixedSize(width, 760);
        QApplication::processEvents();
        const QStringList faults =
            testing_support::overlap_faults(page.get(), testing_support::bar_items(page.get()));
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    }
}
