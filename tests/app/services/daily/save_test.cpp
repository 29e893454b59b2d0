// Saving a day's sheet: the stored figures, the sheet's debts matched to the rows, refusals that leave
// nothing behind, the bill's debt never doubled, due dates and categories, permissions and topics.
#include "fixture.h"

#include "app/services/after_receipt/after_receipt.h"

using namespace daily_testing;

namespace {

// The worked example in manual mode: stored totals and shortage, one debt of the sheet.
TEST_F(DailyTest, WorkedExampleManualMode)
{
    const qint64 older = ledger_debt(30000);
    pay(older, 30000);
    topics.clear();
    const qint64 id = save(manual(1000000, {{"card_total", 600000}, {"card_swap_prev", 100000}, {"cash_total", 200000},
                                            {"card_to_card", 50000}}),
                           {row(driver, 100000)});
    const QVariantMap s = stored_sheet();
    EXPECT_EQ(s["id"].toLongLong(), id);
    EXPECT_EQ(s["new_debts_total"].toLongLong(), 100000);
    EXPECT_EQ(s["prev_debts_received"].toLongLong(), 30000);
    EXPECT_EQ(s["shortage"].toLongLong(), 180000);
    EXPECT_EQ(s["status"].toString(), QStringLiteral("open"));
    EXPECT_EQ(s["created_by"].toLongLong(), 7);
    const QList<QVariantMap> own = sheet_debts(id);
    ASSERT_EQ(own.size(), 1);
    EXPECT_EQ(own[0]["debit"].toLongLong(), 100000);
    EXPECT_EQ(own[0]["source"].toString(), QStringLiteral("daily"));
    EXPECT_EQ(own[0]["category"].toString(), QStringLiteral("shortage"));
    EXPECT_EQ(topics, (QStringList {"daily", "debts"}));
}

// Bills mode ignores a typed commission and takes the day's bills, opening bills left out.
TEST_F(DailyTest, BillsModeTakesTheBills)
{
    bill(300000);
    bill(200000);
    bill(50000, {{"source", "opening"}});
    save({{"commission_source", "bills"}, {"commission_total", 5}});
    EXPECT_EQ(stored_sheet()["commission_total"].toLongLong(), 500000);
    EXPECT_EQ(stored_sheet()["commission_source"].toString(), QStringLiteral("bills"));
}

// Saving again with the same rows changes nothing in the ledger; the sheet row and its creator stay.
TEST_F(DailyTest, ResaveIsIdempotent)
{
    const qint64 b = bill(400000, {{"is_debtor", 1}});
    QList<QVariantMap> rows;
    for (const QVariant& r : daily::pull_debtors(*ctx, DAY)["rows"].toList())
        rows << r.toMap();
    const qint64 first = save(manual(400000), rows);
    const QList<QVariantMap> before = sheet_debts(first);
    rows.clear();
    for (const QVariant& r : daily::pull_debtors(*ctx, DAY)["rows"].toList())
        rows << r.toMap();
    const qint64 again = save(manual(400000), rows);
    EXPECT_EQ(again, first);
    EXPECT_EQ(count("SELECT COUNT(*) FROM daily_sheets"), 1);
    const QList<QVariantMap> after = sheet_debts(first);
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after[0]["id"], before[0]["id"]);
    EXPECT_EQ(debts_of_bill(b), 1);
    EXPECT_EQ(stored_sheet()["new_debts_total"].toLongLong(), 400000);
    EXPECT_EQ(stored_sheet()["shortage"].toLongLong(), 0);
}

// A row with a bill and no id whose bill already has this sheet's debt updates that debt (pulling again).
TEST_F(DailyTest, RowWithoutIdReusesTheSheetsDebtOfItsBill)
{
    const qint64 b = bill(400000, {{"is_debtor", 1}});
    const qint64 id = save(manual(400000), {row(driver, 400000, {{"bill_id", b}})});
    save(manual(400000), {row(driver, 350000, {{"bill_id", b}})});
    ASSERT_EQ(debts_of_bill(b), 1);
    EXPECT_EQ(sheet_debts(id)[0]["debit"].toLongLong(), 350000);
}

