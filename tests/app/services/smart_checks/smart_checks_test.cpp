// Smart checks: the flag record and short list, the company's store of hidden
// check codes (exact stored text, permissions, audit, two writers), and the
// bill, debt, daily and plate checks, each compared with the rules applied to
// the full lists of the services.
#include "app/services/bills/fixture.h"

#include "app/core/clock.h"
#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/services/daily/daily.h"
#include "app/services/debts/debts.h"
#include "app/services/drivers/drivers.h"
#include "app/services/smart_checks/smart_checks.h"

#include <QHash>

#include <thread>

using namespace bills_testing;
namespace checks = app::services::smart_checks;
namespace jalali = app::core::jalali;

namespace {

QStringList codes_of(const checks::Flags& flags)
{
    QStringList out;
    for (const QVariantMap& flag : flags)
        out << flag.value(QStringLiteral("code")).toString();
    return out;
}

QVariantMap flag_of(const checks::Flags& flags, const QString& code)
{
    for (const QVariantMap& flag : flags)
        if (flag.value(QStringLiteral("code")).toString() == code)
            return flag;
    return {};
}

class SmartChecksTest : public CompanyTest {
protected:
    // A Wednesday, so the week before holds exactly one Friday.
    app::core::clock::FixedClock clock{QDateTime(QDate(2024, 7, 31), QTime(10, 0))};
    QString today = jalali::today();
    QString day(int offset) const { return jalali::add_days(today, offset); }
    QString stored() { return db.get_setting(checks::DISMISSED_SETTING).toString(); }
};

}  // namespace

// The short list names three items, counts the rest, and skips blank items
// without counting them.
TEST(SmartShortList, Cases)
{
    const QString sep = QStringLiteral("، ");
    const struct {
        QStringList items;
        QString expected;
    } cases[] = {
        {{}, {}},
        {{QStringLiteral(""), QStringLiteral("  ")}, {}},
        {{"a", "b", "c"}, QStringLiteral("a") + sep + "b" + sep + "c"},
        {{"a", "b", "c", "d"}, QStringLiteral("a") + sep + "b" + sep + "c" + QStringLiteral(" و 1 مورد دیگر")},
        {{"a", "b", "c", "d", "e"}, QStringLiteral("a") + sep + "b" + sep + "c" + QStringLiteral(" و 2 مورد دیگر")},
        {{" a ", " ", "b"}, QStringLiteral(" a ") + sep + "b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checks::_short_list(c.items), c.expected) << c.items.join('|').toStdString();
}

// A flag without the optional parts has empty texts, a null action and its own empty data map.
TEST(SmartFlag, Defaults)
{
    const QVariantMap a = checks::_flag("x", "warn", "t", "d");
    EXPECT_EQ(a.size(), 8);
    EXPECT_EQ(a.value("plate_key").toString(), QString());
    EXPECT_TRUE(a.value("action").isNull());
    EXPECT_EQ(a.value("action_label").toString(), QString());
    EXPECT_TRUE(a.value("data").toMap().isEmpty());
    EXPECT_EQ(a.value("data").typeId(), QMetaType::QVariantMap);
}

// An unreadable setting hides nothing and the next dismissal replaces it with
// an array of that one code.
TEST_F(SmartChecksTest, UnreadableSettingsHideNothing)
{
    for (const QString& text : {QString(), QStringLiteral("["), QStringLiteral("5"), QStringLiteral("null"),
                               QStringLiteral("true"), QStringLiteral("\"abc\""), QStringLiteral("{\"a\": 1}")}) {
        db.set_setting(checks::DISMISSED_SETTING, text);
        EXPECT_TRUE(checks::dismissed_codes(*ctx).isEmpty()) << text.toStdString();
    }
    db.set_setting(checks::DISMISSED_SETTING, QStringLiteral("not json"));
    checks::dismiss_code(*ctx, QStringLiteral("freight_zero"));
    EXPECT_EQ(stored(), QStringLiteral("[\"freight_zero\"]"));
}

// Two dismissals leave a sorted array with ", " between items; codes are
// trimmed, a repeat or a blank code writes nothing, and each write is one
// audit row "dismiss" of entity "smart_check"; showing one again is
// "show_again", never the database restore's "restore".
TEST_F(SmartChecksTest, DismissStoresTheExactText)
{
    checks::dismiss_code(*ctx, QStringLiteral("  freight_zero "));
    checks::dismiss_code(*ctx, QStringLiteral("bill_future_date"));
    EXPECT_EQ(stored(), QStringLiteral("[\"bill_future_date\", \"freight_zero\"]"));
    EXPECT_EQ(audit_count("smart_check", "dismiss"), 2);
    checks::dismiss_code(*ctx, QStringLiteral("freight_zero"));
    checks::dismiss_code(*ctx, QStringLiteral("   "));
    checks::dismiss_code(*ctx, QString());
    EXPECT_EQ(audit_count("smart_check", "dismiss"), 2);
    EXPECT_TRUE(checks::is_dismissed(*ctx, QStringLiteral(" freight_zero ")));
    EXPECT_FALSE(checks::is_dismissed(*ctx, QString()));
    const auto row = db.fetchone(QStringLiteral("SELECT * FROM audit_log WHERE entity = 'smart_check' ORDER BY id"));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->value("details").toString().contains(QStringLiteral("freight_zero")));
    EXPECT_TRUE(topics.contains(QStringLiteral("settings")));

    checks::restore_code(*ctx, QStringLiteral("freight_zero"));
    EXPECT_EQ(stored(), QStringLiteral("[\"bill_future_date\"]"));
    EXPECT_EQ(audit_count("smart_check", "show_again"), 1);
    checks::restore_code(*ctx, QStringLiteral("freight_zero"));
    EXPECT_EQ(audit_count("smart_check", "show_again"), 1);
    EXPECT_EQ(audit_count("smart_check", "restore"), 0);
}

// Dropping dismissed flags: nothing hidden gives the very list back; otherwise
// the flags of the code go, the rest keep their order, a flag without code stays.
TEST_F(SmartChecksTest, DropDismissed)
{
    const checks::Flags flags{checks::_flag("freight_zero", "warn", "a", ""), checks::_flag("x", "warn", "b", ""),
                              QVariantMap{{"title", "no code"}}, checks::_flag("freight_zero", "warn", "c", "")};
    const checks::Flags same = checks::_drop_dismissed(*ctx, flags);
    EXPECT_EQ(same.constData(), flags.constData());
    checks::dismiss_code(*ctx, QStringLiteral("freight_zero"));
    const checks::Flags kept = checks::_drop_dismissed(*ctx, flags);
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept.at(0).value("title").toString(), QStringLiteral("b"));
    EXPECT_EQ(kept.at(1).value("title").toString(), QStringLiteral("no code"));
}

