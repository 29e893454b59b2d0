// The SMS service against a real company file, the real secret box and the
// scripted loopback panel: readiness, saving the panel settings, sending one
// message through the whole gate with its send-log row, the hard cap, secrets
// kept out of every record, the diagnosis and the history totals.
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/secretbox.h"
#include "app/core/sms_gateway/sms_gateway.h"
#include "app/services/bills/fixture.h"
#include "app/services/sms/policy.h"
#include "app/services/sms/sms.h"
#include "support/sms_panel.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>

namespace sms = app::services::sms;
namespace gw = app::core::sms_gateway;
namespace secretbox = app::core::secretbox;
namespace policy = app::services::sms_policy;
using namespace bills_testing;
using testing_support::SmsPanel;

namespace {

// Serves both as the stored credential and as the text searched for in the logs, so it must stay
// distinctive enough never to turn up there by chance.
const QString PANEL_PASSWORD = QStringLiteral("pw-Secret-77");
// Compared with startsWith, so only the opening of the quiet-hours refusal is pinned. The tests
// place the clock at 23:00 to get it and at 10:00 to avoid it.
const QString QUIET_START = QStringLiteral("ارسال پیامک بین ساعت 22");
// The 500 here is matched by the 500 parts that the order test logs for the fixed day; change one
// and the other must follow.
const QString CAP_START = QStringLiteral("سقف ارسال روزانه 500");

// Nine fixed digits plus two give an eleven-digit mobile: "01" becomes 09120000001. The ending
// picks how the scripted panel behaves: here 01 is accepted, 06 refused, 12 never answered, and 21
// answered with the credentials repeated.
QString svc_number(const char* last_two) { return QStringLiteral("091200000") + QString::fromLatin1(last_two); }

// 1 August 2024 is 1403/05/11 in Tehran.
QDateTime svc_at(int hour, int minute) { return QDateTime(QDate(2024, 8, 1), QTime(hour, minute)); }

// One panel serves the whole suite, while the company file, the clock and the program log are set
// up afresh for each test. The panel's request counts therefore carry over between tests, which is
// why the tests compare a count taken before a send with one taken after it.
class SmsServiceTest : public CompanyTest {
protected:
    static void SetUpTestSuite() { panel_ = std::make_unique<SmsPanel>(); }
    static void TearDownTestSuite() { panel_.reset(); }

    void SetUp() override
    {
        CompanyTest::SetUp();
        // A failed ASSERT leaves SetUp at once and the test body is skipped, but TearDown still
        // runs, so its resets have to cope with the steps below never having happened.
        ASSERT_TRUE(panel_->running()) << "the loopback panel did not start";
        // The gateway is given the panel's own CA file. This is set through a free function and
        // not on the context, so it would outlast the test unless TearDown cleared it.
        gw::_set_ca_file(panel_->ca_file());
        // Ten in the morning lies outside the quiet hours, and this moment is also where the
        // expected log values 1403/05/11 and 10:00 come from.
        app::core::clock::set_fixed(svc_at(10, 0));
        app::core::log::setup_file(log_path());
    }
    void TearDown() override
    {
        // The log file lies under the company's root directory, so logging is ended before the
        // base fixture is taken down.
        app::core::log::shutdown();
        app::core::clock::reset();
        gw::_set_ca_file({});
        CompanyTest::TearDown();
    }

    QString log_path() const { return company.env.root() + QStringLiteral("/app.log"); }
    QString log_text() const { return QString::fromUtf8(testing_support::read_bytes(log_path())); }

    // SMS on, the custom preset pointed at the loopback panel, the password
    // sealed as the settings tab stores it.
    void configure(const QString& password = PANEL_PASSWORD)
    {
        // These rows go straight into the settings table, past the checks and the audit entry of
        // save_settings. Only these four keys are written, so a second call restores them but
        // leaves others, such as the sender or the stop list, as a test last set them.
        db.set_setting(QStringLiteral("sms_enabled"), QStringLiteral("1"));
        db.set_setting(QStringLiteral("sms_provider"), QStringLiteral("custom"));
        // The password placeholder puts the credential into the request address itself, so any
        // record that copied the address unmasked would show it.
        db.set_setting(QStringLiteral("sms_url"),
                       panel_->url(QStringLiteral("/send?to={to}&text={text}&password={password}")));
        db.set_setting(QStringLiteral("sms_password"), secretbox::encrypt(password));
    }

    qint64 log_rows() { return count(QStringLiteral("SELECT COUNT(*) FROM sms_log")); }
    void add_log(const QString& date, const QString& status, const QString& text, const QString& mobile,
                 int parts = 1, const QString& kind = QStringLiteral("bulk"))
    {
        // Written directly, with no send and no audit entry. The parts figure is stored as given
        // even when it does not fit the text, which the cap and history tests rely on.
        insert(QStringLiteral("sms_log"), {{"date", date}, {"mobile", mobile}, {"text", text}, {"parts", parts},
                                           {"status", status}, {"kind", kind}});
    }

