// The debtors page, its receipt dialog and the after-receipt dialogs against a
// real company file: status options, one reload per typing pause, the receipt
// dialog kept open on every refusal, bulk results, the stale settle tick, the
// payment detail against the offsetting plan, and the offsettable rows.

#include "app/core/jalali.h"
#include "app/services/after_receipt/after_receipt.h"
#include "app/services/base/base.h"
#include "app/services/debts/debts.h"
#include "app/services/drivers/drivers.h"
#include "app/ui/pages/after_receipt/after_receipt_page.h"
#include "app/ui/pages/debts/debts.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/pages/debts/mini_debt_window.h"
#include "app/ui/pages/imports/debt_import_dialog.h"
#include "app/ui/preview.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/money_edit.h"
#include "app/ui/widgets/plate_edit.h"
#include "app/ui/widgets/search_combo.h"
#include "app/ui/widgets/veiled.h"
#include "app/services/after_receipt/fixture.h"
#include "app/services/sheet_files.h"
#include "support/company.h"
#include "support/keys.h"
#include "support/layout_checks.h"
#include "support/pages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using app::ui::pages::debts::DebtsPage;
using app::ui::pages::debts::PaymentDialog;
using app::ui::widgets::DialogSeam;
using testing_support::press;
using testing_support::type_text;
namespace debts = app::services::debts;
namespace drv = app::services::drivers;
namespace jalali = app::core::jalali;
namespace ar = app::services::after_receipt;

namespace {

const QString DEBTS_DAY = QStringLiteral("1403/05/10");

struct DebtsFixture : testing::Test {
    testing_support::TestCompany company;
    app::services::base::Context ctx{company.db, testing_support::TestCompany::session(QStringLiteral("admin"))};
    DialogSeam seam;
    qint64 reza = 0;
    qint64 saeed = 0;
    std::unique_ptr<DebtsPage> page;

