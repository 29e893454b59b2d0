// Paying and unpaying from the payment page: the pay dialog with its preview
// of the offsetting plan, the payment itself off the UI thread, the SMS offer,
// and the reversal of paid bills. The list is read again after every call,
// recorded or refused, so no bill shows a state the database does not hold.
#include "app/ui/pages/after_receipt/after_receipt_page.h"
#include "app/ui/pages/after_receipt/internal.h"

#include "app/core/jalali.h"
#include "app/core/log.h"
#include "app/core/money.h"
#include "app/services/after_receipt/after_receipt.h"
#include "app/services/plate_banks.h"
#include "app/services/sms/sms.h"
#include "app/ui/pages/sms_pages/send_dialog.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/return_keys.h"
#include "app/ui/widgets/safe_call.h"
#include "app/ui/widgets/veiled.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace app::ui::pages::after_receipt_page {

namespace W = app::ui::widgets;
namespace ar = app::services::after_receipt;
namespace money = app::core::money;
namespace jalali = app::core::jalali;
using app::ui::theme::C;
using app::ui::widgets::Column;

namespace {

// These two values of ar_status decide which rows pay() and unpay() act on: pay() takes only
// "pending" rows, unpay() only "paid" ones. A row with another status is left out of both.
const QString PENDING = QStringLiteral("pending");
const QString PAID = QStringLiteral("paid");

// Copies the matching rows in their given order. A row without ar_status reads as an empty string
// and is dropped, so the result may be empty and callers test for that.
QList<QVariantMap> with_status(const QList<QVariantMap>& rows, const QString& wanted)
{
    QList<QVariantMap> out;
    for (const QVariantMap& row : rows)
        if (row.value(QStringLiteral("ar_status")).toString() == wanted)
            out << row;
    return out;
}

// Blankness is judged on the trimmed text, but the value is returned untrimmed. For example {"  ",
// "12"} with fallback "—" gives "12", and two blank values give "—".
QString first_text(std::initializer_list<QVariant> values, const QString& fallback)
{
    for (const QVariant& v : values)
        if (!v.toString().trimmed().isEmpty())
            return v.toString();
    return fallback;
}

}  // namespace

// ---------------------------------------------------------------- the pay dialog

