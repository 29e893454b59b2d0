// Who is told by SMS what a freight payment deposited and deducted: one record
// per driver, with the amounts the payment recorded on its bills, the
// deductions by kind from the ledger it wrote and the plate's open debt as it
// stands after the payment. The figures a list row carries are those of the
// plan shown before the payment, which the payment need not have followed
// (offsetting unticked): they are never what the text tells.
#include "app/core/db/constants.h"
#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/services/after_receipt/internal.h"

#include <algorithm>
#include <exception>

namespace app::services::after_receipt {

namespace {

// Builds one SMS record per driver out of the rows of a payment, taking the sums from the database
// and only names, numbers and places from the rows. payment_sms_recipients keeps the rows whose
// bills are marked paid, gathers them by driver_id through add_row, and lets finish turn each
// group into text. finish asks _offset_items for the deductions by label and _plate_remaining for
// the open debt. It has to run after the payment is written, on a connection that sees it; before
// that no bill counts as paid and the list comes out empty.
const QString OWN_COMMISSION = QStringLiteral("کمیسیون همین بارنامه");
const QString OLDER_COMMISSION = QStringLiteral("کمیسیون قبلی");
const QString EARLIER_DEBTS = QStringLiteral("بدهی‌های قبلی");

// What a record gathers from its driver's rows before it is finished.
struct Gathered {
    // Holds the running sums under `debt`, `amount` and `freight` until finish adds the texts.
    QVariantMap record;
    // Numbers and destinations are kept once each, in the order met, since they are joined into
    // the message as they stand.
    QStringList bill_nos;
    QStringList destinations;
    QList<qint64> bill_ids;
};

// What the payment wrote on one bill.
struct Recorded {
    qint64 paid = 0;
    qint64 offset = 0;
};

// The recorded figures of the bills among `rows` that are paid, by bill id.
QHash<qint64, Recorded> recorded_payments(Context& ctx, const QList<QVariantMap>& rows)
{
    QList<qint64> ids;
    for (const QVariantMap& row : rows) {
        // A row whose id is missing or not a number is left out of the query instead of being
        // asked for as bill 0.
        bool ok = false;
        const qint64 id = row.value(ID).toLongLong(&ok);
        if (ok)
            ids << id;
    }
    QHash<qint64, Recorded> found;
    if (ids.isEmpty())
        return found;
    const QList<QVariantMap> bills = ctx.db.fetchall(
        QStringLiteral("SELECT id, ar_paid_amount, ar_offset_amount FROM bills"
                       " WHERE id IN (SELECT value FROM json_each(:ids)) AND ar_status = 'paid'"),
        {{QStringLiteral("ids"), app::services::base::ids_json(ids)}});
    for (const QVariantMap& bill : bills)
        found.insert(bill.value(ID).toLongLong(),
                     {app::core::money::parse_amount(bill.value(QStringLiteral("ar_paid_amount"))),
                      app::core::money::parse_amount(bill.value(QStringLiteral("ar_offset_amount")))});
    return found;
}

// One deduction of a payment: its amount and the category and bill of its debt.
struct Deduction {
    qint64 amount = 0;
    QString category;
    // Kept as a variant so that a debt tied to no bill stays null and is not taken for one of bill
    // 0.
    QVariant debt_bill;
};

// A bill's deductions from one source only: its ledger rows, or failing those
// the offset receipts a payment made before the ledger existed left.
QList<Deduction> deductions_of(Context& ctx, qint64 bill_id)
{
    // The sources are never added together, as a deduction present in both would be told twice.
    // One ledger row is enough for the receipts not to be read.
    QList<Deduction> out;
    for (const QVariantMap& entry : ledger_for_bill(ctx, bill_id))
        out.append({entry.value(AMOUNT).toLongLong(), entry.value(QStringLiteral("debt_category")).toString(),
                    entry.value(QStringLiteral("debt_bill_id"))});
    if (!out.isEmpty())
        return out;
    const QList<QVariantMap> receipts = ctx.db.fetchall(
        QStringLiteral("SELECT p.amount, d.category, d.bill_id FROM debt_payments p JOIN debts d ON d.id = p.debt_id"
                       " WHERE p.offset_bill_id = :b ORDER BY p.id"),
        {{QStringLiteral("b"), bill_id}});
    for (const QVariantMap& receipt : receipts)
        out.append({receipt.value(AMOUNT).toLongLong(), receipt.value(QStringLiteral("category")).toString(),
                    receipt.value(BILL_ID)});
    return out;
}

QString trimmed_text(const QVariant& value) { return value.isNull() ? QString("") : value.toString().trimmed(); }

QString bill_phrase(const QStringList& numbers)
{
    // The plural wording needs two numbers; a group with no bill number at all gets the bare word,
    // so the sentence still reads.
    if (numbers.size() >= 2)
        return QStringLiteral("بارنامه‌های ") + numbers.join(QStringLiteral("، "));
    if (numbers.size() == 1)
        return QStringLiteral("بارنامه ") + numbers.first();
    return QStringLiteral("بارنامه");
}

QVariantMap new_record(const QVariantMap& row)
{
    // The first paid row of a driver supplies name, mobile and plate; later rows only add to the
    // sums and lists. A record without a mobile is still built, with `valid` false, and it is for
    // the caller to heed that.
    const QVariant mobile = row.value(QStringLiteral("driver_mobile"));
    return {{QStringLiteral("kind"), QStringLiteral("driver")},
            {QStringLiteral("id"), row.value(QStringLiteral("driver_id"))},
            {QStringLiteral("name"), trimmed_text(row.value(QStringLiteral("driver_name")))},
            {QStringLiteral("mobile"), mobile},
            {QStringLiteral("plate"), row.value(QStringLiteral("plate")).toString()},
            {QStringLiteral("plate_key"), row.value(QStringLiteral("plate_key")).toString()},
            {QStringLiteral("debt"), qint64(0)},
            {QStringLiteral("amount"), qint64(0)},
            {QStringLiteral("freight"), qint64(0)},
            {QStringLiteral("valid"), !mobile.toString().isEmpty()}};
}

void add_row(Gathered& g, const QVariantMap& row, const Recorded& paid)
{
    QVariantMap& r = g.record;
    // A bill paid 900 with 100 offset adds 100 to `debt`, 900 to `amount` and 1000 to `freight`.
    // Only `amount` is held at zero or above: with -50 paid and 150 offset it gains 0, while
    // `freight` gains 100.
    r[QStringLiteral("debt")] = r.value(QStringLiteral("debt")).toLongLong() + paid.offset;
    r[QStringLiteral("amount")] = r.value(QStringLiteral("amount")).toLongLong() + std::max<qint64>(paid.paid, 0);
    r[QStringLiteral("freight")] = r.value(QStringLiteral("freight")).toLongLong() + paid.paid + paid.offset;
    const QString no = trimmed_text(row.value(QStringLiteral("bill_no")));
    if (!no.isEmpty() && !g.bill_nos.contains(no))
        g.bill_nos << no;
    g.bill_ids << row.value(ID).toLongLong();
    const QString destination = trimmed_text(row.value(QStringLiteral("destination")));
    if (!destination.isEmpty() && !g.destinations.contains(destination))
        g.destinations << destination;
}

QString items_text(const QList<QPair<QString, qint64>>& breakdown)
{
    QStringList parts;
    for (const auto& [label, amount] : breakdown)
        parts << label + QLatin1Char(' ') + app::core::money::fmt_amount(amount);
    return parts.join(QStringLiteral(" + "));
}

QVariantMap finish(Context& ctx, Gathered& g, const QString& pay_date)
{
    QVariantMap r = g.record;
    // The sum of recorded offsets decides both the template and whether a breakdown is looked up,
    // so a message without an offset never lists items.
    const qint64 offset = r.value(QStringLiteral("debt")).toLongLong();
    r.insert(QStringLiteral("bill"), bill_phrase(g.bill_nos));
    r.insert(QStringLiteral("destination"), g.destinations.join(QStringLiteral("، ")));
    r.insert(QStringLiteral("date"), pay_date);
    r.insert(QStringLiteral("offset"), offset);
    r.insert(QStringLiteral("template"),
             offset > 0 ? QStringLiteral("payment_done_with_offset") : QStringLiteral("payment_done"));
    QList<QPair<QString, qint64>> breakdown;
    // The second argument holds this driver's bills only. A commission of a bill gathered under
    // another driver therefore counts as an older one, even if the same payment covered it.
    if (offset > 0)
        breakdown = _offset_items(ctx, g.bill_ids, QSet<qint64>(g.bill_ids.cbegin(), g.bill_ids.cend()));
    // An offset recorded without a line that names its debts: one sum.
    if (breakdown.isEmpty() && offset > 0)
        breakdown << qMakePair(EARLIER_DEBTS, offset);
    r.insert(QStringLiteral("items"), items_text(breakdown));
    // Null means the debt could not be told, which differs from zero: null leaves the closing line
    // empty, zero or less says the debt is settled, and anything above states the amount.
    const QVariant remaining = _plate_remaining(ctx, r.value(QStringLiteral("plate_key")).toString(), r.value(QStringLiteral("id")));
    r.insert(QStringLiteral("remaining"), remaining);
    QString line;
    if (!remaining.isNull())
        line = remaining.toLongLong() <= 0 ? QStringLiteral("بدهی شما تسویه شد.")
                                          : QStringLiteral("مانده بدهی شما: ")
                + app::core::money::fmt_amount(remaining.toLongLong()) + QStringLiteral(" ریال.");
    r.insert(QStringLiteral("remaining_line"), line);
    return r;
}

}  // namespace

QList<QVariantMap> payment_sms_recipients(Context& ctx, const QList<QVariantMap>& rows, const QString& pay_date)
{
    // An empty date becomes today's once, before the loop, so all records carry the same one.
    const QString date = pay_date.isEmpty() ? app::core::jalali::today() : pay_date;
    const QHash<qint64, Recorded> recorded = recorded_payments(ctx, rows);
    QList<Gathered> gathered;
    // `keys` and `gathered` grow together, so a position found in one is valid in the other.
    // Records come out in the order in which each driver's first paid row appears.
    QList<QVariant> keys;
    for (const QVariantMap& row : rows) {
        // A bill the payment did not mark paid is not told as paid.
        const auto paid = recorded.constFind(row.value(ID).toLongLong());
        if (paid == recorded.cend())
            continue;
        const QVariant key = row.value(QStringLiteral("driver_id"));
        qsizetype at = keys.indexOf(key);
        if (at < 0) {
            keys << key;
            gathered.append({new_record(row), {}, {}, {}});
            at = keys.size() - 1;
        }
        add_row(gathered[at], row, *paid);
    }
    QList<QVariantMap> records;
    for (Gathered& g : gathered)
        records << finish(ctx, g, date);
    return records;
}

QList<QPair<QString, qint64>> _offset_items(Context& ctx, const QList<qint64>& bill_ids,
                                            const QSet<qint64>& paid_bill_ids)
{
    // With bills 7 and 9 paid, 100 taken for a debt of bill 9, 40 for a commission of bill 3 and
    // 60 for a manual debt with no bill give 100 own, 40 older and 60 under the title of manual.
    qint64 own = 0;
    qint64 older_commission = 0;
    QList<QPair<QString, qint64>> other;
    for (const qint64 bill_id : bill_ids) {
        for (const Deduction& entry : deductions_of(ctx, bill_id)) {
            const qint64 amount = entry.amount;
            if (amount <= 0)
                continue;
            QString category = entry.category;
            if (category.isEmpty())
                category = QStringLiteral("manual");
            const QVariant& debt_bill = entry.debt_bill;
            // The bill is tested before the category, so any debt of a bill in the set goes under
            // the own label, also when another of those bills paid it.
            if (!debt_bill.isNull() && paid_bill_ids.contains(debt_bill.toLongLong())) {
                own += amount;
            } else if (category == QStringLiteral("commission")) {
                older_commission += amount;
            } else {
                QString label = app::core::db::title_of(app::core::db::DEBT_CATEGORIES(), category);
                // A category without a title is shown by its code, so its amount is not lost from
                // the text.
                if (label.isEmpty())
                    label = category;
                // Merging goes by label, so categories that share a title end up in one item.
                auto it = std::find_if(other.begin(), other.end(), [&](const auto& e) { return e.first == label; });
                if (it == other.end())
                    other << qMakePair(label, amount);
                else
                    it->second += amount;
            }
        }
    }
    // Own commission, older commission, then the rest in the order first met; a zero sum gives no
    // item.
    QList<QPair<QString, qint64>> result;
    if (own > 0)
        result << qMakePair(OWN_COMMISSION, own);
    if (older_commission > 0)
        result << qMakePair(OLDER_COMMISSION, older_commission);
    return result + other;
}

QVariant _plate_remaining(Context& ctx, const QString& plate_key, const QVariant& driver_id)
{
    try {
        QList<qint64> ids;
        if (!plate_key.trimmed().isEmpty())
            ids = plate_driver_ids(ctx, plate_key);
        // The single driver stands in when the plate key is blank or matches no driver. An id that
        // is not a number gives null, not a debt of zero.
        if (ids.isEmpty() && !driver_id.isNull() && !driver_id.toString().isEmpty()) {
            bool ok = false;
            const qint64 id = driver_id.toLongLong(&ok);
            if (!ok)
                return {};
            ids << id;
        }
        if (ids.isEmpty())
            return {};
        // Every unsettled debt of these drivers counts, including those of pending after-receipt
        // bills, which ordinary_pool leaves out; unbooked commissions are not in it. No open debt
        // gives 0, which finish words as settled.
        return ctx.db
            .scalar(QStringLiteral("SELECT COALESCE(SUM(d.debit - d.credit), 0) FROM debts d JOIN drivers r ON r.id = d.driver_id"
                                   " WHERE d.driver_id IN (SELECT value FROM json_each(:ids)) AND d.status <> 'settled'"),
                    {{QStringLiteral("ids"), app::services::base::ids_json(ids)}})
            .toLongLong();
    } catch (const std::exception&) {
        // The text still goes out, without its closing sentence.
        return {};
    }
}

}  // namespace app::services::after_receipt
