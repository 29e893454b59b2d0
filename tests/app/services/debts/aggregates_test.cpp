// Aging and the per-driver balances are summed by SQL; the row-by-row fold the
// program used before stays here as the reference, on a generated ledger.

#include "app/core/clock.h"
#include "app/core/jalali.h"
#include "app/services/drivers/drivers.h"
#include "fixture.h"

#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <optional>

namespace {

using namespace debts_testing;

// The former aging: every unsettled row read, bucketed by its overdue days;
// the rows of the ledger as on a past `as_of`, as aging takes them.
QList<QVariantMap> aging_reference(Context& ctx, const QString& as_of)
{
    debts::ListFilter filter;
    filter.as_of = as_of;
    filter.as_on_day = true;
    QList<qint64> counts(debts::AGING_BUCKETS().size(), 0);
    QList<qint64> amounts(debts::AGING_BUCKETS().size(), 0);
    for (const auto& row : debts::list_debts(ctx, filter)) {
        const QVariant overdue = row.value(QStringLiteral("overdue_days"));
        if (overdue.isNull())
            continue;
        const qint64 days = overdue.toLongLong();
        for (int i = 0; i < debts::AGING_BUCKETS().size(); ++i) {
            if (days >= debts::AGING_BUCKETS()[i].lowest && days <= debts::AGING_BUCKETS()[i].highest) {
                ++counts[i];
                amounts[i] += row.value(QStringLiteral("remaining")).toLongLong();
                break;
            }
        }
    }
    QList<QVariantMap> buckets;
    for (int i = 0; i < debts::AGING_BUCKETS().size(); ++i)
        buckets.append({{QStringLiteral("label"), debts::AGING_BUCKETS()[i].label},
                        {QStringLiteral("count"), counts[i]},
                        {QStringLiteral("amount"), amounts[i]}});
    return buckets;
}

// The former per-driver balances: a map per driver grown row by row, then a
// stable sort on the remaining; the rows as `aging_reference` takes them.
QList<QVariantMap> by_driver_reference(Context& ctx, const QString& as_of)
{
    debts::ListFilter filter;
    filter.as_of = as_of;
    filter.as_on_day = true;
    QList<QVariantMap> balances;
    QHash<qint64, int> index_of;
    for (const auto& row : debts::list_debts(ctx, filter)) {
        const qint64 driver_id = row.value(QStringLiteral("driver_id")).toLongLong();
        auto found = index_of.constFind(driver_id);
        if (found == index_of.constEnd()) {
            found = index_of.insert(driver_id, int(balances.size()));
            balances.append({{QStringLiteral("driver_id"), driver_id},
                             {QStringLiteral("driver_name"), row.value(QStringLiteral("driver_name"))},
                             {QStringLiteral("plate"), row.value(QStringLiteral("plate"))},
                             {QStringLiteral("mobile"), row.value(QStringLiteral("driver_mobile"))},
                             {QStringLiteral("count"), qint64(0)},
                             {QStringLiteral("debit"), qint64(0)},
                             {QStringLiteral("credit"), qint64(0)},
                             {QStringLiteral("remaining"), qint64(0)},
                             {QStringLiteral("max_overdue"), qint64(0)},
                             {QStringLiteral("oldest"), row.value(QStringLiteral("date"))}});
        }
        QVariantMap& b = balances[*found];
        const auto add = [&](const char* key, qint64 value) {
            b.insert(QLatin1String(key), b.value(QLatin1String(key)).toLongLong() + value);
        };
        add("count", 1);
        add("debit", row.value(QStringLiteral("debit")).toLongLong());
        add("credit", row.value(QStringLiteral("credit")).toLongLong());
        add("remaining", row.value(QStringLiteral("remaining")).toLongLong());
        const qint64 overdue = row.value(QStringLiteral("overdue_days")).toLongLong();
        if (overdue > b.value(QStringLiteral("max_overdue")).toLongLong())
            b.insert(QStringLiteral("max_overdue"), overdue);
        const QString date = row.value(QStringLiteral("date")).toString();
        if (date < b.value(QStringLiteral("oldest")).toString())
            b.insert(QStringLiteral("oldest"), date);
    }
    std::stable_sort(balances.begin(), balances.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return a.value(QStringLiteral("remaining")).toLongLong() > b.value(QStringLiteral("remaining")).toLongLong();
    });
    return balances;
}

QList<QVariantMap> maps_of(const QList<debts::DriverBalance>& balances)
{
    QList<QVariantMap> maps;
    for (const debts::DriverBalance& b : balances)
        maps.append(b.to_map());
    return maps;
}

QString day(int year, int month, int d)
{
    return QStringLiteral("%1/%2/%3").arg(year).arg(month, 2, 10, QLatin1Char('0')).arg(d, 2, 10, QLatin1Char('0'));
}

