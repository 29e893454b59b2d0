// The web host settings: reading them into a host record, and saving them
// checked first, in one write, with the password sealed and kept out of the audit.
#include "fixture.h"

#include "app/config.h"
#include "app/core/secretbox.h"

#include <QDir>

using namespace portal_testing;

namespace {

// The settings that `stored` puts in a snapshot. The refusal tests compare whole snapshots, so a
// host setting left out of this list could change without any of them noticing.
const QStringList HOST_KEYS{"host_server", "host_user", "host_password", "host_path", "host_url",
                            "host_slug",   "host_port", "host_tls",      "host_verify", "host_enabled"};

}  // namespace

class PortalHostTest : public PortalTest {
protected:
    // Saves the three settings without which `host_of` gives no host. It leaves port, password,
    // path and switches as they are, so a test that loops over cases has to reset those itself.
    void set_basic()
    {
        db.set_setting("host_server", "ftp.example.ir");
        db.set_setting("host_user", "office");
        db.set_setting("host_url", "https://r.example.ir");
    }
    // A snapshot of the host settings by key. Two snapshots compare equal only when no value
    // differs, which is how the tests show that a refused save wrote nothing.
    QMap<QString, QVariant> stored()
    {
        QMap<QString, QVariant> out;
        for (const QString& key : HOST_KEYS)
            out.insert(key, db.get_setting(key));
        return out;
    }
};

TEST_F(PortalHostTest, HostOfDefaultsAndBlanks)
{
    // With nothing saved there is no host at all, rather than a record with empty fields.
    EXPECT_FALSE(portal::host_of(*ctx));
    set_basic();
    const std::optional<portal::WebHost> host = portal::host_of(*ctx);
    ASSERT_TRUE(host);
    EXPECT_EQ(host->host, "ftp.example.ir");
    EXPECT_EQ(host->password, "");
    EXPECT_EQ(host->base_path, "/");
    EXPECT_EQ(host->company_slug, "");
    EXPECT_EQ(host->port, 21);
    // Encryption and certificate checking are on when only the basic settings were saved. A switch
    // stored as an empty text is off instead, as HostOfReadingRules shows.
    EXPECT_TRUE(host->use_tls);
    EXPECT_TRUE(host->verify_cert);
    for (const char* key : {"host_server", "host_user", "host_url"}) {
        for (const char* blank : {"", "   "}) {
            // Restores the key blanked in the round before, so each check has exactly one blank
            // setting and a missing host can only come from that one.
            set_basic();
            db.set_setting(key, blank);
            EXPECT_FALSE(portal::host_of(*ctx)) << key;
        }
    }
}

TEST_F(PortalHostTest, HostOfReadingRules)
{
    set_basic();
    // Zero, empty, unreadable and too large texts fall back to 21, while 990 is kept. "21.9" also
    // gives 21, a result that both cutting the decimals and falling back would produce, so this
    // row does not tell them apart.
    const QList<std::pair<QString, int>> ports{{"0", 21}, {"", 21}, {"abc", 21}, {"990", 990}, {"21.9", 21}, {"70000", 21}};
    for (const auto& [text, port] : ports) {
        db.set_setting("host_port", text);
        EXPECT_EQ(portal::host_of(*ctx)->port, port) << text.toStdString();
    }
    // Reading is stricter than saving: of these texts only "1" is on, and "yes" is off.
    // `save_host` therefore has to turn what it is given into "0" or "1" before storing it.
    const QList<std::pair<QString, bool>> switches{{"0", false}, {"", false}, {"yes", false}, {"1", true}};
    for (const auto& [text, on] : switches) {
        db.set_setting("host_tls", text);
        db.set_setting("host_verify", text);
        EXPECT_EQ(portal::host_of(*ctx)->use_tls, on) << text.toStdString();
        EXPECT_EQ(portal::host_of(*ctx)->verify_cert, on) << text.toStdString();
    }
    db.set_setting("host_path", "");
    EXPECT_EQ(portal::host_of(*ctx)->base_path, "/");
    // A password saved before sealing was used is read as it stands.
    db.set_setting("host_password", "plain-old");
    EXPECT_EQ(portal::host_of(*ctx)->password, "plain-old");
}