    static std::unique_ptr<SmsPanel> panel_;
};

std::unique_ptr<SmsPanel> SmsServiceTest::panel_;

// ---- readiness

TEST_F(SmsServiceTest, ReadinessFollowsTheSwitchAndTheMissingLabels)
{
    // No sms_enabled row: off, not ready, the switched-off refusal only.
    EXPECT_FALSE(sms::is_enabled(*ctx));
    QVariantMap report = sms::status(*ctx);
    EXPECT_FALSE(report.value("enabled").toBool());
    EXPECT_FALSE(report.value("ready").toBool());
    // With nothing stored, only the panel's address is reported, so the default provider asks for
    // neither a user name nor a password.
    EXPECT_EQ(report.value("missing").toStringList(), QStringList{QStringLiteral("آدرس وب‌سرویس پنل")});
    // The address is missing as well at this point, yet only the switched-off text comes back: the
    // switch is checked before completeness.
    EXPECT_EQ(refusal([&] { sms::require_ready(*ctx); }), sms::DISABLED_TEXT);
    // Values that merely look like "on" do not count, not even a 1 with a leading space; the
    // stored text has to be "1" itself.
    for (const char* stored : {"true", " 1", "yes"}) {
        db.set_setting(QStringLiteral("sms_enabled"), QString::fromLatin1(stored));
        EXPECT_FALSE(sms::is_enabled(*ctx)) << stored;
    }
    // With no row stored, confirmation is asked for; it takes an explicit "0" to turn it off.
    EXPECT_TRUE(sms::needs_confirm(*ctx));
    db.set_setting(QStringLiteral("sms_confirm"), QStringLiteral("0"));
    EXPECT_FALSE(sms::needs_confirm(*ctx));

    // A preset needing a user name and a password, both empty.
    db.set_setting(QStringLiteral("sms_enabled"), QStringLiteral("1"));
    db.set_setting(QStringLiteral("sms_provider"), QStringLiteral("melipayamak"));
    // (The preset's address also wants a sending line: labels after the two.)
    EXPECT_TRUE(refusal([&] { sms::require_ready(*ctx); })
                    .startsWith(sms::INCOMPLETE_PREFIX + QStringLiteral("نام کاربری، کلمه عبور")));
    report = sms::status(*ctx);
    EXPECT_TRUE(report.value("enabled").toBool());
    EXPECT_FALSE(report.value("ready").toBool());
    // Only the first two labels are compared, because the preset's address adds another one after
    // them. Their order matters, since the refusal text above lists them in the same order.
    EXPECT_EQ(report.value("missing").toStringList().mid(0, 2),
              (QStringList{QStringLiteral("نام کاربری"), QStringLiteral("کلمه عبور")}));

    // A stored key naming no preset shows the key itself.
    db.set_setting(QStringLiteral("sms_provider"), QStringLiteral("nopanel"));
    report = sms::status(*ctx);
    EXPECT_EQ(report.value("provider").toString(), QStringLiteral("nopanel"));
    EXPECT_EQ(report.value("provider_title").toString(), QStringLiteral("nopanel"));

    configure();
    report = sms::status(*ctx);
    EXPECT_TRUE(report.value("ready").toBool());
    EXPECT_TRUE(report.value("missing").toStringList().isEmpty());
    // require_ready returns the configuration it checked, with the password already opened from
    // its sealed form, so a caller need not read the settings again.
    EXPECT_EQ(sms::require_ready(*ctx).password, PANEL_PASSWORD);
    // A password written before the secret box is used unchanged.
    db.set_setting(QStringLiteral("sms_password"), QStringLiteral("plain-old"));
    // Text without the sealed prefix passes through as it is. That differs from sealed text that
    // can no longer be opened, which reads as empty.
    EXPECT_EQ(sms::config(*ctx).password, QStringLiteral("plain-old"));
}

// A replaced key file: the sealed credentials read empty, `missing` names them,
// and nothing reaches the panel.
TEST_F(SmsServiceTest, ReplacedKeyFileReadsCredentialsEmptyAndSendsNothing)
{
    configure();
    // This preset demands a user name and a password, while the address set next still leads to
    // the loopback panel. A send that got past the check would therefore show up in the panel's
    // count.
    db.set_setting(QStringLiteral("sms_provider"), QStringLiteral("melipayamak"));
    db.set_setting(QStringLiteral("sms_url"), panel_->url(QStringLiteral("/send?to={to}&text={text}&p={password}")));
    db.set_setting(QStringLiteral("sms_username"), QStringLiteral("office"));
    db.set_setting(QStringLiteral("sms_api_key"), secretbox::encrypt(QStringLiteral("key-1234")));
    // Both credentials are read under the first key before it is replaced, so the empty values
    // further down can only come from the new key.
    EXPECT_EQ(sms::config(*ctx).password, PANEL_PASSWORD);
    EXPECT_EQ(sms::config(*ctx).api_key, QStringLiteral("key-1234"));

    // The key file is overwritten while the program runs, so the next config call has to work with
    // the new content and not with a key remembered from the reads above.
    QFile key(secretbox::_key_path());
    ASSERT_TRUE(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
    key.write(QByteArray(32, 'x'));
    // QFile buffers what it writes; closing it puts the new key on disk before config reads the
    // settings again.
    key.close();

    const gw::SmsConfig cfg = sms::config(*ctx);
    // Unopenable credentials come back empty instead of raising an error or passing the sealed
    // text on, which would otherwise be sent to the panel as if it were the password.
    EXPECT_TRUE(cfg.password.isEmpty());
    EXPECT_TRUE(cfg.api_key.isEmpty());
    EXPECT_TRUE(cfg.missing().contains(QStringLiteral("کلمه عبور")));
    EXPECT_TRUE(sms::status(*ctx).value("missing").toStringList().contains(QStringLiteral("کلمه عبور")));
    const QString number = svc_number("01");
    const int before = panel_->count(number);
    const QString message = refusal([&] { sms::send_one(*ctx, number, QStringLiteral("hello")); });
    EXPECT_TRUE(message.startsWith(sms::INCOMPLETE_PREFIX)) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("کلمه عبور"))) << message.toStdString();
    EXPECT_EQ(panel_->count(number), before);
    // The refusal comes before the send-log step, so an incomplete setup leaves no failed row
    // behind.
    EXPECT_EQ(log_rows(), 0);
}

