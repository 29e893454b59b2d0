/*
 * Builds a health report for the program: each check yields a Check row with a status, a detail
 * text and, where useful, a suggested fix. run and run_quick pass through run_groups, which calls
 * the environment, data, backup and service groups in that order and turns a throwing group into a
 * single warning row. Facts about the machine and the vendor packet come through the shared
 * probes() table, while company data is read through ctx.db. The database integrity test can also
 * run on its own by path, and add_integrity then puts its row into a report made by run_quick.
 */
#include "app/config.h"
#include "app/core/backup.h"
#include "app/core/db/check.h"
#include "app/core/jalali.h"
#include "app/core/clock.h"
#include "app/core/cpu.h"
#include "app/core/money.h"
#include "app/core/platform.h"
#include "app/core/update/updater.h"
#include "app/services/autoupdate/vendor_ping.h"
#include "app/services/health/health.h"
#include "app/services/sms/sms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QtGlobal>

#include <exception>

namespace app::services::health {

namespace config = app::config;
namespace jalali = app::core::jalali;

namespace {

// The pointer form of dynamic_cast gives null for other exception types instead of throwing, so a
// ServiceError supplies its own message and the rest fall back to what(), read as UTF-8.
QString message_of(const std::exception& failure)
{
    if (const auto* user = dynamic_cast<const app::services::base::ServiceError*>(&failure))
        return user->message();
    return QString::fromUtf8(failure.what());
}

// __AVX__ is defined by the compiler when AVX code generation is on, so the answer describes the
// flags this source was compiled with, not the processor it runs on.
bool built_with_avx()
{
#if defined(__AVX__)
    return true;
#else
    return false;
#endif
}

// Fills the table with the real system queries. Entries that cannot get an answer throw, and each
// check decides how serious that is.
Probes default_probes()
{
    Probes p;
    p.has_avx = app::core::cpu::has_avx;
    p.variant = app::core::updater::variant;
    p.build_needs_avx = built_with_avx;
    // The system's name and its release, one space between, as uname gives them.
    p.os_name = [] {
        // Both parts must be non-empty after trimming. The throw becomes an empty string in
        // _os_name, but ends the whole environment group in _env_checks.
        const app::core::platform::SystemInfo info = app::core::platform::system_info();
        const QString name = QString::fromLocal8Bit(info.name).trimmed();
        const QString release = QString::fromLocal8Bit(info.release).trimmed();
        if (name.isEmpty() || release.isEmpty())
            throw std::runtime_error("the operating system's name cannot be read");
        return name + QLatin1Char(' ') + release;
    };
    p.free_bytes = [](const QString& folder) -> qint64 {
        // QStorageInfo reports a negative size when it has no answer. Without this test, -1 would
        // pass for a nearly full disk in disk_check and raise an error there.
        const QStorageInfo volume(folder);
        if (!volume.isValid() || volume.bytesAvailable() < 0)
            throw std::runtime_error("the free space of the data folder's volume cannot be read");
        return volume.bytesAvailable();
    };
    p.fs_type = [](const QString& folder) { return QString::fromLatin1(QStorageInfo(folder).fileSystemType()); };
    p.packet_status = [](Context& ctx) { return app::services::vendor_ping::status(ctx); };
    return p;
}

// A NULL result counts as 0, so callers can compare the number directly. Database exceptions are
// not caught here; they reach the handler around the calling check.
qint64 count_of(Context& ctx, const QString& sql, const app::core::db::Params& params = {})
{
    const QVariant value = ctx.db.scalar(sql, params);
    return value.isNull() ? 0 : value.toLongLong();
}

QString number(qint64 n) { return QString::number(n); }

}  // namespace

// The table is built on the first call and lives until the program ends. The reference is mutable,
// so an entry replaced by a caller stays replaced for later checks; initialization is thread-safe,
// but later writes are not synchronized here.
Probes& probes()
{
    static Probes p = default_probes();
    return p;
}

// A lower number is more serious, which is the order Report::worst relies on. An unknown status
// gets 9 and so never outranks a known one.
int rank(const QString& status)
{
    if (status == ERROR)
        return 0;
    if (status == WARN)
        return 1;
    if (status == INFO)
        return 2;
    if (status == OK)
        return 3;
    return 9;
}

// The map carries the seven fields under fixed string keys. Code reading the map depends on these
// spellings, so a key must change together with its readers.
QVariantMap Check::to_map() const
{
    return {{QStringLiteral("key"), key},       {QStringLiteral("group"), group},   {QStringLiteral("title"), title},
            {QStringLiteral("status"), status}, {QStringLiteral("detail"), detail}, {QStringLiteral("fix"), fix},
            {QStringLiteral("value"), value}};
}

// Returns copies in report order, so changing the result does not touch the report.
QList<Check> Report::errors() const
{
    QList<Check> out;
    for (const Check& c : checks)
        if (c.status == ERROR)
            out << c;
    return out;
}

QList<Check> Report::warnings() const
{
    QList<Check> out;
    for (const Check& c : checks)
        if (c.status == WARN)
            out << c;
    return out;
}

// The strict comparison replaces the current choice only with a more serious one. For INFO, WARN,
// OK the ranks are 2, 1, 3, so the result moves to WARN and stays there. An empty report counts as
// OK.
QString Report::worst() const
{
    if (checks.isEmpty())
        return OK;
    QString worst = checks.first().status;
    for (const Check& c : checks)
        if (rank(c.status) < rank(worst))
            worst = c.status;
    return worst;
}

// Errors hide warnings: with 2 errors and 5 warnings the sentence speaks of the 2 errors only.
// INFO rows never affect it, so a report holding only INFO and OK rows reads as healthy.
QString Report::summary() const
{
    if (const qsizetype n = errors().size())
        return QString::number(n) + QStringLiteral(" ایراد جدی پیدا شد که باید برطرف شود.");
    if (const qsizetype n = warnings().size())
        return QString::number(n) + QStringLiteral(" نکته برای بررسی هست؛ ولی برنامه کار می‌کند.");
    return QStringLiteral("همه‌چیز سالم است.");
}

// Never throws: an unset probe, an exception and an empty answer all end as "full". Callers
// compare the result with "compat" only, so everything else is treated as the ordinary build.
QString _variant()
{
    try {
        if (probes().variant) {
            const QString v = probes().variant();
            if (!v.isEmpty())
                return v;
        }
    } catch (...) {
    }
    return QStringLiteral("full");
}

// Divides by 1024 twice, so 209715200 bytes becomes 200, matching the lower limit used in
// disk_check.
QString _mb(qint64 bytes)
{
    return QString::number(app::core::money::round_half_even(double(bytes) / 1024.0 / 1024.0))
           + QStringLiteral(" مگابایت");
}

// A tolerant form of the same probe that _env_checks calls directly: here an unset or failing
// probe gives an empty string, there it makes the group fail.
QString _os_name()
{
    try {
        return probes().os_name ? probes().os_name() : QString();
    } catch (...) {
        return {};
    }
}

// ---- run

namespace {

// The four groups in order; the data group without its integrity check when
// `with_integrity` is false.
Report run_groups(Context& ctx, bool fast, bool with_integrity)
{
    using Group = std::function<QList<Check>()>;
    // The first item of each pair becomes the row's key if that group fails, and add_integrity
    // looks for "_data_checks" by that spelling. The lambdas capture by reference, which is fine
    // because they run before this function returns.
    const QList<QPair<QString, Group>> groups{
        {QStringLiteral("_env_checks"), [&] { return _env_checks(ctx); }},
        {QStringLiteral("_data_checks"),
         [&] { return with_integrity || fast ? _data_checks(ctx, fast) : _data_counts(ctx); }},
        {QStringLiteral("_backup_checks"), [&] { return _backup_checks(ctx); }},
        {QStringLiteral("_service_checks"), [&] { return _service_checks(ctx); }},
    };
    Report report;
    for (const auto& [name, group] : groups) {
        try {
            // group() must return before its rows are appended, so a throw loses even the rows
            // that group had already finished. The report then holds one WARN row in their place,
            // and the loop goes on with the next group.
            report.checks << group();
        } catch (const std::exception& failure) {
            // Positional initialization: the fifth value is the detail, while fix and value keep
            // their defaults.
            report.checks << Check{name, GROUP_PROGRAM, QStringLiteral("بررسی ناتمام"), WARN, message_of(failure)};
        } catch (...) {
            report.checks << Check{name, GROUP_PROGRAM, QStringLiteral("بررسی ناتمام"), WARN,
                                   QStringLiteral("unknown failure")};
        }
    }
    // Taken after the last group, so it is the time the run ended.
    report.ran_at = jalali::now_str();
    return report;
}

}  // namespace

// With fast true the data group adds no rows at all, while the other three groups run as usual.
// With fast false the integrity test runs too, which can take long on a large database.
Report run(Context& ctx, bool fast) { return run_groups(ctx, fast, true); }

// Gives every row of a full run except db_integrity, which the caller can obtain from
// integrity_check_at and place with add_integrity.
Report run_quick(Context& ctx) { return run_groups(ctx, false, false); }

// Changes the report in place and does not look for an existing integrity row, so a second call
// inserts a second one.
void add_integrity(Report& report, const Check& integrity)
{
    // The data group's first check, as a full run has it: before the schema
    // check (or the data group's own failure), else at the end.
    qsizetype at = 0;
    // When the environment group succeeds it gives six rows, so schema stands at index 6; the
    // integrity row goes in there and schema moves to 7. The size test comes first so that the
    // index is valid when the key is read.
    while (at < report.checks.size() && report.checks[at].key != QLatin1String("schema")
           && report.checks[at].key != QLatin1String("_data_checks"))
        ++at;
    report.checks.insert(at, integrity);
}

// Uses the fast run, so no rows from the data group can appear, though data folder, disk and
// backup errors can. Any exception gives an empty list, so a failing check cannot stop the caller.
QList<Check> startup_problems(Context& ctx)
{
    try {
        return run(ctx, true).errors();
    } catch (...) {
        return {};
    }
}

// ---- environment

namespace {

// Only one outcome is an error: no AVX, a variant other than "compat", and a build compiled to
// need AVX. The order of the branches matters, since each one assumes the earlier ones did not
// apply.
Check cpu_check()
{
    Check c{QStringLiteral("cpu"), GROUP_PROGRAM, QStringLiteral("سازگاری پردازنده")};
    try {
        // Three states are kept apart: nullopt means the processor could not be judged and gives
        // INFO, while true and false are real answers.
        const std::optional<bool> avx = probes().has_avx ? probes().has_avx() : std::nullopt;
        c.value = !avx ? QStringLiteral("unknown") : *avx ? QStringLiteral("AVX") : QStringLiteral("no-AVX");
        if (!avx) {
            c.status = INFO;
            c.detail = QStringLiteral("توانایی پردازنده تشخیص داده نشد (فقط روی پردازنده‌های x86 بررسی می‌شود).");
        } else if (*avx) {
            c.detail = QStringLiteral("پردازنده این سیستم AVX دارد (نسخه معمولی اجرا می‌شود).");
        } else if (_variant() == QLatin1String("compat")) {
            c.detail = QStringLiteral("پردازنده قدیمی است و نسخه سازگار درست نصب شده.");
        } else if (probes().build_needs_avx && probes().build_needs_avx()) {
            c.status = ERROR;
            c.detail = QStringLiteral("این پردازنده AVX ندارد ولی نسخه «معمولی» نصب شده است.");
            c.fix = QStringLiteral("نسخه «سازگار» را نصب کنید. نسخه فعلی ممکن است هر لحظه با خطای «Illegal instruction» بسته شود.");
        } else {
            // The standard Linux build runs on every x86-64 processor.
            c.detail = QStringLiteral("پردازنده AVX ندارد؛ این نسخه برای همه پردازنده‌های x86-64 ساخته شده و روی آن اجرا می‌شود.");
        }
    } catch (const std::exception& failure) {
        c.status = INFO;
        c.detail = QStringLiteral("تشخیص داده نشد (") + message_of(failure) + QStringLiteral(")");
    }
    return c;
}

// Without a probe the answer is false, so no warning is raised on a guess. The type is lowercased
// before the comparison.
bool on_memory_only_volume(const QString& folder)
{
    if (!probes().fs_type)
        return false;
    const QString type = probes().fs_type(folder).toLower();
    return type == QLatin1String("tmpfs") || type == QLatin1String("ramfs");
}

// Tests writing by really creating, filling and removing a small file, because permission flags
// alone do not show a full or read-only volume.
Check data_dir_check()
{
    Check c{QStringLiteral("data_dir"), GROUP_DATA, QStringLiteral("محل ذخیره اطلاعات")};
    try {
        const QString folder = config::data_dir();
        c.value = folder;
        c.detail = folder;
        const QString probe = QDir(folder).filePath(QStringLiteral(".vc_write_test"));
        QFile file(probe);
        QString failure;
        // QFile buffers writes, so the flush is needed to bring out errors the system reports only
        // when the byte is handed over. The || chain stops at the first failing step, and
        // errorString then describes that step.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write("x") != 1 || !file.flush())
            failure = file.errorString();
        file.close();
        // Being unable to delete the test file counts as a failure too. Removal is tried only when
        // writing succeeded, so the first error text is not overwritten.
        if (failure.isEmpty() && file.exists() && !file.remove())
            failure = file.errorString();
        if (!failure.isEmpty()) {
            c.status = ERROR;
            c.detail = folder + QStringLiteral("  —  قابل نوشتن نیست (") + failure + QStringLiteral(")");
            c.fix = QStringLiteral("برنامه اجازه نوشتن در این پوشه را ندارد. از «پشتیبان‌گیری ← محل ذخیره اطلاعات» "
                                   "پوشه دیگری انتخاب کنید، یا به کاربر خود اجازه نوشتن در این پوشه را بدهید.");
            // Leaves before the volume test, which would otherwise lower this ERROR to WARN and
            // replace the fix text.
            return c;
        }
        // A folder on a memory-only volume is gone at the next restart, chosen or not.
        if (on_memory_only_volume(folder)) {
            c.status = WARN;
            c.fix = QStringLiteral("پوشه اطلاعات روی حافظه موقت (tmpfs) است و با خاموش شدن رایانه پاک می‌شود. "
                                   "از «پشتیبان‌گیری ← محل ذخیره اطلاعات» پوشه‌ای روی دیسک انتخاب کنید.");
        }
    } catch (const std::exception& failure) {
        // A folder that cannot be determined is an ERROR here, while disk_check reports the same
        // failure only as INFO.
        c.status = ERROR;
        c.detail = message_of(failure);
    }
    return c;
}

// Free space below 200 MiB is an ERROR and below 1 GiB a WARN. Both limits are exclusive:
// 524288000 bytes gives WARN, and exactly 209715200 is already WARN rather than ERROR.
Check disk_check()
{
    Check c{QStringLiteral("disk"), GROUP_DATA, QStringLiteral("فضای خالی دیسک")};
    try {
        const qint64 free = probes().free_bytes(config::data_dir());
        c.value = _mb(free);
        c.detail = _mb(free) + QStringLiteral(" خالی");
        if (free < 209715200) {
            c.status = ERROR;
            c.fix = QStringLiteral("کمتر از ۲۰۰ مگابایت جا مانده. پشتیبان‌های قدیمی یا فایل‌های اضافی را پاک کنید.");
        } else if (free < 1073741824) {
            c.status = WARN;
            c.fix = QStringLiteral("فضا رو به اتمام است. پشتیبان‌های قدیمی را پاک کنید.");
        }
    } catch (const std::exception& failure) {
        // Not being able to measure is no proof of a full disk, so the row stays informational.
        c.status = INFO;
        c.detail = message_of(failure);
    }
    return c;
}

Check font_check()
{
    Check c{QStringLiteral("font"), GROUP_PROGRAM, QStringLiteral("قلم فارسی")};
    try {
        // A missing folder lists as empty, so it gives 0 and the same warning as a folder without
        // fonts.
        const qsizetype n = QDir(config::FONTS_DIR()).entryList({QStringLiteral("*.ttf")}, QDir::Files).size();
        c.value = QString::number(n);
        if (n > 0) {
            c.detail = QString::number(n) + QStringLiteral(" فایل قلم موجود است.");
        } else {
            c.status = WARN;
            c.detail = QStringLiteral("فایل قلم پیدا نشد.");
            c.fix = QStringLiteral("نصب ناقص است. برنامه را دوباره نصب کنید تا گزارش‌ها درست چاپ شوند.");
        }
    } catch (const std::exception& failure) {
        c.status = INFO;
        c.detail = message_of(failure);
    }
    return c;
}

}  // namespace

// The context is not used. Rows carry their own group, so data_dir and disk are labelled
// GROUP_DATA although they are produced here.
QList<Check> _env_checks(Context&)
{
    QList<Check> out;
    const QString variant = _variant();
    Check version{QStringLiteral("version"), GROUP_PROGRAM, QStringLiteral("نسخه برنامه"), INFO};
    version.detail = QStringLiteral("نسخه ") + config::APP_VERSION + QStringLiteral(" — نوع نصب: ")
                     + (variant == QLatin1String("compat") ? QStringLiteral("سازگار (سیستم‌های قدیمی)")
                                                           : QStringLiteral("معمولی"));
    version.value = config::APP_VERSION + QStringLiteral(" / ") + variant;
    out << version;
    // Unguarded: a failing system query leaves the whole group incomplete.
    Check os{QStringLiteral("os"), GROUP_PROGRAM, QStringLiteral("سیستم‌عامل (لینوکس) و Qt"), INFO};
    if (!probes().os_name)
        throw std::runtime_error("the operating system's name cannot be read");
    // qVersion() names the Qt library loaded at run time, which may differ from the one the
    // program was compiled against.
    os.detail = probes().os_name() + QStringLiteral(" · Qt ") + QString::fromLatin1(qVersion());
    os.value = os.detail;
    out << os;
    out << cpu_check() << data_dir_check() << disk_check() << font_check();
    return out;
}

// ---- company data

QList<Check> _data_checks_light(Context&) { return {}; }

// A fast run ends with the empty list of _data_checks_light and does not touch the database here.
// Otherwise integrity comes first and the counts follow, the order add_integrity reproduces.
QList<Check> _data_checks(Context& ctx, bool fast)
{
    if (fast)
        return _data_checks_light(ctx);
    return QList<Check>{integrity_check(ctx)} + _data_counts(ctx);
}

// Only the path is taken from the context; the test does not use ctx.db's own connection.
Check integrity_check(Context& ctx, const app::core::db::CheckTick& tick) { return integrity_check_at(ctx.db.path(), tick); }

// Needs no Context, so the caller can run it apart from the other checks. It returns a row for
// every outcome except a stop, which leaves as an exception.
Check integrity_check_at(const QString& path, const app::core::db::CheckTick& tick)
{
    Check integrity{QStringLiteral("db_integrity"), GROUP_DATA, QStringLiteral("سلامت پایگاه داده")};
    try {
        // A connection of its own with a small page cache: the file may be
        // gigabytes, and the page must not take that much memory.
        const QString answer = app::core::db::bounded_integrity_check(path, tick);
        integrity.value = answer;
        // Only the answer "ok", in any letter case, counts as healthy; any other text is shown to
        // the user as the problem found.
        if (answer.toLower() == QLatin1String("ok")) {
            integrity.detail = QStringLiteral("پایگاه داده سالم است.");
        } else {
            integrity.status = ERROR;
            integrity.detail = QStringLiteral("ایراد: ") + answer;
            integrity.fix = QStringLiteral("از «پشتیبان‌گیری» آخرین نسخه سالم را بازیابی کنید و با پشتیبانی تماس بگیرید. "
                                           "تا آن موقع اطلاعات تازه وارد نکنید.");
        }
    } catch (const app::core::db::CheckStopped&) {
        // A stopped test says nothing about the database, so it must not become an error row. This
        // handler has to stay ahead of the general one, which would catch the stop if its type
        // derives from std::exception.
        throw;
    } catch (const std::exception& failure) {
        integrity.status = ERROR;
        integrity.detail = message_of(failure);
        integrity.fix = QStringLiteral("پایگاه داده باز نشد. از پشتیبان بازیابی کنید.");
    }
    return integrity;
}

// Each check handles its own std::exception, so one failing query still leaves the other rows in
// place. The schema row comes first because add_integrity uses its key as the insertion point.
QList<Check> _data_counts(Context& ctx)
{
    QList<Check> out;

    Check schema{QStringLiteral("schema"), GROUP_DATA, QStringLiteral("نسخه ساختار اطلاعات")};
    try {
        const QVariant stored =
            ctx.db.scalar(QStringLiteral("SELECT value FROM meta WHERE key = :k"), {{QStringLiteral("k"), QStringLiteral("schema_version")}});
        // A missing version becomes empty text, is shown as a dash and can never equal a number,
        // so it always ends in the warning below.
        const QString text = stored.isNull() ? QString() : stored.toString();
        schema.value = text.isEmpty() ? QStringLiteral("—") : text;
        schema.detail = QStringLiteral("نسخه ") + schema.value + QStringLiteral(" (برنامه: ")
                        + QString::number(config::SCHEMA_VERSION) + QStringLiteral(")");
        // Compared as text, not as a number: if the program's version were 12, a stored "12" would
        // match but "012" would not.
        if (text != QString::number(config::SCHEMA_VERSION)) {
            schema.status = WARN;
            schema.fix = QStringLiteral("ساختار اطلاعات با نسخه برنامه همخوان نیست. یک بار برنامه را ببندید و دوباره باز کنید تا "
                                        "به‌روزرسانی انجام شود.");
        }
    } catch (const std::exception& failure) {
        schema.status = WARN;
        schema.detail = message_of(failure);
    }
    out << schema;

    // Takes the row by value, lets work fill it in and appends it whether or not work throws. On
    // failure the status and detail are replaced, but a value set before the throw remains.
    const auto counted = [&](Check c, const std::function<void(Check&)>& work) {
        try {
            work(c);
        } catch (const std::exception& failure) {
            c.status = INFO;
            c.detail = message_of(failure);
        }
        out << c;
    };

    counted({QStringLiteral("orphan_bills"), GROUP_DATA, QStringLiteral("بارنامه بدون راننده")}, [&](Check& c) {
        // By driver first: one lookup per driver rather than one per bill, on ten years of bills too.
        const qint64 n = count_of(
            ctx, QStringLiteral("SELECT (SELECT COUNT(*) FROM bills WHERE driver_id IS NULL) + COALESCE((SELECT SUM(n) FROM "
                                "(SELECT driver_id, COUNT(*) AS n FROM bills WHERE driver_id IS NOT NULL GROUP BY driver_id) g "
                                "WHERE NOT EXISTS (SELECT 1 FROM drivers d WHERE d.id = g.driver_id)), 0)"));
        // The sum covers bills with no driver_id and bills whose driver_id has no drivers row.
        // With 3 of the first kind and 4 bills of one missing driver, n is 7. COALESCE is needed
        // because SUM over no rows is NULL, which would make the whole sum NULL.
        c.value = number(n);
        if (n > 0) {
            c.status = WARN;
            c.detail = number(n) + QStringLiteral(" بارنامه به هیچ راننده‌ای وصل نیست.");
            c.fix = QStringLiteral("در «بارنامه‌ها» این ردیف‌ها را پیدا و راننده‌شان را مشخص کنید.");
        } else {
            c.detail = QStringLiteral("همه بارنامه‌ها راننده دارند.");
        }
    });

    counted({QStringLiteral("dup_plates"), GROUP_DATA, QStringLiteral("پلاک تکراری")}, [&](Check& c) {
        // Each returned row is one plate, so three active drivers sharing a plate count as 1, not
        // 3. Retired plates are left out, with NULL and empty text both meaning not retired; empty
        // plates are skipped, or they would all match each other.
        const auto rows = ctx.db.fetchall(QStringLiteral(
            "SELECT plate_key FROM drivers WHERE plate_key IS NOT NULL AND plate_key <> '' "
            "AND (plate_retired_on IS NULL OR plate_retired_on = '') GROUP BY plate_key HAVING COUNT(*) > 1"));
        const qint64 n = rows.size();
        c.value = number(n);
        if (n > 0) {
            c.status = WARN;
            c.detail = number(n) + QStringLiteral(" پلاک روی بیش از یک راننده فعال ثبت است.");
            c.fix = QStringLiteral("در «رانندگان» دکمه «بررسی پلاک‌های مشابه» را بزنید. اگر ناوگان دست راننده دیگری افتاده، "
                                   "از «تحویل ناوگان» استفاده کنید.");
        } else {
            c.detail = QStringLiteral("هر پلاک فقط یک راننده فعال دارد.");
        }
    });

    counted({QStringLiteral("open_days"), GROUP_DATA, QStringLiteral("روزهای بسته‌نشده")}, [&](Check& c) {
        // The query uses a strict "before", so a day exactly seven days old is not counted yet. It
        // relies on bills.date being stored in the same form that add_days returns.
        const QString cutoff = jalali::add_days(jalali::today(), -7);
        // Counts distinct days, not bills. A day is open unless bill_days holds a 'final' row for
        // it, so a day with no row there counts too.
        const qint64 n = count_of(ctx,
                                  QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT date FROM bills WHERE date < :cut) b "
                                                 "WHERE NOT EXISTS (SELECT 1 FROM bill_days d WHERE d.date = b.date "
                                                 "AND d.status = 'final')"),
                                  {{QStringLiteral("cut"), cutoff}});
        c.value = number(n);
        // Up to ten old open days are accepted as normal: 10 leaves the status alone and 11 gives
        // the warning.
        if (n > 10) {
            c.status = WARN;
            c.detail = number(n) + QStringLiteral(" روزِ قدیمی‌تر از یک هفته هنوز «ثبت نهایی» نشده‌اند.");
            c.fix = QStringLiteral("در «بارنامه‌ها» روزها را یکی‌یکی باز کنید و «ثبت نهایی روز» را بزنید.");
        } else {
            c.detail = number(n) + QStringLiteral(" روز باز (طبیعی است).");
        }
    });

    // A driver is counted only if card number, sheba and bank account are all NULL or empty; any
    // one of them is enough to be left out. Inactive drivers are ignored.
    counted({QStringLiteral("bank_info"), GROUP_DATA, QStringLiteral("راننده بدون شماره حساب")}, [&](Check& c) {
        const qint64 n = count_of(ctx, QStringLiteral(
            "SELECT COUNT(*) FROM drivers WHERE is_active = 1 AND COALESCE(card_no, '') = '' "
            "AND COALESCE(sheba, '') = '' AND COALESCE(bank_account, '') = ''"));
        c.value = number(n);
        if (n > 0) {
            c.status = WARN;
            c.detail = number(n) + QStringLiteral(" راننده فعال نه شماره کارت دارند نه شبا.");
            c.fix = QStringLiteral("در «رانندگان» دکمه «درخواست شماره حساب» را بزنید تا پیامکی از آن‌ها بخواهد.");
        } else {
            c.detail = QStringLiteral("همه راننده‌های فعال شماره حساب دارند.");
        }
    });
    return out;
}