// The commission debt the after-receipt payment booked for the bill outside any sheet becomes this sheet's debt
// instead of blocking the save or making a second debt; its receipts stay with it.
TEST_F(DailyTest, PaymentBookedDebtOfTheBillIsTakenOver)
{
    const qint64 b = bill(400000, {{"is_debtor", 1}});
    ASSERT_EQ(app::services::after_receipt::_materialize_unbooked(*ctx, {driver}, DAY, {}), 1);
    const qint64 booked = scalar("SELECT id FROM debts WHERE bill_id = :b", {{"b", b}}).toLongLong();
    db.write([&](app::core::db::Connection& c) {
        debts::add_payment(*ctx, booked, NEXT_DAY, 150000, QStringLiteral("offset"), false, {}, &c);
    });
    const QVariantList rows = daily::pull_debtors(*ctx, DAY)["rows"].toList();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toMap()["id"].toLongLong(), booked);
    const qint64 id = save(manual(400000), {rows[0].toMap()});
    EXPECT_EQ(debts_of_bill(b), 1);
    const QList<QVariantMap> own = sheet_debts(id);
    ASSERT_EQ(own.size(), 1);
    EXPECT_EQ(own[0]["id"].toLongLong(), booked);
    EXPECT_EQ(own[0]["source"].toString(), QStringLiteral("daily"));
    EXPECT_EQ(own[0]["credit"].toLongLong(), 150000);
    EXPECT_EQ(stored_sheet()["new_debts_total"].toLongLong(), 400000);
}

// A debt of the bill typed on the debtors pages is no debt of the sheet: the save is refused with the step's
// message and the typed amount, date and category stay as they were.
TEST_F(DailyTest, TypedDebtOfTheBillIsRefusedNotRewritten)
{
    const qint64 b = bill(400000, {{"is_debtor", 1}});
    const qint64 typed = ledger_debt(70000, QStringLiteral("1403/04/20"), {{"bill_id", b}, {"category", "manual"}});
    const QVariantList rows = daily::pull_debtors(*ctx, DAY)["rows"].toList();
    ASSERT_EQ(rows.size(), 1);
    const QString before = snapshot();
    EXPECT_EQ(refusal([&] { save(manual(400000), {rows[0].toMap()}); }),
              QStringLiteral("برای یکی از بارنامه‌ها قبلا در جای دیگری بدهی ثبت شده است."));
    EXPECT_EQ(refusal([&] { save(manual(400000), {row(driver, 400000, {{"bill_id", b}})}); }),
              QStringLiteral("برای یکی از بارنامه‌ها قبلا در جای دیگری بدهی ثبت شده است."));
    EXPECT_EQ(snapshot(), before);
    const QVariantMap d = db.fetchone(QStringLiteral("SELECT * FROM debts WHERE id = :i"), {{"i", typed}}).value();
    EXPECT_EQ(d["debit"].toLongLong(), 70000);
    EXPECT_EQ(d["date"].toString(), QStringLiteral("1403/04/20"));
    EXPECT_EQ(d["category"].toString(), QStringLiteral("manual"));
    EXPECT_TRUE(d["daily_sheet_id"].isNull());
}

// A bill whose debt another day's sheet made is refused, and nothing of the save stays.
TEST_F(DailyTest, DebtOfAnotherSheetRefused)
{
    const qint64 b = bill(400000, {{"is_debtor", 1}});
    save(manual(0), {row(driver, 400000, {{"bill_id", b}})}, EARLIER_DAY);
    const QString before = snapshot();
    EXPECT_EQ(refusal([&] { save(manual(400000), {row(driver, 400000, {{"bill_id", b}})}); }),
              QStringLiteral("برای یکی از بارنامه‌ها قبلا در جای دیگری بدهی ثبت شده است."));
    EXPECT_EQ(snapshot(), before);
}

// A row naming a debt this sheet did not create, without a bill, becomes a new debt; the other stays as it was.
TEST_F(DailyTest, ForeignIdWithoutBillMakesNewDebt)
{
    const qint64 foreign = ledger_debt(70000);
    const qint64 id = save(manual(0), {row(driver, 90000, {{"id", foreign}})});
    const QList<QVariantMap> own = sheet_debts(id);
    ASSERT_EQ(own.size(), 1);
    EXPECT_NE(own[0]["id"].toLongLong(), foreign);
    EXPECT_EQ(scalar("SELECT debit FROM debts WHERE id = :i", {{"i", foreign}}).toLongLong(), 70000);
    EXPECT_TRUE(scalar("SELECT daily_sheet_id FROM debts WHERE id = :i", {{"i", foreign}}).isNull());
}

