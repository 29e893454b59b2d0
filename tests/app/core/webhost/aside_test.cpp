// The move-aside sequence of a server that will not rename onto an existing
// name, cut at each of its commands: the program killed there, the user's stop
// there, the host dropping the connection there; and the temporary names of
// others, which are never touched.
#include "app/core/webhost/webhost.h"
#include "support/ftp_host.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {
namespace aside {

namespace wh = app::core::webhost;
using testing_support::FtpHost;
using testing_support::read_bytes;

struct SiteFile {
    QString rel;
    QByteArray old_bytes;
    QByteArray new_bytes;
};

// A package and the page, published once; the local folder then holds their
// next version.
const QList<SiteFile> FILES{{QStringLiteral("d/p1.json"), "package 1", "package 2"},
                            {QStringLiteral("index.html"), "page 1", "page 2"}};

void write_local(const QString& root, const QString& rel, const QByteArray& bytes)
{
    ASSERT_TRUE(testing_support::write_text(root + QLatin1Char('/') + rel, bytes));
}

QJsonObject refusing_host(const QJsonObject& more = {})
{
    QJsonObject faults = more;
    faults.insert(QStringLiteral("refuse_rename_existing"), true);
    return faults;
}

class WebHostAside : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.running());
        cfg = host.settings(QStringLiteral("/"), QStringLiteral("acme"));
        for (const SiteFile& f : FILES)
            write_local(local.path(), f.rel, f.old_bytes);
        ASSERT_EQ(wh::upload_tree(cfg, local.path()).value("sent").toInt(), 2);
        for (const SiteFile& f : FILES)
            write_local(local.path(), f.rel, f.new_bytes);
        first_state = read_bytes(wh::_state_path(local.path()));
    }

    // The host and the state as they were after the first publish.
    void reset()
    {
        host.set_faults({});
        for (const QString& rel : side_files())
            QFile::remove(host.root() + QLatin1Char('/') + rel);
        for (const SiteFile& f : FILES)
            host.put(QStringLiteral("acme/") + f.rel, f.old_bytes);
        ASSERT_TRUE(testing_support::write_text(wh::_state_path(local.path()), first_state));
    }

    // Every ".vc-" name on the host, relative to its root.
    QStringList side_files() const
    {
        QStringList out;
        QDirIterator it(host.root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            if (it.fileName().startsWith(QLatin1String(".vc-")))
                out << QDir(host.root()).relativeFilePath(it.filePath());
        }
        return out;
    }

    // The first file whose live name is empty or holds bytes of neither
    // version; empty when every live file is whole.
    QString broken() const
    {
        for (const SiteFile& f : FILES) {
            const QString live = QStringLiteral("acme/") + f.rel;
            if (!host.exists(live) || (host.read(live) != f.old_bytes && host.read(live) != f.new_bytes))
                return f.rel;
        }
        return {};
    }

    // A live file missing from the host can still be put back: its old bytes
    // wait under a temporary name the upload state lists.
    bool recoverable() const
    {
        const wh::UploadState state = wh::_load_state(local.path(), wh::_target_of(cfg));
        for (const SiteFile& f : FILES) {
            const QString live = QStringLiteral("acme/") + f.rel;
            if (host.exists(live) && (host.read(live) == f.old_bytes || host.read(live) == f.new_bytes))
                continue;
            bool kept = false;
            for (const auto& [rel, digest] : state)
                if (rel.contains(QLatin1String(".vc-old-")) && rel.endsWith(QFileInfo(f.rel).fileName())
                    && host.read(QStringLiteral("acme/") + rel) == f.old_bytes)
                    kept = true;
            if (!kept)
                return false;
        }
        return true;
    }

    // The next publish on a sound host leaves the new site whole, and nothing
    // of the cut one behind.
    void expect_healed(const std::string& step)
    {
        host.set_faults(refusing_host());
        const QVariantMap result = wh::upload_tree(cfg, local.path());
        EXPECT_TRUE(result.value("failed").toStringList().isEmpty())
            << step << ": " << result.value("failed").toStringList().join(u'\n').toStdString();
        for (const SiteFile& f : FILES) {
            EXPECT_EQ(host.read(QStringLiteral("acme/") + f.rel), f.new_bytes) << step << " " << f.rel.toStdString();
            EXPECT_EQ(wh::_fetch(cfg.url_of(f.rel.split(u'/')), 10).body, f.new_bytes) << step;
        }
        EXPECT_EQ(side_files(), QStringList()) << step;
        for (const auto& [rel, digest] : wh::_load_state(local.path(), wh::_target_of(cfg)))
            EXPECT_FALSE(rel.contains(QLatin1String(".vc-"))) << step << " " << rel.toStdString();
    }

    // The command positions, counted from the faults being set, from the
    // first temporary copy sent to the last command before QUIT.
    QPair<int, int> sequence()
    {
        reset();
        host.set_faults(refusing_host());
        host.clear_commands();
        EXPECT_EQ(wh::upload_tree(cfg, local.path()).value("sent").toInt(), 2);
        const QStringList lines = host.commands();
        int first = 0, last = 0;
        for (int i = 0; i < lines.size(); ++i) {
            const QString command = lines[i].section(u' ', 1);
            if (first == 0 && command.startsWith(QLatin1String("STOR /acme/d/.vc-part-")))
                first = i + 1;
            if (command == QLatin1String("QUIT"))
                break;
            last = i + 1;
        }
        EXPECT_GT(first, 0);
        EXPECT_GT(last, first + 15);
        return {first, last};
    }

    // For each command of the sequence, carried out and not: the host as
    // after the first publish, stopping there as `mode` says ("hold" or
    // "drop"); `cut` runs the upload, `check` looks at what it left, and the
    // next publish must heal it.
    void at_each_step(const QString& mode, const std::function<void()>& cut,
                      const std::function<void(const std::string&)>& check)
    {
        const auto [first, last] = sequence();
        for (int at = first; at <= last; ++at) {
            for (const bool done : {false, true}) {
                reset();
                host.set_faults(refusing_host(
                    {{mode, QJsonObject{{QStringLiteral("at"), at}, {QStringLiteral("done"), done}}}}));
                cut();
                const std::string step = step_name(at, done, host.held());
                EXPECT_FALSE(host.held().isEmpty()) << step;
                check(step);
                expect_healed(step);
            }
        }
    }

    static std::string step_name(int at, bool done, const QString& line)
    {
        return QStringLiteral("step %1 (%2, %3)")
            .arg(at)
            .arg(line, done ? QStringLiteral("carried out") : QStringLiteral("not carried out"))
            .toStdString();
    }

    FtpHost host;
    QTemporaryDir local;
    wh::WebHost cfg;
    QByteArray first_state;
};

