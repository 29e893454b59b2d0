// The import preview and the import run of bill files.
#include "app/services/bill_import/bill_import.h"
#include "app/services/bill_import/unread_formula.h"

#include "app/core/db/checkpoints.h"
#include "app/core/jalali.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/money.h"
#include "app/services/base/base.h"
#include "app/services/bills/bills.h"
#include "app/services/branches.h"
#include "app/services/cargo_catalog.h"
#include "app/services/delivery/delivery.h"
#include "app/services/drivers/drivers.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <exception>

namespace app::services::bill_import {

namespace {

namespace jalali = app::core::jalali;
namespace money = app::core::money;
using app::core::db::Connection;
using base::ServiceError;

constexpr int MAX_ERROR_LINES = 100;

const QStringList OPTIONAL_AMOUNTS = {QStringLiteral("base_freight"), QStringLiteral("terminal_share"),
                                      QStringLiteral("insurance_amount"), QStringLiteral("company_share"),
                                      QStringLiteral("fixed_fees")};

bool empty_cell(const QVariant& v)
{
    return !v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}


// The cell of a field in a row: null when the field is not mapped or the row
// is shorter than its column.
class RowCells {
public:
    RowCells(const Row& row, const ColumnMapping& mapping) : row_(row), mapping_(mapping) {}
    QVariant operator()(const QString& key) const
    {
        const int column = mapping_.value(key);
        return column >= 0 && column < row_.size() ? row_[column] : QVariant();
    }
    std::optional<QString> text(const QString& key) const { return _text((*this)(key)); }

private:
    const Row& row_;
    const ColumnMapping& mapping_;
};

std::optional<QVariantMap> plate_of(const RowCells& cell)
{
    const QVariant plate = cell(QStringLiteral("plate"));
    if (empty_cell(plate) || _is_false(plate))
        return std::nullopt;
    return drivers::parse_plate_string(plate, cell(QStringLiteral("plate_iran")));
}

std::optional<QString> normalised_date(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QString d = jalali::normalize(text);
    return d.isNull() ? std::nullopt : std::optional<QString>(d);
}

struct FirstStage {
    QString date;
    qint64 freight = 0;
    qint64 commission = 0;
    QVariantMap plate;  // empty when the row has none
    std::optional<QString> driver_name;
};

FirstStage first_stage(const Row& row, const RowCells& cell, const ColumnMapping& mapping,
                       const std::optional<QString>& default_date, bool opening)
{
    // A legacy workbook's formula cell holds an unknown value: never 0, never empty.
    if (has_unread_formula(row, mapping))
        throw ServiceError(unread_formula_message());
    // An opening bill is never written over, and only its number tells a later
    // run that it is stored: without one it would be saved again on every run.
    if (opening && !cell.text(QStringLiteral("bill_no")))
        throw ServiceError(QStringLiteral("شماره بارنامه خالی است"));
    FirstStage s;
    const std::optional<QString> date = _to_date(cell(QStringLiteral("date")), default_date);
    if (!date)
        throw ServiceError(QStringLiteral("تاریخ نامعتبر"));
    s.date = *date;
    s.freight = money::parse_amount(cell(QStringLiteral("freight_amount")));
    s.commission = money::parse_amount(cell(QStringLiteral("commission_amount")));
    if (s.freight <= 0 && s.commission <= 0)
        throw ServiceError(QStringLiteral("کرایه و سهم راننده خالی است"));
    money::check_max_amount(s.freight, QStringLiteral("کرایه"));
    money::check_max_amount(s.commission, QStringLiteral("سهم راننده (کمیسیون)"));
    if (const auto plate = plate_of(cell))
        s.plate = *plate;
    s.driver_name = cell.text(QStringLiteral("driver_name"));
    if (s.plate.isEmpty() && !s.driver_name)
        throw ServiceError(QStringLiteral("نام راننده و پلاک خالی است"));
    return s;
}

QString extra_text(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return _text(v).value_or(QString());
}

struct RunState {
    const ColumnMapping& mapping;
    QStringList headers;
    QSet<int> used;
    qint64 batch_id = 0;
    QString source;
    // The split's percentages, read once for the run: every bill of one file
    // is split alike, and 10,000 rows do not read the settings 10,000 times.
    bills::Rates rates;
    // The columns kept as the additional information (the titled ones no field
    // is mapped to), in the file's order, and for each the number of its title
    // among the distinct titles: columns titled alike share one entry.
    QList<int> extra_columns;
    QList<int> extra_title;
    int extra_titles = 0;
};

QVariant weight_of(const QVariant& v)
{
    if (empty_cell(v))
        return {};
    if (v.typeId() != QMetaType::QString)
        return v;
    QString s = jalali::to_latin_digits(v.toString());
    s.remove(QLatin1Char(','));
    bool ok = false;
    const double d = s.trimmed().toDouble(&ok);
    return ok ? QVariant(d) : QVariant();
}

std::optional<QString> receiver_code(const QVariant& v)
{
    QString s = empty_cell(v) ? QString() : _text_form(v);
    if (const qsizetype dot = s.indexOf(QLatin1Char('.')); dot >= 0)
        s.truncate(dot);
    const auto digits = std::count_if(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
    return _code(v, digits == 11 ? 11 : 10);
}

// The bill map of a row, with the keys an update may overlay. The additional
// information keeps the file's column order, and is stored so.
struct SecondStage {
    QVariantMap bill;
    app::core::json::OrderedMap extra;
    QSet<QString> overlay;
};

SecondStage second_stage(base::Context& ctx, const Row& row, const RowCells& cell, const FirstStage& first,
                         qint64 driver_id, const RunState& run)
{
    SecondStage out;
    // As `OrderedMap::set` for each cell in turn (a title keeps the place of its
    // first cell with a value and takes its last one's), without looking for
    // the title among those already set.
    QVarLengthArray<qsizetype, 64> place(run.extra_titles, -1);
    for (qsizetype k = 0; k < run.extra_columns.size(); ++k) {
        const int c = run.extra_columns[k];
        if (c >= row.size() || empty_cell(row[c]))
            continue;
        const QString text = extra_text(row[c]);
        if (text.isEmpty())
            continue;
        qsizetype& at = place[run.extra_title[k]];
        if (at < 0) {
            at = out.extra.pairs.size();
            out.extra.add(run.headers[c], text);
        } else {
            out.extra.pairs[at].second = text;
        }
    }
    const auto& m = run.mapping;
    QVariantMap& b = out.bill;
    b[QStringLiteral("date")] = first.date;
    b[QStringLiteral("bill_no")] = _stored(cell.text(QStringLiteral("bill_no")));
    b[QStringLiteral("driver_id")] = driver_id;
    b[QStringLiteral("receiver_national_code")] = _stored(receiver_code(cell(QStringLiteral("receiver_national_code"))));
    for (const char* key : {"receiver_name", "sender", "origin", "destination", "address", "cargo", "account_no"})
        b[QLatin1String(key)] = _stored(cell.text(QLatin1String(key)));
    if (b.value(QStringLiteral("destination")).isNull())
        b[QStringLiteral("destination")] = _stored(guess_city(cell.text(QStringLiteral("address"))));
    b[QStringLiteral("weight")] = weight_of(cell(QStringLiteral("weight")));
    b[QStringLiteral("freight_amount")] = first.freight;
    b[QStringLiteral("commission_amount")] = first.commission;
    for (const QString& key : OPTIONAL_AMOUNTS)
        b[key] = m.contains(key) ? QVariant(money::parse_amount(cell(key))) : QVariant();
    b[QStringLiteral("driver_national_code")] = _stored(_code(cell(QStringLiteral("driver_national_code"))));
    b[QStringLiteral("card_no")] = _stored(drivers::normalize_card(cell(QStringLiteral("card_no"))));
    b[QStringLiteral("sheba")] = _stored(drivers::normalize_sheba(cell(QStringLiteral("sheba"))));
    b[QStringLiteral("extra")] = out.extra.isEmpty() ? QVariant() : QVariant::fromValue(out.extra);
    b[QStringLiteral("import_batch_id")] = run.batch_id;
    b[QStringLiteral("driver_name")] = _stored(first.driver_name);
    b[QStringLiteral("source")] = run.source;

    if (m.contains(QStringLiteral("cargo_kind"))) {
        if (const auto kind = cargo_catalog::parse_cargo_kind(cell(QStringLiteral("cargo_kind"))))
            b[QStringLiteral("cargo_kind")] = *kind;
    }
    if (!b.contains(QStringLiteral("cargo_kind"))) {
        if (const auto kind = cargo_catalog::infer_cargo_kind(cell(QStringLiteral("cargo"))))
            b[QStringLiteral("cargo_kind")] = *kind;
    }
    if (m.contains(QStringLiteral("body_type"))) {
        const auto body = cargo_catalog::normalize_body_type(cell(QStringLiteral("body_type")));
        if (body && !body->isEmpty())
            b[QStringLiteral("body_type")] = *body;
    }
    if (m.contains(QStringLiteral("delivered_weight"))) {
        const auto kg = delivery::parse_tonnage(cell(QStringLiteral("delivered_weight")));
        if (kg && *kg != 0)
            b[QStringLiteral("delivered_weight")] = *kg;
    }
    if (m.contains(QStringLiteral("delivery_ref")))
        b[QStringLiteral("delivery_ref")] = _stored(cell.text(QStringLiteral("delivery_ref")));
    if (m.contains(QStringLiteral("branch"))) {
        if (const auto branch = cell.text(QStringLiteral("branch"))) {
            const auto id = branches::resolve(ctx, *branch);
            if (!id)
                throw ServiceError(QStringLiteral("شعبه «") + *branch
                                   + QStringLiteral("» یافت نشد؛ اول آن را در بخش شعبه‌ها ثبت کنید."));
            b[QStringLiteral("branch_id")] = *id;
        }
    }

    // An empty text cell keeps the stored text, but an amount has a value
    // whenever its column is in the file (the freight and the driver's share
    // always): an empty cell is the file's 0, written over the stored amount.
    for (auto it = b.constBegin(); it != b.constEnd(); ++it)
        if (!empty_cell(it.value()))
            out.overlay.insert(it.key());
    return out;
}

QString error_line(int row_no, const QString& message)
{
    return QStringLiteral("ردیف ") + QString::number(row_no) + QStringLiteral(": ") + message;
}

// The result of a run as it stands, and the batch row brought up to it. A run
// that ends by a failure still leaves a true batch row and its notices.
class Batch {
public:
    Batch(base::Context& ctx, qint64 id) : ctx_(ctx), id_(id) {}
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    ~Batch()
    {
        if (closed_)
            return;
        try {
            close();
        } catch (const std::exception& e) {
            app::core::log::get(QStringLiteral("app.services.bill_import"))
                .error(QStringLiteral("import batch not brought up to date: ") + QString::fromUtf8(e.what()));
        }
    }

    int total = 0, added = 0, updated = 0, skipped = 0, drivers_created = 0;
    QStringList errors;
    QSet<QString> dates;
    QVariantList plate_warnings;
    bool stopped = false;
    // The dates whose bills the run wrote (an updated bill's former date too):
    // their daily sheets are brought up to date once, when the run ends.
    QSet<QString> changed_days;
    bool refresh_days = true;

    void error(int row_no, const QString& message)
    {
        if (errors.size() < MAX_ERROR_LINES)
            errors.append(error_line(row_no, message));
    }
    QStringList sorted_dates() const
    {
        QStringList out(dates.begin(), dates.end());
        std::sort(out.begin(), out.end());
        return out;
    }
    void close()
    {
        closed_ = true;
        if (refresh_days && !changed_days.isEmpty()) {
            QStringList days(changed_days.begin(), changed_days.end());
            std::sort(days.begin(), days.end());
            bills::_refresh_daily(ctx_, days);
        }
        const QStringList sorted = sorted_dates();
        base::update_row(ctx_, QStringLiteral("import_batches"), id_,
                         {{QStringLiteral("rows_total"), total},
                          {QStringLiteral("rows_added"), added},
                          {QStringLiteral("rows_updated"), updated},
                          {QStringLiteral("rows_skipped"), skipped},
                          {QStringLiteral("date_from"), sorted.isEmpty() ? QVariant() : QVariant(sorted.first())},
                          {QStringLiteral("date_to"), sorted.isEmpty() ? QVariant() : QVariant(sorted.last())}},
                         QStringLiteral("import"));
        ctx_.notify(QStringLiteral("bills"));
        ctx_.notify(QStringLiteral("drivers"));
    }
    QVariantMap result() const
    {
        return {{QStringLiteral("total"), total},
                {QStringLiteral("added"), added},
                {QStringLiteral("updated"), updated},
                {QStringLiteral("skipped"), skipped},
                {QStringLiteral("drivers_created"), drivers_created},
                {QStringLiteral("errors"), errors},
                {QStringLiteral("dates"), sorted_dates()},
                {QStringLiteral("plate_warnings"), plate_warnings},
                {QStringLiteral("stopped"), stopped}};
    }

private:
    base::Context& ctx_;
    qint64 id_;
    bool closed_ = false;
};

void check_mapping(const ColumnMapping& mapping, const QString& default_date)
{
    if (std::none_of(REQUIRED_ANY.begin(), REQUIRED_ANY.end(), [&](const QString& k) { return mapping.contains(k); }))
        throw ServiceError(QStringLiteral("ستون «کرایه» یا «سهم راننده» باید مشخص شود."));
    if (!mapping.contains(QStringLiteral("driver_name")) && !mapping.contains(QStringLiteral("plate")))
        throw ServiceError(QStringLiteral("ستون «نام راننده» یا «پلاک» باید مشخص شود."));
    if (!mapping.contains(QStringLiteral("date")) && default_date.isEmpty())
        throw ServiceError(QStringLiteral("ستون تاریخ در فایل نیست؛ تاریخ پیش‌فرض را انتخاب کنید."));
}

QStringList headers_of(const Rows& rows, int header_row)
{
    QStringList out;
    if (header_row < 0 || header_row >= rows.size())
        return out;
    const Row& row = rows[header_row];
    for (int c = 0; c < row.size(); ++c) {
        QString t = empty_cell(row[c]) ? QString() : _text_form(row[c]).trimmed();
        out.append(t.isEmpty() ? QStringLiteral("ستون ") + QString::number(c + 1) : t);
    }
    return out;
}

// What one row brings to the run's figures, counted once its transaction has committed.
struct RowOutcome {
    enum class Kind { Skipped, Added, Updated };
    Kind kind = Kind::Skipped;
    bool driver_created = false;
    QVariantList plate_warnings;
    std::optional<QString> notice;  // why a skipped row was passed over
    QStringList changed_days;
};

// The writes of one row on its transaction's connection, in the order the
// row has always been written: its driver's file, then its bill.
void write_row(base::Context& ctx, Connection& c, const Row& row, int row_no, const RowCells& cell,
               const FirstStage& first, const RunState& run, const RunOptions& options, drivers::FindCache& cache,
               RowOutcome& out)
{
    QList<QVariantMap> report;
    drivers::FindArgs args;
    args.mobile = _stored(cell.text(QStringLiteral("driver_mobile")));
    args.national_code = _stored(_code(cell(QStringLiteral("driver_national_code"))));
    args.card_no = _stored(cell.text(QStringLiteral("card_no")));
    args.sheba = _stored(cell.text(QStringLiteral("sheba")));
    args.account_no = _stored(cell.text(QStringLiteral("account_no")));
    args.cache = &cache;
    args.report = &report;
    args.date = first.date;
    args.conn = &c;
    const auto [driver_id, created] =
        drivers::find_or_create(ctx, first.driver_name.value_or(QString()), first.plate, args);
    const QVariant bill_no_text = _stored(cell.text(QStringLiteral("bill_no")));
    for (QVariantMap item : report) {
        item[QStringLiteral("row")] = row_no;
        item[QStringLiteral("bill_no")] = bill_no_text;
        out.plate_warnings.append(item);
    }
    out.driver_created = created;

    const SecondStage second = second_stage(ctx, row, cell, first, driver_id, run);
    const QString bill_no = second.bill.value(QStringLiteral("bill_no")).toString();
    std::optional<app::core::db::Row> stored;
    if (!bill_no.isEmpty())
        stored = c.fetchone(QStringLiteral("SELECT id, is_debtor, is_after_receipt, source FROM bills WHERE bill_no=:b"),
                            {{QStringLiteral("b"), bill_no}});
    if (!stored) {
        bills::save(ctx, second.bill, 0, &c, &run.rates);
        out.kind = RowOutcome::Kind::Added;
        out.changed_days = {first.date};
        return;
    }
    QString stored_source = stored->value(QStringLiteral("source")).toString();
    if (stored_source.isEmpty())
        stored_source = QStringLiteral("manual");
    if (run.source == QLatin1String("opening"))
        return;
    if (stored_source == QLatin1String("opening")) {
        out.notice = QStringLiteral("بارنامه ") + bill_no
                     + QStringLiteral(" قدیمی (افتتاحیه) است؛ ورود عادی روی آن نوشته نمی‌شود");
        return;
    }
    if (!options.update_existing)
        return;
    const qint64 id = stored->value(QStringLiteral("id")).toLongLong();
    QVariantMap copy = bills::get(ctx, id).value_or(QVariantMap());
    const QString former_date = copy.value(QStringLiteral("date")).toString();
    for (const QString& key : second.overlay)
        copy[key] = second.bill.value(key);
    for (const char* key : {"extra", "extra_dict", "id", "uid", "updated_at", "created_by"})
        copy.remove(QLatin1String(key));
    if (!second.extra.isEmpty())
        copy[QStringLiteral("extra")] = QVariant::fromValue(second.extra);
    copy[QStringLiteral("is_debtor")] = stored->value(QStringLiteral("is_debtor")).toBool();
    copy[QStringLiteral("is_after_receipt")] = stored->value(QStringLiteral("is_after_receipt")).toBool();
    bills::save(ctx, copy, id, &c, &run.rates);
    out.kind = RowOutcome::Kind::Updated;
    out.changed_days = {first.date, former_date};
}

// One counted row in one transaction: stored as a bill, or skipped, or refused
// by a ServiceError. A refused row keeps what was written before the refusal
// (a new driver's file), as it always has.
void import_row(base::Context& ctx, const Row& row, int row_no, const RunState& run, const RunOptions& options,
                const std::optional<QString>& default_date, drivers::FindCache& cache, Batch& batch)
{
    const RowCells cell(row, run.mapping);
    const FirstStage first =
        first_stage(row, cell, run.mapping, default_date, run.source == QLatin1String("opening"));

    RowOutcome out;
    std::exception_ptr refusal;
    ctx.db.write([&](Connection& c) {
        try {
            write_row(ctx, c, row, row_no, cell, first, run, options, cache, out);
        } catch (const ServiceError&) {
            refusal = std::current_exception();
        }
    });

    batch.plate_warnings += out.plate_warnings;
    if (out.driver_created)
        ++batch.drivers_created;
    if (refusal)
        std::rethrow_exception(refusal);
    switch (out.kind) {
    case RowOutcome::Kind::Added:
        ++batch.added;
        batch.dates.insert(first.date);
        break;
    case RowOutcome::Kind::Updated:
        ++batch.updated;
        batch.dates.insert(first.date);
        break;
    case RowOutcome::Kind::Skipped:
        ++batch.skipped;
        if (out.notice)
            batch.error(row_no, *out.notice);
        break;
    }
    for (const QString& day : out.changed_days)
        batch.changed_days.insert(day);
}

}  // namespace

QVariantMap mapping_map(const ColumnMapping& mapping)
{
    QVariantMap out;
    for (const auto& [key, column] : mapping)
        out.insert(key, column);
    return out;
}

Preview preview(const QString& path, const SavedMapping& saved, int sample, const RowControl& control)
{
    HeaderInfo info = _header_info(path);
    ColumnMapping mapping = info.mapping;
    if (!saved.isEmpty()) {
        const ColumnMapping chosen = validate_saved_mapping(saved, info.headers);
        for (const auto& [key, column] : chosen) {
            const QList<ColumnMapping::Entry> entries = mapping.entries();
            for (const auto& [other, other_column] : entries)
                if (other_column == column)
                    mapping.remove(other);
            mapping.insert(key, column);
        }
    }
    Preview out;
    out.headers = info.headers;
    out.header_row = info.header_row;
    out.formula_note = info.formula_note;
    const int count = int(info.rows.size());
    for (int i = info.header_row + 1; i < count; ++i) {
        if ((i & 255) == 0) {
            if (control.stopped())
                throw Stopped();
            control.report(i, count);
        }
        if (_is_blank(info.rows[i], mapping))
            continue;
        ++out.total;
        if (out.rows.size() < sample)
            out.rows.append(info.rows[i]);
    }
    out.mapping = std::move(mapping);
    return out;
}

QVariantMap run(base::Context& ctx, const QString& path, const ColumnMapping& mapping, const RunOptions& options,
                const RowControl& control)
{
    ctx.require_write(QStringLiteral("bills.edit"));
    check_mapping(mapping, options.default_date);
    const std::optional<QString> default_date = normalised_date(options.default_date);
    Rows rows = _read_rows(path);
    // The header row of the preview, found on the rows already read.
    const int header_row = options.header_row ? *options.header_row : _header_info_of(rows).header_row;

    RunState run{mapping, options.headers.isEmpty() ? headers_of(rows, header_row) : options.headers, {}, 0,
                 options.source, bills::rates(ctx.db), {}, {}, 0};
    for (const auto& [key, column] : mapping)
        run.used.insert(column);
    QHash<QString, int> title_numbers;
    for (int c = 0; c < run.headers.size(); ++c) {
        if (run.used.contains(c))
            continue;
        auto title = title_numbers.constFind(run.headers[c]);
        if (title == title_numbers.constEnd())
            title = title_numbers.insert(run.headers[c], int(title_numbers.size()));
        run.extra_columns.append(c);
        run.extra_title.append(title.value());
    }
    run.extra_titles = int(title_numbers.size());
    drivers::FindCache cache;

    const QString file_name = QFileInfo(path).fileName();
    // A row a transaction: the log is copied into the file every few thousand
    // rows and once when the run ends (after the batch row below), not every
    // fifty rows.
    app::core::db::DeferredCheckpoints checkpoints(ctx.db);
    run.batch_id = base::insert_row(ctx, QStringLiteral("import_batches"), {{QStringLiteral("file_name"), file_name}},
                                    QStringLiteral("import"));
    Batch batch(ctx, run.batch_id);
    // Opening bills were never part of a day's cash.
    batch.refresh_days = run.source != QLatin1String("opening");
    const int count = int(rows.size());
    for (int i = std::max(header_row + 1, 0); i < count; ++i) {
        if (control.stopped()) {
            batch.stopped = true;
            break;
        }
        control.report(i - header_row - 1, count - header_row - 1);
        const Row& row = rows[i];
        if (_is_blank(row, mapping))
            continue;
        ++batch.total;
        const int row_no = i + 1;
        try {
            import_row(ctx, row, row_no, run, options, default_date, cache, batch);
        } catch (const ServiceError& e) {
            ++batch.skipped;
            batch.error(row_no, e.message());
        }
    }
    batch.close();
    return batch.result();
}

}  // namespace app::services::bill_import
