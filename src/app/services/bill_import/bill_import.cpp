// Column mapping, value text forms, header row and blank rows of the bill import.
#include "app/services/bill_import/bill_import.h"

#include "app/core/json.h"
#include "app/services/base/base.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTime>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <tuple>

namespace app::services::bill_import {

namespace {

const QString MAPPING_SETTING = QStringLiteral("bill_import_mapping");
// has_date_guard searches these words in a normalised header without normalising them, so each
// must be stored in the form _norm gives: no spaces, joiners or Arabic letter variants.
const QStringList DATE_GUARD_WORDS = {QStringLiteral("تسویه"), QStringLiteral("پرداخت"), QStringLiteral("تحویل")};
// Shared by _sheet_score and _header_info_of, so a sheet chosen for its header row has that row
// inside the window searched later.
constexpr int HEADER_CANDIDATE_ROWS = 15;

// Zero-width joiners and direction marks go along with spaces and a few separators, as they vary
// between files without changing the heading. Other punctuation stays: a slash survives, which is
// why the catalogue has hints both with and without it.
bool removed_by_norm(char16_t c)
{
    switch (c) {
    case 0x0085: case 0x00A0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
    case 0x205F: case 0x3000: case 0x200C: case 0x200E: case 0x200F:
    case u' ': case u'_': case u'-': case u':': case u'(': case u')':
        return true;
    default:
        return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F) || (c >= 0x2000 && c <= 0x200A);
    }
}

// A surrogate pair counts once, through its high half, so the scores measure characters and not
// UTF-16 units.
qsizetype code_points(const QString& s)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < s.size(); ++i)
        if (!s.at(i).isLowSurrogate())
            ++n;
    return n;
}

bool has_date_guard(const QString& normalised_header)
{
    return std::any_of(DATE_GUARD_WORDS.begin(), DATE_GUARD_WORDS.end(),
                       [&](const QString& w) { return normalised_header.contains(w); });
}

// Hints of every field in their matching form, computed once.
struct NormalisedField {
    QString key;
    QList<std::pair<QString, qsizetype>> hints;  // form and its length
};

// Built on the first call and kept for the life of the program. It must not be called while
// statics are being initialised: FIELDS lives in another translation unit and could still be
// empty, and the empty result would stay cached.
const QList<NormalisedField>& normalised_fields()
{
    static const QList<NormalisedField> fields = [] {
        QList<NormalisedField> out;
        for (const Field& f : FIELDS) {
            NormalisedField nf{f.key, {}};
            for (const QString& h : f.hints) {
                const QString k = _norm(h);
                nf.hints.append({k, code_points(k)});
            }
            out.append(nf);
        }
        return out;
    }();
    return fields;
}

// Expects a header already in _norm form. An exact hint gives 100 plus its length, a contained one
// just its length, so the most specific hint counts: «تاریخ» scores 105 for date, while «تاریخ
// صدور بارنامه» scores 9 through «تاریخ صدور» and only 7 for bill_no through «بارنامه».
int score_normalised(const QString& h, const NormalisedField& f)
{
    if (h.isEmpty())
        return 0;
    qsizetype best = 0;
    for (const auto& [k, length] : f.hints) {
        if (h == k)
            best = std::max(best, 100 + length);
        else if (h.contains(k))
            best = std::max(best, length);
    }
    return int(best);
}

// Member names of a valid JSON object in the order they stand in the text
// (QJsonObject sorts them; the order of a remembered mapping matters).
QStringList member_order(const QString& json)
{
    QStringList names;
    int depth = 0;
    bool expect_name = false;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const QChar c = json.at(i);
        if (c == u'"') {
            // Strings are skipped whole, so braces and commas inside a header text don't disturb
            // the depth or the name flag. A backslash steps over the next character too, which
            // keeps an escaped quote from ending the string.
            qsizetype j = i + 1;
            while (j < json.size() && json.at(j) != u'"')
                j += json.at(j) == u'\\' ? 2 : 1;
            if (depth == 1 && expect_name) {
                // Wrapping the raw literal in an array lets the JSON parser resolve its escapes,
                // so the name equals the key that QJsonObject holds.
                const auto doc = QJsonDocument::fromJson(
                    QStringLiteral("[%1]").arg(json.mid(i, j - i + 1)).toUtf8());
                names.append(doc.array().at(0).toString());
                expect_name = false;
            }
            i = j;
        } else if (c == u'{' || c == u'[') {
            ++depth;
            expect_name = c == u'{' && depth == 1;
        } else if (c == u'}' || c == u']') {
            --depth;
        } else if (c == u',' && depth == 1) {
            expect_name = true;
        }
    }
    return names;
}

}  // namespace

