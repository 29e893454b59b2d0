// The bill import on the large company: a 10,000-row, 40-column EBL workbook
// imported beside its floor, raw SQLite doing what every correct import of it
// must (see `raw_reference`), the two taking turns; the opening preview of
// 20,000 rows (beside one raw indexed look-up per number), and a 20,000 x 15
// xls workbook read through the xls reader child (beside FreeXL in this
// process).
#include "app/core/db/checkpoints.h"
#include "app/services/base/base.h"
#include "app/services/bill_import/bill_import.h"
#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <expat.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cstring>
#include <unistd.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace bi = app::services::bill_import;
namespace base = app::services::base;
using bench_support::big_file;
using bench_support::seconds;

namespace {

constexpr int MAPPED = 9;
const char* const HEADERS[MAPPED] = {"تاریخ صدور", "شماره بارنامه", "نام راننده", "شماره پلاک", "مبدا",
                                     "شهر مقصد",   "نوع کالا",      "کرایه کل",   "جمع پرداختی راننده"};

struct BenchRow {
    std::string date, bill_no, name, plate, origin, destination, cargo;
    double freight = 0, commission = 0;
};

BenchRow row_of(int r, int offset)
{
    const char* cities[] = {"تهران", "مشهد", "اصفهان", "شیراز", "تبریز", "یزد"};
    BenchRow b;
    b.date = "1405/0" + std::to_string(1 + r % 6) + "/" + std::to_string(10 + r % 18);
    b.bill_no = "BI-" + std::to_string(offset + r);
    b.name = "راننده آزمون " + std::to_string(r % 500);
    b.plate = std::to_string(10 + r % 80) + "ع" + std::to_string(200 + r % 500) + "55";
    b.origin = cities[r % 6];
    b.destination = cities[(r / 6) % 6];
    b.cargo = r % 2 ? "سیمان فله" : "کاشی کیسه ای";
    b.freight = 50000000 + r * 10;
    b.commission = 40000000 + r;
    return b;
}

QString write_xlsx(const QString& path, int rows, int columns, int offset)
{
    lxw_workbook* wb = workbook_new(path.toUtf8().constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    for (int c = 0; c < columns; ++c) {
        const std::string h = c < MAPPED ? HEADERS[c] : "ستون سامانه " + std::to_string(c);
        worksheet_write_string(ws, 0, lxw_col_t(c), h.c_str(), nullptr);
    }
    for (int r = 1; r <= rows; ++r) {
        const BenchRow b = row_of(r, offset);
        const std::string* texts[] = {&b.date, &b.bill_no, &b.name, &b.plate, &b.origin, &b.destination, &b.cargo};
        for (int c = 0; c < 7; ++c)
            worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), texts[c]->c_str(), nullptr);
        worksheet_write_number(ws, lxw_row_t(r), 7, b.freight, nullptr);
        worksheet_write_number(ws, lxw_row_t(r), 8, b.commission, nullptr);
        for (int c = MAPPED; c < columns; ++c)
            worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), ("مقدار " + std::to_string(r + c)).c_str(), nullptr);
    }
    workbook_close(wb);
    return path;
}

// A copy of the large company beside it, written out to the disk before it
// is used: a side timed while the 1.2 GB of the copy before it are still being
// written back would pay for them.
QString fresh_copy(const QString& name)
{
    const QString copy = QFileInfo(big_file()).absoluteDir().filePath(name);
    for (const char* tail : {"", "-wal", "-shm"})
        QFile::remove(copy + QLatin1String(tail));
    QFile::copy(big_file(), copy);
    ::sync();
    return copy;
}

// The workbook's cells read raw, the least reading an import of it does: the
// sheet and its shared strings unzipped by libzip and parsed by expat, each
// cell kept as its UTF-8 text, a row a list of them.
struct RawSheet {
    std::vector<std::string> shared;
    std::vector<std::vector<std::string>> rows;
    std::string text;  // the text of the element being read
    bool shared_cell = false;
    size_t column = 0;
};