// The host stops answering once it has moved the page aside.
const QJsonObject PAGE_MOVED_ASIDE{
    {QStringLiteral("hold"),
     QJsonObject{{QStringLiteral("match"), QStringLiteral("RNTO /acme/.vc-old-")}, {QStringLiteral("done"), true}}}};

// Runs `work` in a child process killed with SIGKILL as soon as the host holds
// a command; false when the work ended before that.
bool killed_at_hold(const FtpHost& host, const std::function<void()>& work)
{
    const pid_t child = fork();
    if (child == 0) {
        try {
            work();
        } catch (...) {
        }
        _exit(0);
    }
    QElapsedTimer clock;
    clock.start();
    bool held = false;
    while (clock.elapsed() < 20000) {
        if (!host.held().isEmpty()) {
            held = true;
            break;
        }
        if (waitpid(child, nullptr, WNOHANG) == child)
            return false;
        usleep(2000);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return held;
}

// Killed at any command of the sequence, whether the server carried it out or
// not: the site is whole, or the live file left empty has its old bytes under
// a name the state lists, and the next publish puts the new site in place
// with nothing left over.
TEST_F(WebHostAside, KillAtEachCommandLeavesTheSiteWholeOrRecoverable)
{
    bool killed = false;
    at_each_step(
        QStringLiteral("hold"),
        [&] { killed = killed_at_hold(host, [&] { wh::upload_tree(cfg, local.path()); }); },
        [&](const std::string& step) {
            EXPECT_TRUE(killed) << step;
            EXPECT_TRUE(recoverable()) << step << ": " << broken().toStdString();
        });
}

// «توقف» at any command of the sequence: the live file moved aside is put
// back all the same, and the message says the old page stays only when every
// live file is there.
TEST_F(WebHostAside, StopAtEachCommandPutsTheLiveFileBack)
{
    QString message;
    at_each_step(
        QStringLiteral("hold"),
        [&] {
            message.clear();
            try {
                wh::upload_tree(cfg, local.path(), true, {}, 10, false, [&] { return !host.held().isEmpty(); });
            } catch (const wh::WebHostError& e) {
                EXPECT_TRUE(e.stopped());
                message = e.message();
            }
        },
        [&](const std::string& step) {
            EXPECT_EQ(broken(), QString()) << step;
            if (!message.isEmpty()) {
                EXPECT_EQ(message, wh::STOPPED_TEXT) << step;
            }
        });
}

// The host drops the connection at any command of the sequence: the upload
// goes on over a new one, and no live file is left missing.
TEST_F(WebHostAside, DropAtEachCommandLeavesNoFileMissing)
{
    at_each_step(
        QStringLiteral("drop"), [&] { wh::upload_tree(cfg, local.path(), true, {}, 10); },
        [&](const std::string& step) { EXPECT_EQ(broken(), QString()) << step; });
}

// Killed with the page moved aside, then a publish on a host that refuses
// every rename: the only copy of the page stays, and the failure says the
// page is missing; a publish on a sound host then puts the new one in place.
TEST_F(WebHostAside, RenameRefusingHostKeepsTheOnlyCopy)
{
    host.set_faults(refusing_host(PAGE_MOVED_ASIDE));
    ASSERT_TRUE(killed_at_hold(host, [&] { wh::upload_tree(cfg, local.path()); }));
    ASSERT_FALSE(host.exists(QStringLiteral("acme/index.html")));
    for (int round = 0; round < 2; ++round) {
        host.set_faults({{QStringLiteral("refuse"), QJsonObject{{QStringLiteral("RNTO"), QJsonArray{QStringLiteral("*")}}}}});
        const QVariantMap result = wh::upload_tree(cfg, local.path());
        EXPECT_TRUE(recoverable()) << "round " << round;
        const QStringList failed = result.value("failed").toStringList();
        ASSERT_EQ(failed.size(), 2) << failed.join(u'\n').toStdString();
        EXPECT_TRUE(failed[1].startsWith(QStringLiteral("index.html: این فایل الان روی هاست نیست")))
            << failed[1].toStdString();
        // «توقف» once the put-back has been tried: the message does not say
        // the old page stays.
        host.clear_commands();
        try {
            wh::upload_tree(cfg, local.path(), true, {}, 10, false,
                            [&] { return !host.commands_of(QStringLiteral("RNTO")).isEmpty(); });
            ADD_FAILURE() << "not stopped";
        } catch (const wh::WebHostError& e) {
            EXPECT_TRUE(e.stopped());
            EXPECT_NE(e.message(), wh::STOPPED_TEXT);
            EXPECT_TRUE(e.message().contains(QStringLiteral("index.html"))) << e.message().toStdString();
        }
        EXPECT_TRUE(recoverable()) << "round " << round;
    }
    expect_healed("after the refusing host");
}

// «توقف» where the page cannot be put back: the message names what is
// missing instead of saying the old page stays.
TEST_F(WebHostAside, StopThatLeavesThePageMissingSaysSo)
{
    host.set_faults(refusing_host(PAGE_MOVED_ASIDE));
    bool refused = false;
    const auto stop = [&] {
        if (!refused && !host.held().isEmpty()) {
            // From the stop on, the host refuses every rename.
            host.set_faults(
                {{QStringLiteral("refuse"), QJsonObject{{QStringLiteral("RNTO"), QJsonArray{QStringLiteral("*")}}}}});
            refused = true;
        }
        return refused;
    };
    try {
        wh::upload_tree(cfg, local.path(), true, {}, 10, false, stop);
        ADD_FAILURE() << "not stopped";
    } catch (const wh::WebHostError& e) {
        EXPECT_TRUE(e.stopped());
        EXPECT_NE(e.message(), wh::STOPPED_TEXT);
        EXPECT_TRUE(e.message().contains(QStringLiteral("index.html"))) << e.message().toStdString();
    }
    EXPECT_TRUE(recoverable());
    expect_healed("after the stop");
}

// Temporary names that this program's upload state does not list belong to
// someone else: on a server that renames over files and on one that will
// not, in full and changed-only uploads and in the prune, they stay byte for
// byte.
TEST_F(WebHostAside, OthersTemporaryNamesAreNeverTouched)
{
    const QStringList theirs{QStringLiteral("acme/.vc-part-index.html"), QStringLiteral("acme/.vc-old-index.html"),
                             QStringLiteral("acme/d/.vc-part-p1.json"), QStringLiteral("acme/d/.vc-old-p1.json"),
                             QStringLiteral("acme/.vc-old-0123456789abcdef-index.html")};
    for (const QString& rel : theirs)
        host.put(rel, rel.toUtf8());
    int round = 0;
    for (const QJsonObject& faults : {QJsonObject{}, refusing_host()}) {
        for (const bool only_changed : {true, false}) {
            SCOPED_TRACE(round++);
            for (const SiteFile& f : FILES)
                write_local(local.path(), f.rel, f.new_bytes + QByteArray::number(round));
            host.set_faults(faults);
            const QVariantMap result = wh::upload_tree(cfg, local.path(), only_changed, {}, 10, true);
            EXPECT_EQ(result.value("sent").toInt(), 2) << result.value("failed").toStringList().join(u'\n').toStdString();
            EXPECT_EQ(wh::prune_leftovers(cfg, local.path(), 10), 0);
            for (const SiteFile& f : FILES)
                EXPECT_EQ(host.read(QStringLiteral("acme/") + f.rel), f.new_bytes + QByteArray::number(round));
            for (const QString& rel : theirs)
                EXPECT_EQ(host.read(rel), rel.toUtf8()) << rel.toStdString();
            QStringList left = side_files(), expected = theirs;
            left.sort();
            expected.sort();
            EXPECT_EQ(left, expected);
        }
    }
}

}  // namespace aside
}  // namespace
