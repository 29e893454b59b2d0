// The updater against the stand-in update server on 127.0.0.1 over HTTPS: the
// check and its refusals, the verified download with its stops, and the start
// of the package installer through a stand-in pkexec.
#include "app/core/update/updater.h"

#include "../../../../bench/loopback_cert.h"
#include "support/temp_env.h"
#include "support/update_host.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

namespace upd = app::core::updater;
using namespace Qt::StringLiterals;

namespace updater_network_test {

// A refused port and a certificate that fails its check both end in this one sentence, so the
// tests expect the same text for either.
const QString kNoConnection = u"به سرور به‌روزرسانی وصل نشد. اینترنت را بررسی کنید."_s;

// toHex gives lowercase digits. The tests that want to show that the case of a digest does not
// matter change the case themselves.
QString sha_hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Fills the body by formula, so the same size gives the same bytes and digest on each run. The i /
// 251 term breaks up the 256-byte period that i * 7 has alone: byte 0 is 0, while byte 256 is
// (1792 + 1) & 0xff = 1. A piece that is lost, repeated or out of place therefore tends to show in
// the comparison.
QByteArray body_of(qsizetype size)
{
    QByteArray out(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char((i * 7 + i / 251) & 0xff);
    return out;
}

// Gives each test its own update host and points the updater at the test key. The updater's test
// settings are set through free functions and outlive the fixture object, so TearDown has to put
// them back before the next test runs.
class UpdaterHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body but still run TearDown, so the
        // resets there must work even when no test has set anything.
        ASSERT_TRUE(host.running());
        // The manifests from signed_manifest are checked against this key, so it has to be in
        // place before a test body calls check or verify_manifest.
        upd::set_public_key_for_tests(testing_support::update_test_public_key());
    }
    void TearDown() override
    {
        upd::set_public_key_for_tests({});
        upd::set_install_kind_for_tests({});
        upd::set_pkexec_for_tests({});
        upd::set_deb_helper_for_tests({});
        // The minimum rate is reset with -1 because 0 is a value a test really uses: the
        // whole-time case of the dripping download passes it.
        upd::set_download_bounds_for_tests(0, 0, -1);
    }

    // Publishes a signed manifest for `file` (a name under /files/) as `name`.
    void publish(const QString& name, const QByteArray& payload_json)
    {
        // The payload is signed exactly as given, so a test controls every field the updater
        // reads. The assertion below ends this helper alone: the failure is recorded, and the
        // calling test goes on without the manifest on the host.
        const QByteArray manifest = testing_support::signed_manifest(payload_json);
        ASSERT_FALSE(manifest.isEmpty());
        host.put(name, manifest);
    }

    // Turns the outcome of a check into text, so that a table can compare it. "accepted" matches
    // no refusal sentence, and an exception of another type is not caught here and fails the test.
    static QString check_refusal(const QString& url)
    {
        try {
            upd::check(url);
        } catch (const upd::UpdateError& e) {
            return e.message();
        }
        return u"accepted"_s;
    }

