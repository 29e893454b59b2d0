// The after-receipt payout list: one line per plate with the plate's first
// account on file, the warning about plates without one, the print cap, the
// per-bill sheet in both layouts and the offsets behind the deductions.
#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/reports/catalog/catalog.h"
#include "app/services/after_receipt/fixture.h"
#include "app/reports/report_blocks.h"

using namespace after_receipt_testing;
using namespace report_blocks;
namespace catalog = app::reports::catalog;

namespace {

const QString NO_ACCOUNT = QStringLiteral("برای این پلاک‌ها شماره کارت یا شبا ثبت نشده است: ");

// A paid row (so that no plan is asked for) on plate `key`.
QVariantMap row(const QString& key, qint64 payable, const QString& account = {}, const QString& owner = {},
                qint64 driver = 1)
{
    return {{"id", 100000 + payable}, {"date", "1403/05/10"}, {"bill_no", "B"}, {"driver_id", driver},
            {"driver_name", "راننده " + key}, {"plate", "پلاک " + key}, {"plate_key", key},
            {"freight_amount", payable + 10}, {"pay_freight", payable + 10}, {"commission_amount", 5},
            {"deduction", 10}, {"payable", payable}, {"account_display", account}, {"owner_name", owner},
            {"basis_used", "bill"}, {"ar_status", "paid"}};
}

class PayoutList : public AfterReceiptTest {};

// A plate's line takes the first non-empty account of its rows and that row's
// owner; the warning names only the plates none of whose rows has an account.
TEST_F(PayoutList, PlateTakesItsFirstAccount)
{
    const QList<QVariantMap> rows {row("K1", 100, "", "مالک بی‌حساب"), row("K2", 50), row(" K1 ", 30, "IR01", "مالک اول"),
                                   row("K1", 20, "IR02", "مالک دوم", 2)};
    const engine::Report r = catalog::after_receipt_list(*ctx, rows, "فهرست");
    const engine::Table t = blocks<engine::Table>(r)[0];
    ASSERT_EQ(t.body.size(), 2);
    EXPECT_EQ(row_texts(t, 0),
              (QStringList {"راننده K1", "پلاک K1", "3", engine::money(180), engine::money(30), engine::money(150), "IR01",
                            "مالک اول"}));
    EXPECT_EQ(foot_texts(t), (QStringList {"جمع", "", "4", engine::money(240), engine::money(40), engine::money(200), "", ""}));
    EXPECT_EQ(notes(r), QStringList {NO_ACCOUNT + "پلاک K2"});
    EXPECT_EQ(r.subtitle, "فهرست");
    EXPECT_TRUE(r.landscape);
    EXPECT_EQ(blocks<engine::Kpis>(r)[0].items[0].value.toString(), "4");
    EXPECT_EQ(blocks<engine::Kpis>(r)[0].items[0].note, "2 راننده");
}

struct PlatesCase {
    const char* name;
    int plates;
    int printed;
    QString cap_note;  // empty: none
    QString warning_tail;
};
void PrintTo(const PlatesCase& c, std::ostream* os) { *os << c.name; }
class PayoutPlates : public PayoutList, public ::testing::WithParamInterface<PlatesCase> {};

// 22 plates print whole; 23 print the 22 largest after the cap note. The
// warning lists 12 plates in list order and counts the rest.
TEST_P(PayoutPlates, CapAndWarning)
{
    QList<QVariantMap> rows;
    for (int i = 0; i < GetParam().plates; ++i)
        rows << row(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')), 1000 + (i % 3));  // equal payables keep list order
    const engine::Report r = catalog::after_receipt_list(*ctx, rows);
    const engine::Table t = blocks<engine::Table>(r)[0];
    EXPECT_EQ(t.body.size(), GetParam().printed);
    EXPECT_EQ(row_texts(t, 0)[1], "پلاک P02");
    EXPECT_EQ(row_texts(t, 1)[1], "پلاک P05");
    EXPECT_EQ(sheet(r, "واریز به تفکیک پلاک")->rows.size(), GetParam().plates);
    QStringList expected;
    if (!GetParam().cap_note.isEmpty())
        expected << GetParam().cap_note;
    QStringList first12;
    for (int i = 0; i < std::min(12, GetParam().plates); ++i)
        first12 << QStringLiteral("پلاک P%1").arg(i, 2, 10, QLatin1Char('0'));
    expected << NO_ACCOUNT + first12.join("، ") + GetParam().warning_tail;
    EXPECT_EQ(notes(r), expected);
    EXPECT_EQ(kinds(r).mid(0, 2), (QStringList {"kpis", "section"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PayoutPlates,
    ::testing::Values(PlatesCase {"Twelve", 12, 12, "", ""}, PlatesCase {"Thirteen", 13, 13, "", " و 1 پلاک دیگر"},
                      PlatesCase {"TwentyTwo", 22, 22, "", " و 10 پلاک دیگر"},
                      PlatesCase {"TwentyThree", 23, 22,
                                  "برای چاپ تک‌صفحه‌ای، 1 پلاک دیگر در این صفحه نیامده است؛ فهرست کامل در خروجی اکسل همین گزارش موجود است.",
                                  " و 11 پلاک دیگر"}),
    [](const ::testing::TestParamInfo<PlatesCase>& info) { return std::string(info.param.name); });

// One row on delivered tonnage switches every row to the fourteen columns;
// tonnages lose their trailing zeros; bills without a plate key group per driver.
TEST_F(PayoutList, DeliveryLayoutAndTonnage)
{
    QVariantMap a = row("", 100, "IR1", "", 7);
    a.insert("bill_tons", 10.0);
    a.insert("delivered_tons", 12.5);
    a.insert("basis_used", "delivery");
    QVariantMap b = row("", 50, "", "", 7);
    b.insert("bill_tons", QVariant());
    b.insert("delivered_tons", 1250.125);
    const engine::Report r = catalog::after_receipt_list(*ctx, {a, b}, "فیلتر");
    EXPECT_EQ(r.subtitle, "فیلتر | مبنای کرایه: تناژ تحویل کارخانه");
    const engine::Sheet* detail = sheet(r, "ریز بارنامه‌ها");
    ASSERT_TRUE(detail);
    ASSERT_EQ(detail->headers.size(), 14);
    EXPECT_EQ(detail->headers[6], "تناژ بارنامه");
    EXPECT_EQ(detail->rows[0][6].toString(), "10");
    EXPECT_EQ(detail->rows[0][7].toString(), "12.5");
    EXPECT_EQ(detail->rows[1][6].toString(), "0");
    EXPECT_EQ(detail->rows[1][7].toString(), "1,250.125");
    EXPECT_EQ(detail->money_cols, (QSet<int> {5, 8, 9, 10, 11}));
    EXPECT_EQ(blocks<engine::Table>(r)[0].body.size(), 1);
    EXPECT_TRUE(notes(r).isEmpty());

    const engine::Report own = catalog::after_receipt_list(*ctx, {a}, {}, QStringList {"x", "y"},
                                                           QList<QVariantList> {{1, 2}}, QSet<int> {1});
    EXPECT_EQ(sheet(own, "ریز بارنامه‌ها")->headers, (QStringList {"x", "y"}));
    EXPECT_EQ(sheet(own, "ریز بارنامه‌ها")->money_cols, QSet<int> {1});
    EXPECT_EQ(own.subtitle, " | مبنای کرایه: تناژ تحویل کارخانه");
}

// No rows: zero figures, an empty table with its totals, header-only sheets,
// no offsets sheet; a user without bills.view is refused.
TEST_F(PayoutList, EmptyAndRefused)
{
    const engine::Report r = catalog::after_receipt_list(*ctx, {});
    EXPECT_EQ(sheet_names(r), (QStringList {"ریز بارنامه‌ها", "واریز به تفکیک پلاک"}));
    EXPECT_EQ(sheet(r, "ریز بارنامه‌ها")->headers.size(), 11);
    EXPECT_TRUE(blocks<engine::Table>(r)[0].body.isEmpty());
    EXPECT_EQ(foot_texts(blocks<engine::Table>(r)[0])[2], "0");
    EXPECT_TRUE(notes(r).isEmpty());
    EXPECT_EQ(refusal([&] { catalog::after_receipt_list(*with_permissions({"debts.view"}), {}); }), DENIED);
}

// Offsets: a paid bill's recorded ledger and the plan of a pending one; the
// paid bills' ledgers are read in one statement however many there are.
TEST_F(PayoutList, OffsetsFromLedgerAndPlan)
{
    const qint64 ali = driver("علی", "513");
    const qint64 reza = driver("رضا", "700");
    const qint64 old_debt = debt(ali, "1403/04/01", 300);
    debt(reza, "1403/04/02", 40);
    const qint64 paid1 = ar_bill(ali, "1403/05/01", 1000);
    const qint64 paid2 = ar_bill(reza, "1403/05/01", 1000);
    ar_bill(ali, "1403/05/02", 2000);
    ar::pay(*ctx, {paid1, paid2}, QStringLiteral("1403/05/20"));
    debt(ali, "1403/04/03", 500);
    ar::ListFilter all;
    all.status = QStringLiteral("all");
    const QList<QVariantMap> rows = ar::list_items(*ctx, all);
    ASSERT_EQ(rows.size(), 3);

    QStringList ledger_reads;
    const engine::Report r = [&] {
        // Unset however the build ends: the trace is the program's, the list the test's.
        const auto untrace = qScopeGuard([] { app::core::db::Database::set_trace({}); });
        app::core::db::Database::set_trace([&](const QString& sql) {
            if (sql.contains("FROM offset_ledger") && sql.contains("WHERE o.source_bill_id"))
                ledger_reads << sql;
        });
        db.dispose();
        return catalog::after_receipt_list(*ctx, rows);
    }();
    EXPECT_EQ(ledger_reads.size(), 1) << ledger_reads.join("\n").toStdString();

    const engine::Sheet* offsets = sheet(r, "ریز تهاتر");
    ASSERT_TRUE(offsets);
    ASSERT_EQ(offsets->rows.size(), 3);
    const QVariantList first = offsets->rows[0];
    EXPECT_EQ(first[0].toString(), "1403/05/20");
    EXPECT_EQ(first[5].toString(), "— بدهی بدون بارنامه —");
    EXPECT_EQ(first[6].toString(), "1403/04/01");
    EXPECT_EQ(first[8].toString(), "ثبت دستی");
    EXPECT_EQ(first[9].toLongLong(), 300);
    EXPECT_EQ(first[10].toLongLong(), 0);
    EXPECT_EQ(first[11].toString(), "ثبت‌شده");
    EXPECT_EQ(offsets->rows[1][9].toLongLong(), 40);
    const QVariantList planned = offsets->rows[2];
    EXPECT_EQ(planned[0].toString(), app::core::jalali::today());
    EXPECT_EQ(planned[9].toLongLong(), 500);
    EXPECT_EQ(planned[10].toLongLong(), 0);
    EXPECT_EQ(planned[11].toString(), "پیش‌نمایش");
    EXPECT_EQ(offsets->money_cols, (QSet<int> {9, 10}));
    Q_UNUSED(old_debt);
}

}  // namespace