    void SetUp() override
    {
        reza = drv::save(ctx, {{"full_name", "رضا کریمی"}, {"plate_two", "12"}, {"plate_letter", "ع"},
                               {"plate_three", "513"}, {"plate_iran", "45"}, {"is_active", true}});
        saeed = drv::save(ctx, {{"full_name", "سعید نادری"}, {"plate_two", "31"}, {"plate_letter", "ع"},
                                {"plate_three", "518"}, {"plate_iran", "18"}, {"is_active", true}});
    }
    void TearDown() override
    {
        page.reset();
        app::ui::widgets::wait_veiled(5000);
    }
    qint64 debt(qint64 driver, qint64 debit, const QString& date = DEBTS_DAY)
    {
        return debts::save(ctx, {{"driver_id", driver}, {"date", date}, {"debit", debit}});
    }
    void open()
    {
        page = std::make_unique<DebtsPage>(ctx);
        page->setup();
        page->resize(1500, 900);
        page->show();
        page->refresh();
        ASSERT_TRUE(testing_support::settle(*page));
    }
    // Waits for the bulk action's veiled work and its answer.
    void finish_bulk()
    {
        for (int i = 0; i < 500 && page->bulk_running(); ++i)
            QTest::qWait(10);
        ASSERT_FALSE(page->bulk_running());
        ASSERT_TRUE(testing_support::settle(*page));
    }
    QStringList texts(QComboBox* box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }
    void click_cell(int row, const QString& key)
    {
        auto* t = page->table;
        int col = -1;
        for (int c = 0; c < t->columns.size(); ++c)
            if (t->columns[c].key == key)
                col = c;
        ASSERT_GE(col, 0);
        const QRect rect = t->visualRect(t->proxy->index(row, col));
        QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }
};

// Opening the page does not hold the window while every driver is read: the
// driver box of the form is filled from a worker thread, and the page counts
// as loading until it is.
TEST_F(DebtsFixture, DriverChoicesArriveFromAWorker)
{
    app::ui::widgets::_set_veiled_delay(300);
    page = std::make_unique<DebtsPage>(ctx);
    page->setup();
    page->refresh();
    app::ui::widgets::_set_veiled_delay(0);
    auto* combo = qobject_cast<app::ui::widgets::SearchCombo*>(page->w("driver_id"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 0);
    EXPECT_TRUE(page->loading());
    page->show();
    ASSERT_TRUE(testing_support::settle(*page));
    EXPECT_EQ(combo->count(), 2);
    EXPECT_GE(combo->findData(reza), 0);
    EXPECT_GE(combo->findData(saeed), 0);
}

// A reload starts the smart checks beside the list's load, not once the list
// has landed: the page is whole after the slower of the two, not their sum.
TEST_F(DebtsFixture, SmartChecksRunBesideTheListLoad)
{
    debt(reza, 1000, QStringLiteral("1390/01/01"));
    open();
    app::ui::widgets::_set_veiled_delay(300);
    page->reload();
    const int running = app::ui::widgets::veiled_count();
    app::ui::widgets::_set_veiled_delay(0);
    EXPECT_EQ(running, 2);
    ASSERT_TRUE(testing_support::settle(*page));
    EXPECT_EQ(page->table->rows().size(), 1);
}

// Four status entries without due dates, six with them, the first chosen.
TEST_F(DebtsFixture, StatusOptionsFollowTheDueDateSetting)
{
    struct Case {
        bool due;
        QStringList titles;
    };
    const QList<Case> cases{
        {false, {"تسویه‌نشده", "تسویه‌شده", "تسویه‌شده با تهاتر", "همه"}},
        {true, {"تسویه‌نشده", "سررسید امروز", "معوق", "تسویه‌شده", "تسویه‌شده با تهاتر", "همه"}},
    };
    for (const Case& c : cases) {
        company.db.set_setting(QStringLiteral("use_due_dates"), c.due ? "1" : "0");
        open();
        EXPECT_EQ(texts(page->status_filter), c.titles);
        EXPECT_EQ(page->status_key(), QStringLiteral("unsettled"));
        const bool has_due = std::any_of(page->fields.cbegin(), page->fields.cend(),
                                         [](const auto& f) { return f.key == QStringLiteral("due_date"); });
        EXPECT_EQ(has_due, c.due);
        EXPECT_EQ(page->filter_caption(), QStringLiteral("وضعیت: تسویه‌نشده"));
    }
}

// Typing a plate's digits reloads once, after the pause; the plate narrows the list.
TEST_F(DebtsFixture, OneReloadPerTypingPause)
{
    debt(reza, 1000);
    debt(saeed, 2000);
    open();
    ASSERT_EQ(page->table->rows().size(), 2);
    const int before = page->loads_shown;
    page->plate_search->three->setFocus();
    type_text(page->plate_search->three, QStringLiteral("۵۱۳"));
    QTest::qWait(100);
    EXPECT_EQ(page->loads_shown, before);
    for (int i = 0; i < 100 && page->loads_shown == before; ++i)
        QTest::qWait(20);
    ASSERT_TRUE(testing_support::settle(*page));
    QTest::qWait(400);
    EXPECT_EQ(page->loads_shown, before + 1);
    ASSERT_EQ(page->table->rows().size(), 1);
    EXPECT_EQ(page->table->rows()[0].value("driver_name").toString(), QStringLiteral("رضا کریمی"));
}

// Every refusal is shown and the dialog stays open with what was typed; a good
// receipt ends it Accepted and is recorded. Offset is not offered.
TEST_F(DebtsFixture, ReceiptDialogKeepsInputOnEachRefusal)
{
    const qint64 id = debt(reza, 1000);
    company.db.write([&](app::core::db::Connection& c) {
        app::core::db::table(QStringLiteral("daily_sheets"))
            .insert(c, {{QStringLiteral("date"), QStringLiteral("1403/05/11")}, {QStringLiteral("status"), QStringLiteral("closed")}});
    });
    struct Case {
        const char* name;
        QString amount;
        QString date;
        bool cash;
        QString message;
    };
    const QList<Case> cases{
        {"zero", "", DEBTS_DAY, true, "مبلغ دریافت باید بیشتر از صفر باشد."},
        {"above_remaining", "1001", DEBTS_DAY, true, "مبلغ دریافت از مانده بدهی (1,000 ریال) بیشتر است."},
        {"before_debt", "100", "1403/05/09", true, "تاریخ دریافت نمی‌تواند قبل از تاریخ بدهی باشد."},
        {"closed_day", "100", "1403/05/11", true,
         "صندوق روز 1403/05/11 بسته شده است؛ برای ثبت یا تغییر اطلاعات آن روز، ابتدا صندوق را باز کنید."},
        {"not_a_date", "100", "1403/5/40", true, "تاریخ دریافت معتبر نیست. نمونه صحیح: " + jalali::today()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seam.clear();
        PaymentDialog dlg(nullptr, ctx, *debts::get(ctx, id));
        dlg.show();
        ASSERT_EQ(dlg.method->count(), 6);
        EXPECT_EQ(dlg.method->findData(QStringLiteral("offset")), -1);
        dlg.amount->selectAll();
        press(dlg.amount, Qt::Key_Backspace);
        type_text(dlg.amount, c.amount);
        dlg.date->edit->selectAll();
        press(dlg.date->edit, Qt::Key_Backspace);
        type_text(dlg.date->edit, c.date);
        type_text(dlg.notes, QStringLiteral("یادداشت"));
        QTest::mouseClick(dlg.btn_ok, Qt::LeftButton);
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        ASSERT_EQ(seam.boxes().size(), 1);
        EXPECT_EQ(seam.boxes()[0].text, c.message);
        EXPECT_EQ(dlg.date->text(), c.date);
        EXPECT_EQ(dlg.notes->text(), QStringLiteral("یادداشت"));
        EXPECT_EQ(dlg.amount->value(), c.amount.toLongLong());
    }
    EXPECT_TRUE(debts::payments(ctx, id).isEmpty());

    seam.clear();
    PaymentDialog dlg(nullptr, ctx, *debts::get(ctx, id), QStringLiteral("1403/05/11"), true);
    dlg.show();
    EXPECT_TRUE(dlg.date->edit->isReadOnly());
    press(dlg.in_cash, Qt::Key_Space);  // not in the closed day's cash: recorded
    EXPECT_FALSE(dlg.in_cash->isChecked());
    QTest::mouseClick(dlg.btn_ok, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(seam.boxes().isEmpty());
    const auto receipts = debts::payments(ctx, id);
    ASSERT_EQ(receipts.size(), 1);
    EXPECT_EQ(receipts[0].value("amount").toLongLong(), 1000);
    EXPECT_EQ(receipts[0].value("date").toString(), QStringLiteral("1403/05/11"));
    EXPECT_TRUE(receipts[0].value("notes").isNull());
}

// Twenty refused debts among twenty-five: the message lists the first fifteen,
// the five others are settled, the selection is emptied.
TEST_F(DebtsFixture, BulkSettleShowsFifteenRefusals)
{
    const QString later = jalali::add_days(jalali::today(), 5);
    for (int i = 0; i < 5; ++i)
        debt(reza, 1000, DEBTS_DAY);
    for (int i = 0; i < 20; ++i)
        debt(saeed, 500, later);
    open();
    ASSERT_EQ(page->table->rows().size(), 25);
    QTest::mouseClick(page->btn_sel_all, Qt::LeftButton);
    EXPECT_EQ(page->_selected.size(), 25);
    EXPECT_EQ(page->btn_sel_all->text(), QStringLiteral("لغو انتخاب همه"));
    EXPECT_TRUE(page->sel_label->text().startsWith(QStringLiteral("25 مورد انتخاب‌شده | مانده: ")));
    seam.answer_next(QMessageBox::Yes);
    QTest::mouseClick(page->btn_bulk_settle, Qt::LeftButton);
    finish_bulk();
    ASSERT_EQ(seam.boxes().size(), 2);
    EXPECT_TRUE(seam.boxes()[0].text.startsWith(QStringLiteral("مانده 25 بدهی به جمع 15,000 ریال")));
    const QStringList lines = seam.boxes()[1].text.split(QLatin1Char('\n'));
    EXPECT_EQ(lines[0], QStringLiteral("5 بدهی به جمع 5,000 ریال تسویه شد."));
    EXPECT_EQ(lines[2], QStringLiteral("تسویه نشد:"));
    EXPECT_EQ(lines.size(), 3 + 15);
    EXPECT_EQ(lines[3], QStringLiteral("سعید نادری: تاریخ دریافت نمی‌تواند قبل از تاریخ بدهی باشد."));
    EXPECT_TRUE(page->_selected.isEmpty());
    EXPECT_EQ(page->table->rows().size(), 20);
}

// While a bulk action runs its veil takes the keyboard: keys typed go nowhere,
// and the focus comes back to the search box after.
TEST_F(DebtsFixture, VeilTakesNoInputDuringABulkAction)
{
    for (int i = 0; i < 3; ++i)
        debt(reza, 1000, DEBTS_DAY);
    open();
    page->activateWindow();
    page->search->setFocus();
    QTest::mouseClick(page->btn_sel_all, Qt::LeftButton);
    page->search->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), page->search);
    app::ui::widgets::_set_veiled_delay(400);
    seam.answer_next(QMessageBox::Yes);
    page->bulk_settle();
    ASSERT_TRUE(page->bulk_running());
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_NE(focus, page->search);
    type_text(focus, QStringLiteral("۱۲"));
    press(focus, Qt::Key_Return);
    app::ui::widgets::_set_veiled_delay(0);
    finish_bulk();
    EXPECT_TRUE(page->search->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), page->search);
    EXPECT_EQ(debts::totals(debts::list_debts(ctx, {})).value("count").toLongLong(), 0);
}

// A tick older than the ledger is refused and the list reloads to the truth.
TEST_F(DebtsFixture, StaleSettleTickIsRefusedAndReloads)
{
    const qint64 id = debt(reza, 1000, DEBTS_DAY);
    open();
    ASSERT_EQ(page->table->rows().size(), 1);
    debts::add_payment(ctx, id, DEBTS_DAY, 1000, QStringLiteral("cash"), false);  // settled elsewhere
    seam.answer_next(QMessageBox::Yes);
    click_cell(0, QStringLiteral("settled_flag"));
    ASSERT_TRUE(testing_support::settle(*page));
    ASSERT_EQ(seam.boxes().size(), 2);
    EXPECT_EQ(seam.boxes()[1].text, debts::STATE_CHANGED);
    EXPECT_EQ(debts::payments(ctx, id).size(), 1);
    EXPECT_TRUE(page->table->rows().isEmpty());
}

// The loader ticks the rows of a new list from the selection as the load
// started; a tick changed while the list loads still wins, and the totals
// count every row once.
TEST_F(DebtsFixture, SelectionTicksSurviveAReloadAndAChangeDuringIt)
{
    const qint64 a = debt(reza, 1000, DEBTS_DAY);
    const qint64 b = debt(reza, 2000, DEBTS_DAY);
    const qint64 c = debt(saeed, 3000, DEBTS_DAY);
    open();
    const auto ticked = [&] {
        QSet<qint64> out;
        for (const auto& row : page->table->rows())
            if (row.value(QStringLiteral("_sel")).toBool())
                out.insert(row.value(QStringLiteral("id")).toLongLong());
        return out;
    };
    ASSERT_EQ(page->table->rows().size(), 3);
    EXPECT_TRUE(ticked().isEmpty());
    for (const auto& row : page->table->rows())
        EXPECT_EQ(row.value(QStringLiteral("_sel")).typeId(), QMetaType::Bool);
    for (int r = 0; r < 3; ++r) {
        const qint64 id = page->table->rows()[page->table->proxy->mapToSource(page->table->proxy->index(r, 0)).row()]
                              .value(QStringLiteral("id"))
                              .toLongLong();
        if (id != c)
            click_cell(r, QStringLiteral("_sel"));
    }
    ASSERT_EQ(page->_selected, (QSet<qint64>{a, b}));
    page->reload();
    ASSERT_TRUE(testing_support::settle(*page));
    EXPECT_EQ(ticked(), (QSet<qint64>{a, b}));
    EXPECT_EQ(page->_selected, (QSet<qint64>{a, b}));
    // Untick a while the next list loads: the new rows follow the selection.
    page->reload();
    for (int i = 0; i < page->table->model_->rowCount(); ++i)
        if (page->table->rows()[i].value(QStringLiteral("id")).toLongLong() == a)
            page->toggle_select(page->table->model_->row_ref(i), false);
    ASSERT_TRUE(testing_support::settle(*page));
    EXPECT_EQ(ticked(), QSet<qint64>{b});
    EXPECT_EQ(page->_selected, QSet<qint64>{b});
    EXPECT_TRUE(page->sel_label->text().startsWith(QStringLiteral("1 مورد انتخاب‌شده")));
    EXPECT_TRUE(page->totals->_labels.first()->text().contains(QStringLiteral("3")));
}

// The ticks a load puts in go into the rows' one block: every listed row stays
// a view of it (nothing held per row beside the block), the ticked ones too.
TEST_F(DebtsFixture, LoadedRowsStayViewsOfTheirBlock)
{
    const qint64 a = debt(reza, 1000, DEBTS_DAY);
    debt(reza, 2000, DEBTS_DAY);
    debt(saeed, 3000, DEBTS_DAY);
    open();
    page->_selected = {a};
    page->reload();
    ASSERT_TRUE(testing_support::settle(*page));
    const auto& rows = page->table->rows();
    ASSERT_EQ(rows.size(), 3);
    const auto* block = rows.first().block();
    ASSERT_NE(block, nullptr);
    for (const auto& row : rows) {
        EXPECT_EQ(row.block(), block);
        EXPECT_EQ(row.value(QStringLiteral("_sel")).typeId(), QMetaType::Bool);
        EXPECT_EQ(row.value(QStringLiteral("_sel")).toBool(), row.value(QStringLiteral("id")).toLongLong() == a);
    }
}

// The settle tick settles in one click after the question, and the selection
// tick changes only the row and the summary.
TEST_F(DebtsFixture, TicksSettleAndSelect)
{
    const qint64 id = debt(reza, 1000, DEBTS_DAY);
    open();
    click_cell(0, QStringLiteral("_sel"));
    EXPECT_EQ(page->_selected, QSet<qint64>{id});
    EXPECT_TRUE(page->btn_bulk_settle->isEnabled());
    click_cell(0, QStringLiteral("_sel"));
    EXPECT_TRUE(page->_selected.isEmpty());
    EXPECT_TRUE(page->sel_label->text().isEmpty());
    EXPECT_FALSE(page->btn_bulk_settle->isEnabled());
    seam.answer_next(QMessageBox::Yes);
    click_cell(0, QStringLiteral("settled_flag"));
    ASSERT_TRUE(testing_support::settle(*page));
    EXPECT_EQ(debts::get(ctx, id)->value("status").toString(), QStringLiteral("settled"));
}

struct UnsavedCase {
    const char* name;
    const char* action;  // settle, delete, receipt
    QMessageBox::StandardButton answer;
};

class DebtsUnsavedEdits : public DebtsFixture, public testing::WithParamInterface<UnsavedCase> {};

// Bulk settle, bulk delete and a receipt all end by emptying or refilling the
// form: with typed edits there they ask about the edits first. Cancel writes
// nothing and keeps the typing; Discard goes on and the form drops it.
TEST_P(DebtsUnsavedEdits, AskBeforeTheFormIsReplaced)
{
    const UnsavedCase& c = GetParam();
    const QString action = QString::fromLatin1(c.action);
    const QString typed = QStringLiteral("بابت کرایه");
    const qint64 id = debt(reza, 1000);
    open();
    ASSERT_EQ(page->table->rows().size(), 1);
    click_cell(0, QStringLiteral("driver_name"));
    ASSERT_EQ(page->current_id, std::optional<qint64>(id));
    auto* description = qobject_cast<QLineEdit*>(page->w(QStringLiteral("description")));
    ASSERT_TRUE(description);
    type_text(description, typed);
    ASSERT_TRUE(page->is_dirty());
    seam.clear();
    seam.answer_next(c.answer);
    seam.answer_next(QMessageBox::Yes);
    if (action == QLatin1String("receipt")) {
        type_text(page->quick_amount, QStringLiteral("400"));
        QTest::mouseClick(page->btn_quick, Qt::LeftButton);
    } else {
        QTest::mouseClick(page->btn_sel_all, Qt::LeftButton);
        QTest::mouseClick(action == QLatin1String("settle") ? page->btn_bulk_settle : page->btn_bulk_delete,
                          Qt::LeftButton);
        finish_bulk();
    }
    ASSERT_TRUE(testing_support::settle(*page));
    ASSERT_FALSE(seam.boxes().isEmpty());
    EXPECT_EQ(seam.boxes()[0].title, QStringLiteral("تغییرات ذخیره نشده"));
    const bool went_on = c.answer == QMessageBox::Discard;
    if (action == QLatin1String("delete"))
        EXPECT_EQ(!debts::get(ctx, id), went_on);
    else
        EXPECT_EQ(debts::payments(ctx, id).size(), went_on ? 1 : 0);
    EXPECT_EQ(description->text(), went_on ? QString() : typed);
    EXPECT_EQ(page->is_dirty(), !went_on);
}

INSTANTIATE_TEST_SUITE_P(Table, DebtsUnsavedEdits,
                         testing::Values(UnsavedCase{"SettleCancel", "settle", QMessageBox::Cancel},
                                         UnsavedCase{"SettleDiscard", "settle", QMessageBox::Discard},
                                         UnsavedCase{"DeleteCancel", "delete", QMessageBox::Cancel},
                                         UnsavedCase{"DeleteDiscard", "delete", QMessageBox::Discard},
                                         UnsavedCase{"ReceiptCancel", "receipt", QMessageBox::Cancel},
                                         UnsavedCase{"ReceiptDiscard", "receipt", QMessageBox::Discard}),
                         [](const testing::TestParamInfo<UnsavedCase>& info) { return std::string(info.param.name); });

// Names and plates from the data stay plain text in the rich-text headers.
TEST_F(DebtsFixture, HeadersEscapeTheData)
{
    const qint64 odd = drv::save(ctx, {{"full_name", "<b>علی</b> & پسران"}, {"is_active", true}});
    const qint64 id = debt(odd, 1000);
    PaymentDialog dlg(nullptr, ctx, *debts::get(ctx, id));
    EXPECT_TRUE(dlg.header->text().contains(QStringLiteral("&lt;b&gt;علی&lt;/b&gt; &amp; پسران")));
}

// The driver statement opens in the report window for the debt open in the
// form (whatever the driver box shows), else for the driver chosen in the new
// form; without either a box asks for one.
TEST_F(DebtsFixture, StatementOfTheChosenDriver)
{
    const qint64 id = debt(reza, 500000);
    open();
    auto* driver = qobject_cast<app::ui::widgets::SearchCombo*>(page->w("driver_id"));
    ASSERT_NE(driver, nullptr);
    auto statements = [] {
        QList<app::reports::preview::ReportPreview*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<app::reports::preview::ReportPreview*>(w); p && p->isVisible())
                out << p;
        return out;
    };
    // The driver named by the one statement window a click opens.
    auto statement_of_click = [&]() -> QString {
        QTest::mouseClick(page->btn_statement, Qt::LeftButton);
        const auto shown = statements();
        QString name = QStringLiteral("%1 windows").arg(shown.size());
        if (shown.size() == 1 && shown.first()->report().title == QStringLiteral("صورت‌حساب راننده"))
            name = shown.first()->report().subtitle;
        for (auto* p : shown)
            delete p;
        return name;
    };

