#include "app/services/delivery.h"
#include "app/core/value_kind.h"
#include "app/services/base/base.h"
#include "app/services/bills/bills.h"
#include "app/services/drivers/drivers.h"

#include "app/core/db/schema.h"
#include "app/core/jalali.h"
#include "app/core/money.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <tuple>

namespace app::services::delivery {

namespace {

using app::core::value_kind::is_number;

// A number as six decimals without the trailing zeros: 25.3 -> "25.3", 25.0 -> "25".
QString number_text(double x)
{
    QString text = QString::number(app::core::money::round_half_even(x, 6), 'f', 6);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

}  // namespace

const QList<Field> FIELDS {
    {QStringLiteral("date"), QStringLiteral("تاریخ"),
     {QStringLiteral("تاریخ حواله"), QStringLiteral("تاریخ بارگیری"), QStringLiteral("تاریخ تحویل"), QStringLiteral("تاریخ")}},
    {QStringLiteral("plate"), QStringLiteral("پلاک"),
     {QStringLiteral("شماره پلاک"), QStringLiteral("پلاک خودرو"), QStringLiteral("پلاک")}},
    {QStringLiteral("tonnage"), QStringLiteral("تناژ تحویلی"),
     {QStringLiteral("تحویلی"), QStringLiteral("تناژ تحویلی"), QStringLiteral("مقدار تحویل"), QStringLiteral("وزن تحویل"),
      QStringLiteral("تناژ"), QStringLiteral("مقدار"), QStringLiteral("وزن")}},
    {QStringLiteral("ref"), QStringLiteral("شماره توزیع"),
     {QStringLiteral("شماره توزیع"), QStringLiteral("شماره حواله"), QStringLiteral("شماره بارگیری"), QStringLiteral("حواله")}},
    {QStringLiteral("driver_name"), QStringLiteral("حمل کننده / راننده"),
     {QStringLiteral("حمل کننده"), QStringLiteral("حمل‌کننده"), QStringLiteral("نام راننده"), QStringLiteral("راننده")}},
    {QStringLiteral("customer"), QStringLiteral("نام مشتری"),
     {QStringLiteral("نام مشتری"), QStringLiteral("مشتری"), QStringLiteral("گیرنده"), QStringLiteral("خریدار")}},
    {QStringLiteral("region"), QStringLiteral("منطقه"),
     {QStringLiteral("منطقه جغرافیایی"), QStringLiteral("منطقه"), QStringLiteral("مقصد")}},
};

const QStringList REQUIRED {QStringLiteral("plate"), QStringLiteral("tonnage")};

QString _cell_text(const QVariant& v)
{
    if (bill_import::_is_false(v))
        return {};
    return bill_import::_text_form(v).trimmed();
}

ColumnMapping _map_fields(const QStringList& headers, const QList<Field>& fields)
{
    struct Candidate {
        int score;
        QString key;
        int column;
    };
    QStringList scored;
    scored.reserve(headers.size());
    for (const QString& h : headers)
        scored.append(h.left(bill_import::HEADER_SCORE_CHARS));
    QList<Candidate> candidates;
    for (const Field& f : fields)
        for (int j = 0; j < scored.size(); ++j)
            if (const int score = bill_import::_score(scored[j], f.hints); score > 0)
                candidates.append({score, f.key, j});
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return std::tie(a.score, a.key, a.column) > std::tie(b.score, b.key, b.column);
    });
    ColumnMapping mapping;
    QSet<int> taken;
    for (const Candidate& c : candidates) {
        if (mapping.contains(c.key) || taken.contains(c.column))
            continue;
        mapping.insert(c.key, c.column);
        taken.insert(c.column);
    }
    return mapping;
}

ColumnMapping auto_mapping(const QStringList& headers) { return _map_fields(headers, FIELDS); }