// The pointer leads into FIELDS and stays valid for the whole run; an unknown key gives null.
const Field* field(const QString& key)
{
    for (const Field& f : FIELDS)
        if (f.key == key)
            return &f;
    return nullptr;
}

// Entries go through insert, so a repeated key keeps its first position and takes the last column.
ColumnMapping::ColumnMapping(std::initializer_list<Entry> entries)
{
    for (const auto& [key, column] : entries)
        insert(key, column);
}

// An entry with a negative column counts as not mapped here, although size() and iteration still
// include it.
bool ColumnMapping::contains(const QString& key) const
{
    return value(key) >= 0;
}

int ColumnMapping::value(const QString& key) const
{
    for (const auto& [k, column] : entries_)
        if (k == key)
            return column;
    return -1;
}

// Nothing here keeps two fields from sharing a column; auto_mapping sees to that itself with its
// list of taken columns.
void ColumnMapping::insert(const QString& key, int column)
{
    for (auto& entry : entries_) {
        if (entry.first == key) {
            entry.second = column;
            return;
        }
    }
    entries_.append({key, column});
}

void ColumnMapping::remove(const QString& key)
{
    entries_.removeIf([&](const Entry& e) { return e.first == key; });
}

// Text counts as false only when it has no characters, so "0" and a single space are true, while a
// numeric 0 is false.
bool _is_false(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return true;
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString().isEmpty();
    case QMetaType::Bool: return !v.toBool();
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong:
        return v.toLongLong() == 0;
    case QMetaType::Double: return v.toDouble() == 0.0;
    default: return false;
    }
}

namespace {

// Takes the shortest round-trip digits from the scientific form and places the point by hand. For
// 1234.5 the form is 1.2345e+03: digits 12345, exponent 3, so four digits stand before the point.
QString real_text(double d)
{
    if (std::isnan(d))
        return QStringLiteral("nan");
    if (std::isinf(d))
        return d < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    const std::string sci(buf, res.ptr);
    const auto e = sci.find('e');
    std::string mantissa = sci.substr(0, e);
    const int exponent = std::stoi(sci.substr(e + 1));
    const bool negative = mantissa[0] == '-';
    if (negative)
        mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.')
            digits += c;
    std::string out;
    // Exponents from -4 to 15 are written out, others keep the exponent form: 0.00012 has digits
    // 12 and exponent -4 and gets three zeros after the point, while 1e16 becomes "1e+16".
    if (exponent < -4 || exponent >= 16) {
        out = digits.substr(0, 1);
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        char exp[16];
        std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += exp;
    } else if (exponent < 0) {
        out = "0." + std::string(size_t(-exponent - 1), '0') + digits;
    } else {
        // With fewer digits than whole places, zeros fill the gap: 1500000 has digits 15 and
        // exponent 6, so five zeros and ".0" follow.
        const size_t whole = size_t(exponent) + 1;
        if (digits.size() <= whole)
            out = digits + std::string(whole - digits.size(), '0') + ".0";
        else
            out = digits.substr(0, whole) + "." + digits.substr(whole);
    }
    return QString::fromLatin1((negative ? "-" : "") + out);
}

QString time_text(const QTime& t)
{
    QString s = t.toString(QStringLiteral("HH:mm:ss"));
    // Milliseconds are written as six-digit microseconds, 5 ms becoming ".005000"; a whole second
    // gets no fraction.
    if (t.msec() != 0)
        s += QStringLiteral(".%1").arg(t.msec() * 1000, 6, 10, QLatin1Char('0'));
    return s;
}

}  // namespace

