// «توقف» on a publish to a web host on 127.0.0.1, and what the host's recorded
// result says afterwards: in the build, the login, the upload, the read-back,
// the clean-up and around the repair.
#include "share_fixture.h"

#include "app/core/jalali.h"
#include "app/services/portal/share.h"
#include "support/ftp_host.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <functional>

namespace {

using namespace share_testing;
namespace share = app::services::share;
namespace site = app::services::portal_site;
namespace portal = app::services::portal;
namespace wh = app::core::webhost;
using testing_support::FtpHost;

// «توقف» heard while the clean-up logs in, once the new page stands and was
// read back: the publish has succeeded and says so, no failure is recorded,
// and the leftover, still known as this program's, goes with the next publish.
TEST_F(PublishTest, StopDuringTheCleanUpKeepsTheSuccess)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    const wh::WebHost cfg = host.settings(QStringLiteral("/"), QStringLiteral("acme"));
    host.put(QStringLiteral("acme/old-report.html"), "old");
    ASSERT_TRUE(QDir().mkpath(share::site_dir(*ctx)));
    wh::_save_state(share::site_dir(*ctx), {{QStringLiteral("old-report.html"), QStringLiteral("0")}},
                    wh::_target_of(cfg));
    host_settings(cfg);
    // The clean-up's session is the second to log in: its password is never
    // answered, and «توقف» is pressed from then on.
    host.set_faults(QJsonObject{{"hold", QJsonObject{{"match", "PASS"}, {"nth", 2}}}});
    const QVariantMap r = share::publish_now(*ctx, {}, false, 10, true, [&] { return !host.held().isEmpty(); });
    ASSERT_TRUE(host.held().startsWith(QStringLiteral("PASS"))) << host.held().toStdString();
    EXPECT_TRUE(r.value("ok").toBool()) << r.value("error").toString().toStdString();
    EXPECT_TRUE(r.value("verified").toBool());
    EXPECT_FALSE(r.value("stopped").toBool());
    EXPECT_EQ(r.value("error").toString(), QString());
    EXPECT_EQ(r.value("removed").toInt(), 0);
    EXPECT_TRUE(host.exists(QStringLiteral("acme/old-report.html")));
    EXPECT_EQ(setting("host_last_error").toStdString(), "");
    EXPECT_EQ(setting("host_last_ok"), app::core::jalali::today());
    EXPECT_EQ(portal::host_state(*ctx).value("state").toString(), QStringLiteral("ok"));

    host.set_faults({});
    const QVariantMap next = share::publish_now(*ctx);
    EXPECT_TRUE(next.value("ok").toBool()) << next.value("error").toString().toStdString();
    EXPECT_EQ(next.value("removed").toInt(), 1);
    EXPECT_FALSE(host.exists(QStringLiteral("acme/old-report.html")));
}

// A stop keeps what was sent in the upload state and leaves the old page on
// the host; the host's last result stands.
TEST_F(PublishTest, StopKeepsTheOldPage)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    // The page an earlier publish stored.
    host.put(QStringLiteral("index.html"), "old page");
    ASSERT_TRUE(QDir().mkpath(share::site_dir(*ctx)));
    wh::_save_state(share::site_dir(*ctx), {{QStringLiteral("index.html"), QStringLiteral("0")}},
                    wh::_target_of(host.settings()));
    host_settings(host.settings());
    int calls = 0;
    const auto count = [&](int, int, const QString&) { ++calls; };
    const QVariantMap r = share::publish_now(*ctx, count, false, 30, true, [&] { return calls >= 2; });
    EXPECT_FALSE(r.value("ok").toBool());
    EXPECT_FALSE(r.value("repaired").toBool());
    EXPECT_EQ(r.value("error").toString(), wh::STOPPED_TEXT);
    EXPECT_EQ(setting("host_last_error").toStdString(), "");
    EXPECT_EQ(setting("host_last_try").toStdString(), "");
    EXPECT_EQ(host.read(QStringLiteral("index.html")), QByteArray("old page"));
    // The page, and the one package stored before the stop.
    EXPECT_EQ(wh::_load_state(share::site_dir(*ctx), wh::_target_of(host.settings())).size(), 2);
}

