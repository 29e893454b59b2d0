// The freight payment page against a real company file: the pay dialog's
// figures against what the payment records (offsetting on and off), a bill
// paid meanwhile, unpaying with a refusal in the middle, ticks across reloads,
// group and budget ticking, a viewer's basis switch and dismissal, typed
// customer text, the account copy and the Excel payout list.

#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/reports/catalog/catalog.h"
#include "app/services/after_receipt/after_receipt.h"
#include "app/services/plate_banks.h"
#include "app/ui/preview.h"
#include "app/ui/pages/after_receipt/after_receipt_page.h"
#include "app/ui/pages/sms_pages/send_dialog.h"
#include "app/ui/smart_flags/smart_flags.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/money_edit.h"
#include "app/ui/widgets/veiled.h"
#include "app/ui/jobs.h"
#include "app/services/after_receipt/fixture.h"
#include "support/keys.h"
#include "support/layout_checks.h"
#include "support/pages.h"
#include "support/return_sweep.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The list's column of `key`, wherever the list places it.
int column_of(const app::ui::widgets::DataTable* table, const char* key)
{
    for (int c = 0; c < table->columns.size(); ++c)
        if (table->columns[c].key == QLatin1String(key))
            return c;
    return -1;
}

using app::ui::pages::after_receipt_page::AfterReceiptPage;
using app::ui::pages::after_receipt_page::PayDialog;
using app::ui::widgets::DialogSeam;
using testing_support::until;
namespace ar = app::services::after_receipt;

// Answers the next modal dialog of type D with `act` once it is up.
template <class D>
void on_dialog(std::function<void(D*)> act)
{
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            act(d);
            // A dialog the answer left open fails the test instead of hanging it.
            QTimer::singleShot(3000, d, [d] {
                if (d->isVisible())
                    d->reject();
            });
        }
    });
    poll->start();
}

// A window that collects the flags its page reports, as the main window does.
class FlagSink : public QWidget, public app::ui::smart_flags::SmartIssuesSink {
public:
    void set_smart_issues(const QString&, const app::ui::smart_flags::Flags& f, const app::ui::smart_flags::Actions&,
                          const app::ui::smart_flags::Dismiss& d) override
    {
        flags = f;
        dismiss = d;
    }
    app::ui::smart_flags::Flags flags;
    app::ui::smart_flags::Dismiss dismiss;
};

class ArPageTest : public after_receipt_testing::AfterReceiptTest {
protected:
    void TearDown() override
    {
        app::ui::widgets::wait_veiled(10000);
        page = nullptr;
        window.reset();
        AfterReceiptTest::TearDown();
    }
    // Opens the page inside a flag-collecting window with `as` (the admin by default).
    void open(app::services::base::Context* as = nullptr)
    {
        window = std::make_unique<FlagSink>();
        auto* lay = new QVBoxLayout(window.get());
        page = new AfterReceiptPage(as ? *as : *ctx);
        lay->addWidget(page);
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(1500, 900);
        window->show();
        page->d_from->setValue(QStringLiteral("1403/01/01"));
        settle();
    }
    void settle() { ASSERT_TRUE(until([&] { return !page->loading() && !page->busy; })); }
    qint64 pending_bill(qint64 driver_id, const QString& date, qint64 freight, const QVariantMap& extra = {})
    {
        QVariantMap fields{{QStringLiteral("ar_status"), QStringLiteral("pending")}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            fields.insert(it.key(), it.value());
        return ar_bill(driver_id, date, freight, 0, false, fields);
    }
    int row_of(qint64 id)
    {
        const auto& rows = page->table->rows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].value(QStringLiteral("id")).toLongLong() == id)
                return i;
        return -1;
    }
    void click_cell(qint64 id, const QString& key)
    {
        auto* t = page->table;
        int col = -1;
        for (int c = 0; c < t->columns.size(); ++c)
            if (t->columns[c].key == key)
                col = c;
        ASSERT_GE(col, 0);
        const QModelIndex at = t->proxy->mapFromSource(t->model_->index(row_of(id), col));
        t->scrollTo(at);
        QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, t->visualRect(at).center());
    }
    QList<QVariantMap> bills_row(qint64 id)
    {
        return db.fetchall(QStringLiteral("SELECT * FROM bills WHERE id=:i"), {{QStringLiteral("i"), id}});
    }
    QString status_of(qint64 id) { return bills_row(id).value(0).value(QStringLiteral("ar_status")).toString(); }
    int error_boxes() const
    {
        int n = 0;
        for (const auto& box : seam.boxes())
            n += box.icon == QMessageBox::Critical || box.icon == QMessageBox::Warning;
        return n;
    }

    DialogSeam seam;
    std::unique_ptr<FlagSink> window;
    AfterReceiptPage* page = nullptr;
};