PayDialog::PayDialog(QWidget* parent, Context& ctx_, const QList<QVariantMap>& bills_, const QString& basis_)
    : QDialog(parent), ctx(ctx_), bills(bills_), basis(basis_)
{
    setWindowTitle(QStringLiteral("ثبت پرداخت کرایه"));
    setLayoutDirection(Qt::RightToLeft);
    auto* lay = new QVBoxLayout(this);

    // What would make the payment refuse with offsetting is said first, and
    // the pay button waits for it (update_ok).
    QStringList unsaved;
    // A bill with nothing unsaved yields an empty string and adds no line, so the banner holds one
    // entry for each bill that blocks offsetting. With none, unsaved_banner is never created, and
    // update_ok() tests for that.
    for (const QVariantMap& row : bills) {
        const QString why = ar::unsaved_commission(row);
        if (!why.isEmpty())
            unsaved << why;
    }
    if (!unsaved.isEmpty()) {
        unsaved_banner = new W::Banner(unsaved.join(QLatin1Char('\n')), true);
        // The text comes from bill data, so it is shown literally. Left to format detection, a
        // value that looks like markup could be rendered as such.
        unsaved_banner->text->setTextFormat(Qt::PlainText);
        lay->addWidget(unsaved_banner);
    }

    // Created empty and filled by refresh_sums(), which builds its text from <b>, <br> and
    // coloured spans and therefore needs the rich text format.
    summary = new QLabel;
    summary->setTextFormat(Qt::RichText);
    summary->setWordWrap(true);
    lay->addWidget(summary);
    auto* grid = new W::FieldGrid(1);
    // Must exist before the offset plan below is asked for, because pay_date() reads it. Without
    // the widget, pay_date() would answer with today.
    date = grid->add(QStringLiteral("تاریخ واریز"), new W::DateEdit(jalali::today()));
    lay->addLayout(grid);
    // Set once and inserted by refresh_sums() each time it rebuilds the summary. For another basis
    // nothing is added to the text.
    if (basis == QLatin1String("delivery"))
        basis_txt = QStringLiteral("<br>مبنای کرایه: <b>تناژ تحویل کارخانه</b>");

    // Read once here. refresh_sums() later totals the same rows, so a change of date does not
    // query them again. Unlike the two reads further down, this one has no handler of its own: an
    // exception leaves the constructor, which pay() runs inside run_safely().
    drows = _offset_detail_rows(ctx, bills);
    auto* detail = new W::CollapsibleSection(QStringLiteral("ریز بدهی‌های رانندگان"),
                                             QStringLiteral("کدام بدهی، بابت کدام بارنامه، چقدر کسر می‌شود"), nullptr, true);
    if (!drows.isEmpty()) {
        Column remaining{QStringLiteral("remaining"), QStringLiteral("مانده بدهی"), QStringLiteral("money"), 120};
        // The colour is looked up when the function is called, not stored while the column is
        // being built. The amount column of the held-back table does the same.
        remaining.color = [](const W::RowMap&) { return C()[u"danger"]; };
        dtable = new W::DataTable({{QStringLiteral("driver_name"), QStringLiteral("راننده"), QStringLiteral("text"), 140},
                                   {QStringLiteral("bill_no"), QStringLiteral("بارنامهٔ بدهی"), QStringLiteral("text"), 110},
                                   {QStringLiteral("bill_date"), QStringLiteral("تاریخ بارنامه"), QStringLiteral("date"), 100},
                                   {QStringLiteral("destination"), QStringLiteral("مقصد"), QStringLiteral("text"), 110},
                                   remaining},
                                  nullptr, QStringLiteral("destination"));
        dtable->setMinimumHeight(150);
        dtable->set_rows(drows);
        detail->add(dtable);
    } else {
        detail->add(W::label(QStringLiteral("بدهی بازی برای تهاتر نیست — کل کرایه واریز می‌شود."), QStringLiteral("CardHint"), true));
    }
    // Left empty here. refresh_sums() writes the total and the deduction sentence into it, so it
    // has to exist before the first call at the end of the constructor.
    detail_note = W::label({}, QStringLiteral("CardHint"), true);
    detail->add(detail_note);
    lay->addWidget(detail);

    // A plate's held-back debts are repeated in the plan of each of its bills: list each once.
    try {
        const ar::Plans plans = ar::plan_offsets(ctx, bills, pay_date());
        QSet<qint64> listed;
        for (const ar::BillPlan& plan : plans) {
            for (const QVariantMap& entry : plan.held_back) {
                const QVariantMap debt = entry.value(QStringLiteral("debt")).toMap();
                const qint64 id = debt.value(QStringLiteral("id")).toLongLong();
                // The first plan that names a debt wins: if debt 7 is held back under two bills,
                // the row shows the amount and reason found under the first, and the second is
                // skipped.
                if (listed.contains(id))
                    continue;
                listed.insert(id);
                // For the bill number, date and destination the entry's own value comes first and
                // the debt record's is the substitute. Amount and reason are taken from the entry
                // alone. A missing date stays empty, while the other two show a dash.
                held_rows << QVariantMap{
                    {QStringLiteral("bill_no"), first_text({entry.value(QStringLiteral("bill_no")), debt.value(QStringLiteral("bill_no"))}, QStringLiteral("—"))},
                    {QStringLiteral("bill_date"), first_text({entry.value(QStringLiteral("date")), debt.value(QStringLiteral("date"))}, {})},
                    {QStringLiteral("destination"), first_text({entry.value(QStringLiteral("destination")), debt.value(QStringLiteral("destination"))}, QStringLiteral("—"))},
                    {QStringLiteral("amount"), entry.value(QStringLiteral("amount")).toLongLong()},
                    {QStringLiteral("reason"), entry.value(QStringLiteral("reason")).toString()}};
            }
        }
    } catch (const std::exception& e) {
        log().warning(QStringLiteral("held-back debts not planned: %1").arg(QString::fromUtf8(e.what())));
        // Rows gathered before the failure would pass for a complete list, so they are discarded.
        // The section is then left out and the dialog still opens.
        held_rows.clear();
    }
    if (!held_rows.isEmpty()) {
        auto* held = new W::CollapsibleSection(
            QStringLiteral("بدهی‌هایی که در این پرداخت کسر نمی‌شوند"),
            QStringLiteral("کمیسیون بارنامه‌های پس از رسیدِ دیگری که هنوز پرداخت نشده‌اند — موقع پرداخت کرایه خودشان کسر می‌شوند"),
            nullptr, true);
        Column amount{QStringLiteral("amount"), QStringLiteral("مبلغ بدهی"), QStringLiteral("money"), 120};
        amount.color = [](const W::RowMap&) { return C()[u"warning"]; };
        htable = new W::DataTable({{QStringLiteral("bill_no"), QStringLiteral("بارنامهٔ بدهی"), QStringLiteral("text"), 110},
                                   {QStringLiteral("bill_date"), QStringLiteral("تاریخ بارنامه"), QStringLiteral("date"), 100},
                                   {QStringLiteral("destination"), QStringLiteral("مقصد"), QStringLiteral("text"), 110},
                                   amount,
                                   {QStringLiteral("reason"), QStringLiteral("دلیل نگه‌داشته شدن"), QStringLiteral("text"), 260}},
                                  nullptr, QStringLiteral("reason"));
        htable->setMinimumHeight(110);
        htable->set_rows(held_rows);
        held->add(htable);
        lay->addWidget(held);
    }

    // The sum feeds the warning refresh_sums() shows when offsetting is off, so it has to be ready
    // before the first refresh. On failure it returns to 0, because a partial sum would understate
    // the debt; with 0 the warning does not appear.
    try {
        for (const QVariantMap& row : bills)
            own_owed += ar::own_debt(ctx, row);
    } catch (const std::exception& e) {
        log().warning(QStringLiteral("own commissions not read: %1").arg(QString::fromUtf8(e.what())));
        own_owed = 0;
    }

    // missing holds one row per bill, plates each plate once. Two bills on one plate without an
    // account give the count 2 and a single plate name; a bill with no plate is counted but not
    // named.
    QStringList plates;
    for (const QVariantMap& row : bills) {
        if (!row.value(QStringLiteral("account_display")).toString().trimmed().isEmpty())
            continue;
        missing << row;
        const QString plate = row.value(QStringLiteral("plate")).toString().trimmed();
        if (!plate.isEmpty() && !plates.contains(plate))
            plates << plate;
    }
    // Sorted so that the banner text does not depend on the order in which the bills were picked.
    std::sort(plates.begin(), plates.end());
    // Created well before it joins the layout, because update_ok() uses btn_ok without a null test
    // and runs before the button row is built.
    btn_ok = W::button(QStringLiteral("ثبت پرداخت"), QStringLiteral("check"), QStringLiteral("Success"), [this] { confirm(); });
    if (!missing.isEmpty()) {
        QString text = QStringLiteral("برای ") + QString::number(missing.size())
                       + QStringLiteral(" بارنامه شماره حساب پلاک ثبت نشده است");
        if (!plates.isEmpty())
            text += QStringLiteral(" (") + plates.join(QStringLiteral(", ")) + QStringLiteral(")");
        text += QStringLiteral(" — کرایه به کجا واریز شود؟ پیش از ثبت، اطلاعات بانکی را تکمیل کنید.");
        banner = new W::Banner(text);
        banner->text->setTextFormat(Qt::PlainText);
        lay->addWidget(banner);
        // The box exists only when some bill lacks an account, and it starts unticked, so payment
        // is held until the user ticks it or _fill_bank() does. A null gate means there is no such
        // condition.
        gate = new QCheckBox(QStringLiteral("با وجود نبود شماره حساب، پرداخت ثبت شود"));
        lay->addWidget(gate);
        btn_fill = W::button(QStringLiteral("تکمیل اطلاعات بانکی"), QStringLiteral("key"), {}, [this] { _fill_bank(); });
        lay->addWidget(btn_fill, 0, Qt::AlignLeading);
        connect(gate, &QCheckBox::toggled, this, [this] { update_ok(); });
    }

    // Only the sums depend on the date. Whether the button is enabled does not, so update_ok() is
    // not called here.
    connect(date, &W::DateEdit::changed, this, [this] { refresh_sums(); });
    offset = new QCheckBox(QStringLiteral("بدهی‌های باز رانندگان با کرایه تهاتر (تسویه) شود"));
    // Ticked before the signal is connected, so this causes no refresh. The two explicit calls
    // below bring the preview and the button to their first state.
    offset->setChecked(true);
    // The preview shows what the payment records: without offsetting nothing is deducted.
    connect(offset, &QCheckBox::toggled, this, [this] {
        refresh_sums();
        update_ok();
    });
    lay->addWidget(offset);
    // The first fill comes this late because it reads drows, own_owed, basis_txt and the checkbox,
    // and writes to summary and detail_note. All of them have to be ready by now.
    refresh_sums();
    update_ok();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = W::button(QStringLiteral("انصراف"), {}, {}, [this] { reject(); });
    buttons->addWidget(cancel);
    buttons->addWidget(btn_ok);
    lay->addLayout(buttons);
    // 760 px wide where the screen has room: asked of the fitting, which keeps
    // it within a small screen, not made the window's least width.
    W::fit_dialog(this, PAY_DIALOG_WIDTH, 0);
    // Return in the pay date ends the date, so the preview follows it, and
    // moves on like any box: the payment is made on «ثبت پرداخت» alone.
    W::return_keys(this).keep_default(btn_ok);
}