std::string zip_entry(zip_t* archive, const char* name)
{
    zip_stat_t stat;
    zip_file_t* file = zip_stat(archive, name, 0, &stat) == 0 ? zip_fopen(archive, name, 0) : nullptr;
    if (!file)
        return {};
    std::string out(size_t(stat.size), '\0');
    const zip_int64_t got = zip_fread(file, out.data(), stat.size);
    zip_fclose(file);
    out.resize(got < 0 ? 0 : size_t(got));
    return out;
}

void parse_xml(const std::string& xml, RawSheet& sheet, XML_StartElementHandler start, XML_EndElementHandler end)
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &sheet);
    XML_SetElementHandler(parser, start, end);
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
        static_cast<RawSheet*>(data)->text.append(text, size_t(length));
    });
    XML_Parse(parser, xml.data(), int(xml.size()), 1);
    XML_ParserFree(parser);
}

RawSheet read_raw_sheet(const QString& path)
{
    RawSheet sheet;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, nullptr);
    if (!archive)
        return sheet;
    parse_xml(
        zip_entry(archive, "xl/sharedStrings.xml"), sheet,
        [](void* data, const XML_Char* name, const XML_Char**) {
            if (std::strcmp(name, "si") == 0)
                static_cast<RawSheet*>(data)->text.clear();
        },
        [](void* data, const XML_Char* name) {
            auto* s = static_cast<RawSheet*>(data);
            if (std::strcmp(name, "si") == 0)
                s->shared.push_back(std::move(s->text));
        });
    parse_xml(
        zip_entry(archive, "xl/worksheets/sheet1.xml"), sheet,
        [](void* data, const XML_Char* name, const XML_Char** attributes) {
            auto* s = static_cast<RawSheet*>(data);
            if (std::strcmp(name, "row") == 0) {
                s->rows.emplace_back();
            } else if (std::strcmp(name, "c") == 0) {
                s->shared_cell = false;
                s->column = 0;
                for (int i = 0; attributes[i]; i += 2) {
                    if (std::strcmp(attributes[i], "t") == 0)
                        s->shared_cell = std::strcmp(attributes[i + 1], "s") == 0;
                    else if (std::strcmp(attributes[i], "r") == 0)
                        for (const char* c = attributes[i + 1]; *c >= 'A' && *c <= 'Z'; ++c)
                            s->column = s->column * 26 + size_t(*c - 'A' + 1);
                }
            } else if (std::strcmp(name, "v") == 0) {
                s->text.clear();
            }
        },
        [](void* data, const XML_Char* name) {
            auto* s = static_cast<RawSheet*>(data);
            if (std::strcmp(name, "v") != 0 || s->rows.empty() || s->column == 0)
                return;
            std::vector<std::string>& row = s->rows.back();
            if (row.size() < s->column)
                row.resize(s->column);
            row[s->column - 1] = s->shared_cell ? s->shared.at(std::stoul(s->text)) : s->text;
        });
    zip_close(archive);
    return sheet;
}

