// Reading a 50,000-row x 15-column workbook: the import's XLSX reader side by
// side with openpyxl (read-only mode, rows kept in a list as the import does)
// and xlsx2csv, each in a process of its own so that peak memory compares too.
// Target: no slower than openpyxl.
#include "app/services/bill_import/bill_import.h"

#include <benchmark/benchmark.h>

#include "verdict.h"

#include <QDir>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <vector>

namespace bi = app::services::bill_import;

namespace {

constexpr int ROWS = 50000;
constexpr int COLUMNS = 15;

// The clock starts after openpyxl is imported, so neither interpreter start-up nor the import
// counts. The seconds are printed first because in_child reads the leading number of the output
// with atof: "4.2 50001" gives 4.2.
const char* OPENPYXL_SCRIPT = R"(
import sys, time, resource, openpyxl
start = time.perf_counter()
wb = openpyxl.load_workbook(sys.argv[1], read_only=True, data_only=True)
for ws in wb.worksheets:
    rows = [list(r) for r in ws.iter_rows(values_only=True)]
wb.close()
print(time.perf_counter() - start, len(rows))
)";

// Called from main inside a child, so the returned path is lost there; main builds the same path
// itself, and the file name has to match in both places.
std::string make_workbook(const QString& folder)
{
    const std::string path = QDir(folder).filePath(QStringLiteral("bills.xlsx")).toStdString();
    lxw_workbook* wb = workbook_new(path.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    const char* headers[COLUMNS] = {"تاریخ صدور", "شماره بارنامه", "نام راننده", "شماره پلاک", "مبدا",
                                    "مقصد", "نوع بار", "وزن", "کرایه کل", "سهم راننده", "کمیسیون شرکت",
                                    "حق پایانه", "بیمه تکمیلی", "نام گیرنده", "موبایل راننده"};
    for (int c = 0; c < COLUMNS; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), headers[c], nullptr);
    const char* cities[] = {"تهران", "مشهد", "اصفهان", "شیراز", "تبریز", "کرمانشاه", "بندرعباس", "یزد"};
    const char* cargo[] = {"سیمان فله", "سیمان کیسه ای", "گندم", "آهن آلات", "کاشی"};
    // Row 0 holds the headers, so data fills rows 1 to ROWS. Every value derives from r, which
    // makes each run's workbook hold the same cells. Month and day are not zero-padded: r = 50000
    // gives 1 + 8 and 1 + 20, the text "1403/9/21".
    for (int r = 1; r <= ROWS; ++r) {
        const std::string date = "1403/" + std::to_string(1 + r % 12) + "/" + std::to_string(1 + r % 28);
        const std::string name = "راننده شماره " + std::to_string(r % 700);
        const std::string plate = std::to_string(10 + r % 89) + " ع " + std::to_string(100 + r % 899);
        const std::string receiver = "شرکت بازرگانی " + std::to_string(r % 300);
        worksheet_write_string(ws, lxw_row_t(r), 0, date.c_str(), nullptr);
        worksheet_write_number(ws, lxw_row_t(r), 1, 1403000000 + r, nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 2, name.c_str(), nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 3, plate.c_str(), nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 4, cities[r % 8], nullptr);
        // The destination moves on once every 8 rows while the origin changes on each row, so 64
        // consecutive rows cover all 64 city pairs.
        worksheet_write_string(ws, lxw_row_t(r), 5, cities[(r / 8) % 8], nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 6, cargo[r % 5], nullptr);
        // Dividing by 7.0 gives weights from 20 to about 34.14, most with a long fraction, so the
        // readers parse more than whole numbers.
        worksheet_write_number(ws, lxw_row_t(r), 7, 20 + (r % 100) / 7.0, nullptr);
        worksheet_write_number(ws, lxw_row_t(r), 8, 10000000 + r * 10, nullptr);
        worksheet_write_number(ws, lxw_row_t(r), 9, 900000 + r, nullptr);
        worksheet_write_number(ws, lxw_row_t(r), 10, 450000 + r, nullptr);
        worksheet_write_number(ws, lxw_row_t(r), 11, 150000, nullptr);
        worksheet_write_number(ws, lxw_row_t(r), 12, 30000.5, nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 13, receiver.c_str(), nullptr);
        worksheet_write_number(ws, lxw_row_t(r), 14, 9120000000.0 + r, nullptr);
    }
    // libxlsxwriter assembles the file here and frees the workbook; until this call there is
    // nothing at the path to read.
    workbook_close(wb);
    return path;
}

