// The daily cash page on a real company: no typed input is lost on any road
// between days, a failed read changes nothing, the manual receipt writes all
// or nothing, and closing a day writes its sheet as a PDF file.

#include "app/core/db/schema.h"
#include "app/core/jalali.h"
#include "app/reports/report_pdf.h"
#include "app/services/base/base.h"
#include "app/services/bills/bills.h"
#include "app/services/daily/daily.h"
#include "app/services/debts/debts.h"
#include "app/services/drivers/drivers.h"
#include "app/ui/pages/daily/daily.h"
#include "app/ui/pages/daily/receive_dialog.h"
#include "app/ui/pages/debts/debts.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/money_edit.h"
#include "app/ui/widgets/search_combo.h"
#include "app/ui/widgets/veiled.h"
#include "app/services/portal/share.h"
#include "app/services/portal/site/site.h"
#include "app/ui/jobs.h"
#include "app/ui/theme/theme.h"
#include "support/company.h"
#include "support/display_order.h"
#include "support/ftp_host.h"
#include "support/keys.h"
#include "support/pages.h"
#include "support/return_sweep.h"
#include "support/stop_presser.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

using app::ui::pages::daily::DailyPage;
using app::ui::pages::daily::PostCloseDialog;
using app::ui::pages::daily_receive_dialog::ManualReceiveDialog;
using app::ui::widgets::DialogSeam;
using testing_support::press;
using testing_support::type_text;
namespace daily = app::services::daily;
namespace debts = app::services::debts;
namespace drv = app::services::drivers;
namespace jalali = app::core::jalali;

namespace {

const QString DAY = QStringLiteral("1403/05/10");
const QString NEXT = QStringLiteral("1403/05/11");
const QString LATER = QStringLiteral("1403/05/12");

using testing_support::until;

// Answers the next modal dialog of type D with `act` once it is up.
template <class D>
void on_daily_dialog(std::function<void(D*)> act)
{
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            act(d);
        }
    });
    poll->start();
}

struct DailyFixture : testing::Test {
    testing_support::TestCompany company;
    app::services::base::Context ctx{company.db, testing_support::TestCompany::session(QStringLiteral("admin"))};
    DialogSeam seam;
    qint64 reza = 0;
    std::unique_ptr<DailyPage> page;

    void SetUp() override
    {
        reza = drv::save(ctx, {{"full_name", "رضا کریمی"}, {"plate_two", "12"}, {"plate_letter", "ع"},
                               {"plate_three", "513"}, {"plate_iran", "45"}, {"is_active", true}});
    }
    void TearDown() override
    {
        app::ui::widgets::wait_veiled(10000);
        page.reset();
    }
    void open(const QString& day = DAY)
    {
        page = std::make_unique<DailyPage>(ctx);
        page->setLayoutDirection(Qt::RightToLeft);
        page->resize(1300, 820);
        page->show();
        page->date->setValue(day);  // before any load: nothing shown yet, loads the day
        ASSERT_TRUE(settle());
        page->refresh();
        ASSERT_TRUE(settle());
        ASSERT_EQ(page->shown_day(), day);
        seam.clear();
    }
    bool settle() { return until([&] { return !page->loading(); }); }
    void click(QPushButton* b)
    {
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
    }
    // Types a date into the date box and confirms it with Return.
    void type_date(app::ui::widgets::DateEdit* box, const QString& d)
    {
        box->edit->selectAll();
        press(box->edit, Qt::Key_Backspace);
        type_text(box->edit, d);
        press(box->edit, Qt::Key_Return);
        settle();
    }
    void type_amount(app::ui::widgets::MoneyEdit* box, const QString& digits)
    {
        box->selectAll();
        type_text(box, digits);
    }
    qint64 stored_count(const QString& day)
    {
        return company.db.scalar("SELECT COUNT(*) FROM daily_sheets WHERE date = :d", {{"d", day}}).toLongLong();
    }
};

// ---------------------------------------------------------------- state table

struct Road {
    const char* name;
    bool dirty;           // the cash amount typed and not saved
    const char* path;     // f5, typedf5, confirm, next, today, history, flag, leave
    int answer;           // 0: no answer queued, 1: Yes, 2: No
    int questions;        // unsaved-changes questions asked
    const char* shown;    // "day", "next", "today"
    bool kept;            // the typed amount still on the page
    bool dirty_after;
};

class DailyRoads : public DailyFixture, public testing::WithParamInterface<Road> {};