    QTest::mouseClick(page->btn_statement, Qt::LeftButton);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, "ابتدا یک بدهی یا راننده را انتخاب کنید.");
    EXPECT_TRUE(statements().isEmpty());
    seam.clear();

    page->table->select_id(id);
    ASSERT_EQ(page->current_id, id);
    EXPECT_EQ(statement_of_click(), "رضا کریمی");
    driver->set_data(saeed);
    EXPECT_EQ(statement_of_click(), "رضا کریمی");

    page->clear_form();
    driver->set_data(saeed);
    EXPECT_EQ(statement_of_click(), "سعید نادری");
    EXPECT_TRUE(seam.boxes().isEmpty()) << seam.boxes().first().text.toStdString();
}

// After an opening-debt import the page refreshes as a whole: a driver the
// import has just created is offered in the form's driver box at once.
TEST_F(DebtsFixture, ImportOffersItsNewDriversInTheForm)
{
    const QString file = company.env.root() + QStringLiteral("/debts.csv");
    sheet_files::write_csv(file, {{"تاریخ", "نام راننده", "مبلغ بدهی"}, {DEBTS_DAY, "مهدی نوری", "1500000"}});
    open();
    auto* driver = qobject_cast<app::ui::widgets::SearchCombo*>(page->w("driver_id"));
    ASSERT_NE(driver, nullptr);
    ASSERT_EQ(driver->count(), 2);

    // The dialog as the user works it: pick the file, run the import, close.
    auto* poll = new QTimer(page.get());
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [this, poll, file] {
        using app::ui::pages::debt_import_dialog::DebtImportDialog;
        auto* dlg = qobject_cast<DebtImportDialog*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        poll->stop();
        const auto button = [dlg](const QString& text) -> QPushButton* {
            for (QPushButton* b : dlg->findChildren<QPushButton*>())
                if (b->text() == text)
                    return b;
            return nullptr;
        };
        seam.file_name_next(file);
        QTest::mouseClick(button(QStringLiteral("انتخاب فایل")), Qt::LeftButton);
        seam.answer_next(QMessageBox::Yes);
        QTest::mouseClick(dlg->btn_run, Qt::LeftButton);
        QTest::mouseClick(button(QStringLiteral("بستن")), Qt::LeftButton);
    });
    poll->start();
    QTest::mouseClick(page->btn_import, Qt::LeftButton);
    EXPECT_FALSE(poll->isActive()) << "the import dialog did not come up";
    ASSERT_EQ(company.db.scalar(QStringLiteral("SELECT COUNT(*) FROM debts WHERE category = 'opening'")).toInt(), 1);
    const qint64 mahdi =
        company.db.scalar(QStringLiteral("SELECT id FROM drivers WHERE full_name = :n"), {{"n", "مهدی نوری"}}).toLongLong();
    ASSERT_GT(mahdi, 0);

    ASSERT_TRUE(testing_support::settle(*page));
    EXPECT_EQ(driver->count(), 3);
    EXPECT_GE(driver->findData(mahdi), 0);
    EXPECT_EQ(page->table->rows().size(), 1);
}