    // Every name in `folder`, sorted.
    static QStringList names_in(const QString& folder)
    {
        // Hidden files are listed too, so a temporary file whose name starts with a dot would also
        // show up in the checks that a folder is empty. Subfolders are not listed.
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // As a member it is built before SetUp and destroyed after TearDown, and its files and request
    // log start anew with each test.
    testing_support::UpdateHost host;
};

TEST_F(UpdaterHost, CheckReadsTheSignedManifest)
{
    host.put(u"Velcurin-3.10.0.zip"_s, "zip");
    // The digest is given in capitals on purpose: the result below must hold it as "abcd".
    publish(u"manifest.json"_s, R"({"version": "3.10.0", "file": "Velcurin-3.10.0.zip", "sha256": "ABCD",
        "size": 3, "notes": "نسخه تازه", "date": "1405/10/01",
        "patch": {"from": ["3.9.5"], "file": "patch.zip", "sha256": "EE", "files": {"bin/velcurin": "FF"}}})");
    // The address has spaces around it, which check must drop. 3.9.5 is in the patch's "from"
    // list, so the patch is part of the result. It also tests the comparison of versions: as plain
    // text "3.10.0" sorts before "3.9.5", yet the update must count as available.
    const QVariantMap r = upd::check(u"  "_s + host.url(u"/files/manifest.json"_s) + u" "_s, u"3.9.5"_s);
    EXPECT_TRUE(r.value(u"available"_s).toBool());
    EXPECT_EQ(r.value(u"version"_s).toString(), u"3.10.0"_s);
    EXPECT_EQ(r.value(u"notes"_s).toString(), u"نسخه تازه"_s);
    EXPECT_EQ(r.value(u"date"_s).toString(), u"1405/10/01"_s);
    // The manifest holds bare file names. They are resolved against the manifest's own address, so
    // /files/manifest.json with patch.zip gives /files/patch.zip.
    EXPECT_EQ(r.value(u"url"_s).toString(), host.url(u"/files/Velcurin-3.10.0.zip"_s));
    EXPECT_EQ(r.value(u"sha256"_s).toString(), u"abcd"_s);
    EXPECT_EQ(r.value(u"size"_s).toLongLong(), 3);
    EXPECT_EQ(r.value(u"patch"_s).toMap().value(u"url"_s).toString(), host.url(u"/files/patch.zip"_s));
    // The bytes as received, for the patcher to store and verify again.
    const QByteArray manifest = r.value(u"manifest"_s).toByteArray();
    EXPECT_EQ(manifest, testing_support::read_bytes(host.root() + u"/manifest.json"_s));
    EXPECT_EQ(upd::verify_manifest(manifest).value(u"version"_s).toString(), u"3.10.0"_s);

    // Each log line is the path, a tab, and the product name with its version. The manifest being
    // last shows that the check did not go on to fetch the package. This has to be read before the
    // redirect checks below, which add requests.
    const QStringList requests = host.requests();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.last(), u"/files/manifest.json\tVelcurin/"_s + app::config::APP_VERSION);

    // Redirects within the host over https are followed, five at most.
    EXPECT_EQ(upd::check(host.url(u"/redirect-same/manifest.json"_s)).value(u"version"_s).toString(), u"3.10.0"_s);
    EXPECT_EQ(upd::check(host.url(u"/hops/5/manifest.json"_s)).value(u"version"_s).toString(), u"3.10.0"_s);
    // The sixth redirect is not followed, so its 302 comes back as an ordinary status refusal and
    // not as a special error.
    EXPECT_EQ(check_refusal(host.url(u"/hops/6/manifest.json"_s)), u"سرور به‌روزرسانی پاسخ داد: 302"_s);
}