class Aggregates : public LedgerTest {
protected:
    // A ledger of 30 drivers and 1,500 debts over two years: due days before,
    // on and after the reference day or none, every status, partial receipts,
    // equal remainders between drivers, and a due text that is not a date.
    void SetUp() override
    {
        LedgerTest::SetUp();
        QRandomGenerator random(24);
        QList<qint64> drivers{driver};
        for (int i = 1; i < 30; ++i)
            drivers << add_driver(QStringLiteral("راننده %1").arg(i), QString::number(300 + i), QString::number(10 + i));
        static const QStringList statuses{QStringLiteral("open"), QStringLiteral("partial"), QStringLiteral("settled")};
        db.write([&](Connection& c) {
            for (int i = 0; i < 1500; ++i) {
                const QString date = day(1402 + random.bounded(2), 1 + random.bounded(12), 1 + random.bounded(29));
                QVariant due;
                switch (random.bounded(5)) {
                case 0: break;
                case 1: due = QString(); break;
                case 2: due = REF; break;
                case 3: due = date; break;
                default: due = day(1403, 1 + random.bounded(12), 1 + random.bounded(29));
                }
                // Round amounts so that drivers tie on their remainders.
                const qint64 debit = (1 + random.bounded(5)) * 1000000;
                const QString status = statuses[random.bounded(3)];
                const qint64 credit = status == QLatin1String("settled") ? debit
                                      : status == QLatin1String("partial") ? debit / 2 : 0;
                const qint64 id = app::core::db::table(QStringLiteral("debts"))
                    .insert(c, {{QStringLiteral("driver_id"), drivers[random.bounded(int(drivers.size()))]},
                                {QStringLiteral("date"), date},
                                {QStringLiteral("due_date"), due},
                                {QStringLiteral("debit"), debit},
                                {QStringLiteral("credit"), credit},
                                {QStringLiteral("status"), status},
                                {QStringLiteral("category"), QStringLiteral("other")}});
                // Each stored credit stands beside its receipts, as every write of
                // the ledger leaves it: settled in one receipt or in two halves,
                // partly paid in one, on the debt's day or a later one.
                const auto paid_on = [&] {
                    return std::max(date, day(1402 + random.bounded(2), 1 + random.bounded(12), 1 + random.bounded(29)));
                };
                QList<qint64> parts;
                if (credit == debit && random.bounded(2) == 0)
                    parts << debit / 2 << debit - debit / 2;
                else if (credit > 0)
                    parts << credit;
                for (const qint64 amount : parts)
                    app::core::db::table(QStringLiteral("debt_payments"))
                        .insert(c, {{QStringLiteral("debt_id"), id},
                                    {QStringLiteral("date"), paid_on()},
                                    {QStringLiteral("amount"), amount},
                                    {QStringLiteral("method"), QStringLiteral("cash")},
                                    {QStringLiteral("in_daily_cash"), 0}});
            }
        });
        recalc_all();
        // A due text that is not a date, earlier than every real due day.
        exec(QStringLiteral("UPDATE debts SET due_date = '1401/13/40' WHERE id = (SELECT MIN(id) FROM debts"
                            " WHERE status <> 'settled')"));
    }
    const QString REF = QStringLiteral("1403/06/15");
    // A today after every day of the ledger and of the days asked: 1406/03/11.
    const QDateTime TODAY {QDate(2027, 6, 1), QTime(12, 0)};

    // The stored credit, status and settled day of every debt set from its
    // receipts, as the ledger does after each write.
    void recalc_all()
    {
        db.write([&](Connection& c) {
            for (const QVariantMap& row : c.fetchall(QStringLiteral("SELECT id FROM debts")))
                debts::_recalc(*ctx, c, row.value(QStringLiteral("id")).toLongLong());
        });
        ASSERT_EQ(debts_off_their_receipts(), 0);
    }

