/*
 * Lists the debts that freights can be set off against, and builds four dialogs around paying
 * freight: a plate's bank numbers, text messages asking drivers for missing numbers, a driver's
 * mobile, and the payment detail of one bill. Each dialog reads its data in the constructor and
 * keeps it in members that its buttons use later. Changes go to the services through
 * W::run_safely, and a save that fails leaves its dialog open with what was typed. The payment
 * detail only reads: it shows the offsetting plan for an unpaid bill and the recorded deductions
 * for a paid one.
 */
#include "app/ui/pages/after_receipt/after_receipt_page.h"
#include "app/ui/pages/after_receipt/internal.h"

#include "app/core/banks.h"
#include "app/core/jalali.h"
#include "app/core/log.h"
#include "app/core/money.h"
#include "app/services/after_receipt/after_receipt.h"
#include "app/services/base/base.h"
#include "app/services/drivers/drivers.h"
#include "app/services/plate_banks.h"
#include "app/services/sms/inbox.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/pages/sms_pages/send.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/digit_boxes.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/safe_call.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QVBoxLayout>

namespace app::ui::pages::after_receipt_page {

namespace W = app::ui::widgets;
namespace ar = app::services::after_receipt;
namespace banks = app::services::plate_banks;
namespace drv = app::services::drivers;
namespace money = app::core::money;
using app::services::base::ServiceError;
using app::ui::theme::C;
using app::ui::widgets::Column;

namespace {

// For values placed in rich-text labels: unescaped, a name holding a less-than sign or an
// ampersand would be read as markup.
QString esc(const QVariant& v) { return v.toString().toHtmlEscaped(); }

// Text of spaces alone counts as empty, and the text returned is trimmed. A null value gives the
// fallback too, so table cells and headers do not end up blank.
QString or_text(const QVariant& v, const QString& fallback)
{
    const QString t = v.toString().trimmed();
    return t.isEmpty() ? fallback : t;
}

// Isolates the number's direction first and escapes last, so the result can be put straight into
// rich text and must not be escaped again.
QString amount_html(qint64 v) { return W::isolate_ltr(money::fmt_amount(v)).toHtmlEscaped(); }

// The row has no parent until the caller adds it to a layout, which then owns it. Its button
// rejects the dialog, so the caller sees the same result as from a cancel.
QHBoxLayout* closing_row(QDialog* dlg, const QString& text = QStringLiteral("بستن"))
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(W::button(text, {}, {}, [dlg] { dlg->reject(); }));
    return row;
}

}  // namespace

QString _digits(const QVariant& value)
{
    // A missing value becomes empty text here, which the callers below can put into the digit
    // boxes as it is.
    if (value.isNull() || !value.isValid())
        return {};
    return app::core::banks::digits(value);
}

