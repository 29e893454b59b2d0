/*
 * Fills in and splits the amounts of a bill from whichever of them are given. Each input is parsed
 * to an optional amount and checked against the largest allowed, then a base is chosen, the
 * missing shares are estimated from it by percentage, and the remaining totals are derived from
 * the shares. That order matters, because each step reads what the earlier ones filled in. The
 * percentages come from the settings table or are passed in by the caller, and sums that would
 * overflow raise a ServiceError.
 */
#include "app/services/bills/bills.h"

#include "app/core/db/db.h"
#include "app/core/money.h"

#include <QHash>

#include <algorithm>
#include <optional>

namespace app::services::bills {

namespace money = core::money;

namespace {

// Keeps a missing amount apart from a given 0: a terminal share of 0 stays 0, while an empty one
// is estimated.
std::optional<qint64> optional_amount(const QVariant& value)
{
    const QVariant v = _opt(value);
    if (v.isNull())
        return std::nullopt;
    return v.toLongLong();
}

// Zero counts as missing for the commission and the given base.
std::optional<qint64> nonzero_amount(const QVariant& value)
{
    const auto v = optional_amount(value);
    if (v && *v == 0)
        return std::nullopt;
    return v;
}

// Ties go to the even rial: 0.5 percent of 100 is 0.5 and gives 0, of 300 is 1.5 and gives 2.
qint64 percent_of(qint64 base, double pct) { return money::round_half_even(static_cast<double>(base) * pct / 100); }

// The split's arithmetic refuses to wrap around: a wrapped sum would be saved
// as a negative freight or share.
const QString SPLIT_TOO_LARGE = QStringLiteral("مبلغ‌های این بارنامه بیشتر از حد مجاز است.");

qint64 split_add(qint64 a, qint64 b)
{
    qint64 out = 0;
    if (__builtin_add_overflow(a, b, &out))
        throw base::ServiceError(SPLIT_TOO_LARGE);
    return out;
}

qint64 split_sub(qint64 a, qint64 b)
{
    qint64 out = 0;
    if (__builtin_sub_overflow(a, b, &out))
        throw base::ServiceError(SPLIT_TOO_LARGE);
    return out;
}

qint64 split_mul(qint64 a, qint64 b)
{
    qint64 out = 0;
    if (__builtin_mul_overflow(a, b, &out))
        throw base::ServiceError(SPLIT_TOO_LARGE);
    return out;
}

// A given amount of the split, refused beyond the largest amount.
std::optional<qint64> split_input(const std::optional<qint64>& amount, const QString& label)
{
    // A missing amount passes through unchecked, to be estimated later.
    if (amount)
        money::check_max_amount(*amount, label);
    return amount;
}

}  // namespace

// With a connection given, the settings are read through it; otherwise through the database
// object.
Rates rates(core::db::Database& db, core::db::Connection* conn)
{
    // One read for the three: a bill is saved once per row of an import.
    const QString sql = QStringLiteral("SELECT key, value FROM settings WHERE key IN "
                                       "('company_share_pct', 'terminal_share_pct', 'insurance_pct')");
    QHash<QString, QString> stored;
    for (const core::db::Row& row : conn ? conn->fetchall(sql) : db.fetchall(sql))
        stored.insert(row.value(QStringLiteral("key")).toString(), row.value(QStringLiteral("value")).toString());
    const auto rate = [&stored](const QString& key, double fallback) {
        const auto found = stored.constFind(key);
        // An absent key and a value that does not parse both end in the fallback.
        return found == stored.constEnd() ? fallback : core::db::parse_setting_number(*found).value_or(fallback);
    };
    const Rates defaults;
    return {rate(QStringLiteral("company_share_pct"), defaults.company),
            rate(QStringLiteral("terminal_share_pct"), defaults.terminal),
            rate(QStringLiteral("insurance_pct"), defaults.insurance)};
}

QVariant _opt(const QVariant& value)
{
    if (value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty()))
        return {};
    return money::parse_amount(value);
}

