// Company files: listing, names read without side effects, new files created exclusively.
#include "app/config.h"
#include "app/core/db/db.h"
#include "app/core/db/files.h"
#include "support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <utime.h>

using namespace app::core::db;
using testing_support::TempEnv;

namespace {

class FilesTest : public ::testing::Test {
protected:
    QString folder() { return app::config::companies_dir(); }

    QString make_company(const QString& file_name, const QVariant& name, qint64 mtime = 0)
    {
        const QString path = QDir(folder()).filePath(file_name);
        {
            Database db(path);
            db.initialize();
            if (name.isValid())
                db.write([&](Connection& c) {
                    c.execute(QStringLiteral("INSERT INTO company (id, name) VALUES (1, :n)"), {{QStringLiteral("n"), name}});
                });
            db.dispose();
        }
        if (mtime) {
            const utimbuf times {static_cast<time_t>(mtime), static_cast<time_t>(mtime)};
            utime(QFile::encodeName(path).constData(), &times);
        }
        return path;
    }

    TempEnv env;
};

// An empty companies folder is created on demand and lists nothing.
TEST_F(FilesTest, EmptyFolderListsNothing)
{
    QDir(env.data()).removeRecursively();
    EXPECT_TRUE(list_companies().isEmpty());
    EXPECT_TRUE(QDir(env.data() + QStringLiteral("/companies")).exists());
}

// Garbage, empty and foreign files are left out without stopping the list; newest first,
// equal times in path order.
TEST_F(FilesTest, ListSkipsUnreadableFilesAndSortsNewestFirst)
{
    const QString b = make_company(QStringLiteral("company_b.db"), QStringLiteral("شرکت ب"), 1700000000);
    const QString a = make_company(QStringLiteral("company_a.db"), QStringLiteral("شرکت الف"), 1700000000);
    const QString c = make_company(QStringLiteral("company_c.db"), QStringLiteral("شرکت ج"), 1700000500);
    make_company(QStringLiteral("empty_name.db"), QStringLiteral(""));
    make_company(QStringLiteral("no_row.db"), QVariant());
    testing_support::write_text(QDir(folder()).filePath(QStringLiteral("garbage.db")), QByteArray(5000, 'x'));
    testing_support::write_text(QDir(folder()).filePath(QStringLiteral("zero.db")), QByteArray());
    QDir(folder()).mkpath(QStringLiteral("sub"));
    make_company(QStringLiteral("sub/inner.db"), QStringLiteral("زیرپوشه"));
    QFile::copy(a, a + QStringLiteral(".bak"));

    const QList<QVariantMap> list = list_companies();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0]["path"].toString(), c);
    EXPECT_EQ(list[1]["path"].toString(), a);
    EXPECT_EQ(list[2]["path"].toString(), b);
    EXPECT_EQ(list[1]["name"].toString(), QStringLiteral("شرکت الف"));
    EXPECT_DOUBLE_EQ(list[0]["mtime"].toDouble(), 1700000500.0);
}

// Reading a name changes nothing: no file is created for a missing path and no -wal/-shm beside a real one.
TEST_F(FilesTest, ReadingANameLeavesNoTrace)
{
    const QString missing = QDir(folder()).filePath(QStringLiteral("missing.db"));
    EXPECT_TRUE(read_company_name(missing).isNull());
    EXPECT_FALSE(QFile::exists(missing));

    const QString path = make_company(QStringLiteral("c.db"), QStringLiteral("نام"));
    const QStringList before = QDir(folder()).entryList(QDir::Files);
    EXPECT_EQ(read_company_name(path).toString(), QStringLiteral("نام"));
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), before);
}

// A name is read from a file that another connection holds open and is writing.
TEST_F(FilesTest, NameOfAFileInUse)
{
    const QString path = make_company(QStringLiteral("c.db"), QStringLiteral("قدیم"));
    Database db(path);
    Transaction tx = db.begin();
    tx.conn().execute(QStringLiteral("UPDATE company SET name='جدید'"));
    EXPECT_EQ(read_company_name(path).toString(), QStringLiteral("قدیم"));
    tx.commit();
    EXPECT_EQ(read_company_name(path).toString(), QStringLiteral("جدید"));
}

// A new company path: "company_" + 10 hexadecimal digits + ".db" in the companies folder.
TEST_F(FilesTest, NewCompanyPathForm)
{
    const QString path = new_company_path();
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(folder()).absoluteFilePath());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^company_[0-9a-f]{10}\\.db$")).match(QFileInfo(path).fileName()).hasMatch());
    EXPECT_FALSE(QFile::exists(path));
}

// A new company file never replaces an existing one, and only a file made here is removed after a failure.
TEST_F(FilesTest, NewCompanyFileIsExclusiveAndUndone)
{
    const QString existing = make_company(QStringLiteral("taken.db"), QStringLiteral("موجود"));
    EXPECT_THROW(NewCompanyFile file(existing), app::config::FileSystemError);
    EXPECT_EQ(read_company_name(existing).toString(), QStringLiteral("موجود"));

    QString failed;
    try {
        NewCompanyFile file;
        failed = file.path();
        Database db(file.path());
        db.initialize();
        db.dispose();
        throw std::runtime_error("creation failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(QFile::exists(failed));
    EXPECT_FALSE(QFile::exists(failed + QStringLiteral("-wal")));

    QString kept;
    QString building;
    {
        NewCompanyFile file;
        building = file.path();
        kept = file.final_path();
        Database(building).initialize();
        // Under construction the file has a name no list takes for a company.
        EXPECT_FALSE(QFile::exists(kept));
        EXPECT_EQ(list_company_files().size(), 1);  // "taken.db" only
        file.keep();
    }
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_FALSE(QFile::exists(building));
}

}  // namespace
