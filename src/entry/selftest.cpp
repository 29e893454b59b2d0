/*
 * Builds a plain-text report on the machine and the installed program, and delivers it for the
 * self-test. environment_report gathers its lines in order: system facts, shared libraries tried
 * from two static tables, folders, company files, SQLite. For the second table, library_failure
 * turns an entry into an error text, or an empty one when it is fine. run_selftest saves the
 * report first, then prints it, then tells the user where it went. The crash log takes its
 * environment part from the same function, so a change to the report shows there too.
 */
#include "app/config.h"
#include "app/core/db/files.h"
#include "app/core/db/probe.h"
#include "app/core/platform.h"
#include "entry/entry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QtGlobal>

#include <cstdio>

namespace entry {

namespace platform = app::core::platform;

namespace {

// Pads the name to 12 columns before the colon, so "cwd" gets nine spaces and the values line up.
// A longer name is not cut; it only pushes its own value to the right.
QString label(const char* name)
{
    return QString::fromLatin1(name).leftJustified(12) + QStringLiteral(": ");
}

QString yes_no(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

struct Library {
    // Printed in the report, and also compared by library_failure to find the entry that needs the
    // SQLite version check.
    const char* name;
    std::vector<const char*> sonames;  // empty: built into the program
    // Used only in the install hint for runtime_libraries(); the components() loop never prints
    // it, so it may stay blank there.
    const char* package;
};

// Each entry needs at least one soname, since environment_report takes front() of the list without
// looking whether it is empty.
const std::vector<Library>& runtime_libraries()
{
    static const std::vector<Library> list {
        {"libstdc++.so.6", {"libstdc++.so.6"}, "libstdc++6"},
        {"libgcc_s.so.1", {"libgcc_s.so.1"}, "libgcc-s1"},
        {"libc.so.6", {"libc.so.6"}, "libc6"},
    };
    return list;
}

const std::vector<Library>& components()
{
    static const std::vector<Library> list {
        {"Qt6Core", {"libQt6Core.so.6"}, "libqt6core6"},
        {"Qt6Widgets", {"libQt6Widgets.so.6"}, "libqt6widgets6"},
        {"app.core.db (table definitions)", {}, ""},
        {"app.core.db (sqlite dialect)", {}, ""},
        {"app.core.jalali", {}, ""},
        {"xlsx (libxlsxwriter, libzip, expat)", {"libxlsxwriter.so.4", "libzip.so.4", "libexpat.so.1"}, ""},
        {"xls (freexl)", {"libfreexl.so.1"}, ""},
        {"OpenSSL libcrypto", {"libcrypto.so.3"}, ""},
        {"sqlite3", {"libsqlite3.so.0"}, ""},
    };
    return list;
}

// Empty text means the entry is fine. The sonames are tried in order and the first that fails ends
// the check, so for the xlsx entry a missing libzip.so.4 is reported and libexpat.so.1 is not
// tried.
QString library_failure(const Library& lib)
{
    for (const char* soname : lib.sonames) {
        if (auto error = platform::try_load_library(soname))
            return QStringLiteral("OSError: ") + QString::fromStdString(*error);
    }
    // This entry has no sonames, so the loop above does nothing and this version check alone
    // decides. The match is by the exact name in components(): renaming it there alone would
    // silently drop the check.
    if (QString::fromLatin1(lib.name) == QLatin1String("app.core.db (sqlite dialect)")
        && !app::core::db_probe::sqlite_runtime_matches_build())
        return QStringLiteral("RuntimeError: SQLite ") + app::core::db_probe::sqlite_runtime_version()
            + QStringLiteral(" is older than the one the program was built with (")
            + app::core::db_probe::sqlite_build_version() + QLatin1Char(')');
    return {};
}

}  // namespace

// Not a pure read: it loads libraries, creates and removes a small file in the data folder and
// lists the company files.
QString environment_report()
{
    QStringList lines;
    const auto info = platform::system_info();
    lines << QStringLiteral("Velcurin self-test — ")
            + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The compiler macro must be a string literal, as it is joined to the text beside it at
    // compile time. qVersion() gives the Qt loaded at run time.
    lines << label("runtime") + QStringLiteral(VELCURIN_COMPILER ", Qt ") + QLatin1String(qVersion());
    lines << label("executable") + QString::fromStdString(platform::executable_path());
    // How this copy was installed: "tree" (a build tree), "user" (make install) or "package".
    lines << label("install") + app::config::install_kind();
    lines << label("platform") + QString::fromStdString(info.platform);
    lines << label("os") + QSysInfo::prettyProductName() + QStringLiteral(" | kernel ") + QSysInfo::kernelVersion();
    lines << label("machine") + QString::fromStdString(info.machine);
    lines << label("cwd") + QDir::currentPath();
    lines << label("steps") + (_steps().isEmpty() ? QStringLiteral("-") : _steps().join(QStringLiteral(" > ")));
    lines << QString();

    for (const Library& lib : runtime_libraries()) {
        // A value returned here is an error text, so the true branch is the failure.
        if (platform::try_load_library(lib.sonames.front()))
            lines << QStringLiteral("[FAIL] ") + QLatin1String(lib.name) + QStringLiteral(" پیدا نشد → ")
                    + QLatin1String(lib.package) + QStringLiteral(" را نصب کنید");
        else
            lines << QStringLiteral("[ok]   ") + QLatin1String(lib.name);
    }

    for (const Library& lib : components()) {
        const QString failure = library_failure(lib);
        if (failure.isEmpty())
            lines << QStringLiteral("[ok]   import ") + QLatin1String(lib.name);
        else
            lines << QStringLiteral("[FAIL] import ") + QLatin1String(lib.name) + QStringLiteral("  → ") + failure;
    }

    // A failure anywhere below becomes one [FAIL] entry at the end, and the lines already gathered
    // are kept.
    try {
        namespace config = app::config;
        // Collected apart and added in one go, so a throw from one of these calls leaves out the
        // whole block, not half of it.
        QStringList block;
        block << QString();
        block << label("app version") + config::APP_VERSION;
        block << label("base dir") + config::base_dir();
        block << label("resources") + config::RESOURCES() + QStringLiteral(" (exists=")
                + yes_no(QFileInfo(config::RESOURCES()).isDir()) + QLatin1Char(')');
        block << label("fonts") + config::FONTS_DIR() + QStringLiteral(" (exists=")
                + yes_no(QFileInfo(config::FONTS_DIR()).isDir()) + QLatin1Char(')');
        const QString data = config::data_dir();
        block << label("data dir") + data;
        block << label("custom loc") + yes_no(config::data_dir_is_custom());
        lines << block;
        const QString icon = config::RESOURCES() + QStringLiteral("/icons/app.ico");
        lines << label("app icon") + icon + QStringLiteral(" (exists=") + yes_no(QFileInfo::exists(icon)) + QLatin1Char(')');

        QFile probe(data + QStringLiteral("/.write_test"));
        // Each step runs only if the one before it succeeded. close() returns nothing, so the
        // comma gives it a true value and lets it stand between write and remove.
        if (probe.open(QIODevice::WriteOnly) && probe.write("ok") == 2 && (probe.close(), true) && probe.remove())
            lines << QStringLiteral("[ok]   data dir is writable");
        else
            lines << QStringLiteral("[FAIL] data dir not writable → ") + probe.errorString();

        // A damaged or newer-program file is a problem to report, not a missing company.
        const QList<QVariantMap> files = app::core::db::list_company_files();
        // Counts only files whose state is "ok". With three files, one in another state, the
        // report says 2 and adds one [FAIL] line for the third.
        qsizetype usable = 0;
        QStringList problems;
        for (const QVariantMap& file : files) {
            const QString state = file.value(QStringLiteral("state")).toString();
            if (state == QLatin1String("ok"))
                ++usable;
            else
                problems << QStringLiteral("[FAIL] company file ") + state + QStringLiteral(": ")
                                + file.value(QStringLiteral("path")).toString() + QStringLiteral(" → ")
                                + file.value(QStringLiteral("problem")).toString();
        }
        lines << QStringLiteral("[ok]   companies found: ") + QString::number(usable);
        lines << problems;
        // The line after it is reached only when the probe returns without throwing.
        app::core::db_probe::sqlite_probe();
        lines << QStringLiteral("[ok]   sqlite engine works");
    } catch (...) {
        lines << QStringLiteral("[FAIL] ") + failure_text(std::current_exception(), platform::call_chain()) + QLatin1Char('\n');
    }
    return lines.join(QLatin1Char('\n'));
}

// Returns 0 even when the report holds [FAIL] lines: the findings are in the text, not in the exit
// code.
int run_selftest()
{
    const QString report = environment_report();
    const QString path = _write_report(QStringLiteral("selftest.txt"), report);
    // Whoever started the self-test may never read its output: a full pipe
    // holds the report half a second at most, and the box still comes.
    std::fflush(stdout);
    // This writes straight to the descriptor, past stdio's buffer, so the flush before it keeps
    // earlier output ahead of the report. True only when the whole report got through.
    const bool printed = _write_stdout(report + QLatin1Char('\n'));
    // A saved file's path is shown whether or not printing worked; the texts below replace it only
    // when no folder took the file.
    QString where = path;
    QString english_where = path;
    if (path.isEmpty() && printed) {
        where = QStringLiteral("(هیچ پوشه‌ای فایل را نپذیرفت؛ گزارش در خروجی برنامه چاپ شد)");
        english_where = QStringLiteral("(no folder took the file; the report went to standard output)");
    } else if (path.isEmpty()) {
        where = QStringLiteral("(هیچ پوشه‌ای فایل را نپذیرفت و خروجی برنامه هم گزارش را نگرفت)");
        english_where = QStringLiteral("(no folder took the file, nor did standard output take the report)");
    }
    QString text = QStringLiteral("گزارش بررسی ساخته شد:\n") + where
        + QStringLiteral("\n\nاین فایل را برای پشتیبانی بفرستید.");
    const QString english = QStringLiteral("Velcurin self-test report written:\n") + english_where
        + QStringLiteral("\n\nSend this file to support.");
    // The text also goes to standard error, and a non-empty VELCURIN_NO_DIALOG leaves out the box.
    // The English words serve the plain tools used when Qt cannot show it.
    _message_box(QStringLiteral("ولکورین — گزارش بررسی سیستم"), text, english);
    return 0;
}

}  // namespace entry
