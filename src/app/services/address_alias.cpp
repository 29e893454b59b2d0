/*
 * Keeps nicknames for delivery addresses in the address_aliases table, one row found by a
 * normalised address key. The lookups and the setter pass the raw address through key_of first, so
 * two spellings that differ in spacing alone reach the same row. Changing that normalisation would
 * cut stored keys off from the addresses they belong to. An address that normalises to nothing is
 * skipped without a query.
 */
#include "app/services/address_alias.h"

#include "app/core/json.h"

namespace app::services::address_alias {


namespace {

const QString TABLE = QStringLiteral("address_aliases");
const QString ENTITY = QStringLiteral("address_alias");

// The white space an address is cut at: Unicode's spaces plus the four
// information separators U+001C..U+001F. The zero-width space and non-joiner
// are letters of the address here.
bool is_space(char16_t c)
{
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680
           || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F
           || c == 0x3000;
}

QStringList words(const QString& text)
{
    // A separator closes the current word only when one has begun, so a run of spaces, or one at
    // either end, yields no empty piece.
    QStringList pieces;
    QString current;
    for (const QChar ch : text) {
        if (is_space(ch.unicode())) {
            if (!current.isEmpty())
                pieces << current;
            current.clear();
        } else {
            current += ch;
        }
    }
    // The last word has no separator after it and is added here.
    if (!current.isEmpty())
        pieces << current;
    return pieces;
}

QString trim_spaces(const QString& text)
{
    // Spacing inside the text stays as it is. In a blank text begin runs up to end and the result
    // is empty.
    qsizetype begin = 0, end = text.size();
    while (begin < end && is_space(text.at(begin).unicode()))
        ++begin;
    while (end > begin && is_space(text.at(end - 1).unicode()))
        --end;
    return text.mid(begin, end - begin);
}

}  // namespace

QString key_of(const QVariant& address)
{
    if (address.isNull())
        return {};
    // " 12  Main\tSt " becomes "12 Main St".
    return words(address.toString()).join(QLatin1Char(' '));
}

QString get_nickname(Context& ctx, const QVariant& address)
{
    ctx.require(QStringLiteral("bills.view"));
    const QString key = key_of(address);
    if (key.isEmpty())
        return {};
    return ctx.db
        .scalar(QStringLiteral("SELECT nickname FROM address_aliases WHERE address_key = :k"),
                {{QStringLiteral("k"), key}})
        .toString();
}

QVariantMap nicknames_for(Context& ctx, const QVariantList& addresses)
{
    ctx.require(QStringLiteral("bills.view"));
    // Repeated addresses stay in the list; the IN test below still yields one row for a stored
    // key.
    QVariantList keys;
    for (const QVariant& address : addresses) {
        const QString key = key_of(address);
        if (!key.isEmpty())
            keys << key;
    }
    QVariantMap found;
    if (keys.isEmpty())
        return found;
    // The keys travel as one bound JSON array, however many there are.
    const QList<QVariantMap> rows = ctx.db.fetchall(
        QStringLiteral("SELECT address_key, nickname FROM address_aliases"
                       " WHERE address_key IN (SELECT value FROM json_each(:keys))"
                       " AND nickname IS NOT NULL AND nickname <> ''"),
        {{QStringLiteral("keys"), app::core::json::dumps(keys)}});
    // The map is keyed by the normalised address, so a caller has to look up key_of(address), not
    // the raw text.
    for (const QVariantMap& row : rows)
        found.insert(row.value(QStringLiteral("address_key")).toString(), row.value(QStringLiteral("nickname")));
    return found;
}

void set_nickname(Context& ctx, const QVariant& address, const QVariant& nickname_value)
{
    ctx.require_write(QStringLiteral("bills.edit"));
    const QString key = key_of(address);
    if (key.isEmpty())
        return;
    // Null and blank nicknames both end up empty here, which means removal below.
    const QString nickname = nickname_value.isNull() ? QString() : trim_spaces(nickname_value.toString());
    const QVariant id = ctx.db.scalar(QStringLiteral("SELECT id FROM address_aliases WHERE address_key = :k"),
                                      {{QStringLiteral("k"), key}});
    if (nickname.isEmpty()) {
        if (!id.isNull())
            base::delete_row(ctx, TABLE, id.toLongLong(), ENTITY);
        return;
    }
    QVariantMap values {{QStringLiteral("nickname"), nickname}};
    if (const QVariant user = ctx.user_id(); !user.isNull())
        values.insert(QStringLiteral("updated_by"), user);
    if (!id.isNull()) {
        base::update_row(ctx, TABLE, id.toLongLong(), values, ENTITY);
    } else {
        // The key is written on insert alone; an update found its row by this very key.
        values.insert(QStringLiteral("address_key"), key);
        base::insert_row(ctx, TABLE, values, ENTITY);
    }
    ctx.notify(QStringLiteral("bills"));
}

QList<QVariantMap> all_aliases(Context& ctx)
{
    return ctx.db.fetchall(QStringLiteral("SELECT address_key, nickname FROM address_aliases"
                                          " WHERE nickname IS NOT NULL AND nickname <> '' ORDER BY nickname"));
}

}  // namespace app::services::address_alias