    // Edge rows beside the generated ledger: a driver file with no mobile and no
    // plate, whose debts are settled, partly paid by a receipt, partly offset by an
    // after-receipt bill, dated empty and due on a text that is not a date; the
    // debts of a driver file deleted since; two drivers tied on their remaining
    // and on their newest day.
    void add_edge_rows()
    {
        bare = insert(QStringLiteral("drivers"), {{QStringLiteral("full_name"), QStringLiteral("بی‌پلاک")}});
        const auto debt = [&](qint64 driver_id, const QString& date, qint64 debit, qint64 credit, const QString& status,
                              const QVariant& due) {
            return insert(QStringLiteral("debts"), {{QStringLiteral("driver_id"), driver_id},
                                                    {QStringLiteral("date"), date},
                                                    {QStringLiteral("due_date"), due},
                                                    {QStringLiteral("debit"), debit},
                                                    {QStringLiteral("credit"), credit},
                                                    {QStringLiteral("status"), status},
                                                    {QStringLiteral("category"), QStringLiteral("other")}});
        };
        // Stored credits stand beside their receipts, so a past day reads them too.
        const auto receipt = [&](qint64 debt_id, const QString& date, qint64 amount, const QString& method) {
            insert(QStringLiteral("debt_payments"), {{QStringLiteral("debt_id"), debt_id},
                                                     {QStringLiteral("date"), date},
                                                     {QStringLiteral("amount"), amount},
                                                     {QStringLiteral("method"), method},
                                                     {QStringLiteral("in_daily_cash"), 0}});
        };
        const qint64 settled = debt(bare, QStringLiteral("1403/02/01"), 7000000, 7000000, QStringLiteral("settled"),
                                    QStringLiteral("1403/02/05"));
        receipt(settled, QStringLiteral("1403/02/03"), 7000000, QStringLiteral("cash"));
        const qint64 part_paid = debt(bare, QStringLiteral("1403/03/01"), 9000000, 0, QStringLiteral("open"),
                                      QStringLiteral("1403/03/10"));
        pay(part_paid, 4000000, QStringLiteral("1403/04/01"));
        const qint64 offset = debt(bare, QStringLiteral(""), 5000000, 2000000, QStringLiteral("partial"), QStringLiteral("1403/14/99"));
        const qint64 bill = add_bill({{QStringLiteral("bill_no"), QStringLiteral("8801")},
                                      {QStringLiteral("driver_id"), bare},
                                      {QStringLiteral("is_after_receipt"), 1}});
        insert(QStringLiteral("offset_ledger"), {{QStringLiteral("pay_date"), QStringLiteral("1403/04/02")},
                                                 {QStringLiteral("source_bill_id"), bill},
                                                 {QStringLiteral("debt_id"), offset},
                                                 {QStringLiteral("driver_id"), bare},
                                                 {QStringLiteral("plate_key"), QString()},
                                                 {QStringLiteral("amount"), 2000000},
                                                 {QStringLiteral("debt_remaining_after"), 3000000}});
        receipt(offset, QStringLiteral("1403/04/02"), 2000000, QStringLiteral("offset"));
        // Two drivers on the same remaining and the same newest day: the later debt id comes first.
        tie_a = add_driver(QStringLiteral("برابر یک"), QStringLiteral("601"), QStringLiteral("61"));
        tie_b = add_driver(QStringLiteral("برابر دو"), QStringLiteral("602"), QStringLiteral("62"));
        debt(tie_b, QStringLiteral("1403/05/05"), 123456789, 0, QStringLiteral("open"), QVariant());
        debt(tie_a, QStringLiteral("1403/05/05"), 123456789, 0, QStringLiteral("open"), QVariant());
        // The last driver file made, so no later file takes its id.
        gone = add_driver(QStringLiteral("حذف‌شده"), QStringLiteral("777"), QStringLiteral("77"));
        debt(gone, QStringLiteral("1403/01/01"), 90000000, 0, QStringLiteral("open"), QStringLiteral("1403/01/02"));
        exec_unchecked(QStringLiteral("DELETE FROM drivers WHERE id = %1").arg(gone));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM drivers WHERE id = :id"), {{QStringLiteral("id"), gone}}), 0);
    }
    // The edge rows, and receipts written after the days of PAST_DAYS: settling a
    // debt in full, paying part of one, paying the rest of one partly paid
    // before the day, and an offset.
    void add_receipts_after_the_days()
    {
        add_edge_rows();
        recalc_all();  // the settled edge row's day, written by hand without it
        const auto debt = [&](qint64 driver_id, const QString& date, qint64 debit) {
            return debts::save(*ctx, {{QStringLiteral("date"), date}, {QStringLiteral("driver_id"), driver_id},
                                      {QStringLiteral("debit"), debit}, {QStringLiteral("due_date"), date}});
        };
        const qint64 whole = debt(tie_a, QStringLiteral("1403/06/01"), 3000000);
        pay(whole, 3000000, QStringLiteral("1403/07/01"), QStringLiteral("cash"), false);
        const qint64 part = debt(tie_b, QStringLiteral("1403/06/02"), 3000000);
        pay(part, 1000000, QStringLiteral("1403/08/01"), QStringLiteral("cash"), false);
        const qint64 rest = debt(bare, QStringLiteral("1403/05/01"), 4000000);
        pay(rest, 1000000, QStringLiteral("1403/05/02"), QStringLiteral("cash"), false);
        pay(rest, 3000000, QStringLiteral("1403/09/01"), QStringLiteral("cash"), false);
        offset_receipt(debt(driver, QStringLiteral("1403/06/03"), 2000000), 2000000, QStringLiteral("1403/07/15"));
        ASSERT_EQ(debts_off_their_receipts(), 0);
    }
    // Days far back (few debts before them) and recent ones (few receipts after them).
    const QStringList PAST_DAYS {QStringLiteral("1402/01/01"), QStringLiteral("1402/03/01"), QStringLiteral("1403/03/20"),
                                 QStringLiteral("1403/06/14"), REF, QStringLiteral("1403/08/15"),
                                 QStringLiteral("1403/12/30")};
    // Aging and the per-driver balances as on `as_of` equal the row-by-row fold;
    // answers the balances.
    QList<QVariantMap> expect_the_reference(const QString& as_of)
    {
        EXPECT_EQ(debts::aging(*ctx, as_of), aging_reference(*ctx, as_of)) << as_of.toStdString();
        const QList<QVariantMap> ours = maps_of(debts::by_driver(*ctx, as_of));
        const QList<QVariantMap> reference = by_driver_reference(*ctx, as_of);
        EXPECT_EQ(ours.size(), reference.size()) << as_of.toStdString();
        for (int i = 0; i < std::min(ours.size(), reference.size()); ++i)
            EXPECT_EQ(ours[i], reference[i]) << as_of.toStdString() << " row " << i;
        return ours;
    }
    qint64 bare = 0;
    qint64 tie_a = 0;
    qint64 tie_b = 0;
    qint64 gone = 0;
};