std::optional<double> parse_tonnage(const QVariant& v)
{
    if (v.isNull())
        return std::nullopt;
    QString s = is_number(v) ? number_text(v.toDouble()) : app::core::jalali::to_latin_digits(v.toString()).trimmed();
    if (s.isEmpty())
        return std::nullopt;
    s.remove(QLatin1Char(',')).remove(QChar(0x066C)).remove(QLatin1Char(' '));
    static const QRegularExpression units(QStringLiteral("(کیلوگرم|کیلو|kg|KG|تن|ton|TON)"));
    s.remove(units);
    if (s.isEmpty())
        return std::nullopt;

    static const QRegularExpression tons_kilos(QStringLiteral("^([0-9]+)\\s*[/.\\\\-]\\s*([0-9]{1,3})$"));
    // Only a tons part below 1000 is tons: "24920.5" is a kilogram figure with a fraction.
    if (const QRegularExpressionMatch m = tons_kilos.match(s); m.hasMatch() && m.captured(1).toDouble() < 1000) {
        const QString kilos = m.captured(2).leftJustified(3, QLatin1Char('0'));
        return m.captured(1).toDouble() * 1000.0 + kilos.toDouble();
    }
    static const QRegularExpression plain(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    if (!plain.match(s).hasMatch())
        return std::nullopt;
    const double x = s.toDouble();
    if (x <= 0)
        return std::nullopt;
    // Tons times 1000 is kept to the gram, so 25.3456 reads as 25,345.6 kg and not a binary neighbour.
    return x >= 1000 ? x : app::core::money::round_half_even(x * 1000.0, 3);
}

QVariantMap settings(Context& ctx)
{
    QString basis = ctx.db.get_setting(QStringLiteral("freight_basis"), QStringLiteral("bill")).toString();
    if (basis.isEmpty())
        basis = QStringLiteral("bill");
    const std::optional<double> round =
        app::core::db::parse_setting_number(ctx.db.get_setting(QStringLiteral("freight_round")).toString());
    const qint64 step = round && std::isfinite(*round) ? static_cast<qint64>(std::trunc(*round)) : 1000;
    const QString marker = ctx.db.get_setting(QStringLiteral("freight_marker"), QString()).toString().trimmed();
    return {{QStringLiteral("basis"), basis}, {QStringLiteral("step"), step}, {QStringLiteral("marker"), marker}};
}

qint64 round_amount(double value, qint64 step, const QString& marker)
{
    using app::core::money::round_half_even;
    qint64 amount = round_half_even(value);
    if (step > 1)
        amount = round_half_even(static_cast<double>(amount) / static_cast<double>(step)) * step;
    QString digits;
    for (const QChar c : app::core::jalali::to_latin_digits(marker))
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    // A marker longer than an amount can be keeps its last digits.
    digits = digits.right(18);
    if (!digits.isEmpty()) {
        qint64 modulus = 1;
        for (qsizetype i = 0; i < digits.size(); ++i)
            modulus *= 10;
        qint64 tail = amount % modulus;
        if (tail < 0)
            tail += modulus;  // the tail of a negative amount counts upward, as the floor does
        amount = amount - tail + digits.toLongLong();
    }
    return std::max<qint64>(0, amount);
}

namespace {

// The text of a bill row's value with Latin digits and no blanks around it;
// nullopt when the value is held as a number (or is null), read as such.
std::optional<QString> row_text(const QVariant& value)
{
    if (value.isNull() || is_number(value) || value.typeId() == QMetaType::Bool)
        return std::nullopt;
    return app::core::jalali::to_latin_digits(value.toString()).trimmed();
}

// A bill row's freight: missing, null and blank are 0; a text that holds no
// amount, or a value beyond every whole number of rials, is a fault of the
// caller's data, never a silent 0.
qint64 row_freight(const QVariantMap& row)
{
    const QVariant value = row.value(QStringLiteral("freight_amount"));
    if (value.isNull())
        return 0;
    const std::optional<QString> text = row_text(value);
    if (text && text->isEmpty())
        return 0;
    if (const std::optional<qint64> amount = app::core::money::read_amount(text ? QVariant(*text) : value))
        return *amount;
    throw std::invalid_argument("the bill's freight_amount holds no whole number of rials: "
                                + (text ? *text : value.toString()).toStdString());
}

// A bill row's tonnage in kilograms, read as `row_freight` reads the freight
// (digit group separators dropped, as a typed tonnage has them).
double row_weight(const QVariantMap& row, const QString& key)
{
    const QVariant value = row.value(key);
    if (std::optional<QString> text = row_text(value)) {
        if (text->isEmpty())
            return 0.0;
        text->remove(QLatin1Char(',')).remove(QChar(0x066C));
        const std::optional<double> kg = app::core::db::parse_setting_number(*text);
        if (!kg || !std::isfinite(*kg))
            throw std::invalid_argument("the bill's " + key.toStdString() + " holds no number: " + text->toStdString());
        return *kg;
    }
    const double kg = value.toDouble();
    if (!std::isfinite(kg))
        throw std::invalid_argument("the bill's " + key.toStdString() + " is not a finite number");
    return kg;
}

}  // namespace

QVariantMap payable_freight(const QVariantMap& row, const QString& basis, qint64 step, const QString& marker)
{
    const qint64 freight = row_freight(row);
    const double weight = row_weight(row, QStringLiteral("weight"));
    const double delivered = row_weight(row, QStringLiteral("delivered_weight"));
    const bool on_delivery = basis == QLatin1String("delivery");
    qint64 amount = freight;
    double rate = weight != 0.0 ? static_cast<double>(freight) / (weight / 1000.0) : 0.0;
    QString used = QStringLiteral("bill");
    QString note;
    if (on_delivery && weight != 0.0 && delivered != 0.0) {
        amount = round_amount(rate * (delivered / 1000.0), step, marker);
        used = QStringLiteral("delivery");
    } else {
        if (!marker.isEmpty())
            amount = round_amount(static_cast<double>(freight), 0, marker);
        if (on_delivery)
            note = delivered == 0.0 ? QStringLiteral("بدون تناژ تحویلی") : QStringLiteral("بدون تناژ بارنامه");
    }
    return {{QStringLiteral("amount"), amount},
            {QStringLiteral("rate"), rate},
            {QStringLiteral("basis_used"), used},
            {QStringLiteral("note"), note},
            {QStringLiteral("diff"), amount - freight}};
}


// ---- reading a factory file ----

namespace {

using base::ServiceError;
using bill_import::Row;
using bill_import::Rows;

constexpr int HEADER_SEARCH = 15;

QString key_of(const QVariant& three, const QVariant& letter, const QVariant& two)
{
    return drivers::_text_of(three).trimmed() + drivers::_key_letter(drivers::_text_of(letter).trimmed()) +
           drivers::_text_of(two).trimmed();
}

QStringList texts_of(const Row& row)
{
    QStringList texts;
    texts.reserve(row.size());
    for (const QVariant& v : row)
        texts << _cell_text(v);
    return texts;
}

QVariant cell_at(const Row& row, const ColumnMapping& mapping, const QString& key)
{
    const int i = mapping.value(key);
    return i >= 0 && i < row.size() ? row[i] : QVariant();
}

QVariant opt(const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); }

double as_real(const QVariant& v)
{
    if (v.isNull())
        return 0.0;
    bool ok = false;
    const double x = v.toDouble(&ok);
    return ok ? x : 0.0;
}

bool is_set_weight(const QVariant& v) { return !v.isNull() && as_real(v) != 0.0; }

}  // namespace