// No input is lost unasked: every road from a clean or a dirty page, with the
// user's answer, gives the questions, the day shown, the inputs and the flag
// of this table.
TEST_P(DailyRoads, KeepOrAsk)
{
    const Road& road = GetParam();
    daily::save_sheet(ctx, NEXT, {{"commission_source", "manual"}, {"cash_total", 0}}, {});
    open();
    if (road.dirty) {
        type_amount(page->cash_total, "777");
        ASSERT_TRUE(page->dirty);
    }
    if (road.answer)
        seam.answer_next(road.answer == 1 ? QMessageBox::Yes : QMessageBox::No);
    const QString path = QString::fromLatin1(road.path);
    bool left = false;
    if (path == "f5") {
        page->refresh();
    } else if (path == "typedf5") {
        // Another day typed into the date box, not confirmed, then F5.
        page->date->edit->selectAll();
        press(page->date->edit, Qt::Key_Backspace);
        type_text(page->date->edit, NEXT);
        page->refresh();
    } else if (path == "confirm") {
        type_date(page->date, DAY);
    } else if (path == "next") {
        click(page->btn_next);
    } else if (path == "today") {
        click(page->btn_today);
    } else if (path == "history") {
        on_daily_dialog<QDialog>([&](QDialog* d) {
            auto* from = d->findChild<app::ui::widgets::DateEdit*>("history_from");
            from->setValue("1403/01/01");
            auto* table = d->findChild<app::ui::widgets::DataTable*>();
            table->select_id(company.db.scalar("SELECT id FROM daily_sheets WHERE date = :d", {{"d", NEXT}}));
            for (QPushButton* b : d->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("باز کردن روز انتخاب‌شده"))
                    b->click();
        });
        page->show_history();
    } else if (path == "flag") {
        page->_goto_date_flag({{"data", QVariantMap {{"date", NEXT}}}});
    } else if (path == "leave") {
        left = page->can_leave();
    }
    ASSERT_TRUE(settle());
    EXPECT_EQ(seam.boxes().size(), road.questions);
    for (const auto& box : seam.boxes())
        EXPECT_EQ(box.text, DailyPage::UNSAVED);
    const QString shown = QString::fromLatin1(road.shown);
    const QString expected = shown == "next" ? NEXT : shown == "today" ? jalali::today() : DAY;
    EXPECT_EQ(page->shown_day(), expected);
    EXPECT_EQ(page->date->value(), expected);
    EXPECT_EQ(page->cash_total->value(), road.kept ? 777 : 0);
    EXPECT_EQ(page->dirty, road.dirty_after);
    if (path == "leave") {
        EXPECT_EQ(left, !road.dirty || road.answer == 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DailyRoads,
    testing::Values(Road {"CleanF5", false, "f5", 0, 0, "day", false, false},
                    Road {"DirtyF5", true, "f5", 0, 0, "day", true, true},
                    Road {"CleanTypedF5", false, "typedf5", 0, 0, "day", false, false},
                    Road {"DirtyTypedF5", true, "typedf5", 0, 0, "day", true, true},
                    Road {"CleanConfirm", false, "confirm", 0, 0, "day", false, false},
                    Road {"DirtyConfirm", true, "confirm", 0, 0, "day", true, true},
                    Road {"CleanNext", false, "next", 0, 0, "next", false, false},
                    Road {"DirtyNextYes", true, "next", 1, 1, "next", false, false},
                    Road {"DirtyNextNo", true, "next", 2, 1, "day", true, true},
                    Road {"CleanToday", false, "today", 0, 0, "today", false, false},
                    Road {"DirtyTodayYes", true, "today", 1, 1, "today", false, false},
                    Road {"DirtyTodayNo", true, "today", 2, 1, "day", true, true},
                    Road {"CleanHistory", false, "history", 0, 0, "next", false, false},
                    Road {"DirtyHistoryYes", true, "history", 1, 1, "next", false, false},
                    Road {"DirtyHistoryNo", true, "history", 2, 1, "day", true, true},
                    Road {"CleanFlag", false, "flag", 0, 0, "next", false, false},
                    Road {"DirtyFlagYes", true, "flag", 1, 1, "next", false, false},
                    Road {"DirtyFlagNo", true, "flag", 2, 1, "day", true, true},
                    Road {"CleanLeave", false, "leave", 0, 0, "day", false, false},
                    Road {"DirtyLeaveYes", true, "leave", 1, 1, "day", true, true},
                    Road {"DirtyLeaveNo", true, "leave", 2, 1, "day", true, true}),
    [](const testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });

// A date typed over unsaved input asks once; No puts the date box back.
TEST_F(DailyFixture, TypedDateAsksOnce)
{
    open();
    type_amount(page->cash_total, "5");
    seam.answer_next(QMessageBox::No);
    type_date(page->date, NEXT);
    EXPECT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(page->date->value(), DAY);
    EXPECT_EQ(page->cash_total->value(), 5);
}

// ---------------------------------------------------------------- failed loads

// A read that fails on a table renamed by another connection: one error, the
// date box back on the day shown, and Save stores the day shown, never the
// date that failed.
TEST_F(DailyFixture, FailedLoadChangesNothing)
{
    open();
    type_amount(page->cash_total, "4500");
    company.db.write([](app::core::db::Connection& c) { c.execute("ALTER TABLE daily_sheets RENAME TO daily_sheets_away"); });
    seam.answer_next(QMessageBox::Yes);  // go on without saving
    click(page->btn_next);
    const int errors = int(std::count_if(seam.boxes().cbegin(), seam.boxes().cend(),
                                         [](const auto& b) { return b.icon == QMessageBox::Warning; }));
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(page->date->value(), DAY);
    EXPECT_EQ(page->shown_day(), DAY);
    EXPECT_EQ(page->cash_total->value(), 4500);
    EXPECT_TRUE(page->dirty);
    company.db.write([](app::core::db::Connection& c) { c.execute("ALTER TABLE daily_sheets_away RENAME TO daily_sheets"); });
    click(page->btn_save);
    EXPECT_EQ(stored_count(DAY), 1);
    EXPECT_EQ(stored_count(NEXT), 0);
    EXPECT_EQ(company.db.scalar("SELECT cash_total FROM daily_sheets WHERE date = :d", {{"d", DAY}}).toLongLong(), 4500);
}

// The banner's read fails for a day with bills: one error; the page still
// follows the next date and marks edits.
TEST_F(DailyFixture, BannerFailureLeavesThePageWorking)
{
    company.db.write([&](app::core::db::Connection& c) {
        app::core::db::table("bills").insert(c, {{"date", NEXT}, {"driver_id", reza}, {"commission_amount", 1000},
                                                 {"freight_amount", 10000}});
    });
    open();
    company.db.write([](app::core::db::Connection& c) { c.execute("ALTER TABLE bill_days RENAME TO bill_days_away"); });
    type_date(page->date, NEXT);
    EXPECT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(page->shown_day(), DAY);
    EXPECT_EQ(page->date->value(), DAY);
    type_date(page->date, LATER);
    EXPECT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(page->shown_day(), LATER);
    EXPECT_FALSE(page->dirty);
    type_text(page->notes, "x");
    EXPECT_TRUE(page->dirty);
}

// ---------------------------------------------------------------- typing a day

// A typed day with a manual debtor row balances, saves and comes back as stored;
// the close button follows the variance as the row is added and typed.
TEST_F(DailyFixture, TypedDayBalancesAndSaves)
{
    open();
    QTest::mouseClick(page->from_bills, Qt::LeftButton);  // untick: the commission is typed
    ASSERT_FALSE(page->from_bills->isChecked());
    type_amount(page->commission, "100000");
    type_amount(page->cash_total, "60000");
    EXPECT_FALSE(page->btn_close->isEnabled());
    click(page->btn_add_row);
    ASSERT_EQ(page->debt_table->rowCount(), 1);
    auto* choice = qobject_cast<app::ui::widgets::SearchCombo*>(page->debt_table->cellWidget(0, 0));
    ASSERT_TRUE(choice);
    press(choice, Qt::Key_Down);
    EXPECT_EQ(choice->current_data().toLongLong(), reza);
    type_amount(qobject_cast<app::ui::widgets::MoneyEdit*>(page->debt_table->cellWidget(0, 2)), "40000");
    EXPECT_TRUE(page->btn_close->isEnabled());
    EXPECT_TRUE(page->dirty);
    click(page->btn_save);
    EXPECT_FALSE(page->dirty);
    EXPECT_EQ(page->status_chip->text(), QStringLiteral("ثبت‌شده"));
    const QVariantMap stored = daily::get_sheet(ctx, DAY);
    EXPECT_EQ(stored["new_debts_total"].toLongLong(), 40000);
    EXPECT_EQ(stored["variance"].toLongLong(), 0);
    ASSERT_EQ(page->debt_table->rowCount(), 1);
    EXPECT_FALSE(page->debt_rows()[0]["id"].isNull());
}

// Ctrl+S from a field of the sheet saves it, as the save button does; a viewer's
// Ctrl+S writes nothing.
TEST_F(DailyFixture, CtrlSSavesTheSheet)
{
    open();
    page->activateWindow();
    QApplication::setActiveWindow(page.get());
    QApplication::processEvents();
    page->cash_total->setFocus();
    type_amount(page->cash_total, "60000");
    ASSERT_TRUE(page->dirty);
    press(page->cash_total, Qt::Key_S, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(seam.boxes().isEmpty());
    EXPECT_FALSE(page->dirty);
    EXPECT_EQ(stored_count(DAY), 1);
    EXPECT_EQ(daily::get_sheet(ctx, DAY)["cash_total"].toLongLong(), 60000);
    EXPECT_EQ(page->status_chip->text(), QStringLiteral("ثبت‌شده"));

    app::services::base::Context viewer{company.db,
                                        testing_support::TestCompany::session(QStringLiteral("custom"), 8, "v",
                                                                              QSet<QString> {"daily.view"})};
    DailyPage seen(viewer);
    seen.resize(1300, 820);
    seen.show();
    seen.date->setValue(NEXT);
    ASSERT_TRUE(until([&] { return !seen.loading(); }));
    seen.activateWindow();
    QApplication::setActiveWindow(&seen);
    QApplication::processEvents();
    seen.cash_total->setFocus();
    press(seen.cash_total, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(until([&] { return !seen.loading(); }));
    EXPECT_TRUE(seam.boxes().isEmpty());
    EXPECT_EQ(stored_count(NEXT), 0);
}

// Manual rows share one list of drivers, however many rows there are.
TEST_F(DailyFixture, ManualRowsShareOneDriverList)
{
    open();
    click(page->btn_add_row);
    click(page->btn_add_row);
    auto* a = qobject_cast<QComboBox*>(page->debt_table->cellWidget(0, 0));
    auto* b = qobject_cast<QComboBox*>(page->debt_table->cellWidget(1, 0));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->model(), b->model());
    EXPECT_EQ(a->count(), 1);
}

// ---------------------------------------------------------------- manual receipt

// A new debt dated after the receipt is refused and leaves no debt, pressed
// twice; a day closed meanwhile refuses and writes nothing.
TEST_F(DailyFixture, ManualReceiptWritesAllOrNothing)
{
    open();
    ManualReceiveDialog dlg(page.get(), ctx, DAY);
    dlg.show();
    press(dlg.driver, Qt::Key_Down);
    ASSERT_EQ(dlg.driver_id().toLongLong(), reza);
    ASSERT_TRUE(dlg.mode_new->isChecked());
    type_date(dlg.new_date, NEXT);
    type_amount(dlg.new_amount, "90000");
    EXPECT_EQ(dlg.amount->value(), 90000);
    QPushButton* ok = nullptr;
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("ثبت دریافت"))
            ok = b;
    ASSERT_TRUE(ok);
    QTest::mouseClick(ok, Qt::LeftButton);
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_EQ(seam.boxes().size(), 2);
    EXPECT_EQ(seam.boxes()[1].text, QStringLiteral("تاریخ دریافت نمی‌تواند قبل از تاریخ بدهی باشد."));
    EXPECT_EQ(company.db.scalar("SELECT COUNT(*) FROM debts").toLongLong(), 0);
    EXPECT_EQ(dlg.result(), 0);

    // The keyboard back on the date, off «ثبت دریافت» that was just clicked.
    dlg.new_date->edit->setFocus(Qt::OtherFocusReason);
    type_date(dlg.new_date, "1403/04/01");
    daily::save_sheet(ctx, DAY, {{"commission_source", "manual"}}, {});
    daily::set_status(ctx, DAY, true);
    const qint64 audits = company.audit_count();
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_EQ(seam.boxes().size(), 3);
    EXPECT_TRUE(seam.boxes()[2].text.startsWith(QStringLiteral("صندوق روز ") + DAY));
    EXPECT_EQ(company.db.scalar("SELECT COUNT(*) FROM debts").toLongLong(), 0);
    EXPECT_EQ(company.db.scalar("SELECT COUNT(*) FROM debt_payments").toLongLong(), 0);
    EXPECT_EQ(company.audit_count(), audits);

    daily::set_status(ctx, DAY, false);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    EXPECT_EQ(company.db.scalar("SELECT COUNT(*) FROM debts").toLongLong(), 1);
    EXPECT_EQ(company.db.scalar("SELECT notes FROM debt_payments").toString(), QStringLiteral("دریافت دستی در صندوق روزانه"));
}

// Return in a plain box of the receipt dialog, opened as the page opens it,
// moves on: it presses no button, and the dialog keeps what was typed.
// Return in each box of the two windows the page builds and runs at once (the
// final registration's tasks and the registered days): no button pressed, no
// box brought up, the window kept.
TEST_F(DailyFixture, ReturnInTheCloseTasksAndTheRegisteredDaysPressesNothing)
{
    open();
    const QList<std::pair<const char*, std::function<void()>>> windows{
        {"final registration tasks", [this] { page->close_options(); }},
        {"registered days", [this] { page->show_history(); }},
    };
    for (const auto& [name, run] : windows) {
        SCOPED_TRACE(name);
        const testing_support::ModalSweep found =
            testing_support::sweep_modal(run, [this] { return int(seam.boxes().size()); });
        EXPECT_GT(found.boxes, 0);
        EXPECT_TRUE(found.faults.isEmpty()) << found.faults.join(u'\n').toStdString();
    }
}

TEST_F(DailyFixture, ReturnInTheReceiptDialogKeepsItOpenWithWhatWasTyped)
{
    open();
    struct Seen {
        bool open = false;
        qint64 amount = 0;
        QString notes;
    };
    auto seen = std::make_shared<Seen>();
    on_daily_dialog<ManualReceiveDialog>([seen](ManualReceiveDialog* d) {
        QTest::mouseClick(d->amount, Qt::LeftButton);
        testing_support::type_here(QStringLiteral("5000"));
        testing_support::press_here(Qt::Key_Return);
        QTest::mouseClick(d->notes, Qt::LeftButton);
        testing_support::type_here(QStringLiteral("نقد"));
        testing_support::press_here(Qt::Key_Return);
        seen->open = d->isVisible();
        seen->amount = d->amount->value();
        seen->notes = d->notes->text();
        if (d->isVisible())
            d->reject();
    });
    click(page->btn_manual_receive);
    EXPECT_TRUE(seen->open) << "Return closed the receipt dialog";
    EXPECT_EQ(seen->amount, 5000);
    EXPECT_EQ(seen->notes, QStringLiteral("نقد"));
    EXPECT_TRUE(seam.boxes().isEmpty());
    EXPECT_EQ(company.db.scalar("SELECT COUNT(*) FROM debt_payments").toLongLong(), 0);
}

// The receipt dialog filled by typing and Return alone, from the driver box
// to two Returns past the last box (the note): each Return goes to the next
// box, the last one keeps the keyboard, no button is pressed, and every typed
// value stays. The buttons show no mark of the keyboard, so a Return that
// stepped onto «انصراف» would cancel, unseen, with the next.
TEST_F(DailyFixture, ReturnWalksTheReceiptDialogAndStaysInTheNote)
{
    open();
    struct Seen {
        QStringList walked;
        QStringList pressed;
        bool open = false;
        bool in_the_note = false;
        qint64 driver = 0;
        QString debt_date;
        qint64 total = 0;
        QString dest;
        QString desc;
        qint64 amount = 0;
        QString notes;
    };
    auto seen = std::make_shared<Seen>();
    on_daily_dialog<ManualReceiveDialog>([seen](ManualReceiveDialog* d) {
        for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
            QObject::connect(b, &QAbstractButton::clicked, d, [seen, text = b->text()] { seen->pressed << text; });
        // What a clerk types in each box the keyboard reaches.
        const QList<std::pair<QWidget*, QString>> typed{
            {d->driver, QStringLiteral("رضا")},
            {d->new_date->edit, QStringLiteral("1403/04/01")},
            {d->new_amount, QStringLiteral("90000")},
            {d->new_dest, QStringLiteral("تبریز")},
            {d->new_desc, QStringLiteral("کمیسیون تیر")},
            {d->notes, QStringLiteral("نقد")},
        };
        QTest::mouseClick(d->driver->lineEdit(), Qt::LeftButton);
        QSet<QWidget*> filled;
        int past_the_note = 0;
        for (int i = 0; i < 20 && past_the_note < 3 && d->isVisible(); ++i) {
            QWidget* at = QApplication::focusWidget();
            seen->walked << (at ? testing_support::box_name(at) : QStringLiteral("nowhere"));
            for (const auto& [box, text] : typed)
                if (at && (box == at || box->isAncestorOf(at)) && !filled.contains(box)) {
                    filled.insert(box);
                    if (auto* line = qobject_cast<QLineEdit*>(at))
                        line->selectAll();
                    testing_support::type_here(text);
                }
            if (at == d->notes)
                ++past_the_note;
            testing_support::press_here(Qt::Key_Return);
            QApplication::processEvents();
        }
        seen->open = d->isVisible();
        seen->in_the_note = QApplication::focusWidget() == d->notes;
        seen->driver = d->driver_id().toLongLong();
        seen->debt_date = d->new_date->value();
        seen->total = d->new_amount->value();
        seen->dest = d->new_dest->text();
        seen->desc = d->new_desc->text();
        seen->amount = d->amount->value();
        seen->notes = d->notes->text();
        if (d->isVisible())
            d->reject();
    });
    click(page->btn_manual_receive);
    const std::string walked = seen->walked.join(QStringLiteral(" → ")).toStdString();
    EXPECT_TRUE(seen->open) << "Return closed the receipt dialog: " << walked;
    EXPECT_TRUE(seen->pressed.isEmpty()) << "Return pressed " << seen->pressed.join(QStringLiteral(", ")).toStdString()
                                         << ": " << walked;
    EXPECT_TRUE(seen->in_the_note) << "the keyboard left the last box: " << walked;
    EXPECT_EQ(seen->driver, reza) << walked;
    EXPECT_EQ(seen->debt_date, QStringLiteral("1403/04/01")) << walked;
    EXPECT_EQ(seen->total, 90000) << walked;
    EXPECT_EQ(seen->dest, QStringLiteral("تبریز")) << walked;
    EXPECT_EQ(seen->desc, QStringLiteral("کمیسیون تیر")) << walked;
    EXPECT_EQ(seen->amount, 90000) << walked;
    EXPECT_EQ(seen->notes, QStringLiteral("نقد")) << walked;
    EXPECT_TRUE(seam.boxes().isEmpty());
    EXPECT_EQ(company.db.scalar("SELECT COUNT(*) FROM debts").toLongLong(), 0);
    EXPECT_EQ(company.db.scalar("SELECT COUNT(*) FROM debt_payments").toLongLong(), 0);
}

// A name typed in the driver box, its list closed with Escape: Return takes
// the only driver that matches.
TEST_F(DailyFixture, ReturnInTheReceiptDialogsDriverBoxTakesTheOnlyMatch)
{
    const qint64 majid = drv::save(ctx, {{"full_name", "مجید رحیمی"}, {"plate_two", "34"}, {"plate_letter", "ب"},
                                         {"plate_three", "271"}, {"plate_iran", "11"}, {"is_active", true}});
    open();
    ManualReceiveDialog dlg(page.get(), ctx, DAY, page->_driver_items);
    dlg.show();
    dlg.activateWindow();
    QApplication::setActiveWindow(&dlg);
    QTest::mouseClick(dlg.driver->lineEdit(), Qt::LeftButton);
    testing_support::type_here(QStringLiteral("مجید"));
    testing_support::press_here(Qt::Key_Escape);
    testing_support::press_here(Qt::Key_Return);
    EXPECT_EQ(dlg.driver_id().toLongLong(), majid);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(seam.boxes().isEmpty());
}

// A driver with open debts: the oldest is chosen and its remaining proposed.
TEST_F(DailyFixture, ManualReceiptOnAnOpenDebt)
{
    const qint64 newer = debts::save(ctx, {{"date", "1403/04/20"}, {"driver_id", reza}, {"debit", 300}});
    const qint64 older = debts::save(ctx, {{"date", "1403/04/02"}, {"driver_id", reza}, {"debit", 500}});
    Q_UNUSED(newer);
    open();
    ManualReceiveDialog dlg(page.get(), ctx, DAY, page->_driver_items);
    dlg.show();
    press(dlg.driver, Qt::Key_Down);
    ASSERT_TRUE(dlg.mode_existing->isChecked());
    EXPECT_EQ(dlg.debt_table->current()->value("id").toLongLong(), older);
    EXPECT_EQ(dlg.amount->value(), 500);
    EXPECT_FALSE(dlg.new_amount->isEnabled());
    type_amount(dlg.amount, "200");
    EXPECT_TRUE(dlg._do_save());
    EXPECT_EQ(debts::get(ctx, older)->value("remaining").toLongLong(), 300);
}

// A double-click on a receipt of the day records another receipt of the
// same debt on the page's day (the date locked), and the reload keeps what
// the user typed into the sheet.
TEST_F(DailyFixture, ReceiptRowTakesAnotherReceiptOnTheDay)
{
    const qint64 id = debts::save(ctx, {{"date", "1403/04/02"}, {"driver_id", reza}, {"debit", 1000}});
    debts::add_payment(ctx, id, DAY, 300);
    open();
    type_amount(page->card_total, "7000");
    ASSERT_TRUE(page->dirty);
    ASSERT_EQ(page->due_table->rows().size(), 1);

    bool seen = false;
    on_daily_dialog<app::ui::pages::debts::PaymentDialog>([&](app::ui::pages::debts::PaymentDialog* d) {
        seen = true;
        EXPECT_TRUE(d->date->edit->isReadOnly());
        EXPECT_EQ(d->date->text(), DAY);
        EXPECT_EQ(d->amount->value(), 700);
        QTest::mouseClick(d->btn_ok, Qt::LeftButton);
    });
    const QRect cell = page->due_table->visualRect(page->due_table->model()->index(0, 1));
    QTest::mouseClick(page->due_table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(page->due_table->viewport(), Qt::LeftButton, {}, cell.center());
    settle();
    EXPECT_TRUE(seen);
    const auto receipts = debts::payments(ctx, id);
    ASSERT_EQ(receipts.size(), 2);
    EXPECT_EQ(receipts[1].value("date").toString(), DAY);
    EXPECT_EQ(debts::get(ctx, id)->value("remaining").toLongLong(), 0);
    EXPECT_EQ(page->due_table->rows().size(), 2);
    EXPECT_EQ(page->card_total->value(), 7000);
    EXPECT_TRUE(page->dirty);
}

// ---------------------------------------------------------------- closing

struct CloseRun {
    QString note;
    bool send_enabled = true;
    QString status;
};

// Closes the day shown with its confirmation answered Yes, and reads the post-close dialog.
CloseRun close_day(DailyFixture& f)
{
    CloseRun run;
    bool finished = false;
    // The page outlives this call and may close again: the connection ends with it.
    QObject scope;
    QObject::connect(f.page.get(), &DailyPage::close_finished, &scope, [&] { finished = true; });
    f.seam.answer_next(QMessageBox::Yes);
    on_daily_dialog<PostCloseDialog>([&](PostCloseDialog* d) {
        for (QLabel* l : d->findChildren<QLabel*>())
            if (l->objectName() == QStringLiteral("CardHint") && l != d->status)
                run.note = app::ui::widgets::strip_isolates(l->text());
        run.send_enabled = d->btn_send->isEnabled();
        run.status = d->status->text();
        d->accept();
    });
    QTest::mouseClick(f.page->btn_close, Qt::LeftButton);
    until([&] { return finished; }, 60000);
    return run;
}

// Closing with a folder writes one A4 page named by the day, with the title
// and the long date; the post-close dialog offers no send while no web host is
// set, and says why. A failed re-close keeps the earlier file.
TEST_F(DailyFixture, ClosingWritesTheSheetPdf)
{
    if (!report_pdf::have_poppler())
        GTEST_SKIP() << "poppler-utils missing";
    QTemporaryDir dir;
    const QString folder = dir.filePath("صندوق‌ها");
    daily::set_pdf_dir(ctx, folder);
    open();
    const CloseRun run = close_day(*this);
    EXPECT_EQ(run.note, QStringLiteral("برگه صندوق ذخیره شد."));
    EXPECT_FALSE(run.send_enabled);
    EXPECT_TRUE(run.status.startsWith(QStringLiteral("اتصال هاست تنظیم نشده است."))) << run.status.toStdString();
    EXPECT_EQ(page->status_chip->text(), QStringLiteral("بسته‌شده"));
    qputenv("LANG", "C.UTF-8");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList {QStringLiteral("صندوق 1403-05-10.pdf")});
    const QString path = QDir(folder).filePath(QStringLiteral("صندوق 1403-05-10.pdf"));
    EXPECT_EQ(report_pdf::pages(path), 1);
    EXPECT_TRUE(report_pdf::info(path, "Page size").contains("(A4)")) << report_pdf::info(path, "Page size").toStdString();
    // pdftotext wraps runs in embedding marks and moves blanks around them:
    // compare without format characters and blanks.
    auto bare = [](QString t) {
        t = t.normalized(QString::NormalizationForm_KC);
        t.removeIf([](QChar c) { return c.category() == QChar::Other_Format || c.isSpace(); });
        return t;
    };
    const QString text = bare(report_pdf::text(path));
    EXPECT_TRUE(text.contains(bare(QStringLiteral("صندوق روزانه"))));
    EXPECT_TRUE(text.contains(bare(jalali::long_date(DAY)))) << text.toStdString();
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray first = written.readAll();
    written.close();

    // Reopen, make the report fail (it reads the company's letterhead), close
    // again: the day closes, the dialog warns, the earlier PDF stays as it was.
    seam.answer_next(QMessageBox::Yes);
    click(page->btn_close);
    ASSERT_EQ(page->status_chip->text(), QStringLiteral("ثبت‌شده"));
    company.db.write([](app::core::db::Connection& c) { c.execute("ALTER TABLE company RENAME TO company_away"); });
    const CloseRun again_run = close_day(*this);
    company.db.write([](app::core::db::Connection& c) { c.execute("ALTER TABLE company_away RENAME TO company"); });
    EXPECT_EQ(again_run.note, QStringLiteral("⚠ ذخیره PDF انجام نشد (پوشه را بررسی کنید)."));
    EXPECT_EQ(page->status_chip->text(), QStringLiteral("بسته‌شده"));
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), first);
}

