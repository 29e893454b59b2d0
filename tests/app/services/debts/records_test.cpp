// Debt records: the status rule, saving with its ordered refusals, the daily
// sheet's locks, deletion and reading one debt.
#include "fixture.h"

#include "app/core/jalali.h"

#include <random>

using namespace debts_testing;

namespace {

const QString TODAY_HINT = QStringLiteral(" معتبر نیست. نمونه صحیح: ");

class RecordsTest : public LedgerTest {};

// Status rule as a property: whatever receipts are added and removed, credit,
// status and settled date always follow from the receipts left.
TEST_F(RecordsTest, StatusAlwaysFollowsTheReceipts)
{
    std::mt19937 random(20240811);
    const QList<qint64> ids {new_debt(1000), new_debt(2500, QStringLiteral("1403/05/01")), new_debt(1)};
    for (int step = 0; step < 120; ++step) {
        const qint64 debt = ids[int(random() % ids.size())];
        const QVariantMap row = debt_row(debt);
        const qint64 remaining = row["debit"].toLongLong() - row["credit"].toLongLong();
        const QList<QVariantMap> receipts = debts::payments(*ctx, debt);
        if (remaining > 0 && (receipts.isEmpty() || random() % 3 != 0)) {
            const QString date = app::core::jalali::add_days(row["date"].toString(), qint64(random() % 20));
            pay(debt, 1 + qint64(random() % remaining), date);
        } else if (!receipts.isEmpty()) {
            debts::delete_payment(*ctx, receipts[int(random() % receipts.size())]["id"].toLongLong());
        }
        for (const qint64 id : ids) {
            const QVariantMap d = debt_row(id);
            const QVariantMap sums = *db.fetchone(
                QStringLiteral("SELECT COALESCE(SUM(amount), 0) AS paid, MAX(date) AS last FROM debt_payments"
                               " WHERE debt_id = :id"),
                {{"id", id}});
            const qint64 paid = sums["paid"].toLongLong();
            const QString expected = paid == 0 ? "open" : paid >= d["debit"].toLongLong() ? "settled" : "partial";
            ASSERT_EQ(d["credit"].toLongLong(), paid) << "step " << step;
            ASSERT_EQ(d["status"].toString(), expected) << "step " << step;
            ASSERT_EQ(d["settled_date"], expected == "settled" ? sums["last"] : QVariant()) << "step " << step;
        }
    }
}

// A new debt is open with no credit; credit, status and settled date in the input change nothing.
TEST_F(RecordsTest, NewDebtIsOpenWhateverTheInputClaims)
{
    const qint64 id = new_debt(5000, DAY, {{"credit", 5000}, {"status", "settled"}, {"settled_date", DAY}});
    const QVariantMap d = debt_row(id);
    EXPECT_EQ(d["status"].toString(), QStringLiteral("open"));
    EXPECT_EQ(d["credit"].toLongLong(), 0);
    EXPECT_TRUE(d["settled_date"].isNull());
    EXPECT_EQ(d["created_by"].toLongLong(), 7);
    EXPECT_EQ(audit_count("debt", "create"), 1);
    EXPECT_EQ(topics, QStringList {"debts"});
}

// The settled date is the latest receipt date, also when that receipt was recorded first.
TEST_F(RecordsTest, SettledDateIsTheLatestReceiptDate)
{
    const qint64 id = new_debt(3000);
    pay(id, 1000, QStringLiteral("1403/05/20"));
    pay(id, 2000, QStringLiteral("1403/05/12"));
    EXPECT_EQ(debt_row(id)["settled_date"].toString(), QStringLiteral("1403/05/20"));
}

// Lowering the debit to the receipts settles; below them is refused with the formatted total.
TEST_F(RecordsTest, DebitFollowsTheReceipts)
{
    const qint64 id = new_debt(5000000);
    pay(id, 2000000);
    EXPECT_EQ(debt_row(id)["status"].toString(), QStringLiteral("partial"));
    const QVariantMap base {{"date", DAY}, {"driver_id", driver}};
    QVariantMap lower = base;
    lower["debit"] = 2000000;
    debts::save(*ctx, lower, id);
    EXPECT_EQ(debt_row(id)["status"].toString(), QStringLiteral("settled"));
    EXPECT_EQ(debt_row(id)["settled_date"].toString(), DAY);
    lower["debit"] = 1999999;
    EXPECT_EQ(refusal([&] { debts::save(*ctx, lower, id); }),
              QStringLiteral("مبلغ بدهی نمی‌تواند کمتر از مبلغ دریافت‌شده (2,000,000) باشد."));
    lower["debit"] = 2000001;
    debts::save(*ctx, lower, id);
    EXPECT_EQ(debt_row(id)["status"].toString(), QStringLiteral("partial"));
    EXPECT_TRUE(debt_row(id)["settled_date"].isNull());
}

struct SaveCase {
    const char* name;
    QVariantMap data;
    bool allowed;
    QString message;  // "TODAY:<label>" stands for the label + the date hint + today
};

class DebtSaveRefusalTest : public RecordsTest, public ::testing::WithParamInterface<SaveCase> {};

// Refusals of save come in a fixed order: each case breaks its rule and every later one.
TEST_P(DebtSaveRefusalTest, FirstBrokenRuleWins)
{
    const SaveCase& c = GetParam();
    QVariantMap data = c.data;
    if (data.value("driver_id") == QStringLiteral("DRIVER"))
        data["driver_id"] = driver;
    auto user = c.allowed ? std::move(ctx) : with_permissions({QStringLiteral("debts.view")});
    QString expected = c.message;
    if (expected.startsWith(QStringLiteral("TODAY:")))
        expected = expected.mid(6) + TODAY_HINT + app::core::jalali::today();
    EXPECT_EQ(refusal([&] { debts::save(*user, data); }), expected);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM debts")), 0);
    EXPECT_EQ(audit_count("debt", "create"), 0);
}

const QVariant NONE;

INSTANTIATE_TEST_SUITE_P(
    Ordered, DebtSaveRefusalTest,
    ::testing::Values(
        SaveCase {"permission_before_date", {{"date", "x"}}, false, DENIED},
        SaveCase {"date_before_driver", {{"date", "1403/13/01"}, {"debit", -5}}, true, "TODAY:تاریخ"},
        SaveCase {"missing_date", {{"driver_id", "DRIVER"}, {"debit", 5}}, true, "TODAY:تاریخ"},
        SaveCase {"driver_before_debit", {{"date", "1403/05/10"}, {"driver_id", 0}, {"debit", -5}}, true,
                  "انتخاب راننده الزامی است."},
        SaveCase {"empty_driver", {{"date", "1403/05/10"}, {"driver_id", ""}, {"debit", 5}}, true,
                  "انتخاب راننده الزامی است."},
        SaveCase {"negative_before_due", {{"date", "1403/05/10"}, {"driver_id", "DRIVER"}, {"debit", -5}, {"due_date", "bad"}},
                  true, "«مبلغ بدهی» نمی‌تواند منفی باشد."},
        SaveCase {"zero_before_due", {{"date", "1403/05/10"}, {"driver_id", "DRIVER"}, {"debit", 0}, {"due_date", "bad"}},
                  true, "مبلغ بدهی باید بیشتر از صفر باشد."},
        SaveCase {"empty_debit", {{"date", "1403/05/10"}, {"driver_id", "DRIVER"}, {"debit", ""}}, true,
                  "مبلغ بدهی باید بیشتر از صفر باشد."},
        SaveCase {"text_debit", {{"date", "1403/05/10"}, {"driver_id", "DRIVER"}, {"debit", "abc"}}, true,
                  "«مبلغ بدهی» باید یک مبلغ معتبر باشد."},
        SaveCase {"invalid_due", {{"date", "1403/05/10"}, {"driver_id", "DRIVER"}, {"debit", 5}, {"due_date", "1403/02/32"}},
                  true, "TODAY:تاریخ سررسید تسویه"},
        SaveCase {"due_before_date", {{"date", "1403/05/10"}, {"driver_id", "DRIVER"}, {"debit", 5}, {"due_date", "1403/05/09"}},
                  true, "تاریخ سررسید نمی‌تواند قبل از تاریخ بدهی باشد."}),
    [](const auto& info) { return std::string(info.param.name); });

// A due date on the debt's own day is accepted and stored normalised.
TEST_F(RecordsTest, DueDateOnTheDebtDayIsAccepted)
{
    const qint64 id = new_debt(10, DAY, {{"due_date", "۱۴۰۳-۵-۱۰"}});
    EXPECT_EQ(debt_row(id)["due_date"].toString(), DAY);
}

// Editing a debt that does not exist is refused by name.
TEST_F(RecordsTest, EditOfMissingDebtIsRefused)
{
    EXPECT_EQ(refusal([&] { debts::save(*ctx, {{"date", DAY}, {"driver_id", driver}, {"debit", 5}}, 999); }),
              QStringLiteral("رکورد یافت نشد."));
}

// An edit without a due date clears it; without a branch it keeps the stored one.
TEST_F(RecordsTest, EditClearsDueDateAndKeepsBranch)
{
    const qint64 branch = insert("branches", {{"name", "شعبه دوم"}, {"code", "B2"}});
    const qint64 id = new_debt(10, DAY, {{"due_date", "1403/05/20"}, {"branch_id", branch}});
    debts::save(*ctx, {{"date", DAY}, {"driver_id", driver}, {"debit", 20}, {"description", "ویرایش"}}, id);
    const QVariantMap d = debt_row(id);
    EXPECT_TRUE(d["due_date"].isNull());
    EXPECT_EQ(d["branch_id"].toLongLong(), branch);
    EXPECT_EQ(d["debit"].toLongLong(), 20);
}

// A new debt takes its bill's branch, else the main branch (created when missing).
TEST_F(RecordsTest, NewDebtBranchComesFromBillOrMain)
{
    const qint64 branch = insert("branches", {{"name", "شعبه دوم"}, {"code", "B2"}});
    const qint64 with_branch = add_bill({{"branch_id", branch}});
    const qint64 without_branch = add_bill({});
    exec(QStringLiteral("UPDATE bills SET branch_id = NULL WHERE id = :id"), {{"id", without_branch}});
    exec(QStringLiteral("DELETE FROM branches WHERE is_main = 1"));
    EXPECT_EQ(debt_row(new_debt(10, DAY, {{"bill_id", with_branch}}))["branch_id"].toLongLong(), branch);
    const qint64 main_of_bill = debt_row(new_debt(10, DAY, {{"bill_id", without_branch}}))["branch_id"].toLongLong();
    const qint64 main_id = scalar(QStringLiteral("SELECT id FROM branches WHERE is_main = 1")).toLongLong();
    EXPECT_EQ(main_of_bill, main_id);
    EXPECT_EQ(debt_row(new_debt(10, DAY, {{"bill_id", 424242}}))["branch_id"].toLongLong(), main_id);
    EXPECT_EQ(debt_row(new_debt(10))["branch_id"].toLongLong(), main_id);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM branches WHERE is_main = 1")), 1);
}

// A sheet's debt edited outside its sheet stays on its sheet, day, bill and category.
TEST_F(RecordsTest, SheetDebtKeepsItsSheetFields)
{
    const qint64 sheet = add_sheet(DAY);
    const qint64 bill = add_bill({});
    const qint64 id = new_debt(100, DAY,
                               {{"daily_sheet_id", sheet}, {"source", "daily"}, {"bill_id", bill}, {"category", "commission"}});
    refreshed.clear();
    topics.clear();
    debts::save(*ctx,
                {{"date", "1403/05/11"}, {"driver_id", driver}, {"debit", 150}, {"bill_id", QVariant()},
                 {"category", "manual"}, {"source", "manual"}, {"daily_sheet_id", QVariant()}},
                id);
    const QVariantMap d = debt_row(id);
    EXPECT_EQ(d["date"].toString(), DAY);
    EXPECT_EQ(d["daily_sheet_id"].toLongLong(), sheet);
    EXPECT_EQ(d["bill_id"].toLongLong(), bill);
    EXPECT_EQ(d["category"].toString(), QStringLiteral("commission"));
    EXPECT_EQ(d["source"].toString(), QStringLiteral("daily"));
    EXPECT_EQ(d["debit"].toLongLong(), 150);
    EXPECT_EQ(refreshed, QStringList {DAY});
    EXPECT_EQ(topics, (QStringList {"daily", "debts"}));
}

// On a closed sheet the debit is locked but other fields may change; the sheet's own
// service (joined transaction) is not held by the lock.
TEST_F(RecordsTest, ClosedSheetLocksTheDebit)
{
    const qint64 sheet = add_sheet(DAY);
    const qint64 id = new_debt(100, DAY, {{"daily_sheet_id", sheet}, {"source", "daily"}});
    exec(QStringLiteral("UPDATE daily_sheets SET status = 'closed'"));
    const QVariantMap edit {{"date", DAY}, {"driver_id", driver}, {"debit", 120}};
    EXPECT_EQ(refusal([&] { debts::save(*ctx, edit, id); }),
              QStringLiteral("صندوق روز 1403/05/10 ثبت نهایی شده و مبلغ این بدهی جزو تراز آن روز است. برای دریافت بخشی "
                             "از بدهی از «دریافت جزئی» استفاده کنید، یا ابتدا صندوق آن روز را باز کنید."));
    QVariantMap note = edit;
    note["debit"] = 100;
    note["description"] = "یادداشت";
    debts::save(*ctx, note, id);
    EXPECT_EQ(debt_row(id)["description"].toString(), QStringLiteral("یادداشت"));
    db.write([&](Connection& c) { debts::save(*ctx, edit, id, &c); });
    EXPECT_EQ(debt_row(id)["debit"].toLongLong(), 120);
}

// Once committed, a failing refresh of the day's sheet is logged, not raised:
// the user sees success, and no retry books the debt or the receipt twice.
TEST_F(RecordsTest, RefreshFailureAfterCommitReportsSuccess)
{
    const qint64 sheet = add_sheet(DAY);
    debts::connect_daily_refresh([this](Context&, const QString& date) {
        refreshed << date;
        throw std::runtime_error("sheet refresh failed");
    });
    qint64 id = 0;
    EXPECT_NO_THROW(id = new_debt(100, DAY, {{"daily_sheet_id", sheet}, {"source", "daily"}}));
    EXPECT_GT(id, 0);
    EXPECT_NO_THROW(pay(id, 40));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM debts")), 1);
    EXPECT_EQ(receipts_of(id), 1);
    EXPECT_EQ(debt_row(id)["credit"].toLongLong(), 40);
    EXPECT_EQ(refreshed, (QStringList {DAY, DAY}));
}

// A sheet id given by the caller does not attach a debt to a closed day, new
// or edited; the sheet's own service on its connection still may.
TEST_F(RecordsTest, GivenSheetOfClosedDayIsRefused)
{
    const qint64 sheet = add_sheet(DAY, QStringLiteral("closed"));
    const QVariantMap data {{"date", DAY}, {"driver_id", driver}, {"debit", 100}, {"daily_sheet_id", sheet}};
    EXPECT_EQ(refusal([&] { debts::save(*ctx, data); }), QStringLiteral("صندوق روز ") + DAY + CLOSED_DAY_MESSAGE);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM debts")), 0);

    const qint64 loose = new_debt(100);
    EXPECT_EQ(refusal([&] { debts::save(*ctx, data, loose); }), QStringLiteral("صندوق روز ") + DAY + CLOSED_DAY_MESSAGE);
    EXPECT_TRUE(debt_row(loose)["daily_sheet_id"].isNull());

    db.write([&](Connection& c) { debts::save(*ctx, data, 0, &c); });
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM debts WHERE daily_sheet_id IS NOT NULL")), 1);
}

// A save inside the caller's transaction commits with it, refreshes nothing and waits to announce.
TEST_F(RecordsTest, JoinedSaveRollsBackWithTheCaller)
{
    topics.clear();
    EXPECT_THROW(db.write([&](Connection& c) {
        debts::save(*ctx, {{"date", DAY}, {"driver_id", driver}, {"debit", 10}}, 0, &c);
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM debts")).toLongLong(), 1);
        throw std::runtime_error("caller failed");
    }),
                 std::runtime_error);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM debts")), 0);
    EXPECT_EQ(audit_count("debt", "create"), 0);
    EXPECT_TRUE(topics.isEmpty());
    EXPECT_TRUE(refreshed.isEmpty());
}

// Deleting a missing debt is quiet but still announces the ledger.
TEST_F(RecordsTest, DeletingMissingDebtAnnounces)
{
    topics.clear();
    debts::delete_(*ctx, 4242);
    EXPECT_EQ(topics, QStringList {"debts"});
    EXPECT_EQ(audit_count("debt", "delete"), 0);
}

// A debt with any receipt, an offset one included, cannot be deleted.
TEST_F(RecordsTest, DebtWithReceiptsIsNotDeleted)
{
    const qint64 id = new_debt(100);
    offset_receipt(id, 100);
    EXPECT_EQ(refusal([&] { debts::delete_(*ctx, id); }),
              QStringLiteral("برای این بدهی دریافتی ثبت شده است؛ ابتدا دریافت‌ها را حذف کنید."));
    EXPECT_EQ(refusal([&] { debts::delete_(*ctx, id, nullptr, true); }),
              QStringLiteral("برای این بدهی دریافتی ثبت شده است؛ ابتدا دریافت‌ها را حذف کنید."));
    EXPECT_EQ(debt_row(id)["id"].toLongLong(), id);
}

// A closed sheet's debt is deleted only with force_daily, which refreshes no sheet;
// an open sheet's debt refreshes its sheet after the delete.
TEST_F(RecordsTest, SheetLocksDeletion)
{
    const qint64 open_sheet = add_sheet(QStringLiteral("1403/05/11"));
    const qint64 closed_sheet = add_sheet(DAY);
    const qint64 closed_debt = new_debt(100, DAY, {{"daily_sheet_id", closed_sheet}});
    exec(QStringLiteral("UPDATE daily_sheets SET status = 'closed' WHERE id = :s"), {{"s", closed_sheet}});
    const qint64 open_debt = new_debt(100, QStringLiteral("1403/05/11"), {{"daily_sheet_id", open_sheet}});
    refreshed.clear();
    EXPECT_EQ(refusal([&] { debts::delete_(*ctx, closed_debt); }),
              QStringLiteral("صندوق روز 1403/05/10 ثبت نهایی شده است؛ برای حذف این بدهی ابتدا صندوق آن روز را باز کنید."));
    debts::delete_(*ctx, closed_debt, nullptr, true);
    EXPECT_TRUE(debt_row(closed_debt).isEmpty());
    EXPECT_TRUE(refreshed.isEmpty());
    topics.clear();
    debts::delete_(*ctx, open_debt);
    EXPECT_EQ(refreshed, QStringList {"1403/05/11"});
    EXPECT_EQ(topics, (QStringList {"daily", "debts"}));
    EXPECT_EQ(audit_count("debt", "delete"), 2);
}

// Deleting needs debts.delete; saving needs debts.edit.
TEST_F(RecordsTest, DeleteNeedsItsPermission)
{
    const qint64 id = new_debt(100);
    auto editor = with_permissions({"debts.view", "debts.edit"});
    EXPECT_EQ(refusal([&] { debts::delete_(*editor, id); }), DENIED);
    EXPECT_FALSE(debt_row(id).isEmpty());
}

// get adds the driver, the plate text and the remaining; a debt without its driver row is null.
TEST_F(RecordsTest, GetJoinsTheDriver)
{
    const qint64 id = new_debt(1000);
    pay(id, 300);
    const auto d = debts::get(*ctx, id);
    ASSERT_TRUE(d);
    EXPECT_EQ((*d)["driver_name"].toString(), QStringLiteral("رضا کریمی"));
    EXPECT_EQ((*d)["plate"].toString(), QStringLiteral("ایران 45 - 513 ع 12"));
    EXPECT_EQ((*d)["remaining"].toLongLong(), 700);
    EXPECT_FALSE(debts::get(*ctx, 999));
    exec_unchecked(QStringLiteral("DELETE FROM drivers WHERE id = %1").arg(driver));
    EXPECT_FALSE(debts::get(*ctx, id));
}

}  // namespace