std::optional<QString> _plate_key(const QVariant& value, const QVariant& iran)
{
    const std::optional<QVariantMap> p = drivers::parse_plate_string(value, iran);
    if (!p)
        return std::nullopt;
    return _bill_plate_key(*p);
}

std::optional<QString> _bill_plate_key(const QVariantMap& row)
{
    const QString three = drivers::_text_of(row.value(QStringLiteral("plate_three"))).trimmed();
    const QString two = drivers::_text_of(row.value(QStringLiteral("plate_two"))).trimmed();
    if (three.isEmpty() || two.isEmpty())
        return std::nullopt;
    return key_of(three, row.value(QStringLiteral("plate_letter")), two);
}

bool _is_blank(const Row& r, const ColumnMapping& mapping)
{
    const bool any = std::any_of(r.cbegin(), r.cend(), [](const QVariant& v) { return !_cell_text(v).isEmpty(); });
    if (!any)
        return true;
    QList<int> required;
    for (const QString& key : REQUIRED)
        if (mapping.contains(key))
            required << mapping.value(key);
    if (!required.isEmpty()) {
        const bool filled = std::any_of(required.cbegin(), required.cend(), [&](int i) {
            return i < r.size() && !_cell_text(r[i]).isEmpty();
        });
        if (!filled)
            return true;
    }
    QStringList parts;
    for (const QVariant& v : r)
        parts << (bill_import::_is_false(v) ? QString() : bill_import::_text_form(v));
    static const QRegularExpression total(QStringLiteral("^\\s*(جمع|جمع کل|مجموع|Total)\\s*[:：]?\\s*$"));
    return total.match(parts.join(QLatin1Char(' ')).trimmed()).hasMatch();
}