// ---- saving the panel settings

TEST_F(SmsServiceTest, SaveSettingsChecksPermissionSealsSecretsAndAuditsOnce)
{
    // Holds a value for each panel setting. The address and the password carry outer spaces on
    // purpose, to show that both are trimmed before they are stored.
    QVariantMap values{
        {"sms_enabled", true},
        {"sms_confirm", false},
        {"sms_provider", "custom"},
        {"sms_url", "  https://panel.example/send?to={to}&text={text}  "},
        {"sms_method", "GET"},
        {"sms_username", "office"},
        {"sms_password", " " + PANEL_PASSWORD + " "},
        {"sms_api_key", "key-9876"},
        {"sms_sender", "3000123"},
        {"sms_body", ""},
        {"sms_headers", "X-A: 1\nX-B: 2"},
        {"sms_success", ""},
        {"sms_rate_per_min", 30},
        {"sms_inbox_enabled", false},
        {"sms_inbox_autofill", true},
        {"sms_inbox_url", ""},
        {"sms_inbox_method", "POST_JSON"},
        {"sms_inbox_body", ""},
        {"sms_inbox_headers", ""},
        {"sms_inbox_minutes", 10},
    };
    // Only the number of keys is compared, so a newly added setting fails here until it gets a
    // value in the map above.
    ASSERT_EQ(values.size(), sms::SETTING_KEYS().size());

    // Being allowed to view is not enough to save; the empty password afterwards shows that the
    // refusal came before any write.
    auto viewer = with_permissions({QStringLiteral("sms.view")});
    EXPECT_EQ(refusal([&] { sms::save_settings(*viewer, values); }), DENIED);
    EXPECT_TRUE(db.get_setting(QStringLiteral("sms_password")).toString().isEmpty());

    // One refused value stores nothing.
    QVariantMap bad = values;
    // Only the rate is out of range here. The address is valid by itself but must stay unstored
    // too, so a save is all or nothing.
    bad.insert("sms_rate_per_min", 601);
    EXPECT_FALSE(refusal([&] { sms::save_settings(*ctx, bad); }).isEmpty());
    EXPECT_TRUE(db.get_setting(QStringLiteral("sms_url")).toString().isEmpty());

    const qint64 audits = company.audit_count();
    sms::save_settings(*ctx, values);
    // Twenty values go in with a single audit entry for the whole save, not one for each key.
    EXPECT_EQ(company.audit_count(), audits + 1);
    EXPECT_EQ(audit_count(QStringLiteral("settings"), QStringLiteral("settings")), 1);
    const QString stored_password = db.get_setting(QStringLiteral("sms_password")).toString();
    const QString stored_key = db.get_setting(QStringLiteral("sms_api_key")).toString();
    EXPECT_TRUE(stored_password.startsWith(QStringLiteral("enc:v1:")));
    EXPECT_TRUE(stored_key.startsWith(QStringLiteral("enc:v1:")));
    EXPECT_EQ(db.get_setting(QStringLiteral("sms_url")).toString(),
              QStringLiteral("https://panel.example/send?to={to}&text={text}"));
    EXPECT_EQ(db.get_setting(QStringLiteral("sms_enabled")).toString(), QStringLiteral("1"));
    EXPECT_EQ(db.get_setting(QStringLiteral("sms_rate_per_min")).toString(), QStringLiteral("30"));
    const gw::SmsConfig cfg = sms::config(*ctx);
    // The password was given with a space on either side and reads back without them, so trimming
    // happens before sealing.
    EXPECT_EQ(cfg.password, PANEL_PASSWORD);
    EXPECT_EQ(cfg.api_key, QStringLiteral("key-9876"));
    // Joins the details of all audit rows into one text, so that a leak in any entry is found. The
    // sealed form is searched for as well as the plain one, since it must not be copied there
    // either.
    const QString audit_text = scalar(QStringLiteral("SELECT group_concat(details, ' ') FROM audit_log")).toString();
    EXPECT_FALSE(audit_text.contains(PANEL_PASSWORD));
    EXPECT_FALSE(audit_text.contains(QStringLiteral("key-9876")));
    EXPECT_FALSE(audit_text.contains(stored_password));

    // The same values again change nothing, sealed secrets included.
    EXPECT_TRUE(sms::save_settings(*ctx, values).isEmpty());
    // Comparing the given plain password with the stored sealed text would report a change on
    // every save. The empty list of changed keys and the steady audit count show that this does
    // not happen.
    EXPECT_EQ(company.audit_count(), audits + 1);
    EXPECT_EQ(db.get_setting(QStringLiteral("sms_password")).toString(), stored_password);

    // An emptied password is stored empty; a key outside the panel's is refused.
    EXPECT_EQ(sms::save_settings(*ctx, {{"sms_password", ""}}), QStringList{QStringLiteral("sms_password")});
    // An emptied password is stored as truly empty text and not as a sealed empty value.
    EXPECT_TRUE(db.get_setting(QStringLiteral("sms_password")).toString().isEmpty());
    EXPECT_FALSE(refusal([&] { sms::save_settings(*ctx, {{"company_share_pct", 5}}); }).isEmpty());
}