TEST_F(UpdaterHost, CheckRefusals)
{
    publish(u"manifest.json"_s, R"({"version": "3.10.0", "file": "v.zip", "sha256": "AB"})");
    // The name is changed after signing to one of equal length, so the file keeps its form and
    // only the signature stops matching. This relies on the payload standing in the manifest as
    // plain text: if it were encoded, replace would find nothing and the file would be accepted.
    QByteArray forged = testing_support::read_bytes(host.root() + u"/manifest.json"_s);
    forged.replace("v.zip", "w.zip");
    host.put(u"forged.json"_s, forged);
    // The two files part two refusals: "[]" is valid JSON but not an object, while "hello" is not
    // JSON at all.
    host.put(u"list.json"_s, "[]");
    host.put(u"text.json"_s, "hello");

    struct Case {
        QString url;
        QString text;
    };
    // The http row and the last https row name the same port, where no server is expected. The
    // http row must give the scheme sentence and not the connection one, which shows that the
    // scheme is refused before a connection is tried.
    const Case cases[] = {
        {u""_s, u"آدرس به‌روزرسانی تنظیم نشده است."_s},
        {u"   "_s, u"آدرس به‌روزرسانی تنظیم نشده است."_s},
        {u"http://127.0.0.1:1/manifest.json"_s, u"آدرس به‌روزرسانی باید با https شروع شود."_s},
        {u"ftp://127.0.0.1/manifest.json"_s, u"آدرس به‌روزرسانی باید با https شروع شود."_s},
        {host.url(u"/500"_s), u"سرور به‌روزرسانی پاسخ داد: 500"_s},
        {host.url(u"/files/none.json"_s), u"سرور به‌روزرسانی پاسخ داد: 404"_s},
        {host.url(u"/big-manifest"_s), u"فایل به‌روزرسانی بیش از حد بزرگ است."_s},
        {host.url(u"/files/text.json"_s), u"فایل به‌روزرسانی خوانده نشد."_s},
        {host.url(u"/files/list.json"_s), u"قالب فایل به‌روزرسانی نامعتبر است."_s},
        {host.url(u"/files/forged.json"_s),
         u"امضای فایل به‌روزرسانی معتبر نیست. این فایل از سازنده ولکورین نیامده یا دستکاری شده است؛ نصب انجام نمی‌شود."_s},
        // Never to another host, never down to http.
        {host.url(u"/redirect-other/manifest.json"_s), u"سرور به‌روزرسانی پاسخ داد: 302"_s},
        {host.url(u"/redirect-http/manifest.json"_s), u"سرور به‌روزرسانی پاسخ داد: 302"_s},
        {u"https://127.0.0.1:1/manifest.json"_s, kNoConnection},
    };
    // The table leaves out /files/manifest.json itself, because the scan of the log after this
    // loop takes any request for it as a redirect that was followed.
    for (const Case& c : cases)
        EXPECT_EQ(check_refusal(c.url), c.text) << c.url.toStdString();
    // Neither followed redirect reached another server.
    for (const QString& line : host.requests())
        EXPECT_FALSE(line.startsWith(u"/files/manifest.json"_s)) << line.toStdString();

    // A server whose certificate no trusted authority signed is not talked to.
    QTemporaryDir other;
    // This makes a well-formed authority that did not sign the host's certificate, so the refusal
    // comes from the missing trust and not from an unreadable file.
    ASSERT_TRUE(bench_panel::make_loopback_certificate(other.path()));
    upd::set_ca_file_for_tests(other.path() + u"/ca.pem"_s);
    EXPECT_EQ(check_refusal(host.url(u"/files/manifest.json"_s)), kNoConnection);
    // A missing authority file must end in a refusal too, not in a connection without the check.
    upd::set_ca_file_for_tests(u"/nonexistent/ca.pem"_s);
    EXPECT_EQ(check_refusal(host.url(u"/files/manifest.json"_s)), kNoConnection);
    // These three settings stay at the end of the test: once the test authority is gone, a check
    // against the host ends as no connection, whatever the address would have answered.
    upd::set_ca_file_for_tests(QString());
    EXPECT_EQ(check_refusal(host.url(u"/files/manifest.json"_s)), kNoConnection);
}

TEST_F(UpdaterHost, DownloadKeepsOnlyAVerifiedFile)
{
    const QByteArray body = body_of(1000000);
    host.put(u"Velcurin-3.10.0.zip"_s, body);
    QTemporaryDir dest;
    // Neither "deep" nor "updates" exists yet, so the download has to create the whole path.
    const QString folder = dest.path() + u"/deep/updates"_s;
    QList<QPair<qint64, qint64>> calls;
    QStringList seen_during;
    // The address has a query and the digest is in capitals. The query must not get into the saved
    // name, and the digest must match whatever its case.
    const QString path = upd::download(
        {{u"url"_s, host.url(u"/files/Velcurin-3.10.0.zip?sig=1"_s)}, {u"sha256"_s, sha_hex(body).toUpper()}}, folder,
        [&](qint64 done, qint64 total) {
            calls.append({done, total});
            // Each call overwrites the list, so what remains is the folder as it was at the last
            // call, when done equals total. Finding only the .part name there shows that the file
            // gets its final name after the last progress report.
            seen_during = names_in(folder);
        });
    EXPECT_EQ(path, folder + u"/Velcurin-3.10.0.zip"_s);
    EXPECT_EQ(testing_support::read_bytes(path), body);
    EXPECT_EQ(names_in(folder), QStringList{u"Velcurin-3.10.0.zip"_s});
    // While it arrives the body is only the part file.
    EXPECT_EQ(seen_during, QStringList{u"Velcurin-3.10.0.zip.part"_s});
    // Progress comes once per 262144 bytes and once for the rest: three full steps make 786432,
    // and the remaining 213568 bytes bring it to 1000000. The total is known because the server
    // declares the length.
    const QList<QPair<qint64, qint64>> expected = {{262144, 1000000}, {524288, 1000000}, {786432, 1000000},
                                                   {1000000, 1000000}};
    EXPECT_EQ(calls, expected);

    // Downloading again replaces the file, past the part file of a download
    // that never ended.
    host.put(u"Velcurin-3.10.0.zip"_s, "new");
    // The leftover is longer than the new three-byte body. Writing over it without emptying it
    // first would leave a tail, and the digest would not match.
    ASSERT_TRUE(testing_support::write_text(folder + u"/Velcurin-3.10.0.zip.part"_s, "left by a crash"));
    EXPECT_EQ(testing_support::read_bytes(upd::download(
                  {{u"url"_s, host.url(u"/files/Velcurin-3.10.0.zip"_s)}, {u"sha256"_s, sha_hex("new")}}, folder)),
              QByteArray("new"));
    EXPECT_EQ(names_in(folder), QStringList{u"Velcurin-3.10.0.zip"_s});
}