QList<QVariantMap> _offset_detail_rows(Context& ctx, const QList<QVariantMap>& rows)
{
    // The booked debts the freight can take, and, as the plan takes them too,
    // the commissions no cash sheet has booked yet: the bill's own, and those of
    // the plate's ordinary debtor bills, each among the others by its date.
    QList<QVariantMap> out;
    // Booked debts are remembered by debt id and unbooked commissions by bill id. The two sets
    // stay apart because the numbers are unrelated: debt 7 must not hide the commission of bill 7.
    // Both live across the whole loop, so bills sharing a plate do not list the same debt twice;
    // the first bill in the list gets it.
    QSet<qint64> seen;
    QSet<qint64> seen_bills;
    // The driver named is the one of the bill being paid, with the debt's own driver only as a
    // fallback. A debt of another driver on the same plate is therefore shown under the bill that
    // would bear it.
    const auto add = [&](const QVariantMap& bill, const QVariantMap& debt, const QString& bill_date) {
        QString name = bill.value(QStringLiteral("driver_name")).toString();
        if (name.isEmpty())
            name = debt.value(QStringLiteral("driver_name")).toString();
        out << QVariantMap{{QStringLiteral("driver_name"), name},
                           {QStringLiteral("bill_no"), or_text(debt.value(QStringLiteral("bill_no")), NO_BILL)},
                           {QStringLiteral("bill_date"), bill_date},
                           {QStringLiteral("destination"), or_text(debt.value(QStringLiteral("destination")), QStringLiteral("—"))},
                           {QStringLiteral("remaining"), debt.value(QStringLiteral("remaining")).toLongLong()}};
    };
    // Gives a commission without a debt record the shape of a debt, so that add can take it. The
    // parameter of_bill is the bill owing the commission, which may differ from the bill being
    // paid. Amounts of zero or less are dropped before the bill is marked as seen, so they do not
    // block a later, real amount.
    const auto add_unbooked = [&](const QVariantMap& bill, qint64 of_bill, const QVariant& no, const QVariant& date,
                                  const QVariant& destination, qint64 amount) {
        if (amount <= 0 || seen_bills.contains(of_bill))
            return;
        seen_bills.insert(of_bill);
        add(bill, {{QStringLiteral("bill_no"), no}, {QStringLiteral("destination"), destination}, {QStringLiteral("remaining"), amount}},
            date.toString());
    };
    // For each bill the order is: its own booked debts, its own unbooked commission, then the
    // other debts of the plate mixed with other unbooked commissions by date.
    for (const QVariantMap& bill : rows) {
        const qint64 bill_id = bill.value(QStringLiteral("id")).toLongLong();
        QList<QVariantMap> own;
        QList<QVariantMap> rest;
        for (const QVariantMap& debt : ar::offsettable_debts(ctx, bill)) {
            // The null test matters: a null id reads as 0 through toLongLong, so a debt without a
            // bill could otherwise match a bill whose id is missing.
            const QVariant of_bill = debt.value(QStringLiteral("bill_id"));
            (!of_bill.isNull() && of_bill.toLongLong() == bill_id ? own : rest) << debt;
        }
        const auto add_booked = [&](const QVariantMap& debt) {
            const qint64 id = debt.value(QStringLiteral("id")).toLongLong();
            if (seen.contains(id))
                return;
            // Marked before the row is built. The date shown is that of the debt's bill, or the
            // debt's own date when there is none.
            seen.insert(id);
            QString bill_date = debt.value(QStringLiteral("bill_date")).toString();
            if (bill_date.isEmpty())
                bill_date = debt.value(QStringLiteral("date")).toString();
            add(bill, debt, bill_date);
        };
        for (const QVariantMap& debt : own)
            add_booked(debt);
        if (!ar::unsaved_commission(bill).isEmpty())
            add_unbooked(bill, bill_id, bill.value(QStringLiteral("bill_no")), bill.value(QStringLiteral("date")),
                         bill.value(QStringLiteral("destination")), money::parse_amount(bill.value(QStringLiteral("commission_amount"))));
        // With a plate key the unbooked commissions of all the plate's drivers are taken, as the
        // debts follow the vehicle; without one only the bill's own driver is left to search by.
        const QString key = ar::_bill_plate_key(ctx, bill);
        const QList<qint64> drivers =
            key.isEmpty() ? QList<qint64>{bill.value(QStringLiteral("driver_id")).toLongLong()} : ar::plate_driver_ids(ctx, key);
        const QList<QVariantMap> unbooked = ar::_unbooked_ordinary_entries(ctx, drivers);
        // On one date a booked debt goes before an unbooked commission.
        qsizetype next = 0;
        // Adds the unbooked commissions dated before the given date and moves the shared index on,
        // so that each entry is visited once per bill. A null pointer means no limit and empties
        // the rest. Dates are compared as text, which gives the right order only for a fixed-width
        // form with the year first: 1402/09/30 sorts before 1402/10/01.
        const auto unbooked_before = [&](const QString* date) {
            for (; next < unbooked.size() && (!date || unbooked[next].value(QStringLiteral("date")).toString() < *date); ++next) {
                const QVariantMap& u = unbooked[next];
                add_unbooked(bill, u.value(QStringLiteral("bill_id")).toLongLong(), u.value(QStringLiteral("bill_no")),
                             u.value(QStringLiteral("date")), u.value(QStringLiteral("destination")),
                             u.value(QStringLiteral("amount")).toLongLong());
            }
        };
        // A merge of two lists, which needs both in ascending order of date. With booked debts on
        // days 3 and 5 and commissions on days 2, 5 and 7, the rows come out as 2, 3, 5 booked, 5
        // unbooked, 7. The order follows the debt's own date, even where the row shows the date of
        // its bill.
        for (const QVariantMap& debt : rest) {
            const QString date = debt.value(QStringLiteral("date")).toString();
            unbooked_before(&date);
            add_booked(debt);
        }
        // Adds the commissions later than the last booked debt, or all of them when there was no
        // such debt.
        unbooked_before(nullptr);
    }
    return out;
}

// ---------------------------------------------------------------- plate bank numbers