TEST_F(Aggregates, AgingEqualsTheRowByRowReference)
{
    for (const QString& as_of : {REF, QStringLiteral("1402/01/01"), QStringLiteral("1405/01/01")}) {
        const QList<QVariantMap> ours = debts::aging(*ctx, as_of);
        EXPECT_EQ(ours, aging_reference(*ctx, as_of)) << as_of.toStdString();
    }
    qint64 counted = 0;
    for (const QVariantMap& b : debts::aging(*ctx, REF))
        counted += b.value(QStringLiteral("count")).toLongLong();
    EXPECT_GT(counted, 500);
}

// Today's balances are folded from the debt rows rather than summed by SQL:
// they hold to the same reference (today being an empty `as_of`).
TEST_F(Aggregates, PerDriverBalancesEqualTheRowByRowReference)
{
    const app::core::clock::FixedClock clock {TODAY};
    for (const QString& as_of : {REF, QStringLiteral("1405/01/01"), QString()}) {
        const QList<QVariantMap> ours = maps_of(debts::by_driver(*ctx, as_of));
        const QList<QVariantMap> reference = by_driver_reference(*ctx, as_of);
        ASSERT_EQ(ours.size(), reference.size());
        for (int i = 0; i < ours.size(); ++i)
            EXPECT_EQ(ours[i], reference[i]) << as_of.toStdString() << " row " << i;
    }
}

// Edge rows beside the generated ledger: a driver file with no mobile and no
// plate, whose debts are settled, partly paid by a receipt, partly offset by an
// after-receipt bill, dated empty and due on a text that is not a date; the
// debts of a driver file deleted since; two drivers tied on their remaining
// and on their newest day. The sums from SQL still equal the row-by-row fold.
TEST_F(Aggregates, EdgeRowsKeepTheRowByRowReference)
{
    const app::core::clock::FixedClock clock {TODAY};
    add_edge_rows();

    for (const QString& asked : {REF, QStringLiteral("1403/03/20"), QStringLiteral("1405/01/01"), QString()}) {
        const QList<QVariantMap> ours = expect_the_reference(asked);
        const QString as_of = asked.isEmpty() ? app::core::jalali::today() : asked;
        QHash<qint64, QVariantMap> of_driver;
        for (const QVariantMap& b : ours)
            of_driver.insert(b.value(QStringLiteral("driver_id")).toLongLong(), b);
        EXPECT_FALSE(of_driver.contains(gone));
        const QVariantMap b = of_driver.value(bare);
        EXPECT_EQ(b.value(QStringLiteral("count")).toLongLong(), 2);
        // Before the receipts of 1403/04/01 and 04/02 both debts still owed in full.
        EXPECT_EQ(b.value(QStringLiteral("remaining")).toLongLong(),
                  as_of < QStringLiteral("1403/04/01") ? 9000000 + 5000000 : 5000000 + 3000000);
        EXPECT_EQ(b.value(QStringLiteral("oldest")).toString(), QString());
        EXPECT_EQ(b.value(QStringLiteral("plate")).toString(), QString());
        EXPECT_TRUE(b.value(QStringLiteral("mobile")).isNull());
        qsizetype at_a = -1, at_b = -1;
        for (qsizetype i = 0; i < ours.size(); ++i) {
            const qint64 id = ours[i].value(QStringLiteral("driver_id")).toLongLong();
            if (id == tie_a)
                at_a = i;
            if (id == tie_b)
                at_b = i;
        }
        // The tied debts are dated 1403/05/05: a day before it has neither.
        if (as_of >= QStringLiteral("1403/05/05"))
            EXPECT_EQ(at_a + 1, at_b) << as_of.toStdString();
        else
            EXPECT_EQ(at_a, -1);
    }
}

// A past day read from the receipts after it (a recent day) or from those up
// to it (a day far back, with few debts before it) gives the rows and figures
// of the ledger rebuilt from the receipts up to the day, on the edge rows and
// with receipts written after the day: settling a debt in full, paying part of
// one, paying the rest of one partly paid before the day, and an offset.
TEST_F(Aggregates, PastDayFromEitherSideOfTheDayEqualsTheReceiptsUpToIt)
{
    add_receipts_after_the_days();

    QSet<bool> sides;
    for (const QString& as_of : PAST_DAYS) {
        const bool from_later = debts::_aging_query(*ctx, as_of).first.contains(QStringLiteral("later"));
        EXPECT_EQ(debts::_by_driver_query(*ctx, as_of).first.contains(QStringLiteral("later")), from_later);
        sides.insert(from_later);
        expect_the_reference(as_of);
    }
    EXPECT_EQ(sides, (QSet<bool>{true, false}));
}