void PayDialog::update_ok()
{
    // Two separate conditions hold the button: an unticked gate, and unsaved commissions while
    // offsetting is on. With unsaved commissions and no gate, unticking the offset box hides the
    // banner and enables the button; ticking it again reverses both.
    const bool offsetting = offset && offset->isChecked();
    if (unsaved_banner)
        unsaved_banner->setVisible(offsetting);
    btn_ok->setEnabled((!gate || gate->isChecked()) && !(unsaved_banner && offsetting));
}

QString PayDialog::pay_date() const
{
    // Today stands in for an empty field so that the previews have a date to work with. confirm()
    // passes the field's own value to its check, without this substitute.
    const QString d = date ? date->value() : QString();
    return d.isEmpty() ? jalali::today() : d;
}

// Recomputes the whole preview from the current date and checkbox. Both database reads finish
// before any label or member is changed, so a failure leaves the last good summary, note and
// planned_deduction in place together.
void PayDialog::refresh_sums()
{
    const QString d = pay_date();
    QVariantMap sums;
    QVariantMap after;
    try {
        sums = ar::allocate_preview(ctx, bills, d);
        // Each driver is asked about once, however many of the bills are theirs; otherwise the
        // same id would be passed repeatedly.
        QList<qint64> drivers;
        for (const QVariantMap& row : bills) {
            const qint64 id = row.value(QStringLiteral("driver_id")).toLongLong();
            if (!drivers.contains(id))
                drivers << id;
        }
        after = ar::debts_after_pay_date(ctx, drivers, d);
    } catch (const std::exception& e) {
        log().warning(QStringLiteral("payment preview failed: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    const bool offsetting = !offset || offset->isChecked();
    // Kept as the plan gives it, whatever the checkbox says. confirm() combines it with the
    // checkbox itself.
    planned_deduction = sums.value(QStringLiteral("deduction")).toLongLong();
    const qint64 freight = sums.value(QStringLiteral("freight")).toLongLong();
    // The preview is always calculated with offsetting, so the switched-off case is derived here.
    // If it gives freight 1000, deduction 300 and payable 700, unticking the box shows deduction 0
    // and payable 1000.
    const qint64 deduction = offsetting ? sums.value(QStringLiteral("deduction")).toLongLong() : 0;
    const qint64 payable = offsetting ? sums.value(QStringLiteral("payable")).toLongLong() : freight;
    QString warn;
    const qint64 late = after.value(QStringLiteral("count")).toLongLong();
    // Shown only while offsetting is on, since the message says that debts dated after the pay
    // date are deducted in this payment too. With offsetting off nothing is deducted and the
    // notice would be untrue.
    if (late != 0 && offsetting)
        warn = QStringLiteral("<br><span style='color:") + C()[u"warning"] + QStringLiteral("'>توجه: ") + QString::number(late)
               + QStringLiteral(" بدهی به جمع ") + money::fmt_amount(after.value(QStringLiteral("amount")).toLongLong())
               + QStringLiteral(" ریال تاریخشان بعد از ") + d
               + QStringLiteral(" است؛ این بدهی‌ها هم در همین پرداخت کسر می‌شوند — تاریخشان را بررسی کنید، ممکن است اشتباه وارد شده باشد.</span>");
    // A set, because only the number of different drivers is needed: three bills, two of them for
    // one driver, count as 2.
    QSet<qint64> drivers;
    for (const QVariantMap& row : bills)
        drivers.insert(row.value(QStringLiteral("driver_id")).toLongLong());
    // Amounts stay whole left-to-right runs inside the right-to-left sentence.
    const auto amount = [](qint64 v) { return W::isolate_ltr(money::fmt_amount(v)); };
    // Without offsetting the bills' own commissions are not taken from their
    // freight: the user is told before confirming that they stay owed.
    if (!offsetting && own_owed > 0)
        warn += QStringLiteral("<br><span style='color:") + C()[u"warning"] + QStringLiteral("'>")
                + (bills.size() == 1 ? QStringLiteral("کمیسیون همین بارنامه (") : QStringLiteral("کمیسیون همین بارنامه‌ها ("))
                + amount(own_owed) + QStringLiteral(" ریال) کسر نمی‌شود و بدهی راننده می‌ماند.</span>");
    summary->setText(QStringLiteral("<b>") + QString::number(bills.size()) + QStringLiteral("</b> بارنامه از <b>")
                     + QString::number(drivers.size()) + QStringLiteral("</b> راننده") + basis_txt
                     + QStringLiteral("<br>جمع کرایه: <b>") + amount(freight)
                     + QStringLiteral("</b><br>کسر بدهی (تهاتر): <b style='color:") + C()[u"danger"] + QStringLiteral("'>")
                     + amount(deduction) + QStringLiteral("</b><br>مبلغ واریزی: <b style='color:")
                     + C()[u"success"] + QStringLiteral(";font-size:13pt'>") + amount(payable)
                     + QStringLiteral("</b> ریال") + warn);
    // The total covers every row of the debt table, with offsetting on or off. The sentence after
    // it states separately how much this payment takes, so the two figures may differ.
    qint64 total = 0;
    for (const QVariantMap& row : drows)
        total += money::parse_amount(row.value(QStringLiteral("remaining")));
    QString text = QStringLiteral("جمع مانده این بدهی‌ها: ") + money::fmt_amount(total) + QStringLiteral(" ریال — ");
    text += offsetting ? QStringLiteral("در این پرداخت ") + money::fmt_amount(deduction) + QStringLiteral(" ریال کسر می‌شود.")
                       : QStringLiteral("تهاتر خاموش است؛ در این پرداخت هیچ بدهی‌ای کسر نمی‌شود.");
    detail_note->setText(W::isolate_ltr(text));
}

void PayDialog::confirm()
{
    // The date check is told whether this payment will really deduct something: the box must be
    // ticked and the last preview must have found an amount above zero. A ticked box with nothing
    // to offset counts as no deduction.
    const bool deducts = offset->isChecked() && planned_deduction > 0;
    // Nothing is recorded here. If the check fails, the dialog stays open with the focus in the
    // date field; if it passes, the dialog closes as accepted and pay() reads the choices from it.
    if (!W::run_safely(this, [&] { ar::check_pay_date(ctx, date->value(), deducts); })) {
        date->edit->setFocus(Qt::OtherFocusReason);
        return;
    }
    accept();
}

bool PayDialog::_has_account(const QVariantMap& row)
{
    // Asks for the stored record instead of trusting the row's account_display, which was read
    // before the bank dialog could change anything. Either a sheba or a card number is enough; no
    // record, or one with both blank, counts as no account.
    const std::optional<QVariantMap> rec =
        app::services::plate_banks::get(ctx, row.value(QStringLiteral("plate_key")).toString());
    return rec && (!rec->value(QStringLiteral("sheba")).toString().trimmed().isEmpty()
                   || !rec->value(QStringLiteral("card_no")).toString().trimmed().isEmpty());
}

// Each click deals with one bill, the first still without an account. With plates A and B missing,
// the first click opens A and, once it is saved, returns because B is still open; the second click
// opens B and then settles the gate.
void PayDialog::_fill_bank()
{
    // Points into the missing list instead of copying the row, so the list must not change while
    // the pointer is in use.
    const QVariantMap* target = nullptr;
    for (const QVariantMap& row : missing)
        if (!_has_account(row)) {
            target = &row;
            break;
        }
    if (!target)
        return;
    std::unique_ptr<BankInfoDialog> dlg;
    if (!W::run_safely(this, [&] { dlg = std::make_unique<BankInfoDialog>(this, ctx, *target); }))
        return;
    if (dlg->exec() != QDialog::Accepted)
        return;
    // Every row is looked up again, because one saved record also covers other bills with the same
    // plate_key. One row still without an account leaves the gate as it was.
    for (const QVariantMap& row : missing)
        if (!_has_account(row))
            return;
    // Ticking the box fires toggled, which runs update_ok(), so the pay button is released unless
    // unsaved commissions still hold it. The box is then disabled so that it can't be unticked. It
    // is never null here, as the button that leads here is created together with it.
    gate->setChecked(true);
    gate->setEnabled(false);
    gate->setText(QStringLiteral("اطلاعات بانکی همه پلاک‌ها تکمیل شد."));
}

// ---------------------------------------------------------------- paying

void AfterReceiptPage::pay()
{
    // pay() and unpay() share this flag, so neither starts while the other's work is running. It
    // is set just before the background call and cleared first thing in the completion handler.
    if (busy)
        return;
    // Ticked rows come before selected ones, and the two are never mixed. The selection is used
    // only if no ticked row is pending, so ticking nothing but paid rows still lets a pending
    // selection through.
    QList<QVariantMap> bills = with_status(checked_rows(), PENDING);
    if (bills.isEmpty())
        bills = with_status(selected_rows(), PENDING);
    if (bills.isEmpty()) {
        W::info(this, QStringLiteral("ردیف‌های در انتظار پرداخت را انتخاب کنید (تیک ستون «انتخاب» یا Ctrl/Shift)."));
        return;
    }
    // The bills' figures are those of the basis they were listed on, also when
    // another basis was chosen since and its list has not arrived yet.
    const QString chosen_basis = rows_basis();
    std::unique_ptr<PayDialog> dlg;
    if (!W::run_safely(this, [&] { dlg = std::make_unique<PayDialog>(this, ctx, bills, chosen_basis); }))
        return;
    if (dlg->exec() != QDialog::Accepted)
        return;
    // Ids, date and the offset choice are copied out while the dialog exists. It is destroyed
    // before the work starts, and the background lambda holds its own copies.
    QList<qint64> ids;
    for (const QVariantMap& row : bills)
        ids << row.value(QStringLiteral("id")).toLongLong();
    const QString date = dlg->date->value();
    const bool offsetting = dlg->offset->isChecked();
    dlg.reset();
    busy = true;
    // Lets the background lambda capture the context alone and not the page, whose widgets belong
    // to the UI thread. The context is held by reference and must outlive the call.
    Context& c = ctx;
    W::run_veiled(
        this, QStringLiteral("در حال ثبت پرداخت..."),
        [&c, ids, date, offsetting, chosen_basis] { return ar::pay(c, ids, date, offsetting, chosen_basis); },
        [this, bills, date](std::optional<QVariantMap> res) {
            // Cleared whether or not there is a result. An empty res skips the message and the SMS
            // offer, but the refresh at the end still runs.
            busy = false;
            if (res) {
                W::info(this, QStringLiteral("پرداخت ") + QString::number(res->value(QStringLiteral("count")).toLongLong())
                                  + QStringLiteral(" بارنامه ثبت شد.\nمبلغ واریزی: ")
                                  + money::fmt_amount(res->value(QStringLiteral("paid")).toLongLong())
                                  + QStringLiteral(" ریال\nبدهی تهاترشده: ")
                                  + money::fmt_amount(res->value(QStringLiteral("offset")).toLongLong())
                                  + QStringLiteral(" ریال"));
                // The payment stands whatever the offer does; the list is read again.
                try {
                    offer_sms(bills, date);
                } catch (const std::exception& e) {
                    log().error(QStringLiteral("payment SMS offer failed: %1").arg(QString::fromUtf8(e.what())));
                }
            }
            refresh();
        });
}

void AfterReceiptPage::offer_sms(const QList<QVariantMap>& rows, const QString& pay_date)
{
    // The gate: SMS switched on and the right to send; a failing test drops
    // the offer without a word.
    try {
        if (!app::services::sms::is_enabled(ctx) || !ctx.can(QStringLiteral("sms.edit")))
            return;
    } catch (const std::exception& e) {
        log().warning(QStringLiteral("payment SMS offer dropped: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    // Outside the handler above, so an exception from here on reaches the one in pay(), which logs
    // it and carries on to the refresh.
    const QList<QVariantMap> recipients = ar::payment_sms_recipients(ctx, rows, pay_date);
    // One valid recipient is enough to ask the question, and the dialog then receives the full
    // list, invalid entries included. An empty list gives false, so the user is not asked.
    const bool any = std::any_of(recipients.begin(), recipients.end(),
                                 [](const QVariantMap& r) { return r.value(QStringLiteral("valid")).toBool(); });
    if (!any)
        return;
    if (!W::confirm(this, QStringLiteral("پیامک «اطلاع واریز کرایه» برای این رانندگان ارسال شود؟")))
        return;
    sms_pages::SendSmsDialog dialog(this, ctx, recipients, QStringLiteral("payment"), QStringLiteral("payment"),
                                    QStringLiteral("اطلاع واریز کرایه"), QStringLiteral("driver"));
    dialog.exec();
}

// ---------------------------------------------------------------- unpaying

void AfterReceiptPage::unpay()
{
    if (busy)
        return;
    // The same precedence as in pay(), with the paid status: ticked rows first, the selection only
    // if no ticked row is paid.
    QList<QVariantMap> chosen = with_status(checked_rows(), PAID);
    if (chosen.isEmpty())
        chosen = with_status(selected_rows(), PAID);
    if (chosen.isEmpty()) {
        W::info(this, QStringLiteral("ردیف‌های پرداخت‌شده را انتخاب کنید."));
        return;
    }
    if (!W::confirm(this, QStringLiteral("پرداخت ") + QString::number(chosen.size())
                              + QStringLiteral(" بارنامه لغو و تهاتر بدهی‌های آن‌ها برگردانده شود؟")))
        return;
    QList<qint64> ids;
    for (const QVariantMap& row : chosen)
        ids << row.value(QStringLiteral("id")).toLongLong();
    busy = true;
    Context& c = ctx;
    // One bill after another; the first refusal stops the rest and is shown once.
    W::run_veiled(
        this, QStringLiteral("در حال لغو پرداخت..."),
        [&c, ids] {
            // Each bill is its own call, so earlier reversals are not taken back here. With ids 4,
            // 5 and 6 and a refusal at 5, the call for 4 has already completed and 6 is not
            // attempted.
            for (const qint64 id : ids)
                ar::unpay(c, id);
        },
        [this](std::optional<bool>) {
            // The result is ignored, because after a refusal some bills may be reversed and others
            // not. The refreshed list shows which is which.
            busy = false;
            refresh();
        });
}

}  // namespace app::ui::pages::after_receipt_page