// A download many times the step at which its file is flushed while it grows
// is kept whole.
TEST_F(UpdaterHost, LongDownloadFlushedAsItGrowsIsKeptWhole)
{
    // 40 MiB is 160 full steps of 262144 bytes, and the extra 12345 bytes make the last piece a
    // partial one, so the end of the file is tested as well.
    const QByteArray body = body_of(40 * 1024 * 1024 + 12345);
    host.put(u"long.zip"_s, body);
    QTemporaryDir dest;
    const QString path = upd::download(
        {{u"url"_s, host.url(u"/files/long.zip"_s)}, {u"sha256"_s, sha_hex(body)}, {u"size"_s, body.size()}},
        dest.path());
    EXPECT_EQ(testing_support::read_bytes(path), body);
    EXPECT_EQ(names_in(dest.path()), QStringList{u"long.zip"_s});
}

TEST_F(UpdaterHost, DownloadFailuresLeaveNothing)
{
    const QByteArray body = body_of(600000);
    host.put(u"v.zip"_s, body);
    QTemporaryDir dest;
    // Gives each outcome its own text. The prefix keeps a stop apart from a refusal, so throwing
    // UpdateError with the cancel sentence would not pass for UpdateCancelled.
    const auto refusal = [&](const QVariantMap& info, const std::function<bool()>& cancelled = {}) -> QString {
        try {
            upd::download(info, dest.path(), {}, cancelled);
        } catch (const upd::UpdateError& e) {
            return e.message();
        } catch (const upd::UpdateCancelled& e) {
            return u"cancelled: "_s + e.message();
        }
        return u"downloaded"_s;
    };
    // Without a digest of its own, a row gets the right one for v.zip, so only the "wrong digest"
    // row asks for a mismatch on a file that arrives whole.
    const auto info = [&](const QString& path, const QString& sha = {}) {
        return QVariantMap{{u"url"_s, host.url(path)}, {u"sha256"_s, sha.isEmpty() ? sha_hex(body) : sha}};
    };
    struct Case {
        QVariantMap info;
        QString text;
        const char* what;
    };
    const Case cases[] = {
        {{{u"sha256"_s, u"ab"_s}}, u"اطلاعات فایل نصب ناقص است."_s, "no url"},
        {{{u"url"_s, host.url(u"/files/v.zip"_s)}}, u"اطلاعات فایل نصب ناقص است."_s, "no digest"},
        {info(u"/files/v.zip"_s, u"00"_s),
         u"فایل دانلودشده سالم نیست (اثر انگشت فایل نمی‌خواند). دوباره تلاش کنید؛ اگر باز هم تکرار شد با پشتیبانی تماس بگیرید."_s,
         "wrong digest"},
        {info(u"/huge"_s), u"فایل نصب بیش از حد بزرگ است."_s, "declared too big"},
        {info(u"/huge-unsized"_s), u"فایل نصب بیش از حد بزرگ است."_s, "grows too big"},
        {info(u"/500"_s), u"سرور به‌روزرسانی پاسخ داد: 500"_s, "server error"},
        {info(u"/redirect-other/v.zip"_s), u"سرور به‌روزرسانی پاسخ داد: 302"_s, "other host"},
        {{{u"url"_s, u"http://127.0.0.1:1/v.zip"_s}, {u"sha256"_s, u"ab"_s}}, u"آدرس به‌روزرسانی باید با https شروع شود."_s,
         "plain http"},
        {{{u"url"_s, u"https://127.0.0.1:1/v.zip"_s}, {u"sha256"_s, u"ab"_s}}, kNoConnection, "no server"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusal(c.info), c.text) << c.what;
        // The rows share one folder. Checking it after each row ties a leftover file to the
        // download that left it.
        EXPECT_TRUE(names_in(dest.path()).isEmpty()) << c.what << ": " << names_in(dest.path()).join(u' ').toStdString();
    }

    // A stop after the first chunk, and a stop while the server has gone
    // silent: the second reaches the transfer itself, well before its time-out.
    int asked = 0;
    // The counter reaches 1 on the first question, so the download is told to stop the first time
    // it asks.
    EXPECT_EQ(refusal(info(u"/files/v.zip"_s), [&] { return ++asked >= 1; }), u"cancelled: دانلود لغو شد."_s);
    EXPECT_TRUE(names_in(dest.path()).isEmpty());
    bool first_chunk = false;
    QElapsedTimer clock;
    clock.start();
    try {
        // The stop turns true only when a chunk has arrived and 500 ms have passed, by which time
        // the server is silent. No further data would prompt the question, so the updater must
        // keep asking while it waits.
        upd::download(info(u"/slow/v.zip"_s), dest.path(), [&](qint64, qint64) { first_chunk = true; },
                      [&] { return first_chunk && clock.elapsed() > 500; });
        ADD_FAILURE() << "the stalled download ended without a stop";
    } catch (const upd::UpdateCancelled&) {
    }
    EXPECT_TRUE(first_chunk);
    // The limit is wide enough for a slow machine. What matters is that the wait ends through the
    // stop and not through the transfer's own time-out.
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_TRUE(names_in(dest.path()).isEmpty());

    // What a caller's callback throws comes through the transfer unchanged.
    EXPECT_THROW(upd::download(info(u"/files/v.zip"_s), dest.path(),
                               [](qint64, qint64) { throw std::logic_error("progress failed"); }),
                 std::logic_error);
    EXPECT_TRUE(names_in(dest.path()).isEmpty());
}