// Without the right to see branches the branch filter hides and the page opens;
// without settings.edit the smart-check switch cannot be turned.
TEST_F(DebtsFixture, NarrowRightsStillOpenThePage)
{
    app::services::base::Context clerk{
        company.db, testing_support::TestCompany::session(QStringLiteral("custom"), 8, QStringLiteral("clerk"),
                                                          QSet<QString>{"debts.view", "debts.edit"})};
    DebtsPage narrow(clerk);
    narrow.setup();
    narrow.show();
    narrow.refresh();
    ASSERT_TRUE(testing_support::settle(narrow));
    EXPECT_TRUE(narrow.branch_filter->isHidden());
    EXPECT_FALSE(narrow.smart_check->isEnabled());
    narrow.hide();
    app::ui::widgets::wait_veiled(5000);
}

// ---------------------------------------------------------------- after-receipt dialogs

class PaymentDetailFixture : public after_receipt_testing::AfterReceiptTest {};

// Not yet paid: the deductions shown are the offsetting plan's (the bill's
// unrecorded commission included) and the held-back debt of another pending bill.
TEST_F(PaymentDetailFixture, NotPaidShowsThePlan)
{
    DialogSeam seam;
    const qint64 d = driver(QStringLiteral("علی رضایی"));
    const qint64 bill = ar_bill(d, QStringLiteral("1403/05/01"), 10000, 700, true, {{"ar_status", "pending"}});
    const qint64 other = ar_bill(d, QStringLiteral("1403/05/02"), 9000, 500, true, {{"ar_status", "pending"}});
    debt(d, QStringLiteral("1403/05/03"), 500, other);
    debt(d, QStringLiteral("1403/04/01"), 2000);
    app::ui::pages::after_receipt_page::PaymentDetailDialog dlg(nullptr, *ctx, bill);
    const ar::BillPlan plan = ar::plan_offsets(*ctx, rows_of({bill}), jalali::today()).value(bill);
    EXPECT_EQ(dlg.deduction, plan.deduction);
    qint64 shown = 0;
    for (const QVariantMap& r : dlg.planned)
        shown += r.value("will_offset").toLongLong();
    EXPECT_EQ(shown, plan.deduction);
    EXPECT_EQ(shown, 2700);
    ASSERT_EQ(dlg.held.size(), 1);
    EXPECT_EQ(dlg.held[0].value("amount").toLongLong(), 500);
    ASSERT_TRUE(dlg.sentence);
    EXPECT_TRUE(dlg.sentence->text().contains(QStringLiteral("2,700")));
}

