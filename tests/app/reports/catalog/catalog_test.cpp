// The report catalogue: its entries in menu order, permissions every role can
// hold, and each entry's call reaching its own builder with the arguments of
// its kind, its permission check and, where it has filter kinds, its filters.
#include "app/core/security.h"
#include "app/reports/catalog/catalog.h"
#include "app/services/bills/fixture.h"
#include "app/ui/icons/icons.h"

using namespace bills_testing;
namespace catalog = app::reports::catalog;
using catalog::CatalogEntry;
namespace engine = app::reports::engine;
using catalog::ReportArgs;

namespace {

class Catalog : public CompanyTest {};

// The menu: 18 entries in this order, each with its kind, permission, filter
// kinds and whether it writes.
TEST_F(Catalog, EntriesInMenuOrder)
{
    struct Row {
        const char* key;
        const char* params;
        const char* perm;
        QStringList filters;
    };
    const QStringList bill{"cargo", "amount", "has_ar", "branch"};
    const QList<Row> expected{
        {"monthly", "month", "reports.view", {}},
        {"partner_shares", "period", "reports.view", {"branch"}},
        {"tax_169", "period", "reports.view", {}},
        {"financial_statements", "period", "reports.view", {}},
        {"periodic", "period", "reports.view", {}},
        {"daily_book", "month", "daily.view", {}},
        {"daily_sheet", "date", "daily.view", {}},
        {"debtors", "asof", "debts.view", bill + QStringList{"debtor"}},
        {"statement", "driver", "debts.view", {}},
        {"collections", "range", "debts.view", bill},
        {"bills", "range", "bills.view", bill},
        {"sales_invoice", "bill", "bills.view", {}},
        {"expenses", "range", "expenses.view", {}},
        {"payroll", "month", "payroll.view", {}},
        {"customer", "customer", "bills.view", bill},
        {"customers", "range", "bills.view", bill},
        {"routes", "range", "bills.view", bill},
        {"drivers_perf", "range", "bills.view", bill},
    };
    const auto& entries = catalog::CATALOG();
    ASSERT_EQ(entries.size(), expected.size());
    QSet<QString> keys;
    for (int i = 0; i < entries.size(); ++i) {
        const CatalogEntry& e = entries[i];
        SCOPED_TRACE(e.key.toStdString());
        EXPECT_EQ(e.key, expected[i].key);
        EXPECT_EQ(e.params, expected[i].params);
        EXPECT_EQ(e.perm, expected[i].perm);
        EXPECT_EQ(e.filters, expected[i].filters);
        EXPECT_EQ(e.writes, e.key == "sales_invoice");
        EXPECT_FALSE(e.title.isEmpty());
        EXPECT_FALSE(e.desc.isEmpty());
        EXPECT_TRUE(bool(e.fn));
        EXPECT_TRUE(app::ui::icons::names().contains(e.icon)) << e.icon.toStdString();
        keys.insert(e.key);
        EXPECT_EQ(catalog::catalog_entry(e.key), &e);
    }
    EXPECT_EQ(keys.size(), entries.size());
    EXPECT_EQ(catalog::catalog_entry("nothing"), nullptr);
}

// No report needs a permission that no role can hold: each is one the
// permission grid gives, or one that only full access holds, and full access
// holds it.
TEST_F(Catalog, EveryPermissionCanBeGranted)
{
    const auto all = app::core::security::all_permissions();
    const auto& full_access_only = app::core::security::FULL_ACCESS_ONLY();
    const auto full_access = make_context(ADMIN_ROLE);
    for (const CatalogEntry& e : catalog::CATALOG()) {
        EXPECT_TRUE(all.contains(e.perm) || full_access_only.contains(e.perm))
            << e.key.toStdString() << " needs " << e.perm.toStdString();
        EXPECT_TRUE(full_access->can(e.perm)) << e.key.toStdString();
    }
}

// Every entry reaches its own builder, which refuses a user holding every
// permission but the entry's own, also when it is called directly.
TEST_F(Catalog, EachEntryRefusesWithoutItsPermission)
{
    const auto all = app::core::security::all_permissions();
    ReportArgs a;
    a.y = a.y1 = a.y2 = 1403;
    a.m = a.m1 = 1;
    a.m2 = 3;
    a.date = a.date_from = QStringLiteral("1403/01/01");
    a.date_to = QStringLiteral("1403/01/31");
    a.customer = QStringLiteral("مشتری");
    a.driver_id = a.bill_id = 1;
    const QVariantMap filters;
    for (const CatalogEntry& e : catalog::CATALOG()) {
        QSet<QString> others = all;
        others.remove(e.perm);
        auto denied = make_context(QString(), others);
        EXPECT_EQ(refusal([&] { e.fn(*denied, a, e.filters.isEmpty() ? nullptr : &filters); }), DENIED)
            << e.key.toStdString();
    }
}

// The operational entries hand the arguments of their kind to their own
// builder: the built report (or its refusal) shows which builder ran and what
// it was given.
TEST_F(Catalog, ArgumentsReachTheBuilder)
{
    const qint64 driver = add_driver(QStringLiteral("رضا کریمی"));
    add_bill({{"driver_id", driver}, {"date", "1403/05/03"}, {"bill_no", "B-1"}, {"receiver_name", "سیمان تهران"},
              {"receiver_national_code", "10861234567"}, {"freight_amount", 50000000}, {"commission_amount", 5000000}});
    ReportArgs a;
    a.y = 1403;
    a.m = 5;
    a.date = QStringLiteral("1403/05/03");
    a.as_of = QStringLiteral("1403/05/20");
    a.date_from = QStringLiteral("1403/05/01");
    a.date_to = QStringLiteral("1403/05/31");
    a.driver_id = driver;
    a.customer = QStringLiteral("10861234567");
    a.bill_id = 999;
    const QVariantMap none;
    struct Case {
        const char* key;
        QString title;  // of the report built
        QString refusal;  // or the builder's own refusal
    };
    const QList<Case> cases{
        {"daily_book", "دفتر روزانه صندوق", {}},
        {"daily_sheet", {}, "صندوق این روز هنوز ذخیره نشده است."},
        {"debtors", "گزارش بدهکاران", {}},
        {"statement", "صورت‌حساب راننده", {}},
        {"collections", "گزارش وصول مطالبات", {}},
        {"bills", "گزارش بارنامه‌ها و کمیسیون", {}},
        {"sales_invoice", {}, "بارنامه یافت نشد."},
        {"expenses", "گزارش هزینه‌ها", {}},
        {"payroll", "لیست حقوق و دستمزد", {}},
        {"customer", "گزارش بارهای مشتری", {}},
        {"customers", "تحلیل مشتریان", {}},
        {"routes", "تحلیل مسیرها و مقاصد", {}},
        {"drivers_perf", "عملکرد رانندگان", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const CatalogEntry* e = catalog::catalog_entry(c.key);
        ASSERT_TRUE(e);
        const QVariantMap* f = e->filters.isEmpty() ? nullptr : &none;
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(refusal([&] { e->fn(*ctx, a, f); }), c.refusal);
            continue;
        }
        const engine::Report r = e->fn(*ctx, a, f);
        EXPECT_EQ(r.title, c.title);
    }
    // The as-of date and the range reach the builders' subtitles.
    EXPECT_TRUE(catalog::catalog_entry("debtors")->fn(*ctx, a, &none).subtitle.contains("1403/05/20"));
    EXPECT_TRUE(catalog::catalog_entry("bills")->fn(*ctx, a, &none).subtitle.contains("1403/05/31"));
}

// An entry with filter kinds hands its filter map to the builder; a report
// whose map names a branch says so in its subtitle.
TEST_F(Catalog, FiltersReachTheBuilder)
{
    ReportArgs a;
    a.date_from = QStringLiteral("1403/05/01");
    a.date_to = QStringLiteral("1403/05/31");
    const qint64 branch = insert("branches", {{"name", "شعبه کرج"}});
    const QVariantMap filters{{"branch_id", branch}, {"branch_name", "شعبه کرج"}};
    for (const char* key : {"bills", "customers", "routes", "drivers_perf", "collections"}) {
        SCOPED_TRACE(key);
        const CatalogEntry* e = catalog::catalog_entry(key);
        EXPECT_TRUE(e->fn(*ctx, a, &filters).subtitle.contains("شعبه کرج"));
        EXPECT_FALSE(e->fn(*ctx, a, nullptr).subtitle.contains("شعبه کرج"));
    }
}

}  // namespace