// A plain file where the folder must be: the day is closed, the dialog warns.
TEST_F(DailyFixture, ClosingWithAFileForTheFolder)
{
    QTemporaryDir dir;
    const QString blocker = dir.filePath("blocked");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    daily::set_pdf_dir(ctx, blocker + "/days");
    open();
    const CloseRun run = close_day(*this);
    EXPECT_EQ(run.note, QStringLiteral("⚠ ذخیره PDF انجام نشد (پوشه را بررسی کنید)."));
    EXPECT_EQ(company.db.scalar("SELECT status FROM daily_sheets WHERE date = :d", {{"d", DAY}}).toString(), "closed");
}

// A viewer sees the folder setting read-only; the service refuses a change
// without an audit row.
TEST_F(DailyFixture, ViewerCannotChangeTheFolder)
{
    open();
    app::services::base::Context viewer{company.db,
                                        testing_support::TestCompany::session(QStringLiteral("custom"), 8, "v",
                                                                              QSet<QString> {"daily.view"})};
    DailyPage seen(viewer);
    bool checked = false;
    on_daily_dialog<QDialog>([&](QDialog* d) {
        auto* folder = d->findChild<QLineEdit*>("pdf_folder");
        checked = folder && folder->isReadOnly() && !d->findChild<QCheckBox*>("pdf_on")->isEnabled();
        d->reject();
    });
    seen.close_options();
    EXPECT_TRUE(checked);
    const qint64 audits = company.audit_count();
    EXPECT_THROW(daily::set_pdf_dir(viewer, "/tmp/elsewhere"), app::services::base::ServiceError);
    EXPECT_EQ(company.audit_count(), audits);
}

}  // namespace