// The list of a past day keeping only debts unsettled on it (every such
// status, with the other filters) is read from the receipts after a recent
// day: row for row, value for value and in order, it is the ledger rebuilt
// from the receipts up to the day. The statuses that keep settled debts
// always rebuild the ledger.
TEST_F(Aggregates, PastDayListFromTheLaterReceiptsEqualsTheRebuiltLedger)
{
    add_receipts_after_the_days();
    struct Case {
        const char* name;
        QString status;
        QString category;
        qint64 amount_min;
        bool may_read_later;
    };
    const QList<Case> cases {{"unsettled", QStringLiteral("unsettled"), {}, 0, true},
                             {"open", QStringLiteral("open"), {}, 0, true},
                             {"partial", QStringLiteral("partial"), {}, 0, true},
                             {"overdue", QStringLiteral("overdue"), {}, 0, true},
                             {"due today", QStringLiteral("due_today"), {}, 0, true},
                             {"unsettled, category and remaining", QStringLiteral("unsettled"),
                              QStringLiteral("other"), 2000000, true},
                             {"settled", QStringLiteral("settled"), {}, 0, false},
                             {"every status", QStringLiteral("all"), {}, 0, false}};
    QSet<bool> sides;
    for (const Case& c : cases) {
        for (const QString& as_of : PAST_DAYS) {
            debts::ListFilter f;
            f.as_of = as_of;
            f.as_on_day = true;
            f.status = c.status;
            f.category = c.category;
            if (c.amount_min != 0)
                f.amount_min = c.amount_min;
            const auto [ours, params] = debts::_list_query(*ctx, f, as_of);
            const auto [rebuilt, rebuilt_params] = debts::_list_query(f, as_of);
            const bool from_later = ours.contains(QStringLiteral("later"));
            EXPECT_TRUE(c.may_read_later || !from_later) << c.name;
            if (c.may_read_later)
                sides.insert(from_later);
            const QList<QVariantMap> expected = db.fetchall(rebuilt, rebuilt_params);
            const QList<QVariantMap> got = db.fetchall(ours, params);
            ASSERT_EQ(got.size(), expected.size()) << c.name << " " << as_of.toStdString();
            for (int i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i], expected[i]) << c.name << " " << as_of.toStdString() << " row " << i;
            // The list itself reads the same rows.
            ASSERT_EQ(debts::list_debts(*ctx, f).size(), expected.size()) << c.name << " " << as_of.toStdString();
        }
    }
    EXPECT_EQ(sides, (QSet<bool>{true, false}));
}

// The list row as the map form gave it: the statement's row with the display
// fields worked out on it one by one (no offsets in this ledger).
QVariantMap map_form_row(QVariantMap row, const QString& reference)
{
    const auto days_to = [&](const QString& from) -> QVariant {
        try {
            return app::core::jalali::days_between(from, reference);
        } catch (const app::core::jalali::InvalidDate&) {
            return {};
        }
    };
    const QString status = row.value(QStringLiteral("status")).toString();
    const QString due = row.value(QStringLiteral("due_date")).toString();
    const QString date = row.value(QStringLiteral("date")).toString();
    const QString category = row.value(QStringLiteral("category")).toString();
    const QString status_title = app::core::db::title_of(debts::STATUS(), status);
    row.insert(QStringLiteral("plate"), app::services::drivers::plate_text(row));
    row.insert(QStringLiteral("status_label"), status_title.isEmpty() ? status : status_title);
    row.insert(QStringLiteral("category_label"), app::core::db::title_of(app::core::db::DEBT_CATEGORIES(),
                                                                         category.isEmpty() ? QStringLiteral("manual") : category));
    row.insert(QStringLiteral("settled_flag"), status == QLatin1String("settled"));
    row.insert(QStringLiteral("overdue_days"),
               status != QLatin1String("settled") && !due.isEmpty() && due < reference ? days_to(due) : QVariant(0));
    row.insert(QStringLiteral("age_days"), date.isEmpty() ? QVariant(0) : days_to(date));
    return row;
}

