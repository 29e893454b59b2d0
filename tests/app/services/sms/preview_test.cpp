// The send preview: final texts, parts, the stop list and the totals.
#include "app/core/clock.h"
#include "app/services/bills/fixture.h"
#include "app/services/sms/policy.h"
#include "app/services/sms/preview.h"

#include <QDateTime>

namespace sms = app::services::sms;
namespace policy = app::services::sms_policy;
using namespace bills_testing;

namespace {

class SmsSendPreview : public CompanyTest {
protected:
    void SetUp() override
    {
        CompanyTest::SetUp();
        exec(QStringLiteral("INSERT OR REPLACE INTO company (id, name, phone) VALUES (1, :n, :p)"),
             {{QStringLiteral("n"), QStringLiteral("ترابر نمونه")}, {QStringLiteral("p"), QStringLiteral("021-5550")}});
    }
    void stop_list(const QString& stored)
    {
        exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (:k, :v)"),
             {{QStringLiteral("k"), policy::BLOCK_KEY}, {QStringLiteral("v"), stored}});
    }
    // 1403/05/11, in the afternoon.
    app::core::clock::FixedClock clock{QDateTime(QDate(2024, 8, 1), QTime(15, 30))};
};

QVariantMap person(const QString& name, const QVariant& mobile, bool valid, const QVariantMap& more = {})
{
    QVariantMap row{{"kind", "driver"}, {"name", name}, {"mobile", mobile}, {"valid", valid}, {"debt", 1000}};
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

QString debt_text(const QString& name, const QString& amount = QStringLiteral("1,000"))
{
    return name + QStringLiteral(" عزیز، بدهی شما به ترابر نمونه ") + amount +
           QStringLiteral(" ریال است. لطفا تسویه بفرمایید.");
}

// The text with no slot filled but the automatic ones.
const QString NO_DATA = QStringLiteral("عزیز، بدهی شما به ترابر نمونه ریال است. لطفا تسویه بفرمایید.");

struct CountCase {
    const char* name;
    sms::Recipients rows;
    QString states;  // per output row: V valid, B blocked, I invalid
    int valid, invalid, blocked;
    QString sample;
};

// Every row in exactly one count; one row per number; blocked rows keep their
// text but are not valid; a valid row without a mobile counts as valid; the
// sample comes from the first valid row only.
TEST_F(SmsSendPreview, Counts)
{
    stop_list(QStringLiteral("09120000009"));
    const QList<CountCase> cases{
        {"none", {}, "", 0, 0, 0, NO_DATA},
        {"same number twice",
         {person("علی", "09120000001", true), person("رضا", "09120000001", true)},
         "V", 1, 0, 0, debt_text("علی")},
        {"blocked first, then valid",
         {person("مسدود", "09120000009", true), person("علی", "09120000001", true)},
         "BV", 1, 0, 1, debt_text("علی")},
        {"invalid and blocked only",
         {person("حسن", QVariant(), false), person("مسدود", "09120000009", true)},
         "IB", 0, 1, 1, NO_DATA},
        {"valid without a mobile", {person("دستی", QVariant(), true)}, "V", 1, 0, 0, debt_text("دستی")},
        {"rows without a mobile all kept",
         {person("الف", QVariant(), false), person("ب", "", false), person("پ", QVariant(), true)},
         "IIV", 1, 2, 0, debt_text("پ")},
    };
    for (const CountCase& c : cases) {
        const sms::Preview p = sms::preview(*ctx, QStringLiteral("debt_simple"), c.rows);
        QString states;
        qint64 parts = 0;
        for (const QVariantMap& row : p.rows) {
            const bool valid = row.value("valid").toBool();
            const bool blocked = row.value("blocked").toBool();
            states += valid ? "V" : blocked ? "B" : "I";
            EXPECT_EQ(row.value("parts").toInt(), policy::parts(row.value("text").toString())) << c.name;
            EXPECT_EQ(row.value("template"), QStringLiteral("debt_simple")) << c.name;
            EXPECT_EQ(row.value("text"), debt_text(row.value("name").toString())) << c.name;
            if (valid)
                parts += row.value("parts").toInt();
        }
        EXPECT_EQ(states, c.states) << c.name;
        EXPECT_EQ(p.valid, c.valid) << c.name;
        EXPECT_EQ(p.invalid, c.invalid) << c.name;
        EXPECT_EQ(p.blocked, c.blocked) << c.name;
        EXPECT_EQ(p.parts, parts) << c.name;
        EXPECT_EQ(p.sample, c.sample) << c.name;
    }
}

// Mended: a row's number is put in its normal form before the stop-list test,
// so a number that its source wrote with +98, groups or Persian digits is still
// held back (the stop list holds normal forms only).
TEST_F(SmsSendPreview, NormalisedBeforeStopTest)
{
    // Three numbers (the same number in two writings is one recipient).
    stop_list(QStringLiteral("09120000003|09120000005|09120000006"));
    const sms::Recipients rows{person("الف", "+98 912 000 0003", true), person("ب", "۰۹۱۲۰۰۰۰۰۰۵", true),
                               person("پ", "0912-000-0006", true), person("ت", "09120000004", true)};
    const sms::Preview p = sms::preview(*ctx, QStringLiteral("debt_simple"), rows);
    ASSERT_EQ(p.rows.size(), 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(p.rows[i].value("blocked").toBool()) << i;
        EXPECT_FALSE(p.rows[i].value("valid").toBool()) << i;
    }
    EXPECT_EQ(p.blocked, 3);
    EXPECT_EQ(p.valid, 1);
    EXPECT_EQ(p.parts, 1);
    EXPECT_EQ(p.rows[0].value("mobile"), QStringLiteral("+98 912 000 0003"));
}

struct SlotCase {
    const char* name;
    QString key;
    QVariantMap row;
    QVariantMap extra;
    QString expected;
};

// Row fields fill their slots; `extra` fills only what a row leaves empty (a
// zero, false or blank extra fills nothing); empty automatic slots keep the
// company's name and phone and today's date; the customer slot falls back to
// the name; missing slots leave nothing behind.
TEST_F(SmsSendPreview, SlotValues)
{
    const QList<SlotCase> cases{
        {"extra date for a row without one", "payment_done",
         {{"name", "رضا"}, {"bill", "ب/12"}, {"amount", 7000}},
         {{"date", "1403/01/02"}},
         "رضا عزیز، کرایه ب/12 مبلغ 7,000 ریال در 1403/01/02 واریز شد. ترابر نمونه"},
        {"own date wins over extra", "payment_done",
         {{"name", "رضا"}, {"bill", "ب/12"}, {"amount", 7000}, {"date", "1403/03/03"}},
         {{"date", "1403/01/02"}},
         "رضا عزیز، کرایه ب/12 مبلغ 7,000 ریال در 1403/03/03 واریز شد. ترابر نمونه"},
        {"zero, false and blank extras ignored", "payment_done",
         {{"name", "رضا"}, {"amount", 5}},
         {{"bill", "  "}, {"date", 0}, {"company", false}},
         "رضا عزیز، کرایه مبلغ 5 ریال در 1403/05/11 واریز شد. ترابر نمونه"},
        {"a debt of 0 takes the extra debt", "debt_simple", {{"name", "علی"}, {"debt", 0}}, {{"debt", 2500}},
         "علی عزیز، بدهی شما به ترابر نمونه 2,500 ریال است. لطفا تسویه بفرمایید."},
        {"extra company and phone", "visit_office", {{"name", "علی"}},
         {{"company", "دفتر دوم"}, {"phone", "021-1111"}},
         "علی عزیز، لطفا برای تسویه به دفتر دفتر دوم مراجعه بفرمایید. تماس: 021-1111"},
        {"today for a notice without a date", "office_closed", {{"name", "علی"}}, {},
         "همکاران گرامی، دفتر ترابر نمونه در 1403/05/11 تعطیل است. لطفا برنامه‌ریزی بفرمایید."},
        {"customer from the name", "portal_only_link", {{"name", "شرکت الف"}, {"link", "https://r.example.ir/c"}}, {},
         "شرکت الف عزیز، آدرس صفحه گزارش شما:\nhttps://r.example.ir/c\nکاربری و رمز، پیام بعدی. ترابر نمونه"},
        {"customer over the name", "portal_only_link",
         {{"name", "علی"}, {"customer", "شرکت ب"}, {"link", "https://r.example.ir/c"}}, {},
         "شرکت ب عزیز، آدرس صفحه گزارش شما:\nhttps://r.example.ir/c\nکاربری و رمز، پیام بعدی. ترابر نمونه"},
        {"missing slots", "payment_done", {}, {}, "عزیز، کرایه مبلغ ریال در 1403/05/11 واریز شد. ترابر نمونه"},
    };
    for (const SlotCase& c : cases) {
        QVariantMap row = c.row;
        row.insert("mobile", "09120000001");
        row.insert("valid", true);
        const QVariantMap extra_before = c.extra;
        const sms::Preview p = sms::preview(*ctx, c.key, {row}, c.extra);
        ASSERT_EQ(p.rows.size(), 1) << c.name;
        EXPECT_EQ(p.rows[0].value("text"), c.expected) << c.name;
        EXPECT_EQ(p.sample, c.expected) << c.name;
        EXPECT_EQ(c.extra, extra_before) << c.name;
    }
}

// Own texts only when asked for and known; an unknown own key falls back; an
// unknown chosen key fails the whole preview, even without recipients.
TEST_F(SmsSendPreview, TextChoice)
{
    const sms::Recipients rows{
        person("الف", "09120000001", true, {{"template", "payment_done_with_offset"}, {"offset", 1000}}),
        person("ب", "09120000002", true, {{"template", "no_such_text"}}),
        person("پ", "09120000003", true),
    };
    const sms::Preview own = sms::preview(*ctx, QStringLiteral("payment_done"), rows, {}, true);
    EXPECT_EQ(own.rows[0].value("template"), QStringLiteral("payment_done_with_offset"));
    EXPECT_TRUE(own.rows[0].value("text").toString().contains(QStringLiteral("کسر بدهی 1,000")));
    EXPECT_EQ(own.rows[1].value("template"), QStringLiteral("payment_done"));
    EXPECT_EQ(own.rows[2].value("template"), QStringLiteral("payment_done"));
    const sms::Preview chosen = sms::preview(*ctx, QStringLiteral("payment_done"), rows);
    for (const QVariantMap& row : chosen.rows)
        EXPECT_EQ(row.value("template"), QStringLiteral("payment_done"));
    EXPECT_EQ(refusal([&] { sms::preview(*ctx, QStringLiteral("free_text"), rows); }), policy::NOT_ALLOWED_TEXT);
    EXPECT_EQ(refusal([&] { sms::preview(*ctx, QStringLiteral("free_text"), {}); }), policy::NOT_ALLOWED_TEXT);
}

// Parts are summed over valid rows only; a long text takes several parts.
TEST_F(SmsSendPreview, PartsOfValidRowsOnly)
{
    stop_list(QStringLiteral("09120000002"));
    const QString long_items = QStringLiteral("ب").repeated(200);
    const sms::Recipients rows{
        person("الف", "09120000001", true, {{"items", long_items}}),
        person("ب", "09120000002", true, {{"items", long_items}}),
        person("پ", QVariant(), false, {{"items", long_items}}),
        person("ت", "09120000004", true),
    };
    const sms::Preview p = sms::preview(*ctx, QStringLiteral("payment_done_with_offset"), rows);
    const int long_parts = p.rows[0].value("parts").toInt();
    EXPECT_EQ(long_parts, policy::parts(p.rows[0].value("text").toString()));
    EXPECT_GE(long_parts, 4);
    EXPECT_GE(p.rows[1].value("parts").toInt(), 4);
    EXPECT_GE(p.rows[2].value("parts").toInt(), 4);
    EXPECT_EQ(p.rows[3].value("parts").toInt(), 1);
    EXPECT_EQ(p.parts, long_parts + 1);
    EXPECT_EQ(p.sample, p.rows[0].value("text"));
}

}  // namespace