// Hiding or showing a check needs the edit permission of its section or
// settings.edit; a refusal writes neither the setting nor an audit row.
TEST_F(SmartChecksTest, DismissAndRestorePermissions)
{
    const QStringList codes{"freight_zero", "debt_old", "daily_missing", "similar_plates", "some_other_code"};
    const struct {
        const char* role;
        QList<bool> allowed;  // per code above
    } cases[] = {
        {"viewer", {false, false, false, false, false}},
        {"operator", {true, true, true, true, false}},
        {"accountant", {true, true, true, true, false}},
        {"admin", {true, true, true, true, true}},
        {"", {false, false, false, false, false}},  // no session
    };
    for (const auto& c : cases) {
        for (qsizetype i = 0; i < codes.size(); ++i) {
            const QString role = QString::fromLatin1(c.role);
            auto user = role.isEmpty() ? std::make_unique<Context>(db) : make_context(role);
            db.set_setting(checks::DISMISSED_SETTING, QStringLiteral("[]"));
            const qint64 before = company.audit_count();
            const QString refused = refusal([&] { checks::dismiss_code(*user, codes[i]); });
            const std::string where = (role + QLatin1Char('/') + codes[i]).toStdString();
            EXPECT_EQ(refused.isEmpty(), c.allowed[i]) << where;
            EXPECT_EQ(checks::can_dismiss(*user, codes[i]), c.allowed[i]) << where;
            if (!c.allowed[i]) {
                EXPECT_EQ(refused, DENIED) << where;
                EXPECT_EQ(stored(), QStringLiteral("[]")) << where;
                EXPECT_EQ(company.audit_count(), before) << where;
                db.set_setting(checks::DISMISSED_SETTING, QStringLiteral("[\"") + codes[i] + QStringLiteral("\"]"));
                EXPECT_EQ(refusal([&] { checks::restore_code(*user, codes[i]); }), DENIED) << where;
                EXPECT_EQ(company.audit_count(), before) << where;
            } else {
                EXPECT_EQ(company.audit_count(), before + 1) << where;
                checks::restore_code(*user, codes[i]);
                EXPECT_EQ(stored(), QStringLiteral("[]")) << where;
                EXPECT_EQ(company.audit_count(), before + 2) << where;
            }
        }
    }
}