// The compact list is, row for row and value for value, the map form of the
// same statement; an age filter keeps the same rows.
TEST_F(Aggregates, CompactListEqualsTheMapForm)
{
    for (const QString& age : {QString(), QStringLiteral("8-30"), QStringLiteral("90+")}) {
        debts::ListFilter f;
        f.as_of = REF;
        f.status = QStringLiteral("all");
        f.age = age;
        const auto [sql, params] = debts::_list_query(f, REF);
        QList<QVariantMap> expected;
        for (const QVariantMap& row : db.fetchall(sql, params)) {
            QVariantMap full = map_form_row(row, REF);
            full.insert(QStringLiteral("has_offset"), false);
            full.insert(QStringLiteral("offset_bill_no"), QVariant());
            full.insert(QStringLiteral("offset_label"), QStringLiteral("—"));
            const QVariant days = full.value(QStringLiteral("age_days"));
            if (age == QLatin1String("8-30") && (days.isNull() || days.toLongLong() < 8 || days.toLongLong() > 30))
                continue;
            if (age == QLatin1String("90+") && (days.isNull() || days.toLongLong() < 91))
                continue;
            expected << full;
        }
        const auto compact = debts::list_debts(*ctx, f);
        ASSERT_EQ(compact.size(), expected.size()) << age.toStdString();
        ASSERT_FALSE(compact.isEmpty());
        for (int i = 0; i < compact.size(); ++i) {
            ASSERT_EQ(compact[i].to_map(), expected[i]) << age.toStdString() << " row " << i;
            for (const QString& key : {QStringLiteral("overdue_days"), QStringLiteral("debit"), QStringLiteral("plate")})
                EXPECT_EQ(compact[i].value(key).typeId(), expected[i].value(key).typeId()) << key.toStdString();
        }
    }
}

// The unsettled list is read from its covering index alone; the same statement
// made to read the debt rows themselves (no index: a scan and a sort) gives
// the same rows in the same order, with the same display fields and offset
// trace, on the generated ledger (many debts per day) and its edge rows.
TEST_F(Aggregates, ListFromItsIndexEqualsTheTableRead)
{
    add_edge_rows();
    const auto offset_of = [&](qint64 debt_id) -> std::optional<QString> {
        const auto row = db.fetchone(QStringLiteral("SELECT b.bill_no FROM offset_ledger o JOIN bills b ON b.id = o.source_bill_id"
                                                    " WHERE o.debt_id = :d ORDER BY o.pay_date DESC, o.id DESC LIMIT 1"),
                                     {{QStringLiteral("d"), debt_id}});
        if (!row)
            return std::nullopt;
        return row->value(QStringLiteral("bill_no")).toString();
    };
    struct Case {
        const char* name;
        QString status;
        QString q;
        QString date_from;
    };
    const QList<Case> cases {{"unsettled", QStringLiteral("unsettled"), {}, {}},
                             {"unsettled from a day", QStringLiteral("unsettled"), {}, QStringLiteral("1403/03/01")},
                             {"unsettled searched", QStringLiteral("unsettled"), QStringLiteral("برابر"), {}},
                             {"every status", QStringLiteral("all"), {}, {}}};
    for (const Case& c : cases) {
        debts::ListFilter f;
        f.as_of = REF;
        f.status = c.status;
        f.q = c.q;
        f.date_from = c.date_from;
        const auto [sql, params] = debts::_list_query(f, REF);
        const QString table_read = QString(sql).replace(QStringLiteral(" FROM debts d "), QStringLiteral(" FROM debts d NOT INDEXED "));
        ASSERT_NE(table_read, sql);
        QList<QVariantMap> expected;
        for (const QVariantMap& row : db.fetchall(table_read, params)) {
            QVariantMap full = map_form_row(row, REF);
            const auto bill_no = offset_of(row.value(QStringLiteral("id")).toLongLong());
            full.insert(QStringLiteral("has_offset"), bool(bill_no));
            full.insert(QStringLiteral("offset_bill_no"), bill_no ? QVariant(*bill_no) : QVariant());
            full.insert(QStringLiteral("offset_label"), !bill_no ? QStringLiteral("—")
                                                        : bill_no->isEmpty() ? QStringLiteral("تهاتر")
                                                                             : QStringLiteral("بارنامه ") + *bill_no);
            expected << full;
        }
        const auto ours = debts::list_debts(*ctx, f);
        ASSERT_EQ(ours.size(), expected.size()) << c.name;
        ASSERT_FALSE(ours.isEmpty()) << c.name;
        for (int i = 0; i < ours.size(); ++i)
            ASSERT_EQ(ours[i].to_map(), expected[i]) << c.name << " row " << i;
    }
    // The edge rows are among the unsettled ones: partly paid, offset, tied, of a deleted driver (left out by the join).
    debts::ListFilter f;
    f.as_of = REF;
    QSet<qint64> drivers;
    for (const auto& row : debts::list_debts(*ctx, f))
        drivers.insert(row.value(QStringLiteral("driver_id")).toLongLong());
    EXPECT_TRUE(drivers.contains(bare));
    EXPECT_TRUE(drivers.contains(tie_a) && drivers.contains(tie_b));
    EXPECT_FALSE(drivers.contains(gone));

    // The default list reads no debt row: every column comes from the index.
    const auto [sql, params] = debts::_list_query(f, REF);
    QStringList plan;
    for (const QVariantMap& row : db.fetchall(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, params))
        plan << row.value(QStringLiteral("detail")).toString();
    EXPECT_TRUE(plan.join(QLatin1Char('\n')).contains(QStringLiteral("COVERING INDEX ix_debts_unsettled_list")))
        << plan.join(QLatin1Char('\n')).toStdString();
}