// The host result settings and the state read from them, a line each.
std::string recorded_result(Context& ctx)
{
    QStringList out;
    for (const char* key : {"host_last_error", "host_last_ok", "host_last_publish", "host_last_try"})
        out << QString::fromLatin1(key) + QLatin1Char('=') + ctx.db.get_setting(QString::fromLatin1(key), QString()).toString();
    const QVariantMap state = portal::host_state(ctx);
    for (auto it = state.cbegin(); it != state.cend(); ++it)
        out << it.key() + QLatin1Char('=') + it.value().toString();
    return out.join(QLatin1Char('\n')).toStdString();
}

// True when every entry of the upload state has lost its digest, as a repair
// leaves it.
bool digests_forgotten(Context& ctx, const wh::WebHost& cfg)
{
    const wh::UploadState state = wh::_load_state(share::site_dir(ctx), wh::_target_of(cfg));
    return std::all_of(state.begin(), state.end(), [](const auto& entry) { return entry.second.isEmpty(); });
}

// A host the company has published to once, with a result recorded on an
// earlier day, so that any new record shows.
class StoppedPublishTest : public PublishTest {
protected:
    void published_once(FtpHost& host)
    {
        host_settings(host.settings());
        ASSERT_TRUE(share::publish_now(*ctx).value("ok").toBool());
        set(QStringLiteral("host_last_ok"), QStringLiteral("1402/05/06"));
        set(QStringLiteral("host_last_publish"), QStringLiteral("1402/05/06"));
        set(QStringLiteral("host_last_try"), QStringLiteral("1402/05/06 10:00:00"));
        old_page = host.read(QStringLiteral("index.html"));
        host.clear_commands();
    }
    QByteArray old_page;
};

