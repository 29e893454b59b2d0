// What the daily cash page asks of the services: a new debt received at once
// in one transaction, the closed-day test of a receipt inside its write, the
// PDF folder setting, the preparers' names and the PDF file name.
#include "fixture.h"

#include <QRandomGenerator>

using namespace daily_testing;

namespace {

const QString PAGE_LOCKED = QStringLiteral(" بسته شده است؛ برای ثبت یا تغییر اطلاعات آن روز، ابتدا صندوق را باز کنید.");

QVariantMap opening_debt(qint64 driver, const QString& day, qint64 debit)
{
    return {{"date", day}, {"driver_id", driver}, {"debit", debit}, {"category", "opening"}, {"source", "opening"},
            {"description", "بدهی قبلی (ثبت دستی)"}};
}

// A new debt dated after its receipt is refused whole: no debt is left behind,
// so pressing the button again cannot store a second one.
TEST_F(DailyTest, DebtWithReceiptRefusedLeavesNoDebt)
{
    const QString before = snapshot();
    for (int press = 0; press < 2; ++press)
        EXPECT_EQ(refusal([&] { debts::add_debt_with_receipt(*ctx, opening_debt(driver, NEXT_DAY, 500), DAY, 500); }),
                  QStringLiteral("تاریخ دریافت نمی‌تواند قبل از تاریخ بدهی باشد."));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(count("SELECT COUNT(*) FROM debts"), 0);

    const qint64 receipt = debts::add_debt_with_receipt(*ctx, opening_debt(driver, EARLIER_DAY, 800), DAY, 300,
                                                        QStringLiteral("card"), QStringLiteral("دستی"));
    const QVariantMap paid = *db.fetchone("SELECT * FROM debt_payments WHERE id = :id", {{"id", receipt}});
    EXPECT_EQ(paid["amount"].toLongLong(), 300);
    EXPECT_EQ(paid["in_daily_cash"].toLongLong(), 1);
    EXPECT_EQ(paid["method"].toString(), QStringLiteral("card"));
    const QVariantMap debt = *db.fetchone("SELECT * FROM debts WHERE id = :id", {{"id", paid["debt_id"]}});
    EXPECT_EQ(debt["credit"].toLongLong(), 300);
    EXPECT_EQ(debt["status"].toString(), QStringLiteral("partial"));
    EXPECT_TRUE(debt["daily_sheet_id"].isNull());
    EXPECT_TRUE(topics.contains(QStringLiteral("debts")));
    // The receipt's day counts it among the receipts of older debts, not among its new debts.
    save(manual(0));
    EXPECT_EQ(stored_sheet()["prev_debts_received"].toLongLong(), 300);
    EXPECT_EQ(stored_sheet()["new_debts_total"].toLongLong(), 0);
}

// A day closed meanwhile refuses every receipt in its cash and writes nothing:
// alone, inside a caller's transaction, and with a new debt.
TEST_F(DailyTest, ClosedDayRefusesReceiptsInsideTheWrite)
{
    const qint64 debt = ledger_debt(1000);
    save(manual(0));
    daily::set_status(*ctx, DAY, true, true);
    const QString before = snapshot();
    const QString closed = QStringLiteral("صندوق روز ") + DAY + PAGE_LOCKED;
    EXPECT_EQ(refusal([&] { pay(debt, 100); }), closed);
    EXPECT_EQ(refusal([&] {
                  db.write([&](Connection& c) {
                      debts::add_payment(*ctx, debt, DAY, 100, QStringLiteral("cash"), true, {}, &c);
                  });
              }),
              closed);
    EXPECT_EQ(refusal([&] { debts::add_debt_with_receipt(*ctx, opening_debt(driver, EARLIER_DAY, 500), DAY, 500); }),
              closed);
    EXPECT_EQ(snapshot(), before);
    // Outside the day's cash the receipt is no part of the closed sheet.
    EXPECT_NO_THROW(pay(debt, 100, DAY, false));
}

// Only `daily.edit` or `settings.edit` change the folder; a refusal writes no
// setting and no audit row; a relative folder is refused; a change is audited
// old → new, an unchanged folder not at all.
TEST_F(DailyTest, PdfFolderSetting)
{
    const qint64 audits = company.audit_count();
    auto viewer = with_permissions({"daily.view"});
    EXPECT_EQ(refusal([&] { daily::set_pdf_dir(*viewer, QStringLiteral("/tmp/x")); }), DENIED);
    EXPECT_EQ(company.audit_count(), audits);
    EXPECT_TRUE(daily::pdf_dir(*ctx).isEmpty());
    EXPECT_EQ(refusal([&] { daily::set_pdf_dir(*ctx, QStringLiteral("pdf/days")); }),
              QStringLiteral("مسیر کامل پوشه را بنویسید یا آن را با «انتخاب پوشه» برگزینید."));
    EXPECT_EQ(company.audit_count(), audits);

    auto settings = with_permissions({"settings.edit"});
    daily::set_pdf_dir(*settings, QStringLiteral("  /srv/cash//days/  "));
    EXPECT_EQ(daily::pdf_dir(*ctx), QStringLiteral("/srv/cash/days"));
    auto editor = with_permissions({"daily.edit"});
    daily::set_pdf_dir(*editor, QStringLiteral("/srv/cash/days"));
    EXPECT_EQ(company.audit_count(), audits + 1);
    daily::set_pdf_dir(*editor, QString());
    EXPECT_TRUE(daily::pdf_dir(*ctx).isEmpty());
    const QList<QVariantMap> rows = company.audit_rows();
    ASSERT_EQ(company.audit_count(), audits + 2);
    const QString last = rows.last().value("details").toString();
    EXPECT_TRUE(last.contains("/srv/cash/days")) << last.toStdString();
}

// Newest use first, each name once, blanks and nulls left out.
TEST_F(DailyTest, RecentPreparers)
{
    save(manual(0, {{"preparer", "مریم"}}), {}, EARLIER_DAY);
    save(manual(0, {{"preparer", "حسن"}}), {}, DAY);
    save(manual(0, {{"preparer", "مریم"}}), {}, NEXT_DAY);
    save(manual(0, {{"preparer", ""}}), {}, QStringLiteral("1403/05/12"));
    EXPECT_EQ(daily::recent_preparers(*ctx), (QStringList {"مریم", "حسن"}));
    EXPECT_EQ(refusal([&] { daily::recent_preparers(*with_permissions({})); }), DENIED);
}

// Only a plain date becomes a file name; nothing else can reach the path.
TEST(DailyPdfName, OnlyPlainDates)
{
    struct Case {
        QString date;
        QString name;
    };
    const QList<Case> cases {
        {"1405/07/12", "صندوق 1405-07-12.pdf"},
        {"1405/7/12", ""},
        {"1405/07/12\n", ""},
        {"../../etc/07/12", ""},
        {"1405/07/12/../x", ""},
        {"۱۴۰۵/۰۷/۱۲", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(daily::pdf_file_name(c.date), c.name) << c.date.toStdString();
}

// After receipts added and deleted at random, the day's stored receipts total
// is the sum of the receipts listed for the day.
TEST_F(DailyTest, ReceiptsTotalFollowsAddsAndDeletes)
{
    save(manual(0));
    QList<qint64> debts_made;
    for (int i = 0; i < 4; ++i)
        debts_made << ledger_debt(100000);
    QList<qint64> receipts;
    auto* random = QRandomGenerator::global();
    for (int step = 0; step < 40; ++step) {
        if (!receipts.isEmpty() && random->bounded(3) == 0) {
            debts::delete_payment(*ctx, receipts.takeAt(random->bounded(int(receipts.size()))));
        } else {
            const qint64 debt = debts_made[random->bounded(int(debts_made.size()))];
            const qint64 left = debts::get(*ctx, debt)->value("remaining").toLongLong();
            if (left > 0)
                receipts << pay(debt, 1 + random->bounded(int(std::min<qint64>(left, 5000))));
        }
        qint64 listed = 0;
        for (const QVariant& r : daily::get_sheet(*ctx, DAY)["receipts"].toList())
            listed += r.toMap()["amount"].toLongLong();
        ASSERT_EQ(stored_sheet()["prev_debts_received"].toLongLong(), listed) << "step " << step;
    }
}

}  // namespace
