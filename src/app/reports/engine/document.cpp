/*
 * Turns the calls of a report builder into the block list that is read later, and supplies the
 * text and settings helpers around it. Most Report methods here append one block to items; bullets
 * appends one per text, and signatures may append none. kpis, key_values and bars build their
 * block aside and append it last, so a throw on bad input leaves items unchanged. The settings
 * helpers fall back to defaults, so an unreadable setting does not stop a report.
 */
#include "app/reports/engine/engine.h"

#include "app/core/money.h"
#include "app/core/value_kind.h"
#include "app/services/base/base.h"

#include <cmath>
#include <stdexcept>

namespace app::reports::engine {

namespace money_ = app::core::money;

QString money(const QVariant& v, const QString& zero) { return money_::fmt_amount(v, zero); }

bool _is_num(const QVariant& v) { return app::core::value_kind::is_number(v); }

QString value_text(const QVariant& v)
{
    using app::core::value_kind::Kind;
    // Most cells are texts: the stored string itself, without a conversion.
    if (v.typeId() == QMetaType::QString)
        return *static_cast<const QString*>(v.constData());
    switch (app::core::value_kind::of(v)) {
    case Kind::Null:
        return {};
    case Kind::Real:
        return money_::float_text(v.toDouble());
    case Kind::Integer:
        return QString::number(v.toLongLong());
    case Kind::Unsigned:
        return QString::number(v.toULongLong());
    case Kind::Bool:
        // Written out because QVariant's own text for a boolean is lower case.
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return v.toString();
    }
}

namespace {

// A template because the pair lists searched with it may hold different second types; just the key
// is compared.
template <typename Pairs>
bool has_key(const Pairs& pairs, const QString& key)
{
    for (const auto& [k, v] : pairs)
        if (k == key)
            return true;
    return false;
}

}  // namespace

QString report_font_size(app::services::base::Context* ctx)
{
    if (!ctx)
        return QStringLiteral("normal");
    try {
        const QString v = ctx->db.get_setting(QStringLiteral("report_font_size"), QStringLiteral("normal")).toString();
        // A stored key that is not in the list is replaced here, so callers can look the result up
        // in FONT_SCALES.
        return has_key(FONT_SCALES(), v) ? v : QStringLiteral("normal");
    } catch (const std::exception&) {
        return QStringLiteral("normal");
    }
}

QString sign_mode(app::services::base::Context* ctx)
{
    if (!ctx)
        return QStringLiteral("auto");
    try {
        const QString v = ctx->db.get_setting(QStringLiteral("report_sign_mode"), QStringLiteral("auto")).toString();
        return has_key(SIGN_MODES(), v) ? v : QStringLiteral("auto");
    } catch (const std::exception&) {
        return QStringLiteral("auto");
    }
}

double sign_height(app::services::base::Context* ctx)
{
    double v = SIGN_HEIGHT_MM;
    if (ctx) {
        try {
            v = ctx->db.get_float(QStringLiteral("report_sign_height"), SIGN_HEIGHT_MM);
        } catch (const std::exception&) {
            return SIGN_HEIGHT_MM;
        }
    }
    // Must come before the clamp: comparisons with NaN are false, so std::max and std::min would
    // hand it straight through. An infinity also gives the default and not the upper limit.
    if (!std::isfinite(v))
        return SIGN_HEIGHT_MM;
    // With the limits of 15 and 40, a stored 55 becomes 40 and 5 becomes 15.
    return std::min(std::max(v, SIGN_MIN_MM), SIGN_MAX_MM);
}

QString kind(const Block& block)
{
    // Indexed by the position of the type in Block, so the names must stand in the variant's
    // order. The static_assert compares the counts alone; swapping two names would still compile
    // and mislabel blocks.
    static const char* const names[] = {"section", "spacer", "para", "bullet", "note", "kpis",
                                        "table", "kv", "bars", "colchart", "sign", "break"};
    static_assert(std::variant_size_v<Block> == std::size(names));
    return QString::fromLatin1(names[block.index()]);
}

Report::Report(app::services::base::Context* ctx_, QString title_, QString subtitle_, bool landscape_)
    : ctx(ctx_), title(std::move(title_)), subtitle(std::move(subtitle_)), landscape(landscape_)
{
    if (ctx) {
        if (const auto info = ctx->db.company_info())
            company = *info;
    }
    const QString key = report_font_size(ctx);
    // If no key matches, font_scale keeps its initial 1.0.
    for (const auto& [k, scale] : FONT_SCALES())
        if (k == key)
            font_scale = scale;
}

void Report::section(const QString& title_, const QString& note_) { items.emplace_back(Section{title_, note_}); }

void Report::spacer(double mm) { items.emplace_back(Spacer{mm}); }

void Report::paragraph(const QString& text, const QString& color, double size, bool bold)
{
    items.emplace_back(Para{text, color, size, bold});
}

void Report::bullets(const QStringList& texts)
{
    for (const QString& text : texts)
        items.emplace_back(Bullet{text});
}

void Report::note(const QString& text, const QString& kind_) { items.emplace_back(Note{text, kind_}); }

void Report::page_break() { items.emplace_back(Break{}); }

namespace {

// Tells whether an optional value was given: null and empty text were not, while 0 counts as given
// because its text is "0".
bool set(const QVariant& v) { return !v.isNull() && !v.toString().isEmpty(); }

}  // namespace

void Report::kpis(const QList<QVariantList>& cards, int per_row)
{
    Kpis block;
    // Raised to at least 1, so readers of the block never get a zero or negative number of cards
    // per row.
    block.per_row = std::max(per_row, 1);
    for (const QVariantList& item : cards) {
        if (item.size() < 2)
            throw std::out_of_range("a KPI card needs a title and a value");
        Kpi card{item[0].toString(), item[1]};
        if (item.size() > 2 && set(item[2]))
            card.color = item[2].toString();
        if (item.size() > 3 && set(item[3]))
            card.note = item[3].toString();
        block.items.append(card);
    }
    items.emplace_back(std::move(block));
}

void Report::key_values(const QList<QVariantList>& pairs, int cols)
{
    Kv block;
    block.cols = std::max(cols, 1);
    for (const QVariantList& pair : pairs) {
        if (pair.size() < 2)
            throw std::invalid_argument(
                QStringLiteral("not enough values to unpack (expected at least 2, got %1)").arg(pair.size()).toStdString());
        KvPair row;
        row.k = value_text(pair[0]);
        // Decided on the raw value, before it becomes text. The number 1234567 turns into
        // "1,234,567" and is marked numeric; the text "1234567" and a boolean stay plain text.
        row.is_num = _is_num(pair[1]);
        row.v = row.is_num ? money(pair[1]) : value_text(pair[1]);
        if (pair.size() > 2 && set(pair[2]))
            row.color = pair[2].toString();
        block.pairs.append(row);
    }
    items.emplace_back(std::move(block));
}

void Report::bars(const QList<std::pair<QVariant, QVariant>>& list, const QString& color, bool show_pct)
{
    Bars block;
    block.color = color;
    block.show_pct = show_pct;
    for (const auto& [label, value] : list) {
        double v = 0;
        if (_is_num(value)) {
            v = value.toDouble();
        } else if (value.typeId() == QMetaType::Bool || !set(value)) {
            v = value.typeId() == QMetaType::Bool && value.toBool() ? 1 : 0;
        } else {
            bool ok = false;
            v = value.toString().trimmed().toDouble(&ok);
            if (!ok)
                throw std::invalid_argument(
                    QStringLiteral("could not convert to a number: %1").arg(value.toString()).toStdString());
        }
        block.items.append({value_text(label), v});
    }
    items.emplace_back(std::move(block));
}

void Report::columns_chart(const QStringList& categories, const QList<Series>& series, double height_mm)
{
    items.emplace_back(ColChart{categories, series, height_mm});
}

void Report::signatures()
{
    if (!ctx)
        return;
    // Splitting an empty setting still yields one empty piece, so empty pieces are dropped below;
    // "A||B" likewise gives two titles. Pieces are not trimmed, so a lone space would count as a
    // title.
    const QStringList pieces = ctx->db.get_setting(QStringLiteral("report_signatures")).toString().split(QLatin1Char('|'));
    QStringList titles;
    for (const QString& piece : pieces)
        if (!piece.isEmpty())
            titles.append(piece);
    if (titles.isEmpty() || sign_mode(ctx) == QStringLiteral("off"))
        return;
    items.emplace_back(Sign{titles});
}

}  // namespace app::reports::engine