// Paid: the deductions made, and the header keeps names as plain text.
TEST_F(PaymentDetailFixture, PaidShowsTheDeductionsMade)
{
    DialogSeam seam;
    const qint64 d = driver(QStringLiteral("<i>علی</i>"));
    const qint64 bill = ar_bill(d, QStringLiteral("1403/05/01"), 10000, 0, false, {{"ar_status", "pending"}});
    debt(d, QStringLiteral("1403/04/01"), 2000);
    ar::pay(*ctx, {bill}, QStringLiteral("1403/05/10"));
    app::ui::pages::after_receipt_page::PaymentDetailDialog dlg(nullptr, *ctx, bill);
    ASSERT_TRUE(dlg.table);
    EXPECT_EQ(dlg.table->rows().size(), 1);
    EXPECT_FALSE(dlg.header->text().contains(QStringLiteral("<i>")));
}

// Two bills of one plate share its ordinary debt: listed once, under the first.
TEST_F(PaymentDetailFixture, OffsettableRowsOncePerDebt)
{
    const qint64 d = driver(QStringLiteral("علی رضایی"));
    const qint64 a = ar_bill(d, QStringLiteral("1403/05/01"), 10000, 0, false, {{"ar_status", "pending"}});
    const qint64 b = ar_bill(d, QStringLiteral("1403/05/02"), 10000, 0, false, {{"ar_status", "pending"}});
    debt(d, QStringLiteral("1403/04/01"), 2000);
    const QList<QVariantMap> bills = rows_of({a, b, a});
    const QList<QVariantMap> rows = app::ui::pages::after_receipt_page::_offset_detail_rows(*ctx, bills);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("bill_no").toString(), app::ui::pages::after_receipt_page::NO_BILL);
    EXPECT_EQ(rows[0].value("remaining").toLongLong(), 2000);
    EXPECT_TRUE(app::ui::pages::after_receipt_page::_offset_detail_rows(*ctx, {}).isEmpty());
}

