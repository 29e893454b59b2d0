// One customer's bill rows, the report columns and the cells of a package.
#include "fixture.h"

#include "app/core/db/schema.h"

using namespace portal_testing;
using app::core::db::CompactRow;
using app::core::db::CompactRows;

class PortalBillRowsTest : public PortalTest {};

// A code matches trimmed on both sides; no code matches by trimmed name and
// ignores codes; rows come by date then id, with the driver file joined in.
TEST_F(PortalBillRowsTest, BillsOfMatchesAndJoinsTheDriver)
{
    add_company();
    const CompactRows rows = portal::bills_of(*ctx, " 0012345678");
    ASSERT_EQ(rows.size(), 4);
    QStringList dates;
    for (const CompactRow& row : rows)
        dates << row.value("date").toString();
    EXPECT_EQ(dates, QStringList({"1403/01/05", "1403/02/01", "1403/02/01", "1403/03/20"}));
    EXPECT_LT(rows[1].value("id").toLongLong(), rows[2].value("id").toLongLong());

    EXPECT_EQ(rows[0].value("driver_name").toString(), QStringLiteral("علی رضایی"));
    EXPECT_EQ(rows[0].value("driver_mobile").toString(), "09350001122");
    EXPECT_EQ(rows[0].value("plate").toString(), QStringLiteral("ایران 45 - 513 ع 12"));
    // An empty name on the bill falls back to the driver file; no plate there.
    EXPECT_EQ(rows[2].value("driver_name").toString(), QStringLiteral("حسن بی‌پلاک"));
    EXPECT_EQ(rows[2].value("plate").toString(), "");
    EXPECT_TRUE(rows[2].value("plate_three").isNull());
    // No driver file: the bill's own name, no mobile, no plate.
    EXPECT_EQ(rows[3].value("driver_name").toString(), QStringLiteral("راننده دستی"));
    EXPECT_TRUE(rows[3].value("driver_mobile").isNull());
    EXPECT_EQ(rows[3].value("plate").toString(), "");
    EXPECT_EQ(rows[0].value("bill_no").toString(), "B-1");

    EXPECT_EQ(portal::bills_of(*ctx, "", QStringLiteral("شرکت آلفا ")).size(), 2);
    // A name reaches only the bills without a code, as its customer row counts
    // them: a coded customer of the same name keeps its bills to itself.
    EXPECT_EQ(portal::bills_of(*ctx, "", QStringLiteral("کارخانه سیمان")).size(), 0);
    bill("1403/05/01", QVariant(), "کارخانه سیمان", 10, ali);
    EXPECT_EQ(portal::bills_of(*ctx, "", QStringLiteral("کارخانه سیمان")).size(), 1);
    EXPECT_EQ(portal::bills_of(*ctx, "0012345678", {}, "1403/02/01", "1403/02/01").size(), 2);
    EXPECT_EQ(portal::bills_of(*ctx, "0012345678", {}, "1403/02/02").size(), 1);
    EXPECT_EQ(portal::bills_of(*ctx, "9999999999").size(), 0);

    auto clerk = with_permissions({"settings.edit"});
    EXPECT_EQ(refusal([&] { portal::bills_of(*clerk, "0012345678"); }), DENIED);
}

// The query of one customer's bills reads its own index, not the whole table,
// and needs no sort.
TEST_F(PortalBillRowsTest, BillsOfUsesTheReceiverIndex)
{
    const QString plan_sql =
        "EXPLAIN QUERY PLAN SELECT b.id FROM bills b LEFT JOIN drivers d ON d.id = b.driver_id"
        " WHERE TRIM(b.receiver_national_code) = :code AND b.date >= :f ORDER BY b.date, b.id";
    QStringList details;
    for (const QVariantMap& row : db.fetchall(plan_sql, {{"code", "1"}, {"f", "1403/01/01"}}))
        details << row.value("detail").toString();
    const QString plan = details.join(" | ");
    EXPECT_TRUE(plan.contains("ix_bills_receiver_code_date")) << plan.toStdString();
    EXPECT_FALSE(plan.contains("TEMP B-TREE")) << plan.toStdString();
}

