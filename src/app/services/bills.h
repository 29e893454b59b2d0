#pragma once
// Bills of lading. The money model of a bill: total freight = base freight +
// the bill fees (`commission_amount`, the driver's share); the bill fees =
// company commission + terminal share + supplementary insurance + fixed
// insurance and tax. Amounts that came with the bill are kept as given; only
// missing ones are estimated from the three percentage settings.

#include <QVariant>
#include <QVariantMap>

namespace app::core::db {
class Database;
}

namespace app::services::bills {

struct Rates {
    double company = 6.0;
    double terminal = 9.0;
    double insurance = 0.5;
};

// The percentages of the company settings (company_share_pct,
// terminal_share_pct, insurance_pct); a missing or unreadable one gives its default.
Rates rates(core::db::Database& db);

// Null for null or the empty text; otherwise the value read as whole rials (0 stays 0).
QVariant _opt(const QVariant& value);

// Completes and splits the amounts of one bill. Arguments are typed text,
// numbers or null; the result has exactly the keys freight_amount,
// commission_amount, company_share, terminal_share, insurance_amount,
// fixed_fees, base_freight and pass_through, each a qint64.
QVariantMap compute_shares(const Rates& rates, const QVariant& freight, const QVariant& commission = {},
                           const QVariant& terminal = {}, const QVariant& insurance = {}, const QVariant& company = {},
                           const QVariant& fixed = {}, const QVariant& base = {});
QVariantMap compute_shares(core::db::Database& db, const QVariant& freight, const QVariant& commission = {},
                           const QVariant& terminal = {}, const QVariant& insurance = {}, const QVariant& company = {},
                           const QVariant& fixed = {}, const QVariant& base = {});

}  // namespace app::services::bills