// ---------------------------------------------------------------- mini window placement

// The window sits 16 px inside the bottom-right corner of the area given.
TEST(MiniDebtWindowPlace, BottomRightOfTheArea)
{
    using app::ui::pages::mini_debt_window::bottom_right_corner;
    struct Case {
        QRect area;
        QPoint expected;
    };
    const QList<Case> cases{
        {QRect(0, 0, 1920, 1040), QPoint(1919 - 360 - 16, 1039 - 190 - 16)},
        {QRect(1920, 0, 1280, 1024), QPoint(3199 - 360 - 16, 1023 - 190 - 16)},
        {QRect(0, 30, 1366, 738), QPoint(1365 - 360 - 16, 767 - 190 - 16)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bottom_right_corner(c.area, QSize(360, 190)), c.expected);
    // No screen under a point far away: the primary screen.
    EXPECT_EQ(app::ui::pages::mini_debt_window::screen_for(QPoint(-50000, -50000)), QGuiApplication::primaryScreen());
}

}  // namespace

// ---------------------------------------------------------------- the mini window under X11

namespace {

// The child run of this program on a private Xvfb display: the window asks the
// window manager to keep it above (EWMH), sits in the bottom-right corner of
// the screen the X server reports, and is gone with the main window.
TEST(MiniDebtWindowX11Child, AboveAndPlacedAndGoneWithTheMainWindow)
{
    if (qEnvironmentVariableIsEmpty("VELCURIN_X11_CHILD"))
        GTEST_SKIP() << "runs inside MiniDebtWindowX11.StaysAboveUnderXvfb";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    DialogSeam seam;
    testing_support::TestCompany company;
    auto ctx = std::make_shared<app::services::base::Context>(
        company.db, testing_support::TestCompany::session(QStringLiteral("admin")));
    auto main = std::make_unique<app::ui::main_window::MainWindow>(ctx);
    main->resize(1000, 700);
    main->show();
    main->open_mini_debt_window();
    QPointer<QWidget> mini = main->_mini_debt_window;
    ASSERT_TRUE(mini);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mini));
    QTest::qWait(200);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(mini->pos(), app::ui::pages::mini_debt_window::bottom_right_corner(area, mini->size()));

    const QString id = QString::number(mini->winId());
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE")});
    ASSERT_TRUE(xprop.waitForFinished(10000));
    EXPECT_TRUE(QString::fromUtf8(xprop.readAllStandardOutput()).contains(QStringLiteral("_NET_WM_STATE_ABOVE")));

    main.reset();  // logout, restart or a theme change destroys the main window
    QTest::qWait(100);
    EXPECT_FALSE(mini);
    QProcess gone;
    gone.start(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("WM_NAME")});
    ASSERT_TRUE(gone.waitForFinished(10000));
    EXPECT_NE(gone.exitCode(), 0);
}