QVariantMap compute_shares(const Rates& r, const QVariant& freight_in, const QVariant& commission_in,
                           const QVariant& terminal_in, const QVariant& insurance_in, const QVariant& company_in,
                           const QVariant& fixed_in, const QVariant& base_in)
{
    // From here on a freight of 0 means unknown, whether it was missing or typed as 0; it is
    // filled in at the end.
    qint64 freight = split_input(optional_amount(freight_in), QStringLiteral("کرایه")).value_or(0);
    std::optional<qint64> commission = split_input(nonzero_amount(commission_in), QStringLiteral("سهم راننده (کمیسیون)"));
    std::optional<qint64> terminal = split_input(optional_amount(terminal_in), QStringLiteral("حق پایانه"));
    std::optional<qint64> insurance = split_input(optional_amount(insurance_in), QStringLiteral("بیمه تکمیلی"));
    std::optional<qint64> company = split_input(optional_amount(company_in), QStringLiteral("کمیسیون شرکت"));
    std::optional<qint64> fixed = split_input(optional_amount(fixed_in), QStringLiteral("بیمه ثابت و مالیات"));
    const std::optional<qint64> given_base = split_input(nonzero_amount(base_in), QStringLiteral("کرایه پایه"));
    // Recorded now because the optionals are filled with estimates below, after which given and
    // estimated can no longer be told apart.
    const bool commission_given = commission.has_value();
    const bool company_given = company.has_value();

    const double pct_sum = (r.company + r.terminal) + r.insurance;
    qint64 b = 0;
    // In order of preference: the given base; freight less commission, not below 0; the base
    // worked back from the commission; the base worked back from the freight. At the default 15.5
    // percent, a commission of 155,000 alone or a freight of 1,155,000 alone both give 1,000,000.
    // A percentage sum of 0 gives 0 instead of a division by zero.
    if (given_base)
        b = *given_base;
    else if (commission && freight != 0)
        b = std::max<qint64>(split_sub(freight, *commission), 0);
    else if (commission)
        b = pct_sum != 0 ? money::round_half_even(static_cast<double>(split_mul(*commission, 100)) / pct_sum) : 0;
    else if (freight != 0)
        b = money::round_half_even(static_cast<double>(freight) / (1 + pct_sum / 100));

    if (!company)
        company = percent_of(b, r.company);
    if (!terminal)
        terminal = percent_of(b, r.terminal);
    if (!insurance)
        insurance = percent_of(b, r.insurance);

    if (!fixed) {
        fixed = 0;
        if (commission_given) {
            // What a given commission leaves after the three shares is the fixed part. With
            // freight 1,175,000 and commission 175,000 the shares are 60,000, 90,000 and 5,000,
            // leaving 20,000. If the shares exceed the commission, the fixed part is 0.
            const qint64 remainder = split_sub(split_sub(split_sub(*commission, *company), *terminal), *insurance);
            fixed = std::max<qint64>(remainder, 0);
            // A few rials left over are the rounding of an estimated company commission.
            if (!company_given && remainder > 0 && remainder <= 10) {
                *company = split_add(*company, remainder);
                // The remainder now sits in the company share, so leaving it here as well would
                // count it twice: a commission of 155,004 on a base of 1,000,000 gives company
                // 60,004 and fixed 0.
                fixed = 0;
            }
        }
    }
    // Needs all four parts, so it comes after the fixed part is settled.
    if (!commission)
        commission = split_add(split_add(split_add(*company, *terminal), *insurance), *fixed);
    if (freight == 0)
        freight = split_add(b, *commission);

    // The base freight is taken from the final freight and commission, not from b. With freight
    // 1,000, commission 200 and a given base of 700, the estimates use 700 but the result says
    // 800.
    return {{QStringLiteral("freight_amount"), freight},
            {QStringLiteral("commission_amount"), *commission},
            {QStringLiteral("company_share"), *company},
            {QStringLiteral("terminal_share"), *terminal},
            {QStringLiteral("insurance_amount"), *insurance},
            {QStringLiteral("fixed_fees"), *fixed},
            {QStringLiteral("base_freight"), std::max<qint64>(split_sub(freight, *commission), 0)},
            {QStringLiteral("pass_through"), split_sub(*commission, *company)}};
}

// Reads the settings on every call; a caller with many bills can read the rates once and use the
// other overload.
QVariantMap compute_shares(core::db::Database& db, const QVariant& freight, const QVariant& commission,
                           const QVariant& terminal, const QVariant& insurance, const QVariant& company,
                           const QVariant& fixed, const QVariant& base)
{
    return compute_shares(rates(db), freight, commission, terminal, insurance, company, fixed, base);
}

}  // namespace app::services::bills
