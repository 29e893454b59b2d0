// Saving bills: validation and its order of refusals, the completed split, the day, sheet, payment and
// numbering locks, the branch, the caller's transaction and the refresh of the day's cash sheet.
#include "fixture.h"

using namespace bills_testing;
namespace bills = app::services::bills;

namespace {

const QString SAVE_OTHER_DAY = QStringLiteral("1403/05/11");

class SaveTest : public CompanyTest {
protected:
    void SetUp() override
    {
        CompanyTest::SetUp();
        driver = add_driver(QStringLiteral("رضا رضایی"));
        bills::connect_neighbours({[this](Context&, const QStringList& dates) {
                                       for (const QString& d : dates)
                                           if (closed_sheets.contains(d))
                                               throw ServiceError(QStringLiteral("صندوق روز ") + d + QStringLiteral(" بسته"));
                                   },
                                   [this](Context&, const QString& date) {
                                       if (refresh_fails)
                                           throw std::runtime_error("disk full");
                                       refreshed << date;
                                   },
                                   [this](Context& c, qint64 debt_id, Connection& conn) {
                                       app::services::base::delete_row(c, QStringLiteral("debts"), debt_id,
                                                                       QStringLiteral("debt"), &conn);
                                   }});
    }
    QVariantMap form(const QVariantMap& extra = {})
    {
        QVariantMap data {{"date", DAY}, {"driver_id", driver}, {"freight_amount", 11550000}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            data.insert(it.key(), it.value());
        return data;
    }
    QVariantMap stored(qint64 id) { return *db.fetchone(QStringLiteral("SELECT * FROM bills WHERE id = :id"), {{"id", id}}); }

    qint64 driver = 0;
    QStringList closed_sheets;
    QStringList refreshed;
    bool refresh_fails = false;
};

struct RefusalCase {
    const char* name;
    QVariantMap data;
    QString message;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class SaveRefusalTest : public SaveTest, public ::testing::WithParamInterface<RefusalCase> {};

QString negative(const QString& label)
{
    return QStringLiteral("«") + label + QStringLiteral("» نمی‌تواند منفی باشد.");
}

// Each refusal of the validation, in the order of the checks; nothing is written.
TEST_P(SaveRefusalTest, RefusedInOrder)
{
    QVariantMap data = GetParam().data;
    if (data.value("driver_id") == QStringLiteral("driver"))
        data.insert("driver_id", driver);
    EXPECT_EQ(refusal([&] { bills::save(*ctx, data); }), GetParam().message);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM bills")), 0);
    EXPECT_TRUE(topics.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Validation, SaveRefusalTest,
    ::testing::Values(
        RefusalCase {"no_driver", {{"date", DAY}, {"driver_id", 0}, {"freight_amount", -1}},
                     QStringLiteral("انتخاب راننده الزامی است.")},
        RefusalCase {"empty_driver", {{"date", DAY}, {"driver_id", ""}, {"freight_amount", 100}},
                     QStringLiteral("انتخاب راننده الزامی است.")},
        RefusalCase {"negative_freight", {{"date", DAY}, {"driver_id", "driver"}, {"freight_amount", -1}, {"commission_amount", -1}},
                     negative(QStringLiteral("کرایه"))},
        RefusalCase {"negative_commission", {{"date", DAY}, {"driver_id", "driver"}, {"commission_amount", -1}},
                     negative(QStringLiteral("سهم راننده (کمیسیون)"))},
        RefusalCase {"nothing_even_with_base", {{"date", DAY}, {"driver_id", "driver"}, {"base_freight", 1000000}, {"terminal_share", -5}},
                     QStringLiteral("مبلغ کرایه یا سهم راننده را وارد کنید.")},
        RefusalCase {"negative_terminal_first", {{"date", DAY}, {"driver_id", "driver"}, {"freight_amount", 100}, {"terminal_share", -1}, {"base_freight", -1}},
                     negative(QStringLiteral("حق پایانه"))},
        RefusalCase {"negative_insurance", {{"date", DAY}, {"driver_id", "driver"}, {"freight_amount", 100}, {"insurance_amount", -1}},
                     negative(QStringLiteral("بیمه تکمیلی"))},
        RefusalCase {"negative_company", {{"date", DAY}, {"driver_id", "driver"}, {"freight_amount", 100}, {"company_share", -1}},
                     negative(QStringLiteral("کمیسیون شرکت"))},
        RefusalCase {"negative_fixed", {{"date", DAY}, {"driver_id", "driver"}, {"freight_amount", 100}, {"fixed_fees", -1}},
                     negative(QStringLiteral("بیمه ثابت و مالیات"))},
        RefusalCase {"negative_base", {{"date", DAY}, {"driver_id", "driver"}, {"freight_amount", 100}, {"base_freight", -1}},
                     negative(QStringLiteral("کرایه پایه"))},
        RefusalCase {"commission_one_rial_above_freight", {{"date", DAY}, {"driver_id", "driver"}, {"freight_amount", 1550000}, {"commission_amount", 1550001}, {"weight", "x"}},
                     QStringLiteral("سهم راننده (هزینه‌های بارنامه) از کرایه کل بیشتر است.")},
        RefusalCase {"weight_with_letters", {{"date", DAY}, {"driver_id", "driver"}, {"freight_amount", 100}, {"weight", "12kg"}},
                     QStringLiteral("وزن نامعتبر است.")}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// The date validator's message ends with today's date; the table above checks its start.
TEST_F(SaveTest, DateMessageStart)
{
    EXPECT_TRUE(refusal([&] { bills::save(*ctx, form({{"date", "1403/13/40"}})); })
                    .startsWith(QStringLiteral("تاریخ معتبر نیست. نمونه صحیح: ")));
}

// A new bill stores the completed split, its ticks, source, the driver's name and the main branch; topic "bills".
TEST_F(SaveTest, InsertStoresCompletedSplit)
{
    const qint64 id = bills::save(*ctx, form({{"base_freight", 0}, {"terminal_share", ""}}));
    const QVariantMap row = stored(id);
    EXPECT_EQ(row["freight_amount"].toLongLong(), 11550000);
    EXPECT_EQ(row["commission_amount"].toLongLong(), 1550000);
    EXPECT_EQ(row["company_share"].toLongLong(), 600000);
    EXPECT_EQ(row["terminal_share"].toLongLong(), 900000);
    EXPECT_EQ(row["insurance_amount"].toLongLong(), 50000);
    EXPECT_EQ(row["fixed_fees"].toLongLong(), 0);
    EXPECT_EQ(row["source"].toString(), QStringLiteral("manual"));
    EXPECT_EQ(row["driver_name"].toString(), QStringLiteral("رضا رضایی"));
    EXPECT_EQ(row["branch_id"], scalar(QStringLiteral("SELECT id FROM branches WHERE is_main = 1")));
    EXPECT_EQ(row["created_by"].toLongLong(), 7);
    EXPECT_EQ(row["is_debtor"].toLongLong(), 0);
    EXPECT_EQ(audit_count(QStringLiteral("bill"), QStringLiteral("create")), 1);
    EXPECT_EQ(topics, QStringList {QStringLiteral("bills")});
    EXPECT_EQ(refreshed, QStringList {DAY});
}

// Freight 0 with a driver's share: no comparison, the split derives the freight; a share equal to the freight passes.
TEST_F(SaveTest, FreightDerivedOrEqualToShare)
{
    qint64 id = bills::save(*ctx, form({{"freight_amount", 0}, {"commission_amount", 1550000}}));
    EXPECT_EQ(stored(id)["freight_amount"].toLongLong(), 11550000);
    id = bills::save(*ctx, form({{"freight_amount", 1550000}, {"commission_amount", 1550000}}));
    EXPECT_EQ(stored(id)["commission_amount"].toLongLong(), 1550000);
}

// A part given as 0 stays 0 while the empty text is estimated.
TEST_F(SaveTest, GivenZeroPartStays)
{
    const qint64 id = bills::save(*ctx, form({{"commission_amount", 1550000}, {"insurance_amount", 0}}));
    EXPECT_EQ(stored(id)["insurance_amount"].toLongLong(), 0);
    EXPECT_EQ(stored(id)["fixed_fees"].toLongLong(), 50000);
}

// Weight in Persian digits with a thousands comma is kilograms; an update without a weight stores null.
TEST_F(SaveTest, WeightReading)
{
    const qint64 id = bills::save(*ctx, form({{"weight", QStringLiteral("۱۲,۵۰۰")}}));
    EXPECT_EQ(stored(id)["weight"].toDouble(), 12500.0);
    bills::save(*ctx, form(), id);
    EXPECT_TRUE(stored(id)["weight"].isNull());
}

// Delivered weight: an absent key keeps the stored value, a null clears it, tons and kilos are read.
TEST_F(SaveTest, DeliveredWeightOnlyWhenGiven)
{
    const qint64 id = bills::save(*ctx, form({{"delivered_weight", "25/3"}}));
    EXPECT_EQ(stored(id)["delivered_weight"].toDouble(), 25300.0);
    bills::save(*ctx, form(), id);
    EXPECT_EQ(stored(id)["delivered_weight"].toDouble(), 25300.0);
    bills::save(*ctx, form({{"delivered_weight", QVariant()}}), id);
    EXPECT_TRUE(stored(id)["delivered_weight"].isNull());
}

// After receipt without a debtor key makes the bill a debtor too; an explicit false debtor stays false.
TEST_F(SaveTest, TicksFollowAfterReceipt)
{
    qint64 id = bills::save(*ctx, form({{"is_after_receipt", true}}));
    EXPECT_EQ(stored(id)["is_debtor"].toLongLong(), 1);
    id = bills::save(*ctx, form({{"is_after_receipt", 1}, {"is_debtor", false}}));
    EXPECT_EQ(stored(id)["is_debtor"].toLongLong(), 0);
    EXPECT_EQ(stored(id)["is_after_receipt"].toLongLong(), 1);
}

// Source: " Import " is import, any other word or a number is manual, and an edit without a source keeps it.
TEST_F(SaveTest, SourceKeys)
{
    EXPECT_EQ(stored(bills::save(*ctx, form({{"source", " Import "}})))["source"].toString(), QStringLiteral("import"));
    EXPECT_EQ(stored(bills::save(*ctx, form({{"source", "excel"}})))["source"].toString(), QStringLiteral("manual"));
    EXPECT_EQ(stored(bills::save(*ctx, form({{"source", 3}})))["source"].toString(), QStringLiteral("manual"));
    const qint64 id = bills::save(*ctx, form({{"source", "opening"}}));
    bills::save(*ctx, form({{"notes", "x"}}), id);
    EXPECT_EQ(stored(id)["source"].toString(), QStringLiteral("opening"));
}

// Unaccepted keys never reach the row: a caller cannot mark a bill paid or set its id.
TEST_F(SaveTest, OnlyAcceptedKeysAreStored)
{
    const qint64 id = bills::save(*ctx, form({{"ar_status", "paid"}, {"id", 99}, {"extra", QVariantMap {{"کد", "۱"}}}}));
    EXPECT_NE(id, 99);
    EXPECT_EQ(stored(id)["ar_status"].toString(), QStringLiteral("pending"));
    EXPECT_EQ(stored(id)["extra"].toString(), QStringLiteral("{\"کد\": \"۱\"}"));
}

// Additional information given in order is stored in that order.
TEST_F(SaveTest, OrderedExtraIsStoredInItsOrder)
{
    const app::core::json::OrderedMap extra =
        app::core::json::OrderedMap().add("ستون ب", "۱").add("ستون الف", "۲").add("Zeta", "۳");
    const qint64 id = bills::save(*ctx, form({{"extra", QVariant::fromValue(extra)}}));
    EXPECT_EQ(stored(id)["extra"].toString().toStdString(), R"({"ستون ب": "۱", "ستون الف": "۲", "Zeta": "۳"})");
}

// A given driver name is kept; an empty one on an edit keeps the stored name while the driver is the same.
TEST_F(SaveTest, DriverNameKeptOrFilled)
{
    const qint64 id = bills::save(*ctx, form({{"driver_name", "نام روی بارنامه"}}));
    exec(QStringLiteral("UPDATE drivers SET full_name = 'نام تازه'"));
    bills::save(*ctx, form(), id);
    EXPECT_EQ(stored(id)["driver_name"].toString(), QStringLiteral("نام روی بارنامه"));
    const qint64 other = add_driver(QStringLiteral("دیگری"), QStringLiteral("600"));
    bills::save(*ctx, form({{"driver_id", other}}), id);
    EXPECT_EQ(stored(id)["driver_name"].toString(), QStringLiteral("دیگری"));
}

// The final registration locks both the new and the old date; an opening bill is exempt when saved.
TEST_F(SaveTest, FinalDayLocksMovesBothWays)
{
    const qint64 id = bills::save(*ctx, form());
    bills::set_day_status(*ctx, SAVE_OTHER_DAY, true);
    EXPECT_TRUE(refusal([&] { bills::save(*ctx, form({{"date", SAVE_OTHER_DAY}}), id); }).contains(SAVE_OTHER_DAY));
    const qint64 locked = bills::save(*ctx, form({{"date", SAVE_OTHER_DAY}, {"source", "opening"}}));
    EXPECT_TRUE(refusal([&] { bills::save(*ctx, form({{"source", "manual"}}), locked); }).contains(SAVE_OTHER_DAY));
    EXPECT_EQ(stored(locked)["date"].toString(), SAVE_OTHER_DAY);
    EXPECT_FALSE(refusal([&] { bills::remove(*ctx, locked); }).isEmpty());
    EXPECT_FALSE(refusal([&] { bills::set_flags(*ctx, locked, true); }).isEmpty());
}

// A closed cash sheet of either date refuses the save; after a move both days' sheets are refreshed once each.
TEST_F(SaveTest, ClosedSheetAndRefreshOfBothDays)
{
    const qint64 id = bills::save(*ctx, form());
    closed_sheets << DAY;
    EXPECT_FALSE(refusal([&] { bills::save(*ctx, form({{"date", SAVE_OTHER_DAY}}), id); }).isEmpty());
    closed_sheets.clear();
    refreshed.clear();
    bills::save(*ctx, form({{"date", SAVE_OTHER_DAY}}), id);
    EXPECT_EQ(refreshed, (QStringList {SAVE_OTHER_DAY, DAY}));
    refreshed.clear();
    bills::save(*ctx, form({{"date", SAVE_OTHER_DAY}, {"source", "opening"}}), id);
    EXPECT_TRUE(refreshed.isEmpty());
}

// A paid after-receipt bill: the receiver and notes may change; freight, driver and the tick may not.
TEST_F(SaveTest, PaidBillLocksFreightDriverAndTick)
{
    const qint64 id = bills::save(*ctx, form({{"is_after_receipt", true}}));
    exec(QStringLiteral("UPDATE bills SET ar_status = 'paid'"));
    const QString paid = QStringLiteral("کرایه این بارنامه پرداخت شده است؛ ابتدا پرداخت را در بخش «پس از رسید» لغو کنید.");
    EXPECT_EQ(refusal([&] { bills::save(*ctx, form({{"is_after_receipt", true}, {"receiver_name", "کارخانه"}, {"notes", "n"}}), id); }),
              QString());
    EXPECT_EQ(refusal([&] { bills::save(*ctx, form({{"is_after_receipt", true}, {"freight_amount", 11550001}}), id); }), paid);
    const qint64 other = add_driver(QStringLiteral("دیگری"), QStringLiteral("600"));
    EXPECT_EQ(refusal([&] { bills::save(*ctx, form({{"is_after_receipt", true}, {"driver_id", other}}), id); }), paid);
    EXPECT_EQ(refusal([&] { bills::save(*ctx, form(), id); }), paid);
    EXPECT_EQ(stored(id)["receiver_name"].toString(), QStringLiteral("کارخانه"));
}

// Bill numbers are unique; bills without a number are not compared; re-saving the numbered bill itself passes.
TEST_F(SaveTest, BillNumberUnique)
{
    bills::save(*ctx, form());
    bills::save(*ctx, form());
    const qint64 id = bills::save(*ctx, form({{"bill_no", "5000"}}));
    EXPECT_EQ(refusal([&] { bills::save(*ctx, form({{"bill_no", "5000"}})); }),
              QStringLiteral("بارنامه شماره 5000 قبلا ثبت شده است."));
    EXPECT_NO_THROW(bills::save(*ctx, form({{"bill_no", "5000"}, {"notes", "n"}}), id));
}

// Without any branch a new bill creates the main branch and is filed under it; an edit keeps the stored branch.
TEST_F(SaveTest, BranchFilledOnInsertKeptOnUpdate)
{
    exec(QStringLiteral("DELETE FROM branches"));
    const qint64 id = bills::save(*ctx, form());
    const QVariant main = scalar(QStringLiteral("SELECT id FROM branches WHERE is_main = 1 AND code = 'MAIN'"));
    ASSERT_FALSE(main.isNull());
    EXPECT_EQ(stored(id)["branch_id"], main);
    const qint64 other = insert(QStringLiteral("branches"), {{"name", "شعبه دو"}});
    bills::save(*ctx, form({{"branch_id", QString::number(other)}}), id);
    EXPECT_EQ(stored(id)["branch_id"].toLongLong(), other);
    bills::save(*ctx, form({{"branch_id", 0}}), id);
    EXPECT_EQ(stored(id)["branch_id"].toLongLong(), other);
}

// Inside a caller's transaction: nothing announced or refreshed, the main branch is made on the caller's
// connection, and a number written earlier in the same transaction is seen by the uniqueness check.
TEST_F(SaveTest, CallerTransaction)
{
    exec(QStringLiteral("DELETE FROM branches"));
    QString second;
    db.write([&](Connection& c) {
        bills::save(*ctx, form({{"bill_no", "77"}, {"source", "import"}}), 0, &c);
        second = refusal([&] { bills::save(*ctx, form({{"bill_no", "77"}}), 0, &c); });
    });
    EXPECT_EQ(second, QStringLiteral("بارنامه شماره 77 قبلا ثبت شده است."));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM bills")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM branches")), 1);
    EXPECT_TRUE(topics.isEmpty());
    EXPECT_TRUE(refreshed.isEmpty());
}

// The driver file's empty vehicle fields are filled from the saved bill; inside a caller's transaction only
// once it commits, and never after a rollback.
TEST_F(SaveTest, VehicleFieldsFollowTheBill)
{
    bills::save(*ctx, form({{"body_type", "کفی"}, {"cargo", "سیمان"}}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT body_type FROM drivers WHERE id = :id"), {{"id", driver}}).toString(),
              QStringLiteral("کفی"));
    const qint64 other = add_driver(QStringLiteral("دیگری"), QStringLiteral("600"));
    try {
        db.write([&](Connection& c) {
            bills::save(*ctx, form({{"driver_id", other}, {"body_type", "کمپرسی"}}), 0, &c);
            throw std::runtime_error("import stopped");
        });
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(scalar(QStringLiteral("SELECT body_type FROM drivers WHERE id = :id"), {{"id", other}}).isNull());
    db.write([&](Connection& c) { bills::save(*ctx, form({{"driver_id", other}, {"body_type", "کمپرسی"}}), 0, &c); });
    EXPECT_EQ(scalar(QStringLiteral("SELECT body_type FROM drivers WHERE id = :id"), {{"id", other}}).toString(),
              QStringLiteral("کمپرسی"));
}

// A failed refresh of the day's sheet after the bill is stored still reports the saved bill and announces it.
TEST_F(SaveTest, RefreshFailureStillReportsTheSavedBill)
{
    refresh_fails = true;
    qint64 id = 0;
    EXPECT_NO_THROW(id = bills::save(*ctx, form()));
    EXPECT_GT(id, 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM bills")), 1);
    EXPECT_EQ(topics, QStringList {QStringLiteral("bills")});
}

// The vanished bill of an update is refused with the row helper's message.
TEST_F(SaveTest, UpdateOfVanishedBill)
{
    EXPECT_EQ(refusal([&] { bills::save(*ctx, form(), 424242); }),
              QStringLiteral("رکورد مورد نظر یافت نشد (ممکن است حذف شده باشد)."));
}

// Saving needs bills.edit.
TEST_F(SaveTest, SaveNeedsEdit)
{
    auto viewer = with_permissions({QStringLiteral("bills.view")});
    EXPECT_EQ(refusal([&] { bills::save(*viewer, form()); }), DENIED);
}

}  // namespace