// ---------------------------------------------------------------- post-close send

// The send publishes the report site to a web host on 127.0.0.1 and says how
// it went.
namespace {

class PostCloseSendTest : public ::testing::Test {
protected:
    testing_support::TestCompany company;
    app::services::base::Context ctx{company.db, testing_support::TestCompany::session(QStringLiteral("admin"))};

    void host_settings(const app::core::webhost::WebHost& cfg)
    {
        const QList<QPair<const char*, QString>> values{
            {"host_server", cfg.host},        {"host_user", cfg.user},
            {"host_password", cfg.password},  {"host_path", cfg.base_path},
            {"host_url", cfg.public_url},     {"host_port", QString::number(cfg.port)},
            {"host_tls", QStringLiteral("1")}, {"host_enabled", QStringLiteral("1")}};
        for (const auto& [key, value] : values)
            company.db.set_setting(QLatin1String(key), value);
    }
    // Publishing to `host` for one customer account.
    void publishing_to(const testing_support::FtpHost& host)
    {
        host_settings(host.settings());
        app::services::portal_site::save_account(ctx, QStringLiteral("cust0"), QStringLiteral("alpha-pass-01"),
                                                 app::services::portal_site::KIND_CUSTOMER, QStringLiteral("0012345678"));
    }
};

TEST_F(PostCloseSendTest, SendPublishesAndDisablesTheButton)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    publishing_to(host);
    app::ui::pages::daily::PostCloseDialog dialog(nullptr, ctx, QStringLiteral("1403/05/10"));
    ASSERT_TRUE(dialog.btn_send->isEnabled());
    QTest::mouseClick(dialog.btn_send, Qt::LeftButton);
    EXPECT_TRUE(dialog.status->text().contains(QStringLiteral("✓ انجام شد — صفحه با 1 حساب")))
        << dialog.status->text().toStdString();
    EXPECT_FALSE(dialog.btn_send->isEnabled());
    EXPECT_TRUE(host.read(QStringLiteral("index.html")).contains("vc-build-"));
}

