// Mirroring the report site to a loopback FTPS host (the tests' scripted host,
// TLS on both channels):
// - a full upload of 300 files, 40 MB, beside a bare libcurl loop that stores
//   each file as an upload must at the least (target: at most 1.2 times that
//   floor), and beside the bare loop that only stores them;
// - an upload with nothing changed, beside sha256sum of the folder plus one
//   TLS login (target: at most 1.2 times).
#include "app/core/http_client.h"
#include "app/core/webhost/webhost.h"
#include "bench_support.h"
#include "loopback_ftp_host.h"
#include "verdict.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sys/select.h>

namespace wh = app::core::webhost;

namespace {

constexpr int FILES = 300;
constexpr qint64 TOTAL_BYTES = 40LL * 1000 * 1000;

using Host = bench_panel::LoopbackFtpHost;

// 300 files of about 133 KB (a few packages, pages and images of a site).
QStringList make_site(const QString& root)
{
    QStringList rels;
    const qint64 each = TOTAL_BYTES / FILES;
    for (int i = 0; i < FILES; ++i) {
        const QString rel = i == 0 ? QStringLiteral("index.html")
                                   : (i % 3 == 0 ? QStringLiteral("d/p%1.json") : QStringLiteral("img/i%1.png")).arg(i);
        QDir().mkpath(QFileInfo(root + QLatin1Char('/') + rel).path());
        QFile f(root + QLatin1Char('/') + rel);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        QByteArray bytes(each, Qt::Uninitialized);
        for (qint64 k = 0; k < each; ++k)
            bytes[k] = char((k * 131 + i * 7) & 0xff);
        f.write(bytes);
        rels << rel;
    }
    return rels;
}

size_t read_file(char* buffer, size_t size, size_t count, void* user)
{
    return size_t(static_cast<QFile*>(user)->read(buffer, qint64(size * count)));
}

// The site's folders made on a bare handle, as the upload makes each once.
bool make_folders(CURL* c, const std::string& root_url, const QString& folder)
{
    curl_slist* mkd = nullptr;
    for (const QString& sub : {QString(), QStringLiteral("/d"), QStringLiteral("/img")})
        mkd = curl_slist_append(mkd, ("*MKD /" + folder + sub).toUtf8().constData());
    curl_easy_setopt(c, CURLOPT_URL, root_url.c_str());
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(c, CURLOPT_QUOTE, mkd);
    const bool ok = curl_easy_perform(c) == CURLE_OK;
    curl_easy_setopt(c, CURLOPT_QUOTE, nullptr);
    curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
    curl_slist_free_all(mkd);
    return ok;
}

// What the upload does on the wire at the least: each file stored once, on one
// handle.
bool bare_upload(const Host& host, const QString& root, const QStringList& rels, const QString& folder)
{
    const std::string ca = host.ca.toStdString();
    CURL* c = bench_panel::bare_handle(host, ca);
    const std::string root_url = QStringLiteral("ftp://127.0.0.1:%1/").arg(host.port).toStdString();
    bool ok = make_folders(c, root_url, folder);
    for (const QString& rel : rels) {
        QFile f(root + QLatin1Char('/') + rel);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        const std::string url = (QStringLiteral("ftp://127.0.0.1:%1/").arg(host.port) + QStringLiteral("%2F") + folder
                                 + QLatin1Char('/') + rel)
                                    .toStdString();
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, 262144L);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(f.size()));
        curl_easy_setopt(c, CURLOPT_READFUNCTION, read_file);
        curl_easy_setopt(c, CURLOPT_READDATA, &f);
        ok = ok && curl_easy_perform(c) == CURLE_OK;
    }
    curl_easy_cleanup(c);
    return ok;
}

// One exchange on `c` through `multi`, called again at once whenever libcurl
// watches no socket: libcurl 7.88 may leave a data connection to be opened at
// its next call and wait up to 200 ms for it otherwise, which is no part of
// the work.
bool perform_promptly(CURLM* multi, CURL* c)
{
    if (curl_multi_add_handle(multi, c) != CURLM_OK)
        return false;
    CURLcode result = CURLE_FAILED_INIT;
    for (bool done = false; !done;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            break;
        int left = 0;
        while (const CURLMsg* message = curl_multi_info_read(multi, &left))
            if (message->msg == CURLMSG_DONE && message->easy_handle == c) {
                result = message->data.result;
                done = true;
            }
        if (done || running == 0)
            break;
        fd_set reads, writes, errors;
        FD_ZERO(&reads);
        FD_ZERO(&writes);
        FD_ZERO(&errors);
        int watched = -1;
        curl_multi_fdset(multi, &reads, &writes, &errors, &watched);
        if (curl_multi_poll(multi, nullptr, 0, watched < 0 ? 1 : 1000, nullptr) != CURLM_OK)
            break;
    }
    curl_multi_remove_handle(multi, c);
    return result == CURLE_OK;
}

size_t keep_reply(char* data, size_t size, size_t count, void* user)
{
    static_cast<QList<QByteArray>*>(user)->append(QByteArray(data, qsizetype(size * count)).trimmed());
    return size * count;
}