// The summary the user confirms is what the payment records, to the rial:
// with offsetting the plan's deduction, without it nothing deducted.
TEST_F(ArPageTest, PaySummaryEqualsRecordedPayment)
{
    for (const bool offsetting : {true, false}) {
        const qint64 d = driver(offsetting ? QStringLiteral("رضا کریمی") : QStringLiteral("سعید نادری"),
                                offsetting ? QStringLiteral("513") : QStringLiteral("518"));
        const qint64 a = pending_bill(d, QStringLiteral("1403/05/01"), 10000000);
        const qint64 b = pending_bill(d, QStringLiteral("1403/05/02"), 6000000);
        debt(d, QStringLiteral("1403/04/20"), 7000000);
        open();
        click_cell(a, QStringLiteral("_sel"));
        click_cell(b, QStringLiteral("_sel"));
        ASSERT_EQ(page->_selected.size(), 2);
        const QVariantMap planned = ar::allocate_preview(*ctx, page->checked_rows(), app::core::jalali::today());
        ASSERT_EQ(planned.value("deduction").toLongLong(), 7000000);
        QString summary, note;
        on_dialog<PayDialog>([&](PayDialog* dlg) {
            if (dlg->gate)
                QTest::keyClick(dlg->gate, Qt::Key_Space);
            if (!offsetting)
                QTest::keyClick(dlg->offset, Qt::Key_Space);
            summary = app::ui::widgets::strip_isolates(dlg->summary->text());
            note = app::ui::widgets::strip_isolates(dlg->detail_note->text());
            QTest::mouseClick(dlg->btn_ok, Qt::LeftButton);
        });
        seam.clear();
        QTest::mouseClick(page->btn_pay, Qt::LeftButton);
        settle();
        const qint64 deducted = offsetting ? 7000000 : 0;
        EXPECT_TRUE(summary.contains(QStringLiteral("16,000,000"))) << summary.toStdString();
        EXPECT_TRUE(summary.contains(QStringLiteral("'>") + app::core::money::fmt_amount(deducted) + QStringLiteral("</b>")))
            << summary.toStdString();
        EXPECT_TRUE(summary.contains(app::core::money::fmt_amount(16000000 - deducted) + QStringLiteral("</b> ریال")));
        EXPECT_EQ(note.contains(QStringLiteral("هیچ بدهی‌ای کسر نمی‌شود")), !offsetting) << note.toStdString();
        const qint64 paid = scalar(QStringLiteral("SELECT SUM(ar_paid_amount) FROM bills WHERE id IN (:a, :b)"),
                                   {{QStringLiteral("a"), a}, {QStringLiteral("b"), b}})
                                .toLongLong();
        const qint64 offset = scalar(QStringLiteral("SELECT SUM(ar_offset_amount) FROM bills WHERE id IN (:a, :b)"),
                                     {{QStringLiteral("a"), a}, {QStringLiteral("b"), b}})
                                  .toLongLong();
        EXPECT_EQ(paid, 16000000 - deducted);
        EXPECT_EQ(offset, deducted);
        ASSERT_FALSE(seam.boxes().isEmpty());
        EXPECT_TRUE(seam.boxes().last().text.contains(QStringLiteral("مبلغ واریزی: ") + app::core::money::fmt_amount(paid)));
        // Paid bills leave the pending list: the page read the list again.
        EXPECT_EQ(row_of(a), -1);
        EXPECT_TRUE(page->_selected.isEmpty());
        app::ui::widgets::wait_veiled(10000);
        page = nullptr;
        window.reset();
    }
}

// Paid with offsetting off, on an open day and on a closed one: the dialog
// says that the bill's own commission stays owed, and the SMS offered tells
// the whole freight deposited with no deduction, as the payment recorded it
// (not the plan the list's rows carry).
TEST_F(ArPageTest, SmsOfferedAfterAPaymentWithoutOffsetsTellsWhatWasPaid)
{
    db.set_setting(QStringLiteral("sms_enabled"), QStringLiteral("1"));
    for (const bool closed : {false, true}) {
        const qint64 d = driver(closed ? QStringLiteral("سعید نادری") : QStringLiteral("رضا کریمی"),
                                closed ? QStringLiteral("518") : QStringLiteral("513"));
        exec(QStringLiteral("UPDATE drivers SET mobile = '09120000000' WHERE id = :i"), {{QStringLiteral("i"), d}});
        const qint64 bill = pending_bill(d, QStringLiteral("1403/05/01"), 140000000,
                                         {{QStringLiteral("is_debtor"), 1}, {QStringLiteral("commission_amount"), 21856540}});
        debt(d, QStringLiteral("1403/05/01"), 21856540, bill);
        debt(d, QStringLiteral("1403/04/20"), 5000000);
        if (closed)
            insert(QStringLiteral("daily_sheets"),
                   {{QStringLiteral("date"), app::core::jalali::today()}, {QStringLiteral("status"), QStringLiteral("closed")}});
        open();
        click_cell(bill, QStringLiteral("_sel"));
        ASSERT_EQ(page->_selected, QSet<qint64>{bill});
        QString note;
        QStringList texts;
        on_dialog<PayDialog>([&](PayDialog* dlg) {
            if (dlg->gate)
                QTest::keyClick(dlg->gate, Qt::Key_Space);
            QTest::keyClick(dlg->offset, Qt::Key_Space);
            note = app::ui::widgets::strip_isolates(dlg->summary->text() + dlg->detail_note->text());
            QTest::mouseClick(dlg->btn_ok, Qt::LeftButton);
        });
        on_dialog<app::ui::pages::sms_pages::SendSmsDialog>([&](app::ui::pages::sms_pages::SendSmsDialog* dlg) {
            for (const QVariantMap& row : dlg->rows)
                texts << row.value(QStringLiteral("text")).toString();
            dlg->reject();
        });
        seam.clear();
        seam.answer_next(QMessageBox::Ok);   // the result box
        seam.answer_next(QMessageBox::Yes);  // the SMS offer
        QTest::mouseClick(page->btn_pay, Qt::LeftButton);
        settle();
        ASSERT_EQ(status_of(bill), QStringLiteral("paid")) << closed;
        EXPECT_EQ(bills_row(bill).value(0).value(QStringLiteral("ar_offset_amount")).toLongLong(), 0);
        EXPECT_TRUE(note.contains(QStringLiteral("کمیسیون همین بارنامه (21,856,540 ریال) کسر نمی‌شود و بدهی راننده می‌ماند.")))
            << note.toStdString();
        ASSERT_EQ(texts.size(), 1) << closed;
        EXPECT_TRUE(texts.first().contains(QStringLiteral("مبلغ 140,000,000 ریال"))) << texts.first().toStdString();
        EXPECT_FALSE(texts.first().contains(QStringLiteral("کسر بدهی"))) << texts.first().toStdString();
        app::ui::widgets::wait_veiled(10000);
        page = nullptr;
        window.reset();
    }
}