// A download whose file cannot be written to its end (here a process limit on
// file sizes, the way a full disk refuses) is refused as not saved and leaves
// nothing behind, though the bytes are written apart from the transfer.
TEST_F(UpdaterHost, DownloadThatCannotBeWrittenLeavesNothing)
{
    // The body is three times the limit set below, so the write fails part way. It is put on the
    // host first, because the limit holds for the whole process and not just for the download.
    const QByteArray body = body_of(3000000);
    host.put(u"w.zip"_s, body);
    QTemporaryDir dest;
    // Lowers the file size limit for one scope and restores it in the destructor, so it is lifted
    // even when an unexpected exception leaves the block.
    struct FileSizeLimit {
        explicit FileSizeLimit(rlim_t bytes)
        {
            getrlimit(RLIMIT_FSIZE, &old);
            // By default SIGXFSZ ends the process. Once it is ignored, a write past the limit
            // fails with an error that the updater can report, so this must come before the limit
            // is lowered.
            previous = std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit = old;
            // Only the soft limit changes. Lowering the hard limit could not be undone by an
            // ordinary process, and the destructor would fail to restore it.
            limit.rlim_cur = bytes;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        ~FileSizeLimit()
        {
            // The reverse order of the constructor: the limit goes back up before the signal gets
            // its old handling, so there is no moment when a large write could end the process.
            setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, previous);
        }
        rlimit old {};
        void (*previous)(int) = nullptr;
    };
    // Declared outside the block so that the result is compared after the limit is lifted, when
    // gtest's own output is no longer bound by it.
    QString text;
    {
        const FileSizeLimit limit(1000000);
        try {
            upd::download({{u"url"_s, host.url(u"/files/w.zip"_s)}, {u"sha256"_s, sha_hex(body)}}, dest.path());
            text = u"downloaded"_s;
        } catch (const upd::UpdateError& e) {
            text = e.message();
        }
    }
    EXPECT_EQ(text, u"فایل دانلودشده ذخیره نشد. فضای خالی دیسک را بررسی کنید."_s);
    EXPECT_TRUE(names_in(dest.path()).isEmpty()) << names_in(dest.path()).join(u' ').toStdString();
}