// A send with no account left is the one that takes down the reports of the
// accounts no longer served: the line says so as the customers tab does, never
// that a page of 0 accounts was put up; a clean-up that cannot delete says the
// report is still there and opens with the old login.
TEST_F(PostCloseSendTest, SendThatTakesReportsDownSaysSo)
{
    namespace site = app::services::portal_site;
    struct Case {
        const char* name;
        QJsonObject faults;
        QString taken;  // the line's second sentence
        bool gone;      // the removed account's package left the host
    };
    const QList<Case> cases{
        {"taken down", {},
         QStringLiteral("گزارش حساب‌هایی که دیگر منتشر نمی‌شوند از روی هاست برداشته شد و با نام کاربری و رمز قبلی باز "
                        "نمی‌شود."),
         true},
        {"left by the clean-up",
         {{QStringLiteral("refuse"), QJsonObject{{QStringLiteral("DELE"), QJsonArray{QStringLiteral("*")}}}},
          {QStringLiteral("refuse_code"), 450}},
         app::services::share::REMOVED_ON_HOST_TEXT.arg(1)
             + QStringLiteral(" پاک کردن فایل‌های جامانده تمام نشد؛ یک بار دیگر «ارسال به هاست» را بزنید."),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::FtpHost host;
        ASSERT_TRUE(host.running());
        publishing_to(host);
        ASSERT_TRUE(app::services::share::publish_now(ctx).value(QStringLiteral("ok")).toBool());
        const QString package = QStringLiteral("d/%1.json").arg(site::account_key(site::doc_salt(ctx), QStringLiteral("cust0")));
        ASSERT_TRUE(host.exists(package));
        site::delete_account(ctx, QStringLiteral("cust0"));
        QThread::msleep(1100);  // the page's build marker counts whole seconds
        host.set_faults(c.faults);
        PostCloseDialog dialog(nullptr, ctx, QStringLiteral("1403/05/10"));
        ASSERT_TRUE(dialog.btn_send->isEnabled());
        QTest::mouseClick(dialog.btn_send, Qt::LeftButton);
        host.set_faults({});
        const QString line = QTextDocumentFragment::fromHtml(dialog.status->text()).toPlainText();
        EXPECT_EQ(line, QStringLiteral("✓ انجام شد — صفحه بدون هیچ حسابی روی هاست به‌روز شد.\n") + c.taken);
        EXPECT_EQ(!host.exists(package), c.gone);
    }
}

// A public address that serves nothing: the failure is shown and the button
// stays for another try.
TEST_F(PostCloseSendTest, FailedSendKeepsTheButton)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    host.set_faults({{QStringLiteral("web"), QStringLiteral("404")}});
    publishing_to(host);
    app::ui::pages::daily::PostCloseDialog dialog(nullptr, ctx, QStringLiteral("1403/05/10"));
    QTest::mouseClick(dialog.btn_send, Qt::LeftButton);
    EXPECT_TRUE(dialog.status->text().contains(QStringLiteral("ارسال کامل نشد: ")));
    EXPECT_TRUE(dialog.status->text().contains(QStringLiteral("404")));
    EXPECT_TRUE(dialog.btn_send->isEnabled());
}