// Credentials an older program stored in the clear are sealed at opening, once.
TEST_F(SmsServiceTest, OpeningSealsCredentialsStoredInTheClear)
{
    exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES ('sms_password', 'clear-pass')"));
    exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES ('sms_api_key', 'clear-key')"));
    // Running initialize on the already filled database stands for opening the company file again.
    db.initialize();
    const QString password = db.get_setting(QStringLiteral("sms_password")).toString();
    const QString key = db.get_setting(QStringLiteral("sms_api_key")).toString();
    EXPECT_TRUE(password.startsWith(QStringLiteral("enc:v1:")));
    EXPECT_TRUE(key.startsWith(QStringLiteral("enc:v1:")));
    EXPECT_EQ(sms::config(*ctx).password, QStringLiteral("clear-pass"));
    EXPECT_EQ(sms::config(*ctx).api_key, QStringLiteral("clear-key"));
    // Text that is already sealed must be left alone. Sealing it twice would make config return
    // the inner sealed text as the password, so the stored values are compared character by
    // character.
    db.initialize();
    EXPECT_EQ(db.get_setting(QStringLiteral("sms_password")).toString(), password);
    EXPECT_EQ(db.get_setting(QStringLiteral("sms_api_key")).toString(), key);
}

// ---- sending one message

// Each case fails every check from its step on, so only the order of the checks
// decides which refusal comes back; nothing is sent or logged.
TEST_F(SmsServiceTest, SendOneRefusesInOrder)
{
    // A case sets up its own obstacle and all later ones. Step 3, for example, has a permitted
    // user at 10:00, but 500 parts used, a blocked number, the switch off and no address; the cap
    // refusal must win over the other three.
    struct Case {
        int step;  // 1 permission, 2 hours, 3 cap, 4 stop list, 5 switched off, 6 incomplete
        QString expected;
    };
    const QList<Case> cases{
        {1, DENIED}, {2, QUIET_START}, {3, CAP_START}, {4, sms::BLOCKED_TEXT}, {5, sms::DISABLED_TEXT},
        {6, sms::INCOMPLETE_PREFIX + QStringLiteral("آدرس وب‌سرویس پنل")},
    };
    const QString number = svc_number("01");
    for (const Case& c : cases) {
        // Without this, the 500 parts logged for steps 1 to 3 would still fill the cap at steps 4
        // to 6 and hide the refusals expected there. The stop list is emptied below for the same
        // reason.
        exec(QStringLiteral("DELETE FROM sms_log"));
        configure();
        db.set_setting(policy::BLOCK_KEY, QString());
        auto writer = c.step <= 1 ? with_permissions({QStringLiteral("sms.view")}) : make_context(ADMIN_ROLE);
        app::core::clock::set_fixed(c.step <= 2 ? svc_at(23, 0) : svc_at(10, 0));
        // The row carries the fixed clock's own day and the status "sent", so its 500 parts use up
        // the whole day's room.
        if (c.step <= 3)
            add_log(QStringLiteral("1403/05/11"), QStringLiteral("sent"), QStringLiteral("x"), number, 500);
        if (c.step <= 4)
            db.set_setting(policy::BLOCK_KEY, number);
        if (c.step <= 5)
            db.set_setting(QStringLiteral("sms_enabled"), QStringLiteral("0"));
        // Done for every case without a condition, because incompleteness is the last check and so
        // belongs to all six.
        db.set_setting(QStringLiteral("sms_url"), QString());
        // Counted after the cap row has been added, so that the row itself is not taken for a
        // logged send.
        const qint64 rows = log_rows();
        const int requests = panel_->count(number);
        // The same number as svc_number("01"), typed in Persian digits with spaces. Step 4 passes
        // only if the number is normalized before it is looked up in the stop list.
        const QString message = refusal([&] { sms::send_one(*writer, QStringLiteral("۰۹۱۲ ۰۰۰ ۰۰۰۱"), QStringLiteral("hi")); });
        EXPECT_TRUE(message.startsWith(c.expected)) << "step " << c.step << ": " << message.toStdString();
        EXPECT_EQ(log_rows(), rows) << "step " << c.step;
        EXPECT_EQ(panel_->count(number), requests) << "step " << c.step;
    }
}

// A catalogue text passes the whole gate, reaches the panel as built, and leaves
// its send-log row with its audit entry.
TEST_F(SmsServiceTest, CatalogueTextReachesThePanelWithItsLogRow)
{
    configure();
    const QString text = policy::build_text(*ctx, QStringLiteral("debt_simple"),
                                            {{"driver", QStringLiteral("علی رضایی")}, {"debt", 1250000}});
    const QString number = svc_number("01");
    const int before = panel_->count(number);
    sms::SendOptions options;
    options.kind = QStringLiteral("debt");
    options.name = QStringLiteral("علی رضایی");
    options.driver_id = 12;
    options.template_key = QStringLiteral("debt_simple");
    // The international form with spaces has to end up as 09120000001, both in the panel's count
    // and in the log row.
    const QVariantMap res = sms::send_one(*ctx, QStringLiteral("+98 912 000 0001"), text, options);
    EXPECT_TRUE(res.value("ok").toBool()) << res.value("error").toString().toStdString();
    EXPECT_EQ(res.value("ref").toString(), QStringLiteral("8792343"));
    EXPECT_EQ(res.value("code").toInt(), 200);
    EXPECT_FALSE(res.value("unknown").toBool());
    EXPECT_EQ(panel_->count(number), before + 1);
    EXPECT_TRUE(panel_->requests().last().value("path").toString().contains(QStringLiteral("to=")));

    const QList<QVariantMap> rows = db.fetchall(QStringLiteral("SELECT * FROM sms_log"));
    ASSERT_EQ(rows.size(), 1);
    const QVariantMap& row = rows.first();
    EXPECT_EQ(row.value("date").toString(), QStringLiteral("1403/05/11"));
    EXPECT_EQ(row.value("time").toString(), QStringLiteral("10:00"));
    EXPECT_EQ(row.value("kind").toString(), QStringLiteral("debt"));
    EXPECT_EQ(row.value("mobile").toString(), number);
    EXPECT_EQ(row.value("name").toString(), QStringLiteral("علی رضایی"));
    EXPECT_EQ(row.value("driver_id").toLongLong(), 12);
    // Only driver_id was given in the options; an unset contact is stored as NULL and not as zero.
    EXPECT_TRUE(row.value("contact_id").isNull());
    EXPECT_EQ(row.value("text").toString(), text);
    EXPECT_EQ(row.value("template").toString(), QStringLiteral("debt_simple"));
    EXPECT_EQ(row.value("parts").toInt(), policy::parts(text));
    EXPECT_EQ(row.value("status").toString(), QStringLiteral("sent"));
    EXPECT_EQ(row.value("provider").toString(), QStringLiteral("custom"));
    EXPECT_EQ(row.value("provider_ref").toString(), QStringLiteral("8792343"));
    // An accepted send stores NULL as its error, not an empty text.
    EXPECT_TRUE(row.value("error").isNull());
    EXPECT_EQ(row.value("created_by").toLongLong(), 7);
    EXPECT_EQ(audit_count(QStringLiteral("sms"), QStringLiteral("create")), 1);
    // The table held no other row, so the day's usage must equal the parts of this one message.
    EXPECT_EQ(policy::used_today(*ctx), policy::parts(text));
}

