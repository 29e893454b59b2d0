// Company files that cannot be used: newer-program files, damaged files,
// interrupted creations, a second program instance, and what the user reads
// about a database failure.
#include "app/config.h"
#include "app/core/db/db.h"
#include "app/core/db/files.h"
#include "app/core/db/schema.h"
#include "app/core/log.h"
#include "app/services/admin/admin.h"
#include "support/process_group.h"
#include "support/temp_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace app::core::db;
using testing_support::TempEnv;

namespace {

const QString BAD_FILE_PASSWORD = QStringLiteral("Secret-77");

class BadFilesTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        Database::set_migration_hook({});
        app::core::log::shutdown();
    }
    static QString company(const QString& name)
    {
        Database db = app::services::admin::create_company(new_company_path(), {{"name", name}}, "boss", "مدیر", BAD_FILE_PASSWORD);
        const QString path = db.path();
        db.dispose();
        return path;
    }
    static QByteArray digest(const QString& path)
    {
        return QCryptographicHash::hash(testing_support::read_bytes(path), QCryptographicHash::Sha256);
    }
    static QVariantMap entry_for(const QString& path)
    {
        for (const QVariantMap& entry : list_company_files())
            if (entry.value(QStringLiteral("path")).toString() == QFileInfo(path).absoluteFilePath())
                return entry;
        return {};
    }
    TempEnv env;
};

// A file of a newer program is never migrated or written: opening it for use is
// refused with the Persian sentence, and the file keeps every byte.
TEST_F(BadFilesTest, NewerFileIsNeitherMigratedNorWritten)
{
    const QString path = company(QStringLiteral("البرز"));
    {
        Database db(path);
        db.write([](Connection& c) {
            c.execute(QStringLiteral("UPDATE meta SET value='99' WHERE key='schema_version'"));
            c.execute(QStringLiteral("UPDATE meta SET value='9.0.0' WHERE key='app_version'"));
        });
        db.dispose();
    }
    const QByteArray before = digest(path);
    Database db(path);
    try {
        db.initialize();
        ADD_FAILURE() << "a newer file was migrated";
    } catch (const NewerFileError& failure) {
        EXPECT_EQ(failure.file_version(), 99);
        EXPECT_EQ(user_message(failure), QStringLiteral("این شرکت با نسخه جدیدتر برنامه ذخیره شده است؛ برنامه را به‌روز کنید."));
    }
    db.dispose();
    EXPECT_EQ(digest(path), before);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));

    const QVariantMap entry = entry_for(path);
    EXPECT_EQ(entry.value(QStringLiteral("state")).toString(), QStringLiteral("newer"));
    EXPECT_EQ(entry.value(QStringLiteral("name")).toString(), QStringLiteral("البرز"));
    EXPECT_EQ(entry.value(QStringLiteral("problem")).toString(), newer_file_message());
}

struct Damage {
    const char* name;
    std::function<void(const QString& path)> apply;
};