QString _text_form(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString();
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double: return real_text(v.toDouble());
    case QMetaType::QDate: return v.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.date().toString(Qt::ISODate) + QLatin1Char(' ') + time_text(dt.time());
    }
    case QMetaType::QTime: return time_text(v.toTime());
    default: return v.toString();
    }
}

QStringList _cell_texts(const Row& row)
{
    QStringList texts;
    texts.reserve(row.size());
    for (const QVariant& v : row)
        texts.append(_is_false(v) ? QString() : _text_form(v));
    return texts;
}

// Headers and hints must both pass through here before they are compared. Arabic yeh and kaf
// become their Persian letters and two alef variants become plain alef, so «شماره_بارنامه :» and
// «شماره بارنامه» end up equal. A false value, including a numeric 0, gives empty text, which
// scores nothing.
QString _norm(const QVariant& s)
{
    if (_is_false(s))
        return {};
    QString t = _text_form(s).trimmed();
    QString out;
    out.reserve(t.size());
    for (QChar c : t) {
        char16_t u = c.unicode();
        if (u == 0x064A)
            u = 0x06CC;
        else if (u == 0x0643)
            u = 0x06A9;
        else if (u == 0x0623 || u == 0x0622)
            u = 0x0627;
        if (!removed_by_norm(u))
            out += QChar(u);
    }
    return out;
}

int _score(const QString& header, const QStringList& hints)
{
    NormalisedField f;
    for (const QString& hint : hints) {
        const QString k = _norm(hint);
        f.hints.append({k, code_points(k)});
    }
    return score_normalised(_norm(header), f);
}

// Greedy assignment: every field is scored against every header, then the pairs are taken from the
// best score down, each field and each column at most once. A field whose best column is already
// gone falls back to its next candidate, or stays unmapped.
ColumnMapping auto_mapping(const QStringList& headers)
{
    QStringList normalised;
    normalised.reserve(headers.size());
    for (const QString& h : headers)
        normalised.append(_norm(h.left(HEADER_SCORE_CHARS)));

    std::vector<std::tuple<int, QString, int>> candidates;
    for (const NormalisedField& f : normalised_fields())
        for (int i = 0; i < normalised.size(); ++i)
            if (const int s = score_normalised(normalised[i], f); s > 0)
                candidates.emplace_back(s, f.key, i);
    // Descending order on the whole tuple makes ties deterministic: equal scores go to the
    // alphabetically later key, then to the higher column. Of two columns both headed «تاریخ», the
    // one with the higher index becomes date.
    std::sort(candidates.begin(), candidates.end(), std::greater<>());

    ColumnMapping result;
    QList<int> taken;
    for (const auto& [s, key, column] : candidates) {
        if (result.contains(key) || taken.contains(column))
            continue;
        // A settlement, payment or delivery date must not become the bill's date. The column is
        // not marked as taken, so another field may still claim it and date may still find another
        // column.
        if (key == QLatin1String("date") && has_date_guard(normalised[column]))
            continue;
        result.insert(key, column);
        taken.append(column);
    }
    return result;
}

// Rebuilds column indexes from remembered header texts, so a file with moved columns still maps.
// Unknown keys and vanished headers are dropped silently, and the date guard applies as in
// auto_mapping.
ColumnMapping validate_saved_mapping(const SavedMapping& saved, const QStringList& headers)
{
    ColumnMapping result;
    for (const auto& [key, name] : saved) {
        if (!field(key))
            continue;
        // The header must match exactly, without _norm; of several equal headers the first one is
        // used.
        const int i = int(headers.indexOf(name));
        if (i < 0)
            continue;
        if (key == QLatin1String("date") && has_date_guard(_norm(headers[i])))
            continue;
        result.insert(key, i);
    }
    return result;
}

// Stores header texts and not indexes, in mapping order, and leaves out columns beyond the
// headers. With nothing to store the text is "{}".
QString _mapping_json(const QStringList& headers, const ColumnMapping& mapping)
{
    QStringList members;
    for (const auto& [key, column] : mapping)
        if (column >= 0 && column < headers.size())
            members.append(app::core::json::quote(key) + QStringLiteral(": ") + app::core::json::quote(headers[column]));
    return QLatin1Char('{') + members.join(QStringLiteral(", ")) + QLatin1Char('}');
}

