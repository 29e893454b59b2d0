// Partners and stored profit distributions: the reads the pages and the
// printed minutes rest on.
#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/services/partners.h"
#include "app/services/bills/fixture.h"

using namespace bills_testing;
namespace partners = app::services::partners;

namespace {

class PartnersTest : public CompanyTest {
protected:
    qint64 partner(const QString& name, double share, bool active = true)
    {
        return insert("partners", {{"full_name", name}, {"share_percent", share}, {"is_active", active ? 1 : 0}});
    }
    qint64 distribution(int y1, int m1, int y2, int m2)
    {
        return insert("profit_distributions", {{"year_from", y1}, {"month_from", m1}, {"year_to", y2}, {"month_to", m2}});
    }
};

// Active partners first, then by share (largest first), then by name; the
// total counts only active shares.
TEST_F(PartnersTest, ListOrderAndTotal)
{
    partner("ب", 30);
    partner("الف", 30);
    partner("ج", 40);
    partner("د", 90, false);
    QStringList names;
    for (const QVariantMap& p : partners::list_partners(*ctx))
        names << p["full_name"].toString();
    EXPECT_EQ(names, (QStringList {"ج", "الف", "ب", "د"}));
    EXPECT_EQ(partners::list_partners(*ctx, true).size(), 3);
    EXPECT_EQ(partners::list_partners(*ctx, false).size(), 1);
    EXPECT_DOUBLE_EQ(partners::total_share(*ctx), 100.0);
    EXPECT_FALSE(partners::get(*ctx, 999));
}

// Newest period first; a single month is its label, a span joins two labels;
// items come largest share first with the partner's name.
TEST_F(PartnersTest, DistributionsAndItems)
{
    const qint64 old = distribution(1402, 11, 1403, 2);
    const qint64 recent = distribution(1403, 5, 1403, 5);
    const qint64 small = partner("کوچک", 20);
    const qint64 big = partner("بزرگ", 80);
    insert("profit_distribution_items", {{"distribution_id", old}, {"partner_id", small}, {"share_percent", 20}, {"amount", 200}});
    insert("profit_distribution_items", {{"distribution_id", old}, {"partner_id", big}, {"share_percent", 80}, {"amount", 800}});
    const QList<QVariantMap> list = partners::list_distributions(*ctx);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0]["id"].toLongLong(), recent);
    EXPECT_EQ(list[0]["period"].toString(), app::core::jalali::year_month_label(1403, 5));
    EXPECT_EQ(list[1]["period"].toString(),
              app::core::jalali::year_month_label(1402, 11) + " تا " + app::core::jalali::year_month_label(1403, 2));
    const QList<QVariantMap> items = partners::distribution_items(*ctx, old);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]["full_name"].toString(), "بزرگ");
    EXPECT_EQ(items[1]["amount"].toLongLong(), 200);
    EXPECT_TRUE(partners::distribution_items(*ctx, recent).isEmpty());
}

