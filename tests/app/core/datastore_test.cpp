// The data folder: describing it, switching to another folder, going back.
#include "app/config.h"
#include "app/core/datastore.h"
#include "app/core/db/db.h"
#include "support/temp_env.h"

#include <QDir>
#include <QFile>

namespace datastore = app::core::datastore;
namespace config = app::config;

namespace {

class DataStoreTest : public ::testing::Test {
protected:
    void SetUp() override { env.env().unset("VELCURIN_DATA"); }
    testing_support::TempEnv env;
};

// A relative path is refused with the full-path sentence; nothing changes.
TEST_F(DataStoreTest, RefusesARelativePath)
{
    const QString before = config::data_dir();
    try {
        datastore::switch_to(QStringLiteral("relative/folder"), false);
        FAIL() << "accepted";
    } catch (const datastore::DataStoreError& e) {
        EXPECT_EQ(QString::fromStdString(e.what()), QStringLiteral("مسیر باید کامل باشد (با / شروع شود)."));
    }
    EXPECT_EQ(config::data_dir(), before);
}

// A folder that cannot be written is refused with the path and the reason.
TEST_F(DataStoreTest, RefusesAnUnwritableFolder)
{
    const QString blocked = env.root() + QStringLiteral("/file-not-folder");
    testing_support::write_text(blocked, "x");
    try {
        datastore::switch_to(blocked + QStringLiteral("/inside"), false);
        FAIL() << "accepted";
    } catch (const datastore::DataStoreError& e) {
        EXPECT_TRUE(QString::fromStdString(e.what()).startsWith(QStringLiteral("در این مسیر اجازه نوشتن وجود ندارد:\n")));
    }
    EXPECT_FALSE(datastore::describe().value(QStringLiteral("custom")).toBool());
}

// Only backup files ("*.vcb") count as backups: a company file kept in the
// backups folder adds neither to the count nor to the size.
TEST_F(DataStoreTest, DescribeCountsOnlyBackupFiles)
{
    const QString folder = env.root() + QStringLiteral("/described");
    ASSERT_TRUE(testing_support::write_text(folder + QStringLiteral("/companies/a.db"), QByteArray(100, 'a')));
    ASSERT_TRUE(testing_support::write_text(folder + QStringLiteral("/companies/b.db"), QByteArray(50, 'b')));
    ASSERT_TRUE(testing_support::write_text(folder + QStringLiteral("/backups/x.vcb"), QByteArray(30, 'x')));
    ASSERT_TRUE(testing_support::write_text(folder + QStringLiteral("/backups/y.vcb"), QByteArray(20, 'y')));
    ASSERT_TRUE(testing_support::write_text(folder + QStringLiteral("/backups/s.db"), QByteArray(11, 's')));
    const QVariantMap described = datastore::describe(folder);
    EXPECT_EQ(described.value(QStringLiteral("path")).toString(), folder);
    EXPECT_EQ(described.value(QStringLiteral("companies")).toInt(), 2);
    EXPECT_EQ(described.value(QStringLiteral("backups")).toInt(), 2);
    EXPECT_EQ(described.value(QStringLiteral("size")).toLongLong(), 200);
    EXPECT_TRUE(described.value(QStringLiteral("has_data")).toBool());
}

// Switching points the program at the folder (custom), copying the current
// companies when asked; going back to the default clears the choice, and
// choosing the default folder stores no pointer.
TEST_F(DataStoreTest, SwitchCopyAndReset)
{
    {
        // Company files are copied by SQLite's online copy: a real one.
        app::core::db::Database company(config::companies_dir() + QStringLiteral("/company_a.db"));
        company.initialize();
        company.dispose();
    }
    const QString other = env.root() + QStringLiteral("/other");
    const QVariantMap result = datastore::switch_to(other, true);
    EXPECT_EQ(result.value(QStringLiteral("copied")).toMap().value(QStringLiteral("companies")).toInt(), 1);
    EXPECT_EQ(QDir(config::data_dir()).canonicalPath(), QDir(other).canonicalPath());
    const QVariantMap described = datastore::describe();
    EXPECT_TRUE(described.value(QStringLiteral("custom")).toBool());
    EXPECT_EQ(described.value(QStringLiteral("companies")).toInt(), 1);
    EXPECT_TRUE(described.value(QStringLiteral("has_data")).toBool());

    EXPECT_EQ(datastore::reset_to_default(), config::default_data_dir());
    EXPECT_FALSE(datastore::describe().value(QStringLiteral("custom")).toBool());
    datastore::switch_to(config::default_data_dir(), false);
    EXPECT_FALSE(QFile::exists(config::pointer_file()));
}

}  // namespace
