// The value rules run inside every list, form, import and report. Each measured
// function runs 1,000,000 times beside a standard Qt routine doing comparable
// work on the same inputs; the closing table gives both totals and their ratio.
// Target: 1,000,000 calls of each measured function under 0.3 s (the Qt
// routines beside them are references only).
#include "app/core/jalali.h"
#include "app/core/money.h"

#include <QDate>
#include <QLocale>
#include <QString>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>

namespace jalali = app::core::jalali;
namespace money = app::core::money;

namespace {

constexpr benchmark::IterationCount kCalls = 1000000;

// Typed forms as users enter them: Latin, Persian digits, mixed separators, invalid.
const std::array<QString, 4> kDates = {QStringLiteral("1403/05/03"), QStringLiteral("۱۴۰۵/۵/۳"),
                                       QStringLiteral(" 1403-5.3 "), QStringLiteral("1403/13/01")};
const std::array<QString, 4> kLatinDates = {QStringLiteral("1403/05/03"), QStringLiteral("1405/05/03"),
                                            QStringLiteral("1403/05/03"), QStringLiteral("1403/13/01")};
const std::array<QString, 4> kAmounts = {QStringLiteral("12,500,000"), QStringLiteral("۱۲٬۵۰۰"),
                                         QStringLiteral("-1,250"), QStringLiteral("250.5")};
const std::array<QString, 4> kPlainAmounts = {QStringLiteral("12500000"), QStringLiteral("12500"),
                                              QStringLiteral("-1250"), QStringLiteral("250.5")};
const std::array<qint64, 4> kValues = {12500000, -1500, 999, 1234567890123};

void normalize(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(jalali::normalize(kDates[i++ & 3]));
}

// Reference: Qt's own date parser on the Latin forms.
void qdate_from_string(benchmark::State& state)
{
    const QString format = QStringLiteral("yyyy/MM/dd");
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(QDate::fromString(kLatinDates[i++ & 3], format));
    state.SetLabel("reference");
}

void parse_amount(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(money::parse_amount(kAmounts[i++ & 3]));
}

// Reference: Qt's number reading of the same numbers without separators.
void qstring_to_double(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(kPlainAmounts[i++ & 3].toDouble());
    state.SetLabel("reference");
}

void fmt_amount(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(money::fmt_amount(kValues[i++ & 3]));
}

// Reference: Qt's locale formatting, which writes the same grouped text.
void qlocale_to_string(benchmark::State& state)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(english.toString(kValues[i++ & 3]));
    state.SetLabel("reference");
}

BENCHMARK(normalize)->Iterations(kCalls)->Unit(benchmark::kNanosecond);
BENCHMARK(qdate_from_string)->Iterations(kCalls)->Unit(benchmark::kNanosecond);
BENCHMARK(parse_amount)->Iterations(kCalls)->Unit(benchmark::kNanosecond);
BENCHMARK(qstring_to_double)->Iterations(kCalls)->Unit(benchmark::kNanosecond);
BENCHMARK(fmt_amount)->Iterations(kCalls)->Unit(benchmark::kNanosecond);
BENCHMARK(qlocale_to_string)->Iterations(kCalls)->Unit(benchmark::kNanosecond);

// Keeps the total wall time of each run besides printing the usual report.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            seconds[run.run_name.function_name] = run.real_accumulated_time;
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    struct Row {
        const char* measured;
        const char* reference;
    };
    const Row rows[] = {{"normalize", "qdate_from_string"},
                        {"parse_amount", "qstring_to_double"},
                        {"fmt_amount", "qlocale_to_string"}};
    constexpr double kLimitSeconds = 0.3;
    bool all_within = true;
    std::printf("\n%-14s %12s   %-20s %12s %8s   %s\n", "function", "1M calls (s)", "reference",
                "1M calls (s)", "ratio", "limit 0.3 s");
    for (const Row& row : rows) {
        const auto m = reporter.seconds.find(row.measured);
        const auto r = reporter.seconds.find(row.reference);
        if (m == reporter.seconds.end() || r == reporter.seconds.end())
            continue;
        const bool within = m->second < kLimitSeconds;
        all_within = all_within && within;
        std::printf("%-14s %12.3f   %-20s %12.3f %8.2f   %s\n", row.measured, m->second, row.reference,
                    r->second, m->second / r->second, within ? "ok" : "OVER");
    }
    // One target a function, in the line the benchmark table reads.
    for (const Row& row : rows)
        if (const auto m = reporter.seconds.find(row.measured); m != reporter.seconds.end())
            std::printf("verdict: %s %.3f %.1f s %s\n", row.measured, m->second, kLimitSeconds,
                        m->second < kLimitSeconds ? "met" : "missed");
    benchmark::Shutdown();
    return all_within ? 0 : 1;
}