// The password enters the database sealed, is opened by host_of, and appears
// in no audit entry; only the given fields change.
TEST_F(PortalHostTest, SaveHostSealsThePassword)
{
    set_basic();
    const QMap<QString, QVariant> before = stored();
    portal::save_host(*ctx, {{"password", "  s3cret-Pass  "}});
    const QString sealed = db.get_setting("host_password").toString();
    EXPECT_TRUE(sealed.startsWith("enc:v1:"));
    EXPECT_FALSE(sealed.contains("s3cret"));
    EXPECT_EQ(portal::host_of(*ctx)->password, "s3cret-Pass");
    QMap<QString, QVariant> after = stored();
    // The password is meant to change, so it is taken out of both snapshots; the other nine
    // settings must match.
    after.remove("host_password");
    QMap<QString, QVariant> expected = before;
    expected.remove("host_password");
    EXPECT_EQ(after, expected);

    // Looks through each column of each audit row, because the password could slip into any of
    // them. The search is for a part of it, so a trimmed or shortened copy is found too.
    for (const QVariantMap& row : db.fetchall("SELECT * FROM audit_log"))
        for (const QVariant& value : row)
            EXPECT_FALSE(value.toString().contains("s3cret")) << value.toString().toStdString();
    // The audit names the changed setting without its value, once for the one save so far.
    const qint64 audits = db.scalar("SELECT COUNT(*) FROM audit_log WHERE details LIKE '%host_password%'").toLongLong();
    EXPECT_EQ(audits, 1);

    // A blank password clears the setting to an empty text; it is not sealed, so an empty setting
    // keeps meaning "no password".
    portal::save_host(*ctx, {{"password", "   "}});
    EXPECT_EQ(db.get_setting("host_password").toString(), "");
    EXPECT_EQ(portal::host_of(*ctx)->password, "");
}

// Every given field in one write with one audit entry; texts trimmed; port,
// switches and an empty path as stored.
TEST_F(PortalHostTest, SaveHostWritesEveryFieldAtOnce)
{
    const qint64 audits = db.scalar("SELECT COUNT(*) FROM audit_log").toLongLong();
    // Fields carry short names and are stored under the matching host_ keys. The blanks around
    // server and url test the trimming, false and 0 are two ways to say off, and "other" is a
    // field that `save_host` does not know.
    portal::save_host(*ctx, {{"server", "  ftp.example.ir "},
                             {"user", "office"},
                             {"path", ""},
                             {"url", " https://r.example.ir/site "},
                             {"slug", "acme"},
                             {"password", "pw-1234567"},
                             {"port", "2121"},
                             {"tls", false},
                             {"verify", 0},
                             {"enabled", true},
                             {"other", "ignored"}});
    // Ten settings are written but only one audit entry is added, which a separate write per field
    // would break.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM audit_log").toLongLong(), audits + 1);
    EXPECT_EQ(db.get_setting("host_server").toString(), "ftp.example.ir");
    EXPECT_EQ(db.get_setting("host_url").toString(), "https://r.example.ir/site");
    // The empty path is stored as it is; `host_of` turns it into "/" on reading, as checked
    // further down.
    EXPECT_EQ(db.get_setting("host_path").toString(), "");
    EXPECT_EQ(db.get_setting("host_port").toString(), "2121");
    EXPECT_EQ(db.get_setting("host_tls").toString(), "0");
    EXPECT_EQ(db.get_setting("host_verify").toString(), "0");
    EXPECT_EQ(db.get_setting("host_enabled").toString(), "1");
    EXPECT_FALSE(db.get_setting("other").isValid());
    const std::optional<portal::WebHost> host = portal::host_of(*ctx);
    ASSERT_TRUE(host);
    EXPECT_FALSE(host->use_tls);
    EXPECT_EQ(host->base_path, "/");
    EXPECT_EQ(host->port, 2121);

    for (const QVariant& blank : {QVariant(), QVariant(""), QVariant(0), QVariant("0")}) {
        // Puts a different port in place first, so the 21 found afterwards was written by this
        // save and is not left over from the round before.
        db.set_setting("host_port", "990");
        portal::save_host(*ctx, {{"port", blank}});
        EXPECT_EQ(db.get_setting("host_port").toString(), "21");
    }
}

