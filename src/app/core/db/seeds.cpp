/*
 * Fills a company file with its default expense categories and plate bank rows, and brings stored
 * names, notes and bill fees up to the current defaults and settings. Each entry point works
 * directly on the connection it is given and opens no transaction itself, so the tables must exist
 * beforehand and grouping the writes is up to the caller. The passes find their work in the stored
 * rows: rows already present are skipped or matched by their old text, which lets seeding and name
 * repair run again. Bill fees are the exception, being recomputed for every bill from the
 * percentages in the settings.
 */
#include "app/core/db/seeds.h"

#include "app/core/db/constants.h"
#include "app/core/db/schema.h"
#include "app/core/jalali.h"
#include "app/core/log.h"
#include "app/core/money.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <vector>

namespace app::core::db {

namespace {

QString id_key() { return QStringLiteral("i"); }

// A stored amount as whole rials: null reads as 0 and a fraction is cut toward zero.
qint64 whole(const QVariant& v)
{
    // A double is cut here because toLongLong would round it, making 2.7 into 3 instead of 2. Text
    // that does not parse as a number counts as 0.
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Double)
        return static_cast<qint64>(std::trunc(v.toDouble()));
    if (v.typeId() == QMetaType::QString) {
        const auto number = parse_setting_number(v.toString());
        return number ? static_cast<qint64>(std::trunc(*number)) : 0;
    }
    return v.toLongLong();
}

bool is_empty(const QVariant& v) { return v.isNull() || v.toString().isEmpty(); }

// Turns an empty text into SQL NULL, so a missing number is stored in one form only.
QVariant null_if_empty(const QVariant& v) { return is_empty(v) ? QVariant() : v; }

// Clears out categories without a code. One that an expense refers to, directly or through a
// direct child, is kept but made inactive and sorted 1000 further down, so old expenses still find
// their category; the others are deleted if nothing hangs below them.
void retire_uncoded_categories(Connection& c)
{
    std::vector<qint64> uncoded;
    c.each(QStringLiteral("SELECT id FROM expense_categories WHERE code IS NULL OR code=''"), {},
           [&](const Row& r) { uncoded.push_back(r.value(QStringLiteral("id")).toLongLong()); });
    // Both id sets are read in full before the first change, so the loop below never alters a
    // table that is still being read.
    QSet<qint64> used;
    c.each(QStringLiteral("SELECT DISTINCT category_id FROM expenses"), {},
           [&](const Row& r) { used.insert(r.value(QStringLiteral("category_id")).toLongLong()); });
    // Highest id first, so that a child added after its parent goes before it. With unused parent
    // 3 and child 7, deleting 7 first leaves 3 without children, and it can then be deleted in the
    // same run.
    std::sort(uncoded.rbegin(), uncoded.rend());
    for (const qint64 id : uncoded) {
        const Params p {{id_key(), id}};
        bool child_used = false;
        if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM expense_categories WHERE parent_id=:i"), p).toLongLong() != 0) {
            for (const Row& child : c.fetchall(QStringLiteral("SELECT id FROM expense_categories WHERE parent_id=:i"), p))
                child_used = child_used || used.contains(child.value(QStringLiteral("id")).toLongLong());
        }
        if (used.contains(id) || child_used)
            c.execute(QStringLiteral("UPDATE expense_categories SET is_active=0, sort=sort+1000 WHERE id=:i"), p);
        else
            c.execute(QStringLiteral("DELETE FROM expense_categories WHERE id=:i AND id NOT IN "
                                     "(SELECT parent_id FROM expense_categories WHERE parent_id IS NOT NULL)"),
                      p);
    }
}

// A percentage setting read on the transaction's connection, or its fallback.
double percentage(Connection& c, const QString& key, double fallback)
{
    // A missing setting and a text that is not a number both give the fallback; a stored 0 is a
    // valid percentage and is kept.
    const QVariant value = c.scalar(QStringLiteral("SELECT value FROM settings WHERE key=:k"), {{QStringLiteral("k"), key}});
    if (value.isNull())
        return fallback;
    return parse_setting_number(value.toString()).value_or(fallback);
}

// Removes U+200C, the zero width non-joiner. Applied to a seeded name it gives the spelling to
// search for; a result equal to the input means that name has nothing to restore.
QString without_half_spaces(QString s) { return s.remove(QChar(0x200C)); }