// The signed size bounds a download: a host that declares more is not read,
// one that sends more (here without end, no length declared) is cut off at
// that size, never read on to the general cap; the file of exactly that size
// is taken.
TEST_F(UpdaterHost, DownloadStopsAtTheSignedSize)
{
    const QByteArray body = body_of(300000);
    // The file starts with exactly the signed 300000 bytes and then runs on to 1000000. Cutting it
    // at the signed size would give a matching digest, so the test tells a refusal from a silent
    // cut.
    host.put(u"longer.deb"_s, body + QByteArray(700000, 'x'));
    host.put(u"exact.deb"_s, body);
    QTemporaryDir dest;
    struct Case {
        const char* what;
        QString path;
        QString text;
    };
    // The exact row must stay last: its file remains in the shared folder, and a refusal row after
    // it would find the folder not empty.
    const Case cases[] = {
        {"declared longer", u"/files/longer.deb"_s, u"فایل نصب بیش از حد بزرگ است."_s},
        {"endless", u"/huge-unsized"_s, u"فایل نصب بیش از حد بزرگ است."_s},
        {"exact", u"/files/exact.deb"_s, u"downloaded"_s},
    };
    for (const Case& c : cases) {
        // Keeps the highest count reported. For the endless body it shows that no more than the
        // signed 300000 bytes were ever reported as received.
        qint64 most = 0;
        QString text = u"downloaded"_s;
        try {
            upd::download({{u"url"_s, host.url(c.path)}, {u"sha256"_s, sha_hex(body)}, {u"size"_s, body.size()}},
                          dest.path(), [&most](qint64 done, qint64) { most = std::max(most, done); });
        } catch (const upd::UpdateError& e) {
            text = e.message();
        }
        EXPECT_EQ(text, c.text) << c.what;
        EXPECT_LE(most, body.size()) << c.what;
        if (text == u"downloaded"_s)
            EXPECT_EQ(names_in(dest.path()), QStringList{u"exact.deb"_s}) << c.what;
        else
            EXPECT_TRUE(names_in(dest.path()).isEmpty()) << c.what;
    }
}

// A server that sends 2 bytes every tenth of a second: the download ends at its
// pace bound once past its first seconds, or at its whole-time bound, with the
// sentence and no file left, long before the stall time-out would.
TEST_F(UpdaterHost, DrippingDownloadEndsWithinItsBound)
{
    // At 2 bytes every tenth of a second, 6000 bytes take about 300 seconds, so neither case can
    // end by simply finishing.
    const QByteArray body = body_of(6000);
    host.put(u"drip.zip"_s, body);
    QTemporaryDir dest;
    const QVariantMap info{{u"url"_s, host.url(u"/drip/drip.zip"_s)}, {u"sha256"_s, sha_hex(body)}};
    // total_ms, grace_ms and min_rate are handed to the updater; bound_ms is the test's own upper
    // limit on the time taken.
    struct Case {
        const char* what;
        qint64 total_ms, grace_ms, min_rate, bound_ms;
    };
    // Each row puts one bound out of reach to test the other. The pace row allows 600000 ms in all
    // but starts judging the rate after 1000 ms; the whole-time row stops at 2500 ms, with the
    // grace at 600000 ms and a rate of 0.
    for (const Case& c : {Case{"pace", 600000, 1000, 1024, 8000}, Case{"whole time", 2500, 600000, 0, 9000}}) {
        upd::set_download_bounds_for_tests(c.total_ms, c.grace_ms, c.min_rate);
        QElapsedTimer clock;
        clock.start();
        QString text;
        try {
            upd::download(info, dest.path());
            text = u"ended"_s;
        } catch (const upd::UpdateError& e) {
            text = e.message();
        }
        EXPECT_EQ(text, u"دانلود فایل نصب بیش از حد کند بود و متوقف شد. بعدا دوباره تلاش کنید."_s) << c.what;
        // Both bounds give the same sentence, so the time is what shows that the right one acted:
        // at least min(600000, 1000) = 1000 ms for the pace row, and min(2500, 600000) = 2500 ms
        // for the other.
        EXPECT_GE(clock.elapsed(), std::min(c.total_ms, c.grace_ms)) << c.what;
        EXPECT_LT(clock.elapsed(), c.bound_ms) << c.what;
        EXPECT_TRUE(names_in(dest.path()).isEmpty()) << c.what;
    }
}