BankInfoDialog::BankInfoDialog(QWidget* parent, Context& ctx_, const QVariantMap& row_)
    : QDialog(parent), ctx(ctx_), row(row_)
{
    // The numbers are read only by those who may see drivers or bills.
    if (!ctx.can(QStringLiteral("drivers.view")) && !ctx.can(QStringLiteral("bills.view")))
        throw ServiceError(QStringLiteral("شما مجوز انجام این عملیات را ندارید."));
    setWindowTitle(QStringLiteral("اطلاعات بانکی پلاک"));
    setLayoutDirection(Qt::RightToLeft);
    setMinimumWidth(640);
    auto* lay = new QVBoxLayout(this);
    // The key names the plate in the bank service; save() and wipe() use this same member, so it
    // is set before anything else is read.
    key = banks::key_of(row);
    // Without a key there is nothing to attach numbers to. The dialog then has a message and a
    // close button only: the input boxes are not created, and neither are the buttons that would
    // call save() or wipe().
    if (key.isEmpty()) {
        lay->addWidget(new W::Banner(QStringLiteral("این ناوگان پلاک ثبت‌شده ندارد، پس شماره‌ای هم نمی‌شود به پلاک وصل کرد.\nاول در «رانندگان» پلاک این پرونده را کامل کنید."),
                                     true));
        lay->addLayout(closing_row(this));
        W::fit_dialog(this);
        return;
    }
    info = banks::describe(ctx, key);
    // The title takes the first text that is not empty: the row's plate, the plate built from the
    // row's parts, then the raw key, which is known to be filled at this point.
    QString plate = row.value(QStringLiteral("plate")).toString();
    if (plate.isEmpty())
        plate = drv::plate_text(row);
    if (plate.isEmpty())
        plate = key;
    // The label shows rich text, so each value taken from data is escaped on its way in, while the
    // fixed wording and the theme colours are not.
    QString html = QStringLiteral("<div style='font-size:14pt;font-weight:900;color:") + C()[u"primary"]
                   + QStringLiteral("'>") + W::isolate_ltr(plate).toHtmlEscaped() + QStringLiteral("</div>");
    const QString owner_name = info.value(QStringLiteral("owner_name")).toString();
    if (!owner_name.isEmpty())
        html += QStringLiteral("<div style='color:") + C()[u"text"] + QStringLiteral("'>صاحب حساب: <b>")
                + owner_name.toHtmlEscaped() + QStringLiteral("</b></div>");
    html += QStringLiteral("<div style='color:") + C()[u"muted"]
            + QStringLiteral("'>شماره‌ها به این <b>پلاک</b> وصل می‌شوند، نه به راننده. اگر راننده عوض شود، همین شماره‌ها می‌مانند.</div>");
    header = new QLabel;
    header->setTextFormat(Qt::RichText);
    header->setWordWrap(true);
    header->setText(html);
    lay->addWidget(header);

    const QVariantList files = info.value(QStringLiteral("drivers")).toList();
    QStringList names;
    // At most six names are listed and the rest are counted: with eight files the line shows six
    // names and says that two more exist.
    for (int i = 0; i < files.size() && i < 6; ++i)
        names << files[i].toMap().value(QStringLiteral("full_name")).toString();
    QString line = QStringLiteral("پرونده‌هایی که این پلاک را دارند: ")
                   + (names.isEmpty() ? QStringLiteral("—") : names.join(QStringLiteral("، ")));
    if (files.size() > 6)
        line += QStringLiteral(" (و ") + QString::number(files.size() - 6) + QStringLiteral(" نفر دیگر)");
    files_line = W::label(line, QStringLiteral("CardHint"), true);
    // The names are put in without escaping, so the label has to be plain text; otherwise a name
    // could be read as markup.
    files_line->setTextFormat(Qt::PlainText);
    lay->addWidget(files_line);

    // Tells the user that the number shown came from a bill or a driver's file and belongs to the
    // plate only after saving. Any other source gets no banner.
    const QString source = row.value(QStringLiteral("bank_source")).toString();
    if (source == QLatin1String("bill"))
        lay->addWidget(new W::Banner(QStringLiteral("این شماره از خودِ بارنامه خوانده شده و هنوز به پلاک وصل نشده. با ذخیره، به پلاک وصل می‌شود.")));
    else if (source == QLatin1String("driver"))
        lay->addWidget(new W::Banner(QStringLiteral("این شماره از پرونده راننده خوانده شده و هنوز به پلاک وصل نشده. با ذخیره، به پلاک وصل می‌شود.")));
    const QString stored_note = info.value(QStringLiteral("notes")).toString();
    if (!stored_note.isEmpty())
        lay->addWidget(new W::Banner(stored_note));

    auto* grid = new W::FieldGrid(1);
    card = new W::DigitBoxes(QStringLiteral("card"));
    const QString card_no = info.value(QStringLiteral("card_no")).toString();
    // The number stored for the plate wins. Only when it is empty is the row's own number offered,
    // reduced by _digits; that one is a suggestion and is not written until the user saves. The
    // same rule holds for the sheba below, and each is decided on its own.
    card->set_value(card_no.isEmpty() ? _digits(row.value(QStringLiteral("card_no_final"))) : card_no);
    grid->add(QStringLiteral("شماره کارت"), card);
    sheba = new W::DigitBoxes(QStringLiteral("sheba"));
    const QString sheba_no = info.value(QStringLiteral("sheba")).toString();
    sheba->set_value(sheba_no.isEmpty() ? _digits(row.value(QStringLiteral("sheba_final"))) : sheba_no);
    grid->add(QStringLiteral("شماره شبا"), sheba);
    owner = new QLineEdit(owner_name);
    owner->setPlaceholderText(QStringLiteral("نام صاحب حساب (مالک پلاک)"));
    grid->add(QStringLiteral("نام صاحب حساب"), owner);
    notes = new QLineEdit(stored_note);
    notes->setPlaceholderText(QStringLiteral("اختیاری — مثلا: حساب مالکِ ناوگان"));
    grid->add(QStringLiteral("یادداشت"), notes);
    lay->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    btn_wipe = W::button(QStringLiteral("پاک کردن شماره‌ها"), QStringLiteral("close"), QStringLiteral("Ghost"), [this] { wipe(); });
    buttons->addWidget(btn_wipe);
    buttons->addStretch(1);
    buttons->addWidget(W::button(QStringLiteral("انصراف"), {}, {}, [this] { reject(); }));
    btn_save = W::button(QStringLiteral("ذخیره"), QStringLiteral("save"), QStringLiteral("Primary"), [this] { save(); });
    buttons->addWidget(btn_save);
    lay->addLayout(buttons);

    // Without the right to edit drivers the numbers are only shown.
    if (!ctx.can(QStringLiteral("drivers.edit"))) {
        // The digit boxes are disabled, while the two text lines are made read-only, so their text
        // can still be selected and copied. With both buttons off, neither save() nor wipe() can
        // be started from here.
        for (QWidget* w : std::initializer_list<QWidget*>{card, sheba})
            w->setEnabled(false);
        owner->setReadOnly(true);
        notes->setReadOnly(true);
        btn_save->setEnabled(false);
        btn_wipe->setEnabled(false);
    }
    W::fit_dialog(this);
}

void BankInfoDialog::save()
{
    banks::SaveArgs args;
    const QString c = card->text();
    const QString s = sheba->text();
    // An empty box is sent as a null value, not as empty text, and the owner's name below is
    // treated alike. The note goes as typed, so a cleared note arrives as empty text.
    args.card_no = c.isEmpty() ? QVariant() : QVariant(c);
    args.sheba = s.isEmpty() ? QVariant() : QVariant(s);
    args.notes = notes->text();
    args.plate = row;
    args.source = QStringLiteral("manual");
    const QString o = owner->text();
    args.owner_name = o.isEmpty() ? QVariant() : QVariant(o);
    // The dialog closes only when the service call succeeded; after a failure the typed numbers
    // are still there to correct.
    if (W::run_safely(this, [&] { return banks::save(ctx, key, args); }))
        accept();
}