// «توقف» in one attempt says nothing of the host unless it changed what the
// host serves: in the build, while logging in or between files, the host's
// last result and state stay as they were, no repair runs and the map says the
// publish was stopped. Heard while the page is read back, the new page is
// already in place: it is recorded as published today, over the older date,
// though the map still says the read-back was stopped. A stop that leaves a
// live file missing is recorded with its own sentence as a failure, and asks
// for no repair either.
TEST_F(StoppedPublishTest, StopRecordsNothingUnlessTheHostIsLeftIncomplete)
{
    // What the host's last result says afterwards.
    enum class Record { AsBefore, Published, Failure };
    // What the host serves afterwards: the page it had, a whole page (the
    // new one, or the old one when both were built within the same second),
    // or whatever the stop left.
    enum class Page { Old, Whole, Missing };
    struct Case {
        const char* name;
        QJsonObject faults;
        // The stop test for this host; `hit` is set once it has answered true.
        std::function<bool(FtpHost&, bool& hit)> stop;
        QString error;  // the map's error; for a missing file, its beginning
        Record recorded;
        Page page;
        bool contacts = true;  // the host hears from the publish at all
    };
    const QString incomplete = wh::STOPPED_INCOMPLETE_TEXT.section(QStringLiteral("%1"), 0, 0);
    const QList<Case> cases{
        {"in the build", {}, [](FtpHost&, bool&) { return true; }, wh::STOPPED_TEXT, Record::AsBefore, Page::Old,
         false},
        {"while logging in",
         {{QStringLiteral("hold"), QJsonObject{{QStringLiteral("at"), 1}}}},
         [](FtpHost& host, bool&) { return !host.held().isEmpty(); },
         wh::STOPPED_TEXT,
         Record::AsBefore,
         Page::Old},
        {"between files", {}, [](FtpHost& host, bool&) { return !host.commands_of(QStringLiteral("STOR")).isEmpty(); },
         wh::STOPPED_TEXT, Record::AsBefore, Page::Old},
        // The upload has said goodbye to the host: the read-back is next.
        {"reading the page back", {},
         [](FtpHost& host, bool&) { return !host.commands_of(QStringLiteral("QUIT")).isEmpty(); },
         share::CHECK_STOPPED_TEXT, Record::Published, Page::Whole},
        // The page moved aside on a host that will not rename onto a name,
        // which from the stop on refuses every rename, so it cannot go back.
        {"leaving a live file missing",
         {{QStringLiteral("refuse_rename_existing"), true},
          {QStringLiteral("hold"), QJsonObject{{QStringLiteral("match"), QStringLiteral("RNTO /.vc-old-")},
                                               {QStringLiteral("done"), true}}}},
         [](FtpHost& host, bool& hit) {
             if (!hit && !host.held().isEmpty()) {
                 host.set_faults({{QStringLiteral("refuse"),
                                   QJsonObject{{QStringLiteral("RNTO"), QJsonArray{QStringLiteral("*")}}}}});
                 hit = true;
             }
             return hit;
         },
         incomplete,
         Record::Failure,
         Page::Missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpHost host;
        ASSERT_TRUE(host.running());
        published_once(host);
        const std::string before = recorded_result(*ctx);
        host.set_faults(c.faults);
        bool hit = false;
        // In full, so that every file goes whatever the last upload sent.
        const QVariantMap r = share::publish_now(*ctx, {}, true, 10, true, [&] { return c.stop(host, hit); });
        host.set_faults({});
        EXPECT_FALSE(r.value("ok").toBool());
        EXPECT_FALSE(r.value("repaired").toBool());
        EXPECT_FALSE(r.contains("suggested_path"));
        const QString error = r.value("error").toString();
        const bool failure = c.recorded == Record::Failure;
        EXPECT_TRUE(failure ? error.startsWith(c.error) : error == c.error) << error.toStdString();
        EXPECT_EQ(r.value("stopped").toBool(), !failure);
        EXPECT_FALSE(digests_forgotten(*ctx, host.settings()));
        if (c.recorded == Record::Failure) {
            EXPECT_EQ(setting("host_last_error"), error.left(portal::HOST_ERROR_LIMIT));
            EXPECT_NE(setting("host_last_try"), QStringLiteral("1402/05/06 10:00:00"));
            EXPECT_EQ(portal::host_state(*ctx).value("state").toString(), QStringLiteral("failed"));
            EXPECT_EQ(setting("host_last_publish"), QStringLiteral("1402/05/06"));
        } else if (c.recorded == Record::Published) {
            EXPECT_EQ(setting("host_last_error").toStdString(), "");
            EXPECT_EQ(setting("host_last_publish").toStdString(), app::core::jalali::today().toStdString());
            EXPECT_EQ(setting("host_last_ok").toStdString(), app::core::jalali::today().toStdString());
            EXPECT_EQ(portal::host_state(*ctx).value("state").toString().toStdString(), "ok");
        } else {
            EXPECT_EQ(recorded_result(*ctx), before);
        }
        const QByteArray page = host.read(QStringLiteral("index.html"));
        if (c.page == Page::Old) {
            EXPECT_EQ(page, old_page);
        } else if (c.page == Page::Whole) {
            EXPECT_TRUE(page.contains("vc-build-"));
        }
        if (!c.contacts) {
            EXPECT_EQ(host.commands(), QStringList());
        }
    }
}

// A file that failed to go makes the upload write the host's list again after
// the page, and «توقف» heard in that write comes once the new page is renamed
// in: it is told and recorded as a stop at the read-back, with the page's date
// and the file that did not go, never as the old page standing.
TEST_F(StoppedPublishTest, StopInTheLastListWriteIsTheStopOfAPlacedPage)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    published_once(host);
    // The service worker is new to the host again: gone from it, from its
    // list and from the upload state, so that the upload plans it afresh.
    ASSERT_TRUE(QFile::remove(host.root() + QStringLiteral("/") + site::PWA_SW));
    const wh::WebHost cfg = host.settings();
    const QString dir = share::site_dir(*ctx);
    wh::UploadState state = wh::_load_state(dir, wh::_target_of(cfg));
    state.removeIf([](const auto& entry) { return entry.first == site::PWA_SW; });
    wh::_save_state(dir, state, wh::_target_of(cfg));
    QJsonObject list = QJsonDocument::fromJson(host.read(wh::SITE_LIST_NAME)).object();
    QJsonArray names = list.value(QStringLiteral("files")).toArray();
    for (qsizetype n = names.size() - 1; n >= 0; --n)
        if (names[n].toString() == site::PWA_SW)
            names.removeAt(n);
    list[QStringLiteral("files")] = names;
    host.put(wh::SITE_LIST_NAME, QJsonDocument(list).toJson(QJsonDocument::Compact));
    // The list naming the worker goes first; the worker then loses its data
    // connection at once, the page goes last, and the list write that follows
    // it, without the worker, is held unanswered.
    host.set_faults({{QStringLiteral("cut"),
                      QJsonObject{{QStringLiteral("match"), QStringLiteral("-") + site::PWA_SW}, {QStringLiteral("after"), 0}}},
                     {QStringLiteral("hold"), QJsonObject{{QStringLiteral("match"), QStringLiteral("STOR /") + wh::SITE_LIST_NAME},
                                                          {QStringLiteral("nth"), 2}}}});
    const QVariantMap r
        = share::publish_now(*ctx, {}, true, 10, true, [&] { return !host.held().isEmpty(); });
    const QString held = host.held();
    host.set_faults({});
    EXPECT_TRUE(held.startsWith(QStringLiteral("STOR /") + wh::SITE_LIST_NAME)) << held.toStdString();
    EXPECT_TRUE(host.read(QStringLiteral("index.html")).contains("vc-build-"));
    EXPECT_FALSE(r.value("ok").toBool());
    EXPECT_FALSE(r.value("repaired").toBool());
    EXPECT_TRUE(r.value("stopped").toBool());
    EXPECT_FALSE(r.contains("page_in_place"));
    const QString error = r.value("error").toString();
    const QString left_out = share::CHECK_STOPPED_LEFT_OUT_TEXT.section(QStringLiteral("%1"), 0, 0);
    EXPECT_TRUE(error.startsWith(left_out)) << error.toStdString();
    EXPECT_TRUE(error.contains(site::PWA_SW)) << error.toStdString();
    EXPECT_EQ(setting("host_last_publish").toStdString(), app::core::jalali::today().toStdString());
    // The failure recorded is the file that did not go, with the page's date.
    EXPECT_TRUE(setting("host_last_error").contains(site::PWA_SW)) << setting("host_last_error").toStdString();
    EXPECT_NE(setting("host_last_try"), QStringLiteral("1402/05/06 10:00:00"));
    // The held write was never carried out: the list still names the worker.
    EXPECT_TRUE(host.read(wh::SITE_LIST_NAME).contains(site::PWA_SW.toUtf8()));
    EXPECT_FALSE(digests_forgotten(*ctx, host.settings()));
}

