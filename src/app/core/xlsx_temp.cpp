#include "app/core/xlsx_temp.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <unistd.h>
#include <mutex>
#include <set>

namespace app::core::xlsx_temp {

namespace {

// The folders of the writes still running, removed at exit should a write
// outlive the program's own end.
struct Live {
    std::mutex lock;
    std::set<QByteArray> folders;
    ~Live()
    {
        const std::lock_guard<std::mutex> hold(lock);
        for (const QByteArray& folder : folders)
            QDir(QFile::decodeName(folder)).removeRecursively();
        folders.clear();
    }
};

Live& live()
{
    static Live registry;
    return registry;
}

const QString PREFIX = QStringLiteral("velcurin-xlsx-");

// The folders left by writes of processes that no longer run (killed in the
// middle of a write) go with the next write; those of live processes stay.
void sweep(const QDir& temp)
{
    for (const QString& name : temp.entryList({PREFIX + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        bool ok = false;
        const qint64 pid = name.mid(PREFIX.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
        if (!ok || pid <= 0 || pid == ::getpid())
            continue;
        if (::kill(pid_t(pid), 0) == 0 || errno == EPERM)
            continue;
        QDir(temp.filePath(name)).removeRecursively();
    }
}

}  // namespace

Folder::Folder()
{
    const QDir temp(QDir::tempPath());
    sweep(temp);
    QByteArray pattern = QFile::encodeName(temp.filePath(PREFIX + QString::number(::getpid()))) + "-XXXXXX";
    Live& registry = live();
    if (::mkdtemp(pattern.data()) == nullptr)
        return;
    path_ = pattern;
    const std::lock_guard<std::mutex> hold(registry.lock);
    registry.folders.insert(path_);
}

Folder::~Folder()
{
    if (path_.isEmpty())
        return;
    QDir(QFile::decodeName(path_)).removeRecursively();
    Live& registry = live();
    const std::lock_guard<std::mutex> hold(registry.lock);
    registry.folders.erase(path_);
}

}  // namespace app::core::xlsx_temp