// Starts Xvfb on a free display and runs the child test there.
TEST(MiniDebtWindowX11, StaysAboveUnderXvfb)
{
    if (!qEnvironmentVariableIsEmpty("VELCURIN_X11_CHILD"))
        GTEST_SKIP();
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
        GTEST_SKIP() << "Xvfb or xprop missing (scripts/install-deps.sh installs them)";
    int display = 0;
    for (int n = 91; n < 200 && display == 0; ++n)
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))
            && !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            display = n;
    ASSERT_NE(display, 0);
    QProcess server;
    server.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(display), QStringLiteral("-screen"), QStringLiteral("0"),
                                          QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(server.waitForStarted(5000));
    for (int i = 0; i < 100 && !QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)); ++i)
        QTest::qWait(50);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
    env.insert(QStringLiteral("VELCURIN_X11_CHILD"), QStringLiteral("1"));
    env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=MiniDebtWindowX11Child.*")});
    const bool ended = child.waitForFinished(120000);
    const QString out = QString::fromUtf8(child.readAll());
    server.terminate();
    server.waitForFinished(5000);
    ASSERT_TRUE(ended) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

// The filter rows wrap instead of overlapping: at the width of a 1366 px
// window, the page beside the sidebar in it, and at 150 % (logical widths of
// a 1440 and a 1366 px screen beside the sidebar), with the advanced filter
// open, no two items share a pixel, none leaves the page or is squeezed, and
// every caption shows its whole text.
TEST_F(DebtsFixture, FilterRowsWrapWithoutOverlapping)
{
    open();
    QTest::mouseClick(page->_adv_panel->toggle, Qt::LeftButton);
    ASSERT_TRUE(page->_adv_panel->body->isVisibleTo(page.get()));
    for (const int width : {1366, 1064, 658, 609}) {
        SCOPED_TRACE(width);
        page->setFixedSize(width, 900);
        QApplication::processEvents();
        QStringList faults = testing_support::overlap_faults(page.get(), testing_support::bar_items(page.get()));
        faults << testing_support::overlap_faults(page->_adv_panel->body,
                                                  testing_support::bar_items(page->_adv_panel->body));
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    }
}

}  // namespace