void BankInfoDialog::wipe()
{
    if (!W::confirm(this, QStringLiteral("شماره کارت و شبای این پلاک پاک شود؟\n\nتا شماره تازه ثبت نشود، کرایه این پلاک قابل واریز نیست.")))
        return;
    // Closing after a wipe matters: the boxes still hold the old numbers, and a click on save
    // would write them back.
    if (W::run_safely(this, [&] { banks::clear(ctx, key); }))
        accept();
}

// ---------------------------------------------------------------- bank-number requests

QString AskPlateBankDialog::item_text(const QVariantMap& r)
{
    // One line per plate, in the order plate, drivers, number of bills, freight in rials, mobile.
    // Missing texts get a wording of their own, so the parts keep their places between the
    // separators.
    QStringList parts;
    parts << or_text(r.value(QStringLiteral("plate")), QStringLiteral("بدون پلاک"));
    QString names = r.value(QStringLiteral("driver_names")).toString();
    // The names arrive as one text joined by plain commas, shown here with the Persian comma and a
    // space.
    names.replace(QLatin1Char(','), QStringLiteral("، "));
    parts << (names.isEmpty() ? QStringLiteral("بدون راننده") : names);
    parts << QString::number(r.value(QStringLiteral("bills")).toLongLong()) + QStringLiteral(" بارنامه");
    parts << money::fmt_amount(r.value(QStringLiteral("freight")).toLongLong()) + QStringLiteral(" ریال");
    parts << or_text(r.value(QStringLiteral("mobile")), QStringLiteral("بدون موبایل"));
    if (r.value(QStringLiteral("from_driver")).toBool())
        parts << QStringLiteral("(شماره در پرونده راننده هست)");
    return parts.join(QStringLiteral("   |   "));
}

AskPlateBankDialog::AskPlateBankDialog(QWidget* parent, Context& ctx_, const QList<QVariantMap>& given)
    : QDialog(parent), ctx(ctx_)
{
    setWindowTitle(QStringLiteral("درخواست شماره حساب برای پلاک‌ها"));
    setLayoutDirection(Qt::RightToLeft);
    resize(760, 560);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(18, 16, 18, 14);
    lay->setSpacing(10);
    // Several of the given rows may belong to one plate, so the keys are collected in a set, and
    // rows without a key are passed over. A QSet has no fixed order, hence the sort that follows.
    QSet<QString> keyset;
    for (const QVariantMap& r : given) {
        const QString k = r.value(QStringLiteral("plate_key")).toString().trimmed();
        if (!k.isEmpty())
            keyset.insert(k);
    }
    QStringList keys(keyset.begin(), keyset.end());
    keys.sort();
    if (const auto found = W::run_safely(this, [&] { return banks::missing_for_after_receipt(ctx, keys); }))
        rows = *found;
    // Counts the plates whose number is already in a driver's file. A count above zero brings both
    // the second banner and the adopt button; at zero btn_adopt is not created.
    int from_driver = 0;
    for (const QVariantMap& r : rows)
        from_driver += r.value(QStringLiteral("from_driver")).toBool() ? 1 : 0;
    lay->addWidget(new W::Banner(
        rows.isEmpty() ? QStringLiteral("همه پلاک‌هایی که کرایه آماده واریز دارند، شماره حساب دارند.")
                       : QString::number(rows.size()) + QStringLiteral(" پلاک کرایه پرداخت‌نشده دارند ولی شماره حسابی برایشان ثبت نیست.")));
    if (from_driver > 0)
        lay->addWidget(new W::Banner(QString::number(from_driver)
                                     + QStringLiteral(" پلاک از اینها، شماره‌ای در پرونده راننده دارند که هنوز به پلاک وصل نشده. برای آنها لازم نیست پیامک بدهید — دکمه «وصل کردن شماره‌های پرونده راننده به پلاک» پایین، همین کار را می‌کند.")));
    lay->addWidget(W::label(QStringLiteral("برای هر پلاک یک پیامک به راننده‌اش فرستاده می‌شود و پاسخش در «پیامک ← پاسخ راننده‌ها» می‌نشیند. متن پیامک ثابت است و از فهرست متن‌های مجاز می‌آید."),
                            QStringLiteral("CardHint"), true));
    list = new QListWidget;
    for (const QVariantMap& r : rows) {
        auto* item = new QListWidgetItem(item_text(r), list);
        // The plate key travels with the item, so _checked() does not depend on the displayed text
        // or on the order of the rows.
        item->setData(Qt::UserRole, r.value(QStringLiteral("plate_key")));
        // A row that is not valid is left disabled, so the user cannot tick it. A valid row whose
        // number is in the driver's file can be ticked but starts unticked, because adopt() can
        // fill it without a message. The remaining valid rows start ticked.
        const bool valid = r.value(QStringLiteral("valid")).toBool();
        Qt::ItemFlags flags = Qt::ItemIsUserCheckable | Qt::ItemIsSelectable;
        if (valid)
            flags |= Qt::ItemIsEnabled;
        item->setFlags(flags);
        item->setCheckState(valid && !r.value(QStringLiteral("from_driver")).toBool() ? Qt::Checked : Qt::Unchecked);
    }
    lay->addWidget(list, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(W::button(QStringLiteral("انتخاب همه"), {}, {}, [this] { _all(true); }));
    buttons->addWidget(W::button(QStringLiteral("لغو انتخاب"), {}, {}, [this] { _all(false); }));
    if (from_driver > 0) {
        btn_adopt = W::button(QStringLiteral("وصل کردن شماره‌های پرونده راننده به پلاک"), QStringLiteral("key"),
                              QStringLiteral("Primary"), [this] { adopt(); });
        buttons->addWidget(btn_adopt);
    }
    buttons->addStretch(1);
    buttons->addWidget(W::button(QStringLiteral("بستن"), {}, {}, [this] { reject(); }));
    buttons->addWidget(W::button(QStringLiteral("ارسال درخواست"), QStringLiteral("share"), QStringLiteral("Success"), [this] { send(); }));
    lay->addLayout(buttons);
    W::fit_dialog(this);
}

QStringList AskPlateBankDialog::_checked() const
{
    QStringList keys;
    // Disabled rows start unticked and _all passes over them, so they do not get into this list
    // through the dialog's buttons.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            keys << list->item(i)->data(Qt::UserRole).toString();
    return keys;
}

void AskPlateBankDialog::_all(bool value)
{
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        // Setting the check state in code works on disabled items as well, so they have to be
        // skipped here by hand. Selecting all does tick the plates that adopt() could serve.
        if (item->flags() & Qt::ItemIsEnabled)
            item->setCheckState(value ? Qt::Checked : Qt::Unchecked);
    }
}

