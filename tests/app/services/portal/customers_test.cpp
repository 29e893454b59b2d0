// The customers of the report site and their phone numbers.
#include "fixture.h"

using namespace portal_testing;

namespace {

// Gives the first row with this key by a plain scan, or an empty map when none has it. Callers
// check for the empty map first, since its missing values would read as 0 and empty text.
QVariantMap by_key(const QList<QVariantMap>& rows, const QString& key)
{
    for (const QVariantMap& row : rows) {
        if (portal::customer_key(row) == key)
            return row;
    }
    return {};
}

}  // namespace

class PortalCustomersTest : public PortalTest {};

// Codes group trimmed; bills without a code group by their trimmed name, so a
// name written with blanks joins the same customer (one row per key).
TEST_F(PortalCustomersTest, GroupsByTrimmedCodeThenTrimmedName)
{
    add_company();
    const QList<QVariantMap> rows = portal::customers(*ctx);
    QStringList keys;
    for (const QVariantMap& row : rows)
        keys << portal::customer_key(row);
    // A set drops repeats, so equal sizes mean no key occurs twice; `by_key` stops at the first
    // match and would hide a second row.
    EXPECT_EQ(keys.size(), QSet<QString>(keys.begin(), keys.end()).size()) << keys.join(u'|').toStdString();

    struct Case {
        QString key;
        qint64 bills;
        double weight;
        double tons;
        bool has_code;
        QString first;
        QString last;
    };
    // Worked from the fixture: 12000 + 8000 + 500 and one missing weight give 20500, and tons are
    // a thousandth of that, 20.5. The nine-digit code is still the key although has_code is false.
    // The blank and the missing name share one placeholder customer, whose weight is 10 plus
    // nothing.
    const QList<Case> cases{
        {"0012345678", 4, 20500, 20.5, true, "1403/01/05", "1403/03/20"},
        {QStringLiteral("۰۰۹۸۷۶۵۴۳۲"), 2, 750, 0.75, true, "1403/02/10", "1403/02/11"},
        {"123456789", 1, 1000, 1, false, "1403/01/15", "1403/01/15"},
        {QStringLiteral("@شرکت آلفا"), 2, 750, 0.75, false, "1403/01/20", "1403/04/02"},
        {QStringLiteral("@نامشخص"), 2, 10, 0.01, false, "1403/04/03", "1403/04/04"},
    };
    ASSERT_EQ(rows.size(), cases.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        const QVariantMap row = by_key(rows, c.key);
        ASSERT_FALSE(row.isEmpty());
        EXPECT_EQ(row.value("bills").toLongLong(), c.bills);
        EXPECT_DOUBLE_EQ(row.value("weight").toDouble(), c.weight);
        EXPECT_DOUBLE_EQ(row.value("tons").toDouble(), c.tons);
        EXPECT_EQ(row.value("has_code").toBool(), c.has_code);
        EXPECT_EQ(row.value("first_date").toString(), c.first);
        EXPECT_EQ(row.value("last_date").toString(), c.last);
        EXPECT_EQ(row.value("code").toString(), row.value("code").toString().trimmed());
        EXPECT_EQ(row.value("name").toString(), row.value("name").toString().trimmed());
    }
    // Four bills is the single highest count, so the first row is certain. Customers with two
    // bills tie, so the loop asks only that counts do not rise.
    EXPECT_EQ(rows.first().value("code").toString(), QStringLiteral("0012345678"));
    for (qsizetype i = 1; i < rows.size(); ++i)
        EXPECT_GE(rows[i - 1].value("bills").toLongLong(), rows[i].value("bills").toLongLong());
}

// Both bounds inclusive, compared as text; an empty bound is open.
TEST_F(PortalCustomersTest, DateBounds)
{
    add_company();
    struct Case {
        QString from;
        QString to;
        qint64 bills;
    };
    // Dates are zero-padded year/month/day, so text order is date order. Up to 1403/01/20 the
    // bills of 01/05, 01/15 and 01/20 count, the last one sitting on the bound itself; from
    // 1403/04/02 it is 04/02, 04/03 and 04/04.
    const QList<Case> cases{{"", "", 11}, {"", "1403/01/20", 3}, {"1403/04/02", "", 3},
                            {"1403/02/01", "1403/02/01", 2}, {"1404/01/01", "", 0}};
    for (const Case& c : cases) {
        // Summed over the customers, so the count depends on the bounds and not on the grouping.
        qint64 total = 0;
        for (const QVariantMap& row : portal::customers(*ctx, c.from, c.to))
            total += row.value("bills").toLongLong();
        EXPECT_EQ(total, c.bills) << c.from.toStdString() << " " << c.to.toStdString();
    }
    EXPECT_TRUE(portal::customers(*ctx, "1405/01/01").isEmpty());
}

