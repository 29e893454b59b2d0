// Data safety as the backup page calls it: what the audit log says of backups
// and restores, and a restore or data-folder switch held back at its last
// moment changing nothing.
#include "app/services/data_safety.h"

#include "app/config.h"
#include "app/core/backup.h"
#include "app/services/admin/admin.h"
#include "support/company.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace data_safety = app::services::data_safety;
namespace admin = app::services::admin;
namespace config = app::config;
using app::core::db::Database;
using testing_support::TestCompany;

namespace {

QString safety_label(const QList<QPair<QString, QString>>& labels, const QString& key)
{
    for (const auto& [k, label] : labels)
        if (k == key)
            return label;
    return {};
}

// The (action, entity) of every audit entry of the file at `path`.
QList<QPair<QString, QString>> safety_entries(const QString& path)
{
    Database file = Database::open_read_only(path);
    QList<QPair<QString, QString>> out;
    for (const auto& row : file.fetchall(QStringLiteral("SELECT action, entity FROM audit_log ORDER BY id")))
        out << qMakePair(row.value(QStringLiteral("action")).toString(), row.value(QStringLiteral("entity")).toString());
    file.dispose();
    return out;
}

QStringList safety_copies()
{
    return QDir(config::backups_dir()).entryList({QStringLiteral("before_restore_*")}, QDir::Files);
}

class DataSafetyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        company.db.write([](app::core::db::Connection& c) {
            c.execute(QStringLiteral("INSERT OR REPLACE INTO company (id, name) VALUES (1, 'حمل‌ونقل ستاره')"));
        });
    }
    TestCompany company;
    app::services::base::Context ctx{company.db, TestCompany::session(QStringLiteral("admin"))};
};

}  // namespace

// Backups and restores are entries about the whole system, shown under the
// system's word, never under the company's details. The restore's entry goes
// into the restored file once it has happened; the safety copy is the old file
// as it was.
TEST_F(DataSafetyTest, BackupAndRestoreAreSystemEntries)
{
    const QString made = data_safety::make_backup(ctx, {}, std::nullopt);
    ASSERT_EQ(safety_entries(company.path).last(), qMakePair(QStringLiteral("backup"), QStringLiteral("system")));

    const QString safety = data_safety::restore(ctx, made, std::nullopt);
    const auto in_old = safety_entries(safety).last();
    const auto in_new = safety_entries(company.path).last();
    EXPECT_EQ(in_old, qMakePair(QStringLiteral("backup"), QStringLiteral("system")));
    EXPECT_EQ(in_new, qMakePair(QStringLiteral("restore"), QStringLiteral("system")));
    EXPECT_EQ(safety_label(admin::ENTITY_LABELS(), in_new.second), QStringLiteral("سیستم"));
}

// A restore held back after the backup was staged and checked leaves the
// company file byte for byte, writes no entry, no safety copy and no staged
// file, and the open database goes on working.
TEST_F(DataSafetyTest, RestoreHeldBackChangesNothing)
{
    const QString made = data_safety::make_backup(ctx, {}, std::nullopt);
    company.db.set_setting(QStringLiteral("after_backup"), QStringLiteral("1"));
    const qint64 entries = company.audit_count();
    const QByteArray before = testing_support::read_bytes(company.path);
    int asked = 0;
    EXPECT_THROW(data_safety::restore(ctx, made, std::nullopt, {},
                                      [&] {
                                          ++asked;
                                          return false;
                                      }),
                 data_safety::Stopped);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(testing_support::read_bytes(company.path), before);
    EXPECT_EQ(company.audit_count(), entries);
    EXPECT_TRUE(safety_copies().isEmpty());
    EXPECT_TRUE(QDir(QFileInfo(company.path).absolutePath())
                    .entryList({QStringLiteral("*.restoring*")}, QDir::Files | QDir::Hidden)
                    .isEmpty());
    EXPECT_EQ(company.db.get_setting(QStringLiteral("after_backup")).toString(), QStringLiteral("1"));

    // Agreed, the same restore goes through.
    EXPECT_FALSE(data_safety::restore(ctx, made, std::nullopt, {}, [] { return true; }).isEmpty());
    EXPECT_TRUE(Database(company.path).get_setting(QStringLiteral("after_backup")).isNull());
}

// A restore that fails at its last step (here the safety copy: the backups
// folder cannot be had) leaves no "restore" entry behind: the entry tells of a
// restore that happened, and is written only once it has.
TEST_F(DataSafetyTest, FailedRestoreLeavesNoEntry)
{
    const QString made = data_safety::make_backup(ctx, company.env.root() + QStringLiteral("/chosen"), std::nullopt);
    const QString backups = config::backups_dir();
    ASSERT_TRUE(QDir(backups).removeRecursively());
    ASSERT_TRUE(testing_support::write_text(backups, "a file where the folder was"));
    EXPECT_ANY_THROW(data_safety::restore(ctx, made, std::nullopt, {}, [] { return true; }));
    const auto entries = safety_entries(company.path);
    EXPECT_FALSE(entries.contains(qMakePair(QStringLiteral("restore"), QStringLiteral("system"))));
    EXPECT_EQ(entries.last(), qMakePair(QStringLiteral("backup"), QStringLiteral("system")));
}

// A data-folder switch held back after its copy keeps the pointer as it was
// and writes no entry.
TEST_F(DataSafetyTest, SwitchHeldBackKeepsThePointer)
{
    const QString pointer_before = config::read_pointer();
    const qint64 entries = company.audit_count();
    const QString other = company.env.root() + QStringLiteral("/elsewhere");
    EXPECT_THROW(data_safety::switch_data_folder(ctx, other, true, [] { return false; }), data_safety::Stopped);
    EXPECT_EQ(config::read_pointer(), pointer_before);
    EXPECT_EQ(company.audit_count(), entries);

    data_safety::switch_data_folder(ctx, other, false, [] { return true; });
    EXPECT_EQ(QDir(config::read_pointer()).canonicalPath(), QDir(other).canonicalPath());
}
