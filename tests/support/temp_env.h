#pragma once
// Test isolation: a fresh temporary home and data folder for each test, with the
// environment variables that point at them restored afterwards.

#include <QString>
#include <QTemporaryDir>

#include <map>
#include <optional>
#include <string>

namespace testing_support {

// Sets or unsets environment variables for the lifetime of the object.
class EnvGuard {
public:
    EnvGuard() = default;
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;
    ~EnvGuard();
    void set(const std::string& name, const QString& value);
    void unset(const std::string& name);

private:
    void remember(const std::string& name);
    std::map<std::string, std::optional<std::string>> saved_;
};

// A temporary root holding `home/` (HOME and XDG_DATA_HOME point into it) and
// `data/` (VELCURIN_DATA points at it).
class TempEnv {
public:
    TempEnv();
    QString root() const { return dir_.path(); }
    QString home() const { return dir_.path() + QStringLiteral("/home"); }
    QString data() const { return dir_.path() + QStringLiteral("/data"); }
    EnvGuard& env() { return env_; }

private:
    QTemporaryDir dir_;
    EnvGuard env_;
};

// Writes a whole file, creating its folder; returns false on failure.
bool write_text(const QString& path, const QByteArray& content);
QByteArray read_bytes(const QString& path);

// The built program: the test programs live in <build>/tests, the program in <build>.
QString program_path();
// Small committed fixtures (tests/data); CTest passes the folder in VELCURIN_TEST_DATA.
QString test_data_dir();

}  // namespace testing_support
