/*
 * Isolates tests by redirecting environment variables into a temporary folder, and offers small
 * file and path helpers. EnvGuard records a variable before changing it, and its destructor puts
 * the recorded state back.
 */
#include "support/temp_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

namespace testing_support {

EnvGuard::~EnvGuard()
{
    for (const auto& [name, value] : saved_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

void EnvGuard::remember(const std::string& name)
{
    // Only the first state counts: after A is set to B and then to C, A is restored.
    if (saved_.count(name))
        return;
    const char* current = std::getenv(name.c_str());
    // nullopt marks a variable that did not exist, so it is unset again instead of being left
    // empty.
    saved_[name] = current ? std::optional<std::string>(current) : std::nullopt;
}

void EnvGuard::set(const std::string& name, const QString& value)
{
    remember(name);
    ::setenv(name.c_str(), value.toUtf8().constData(), 1);
}

void EnvGuard::unset(const std::string& name)
{
    remember(name);
    ::unsetenv(name.c_str());
}

TempEnv::TempEnv()
{
    QDir().mkpath(home());
    env_.set("HOME", home());
    env_.set("XDG_DATA_HOME", home() + QStringLiteral("/.local/share"));
    env_.set("VELCURIN_DATA", data());
    env_.set("TMPDIR", root() + QStringLiteral("/tmp"));
    // dir_ was created before this body ran, so it lies in the previous temporary folder, not in
    // this one.
    QDir().mkpath(root() + QStringLiteral("/tmp"));
}

bool write_text(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QByteArray read_bytes(const QString& path)
{
    // A file that cannot be opened gives the same empty result as an empty file.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}


QString program_path()
{
    return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absoluteFilePath(QStringLiteral("velcurin"));
}

QString test_data_dir()
{
    const QString dir = qEnvironmentVariable("VELCURIN_TEST_DATA");
    return dir.isEmpty() ? QStringLiteral(VELCURIN_SOURCE_TESTS "/data") : dir;
}

}  // namespace testing_support
