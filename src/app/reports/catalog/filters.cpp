/*
 * Cleans the filter choices given for a report and turns them into a caption and into SQL
 * conditions. Both filters_caption and _bill_where pass their input through report_filters first,
 * so for the same input the printed text and the query start from the same accepted choices. In
 * the cleaned map a missing key means no restriction, which is why later code tests with
 * contains() and not by value. Chosen values reach SQL as bound parameters, while the condition
 * text is built from fixed strings and SqlName arguments.
 */
#include "app/reports/catalog/catalog.h"

#include "app/core/db/constants.h"
#include "app/core/money.h"
#include "app/services/debts/debts.h"
#include "app/services/drivers/drivers.h"

#include <QRegularExpression>

#include <cmath>
#include <stdexcept>

namespace app::reports::catalog {

namespace engine = app::reports::engine;

namespace {

// One spelling of each key for cleaning, caption and conditions. BRANCH_NAME serves the caption
// alone; the condition on a branch uses BRANCH_ID.
const QString CARGO_KEY = QStringLiteral("cargo_kind");
const QString AMOUNT_MIN = QStringLiteral("amount_min");
const QString AMOUNT_MAX = QStringLiteral("amount_max");
const QString HAS_AR = QStringLiteral("has_ar");
const QString BRANCH_ID = QStringLiteral("branch_id");
const QString BRANCH_NAME = QStringLiteral("branch_name");
const QString PLATE = QStringLiteral("plate");
const QString DRIVER_ID = QStringLiteral("driver_id");
const QString DESTINATION = QStringLiteral("destination");
const QString DATE_FROM = QStringLiteral("date_from");
const QString DATE_TO = QStringLiteral("date_to");
const QString AGE = QStringLiteral("age");
const QString CATEGORY = QStringLiteral("category");
const QString STATUS = QStringLiteral("status");

// Accepted values of the cargo filter. "unknown" is a choice and not a stored kind: _bill_where
// turns it into a test for a null or empty column.
const QStringList& cargo_kinds()
{
    static const QStringList kinds {QStringLiteral("پاکت"), QStringLiteral("فله"), QStringLiteral("unknown")};
    return kinds;
}

// Accepted values of the status filter; report_filters drops anything else without an error.
const QStringList& statuses()
{
    static const QStringList keys {QStringLiteral("all"),  QStringLiteral("unsettled"), QStringLiteral("settled"),
                                   QStringLiteral("open"), QStringLiteral("overdue"),   QStringLiteral("due_today")};
    return keys;
}

// True for QString alone, so numbers, booleans and byte arrays are not text even though QVariant
// could convert them.
bool is_text(const QVariant& v) { return v.typeId() == QMetaType::QString; }

// Null or the empty text: a filter left blank.
bool blank_value(const QVariant& v) { return !v.isValid() || v.isNull() || (is_text(v) && v.toString().isEmpty()); }

// A whole number from a number (its fraction cut toward zero) or from text
// spelling a whole decimal number; nullopt for anything else.
std::optional<qint64> whole_number(const QVariant& v)
{
    // The switch goes by the stored type and not by what QVariant can convert. A bool therefore
    // falls to the default and is not read as 0 or 1.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return v.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // The limit lies just under 2^63, about 9.22e18, because casting a double outside the
        // range of qint64 is undefined. NaN and the infinities are turned away by isfinite. Below
        // the limit, 12.9 gives 12 and -12.9 gives -12.
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
            return std::nullopt;
        return static_cast<qint64>(std::trunc(d));
    }
    case QMetaType::QString: {
        // Takes ASCII digits with an optional sign and surrounding spaces. "12.5", "1,000" and the
        // empty text do not match.
        static const QRegularExpression whole(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
        const QString s = v.toString();
        if (!whole.match(s).hasMatch())
            return std::nullopt;
        // The pattern sets no limit on length, so the conversion can still overflow: twenty nines
        // match it, yet toLongLong fails and the result is nullopt.
        bool ok = false;
        const qint64 n = s.trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Looks at numeric types only; the text "0" gives false.
bool is_zero(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble() == 0;
    default:
        return false;
    }
}

// Blank and numeric zero mean no limit. Other input that is not a whole number throws, so a
// mistyped limit is not silently ignored: "12.5" as text raises std::invalid_argument, which
// passes out through report_filters to the caller.
void take_amount(const QVariantMap& in, QVariantMap& out, const QString& key)
{
    const QVariant v = in.value(key);
    if (blank_value(v) || is_zero(v))
        return;
    const auto n = whole_number(v);
    if (!n)
        throw std::invalid_argument("report filter " + key.toStdString() + ": not a whole number");
    out.insert(key, *n);
}

// Unlike take_amount, this drops unreadable input without an error: "abc" leaves the key out, just
// as a blank does. The text "0" is dropped too, since the zero test is made after conversion.
void take_id(const QVariantMap& in, QVariantMap& out, const QString& key)
{
    const QVariant v = in.value(key);
    if (blank_value(v))
        return;
    // No record has id 0: a choice of "all" may arrive as 0.
    if (const auto n = whole_number(v); n && *n != 0)
        out.insert(key, *n);
}

// A value of spaces only counts as blank. Values that are not text are stored in their text form.
void take_trimmed(const QVariantMap& in, QVariantMap& out, const QString& key)
{
    const QVariant v = in.value(key);
    const QString s = blank_value(v) ? QString() : v.toString().trimmed();
    if (!s.isEmpty())
        out.insert(key, s);
}

// One filled part is enough, so a search by part of a plate is accepted. Parts holding only spaces
// count as empty, and a value that is not a map is no plate at all.
bool plate_given(const QVariant& v)
{
    if (v.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap plate = v.toMap();
    for (const char* part : {"plate_two", "plate_three", "plate_iran"}) {
        const QVariant p = plate.value(QLatin1String(part));
        if (!blank_value(p) && !p.toString().trimmed().isEmpty())
            return true;
    }
    return false;
}

// Three statuses have their wording here; the others are looked up in the debts service's titles.
// A status without a title prints as its key, so the caption is not left with an empty label.
QString status_label(const QString& status)
{
    if (status == QLatin1String("all"))
        return QStringLiteral("همه");
    if (status == QLatin1String("overdue"))
        return QStringLiteral("معوق");
    if (status == QLatin1String("due_today"))
        return QStringLiteral("سررسید امروز");
    const QString title = app::core::db::title_of(app::services::debts::STATUS(), status);
    return title.isEmpty() ? status : title;
}

}  // namespace

// Zero takes the neutral ink colour, and so does NaN, for which both comparisons are false.
QString _color(double v) { return v > 0 ? engine::GOOD : v < 0 ? engine::BAD : engine::INK; }

// The first of each pair is the key an age filter must match exactly, the second its printed
// wording. report_filters and filters_caption both walk this list, so a band added here is
// accepted and captioned at once.
const QList<std::pair<QString, QString>>& AGE_LABELS()
{
    static const QList<std::pair<QString, QString>> labels {
        {QStringLiteral("0-7"), QStringLiteral("جاری (تا ۷ روز)")},
        {QStringLiteral("8-30"), QStringLiteral("۸ تا ۳۰ روز")},
        {QStringLiteral("31-90"), QStringLiteral("۳۱ تا ۹۰ روز")},
        {QStringLiteral("90+"), QStringLiteral("بیش از ۹۰ روز")},
    };
    return labels;
}

// Builds a new map and leaves the input untouched. Unknown keys are not copied, and unusable
// values are dropped, except for an unreadable amount, which throws from take_amount.
QVariantMap report_filters(const QVariantMap& in)
{
    QVariantMap out;
    if (in.isEmpty())
        return out;
    const QVariant cargo = in.value(CARGO_KEY);
    if (is_text(cargo) && cargo_kinds().contains(cargo.toString()))
        out.insert(CARGO_KEY, cargo.toString());
    take_amount(in, out, AMOUNT_MIN);
    take_amount(in, out, AMOUNT_MAX);
    // Only a real bool is taken, because false is a choice of its own (bills without after-receipt
    // freight). Reading a missing value as false would switch that filter on.
    if (const QVariant ar = in.value(HAS_AR); ar.typeId() == QMetaType::Bool)
        out.insert(HAS_AR, ar.toBool());
    take_id(in, out, BRANCH_ID);
    if (const QVariant name = in.value(BRANCH_NAME); !blank_value(name))
        out.insert(BRANCH_NAME, name.toString());
    // The map is kept as it came, with its parts untrimmed.
    if (const QVariant plate = in.value(PLATE); plate_given(plate))
        out.insert(PLATE, plate);
    take_id(in, out, DRIVER_ID);
    take_trimmed(in, out, DESTINATION);
    take_trimmed(in, out, DATE_FROM);
    take_trimmed(in, out, DATE_TO);
    if (const QVariant age = in.value(AGE); is_text(age)) {
        for (const auto& [band, label] : AGE_LABELS())
            if (band == age.toString())
                out.insert(AGE, band);
    }
    if (const QVariant category = in.value(CATEGORY); !blank_value(category))
        out.insert(CATEGORY, category.toString());
    if (const QVariant status = in.value(STATUS); is_text(status) && statuses().contains(status.toString()))
        out.insert(STATUS, status.toString());
    return out;
}

// The result is either empty or starts with a separator, so it can be put straight after other
// text. Input goes through report_filters here, so an unreadable amount throws from this function
// as well.
QString filters_caption(const QVariantMap& filters)
{
    const QVariantMap f = report_filters(filters);
    if (f.isEmpty())
        return {};
    QStringList parts;
    if (f.contains(CARGO_KEY)) {
        const QString kind = f.value(CARGO_KEY).toString();
        parts.append(QStringLiteral("نوع بار: ") + (kind == QLatin1String("unknown") ? QStringLiteral("نامشخص") : kind));
    }
    if (f.contains(AMOUNT_MIN))
        parts.append(QStringLiteral("مبلغ بیشتر از ") + app::core::money::fmt_amount(f.value(AMOUNT_MIN).toLongLong()));
    if (f.contains(AMOUNT_MAX))
        parts.append(QStringLiteral("مبلغ کمتر از ") + app::core::money::fmt_amount(f.value(AMOUNT_MAX).toLongLong()));
    if (f.contains(HAS_AR))
        parts.append(f.value(HAS_AR).toBool() ? QStringLiteral("دارای کرایه پس از رسید")
                                              : QStringLiteral("فاقد کرایه پس از رسید"));
    // The name is preferred when it came along with the id; otherwise the bare id is printed.
    if (f.contains(BRANCH_ID))
        parts.append(QStringLiteral("شعبه: ") + (f.contains(BRANCH_NAME) ? f.value(BRANCH_NAME).toString()
                                                                           : QString::number(f.value(BRANCH_ID).toLongLong())));
    if (f.contains(PLATE)) {
        const QString text = app::services::drivers::plate_text(f.value(PLATE).toMap());
        parts.append(QStringLiteral("پلاک: ") + (text.isEmpty() ? QStringLiteral("—") : text));
    }
    if (f.contains(DRIVER_ID))
        parts.append(QStringLiteral("راننده: ") + QString::number(f.value(DRIVER_ID).toLongLong()));
    if (f.contains(DESTINATION))
        parts.append(QStringLiteral("مقصد: ") + f.value(DESTINATION).toString());
    // One end is enough for a range. The missing end is filled with the word for "the beginning"
    // or "today", so a lone start date reads as from that date until today.
    if (f.contains(DATE_FROM) || f.contains(DATE_TO))
        parts.append(QStringLiteral("از ") + f.value(DATE_FROM, QStringLiteral("ابتدا")).toString() + QStringLiteral(" تا ")
                     + f.value(DATE_TO, QStringLiteral("امروز")).toString());
    if (f.contains(AGE)) {
        for (const auto& [band, label] : AGE_LABELS())
            if (band == f.value(AGE).toString())
                parts.append(QStringLiteral("قدمت بدهی: ") + label);
    }
    // A category without a title prints as its key.
    if (f.contains(CATEGORY)) {
        const QString key = f.value(CATEGORY).toString();
        const QString title = app::core::db::title_of(app::core::db::DEBT_CATEGORIES(), key);
        parts.append(QStringLiteral("نوع بدهی: ") + (title.isEmpty() ? key : title));
    }
    // "unsettled" is the one status left out of the caption.
    if (f.contains(STATUS) && f.value(STATUS).toString() != QLatin1String("unsettled"))
        parts.append(QStringLiteral("وضعیت: ") + status_label(f.value(STATUS).toString()));
    // Can happen although the cleaned map has entries: a status of "unsettled" or a branch name
    // without its id adds no text.
    if (parts.isEmpty())
        return {};
    return QStringLiteral(" | فیلتر: ") + parts.join(QStringLiteral("، "));
}

// Returns the conditions as separate pieces and adds their values to p under names starting with
// "rf_", which the caller's own parameters must not use. Only cargo kind, amount, after-receipt
// and branch are handled; plate, driver, destination, dates, age, category and status get no
// condition here. An empty amount_col leaves the amount limits out.
QStringList _bill_where(QVariantMap& p, const QVariantMap& filters, SqlName alias, SqlName amount_col)
{
    const QVariantMap f = report_filters(filters);
    // An alias of b gives "b." and thus "b.branch_id = :rf_br"; without an alias the column stands
    // bare.
    const QString prefix = alias.empty() ? QString() : QString(alias.text()) + QLatin1Char('.');
    QStringList where;
    if (f.contains(CARGO_KEY)) {
        const QString kind = f.value(CARGO_KEY).toString();
        // COALESCE folds null into the empty text, so both count as unknown. This branch binds no
        // parameter.
        if (kind == QLatin1String("unknown")) {
            where.append(QStringLiteral("COALESCE(") + prefix + QStringLiteral("cargo_kind, '') = ''"));
        } else {
            where.append(prefix + QStringLiteral("cargo_kind = :rf_ck"));
            p.insert(QStringLiteral("rf_ck"), kind);
        }
    }
    // The amount column is used exactly as passed, without the prefix, so in a joined query the
    // caller has to qualify it. Both limits are inclusive.
    if (!amount_col.empty()) {
        if (f.contains(AMOUNT_MIN)) {
            where.append(QString(amount_col.text()) + QStringLiteral(" >= :rf_amin"));
            p.insert(QStringLiteral("rf_amin"), f.value(AMOUNT_MIN));
        }
        if (f.contains(AMOUNT_MAX)) {
            where.append(QString(amount_col.text()) + QStringLiteral(" <= :rf_amax"));
            p.insert(QStringLiteral("rf_amax"), f.value(AMOUNT_MAX));
        }
    }
    // Unaliased queries of `bills` get the after-receipt condition as well,
    // unprefixed like the others, so the captioned filter is the applied one.
    if (f.contains(HAS_AR))
        where.append(prefix + (f.value(HAS_AR).toBool() ? QStringLiteral("is_after_receipt = 1")
                                                         : QStringLiteral("is_after_receipt = 0")));
    if (f.contains(BRANCH_ID)) {
        where.append(prefix + QStringLiteral("branch_id = :rf_br"));
        p.insert(QStringLiteral("rf_br"), f.value(BRANCH_ID));
    }
    return where;
}

}  // namespace app::reports::catalog