TEST_F(UpdaterHost, DefaultFolderIsPrivateUnderTheProductFolder)
{
    // Stands before the download so that the folder the updater chooses and the one computed below
    // come from the same environment.
    testing_support::TempEnv env;
    host.put(u"velcurin_3.10.0_amd64.deb"_s, "deb");
    // No folder is passed, which makes the download use default_download_dir.
    const QString path = upd::download(
        {{u"url"_s, host.url(u"/files/velcurin_3.10.0_amd64.deb"_s)}, {u"sha256"_s, sha_hex("deb")}, {u"size"_s, 3}});
    const QString folder = app::config::user_product_dir() + u"/updates"_s;
    EXPECT_EQ(upd::default_download_dir(), folder);
    EXPECT_EQ(path, folder + u"/velcurin_3.10.0_amd64.deb"_s);
    // The mask picks out the read and execute bits of group and others, and comparing with the
    // empty set requires all four to be clear.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther
                                                  | QFileDevice::ExeGroup | QFileDevice::ExeOther),
              QFileDevice::Permissions{});
}

TEST_F(UpdaterHost, PackageInstallGoesThroughPkexec)
{
    QTemporaryDir dir;
    const QString deb = dir.path() + u"/velcurin_3.10.0_amd64.deb"_s;
    ASSERT_TRUE(testing_support::write_text(deb, "package body"));
    const QString record = dir.path() + u"/argv.txt"_s;
    const QString stand_in = dir.path() + u"/pkexec"_s;
    // The script writes its own name, each argument on a line, and the digest of its second
    // argument, the package. It writes to a .tmp file and renames it at the end, so once the
    // record exists it is complete and the wait below cannot read half of it.
    ASSERT_TRUE(testing_support::write_text(
        stand_in, "#!/bin/sh\n{ echo \"$(basename \"$0\")\"; for a in \"$@\"; do echo \"$a\"; done; "
                  "sha256sum \"$2\" | cut -d' ' -f1; } > '"
                      + record.toUtf8() + ".tmp' && mv '" + record.toUtf8() + ".tmp' '" + record.toUtf8() + "'\n"));
    // The script needs the execute bit, or the updater could not start it as a program.
    QFile::setPermissions(stand_in, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const auto refusal = [](const QString& path) -> QString {
        try {
            upd::run_installer(path, path + u".manifest.json"_s);
        } catch (const upd::UpdateError& e) {
            return e.message();
        }
        return u"started"_s;
    };
    // Set before the first call, so that no call in this test can reach a real pkexec.
    upd::set_pkexec_for_tests(stand_in);
    EXPECT_EQ(refusal(dir.path() + u"/missing.deb"_s), u"فایل نصب پیدا نشد."_s);
    // A folder exists but is not a file, and must be refused like a missing package.
    EXPECT_EQ(refusal(dir.path()), u"فایل نصب پیدا نشد."_s);
    for (const char* kind : {"tree", "user"}) {
        upd::set_install_kind_for_tests(QString::fromUtf8(kind));
        EXPECT_EQ(refusal(deb), u"این نسخه برنامه بسته نصبی را خودش اجرا نمی‌کند."_s) << kind;
    }
    EXPECT_FALSE(QFile::exists(record));

    upd::set_install_kind_for_tests(u"deb"_s);
    // Without the helper beside the program (a test build has none) nothing
    // starts, and the user is told the command.
    const QString no_helper = refusal(deb);
    EXPECT_TRUE(no_helper.startsWith(u"برنامه نصب همراه ولکورین پیدا نشد."_s)) << no_helper.toStdString();
    // U+2066 and U+2069 are the left-to-right isolate and its end. Without them the command's
    // parts could be shown out of order inside a right-to-left sentence.
    EXPECT_TRUE(no_helper.contains(QChar(0x2066) + u"sudo apt install "_s + deb + QChar(0x2069)));
    EXPECT_FALSE(QFile::exists(record));
    upd::set_deb_helper_for_tests(stand_in);
    EXPECT_EQ(refusal(deb), u"started"_s);
    // run_installer does not wait for what it starts, so the test polls for the record, for at
    // most 200 * 25 ms = 5 seconds.
    for (int i = 0; i < 200 && !QFile::exists(record); ++i)
        QThread::msleep(25);
    // pkexec runs the helper on the package and the manifest kept beside it.
    const QStringList lines = QString::fromUtf8(testing_support::read_bytes(record)).split(u'\n', Qt::SkipEmptyParts);
    // The first line is the script's own name, the next three are its arguments in order (helper,
    // package, manifest), and the last is the digest of the package it was given.
    EXPECT_EQ(lines, (QStringList{u"pkexec"_s, stand_in, deb, deb + u".manifest.json"_s, sha_hex("package body")}));

    // Without pkexec the user is told the command to run, as a left-to-right run.
    upd::set_pkexec_for_tests(dir.path() + u"/no-pkexec"_s);
    const QString text = refusal(deb);
    EXPECT_TRUE(text.contains(QChar(0x2066) + u"sudo apt install "_s + deb + QChar(0x2069))) << text.toStdString();
    // With a space in it the path must be shown in single quotes, or a shell would split the
    // copied command into two arguments.
    const QString spaced = dir.path() + u"/my package.deb"_s;
    ASSERT_TRUE(testing_support::write_text(spaced, "x"));
    EXPECT_TRUE(refusal(spaced).contains(u"sudo apt install '"_s + spaced + u"'"_s));
}

// The installer is the system's own pkexec: one that PATH names first is never
// started (on a system without /usr/bin/pkexec the user is told the command).
TEST_F(UpdaterHost, PkexecIsNeverTakenFromPath)
{
    // With a real pkexec present, run_installer could start it and ask for a password in the
    // middle of a test run.
    if (QFileInfo::exists(u"/usr/bin/pkexec"_s))
        GTEST_SKIP() << "the system has pkexec: a test must not start it";
    QTemporaryDir dir;
    const QString deb = dir.path() + u"/velcurin_3.10.0_amd64.deb"_s;
    ASSERT_TRUE(testing_support::write_text(deb, "package body"));
    const QString marker = dir.path() + u"/started"_s;
    ASSERT_TRUE(testing_support::write_text(dir.path() + u"/bin/pkexec"_s, "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n"));
    QFile::setPermissions(dir.path() + u"/bin/pkexec"_s, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    testing_support::EnvGuard env;
    // The planted folder comes first, so a lookup through PATH would find it. The old value stays
    // behind it so that the script, if started, could still find touch.
    env.set("PATH", dir.path() + u"/bin:"_s + qEnvironmentVariable("PATH"));
    // Unlike the test above, this one leaves the pkexec path unset, so the updater's own choice of
    // program is what runs here.
    upd::set_install_kind_for_tests(u"deb"_s);
    QString text = u"started"_s;
    try {
        upd::run_installer(deb, deb + u".manifest.json"_s);
    } catch (const upd::UpdateError& e) {
        text = e.message();
    }
    EXPECT_TRUE(text.contains(u"sudo apt install "_s)) << text.toStdString();
    // A started program would run on its own after run_installer returns, so the marker could
    // appear late. The pause gives it time to show before its absence is checked.
    QThread::msleep(500);
    EXPECT_FALSE(QFile::exists(marker));
}

}  // namespace updater_network_test