QVariantMap preview(const QString& path, int sample)
{
    const Rows rows = bill_import::_read_rows(path);
    int header = 0;
    ColumnMapping best;
    for (int i = 0; i < std::min<qsizetype>(HEADER_SEARCH, rows.size()); ++i) {
        const ColumnMapping m = auto_mapping(texts_of(rows[i]));
        if (m.size() > best.size()) {
            best = m;
            header = i;
        }
    }
    QStringList headers;
    if (!rows.isEmpty()) {
        const Row& h = rows[header];
        for (int j = 0; j < h.size(); ++j) {
            const QString t = _cell_text(h[j]);
            headers << (t.isEmpty() ? QStringLiteral("ستون ") + QString::number(j + 1) : t);
        }
    }
    QVariantList data;
    for (int i = header + 1; i < rows.size(); ++i)
        if (!app::services::delivery::_is_blank(rows[i], best))
            data.append(QVariant(rows[i]));
    QVariantMap mapping;
    for (const auto& [key, column] : best)
        mapping.insert(key, column);
    return {{QStringLiteral("headers"), headers},
            {QStringLiteral("header_row"), header},
            {QStringLiteral("mapping"), mapping},
            {QStringLiteral("rows"), data.mid(0, std::max(0, sample))},
            {QStringLiteral("total"), data.size()},
            {QStringLiteral("all_rows"), data}};
}

namespace {

ColumnMapping mapping_from(const QVariantMap& m)
{
    ColumnMapping out;
    for (const Field& f : FIELDS)
        if (m.contains(f.key))
            out.insert(f.key, m.value(f.key).toInt());
    return out;
}

const Field& field_of(const QString& key)
{
    for (const Field& f : FIELDS)
        if (f.key == key)
            return f;
    return FIELDS.first();
}

}  // namespace

QVariantList read_items(const QString& path, const ColumnMapping& given, const std::optional<QString>& default_date)
{
    const QVariantMap p = preview(path, 0);
    const ColumnMapping mapping = given.isEmpty() ? mapping_from(p.value(QStringLiteral("mapping")).toMap()) : given;
    for (const QString& key : REQUIRED)
        if (!mapping.contains(key))
            throw ServiceError(QStringLiteral("ستون «") + field_of(key).label +
                               QStringLiteral("» در فایل پیدا نشد. سرستون‌های فایل: ") +
                               p.value(QStringLiteral("headers")).toStringList().mid(0, 12).join(QStringLiteral("، ")));
    QVariantList items;
    for (const QVariant& rv : p.value(QStringLiteral("all_rows")).toList()) {
        const Row row = rv.toList();
        const std::optional<double> delivered = parse_tonnage(cell_at(row, mapping, QStringLiteral("tonnage")));
        const QVariant plate_cell = cell_at(row, mapping, QStringLiteral("plate"));
        const std::optional<QString> key = _plate_key(plate_cell);
        if (!delivered || !key)
            continue;
        const std::optional<QVariantMap> plate = drivers::parse_plate_string(plate_cell);
        QVariantMap item;
        item.insert(QStringLiteral("date"), opt(bill_import::_to_date(cell_at(row, mapping, QStringLiteral("date")), default_date)));
        item.insert(QStringLiteral("plate_key"), *key);
        item.insert(QStringLiteral("plate"), drivers::plate_text(plate.value_or(QVariantMap())));
        item.insert(QStringLiteral("delivered"), *delivered);
        for (const char* f : {"ref", "driver_name", "customer", "region"})
            item.insert(QLatin1String(f), opt(bill_import::_text(cell_at(row, mapping, QLatin1String(f)))));
        items.append(item);
    }
    return items;
}

// ---- matching ----