// The floor of a full upload: what the upload must do on the wire for each
// file at the least, on one handle with the fewest exchanges. A live file is
// never shown half written, so each goes to a temporary name beside it, its
// stored size is read back (SIZE, in the same exchange as the store) and
// checked, and it is renamed onto its live name (RNFR and RNTO in one
// exchange): three round trips per file past the bare store, which no way of
// doing the same work avoids. Its exchanges run promptly, as the upload's do.
bool floor_upload(const Host& host, const QString& root, const QStringList& rels, const QString& folder)
{
    const std::string ca = host.ca.toStdString();
    CURL* c = bench_panel::bare_handle(host, ca);
    const std::string root_url = QStringLiteral("ftp://127.0.0.1:%1/").arg(host.port).toStdString();
    bool ok = make_folders(c, root_url, folder);
    CURLM* multi = curl_multi_init();
    QList<QByteArray> replies;
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, keep_reply);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &replies);
    for (const QString& rel : rels) {
        QFile f(root + QLatin1Char('/') + rel);
        if (!ok || !f.open(QIODevice::ReadOnly))
            return false;
        const QString dir = QLatin1Char('/') + folder + QLatin1Char('/') + QFileInfo(rel).path();
        const QString live = QLatin1Char('/') + folder + QLatin1Char('/') + rel;
        const QString part = dir + QStringLiteral("/.part-") + QFileInfo(rel).fileName();
        const std::string url = (QStringLiteral("ftp://127.0.0.1:%1/%2F").arg(host.port) + part.mid(1)).toStdString();
        curl_slist* size = curl_slist_append(nullptr, ("SIZE " + part).toUtf8().constData());
        replies.clear();
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_QUOTE, nullptr);
        curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, 262144L);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(f.size()));
        curl_easy_setopt(c, CURLOPT_READFUNCTION, read_file);
        curl_easy_setopt(c, CURLOPT_READDATA, &f);
        curl_easy_setopt(c, CURLOPT_POSTQUOTE, size);
        ok = perform_promptly(multi, c) && !replies.isEmpty()
             && replies.last() == "213 " + QByteArray::number(f.size());
        curl_slist_free_all(size);
        curl_slist* rename = curl_slist_append(nullptr, ("RNFR " + part).toUtf8().constData());
        rename = curl_slist_append(rename, ("RNTO " + live).toUtf8().constData());
        curl_easy_setopt(c, CURLOPT_URL, root_url.c_str());
        curl_easy_setopt(c, CURLOPT_UPLOAD, 0L);
        curl_easy_setopt(c, CURLOPT_POSTQUOTE, nullptr);
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(c, CURLOPT_QUOTE, rename);
        ok = ok && perform_promptly(multi, c);
        curl_slist_free_all(rename);
    }
    curl_multi_cleanup(multi);
    curl_easy_cleanup(c);
    return ok;
}

bool sha256sum(const QString& root, const QStringList& rels)
{
    QProcess p;
    p.setWorkingDirectory(root);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("sha256sum"), rels);
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

void BM_FullUpload300Files40MB(benchmark::State& state)
{
    Host host;
    QTemporaryDir local;
    const QStringList rels = make_site(local.path());
    if (host.port == 0 || rels.size() != FILES) {
        state.SkipWithError("the loopback host or the site could not be made");
        return;
    }
    for (auto _ : state) {
        double ours = 0;
        double reference = 0;
        double floor = 0;
        bool ok = true;
        constexpr int rounds = 2;
        for (int round = 0; round < rounds; ++round) {
            const QString slug = QStringLiteral("ours%1").arg(round);
            QVariantMap r;
            ours += bench_support::seconds([&] { r = wh::upload_tree(host.settings(slug), local.path(), false); });
            if (r.value("sent").toInt() != FILES) {
                std::fprintf(stderr, "%s\n", qPrintable(r.value("failed").toStringList().join(u'\n').left(2000)));
                ok = false;
            }
            bool bare_ok = true;
            reference += bench_support::seconds(
                [&] { bare_ok = bare_upload(host, local.path(), rels, QStringLiteral("bare%1").arg(round)); });
            if (!bare_ok)
                std::fprintf(stderr, "the bare upload failed\n");
            bool floor_ok = true;
            floor += bench_support::seconds(
                [&] { floor_ok = floor_upload(host, local.path(), rels, QStringLiteral("floor%1").arg(round)); });
            if (!floor_ok)
                std::fprintf(stderr, "the floor upload failed\n");
            ok = ok && bare_ok && floor_ok;
        }
        if (!ok)
            state.SkipWithError("an upload failed");
        bench_support::report(state, ours, reference, rounds);
        state.counters["floor_ms"] = floor * 1000 / rounds;
        state.counters["x_floor"] = ours / floor;
        // Past the floor the upload reads each file's digest for the next
        // upload, lists the company folder, keeps its robots, rules and host
        // list, and saves its state: a fifth at most.
        bench_verdict::verdict(state, ours / floor, 1.2, "x floor");
    }
}
BENCHMARK(BM_FullUpload300Files40MB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NothingChanged300Files40MB(benchmark::State& state)
{
    Host host;
    QTemporaryDir local;
    const QStringList rels = make_site(local.path());
    if (host.port == 0 || rels.size() != FILES) {
        state.SkipWithError("the loopback host or the site could not be made");
        return;
    }
    const wh::WebHost cfg = host.settings(QStringLiteral("acme"));
    wh::upload_tree(cfg, local.path(), true);
    for (auto _ : state) {
        double ours = 0;
        double reference = 0;
        bool ok = true;
        constexpr int rounds = 5;
        for (int round = 0; round < rounds; ++round) {
            ours += bench_support::seconds([&] {
                const QVariantMap r = wh::upload_tree(cfg, local.path(), true);
                ok = ok && r.value("skipped").toInt() == FILES;
            });
            reference += bench_support::seconds([&] { ok = ok && sha256sum(local.path(), rels) && bench_panel::bare_login(host); });
        }
        if (!ok)
            state.SkipWithError("the unchanged upload sent files or failed");
        bench_support::report(state, ours, reference, rounds);
        bench_support::within_ratio(state, 1.2, "sha256sum + TLS login");
    }
}
BENCHMARK(BM_NothingChanged300Files40MB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    app::core::http_client::global_init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