// Pay pressed right after a switch of the freight basis, before the list of
// the new basis has arrived: the dialog's figures and the payment recorded are
// both those of the rows on the screen, and the dialog names no other basis.
TEST_F(ArPageTest, PayDuringABasisSwitchKeepsTheShownBasis)
{
    db.set_setting(QStringLiteral("freight_basis"), QStringLiteral("bill"));
    const qint64 d = driver(QStringLiteral("رضا کریمی"));
    const qint64 a = pending_bill(d, QStringLiteral("1403/05/01"), 10000000,
                                  {{QStringLiteral("weight"), 20000}, {QStringLiteral("delivered_weight"), 10000}});
    open();
    click_cell(a, QStringLiteral("_sel"));
    ASSERT_EQ(page->_selected, QSet<qint64>{a});
    QString summary;
    on_dialog<PayDialog>([&](PayDialog* dlg) {
        if (dlg->gate)
            QTest::keyClick(dlg->gate, Qt::Key_Space);
        summary = app::ui::widgets::strip_isolates(dlg->summary->text());
        QTest::mouseClick(dlg->btn_ok, Qt::LeftButton);
    });
    seam.clear();
    page->basis->setFocus();
    QTest::keyClick(page->basis, Qt::Key_Down);  // to the delivered tonnage; the list reloads
    ASSERT_EQ(page->basis_key(), QStringLiteral("delivery"));
    ASSERT_TRUE(page->loading());
    QTest::mouseClick(page->btn_pay, Qt::LeftButton);
    settle();
    EXPECT_TRUE(summary.contains(QStringLiteral("جمع کرایه: <b>10,000,000"))) << summary.toStdString();
    EXPECT_FALSE(summary.contains(QStringLiteral("تناژ تحویل"))) << summary.toStdString();
    EXPECT_EQ(status_of(a), QStringLiteral("paid"));
    EXPECT_EQ(bills_row(a).value(0).value(QStringLiteral("ar_paid_amount")).toLongLong(), 10000000);
}

// A pay date the payment would refuse (no date at all, or a closed day while
// debts are offset) keeps the dialog open with what was typed and says why;
// nothing is paid until a date it takes.
TEST_F(ArPageTest, RefusedPayDateKeepsTheDialogOpen)
{
    const qint64 d = driver(QStringLiteral("رضا کریمی"));
    const qint64 a = pending_bill(d, QStringLiteral("1403/05/01"), 10000000);
    debt(d, QStringLiteral("1403/04/20"), 3000000);
    insert(QStringLiteral("daily_sheets"), {{QStringLiteral("date"), QStringLiteral("1403/05/10")},
                                            {QStringLiteral("status"), QStringLiteral("closed")}});
    open();
    click_cell(a, QStringLiteral("_sel"));
    ASSERT_EQ(page->_selected, QSet<qint64>{a});
    const auto retype = [](QLineEdit* edit, const QString& text) {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        testing_support::type_text(edit, text);
    };
    bool open_after_no_date = false;
    bool open_after_closed_day = false;
    QString kept;
    on_dialog<PayDialog>([&](PayDialog* dlg) {
        if (dlg->gate)
            QTest::keyClick(dlg->gate, Qt::Key_Space);
        retype(dlg->date->edit, QStringLiteral("1403/13/40"));
        QTest::mouseClick(dlg->btn_ok, Qt::LeftButton);
        open_after_no_date = dlg->isVisible();
        if (!open_after_no_date)
            return;
        retype(dlg->date->edit, QStringLiteral("1403/05/10"));
        QTest::mouseClick(dlg->btn_ok, Qt::LeftButton);
        open_after_closed_day = dlg->isVisible();
        kept = dlg->date->value();
        if (!open_after_closed_day)
            return;
        retype(dlg->date->edit, QStringLiteral("1403/05/11"));
        QTest::mouseClick(dlg->btn_ok, Qt::LeftButton);
    });
    seam.clear();
    QTest::mouseClick(page->btn_pay, Qt::LeftButton);
    settle();
    EXPECT_TRUE(open_after_no_date) << "a pay date that is no date closed the dialog";
    EXPECT_TRUE(open_after_closed_day) << "a closed day closed the dialog";
    EXPECT_EQ(kept, QStringLiteral("1403/05/10"));
    QStringList errors;
    for (const auto& box : seam.boxes())
        if (box.icon == QMessageBox::Critical || box.icon == QMessageBox::Warning)
            errors << box.text;
    ASSERT_EQ(errors.size(), 2) << errors.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("معتبر نیست"))) << errors[0].toStdString();
    EXPECT_TRUE(errors[1].contains(QStringLiteral("صندوق روز 1403/05/10 بسته شده است"))) << errors[1].toStdString();
    EXPECT_EQ(status_of(a), QStringLiteral("paid"));
    EXPECT_EQ(bills_row(a).value(0).value(QStringLiteral("ar_paid_date")).toString(), QStringLiteral("1403/05/11"));
}