// The debtors page reads only the ledger columns its list shows and acts on:
// row for row, those rows hold the same values as the list of every column,
// with the driver's fields, the display fields and the offset trace, on the
// edge rows (settled, partly paid, offset, ties, a deleted driver, an empty
// date, a due text that is not a date), searched, by age, every status and as
// on a past day.
TEST_F(Aggregates, ListOfTheListColumnsEqualsTheListOfEveryColumn)
{
    add_edge_rows();
    struct Case {
        const char* name;
        QString status;
        QString q;
        QString age;
        bool as_on_day;
    };
    const QList<Case> cases {{"unsettled", QStringLiteral("unsettled"), {}, {}, false},
                             {"every status", QStringLiteral("all"), {}, {}, false},
                             {"searched", QStringLiteral("all"), QStringLiteral("برابر"), {}, false},
                             {"by age", QStringLiteral("unsettled"), {}, QStringLiteral("8-30"), false},
                             {"as on the day", QStringLiteral("all"), {}, {}, true}};
    const QStringList shown {QStringLiteral("id"),           QStringLiteral("_sel"),          QStringLiteral("settled_flag"),
                             QStringLiteral("date"),         QStringLiteral("driver_id"),     QStringLiteral("driver_name"),
                             QStringLiteral("plate"),        QStringLiteral("driver_mobile"), QStringLiteral("category"),
                             QStringLiteral("category_label"), QStringLiteral("destination"), QStringLiteral("debit"),
                             QStringLiteral("credit"),       QStringLiteral("remaining"),     QStringLiteral("settled_date"),
                             QStringLiteral("status"),       QStringLiteral("status_label"),  QStringLiteral("has_offset"),
                             QStringLiteral("offset_label"), QStringLiteral("description"),   QStringLiteral("due_date"),
                             QStringLiteral("overdue_days"), QStringLiteral("daily_sheet_id")};
    for (const Case& c : cases) {
        debts::ListFilter f;
        f.as_of = REF;
        f.status = c.status;
        f.q = c.q;
        f.age = c.age;
        f.as_on_day = c.as_on_day;
        const auto every = debts::list_debts(*ctx, f, {QStringLiteral("_sel")});
        const auto listed = debts::list_debts(*ctx, f, {QStringLiteral("_sel")}, debts::LIST_COLUMNS());
        ASSERT_EQ(listed.size(), every.size()) << c.name;
        ASSERT_FALSE(listed.isEmpty()) << c.name;
        for (const QString& key : shown)
            EXPECT_TRUE(listed.first().contains(key)) << c.name << " " << key.toStdString();
        EXPECT_LT(listed.first().keys().size(), every.first().keys().size()) << c.name;
        for (int i = 0; i < listed.size(); ++i) {
            for (const QString& key : listed[i].keys()) {
                ASSERT_EQ(listed[i].value(key), every[i].value(key)) << c.name << " row " << i << " " << key.toStdString();
                ASSERT_EQ(listed[i].value(key).typeId(), every[i].value(key).typeId()) << c.name << " " << key.toStdString();
            }
        }
    }
    // The offset trace is among them.
    debts::ListFilter f;
    f.as_of = REF;
    bool offset_seen = false;
    for (const auto& row : debts::list_debts(*ctx, f, {}, debts::LIST_COLUMNS()))
        offset_seen = offset_seen || row.value(QStringLiteral("offset_label")).toString() == QStringLiteral("بارنامه 8801");
    EXPECT_TRUE(offset_seen);
}

// The sheet's due debts and their SQL totals against the unsettled list up to
// the day, with and without due dates, leaving one sheet's debts out.
TEST_F(Aggregates, DueDebtsAndTotalsEqualTheListReference)
{
    db.write([](Connection& c) {
        app::core::db::table(QStringLiteral("daily_sheets")).insert(c, {{QStringLiteral("date"), QStringLiteral("1403/06/14")}});
    });
    const qint64 sheet = db.scalar(QStringLiteral("SELECT MAX(id) FROM daily_sheets")).toLongLong();
    exec(QStringLiteral("UPDATE debts SET daily_sheet_id = %1 WHERE id % 11 = 0").arg(sheet));
    for (const bool due_dates : {false, true}) {
        db.set_setting(QStringLiteral("use_due_dates"), due_dates ? QStringLiteral("1") : QStringLiteral("0"));
        debts::ListFilter f;
        f.as_of = REF;
        f.date_to = REF;
        QList<QVariantMap> expected;
        for (const auto& row : debts::list_debts(*ctx, f)) {
            const QString due = row.value(QStringLiteral("due_date")).toString();
            if (due_dates && (due.isEmpty() || due > REF))
                continue;
            if (row.value(QStringLiteral("daily_sheet_id")).toLongLong() == sheet)
                continue;
            expected << row.to_map();
        }
        const auto due = debts::due_for_date(*ctx, REF, sheet);
        ASSERT_EQ(due.size(), expected.size()) << due_dates;
        ASSERT_GT(due.size(), 100);
        for (int i = 0; i < due.size(); ++i) {
            for (const QString& key : due[i].keys())
                ASSERT_EQ(due[i].value(key), expected[i].value(key)) << key.toStdString() << " row " << i;
        }
        EXPECT_FALSE(due.first().contains(QStringLiteral("offset_label")));
        EXPECT_EQ(debts::due_totals(*ctx, REF, sheet), debts::totals(expected)) << due_dates;
        EXPECT_EQ(debts::due_totals(*ctx, REF, sheet), debts::totals(due)) << due_dates;
    }
}


