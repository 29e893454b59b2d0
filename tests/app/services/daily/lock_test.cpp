// The day lock, the totals refresh, closing and reopening a day, and deleting a day's sheet.
#include "fixture.h"

using namespace daily_testing;

namespace {

const QString LOCKED = QStringLiteral(" بسته شده است؛ برای ثبت یا تغییر اطلاعات آن روز، ابتدا صندوق را باز کنید.");

// The lock refuses only a closed day, names it, and ignores null and empty dates.
TEST_F(DailyTest, EnsureOpen)
{
    save(manual(0), {}, DAY);
    save(manual(0), {}, NEXT_DAY);
    daily::set_status(*ctx, NEXT_DAY, true, true);
    EXPECT_NO_THROW(daily::ensure_open(*ctx, {}));
    EXPECT_NO_THROW(daily::ensure_open(*ctx, {QString(), QString(""), DAY, EARLIER_DAY, DAY}));
    EXPECT_EQ(refusal([&] { daily::ensure_open(*ctx, {DAY, NEXT_DAY, NEXT_DAY}); }), QStringLiteral("صندوق روز ") + NEXT_DAY + LOCKED);
}

// The refresh follows the bills in bills mode (opening bills left out), keeps a typed commission
// in manual mode, and on a closed sheet changes only the four figures, without an audit entry.
TEST_F(DailyTest, RefreshTotals)
{
    daily::refresh_totals(*ctx, DAY);
    EXPECT_EQ(count("SELECT COUNT(*) FROM daily_sheets"), 0);

    save({{"commission_source", "bills"}, {"card_total", 100000}});
    bill(300000);
    bill(200000);
    bill(50000, {{"source", "opening"}});
    const qint64 older = ledger_debt(30000);
    db.write([&](Connection& c) {
        c.execute("INSERT INTO debt_payments (debt_id, date, amount, method, in_daily_cash) VALUES (:d, :day, 30000, 'cash', 1)",
                  {{"d", older}, {"day", DAY}});
    });
    daily::set_status(*ctx, DAY, true, true);
    const QVariantMap before = stored_sheet();
    const qint64 audits = company.audit_count();
    daily::refresh_totals(*ctx, DAY);
    const QVariantMap after = stored_sheet();
    EXPECT_EQ(after["commission_total"].toLongLong(), 500000);
    EXPECT_EQ(after["prev_debts_received"].toLongLong(), 30000);
    EXPECT_EQ(after["shortage"].toLongLong(), 430000);
    EXPECT_EQ(after["status"].toString(), QStringLiteral("closed"));
    EXPECT_EQ(after["updated_at"], before["updated_at"]);
    EXPECT_EQ(company.audit_count(), audits);

    save(manual(111), {row(driver, 11)}, NEXT_DAY);
    bill(999, {}, NEXT_DAY);
    daily::refresh_totals(*ctx, NEXT_DAY);
    const QVariantMap typed = stored_sheet(NEXT_DAY);
    EXPECT_EQ(typed["commission_total"].toLongLong(), 111);
    EXPECT_EQ(typed["new_debts_total"].toLongLong(), 11);
    EXPECT_EQ(typed["shortage"].toLongLong(), 100);
}

struct CloseCase {
    const char* name;
    qint64 commission;
    qint64 card;
    bool allow_variance;
    QString message;
};
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }
class DailyCloseTest : public DailyTest, public ::testing::WithParamInterface<CloseCase> {};