// An after-receipt bill owing its commission and an ordinary debtor bill of
// the same plate, keyed on one day whose cash sheet is not saved yet: the
// dialog tells one story (the header's deduction, the breakdown's rows and its
// total all name both commissions) and says at its top, before pay is pressed,
// that the day's sheet must be saved first; pay stays disabled while debts
// are offset, so no refusal comes after the dialog.
TEST_F(ArPageTest, UnsavedDaySheetIsToldUpFrontAndTheBreakdownAgrees)
{
    const qint64 d = driver(QStringLiteral("رضا کریمی"));
    const qint64 bill = pending_bill(d, QStringLiteral("1403/05/01"), 140000000,
                                     {{QStringLiteral("is_debtor"), 1}, {QStringLiteral("commission_amount"), 35259740}});
    const qint64 other = ordinary_debtor_bill(d, QStringLiteral("1403/05/01"), 5000000);
    const QString bill_no = bills_row(bill).value(0).value(QStringLiteral("bill_no")).toString();
    const QString other_no = bills_row(other).value(0).value(QStringLiteral("bill_no")).toString();
    open();
    click_cell(bill, QStringLiteral("_sel"));
    ASSERT_EQ(page->_selected, QSet<qint64>{bill});
    QString summary, note, up_front;
    QStringList listed, hints;
    bool ok_while_offsetting = true, ok_without_offsetting = false, up_front_on_top = false;
    on_dialog<PayDialog>([&](PayDialog* dlg) {
        if (dlg->gate)
            QTest::keyClick(dlg->gate, Qt::Key_Space);
        summary = app::ui::widgets::strip_isolates(dlg->summary->text());
        note = app::ui::widgets::strip_isolates(dlg->detail_note->text());
        if (dlg->dtable)
            for (const auto& row : dlg->dtable->rows())
                listed << row.value(QStringLiteral("bill_no")).toString() + QLatin1Char('=')
                              + QString::number(row.value(QStringLiteral("remaining")).toLongLong());
        for (QLabel* label : dlg->findChildren<QLabel*>())
            if (label->text().contains(QStringLiteral("بدهی بازی برای تهاتر نیست")))
                hints << label->text();
        for (auto* b : dlg->findChildren<app::ui::widgets::Banner*>())
            if (b->isVisible() && b->text->text().contains(QStringLiteral("ابتدا صندوق آن روز را ذخیره کنید"))) {
                up_front = app::ui::widgets::strip_isolates(b->text->text());
                up_front_on_top = b->mapTo(dlg, QPoint(0, 0)).y() < dlg->summary->mapTo(dlg, QPoint(0, 0)).y();
            }
        ok_while_offsetting = dlg->btn_ok->isEnabled();
        QTest::mouseClick(dlg->btn_ok, Qt::LeftButton);  // disabled: nothing happens
        if (!dlg->isVisible())
            return;
        QTest::keyClick(dlg->offset, Qt::Key_Space);  // without offsetting the payment is taken
        ok_without_offsetting = dlg->btn_ok->isEnabled();
        QTest::keyClick(dlg->offset, Qt::Key_Space);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    seam.clear();
    QTest::mouseClick(page->btn_pay, Qt::LeftButton);
    settle();
    EXPECT_TRUE(summary.contains(QStringLiteral("'>40,259,740</b>"))) << summary.toStdString();
    EXPECT_EQ(note, QStringLiteral("جمع مانده این بدهی‌ها: 40,259,740 ریال — در این پرداخت 40,259,740 ریال کسر می‌شود."))
        << note.toStdString();
    EXPECT_EQ(listed, (QStringList{bill_no + QStringLiteral("=35259740"), other_no + QStringLiteral("=5000000")}))
        << listed.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(hints.isEmpty()) << hints.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(up_front.contains(QStringLiteral("بدهی کمیسیون بارنامه ") + bill_no
                                  + QStringLiteral(" هنوز در صندوق روز 1403/05/01 ثبت نشده است.")))
        << up_front.toStdString();
    EXPECT_TRUE(up_front_on_top);
    EXPECT_FALSE(ok_while_offsetting);
    EXPECT_TRUE(ok_without_offsetting);
    EXPECT_EQ(error_boxes(), 0);
    EXPECT_EQ(status_of(bill), QStringLiteral("pending"));
}

// Return in the pay dialog, keys sent where the keyboard is: in the pay date
// (the gate ticked, so «ثبت پرداخت» is enabled), on the check boxes and in the
// debts table it pays nothing and the dialog stays; a date retyped there is
// taken, and the preview follows it. Only the pay button itself pays, with
// Return or Space, and only once Tab put the keyboard on it, not when it came
// there unseen.
TEST_F(ArPageTest, ReturnPaysOnlyOnThePayButton)
{
    const qint64 d = driver(QStringLiteral("رضا کریمی"));
    pending_bill(d, QStringLiteral("1403/05/01"), 10000000);
    debt(d, QStringLiteral("1403/04/20"), 3000000);
    open();
    page->select_all_checks();
    const QList<QVariantMap> bills = page->checked_rows();
    ASSERT_EQ(bills.size(), 1);
    struct Case {
        const char* where;
        bool gate_ticked;
        std::function<QWidget*(PayDialog&)> box;
        QString typed;  // retyped into the box before the key
        Qt::Key key;
        bool pays;
        Qt::FocusReason reached = Qt::TabFocusReason;
    };
    const auto date_box = [](PayDialog& p) -> QWidget* { return p.date->edit; };
    const auto pay_button = [](PayDialog& p) -> QWidget* { return p.btn_ok; };
    const QList<Case> cases{
        {"date box, gate unticked", false, date_box, {}, Qt::Key_Return, false},
        {"date box", true, date_box, {}, Qt::Key_Return, false},
        {"date box, a date retyped", true, date_box, QStringLiteral("1403/4/10"), Qt::Key_Return, false},
        {"gate", true, [](PayDialog& p) -> QWidget* { return p.gate; }, {}, Qt::Key_Return, false},
        {"offsetting box", true, [](PayDialog& p) -> QWidget* { return p.offset; }, {}, Qt::Key_Return, false},
        {"debts table", true, [](PayDialog& p) -> QWidget* { return p.dtable; }, {}, Qt::Key_Return, false},
        {"pay button, Return", true, pay_button, {}, Qt::Key_Return, true},
        {"pay button, Space", true, pay_button, {}, Qt::Key_Space, true},
        {"pay button, reached unseen", true, pay_button, {}, Qt::Key_Return, false, Qt::OtherFocusReason},
        {"pay button, reached unseen, Space", true, pay_button, {}, Qt::Key_Space, false, Qt::OtherFocusReason},
    };
    for (const Case& c : cases) {
        PayDialog dlg(page, *ctx, bills, QStringLiteral("bill"));
        ASSERT_NE(dlg.gate, nullptr);
        ASSERT_NE(dlg.dtable, nullptr);
        int pressed = 0;
        for (QPushButton* b : dlg.findChildren<QPushButton*>())
            QObject::connect(b, &QPushButton::clicked, &dlg, [&pressed] { ++pressed; });
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        if (c.gate_ticked) {
            dlg.gate->setFocus(Qt::TabFocusReason);
            testing_support::press_here(Qt::Key_Space);
            ASSERT_TRUE(dlg.btn_ok->isEnabled()) << c.where;
        }
        c.box(dlg)->setFocus(c.reached);
        if (!c.typed.isEmpty()) {
            testing_support::press_here(Qt::Key_A, Qt::ControlModifier);
            testing_support::press_here(Qt::Key_Delete);
            testing_support::type_here(c.typed);
        }
        testing_support::press_here(c.key);
        QApplication::processEvents();
        EXPECT_EQ(dlg.result() == QDialog::Accepted, c.pays) << c.where;
        EXPECT_EQ(dlg.isVisible(), !c.pays) << c.where;
        EXPECT_EQ(pressed, c.pays ? 1 : 0) << c.where;
        if (!c.typed.isEmpty()) {
            EXPECT_EQ(dlg.date->text(), QStringLiteral("1403/04/10")) << c.where;
            const QString preview = app::ui::widgets::strip_isolates(dlg.summary->text());
            EXPECT_TRUE(preview.contains(QStringLiteral("تاریخشان بعد از 1403/04/10 است"))) << preview.toStdString();
        }
        // Closed as exec closes it, before it goes.
        if (dlg.isVisible())
            dlg.reject();
    }
    EXPECT_EQ(status_of(bills.first().value(QStringLiteral("id")).toLongLong()), QStringLiteral("pending"));
    EXPECT_EQ(error_boxes(), 0);
}

// A bill paid elsewhere while the dialog was open: one error box, nothing of
// the payment recorded, and the list read again.
TEST_F(ArPageTest, BillPaidMeanwhileIsRefusedAndReloaded)
{
    const qint64 d = driver(QStringLiteral("رضا کریمی"));
    const qint64 a = pending_bill(d, QStringLiteral("1403/05/01"), 5000000);
    const qint64 b = pending_bill(d, QStringLiteral("1403/05/02"), 4000000);
    open();
    page->select_all_checks();
    const int loads = page->loads_shown;
    on_dialog<PayDialog>([&](PayDialog* dlg) {
        ar::pay(*ctx, {b}, app::core::jalali::today(), false);
        QTest::keyClick(dlg->gate, Qt::Key_Space);
        QTest::mouseClick(dlg->btn_ok, Qt::LeftButton);
    });
    seam.clear();
    page->pay();
    settle();
    EXPECT_EQ(error_boxes(), 1);
    EXPECT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(status_of(a), QStringLiteral("pending"));
    EXPECT_GT(page->loads_shown, loads);
    EXPECT_EQ(row_of(b), -1);
    EXPECT_NE(row_of(a), -1);
}

// Unpaying three bills when the second is no longer paid: the first is back
// to pending, the third stays paid, one error box, one reload.
TEST_F(ArPageTest, UnpayStopsAtTheRefusedBill)
{
    const qint64 d = driver(QStringLiteral("رضا کریمی"));
    const qint64 a = pending_bill(d, QStringLiteral("1403/05/01"), 5000000);
    const qint64 b = pending_bill(d, QStringLiteral("1403/05/02"), 4000000);
    const qint64 c = pending_bill(d, QStringLiteral("1403/05/03"), 3000000);
    ar::pay(*ctx, {a, b, c}, QStringLiteral("1403/05/10"), false);
    open();
    page->status->setCurrentIndex(page->status->findData(QStringLiteral("paid")));
    settle();
    ASSERT_EQ(page->rows.size(), 3);
    page->select_all_checks();
    ar::unpay(*ctx, b);
    const int loads = page->loads_shown;
    seam.clear();
    seam.answer_next(QMessageBox::Yes);
    QTest::mouseClick(page->btn_unpay, Qt::LeftButton);
    settle();
    EXPECT_EQ(status_of(a), QStringLiteral("pending"));
    EXPECT_EQ(status_of(c), QStringLiteral("paid"));
    EXPECT_EQ(error_boxes(), 1);
    EXPECT_EQ(page->loads_shown, loads + 1);
    EXPECT_EQ(page->rows.size(), 1);
}

// Ticks survive a reload only for bills still listed, also when one comes back.
TEST_F(ArPageTest, TicksKeptOnlyForListedBills)
{
    const qint64 d = driver(QStringLiteral("رضا کریمی"));
    const qint64 a = pending_bill(d, QStringLiteral("1403/05/01"), 5000000);
    const qint64 b = pending_bill(d, QStringLiteral("1403/06/01"), 4000000);
    open();
    click_cell(a, QStringLiteral("_sel"));
    click_cell(b, QStringLiteral("_sel"));
    EXPECT_EQ(app::ui::widgets::strip_isolates(page->k_count->sub->text()), QStringLiteral("1 راننده | انتخاب‌شده"));
    EXPECT_EQ(page->btn_select_all->text(), QStringLiteral("لغو انتخاب همه"));
    page->d_to->setValue(QStringLiteral("1403/05/20"));
    settle();
    page->d_to->setValue(app::core::jalali::today());
    settle();
    EXPECT_EQ(page->_selected, QSet<qint64>{a});
    EXPECT_TRUE(page->table->rows().at(row_of(a)).value(QStringLiteral("_sel")).toBool());
    EXPECT_FALSE(page->table->rows().at(row_of(b)).value(QStringLiteral("_sel")).toBool());
    click_cell(a, QStringLiteral("_sel"));
    EXPECT_TRUE(page->_selected.isEmpty());
    EXPECT_EQ(app::ui::widgets::strip_isolates(page->k_count->sub->text()), QStringLiteral("1 راننده"));
}

// The cards sum the ticked bills, in the list's order, and every listed bill
// again once nothing is ticked, also after a reload that lists one more.
TEST_F(ArPageTest, CardsFollowTheTicks)
{
    const qint64 d = driver(QStringLiteral("رضا کریمی"));
    const qint64 e = driver(QStringLiteral("سعید نادری"), QStringLiteral("518"));
    const qint64 a = pending_bill(d, QStringLiteral("1403/05/01"), 5000000);
    const qint64 b = pending_bill(e, QStringLiteral("1403/05/02"), 4000000);
    const qint64 c = pending_bill(d, QStringLiteral("1403/05/03"), 3000000);
    open();
    const auto cards = [&] {
        namespace W = app::ui::widgets;
        return W::strip_isolates(page->k_count->value->text()) + u'|' + W::strip_isolates(page->k_count->sub->text())
               + u'|' + W::strip_isolates(page->k_freight->value->text());
    };
    EXPECT_EQ(cards(), QStringLiteral("3|2 راننده|12,000,000"));
    click_cell(c, QStringLiteral("_sel"));
    click_cell(a, QStringLiteral("_sel"));
    EXPECT_EQ(cards(), QStringLiteral("2|1 راننده | انتخاب‌شده|8,000,000"));
    QList<qint64> ticked;
    for (const QVariantMap& row : page->checked_rows())
        ticked << row.value(QStringLiteral("id")).toLongLong();
    QList<qint64> listed;
    for (const QVariantMap& row : page->rows)
        if (row.value(QStringLiteral("id")).toLongLong() != b)
            listed << row.value(QStringLiteral("id")).toLongLong();
    EXPECT_EQ(ticked, listed);
    click_cell(a, QStringLiteral("_sel"));
    click_cell(c, QStringLiteral("_sel"));
    EXPECT_EQ(cards(), QStringLiteral("3|2 راننده|12,000,000"));
    pending_bill(e, QStringLiteral("1403/05/04"), 2000000);
    page->refresh();
    settle();
    EXPECT_EQ(cards(), QStringLiteral("4|2 راننده|14,000,000"));
    click_cell(b, QStringLiteral("_sel"));
    click_cell(b, QStringLiteral("_sel"));
    EXPECT_EQ(cards(), QStringLiteral("4|2 راننده|14,000,000"));
}

// Group ticking adds the whole group to the ticks already there; fitting
// replaces the ticks with the oldest pending bills that fit the budget.
TEST_F(ArPageTest, GroupAndBudgetTicking)
{
    const qint64 d = driver(QStringLiteral("رضا کریمی"));
    const QVariantMap to_x{{QStringLiteral("destination"), QStringLiteral("اصفهان")}};
    const qint64 a = pending_bill(d, QStringLiteral("1403/05/01"), 6000000, to_x);
    const qint64 b = pending_bill(d, QStringLiteral("1403/05/02"), 5000000);
    const qint64 c = pending_bill(d, QStringLiteral("1403/05/03"), 3000000, to_x);
    const qint64 e = pending_bill(d, QStringLiteral("1403/05/04"), 20000000, to_x);
    open();
    click_cell(b, QStringLiteral("_sel"));
    page->group_by->setCurrentIndex(page->group_by->findData(QStringLiteral("destination")));
    ASSERT_EQ(page->group_value->count(), 1);
    page->select_group();
    EXPECT_EQ(page->_selected, (QSet<qint64>{a, b, c, e}));

    struct Case {
        qint64 budget;
        QString dest;
        QSet<qint64> ticked;
    };
    const QList<Case> cases{
        {10000000, {}, {a, c}},        // the second would pass the budget and is passed over
        {6000000, {}, {a}},            // equal to the oldest bill
        {9000000, QStringLiteral("اصفهان"), {a, c}},
        {2000000, {}, {a, c}},         // nothing fits: the ticks stay
    };
    for (const Case& k : cases) {
        page->budget->setValue(k.budget);
        page->fit_dest->setCurrentIndex(std::max(0, page->fit_dest->findData(k.dest)));
        QTest::mouseClick(page->btn_fit, Qt::LeftButton);
        EXPECT_EQ(page->_selected, k.ticked) << k.budget;
    }
    EXPECT_EQ(seam.boxes().last().text, QStringLiteral("هیچ بارنامه‌ای در این بازه با این موجودی انتخاب نشد."));
}

// A user who may only view bills switches the basis and dismisses a flag:
// the list follows the switch, the flag goes away, and no setting changes.
TEST_F(ArPageTest, ViewerChangesNoSetting)
{
    db.set_setting(QStringLiteral("freight_basis"), QStringLiteral("bill"));
    db.set_setting(QStringLiteral("ar_dismissed_flags"), QStringLiteral("[]"));
    const qint64 d = driver(QStringLiteral("رضا کریمی"));
    const qint64 a = pending_bill(d, QStringLiteral("1403/05/01"), 10000000,
                                  {{QStringLiteral("weight"), 20000}, {QStringLiteral("delivered_weight"), 10000}});
    auto viewer = with_permissions({QStringLiteral("bills.view")});
    open(viewer.get());
    EXPECT_FALSE(page->btn_pay->isEnabled());
    EXPECT_TRUE(page->table->isColumnHidden(column_of(page->table, "pay_freight")));
    page->basis->setCurrentIndex(1);
    settle();
    EXPECT_EQ(db.get_setting(QStringLiteral("freight_basis")).toString(), QStringLiteral("bill"));
    EXPECT_FALSE(page->table->isColumnHidden(column_of(page->table, "pay_freight")));
    EXPECT_EQ(page->rows.at(row_of(a)).value(QStringLiteral("basis_used")).toString(), QStringLiteral("delivery"));
    EXPECT_EQ(page->rows.at(row_of(a)).value(QStringLiteral("pay_freight")).toLongLong(), 5000000);

    QVariantMap missing;
    for (const QVariantMap& f : window->flags)
        if (f.value(QStringLiteral("code")).toString() == QLatin1String("missing_account"))
            missing = f;
    ASSERT_FALSE(missing.isEmpty());
    ASSERT_TRUE(bool(window->dismiss));
    window->dismiss(missing);
    EXPECT_EQ(db.get_setting(QStringLiteral("ar_dismissed_flags")).toString(), QStringLiteral("[]"));
    for (const QVariantMap& f : window->flags)
        EXPECT_NE(f.value(QStringLiteral("code")).toString(), QStringLiteral("missing_account"));
    page->refresh();
    settle();
    for (const QVariantMap& f : window->flags)
        EXPECT_NE(f.value(QStringLiteral("code")).toString(), QStringLiteral("missing_account"));
}

// A customer name typed by hand stays the filter across reloads and never
// becomes an entry of the choice.
TEST_F(ArPageTest, TypedCustomerSurvivesReload)
{
    const qint64 d = driver(QStringLiteral("رضا کریمی"));
    pending_bill(d, QStringLiteral("1403/05/01"), 5000000, {{QStringLiteral("receiver_name"), QStringLiteral("سیمان تهران")}});
    pending_bill(d, QStringLiteral("1403/05/02"), 4000000, {{QStringLiteral("receiver_name"), QStringLiteral("فولاد مبارکه")}});
    open();
    ASSERT_EQ(page->customer->count(), 3);
    QLineEdit* edit = page->customer->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    testing_support::type_text(edit, QStringLiteral(" سیمان "));
    QTest::keyClick(edit, Qt::Key_Return);
    settle();
    EXPECT_EQ(page->customer->count(), 3);
    EXPECT_EQ(page->customer->currentText(), QStringLiteral(" سیمان "));
    EXPECT_EQ(page->customer_text(), QStringLiteral("سیمان"));
    ASSERT_EQ(page->rows.size(), 1);
    page->refresh();
    settle();
    EXPECT_EQ(page->customer->currentText(), QStringLiteral(" سیمان "));
    EXPECT_EQ(page->rows.size(), 1);
}

// The account cell copies what a bank's application takes: "IR" and the 24
// digits of an IBAN, the 16 digits of a card.
TEST_F(ArPageTest, AccountCellCopiesBankNumber)
{
    const qint64 d = driver(QStringLiteral("رضا کریمی"));
    const qint64 e = driver(QStringLiteral("سعید نادری"), QStringLiteral("518"));
    const qint64 a = pending_bill(d, QStringLiteral("1403/05/01"), 5000000);
    const qint64 b = pending_bill(e, QStringLiteral("1403/05/02"), 4000000);
    const auto key_of = [&](qint64 driver_id) {
        return scalar(QStringLiteral("SELECT plate_key FROM drivers WHERE id=:i"), {{QStringLiteral("i"), driver_id}}).toString();
    };
    app::services::plate_banks::SaveArgs sheba;
    sheba.sheba = QStringLiteral("IR820540102680020817909002");
    app::services::plate_banks::save(*ctx, key_of(d), sheba);
    app::services::plate_banks::SaveArgs card;
    card.card_no = QStringLiteral("6037997599999993");
    app::services::plate_banks::save(*ctx, key_of(e), card);
    open();
    page->table->show_column(QStringLiteral("account_display"));
    click_cell(a, QStringLiteral("account_display"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("IR820540102680020817909002"));
    click_cell(b, QStringLiteral("account_display"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("6037997599999993"));
}

// The Excel payout list: its sheets in order, right to left, money as numbers,
// and an empty cell where a row has no offset figure.
TEST_F(ArPageTest, ExcelPayoutList)
{
    const qint64 d = driver(QStringLiteral("رضا کریمی"));
    const qint64 a = pending_bill(d, QStringLiteral("1403/05/01"), 5000000);
    pending_bill(d, QStringLiteral("1403/05/02"), 4000000);
    debt(d, QStringLiteral("1403/04/20"), 1000000);
    open();
    page->rows[row_of(a)].remove(QStringLiteral("own_debt"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("payout.xlsx"));
    seam.file_name_next(path);
    page->to_excel();
    ASSERT_TRUE(until([&] { return QFileInfo::exists(path) && !app::ui::jobs::busy(); }));
    EXPECT_EQ(QFileInfo(seam.file_dialogs().last().dir).fileName(),
              QStringLiteral("لیست واریز کرایه ")
                  + app::core::jalali::today().replace(QLatin1Char('/'), QLatin1Char('-')) + QStringLiteral(".xlsx"));
    const QString script = QStringLiteral(R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print("|".join(wb.sheetnames))
ws = wb[wb.sheetnames[0]]
print(ws.sheet_view.rightToLeft)
head = None
for row in ws.iter_rows():
    vals = [c.value for c in row]
    if "کرایه بارنامه" in vals:
        head = row[0].row
        cols = {v: i for i, v in enumerate(vals)}
        continue
    if head and vals[cols["شماره بارنامه"]]:
        print(type(vals[cols["کرایه بارنامه"]]).__name__, repr(vals[cols["بدهی همین بار"]]))
)");
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    ASSERT_TRUE(py.waitForFinished(30000));
    const QStringList out = QString::fromUtf8(py.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(out.size(), 4) << py.readAllStandardError().toStdString();
    EXPECT_EQ(out[0], QStringLiteral("ریز بارنامه‌ها|واریز به تفکیک پلاک|ریز تهاتر"));
    EXPECT_EQ(out[1], QStringLiteral("True"));
    EXPECT_EQ(out[2], QStringLiteral("int None"));
    EXPECT_EQ(out[3], QStringLiteral("int 0"));
}

// «لیست واریز اکسل» writes the payout report's own workbook: its per-plate and
// offsets sheets with the report's columns, plates by payable, largest first.
TEST_F(ArPageTest, ExcelIsThePayoutReportsWorkbook)
{
    const qint64 small = driver(QStringLiteral("رضا کریمی"));
    const qint64 large = driver(QStringLiteral("سعید نادری"), QStringLiteral("518"));
    pending_bill(small, QStringLiteral("1403/05/01"), 2000000);
    pending_bill(large, QStringLiteral("1403/05/02"), 9000000);
    debt(small, QStringLiteral("1403/04/20"), 500000);
    open();
    const auto detail = page->_detail_export(page->rows);
    const app::reports::engine::Report report = app::reports::catalog::after_receipt_list(
        *ctx, page->rows, page->caption(), detail.headers, detail.rows, detail.money);
    QStringList expected;
    for (const auto& sheet : report.sheets)
        expected << sheet.name + QStringLiteral(":") + QString::number(sheet.headers.size());
    ASSERT_EQ(report.sheets.size(), 3);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("payout.xlsx"));
    seam.file_name_next(path);
    page->to_excel();
    ASSERT_TRUE(until([&] { return QFileInfo::exists(path) && !app::ui::jobs::busy(); }));
    const QString script = QStringLiteral(R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
heads = sys.argv[2:]
out = []
for ws, head in zip(wb.worksheets, heads):
    for row in ws.iter_rows(values_only=True):
        if row and row[0] == head:
            out.append(ws.title + ":" + str(len([v for v in row if v is not None])))
            break
print(len(wb.worksheets))
print("|".join(out))
plates = wb.worksheets[1]
names = [r[0] for r in plates.iter_rows(values_only=True) if r and r[0] in ("رضا کریمی", "سعید نادری")]
print("|".join(names))
)");
    QStringList args{QStringLiteral("-c"), script, path};
    for (const auto& sheet : report.sheets)
        args << sheet.headers.first();
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), args);
    ASSERT_TRUE(py.waitForFinished(30000));
    const QStringList out = QString::fromUtf8(py.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(out.size(), 3) << py.readAllStandardError().toStdString();
    EXPECT_EQ(out[0], QStringLiteral("3"));
    EXPECT_EQ(out[1], expected.join(QLatin1Char('|')));
    EXPECT_EQ(out[2], QStringLiteral("سعید نادری|رضا کریمی"));
}

// Print hands every listed bill to the payout list report in
// the preview, with the page's own columns as its bill sheet.
TEST_F(ArPageTest, PrintShowsThePayoutListOfEveryListedBill)
{
    const qint64 d = driver(QStringLiteral("رضا کریمی"));
    pending_bill(d, QStringLiteral("1403/05/01"), 5000000);
    pending_bill(d, QStringLiteral("1403/05/02"), 4000000);
    open();
    QPushButton* print = nullptr;
    for (auto* b : page->findChildren<QPushButton*>())
        if (b->text().contains(QStringLiteral("چاپ / PDF")))
            print = b;
    ASSERT_TRUE(print);
    QTest::mouseClick(print, Qt::LeftButton);
    app::reports::preview::ReportPreview* preview = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<app::reports::preview::ReportPreview*>(w))
            preview = p;
    ASSERT_TRUE(preview);
    const auto& sheets = preview->report().sheets;
    ASSERT_FALSE(sheets.isEmpty());
    EXPECT_EQ(sheets[0].name, QStringLiteral("ریز بارنامه‌ها"));
    EXPECT_EQ(sheets[0].headers.size(), 17);
    EXPECT_EQ(sheets[0].rows.size(), 2);
    delete preview;
}

// What the page starts with: the basis columns follow the stored basis, and
// each write button follows its permission.
TEST_F(ArPageTest, StartFollowsBasisAndPermissions)
{
    struct Case {
        QString basis;
        QStringList perms;
        bool tons_shown, pay, unpay, ask;
    };
    const QList<Case> cases{
        {QStringLiteral("delivery"), {"bills.view", "bills.edit"}, true, true, false, false},
        {QStringLiteral("bill"), {"bills.view", "bills.delete", "sms.view"}, false, false, true, true},
        {QString(), {"bills.view"}, false, false, false, false},
    };
    for (const Case& k : cases) {
        db.set_setting(QStringLiteral("freight_basis"), k.basis);
        auto user = with_permissions(k.perms);
        AfterReceiptPage built(*user);
        EXPECT_EQ(built.basis_key(), k.basis.isEmpty() ? QStringLiteral("bill") : k.basis);
        EXPECT_EQ(!built.table->isColumnHidden(column_of(built.table, "delivered_tons")), k.tons_shown) << k.basis.toStdString();
        EXPECT_TRUE(built.table->isColumnHidden(column_of(built.table, "driver_nc")));
        EXPECT_EQ(built.btn_pay->isEnabled(), k.pay);
        EXPECT_EQ(built.btn_unpay->isEnabled(), k.unpay);
        EXPECT_EQ(built.btn_ask->isEnabled(), k.ask);
        EXPECT_TRUE(built.rows.isEmpty());
        EXPECT_EQ(db.get_setting(QStringLiteral("freight_basis")).toString(), k.basis);
    }
}

// The bands above the list wrap instead of overlapping: at the page width of a
// 1366 px window, beside the sidebar in it, and at 150 % (logical widths of a
// 1366 and a 1440 px screen beside the sidebar), with the search box open and
// long customer and address names, no two of the page's items share a pixel,
// none leaves the page or is squeezed, and every label shows its whole text.
// Return in an address's nickname box presses no button (the dialog is built
// and run at once: swept inside its own loop). It used to press
// «انصراف», the first button Qt made the default, and drop every nickname typed.
TEST_F(ArPageTest, ReturnInTheNicknamesKeepsWhatWasTyped)
{
    const qint64 d = driver(QStringLiteral("رضا کریمی"));
    pending_bill(d, QStringLiteral("1403/05/01"), 6000000, {{QStringLiteral("address"), QStringLiteral("انبار شماره ۱۲")}});
    pending_bill(d, QStringLiteral("1403/05/02"), 7000000, {{QStringLiteral("address"), QStringLiteral("کارخانه سیمان")}});
    open();
    const testing_support::ModalSweep found =
        testing_support::sweep_modal([this] { page->edit_nicknames(); }, [this] { return int(seam.boxes().size()); });
    EXPECT_EQ(found.boxes, 2);
    EXPECT_TRUE(found.faults.isEmpty()) << found.faults.join(u'\n').toStdString();
}

TEST_F(ArPageTest, BandsWrapWithoutOverlapping)
{
    const qint64 d = driver(QStringLiteral("رضا کریمی"));
    pending_bill(d, QStringLiteral("1403/05/01"), 6000000,
                 {{QStringLiteral("receiver_name"), QStringLiteral("شرکت بازرگانی سیمان و گچ شمال‌غرب کشور")},
                  {QStringLiteral("address"), QStringLiteral("بزرگراه شهید بابایی، بعد از پل دوم، انبار شماره ۱۲")}});
    open();
    QTest::mouseClick(page->btn_search_toggle, Qt::LeftButton);
    ASSERT_TRUE(page->search->isVisibleTo(page));
    page->group_by->setCurrentIndex(page->group_by->findData(QStringLiteral("receiver_name")));
    for (const int width : {1366, 1064, 658, 609}) {
        SCOPED_TRACE(width);
        window->setFixedSize(width, 900);
        QApplication::processEvents();
        const QStringList faults =
            testing_support::overlap_faults(page, testing_support::bar_items(page));
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
        EXPECT_LE(page->minimumSizeHint().width(), page->width());
    }
}

// The value choice of the grouping names itself while it is empty, and is
// usable only once a grouping gives it values.
TEST_F(ArPageTest, GroupValueIsLabelledWhileEmpty)
{
    const qint64 d = driver(QStringLiteral("رضا کریمی"));
    pending_bill(d, QStringLiteral("1403/05/01"), 6000000, {{QStringLiteral("destination"), QStringLiteral("اصفهان")}});
    open();
    EXPECT_EQ(page->group_value->count(), 0);
    EXPECT_FALSE(page->group_value->isEnabled());
    EXPECT_EQ(page->group_value->currentText(), QString());
    EXPECT_EQ(page->group_value->placeholderText(), QStringLiteral("مقدار گروه"));
    page->group_by->setFocus();
    QTest::keyClick(page->group_by, Qt::Key_Down);
    ASSERT_EQ(page->group_by->currentData().toString(), QStringLiteral("destination"));
    EXPECT_TRUE(page->group_value->isEnabled());
    EXPECT_EQ(page->group_value->currentText(), QStringLiteral("اصفهان"));
    QTest::keyClick(page->group_by, Qt::Key_Up);
    EXPECT_FALSE(page->group_value->isEnabled());
}

}  // namespace
