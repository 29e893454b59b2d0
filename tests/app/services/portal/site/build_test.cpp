#include "app/core/db/db.h"
#include "app/core/db/schema.h"
#include "app/core/jalali.h"
#include "app/services/portal/portal.h"
#include "app/services/portal/site/fixture.h"
#include "app/services/portal/site/site.h"
#include "app/services/portal/site/theme.h"
#include "support/temp_env.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <tuple>

namespace {

using namespace portal_site_testing;
namespace site = app::services::portal_site;
using app::core::json::OrderedMap;


class BuildTest : public SiteTest {
protected:
    QTemporaryDir cache;

    void two_customers()
    {
        site::save_account(*ctx, QStringLiteral("ali"), PW_A, site::KIND_CUSTOMER, CODE_A, QStringLiteral("آلفا"));
        site::save_account(*ctx, QStringLiteral("reza"), PW_B, site::KIND_CUSTOMER, CODE_B);
    }
    site::BuildResult build(const QVariant& from = {}, const QVariant& to = {})
    {
        return site::build_site(*ctx, from, to, cache.path());
    }
    QString setting(const QString& key) { return app::services::base::text_of(company.db.get_setting(key, QString())); }
};

TEST_F(BuildTest, NoAccountsNoSite)
{
    EXPECT_TRUE(site_refusal([&] { build(); }).startsWith(QStringLiteral("هنوز هیچ حساب کاربری ساخته نشده است.")));
}

// A customer with no usable password is left out and named, a password that
// cannot be opened on this computer told apart from none stored; with none
// usable at all the build stops with every reason.
TEST_F(BuildTest, AccountsWithoutPasswordAreSkipped)
{
    two_customers();
    const QString raw = setting(site::ACCOUNTS_KEY);
    const auto stored_pw = [&](const char* user) {
        return site::_load(*ctx).entries.value(site::user_id(QLatin1String(user))).value<OrderedMap>()
            .value(QStringLiteral("pw")).toString();
    };
    const QString pw_a = stored_pw("ali");
    const QString pw_b = stored_pw("reza");
    company.db.set_setting(site::ACCOUNTS_KEY, QString(raw).replace(pw_a, QStringLiteral("enc:v1:AAAA")));
    EXPECT_TRUE(site::accounts(*ctx).value(0).value(QStringLiteral("password_lost")).toBool());
    EXPECT_FALSE(site::accounts(*ctx).value(1).value(QStringLiteral("password_lost")).toBool());
    const auto r = build();
    EXPECT_EQ(r.summary.value(QStringLiteral("accounts")).toInt(), 1);
    EXPECT_EQ(r.summary.value(QStringLiteral("users")).toStringList(), QStringList{QStringLiteral("reza")});
    EXPECT_EQ(r.summary.value(QStringLiteral("skipped")).toStringList(),
              QStringList{QStringLiteral("\u2066ali\u2069 (رمز روی این رایانه خوانده نمی‌شود)")});

    company.db.set_setting(site::ACCOUNTS_KEY,
                           QString(raw).replace(pw_a, QStringLiteral("enc:v1:AAAA")).replace(pw_b, QString()));
    EXPECT_FALSE(site::accounts(*ctx).value(1).value(QStringLiteral("password_lost")).toBool());
    const QString message = site_refusal([&] { build(); });
    EXPECT_EQ(message,
              QStringLiteral("هیچ حسابی قابل انتشار نبود:\n\u2066ali\u2069 (رمز روی این رایانه خوانده نمی‌شود)\n"
                             "\u2066reza\u2069 (رمز ندارد)"));
}

// An account left out is named by its user name as one left-to-right run,
// its reason after it: a name of Latin words and signs reads as typed inside
// the Persian line wherever the line is shown, in the build's lines as in its
// refusal when no account is left.
TEST_F(BuildTest, SkippedLinesNameTheAccountAsOneLeftToRightRun)
{
    const QStringList users{QStringLiteral("ali reza"), QStringLiteral("_boss"), QStringLiteral("<b>x</b>"),
                            QStringLiteral("ali - 2")};
    for (qsizetype i = 0; i < users.size(); ++i)
        site::save_account(*ctx, users[i], PW_A, site::KIND_CUSTOMER, QStringLiteral("00%1").arg(i, 8, 10, QLatin1Char('0')));
    // Their passwords taken out of the stored accounts, as an account saved
    // without one keeps it.
    QString raw = setting(site::ACCOUNTS_KEY);
    for (const QString& user : users) {
        const QString pw = site::_load(*ctx).entries.value(site::user_id(user)).value<OrderedMap>()
                               .value(QStringLiteral("pw")).toString();
        ASSERT_FALSE(pw.isEmpty());
        raw.replace(pw, QString());
    }
    company.db.set_setting(site::ACCOUNTS_KEY, raw);
    QStringList lines;
    for (const QVariantMap& account : site::accounts(*ctx))
        lines << QChar(0x2066) + account.value(QStringLiteral("user")).toString() + QChar(0x2069)
                     + QStringLiteral(" (رمز ندارد)");
    ASSERT_EQ(lines.size(), users.size());
    EXPECT_EQ(site_refusal([&] { build(); }), QStringLiteral("هیچ حسابی قابل انتشار نبود:\n") + lines.join('\n'));

    site::save_account(*ctx, QStringLiteral("steel"), PW_B, site::KIND_CUSTOMER, CODE_B);
    lines.clear();
    for (const QVariantMap& account : site::accounts(*ctx))
        if (account.value(QStringLiteral("user")).toString() != QLatin1String("steel"))
            lines << QChar(0x2066) + account.value(QStringLiteral("user")).toString() + QChar(0x2069)
                         + QStringLiteral(" (رمز ندارد)");
    EXPECT_EQ(build().summary.value(QStringLiteral("skipped")).toStringList(), lines);
}

TEST_F(BuildTest, CustomerPayloadHoldsOnlyItsOwnBills)
{
    two_customers();
    add_bill(CODE_A, 12500);
    add_bill(QStringLiteral(" ") + CODE_A + QStringLiteral(" "), 7250, {{QStringLiteral("delivered_weight"), QVariant()}});
    add_bill(CODE_B, 999);
    const auto r = build();
    const OrderedMap a = open(r, QStringLiteral("ali"), PW_A);
    EXPECT_EQ(a.keys(), (QStringList{QStringLiteral("kind"), QStringLiteral("title"), QStringLiteral("columns"),
                                     QStringLiteral("keys"), QStringLiteral("rows"), QStringLiteral("totals"),
                                     QStringLiteral("range"), QStringLiteral("built"), QStringLiteral("company")}));
    EXPECT_EQ(a.value(QStringLiteral("title")).toString(), QStringLiteral("آلفا"));
    EXPECT_EQ(a.value(QStringLiteral("rows")).toList().size(), 2);
    const OrderedMap totals = a.value(QStringLiteral("totals")).value<OrderedMap>();
    EXPECT_EQ(totals.value(QStringLiteral("bills")).toInt(), 2);
    EXPECT_DOUBLE_EQ(totals.value(QStringLiteral("weight")).toDouble(), 19.75);
    EXPECT_DOUBLE_EQ(totals.value(QStringLiteral("delivered")).toDouble(), 0);
    const OrderedMap b = open(r, QStringLiteral("reza"), PW_B);
    EXPECT_EQ(b.value(QStringLiteral("title")).toString(), QStringLiteral("reza"));
    EXPECT_EQ(b.value(QStringLiteral("rows")).toList().size(), 1);
    // Another reader's password opens nothing, and neither does guessable data
    // such as the customer's national code or user name.
    for (const QString& guess : {PW_A, CODE_B, QStringLiteral("reza")})
        EXPECT_THROW(open(r, QStringLiteral("reza"), guess), std::runtime_error) << guess.toStdString();
}

// With the visit counter installed, a customer's package names the customer's
// page on the counter; the manager's carries none, and without the counter no
// package does.
TEST_F(BuildTest, CustomerPackageNamesItsVisitPage)
{
    two_customers();
    site::save_account(*ctx, QStringLiteral("boss"), PW_A, site::KIND_MANAGER);
    add_bill(CODE_A, 1000);
    const auto before = build();
    EXPECT_FALSE(open(before, QStringLiteral("ali"), PW_A).contains(QStringLiteral("view")));

    company.db.set_setting(app::services::portal::PHP_KEY, QStringLiteral("yes"));
    const auto r = build();
    const OrderedMap a = open(r, QStringLiteral("ali"), PW_A);
    EXPECT_EQ(a.keys().mid(6, 2), (QStringList{QStringLiteral("range"), QStringLiteral("view")}));
    const QVariantMap customer{{QStringLiteral("code"), CODE_A}};
    EXPECT_EQ(a.value(QStringLiteral("view")).toString(), app::services::portal::view_slug(*ctx, customer));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{24}$")).match(a.value(QStringLiteral("view")).toString()).hasMatch());
    EXPECT_NE(open(r, QStringLiteral("reza"), PW_B).value(QStringLiteral("view")), a.value(QStringLiteral("view")));
    EXPECT_FALSE(open(r, QStringLiteral("boss"), PW_A).contains(QStringLiteral("view")));
}

// The page carries only the salt and the build time; no national code, name or
// figure of any reader stands in it or in the cache, and only escaped company text.
TEST_F(BuildTest, PageHoldsNoReaderDataAndEscapesTheCompany)
{
    set_company(QStringLiteral("A&B <x> \"q\" 'y'"), QStringLiteral("021-1234"));
    two_customers();
    add_bill(CODE_A, 12500);
    const auto r = build();
    EXPECT_TRUE(r.page.contains(QStringLiteral("A&amp;B &lt;x&gt; &quot;q&quot; &#39;y&#39;")));
    EXPECT_FALSE(r.page.contains(QStringLiteral("<x>")));
    const QRegularExpression doc(QStringLiteral("\\{\"salt\": \"[0-9a-f]{24}\", \"built\": \"[0-9/: ]+\"\\}"));
    EXPECT_TRUE(doc.match(r.page).hasMatch()) << r.page.toStdString();
    QStringList secrets{CODE_A, CODE_B, PW_A, PW_B, QStringLiteral("آلفا"), QStringLiteral("ali"), QStringLiteral("reza")};
    QString cached;
    QDirIterator files(cache.path(), QDir::Files);
    while (files.hasNext()) {
        QFile f(files.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        cached += QString::fromUtf8(f.readAll());
    }
    // The template's own code may hold a short name by chance ("ali" in
    // "text-align"): the page must hold each no more often than the template.
    const QString tpl = app::services::portal_theme::SITE_HTML();
    for (const QString& s : secrets) {
        EXPECT_EQ(r.page.count(s), tpl.count(s)) << s.toStdString();
        // The cache holds sealed bytes as base64, where a short name stands
        // by chance (now and then "ali", three letters): a name in
        // the clear stands apart from the base64 letters.
        const QRegularExpression clear(QStringLiteral("(?<![A-Za-z0-9+/=])") + QRegularExpression::escape(s)
                                       + QStringLiteral("(?![A-Za-z0-9+/=])"));
        EXPECT_FALSE(clear.match(cached).hasMatch()) << s.toStdString();
    }
}

// The document salt is the company's own; a package is sealed again only when
// what it holds (less its time stamp) or the stored password changed.
TEST_F(BuildTest, UnchangedPackagesAreReused)
{
    two_customers();
    add_bill(CODE_A, 12500);
    add_bill(CODE_B, 100);
    const auto first = build();
    EXPECT_EQ(first.sealed, 2);
    const QString salt = setting(site::DOC_SALT_KEY);
    EXPECT_EQ(salt.size(), 24);

    const auto same = build();
    EXPECT_EQ(same.sealed, 0);
    EXPECT_EQ(texts(same), texts(first));
    EXPECT_EQ(setting(site::DOC_SALT_KEY), salt);

    add_bill(CODE_A, 5);
    const auto more = build();
    EXPECT_EQ(more.sealed, 1);
    EXPECT_EQ(package_text(more, QStringLiteral("reza")), package_text(first, QStringLiteral("reza")));
    EXPECT_NE(package_text(more, QStringLiteral("ali")), package_text(first, QStringLiteral("ali")));
    EXPECT_EQ(open(more, QStringLiteral("ali"), PW_A).value(QStringLiteral("rows")).toList().size(), 2);

    // The same password saved again is stored anew: the package follows it.
    site::save_account(*ctx, QStringLiteral("reza"), PW_B, site::KIND_CUSTOMER, CODE_B);
    EXPECT_EQ(build().sealed, 1);
    // A damaged cached package is sealed again rather than published.
    const QString key = site::account_key(salt, QStringLiteral("ali"));
    QFile damaged(cache.path() + QStringLiteral("/%1.json").arg(key));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("{\"salt\":");
    damaged.close();
    const auto repaired = build();
    EXPECT_EQ(repaired.sealed, 1);
    EXPECT_EQ(open(repaired, QStringLiteral("ali"), PW_A).value(QStringLiteral("rows")).toList().size(), 2);
}

// The build tells its steps, one per account and the sealing last, so a
// publish's progress window moves while the site is made.
TEST_F(BuildTest, BuildTellsAStepPerAccount)
{
    two_customers();
    add_bill(CODE_A, 12500);
    QList<std::tuple<int, int, QString>> steps;
    site::build_site(*ctx, {}, {}, cache.path(),
                     [&](int step, int total, const QString& what) { steps.append({step, total, what}); });
    ASSERT_EQ(steps.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::get<0>(steps[i]), i);
        EXPECT_EQ(std::get<1>(steps[i]), 3);
    }
    EXPECT_EQ(std::get<2>(steps[0]), QStringLiteral("ساخت گزارش «ali»"));
    EXPECT_EQ(std::get<2>(steps[2]), QStringLiteral("رمزگذاری 2 بسته"));
}

// Manager packages cover the manager period (three months unless chosen), built
// once for all manager accounts.
TEST_F(BuildTest, ManagerPackage)
{
    site::save_account(*ctx, QStringLiteral("boss"), PW_A, site::KIND_MANAGER);
    site::save_account(*ctx, QStringLiteral("owner"), PW_B, site::KIND_MANAGER, {}, QStringLiteral("مالک"));
    add_bill(CODE_A, 1000);
    const auto r = build();
    EXPECT_EQ(r.summary.value(QStringLiteral("accounts")).toInt(), 2);
    const OrderedMap boss = open(r, QStringLiteral("boss"), PW_A);
    EXPECT_EQ(boss.keys(), (QStringList{QStringLiteral("kind"), QStringLiteral("title"), QStringLiteral("reports"),
                                        QStringLiteral("range"), QStringLiteral("built"), QStringLiteral("company")}));
    EXPECT_EQ(boss.value(QStringLiteral("kind")).toString(), site::KIND_MANAGER);
    EXPECT_EQ(boss.value(QStringLiteral("title")).toString(), QStringLiteral("گزارش‌های مدیریتی"));
    const OrderedMap range = boss.value(QStringLiteral("range")).value<OrderedMap>();
    EXPECT_FALSE(range.value(QStringLiteral("from")).toString().isEmpty());
    EXPECT_FALSE(range.value(QStringLiteral("to")).toString().isEmpty());
    const OrderedMap owner = open(r, QStringLiteral("owner"), PW_B);
    EXPECT_EQ(owner.value(QStringLiteral("title")).toString(), QStringLiteral("مالک"));
    EXPECT_EQ(owner.value(QStringLiteral("reports")), boss.value(QStringLiteral("reports")));
}

TEST_F(BuildTest, OnlyDateFromGiven)
{
    two_customers();
    add_bill(CODE_A, 1, {{QStringLiteral("date"), QStringLiteral("1403/01/05")}});
    add_bill(CODE_A, 2, {{QStringLiteral("date"), QStringLiteral("1403/06/05")}});
    const auto r = build(QStringLiteral("1403/03/01"));
    EXPECT_EQ(r.summary.value(QStringLiteral("from")).toString(), QStringLiteral("1403/03/01"));
    EXPECT_TRUE(r.summary.value(QStringLiteral("to")).isNull());
    const OrderedMap a = open(r, QStringLiteral("ali"), PW_A);
    EXPECT_EQ(a.value(QStringLiteral("rows")).toList().size(), 1);
    const OrderedMap range = a.value(QStringLiteral("range")).value<OrderedMap>();
    EXPECT_EQ(range.value(QStringLiteral("from")).toString(), QStringLiteral("1403/03/01"));
    EXPECT_EQ(range.value(QStringLiteral("to")).toString(), QString());
}

// A package too large for a phone to open is left out with advice, before any
// key is derived for it.
TEST_F(BuildTest, OversizedPackageIsSkipped)
{
    two_customers();
    add_bill(CODE_A, 1, {{QStringLiteral("address"), QString(26 * 1024 * 1024, QLatin1Char('x'))}});
    add_bill(CODE_B, 1);
    ctx->db.set_setting(QStringLiteral("portal_columns"), QStringLiteral("date,address"));
    const auto r = build();
    EXPECT_EQ(r.summary.value(QStringLiteral("users")).toStringList(), QStringList{QStringLiteral("reza")});
    EXPECT_EQ(r.summary.value(QStringLiteral("skipped")).toStringList(),
              QStringList{QStringLiteral("\u2066ali\u2069 ") + site::TOO_BIG_TEXT});
}

TEST(SiteEscape, HtmlSpecialCharacters)
{
    EXPECT_EQ(site::_esc(QVariant()), QString());
    EXPECT_EQ(site::_esc(QStringLiteral("a&lt;<>\"'")), QStringLiteral("a&amp;lt;&lt;&gt;&quot;&#39;"));
}

}  // namespace