// Works on all loaded rows with a number in the driver's file and ignores the ticks, which concern
// only the messages.
void AskPlateBankDialog::adopt()
{
    QStringList keys;
    for (const QVariantMap& r : rows)
        if (r.value(QStringLiteral("from_driver")).toBool())
            keys << r.value(QStringLiteral("plate_key")).toString();
    if (keys.isEmpty())
        return;
    if (!W::confirm(this, QStringLiteral("شماره‌های پرونده راننده برای ") + QString::number(keys.size())
                              + QStringLiteral(" پلاک، به خودِ پلاک وصل شود؟\n\nاز این به بعد با عوض شدن راننده، شماره سر جایش می‌ماند.")))
        return;
    // An empty result means the call failed, and the dialog stays open. Otherwise the service
    // reports how many plates were written and which were skipped, and both are shown before
    // closing.
    const auto res = W::run_safely(this, [&] { return banks::adopt_checked(ctx, keys); });
    if (!res)
        return;
    QString text = QString::number(res->value(QStringLiteral("written")).toLongLong()) + QStringLiteral(" پلاک شماره گرفت.");
    const QStringList skipped = res->value(QStringLiteral("skipped")).toStringList();
    if (!skipped.isEmpty())
        text += QStringLiteral("\n\nاین پلاک‌ها شماره نگرفتند، چون شماره پرونده راننده معتبر نیست:\n") + skipped.join(QLatin1Char('\n'));
    W::info(this, text, QStringLiteral("اطلاعات بانکی پلاک"));
    // The rows were loaded once in the constructor and no longer match after the numbers are
    // written, so the dialog closes instead of showing them again.
    accept();
}

// Goes from ticked keys to a confirmation, then to the message rows, the sending step and at last
// the record of who was asked. Leaving at any point before the sending is done keeps the dialog
// open with its ticks.
void AskPlateBankDialog::send()
{
    const QStringList keys = _checked();
    if (keys.isEmpty()) {
        W::info(this, QStringLiteral("هیچ پلاکی انتخاب نشده است."), QStringLiteral("پیام"));
        return;
    }
    if (!W::confirm(this, QStringLiteral("برای راننده‌های ") + QString::number(keys.size())
                              + QStringLiteral(" پلاک پیامک درخواست شماره حساب فرستاده شود؟")))
        return;
    std::optional<QList<QVariantMap>> requests =
        W::run_safely(this, [&] { return app::services::sms::plate_bank_request_rows(ctx, keys); });
    if (!requests)
        return;
    // Rows that already name a template keep it; the default fills only the empty ones. The loop
    // takes references because it changes the list that is passed on to send_rows.
    for (QVariantMap& r : *requests)
        if (r.value(QStringLiteral("template")).toString().isEmpty())
            r.insert(QStringLiteral("template"), QStringLiteral("ask_bank"));
    const std::optional<QVariantMap> res = sms_pages::send_rows(this, ctx, *requests, QStringLiteral("ask_bank"));
    if (!res)
        return;
    // A request is recorded only where the panel took the message: a driver
    // whose message failed or whose outcome is unknown is not waited on.
    QList<qint64> drivers;
    for (const QVariant& r : res->value(QStringLiteral("sent_rows")).toList()) {
        const QVariant id = r.toMap().value(QStringLiteral("id"));
        // A null or empty id would turn into 0 through toLongLong and be recorded as a driver, so
        // such rows are left out.
        if (!id.isNull() && !id.toString().isEmpty())
            drivers << id.toLongLong();
    }
    // The result is dropped on purpose: the messages have gone out by now, and a dialog left open
    // would invite sending them a second time.
    if (!drivers.isEmpty())
        (void)W::run_safely(this, [&] { return app::services::sms::mark_requested(ctx, drivers); });
    accept();
}

// ---------------------------------------------------------------- driver mobile