// A switch given as text is read as the settings store it: "0", "false" and
// an empty text are off, as are false, null and zero; "1", "true" and any
// other value are on.
TEST_F(PortalHostTest, SaveHostReadsSwitchTextsAsStored)
{
    set_basic();
    // Blanks around the text and letter case do not matter. "off", "0.0" and the number 0.0 are
    // off as well.
    const QList<std::pair<QVariant, bool>> cases{
        {QVariant("0"), false},     {QVariant(" 0 "), false},  {QVariant("false"), false}, {QVariant("FALSE"), false},
        {QVariant(""), false},      {QVariant("off"), false},  {QVariant("0.0"), false},   {QVariant(), false},
        {QVariant(false), false},   {QVariant(0), false},      {QVariant(0.0), false},     {QVariant("1"), true},
        {QVariant("true"), true},   {QVariant("on"), true},    {QVariant(true), true},     {QVariant(1), true},
    };
    for (const auto& [value, on] : cases) {
        // Each switch starts at the opposite of the wanted value, so a save that skipped one of
        // them would fail here.
        const QString flipped = on ? QStringLiteral("0") : QStringLiteral("1");
        for (const char* key : {"host_tls", "host_verify", "host_enabled"})
            db.set_setting(key, flipped);
        portal::save_host(*ctx, {{"tls", value}, {"verify", value}, {"enabled", value}});
        const QString want = on ? QStringLiteral("1") : QStringLiteral("0");
        for (const char* key : {"host_tls", "host_verify", "host_enabled"})
            EXPECT_EQ(db.get_setting(key).toString(), want) << key << " from " << value.toString().toStdString();
        const std::optional<portal::WebHost> host = portal::host_of(*ctx);
        // A host comes back in the rounds where host_enabled is "0" too: `host_of` does not take
        // that switch as a reason to give none.
        ASSERT_TRUE(host);
        EXPECT_EQ(host->use_tls, on) << value.toString().toStdString();
        EXPECT_EQ(host->verify_cert, on) << value.toString().toStdString();
    }
}

// Checked first: a refused port or address stores nothing at all, the
// password included.
TEST_F(PortalHostTest, SaveHostValidatesFirst)
{
    set_basic();
    const QString url_refused = QStringLiteral("آدرس عمومی باید با https:// شروع شود.");
    struct Case {
        QVariantMap fields;
        QString message;  // empty: accepted
    };
    const QList<Case> cases{
        {{{"url", "http://r.example.ir"}}, url_refused},
        {{{"url", "ftp://r.example.ir"}}, url_refused},
        {{{"url", "https://"}}, url_refused},
        {{{"url", "r.example.ir"}}, url_refused},
        {{{"url", "javascript:alert(1)"}}, url_refused},
        {{{"url", "https://r.example.ir"}}, ""},
        {{{"url", "http://127.0.0.1:8000/site"}}, ""},
        {{{"url", "https://127.0.0.1"}}, ""},
        {{{"url", ""}}, ""},
        {{{"port", 70000}}, "*"},
        {{{"port", -1}}, "*"},
        {{{"port", "abc"}}, "*"},
        {{{"port", 65535}}, ""},
        {{{"port", 1}}, ""},
    };
    for (const Case& c : cases) {
        // An accepted case changes the settings, so each round starts again from the same values.
        set_basic();
        db.set_setting("host_password", "");
        db.set_setting("host_port", "21");
        QVariantMap fields = c.fields;
        // Two valid fields travel with every case. When the url or port is refused they must be
        // held back as well, which shows that checking ends before writing begins.
        fields.insert("password", "never-stored");
        fields.insert("server", "changed.example.ir");
        const QMap<QString, QVariant> before = stored();
        const QString message = refusal([&] { portal::save_host(*ctx, fields); });
        SCOPED_TRACE(QVariant(c.fields).toString().toStdString() + " " + message.toStdString());
        if (c.message.isEmpty()) {
            EXPECT_EQ(message, "");
            // An empty message alone would not prove a save; the changed server name does.
            EXPECT_EQ(db.get_setting("host_server").toString(), "changed.example.ir");
        } else {
            EXPECT_FALSE(message.isEmpty());
            if (c.message != "*") {
                EXPECT_EQ(message, c.message);
            }
            EXPECT_EQ(stored(), before);
        }
    }
}

// The company folder is one plain folder name; anything that names the base
// folder again or climbs out of it is refused and nothing is stored.
TEST_F(PortalHostTest, SaveHostRefusesAFolderThatIsNotOnePlainName)
{
    // Covers separators of both kinds, the names for the same and the parent folder, and a control
    // character. " / " is still refused once its blanks are trimmed.
    for (const char* slug : {"/", ".", "..", "a/..", "a\\b", " / ", "x\ty"}) {
        set_basic();
        db.set_setting("host_slug", "acme");
        const QMap<QString, QVariant> before = stored();
        const QString message
            = refusal([&] { portal::save_host(*ctx, {{"slug", slug}, {"password", "never-stored"}}); });
        // The refusal carries the text of `slug_problem`, so the rule and its wording have one
        // source. The next check is needed because two empty texts would also be equal.
        EXPECT_EQ(message, app::core::webhost::slug_problem(QString::fromUtf8(slug))) << slug;
        EXPECT_FALSE(message.isEmpty()) << slug;
        EXPECT_EQ(stored(), before) << slug;
    }
    portal::save_host(*ctx, {{"slug", " beta "}});
    EXPECT_EQ(db.get_setting("host_slug").toString(), "beta");
    // An empty folder name is allowed and clears the setting; only names that are present are
    // checked.
    portal::save_host(*ctx, {{"slug", ""}});
    EXPECT_EQ(db.get_setting("host_slug").toString(), "");
}

