// The writes behind the debtors page and its dialogs: receipts by hand never
// offset, the settle tick with its direction, bulk calls that refresh each day
// once, the company-wide smart-check switch, a driver's mobile alone, and the
// checked adoption of driver-file bank numbers.
#include "fixture.h"

#include "app/core/jalali.h"
#include "app/services/drivers/drivers.h"
#include "app/services/plate_banks.h"
#include "app/services/smart_checks/smart_checks.h"

using namespace debts_testing;

namespace {

class PageWritesTest : public LedgerTest {};

const QString OFFSET_BY_HAND =
    QStringLiteral("تهاتر با کرایه فقط هنگام پرداخت کرایه پس از رسید ثبت می‌شود؛ روش دیگری را انتخاب کنید.");

// A receipt by hand may not be an offset; a freight payment's own transaction may.
TEST_F(PageWritesTest, OffsetOnlyInsideThePaymentsTransaction)
{
    const qint64 id = new_debt(1000);
    EXPECT_EQ(refusal([&] { pay(id, 100, DAY, QStringLiteral("offset"), false); }), OFFSET_BY_HAND);
    EXPECT_EQ(receipts_of(id), 0);
    offset_receipt(id, 100);
    EXPECT_EQ(receipts_of(id), 1);
}

// An offset receipt without its paying bill (typed by hand long ago) is deleted
// like any other, alone, in bulk and by the take-back; one with its bill is kept.
TEST_F(PageWritesTest, OffsetWithoutBillDeletesLikeAnyOther)
{
    const qint64 loose = new_debt(1000);
    const qint64 paid = db.write([&](app::core::db::Connection& c) {
        return debts::add_payment(*ctx, loose, DAY, 400, QStringLiteral("offset"), false, {}, &c);
    });
    debts::delete_payment(*ctx, paid);
    EXPECT_EQ(receipts_of(loose), 0);

    const qint64 a = new_debt(1000);
    db.write([&](app::core::db::Connection& c) {
        debts::add_payment(*ctx, a, DAY, 1000, QStringLiteral("offset"), false, {}, &c);
    });
    EXPECT_FALSE(debts::toggle_settled(*ctx, a, false));
    EXPECT_EQ(receipts_of(a), 0);

    const qint64 b = new_debt(1000);
    offset_receipt(b, 1000);
    EXPECT_EQ(debts::bulk_delete(*ctx, {b}, true, {})["done"].toLongLong(), 0);
    EXPECT_EQ(receipts_of(b), 1);
}

// The tick's direction is checked against the ledger: a stale tick is refused
// and writes nothing.
TEST_F(PageWritesTest, SettleTickCarriesItsDirection)
{
    struct Case {
        const char* name;
        qint64 paid;  // of 1000
        bool settle;
        bool refused;
    };
    const QList<Case> cases{
        {"settle_open", 0, true, false},
        {"settle_partial", 300, true, false},
        {"settle_already_settled", 1000, true, true},
        {"unsettle_settled", 1000, false, false},
        {"unsettle_open", 0, false, true},
        {"unsettle_partial", 300, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 id = new_debt(1000);
        if (c.paid)
            pay(id, c.paid);
        const qint64 before = receipts_of(id);
        const QString refused = refusal([&] { debts::toggle_settled(*ctx, id, c.settle, DAY); });
        if (c.refused) {
            EXPECT_EQ(refused, debts::STATE_CHANGED);
            EXPECT_EQ(receipts_of(id), before);
        } else {
            EXPECT_TRUE(refused.isEmpty()) << refused.toStdString();
            EXPECT_EQ(debt_row(id)["status"].toString(), c.settle ? QStringLiteral("settled") : QStringLiteral("open"));
        }
    }
}

// Bulk settling of many debts refreshes the day's sheet once and reports each
// step; refused debts are named, the others settled.
TEST_F(PageWritesTest, BulkSettleRefreshesTheDayOnce)
{
    QList<qint64> ids;
    for (int i = 0; i < 5; ++i)
        ids << new_debt(1000 + i);
    for (int i = 0; i < 20; ++i)
        ids << new_debt(500, QStringLiteral("1403/05/20"));
    refreshed.clear();
    topics.clear();
    int steps = 0;
    int last_total = 0;
    const QVariantMap result = debts::bulk_settle(*ctx, ids, DAY, [&](int, int total, const QString&) {
        ++steps;
        last_total = total;
    });
    EXPECT_EQ(result["done"].toLongLong(), 5);
    EXPECT_EQ(result["amount"].toLongLong(), 5010);
    EXPECT_EQ(result["errors"].toStringList().size(), 20);
    EXPECT_EQ(refreshed, QStringList{DAY});
    EXPECT_EQ(topics.count(QStringLiteral("debts")), 1);
    EXPECT_EQ(steps, 26);
    EXPECT_EQ(last_total, 25);
}

// A debt with a receipt on a closed day keeps every receipt in a bulk deletion;
// the others go with theirs, each day's sheet refreshed once.
TEST_F(PageWritesTest, BulkDeleteKeepsAWholeDebt)
{
    const qint64 kept = new_debt(1000, QStringLiteral("1403/05/01"));
    pay(kept, 100, QStringLiteral("1403/05/02"));
    pay(kept, 100, DAY);
    const qint64 gone = new_debt(1000, QStringLiteral("1403/05/01"));
    pay(gone, 100, QStringLiteral("1403/05/02"));
    add_sheet(DAY, QStringLiteral("closed"));
    refreshed.clear();
    const QVariantMap result = debts::bulk_delete(*ctx, {kept, gone}, true, {});
    EXPECT_EQ(result["done"].toLongLong(), 1);
    EXPECT_EQ(result["errors"].toStringList(),
              QStringList{QStringLiteral("رضا کریمی (1,000): صندوق روز 1403/05/10") + CLOSED_DAY_MESSAGE});
    EXPECT_EQ(receipts_of(kept), 2);
    EXPECT_EQ(debt_row(gone)["id"], QVariant());
    EXPECT_EQ(refreshed, QStringList{QStringLiteral("1403/05/02")});
}

// The switch of all smart checks needs settings.edit and leaves an audit entry.
TEST_F(PageWritesTest, SmartCheckSwitch)
{
    namespace checks = app::services::smart_checks;
    auto clerk = with_permissions({QStringLiteral("debts.view"), QStringLiteral("debts.edit")});
    EXPECT_EQ(refusal([&] { checks::set_enabled(*clerk, false); }), QStringLiteral("شما مجوز انجام این عملیات را ندارید."));
    EXPECT_TRUE(checks::enabled(*ctx));
    checks::set_enabled(*ctx, false);
    EXPECT_FALSE(checks::enabled(*ctx));
    EXPECT_EQ(audit_count("setting", "update"), 1);
    checks::set_enabled(*ctx, false);
    EXPECT_EQ(audit_count("setting", "update"), 1);
    checks::set_enabled(*ctx, true);
    EXPECT_TRUE(checks::enabled(*ctx));
}

// A driver's mobile changes alone: the plate's newer bank numbers stay.
TEST_F(PageWritesTest, MobileAloneKeepsThePlatesNumbers)
{
    namespace drv = app::services::drivers;
    namespace banks = app::services::plate_banks;
    const qint64 id = drv::save(*ctx, {{"full_name", "احمد رضایی"}, {"plate_two", "12"}, {"plate_letter", "ع"},
                                       {"plate_three", "514"}, {"plate_iran", "45"}, {"card_no", "6037997599999993"},
                                       {"mobile2", "09120000000"}, {"is_active", true}});
    const QString key = drv::get(*ctx, id)->value("plate_key").toString();
    banks::SaveArgs newer;
    newer.card_no = "6219861012345673";
    banks::save(*ctx, key, newer);
    drv::set_mobile(*ctx, id, QStringLiteral("+98 912 345 6789"));
    const auto file = drv::get(*ctx, id);
    EXPECT_EQ(file->value("mobile").toString(), "09123456789");
    EXPECT_EQ(file->value("mobile2").toString(), "09120000000");
    EXPECT_EQ(banks::get(*ctx, key)->value("card_no").toString(), "6219861012345673");
    EXPECT_EQ(refusal([&] { drv::set_mobile(*ctx, id, QStringLiteral("00989123456789")); }),
              QStringLiteral("شماره موبایل باید ۱۱ رقم و با ۰۹ شروع شود."));
    drv::set_mobile(*ctx, id, QString());
    EXPECT_TRUE(drv::get(*ctx, id)->value("mobile").isNull());
    EXPECT_EQ(refusal([&] { drv::set_mobile(*ctx, 4242, QStringLiteral("09123456789")); }),
              QStringLiteral("پرونده راننده پیدا نشد."));
}

// Adoption checks every driver-file number first: the good plates are written
// together with one audit entry, the bad one is named and left alone.
TEST_F(PageWritesTest, AdoptionChecksFirstAndNamesTheSkipped)
{
    namespace banks = app::services::plate_banks;
    const auto file = [&](const QString& name, const QString& three, const QString& card) {
        const qint64 d = add_driver(name, three);
        exec(QStringLiteral("UPDATE drivers SET card_no = :c WHERE id = :id"), {{"c", card}, {"id", d}});
        return three + QStringLiteral("45ع12");
    };
    const QString good1 = file(QStringLiteral("الف"), QStringLiteral("601"), QStringLiteral("6037997599999993"));
    const QString bad = file(QStringLiteral("ب"), QStringLiteral("602"), QStringLiteral("1234567812345678"));
    const QString good2 = file(QStringLiteral("پ"), QStringLiteral("603"), QStringLiteral("6219861012345673"));
    const QVariantMap result = banks::adopt_checked(*ctx, {good1, bad, good2});
    EXPECT_EQ(result["written"].toInt(), 2);
    const QStringList skipped = result["skipped"].toStringList();
    ASSERT_EQ(skipped.size(), 1);
    EXPECT_TRUE(skipped[0].contains(QStringLiteral("602")));
    EXPECT_TRUE(banks::get(*ctx, good2));
    EXPECT_FALSE(banks::get(*ctx, bad));
    EXPECT_EQ(audit_count("plate_bank", "plate_bank_adopt"), 1);
}

}  // namespace