// Only blank rows: the sheet is saved and every debt it had is deleted.
TEST_F(DailyTest, BlankRowsDeleteTheSheetsDebts)
{
    const qint64 id = save(manual(0), {row(driver, 1000), row(other_driver, 2000)});
    ASSERT_EQ(sheet_debts(id).size(), 2);
    save(manual(0), {row(QVariant(), ""), row(0, 0)});
    EXPECT_TRUE(sheet_debts(id).isEmpty());
    EXPECT_EQ(stored_sheet()["new_debts_total"].toLongLong(), 0);
}

struct Refusal {
    const char* name;
    QVariantMap fields;
    QList<QVariantMap> rows;
    QString message;
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }
class DailySaveRefusalTest : public DailyTest, public ::testing::WithParamInterface<Refusal> {};

// Every check before the transaction refuses with its message and stores nothing.
TEST_P(DailySaveRefusalTest, NothingStored)
{
    const qint64 kept = save(manual(10), {row(driver, 5000)});
    const QString before = snapshot();
    topics.clear();
    QList<QVariantMap> rows;
    for (QVariantMap r : GetParam().rows) {
        if (r.value("driver_id").toString() == QLatin1String("driver"))
            r.insert("driver_id", driver);
        rows << r;
    }
    EXPECT_EQ(refusal([&] { save(GetParam().fields, rows); }), GetParam().message);
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(topics.isEmpty());
    EXPECT_EQ(sheet_debts(kept).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DailySaveRefusalTest,
    ::testing::Values(
        Refusal {"NegativeCash", {{"cash_total", -1}}, {}, QStringLiteral("«مجموع نقد» نمی‌تواند منفی باشد.")},
        Refusal {"NegativeManualCommission", {{"commission_total", "-5"}}, {},
                 QStringLiteral("«جمع کمیسیون» نمی‌تواند منفی باشد.")},
        Refusal {"SwapAboveCard", {{"card_total", 1000}, {"card_swap_prev", 1001}}, {},
                 QStringLiteral("«پرداخت نقد از مانده قبل» نمی‌تواند از جمع کارتخوان روز بیشتر باشد؛ این مبلغ بخشی از همان "
                                "جمع کارتخوان است.")},
        Refusal {"AmountWithoutDriver", {}, {{{"debit", 100}}}, QStringLiteral("در ردیف 1 بدهی رانندگان، راننده انتخاب نشده است.")},
        Refusal {"DriverWithoutAmountAfterBlankRow", {}, {{{"debit", ""}}, {{"driver_id", "driver"}, {"debit", ""}}},
                 QStringLiteral("در ردیف 2 بدهی رانندگان، مبلغ وارد نشده است.")},
        Refusal {"SameBillTwice", {}, {{{"driver_id", "driver"}, {"debit", 10}, {"bill_id", 5}, {"id", 1}},
                                       {{"driver_id", "driver"}, {"debit", 20}, {"bill_id", "5"}}},
                 QStringLiteral("یک بارنامه بیش از یک‌بار در فهرست بدهکاران آمده است.")},
        Refusal {"DueDateBeforeTheDay", {}, {{{"driver_id", "driver"}, {"debit", 10}, {"due_date", "1403/05/09"}}},
                 QStringLiteral("تاریخ سررسید نمی‌تواند قبل از تاریخ بدهی باشد.")}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// A bad date is refused with the date message naming today's date as the example.
TEST_F(DailyTest, BadDateRefused)
{
    EXPECT_TRUE(refusal([&] { daily::save_sheet(*ctx, QStringLiteral("1403/13/01"), manual(0), {}); })
                    .startsWith(QStringLiteral("تاریخ معتبر نیست. نمونه صحیح: ")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM daily_sheets"), 0);
}

// Dropping a row whose debt has a receipt, or lowering it below the receipts, rolls the whole save back.
TEST_F(DailyTest, LedgerRefusalRollsBackTheSave)
{
    const qint64 id = save(manual(0, {{"notes", "اول"}}), {row(driver, 100000), row(other_driver, 50000)});
    const qint64 paid = sheet_debts(id)[0]["id"].toLongLong();
    pay(paid, 60000);
    const QString before = snapshot();
    EXPECT_EQ(refusal([&] { save(manual(5, {{"notes", "دوم"}}), {row(other_driver, 50000)}); }),
              QStringLiteral("برای این بدهی دریافتی ثبت شده است؛ ابتدا دریافت‌ها را حذف کنید."));
    EXPECT_EQ(refusal([&] { save(manual(5), {row(driver, 50000, {{"id", paid}})}); }),
              QStringLiteral("مبلغ بدهی نمی‌تواند کمتر از مبلغ دریافت‌شده (60,000) باشد."));
    EXPECT_EQ(snapshot(), before);
}

// A closed day refuses its save and stays as it was.
TEST_F(DailyTest, ClosedDayRefusesSave)
{
    save(manual(0));
    daily::set_status(*ctx, DAY, true);
    const QString before = snapshot();
    EXPECT_EQ(refusal([&] { save(manual(0), {row(driver, 10)}); }),
              QStringLiteral("صندوق این روز بسته شده است. برای ویرایش ابتدا آن را باز کنید."));
    EXPECT_EQ(snapshot(), before);
}

struct DueCase {
    const char* name;
    bool use_due_dates;
    QVariant default_days;
    QVariant typed;
    QVariant expected;
};
void PrintTo(const DueCase& c, std::ostream* os) { *os << c.name; }
class DailyDueDateTest : public DailyTest, public ::testing::WithParamInterface<DueCase> {};

// A typed due date stays; a missing one follows the default days only with due dates on; negative days count as 0.
TEST_P(DailyDueDateTest, Stored)
{
    db.set_setting(QStringLiteral("use_due_dates"), GetParam().use_due_dates);
    if (GetParam().default_days.isValid())
        db.set_setting(QStringLiteral("default_due_days"), GetParam().default_days);
    const QString day = QStringLiteral("1403/01/28");
    const qint64 id = save(manual(0), {row(driver, 10, {{"due_date", GetParam().typed}})}, day);
    EXPECT_EQ(sheet_debts(id)[0]["due_date"], GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DailyDueDateTest,
    ::testing::Values(DueCase {"DefaultSevenDays", true, QVariant(), QVariant(), QVariant(QStringLiteral("1403/02/04"))},
                      DueCase {"FractionCut", true, QVariant(2.9), QVariant(), QVariant(QStringLiteral("1403/01/30"))},
                      DueCase {"NegativeCountsAsZero", true, QVariant(-3), QVariant(), QVariant(QStringLiteral("1403/01/28"))},
                      DueCase {"SettingOff", false, QVariant(), QVariant(), QVariant()},
                      DueCase {"TypedKeptWithSettingOff", false, QVariant(), QVariant(QStringLiteral("۱۴۰۳-۰۲-۱۰")),
                               QVariant(QStringLiteral("1403/02/10"))},
                      DueCase {"InvalidTypedFollowsDefault", true, QVariant(), QVariant(QStringLiteral("1403/14/01")),
                               QVariant(QStringLiteral("1403/02/04"))}),
    [](const ::testing::TestParamInfo<DueCase>& info) { return std::string(info.param.name); });

// Categories: a known one stays, an unknown one becomes shortage, an empty one follows the bill; the row's own date is ignored.
TEST_F(DailyTest, CategoriesAndDate)
{
    const qint64 b = bill(100, {{"is_debtor", 1}});
    const qint64 id = save(manual(0), {row(driver, 10, {{"category", "after_receipt"}, {"date", "1403/05/01"}}),
                                       row(driver, 20, {{"category", "nonsense"}}), row(driver, 30, {{"bill_id", b}})});
    const QList<QVariantMap> own = sheet_debts(id);
    ASSERT_EQ(own.size(), 3);
    EXPECT_EQ(own[0]["category"].toString(), QStringLiteral("after_receipt"));
    EXPECT_EQ(own[0]["date"].toString(), DAY);
    EXPECT_EQ(own[1]["category"].toString(), QStringLiteral("shortage"));
    EXPECT_EQ(own[2]["category"].toString(), QStringLiteral("commission"));
}

// daily.edit alone saves an empty list; a row to write needs debts.edit, dropping one debts.delete.
TEST_F(DailyTest, SavePermissions)
{
    auto viewer = with_permissions({"daily.view"});
    EXPECT_EQ(refusal([&] { daily::save_sheet(*viewer, DAY, manual(0), {}); }), DENIED);
    auto editor = with_permissions({"daily.edit", "daily.view"});
    EXPECT_NO_THROW(daily::save_sheet(*editor, DAY, manual(0), {}));
    EXPECT_EQ(refusal([&] { daily::save_sheet(*editor, DAY, manual(0), {row(driver, 10)}); }), DENIED);
    save(manual(0), {row(driver, 10)});
    auto no_delete = with_permissions({"daily.edit", "debts.edit"});
    EXPECT_EQ(refusal([&] { daily::save_sheet(*no_delete, DAY, manual(0), {}); }), DENIED);
    EXPECT_EQ(count("SELECT COUNT(*) FROM debts"), 1);
}

}  // namespace
