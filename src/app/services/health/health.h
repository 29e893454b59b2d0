#pragma once
// The program's self-checks: a fixed list of checks of the installation, the
// company data, the backups and the outside connections, each with a plain
// Persian finding and what to do about it; and the support report that carries
// a run's findings to support without any password, address or contact.
//
// A check only reads and never repairs (apart from harmless steps such as the
// probe file of the data folder). No check brings the run down: each guards its
// own work, and a group that fails as a whole becomes one "بررسی ناتمام" check.

#include "app/core/db/check.h"
#include "app/services/base/base.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace app::services::health {

using app::services::base::Context;

inline const QString ERROR = QStringLiteral("error");
inline const QString WARN = QStringLiteral("warn");
inline const QString INFO = QStringLiteral("info");
inline const QString OK = QStringLiteral("ok");

// Severity rank of a status, smaller is more severe; 9 for any other value.
int rank(const QString& status);

// Key fragments of settings that are never written into a support report.
inline const QStringList _SECRET = {QStringLiteral("password"), QStringLiteral("api_key"), QStringLiteral("token"),
                                    QStringLiteral("secret"), QStringLiteral("pass")};

// Section names of the checks.
inline const QString GROUP_PROGRAM = QStringLiteral("برنامه");
inline const QString GROUP_DATA = QStringLiteral("اطلاعات");
inline const QString GROUP_BACKUP = QStringLiteral("پشتیبان");
inline const QString GROUP_CONNECTIONS = QStringLiteral("اتصالات");

// The result of one check.
struct Check {
    Check() = default;
    Check(QString key_, QString group_, QString title_, QString status_ = OK, QString detail_ = {}, QString fix_ = {},
          QString value_ = {})
        : key(std::move(key_)), group(std::move(group_)), title(std::move(title_)), status(std::move(status_)),
          detail(std::move(detail_)), fix(std::move(fix_)), value(std::move(value_))
    {
    }

    QString key;
    QString group;
    QString title;
    QString status = OK;
    QString detail;
    QString fix;
    QString value;

    bool is_problem() const { return status == ERROR || status == WARN; }
    QVariantMap to_map() const;
    bool operator==(const Check&) const = default;
};

// One run: its checks in run order and its Jalali time stamp.
struct Report {
    QList<Check> checks;
    QString ran_at;

    QList<Check> errors() const;
    QList<Check> warnings() const;
    QString worst() const;
    QString summary() const;
};

// Runs the four groups in order (environment, data, backups, connections);
// `fast` leaves the data checks out (start-up warning, status packet).
Report run(Context& ctx, bool fast = false);
// Every check of a full run but the integrity check of the company file, which
// reads the whole file: quick on a file of any size (the health page shows
// these first and runs `integrity_check` after them).
Report run_quick(Context& ctx);
// The full integrity check of the company file on a connection of its own in
// bounded memory, told its progress through `tick` (answering true stops it:
// app::core::db::CheckStopped).
Check integrity_check(Context& ctx, const app::core::db::CheckTick& tick = {});
// The same for the company file at `path`: needs nothing else of the company.
Check integrity_check_at(const QString& path, const app::core::db::CheckTick& tick = {});
// Puts `integrity` where a full run has it: first of the data checks.
void add_integrity(Report& report, const Check& integrity);
// The error checks of a fast run; empty when anything in it fails.
QList<Check> startup_problems(Context& ctx);

// The groups, called by `run` only (and by tests).
QList<Check> _env_checks(Context& ctx);
QList<Check> _data_checks(Context& ctx, bool fast = false);
QList<Check> _data_checks_light(Context& ctx);
// The data checks but the integrity check.
QList<Check> _data_counts(Context& ctx);
QList<Check> _backup_checks(Context& ctx);
QList<Check> _service_checks(Context& ctx);

// "full" for the build for every x86-64 processor, "compat" for a compat build.
QString _variant();
// Bytes as whole megabytes (half to even) followed by " مگابایت".
QString _mb(qint64 bytes);
// The operating system's name and release; empty when they cannot be read.
QString _os_name();

// What the environment checks ask of the computer; tests replace entries.
struct Probes {
    // The processor has AVX: true, false, or nullopt when it cannot be asked.
    std::function<std::optional<bool>()> has_avx;
    std::function<QString()> variant;
    // Whether this build itself uses AVX instructions (then a processor
    // without them ends it with «Illegal instruction»).
    std::function<bool()> build_needs_avx;
    // Raises to stand for a failing operating-system query.
    std::function<QString()> os_name;
    // Free bytes of the volume holding `folder`; raises when unknown.
    std::function<qint64(const QString& folder)> free_bytes;
    // The file-system type of the volume holding `folder` ("ext4", "tmpfs" ...).
    std::function<QString(const QString& folder)> fs_type;
    // The maker's notice and the packet state, for the connection checks.
    std::function<QVariantMap(Context&)> packet_status;
};
Probes& probes();
// Replaces the probes for its lifetime (tests).
class ProbesOverride {
public:
    explicit ProbesOverride(const Probes& replacement) : saved_(probes()) { probes() = replacement; }
    ~ProbesOverride() { probes() = saved_; }
    ProbesOverride(const ProbesOverride&) = delete;
    ProbesOverride& operator=(const ProbesOverride&) = delete;

private:
    Probes saved_;
};

// ---- support report

// The settings a support report may show: switches, counts and choices, never
// an address, header, body, contact or blocked list, amount or credential.
const QStringList& REPORT_SETTINGS();

// The support report text, lines joined by LF: the run's findings with their
// fixes, the user's note, the sizes of six tables and the allow-listed
// settings, values cut to 80 characters, sealed ("enc:v1:") values left out
// and credential-like parts of values masked. Makes a full run when `rep` is
// not given. Reads only: needs no permission.
QString support_text(Context& ctx, const Report* rep = nullptr, const QString& note = {});

// Writes the support report to `path` (UTF-8, LF line ends): needs
// "settings.edit", and leaves an audit entry. Raises ServiceError
// "ذخیره نشد:\n<reason>" when the file cannot be written.
void save_support_report(Context& ctx, const QString& path, const QString& text);

}  // namespace app::services::health
