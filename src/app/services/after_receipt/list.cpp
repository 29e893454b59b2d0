// The after-receipt list with everything the payment screen shows per bill,
// the short form of a delivery address, and the list totals.
#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/services/address_alias.h"
#include "app/services/after_receipt/after_receipt.h"
#include "app/services/drivers/drivers.h"
#include "app/services/plate_banks.h"

#include <QRegularExpression>
#include <QSet>

namespace app::services::after_receipt {

using app::core::money::parse_amount;
namespace jalali = app::core::jalali;

namespace {

// Both sides of a LIKE must use the same digits, so what the user types is turned to Latin digits
// first. Blanks alone come out empty, and the filters below then add no condition.
QString search_text(const QString& s) { return jalali::to_latin_digits(s).trimmed(); }
QString trimmed(const QVariant& v) { return v.isNull() ? QString() : v.toString().trimmed(); }

// The numbers to pay into, by the plate banks' one rule: the plate's record
// decides whenever it exists; the bill, then the driver file, only stand in for
// a plate without a record.
void add_bank_numbers(QVariantMap& row)
{
    std::optional<QVariantMap> record;
    if (!row.value(QStringLiteral("plate_bank_id")).isNull())
        record = QVariantMap{{QStringLiteral("card_no"), row.value(QStringLiteral("plate_card"))},
                             {QStringLiteral("sheba"), row.value(QStringLiteral("plate_sheba"))}};
    const QVariantMap numbers = plate_banks::resolve_numbers(
        record, {{QStringLiteral("bill"), row.value(QStringLiteral("card_no")), row.value(QStringLiteral("sheba"))},
                 {QStringLiteral("driver"), row.value(QStringLiteral("drv_card")), row.value(QStringLiteral("drv_sheba"))}});
    const QString card = numbers.value(QStringLiteral("card_no")).toString();
    const QString sheba = numbers.value(QStringLiteral("sheba")).toString();
    const QString source = numbers.value(QStringLiteral("source")).toString();
    row.insert(QStringLiteral("card_no_final"), card);
    row.insert(QStringLiteral("sheba_final"), sheba);
    row.insert(QStringLiteral("bank_source"), source);
    // The account owner follows the plate record when it names one; blanks count as no name, and
    // the driver's name then takes its place.
    const QString owner = trimmed(row.value(QStringLiteral("plate_owner")));
    row.insert(QStringLiteral("owner_name"), owner.isEmpty() ? trimmed(row.value(QStringLiteral("driver_name"))) : owner);
    // The sheba wins over the card, and `account_kind` makes the same tests in the same order, so
    // the two values must be changed together. With both numbers the row shows the sheba and
    // "sheba"; with neither, both values are empty.
    row.insert(QStringLiteral("account_display"), !sheba.isEmpty() ? sheba : card);
    row.insert(QStringLiteral("account_kind"), !sheba.isEmpty()  ? QStringLiteral("sheba")
                                               : !card.isEmpty() ? QStringLiteral("card")
                                                                 : QString());
}

}  // namespace

// Text and parameters grow side by side: each condition that is added binds its own named value,
// so no placeholder is left without one. Filter values are only bound; the sole names pasted into
// the SQL come from the fixed list of plate columns.
std::pair<QString, QVariantMap> _list_query(const ListFilter& f)
{
    // The inner join drops a bill whose driver_id has no driver file, while the left join keeps a
    // plate without a bank record. `debt_id` is what _has_debt_row() later reads to tell a booked
    // commission from an unbooked one. An empty driver name on the bill gives way to the file's
    // full name.
    QString sql = QStringLiteral(
        "SELECT b.*, COALESCE(NULLIF(b.driver_name,''), d.full_name) AS driver_name, d.mobile AS driver_mobile,"
        " d.national_code AS driver_nc, d.plate_two, d.plate_letter, d.plate_three, d.plate_iran, d.plate_key,"
        " d.card_no AS drv_card, d.sheba AS drv_sheba, pb.card_no AS plate_card, pb.sheba AS plate_sheba,"
        " pb.owner_name AS plate_owner, pb.id AS plate_bank_id, (SELECT x.id FROM debts x WHERE x.bill_id=b.id LIMIT 1) AS debt_id"
        " FROM bills b JOIN drivers d ON d.id=b.driver_id LEFT JOIN plate_banks pb ON pb.plate_key = d.plate_key"
        " WHERE b.is_after_receipt=1");
    QVariantMap params;
    // A status that is not one of the STATUS() keys adds no condition, so the list then holds
    // bills of every status.
    for (const auto& [key, title] : STATUS())
        if (f.status == key) {
            sql += QStringLiteral(" AND b.ar_status=:st");
            params.insert(QStringLiteral("st"), key);
        }
    // Both date bounds are inclusive, and an empty one leaves that side open.
    if (!f.date_from.isEmpty()) {
        sql += QStringLiteral(" AND b.date>=:f");
        params.insert(QStringLiteral("f"), f.date_from);
    }
    if (!f.date_to.isEmpty()) {
        sql += QStringLiteral(" AND b.date<=:t");
        params.insert(QStringLiteral("t"), f.date_to);
    }
    if (f.driver_id != 0) {
        sql += QStringLiteral(" AND b.driver_id=:drv");
        params.insert(QStringLiteral("drv"), f.driver_id);
    }
    // Records which number parts were given, only so that the letter test below knows whether
    // there is any.
    QStringList plate_parts;
    for (const char* part : {"plate_two", "plate_three", "plate_iran"}) {
        const QString value = search_text(f.plate.value(QLatin1String(part)).toString());
        if (value.isEmpty())
            continue;
        plate_parts << QLatin1String(part);
        // arg() replaces both %1 marks, so the column and its placeholder share one name, as in
        // d.plate_two LIKE :plate_two. The bound name below must stay the same word.
        sql += QStringLiteral(" AND COALESCE(d.%1,'') LIKE :%1 ESCAPE '\\'").arg(QLatin1String(part));
        params.insert(QLatin1String(part), base::like_contains(value));
    }
    const QString letter = f.plate.value(QStringLiteral("plate_letter")).toString().trimmed();
    // The letter narrows a search by number and does nothing alone: with letter and plate_two both
    // conditions apply, with the letter only neither does. It is matched whole, not as a part.
    if (!plate_parts.isEmpty() && !letter.isEmpty()) {
        sql += QStringLiteral(" AND COALESCE(d.plate_letter,'') = :pl_letter");
        params.insert(QStringLiteral("pl_letter"), letter);
    }
    // One bound value serves all four columns, since the named placeholder :c is repeated.
    const QString customer = search_text(f.customer);
    if (!customer.isEmpty()) {
        sql += QStringLiteral(" AND (b.receiver_name LIKE :c ESCAPE '\\'"
                              " OR b.receiver_national_code LIKE :c ESCAPE '\\' OR b.address LIKE :c ESCAPE '\\'"
                              " OR b.sender LIKE :c ESCAPE '\\')");
        params.insert(QStringLiteral("c"), base::like_contains(customer));
    }
    // Unlike the other text filters this one keeps its digits as typed and builds its pattern with
    // like_literal().
    const QString address = f.address.trimmed();
    if (!address.isEmpty()) {
        sql += QStringLiteral(" AND b.address LIKE :a ESCAPE '\\'");
        params.insert(QStringLiteral("a"), base::like_literal(address));
    }
    if (f.branch_id != 0) {
        sql += QStringLiteral(" AND b.branch_id=:br");
        params.insert(QStringLiteral("br"), f.branch_id);
    }
    const QString q = search_text(f.q);
    if (!q.isEmpty()) {
        // The plate is also searched as its three digits followed by its two: parts 345 and 12 are
        // found by "34512". COALESCE is needed there because joining a NULL part would make the
        // whole text NULL and the test could not match.
        sql += QStringLiteral(
            " AND (d.full_name LIKE :q ESCAPE '\\' OR b.driver_name LIKE :q ESCAPE '\\'"
            " OR b.bill_no LIKE :q ESCAPE '\\' OR b.destination LIKE :q ESCAPE '\\'"
            " OR d.plate_key LIKE :q ESCAPE '\\'"
            " OR (COALESCE(d.plate_three,'')||COALESCE(d.plate_two,'')) LIKE :q ESCAPE '\\'"
            " OR b.address LIKE :q ESCAPE '\\' OR b.receiver_name LIKE :q ESCAPE '\\'"
            " OR b.receiver_national_code LIKE :q ESCAPE '\\')");
        params.insert(QStringLiteral("q"), base::like_contains(q));
    }
    // The order is more than display: the plan serves the bills of a plate in row order, so it
    // decides which bill meets a debt first. load_bills() in the payment sorts the same way; the
    // id settles equal dates.
    sql += QStringLiteral(" ORDER BY b.date, b.id");
    return {sql, params};
}

// The basis is applied before the plan, in the order pay() keeps too, because the plan reads the
// freight from the rows. The plan sees only rows the filter let through: with one pool debt of 100
// and two bills of 80 on a plate, the second has 20 deducted, but 80 when the first is filtered
// out.
QList<QVariantMap> list_items(Context& ctx, const ListFilter& filter)
{
    ctx.require(QStringLiteral("bills.view"));
    const auto [sql, params] = _list_query(filter);
    QList<QVariantMap> rows = ctx.db.fetchall(sql, params);
    apply_basis(rows, basis_of(ctx, filter.basis));
    _allocate(ctx, rows, filter.pay_date.isEmpty() ? jalali::today() : filter.pay_date);

    // All addresses go out in one call, so the nicknames are not looked up bill by bill.
    QVariantList addresses;
    addresses.reserve(rows.size());
    for (const QVariantMap& row : rows)
        addresses << row.value(QStringLiteral("address"));
    const QVariantMap nicknames = address_alias::nicknames_for(ctx, addresses);

    for (QVariantMap& row : rows) {
        row.insert(QStringLiteral("plate"), drivers::plate_text(row));
        add_bank_numbers(row);
        // The map is read by key_of(), not by the raw address; a missing key gives an empty name
        // and the shortened address is used instead.
        const QString nickname = nicknames.value(address_alias::key_of(row.value(QStringLiteral("address")))).toString();
        row.insert(QStringLiteral("address_short"), nickname.isEmpty() ? short_address(row) : nickname);
        const QString status = row.value(QStringLiteral("ar_status")).toString();
        const QString title = app::core::db::title_of(STATUS(), status);
        // A status without a title is shown by its raw key rather than as a blank.
        row.insert(QStringLiteral("status_label"), title.isEmpty() ? status : title);
    }
    return rows;
}

// Keeps the first two parts of the address: "Tehran, Bazaar, No 5" becomes "Tehran- Bazaar- No 5",
// is split into three pieces and comes back as "Tehran - Bazaar". A null or blank address gives an
// empty string.
QString short_address(const QVariantMap& row)
{
    // Static, so the pattern is built once and not for each row. The Unicode option lets \s take
    // in spaces such as the no-break space; line breaks also become single blanks.
    static const QRegularExpression spaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    const QVariant value = row.value(QStringLiteral("address"));
    QString text = (value.isNull() ? QString() : value.toString()).replace(spaces, QStringLiteral(" ")).trimmed();
    if (text.isEmpty())
        return {};
    // At most one leading label is cut, and only when a separator follows it directly. The flag
    // carries the inner break out to the label loop, so the rest of the text is not tested again.
    bool stripped = false;
    for (const QString& label : _ADDR_LABELS()) {
        for (const QString& separator : {QStringLiteral(":"), QStringLiteral("："), QStringLiteral("-")}) {
            if (text.startsWith(label + separator)) {
                text = text.mid(label.size() + separator.size()).trimmed();
                stripped = true;
                break;
            }
        }
        if (stripped)
            break;
    }
    // Both kinds of comma become hyphens so that one split handles them all. A hyphen inside a
    // part splits it too: "12-4" counts as two pieces.
    text.replace(QStringLiteral("،"), QStringLiteral("-")).replace(QLatin1Char(','), QLatin1Char('-'));
    QStringList pieces;
    for (const QString& piece : text.split(QLatin1Char('-'))) {
        const QString kept = piece.trimmed();
        if (!kept.isEmpty())
            pieces << kept;
    }
    // Reached when the text held nothing but separators, such as "- ,".
    if (pieces.isEmpty())
        return {};
    const QString joined = pieces.mid(0, 2).join(QStringLiteral(" - "));
    // The result never exceeds 38 QChars: a text of 39 is cut to 37 and the ellipsis makes 38.
    return joined.size() <= 38 ? joined : joined.left(37) + QChar(0x2026);
}

// Sums the rows as they stand, so deduction and payable count only after _allocate() has filled
// them in. An empty list gives zero for every total.
QVariantMap totals(const QList<QVariantMap>& rows)
{
    qint64 freight = 0, pay_freight = 0, freight_diff = 0, commission = 0, deduction = 0, payable = 0;
    double delivered = 0.0, weight = 0.0;
    // Rows without a plate count by driver; a driver id never meets a plate key.
    QSet<qint64> drivers;
    QSet<qint64> unplated;
    QSet<QString> plates;
    // The rows are large maps: each value is looked up once and read where it lies.
    static const QVariant absent;
    const QString k_freight = QStringLiteral("freight_amount");
    const QString k_pay_freight = QStringLiteral("pay_freight");
    const QString k_freight_diff = QStringLiteral("freight_diff");
    const QString k_commission = QStringLiteral("commission_amount");
    const QString k_delivered = QStringLiteral("delivered_weight");
    const QString k_weight = QStringLiteral("weight");
    const QString k_deduction = QStringLiteral("deduction");
    const QString k_payable = QStringLiteral("payable");
    const QString k_driver = QStringLiteral("driver_id");
    const QString k_plate = QStringLiteral("plate_key");
    for (const QVariantMap& row : rows) {
        // Returns a reference into the row, or to the static `absent` when the key is missing; the
        // explicit return type prevents a copy. The row must not be changed while such a reference
        // is in use.
        const auto field = [&row](const QString& key) -> const QVariant& {
            const auto it = row.constFind(key);
            return it == row.constEnd() ? absent : *it;
        };
        const QVariant& row_freight = field(k_freight);
        freight += parse_amount(row_freight);
        // The fallback to the bill's freight depends on the key being there, not on its value: a
        // row holding pay_freight 0 adds 0.
        const auto own_pay = row.constFind(k_pay_freight);
        pay_freight += parse_amount(own_pay != row.constEnd() ? *own_pay : row_freight);
        freight_diff += parse_amount(field(k_freight_diff));
        commission += parse_amount(field(k_commission));
        delivered += field(k_delivered).toDouble();
        weight += field(k_weight).toDouble();
        deduction += parse_amount(field(k_deduction));
        payable += parse_amount(field(k_payable));
        const qint64 driver = field(k_driver).toLongLong();
        drivers.insert(driver);
        const QVariant& plate = field(k_plate);
        // A value that already is a QString is read in place; anything else, a missing one
        // included, goes through toString().
        const QString key = plate.typeId() == QMetaType::QString ? *static_cast<const QString*>(plate.constData())
                                                                 : plate.toString();
        if (key.isEmpty())
            unplated.insert(driver);
        else
            plates.insert(key);
    }
    // The two plate sets can simply be added, as a row enters only one of them. Two bills of one
    // plate and two unplated bills of driver 7 give 2 plates.
    return {{QStringLiteral("count"), qint64(rows.size())},
            {QStringLiteral("freight"), freight},
            {QStringLiteral("pay_freight"), pay_freight},
            {QStringLiteral("freight_diff"), freight_diff},
            {QStringLiteral("commission"), commission},
            {QStringLiteral("delivered"), delivered},
            {QStringLiteral("weight"), weight},
            {QStringLiteral("deduction"), deduction},
            {QStringLiteral("payable"), payable},
            {QStringLiteral("drivers"), qint64(drivers.size())},
            {QStringLiteral("plates"), qint64(plates.size() + unplated.size())}};
}

}  // namespace app::services::after_receipt