// A refusal by the panel and a number that is no mobile are logged as failed,
// the number as the caller passed it.
TEST_F(SmsServiceTest, PanelRefusalsAreLoggedAsFailed)
{
    configure();
    QVariantMap res = sms::send_one(*ctx, svc_number("06"), QStringLiteral("hello"));
    EXPECT_FALSE(res.value("ok").toBool());
    EXPECT_FALSE(res.value("error").toString().isEmpty());
    res = sms::send_one(*ctx, QStringLiteral("12345"), QStringLiteral("hello"));
    EXPECT_FALSE(res.value("ok").toBool());
    // The code 0 and the empty panel reply show that no request was answered for this number: it
    // was turned down before the network, yet it is still logged.
    EXPECT_EQ(res.value("code").toInt(), 0);
    EXPECT_TRUE(res.value("panel").toString().isEmpty());
    const QList<QVariantMap> rows = db.fetchall(QStringLiteral("SELECT mobile, status, error FROM sms_log ORDER BY id"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("status").toString(), QStringLiteral("failed"));
    EXPECT_FALSE(rows[0].value("error").toString().isEmpty());
    EXPECT_EQ(rows[1].value("mobile").toString(), QStringLiteral("12345"));
    EXPECT_EQ(rows[1].value("status").toString(), QStringLiteral("failed"));
    // Failed rows use up none of the daily cap, though both carry today's date.
    EXPECT_EQ(policy::used_today(*ctx), 0);
}

// A message that went out but whose log row could not be written says so,
// instead of a bare failure that invites sending it again.
TEST_F(SmsServiceTest, LogFailureAfterAcceptedSendSaysNotToResend)
{
    configure();
    // The trigger makes every insert into the send log fail from here on, so it hits both the
    // accepted send and the refused one below.
    exec(QStringLiteral("CREATE TRIGGER no_log BEFORE INSERT ON sms_log BEGIN SELECT RAISE(ABORT, 'disk trouble'); END"));
    const QString number = svc_number("01");
    const int before = panel_->count(number);
    EXPECT_EQ(refusal([&] { sms::send_one(*ctx, number, QStringLiteral("hello")); }), sms::LOG_FAILED_TEXT);
    // The refusal text alone could also come from a send that never left; the count proves that
    // this message did go out.
    EXPECT_EQ(panel_->count(number), before + 1);
    // A refused send whose row fails keeps the database's own failure.
    bool database_failure = false;
    // The handlers must stay in this order: a ServiceError is caught first and leaves the flag
    // false, so only a failure from outside the service's own refusals sets it.
    try {
        sms::send_one(*ctx, svc_number("06"), QStringLiteral("hello"));
    } catch (const app::services::base::ServiceError&) {
    } catch (const std::exception&) {
        database_failure = true;
    }
    EXPECT_TRUE(database_failure);
}

// A panel that never answers: the short cap ends the call itself and leaves no
// thread behind; a stop request gives the send up at once.
TEST_F(SmsServiceTest, HardCapAndStopEndTheCallItself)
{
    configure();
    const gw::SmsConfig cfg = sms::require_ready(*ctx);
    QElapsedTimer timer;
    timer.start();
    // Number 12 gets no answer, so the one-second cap has to end the call. The empty argument
    // means that no stop check is given. The pair holds the result and whether the send was
    // abandoned: a timeout gives a result and false, a stop gives no result and true.
    auto [res, abandoned] = sms::_send_one_hard(cfg, svc_number("12"), QStringLiteral("hello"), {}, 1.0);
    EXPECT_LT(timer.elapsed(), 4000);
    EXPECT_FALSE(abandoned);
    ASSERT_TRUE(res.has_value());
    EXPECT_FALSE(res->ok);
    EXPECT_EQ(res->error, sms::TIMEOUT_ERROR);
    EXPECT_EQ(res->hint, sms::TIMEOUT_HINT);
    // The send must be over, not merely given up on: no live one may remain once the call has
    // returned.
    EXPECT_EQ(sms::_live_sends(), 0);
    EXPECT_EQ(log_text().count(QStringLiteral("exceeded the 1s hard cap")), 1);

    timer.restart();
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        QThread::msleep(300);
        stop = true;
    });
    // No cap is passed here, so the stop check, which turns true after about 300 ms, is what ends
    // the call early.
    std::tie(res, abandoned) = sms::_send_one_hard(cfg, svc_number("12"), QStringLiteral("hello"),
                                                   [&] { return stop.load(); });
    // The thread writes to a local flag by reference and must be joined before either goes out of
    // scope; destroying a joinable std::thread ends the process.
    stopper.join();
    EXPECT_TRUE(abandoned);
    EXPECT_FALSE(res.has_value());
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(sms::_live_sends(), 0);

    // A quick answer comes back whole.
    std::tie(res, abandoned) = sms::_send_one_hard(cfg, svc_number("01"), QStringLiteral("hello"), {}, 5.0);
    EXPECT_FALSE(abandoned);
    ASSERT_TRUE(res.has_value());
    EXPECT_TRUE(res->ok);
}