// Two program instances (two handles on the file) hiding different codes at
// the same time keep every code: the read and the write share one transaction.
TEST_F(SmartChecksTest, TwoConnectionsKeepBothCodes)
{
    Database other_db(company.path);
    Context other(other_db, testing_support::TestCompany::session(QStringLiteral("admin")));
    std::thread first([&] {
        for (int i = 0; i < 15; ++i)
            checks::dismiss_code(*ctx, QStringLiteral("a_%1").arg(i));
    });
    std::thread second([&] {
        for (int i = 0; i < 15; ++i)
            checks::dismiss_code(other, QStringLiteral("b_%1").arg(i));
    });
    first.join();
    second.join();
    EXPECT_EQ(checks::dismissed_codes(*ctx).size(), 30);
    EXPECT_EQ(audit_count("smart_check", "dismiss"), 30);
}

// ---- bills

// The bill rules, case by case.
TEST_F(SmartChecksTest, BillCases)
{
    const qint64 driver = add_driver(QStringLiteral("رضا"));
    const auto bill = [&](const QString& no, qint64 freight, qint64 commission, const QVariant& drv, const QString& date) {
        return add_bill({{"bill_no", no.isNull() ? QVariant() : QVariant(no)}, {"freight_amount", freight},
                         {"commission_amount", commission}, {"driver_id", drv}, {"date", date}});
    };
    EXPECT_TRUE(checks::check_bills(*ctx).isEmpty());
    bill("100", 1000, 100, driver, day(-3));
    bill(" 100 ", 1000, 100, driver, day(-2));  // same number once trimmed
    bill("A1", 1000, 100, driver, day(-2));
    bill("a1", 1000, 100, driver, day(-2));   // case differs: no duplicate
    bill("۲۲", 1000, 100, driver, day(-2));
    bill("22", 1000, 100, driver, day(-2));   // digit forms differ: no duplicate
    bill(" ", 1000, 100, driver, day(-2));
    bill("", 1000, 100, driver, day(-2));     // blank numbers never duplicate
    EXPECT_EQ(codes_of(checks::check_bills(*ctx)), QStringList{"duplicate_bills"});
    QVariantMap dup = flag_of(checks::check_bills(*ctx), "duplicate_bills");
    EXPECT_EQ(dup.value("detail").toString(), QStringLiteral("شماره 100 (2 بار) — یکی را حذف کنید."));
    EXPECT_EQ(dup.value("data").toMap().value("bill_nos").toList(), QVariantList{"100"});
    EXPECT_EQ(dup.value("action").toString(), QStringLiteral("open_bill"));

    const qint64 zero_commission = bill("Z1", 0, 500, driver, day(-1));
    bill("N1", -5, 0, driver, day(-1));
    bill("E1", 1000, 1000, driver, day(-1));  // equal commission: neither freight flag
    const qint64 over = bill("O1", 1000, 1001, driver, day(-1));
    const qint64 all_three = bill(QString(), 0, 0, QVariant(), day(1));
    const checks::Flags flags = checks::check_bills(*ctx);
    EXPECT_EQ(codes_of(flags), (QStringList{"duplicate_bills", "freight_zero", "commission_over_freight",
                                            "bill_no_driver", "bill_future_date"}));
    const QString sep = QStringLiteral("، ");
    EXPECT_EQ(flag_of(flags, "freight_zero").value("detail").toString(),
              QStringLiteral("بارنامه‌های ") + QString::number(all_three) + sep + "N1" + sep + "Z1" +
                  QStringLiteral(" کرایه ندارند."));
    EXPECT_EQ(flag_of(flags, "commission_over_freight").value("data").toMap().value("bill_ids").toList(),
              QVariantList{over});
    EXPECT_EQ(flag_of(flags, "bill_no_driver").value("detail").toString().left(2), QStringLiteral("1 "));
    EXPECT_EQ(flag_of(flags, "bill_no_driver").value("severity").toString(), QStringLiteral("error"));
    EXPECT_EQ(flag_of(flags, "bill_future_date").value("data").toMap().value("bill_ids").toList(),
              QVariantList{all_three});
    Q_UNUSED(zero_commission);
    // A range that ends before today has no future bill.
    EXPECT_FALSE(codes_of(checks::check_bills(*ctx, day(-30), day(-1))).contains("bill_future_date"));
    checks::dismiss_code(*ctx, QStringLiteral("freight_zero"));
    EXPECT_EQ(codes_of(checks::check_bills(*ctx)),
              (QStringList{"duplicate_bills", "commission_over_freight", "bill_no_driver", "bill_future_date"}));
}

