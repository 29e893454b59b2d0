#include "app/services/demo/demo.h"

#include <limits>

namespace app::services::demo {

qint64 Random::integer(qint64 a, qint64 b)
{
    if (b <= a)
        return a;
    const quint64 span = quint64(b) - quint64(a) + 1;
    // Draws above the last whole multiple of the span are thrown back, so every
    // value has the same chance.
    const quint64 limit = std::numeric_limits<quint64>::max() - std::numeric_limits<quint64>::max() % span;
    quint64 x = engine_();
    while (x >= limit)
        x = engine_();
    return qint64(quint64(a) + x % span);
}

double Random::real()
{
    // The top 53 bits: every double of the form k / 2^53.
    return double(engine_() >> 11) * (1.0 / 9007199254740992.0);
}

qint64 draw_new(Random& random, qint64 a, qint64 b, std::set<qint64>& taken)
{
    for (;;) {
        const qint64 value = random.integer(a, b);
        if (taken.insert(value).second)
            return value;
    }
}

namespace {

qint64 share_of(qint64 collected, double share)
{
    const auto part = qint64(double(collected) * share);  // cut toward zero
    return part / 10000 * 10000;
}

}  // namespace

SheetFigures sheet_figures(qint64 commission, qint64 received, qint64 new_debts_total, qint64 discount,
                           qint64 variance, double card_share, double card_to_card_share)
{
    SheetFigures f;
    const qint64 before = commission + received - new_debts_total;
    f.discount = discount;
    f.variance = variance;
    if (before - (discount + variance) < 0) {
        f.discount = 0;
        f.variance = 0;
    }
    f.collected = before - (f.discount + f.variance);
    f.card = share_of(f.collected, card_share);
    f.card_to_card = share_of(f.collected, card_to_card_share);
    f.cash = f.collected - f.card - f.card_to_card;
    return f;
}

}  // namespace app::services::demo