// The host's refusal in the red line reads as the host wrote it.
TEST_F(PostCloseSendTest, TheHostsReplyReadsAsItCame)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    host.set_faults({{QStringLiteral("refuse"), QJsonObject{{QStringLiteral("STOR"), QJsonArray{QStringLiteral("*")}}}}});
    publishing_to(host);
    app::ui::pages::daily::PostCloseDialog dialog(nullptr, ctx, QStringLiteral("1403/05/10"));
    QTest::mouseClick(dialog.btn_send, Qt::LeftButton);
    ASSERT_TRUE(dialog.status->text().contains(QStringLiteral("ارسال کامل نشد: "))) << dialog.status->text().toStdString();
    EXPECT_TRUE(testing_support::reply_reads_as_it_came(dialog.status->text(), dialog.status->font(), {},
                                                        QStringLiteral("550 Refused by the test host.")))
        << dialog.status->text().toStdString();
    EXPECT_TRUE(dialog.btn_send->isEnabled());
}

// «توقف» in the send's progress window after a send that went well. A stop
// that leaves a whole page on the host (the old one, during the upload; the
// new one, while it is read back) is no failure: no box, the stop's sentence
// alone in the status line and not in the danger colour, the button kept for
// another send.
// A stop that leaves a file of the site missing is a failure like any other.
TEST_F(PostCloseSendTest, StoppedSendIsNoFailure)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    publishing_to(host);
    ASSERT_TRUE(app::services::share::publish_now(ctx).value(QStringLiteral("ok")).toBool());
    struct Case {
        const char* name;
        QJsonObject faults;
        std::function<bool(testing_support::FtpHost&)> ready;  // «توقف» is pressed once it holds
        QString line;  // the status line's whole text; for a failure, its beginning
        bool failure;
    };
    const QString missing = app::core::webhost::STOPPED_INCOMPLETE_TEXT.section(QStringLiteral("%1"), 0, 0);
    const QList<Case> cases{
        {"during the upload", {{QStringLiteral("silent"), QJsonArray{QStringLiteral("STOR")}}},
         [](testing_support::FtpHost& h) { return !h.commands_of(QStringLiteral("STOR")).isEmpty(); },
         app::core::webhost::STOPPED_TEXT, false},
        {"while the page is read back", {{QStringLiteral("web_delay"), 2}},
         [](testing_support::FtpHost& h) { return !h.web_requests().isEmpty(); },
         app::services::share::CHECK_STOPPED_TEXT, false},
        // The page moved aside on a host that will not rename onto a name,
        // which from the stop on refuses every rename, so it cannot go back.
        {"with the page missing",
         {{QStringLiteral("refuse_rename_existing"), true},
          {QStringLiteral("hold"), QJsonObject{{QStringLiteral("match"), QStringLiteral("RNTO /.vc-old-")},
                                               {QStringLiteral("done"), true}}}},
         [](testing_support::FtpHost& h) {
             if (h.held().isEmpty())
                 return false;
             h.set_faults({{QStringLiteral("refuse"), QJsonObject{{QStringLiteral("RNTO"), QJsonArray{QStringLiteral("*")}}}}});
             return true;
         },
         QStringLiteral("ارسال کامل نشد: ") + missing, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QThread::msleep(1100);  // the page's build marker counts whole seconds
        host.set_faults(c.faults);
        host.clear_commands();
        DialogSeam seam;
        PostCloseDialog dialog(nullptr, ctx, QStringLiteral("1403/05/10"));
        dialog.show();
        testing_support::StopPresser stopper(false, [&] { return c.ready(host); });
        QTest::mouseClick(dialog.btn_send, Qt::LeftButton);
        ASSERT_TRUE(stopper.pressed());
        EXPECT_TRUE(until([] { return !app::ui::jobs::busy(); }, 6000));
        host.set_faults({});
        EXPECT_TRUE(seam.boxes().isEmpty()) << seam.boxes().value(0).text.toStdString();
        const QString html = dialog.status->text();
        const QString line = QTextDocumentFragment::fromHtml(html).toPlainText();
        EXPECT_TRUE(c.failure ? line.startsWith(c.line) : line == c.line) << html.toStdString();
        EXPECT_EQ(html.contains(app::ui::theme::C()[u"danger"]), c.failure) << html.toStdString();
        EXPECT_TRUE(dialog.btn_send->isEnabled());
        // Another send puts a whole page on the host.
        QThread::msleep(1100);
        QTest::mouseClick(dialog.btn_send, Qt::LeftButton);
        EXPECT_TRUE(host.read(QStringLiteral("index.html")).contains("vc-build-")) << dialog.status->text().toStdString();
    }
}

}  // namespace
