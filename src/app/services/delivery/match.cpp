// Matching a factory's rows to the bills: rows summed by day and plate, each
// group given the bills of its plate on its day or the nearest day in the
// window, the delivered tonnage shared among them by their weights.
#include "app/services/delivery/internal.h"
#include "app/services/base/base.h"
#include "app/services/drivers/drivers.h"

#include "app/core/jalali.h"
#include "app/core/money.h"

#include <QHash>

#include <algorithm>
#include <numeric>
#include <optional>
#include <tuple>
#include <vector>

namespace app::services::delivery {

namespace {

using base::ServiceError;

// The factory rows of one plate on one day (or undated), summed.
struct Group {
    QString day;  // the date's text, empty when undated: the group's sort key with the plate key
    QVariant date;  // null when undated
    QString plate_key;
    QVariant plate;  // the first row's
    double delivered = 0.0;
    QStringList refs;
    int rows = 0;
    QVariant driver_name;  // the first row's
};

QVariantMap group_map(const Group& g)
{
    return OrderedMap()
        .add(QStringLiteral("date"), g.date)
        .add(QStringLiteral("delivered"), g.delivered)
        .add(QStringLiteral("driver_name"), g.driver_name)
        .add(QStringLiteral("plate"), g.plate)
        .add(QStringLiteral("plate_key"), g.plate_key)
        .add(QStringLiteral("refs"), g.refs)
        .add(QStringLiteral("rows"), g.rows)
        .take();
}

}  // namespace

QVariantMap match(Context& ctx, const QVariantList& items, int date_window, bool only_after_receipt)
{
    ctx.require(QStringLiteral("bills.view"));
    date_window = std::max(0, date_window);
    // The groups in the order first met, found by (date or empty, plate key);
    // taken in key order once all are summed.
    using GroupKey = std::pair<QString, QString>;
    std::vector<Group> groups;
    QHash<GroupKey, qsizetype> group_of;
    group_of.reserve(items.size());
    const QString DATE = QStringLiteral("date");
    const QString PLATE_KEY = QStringLiteral("plate_key");
    const QString DELIVERED = QStringLiteral("delivered");
    const QString REF = QStringLiteral("ref");
    const QString PLATE = QStringLiteral("plate");
    const QString DRIVER_NAME = QStringLiteral("driver_name");
    for (const QVariant& v : items) {
        const QVariantMap row = v.toMap();
        // One walk over the row's few entries instead of a search for each.
        QVariant date, plate_key, delivered, ref, plate, driver_name;
        for (auto it = row.cbegin(); it != row.cend(); ++it) {
            const QString& name = it.key();
            if (name == DATE)
                date = it.value();
            else if (name == PLATE_KEY)
                plate_key = it.value();
            else if (name == DELIVERED)
                delivered = it.value();
            else if (name == REF)
                ref = it.value();
            else if (name == PLATE)
                plate = it.value();
            else if (name == DRIVER_NAME)
                driver_name = it.value();
        }
        GroupKey k {date.isNull() ? QString() : date.toString(), plate_key.toString()};
        auto found = group_of.constFind(k);
        if (found == group_of.cend()) {
            Group& g = groups.emplace_back();
            g.day = k.first;
            g.date = date.toString().isEmpty() ? QVariant() : date;
            g.plate_key = k.second;
            g.plate = plate;
            g.driver_name = driver_name;
            found = group_of.insert(std::move(k), qsizetype(groups.size()) - 1);
        }
        Group& g = groups[size_t(*found)];
        g.delivered += as_real(delivered);
        g.rows += 1;
        if (const QString text = ref.toString(); !text.isEmpty())
            g.refs << text;
    }
    group_of.clear();
    std::vector<qsizetype> order(groups.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::sort(order.begin(), order.end(), [&groups](qsizetype a, qsizetype b) {
        const Group& x = groups[size_t(a)];
        const Group& y = groups[size_t(b)];
        return std::tie(x.day, x.plate_key) < std::tie(y.day, y.plate_key);
    });
    QStringList dates;
    for (const qsizetype at : order)
        if (const QString& day = groups[size_t(at)].day; !day.isEmpty() && (dates.isEmpty() || dates.last() != day))
            dates << day;
    if (dates.isEmpty())
        throw ServiceError(QStringLiteral("در فایل کارخانه تاریخ معتبری پیدا نشد."));
    const QString lo = app::core::jalali::add_days(dates.first(), -date_window);
    const QString hi = app::core::jalali::add_days(dates.last(), date_window);

    const app::core::db::CompactRows bills = ctx.db.fetch_compact(
        QStringLiteral("SELECT b.id, b.date, b.bill_no, b.weight, b.freight_amount, b.delivered_weight, "
                       "b.is_after_receipt, b.ar_status, "
                       "CASE WHEN b.driver_name IS NULL OR b.driver_name = '' THEN d.full_name ELSE b.driver_name END "
                       "AS driver_name, d.plate_two, d.plate_letter, d.plate_three, d.plate_iran "
                       "FROM bills b JOIN drivers d ON d.id = b.driver_id "
                       "WHERE b.date BETWEEN :lo AND :hi"),
        {{QStringLiteral("lo"), lo}, {QStringLiteral("hi"), hi}});
    // The columns by position: thousands of bills are read here, each value by name would search for it.
    struct Positions {
        int id, date, bill_no, weight, freight, delivered, ar, ar_status, driver, two, letter, three;
    } p {};
    // Dates, plates, names and states repeat down thousands of bills: each
    // distinct text is read once, and the entries share it.
    app::core::db::TextReader texts;
    const auto cell = [&texts](const app::core::db::CompactRow& b, int at) {
        const app::core::db::ResultBlock* block = b.block();
        return block && block->kind(b.block_row(), at) == app::core::db::ResultBlock::Kind::Text ? QVariant(texts(b, at))
                                                                                                 : b.at(at);
    };
    // The plates and days the file holds, numbered: a bill of any other plate
    // is passed over, and a bill is found by the two numbers.
    const auto number = [](QHash<QString, quint32>& numbers, const QString& text) {
        auto it = numbers.constFind(text);
        if (it == numbers.cend())
            it = numbers.insert(text, quint32(numbers.size()));
        return *it;
    };
    QHash<QString, quint32> plate_ids;
    plate_ids.reserve(qsizetype(groups.size()));
    for (const Group& g : groups)
        number(plate_ids, g.plate_key);
    QHash<QString, quint32> day_ids;
    const auto find_key = [](quint32 day, quint32 plate) { return (quint64(day) << 32) | plate; };
    // The bills of each (day, plate), in bill order; whether each is after receipt.
    QHash<quint64, QList<int>> index;
    std::vector<char> after_receipt(size_t(bills.size()), 0);
    if (!bills.isEmpty()) {
        const auto& cols = *bills.first().columns();
        p = {cols.position(QStringLiteral("id")),
             cols.position(QStringLiteral("date")),
             cols.position(QStringLiteral("bill_no")),
             cols.position(QStringLiteral("weight")),
             cols.position(QStringLiteral("freight_amount")),
             cols.position(QStringLiteral("delivered_weight")),
             cols.position(QStringLiteral("is_after_receipt")),
             cols.position(QStringLiteral("ar_status")),
             cols.position(QStringLiteral("driver_name")),
             cols.position(QStringLiteral("plate_two")),
             cols.position(QStringLiteral("plate_letter")),
             cols.position(QStringLiteral("plate_three"))};
        index.reserve(std::min<qsizetype>(bills.size(), qsizetype(groups.size()) * (2 * date_window + 1)));
        // A column's distinct stored texts each put once in the form the
        // plate key takes (repeated short texts share one stored value).
        const auto form = [](QHash<quint64, QString>& forms, const app::core::db::CompactRow& b, int at,
                             QString (*make)(const QVariant&)) {
            const app::core::db::ResultBlock* block = b.block();
            if (!block || block->kind(b.block_row(), at) != app::core::db::ResultBlock::Kind::Text)
                return make(b.at(at));
            const quint64 stored = block->cell_key(b.block_row(), at);
            auto it = forms.constFind(stored);
            if (it == forms.cend())
                it = forms.insert(stored, make(QVariant(QString::fromUtf8(block->utf8(b.block_row(), at)))));
            return *it;
        };
        const auto number_part = [](const QVariant& v) { return drivers::_text_of(v).trimmed(); };
        const auto letter_part = [](const QVariant& v) { return drivers::_key_letter(drivers::_text_of(v).trimmed()); };
        QHash<quint64, QString> threes, twos, letters;
        QString key;
        for (int i = 0; i < bills.size(); ++i) {
            const auto& b = bills[i];
            const QString three = form(threes, b, p.three, number_part);
            const QString two = form(twos, b, p.two, number_part);
            if (three.isEmpty() || two.isEmpty())
                continue;
            // The bill's plate key, written over the last one's: only a key
            // the file holds is kept, as its number.
            key.resize(0);
            key.append(three).append(form(letters, b, p.letter, letter_part)).append(two);
            const auto plate = plate_ids.constFind(key);
            if (plate == plate_ids.cend())
                continue;
            const quint32 day = number(day_ids, cell(b, p.date).toString());
            index[find_key(day, *plate)].append(i);
            after_receipt[size_t(i)] = b.at(p.ar).toBool();
        }
        // The range is read unsorted, as SQLite finds it (sorting thousands of
        // wide rows there is dearer than this): only the few bills of one day
        // and plate are put in bill order.
        for (QList<int>& rows : index)
            if (rows.size() > 1)
                std::sort(rows.begin(), rows.end(), [&bills, &p](int a, int b) {
                    return bills[a].at(p.id).toLongLong() < bills[b].at(p.id).toLongLong();
                });
    }

    // Each group's bills first, so that an entry is made whole once: whether
    // its bill is reached by another entry too is known before it is made.
    std::vector<QList<int>> reached_by(groups.size());
    std::vector<int> reached(size_t(bills.size()), 0);  // by bill row (one row per bill): entries
    // The days looked at for a date, nearest first (the earlier of two), as
    // day numbers (none for a day without bills): worked out once a date, not
    // once a plate.
    QHash<QString, std::vector<std::optional<quint32>>> days_of;
    for (size_t n = 0; n < groups.size(); ++n) {
        const Group& g = groups[n];
        QList<int>& candidates = reached_by[n];
        if (!g.day.isEmpty()) {
            auto days = days_of.find(g.day);
            if (days == days_of.end()) {
                std::vector<std::optional<quint32>> near;
                for (int step = 0; step <= 2 * date_window; ++step) {
                    const int offset = step == 0 ? 0 : (step % 2 ? -(step + 1) / 2 : step / 2);
                    const auto day = day_ids.constFind(app::core::jalali::add_days(g.day, offset));
                    near.push_back(day == day_ids.cend() ? std::nullopt : std::optional<quint32>(*day));
                }
                days = days_of.insert(g.day, std::move(near));
            }
            const quint32 plate = plate_ids.value(g.plate_key);
            for (const std::optional<quint32>& day : std::as_const(*days)) {
                if (!candidates.isEmpty())
                    break;
                if (!day)
                    continue;
                candidates = index.value(find_key(*day, plate));
                // The bills after receipt alone when some are and some not
                // (when all are, or none, the bills stay as found).
                const auto ar_count = std::count_if(candidates.cbegin(), candidates.cend(),
                                                    [&](int c) { return after_receipt[size_t(c)] != 0; });
                if (only_after_receipt && ar_count > 0 && ar_count < candidates.size()) {
                    QList<int> ar;
                    ar.reserve(ar_count);
                    for (int c : std::as_const(candidates))
                        if (after_receipt[size_t(c)])
                            ar << c;
                    candidates = ar;
                }
            }
        }
        for (int c : std::as_const(candidates))
            reached[size_t(c)] += 1;
    }

    QVariantList matched;
    QVariantList unmatched;
    for (const qsizetype at : order) {
        const Group& g = groups[size_t(at)];
        const QList<int>& candidates = reached_by[size_t(at)];
        if (candidates.isEmpty()) {
            unmatched.append(group_map(g));
            continue;
        }
        double total_weight = 0.0;
        for (int c : candidates)
            total_weight += as_real(bills[c].at(p.weight));
        for (int c : candidates) {
            const auto& b = bills[c];
            const double weight = as_real(b.at(p.weight));
            const double share = candidates.size() >= 2 && total_weight != 0.0
                                     ? weight / total_weight
                                     : 1.0 / double(candidates.size());
            matched.append(OrderedMap()
                               .add(QStringLiteral("ar_status"), cell(b, p.ar_status))
                               .add(QStringLiteral("bill_date"), cell(b, p.date))
                               .add(QStringLiteral("bill_driver"), cell(b, p.driver))
                               .add(QStringLiteral("bill_id"), b.at(p.id).toLongLong())
                               .add(QStringLiteral("bill_no"), b.at(p.bill_no))
                               .add(QStringLiteral("bill_weight"), weight)
                               .add(QStringLiteral("conflict"), reached[size_t(c)] > 1)
                               .add(QStringLiteral("date"), g.date)
                               .add(QStringLiteral("delivered"), g.delivered)
                               .add(QStringLiteral("driver_name"), g.driver_name)
                               .add(QStringLiteral("freight_amount"), b.at(p.freight))
                               .add(QStringLiteral("is_after_receipt"), after_receipt[size_t(c)] != 0)
                               .add(QStringLiteral("new_delivered"), app::core::money::round_half_even(g.delivered * share, 2))
                               .add(QStringLiteral("old_delivered"), b.at(p.delivered))
                               .add(QStringLiteral("plate"), g.plate)
                               .add(QStringLiteral("plate_key"), g.plate_key)
                               .add(QStringLiteral("refs"), g.refs)
                               .add(QStringLiteral("rows"), g.rows)
                               .take());
        }
    }
    return {{QStringLiteral("matched"), matched},
            {QStringLiteral("unmatched"), unmatched},
            {QStringLiteral("groups"), int(groups.size())},
            {QStringLiteral("rows"), int(items.size())}};
}

}  // namespace app::services::delivery
