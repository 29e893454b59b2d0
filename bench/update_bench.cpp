// Downloading a 200 MB update from the tests' update server on 127.0.0.1 over
// HTTPS, verified against its SHA-256, beside `curl -o` of the same address
// (target: at most 1.2 times).
#include "app/core/update/updater.h"
#include "bench_support.h"
#include "loopback_cert.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace upd = app::core::updater;

namespace {

// Decimal megabytes, 200,000,000 bytes. The size checks after each download compare against this
// same constant.
constexpr qint64 SIZE = 200LL * 1000 * 1000;

// The update server (tests/support/update_host.py) serving `root`.
class UpdateServer {
public:
    // Blocks until the server has announced its port. When the certificate cannot be made or no
    // port line arrives, port stays 0, which the benchmark tests before it uses the address.
    explicit UpdateServer(const QString& root)
    {
        const QString f = dir_.path();
        if (!bench_panel::make_loopback_certificate(f))
            return;
        ca = f + QStringLiteral("/ca.pem");
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(VELCURIN_UPDATE_HOST_SCRIPT), QStringLiteral("serve"),
                                                            f + QStringLiteral("/s.pem"), f + QStringLiteral("/s.key"), root});
        QByteArray line;
        // A read may return part of a line, so pieces are joined until the newline. Each wait
        // lasts at most 10 s, and a timeout or a server that exits ends the loop.
        while (!line.endsWith('\n') && process_.waitForReadyRead(10000))
            line += process_.readLine();
        // "port 40123\n" loses its first five characters and the newline, giving 40123. Text that
        // is not a number gives 0.
        if (line.startsWith("port "))
            port = line.mid(5).trimmed().toInt();
        upd::set_ca_file_for_tests(ca);
    }
    ~UpdateServer()
    {
        // The CA setting outlives this object unless it is cleared here.
        upd::set_ca_file_for_tests({});
        process_.kill();
        process_.waitForFinished(5000);
    }
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    int port = 0;
    QString ca;

private:
    // Declared before process_ and so destroyed after it: the certificate and key stay on disk
    // until the server is gone.
    QTemporaryDir dir_;
    QProcess process_;
};

// 200 MB that do not compress, written in blocks; its SHA-256.
QString make_update(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray block(1 << 20, Qt::Uninitialized);
    // The xorshift state must not be zero, since shifts and XORs of zero stay zero. A fixed start
    // gives the same bytes in every run.
    quint32 x = 2463534242u;
    for (qint64 written = 0; written < SIZE;) {
        // The last block is short: 190 full blocks make 199,229,440 bytes, leaving 770,560.
        const qint64 n = std::min<qint64>(block.size(), SIZE - written);
        for (qint64 i = 0; i < n; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            block[i] = char(x);
        }
        const QByteArray part = block.first(n);
        f.write(part);
        hash.addData(part);
        written += n;
    }
    return QString::fromLatin1(hash.result().toHex());
}

void BM_Download200MB(benchmark::State& state)
{
    QTemporaryDir served;
    QTemporaryDir out;
    const QString sha = make_update(served.path() + QStringLiteral("/Velcurin-update.zip"));
    UpdateServer server(served.path());
    if (sha.isEmpty() || server.port == 0) {
        state.SkipWithError("the update file or the loopback server could not be made");
        return;
    }
    const QString url = QStringLiteral("https://127.0.0.1:%1/files/Velcurin-update.zip").arg(server.port);
    for (auto _ : state) {
        double ours = 0;
        double reference = 0;
        constexpr int rounds = 3;
        bool ok = true;
        for (int round = 0; round < rounds; ++round) {
            // Stays empty when the download throws, so the size check below fails the round.
            QString path;
            ours += bench_support::seconds([&] {
                try {
                    path = upd::download({{QStringLiteral("url"), url}, {QStringLiteral("sha256"), sha}}, out.path());
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "download failed: %s\n", e.what());
                }
            });
            ok = ok && QFileInfo(path).size() == SIZE;
            // Deleted outside the timed part, so neither the removal nor a leftover file affects
            // the next round's timing.
            QFile::remove(path);
            const QString copy = out.path() + QStringLiteral("/curl.zip");
            int code = -1;
            reference += bench_support::seconds([&] {
                QProcess curl;
                curl.start(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("--cacert"), server.ca,
                                                    QStringLiteral("-o"), copy, url});
                curl.waitForFinished(300000);
                code = curl.exitCode();
            });
            ok = ok && code == 0 && QFileInfo(copy).size() == SIZE;
            QFile::remove(copy);
        }
        if (!ok)
            state.SkipWithError("a download failed");
        bench_support::report(state, ours, reference, rounds);
        bench_support::within_ratio(state, 1.2, "curl -o");
    }
}
// One iteration suffices because the body repeats its own rounds. Wall time is used since curl and
// the server work in other processes, whose CPU time would not be counted.
BENCHMARK(BM_Download200MB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