SavedMapping _parse_saved_mapping(const QString& json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    if (!doc.isObject())
        return {};
    const QJsonObject object = doc.object();
    SavedMapping out;
    for (const QString& name : member_order(json)) {
        const QJsonValue value = object.value(name);
        if (!value.isString())
            continue;
        // member_order lists a repeated name each time it occurs, while the object holds one value
        // for it; only the first position is kept.
        const bool seen = std::any_of(out.begin(), out.end(), [&](const auto& e) { return e.first == name; });
        if (!seen)
            out.append({name, value.toString()});
    }
    return out;
}

// The permission check comes before anything else. The old value is read inside the write, on the
// connection that then stores the new one, and that connection is also handed to the audit and the
// notification.
void save_mapping(base::Context& ctx, const QStringList& headers, const ColumnMapping& mapping)
{
    ctx.require_write(QStringLiteral("bills.edit"));
    const QString text = _mapping_json(headers, mapping);
    ctx.db.write([&](app::core::db::Connection& c) {
        const app::core::db::Params key{{QStringLiteral("k"), MAPPING_SETTING}};
        const auto stored = c.fetchone(QStringLiteral("SELECT value FROM settings WHERE key = :k"), key);
        const QString old = stored ? stored->value(QStringLiteral("value")).toString() : QString();
        // An unchanged mapping leaves no write, audit entry or notification. The comparison is on
        // text, so the same pairs in another order count as a change.
        if (stored && !stored->value(QStringLiteral("value")).isNull() && old == text)
            return;
        app::core::db::Params params = key;
        params.insert(QStringLiteral("v"), text);
        if (stored)
            c.execute(QStringLiteral("UPDATE settings SET value = :v WHERE key = :k"), params);
        else
            c.execute(QStringLiteral("INSERT INTO settings (key, value) VALUES (:k, :v)"), params);
        ctx.audit(QStringLiteral("settings"), MAPPING_SETTING, {},
                  QVariantMap{{QStringLiteral("old"), old}, {QStringLiteral("new"), text}}, &c);
        ctx.notify(QStringLiteral("settings"), &c);
    });
}

SavedMapping load_mapping(base::Context& ctx)
{
    const QString text = ctx.db.get_setting(MAPPING_SETTING, QStringLiteral("{}")).toString();
    return _parse_saved_mapping(text.isEmpty() ? QStringLiteral("{}") : text);
}

int _sheet_score(const Rows& rows)
{
    int best = 0;
    const qsizetype n = std::min<qsizetype>(rows.size(), HEADER_CANDIDATE_ROWS);
    for (qsizetype i = 0; i < n; ++i)
        best = std::max(best, auto_mapping(_cell_texts(rows[i])).size());
    return best;
}

// Row numbers start at 1 for the user's message, unlike header_row, which is a 0-based index.
QList<int> _unread_formula_rows(const Rows& rows)
{
    QList<int> numbers;
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (std::any_of(rows[i].cbegin(), rows[i].cend(), _is_unread_formula))
            numbers << int(i + 1);
    return numbers;
}