// Sends reuse their threads, but a send never waits behind another: a quick
// send made while a hanging one runs is answered at once.
TEST_F(SmsServiceTest, ASendNeverWaitsBehindAHangingOne)
{
    configure();
    const gw::SmsConfig cfg = sms::require_ready(*ctx);
    // Three quick sends come first, so that there are threads to reuse by the time the hanging
    // send and the quick one overlap.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(sms::_send_one_hard(cfg, svc_number("01"), QStringLiteral("hello"), {}, 5.0).first->ok);
    std::atomic<bool> hanging_done{false};
    std::thread hanging([&] {
        sms::_send_one_hard(cfg, svc_number("12"), QStringLiteral("hello"), {}, 2.0);
        hanging_done = true;
    });
    // Gives the hanging send time to get going, so that the next call really overlaps with it.
    QThread::msleep(300);
    const auto [res, abandoned] = sms::_send_one_hard(cfg, svc_number("01"), QStringLiteral("hello"), {}, 5.0);
    // The hanging send runs for up to 2 seconds and began about 300 ms ago. Had the quick one
    // queued behind it, this flag would already be true.
    EXPECT_FALSE(hanging_done.load());
    ASSERT_TRUE(res.has_value());
    EXPECT_TRUE(res->ok);
    hanging.join();
    EXPECT_EQ(sms::_live_sends(), 0);
}

// After a test send and a send carrying a portal password, neither the panel
// password, the API key nor the `pass` value is in the program log, the audit
// log or the send log; the panel still got the text as built.
TEST_F(SmsServiceTest, NoSecretInAnyRecordAfterSends)
{
    configure();
    db.set_setting(QStringLiteral("sms_api_key"), secretbox::encrypt(QStringLiteral("key-5544")));
    // Both credentials now travel in the address, so either one would leak if the address were
    // recorded as sent.
    db.set_setting(QStringLiteral("sms_url"),
                   panel_->url(QStringLiteral("/send?to={to}&text={text}&password={password}&key={apikey}")));
    const QVariantMap test = sms::send_test(*ctx, svc_number("21"));  // the panel repeats the credentials
    EXPECT_FALSE(test.value("diagnosis").toString().isEmpty());
    // The test report carries the request back to the caller, so it is masked there too and not
    // only in the stored records.
    EXPECT_FALSE(test.value("request").toString().contains(PANEL_PASSWORD));

    const QString pass = QStringLiteral("Zx91-portal");
    const QString text = policy::build_text(*ctx, QStringLiteral("portal_account"),
                                            {{"customer", QStringLiteral("شرکت نمونه")}, {"user", "c-100"},
                                             {"pass", pass}, {"link", "https://portal.example/c"}});
    // If the built text did not contain the password, its absence from the records below would
    // prove nothing.
    ASSERT_TRUE(text.contains(pass));
    sms::SendOptions options;
    options.template_key = QStringLiteral("portal_account");
    // Naming the value here is what lets the send log mask it; the text handed to the panel stays
    // as built, as the path check below shows.
    options.pass = pass;
    const QString number = svc_number("01");
    EXPECT_TRUE(sms::send_one(*ctx, number, text, options).value("ok").toBool());
    EXPECT_TRUE(panel_->requests().last().value("path").toString().contains(QStringLiteral("Zx91-portal")));

    const QString logged = db.scalar(QStringLiteral("SELECT text FROM sms_log WHERE template = 'portal_account'")).toString();
    EXPECT_TRUE(logged.contains(sms::PASS_MASK));
    // The COALESCE calls matter: in SQL, text joined with NULL is NULL, and group_concat skips
    // NULLs. A row without an error would otherwise drop its message text out of the search.
    const QString records = log_text() + QLatin1Char('\n') +
                            scalar(QStringLiteral("SELECT group_concat(COALESCE(details, ''), ' ') FROM audit_log")).toString() +
                            QLatin1Char('\n') +
                            scalar(QStringLiteral("SELECT group_concat(text || ' ' || COALESCE(error, ''), ' ') FROM sms_log")).toString();
    for (const QString& secret : {PANEL_PASSWORD, QStringLiteral("key-5544"), pass})
        EXPECT_FALSE(records.contains(secret)) << secret.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sms_log WHERE kind = 'test' AND name = 'تست'")), 1);
}

// The test send is exempt from the quiet hours only.
TEST_F(SmsServiceTest, TestSendGoesOutAtNight)
{
    configure();
    app::core::clock::set_fixed(svc_at(23, 0));
    // An ordinary send at the same hour is refused, so the success below is due to the test send's
    // exemption and not to the clock.
    EXPECT_TRUE(refusal([&] { sms::send_one(*ctx, svc_number("01"), QStringLiteral("x")); }).startsWith(QUIET_START));
    const QVariantMap res = sms::send_test(*ctx, svc_number("01"));
    EXPECT_TRUE(res.value("ok").toBool());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sms_log WHERE kind = 'test' AND time = '23:00'")), 1);
}

