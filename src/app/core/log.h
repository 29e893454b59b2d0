#pragma once
// The program log: named loggers writing to one rotating UTF-8 file.
//
// Until `setup_file` is called every record is dropped, and nothing ever goes to
// the console. Records below INFO are dropped. Safe to use from any thread: each
// record is written whole.

#include <QString>

#include <chrono>

namespace app::core::log {

enum class Level { Debug = 10, Info = 20, Warning = 30, Error = 40, Critical = 50 };

class Logger {
public:
    explicit Logger(QString name) : name_(std::move(name)) {}
    const QString& name() const { return name_; }

    void debug(const QString& message) const { write(Level::Debug, message); }
    void info(const QString& message) const { write(Level::Info, message); }
    void warning(const QString& message) const { write(Level::Warning, message); }
    void error(const QString& message) const { write(Level::Error, message); }
    void critical(const QString& message) const { write(Level::Critical, message); }
    // A record that carries a failure: its trace follows on the next lines.
    void exception(const QString& message, const QString& trace) const;
    void write(Level level, const QString& message, const QString& trace = {}) const;
    // As `write`, but gives up when the log stays held longer than `wait` (a
    // record stuck in a write to a stalled disk). Answers whether it was written.
    bool write_within(Level level, const QString& message, std::chrono::milliseconds wait) const;

private:
    QString name_;
};

inline Logger get(const QString& name) { return Logger(name); }

// Opens `path` for appending and makes it the only destination. Throws
// std::runtime_error when the file cannot be opened. Before a record would bring
// the file to `max_bytes` or more, it rotates to path.1 ... path.<backups>.
void setup_file(const QString& path, qint64 max_bytes = 2000000, int backups = 5);
// Closes the file; later records are dropped until the next set-up.
void shutdown();
bool is_set_up();
// The file records go to; empty when none is set up.
QString current_path();
// Where the log goes when its folder cannot be written: "app.log" in the
// private per-user temporary folder; empty when there is none.
QString fallback_path();
// `setup_file(path)`, and when that file cannot be opened, `fallback_path()`.
// A record that cannot be written (a full or read-only disk) also moves the log
// to the fallback, once. Answers the file in use; throws when neither opens.
QString setup_with_fallback(const QString& path);

// Formats one line without its line end (exposed for tests).
QString format_line(Level level, const QString& logger, const QString& message);

}  // namespace app::core::log