// A file made before the index gets it at the next opening.
TEST_F(PortalBillRowsTest, OlderFileGetsTheIndex)
{
    exec("DROP INDEX ix_bills_receiver_code_date");
    app::core::db::Database again(db.path());
    again.initialize();
    EXPECT_EQ(again.scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'ix_bills_receiver_code_date'").toInt(), 1);
}

TEST_F(PortalBillRowsTest, ColumnsOf)
{
    const QStringList defaults = portal::DEFAULT_COLUMNS();
    struct Case {
        QString stored;
        QStringList expected;
    };
    const QList<Case> settings{
        {" date ,, plate ", {"date", "plate"}},
        {"nothing,else", defaults},
        {"", defaults},
        {"date,date", {"date", "date"}},
    };
    for (const Case& c : settings) {
        db.set_setting(portal::COLUMNS_KEY, c.stored);
        EXPECT_EQ(portal::columns_of(*ctx), c.expected) << c.stored.toStdString();
    }
    EXPECT_EQ(portal::columns_of(*ctx, QStringList{"weight", "bogus", "date"}), QStringList({"weight", "date"}));
    EXPECT_EQ(portal::columns_of(*ctx, QStringList{}), defaults);
    EXPECT_EQ(portal::columns_of(*ctx, QStringList{" date"}), defaults);
    EXPECT_EQ(portal::COLUMNS().size(), 14);
    for (const QString& key : defaults)
        EXPECT_FALSE(portal::column_title(key).isEmpty());
}

TEST_F(PortalBillRowsTest, RowsPayloadCells)
{
    const QStringList cols{"bill_no", "weight", "freight_amount", "delivered_weight", "driver_name"};
    struct Case {
        QVariantMap row;
        QVariantList cells;
    };
    const QList<Case> cases{
        {{{"bill_no", QVariant()}, {"weight", QVariant()}, {"freight_amount", QVariant()}},
         {"", 0.0, qint64(0), 0.0, ""}},
        {{{"bill_no", 1234}, {"weight", 12.5}, {"freight_amount", 99.9}, {"delivered_weight", "7.25"},
          {"driver_name", QStringLiteral("علی")}},
         {"1234", 12.5, qint64(99), 7.25, QStringLiteral("علی")}},
        {{{"bill_no", "B-1"}, {"weight", "0"}, {"freight_amount", "150000"}}, {"B-1", 0.0, qint64(150000), 0.0, ""}},
        {{{"freight_amount", -12.7}}, {"", 0.0, qint64(-12), 0.0, ""}},
    };
    for (const Case& c : cases) {
        const QList<QVariantList> out = portal::_rows_payload(*ctx, {CompactRow::from_map(c.row)}, cols);
        ASSERT_EQ(out.size(), 1);
        EXPECT_EQ(out.first(), c.cells);
        EXPECT_EQ(out.first().at(2).typeId(), QMetaType::LongLong);
        EXPECT_EQ(out.first().at(1).typeId(), QMetaType::Double);
    }
    EXPECT_THROW(portal::_rows_payload(*ctx, {CompactRow::from_map({{"weight", "heavy"}})}, cols),
                 std::invalid_argument);
    EXPECT_THROW(portal::_rows_payload(*ctx, {CompactRow::from_map({{"freight_amount", "12.5"}})}, cols),
                 std::invalid_argument);
}

// Cells of real rows keep the order of the rows and of the columns.
TEST_F(PortalBillRowsTest, RowsPayloadOfRealRows)
{
    add_company();
    const CompactRows rows = portal::bills_of(*ctx, "0012345678");
    const QList<QVariantList> cells = portal::_rows_payload(*ctx, rows, {"date", "plate", "weight"});
    ASSERT_EQ(cells.size(), 4);
    EXPECT_EQ(cells[0], QVariantList({"1403/01/05", QStringLiteral("ایران 45 - 513 ع 12"), 12000.0}));
    EXPECT_EQ(cells[3], QVariantList({"1403/03/20", "", 0.0}));
}

TEST_F(PortalBillRowsTest, SafeName)
{
    const QList<std::pair<QVariant, QString>> cases{
        {QStringLiteral("الف/:ب"), QStringLiteral("الف_ب")},
        {"...", "customer"},
        {"   ", "customer"},
        {QVariant(), "customer"},
        {false, "customer"},
        {" .a|b?. ", "a_b_"},
        {QString(50, QLatin1Char('x')), QString(40, QLatin1Char('x'))},
        {QString(39, QLatin1Char('x')) + " y", QString(39, QLatin1Char('x')) + " "},
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(portal::_safe(name), safe) << name.toString().toStdString();
    EXPECT_EQ(portal::_safe("abcdef", 3), "abc");
}