// ---- diagnosis

TEST_F(SmsServiceTest, DiagnoseLines)
{
    const QString refused = QStringLiteral("نتیجه: پنل ارسال را نپذیرفت.");
    const QString sender_hint = QStringLiteral("شماره خط ارسال خالی است — بیشتر پنل‌ها بدون آن ارسال نمی‌کنند.");
    const QString url_hint = QStringLiteral("آدرس وب‌سرویس خالی است. از مستندات پنل خودتان کپی کنید.");
    // Holds the three settings a diagnosis depends on, the send result it is given and the exact
    // lines expected back; the name only labels a failing case.
    struct Case {
        const char* name;
        QString provider;
        QString url;
        QString sender;
        QVariantMap result;
        QStringList lines;
    };
    // Longer than a diagnosis shows: the second case expects its outer spaces trimmed and the
    // first 400 characters kept.
    const QString long_reply = QString(1000, QLatin1Char('r'));
    // The hints for an empty sender and an empty address follow a refusal, not an accepted send,
    // as the third case shows. In the fourth, ok = false outweighs unknown = true, and the empty
    // address draws no hint because the provider is not the custom one.
    const QList<Case> cases{
        {"never reached", "custom", "", "", {{"ok", false}},
         {"پنل انتخابی: دلخواه (وارد کردن دستی)", "شماره خط ارسال: — خالی —", "کد پاسخ شبکه: — پاسخی نرسید —",
          "پاسخ خام: — چیزی برنگشت —", "", refused, sender_hint, url_hint}},
        {"refused with hint", "custom", "", "", {{"ok", false}, {"hint", "اعتبار کم است"}, {"code", 200},
                                                 {"panel", " credit "}, {"response", "  " + long_reply}},
         {"پنل انتخابی: دلخواه (وارد کردن دستی)", "شماره خط ارسال: — خالی —", "کد پاسخ شبکه: 200",
          "پیام خودِ پنل: credit", "پاسخ خام: " + long_reply.left(400), "", refused,
          "احتمال اول: اعتبار کم است", sender_hint, url_hint}},
        {"accepted, empty sender", "custom", "https://x", "", {{"ok", true}, {"code", 200}, {"response", "ok"}},
         {"پنل انتخابی: دلخواه (وارد کردن دستی)", "شماره خط ارسال: — خالی —", "کد پاسخ شبکه: 200", "پاسخ خام: ok",
          "", "نتیجه: پنل ارسال را صریحا پذیرفت. اگر پیامک نرسید، تأخیر اپراتور یا مسدود بودن شماره گیرنده است، نه تنظیمات."}},
        {"unknown but refused", "nopanel", "", "3000", {{"ok", false}, {"unknown", true}},
         {"پنل انتخابی: nopanel", "شماره خط ارسال: 3000", "کد پاسخ شبکه: — پاسخی نرسید —",
          "پاسخ خام: — چیزی برنگشت —", "", refused}},
        {"accepted, shape unknown", "custom", "https://x", "3000", {{"ok", true}, {"unknown", true}, {"code", 200}},
         {"پنل انتخابی: دلخواه (وارد کردن دستی)", "شماره خط ارسال: 3000", "کد پاسخ شبکه: 200",
          "پاسخ خام: — چیزی برنگشت —", "",
          "نتیجه: پنل با کد موفق جواب داد ولی شکل پاسخش شناخته نشد. اگر پیامک به گوشی نرسید، یعنی پنل آن را نپذیرفته — «پاسخ خام» بالا را برای پشتیبانی پنل یا سازنده بفرستید."}},
    };
    for (const Case& c : cases) {
        db.set_setting(QStringLiteral("sms_provider"), c.provider);
        db.set_setting(QStringLiteral("sms_url"), c.url);
        db.set_setting(QStringLiteral("sms_sender"), c.sender);
        // The first line is rebuilt from the preset's current title, so renaming a preset does not
        // break these cases. A provider without a preset keeps the key written in its case.
        QStringList expected = c.lines;
        const gw::Preset* preset = gw::provider_preset(c.provider);
        if (preset)
            expected[0] = QStringLiteral("پنل انتخابی: ") + preset->title;
        EXPECT_EQ(sms::diagnose(*ctx, c.result), expected.join(QLatin1Char('\n'))) << c.name;
    }
}

// ---- history and totals