// Takes the rows by value and moves them into the result at the end, so the header texts must be
// read before that move.
HeaderInfo _header_info_of(Rows rows)
{
    HeaderInfo info;
    info.formula_rows = _unread_formula_rows(rows);
    if (!info.formula_rows.isEmpty()) {
        QStringList numbers;
        for (const int n : info.formula_rows.mid(0, 10))
            numbers << QString::number(n);
        // The message names ten rows at most; the ellipsis joins the tenth number to show that
        // more follow.
        if (info.formula_rows.size() > 10)
            numbers.last() += QStringLiteral("…");
        info.formula_note = QStringLiteral("در این فایل xls، ردیف‌های ") + numbers.join(QStringLiteral("، "))
                            + QStringLiteral(" فرمول دارند و برنامه نتیجهٔ فرمول را از این قالب نمی‌خواند؛ "
                                             "این خانه‌ها نه خالی‌اند نه صفر. فایل را در اکسل با قالب xlsx "
                                             "ذخیره کنید و دوباره وارد کنید.");
    }
    const qsizetype n = std::min<qsizetype>(rows.size(), HEADER_CANDIDATE_ROWS);
    for (qsizetype i = 0; i < n; ++i) {
        ColumnMapping m = auto_mapping(_cell_texts(rows[i]));
        // The strict comparison keeps the earliest of equally good rows. If no row maps a field,
        // row 0 serves as the header and the mapping stays empty.
        if (m.size() > info.mapping.size()) {
            info.header_row = int(i);
            info.mapping = std::move(m);
        }
    }
    if (!rows.isEmpty()) {
        const QStringList texts = _cell_texts(rows[info.header_row]);
        for (int j = 0; j < texts.size(); ++j) {
            const QString h = texts[j].trimmed();
            // A blank heading gets a numbered placeholder, so that headers keep one entry per cell
            // and their indexes agree with the mapping's columns.
            info.headers.append(h.isEmpty() ? QStringLiteral("ستون %1").arg(j + 1) : h);
        }
    }
    info.rows = std::move(rows);
    return info;
}

HeaderInfo _header_info(const QString& path)
{
    return _header_info_of(_read_rows(path));
}

// Tells rows that carry no bill from data rows in three steps: no key field filled, no identifying
// field filled, or the wording of a total or signature line. With no key field mapped, every row
// counts as blank.
bool _is_blank(const Row& r, const ColumnMapping& mapping)
{
    const auto vals = [&](const QStringList& keys) {
        QVariantList out;
        for (const QString& key : keys) {
            const int column = mapping.value(key);
            if (column >= 0 && column < r.size())
                out.append(r[column]);
        }
        return out;
    };
    // Unlike _is_false, this counts a numeric 0 as filled, since its text form isn't empty; null
    // and text of spaces are not.
    const auto has = [](const QVariantList& values) {
        return std::any_of(values.begin(), values.end(), [](const QVariant& v) {
            if (!v.isValid() || v.isNull())
                return false;
            if (v.typeId() == QMetaType::QString && v.toString().isEmpty())
                return false;
            return !_text_form(v).trimmed().isEmpty();
        });
    };
    if (!has(vals(KEY_FIELDS)))
        return true;
    // Catches total rows that hold only amounts. When no identifying column is mapped, or the row
    // ends before all of them, there is nothing to judge by and the test is skipped.
    if (const QVariantList ids = vals(ID_FIELDS); !ids.isEmpty() && !has(ids))
        return true;

    // A total or signature row has one of these words in a text cell; most
    // rows have none, and are told so without their texts trimmed and joined.
    static const QString SUM = QStringLiteral("جمع"), SUM_WORD = QStringLiteral("مجموع"),
                         SIGNATURE = QStringLiteral("مهر و امضا");
    // This must stay at least as wide as the tests below, or rows they would catch are let
    // through. «مجموع» needs its own check because it doesn't contain «جمع»: a letter stands in
    // between.
    const bool worded = std::any_of(r.begin(), r.end(), [](const QVariant& v) {
        if (v.typeId() != QMetaType::QString)
            return false;
        const QString text = v.toString();
        return text.contains(SUM) || text.contains(SUM_WORD) || text.contains(SIGNATURE);
    });
    if (!worded)
        return false;
    QStringList texts;
    for (const QVariant& v : r)
        if (v.typeId() == QMetaType::QString)
            texts.append(v.toString().trimmed());
    for (const QString& t : texts) {
        if (t == QStringLiteral("جمع") || t == QStringLiteral("جمع کل") || t == QStringLiteral("مجموع")
            || t.startsWith(QStringLiteral("مهر و امضا")))
            return true;
    }
    // The joined text finds a total label inside a longer cell, such as «جمع کل کرایه», or a row
    // whose first text begins with «جمع».
    const QString joined = texts.join(QLatin1Char(' '));
    return joined.contains(QStringLiteral("جمع کل")) || joined.trimmed().startsWith(QStringLiteral("جمع"));
}

}  // namespace app::services::bill_import
