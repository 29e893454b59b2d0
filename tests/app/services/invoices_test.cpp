// Sales invoice numbers: one series per company file, fixed at the first issue.
#include "app/core/clock.h"
#include "app/services/invoices.h"
#include "app/services/bills/fixture.h"

using namespace bills_testing;
namespace invoices = app::services::invoices;

namespace {

// Numbers run 1, 2, ... in issue order whatever the bills' ids or numbers; a repeat returns the stored row.
TEST_F(CompanyTest, InvoiceSeries)
{
    const qint64 late = add_bill({{"bill_no", "5000"}});
    const qint64 early = add_bill({});
    const QVariantMap first = invoices::issue(*ctx, early);
    EXPECT_EQ(first.keys(), (QStringList {"bill_id", "date", "id", "invoice_no", "printed"}));
    EXPECT_EQ(first["invoice_no"].toLongLong(), 1);
    EXPECT_EQ(invoices::issue(*ctx, late)["invoice_no"].toLongLong(), 2);
    const QVariantMap again = invoices::issue(*ctx, early);
    EXPECT_EQ(again.size(), 7);
    EXPECT_EQ(again["invoice_no"].toLongLong(), 1);
    EXPECT_EQ(again["date"], first["date"]);
    EXPECT_EQ(audit_count(QStringLiteral("invoice"), QStringLiteral("create")), 2);
    EXPECT_TRUE(topics.isEmpty());
}

// A missing bill consumes no number; get_by_bill still finds the invoice of a deleted bill.
TEST_F(CompanyTest, InvoiceOfMissingBill)
{
    const qint64 bill = add_bill({});
    EXPECT_EQ(refusal([&] { invoices::issue(*ctx, 999); }), QStringLiteral("بارنامه یافت نشد."));
    EXPECT_EQ(invoices::issue(*ctx, bill)["invoice_no"].toLongLong(), 1);
    exec(QStringLiteral("DELETE FROM bills"));
    EXPECT_EQ(refusal([&] { invoices::issue(*ctx, bill); }), QStringLiteral("بارنامه یافت نشد."));
    EXPECT_EQ(invoices::get_by_bill(*ctx, bill)->value("invoice_no").toLongLong(), 1);
    EXPECT_FALSE(invoices::get_by_bill(*ctx, 12345));
}

// Whoever may view bills may issue their invoices: the first issue writes a
// row, audited under the user, with bills.view alone; without it nothing is
// written.
TEST_F(CompanyTest, InvoicePermissions)
{
    const qint64 bill = add_bill({});
    auto nobody = with_permissions({});
    EXPECT_EQ(refusal([&] { invoices::issue(*nobody, bill); }), DENIED);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM invoices")), 0);
    auto viewer = with_permissions({QStringLiteral("bills.view")});
    EXPECT_EQ(invoices::issue(*viewer, bill)["invoice_no"].toLongLong(), 1);
    EXPECT_EQ(invoices::get_by_bill(*ctx, bill)->value("created_by").toLongLong(), 7);
    EXPECT_EQ(audit_count(QStringLiteral("invoice"), QStringLiteral("create")), 1);
    EXPECT_EQ(invoices::issue(*viewer, bill)["invoice_no"].toLongLong(), 1);
    EXPECT_EQ(refusal([&] { invoices::issue(*nobody, bill); }), DENIED);
}

// The first issue is still a write: an account deactivated since its login
// gets no number, while it still reads one already issued.
TEST_F(CompanyTest, InvoiceFirstIssueNeedsAnActiveAccount)
{
    const qint64 bill = add_bill({});
    const qint64 sara = company.add_user(QStringLiteral("sara"), QStringLiteral("viewer"));
    Context viewer(db, testing_support::TestCompany::session(QStringLiteral("viewer"), sara, QStringLiteral("sara")));
    exec(QStringLiteral("UPDATE users SET is_active = 0 WHERE id = :id"), {{"id", sara}});
    EXPECT_EQ(refusal([&] { invoices::issue(viewer, bill); }), app::services::base::ACCOUNT_INACTIVE_TEXT);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM invoices")), 0);
    invoices::issue(*ctx, bill);
    EXPECT_EQ(invoices::issue(viewer, bill)["invoice_no"].toLongLong(), 1);
}

// The figures given to the first issue are stored with it and never replaced:
// a repeat with other figures answers the first ones.
TEST_F(CompanyTest, InvoiceKeepsItsFirstPrintedFigures)
{
    const qint64 bill = add_bill({});
    const QVariantMap first = invoices::issue(*ctx, bill, {{"total", 1090}, {"line", "کرایه"}});
    EXPECT_EQ(first["printed"].toMap()["total"].toLongLong(), 1090);
    const QVariantMap again = invoices::issue(*ctx, bill, {{"total", 5000}});
    EXPECT_EQ(again["printed"].toMap()["total"].toLongLong(), 1090);
    EXPECT_EQ(again["printed"].toMap()["line"].toString(), "کرایه");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM invoices")), 1);
}

}  // namespace