// Closing needs a variance of zero (the message groups it, sign kept) unless the variance is allowed.
TEST_P(DailyCloseTest, Variance)
{
    save(manual(GetParam().commission, {{"card_total", GetParam().card}}));
    topics.clear();
    const QString message = refusal([&] { daily::set_status(*ctx, DAY, true, GetParam().allow_variance); });
    EXPECT_EQ(message, GetParam().message);
    const bool closed = message.isEmpty();
    EXPECT_EQ(stored_sheet()["status"].toString(), closed ? QStringLiteral("closed") : QStringLiteral("open"));
    EXPECT_EQ(audit_count("daily_sheet", "close"), closed ? 1 : 0);
    EXPECT_EQ(topics, closed ? QStringList {"daily"} : QStringList {});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DailyCloseTest,
    ::testing::Values(
        CloseCase {"Balanced", 500000, 500000, false, QString()},
        CloseCase {"Short", 660000, 500000, false,
                   QStringLiteral("صندوق تراز نیست (مغایرت: 160,000 ریال). ثبت نهایی فقط با مغایرت صفر امکان‌پذیر است.")},
        CloseCase {"Over", 480000, 500000, false,
                   QStringLiteral("صندوق تراز نیست (مغایرت: -20,000 ریال). ثبت نهایی فقط با مغایرت صفر امکان‌پذیر است.")},
        CloseCase {"VarianceAllowed", 660000, 500000, true, QString()}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

// Closing uses the live figures: a sheet whose stored totals are stale but which balances live closes, totals untouched.
TEST_F(DailyTest, CloseOnLiveFigures)
{
    EXPECT_EQ(refusal([&] { daily::set_status(*ctx, DAY, true); }), QStringLiteral("ابتدا صندوق این روز را ذخیره کنید."));
    save({{"commission_source", "bills"}, {"card_total", 300000}});
    bill(300000);
    ASSERT_EQ(stored_sheet()["commission_total"].toLongLong(), 0);
    daily::set_status(*ctx, DAY, true);
    EXPECT_EQ(stored_sheet()["status"].toString(), QStringLiteral("closed"));
    EXPECT_EQ(stored_sheet()["commission_total"].toLongLong(), 0);
}

// Closing needs daily.edit and daily.view, reopening daily.delete; repeating either is audited again.
TEST_F(DailyTest, CloseAndReopenPermissions)
{
    save(manual(0));
    auto closer = with_permissions({"daily.edit", "daily.view"});
    daily::set_status(*closer, DAY, true);
    daily::set_status(*closer, DAY, true);
    EXPECT_EQ(audit_count("daily_sheet", "close"), 2);
    EXPECT_EQ(refusal([&] { daily::set_status(*closer, DAY, false); }), DENIED);
    auto blind = with_permissions({"daily.edit"});
    EXPECT_EQ(refusal([&] { daily::set_status(*blind, DAY, true); }), DENIED);
    daily::set_status(*ctx, DAY, false);
    daily::set_status(*ctx, DAY, false);
    EXPECT_EQ(audit_count("daily_sheet", "reopen"), 2);
    EXPECT_EQ(stored_sheet()["status"].toString(), QStringLiteral("open"));
}

// Deleting: nothing for a day without a sheet, refused when closed or when a debt has receipts (nothing goes),
// otherwise the sheet's debts then the sheet, with their audit entries; the day's receipts stay.
TEST_F(DailyTest, DeleteSheet)
{
    daily::delete_sheet(*ctx, DAY);
    EXPECT_TRUE(topics.isEmpty());

    const qint64 id = save(manual(0), {row(driver, 1000), row(other_driver, 2000)});
    const qint64 older = ledger_debt(500);
    pay(older, 500);
    daily::set_status(*ctx, DAY, true, true);
    EXPECT_EQ(refusal([&] { daily::delete_sheet(*ctx, DAY); }), QStringLiteral("صندوق بسته‌شده قابل حذف نیست."));
    daily::set_status(*ctx, DAY, false);

    const qint64 paid = sheet_debts(id)[1]["id"].toLongLong();
    pay(paid, 100);
    const QString before = snapshot();
    EXPECT_EQ(refusal([&] { daily::delete_sheet(*ctx, DAY); }),
              QStringLiteral("برای این بدهی دریافتی ثبت شده است؛ ابتدا دریافت‌ها را حذف کنید."));
    EXPECT_EQ(snapshot(), before);

    db.write([&](Connection& c) { c.execute("DELETE FROM debt_payments WHERE debt_id = :d", {{"d", paid}}); });
    auto no_debts = with_permissions({"daily.delete"});
    EXPECT_EQ(refusal([&] { daily::delete_sheet(*no_debts, DAY); }), DENIED);
    topics.clear();
    daily::delete_sheet(*ctx, DAY);
    EXPECT_EQ(count("SELECT COUNT(*) FROM daily_sheets"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM debts WHERE source = 'daily'"), 0);
    EXPECT_EQ(audit_count("debt", "delete"), 2);
    EXPECT_EQ(audit_count("daily_sheet", "delete"), 1);
    EXPECT_EQ(topics, QStringList {"daily"});
    const QVariantMap blank = daily::get_sheet(*ctx, DAY);
    EXPECT_TRUE(blank["id"].isNull());
    EXPECT_EQ(blank["prev_debts_received"].toLongLong(), 500);
}

}  // namespace
