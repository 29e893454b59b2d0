// Opening debts by driver name and amount, and by bill number: the previews
// and the runs that record one batch each.
#include "app/services/debt_import/debt_import.h"

#include "app/core/db/checkpoints.h"
#include "app/core/db/schema.h"
#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/services/base/key_order.h"
#include "app/services/delivery/delivery.h"
#include "app/services/drivers/drivers.h"

#include <QSet>

#include <algorithm>

namespace app::services::debt_import {

using app::core::db::Connection;
using base::ServiceError;
using bill_import::Row;
using bill_import::Rows;
namespace jalali = app::core::jalali;
namespace money = app::core::money;

// Each entry holds a key, the label shown in messages and the header captions to match. preview
// fetches its cells by these keys, so a key renamed here must be renamed there too.
const QList<Field> FIELDS {
    {QStringLiteral("date"), QStringLiteral("تاریخ"),
     {QStringLiteral("تاریخ بدهی"), QStringLiteral("تاریخ سند"), QStringLiteral("تاریخ")}},
    {QStringLiteral("driver_name"), QStringLiteral("نام راننده"),
     {QStringLiteral("نام راننده"), QStringLiteral("راننده"), QStringLiteral("نام و نام خانوادگی"), QStringLiteral("نام")}},
    {QStringLiteral("plate"), QStringLiteral("پلاک"), {QStringLiteral("شماره پلاک"), QStringLiteral("پلاک")}},
    {QStringLiteral("plate_iran"), QStringLiteral("سریال پلاک (ایران)"),
     {QStringLiteral("سریال پلاک"), QStringLiteral("کد ایران"), QStringLiteral("ایران")}},
    {QStringLiteral("mobile"), QStringLiteral("موبایل"),
     {QStringLiteral("موبایل"), QStringLiteral("تلفن همراه"), QStringLiteral("همراه"), QStringLiteral("تلفن")}},
    {QStringLiteral("destination"), QStringLiteral("مقصد"),
     {QStringLiteral("مقصد"), QStringLiteral("شهر مقصد"), QStringLiteral("محل تخلیه")}},
    {QStringLiteral("amount"), QStringLiteral("مبلغ بدهی"),
     {QStringLiteral("مبلغ بدهی"), QStringLiteral("بدهی"), QStringLiteral("مانده بدهی"), QStringLiteral("مبلغ"),
      QStringLiteral("بستانکار"), QStringLiteral("بدهکار")}},
    {QStringLiteral("description"), QStringLiteral("توضیحات"),
     {QStringLiteral("توضیحات"), QStringLiteral("شرح"), QStringLiteral("بابت"), QStringLiteral("توضیح")}},
};
// Serves two checks: read_sheet refuses a file that lacks one of these columns, and _blank passes
// over a row that has text in none of them.
const QStringList REQUIRED {QStringLiteral("driver_name"), QStringLiteral("amount")};
// Written to each opening debt and searched for when a bill number is checked. With another value,
// opening debts already stored would no longer be recognised and their bills could be recorded
// again.
const QString CATEGORY = QStringLiteral("opening");
const QString DEBT_AMOUNT_LABEL = QStringLiteral("مبلغ بدهی");
// The file gives just the number and a description; date, driver, destination and amount are taken
// from the bill.
const QList<Field> BY_NUMBER_FIELDS {
    {QStringLiteral("bill_no"), QStringLiteral("شماره بارنامه"),
     {QStringLiteral("شماره بارنامه"), QStringLiteral("سریال بارنامه"), QStringLiteral("بارنامه"), QStringLiteral("شماره"),
      QStringLiteral("کد رهگیری")}},
    {QStringLiteral("description"), QStringLiteral("توضیحات"),
     {QStringLiteral("توضیحات"), QStringLiteral("شرح"), QStringLiteral("بابت"), QStringLiteral("توضیح")}},
};
const QStringList BY_NUMBER_REQUIRED {QStringLiteral("bill_no")};

namespace {

constexpr int HEADER_SEARCH = 15;
// This status is the link between the previews and the runs: the caller hands the preview's rows
// back, and a run takes up those that still carry it.
const QString NEW = QStringLiteral("new");
const QString DUPLICATE = QStringLiteral("duplicate");
const QString FAULT = QStringLiteral("error");
const QString IN_FILE = QStringLiteral("تکراری در همین فایل");
const QString NO_READY_ROW = QStringLiteral("ردیف قابل ثبتی وجود ندارد.");

// Cell text as the opening-debt files read it: a real 12 keeps its ".0".
QString cell_text(const QVariant& v) { return delivery::_cell_text(v); }

QVariant cell(const Row& row, const ColumnMapping& mapping, const QString& key)
{
    // A row may be shorter than the header row; a mapped column beyond its end reads as a null
    // value.
    const int i = mapping.value(key);
    return i >= 0 && i < row.size() ? row[i] : QVariant();
}

QStringList texts_of(const Row& row)
{
    // Empty cells are kept as empty texts, because the mapping made from this list refers to cells
    // by position.
    QStringList out;
    for (const QVariant& v : row)
        out << cell_text(v);
    return out;
}

QString label_of(const QList<Field>& fields, const QString& key)
{
    for (const Field& f : fields)
        if (f.key == key)
            return f.label;
    return key;
}

// The file's rows, its header row and the mapping used; refuses a file
// without the required columns.
struct Sheet {
    Rows rows;
    // Zero-based index into `rows`; the previews start reading at the row after it. It stays 0
    // when no row matches a field.
    int header_row = 0;
    QStringList headers;
    ColumnMapping mapping;
};

// The row among the first fifteen that matches the most fields is taken as the header, so title
// lines above the table do no harm.
Sheet read_sheet(const QString& path, const QList<Field>& fields, const QStringList& required,
                 const ColumnMapping& given)
{
    Sheet s;
    s.rows = bill_import::_read_rows(path);
    ColumnMapping best;
    for (int i = 0; i < std::min<qsizetype>(HEADER_SEARCH, s.rows.size()); ++i) {
        const ColumnMapping m = auto_mapping(texts_of(s.rows[i]), &fields);
        // The strict comparison keeps the earliest of equal rows: if row 0 matches no field and
        // rows 2 and 5 match three each, row 2 is the header. A later data row whose texts happen
        // to match as many captions cannot displace it.
        if (m.size() > best.size()) {
            best = m;
            s.header_row = i;
        }
    }
    // An empty file has no row 0 to index. Its headers and detected mapping stay empty, so without
    // a given mapping the check for required columns below refuses it.
    if (!s.rows.isEmpty()) {
        const Row& h = s.rows[s.header_row];
        for (int j = 0; j < h.size(); ++j) {
            const QString t = cell_text(h[j]);
            // A column without a caption is named by its one-based position, so index 2 is shown
            // as column 3 and the list stays aligned with the cells.
            s.headers << (t.isEmpty() ? QStringLiteral("ستون ") + QString::number(j + 1) : t);
        }
    }
    // A given mapping replaces the detected one as a whole; the two are not merged. The header row
    // is still the detected one, so the given columns apply to the rows below it.
    s.mapping = given.isEmpty() ? best : given;
    QStringList missing;
    // All missing columns are gathered before refusing, so that one message names them together,
    // beside up to twelve of the captions found.
    for (const QString& key : required)
        if (!s.mapping.contains(key))
            missing << label_of(fields, key);
    if (!missing.isEmpty())
        throw ServiceError(QStringLiteral("این ستون‌ها در فایل پیدا نشد: ") + missing.join(QStringLiteral("، ")) +
                           QLatin1Char('\n') + QStringLiteral("سرستون‌های فایل: ") +
                           s.headers.mid(0, 12).join(QStringLiteral("، ")));
    return s;
}

// The checked rows and their counts by status, counted as the rows are added
// (a pass over ten thousand maps per count costs more than the lookups).
struct Checked {
    QVariantList items;
    QHash<QString, int> by_status;
    void add(QVariantMap item, const QString& status)
    {
        // The status passed in must equal the one stored in the item, since the counts are not
        // derived from the items again.
        ++by_status[status];
        items.append(std::move(item));
    }
    // A status that did not occur gives 0, without adding an entry.
    int count(const QString& status) const { return by_status.value(status); }
};

// What both previews answer: the sheet read, the mapping used, the checked
// rows with their counts by status, and the sum and drivers of the new rows.
QVariantMap preview_result(const Sheet& sheet, const bill_import::ColumnMapping& m, const Checked& checked,
                           qint64 sum, int drivers)
{
    // Rows passed over as blank are not in the total. Sum and driver count come from the caller
    // because the two previews tell drivers apart differently, one by name and the other by id.
    return {{QStringLiteral("headers"), sheet.headers},
            {QStringLiteral("header_row"), sheet.header_row},
            {QStringLiteral("mapping"), bill_import::mapping_map(m)},
            {QStringLiteral("items"), checked.items},
            {QStringLiteral("total"), int(checked.items.size())},
            {QStringLiteral("ready"), checked.count(NEW)},
            {QStringLiteral("duplicates"), checked.count(DUPLICATE)},
            {QStringLiteral("errors"), checked.count(FAULT)},
            {QStringLiteral("amount"), sum},
            {QStringLiteral("drivers"), drivers}};
}

// Blank or whitespace-only text becomes a null value, so the column holds NULL rather than an
// empty string.
QVariant text_or_null(const QString& s) { return s.trimmed().isEmpty() ? QVariant() : QVariant(s.trimmed()); }

// Goes in before the debts because each of them carries its id. The number added is not known yet,
// so it starts at 0 and finish_batch sets it at the end. The file name is cut to 260 characters.
qint64 insert_batch(Connection& c, Context& ctx, const QString& file_name, int total, int skipped,
                    const QStringList& dates)
{
    // The smallest and largest date are found by comparing text, which relies on dates that sort
    // as strings. The check for an empty list is needed because dereferencing the result of
    // min_element on one is undefined.
    const QString from = dates.isEmpty() ? QString() : *std::min_element(dates.cbegin(), dates.cend());
    const QString to = dates.isEmpty() ? QString() : *std::max_element(dates.cbegin(), dates.cend());
    return app::core::db::table(QStringLiteral("import_batches"))
        .insert(c, {{QStringLiteral("file_name"), file_name.left(260)},
                    {QStringLiteral("rows_total"), total},
                    {QStringLiteral("rows_added"), 0},
                    {QStringLiteral("rows_updated"), 0},
                    {QStringLiteral("rows_skipped"), skipped},
                    {QStringLiteral("date_from"), from.isEmpty() ? QVariant() : QVariant(from)},
                    {QStringLiteral("date_to"), to.isEmpty() ? QVariant() : QVariant(to)},
                    {QStringLiteral("created_by"), ctx.user_id()},
                    {QStringLiteral("created_at"), jalali::now_str()}});
}

QVariant due_date(bool due, const QString& date, int due_days)
{
    // With due dates on and 30 days given, the debt falls due thirty days after its own date, not
    // after the day of the import.
    return due ? QVariant(jalali::add_days(date, due_days)) : QVariant();
}

// One opening debt of batch `batch` from a ready preview row: its date,
// amount and destination, the given description, and the due date when due
// dates are on. `bill` links it to a bill (0 for none).
void insert_opening_debt(Context& ctx, Connection& c, qint64 batch, qint64 driver, const QVariantMap& r,
                         const QString& description, bool due, int due_days, qint64 bill = 0)
{
    // The row has been through the caller since the preview, so the amount is parsed and held
    // against the maximum once more before it is stored.
    const QString date = r.value(QStringLiteral("date")).toString();
    QVariantMap row {{QStringLiteral("date"), date},
                     {QStringLiteral("driver_id"), driver},
                     {QStringLiteral("debit"),
                      money::check_max_amount(money::parse_amount(r.value(QStringLiteral("amount"))), DEBT_AMOUNT_LABEL)},
                     {QStringLiteral("credit"), 0},
                     {QStringLiteral("destination"), text_or_null(r.value(QStringLiteral("destination")).toString())},
                     {QStringLiteral("description"), description},
                     {QStringLiteral("status"), QStringLiteral("open")},
                     {QStringLiteral("source"), QStringLiteral("opening")},
                     {QStringLiteral("category"), CATEGORY},
                     {QStringLiteral("import_batch_id"), batch},
                     {QStringLiteral("due_date"), due_date(due, date, due_days)}};
    // Without a bill the key is left out of the row altogether; a bill_id of 0 is not written.
    if (bill)
        row.insert(QStringLiteral("bill_id"), bill);
    // Passing the connection keeps the insert within the run's transaction, together with the
    // batch row it refers to.
    base::insert_row(ctx, QStringLiteral("debts"), row, QStringLiteral("debt"), &c);
}

// The batch's count, its one import audit entry and the "debts" topic, inside
// the run's transaction.
void finish_batch(Context& ctx, Connection& c, qint64 batch, int added, QVariantMap details)
{
    c.execute(QStringLiteral("UPDATE import_batches SET rows_added = :n WHERE id = :id"),
              {{QStringLiteral("n"), added}, {QStringLiteral("id"), batch}});
    // The caller supplies the file name, and the by-number run its mode as well; the count is
    // added here so that both kinds of run log it alike.
    details.insert(QStringLiteral("added"), added);
    ctx.audit(QStringLiteral("import"), QStringLiteral("debts"), batch, details, &c);
    ctx.notify(QStringLiteral("debts"), &c);
}

}  // namespace

ColumnMapping auto_mapping(const QStringList& headers, const QList<Field>* fields)
{
    return delivery::_map_fields(headers, fields ? *fields : FIELDS);
}

bool _blank(const Row& row, const ColumnMapping& mapping)
{
    // A row with no cells at all is blank too, since all_of is true for an empty range.
    if (std::all_of(row.cbegin(), row.cend(), [](const QVariant& v) { return cell_text(v).isEmpty(); }))
        return true;
    QList<int> columns;
    for (const QString& key : REQUIRED)
        if (mapping.contains(key))
            columns << mapping.value(key);
    // Without this exit, none_of over an empty list would be true and every row would be called
    // blank.
    if (columns.isEmpty())
        return false;
    // A row holding just a remark is blank and disappears from the preview. A row with an amount
    // but no name is not, so preview can show it as an error.
    return std::none_of(columns.cbegin(), columns.cend(),
                        [&](int i) { return i < row.size() && !cell_text(row[i]).isEmpty(); });
}

QString _bill_no_text(const QVariant& v)
{
    // The search for repeats and the bill query both compare this text, so a number typed in
    // Persian digits and the same number in Latin digits mean one bill.
    return jalali::to_latin_digits(drivers::_text_of(v)).trimmed();
}

// ---- by driver name and amount ----

QVariantMap preview(Context& ctx, const QString& path, const ColumnMapping& given,
                    const std::optional<QString>& default_date, const Progress& progress)
{
    // Checked before the file is opened, so a user without the right gets no answer about its
    // contents.
    ctx.require(QStringLiteral("debts.view"));
    const Sheet sheet = read_sheet(path, FIELDS, REQUIRED, given);
    const ColumnMapping& m = sheet.mapping;
    // Stands in for an empty date cell and also for one that gives no date, so a row is never
    // marked as an error for its date here. An empty default counts as none given and leads to
    // today.
    const QString fallback = default_date && !default_date->isEmpty() ? *default_date : jalali::today();
    // Every lookup on one connection: ten thousand leases would each take
    // the pool's lock, and a work on another thread parking its connection
    // meanwhile would make the index pages read so far let go.
    app::core::db::Lease lease = ctx.db.connect();
    // The reference is valid only as long as the lease, which therefore lives to the end of the
    // function.
    Connection& conn = lease.conn();
    Checked checked;
    QSet<QString> seen;
    seen.reserve(sheet.rows.size());
    qint64 sum = 0;
    QSet<QString> names;
    const int last = int(sheet.rows.size());
    for (int i = sheet.header_row + 1; i < last; ++i) {
        if (progress)
            progress(i, last);
        const Row& row = sheet.rows[i];
        // Passed over without an item, so blank lines between or after the entries are missing
        // from the total as well.
        if (_blank(row, m))
            continue;
        const QString name = cell_text(cell(row, m, QStringLiteral("driver_name")));
        const qint64 amount = money::parse_amount(cell(row, m, QStringLiteral("amount")));
        const QString date =
            bill_import::_to_date(cell(row, m, QStringLiteral("date")), fallback).value_or(fallback);
        // A plate that cannot be read does not change the row's status. Its parts stay null and
        // the cell's own text is returned as plate_raw.
        const std::optional<QVariantMap> parts =
            drivers::parse_plate_string(cell(row, m, QStringLiteral("plate")), cell(row, m, QStringLiteral("plate_iran")));
        QString status = NEW;
        QString note;
        // Name, date and amount together identify a debt within the file: the same driver and day
        // with 500 and then 600 are two debts. The separator character keeps a name that ends in
        // digits from running into the date.
        const QString triple = name + QChar(0x1f) + date + QChar(0x1f) + QString::number(amount);
        // The first test that applies decides. A faulty row never reaches the set of seen rows, so
        // two lines without a name each report that error instead of the second passing for a
        // repeat of the first.
        if (name.isEmpty()) {
            status = FAULT;
            note = QStringLiteral("نام راننده خالی است");
        } else if (amount <= 0) {
            status = FAULT;
            note = QStringLiteral("مبلغ بدهی نامعتبر است");
        } else if (!money::within_max_amount(amount)) {
            // Flagged here so that one excessive amount is a single row's error; in a run the
            // check sits inside the transaction that covers the whole batch.
            status = FAULT;
            note = money::max_amount_message(DEBT_AMOUNT_LABEL);
        } else if (seen.contains(triple)) {
            status = DUPLICATE;
            note = IN_FILE;
        } else {
            // Noted before the ledger is asked, so a second copy of a row already stored is
            // reported as a repeat within the file and costs no query.
            seen.insert(triple);
            // The match is by exact full name, so a debt of the same person under another spelling
            // is not noticed here. The run looks again by driver id once the driver is known.
            const QVariant hit = conn.scalar(
                QStringLiteral("SELECT 1 FROM debts d JOIN drivers r ON r.id = d.driver_id "
                               "WHERE d.date = :d AND d.debit = :a AND r.full_name = :n LIMIT 1"),
                {{QStringLiteral("d"), date}, {QStringLiteral("a"), amount}, {QStringLiteral("n"), name}});
            if (!hit.isNull()) {
                status = DUPLICATE;
                note = QStringLiteral("قبلا در برنامه ثبت شده");
            }
        }
        // Duplicates and errors stay out of the sum and the driver count, so both describe what a
        // run could record. Drivers are told apart by name here, so two namesakes count as one.
        if (status == NEW) {
            sum += amount;
            names.insert(name);
        }
        // In key order, so that each entry goes to the map's end unsearched.
        checked.add(base::MapInKeyOrder()
                        .add(QStringLiteral("amount"), amount)
                        .add(QStringLiteral("date"), date)
                        .add(QStringLiteral("description"), cell_text(cell(row, m, QStringLiteral("description"))))
                        .add(QStringLiteral("destination"), cell_text(cell(row, m, QStringLiteral("destination"))))
                        .add(QStringLiteral("driver_name"), name)
                        .add(QStringLiteral("mobile"), cell_text(cell(row, m, QStringLiteral("mobile"))))
                        .add(QStringLiteral("note"), note)
                        .add(QStringLiteral("plate"), parts ? drivers::plate_text(*parts) : QString())
                        .add(QStringLiteral("plate_parts"), parts ? QVariant(*parts) : QVariant())
                        .add(QStringLiteral("plate_raw"), cell_text(cell(row, m, QStringLiteral("plate"))))
                        .add(QStringLiteral("status"), status)
                        .take(),
                    status);
    }
    return preview_result(sheet, m, checked, sum, int(names.size()));
}

QVariantMap run(Context& ctx, const QVariantList& items, const QString& file_name, int due_days,
                const Progress& progress)
{
    ctx.require_write(QStringLiteral("debts.edit"));
    QList<QVariantMap> ready;
    // The status in the item decides; the remaining items are not looked at again and just count
    // as skipped.
    for (const QVariant& v : items)
        if (v.toMap().value(QStringLiteral("status")) == NEW)
            ready << v.toMap();
    // Thrown before the transaction starts, so a run with nothing to record leaves no batch row
    // behind.
    if (ready.isEmpty())
        throw ServiceError(NO_READY_ROW);
    // Both the setting and a non-zero number of days are needed; otherwise the debts are stored
    // without a due date.
    const bool due = ctx.db.get_bool(QStringLiteral("use_due_dates"), false) && due_days != 0;
    QStringList dates;
    QSet<QString> names;
    for (const QVariantMap& r : ready) {
        dates << r.value(QStringLiteral("date")).toString();
        names.insert(r.value(QStringLiteral("driver_name")).toString().trimmed());
    }
    // One cache serves all rows of the run, so it is created outside the loop and handed to each
    // search by pointer.
    drivers::FindCache cache;
    int added = 0;
    int created = 0;
    qint64 sum = 0;
    // The batch's large commit leaves the copying of the log to one checkpoint
    // after it, which also empties the log file again.
    app::core::db::DeferredCheckpoints checkpoints(ctx.db, app::core::db::DEFERRED_WAL_BYTES,
                                                   app::core::db::DeferredCheckpoints::Transactions::Large);
    // Batch row, new drivers and debts stand or fall together: an exception from any row, or from
    // the progress callback, leaves none of them stored. The counters outside are changed by
    // reference and read after the commit.
    const qint64 batch = ctx.db.write([&](Connection& c) {
        const qint64 id = insert_batch(c, ctx, file_name.isEmpty() ? QStringLiteral("ورود بدهی‌های قبلی") : file_name,
                                       int(items.size()), int(items.size() - ready.size()), dates);
        const QString stored_by_name = QStringLiteral(
            "SELECT 1 FROM debts d JOIN drivers r ON r.id = d.driver_id "
            "WHERE d.date = :d AND d.debit = :a AND r.full_name = :n LIMIT 1");
        // Second test for a stored debt, used once the driver's id is known.
        const QString stored_by_driver =
            QStringLiteral("SELECT 1 FROM debts WHERE driver_id = :id AND date = :d AND debit = :a LIMIT 1");
        for (int i = 0; i < ready.size(); ++i) {
            // Called before the row is handled, with a zero-based index: for 3 rows it reports 0,
            // 1 and 2, so the total itself is not reported.
            if (progress)
                progress(i, int(ready.size()));
            const QVariantMap& r = ready[i];
            const QString name = r.value(QStringLiteral("driver_name")).toString().trimmed();
            const QString date = r.value(QStringLiteral("date")).toString();
            const qint64 amount = money::parse_amount(r.value(QStringLiteral("amount")));
            const QVariantMap key {{QStringLiteral("d"), date}, {QStringLiteral("a"), amount}, {QStringLiteral("n"), name}};
            // The preview may be older than the ledger: a debt stored since then is not written twice.
            if (!c.scalar(stored_by_name, key).isNull())
                continue;
            drivers::FindArgs args;
            const QString mobile = r.value(QStringLiteral("mobile")).toString().trimmed();
            args.mobile = mobile.isEmpty() ? QVariant() : QVariant(mobile);
            args.cache = &cache;
            // The search runs on the transaction's own connection, so a driver created for an
            // earlier row of this batch can be found before anything is committed.
            args.conn = &c;
            // Comes after the test by name, so a row passed over there creates no driver.
            const auto [driver, made] =
                drivers::find_or_create(ctx, name, r.value(QStringLiteral("plate_parts")).toMap(), args);
            created += made ? 1 : 0;
            // Catches what the test by name cannot: a driver on file under a different name than
            // the row's. It also sees debts inserted earlier in this run, so two spellings of one
            // driver with the same date and amount give one debt.
            if (!c.scalar(stored_by_driver, {{QStringLiteral("id"), driver}, {QStringLiteral("d"), date},
                                             {QStringLiteral("a"), amount}})
                     .isNull())
                continue;
            const QString description = r.value(QStringLiteral("description")).toString().trimmed();
            insert_opening_debt(ctx, c, id, driver, r,
                                description.isEmpty() ? QStringLiteral("بدهی قبلی (انتقال از دفتر قبلی)") : description,
                                due, due_days);
            // Count and sum grow only after the insert, so rows passed over above are in neither.
            ++added;
            sum += amount;
        }
        finish_batch(ctx, c, id, added, {{QStringLiteral("file"), file_name}});
        return id;
    });
    // Skipped covers both the items that were not ready and the ready ones found stored: of 10
    // items with 8 ready and 1 stored meanwhile, 7 are added and 3 skipped. The driver count is
    // taken from the ready rows, whether or not they were written.
    return {{QStringLiteral("batch_id"), batch},
            {QStringLiteral("added"), added},
            {QStringLiteral("skipped"), int(items.size()) - added},
            {QStringLiteral("amount"), sum},
            {QStringLiteral("drivers"), int(names.size())},
            {QStringLiteral("drivers_created"), created}};
}

// ---- by bill number ----

QVariantMap preview_by_bill_no(Context& ctx, const QString& path, const ColumnMapping& given,
                               const std::optional<QString>&, const Progress& progress)
{
    ctx.require(QStringLiteral("debts.view"));
    const Sheet sheet = read_sheet(path, BY_NUMBER_FIELDS, BY_NUMBER_REQUIRED, given);
    const ColumnMapping& m = sheet.mapping;
    app::core::db::Lease lease = ctx.db.connect();
    Connection& conn = lease.conn();
    Checked checked;
    QSet<QString> seen;
    const int last = int(sheet.rows.size());
    for (int i = sheet.header_row + 1; i < last; ++i) {
        if (progress)
            progress(i, last);
        const Row& row = sheet.rows[i];
        // Only a wholly empty row is passed over. _blank does not fit here because it looks for
        // the columns of the by-driver form; a row with text but no number goes on and is marked
        // as an error.
        if (std::all_of(row.cbegin(), row.cend(), [](const QVariant& v) { return cell_text(v).isEmpty(); }))
            continue;
        const QString number = _bill_no_text(cell(row, m, QStringLiteral("bill_no")));
        // Starts with every key present and the status of a ready row. A row that fails a check
        // below keeps these empty values and an amount of 0, so the caller finds the same keys in
        // each item.
        QVariantMap item {{QStringLiteral("bill_no"), number},
                          {QStringLiteral("date"), QVariant()},
                          {QStringLiteral("driver_name"), QString()},
                          {QStringLiteral("driver_id"), QVariant()},
                          {QStringLiteral("plate"), QString()},
                          {QStringLiteral("plate_raw"), QString()},
                          {QStringLiteral("destination"), QString()},
                          {QStringLiteral("amount"), 0},
                          {QStringLiteral("bill_id"), QVariant()},
                          {QStringLiteral("description"), cell_text(cell(row, m, QStringLiteral("description")))},
                          {QStringLiteral("status"), NEW},
                          {QStringLiteral("note"), QString()}};
        // Changes the item through a reference and touches just the status and the note.
        auto mark = [&](const QString& status, const QString& note) {
            item.insert(QStringLiteral("status"), status);
            item.insert(QStringLiteral("note"), note);
        };
        if (number.isEmpty()) {
            mark(FAULT, QStringLiteral("شماره بارنامه خالی است"));
        } else if (seen.contains(number)) {
            // A repeated number is not looked up again, so it is marked as a repeat even where its
            // first occurrence was not found.
            mark(DUPLICATE, IN_FILE);
        } else {
            seen.insert(number);
            // The left join keeps a bill that has no driver, so it gets its own error below
            // instead of passing for not found. All matches are fetched rather than one, because
            // their number decides whether the bill is ambiguous.
            const QList<QVariantMap> found = conn.fetchall(
                QStringLiteral("SELECT b.id, b.date, b.bill_no, b.driver_id, b.driver_name, b.destination, "
                               "b.commission_amount, d.full_name, d.plate_two, d.plate_letter, d.plate_three, "
                               "d.plate_iran FROM bills b LEFT JOIN drivers d ON d.id = b.driver_id "
                               "WHERE b.bill_no = :n ORDER BY b.id"),
                {{QStringLiteral("n"), number}});
            if (found.isEmpty()) {
                mark(QStringLiteral("not_found"), QStringLiteral("یافت نشد — اول بارنامه را وارد کنید"));
            } else if (found.size() > 1) {
                // With several bills under one number nothing tells which is meant, so none is
                // chosen and the note gives how many there are.
                mark(QStringLiteral("ambiguous"), QStringLiteral("چند بارنامه (") + QString::number(found.size()) +
                                                      QStringLiteral(" مورد) با این شماره هست — ثبت نمی‌شود"));
            } else {
                const QVariantMap& b = found.first();
                const qint64 bill_id = b.value(QStringLiteral("id")).toLongLong();
                // A NULL driver_id converts to 0, so this covers both a missing value and a stored
                // 0.
                if (b.value(QStringLiteral("driver_id")).toLongLong() == 0) {
                    // A bill may have one opening debt. The category is part of the test, so a
                    // debt of another category on the same bill does not stand in the way.
                    mark(FAULT, QStringLiteral("این بارنامه راننده ندارد"));
                } else if (!conn.scalar(QStringLiteral("SELECT 1 FROM debts WHERE bill_id = :b AND category = :c LIMIT 1"),
                                          {{QStringLiteral("b"), bill_id}, {QStringLiteral("c"), CATEGORY}})
                                .isNull()) {
                    mark(DUPLICATE, QStringLiteral("قبلا به‌عنوان بدهی افتتاحیه ثبت شده"));
                } else if (money::parse_amount(b.value(QStringLiteral("commission_amount"))) <= 0) {
                    mark(FAULT, QStringLiteral("کمیسیون این بارنامه صفر است — بدهی ندارد"));
                } else {
                    // The name written on the bill goes before the one in the driver's file, which
                    // fills in when the bill has none. The plate, in contrast, comes from the
                    // driver's file.
                    const QString stored_name = b.value(QStringLiteral("driver_name")).toString().trimmed();
                    item.insert(QStringLiteral("date"), b.value(QStringLiteral("date")));
                    item.insert(QStringLiteral("driver_name"),
                                stored_name.isEmpty() ? b.value(QStringLiteral("full_name")).toString() : stored_name);
                    item.insert(QStringLiteral("driver_id"), b.value(QStringLiteral("driver_id")).toLongLong());
                    item.insert(QStringLiteral("plate"), drivers::plate_text(b));
                    item.insert(QStringLiteral("destination"), b.value(QStringLiteral("destination")).toString());
                    item.insert(QStringLiteral("amount"), money::parse_amount(b.value(QStringLiteral("commission_amount"))));
                    item.insert(QStringLiteral("bill_id"), bill_id);
                    // On a ready row the note is not a warning: it names the bill found and its
                    // date so that the user can check the match.
                    item.insert(QStringLiteral("note"), QStringLiteral("بارنامه ") + b.value(QStringLiteral("bill_no")).toString() +
                                                            QStringLiteral(" — تاریخ ") +
                                                            b.value(QStringLiteral("date")).toString());
                }
            }
        }
        // The status is read back from the item because mark may have replaced the initial one.
        checked.add(item, item.value(QStringLiteral("status")).toString());
    }
    qint64 sum = 0;
    // Drivers are told apart by id here, so namesakes count separately and one driver under two
    // spellings counts once.
    QSet<qint64> driver_ids;
    for (const QVariant& v : checked.items) {
        const QVariantMap it = v.toMap();
        if (it.value(QStringLiteral("status")) != NEW)
            continue;
        sum += it.value(QStringLiteral("amount")).toLongLong();
        if (it.value(QStringLiteral("driver_id")).toLongLong())
            driver_ids.insert(it.value(QStringLiteral("driver_id")).toLongLong());
    }
    QVariantMap out = preview_result(sheet, m, checked, sum, int(driver_ids.size()));
    // These two statuses are unknown to the shared result, so the total can exceed ready,
    // duplicates and errors together: 10 rows may be 6 ready, 1 duplicate, 1 error, 1 not found
    // and 1 ambiguous.
    out.insert(QStringLiteral("not_found"), checked.count(QStringLiteral("not_found")));
    out.insert(QStringLiteral("ambiguous"), checked.count(QStringLiteral("ambiguous")));
    return out;
}

QVariantMap run_by_bill_no(Context& ctx, const QVariantList& items, const QString& file_name, int due_days,
                           const Progress& progress)
{
    ctx.require_write(QStringLiteral("debts.edit"));
    QList<QVariantMap> ready;
    for (const QVariant& v : items) {
        const QVariantMap r = v.toMap();
        // The bill id is required besides the status: insert_opening_debt takes 0 as no bill, and
        // a debt without the link could not be recognised by the test for a bill's opening debt.
        if (r.value(QStringLiteral("status")) == NEW && r.value(QStringLiteral("bill_id")).toLongLong() != 0)
            ready << r;
    }
    if (ready.isEmpty())
        throw ServiceError(NO_READY_ROW);
    const bool due = ctx.db.get_bool(QStringLiteral("use_due_dates"), false) && due_days != 0;
    QStringList dates;
    QSet<qint64> driver_ids;
    for (const QVariantMap& r : ready) {
        dates << r.value(QStringLiteral("date")).toString();
        driver_ids.insert(r.value(QStringLiteral("driver_id")).toLongLong());
    }
    int added = 0;
    qint64 sum = 0;
    // As in `run`: one checkpoint after the batch's commit.
    app::core::db::DeferredCheckpoints checkpoints(ctx.db, app::core::db::DEFERRED_WAL_BYTES,
                                                   app::core::db::DeferredCheckpoints::Transactions::Large);
    const qint64 batch = ctx.db.write([&](Connection& c) {
        const qint64 id =
            insert_batch(c, ctx, file_name.isEmpty() ? QStringLiteral("ورود بدهی با شماره بارنامه") : file_name,
                         int(items.size()), int(items.size() - ready.size()), dates);
        for (int i = 0; i < ready.size(); ++i) {
            if (progress)
                progress(i, int(ready.size()));
            const QVariantMap& r = ready[i];
            const qint64 bill = r.value(QStringLiteral("bill_id")).toLongLong();
            // Asked again within the transaction because the ledger may have changed since the
            // preview. It also sees this run's own inserts, so a bill that occurs twice among the
            // items is recorded once.
            if (!c.scalar(QStringLiteral("SELECT 1 FROM debts WHERE bill_id = :b AND category = :c LIMIT 1"),
                          {{QStringLiteral("b"), bill}, {QStringLiteral("c"), CATEGORY}})
                     .isNull())
                continue;
            const QString description = r.value(QStringLiteral("description")).toString().trimmed();
            // Driver, date and amount are taken from the preview's item and the bill is not read
            // again. No driver is searched for or created, which is why the result gives 0 for
            // drivers created.
            insert_opening_debt(ctx, c, id, r.value(QStringLiteral("driver_id")).toLongLong(), r,
                                description.isEmpty()
                                    ? QStringLiteral("بدهی افتتاحیه بارنامه ") + r.value(QStringLiteral("bill_no")).toString()
                                    : description,
                                due, due_days, bill);
            ++added;
            sum += money::parse_amount(r.value(QStringLiteral("amount")));
        }
        // The mode sets this run's audit entry apart from that of a by-driver import.
        finish_batch(ctx, c, id, added,
                     {{QStringLiteral("file"), file_name}, {QStringLiteral("mode"), QStringLiteral("by_bill_no")}});
        return id;
    });
    return {{QStringLiteral("batch_id"), batch},
            {QStringLiteral("added"), added},
            {QStringLiteral("skipped"), int(items.size()) - added},
            {QStringLiteral("amount"), sum},
            {QStringLiteral("drivers"), int(driver_ids.size())},
            {QStringLiteral("drivers_created"), 0}};
}

}  // namespace app::services::debt_import