// ---- backups and connections

QList<Check> _backup_checks(Context& ctx)
{
    QList<Check> out;
    Check backup{QStringLiteral("backup"), GROUP_BACKUP, QStringLiteral("آخرین پشتیبان")};
    try {
        const QList<QFileInfo> files = app::core::backup::own_backups(ctx.db);
        // This plain count is the value shown when there are no backups; once one exists, the age
        // is added to it further down.
        backup.value = number(files.size());
        if (files.isEmpty()) {
            qint64 bills = 0;
            // EXISTS stops at the first bill, which is all that is needed here. The inner handler
            // treats a failing query as "no bills", so it gives INFO instead of falling to the
            // outer handler.
            try {
                bills = count_of(ctx, QStringLiteral("SELECT EXISTS (SELECT 1 FROM bills)"));
            } catch (const std::exception&) {
                bills = 0;
            }
            // Having no backup is serious only when there are bills to lose; a new company gets a
            // note instead.
            backup.status = bills > 0 ? ERROR : INFO;
            backup.detail = QStringLiteral("هیچ پشتیبانی گرفته نشده است.");
            if (bills > 0)
                backup.fix = QStringLiteral("همین حالا از «پشتیبان‌گیری» یک نسخه بگیرید. بدون پشتیبان، یک خرابی دیسک یعنی از "
                                            "دست رفتن کل حساب شرکت.");
            else
                backup.detail += QStringLiteral(" (شرکت تازه است و هنوز بارنامه‌ای ندارد.)");
        } else {
            // Takes the first file as the newest, so it depends on own_backups listing them newest
            // first. The age comes from the file's modification time.
            const qint64 seconds = files.first().lastModified().secsTo(app::core::clock::now());
            // Whole days not exceeding the time passed (a future file gives a negative age).
            const qint64 age = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
            backup.detail = number(files.size()) + QStringLiteral(" نسخه — تازه‌ترین ") + number(age) + QStringLiteral(" روز پیش");
            backup.value = number(files.size()) + QStringLiteral(" / ") + number(age) + QStringLiteral("d");
            // Ages are whole days, so 200000 seconds is 2 and raises nothing, 259200 is 3 and
            // gives WARN, 7 is still WARN and 8 is ERROR. One second into the future gives -1,
            // which passes both limits.
            if (age > 7) {
                backup.status = ERROR;
                backup.fix = QStringLiteral("بیش از یک هفته است پشتیبان گرفته نشده. همین حالا یکی بگیرید.");
            } else if (age > 2) {
                backup.status = WARN;
                backup.fix = QStringLiteral("چند روز است پشتیبان گرفته نشده.");
            }
        }
    } catch (const std::exception& failure) {
        backup.status = WARN;
        backup.detail = message_of(failure);
    }
    out << backup;

    Check automatic{QStringLiteral("backup_auto"), GROUP_BACKUP, QStringLiteral("پشتیبان خودکار هنگام خروج")};
    try {
        const bool on = ctx.db.get_bool(QStringLiteral("auto_backup_on_exit"), true);
        automatic.value = on ? QStringLiteral("on") : QStringLiteral("off");
        automatic.detail = on ? QStringLiteral("روشن است.") : QStringLiteral("خاموش است.");
        if (!on) {
            automatic.status = WARN;
            automatic.fix = QStringLiteral("در «پشتیبان‌گیری» روشنش کنید تا هر بار بستن برنامه خودکار پشتیبان بگیرد.");
        }
    } catch (const std::exception& failure) {
        automatic.status = INFO;
        automatic.detail = message_of(failure);
    }
    out << automatic;
    return out;
}