QVariantMap match(Context& ctx, const QVariantList& items, int date_window, bool only_after_receipt)
{
    ctx.require(QStringLiteral("bills.view"));
    date_window = std::max(0, date_window);
    using GroupKey = std::pair<QString, QString>;  // (date or empty, plate key)
    QMap<GroupKey, QVariantMap> groups;             // sorted as the groups are taken
    for (const QVariant& v : items) {
        const QVariantMap row = v.toMap();
        const QVariant date = row.value(QStringLiteral("date"));
        const GroupKey k {date.isNull() ? QString() : date.toString(), row.value(QStringLiteral("plate_key")).toString()};
        auto it = groups.find(k);
        if (it == groups.end()) {
            it = groups.insert(k, {{QStringLiteral("date"), date.toString().isEmpty() ? QVariant() : date},
                                   {QStringLiteral("plate_key"), k.second},
                                   {QStringLiteral("plate"), row.value(QStringLiteral("plate"))},
                                   {QStringLiteral("delivered"), 0.0},
                                   {QStringLiteral("refs"), QStringList()},
                                   {QStringLiteral("rows"), 0},
                                   {QStringLiteral("driver_name"), row.value(QStringLiteral("driver_name"))}});
        }
        QVariantMap& g = *it;
        g[QStringLiteral("delivered")] = g.value(QStringLiteral("delivered")).toDouble() + as_real(row.value(QStringLiteral("delivered")));
        g[QStringLiteral("rows")] = g.value(QStringLiteral("rows")).toInt() + 1;
        const QString ref = row.value(QStringLiteral("ref")).toString();
        if (!ref.isEmpty()) {
            QStringList refs = g.value(QStringLiteral("refs")).toStringList();
            refs << ref;
            g[QStringLiteral("refs")] = refs;
        }
    }
    QStringList dates;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        if (!it.key().first.isEmpty() && (dates.isEmpty() || dates.last() != it.key().first))
            dates << it.key().first;
    std::sort(dates.begin(), dates.end());
    dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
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
                       "WHERE b.date BETWEEN :lo AND :hi ORDER BY b.id"),
        {{QStringLiteral("lo"), lo}, {QStringLiteral("hi"), hi}});
    QHash<GroupKey, QList<int>> index;
    if (!bills.isEmpty()) {
        const auto& cols = *bills.first().columns();
        const int p_two = cols.position(QStringLiteral("plate_two"));
        const int p_letter = cols.position(QStringLiteral("plate_letter"));
        const int p_three = cols.position(QStringLiteral("plate_three"));
        const int p_date = cols.position(QStringLiteral("date"));
        for (int i = 0; i < bills.size(); ++i) {
            const auto& b = bills[i];
            const QString three = drivers::_text_of(b.at(p_three)).trimmed();
            const QString two = drivers::_text_of(b.at(p_two)).trimmed();
            if (three.isEmpty() || two.isEmpty())
                continue;
            index[{b.at(p_date).toString(), key_of(three, b.at(p_letter), two)}].append(i);
        }
    }

    QVariantList matched;
    QVariantList unmatched;
    QHash<qint64, int> reached;  // bill id -> entries
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        const QVariantMap& g = it.value();
        QList<int> candidates;
        if (!it.key().first.isEmpty()) {
            for (int step = 0; step <= 2 * date_window && candidates.isEmpty(); ++step) {
                const int offset = step == 0 ? 0 : (step % 2 ? -(step + 1) / 2 : step / 2);
                const QString day = app::core::jalali::add_days(it.key().first, offset);
                candidates = index.value({day, it.key().second});
                if (only_after_receipt) {
                    QList<int> ar;
                    for (int c : candidates)
                        if (bills[c].value(QStringLiteral("is_after_receipt")).toBool())
                            ar << c;
                    if (!ar.isEmpty())
                        candidates = ar;
                }
            }
        }
        if (candidates.isEmpty()) {
            unmatched.append(g);
            continue;
        }
        double total_weight = 0.0;
        for (int c : candidates)
            total_weight += as_real(bills[c].value(QStringLiteral("weight")));
        const double delivered = g.value(QStringLiteral("delivered")).toDouble();
        for (int c : candidates) {
            const auto& b = bills[c];
            const double weight = as_real(b.value(QStringLiteral("weight")));
            const double share = candidates.size() >= 2 && total_weight != 0.0
                                     ? weight / total_weight
                                     : 1.0 / double(candidates.size());
            QVariantMap entry = g;
            const qint64 id = b.value(QStringLiteral("id")).toLongLong();
            entry.insert(QStringLiteral("bill_id"), id);
            entry.insert(QStringLiteral("bill_no"), b.value(QStringLiteral("bill_no")));
            entry.insert(QStringLiteral("bill_date"), b.value(QStringLiteral("date")));
            entry.insert(QStringLiteral("bill_weight"), weight);
            entry.insert(QStringLiteral("freight_amount"), b.value(QStringLiteral("freight_amount")));
            entry.insert(QStringLiteral("bill_driver"), b.value(QStringLiteral("driver_name")));
            entry.insert(QStringLiteral("old_delivered"), b.value(QStringLiteral("delivered_weight")));
            entry.insert(QStringLiteral("new_delivered"), app::core::money::round_half_even(delivered * share, 2));
            entry.insert(QStringLiteral("ar_status"), b.value(QStringLiteral("ar_status")));
            entry.insert(QStringLiteral("is_after_receipt"), b.value(QStringLiteral("is_after_receipt")).toBool());
            reached[id] += 1;
            matched.append(entry);
        }
    }
    for (QVariant& v : matched) {
        QVariantMap e = v.toMap();
        e.insert(QStringLiteral("conflict"), reached.value(e.value(QStringLiteral("bill_id")).toLongLong()) > 1);
        v = e;
    }
    return {{QStringLiteral("matched"), matched},
            {QStringLiteral("unmatched"), unmatched},
            {QStringLiteral("groups"), int(groups.size())},
            {QStringLiteral("rows"), int(items.size())}};
}

