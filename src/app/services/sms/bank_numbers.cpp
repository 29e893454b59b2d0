// Bank numbers in drivers' replies: one valid IBAN or card number read out of a
// free text, and the driver files of a sender's number.
#include "app/services/sms/inbox.h"

#include "app/core/jalali.h"
#include "app/services/drivers/drivers.h"

#include <QRegularExpression>

namespace app::services::sms {

namespace {

struct Found {
    QString kind = QStringLiteral("unknown");
    QString value;
    // A card whose 16 digits begin or end inside a group typed without a break.
    bool cut = false;
};

std::optional<QString> checked_sheba(QString raw)
{
    // The driver file's rule drops blanks and hyphens; other white space goes here.
    raw.removeIf([](QChar ch) { return ch.isSpace(); });
    const std::optional<QString> value = drivers::normalize_sheba(raw);
    if (value && !value->isEmpty() && drivers::valid_sheba(*value))
        return value;
    return std::nullopt;
}

// A digit run with the positions (in the run) where each typed group begins.
struct Run {
    QString digits;
    QList<int> group_starts;
};

Run run_of(const QString& match)
{
    Run run;
    bool in_group = false;
    for (const QChar ch : match) {
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) {
            if (!in_group)
                run.group_starts << int(run.digits.size());
            run.digits += ch;
            in_group = true;
        } else {
            in_group = false;
        }
    }
    return run;
}

bool on_boundary(const Run& run, int position)
{
    return position == 0 || position == run.digits.size() || run.group_starts.contains(position);
}

Found find(const QVariant& input)
{
    Found found;
    const QString t = app::core::jalali::to_latin_digits(input.isNull() ? QString() : input.toString());
    if (t.isEmpty())
        return found;

    // Between groups, \s is ASCII's white space (line breaks included, as
    // ever) and \h every horizontal space of Unicode: the no-break, narrow
    // no-break and thin spaces that a phone keyboard or a copy from a banking
    // app puts there. \d stays the Latin digits the text was turned into.
    static const QRegularExpression with_letters(QStringLiteral("IR[\\s\\h\\-]?[\\d\\s\\h\\-]{24,32}"),
                                                 QRegularExpression::CaseInsensitiveOption);
    for (auto it = with_letters.globalMatch(t); it.hasNext();) {
        if (const auto value = checked_sheba(it.next().captured(0))) {
            found.kind = QStringLiteral("sheba");
            found.value = *value;
            return found;
        }
    }

    static const QRegularExpression digits(QStringLiteral("\\d[\\d\\s\\h\\-]{4,40}\\d|\\d{5,}"));
    QList<Run> runs;
    for (auto it = digits.globalMatch(t); it.hasNext();)
        runs << run_of(it.next().captured(0));

    for (const Run& run : runs) {
        if (run.digits.size() != 24)
            continue;
        if (const auto value = checked_sheba(QStringLiteral("IR") + run.digits)) {
            found.kind = QStringLiteral("sheba");
            found.value = *value;
            return found;
        }
    }

    for (const Run& run : runs) {
        const int last = std::max<int>(0, int(run.digits.size()) - 16);
        for (int offset = 0; offset <= last; ++offset) {
            const std::optional<QString> card = drivers::normalize_card(run.digits.mid(offset, 16));
            if (!card || !drivers::valid_card_no(*card))
                continue;
            found.kind = QStringLiteral("card");
            found.value = *card;
            found.cut = !on_boundary(run, offset) || !on_boundary(run, offset + 16);
            return found;
        }
    }
    return found;
}

}  // namespace

std::pair<QString, QString> extract_bank(const QVariant& text)
{
    const Found found = find(text);
    return {found.kind, found.value};
}

bool card_cut_from_longer_group(const QVariant& text, const QString& card)
{
    const Found found = find(text);
    return found.kind == QStringLiteral("card") && found.value == card && found.cut;
}

app::core::db::Rows _match_driver_by_mobile(Context& ctx, const QVariant& mobile)
{
    const std::optional<QString> number = app::core::sms_gateway::normalize_mobile(mobile);
    if (!number)
        return {};
    // Two index look-ups: with "mobile=:m OR mobile2=:m" the planner scans
    // every file once the statistics say most second mobiles are empty.
    return ctx.db.fetchall(
        QStringLiteral("SELECT * FROM drivers WHERE id IN (SELECT id FROM drivers WHERE mobile=:m UNION ALL "
                       "SELECT id FROM drivers WHERE mobile2=:m) ORDER BY is_active DESC, id"),
        {{QStringLiteral("m"), *number}});
}

}  // namespace app::services::sms