// Rows come out as host, vendor_ping, an optional vendor_notice and sms. Each part has its own
// handler, so trouble in one connection does not hide the others.
QList<Check> _service_checks(Context& ctx)
{
    QList<Check> out;
    Check host{QStringLiteral("host"), GROUP_CONNECTIONS, QStringLiteral("اتصال به هاست (اشتراک‌گذاری)")};
    // Reads stored settings only and opens no connection, so a good row means the host is
    // configured, not that it can be reached. That is why the healthy branch still carries a fix
    // text suggesting the connection test.
    try {
        const bool on = ctx.db.get_bool(QStringLiteral("host_enabled"), false);
        const QVariant stored = ctx.db.get_setting(QStringLiteral("host_server"), QString());
        const QString server = stored.isNull() ? QString() : stored.toString().trimmed();
        host.value = on ? QStringLiteral("on") : QStringLiteral("off");
        if (!on) {
            host.status = INFO;
            host.detail = QStringLiteral("اشتراک‌گذاری روی هاست روشن نیست.");
        } else if (server.isEmpty()) {
            host.status = WARN;
            host.detail = QStringLiteral("روشن است ولی آدرس سرور وارد نشده.");
            host.fix = QStringLiteral("در «اشتراک‌گذاری ← اتصال و تنظیمات» اطلاعات هاست را کامل کنید.");
        } else {
            host.detail = QStringLiteral("روشن — ") + server;
            host.fix = QStringLiteral("برای اطمینان، در همان صفحه «آزمایش اتصال» را بزنید.");
        }
    } catch (const std::exception& failure) {
        host.status = INFO;
        host.detail = message_of(failure);
    }
    out << host;

    QVariantMap packet;
    // Set only once packet_status has returned, so the notice step below can reuse the packet and
    // asks again only if the first call threw.
    bool have_packet = false;
    Check ping{QStringLiteral("vendor_ping"), GROUP_CONNECTIONS, QStringLiteral("ارسال وضعیت به سازنده")};
    try {
        packet = probes().packet_status(ctx);
        have_packet = true;
        const bool on = packet.value(QStringLiteral("on")).toBool();
        const QString error = packet.value(QStringLiteral("error")).toString();
        const QString last = packet.value(QStringLiteral("last")).toString();
        const QString at = packet.value(QStringLiteral("at")).toString();
        ping.value = on ? QStringLiteral("on") : QStringLiteral("off");
        // The order decides what is shown: being off hides everything else, and a recorded error
        // hides the last successful sending.
        if (!on) {
            ping.status = INFO;
            ping.detail = QStringLiteral("خاموش است — هیچ چیزی به سازنده فرستاده نمی‌شود.");
            ping.fix = QStringLiteral("اگر روشنش کنید، روزی یک بسته کوچک شامل ")
                       + QStringLiteral("نسخه، تاریخ پشتیبان و *تعداد* رکوردها فرستاده می‌شود (بدون هیچ مبلغ و نامی). دکمه «ارسال "
                                        "وضعیت به سازنده» در بالای همین صفحه، متن دقیق را نشان می‌دهد.");
        } else if (!error.isEmpty()) {
            ping.status = WARN;
            ping.detail = QStringLiteral("آخرین تلاش نشد: ") + error;
            ping.fix = QStringLiteral("اگر اینترنت این رایانه وصل است، فردا خودش دوباره امتحان می‌کند. برنامه بدون این هم کامل "
                                      "کار می‌کند.");
        } else if (!last.isEmpty()) {
            // The "at" text is preferred for display, with "last" as the fallback; only "last"
            // decides whether anything has been sent.
            ping.detail = QStringLiteral("روشن — آخرین ارسال: ") + (at.isEmpty() ? last : at);
            ping.fix = QStringLiteral("برای دیدن *دقیقا* چه چیزی فرستاده می‌شود، دکمه «ارسال وضعیت به سازنده» در بالای همین صفحه.");
        } else {
            ping.status = INFO;
            ping.detail = QStringLiteral("روشن است ولی هنوز چیزی فرستاده نشده.");
        }
    } catch (const std::exception& failure) {
        ping.status = INFO;
        ping.detail = message_of(failure);
    }
    out << ping;

    // The notice does not depend on the "on" flag, so it appears even when sending is off. A
    // failure here adds no row; if the first call failed, the vendor_ping row already carries its
    // message.
    try {
        if (!have_packet)
            packet = probes().packet_status(ctx);
        const QString notice = packet.value(QStringLiteral("notice")).toString();
        if (!notice.isEmpty())
            out << Check{QStringLiteral("vendor_notice"), GROUP_CONNECTIONS, QStringLiteral("پیام سازنده"), INFO, notice,
                         QStringLiteral("برای پیگیری با ") + config::SUPPORT_NAME + QStringLiteral(" تماس بگیرید: ")
                             + config::SUPPORT_PHONE};
    } catch (const std::exception&) {
    }

    Check sms{QStringLiteral("sms"), GROUP_CONNECTIONS, QStringLiteral("سامانه پیامک")};
    try {
        const QVariantMap state = app::services::sms::status(ctx);
        const bool ready = state.value(QStringLiteral("ready")).toBool();
        // Readiness appears only in this value; the status below is decided by "enabled" and
        // "missing" alone.
        sms.value = state.value(QStringLiteral("provider")).toString() + QStringLiteral("/")
                    + (ready ? QStringLiteral("ready") : QStringLiteral("not-ready"));
        const QStringList missing = state.value(QStringLiteral("missing")).toStringList();
        // Tested before the missing settings, so incomplete settings raise no warning while
        // messaging is switched off.
        if (!state.value(QStringLiteral("enabled")).toBool()) {
            sms.status = INFO;
            sms.detail = QStringLiteral("پیامک روشن نیست.");
        } else if (!missing.isEmpty()) {
            sms.status = WARN;
            sms.detail = QStringLiteral("روشن است ولی تنظیماتش کامل نیست: ") + missing.join(QStringLiteral("، "));
            sms.fix = QStringLiteral("در «پیامک ← تنظیمات پنل» موارد بالا را کامل کنید.");
        } else {
            sms.detail = QStringLiteral("آماده — ") + state.value(QStringLiteral("provider_title")).toString();
        }
    } catch (const std::exception& failure) {
        sms.status = INFO;
        sms.detail = message_of(failure);
    }
    out << sms;
    return out;
}

}  // namespace app::services::health