// Several duplicated numbers: the first met newest-first is named with the
// count of the others; five zero-freight bills name three and count two.
TEST_F(SmartChecksTest, BillDetailsCountTheRest)
{
    const qint64 driver = add_driver(QStringLiteral("رضا"));
    for (const char* no : {"X", "Y", "Z"})
        for (int i = 0; i < 2; ++i)
            add_bill({{"bill_no", no}, {"driver_id", driver}, {"date", day(-int(no[0] - 'X'))}});
    for (int i = 0; i < 3; ++i)
        add_bill({{"bill_no", "T"}, {"driver_id", driver}, {"date", day(-10)}});
    checks::Flags flags = checks::check_bills(*ctx);
    EXPECT_EQ(flag_of(flags, "duplicate_bills").value("detail").toString(),
              QStringLiteral("شماره X (2 بار) و 3 شماره دیگر — یکی را حذف کنید."));
    EXPECT_EQ(flag_of(flags, "duplicate_bills").value("data").toMap().value("bill_nos").toList(),
              (QVariantList{"X", "Y", "Z", "T"}));
    for (int i = 0; i < 5; ++i)
        add_bill({{"bill_no", QStringLiteral("F%1").arg(i)}, {"freight_amount", 0}, {"driver_id", driver}, {"date", day(-20)}});
    flags = checks::check_bills(*ctx);
    EXPECT_TRUE(flag_of(flags, "freight_zero").value("detail").toString().endsWith(
        QStringLiteral(" و 2 مورد دیگر کرایه ندارند.")));
    EXPECT_EQ(flag_of(flags, "freight_zero").value("data").toMap().value("bill_ids").toList().size(), 3);
}

// The lean reads give the flags of the rules applied to the whole bills list.
TEST_F(SmartChecksTest, BillsEqualTheRulesOverTheList)
{
    const qint64 a = add_driver(QStringLiteral("رضا"));
    for (int i = 0; i < 120; ++i) {
        add_bill({{"bill_no", QString::number(i % 37 == 0 ? 5 : 1000 + i)},
                  {"freight_amount", i % 11 == 0 ? 0 : 1000 + i},
                  {"commission_amount", i % 13 == 0 ? 5000 : 100},
                  {"driver_id", i % 17 == 0 ? QVariant() : QVariant(a)},
                  {"date", day(i % 19 == 0 ? 2 : -i)}});
    }
    const QList<std::pair<QString, QString>> ranges{{QString(), QString()}, {day(-60), day(-10)}, {day(-5), QString()}};
    for (const auto& [from, to] : ranges) {
        app::services::bills::ListFilter filter;
        filter.date_from = from;
        filter.date_to = to;
        const checks::Flags reference = checks::_bill_flags(app::core::db::to_maps(app::services::bills::list_bills(*ctx, filter)), today);
        EXPECT_EQ(checks::check_bills(*ctx, from, to), reference) << from.toStdString() << to.toStdString();
        EXPECT_FALSE(reference.isEmpty());
    }
}