// The report site of a small company, built by the program and laid out as the
// publishing road lays it out (index.html, d/<account key>.json and the web-app
// files). The browser tests in tests/web open this very site: they run this test
// with VELCURIN_PORTAL_SITE_OUT naming the folder to write (and, for the
// benchmark, VELCURIN_PORTAL_SITE_ROWS the number of the first customer's bills).

namespace {

using namespace portal_site_testing;
namespace site = app::services::portal_site;

// Markup that must stay text wherever it is shown.
const QString PAGE_TRAP = QStringLiteral("<img src=x onerror=\"window.__pwned=1\">");

struct SiteReader {
    QString user;
    QString password;
    QString kind;
    QString code;
    QString label;
};

class PageSite : public SiteTest {
protected:
    QTemporaryDir temp;
    QTemporaryDir cache;

    QString out_dir()
    {
        const QByteArray wanted = qgetenv("VELCURIN_PORTAL_SITE_OUT");
        return wanted.isEmpty() ? temp.path() : QString::fromLocal8Bit(wanted);
    }
    static int bill_count()
    {
        bool ok = false;
        const int n = qEnvironmentVariableIntValue("VELCURIN_PORTAL_SITE_ROWS", &ok);
        return ok && n > 0 ? n : 40;
    }
    void add_bills(const QString& code, const QString& name, int n, int first_no)
    {
        static const QStringList places{QStringLiteral("تهران"), QStringLiteral("اصفهان"), QStringLiteral("مشهد"),
                                        QStringLiteral("تبریز"), QStringLiteral("شیراز"), QStringLiteral("یزد"),
                                        QStringLiteral("کرمان"), QStringLiteral("رشت"), QStringLiteral("قم"),
                                        QStringLiteral("اراک"), PAGE_TRAP};
        company.db.write([&](app::core::db::Connection& c) {
            auto bills = app::core::db::table(QStringLiteral("bills"));
            for (int i = 0; i < n; ++i) {
                const int month = 1 + (i * 12 / n) % 12;
                const int day = 1 + (i * 7) % (month <= 6 ? 31 : 29);
                QVariantMap v{
                    {QStringLiteral("date"), QStringLiteral("1404/%1/%2").arg(month, 2, 10, QLatin1Char('0')).arg(day, 2, 10, QLatin1Char('0'))},
                    {QStringLiteral("bill_no"), QString::number(first_no + i)},
                    {QStringLiteral("receiver_national_code"), code},
                    {QStringLiteral("receiver_name"), name},
                    {QStringLiteral("driver_name"), i % 5 == 3 ? PAGE_TRAP : QStringLiteral("راننده %1").arg(i % 17)},
                    {QStringLiteral("origin"), QStringLiteral("بندرعباس")},
                    {QStringLiteral("destination"), places[i % places.size()]},
                    {QStringLiteral("cargo"), QStringLiteral("کاشی")},
                    {QStringLiteral("weight"), 20000 + (i * 137) % 9000},
                    {QStringLiteral("delivered_weight"), 20000 + (i * 137) % 9000 - (i % 4) * 10},
                    {QStringLiteral("freight_amount"), 11550000 + i * 1000},
                    {QStringLiteral("commission_amount"), 1550000}};
                bills.insert(c, v);
            }
        });
    }
    static void write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
};

TEST_F(PageSite, WritesTheFixtureSite)
{
    set_company(QStringLiteral("باربری نمونه ") + PAGE_TRAP, QStringLiteral("021-66554433"));
    company.db.set_setting(app::services::portal::COLUMNS_KEY,
                           QStringLiteral("date,bill_no,driver_name,plate,origin,destination,"
                                          "receiver_name,cargo,weight,delivered_weight,freight_amount"));
    company.db.set_setting(app::services::portal::PHP_KEY, QStringLiteral("yes"));
    const QList<SiteReader> readers{
        {QStringLiteral("Ali Rezaei"), QStringLiteral("alpha-pass-0001"), site::KIND_CUSTOMER,
         QStringLiteral("0012345678"), QStringLiteral("شرکت آلفا ") + PAGE_TRAP},
        {QStringLiteral("reza"), QStringLiteral("beta-pass-00002"), site::KIND_CUSTOMER, QStringLiteral("0087654321"),
         QStringLiteral("رضا")},
        {QStringLiteral("boss"), QStringLiteral("boss-pass-00003"), site::KIND_MANAGER, {}, QStringLiteral("مدیریت")}};
    for (const SiteReader& r : readers)
        site::save_account(*ctx, r.user, r.password, r.kind, r.code, r.label);
    const int rows = bill_count();
    add_bills(readers[0].code, readers[0].label, rows, 500000);
    add_bills(readers[1].code, readers[1].label, 3, 900000);

    const site::BuildResult built = site::build_site(*ctx, QStringLiteral("1400/01/01"), QStringLiteral("1410/12/29"),
                                                     cache.path());
    ASSERT_EQ(built.packages.size(), readers.size());
    const QString dir = out_dir();
    QDir(dir + QStringLiteral("/d")).removeRecursively();
    write(dir + QStringLiteral("/index.html"), built.page.toUtf8());
    for (qsizetype i = 0; i < built.packages.size(); ++i)
        write(dir + QLatin1Char('/') + built.packages[i].first, built.package_text(i).toUtf8());
    for (const auto& [name, bytes] : site::pwa_files(*ctx))
        write(dir + QLatin1Char('/') + name, bytes);

    // What the browser tests need to know of the site.
    QJsonArray list;
    for (const SiteReader& r : readers)
        list.append(QJsonObject{{QStringLiteral("user"), r.user}, {QStringLiteral("password"), r.password},
                                {QStringLiteral("kind"), r.kind},
                                {QStringLiteral("key"), site::account_key(site::doc_salt(*ctx), r.user)},
                                {QStringLiteral("title"), r.label},
                                {QStringLiteral("rows"), r.user == readers[0].user ? rows : r.user == readers[1].user ? 3 : 0}});
    write(dir + QStringLiteral("/fixture.json"), QJsonDocument(QJsonObject{{QStringLiteral("readers"), list}}).toJson());

    // The template's placeholders are all filled and the markup in the company
    // name stands escaped in the page.
    for (const char* ph : {"__DOC__", "__COMPANY__", "__PHONE__"})
        EXPECT_FALSE(built.page.contains(QLatin1String(ph))) << ph;
    EXPECT_FALSE(built.page.contains(PAGE_TRAP));
    EXPECT_EQ(built.page.count(site::_esc(QStringLiteral("باربری نمونه ") + PAGE_TRAP)), 4);
    EXPECT_EQ(built.page.count(QStringLiteral("021-66554433")), 2);
    EXPECT_TRUE(built.page.contains(QStringLiteral("const DOC = {\"salt\": \"")));
    // The page never reaches outside its own folder.
    for (const char* far : {"src=\"http", "href=\"http", "src=\"/", "href=\"/", "url(", "@import", "fetch(\"http"})
        EXPECT_FALSE(built.page.contains(QLatin1String(far))) << far;
}

// The calendar table shared with the page: its conversion agrees with the
// program's own Jalali calendar, day by day.
TEST(JalaliTable, MatchesTheProgramsCalendar)
{
    QFile file(testing_support::test_data_dir() + QStringLiteral("/portal/j2g.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray cases = QJsonDocument::fromJson(file.readAll()).array();
    ASSERT_GE(cases.size(), 20);
    for (const auto& item : cases) {
        const QJsonObject c = item.toObject();
        const QString j = c.value(QStringLiteral("j")).toString();
        const QDate g = QDate::fromString(c.value(QStringLiteral("g")).toString(), Qt::ISODate);
        EXPECT_EQ(app::core::jalali::to_gregorian(j), g) << j.toStdString();
        EXPECT_EQ(app::core::jalali::from_gregorian(g), j) << j.toStdString();
        EXPECT_EQ(app::core::jalali::is_leap(j.left(4).toInt()), c.value(QStringLiteral("leap")).toBool()) << j.toStdString();
        // Saturday is the first day of the Persian week.
        EXPECT_EQ((g.dayOfWeek() % 7 + 1) % 7, c.value(QStringLiteral("weekday")).toInt()) << j.toStdString();
    }
}

}  // namespace
