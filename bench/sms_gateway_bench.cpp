// The SMS panel gateway beside bare libcurl and bare nlohmann: 1,000 sends to
// the loopback panel over HTTPS (target: at most 1.2 times a bare libcurl loop
// with a new handle per request), and reading a 400,000-byte inbox reply
// (target: at most 1.5 times nlohmann's plain parse).
#include "app/core/sms_gateway/sms_gateway.h"
#include "bench_support.h"
#include "loopback_panel.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <nlohmann/json.hpp>

namespace gw = app::core::sms_gateway;

namespace {

// Runs first, on a fresh heap: after a thousand TLS exchanges in the same
// process the scattered heap slows the reader's many small allocations (about
// twice as long here), which would measure the heap rather than the reader.
// A panel's inbox listing of 400,000 bytes: messages with a sender, a text, an
// id and a Unix date, in an envelope, as the panels send them.
QByteArray inbox_reply()
{
    QByteArray out = R"({"status":1,"message":"ok","data":[)";
    for (int i = 0;; ++i) {
        QByteArray item = QStringLiteral(R"({"MessageId":%1,"Sender_Number":"+98912%2","MessageText":"پیام شماره %1 کارت 6037990000000006","Receive_Date":%3,"IsRead":false})")
                              .arg(i)
                              .arg(1000000 + i)
                              .arg(1613388346 + i * 60)
                              .toUtf8();
        if (out.size() + item.size() + 3 > 400000)
            break;
        if (i)
            out += ',';
        out += item;
    }
    out += "]}";
    out += QByteArray(400000 - out.size(), ' ');
    return out;
}

void BM_ParseInbox400k(benchmark::State& state)
{
    const QByteArray reply = inbox_reply();
    const std::string plain(reply.constData(), std::size_t(reply.size()));
    qsizetype found = 0;
    std::size_t reference_items = 0;
    for (auto _ : state) {
        double ours = 0;
        double reference = 0;
        double ours_cpu = 0;
        double reference_cpu = 0;
        constexpr int runs = 40;
        for (int i = 0; i < runs; ++i) {
            ours += bench_support::seconds(ours_cpu, [&] { found = gw::parse_inbox(reply).size(); });
            reference += bench_support::seconds(
                reference_cpu, [&] { reference_items = nlohmann::json::parse(plain)["data"].size(); });
        }
        if (found == 0 || std::size_t(found) != reference_items)
            state.SkipWithError("the reply was not read");
        bench_support::report(state, ours, reference, runs);
        bench_support::within_ratio(state, 1.5, "nlohmann parse");
        bench_support::report_cpu(state, ours_cpu, reference_cpu, runs);
        state.counters["messages"] = double(found);
    }
}
BENCHMARK(BM_ParseInbox400k)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

size_t keep(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// What the gateway does on the wire, with nothing around it.
bool bare_send(const std::string& url, const std::string& ca)
{
    CURL* c = curl_easy_init();
    std::string body;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, keep);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    const bool ok = curl_easy_perform(c) == CURLE_OK;
    curl_easy_cleanup(c);
    return ok && !body.empty();
}

void BM_Send1000(benchmark::State& state)
{
    bench_panel::Panel panel;
    if (panel.port == 0) {
        state.SkipWithError("the loopback panel did not start");
        return;
    }
    gw::SmsConfig cfg;
    cfg.url = QStringLiteral("https://127.0.0.1:%1/send?to={to}&text={text}&password={password}").arg(panel.port);
    cfg.password = QStringLiteral("bench-secret");
    const std::string bare_url = QStringLiteral("https://127.0.0.1:%1/send?to=09120000001&text=%D8%B3%D9%84%D8%A7%D9%85"
                                                "&password=bench-secret")
                                     .arg(panel.port)
                                     .toStdString();
    const std::string ca = panel.ca.toStdString();
    const QString to = QStringLiteral("09120000001");
    const QString text = QStringLiteral("سلام");
    for (auto _ : state) {
        double ours = 0;
        double reference = 0;
        int failures = 0;
        // Interleaved in blocks, so drift of the machine's load falls on both sides.
        for (int block = 0; block < 10; ++block) {
            ours += bench_support::seconds([&] {
                for (int i = 0; i < 100; ++i)
                    failures += gw::send(cfg, to, text).ok ? 0 : 1;
            });
            reference += bench_support::seconds([&] {
                for (int i = 0; i < 100; ++i)
                    failures += bare_send(bare_url, ca) ? 0 : 1;
            });
        }
        if (failures)
            state.SkipWithError("some sends failed");
        bench_support::report(state, ours, reference, 1000);
        bench_support::within_ratio(state, 1.2, "bare libcurl");
    }
}
BENCHMARK(BM_Send1000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();


}  // namespace

int main(int argc, char** argv)
{
    gw::global_init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
