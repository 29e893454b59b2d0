// The after-receipt vocabulary and the freight each row is to be paid on.
#include "app/core/money.h"
#include "app/services/after_receipt/after_receipt.h"
#include "app/services/delivery/delivery.h"

namespace app::services::after_receipt {

using app::core::money::parse_amount;

// Rows get their freight figures in two steps: `basis_of` reads the delivery settings, optionally
// swapping the basis for one call, and `apply_basis` takes that map and writes the results into
// the rows in place. The keys of `BASIS` bound both ways of choosing a basis, but an unknown key
// is ignored by `basis_of` and refused with an error by `set_freight_basis`. Only
// `set_freight_basis` stores anything, under the settings key freight_basis.
const CodeTitles& STATUS()
{
    static const CodeTitles status {{QStringLiteral("pending"), QStringLiteral("در انتظار پرداخت")},
                                    {QStringLiteral("paid"), QStringLiteral("پرداخت‌شده")}};
    return status;
}

const CodeTitles& BASIS()
{
    static const CodeTitles basis {{QStringLiteral("bill"), QStringLiteral("تناژ بارنامه")},
                                   {QStringLiteral("delivery"), QStringLiteral("تناژ تحویل")}};
    return basis;
}

const QString HELD_BACK_REASON = QStringLiteral("کمیسیون این بارنامه موقع پرداخت کرایه خودش کسر می‌شود");

const QStringList& _ADDR_LABELS()
{
    static const QStringList labels {QStringLiteral("آدرس"),  QStringLiteral("ادرس"),     QStringLiteral("نشانی"),
                                     QStringLiteral("محل تحویل"), QStringLiteral("تحویل"), QStringLiteral("گیرنده"),
                                     QStringLiteral("به نشانی")};
    return labels;
}

QVariantMap basis_of(Context& ctx, const QVariant& override)
{
    QVariantMap cfg = delivery::settings(ctx);
    const QString wanted = override.toString();
    // An empty or unknown override matches no key here, so the stored basis stays in `cfg`.
    for (const auto& [key, title] : BASIS())
        if (wanted == key)
            cfg.insert(QStringLiteral("basis"), key);
    return cfg;
}

void apply_basis(QList<QVariantMap>& rows, const QVariantMap& cfg)
{
    // The fallback covers only a missing key; a basis that is present but empty goes on to
    // `payable_freight` as it is.
    const QString basis = cfg.value(QStringLiteral("basis"), QStringLiteral("bill")).toString();
    const qint64 step = parse_amount(cfg.value(QStringLiteral("step")));
    const QString marker = cfg.value(QStringLiteral("marker")).toString();
    for (QVariantMap& row : rows) {
        const QVariantMap priced = delivery::payable_freight(row, basis, step, marker);
        // A paid row is rebuilt from its two recorded parts, so a later change of basis or step
        // cannot move it: 70 paid out plus 30 offset gives 100, whatever `priced` says.
        const qint64 pay_freight = row.value(QStringLiteral("ar_status")).toString() == QLatin1String("paid")
                                       ? parse_amount(row.value(QStringLiteral("ar_paid_amount")))
                                             + parse_amount(row.value(QStringLiteral("ar_offset_amount")))
                                       : priced.value(QStringLiteral("amount")).toLongLong();
        row.insert(QStringLiteral("pay_freight"), pay_freight);
        // Signed: a payable 100 against a bill freight of 90 gives 10, and 80 gives -10.
        row.insert(QStringLiteral("freight_diff"), pay_freight - parse_amount(row.value(QStringLiteral("freight_amount"))));
        row.insert(QStringLiteral("basis_used"), priced.value(QStringLiteral("basis_used")));
        // Weights are divided by 1000, so 24500 becomes 24.5; a missing weight reads as 0.
        row.insert(QStringLiteral("delivered_tons"), row.value(QStringLiteral("delivered_weight")).toDouble() / 1000.0);
        row.insert(QStringLiteral("bill_tons"), row.value(QStringLiteral("weight")).toDouble() / 1000.0);
    }
}

void set_freight_basis(Context& ctx, const QString& basis)
{
    ctx.require_write(QStringLiteral("bills.edit"));
    // Checked before the write begins, so a refused basis leaves the settings untouched.
    if (app::core::db::title_of(BASIS(), basis).isEmpty())
        throw base::ServiceError(QStringLiteral("مبنای کرایه معتبر نیست."));
    ctx.db.write([&](Connection& conn) {
        const QVariantMap key{{QStringLiteral("k"), QStringLiteral("freight_basis")}};
        const std::optional<QVariantMap> stored =
            conn.fetchone(QStringLiteral("SELECT value FROM settings WHERE key = :k"), key);
        // Choosing the value already stored ends here, without an update, an audit entry or a
        // notice.
        if (stored && stored->value(QStringLiteral("value")).toString() == basis)
            return false;
        QVariantMap params = key;
        params.insert(QStringLiteral("v"), basis);
        // The test is on the row, not its value: a row holding an empty value is updated, and only
        // a missing one is inserted.
        if (stored)
            conn.execute(QStringLiteral("UPDATE settings SET value = :v WHERE key = :k"), params);
        else
            conn.execute(QStringLiteral("INSERT INTO settings (key, value) VALUES (:k, :v)"), params);
        ctx.audit(QStringLiteral("update"), QStringLiteral("setting"), {},
                  QVariantMap{{QStringLiteral("key"), QStringLiteral("freight_basis")}, {QStringLiteral("value"), basis}},
                  &conn);
        ctx.notify(QStringLiteral("settings"), &conn);
        return true;
    });
}

}  // namespace app::services::after_receipt