// A file that fails before the page (the service worker, its data connection
// cut) leaves the new page, sent after it, on the host: the page is dated as
// today's publish beside the failure, in the first attempt and in the full
// one after the repair, as a stop with it in place is.
TEST_F(StoppedPublishTest, PageInPlaceAfterAFailedFileIsDated)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    published_once(host);
    QThread::msleep(1100);  // the page's build marker counts whole seconds
    host.set_faults({{QStringLiteral("cut"),
                      QJsonObject{{QStringLiteral("match"), QStringLiteral("-") + site::PWA_SW}, {QStringLiteral("after"), 0}}}});
    const QVariantMap r = share::publish_now(*ctx, {}, true, 10);
    host.set_faults({});
    EXPECT_FALSE(r.value("ok").toBool());
    EXPECT_FALSE(r.value("stopped").toBool());
    EXPECT_TRUE(r.value("repaired").toBool());
    const QString error = r.value("error").toString();
    EXPECT_TRUE(error.startsWith(site::PWA_SW + QStringLiteral(": "))) << error.toStdString();
    const QByteArray page = host.read(QStringLiteral("index.html"));
    EXPECT_TRUE(page.contains("vc-build-"));
    EXPECT_NE(page, old_page);
    EXPECT_EQ(setting("host_last_publish").toStdString(), app::core::jalali::today().toStdString());
    EXPECT_EQ(setting("host_last_error"), error.left(portal::HOST_ERROR_LIMIT));
    EXPECT_EQ(portal::host_state(*ctx).value("state").toString(), QStringLiteral("failed"));
}