// One settings list: every item still holding a seeded name without its
// half-spaces becomes the seeded name; an item that this makes a copy of one
// listed already is dropped. Answers (items restored, copies dropped).
std::pair<int, int> restore_list(Connection& c, const QString& key, const QString& seeded)
{
    QHash<QString, QString> restored_of;
    for (const QString& item : seeded.split(QLatin1Char('|'))) {
        const QString old = without_half_spaces(item);
        if (old != item)
            restored_of.insert(old, item);
    }
    const Params p {{QStringLiteral("k"), key}};
    const QVariant stored = c.scalar(QStringLiteral("SELECT value FROM settings WHERE key=:k"), p);
    if (restored_of.isEmpty() || stored.isNull())
        return {0, 0};
    const QStringList items = stored.toString().split(QLatin1Char('|'));
    // Holds the whole stored list up front, so an old spelling is dropped even when the correct
    // one stands later in the list.
    QSet<QString> listed;
    for (const QString& item : items)
        listed.insert(item.trimmed());
    QStringList out;
    QSet<QString> kept_restored;
    int restored = 0;
    int dropped = 0;
    // Items that match no old spelling pass through untouched, including their surrounding blanks
    // and their own duplicates. If AB is the old spelling of a seeded name, the list "AB|C|AB"
    // ends as the seeded name and C, and the answer is (2, 1): a dropped copy counts as restored
    // too.
    for (const QString& item : items) {
        const auto found = restored_of.constFind(item.trimmed());
        if (found == restored_of.cend()) {
            out << item;
            continue;
        }
        ++restored;
        if (listed.contains(*found) || kept_restored.contains(*found)) {
            ++dropped;
            continue;
        }
        kept_restored.insert(*found);
        out << *found;
    }
    // Keyed on the restored count, which includes dropped copies, so a list with nothing to repair
    // is not rewritten.
    if (restored != 0)
        c.execute(QStringLiteral("UPDATE settings SET value=:v WHERE key=:k"),
                  {{QStringLiteral("k"), key}, {QStringLiteral("v"), out.join(QLatin1Char('|'))}});
    return {restored, dropped};
}

}  // namespace

// Repairs seeded texts that were stored without their half-spaces, in settings lists, category
// names and plate bank notes. Only exact matches of the old spelling change, so texts a user has
// reworded stay, and a second run finds nothing left to do.
void _restore_half_spaces(Connection& c)
{
    const log::Logger logger = log::get(QStringLiteral("app.core.db"));
    QHash<QString, QString> defaults;
    for (const auto& [key, text] : DEFAULT_SETTINGS())
        defaults.insert(key, text);
    for (const QString& key : {QStringLiteral("vehicle_types"), QStringLiteral("body_types"), QStringLiteral("cargo_kinds"),
                              QStringLiteral("report_signatures")}) {
        const auto [restored, dropped] = restore_list(c, key, defaults.value(key));
        if (restored != 0)
            logger.info(QStringLiteral("half-spaces restored in setting %1: %2 item(s), %3 duplicate(s) dropped")
                            .arg(key)
                            .arg(restored)
                            .arg(dropped));
    }

    int categories = 0;
    const QString rename =
        QStringLiteral("UPDATE expense_categories SET name=:new WHERE code=:code AND name=:old");
    // Matching on code as well as name keeps a category of the same name under another code out of
    // the update. The count grows by the rows changed, which decides whether anything is logged.
    auto restore_category = [&](const QString& code, const QString& title) {
        const QString old = without_half_spaces(title);
        if (old == title)
            return;
        categories += c.execute(rename, {{QStringLiteral("new"), title},
                                         {QStringLiteral("code"), code},
                                         {QStringLiteral("old"), old}});
    };
    for (const ExpenseGroup& group : DEFAULT_EXPENSE_CATEGORIES()) {
        restore_category(group.code, group.title);
        for (const ExpenseSubgroup& sub : group.subgroups)
            restore_category(sub.code, sub.title);
    }
    if (categories != 0)
        logger.info(QStringLiteral("half-spaces restored in %1 expense category name(s)").arg(categories));

    int notes = 0;
    for (const QString& note : {PLATE_BANK_DISAGREE_NOTE, PLATE_BANK_FROM_BILLS_NOTE}) {
        const QString old = without_half_spaces(note);
        if (old != note)
            notes += c.execute(QStringLiteral("UPDATE plate_banks SET notes=:new WHERE notes=:old"),
                               {{QStringLiteral("new"), note}, {QStringLiteral("old"), old}});
    }
    if (notes != 0)
        logger.info(QStringLiteral("half-spaces restored in %1 plate bank note(s)").arg(notes));
}