TEST_F(PortalCustomersTest, NeedsBillsView)
{
    auto clerk = with_permissions({"settings.edit"});
    EXPECT_EQ(refusal([&] { portal::customers(*clerk); }), DENIED);
}

TEST_F(PortalCustomersTest, CustomerKey)
{
    // A trimmed code wins over the name, even with has_code false. Without a code the key is "@"
    // and the trimmed name, and a missing name leaves the bare "@".
    const QList<std::pair<QVariantMap, QString>> cases{
        {{{"code", " 0012345678 "}, {"name", "x"}}, "0012345678"},
        {{{"code", ""}, {"name", QStringLiteral(" شرکت آلفا ")}}, QStringLiteral("@شرکت آلفا")},
        {{{"code", QVariant()}}, "@"},
        {{{"code", "123"}, {"has_code", false}}, "123"},
        {{}, "@"},
    };
    for (const auto& [row, key] : cases)
        EXPECT_EQ(portal::customer_key(row), key);
}

// A damaged phone map reads as empty; blank entries are left out; stored
// order is kept and a replaced number keeps its place.
TEST_F(PortalCustomersTest, PhoneMapReadsAndKeepsOrder)
{
    // An array, a number, broken text and an empty text are not JSON objects and give no entries.
    // In the last one only "4" has a number left.
    const QList<std::pair<QString, int>> damaged{
        {"[1, 2]", 0}, {"12", 0}, {"{broken", 0}, {"", 0}, {R"({"1": null, "2": "", "3": "  ", "4": "0912"})", 1}};
    for (const auto& [stored, size] : damaged) {
        db.set_setting(portal::PHONES_KEY, stored);
        EXPECT_EQ(portal::phones(*ctx).size(), size) << stored.toStdString();
    }
    // "b" stands before "a" so that a map sorted by key on saving would fail the exact text
    // comparison below.
    db.set_setting(portal::PHONES_KEY, R"({"b": "09120000001", "a": "09120000002"})");
    EXPECT_EQ(portal::set_phone(*ctx, " b ", QStringLiteral("+98 912 000 0009")), "09120000009");
    EXPECT_EQ(portal::set_phone(*ctx, "c", QStringLiteral("۰۹۱۲۰۰۰۰۰۰۳")), "09120000003");
    EXPECT_EQ(db.get_setting(portal::PHONES_KEY).toString(),
              R"({"b": "09120000009", "a": "09120000002", "c": "09120000003"})");
    EXPECT_EQ(portal::phone_of(*ctx, " a"), "09120000002");
    EXPECT_EQ(portal::phone_of(*ctx, QString()), "");
    EXPECT_EQ(portal::phone_of(*ctx, "zz"), "");
}

TEST_F(PortalCustomersTest, SetPhoneNormalisesRemovesAndRefuses)
{
    // Each form ends as eleven Latin digits starting with 09: the country prefix gives way to 0,
    // and a number starting with 9 gains one.
    const QList<std::pair<QString, QString>> typed{
        {QStringLiteral("۰۹۱۲۱۲۳۴۵۶۷"), "09121234567"},
        {"00989121234567", "09121234567"},
        {"+98 912 123 4567", "09121234567"},
        {"9121234567", "09121234567"},
    };
    for (const auto& [mobile, stored] : typed)
        EXPECT_EQ(portal::set_phone(*ctx, "0012345678", mobile), stored) << mobile.toStdString();
    // A blank number removes the entry; removing it again is no error and leaves an empty object.
    EXPECT_EQ(portal::set_phone(*ctx, "0012345678", "   "), "");
    EXPECT_TRUE(portal::phones(*ctx).isEmpty());
    EXPECT_EQ(portal::set_phone(*ctx, "0012345678", ""), "");
    EXPECT_EQ(db.get_setting(portal::PHONES_KEY).toString(), "{}");

    portal::set_phone(*ctx, "1", "09120000001");
    const QString before = db.get_setting(portal::PHONES_KEY).toString();
    EXPECT_EQ(refusal([&] { portal::set_phone(*ctx, "  ", "09120000001"); }),
              QStringLiteral("این مشتری کد ملی ندارد؛ بدون آن شماره‌اش ذخیره نمی‌شود."));
    EXPECT_EQ(refusal([&] { portal::set_phone(*ctx, "1", "12345"); }),
              QStringLiteral("شماره موبایل معتبر نیست. نمونه درست: ۰۹۱۲۱۲۳۴۵۶۷"));
    EXPECT_EQ(db.get_setting(portal::PHONES_KEY).toString(), before);

    auto viewer = with_permissions({"bills.view"});
    EXPECT_EQ(refusal([&] { portal::set_phone(*viewer, "1", "09120000002"); }), DENIED);
    // Reading needs no settings.edit, and the old number shows that the refused write changed
    // nothing.
    EXPECT_EQ(portal::phone_of(*viewer, "1"), "09120000001");
}