// «توقف» once the first attempt has failed on its own: heard during the
// repair's search for the folder, it ends the publish with the first
// attempt's failure recorded, no upload state forgotten and no second attempt;
// heard in the second attempt, it leaves that failure recorded. Either way the
// publish failed before the stop, and the map does not say it was stopped.
TEST_F(StoppedPublishTest, StopAroundTheRepairKeepsTheFirstFailure)
{
    struct Case {
        const char* name;
        std::function<void(FtpHost&)> arrange;
        std::function<bool(FtpHost&, int starts)> stop;
        QString error;  // text the map's error holds
        QString first_failure;  // text the recorded failure holds
        bool repaired;
        int starts;  // upload runs begun (first files reported)
    };
    const QList<Case> cases{
        // The public address answers 404: the search probes the one folder
        // there is before «/» and hears the stop before «/».
        {"during the repair",
         [](FtpHost& host) {
             ASSERT_TRUE(QDir().mkpath(host.root() + QStringLiteral("/public_html")));
             host.set_faults({{QStringLiteral("web"), QStringLiteral("404")}});
         },
         [](FtpHost& host, int) {
             return host.commands_of(QStringLiteral("STOR")).filter(wh::PROBE_NAME).size() > 0;
         },
         QStringLiteral("پاسخ 404 داد"), QStringLiteral("پاسخ 404 داد"), false, 1},
        // The packages are gone from the host: the same folder is found, the
        // state forgotten, and the second attempt stopped at its first file.
        {"in the second attempt",
         [](FtpHost& host) { QDir(host.root() + QStringLiteral("/d")).removeRecursively(); },
         [](FtpHost&, int starts) { return starts >= 2; }, wh::STOPPED_TEXT,
         QStringLiteral("بسته‌های گزارش به آن نرسیده‌اند"), true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpHost host;
        ASSERT_TRUE(host.running());
        published_once(host);
        c.arrange(host);
        int starts = 0;
        const auto count = [&](int n, int, const QString&) { starts += n == 1 ? 1 : 0; };
        const QVariantMap r = share::publish_now(*ctx, count, false, 10, true, [&] { return c.stop(host, starts); });
        host.set_faults({});
        EXPECT_FALSE(r.value("ok").toBool());
        EXPECT_EQ(r.value("repaired").toBool(), c.repaired);
        EXPECT_FALSE(r.value("stopped").toBool());
        EXPECT_TRUE(r.value("error").toString().contains(c.error)) << r.value("error").toString().toStdString();
        EXPECT_TRUE(setting("host_last_error").contains(c.first_failure)) << setting("host_last_error").toStdString();
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(digests_forgotten(*ctx, host.settings()), c.repaired);
        EXPECT_TRUE(host.read(QStringLiteral("index.html")).contains("vc-build-"));
        EXPECT_FALSE(host.exists(QStringLiteral("public_html/") + wh::PROBE_NAME));
        EXPECT_FALSE(host.exists(wh::PROBE_NAME));
    }
}

// «توقف» at the read-back of the repair's second attempt comes once its new
// page is in place: the publish is recorded as published today, and the map
// says it was stopped there, so that every screen tells it as the same stop
// in the first attempt.
TEST_F(StoppedPublishTest, StopAtTheSecondReadBackIsTheStopOfAPlacedPage)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    published_once(host);
    // The packages are gone: the first read-back fails, the same folder is
    // found and the second attempt sends everything again.
    QDir(host.root() + QStringLiteral("/d")).removeRecursively();
    int checks = 0;
    const auto note = [&](const QString& what) { checks += what == share::CHECKING_TEXT ? 1 : 0; };
    const QVariantMap r = share::publish_now(*ctx, {}, false, 10, true, [&] { return checks >= 2; }, note);
    EXPECT_EQ(checks, 2);
    EXPECT_FALSE(r.value("ok").toBool());
    EXPECT_TRUE(r.value("repaired").toBool());
    EXPECT_TRUE(r.value("stopped").toBool());
    EXPECT_FALSE(r.contains("page_in_place"));
    EXPECT_EQ(r.value("error").toString(), share::CHECK_STOPPED_TEXT);
    EXPECT_EQ(setting("host_last_error").toStdString(), "");
    EXPECT_EQ(setting("host_last_publish").toStdString(), app::core::jalali::today().toStdString());
    EXPECT_EQ(portal::host_state(*ctx).value("state").toString().toStdString(), "ok");
    EXPECT_TRUE(host.exists(QStringLiteral("d")));
}