// Adds each default group that is missing, recognised by its code, together with its subgroups. A
// group that exists is skipped whole: subgroups deleted from it do not come back, and a subgroup
// newly added to the defaults does not reach it.
void seed_expense_categories(Connection& c)
{
    retire_uncoded_categories(c);
    const Table& categories = table(QStringLiteral("expense_categories"));
    int group_position = 0;
    for (const ExpenseGroup& group : DEFAULT_EXPENSE_CATEGORIES()) {
        // Counted before the skip, so a group added later still gets the sort position it has in
        // the default list.
        ++group_position;
        if (!c.scalar(QStringLiteral("SELECT 1 FROM expense_categories WHERE code=:c"), {{QStringLiteral("c"), group.code}})
                 .isNull())
            continue;
        // The group goes in first because its new id becomes the parent_id of its subgroups.
        const qint64 group_id = categories.insert(c, {{QStringLiteral("name"), group.title},
                                                      {QStringLiteral("code"), group.code},
                                                      {QStringLiteral("sort"), group_position}});
        int sub_position = 0;
        for (const ExpenseSubgroup& sub : group.subgroups) {
            categories.insert(c, {{QStringLiteral("name"), sub.title},
                                  {QStringLiteral("code"), sub.code},
                                  {QStringLiteral("parent_id"), group_id},
                                  {QStringLiteral("sort"), ++sub_position},
                                  {QStringLiteral("in_profit"), sub.in_profit ? 1 : 0}});
        }
    }
}

// Splits a bill's commission into company share, terminal share, insurance and a remainder of
// fixed fees. The terminal share is taken as stored; its percentage serves only to estimate the
// base.
BillFeeSplit split_bill_fees(const BillFees& bill, double company_pct, double terminal_pct, double insurance_pct)
{
    const double pct_sum = (company_pct + terminal_pct) + insurance_pct;
    // The percentages apply to freight less commission. When freight does not exceed commission,
    // the base is worked back from the commission: 1,550,000 at 6 + 9 + 0.5 percent gives
    // 155,000,000 / 15.5 = 10,000,000. If the percentages add up to 0 as well, the base stays 0,
    // which also avoids dividing by zero.
    qint64 base = 0;
    if (bill.freight > bill.commission)
        base = bill.freight - bill.commission;
    else if (pct_sum != 0)
        base = money::round_half_even(static_cast<double>(bill.commission * 100) / pct_sum);
    BillFeeSplit out;
    out.company_share = money::round_half_even(static_cast<double>(base) * company_pct / 100);
    // A stored insurance amount wins over the percentage; 0 means not given.
    out.insurance = bill.insurance != 0 ? bill.insurance
                                        : money::round_half_even(static_cast<double>(base) * insurance_pct / 100);
    out.fixed_fees = bill.commission - out.company_share - bill.terminal - out.insurance;
    // When the parts exceed the commission, the company share gives way. Commission 1,000,000,
    // terminal 300,000, insurance 100,000 and a computed share of 1,200,000 leave -600,000, so the
    // share becomes 600,000 and the fixed fees 0. The share itself never goes below 0.
    if (out.fixed_fees < 0) {
        out.company_share = std::max<qint64>(bill.commission - bill.terminal - out.insurance, 0);
        out.fixed_fees = 0;
    }
    return out;
}

void _recompute_bill_fees(Connection& c)
{
    const double cp = percentage(c, QStringLiteral("company_share_pct"), 6.0);
    const double tp = percentage(c, QStringLiteral("terminal_share_pct"), 9.0);
    const double ip = percentage(c, QStringLiteral("insurance_pct"), 0.5);
    // Bills are collected first and updated afterwards, so no row changes while the SELECT is
    // still running.
    std::vector<std::pair<qint64, BillFees>> bills;
    c.each(QStringLiteral("SELECT id, freight_amount, commission_amount, terminal_share, insurance_amount FROM bills"), {},
           [&](const Row& r) {
               bills.push_back({r.value(QStringLiteral("id")).toLongLong(),
                                {whole(r.value(QStringLiteral("freight_amount"))),
                                 whole(r.value(QStringLiteral("commission_amount"))),
                                 whole(r.value(QStringLiteral("terminal_share"))),
                                 whole(r.value(QStringLiteral("insurance_amount")))}});
           });
    // Freight, commission and terminal share are inputs and are not written back. The insurance
    // is, so an amount computed here counts as given on the next run and no longer follows its
    // percentage.
    const QString update =
        QStringLiteral("UPDATE bills SET company_share=:c, insurance_amount=:i, fixed_fees=:f WHERE id=:r");
    for (const auto& [id, fees] : bills) {
        const BillFeeSplit split = split_bill_fees(fees, cp, tp, ip);
        c.execute(update, {{QStringLiteral("c"), split.company_share},
                           {QStringLiteral("i"), split.insurance},
                           {QStringLiteral("f"), split.fixed_fees},
                           {QStringLiteral("r"), id}});
    }
}