// The totals count every matching row in SQL, past the 2,000 listed ones.
TEST_F(SmsServiceTest, TotalsOverTheWholeFilterEqualSqlCounts)
{
    db.write([&](Connection& c) {
        // Rows 0 to 99 fall on 1403/04/30 and the other 2,400 on days 01 to 20 of the next month,
        // by 1 + i % 20. Day numbers are zero-padded because the dates are compared as text.
        for (int i = 0; i < 2500; ++i) {
            // Every seventh text has 80 Arabic-script letters, over the 70 that fit a single
            // Unicode SMS, while the insert stores parts = 1 for all rows. A sum of the stored
            // column would therefore come out too low.
            const QString text = i % 7 == 0 ? QString(80, QChar(0x0628)) : QStringLiteral("hello %1").arg(i);
            c.execute(QStringLiteral("INSERT INTO sms_log (date, mobile, text, parts, status, kind) "
                                     "VALUES (:d, :m, :t, 1, :s, :k)"),
                      {{"d", i < 100 ? QStringLiteral("1403/04/30") : QStringLiteral("1403/05/%1").arg(1 + i % 20, 2, 10, QChar('0'))},
                       {"m", QStringLiteral("0912%1").arg(i, 7, 10, QChar('0'))},
                       {"t", text},
                       {"s", i % 5 == 0 ? QStringLiteral("failed") : (i % 11 == 0 ? QStringLiteral("queued") : QStringLiteral("sent"))},
                       {"k", i % 3 == 0 ? QStringLiteral("debt") : QStringLiteral("bulk")}});
        }
    });
    const QString month_from = QStringLiteral("1403/05/01");
    const QString month_to = QStringLiteral("1403/05/31");
    const QVariantMap figures = sms::stats(*ctx, month_from, month_to);
    const app::core::db::Params period{{"f", month_from}, {"t", month_to}};
    EXPECT_EQ(figures.value("total").toLongLong(),
              count(QStringLiteral("SELECT COUNT(*) FROM sms_log WHERE date BETWEEN :f AND :t"), period));
    EXPECT_EQ(figures.value("total").toLongLong(), 2400);
    EXPECT_EQ(figures.value("sent").toLongLong(),
              count(QStringLiteral("SELECT COUNT(*) FROM sms_log WHERE date BETWEEN :f AND :t AND status = 'sent'"), period));
    // Anything not "sent" counts as failed, so the rows stored as "queued" are part of this
    // figure.
    EXPECT_EQ(figures.value("failed").toLongLong(),
              count(QStringLiteral("SELECT COUNT(*) FROM sms_log WHERE date BETWEEN :f AND :t AND status <> 'sent'"), period));
    // Recounted from each text in C++ and over sent rows only; failed and queued messages add no
    // parts to the total.
    qint64 parts = 0;
    for (const QVariantMap& row : db.fetchall(
             QStringLiteral("SELECT text FROM sms_log WHERE date BETWEEN :f AND :t AND status = 'sent'"), period))
        parts += policy::parts(row.value("text").toString());
    EXPECT_EQ(figures.value("parts").toLongLong(), parts);

    // The list stays the newest 2,000, newest first, with its labels.
    const app::core::db::Rows rows = sms::history(*ctx, {month_from, month_to, {}, {}, {}});
    // The month holds 2,400 rows but the list stops at its limit, so figures taken from the list
    // instead of from SQL would be short.
    ASSERT_EQ(rows.size(), sms::HISTORY_LIMIT);
    EXPECT_GT(rows.first().value("id").toLongLong(), rows.last().value("id").toLongLong());
    for (const QVariantMap& row : rows) {
        // The listed parts also come from the text and replace the stored 1.
        EXPECT_EQ(row.value("parts").toInt(), policy::parts(row.value("text").toString()));
        const QString status = row.value("status").toString();
        EXPECT_EQ(row.value("status_label").toString(),
                  status == "sent" ? QStringLiteral("ارسال شد") : QStringLiteral("ناموفق"));
    }

    // Filters: kind, status and a Persian-digit search; totals follow them.
    sms::HistoryFilter filter{month_from, month_to, QStringLiteral("debt"), QStringLiteral("failed"), {}};
    // The status filter matches the stored word exactly, unlike the figure and the label above.
    // Row 132 is "debt" and "queued": it is labelled as failed but must not be counted here.
    EXPECT_EQ(sms::totals(*ctx, filter).value("total").toLongLong(),
              count(QStringLiteral("SELECT COUNT(*) FROM sms_log WHERE date BETWEEN :f AND :t AND kind = 'debt' "
                                   "AND status = 'failed'"),
                    period));
    // Persian digits with outer spaces have to become 0001234 before the search. Row 1234 has the
    // mobile 09120001234, the only place where that run of digits occurs.
    filter = {{}, {}, {}, {}, QStringLiteral(" ۰۰۰۱۲۳۴ ")};
    const app::core::db::Rows found = sms::history(*ctx, filter);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().value("mobile").toString(), QStringLiteral("09120001234"));
    // A typed "%" is a character to find, not a wildcard; spaces add no condition.
    EXPECT_TRUE(sms::history(*ctx, {{}, {}, {}, {}, QStringLiteral("%")}).isEmpty());
    // Empty dates set no bounds, so the 100 rows of the earlier month are counted too.
    EXPECT_EQ(sms::totals(*ctx, {{}, {}, {}, {}, QStringLiteral("   ")}).value("total").toLongLong(), 2500);
    // A range whose start lies after its end matches nothing; the two dates are not swapped.
    EXPECT_TRUE(sms::history(*ctx, {month_to, month_from, {}, {}, {}}).isEmpty());

    // Without "sms.view": refused before any query.
    auto outsider = with_permissions({});
    EXPECT_EQ(refusal([&] { sms::history(*outsider); }), DENIED);
    EXPECT_EQ(refusal([&] { sms::stats(*outsider); }), DENIED);
}

// An unknown kind is shown by its own key, while an unknown status falls back to the failed label
// and counts as failed. The stored 9 parts give way to the 1 part that the text "x" needs.
TEST_F(SmsServiceTest, HistoryLabelsAnUnknownKindByItself)
{
    add_log(QStringLiteral("1403/05/11"), QStringLiteral("odd"), QStringLiteral("x"), QStringLiteral("09120000009"), 9,
            QStringLiteral("legacy"));
    const app::core::db::Rows rows = sms::history(*ctx);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().value("kind_label").toString(), QStringLiteral("legacy"));
    EXPECT_EQ(rows.first().value("status_label").toString(), QStringLiteral("ناموفق"));
    EXPECT_EQ(rows.first().value("parts").toInt(), 1);
    EXPECT_EQ(sms::stats(*ctx).value("failed").toLongLong(), 1);
}

}  // namespace