DriverMobileDialog::DriverMobileDialog(QWidget* parent, Context& ctx_, const QVariantMap& row)
    : QDialog(parent), ctx(ctx_), driver_id(row.value(QStringLiteral("driver_id")))
{
    setWindowTitle(QStringLiteral("موبایل راننده"));
    setLayoutDirection(Qt::RightToLeft);
    setMinimumWidth(420);
    // A missing id reads as 0, and then no file is looked up. The dialog still opens, with the
    // name taken from the row and an empty mobile; save() will refuse it.
    const qint64 id = driver_id.toLongLong();
    const std::optional<QVariantMap> file = id > 0 ? drv::get(ctx, id) : std::nullopt;
    QString name = file ? file->value(QStringLiteral("full_name")).toString() : QString();
    if (name.isEmpty())
        name = row.value(QStringLiteral("driver_name")).toString();
    auto* lay = new QVBoxLayout(this);
    header = new QLabel;
    header->setTextFormat(Qt::RichText);
    header->setText(QStringLiteral("<b>") + name.toHtmlEscaped() + QStringLiteral("</b> — ")
                    + W::isolate_ltr(row.value(QStringLiteral("plate")).toString()).toHtmlEscaped());
    lay->addWidget(header);
    auto* grid = new W::FieldGrid(1);
    // The mobile comes from the driver's file alone, so the user edits the stored value and not a
    // copy carried by the row.
    mobile = new QLineEdit(file ? file->value(QStringLiteral("mobile")).toString() : QString());
    mobile->setPlaceholderText(QStringLiteral("09121234567"));
    mobile->setLayoutDirection(Qt::LeftToRight);
    grid->add(QStringLiteral("موبایل"), mobile);
    lay->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(W::button(QStringLiteral("انصراف"), {}, {}, [this] { reject(); }));
    auto* ok = W::button(QStringLiteral("ذخیره"), QStringLiteral("save"), QStringLiteral("Primary"), [this] { save(); });
    buttons->addWidget(ok);
    lay->addLayout(buttons);
    W::fit_dialog(this);
}

void DriverMobileDialog::save()
{
    // The number is normalised before it is checked, so the pattern judges the form that will be
    // stored and not the way it was typed.
    const std::optional<QString> number = drv::normalize_mobile(mobile->text());
    static const QRegularExpression form(QStringLiteral("^09\\d{9}$"));
    // The pattern asks for 09 and nine more digits, eleven in all: 09121234567 passes, 0912123456
    // with its ten digits does not. A null or empty result skips the test, so an emptied box gets
    // through to set_mobile.
    if (number && !number->isEmpty() && !form.match(*number).hasMatch()) {
        W::error(this, QStringLiteral("شماره موبایل باید ۱۱ رقم و با ۰۹ شروع شود."));
        return;
    }
    const qint64 id = driver_id.toLongLong();
    // The file is looked up again, because it may have gone since the dialog was opened. An id of
    // 0 or less is refused without a lookup.
    if (id <= 0 || !drv::get(ctx, id)) {
        W::error(this, QStringLiteral("پرونده راننده پیدا نشد."));
        return;
    }
    const QVariant value = number ? QVariant(*number) : QVariant();
    if (W::run_safely(this, [&] { return drv::set_mobile(ctx, id, value); }))
        accept();
}

// ---------------------------------------------------------------- payment detail

