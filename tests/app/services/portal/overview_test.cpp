// The customers tab's rows: all-time figures beside the figures of the report
// range, the site address and the phone kept on the national code.
#include "fixture.h"

using namespace portal_testing;

namespace {

// The order of the rows is kept, so keys[n] names rows[n] in the test below. A row without a code
// is keyed as "@" and its name, which keeps it apart from the rows keyed by code.
QStringList keys_of(const QList<QVariantMap>& rows)
{
    QStringList out;
    for (const QVariantMap& row : rows)
        out << (row.value("code").toString().isEmpty() ? QStringLiteral("@") + row.value("name").toString()
                                                       : row.value("code").toString());
    return out;
}

}  // namespace

class PortalOverviewTest : public PortalTest {};

TEST_F(PortalOverviewTest, RangeFiguresOrderAndPhones)
{
    add_company();
    portal::set_phone(*ctx, QStringLiteral("0012345678"), QStringLiteral("09121234567"));
    struct Case {
        const char* name;
        QVariant from;
        QVariant to;
        // Expected `bills_range` by key. The map holds no order of rows; the order is checked
        // separately, between neighbours.
        QMap<QString, qint64> in_range;
    };
    const QString delta = QStringLiteral("۰۰۹۸۷۶۵۴۳۲");
    const QString alpha = QStringLiteral("@شرکت آلفا");
    const QString unknown = QStringLiteral("@نامشخص");
    // Customers without a bill in the range stay listed with 0. The last case gives no ends, so
    // the saved range applies and its counts are the all-time ones.
    const QList<Case> cases{
        {"month two", QStringLiteral("1403/02/01"), QStringLiteral("1403/02/31"),
         {{"0012345678", 2}, {delta, 2}, {alpha, 0}, {unknown, 0}, {"123456789", 0}}},
        {"only a start", QStringLiteral("1403/04/01"), QVariant(),
         {{"0012345678", 0}, {delta, 0}, {alpha, 1}, {unknown, 2}, {"123456789", 0}}},
        {"saved range: all", QVariant(), QVariant(),
         {{"0012345678", 4}, {delta, 2}, {alpha, 2}, {unknown, 2}, {"123456789", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QVariantMap> rows = portal::overview(*ctx, c.from, c.to);
        const QStringList keys = keys_of(rows);
        // Checked first because value() reads 0 for a key the map lacks, so a surplus row without
        // bills would match its count.
        ASSERT_EQ(rows.size(), c.in_range.size());
        for (qsizetype n = 0; n < rows.size(); ++n) {
            EXPECT_EQ(rows[n].value("bills_range").toLongLong(), c.in_range.value(keys[n])) << keys[n].toStdString();
            EXPECT_EQ(rows[n].value("link").toString(), QString());
            const bool cement = keys[n] == QLatin1String("0012345678");
            EXPECT_EQ(rows[n].value("phone").toString(), cement ? QStringLiteral("09121234567") : QString());
            if (n == 0)
                continue;
            // By range figures, then by all-time bills, both descending.
            const qint64 r0 = rows[n - 1].value("bills_range").toLongLong(), r1 = rows[n].value("bills_range").toLongLong();
            EXPECT_GE(r0, r1);
            // In month two 0012345678 and `delta` both have 2 bills; over all dates they have 4
            // and 2, so 0012345678 stands first.
            if (r0 == r1) {
                EXPECT_GE(rows[n - 1].value("bills").toLongLong(), rows[n].value("bills").toLongLong());
            }
        }
    }
    // Equal range figures: more bills over all dates first.
    EXPECT_EQ(keys_of(portal::overview(*ctx, QStringLiteral("1403/02/01"), QStringLiteral("1403/02/31"))).first(),
              QStringLiteral("0012345678"));
    // Without ends the saved range is "all", so the range's tons must equal the all-time tons.
    const QList<QVariantMap> all = portal::overview(*ctx);
    for (const QVariantMap& row : all)
        EXPECT_DOUBLE_EQ(row.value("tons_range").toDouble(), row.value("tons").toDouble());
    // A user without permissions gets a ServiceError, not an empty list.
    EXPECT_THROW(portal::overview(*with_permissions({})), app::services::base::ServiceError);
}