// ---- recording ----

namespace {

// The dates of the bills as stored now; a missing bill has none.
QHash<qint64, QString> bill_dates(Context& ctx, const QList<qint64>& ids)
{
    QHash<qint64, QString> dates;
    for (qint64 id : ids) {
        if (dates.contains(id))
            continue;
        const QVariant d = ctx.db.scalar(QStringLiteral("SELECT date FROM bills WHERE id = :id"), {{QStringLiteral("id"), id}});
        if (!d.isNull())
            dates.insert(id, d.toString());
    }
    return dates;
}

// The refusal of the bills service for a locked day, or empty when the day is open.
QString day_refusal(Context& ctx, const QString& date)
{
    try {
        bills::ensure_day_open(ctx, {date});
        bills::_ensure_daily_open(ctx, {date});
    } catch (const ServiceError& e) {
        return e.message();
    }
    return {};
}

QSet<QString> locked_dates(Context& ctx, const QHash<qint64, QString>& dates)
{
    QSet<QString> seen;
    QSet<QString> locked;
    for (const QString& d : dates) {
        if (d.isEmpty() || seen.contains(d))
            continue;
        seen.insert(d);
        if (!day_refusal(ctx, d).isEmpty())
            locked.insert(d);
    }
    return locked;
}

const QString REF_SEPARATOR = QStringLiteral("، ");
constexpr int REF_LENGTH = 60;

}  // namespace

QSet<qint64> locked_bills(Context& ctx, const QList<qint64>& bill_ids)
{
    const QHash<qint64, QString> dates = bill_dates(ctx, bill_ids);
    const QSet<QString> locked = locked_dates(ctx, dates);
    QSet<qint64> out;
    for (auto it = dates.cbegin(); it != dates.cend(); ++it)
        if (locked.contains(it.value()))
            out.insert(it.key());
    return out;
}

QVariantMap apply(Context& ctx, const QVariantList& matched)
{
    ctx.require_write(QStringLiteral("bills.edit"));
    QHash<qint64, int> reach;
    QList<qint64> ids;
    for (const QVariant& v : matched) {
        const QVariantMap e = v.toMap();
        if (e.value(QStringLiteral("skip")).toBool() || is_set_weight(e.value(QStringLiteral("old_delivered"))))
            continue;
        bool ok = false;
        const qint64 id = e.value(QStringLiteral("bill_id")).toLongLong(&ok);
        if (!ok)
            throw std::runtime_error("match entry without a bill id");
        reach[id] += 1;
        ids << id;
    }
    const QSet<qint64> locked = locked_bills(ctx, ids);
    int updated = 0;
    int already = 0;
    QSet<qint64> conflicts;
    QSet<qint64> locked_seen;
    QVariantList written;
    ctx.db.write([&](app::core::db::Connection& c) {
        for (const QVariant& v : matched) {
            const QVariantMap e = v.toMap();
            if (e.value(QStringLiteral("skip")).toBool())
                continue;
            if (is_set_weight(e.value(QStringLiteral("old_delivered")))) {
                ++already;
                continue;
            }
            const qint64 id = e.value(QStringLiteral("bill_id")).toLongLong();
            if (reach.value(id) > 1) {
                conflicts.insert(id);
                continue;
            }
            if (locked.contains(id)) {
                locked_seen.insert(id);
                continue;
            }
            bool ok = false;
            const double kg = e.value(QStringLiteral("new_delivered")).toDouble(&ok);
            if (!ok || e.value(QStringLiteral("new_delivered")).isNull())
                throw std::runtime_error("match entry without a delivered weight");
            const QString refs = e.value(QStringLiteral("refs")).toStringList().join(REF_SEPARATOR).left(REF_LENGTH);
            app::core::db::table(QStringLiteral("bills"))
                .update(c, id, {{QStringLiteral("delivered_weight"), kg},
                                {QStringLiteral("delivery_ref"), refs.isEmpty() ? QVariant() : QVariant(refs)}});
            ++updated;
            written.append(QVariantMap{{QStringLiteral("bill_id"), id},
                                       {QStringLiteral("delivered_weight"), kg},
                                       {QStringLiteral("delivery_ref"), refs}});
        }
        if (!written.isEmpty())
            ctx.audit(QStringLiteral("update"), QStringLiteral("bills"), {},
                      QVariantMap{{QStringLiteral("delivery_apply"), written}}, &c);
        ctx.notify(QStringLiteral("bills"), &c);
    });
    return {{QStringLiteral("updated"), updated},
            {QStringLiteral("already_had"), already},
            {QStringLiteral("conflicts"), int(conflicts.size())},
            {QStringLiteral("locked"), int(locked_seen.size())}};
}