// Gives each plate without a plate bank row the card and sheba numbers of its newest driver file,
// or failing that of its newest bill.
void _seed_plate_banks(Connection& c)
{
    // Plates that have a row already are left out in the queries themselves, so
    // an opening costs a look at the plates still missing, not at every bill.
    const QString insert = QStringLiteral(
        "INSERT INTO plate_banks (plate_key, plate_text, card_no, sheba, notes, source, created_at, updated_at) "
        "VALUES (:k, '', :card, :sheba, :notes, 'migrate', :ts, :ts)");
    // The insert is plain SQL rather than Table::insert, so both time stamps are set here, from
    // one value.
    auto add = [&](const QString& key, const Row& numbers, const QVariant& note) {
        const QString stamp = jalali::now_str();
        c.execute(insert, {{QStringLiteral("k"), key},
                           {QStringLiteral("card"), null_if_empty(numbers.value(QStringLiteral("card_no")))},
                           {QStringLiteral("sheba"), null_if_empty(numbers.value(QStringLiteral("sheba")))},
                           {QStringLiteral("notes"), note},
                           {QStringLiteral("ts"), stamp}});
    };

    const Rows drivers = c.fetchall(QStringLiteral(
        "SELECT plate_key, id, card_no, sheba, COALESCE(updated_at, created_at, '') AS fresh FROM drivers "
        "WHERE plate_key IS NOT NULL AND plate_key<>'' "
        "AND ((card_no IS NOT NULL AND card_no<>'') OR (sheba IS NOT NULL AND sheba<>'')) "
        "AND plate_key NOT IN (SELECT plate_key FROM plate_banks) "
        "ORDER BY plate_key, fresh DESC, id DESC"));
    // Each pass handles one run of rows with the same plate, which relies on the query ordering by
    // plate_key. The first row of a run is the freshest and supplies both numbers; a number
    // missing there is not filled in from an older file.
    for (qsizetype i = 0; i < drivers.size();) {
        const QString key = drivers[i].value(QStringLiteral("plate_key")).toString();
        qsizetype end = i;
        QSet<QString> cards;
        QSet<QString> shebas;
        for (; end < drivers.size() && drivers[end].value(QStringLiteral("plate_key")).toString() == key; ++end) {
            const QString card = drivers[end].value(QStringLiteral("card_no")).toString().trimmed();
            const QString sheba = drivers[end].value(QStringLiteral("sheba")).toString().trimmed();
            if (!card.isEmpty())
                cards.insert(card);
            if (!sheba.isEmpty())
                shebas.insert(sheba);
        }
        // Blanks are ignored, so two files disagree only when both hold a different card or a
        // different sheba. The row is added either way, with a note marking the conflict.
        const bool disagree = cards.size() > 1 || shebas.size() > 1;
        add(key, drivers[i], disagree ? QVariant(PLATE_BANK_DISAGREE_NOTE) : QVariant());
        i = end;
    }

    // Driver files first (CROSS JOIN keeps that order), then their bills through the driver index.
    QSet<QString> taken;
    // This must run after the driver pass: its query leaves out plates that have just been added,
    // so bills serve only plates whose driver files hold no numbers.
    for (const Row& r : c.fetchall(QStringLiteral(
             "SELECT d.plate_key AS plate_key, b.card_no AS card_no, b.sheba AS sheba, b.date AS date, b.id AS id "
             "FROM drivers d CROSS JOIN bills b ON b.driver_id=d.id "
             "WHERE d.plate_key IS NOT NULL AND d.plate_key<>'' "
             "AND d.plate_key NOT IN (SELECT plate_key FROM plate_banks) "
             "AND ((b.card_no IS NOT NULL AND b.card_no<>'') OR (b.sheba IS NOT NULL AND b.sheba<>'')) "
             "ORDER BY d.plate_key, b.date DESC, b.id DESC"))) {
        const QString key = r.value(QStringLiteral("plate_key")).toString();
        // All rows were fetched before the first insert, so the query cannot leave out plates
        // added in this loop. The newest bill of a plate comes first and is used; its other bills
        // are skipped.
        if (taken.contains(key))
            continue;
        taken.insert(key);
        add(key, r, PLATE_BANK_FROM_BILLS_NOTE);
    }
}

}  // namespace app::core::db