// Over every bill, the duplicated numbers are counted from the index of the
// trimmed numbers alone (no sort of a million numbers, no bill row read), their
// bills found through it, and the row rules read the table in its own order
// instead of each bill through the date index.
TEST_F(SmartChecksTest, BillsOfAllDaysReadTheNumbersIndex)
{
    const qint64 driver = add_driver(QStringLiteral("رضا"));
    add_bill({{"bill_no", "100"}, {"driver_id", driver}, {"date", day(-3)}});
    add_bill({{"bill_no", QStringLiteral("\u00a0100\t")}, {"driver_id", driver}, {"date", day(-2)}});
    EXPECT_EQ(flag_of(checks::check_bills(*ctx), "duplicate_bills").value("data").toMap().value("bill_nos").toList(),
              QVariantList{"100"});
    const auto [sql, params] = checks::_bill_checks_query({}, {}, today);
    QStringList plan;
    for (const QVariantMap& row : db.fetchall(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, params))
        plan << row.value(QStringLiteral("detail")).toString();
    const QString text = plan.join(QLatin1Char('\n'));
    EXPECT_TRUE(text.contains(QStringLiteral("SCAN bills USING COVERING INDEX ix_bills_number"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("SEARCH bills USING INDEX ix_bills_number"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("ix_bills_date"))) << text.toStdString();
}

// ---- debts

namespace {

// The debt rules as written over the rows of the debts list, with the old
// debts counted from 90 days and an unreadable date in its own part.
checks::Flags reference_debt_flags(const QList<QVariantMap>& rows, const QString& today)
{
    QList<QVariantMap> future, wrong_due, unreadable;
    QHash<QString, int> groups;
    qint64 n_old = 0, total = 0;
    for (const QVariantMap& r : rows) {
        const QString date = r.value("date").toString();
        if (date > today)
            future << r;
        const QString due = r.value("due_date").toString();
        if (!due.isEmpty() && due < date)
            wrong_due << r;
        groups[r.value("driver_id").toString() + '|' + date + '|' + r.value("category").toString() + '|' +
               QString::number(r.value("debit").toLongLong()) + '|' + r.value("destination").toString().trimmed()]++;
        if (date.isEmpty())
            continue;
        try {
            if (jalali::days_between(date, today) >= checks::OLD_DEBT_DAYS) {
                ++n_old;
                total += r.value("remaining").toLongLong();
            }
        } catch (const jalali::InvalidDate&) {
            unreadable << r;
        }
    }
    int twins = 0;
    for (int n : groups)
        twins += n > 1;
    checks::Flags flags;
    QStringList parts;
    if (!future.isEmpty())
        parts << QString::number(future.size()) + QStringLiteral(" تاریخ آینده");
    if (!wrong_due.isEmpty())
        parts << QString::number(wrong_due.size()) + QStringLiteral(" سررسید اشتباه");
    if (twins)
        parts << QString::number(twins) + QStringLiteral(" تکراری احتمالی");
    if (!unreadable.isEmpty())
        parts << QString::number(unreadable.size()) + QStringLiteral(" تاریخ نامعتبر");
    if (!parts.isEmpty()) {
        QVariantList ids;
        for (const QVariantMap& r : future + wrong_due + unreadable)
            if (ids.size() < checks::MAX_ITEMS)
                ids << r.value("id").toLongLong();
        flags << checks::_flag("debt_suspect", "warn", QStringLiteral("بدهی مشکوک"),
                               parts.join(QStringLiteral("؛ ")) + QStringLiteral(" — در دفتر بدهکاران بررسی کنید."), {},
                               {}, {}, {{"debt_ids", ids}});
    }
    if (n_old)
        flags << checks::_flag("debt_old", "info", QStringLiteral("بدهی کهنه"),
                               QString::number(n_old) + QStringLiteral(" بدهی به جمع ") +
                                   app::core::money::fmt_amount(total) + QStringLiteral(" ریال بیش از 90 روز تسویه نشده."),
                               {}, QStringLiteral("filter_old"), QStringLiteral("نمایش کهنه‌ها"), {{"age", "90+"}});
    return flags;
}

}  // namespace

class SmartDebtsTest : public SmartChecksTest {
protected:
    void SetUp() override
    {
        SmartChecksTest::SetUp();
        driver = add_driver(QStringLiteral("رضا"));
    }
    qint64 debt(const QString& date, qint64 debit, const QVariantMap& extra = {})
    {
        QVariantMap values{{"driver_id", driver}, {"date", date}, {"debit", debit}, {"credit", 0},
                           {"status", "open"}, {"category", "manual"}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            values.insert(it.key(), it.value());
        return insert(QStringLiteral("debts"), values);
    }
    checks::Flags reference()
    {
        app::services::debts::ListFilter filter;
        filter.status = QStringLiteral("unsettled");
        return reference_debt_flags(app::core::db::to_maps(app::services::debts::list_debts(*ctx, filter)), today);
    }
    qint64 driver = 0;
};

// The debt rules, case by case; every case also equals the rules over the list.
TEST_F(SmartDebtsTest, Cases)
{
    EXPECT_TRUE(checks::check_debts(*ctx).isEmpty());
    debt(today, 100);                                       // today: not future
    const qint64 f1 = debt(day(1), 200);                    // tomorrow: future
    debt(day(-5), 300, {{"due_date", day(-5)}});            // due equal: fine
    const qint64 w1 = debt(day(-5), 400, {{"due_date", day(-6)}});
    debt(day(-7), 500, {{"destination", "تهران "}});
    debt(day(-7), 500, {{"destination", " تهران"}});        // twins once trimmed
    debt(day(-7), 500, {{"destination", "تهران"}});         // three rows: still one group
    debt(day(-7), 500, {{"destination", "تهران"}, {"category", "other"}});
    debt(day(-90), 1000);                                   // 90 days: old
    debt(day(-91), 2000, {{"credit", 500}});                // old, 1,500 remaining
    debt(day(-400), 10, {{"credit", 20}});                  // overpaid lowers the total
    debt(day(-400), 10, {{"status", "settled"}, {"credit", 10}});
    const checks::Flags flags = checks::check_debts(*ctx);
    EXPECT_EQ(flags, reference());
    ASSERT_EQ(codes_of(flags), (QStringList{"debt_suspect", "debt_old"}));
    EXPECT_EQ(flags[0].value("detail").toString(),
              QStringLiteral("1 تاریخ آینده؛ 1 سررسید اشتباه؛ 1 تکراری احتمالی — در دفتر بدهکاران بررسی کنید."));
    EXPECT_EQ(flags[0].value("data").toMap().value("debt_ids").toList(), (QVariantList{f1, w1}));
    EXPECT_EQ(flags[1].value("detail").toString(), QStringLiteral("3 بدهی به جمع 2,490 ریال بیش از 90 روز تسویه نشده."));

    // The debts page's "90+" filter lists the old debts but the one of exactly 90 days.
    app::services::debts::ListFilter old;
    old.age = QStringLiteral("90+");
    EXPECT_EQ(app::services::debts::list_debts(*ctx, old).size(), 2);

    checks::dismiss_code(*ctx, QStringLiteral("debt_old"));
    EXPECT_EQ(codes_of(checks::check_debts(*ctx)), QStringList{"debt_suspect"});
}

// A debt exactly OLD_DEBT_DAYS old is already old; one a day younger is not.
// The debts page's "90+" filter that the flag's action opens starts a day later.
TEST_F(SmartDebtsTest, ADebtOfExactlyNinetyDaysIsOld)
{
    debt(day(-90), 1500000);
    debt(day(-89), 700000);
    debt(day(-200), 999500);
    debt(day(-400), 1000000);
    const checks::Flags flags = checks::check_debts(*ctx);
    ASSERT_EQ(codes_of(flags), QStringList{"debt_old"});
    EXPECT_EQ(flags[0].value("detail").toString(),
              QStringLiteral("3 بدهی به جمع 3,499,500 ریال بیش از 90 روز تسویه نشده."));
    app::services::debts::ListFilter old;
    old.age = QStringLiteral("90+");
    EXPECT_EQ(app::services::debts::list_debts(*ctx, old).size(), 2);
}

// Only twins: the suspect flag with one part and no ids. A date that is no date
// gets its own part with its id, and the old flag still comes.
TEST_F(SmartDebtsTest, TwinsOnlyAndUnreadableDates)
{
    debt(day(-3), 700);
    debt(day(-3), 700);
    checks::Flags flags = checks::check_debts(*ctx);
    ASSERT_EQ(codes_of(flags), QStringList{"debt_suspect"});
    EXPECT_EQ(flags[0].value("detail").toString(), QStringLiteral("1 تکراری احتمالی — در دفتر بدهکاران بررسی کنید."));
    EXPECT_TRUE(flags[0].value("data").toMap().value("debt_ids").toList().isEmpty());

    const qint64 bad = debt(QStringLiteral("1300/13/45"), 50);
    debt(day(-200), 900);
    flags = checks::check_debts(*ctx);
    EXPECT_EQ(flags, reference());
    ASSERT_EQ(codes_of(flags), (QStringList{"debt_suspect", "debt_old"}));
    EXPECT_EQ(flags[0].value("detail").toString(),
              QStringLiteral("1 تکراری احتمالی؛ 1 تاریخ نامعتبر — در دفتر بدهکاران بررسی کنید."));
    EXPECT_EQ(flags[0].value("data").toMap().value("debt_ids").toList(), QVariantList{bad});
}

// Five future debts and two with a wrong due date: the counts, and the ids of
// the first three future rows, newest first.
TEST_F(SmartDebtsTest, IdsComeFromTheFutureRowsFirst)
{
    QList<qint64> future;
    for (int i = 1; i <= 5; ++i)
        future << debt(day(i), 100 + i);
    debt(day(-2), 1, {{"due_date", day(-3)}});
    debt(day(-4), 2, {{"due_date", day(-9)}});
    const checks::Flags flags = checks::check_debts(*ctx);
    EXPECT_EQ(flags, reference());
    EXPECT_TRUE(flags[0].value("detail").toString().startsWith(QStringLiteral("5 تاریخ آینده؛ 2 سررسید اشتباه")));
    EXPECT_EQ(flags[0].value("data").toMap().value("debt_ids").toList(),
              (QVariantList{future[4], future[3], future[2]}));
}

// The checks read the unsettled debts from the one index that holds every
// column they group by: no row of the ledger itself is read (on a company of
// ten years, half the checks' time went into those reads).
TEST_F(SmartDebtsTest, GroupsReadNoLedgerRow)
{
    debt(day(-3), 700);
    QStringList plan;
    for (const QVariantMap& row : db.fetchall(QStringLiteral("EXPLAIN QUERY PLAN ") + checks::_debt_groups_sql()))
        plan << row.value(QStringLiteral("detail")).toString();
    EXPECT_TRUE(plan.join(QLatin1Char('\n')).contains(QStringLiteral("SCAN d USING COVERING INDEX ix_debts_unsettled_list")))
        << plan.join(QLatin1Char('\n')).toStdString();
}

// Debt figures need debts.view; the debtors report leaves out the halves the
// user may not see, without an error.
TEST_F(SmartDebtsTest, PermissionsOfTheDebtHalves)
{
    debt(day(-200), 900);
    auto no_debts = with_permissions({"drivers.view", "bills.view"});
    EXPECT_EQ(refusal([&] { checks::check_debts(*no_debts); }), DENIED);
    EXPECT_TRUE(checks::check_debtors_report(*no_debts).isEmpty());
    auto debts_only = with_permissions({"debts.view"});
    EXPECT_EQ(codes_of(checks::check_debtors_report(*debts_only)), QStringList{"debt_old"});
    EXPECT_EQ(refusal([&] { checks::check_plates(*debts_only); }), DENIED);
}

// ---- daily sheets

// The week's sheets: missing days (no Friday), earlier open sheets and closed
// sheets with a variance, each dated by its earliest day.
TEST_F(SmartChecksTest, DailyCases)
{
    const auto sheet = [&](const QString& date, const QString& status, qint64 extra = 0) {
        insert(QStringLiteral("daily_sheets"), {{"date", date}, {"status", status}, {"extra_received", extra}});
    };
    for (int i = -7; i <= 0; ++i)
        if (jalali::weekday_name(day(i)) != jalali::WEEKDAYS.last())
            sheet(day(i), i == 0 ? QStringLiteral("open") : QStringLiteral("closed"));
    EXPECT_TRUE(checks::check_daily(*ctx).isEmpty());  // today's open sheet is not an earlier one

    exec(QStringLiteral("DELETE FROM daily_sheets"));
    sheet(day(-9), QStringLiteral("open"));  // outside the window
    sheet(day(-1), QStringLiteral("open"));
    sheet(day(-2), QStringLiteral("closed"), 50000);
    sheet(day(-3), QStringLiteral("closed"), 10);
    sheet(day(-4), QStringLiteral("closed"), 10);
    const checks::Flags flags = checks::check_daily(*ctx);
    ASSERT_EQ(codes_of(flags), (QStringList{"daily_missing", "daily_open_old", "daily_closed_variance"}));
    const QVariantMap missing = flags[0];
    EXPECT_EQ(missing.value("data").toMap().value("date").toString(), day(-7));
    // The Friday of the window (five days ago) is never missing.
    EXPECT_EQ(missing.value("detail").toString(), QStringLiteral("صندوق این روزها ثبت نشده: ") + day(-7) +
                                                      QStringLiteral("، ") + day(-6) + QStringLiteral("، ") + today +
                                                      QStringLiteral("."));
    EXPECT_EQ(flags[1].value("data").toMap().value("date").toString(), day(-1));
    const qint64 variance = app::services::daily::compute(
        db.fetchone("SELECT * FROM daily_sheets WHERE date = :d", {{"d", day(-4)}}).value()).value("variance").toLongLong();
    EXPECT_EQ(flags[2].value("detail").toString(),
              QStringLiteral("صندوق ") + day(-4) + QStringLiteral(" با مغایرت ") + app::core::money::fmt_amount(variance) +
                  QStringLiteral(" ریال بسته شده. و 2 صندوق دیگر."));
    checks::dismiss_code(*ctx, QStringLiteral("daily_missing"));
    EXPECT_EQ(codes_of(checks::check_daily(*ctx)), (QStringList{"daily_open_old", "daily_closed_variance"}));
}

// A company set up yesterday is told of yesterday and today only, not of the
// week before it existed.
TEST_F(SmartChecksTest, DailyMissingStartsAtTheFirstDayOfWork)
{
    exec(QStringLiteral("UPDATE meta SET value = :v WHERE key = 'created_at'"), {{"v", day(-1) + QStringLiteral(" 17:00:00")}});
    const checks::Flags flags = checks::check_daily(*ctx);
    ASSERT_EQ(codes_of(flags), QStringList{"daily_missing"});
    EXPECT_EQ(flags[0].value("data").toMap().value("date").toString(), day(-1));
    EXPECT_EQ(flags[0].value("detail").toString(),
              QStringLiteral("صندوق این روزها ثبت نشده: ") + day(-1) + QStringLiteral("، ") + today + QStringLiteral("."));
}

// ---- plates

class SmartPlatesTest : public SmartChecksTest {
protected:
    qint64 file(const QString& name, const QString& three, const QVariantMap& extra = {})
    {
        const qint64 id = add_driver(name, three);
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            exec(QStringLiteral("UPDATE drivers SET %1 = :v WHERE id = :id").arg(it.key()), {{"v", it.value()}, {"id", id}});
        return id;
    }
    // The plate rules over the whole drivers list.
    checks::Flags reference_names()
    {
        checks::Flags flags;
        for (const auto& group : checks::_multi_name_plates(app::core::db::to_maps(app::services::drivers::list_drivers(*ctx))))
            flags << checks::_plate_names_flag(group);
        return flags;
    }
    checks::Flags names_flags()
    {
        checks::Flags out;
        for (const QVariantMap& f : checks::check_plates(*ctx))
            if (f.value("code") == "plate_multi_names")
                out << f;
        return out;
    }
};

// Plates under several names: merge offered only for names of one person,
// names distinct and ids one per file, at most three plates, in list order.
TEST_F(SmartPlatesTest, NameCases)
{
    EXPECT_TRUE(checks::check_plates(*ctx).isEmpty());
    const qint64 a1 = file(QStringLiteral("علی رضایی"), "111");
    const qint64 a2 = file(QStringLiteral("رضایی"), "111");
    file(QStringLiteral("بهرام کاظمی"), "222");
    file(QStringLiteral("محسن نادری"), "222");
    const qint64 c1 = file(QStringLiteral("حسن یزدی"), "333");
    const qint64 c2 = file(QStringLiteral(" حسن یزدی "), "333");
    const qint64 c3 = file(QStringLiteral("مجید پاکزاد"), "333");
    file(QStringLiteral("یکتا"), "444");
    file(QStringLiteral("یکتا "), "444");  // one name once trimmed
    checks::Flags flags = names_flags();
    EXPECT_EQ(flags, reference_names());
    ASSERT_EQ(flags.size(), 3);
    QHash<QString, QVariantMap> by_plate;
    for (const QVariantMap& f : flags)
        by_plate.insert(f.value("plate_key").toString().left(3), f);
    const QVariantMap a = by_plate.value("111");
    EXPECT_EQ(a.value("action").toString(), QStringLiteral("merge_names"));
    EXPECT_EQ(a.value("data").toMap().value("driver_ids").toList().size(), 2);
    EXPECT_TRUE(a.value("data").toMap().value("driver_ids").toList().contains(a1));
    EXPECT_TRUE(a.value("data").toMap().value("driver_ids").toList().contains(a2));
    EXPECT_TRUE(by_plate.value("222").value("action").isNull());
    EXPECT_EQ(by_plate.value("222").value("action_label").toString(), QString());
    const QVariantMap c = by_plate.value("333");
    EXPECT_EQ(c.value("data").toMap().value("names").toList().size(), 2);
    EXPECT_EQ(c.value("data").toMap().value("driver_ids").toList().size(), 3);
    Q_UNUSED(c1);
    Q_UNUSED(c2);
    Q_UNUSED(c3);
    file(QStringLiteral("آرش"), "555");
    file(QStringLiteral("بابک"), "555");
    EXPECT_EQ(names_flags().size(), 3);
    EXPECT_EQ(names_flags(), reference_names());
}

// Similar plates make one flag with the number of groups; pending
// after-receipt freight without a bank account or without a plate is named.
TEST_F(SmartPlatesTest, SimilarAccountsAndDriversWithoutPlate)
{
    const qint64 x = file(QStringLiteral("کامران"), "777");
    const qint64 y = file(QStringLiteral("سعید"), "777", {{"plate_iran", "12"}, {"plate_key", "77712ع12"}});
    const qint64 none = file(QStringLiteral("بی‌پلاک"), "888", {{"plate_key", ""}});
    for (const qint64 d : {x, y, none})
        add_bill({{"driver_id", d}, {"is_after_receipt", 1}, {"ar_status", "pending"}, {"freight_amount", 2500000}});
    const checks::Flags flags = checks::check_plates(*ctx);
    EXPECT_EQ(codes_of(flags), (QStringList{"similar_plates", "missing_account", "missing_account", "driver_no_plate_ar"}));
    EXPECT_EQ(flag_of(flags, "similar_plates").value("data").toMap().value("groups").toLongLong(), 1);
    EXPECT_TRUE(flag_of(flags, "missing_account").value("detail").toString().startsWith(
        QStringLiteral("1 کرایه پس از رسید به جمع 2,500,000 ریال برای پلاک ")));
    EXPECT_EQ(flag_of(flags, "driver_no_plate_ar").value("detail").toString(),
              QStringLiteral("1 کرایه پس از رسید برای «بی‌پلاک» در انتظار است؛ پلاک ثبت نشده."));
    EXPECT_EQ(flag_of(flags, "driver_no_plate_ar").value("data").toMap().value("driver_id").toLongLong(), none);
    checks::dismiss_code(*ctx, QStringLiteral("similar_plates"));
    checks::dismiss_code(*ctx, QStringLiteral("debt_old"));
    EXPECT_EQ(codes_of(checks::check_debtors_report(*ctx)),
              (QStringList{"missing_account", "missing_account", "driver_no_plate_ar"}));
}