// The balances as on a past day against the list's ledger of that day, with
// receipts on the generated debts: paid in parts across the day, settled on the
// very day, paid beyond the debit, paid nothing on a debit of 0, a receipt
// deleted since, receipts left behind by a debt deleted since, and a debt dated
// on the day itself. Each day is read before, on and after a receipt's day.
TEST_F(Aggregates, PastDayBalancesEqualTheListsLedgerAroundReceipts)
{
    QRandomGenerator random(1403);
    const auto receipt = [&](qint64 debt_id, const QString& date, qint64 amount) {
        return insert(QStringLiteral("debt_payments"), {{QStringLiteral("debt_id"), debt_id},
                                                        {QStringLiteral("date"), date},
                                                        {QStringLiteral("amount"), amount},
                                                        {QStringLiteral("method"), QStringLiteral("cash")},
                                                        {QStringLiteral("in_daily_cash"), 0}});
    };
    QList<QPair<qint64, qint64>> debits;
    for (const QVariantMap& row : db.fetchall(QStringLiteral("SELECT id, debit FROM debts ORDER BY id")))
        debits.append({row.value(QStringLiteral("id")).toLongLong(), row.value(QStringLiteral("debit")).toLongLong()});
    for (const auto& [id, debit] : debits) {
        switch (random.bounded(4)) {
        case 0: break;
        case 1: receipt(id, day(1403, 1 + random.bounded(12), 1 + random.bounded(29)), debit); break;
        case 2:
            receipt(id, day(1403, 1 + random.bounded(6), 1 + random.bounded(29)), debit / 4);
            receipt(id, day(1403, 5 + random.bounded(6), 1 + random.bounded(29)), debit / 4);
            break;
        default: receipt(id, day(1402 + random.bounded(2), 1 + random.bounded(12), 1 + random.bounded(29)), debit + 1000);
        }
    }
    const qint64 on_day = debits[0].first;
    exec(QStringLiteral("UPDATE debts SET date = '1403/06/15' WHERE id = %1").arg(on_day));
    receipt(on_day, REF, debits[0].second);
    const qint64 zero = insert(QStringLiteral("debts"), {{QStringLiteral("driver_id"), driver},
                                                         {QStringLiteral("date"), QStringLiteral("1403/01/01")},
                                                         {QStringLiteral("debit"), 0},
                                                         {QStringLiteral("category"), QStringLiteral("other")}});
    const qint64 gone_receipt = receipt(debits[1].first, QStringLiteral("1403/02/01"), debits[1].second);
    exec(QStringLiteral("DELETE FROM debt_payments WHERE id = %1").arg(gone_receipt));
    receipt(debits[2].first, QStringLiteral("1403/02/01"), 1000);
    exec_unchecked(QStringLiteral("DELETE FROM debts WHERE id = %1").arg(debits[2].first));
    ASSERT_GT(count(QStringLiteral("SELECT COUNT(*) FROM debt_payments WHERE debt_id = :d"), {{QStringLiteral("d"), debits[2].first}}), 0);
    recalc_all();

    for (const QString& as_of : {QStringLiteral("1401/12/29"), QStringLiteral("1403/02/01"), QStringLiteral("1403/06/14"),
                                 REF, QStringLiteral("1403/06/16"), QStringLiteral("1403/12/30")}) {
        const QList<QVariantMap> ours = maps_of(debts::by_driver(*ctx, as_of));
        const QList<QVariantMap> reference = by_driver_reference(*ctx, as_of);
        ASSERT_EQ(ours.size(), reference.size()) << as_of.toStdString();
        for (int i = 0; i < ours.size(); ++i)
            EXPECT_EQ(ours[i], reference[i]) << as_of.toStdString() << " row " << i;
    }
    // The debit of 0 stays open with nothing remaining; the debt received on the day is settled on it.
    const auto of_driver = [&](const QString& as_of) {
        QHash<qint64, QVariantMap> out;
        for (const debts::DriverBalance& b : debts::by_driver(*ctx, as_of))
            out.insert(b.driver_id, b.to_map());
        return out;
    };
    EXPECT_TRUE(of_driver(QStringLiteral("1403/01/01")).contains(driver));
    debts::ListFilter f;
    f.as_of = REF;
    f.as_on_day = true;
    for (const QVariantMap& row : app::core::db::to_maps(debts::list_debts(*ctx, f))) {
        EXPECT_NE(row.value(QStringLiteral("id")).toLongLong(), on_day);
        if (row.value(QStringLiteral("id")).toLongLong() == zero) {
            EXPECT_EQ(row.value(QStringLiteral("remaining")).toLongLong(), 0);
        }
    }
}

}  // namespace