QVariantMap import_file(Context& ctx, const QString& path, const ColumnMapping& mapping,
                        const std::optional<QString>& default_date, int date_window)
{
    const QVariantList items = read_items(path, mapping, default_date);
    QVariantMap res = match(ctx, items, date_window);
    const QVariantMap applied = apply(ctx, res.value(QStringLiteral("matched")).toList());
    for (auto it = applied.cbegin(); it != applied.cend(); ++it)
        res.insert(it.key(), it.value());
    return res;
}

QVariantMap clear(Context& ctx, const QList<qint64>& bill_ids)
{
    ctx.require_write(QStringLiteral("bills.edit"));
    if (bill_ids.isEmpty())
        return {{QStringLiteral("cleared"), 0}, {QStringLiteral("locked"), 0}};
    const QSet<qint64> locked = locked_bills(ctx, bill_ids);
    int cleared = 0;
    QVariantList written;
    ctx.db.write([&](app::core::db::Connection& c) {
        for (qint64 id : bill_ids) {
            if (locked.contains(id))
                continue;
            app::core::db::table(QStringLiteral("bills"))
                .update(c, id, {{QStringLiteral("delivered_weight"), QVariant()},
                                {QStringLiteral("delivery_ref"), QVariant()}});
            ++cleared;
            written.append(id);
        }
        if (!written.isEmpty())
            ctx.audit(QStringLiteral("update"), QStringLiteral("bills"), {},
                      QVariantMap{{QStringLiteral("delivery_clear"), written}}, &c);
        ctx.notify(QStringLiteral("bills"), &c);
    });
    return {{QStringLiteral("cleared"), cleared}, {QStringLiteral("locked"), int(locked.size())}};
}

int set_delivered_weights(Context& ctx, const QMap<qint64, std::optional<double>>& weights)
{
    ctx.require_write(QStringLiteral("bills.edit"));
    if (weights.isEmpty())
        return 0;
    const QList<qint64> ids = weights.keys();
    const QHash<qint64, QString> dates = bill_dates(ctx, ids);
    for (qint64 id : ids)
        if (!dates.contains(id))
            throw ServiceError(QStringLiteral("رکورد مورد نظر یافت نشد (ممکن است حذف شده باشد)."));
    QStringList distinct;
    for (qint64 id : ids)
        if (!distinct.contains(dates.value(id)))
            distinct << dates.value(id);
    bills::ensure_day_open(ctx, distinct);
    bills::_ensure_daily_open(ctx, distinct);
    ctx.db.write([&](app::core::db::Connection& c) {
        for (auto it = weights.cbegin(); it != weights.cend(); ++it) {
            const std::optional<double>& kg = it.value();
            const QVariant value = kg && *kg != 0.0 ? QVariant(*kg) : QVariant();
            base::update_row(ctx, QStringLiteral("bills"), it.key(), {{QStringLiteral("delivered_weight"), value}},
                             QStringLiteral("bill"), &c);
        }
        ctx.notify(QStringLiteral("bills"), &c);
    });
    return int(weights.size());
}

}  // namespace app::services::delivery