// The split on a branch basis, whose base is the branch's commission in the
// span: rounding halves to even, the remainder to the first partner only when
// the shares make 100, the reserve held to 0..100, and the warning's total.
TEST_F(PartnersTest, PreviewSplitsTheBase)
{
    const qint64 branch = insert("branches", {{"name", "مرکزی"}});
    struct Case {
        const char* name;
        QList<std::pair<QString, double>> shares;
        qint64 base;
        double reserve;
        qint64 distributable;
        QList<qint64> amounts;
        const char* warning;  // the total as the warning prints it; null for none
    };
    const QList<Case> cases {
        {"halves go to even, first takes the rest", {{"الف", 50}, {"ب", 50}}, 5, 0, 5, {3, 2}, nullptr},
        {"a third each", {{"ب", 33.3333}, {"ج", 33.3333}, {"الف", 33.3334}}, 100, 0, 100, {34, 33, 33}, nullptr},
        {"reserve of half on 1001", {{"الف", 100}}, 1001, 50, 500, {500}, nullptr},
        {"reserve above 100 is 100", {{"الف", 100}}, 1000, 150, 0, {0}, nullptr},
        {"reserve below 0 is 0", {{"الف", 100}}, 1000, -5, 1000, {1000}, nullptr},
        {"short of 100 keeps the remainder", {{"الف", 60}, {"ب", 39.9}}, 1000, 0, 1000, {600, 399}, "99.9"},
        {"a hair over 100 still warns", {{"الف", 50.0002}, {"ب", 50}}, 10, 0, 10, {5, 5}, "100"},
        {"within the tolerance", {{"الف", 49.99995}, {"ب", 50}}, 3, 0, 3, {2, 1}, nullptr},
        {"no partner", {}, 1000, 0, 1000, {}, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM partners");
        exec("DELETE FROM bills");
        for (const auto& [name, share] : c.shares)
            partner(name, share);
        partner("بازنشسته", 30, false);
        add_bill({{"date", "1403/05/10"}, {"branch_id", branch}, {"company_share", c.base}});
        add_bill({{"date", "1403/06/10"}, {"branch_id", branch}, {"company_share", 777}});  // outside the span
        const QVariantMap pv = partners::preview(*ctx, 1403, 5, 1403, 5, c.reserve, branch);
        EXPECT_EQ(pv["distributable"].toLongLong(), c.distributable);
        EXPECT_DOUBLE_EQ(pv["reserve_percent"].toDouble(), std::clamp(c.reserve, 0.0, 100.0));
        const QVariantMap basis = pv["branch_basis"].toMap();
        EXPECT_EQ(basis["revenue"].toLongLong(), c.base);
        EXPECT_EQ(basis["bills_count"].toLongLong(), 1);
        QList<qint64> amounts;
        for (const QVariant& item : pv["items"].toList())
            amounts << item.toMap()["amount"].toLongLong();
        EXPECT_EQ(amounts, c.amounts);
        if (c.warning)
            EXPECT_EQ(pv["warning"].toString(), partners::share_warning(QString(c.warning).toDouble()));
        else
            EXPECT_TRUE(pv["warning"].isNull());
        // The summary is the company's, also with a branch.
        EXPECT_EQ(pv["summary"].toMap()["date_from"].toString(), "1403/05/01");
    }
    EXPECT_EQ(partners::share_warning(99.9), "جمع درصد سهام شرکای فعال 99.9٪ است (باید ۱۰۰٪ باشد).");
}

// Without a branch the base is the month's net profit; a loss splits nothing.
TEST_F(PartnersTest, PreviewWithoutBranchUsesNetProfit)
{
    partner("الف", 100);
    const QVariantMap pv = partners::preview(*ctx, 1403, 5, 1403, 5);
    EXPECT_TRUE(pv["branch_basis"].isNull());
    const qint64 net = pv["summary"].toMap()["net_profit"].toLongLong();
    EXPECT_EQ(pv["distributable"].toLongLong(), std::max<qint64>(net, 0));
    // A caller that holds the summary gets the same split from it.
    EXPECT_EQ(partners::preview_of(*ctx, pv["summary"].toMap()), pv);
}

TEST(GeneralText, SixSignificantDigits)
{
    const QList<std::pair<double, QString>> cases {
        {60, "60"}, {39.5, "39.5"}, {33.33333, "33.3333"}, {0, "0"}, {-0.0, "0"}, {100.0002, "100"}, {25.0, "25"},
        {12.34567, "12.3457"}, {-7.25, "-7.25"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(app::core::money::general_text(value), text) << value;
}

// ---- writes

class PartnerWritesTest : public PartnersTest {
protected:
    // The month's profit: other income in 1403/05 (nothing else moves the figures).
    void income(qint64 amount, const QString& date = "1403/05/10")
    {
        insert("other_incomes", {{"date", date}, {"title", "اجاره"}, {"amount", amount}});
    }
    QList<qint64> stored_amounts(qint64 did)
    {
        QList<qint64> out;
        for (const QVariantMap& item : partners::distribution_items(*ctx, did))
            out << item["amount"].toLongLong();
        return out;
    }
};

// The share is read from typed text, kept to 4 decimals, held to 0..100, and
// the active shares may not pass 100; an inactive partner is not held to it.
TEST_F(PartnerWritesTest, SaveShareCases)
{
    struct Case {
        const char* name;
        QVariant share;
        bool active;
        double stored;       // when accepted
        const char* refusal;  // null when accepted
    };
    const QList<Case> cases {
        {"Persian digits, ASCII point", "۱۲.۵", true, 12.5, nullptr},
        {"four decimals kept, the fifth rounded", "12.34567", true, 12.3457, nullptr},
        {"a third kept exactly as typed", 33.3333, true, 33.3333, nullptr},
        {"blanks around", "  40 ", true, 40, nullptr},
        {"zero may be saved", 0, true, 0, nullptr},
        {"missing is zero", QVariant(), true, 0, nullptr},
        {"Arabic decimal separator is no number", "۱۲٫۵", true, 0, "درصد سهم نامعتبر است."},
        {"text is no number", "ده", true, 0, "درصد سهم نامعتبر است."},
        {"above 100", "100.5", false, 0, "درصد سهم باید بین ۰ و ۱۰۰ باشد."},
        {"below 0", "-1", false, 0, "درصد سهم باید بین ۰ و ۱۰۰ باشد."},
        {"past the active total", "40.5", true, 0,
         "جمع درصد سهام شرکای فعال از ۱۰۰ بیشتر می‌شود (سهم باقی‌مانده: 40٪)."},
        {"an inactive partner is not held to the total", "40.5", false, 40.5, nullptr},
    };
    partner("موجود", 60);
    partner("بازنشسته", 90, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap data {{"full_name", "شریک تازه"}, {"is_active", c.active}};
        if (!c.share.isNull())
            data.insert("share_percent", c.share);
        qint64 id = 0;
        const QString refused = refusal([&] { id = partners::save(*ctx, data); });
        if (c.refusal) {
            EXPECT_EQ(refused, QString::fromUtf8(c.refusal));
            continue;
        }
        ASSERT_TRUE(refused.isEmpty()) << refused.toStdString();
        EXPECT_DOUBLE_EQ(partners::get(*ctx, id)->value("share_percent").toDouble(), c.stored);
        exec("DELETE FROM partners WHERE id = :i", {{"i", id}});
    }
}

// An edit leaves the partner's own old share out of the total; a partial
// update keeps what it leaves out; the row functions audit and announce.
TEST_F(PartnerWritesTest, SaveCreatesAndEdits)
{
    const qint64 id = partners::save(*ctx, {{"full_name", "  علی رضایی "}, {"share_percent", "60"},
                                            {"mobile", "۰۹۱۲ ۳۴۵ ۶۷۸۹"}, {"join_date", "1403/5/1"}});
    partner("دیگری", 40);
    const QVariantMap row = *partners::get(*ctx, id);
    EXPECT_EQ(row["full_name"].toString(), "علی رضایی");
    EXPECT_EQ(row["mobile"].toString(), "09123456789");
    EXPECT_EQ(row["join_date"].toString(), "1403/05/01");
    EXPECT_EQ(row["is_active"].toInt(), 1);
    EXPECT_EQ(audit_count("partner", "create"), 1);
    EXPECT_EQ(topics, QStringList {"partners"});

    EXPECT_EQ(partners::save(*ctx, {{"full_name", "علی رضایی"}, {"share_percent", 60}}, id), id);
    EXPECT_EQ(refusal([&] { partners::save(*ctx, {{"share_percent", 60.5}}, id); }),
              "جمع درصد سهام شرکای فعال از ۱۰۰ بیشتر می‌شود (سهم باقی‌مانده: 60٪).");
    partners::save(*ctx, {{"share_percent", "59.5"}}, id);
    const QVariantMap edited = *partners::get(*ctx, id);
    EXPECT_DOUBLE_EQ(edited["share_percent"].toDouble(), 59.5);
    EXPECT_EQ(edited["mobile"].toString(), "09123456789");
    EXPECT_EQ(edited["join_date"].toString(), "1403/05/01");
    EXPECT_EQ(audit_count("partner", "update"), 1);  // the unchanged save wrote none

    EXPECT_EQ(refusal([&] { partners::save(*ctx, {{"full_name", "  "}}); }), "وارد کردن «نام شریک» الزامی است.");
    EXPECT_EQ(refusal([&] { partners::save(*ctx, {{"full_name", "x"}, {"join_date", "1403/13/01"}}); }),
              "تاریخ عضویت معتبر نیست. نمونه صحیح: " + app::core::jalali::today());
    EXPECT_EQ(refusal([&] { partners::save(*ctx, {{"full_name", "x"}}, 9999); }),
              "رکورد مورد نظر یافت نشد (ممکن است حذف شده باشد).");
    EXPECT_EQ(refusal([&] { partners::save(*with_permissions({"partners.view"}), {{"full_name", "x"}}); }), DENIED);
}

// The record reads need partners.view; the total and the preview serve the
// reports, which gate themselves (reports.view alone reaches them).
TEST_F(PartnerWritesTest, ReadsNeedTheViewRight)
{
    const qint64 p = partner("الف", 100);
    const qint64 d = distribution(1403, 1, 1403, 1);
    const auto reports = with_permissions({"reports.view"});
    EXPECT_EQ(refusal([&] { partners::list_partners(*reports); }), DENIED);
    EXPECT_EQ(refusal([&] { partners::get(*reports, p); }), DENIED);
    EXPECT_EQ(refusal([&] { partners::list_distributions(*reports); }), DENIED);
    EXPECT_EQ(refusal([&] { partners::distribution_items(*reports, d); }), DENIED);
    EXPECT_DOUBLE_EQ(partners::total_share(*reports), 100.0);
    const QVariantMap pv = partners::preview(*reports, 1403, 5, 1403, 5);
    ASSERT_EQ(pv["items"].toList().size(), 1);
    EXPECT_EQ(pv["items"].toList()[0].toMap()["partner_id"].toLongLong(), p);
    const auto viewer = with_permissions({"partners.view"});
    EXPECT_EQ(partners::list_partners(*viewer).size(), 1);
    EXPECT_EQ(partners::list_distributions(*viewer).size(), 1);
}

// A new range is refused when it shares a month with a stored one.
TEST_F(PartnerWritesTest, RangeOverlaps)
{
    partner("الف", 100);
    for (const char* date : {"1402/10/05", "1402/12/05", "1403/03/05"})
        income(1000, date);
    distribution(1402, 11, 1403, 2);
    struct Case {
        int y1, m1, y2, m2;
        bool refused;
    };
    const QList<Case> cases {
        {1403, 2, 1403, 4, true},    // shares its first month with the stored last
        {1402, 10, 1402, 11, true},  // shares its last month with the stored first
        {1402, 1, 1403, 12, true},   // encloses it
        {1402, 12, 1402, 12, true},  // inside it
        {1403, 3, 1403, 5, false},
        {1402, 10, 1402, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1/%2-%3/%4").arg(c.y1).arg(c.m1).arg(c.y2).arg(c.m2).toStdString());
        const QString refused = refusal([&] { partners::save_distribution(*ctx, c.y1, c.m1, c.y2, c.m2); });
        EXPECT_EQ(refused, c.refused ? "برای بخشی از این دوره قبلا تقسیم سود ثبت شده است." : "");
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM profit_distributions"), 3);
}

// The stored split is the preview's: halves to even with the remainder to the
// first partner, the reserve held to 0..100 and stored as applied.
TEST_F(PartnerWritesTest, SaveDistributionStoresThePreview)
{
    struct Case {
        const char* name;
        QList<std::pair<QString, double>> shares;
        qint64 profit;
        double reserve;
        double stored_reserve;
        qint64 distributable;
        QList<qint64> amounts;  // largest share first, equal shares by name
    };
    const QList<Case> cases {
        {"50/50 on 5", {{"ب", 50}, {"الف", 50}}, 5, 0, 0, 5, {3, 2}},
        {"thirds on 100", {{"ب", 33.3333}, {"ج", 33.3333}, {"الف", 33.3334}}, 100, 0, 0, 100, {34, 33, 33}},
        {"half kept of 1001", {{"الف", 100}}, 1001, 50, 50, 500, {500}},
        {"reserve above 100 kept whole", {{"الف", 100}}, 1000, 150, 100, 0, {0}},
        {"reserve below 0 is none", {{"الف", 100}}, 1000, -5, 0, 1000, {1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM profit_distribution_items");
        exec("DELETE FROM profit_distributions");
        exec("DELETE FROM partners");
        exec("DELETE FROM other_incomes");
        for (const auto& [name, share] : c.shares)
            partner(name, share);
        income(c.profit);
        topics.clear();
        const qint64 did = partners::save_distribution(*ctx, 1403, 5, 1403, 5, c.reserve, "جلسه مرداد");
        const auto row = db.fetchone("SELECT * FROM profit_distributions WHERE id = :i", {{"i", did}});
        ASSERT_TRUE(row);
        EXPECT_EQ(row->value("net_profit").toLongLong(), c.profit);
        EXPECT_DOUBLE_EQ(row->value("reserve_percent").toDouble(), c.stored_reserve);
        EXPECT_EQ(row->value("distributable").toLongLong(), c.distributable);
        EXPECT_EQ(row->value("notes").toString(), "جلسه مرداد");
        EXPECT_EQ(row->value("created_by").toLongLong(), 7);
        EXPECT_EQ(stored_amounts(did), c.amounts);
        EXPECT_EQ(topics, QStringList {"partners"});
    }
    EXPECT_EQ(audit_count("profit_distribution", "create"), cases.size());
}

// Nothing is stored without 100% of shares or without profit.
TEST_F(PartnerWritesTest, SaveDistributionRefusals)
{
    partner("الف", 60);
    partner("ب", 39.9);
    income(1000);
    EXPECT_EQ(refusal([&] { partners::save_distribution(*ctx, 1403, 5, 1403, 5); }), partners::share_warning(99.9));
    exec("UPDATE partners SET share_percent = 40 WHERE full_name = 'ب'");
    EXPECT_EQ(refusal([&] { partners::save_distribution(*ctx, 1403, 6, 1403, 6); }),
              "در این دوره سود قابل تقسیم وجود ندارد.");
    const qint64 staff = insert("employees", {{"full_name", "کارمند"}});
    insert("payroll", {{"employee_id", staff}, {"year", 1403}, {"month", 5}, {"gross", 5000}, {"net", 5000}});
    EXPECT_EQ(refusal([&] { partners::save_distribution(*ctx, 1403, 5, 1403, 5); }),
              "در این دوره سود قابل تقسیم وجود ندارد.");
    EXPECT_EQ(refusal([&] { partners::save_distribution(*with_permissions({"partners.view"}), 1403, 5, 1403, 5); }),
              DENIED);
    EXPECT_EQ(count("SELECT COUNT(*) FROM profit_distributions"), 0);
}

// A refused item insert leaves no distribution, no item, no audit entry and
// no announcement, and reaches the caller as a ServiceError.
TEST_F(PartnerWritesTest, FailedItemRollsTheDistributionBack)
{
    partner("الف", 50);
    const qint64 second = partner("ب", 50);
    income(1000);
    exec(QStringLiteral("CREATE TRIGGER refuse_item BEFORE INSERT ON profit_distribution_items"
                        " WHEN NEW.partner_id = %1 BEGIN SELECT RAISE(ABORT, 'refused'); END")
             .arg(second));
    topics.clear();
    const QString refused = refusal([&] { partners::save_distribution(*ctx, 1403, 5, 1403, 5); });
    EXPECT_FALSE(refused.isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM profit_distributions"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM profit_distribution_items"), 0);
    EXPECT_EQ(audit_count("profit_distribution", "create"), 0);
    EXPECT_TRUE(topics.isEmpty());
}

// A partner named in a distribution is kept and made inactive; any other goes.
TEST_F(PartnerWritesTest, DeleteDeactivatesWhenNamedInItems)
{
    const qint64 named = partner("الف", 60);
    const qint64 free = partner("ب", 40);
    const qint64 did = distribution(1403, 1, 1403, 1);
    insert("profit_distribution_items", {{"distribution_id", did}, {"partner_id", named}, {"share_percent", 60}, {"amount", 6}});
    EXPECT_EQ(partners::delete_(*ctx, named), "deactivated");
    const QVariantMap kept = *partners::get(*ctx, named);
    EXPECT_EQ(kept["is_active"].toInt(), 0);
    EXPECT_DOUBLE_EQ(kept["share_percent"].toDouble(), 60);
    EXPECT_EQ(partners::distribution_items(*ctx, did).size(), 1);
    EXPECT_EQ(partners::delete_(*ctx, free), "deleted");
    EXPECT_FALSE(partners::get(*ctx, free));
    EXPECT_EQ(partners::delete_(*ctx, 9999), "deleted");
    EXPECT_EQ(audit_count("partner", "update"), 1);
    EXPECT_EQ(audit_count("partner", "delete"), 1);
    EXPECT_EQ(refusal([&] { partners::delete_(*with_permissions({"partners.edit"}), named); }), DENIED);
}

// mark_paid sets a date and clears it again; the distribution goes with its items.
TEST_F(PartnerWritesTest, MarkPaidAndDeleteDistribution)
{
    const qint64 p = partner("الف", 100);
    const qint64 did = distribution(1403, 1, 1403, 1);
    const qint64 item = insert("profit_distribution_items",
                               {{"distribution_id", did}, {"partner_id", p}, {"share_percent", 100}, {"amount", 9}});
    const auto paid = [&] { return partners::distribution_items(*ctx, did).value(0).value("paid_date"); };
    partners::mark_paid(*ctx, item, "۱۴۰۳/۶/۲");
    EXPECT_EQ(paid().toString(), "1403/06/02");
    partners::mark_paid(*ctx, item, "");
    EXPECT_TRUE(paid().isNull());
    partners::mark_paid(*ctx, item, "1403/06/02");
    partners::mark_paid(*ctx, item, QVariant());
    EXPECT_TRUE(paid().isNull());
    EXPECT_EQ(refusal([&] { partners::mark_paid(*ctx, item, "1403/99/99"); }),
              "تاریخ پرداخت معتبر نیست. نمونه صحیح: " + app::core::jalali::today());
    EXPECT_EQ(refusal([&] { partners::mark_paid(*ctx, 9999, "1403/06/02"); }),
              "رکورد مورد نظر یافت نشد (ممکن است حذف شده باشد).");
    EXPECT_EQ(audit_count("profit_item", "update"), 4);

    partners::delete_distribution(*ctx, did);
    EXPECT_EQ(count("SELECT COUNT(*) FROM profit_distribution_items"), 0);
    EXPECT_TRUE(partners::list_distributions(*ctx).isEmpty());
    EXPECT_EQ(audit_count("profit_distribution", "delete"), 1);
    EXPECT_NO_THROW(partners::delete_distribution(*ctx, did));
    EXPECT_EQ(refusal([&] { partners::delete_distribution(*with_permissions({"partners.edit"}), did); }), DENIED);
}

}  // namespace