// A read-back that finished and failed is the host's answer even when «توقف»
// is pressed as it comes back: the failure is recorded and the older publish
// date stays. Here the public address has no scheme, so the read fails at once
// without asking the stop, and the stop is true from then on.
TEST_F(StoppedPublishTest, StopAfterAFailedReadBackKeepsTheFailure)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    published_once(host);
    set(QStringLiteral("host_url"), host.web_url().section(QStringLiteral("://"), 1));
    bool checking = false;
    const auto note = [&](const QString& what) { checking = checking || what == share::CHECKING_TEXT; };
    const QVariantMap r = share::publish_now(*ctx, {}, true, 10, true, [&] { return checking; }, note);
    ASSERT_TRUE(checking);
    EXPECT_FALSE(r.value("ok").toBool());
    EXPECT_FALSE(r.value("stopped").toBool());
    EXPECT_FALSE(r.value("verified").toBool());
    EXPECT_TRUE(r.value("error").toString().contains(QStringLiteral("آدرس عمومی باز نشد")))
        << r.value("error").toString().toStdString();
    EXPECT_EQ(setting("host_last_error"), r.value("error").toString().left(portal::HOST_ERROR_LIMIT));
    EXPECT_EQ(setting("host_last_publish"), QStringLiteral("1402/05/06"));
    EXPECT_EQ(portal::host_state(*ctx).value("state").toString(), QStringLiteral("failed"));
}

// The read-back tells a read cut by the stop from one that finished: only the
// first says nothing of what the host serves.
TEST_F(StoppedPublishTest, ReadBackTellsAStopFromAnAnswer)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    published_once(host);
    const QString page = QString::fromUtf8(host.read(QStringLiteral("index.html")));
    static const QRegularExpression marker(QStringLiteral("vc-build-[0-9]{10}"));
    const QString served = marker.match(page).captured(0);
    ASSERT_FALSE(served.isEmpty());
    struct Case {
        const char* name;
        QJsonObject faults;
        QString marker;
        bool stop;
        share::Readback result;
    };
    const QList<Case> cases{
        {"served", {}, served, false, share::Readback::Passed},
        {"an older build", {}, QStringLiteral("vc-build-0000000000"), false, share::Readback::Failed},
        {"not found", {{QStringLiteral("web"), QStringLiteral("404")}}, served, false, share::Readback::Failed},
        {"cut by the stop", {{QStringLiteral("web_delay"), 0.5}}, served, true, share::Readback::Stopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.set_faults(c.faults);
        const share::Verified read = share::_verify(host.settings(), c.marker, {}, [&] { return c.stop; });
        EXPECT_EQ(read.result, c.result);
        EXPECT_EQ(read.message.isEmpty(), c.result != share::Readback::Failed) << read.message.toStdString();
    }
    host.set_faults({});
}

}  // namespace