// A text as a JSON string literal (the texts here need only their quotes escaped).
std::string json_text(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// What the raw side reads beside its inserts.
enum class Reads {
    // None: the workbook and the inserts alone.
    None,
    // What a correct import of the file must read, at the least: once, the
    // stored drivers' plates (a row's driver is matched against them), the
    // split's percentages and the main branch; for each row, inside its
    // transaction, whether its number is stored, whether its day is finally
    // registered, and its driver's vehicle fields (filled from the bill when empty).
    Required,
};

// The workbook read raw, and what the import writes for each of its rows
// inserted raw into a fresh copy, a transaction a row, with the program's
// connection settings: the bill (its kept columns as their JSON text) and its
// audit entry with the bill's fields, and, for the first row of each of the
// 2,000 drivers the rows name, the driver's file (its vehicle's cargo already
// filled in) with its two audit entries, the file made and the cargo filled.
// `deferred` also gives the connection the import's checkpoint threshold and
// its statement journals in memory, and checkpoints once at the end, as the
// import does. The wall seconds (the processor seconds added to `cpu`), or -1
// when the workbook could not be read or a statement failed.
double raw_reference(const QString& path, bool deferred, Reads reads, double& cpu)
{
    const QString raw_copy = fresh_copy(QStringLiteral("bill_import_bench_raw.db"));
    sqlite3* raw = bench_support::raw_open(raw_copy);
    sqlite3_exec(raw, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
    sqlite3_exec(raw, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(raw, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    if (deferred) {
        qint64 page_size = 4096;
        sqlite3_stmt* size = nullptr;
        if (sqlite3_prepare_v2(raw, "PRAGMA page_size", -1, &size, nullptr) == SQLITE_OK && sqlite3_step(size) == SQLITE_ROW)
            page_size = sqlite3_column_int64(size, 0);
        sqlite3_finalize(size);
        const std::string pragma =
            "PRAGMA wal_autocheckpoint=" + std::to_string(app::core::db::DEFERRED_WAL_BYTES / page_size);
        sqlite3_exec(raw, pragma.c_str(), nullptr, nullptr, nullptr);
        sqlite3_exec(raw, "PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr);
    }
    // Every NOT NULL column is given: a failing insert would time nothing.
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(raw,
                       "INSERT INTO bills (date, bill_no, driver_id, driver_name, origin, destination, cargo,"
                       " freight_amount, commission_amount, company_share, terminal_share, insurance_amount,"
                       " fixed_fees, branch_id, is_debtor, is_after_receipt, ar_status, ar_paid_amount,"
                       " ar_offset_amount, extra, source, uid, updated_at, created_at)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, ?, 0, 0, 'pending', 0, 0, ?, 'manual',"
                       " lower(hex(randomblob(16))), '1405/09/28 10:00:00', '1405/09/28 10:00:00')",
                       -1, &insert, nullptr);
    sqlite3_stmt* driver = nullptr;
    sqlite3_prepare_v2(raw,
                       "INSERT INTO drivers (full_name, plate_two, plate_letter, plate_three, plate_iran, plate_key,"
                       " cargo_kinds, is_active, uid, updated_at, created_at)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?, 1, lower(hex(randomblob(16))), '1405/09/28 10:00:00',"
                       " '1405/09/28 10:00:00')",
                       -1, &driver, nullptr);
    sqlite3_stmt* audit = nullptr;
    sqlite3_prepare_v2(raw,
                       "INSERT INTO audit_log (ts, user_id, username, action, entity, entity_id, details)"
                       " VALUES ('1405/09/28 10:00:00', NULL, 'system', ?, ?, ?, ?)",
                       -1, &audit, nullptr);
    const bool reading = reads == Reads::Required;
    const auto prepare = [raw, reading](const char* sql) {
        sqlite3_stmt* statement = nullptr;
        if (reading)
            sqlite3_prepare_v2(raw, sql, -1, &statement, nullptr);
        return statement;
    };
    sqlite3_stmt* stored_drivers = prepare("SELECT id, plate_key FROM drivers");
    sqlite3_stmt* rates = prepare("SELECT key, value FROM settings WHERE key IN "
                                  "('company_share_pct', 'terminal_share_pct', 'insurance_pct')");
    sqlite3_stmt* main_branch = prepare("SELECT id FROM branches WHERE is_main = 1 ORDER BY id LIMIT 1");
    sqlite3_stmt* stored_bill = prepare("SELECT id, source FROM bills WHERE bill_no = ?");
    sqlite3_stmt* day = prepare("SELECT status FROM bill_days WHERE date = ?");
    sqlite3_stmt* vehicle = prepare("SELECT body_type, cargo_kinds FROM drivers WHERE id = ?");
    int failures = 0;
    if (reading && !(stored_drivers && rates && main_branch && stored_bill && day && vehicle))
        ++failures;
    const auto step = [&failures](sqlite3_stmt* statement) {
        if (sqlite3_step(statement) != SQLITE_DONE)
            ++failures;
        sqlite3_reset(statement);
    };
    // Every row of a read stepped through, its first column's text kept (empty when none).
    const auto read = [&failures](sqlite3_stmt* statement, const std::string& bound = {}) {
        if (!bound.empty())
            sqlite3_bind_text(statement, 1, bound.c_str(), -1, SQLITE_TRANSIENT);
        std::string first;
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            if (first.empty() && sqlite3_column_text(statement, 0))
                first = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        if (rc != SQLITE_DONE)
            ++failures;
        sqlite3_reset(statement);
        return first;
    };
    const auto audit_entry = [&](const char* action, const char* entity, qint64 id, const std::string& details) {
        sqlite3_bind_text(audit, 1, action, -1, SQLITE_STATIC);
        sqlite3_bind_text(audit, 2, entity, -1, SQLITE_STATIC);
        sqlite3_bind_int64(audit, 3, id);
        sqlite3_bind_text(audit, 4, details.c_str(), -1, SQLITE_TRANSIENT);
        step(audit);
    };
    std::unordered_map<std::string, qint64> driver_ids;  // by plate key
    qint64 branch_id = 1;
    const double wall = seconds(cpu, [&] {
        if (reading) {
            while (sqlite3_step(stored_drivers) == SQLITE_ROW)
                if (const unsigned char* key = sqlite3_column_text(stored_drivers, 1); key && *key)
                    driver_ids.emplace(reinterpret_cast<const char*>(key), sqlite3_column_int64(stored_drivers, 0));
            read(rates);
            branch_id = std::stoll("0" + read(main_branch));
        }
        const RawSheet sheet = read_raw_sheet(path);
        if (sheet.rows.empty() || sheet.rows.front().size() < 40)
            ++failures;
        for (size_t r = 1; r < sheet.rows.size() && !failures; ++r) {
            const std::vector<std::string>& cells = sheet.rows[r];
            const std::string &date = cells[0], &bill_no = cells[1], &name = cells[2], &plate = cells[3],
                              &origin = cells[4], &destination = cells[5], &cargo = cells[6];
            const qint64 freight = std::stoll(cells[7]), commission = std::stoll(cells[8]);
            // The columns the import keeps beside the mapped ones, as its JSON text.
            std::string extra = "{";
            for (size_t c = MAPPED; c < cells.size(); ++c)
                extra += std::string(c > MAPPED ? ", " : "") + json_text(sheet.rows[0][c]) + ": " + json_text(cells[c]);
            extra += "}";
            // The plate as the workbook writes it: two digits, the letter, three digits, the province.
            const std::string two = plate.substr(0, 2), letter = plate.substr(2, plate.size() - 7),
                              three = plate.substr(plate.size() - 5, 3), iran = plate.substr(plate.size() - 2);
            const std::string key = three + iran + letter + two;
            sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            if (reading) {
                if (!read(stored_bill, bill_no).empty())
                    ++failures;  // every number of the workbook is new
                read(day, date);
            }
            qint64& driver_id = driver_ids[key];
            if (driver_id == 0) {
                const std::string* texts[] = {&name, &two, &letter, &three, &iran, &key, &cargo};
                for (int i = 0; i < 7; ++i)
                    sqlite3_bind_text(driver, i + 1, texts[i]->c_str(), -1, SQLITE_TRANSIENT);
                step(driver);
                driver_id = sqlite3_last_insert_rowid(raw);
                audit_entry("create", "driver", driver_id,
                            "{\"full_name\": " + json_text(name)
                                + ", \"national_code\": null, \"mobile\": null, \"mobile2\": null, \"plate_two\": "
                                + json_text(two) + ", \"plate_letter\": " + json_text(letter)
                                + ", \"plate_three\": " + json_text(three) + ", \"plate_iran\": " + json_text(iran)
                                + ", \"plate_key\": " + json_text(key)
                                + ", \"bank_account\": null, \"card_no\": null, \"sheba\": null}");
                audit_entry("update", "driver", driver_id, "{\"cargo_kinds\": [null, " + json_text(cargo) + "]}");
            }
            const std::string* texts[] = {&date, &bill_no};
            for (int i = 0; i < 2; ++i)
                sqlite3_bind_text(insert, i + 1, texts[i]->c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 3, driver_id);
            const std::string* more[] = {&name, &origin, &destination, &cargo};
            for (int i = 0; i < 4; ++i)
                sqlite3_bind_text(insert, i + 4, more[i]->c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 8, freight);
            sqlite3_bind_int64(insert, 9, commission);
            sqlite3_bind_int64(insert, 10, branch_id);
            sqlite3_bind_text(insert, 11, extra.c_str(), -1, SQLITE_TRANSIENT);
            step(insert);
            const std::string freight_text = std::to_string(freight), commission_text = std::to_string(commission);
            audit_entry("create", "bill", sqlite3_last_insert_rowid(raw),
                        "{\"date\": " + json_text(date) + ", \"bill_no\": " + json_text(bill_no)
                            + ", \"source\": \"manual\", \"driver_id\": " + std::to_string(driver_id)
                            + ", \"driver_name\": " + json_text(name) + ", \"origin\": " + json_text(origin)
                            + ", \"destination\": " + json_text(destination) + ", \"cargo\": " + json_text(cargo)
                            + ", \"cargo_kind\": \"فله\", \"sender\": null, \"weight\": null, \"freight_amount\": "
                            + freight_text + ", \"commission_amount\": " + commission_text
                            + ", \"company_share\": " + freight_text + ", \"terminal_share\": " + freight_text
                            + ", \"insurance_amount\": " + freight_text + ", \"fixed_fees\": " + commission_text
                            + ", \"receiver_name\": null, \"receiver_national_code\": null, \"address\": null,"
                              " \"branch_id\": "
                            + std::to_string(branch_id)
                            + ", \"driver_national_code\": null, \"card_no\": null,"
                              " \"account_no\": null, \"sheba\": null, \"is_debtor\": false,"
                              " \"is_after_receipt\": false, \"extra\": "
                            + json_text(extra) + ", \"import_batch_id\": 1}");
            if (reading) {
                sqlite3_bind_int64(vehicle, 1, driver_id);
                read(vehicle);
            }
            sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
        }
        if (deferred)
            sqlite3_exec(raw, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    });
    for (sqlite3_stmt* statement : {insert, driver, audit, stored_drivers, rates, main_branch, stored_bill, day, vehicle})
        sqlite3_finalize(statement);
    sqlite3_close(raw);
    return failures ? -1 : wall;
}

void BM_ImportRun(benchmark::State& state)
{
    if (!bench_support::need_big_file(state))
        return;
    QTemporaryDir dir;
    const int rows = 10000;
    const QString path = write_xlsx(dir.filePath(QStringLiteral("ebl.xlsx")), rows, 40, 0);
    const auto import_run = [&](double& cpu) {
        const QString copy = fresh_copy(QStringLiteral("bill_import_bench_copy.db"));
        app::core::db::Database db(copy);
        // Opened as the program opens a company, with what its opening
        // keeps beside the data (the triggers of the reports' change stamp).
        db.initialize();
        base::Context ctx(db, base::system_session());
        const bi::Preview pv = bi::preview(path);
        bi::RunOptions options;
        options.headers = pv.headers;
        options.header_row = pv.header_row;
        QVariantMap result;
        const double wall = seconds(cpu, [&] { result = bi::run(ctx, path, pv.mapping, options); });
        state.counters["added"] = result.value(QStringLiteral("added")).toDouble();
        return wall;
    };
    // The floor: the raw reads and writes of every correct import of the file,
    // with the import's long-run settings (the threshold of DeferredCheckpoints,
    // its statement journals in memory and its one checkpoint at the end, timed).
    const auto floor_run = [&](double& cpu, Reads reads = Reads::Required, bool deferred = true) {
        return raw_reference(path, deferred, reads, cpu);
    };
    // The two take turns, a run of each per iteration, and each side's figure
    // is the median of its runs: the disk's pace moves a single run of either
    // by a tenth.
    std::vector<double> ours, ours_cpu, floors, floor_cpu;
    for (auto _ : state) {
        double cpu = 0, raw_cpu = 0;
        double raw_wall = 0;
        const bool floor_first = ours.size() % 2 == 1;
        if (floor_first)
            raw_wall = floor_run(raw_cpu);
        const double wall = import_run(cpu);
        if (!floor_first)
            raw_wall = floor_run(raw_cpu);
        if (raw_wall < 0) {
            state.SkipWithError("the raw reference statements failed");
            return;
        }
        state.SetIterationTime(wall);
        ours.push_back(wall);
        ours_cpu.push_back(cpu);
        floors.push_back(raw_wall);
        floor_cpu.push_back(raw_cpu);
    }
    const double ours_s = bench_support::median(ours), floor_s = bench_support::median(floors);
    bench_support::report(state, ours_s, floor_s, 1);
    bench_support::report_cpu(state, bench_support::median(ours_cpu), bench_support::median(floor_cpu), 1);
    // The import may take 1.3 times its floor, for what the raw side leaves
    // out: each row's values checked, split and reported, and the program's
    // own way to its statements (the rows as maps, the audit entry's details
    // built from the bill's fields, the checks each bill's save makes itself).
    state.counters["floor_ms"] = floor_s * 1000;
    state.counters["x_floor"] = ours_s / floor_s;
    bench_support::verdict(state, ours_s / floor_s, 1.3, "x floor");
    // Printed beside it, a run each: the floor without its reads (the inserts
    // alone), and those inserts with the connection's default settings.
    double cpu = 0;
    const double inserts = floor_run(cpu, Reads::None);
    const double inserts_default = floor_run(cpu, Reads::None, false);
    state.counters["x_inserts_only"] = ours_s / inserts;
    state.counters["ratio_default"] = ours_s / inserts_default;
    std::printf("bill import: %.0f ms, its floor %.0f ms (%.2f x, target <= 1.3); the inserts alone %.0f ms"
                " (%.2f x), with the default settings %.0f ms\n",
                ours_s * 1000, floor_s * 1000, ours_s / floor_s, inserts * 1000, ours_s / inserts,
                inserts_default * 1000);
}
BENCHMARK(BM_ImportRun)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PreviewOpening(benchmark::State& state)
{
    if (!bench_support::need_big_file(state))
        return;
    QTemporaryDir dir;
    const int rows = 20000;
    const QString path = write_xlsx(dir.filePath(QStringLiteral("old.xlsx")), rows, MAPPED, 500000);
    app::core::db::Database db(big_file());
    base::Context ctx(db, base::system_session());
    sqlite3* raw = bench_support::raw_open(big_file());
    double ours = 0, reference = 0, reading = 0;
    int runs = 0;
    for (auto _ : state) {
        QVariantMap result;
        const double t = seconds([&] { result = bi::preview_opening(ctx, path, {}, QStringLiteral("1405/01/10")); });
        state.SetIterationTime(t);
        ours += t;
        state.counters["ready"] = result.value(QStringLiteral("ready")).toDouble();
        reading += seconds([&] { bi::_read_rows(path); });
        reference += seconds([&] {
            for (int r = 1; r <= rows; ++r)
                bench_support::raw_rows(raw, QStringLiteral("SELECT id, source FROM bills WHERE bill_no=:b"),
                                        {{QStringLiteral("b"), QString::fromStdString(row_of(r, 500000).bill_no)}});
        });
        ++runs;
    }
    sqlite3_close(raw);
    bench_support::report(state, ours, reference, runs);
    bench_support::within_ms(state, 3000, "ours_ms");
    // The look-ups alone: the preview less the reading of the workbook.
    state.counters["lookup_ratio"] = (ours - reading) / reference;
}
BENCHMARK(BM_PreviewOpening)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_XlsThroughChild(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bills.xls"));
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, xlwt\n"
                                 "b = xlwt.Workbook(encoding='utf-8'); ws = b.add_sheet('s')\n"
                                 "for c in range(15): ws.write(0, c, 'ستون %d' % c)\n"
                                 "for r in range(1, 20001):\n"
                                 "    for c in range(15):\n"
                                 "        ws.write(r, c, r * 100 + c if c % 2 else 'متن %d' % (r + c))\n"
                                 "b.save(sys.argv[1])\n"),
                  path});
    if (!python.waitForFinished(300000) || python.exitCode() != 0) {
        state.SkipWithError("python3-xlwt could not write the workbook");
        return;
    }
    double ours = 0, reference = 0;
    int runs = 0;
    for (auto _ : state) {
        const double t = seconds([&] { benchmark::DoNotOptimize(bi::_rows_from_xls_child(path)); });
        state.SetIterationTime(t);
        ours += t;
        reference += seconds([&] { benchmark::DoNotOptimize(bi::_sheet_rows_from_xls(path)); });
        ++runs;
    }
    bench_support::report(state, ours, reference, runs);
    bench_support::within_ms(state, 2000, "ours_ms");
}
BENCHMARK(BM_XlsThroughChild)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    bi::set_xls_helper(QStringLiteral(VELCURIN_XLS_READER));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