// A port typed after the server name is stored as the port; the name keeps no
// port.
TEST_F(PortalHostTest, SaveHostTakesThePortFromTheServer)
{
    struct Case {
        const char* server;
        const char* name;
        int port;
    };
    const QList<Case> cases{{"127.0.0.1:2121", "127.0.0.1", 2121},
                            {"ftps://ftp.example.ir:990/", "ftps://ftp.example.ir", 990},
                            {"ftp.example.ir", "ftp.example.ir", 2100},
                            {"ftp.example.ir:abc", "ftp.example.ir:abc", 2100},
                            {"ftp.example.ir:99999", "ftp.example.ir:99999", 2100}};
    for (const Case& c : cases) {
        set_basic();
        // 2100 is neither the default nor a port in the table, so an untouched port can be told
        // from a reset one.
        db.set_setting("host_port", "2100");
        portal::save_host(*ctx, {{"server", c.server}});
        EXPECT_EQ(db.get_setting("host_server").toString(), c.name) << c.server;
        EXPECT_EQ(db.get_setting("host_port").toInt(), c.port) << c.server;
    }
    set_basic();
    // With both given, the port typed after the server name wins over the port field.
    portal::save_host(*ctx, {{"server", "127.0.0.1:2121"}, {"port", 21}});
    EXPECT_EQ(db.get_setting("host_port").toInt(), 2121);
    ASSERT_TRUE(portal::host_of(*ctx));
    EXPECT_EQ(portal::host_of(*ctx)->host, "127.0.0.1");
    EXPECT_EQ(portal::host_of(*ctx)->port, 2121);
}

TEST_F(PortalHostTest, SaveHostNeedsSettingsEdit)
{
    set_basic();
    const QMap<QString, QVariant> before = stored();
    auto viewer = with_permissions({"bills.view"});
    QVariantMap all;
    // Every field is "1", which is no https address, so a check of the values would refuse it with
    // another message. Getting DENIED shows that the permission is checked first.
    for (const char* f : {"server", "user", "path", "url", "slug", "password", "port", "tls", "verify", "enabled"})
        all.insert(QString::fromLatin1(f), QStringLiteral("1"));
    EXPECT_EQ(refusal([&] { portal::save_host(*viewer, all); }), DENIED);
    EXPECT_EQ(stored(), before);
}

TEST_F(PortalHostTest, WorkRootAndTarget)
{
    const QString root = portal::work_root(*ctx);
    EXPECT_EQ(root, QDir(app::config::data_dir()).filePath("reports"));
    // The folder has to exist once the call returns; asking again gives the same path and does not
    // fail on the existing folder.
    EXPECT_TRUE(QDir(root).exists());
    EXPECT_EQ(portal::work_root(*ctx), root);
    const app::core::cloud::CloudTarget target = portal::target_of(*ctx);
    EXPECT_EQ(target.root, root);
    // Without a company row the target has an empty company name instead of an error.
    exec("DELETE FROM company");
    EXPECT_EQ(portal::target_of(*ctx).company, "");
}

// The connection test, path finding and the visit counter write on the host,
// so without `settings.edit` each is refused before any connection is tried.
TEST_F(PortalHostTest, HostWritesNeedSettingsEdit)
{
    set_basic();
    // Switched on so that a disabled host cannot be the reason for the refusal of `setup_counter`,
    // which takes no host and has only the settings to go by.
    db.set_setting("host_enabled", "1");
    portal::WebHost typed = *portal::host_of(*ctx);
    // Port 1 on this machine, so a call that got past the permission check would not reach out to
    // another server through this record.
    typed.host = QStringLiteral("127.0.0.1");
    typed.port = 1;
    auto viewer = with_permissions({"bills.view"});
    // The calls capture by reference, which holds because they run in this same scope while
    // `viewer` and `typed` are alive.
    const QList<QPair<const char*, std::function<void()>>> calls{
        {"test_host", [&] { portal::test_host(*viewer, typed); }},
        {"find_base_path", [&] { portal::find_base_path(*viewer, typed); }},
        {"setup_counter", [&] { portal::setup_counter(*viewer); }},
    };
    for (const auto& [name, call] : calls)
        EXPECT_EQ(refusal(call), DENIED) << name;
    // The refused counter setup must not leave its setting behind either.
    EXPECT_FALSE(db.get_setting(portal::PHP_KEY).isValid());
}