// Random bytes, an empty file and a file cut to half its length are listed by
// file name, marked damaged with a Persian reason, and their English cause is
// logged; an SQLite file of another program is not a company and stays out.
TEST_F(BadFilesTest, DamagedFilesAreListedWithTheirReason)
{
    const QString log_path = env.root() + QStringLiteral("/app.log");
    app::core::log::setup_file(log_path);
    const QString good = company(QStringLiteral("سالم"));
    {
        // Enough rows that the second half of the file holds pages.
        Database db(good);
        db.write([](Connection& c) {
            for (int i = 0; i < 400; ++i)
                c.execute(QStringLiteral("INSERT INTO audit_log (ts, username, action, entity, details) "
                                         "VALUES ('1403/01/01 10:00:00', 'x', 'create', 'bill', :d)"),
                          {{QStringLiteral("d"), QString(200, QLatin1Char('x'))}});
        });
        db.dispose();
    }
    const QByteArray whole = testing_support::read_bytes(good);
    ASSERT_FALSE(QFile::exists(good + QStringLiteral("-wal")));

    const QString folder = app::config::companies_dir();
    const Damage cases[] = {
        {"random.db", [](const QString& p) {
             QByteArray noise(64 * 1024, '\0');
             for (char& b : noise)
                 b = char(QRandomGenerator::global()->bounded(256));
             testing_support::write_text(p, noise);
         }},
        {"empty.db", [](const QString& p) { testing_support::write_text(p, {}); }},
        {"half.db", [&whole](const QString& p) { testing_support::write_text(p, whole.left(whole.size() / 2)); }},
    };
    for (const Damage& damage : cases)
        damage.apply(QDir(folder).filePath(QLatin1String(damage.name)));
    {
        Database foreign(QDir(folder).filePath(QStringLiteral("foreign.db")));
        foreign.write([](Connection& c) { c.execute(QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, t TEXT)")); });
        foreign.dispose();
    }

    const QList<QVariantMap> files = list_company_files();
    QStringList damaged;
    for (const QVariantMap& entry : files) {
        const QString state = entry.value(QStringLiteral("state")).toString();
        if (state == QLatin1String("damaged")) {
            damaged << entry.value(QStringLiteral("name")).toString();
            const QString problem = entry.value(QStringLiteral("problem")).toString();
            EXPECT_FALSE(problem.isEmpty());
            EXPECT_FALSE(problem.contains(QStringLiteral("SQL"))) << problem.toStdString();
        } else {
            EXPECT_EQ(state, QStringLiteral("ok"));
            EXPECT_EQ(entry.value(QStringLiteral("name")).toString(), QStringLiteral("سالم"));
        }
    }
    damaged.sort();
    EXPECT_EQ(damaged, (QStringList{QStringLiteral("empty.db"), QStringLiteral("half.db"), QStringLiteral("random.db")}));
    EXPECT_EQ(files.size(), 4);
    // The damaged files are left exactly as they were.
    EXPECT_EQ(QFileInfo(QDir(folder).filePath(QStringLiteral("empty.db"))).size(), 0);

    app::core::log::shutdown();
    const QString log = QString::fromUtf8(testing_support::read_bytes(log_path));
    for (const char* name : {"random.db", "empty.db", "half.db"})
        EXPECT_TRUE(log.contains(QStringLiteral("%1 is damaged").arg(QLatin1String(name)))) << name;
}

// kill -9 in the middle of a company creation leaves no file under a company
// name; the start-up sweep removes what it left, but not the file of a creation
// still running in a live process.
TEST_F(BadFilesTest, KilledCreationLeavesNoCompanyAndIsSwept)
{
    const QString final_path = new_company_path();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Database::set_migration_hook([](const QString&) { ::raise(SIGKILL); });
        try {
            app::services::admin::create_company(final_path, {{"name", "نیمه‌کاره"}}, "boss", "مدیر", BAD_FILE_PASSWORD);
        } catch (...) {
        }
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    const QString folder = app::config::companies_dir();
    const QString leftover = final_path + QStringLiteral(".creating-") + QString::number(child);
    EXPECT_TRUE(QFile::exists(leftover));
    EXPECT_FALSE(QFile::exists(final_path));
    EXPECT_TRUE(list_company_files().isEmpty());

    // A creation of this process, still running, is not touched.
    const QString running = creating_path(QDir(folder).filePath(QStringLiteral("company_running00.db")));
    testing_support::write_text(running, "in progress");

    const QStringList removed = sweep_unfinished_companies();
    EXPECT_TRUE(removed.contains(leftover));
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_FALSE(QFile::exists(leftover + QStringLiteral("-wal")));
    EXPECT_TRUE(QFile::exists(running));

    // The next creation makes one company, under its final name only.
    const QString made = company(QStringLiteral("البرز"));
    EXPECT_EQ(list_company_files().size(), 1);
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.creating-*")}).contains(QFileInfo(running).fileName()));
    EXPECT_EQ(read_company_name(made).toString(), QStringLiteral("البرز"));
}

// A file of an older build interrupted the same way (the schema, no company
// row, no user) is swept too; one that holds a user is only listed as damaged.
TEST_F(BadFilesTest, OlderInterruptedFileIsSweptButOneWithUsersOrEntriesStays)
{
    const QString folder = app::config::companies_dir();
    const QString bare = QDir(folder).filePath(QStringLiteral("company_0000000001.db"));
    const QString with_user = QDir(folder).filePath(QStringLiteral("company_0000000002.db"));
    const QString with_driver = QDir(folder).filePath(QStringLiteral("company_0000000003.db"));
    for (const QString& path : {bare, with_user, with_driver}) {
        Database db(path);
        db.initialize();
        if (path == with_user)
            db.write([](Connection& c) {
                table(QStringLiteral("users")).insert(c, {{QStringLiteral("username"), QStringLiteral("boss")},
                                                          {QStringLiteral("full_name"), QStringLiteral("مدیر")},
                                                          {QStringLiteral("password_hash"), QStringLiteral("x")},
                                                          {QStringLiteral("role"), QStringLiteral("admin")}});
            });
        if (path == with_driver)
            db.write([](Connection& c) {
                table(QStringLiteral("drivers")).insert(c, {{QStringLiteral("full_name"), QStringLiteral("راننده")}});
            });
        db.dispose();
    }
    EXPECT_EQ(sweep_unfinished_companies(), QStringList{bare});
    EXPECT_FALSE(QFile::exists(bare));
    for (const QString& kept : {with_user, with_driver})
        EXPECT_EQ(entry_for(kept).value(QStringLiteral("state")).toString(), QStringLiteral("damaged")) << kept.toStdString();
}

// A second program instance holding a company (a real second process with an
// flock on the lock file) is seen; the kernel releases its hold when it is
// killed. Within one process the hold is shared, so a new login after a
// logout is not mistaken for another instance.
TEST_F(BadFilesTest, LockFileTellsASecondInstance)
{
    const QString path = company(QStringLiteral("البرز"));
    {
        const HoldResult first = hold_company(path);
        ASSERT_TRUE(first.hold);
        const HoldResult again = hold_company(path);
        EXPECT_EQ(again.hold, first.hold);
        EXPECT_FALSE(again.held_elsewhere);
    }

    QProcess other;
    // flock runs the command as its child: the group ends both.
    testing_support::own_group(other);
    other.start(QStringLiteral("flock"), {QStringLiteral("-n"), QStringLiteral("-o"), path + QStringLiteral(".lock"), QStringLiteral("-c"),
                                          QStringLiteral("echo held; exec sleep 60")});
    ASSERT_TRUE(other.waitForReadyRead(10000));
    ASSERT_EQ(other.readAllStandardOutput().trimmed(), QByteArray("held"));

    const HoldResult blocked = hold_company(path);
    EXPECT_FALSE(blocked.hold);
    EXPECT_TRUE(blocked.held_elsewhere);

    testing_support::kill_group(other);
    const HoldResult after = hold_company(path);
    EXPECT_TRUE(after.hold);
    EXPECT_FALSE(after.held_elsewhere);
}

// SQLite's failures reach the user as Persian sentences chosen by the result
// code, never with SQLite's words or the SQL; each case is a real file.
TEST_F(BadFilesTest, DatabaseFailuresReadAsPersianSentences)
{
    const QString path = company(QStringLiteral("البرز"));
    struct Case {
        const char* name;
        std::function<void()> fail;
        const char* expected_start;
    };
    const QString plain_file = env.root() + QStringLiteral("/plain");
    testing_support::write_text(plain_file, "x");
    const QString garbage = env.root() + QStringLiteral("/garbage.db");
    testing_support::write_text(garbage, QByteArray(8192, 'z'));
    const Case cases[] = {
        {"read-only", [&] {
             Database db = Database::open_read_only(path);
             db.write([](Connection& c) { c.execute(QStringLiteral("DELETE FROM users")); });
         }, "این شرکت فقط خواندنی"},
        {"cannot open", [&] { Database(plain_file + QStringLiteral("/company.db")).scalar(QStringLiteral("SELECT 1")); },
         "فایل اطلاعات شرکت باز نشد"},
        {"not a database", [&] { Database(garbage).scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")); },
         "فایل اطلاعات این شرکت آسیب دیده است"},
        {"full", [&] {
             // A disk with no room left: the file may not grow past its pages.
             Database db(path);
             db.write([](Connection& c) {
                 const qint64 pages = c.scalar(QStringLiteral("PRAGMA page_count")).toLongLong();
                 c.scalar(QStringLiteral("PRAGMA max_page_count=%1").arg(pages + 1));
                 c.execute(QStringLiteral("CREATE TABLE filler (x BLOB)"));
                 c.execute(QStringLiteral("INSERT INTO filler VALUES (zeroblob(1000000))"));
             });
         }, "فضای دیسک پر است"},
        {"constraint", [&] {
             Database db(path);
             db.write([](Connection& c) { c.execute(QStringLiteral("INSERT INTO company (id, name) VALUES (1, 'x')")); });
         }, "این اطلاعات با اطلاعات ثبت‌شده قبلی سازگار نیست"},
    };
    for (const Case& c : cases) {
        try {
            c.fail();
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const DatabaseError& failure) {
            const QString text = user_message(failure);
            EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.expected_start))) << c.name << ": " << text.toStdString();
            EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << c.name;
        }
    }
}

// The codes no real file here can be brought to cheaply (a busy file waits out
// the ten-second timeout; an input/output error needs a failing disk).
TEST_F(BadFilesTest, SentencesForFullBusyAndInputOutput)
{
    const std::pair<int, const char*> cases[] = {
        {13, "فضای دیسک پر است"},
        {5, "این شرکت در پنجره یا رایانه دیگری"},
        {6, "این شرکت در پنجره یا رایانه دیگری"},
        {10 | (3 << 8), "خواندن یا نوشتن فایل اطلاعات شرکت ناموفق بود"},
    };
    for (const auto& [code, start] : cases)
        EXPECT_TRUE(user_message(DatabaseError("x", code)).startsWith(QString::fromUtf8(start))) << code;
}

}  // namespace