struct Run {
    double seconds = 0;
    double peak_mb = 0;
};

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs `work` in a child process; its peak resident size comes from wait4. The
// child writes its own timing (or the parent measures wall time when it gives none).
template <class Work>
Run in_child(Work work)
{
    int pipe_fd[2];
    if (pipe(pipe_fd) != 0)
        return {};
    // Taken before the fork, so the wall time includes process start-up as well as the work.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipe_fd[0]);
        const double inner = work(pipe_fd[1]);
        const std::string text = std::to_string(inner) + "\n";
        if (write(pipe_fd[1], text.data(), text.size()) < 0)
            _exit(1);
        // _exit ends the child on the spot. Returning would carry it on through main, where its
        // copy of the QTemporaryDir would delete the folder the parent still uses.
        _exit(0);
    }
    // The parent has to drop its own write end, or the read loop below would never see the end of
    // the pipe.
    close(pipe_fd[1]);
    std::string output;
    char buffer[256];
    // Reading until the end comes before wait4, so a child with much output cannot block on a full
    // pipe while the parent waits for it.
    for (ssize_t n; (n = read(pipe_fd[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, size_t(n));
    close(pipe_fd[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double wall = seconds_since(start);
    Run run;
    // Linux gives ru_maxrss in KiB, hence 1024 to reach MB.
    run.peak_mb = usage.ru_maxrss / 1024.0;
    const double inner = std::atof(output.c_str());
    // Empty output makes atof return 0, which selects the wall time; this is how xlsx2csv is
    // timed.
    run.seconds = inner > 0 ? inner : wall;
    return run;
}

Run run_program(const std::vector<std::string>& argv, bool own_timing)
{
    // With `own_timing` the program's standard output becomes the pipe; otherwise it is discarded
    // and the pipe stays empty. The pipe's write end stays open across exec, so the parent's read
    // ends only when the program does.
    return in_child([&](int out_fd) -> double {
        const int null_fd = open("/dev/null", O_WRONLY);
        if (own_timing)
            dup2(out_fd, STDOUT_FILENO);
        else
            dup2(null_fd, STDOUT_FILENO);
        dup2(null_fd, STDERR_FILENO);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        // execv needs a null pointer after the last argument. It searches no PATH, so argv[0] must
        // be a full path, and it returns only on failure.
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    });
}

Run run_reader(const std::string& path)
{
    return in_child([&](int) -> double {
        const auto start = std::chrono::steady_clock::now();
        const bi::Rows rows = bi::_rows_from_xlsx(QString::fromStdString(path));
        benchmark::DoNotOptimize(rows.size());
        // The time is taken before `rows` is destroyed, so freeing the cells is not counted.
        return seconds_since(start);
    });
}

// Keeps the whole Run with the least time, so the peak memory reported belongs to the fastest run
// and is not the lowest seen. `f` runs at least once.
Run best_of(int times, const std::function<Run()>& f)
{
    Run best = f();
    for (int i = 1; i < times; ++i) {
        const Run r = f();
        if (r.seconds < best.seconds)
            best = r;
    }
    return best;
}

// Set by main before any benchmark runs; BM_xlsx_reader reads the path and both times from here.
std::string g_workbook;
// The comparison main runs first, in processes of their own.
double g_ours_seconds = 0, g_openpyxl_seconds = 0;

void BM_xlsx_reader(benchmark::State& state)
{
    for (auto _ : state) {
        const bi::Rows rows = bi::_rows_from_xlsx(QString::fromStdString(g_workbook));
        benchmark::DoNotOptimize(rows.size());
    }
    // The header row counts too: 50001 x 15 = 750015 cells.
    state.counters["cells"] = double(ROWS + 1) * COLUMNS;
    // The import reads no slower than openpyxl, the reader such an import
    // would otherwise be written with.
    state.counters["own_process_s"] = g_ours_seconds;
    state.counters["openpyxl_s"] = g_openpyxl_seconds;
    // Ours over openpyxl's, the inverse of the table main prints: 2 s against 6 s is 0.33 here and
    // 3.00x there. Both times come from main's child processes, not from the loop above.
    state.counters["ratio"] = g_ours_seconds / g_openpyxl_seconds;
    bench_verdict::within_ratio(state, 1, "openpyxl");
}
BENCHMARK(BM_xlsx_reader)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    // A child's peak resident size starts from its parent's at the fork, so the
    // workbook is written in a child too and the comparison runs first, while
    // this process is still small.
    QTemporaryDir folder;
    g_workbook = QDir(folder.path()).filePath(QStringLiteral("bills.xlsx")).toStdString();
    in_child([&](int) -> double {
        make_workbook(folder.path());
        return 1;
    });

    const Run ours = best_of(3, [] { return run_reader(g_workbook); });
    const Run openpyxl = best_of(2, [] {
        return run_program({"/usr/bin/python3", "-c", OPENPYXL_SCRIPT, g_workbook}, true);
    });
    g_ours_seconds = ours.seconds;
    g_openpyxl_seconds = openpyxl.seconds;
    // Its time includes interpreter start-up, unlike the other two, which time themselves.
    const Run xlsx2csv = best_of(2, [] { return run_program({"/usr/bin/xlsx2csv", g_workbook}, false); });

    std::printf("\nReading %d rows x %d columns (best run, own process each)\n", ROWS, COLUMNS);
    std::printf("%-28s %10s %12s %14s %14s\n", "reader", "seconds", "peak MB", "time ratio", "memory ratio");
    std::printf("%-28s %10.3f %12.1f %14s %14s\n", "velcurin _rows_from_xlsx", ours.seconds, ours.peak_mb, "1.00", "1.00");
    const auto row = [&](const char* name, const Run& r) {
        std::printf("%-28s %10.3f %12.1f %13.2fx %13.2fx\n", name, r.seconds, r.peak_mb, r.seconds / ours.seconds,
                    r.peak_mb / ours.peak_mb);
    };
    row("openpyxl read_only", openpyxl);
    row("xlsx2csv (to /dev/null)", xlsx2csv);
    std::printf("(ratios: reference / velcurin; above 1 means the import reader is faster or smaller)\n\n");

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
