// Who is told by SMS what a freight payment deposited and deducted: one record
// per driver, with the deductions by kind from the ledger the payment wrote
// and the plate's open debt as it stands after the payment.
#include "app/core/db/constants.h"
#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/services/after_receipt/internal.h"

#include <algorithm>
#include <exception>

namespace app::services::after_receipt {

namespace {

const QString OWN_COMMISSION = QStringLiteral("کمیسیون همین بارنامه");
const QString OLDER_COMMISSION = QStringLiteral("کمیسیون قبلی");
const QString EARLIER_DEBTS = QStringLiteral("بدهی‌های قبلی");

// What a record gathers from its driver's rows before it is finished.
struct Gathered {
    QVariantMap record;
    QStringList bill_nos;
    QStringList destinations;
    QList<qint64> bill_ids;
    qint64 own_debt = 0;
};

QString trimmed_text(const QVariant& value) { return value.isNull() ? QString("") : value.toString().trimmed(); }

QString bill_phrase(const QStringList& numbers)
{
    if (numbers.size() >= 2)
        return QStringLiteral("بارنامه‌های ") + numbers.join(QStringLiteral("، "));
    if (numbers.size() == 1)
        return QStringLiteral("بارنامه ") + numbers.first();
    return QStringLiteral("بارنامه");
}

QVariantMap new_record(const QVariantMap& row)
{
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

void add_row(Gathered& g, const QVariantMap& row)
{
    QVariantMap& r = g.record;
    const qint64 payable = row.value(QStringLiteral("payable")).toLongLong();
    const qint64 pay_freight = row.value(QStringLiteral("pay_freight")).toLongLong();
    r[QStringLiteral("debt")] = r.value(QStringLiteral("debt")).toLongLong() + row.value(QStringLiteral("deduction")).toLongLong();
    r[QStringLiteral("amount")] = r.value(QStringLiteral("amount")).toLongLong() + std::max<qint64>(payable, 0);
    r[QStringLiteral("freight")] = r.value(QStringLiteral("freight")).toLongLong()
        + (pay_freight != 0 ? pay_freight : row.value(QStringLiteral("freight_amount")).toLongLong());
    g.own_debt += row.value(QStringLiteral("own_debt")).toLongLong();
    const QString no = trimmed_text(row.value(QStringLiteral("bill_no")));
    if (!no.isEmpty() && !g.bill_nos.contains(no))
        g.bill_nos << no;
    if (!row.value(QStringLiteral("id")).toString().isEmpty())
        g.bill_ids << row.value(QStringLiteral("id")).toLongLong();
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
    const qint64 offset = r.value(QStringLiteral("debt")).toLongLong();
    r.insert(QStringLiteral("bill"), bill_phrase(g.bill_nos));
    r.insert(QStringLiteral("destination"), g.destinations.join(QStringLiteral("، ")));
    r.insert(QStringLiteral("date"), pay_date);
    r.insert(QStringLiteral("offset"), offset);
    r.insert(QStringLiteral("template"),
             offset > 0 ? QStringLiteral("payment_done_with_offset") : QStringLiteral("payment_done"));
    QList<QPair<QString, qint64>> breakdown;
    if (!g.bill_ids.isEmpty())
        breakdown = _offset_items(ctx, g.bill_ids, QSet<qint64>(g.bill_ids.cbegin(), g.bill_ids.cend()));
    // Payments without ledger rows: the plan's own share of each bill, and the rest.
    if (breakdown.isEmpty() && offset > 0) {
        const qint64 other = offset - g.own_debt;
        if (g.own_debt > 0)
            breakdown << qMakePair(OWN_COMMISSION, g.own_debt);
        if (other > 0)
            breakdown << qMakePair(EARLIER_DEBTS, other);
    }
    r.insert(QStringLiteral("items"), items_text(breakdown));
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
    const QString date = pay_date.isEmpty() ? app::core::jalali::today() : pay_date;
    QList<Gathered> gathered;
    QList<QVariant> keys;
    for (const QVariantMap& row : rows) {
        const QVariant key = row.value(QStringLiteral("driver_id"));
        qsizetype at = keys.indexOf(key);
        if (at < 0) {
            keys << key;
            gathered.append({new_record(row), {}, {}, {}, 0});
            at = keys.size() - 1;
        }
        add_row(gathered[at], row);
    }
    QList<QVariantMap> records;
    for (Gathered& g : gathered)
        records << finish(ctx, g, date);
    return records;
}

QList<QPair<QString, qint64>> _offset_items(Context& ctx, const QList<qint64>& bill_ids,
                                            const QSet<qint64>& paid_bill_ids)
{
    qint64 own = 0;
    qint64 older_commission = 0;
    QList<QPair<QString, qint64>> other;
    for (const qint64 bill_id : bill_ids) {
        for (const QVariantMap& entry : ledger_for_bill(ctx, bill_id)) {
            const qint64 amount = entry.value(QStringLiteral("amount")).toLongLong();
            if (amount <= 0)
                continue;
            QString category = entry.value(QStringLiteral("debt_category")).toString();
            if (category.isEmpty())
                category = QStringLiteral("manual");
            const QVariant debt_bill = entry.value(QStringLiteral("debt_bill_id"));
            if (!debt_bill.isNull() && paid_bill_ids.contains(debt_bill.toLongLong())) {
                own += amount;
            } else if (category == QStringLiteral("commission")) {
                older_commission += amount;
            } else {
                QString label = app::core::db::title_of(app::core::db::DEBT_CATEGORIES(), category);
                if (label.isEmpty())
                    label = category;
                auto it = std::find_if(other.begin(), other.end(), [&](const auto& e) { return e.first == label; });
                if (it == other.end())
                    other << qMakePair(label, amount);
                else
                    it->second += amount;
            }
        }
    }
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
        if (ids.isEmpty() && !driver_id.isNull() && !driver_id.toString().isEmpty()) {
            bool ok = false;
            const qint64 id = driver_id.toLongLong(&ok);
            if (!ok)
                return {};
            ids << id;
        }
        if (ids.isEmpty())
            return {};
        return ctx.db
            .scalar(QStringLiteral("SELECT COALESCE(SUM(d.debit - d.credit), 0) FROM debts d JOIN drivers r ON r.id = d.driver_id"
                                   " WHERE d.driver_id IN (SELECT value FROM json_each(:ids)) AND d.status <> 'settled'"),
                    {{QStringLiteral("ids"), _ids_json(ids)}})
            .toLongLong();
    } catch (const std::exception&) {
        // The text still goes out, without its closing sentence.
        return {};
    }
}

}  // namespace app::services::after_receipt
