// The split of a bill's fees: amounts that came with the bill stay as they came,
// missing ones are estimated from the company's three percentages.
#include "app/services/bills.h"

#include "app/core/money.h"

#include <algorithm>

namespace app::services::bills {

namespace money = app::core::money;

namespace {

// Zero is not empty here: a passed 0 counts as an amount that was given, while null and an empty
// string count as missing.
bool is_empty_value(const QVariant& value)
{
    return value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty());
}

qint64 rounded(double x)
{
    return money::round_half_even(x);
}

}  // namespace

Rates rates(Context& ctx)
{
    Rates r;
    r.company = ctx.db.get_float(QStringLiteral("company_share_pct"), 6.0);
    r.terminal = ctx.db.get_float(QStringLiteral("terminal_share_pct"), 9.0);
    r.insurance = ctx.db.get_float(QStringLiteral("insurance_pct"), 0.5);
    return r;
}

std::optional<qint64> _opt(const QVariant& value)
{
    if (is_empty_value(value))
        return std::nullopt;
    return money::parse_amount(value);
}

// Works out the base b first, since each estimated share is a percentage of it. The fixed fees
// then need the shares, the commission needs the fixed fees, and the freight needs the commission,
// so the order must stay.
QVariantMap compute_shares(Context& ctx, const QVariant& freight_arg, const QVariant& commission_arg,
                           const QVariant& terminal_arg, const QVariant& insurance_arg, const QVariant& company_arg,
                           const QVariant& fixed_arg, const QVariant& base_arg)
{
    const Rates r = rates(ctx);
    const double c = r.company, t = r.terminal, i = r.insurance;

    qint64 freight = is_empty_value(freight_arg) ? 0 : money::parse_amount(freight_arg);
    std::optional<qint64> commission = _opt(commission_arg);
    // A commission of 0 is taken as unknown and gets estimated, and so is a base of 0 below; a 0
    // for the company, terminal, insurance or fixed amount stays.
    if (commission == 0)
        commission.reset();
    std::optional<qint64> terminal = _opt(terminal_arg);
    std::optional<qint64> insurance = _opt(insurance_arg);
    std::optional<qint64> company = _opt(company_arg);
    std::optional<qint64> fixed = _opt(fixed_arg);
    std::optional<qint64> base = _opt(base_arg);
    if (base == 0)
        base.reset();

    const bool commission_given = commission.has_value();
    const bool company_given = company.has_value();

    const double s = (c + t) + i;
    // A given base wins, then freight less commission, then either one scaled by s. At the default
    // rates s is 15.5, so freight 1155000 alone gives 1155000 / 1.155 = 1000000, and commission
    // 155000 alone gives 15500000 / 15.5 = 1000000. The test on s avoids a division by zero when
    // the rates add up to 0.
    qint64 b = 0;
    if (base)
        b = *base;
    else if (commission && freight != 0)
        b = std::max<qint64>(freight - *commission, 0);
    else if (commission)
        b = s != 0 ? rounded((double(*commission) * 100.0) / s) : 0;
    else if (freight != 0)
        b = rounded(double(freight) / (1.0 + s / 100.0));

    if (!company)
        company = rounded((double(b) * c) / 100.0);
    if (!terminal)
        terminal = rounded((double(b) * t) / 100.0);
    if (!insurance)
        insurance = rounded((double(b) * i) / 100.0);

    if (!fixed) {
        if (commission_given) {
            // Freight 1155004 with commission 155004 gives b = 1000000 and shares of 60000, 90000
            // and 5000. The 4 left over goes to the company, making 60004, so the parts still add
            // up to the commission.
            const qint64 remainder = *commission - *company - *terminal - *insurance;
            fixed = std::max<qint64>(remainder, 0);
            // A few rials left over are the rounding of an estimated company
            // commission, not fees of their own.
            if (!company_given && remainder > 0 && remainder <= 10) {
                company = *company + remainder;
                fixed = 0;
            }
        } else {
            fixed = 0;
        }
    }

    if (!commission)
        commission = *company + *terminal + *insurance + *fixed;
    if (freight == 0)
        freight = b + *commission;

    return {
        {QStringLiteral("freight_amount"), freight},
        {QStringLiteral("commission_amount"), *commission},
        {QStringLiteral("company_share"), *company},
        {QStringLiteral("terminal_share"), *terminal},
        {QStringLiteral("insurance_amount"), *insurance},
        {QStringLiteral("fixed_fees"), *fixed},
        {QStringLiteral("base_freight"), std::max<qint64>(freight - *commission, 0)},
        {QStringLiteral("pass_through"), *commission - *company},
    };
}

}  // namespace app::services::bills