PaymentDetailDialog::PaymentDetailDialog(QWidget* parent, Context& ctx_, qint64 bill_id, const QVariant& pay_freight)
    : QDialog(parent), ctx(ctx_)
{
    // The right is asked for before the bill is read, so that nothing of it is loaded for a user
    // who may not see bills.
    ctx.require(QStringLiteral("bills.view"));
    detail = ar::payment_detail(ctx, bill_id);
    const QVariantMap b = detail.value(QStringLiteral("bill")).toMap();
    setWindowTitle(QStringLiteral("اطلاعات پرداخت کرایه"));
    setLayoutDirection(Qt::RightToLeft);
    auto* lay = new QVBoxLayout(this);
    const QString sep = QStringLiteral(" &nbsp;|&nbsp; ");
    header = new QLabel;
    header->setTextFormat(Qt::RichText);
    header->setWordWrap(true);
    header->setText(QStringLiteral("<div style='font-size:12pt;font-weight:800;color:") + C()[u"primary"]
                    + QStringLiteral("'>بارنامه <b>") + esc(or_text(b.value(QStringLiteral("bill_no")), QStringLiteral("—")))
                    + QStringLiteral("</b> — ") + esc(b.value(QStringLiteral("date"))) + sep
                    + esc(b.value(QStringLiteral("driver_name"))) + sep
                    + W::isolate_ltr(b.value(QStringLiteral("plate")).toString()).toHtmlEscaped()
                    + sep + QStringLiteral("مقصد: ")
                    + esc(or_text(b.value(QStringLiteral("destination")), QStringLiteral("—"))) + QStringLiteral("</div>"));
    lay->addWidget(header);
    // The colour is looked up from the theme at each call and not kept in the lambda.
    const auto danger = [](const W::RowMap&) { return C()[u"danger"]; };

    // An unpaid bill shows what the payment would deduct, worked out now; a paid one shows what
    // was recorded when it was paid.
    if (!detail.value(QStringLiteral("paid")).toBool()) {
        lay->addWidget(new W::Banner(QStringLiteral("کرایه این بارنامه هنوز پرداخت نشده است.")));
        lay->addWidget(W::label(QStringLiteral("بدهی‌های زنده این راننده که از این کرایه کسر می‌شود:"), QStringLiteral("FieldLabel")));
        const QList<QVariantMap> debts = ar::offsettable_debts(ctx, b);
        // Only a null or invalid amount falls back to the bill's full freight. An amount of 0
        // passed by the caller is kept, and the plan then has nothing to deduct from.
        const qint64 budget = pay_freight.isNull() || !pay_freight.isValid() ? b.value(QStringLiteral("freight_amount")).toLongLong()
                                                                              : pay_freight.toLongLong();
        // The amounts come from the offsetting plan itself, the one computation
        // the payment will run: its own debt, its unrecorded commission and the
        // plate's other debts, each debt once.
        const QVariantMap plan_row{{QStringLiteral("id"), b.value(QStringLiteral("id"))},
                                   {QStringLiteral("driver_id"), b.value(QStringLiteral("driver_id"))},
                                   {QStringLiteral("plate_key"), b.value(QStringLiteral("plate_key")).toString()},
                                   {QStringLiteral("ar_status"), b.value(QStringLiteral("ar_status"))},
                                   {QStringLiteral("freight_amount"), b.value(QStringLiteral("freight_amount"))},
                                   {QStringLiteral("commission_amount"), b.value(QStringLiteral("commission_amount"))},
                                   {QStringLiteral("debt_id"), detail.value(QStringLiteral("debt_id"))},
                                   {QStringLiteral("date"), b.value(QStringLiteral("date"))},
                                   {QStringLiteral("is_debtor"), b.value(QStringLiteral("is_debtor"))},
                                   {QStringLiteral("pay_freight"), budget}};
        // Turned on as the last step of the try block, so the sentence with the total is not
        // printed from a plan that broke off half way.
        bool planned_ok = false;
        try {
            const ar::Plans plans = ar::plan_offsets(ctx, {plan_row}, app::core::jalali::today());
            const ar::BillPlan plan = plans.value(bill_id);
            // Ids of the debts the plan uses. The loop over the open debts further down skips
            // them, so a debt does not appear both with its deduction and with a zero.
            QSet<qint64> taken;
            for (const QVariantMap& e : plan.entries) {
                const QVariantMap debt = e.value(QStringLiteral("debt")).toMap();
                const qint64 amount = e.value(QStringLiteral("amount")).toLongLong();
                // An entry without a debt is a commission that has no debt record yet. It has no
                // id to remember, and the amount taken also stands as its remaining debt. For a
                // booked debt the two can differ: of 5,000,000 remaining the plan may take
                // 3,000,000, and the row shows both figures.
                if (!debt.isEmpty())
                    taken.insert(debt.value(QStringLiteral("id")).toLongLong());
                planned << QVariantMap{
                    {QStringLiteral("bill_no"), or_text(e.value(QStringLiteral("bill_no")), NO_BILL)},
                    {QStringLiteral("bill_date"), e.value(QStringLiteral("date")).toString()},
                    {QStringLiteral("destination"), or_text(e.value(QStringLiteral("destination")), QStringLiteral("—"))},
                    {QStringLiteral("remaining"), debt.isEmpty() ? amount : debt.value(QStringLiteral("remaining")).toLongLong()},
                    {QStringLiteral("will_offset"), amount}};
            }
            // Open debts the plan does not touch are still listed, with a deduction of 0, so the
            // user sees what stays owed after this payment.
            for (const QVariantMap& d : debts) {
                if (taken.contains(d.value(QStringLiteral("id")).toLongLong()))
                    continue;
                QString date = d.value(QStringLiteral("bill_date")).toString();
                if (date.isEmpty())
                    date = d.value(QStringLiteral("date")).toString();
                planned << QVariantMap{
                    {QStringLiteral("bill_no"), or_text(d.value(QStringLiteral("bill_no")), NO_BILL)},
                    {QStringLiteral("bill_date"), date},
                    {QStringLiteral("destination"), or_text(d.value(QStringLiteral("destination")), QStringLiteral("—"))},
                    {QStringLiteral("remaining"), d.value(QStringLiteral("remaining")).toLongLong()},
                    {QStringLiteral("will_offset"), qint64(0)}};
            }
            // Debts the plan leaves out on purpose come with a reason and get a table of their own
            // below.
            for (const QVariantMap& h : plan.held_back)
                held << QVariantMap{{QStringLiteral("bill_no"), or_text(h.value(QStringLiteral("bill_no")), NO_BILL)},
                                    {QStringLiteral("bill_date"), h.value(QStringLiteral("date")).toString()},
                                    {QStringLiteral("destination"), or_text(h.value(QStringLiteral("destination")), QStringLiteral("—"))},
                                    {QStringLiteral("amount"), h.value(QStringLiteral("amount")).toLongLong()},
                                    {QStringLiteral("reason"), h.value(QStringLiteral("reason")).toString()}};
            // The total is taken from the plan and not added up from the rows, so it stays the
            // plan's own figure.
            deduction = plan.deduction;
            planned_ok = true;
        } catch (const std::exception& e) {
            // A plan that cannot be made is logged and not passed on, so the dialog still opens
            // with the bill's header.
            log().warning(QStringLiteral("the offsetting plan of bill ") + QString::number(bill_id)
                          + QStringLiteral(" could not be read: ") + QString::fromUtf8(e.what()));
        }
        if (planned.isEmpty()) {
            lay->addWidget(W::label(QStringLiteral("بدهی بازی برای تهاتر نیست — کل کرایه واریز می‌شود."), QStringLiteral("CardHint"), true));
        } else {
            table = new W::DataTable({Column{.key = "bill_no", .title = "بارنامهٔ بدهی", .width = 120},
                                      Column{.key = "bill_date", .title = "تاریخ بارنامه", .kind = "date", .width = 100},
                                      Column{.key = "destination", .title = "مقصد", .width = 120},
                                      Column{.key = "remaining", .title = "مانده بدهی", .kind = "money", .width = 130, .color = danger},
                                      Column{.key = "will_offset", .title = "کسر از این کرایه", .kind = "money", .width = 130, .color = danger}},
                                     nullptr, QStringLiteral("destination"));
            table->set_rows(planned);
            lay->addWidget(table, 1);
            if (planned_ok) {
                sentence = W::label(QStringLiteral("در این پرداخت ") + W::isolate_ltr(money::fmt_amount(deduction))
                                        + QStringLiteral(" ریال کسر می‌شود."),
                                    QStringLiteral("CardHint"), true);
                lay->addWidget(sentence);
            }
            // The second table is made only when there is something to show; otherwise held_table
            // is not set, and code that reads it has to allow for that.
            if (!held.isEmpty()) {
                lay->addWidget(W::label(QStringLiteral("بدهی‌هایی که در این پرداخت کسر نمی‌شوند:"), QStringLiteral("FieldLabel")));
                const auto warn = [](const W::RowMap&) { return C()[u"warning"]; };
                held_table = new W::DataTable({Column{.key = "bill_no", .title = "بارنامهٔ بدهی", .width = 120},
                                               Column{.key = "bill_date", .title = "تاریخ بارنامه", .kind = "date", .width = 100},
                                               Column{.key = "destination", .title = "مقصد", .width = 110},
                                               Column{.key = "amount", .title = "مانده بدهی", .kind = "money", .width = 120, .color = warn},
                                               Column{.key = "reason", .title = "دلیل نگه‌داشتن", .width = 260}},
                                              nullptr, QStringLiteral("reason"));
                held_table->set_rows(held);
                lay->addWidget(held_table);
            }
        }
    } else {
        // Two different times: paid_date is the day of the deposit, while paid_at is the moment
        // the payment was entered in the program.
        const QString paid_at = or_text(detail.value(QStringLiteral("paid_at")), QStringLiteral("—"));
        auto* when = new QLabel;
        when->setTextFormat(Qt::RichText);
        when->setText(QStringLiteral("تاریخ واریز: <b>") + esc(or_text(detail.value(QStringLiteral("paid_date")), QStringLiteral("—")))
                      + QStringLiteral("</b> &nbsp;&nbsp; لحظه ثبت در برنامه: <b>") + W::isolate_ltr(paid_at).toHtmlEscaped()
                      + QStringLiteral("</b>"));
        lay->addWidget(when);
        auto* sums = new QLabel;
        sums->setTextFormat(Qt::RichText);
        // Reads as a sum, for example 50,000,000 − 8,000,000 = 42,000,000. The three figures are
        // taken from the detail as recorded; nothing is calculated here.
        sums->setText(QStringLiteral("کرایه: <b>") + amount_html(detail.value(QStringLiteral("freight")).toLongLong())
                      + QStringLiteral("</b> &nbsp;−&nbsp; کسر بدهی: <b style='color:") + C()[u"danger"] + QStringLiteral("'>")
                      + amount_html(detail.value(QStringLiteral("offset")).toLongLong())
                      + QStringLiteral("</b> &nbsp;=&nbsp; واریزشده: <b style='color:") + C()[u"success"]
                      + QStringLiteral(";font-size:12pt'>") + amount_html(detail.value(QStringLiteral("payable")).toLongLong())
                      + QStringLiteral("</b> ریال"));
        lay->addWidget(sums);
        lay->addWidget(W::label(QStringLiteral("کسرهای انجام‌شده از این کرایه:"), QStringLiteral("FieldLabel")));
        QList<QVariantMap> items;
        for (const QVariant& v : detail.value(QStringLiteral("items")).toList()) {
            // Works on a copy: the placeholders for a missing bill number or destination are for
            // display only, and detail keeps its values.
            QVariantMap item = v.toMap();
            item.insert(QStringLiteral("bill_no"), or_text(item.value(QStringLiteral("bill_no")), NO_BILL));
            item.insert(QStringLiteral("destination"), or_text(item.value(QStringLiteral("destination")), QStringLiteral("—")));
            items << item;
        }
        table = new W::DataTable(
            {Column{.key = "bill_no", .title = "بارنامهٔ بدهی", .width = 120},
             Column{.key = "bill_date", .title = "تاریخ بارنامه", .kind = "date", .width = 100},
             Column{.key = "destination", .title = "مقصد", .width = 120},
             Column{.key = "date", .title = "تاریخ تهاتر", .kind = "date", .width = 100},
             Column{.key = "amount", .title = "مبلغ کسر", .kind = "money", .width = 130, .color = danger},
             Column{.key = "remaining_after", .title = "مانده بعد از کسر", .kind = "money", .width = 130,
                    .fmt = [](const W::RowMap& r) {
                        // A missing value is shown as a dash. Read as a number it would become 0,
                        // which would look like a debt paid off in full.
                        const QVariant v = r.value(QStringLiteral("remaining_after"));
                        return QVariant(v.isNull() || !v.isValid() ? QStringLiteral("—") : money::fmt_amount(v.toLongLong()));
                    }},
             Column{.key = "notes", .title = "شرح", .width = 220}},
            nullptr, QStringLiteral("notes"));
        table->set_rows(items);
        lay->addWidget(table, 1);
        if (items.isEmpty())
            lay->addWidget(W::label(QStringLiteral("هیچ بدهی‌ای از این کرایه کسر نشده — کل کرایه واریز شده است."), QStringLiteral("CardHint"), true));
    }
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // Nothing here can be changed, so closing with accept carries no message to save anything.
    row->addWidget(W::button(QStringLiteral("بستن"), {}, {}, [this] { accept(); }));
    lay->addLayout(row);
    // As wide as the pay dialog where the screen has room, narrower on a small one.
    W::fit_dialog(this, PAY_DIALOG_WIDTH, 0);
}

}  // namespace app::ui::pages::after_receipt_page
