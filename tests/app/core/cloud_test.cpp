// Cloud-sync folder: detection over a made-up home and mount table, the write
// test, copies that keep their time, pruning and the status summary; mirroring
// of backups sealed with the company's cloud password.
#include "app/core/cloud.h"

#include "app/core/backup.h"
#include "app/core/clock.h"
#include "app/core/safe_file.h"
#include "app/core/secretbox.h"
#include "support/company.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace cloud = app::core::cloud;
namespace backup = app::core::backup;
using testing_support::read_bytes;
using testing_support::TempEnv;
using testing_support::write_text;

// Folders on disk, the mount text and the list in the third argument all feed one result. Dropbox
// comes from both the disk and that list, yet it is expected only once.
TEST(Cloud, DetectsLinuxSyncFolders)
{
    TempEnv env;
    const QString home = env.root() + QStringLiteral("/h");
    // Two of these eight must stay out of the result: "onedrive-lower", because the match on the
    // OneDrive name minds letter case, and "Documents", a plain folder.
    for (const char* dir : {"Dropbox", "OneDrive - Org", "onedrive-lower", "Google Drive", "Insync/me@x.com/My Drive",
                            "gvfs/google-drive:host=gmail.com,user=me", "mnt/remote drive", "Documents"})
        QDir().mkpath(home + QLatin1Char('/') + QString::fromUtf8(dir));
    // A mount table writes a space in a path as the octal escape \040, so the second line has to
    // be decoded to "mnt/remote drive" before it names the folder made above. The single arg call
    // fills both %1 marks with the home path.
    const QString mounts = QStringLiteral("/dev/sda1 / ext4 rw 0 0\n"
                                          "gdrive: %1/mnt/remote\\040drive fuse.rclone rw 0 0\n"
                                          "gvfsd-fuse %1/gvfs fuse.gvfsd-fuse rw 0 0\n")
                               .arg(home);
    const auto found = cloud::_detect(home, mounts, {home + QStringLiteral("/Dropbox")});
    QStringList paths;
    // Cutting off home and its slash leaves a relative path, so one list comparison covers path,
    // title and order together.
    for (const auto& [title, path] : found)
        paths << path.mid(home.size() + 1) + QStringLiteral("=") + title;
    // The ext4 root is not reported, and neither is the gvfs mount point itself, only the Google
    // Drive folder below it.
    EXPECT_EQ(paths, (QStringList{QStringLiteral("Dropbox=دراپباکس"), QStringLiteral("Google Drive=گوگل درایو"),
                                  QStringLiteral("OneDrive - Org=واندرایو"),
                                  QStringLiteral("Insync/me@x.com/My Drive=گوگل درایو"),
                                  QStringLiteral("mnt/remote drive=پوشه ابری"),
                                  QStringLiteral("gvfs/google-drive:host=gmail.com,user=me=گوگل درایو")}));
    EXPECT_TRUE(cloud::_detect(env.root() + QStringLiteral("/empty"), {}, {}).isEmpty());
}

// The write test of a chosen folder never writes through a link planted in
// it, and leaves nothing of its own behind.
TEST(Cloud, ValidateWritesNoLink)
{
    TempEnv env;
    const QString folder = env.root() + QStringLiteral("/sync");
    const QString victim = env.root() + QStringLiteral("/victim.txt");
    ASSERT_TRUE(write_text(victim, "keep me"));
    QDir().mkpath(folder);
    // The link carries the very name validate uses for its own test file, so a write that followed
    // it would overwrite victim.txt.
    ASSERT_TRUE(QFile::link(victim, folder + QStringLiteral("/.velcurin_write_test")));
    cloud::validate(folder);
    EXPECT_EQ(testing_support::read_bytes(victim), QByteArray("keep me"));
    // The name starts with a dot, so without QDir::Hidden the list would be empty. The planted
    // link itself must survive.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral(".velcurin_write_test")});
}

// The steps build on one another: the copies put in the loop are what prune and status count
// later, so a changed number or order shifts the sums below.
TEST(Cloud, ValidatePutPruneStatus)
{
    TempEnv env;
    try {
        cloud::validate(QStringLiteral("relative/path"));
        ADD_FAILURE();
    } catch (const cloud::CloudError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("مسیر باید کامل باشد (با / شروع شود)."));
    }
    // Neither "sync" nor "new" exists yet; validate creates them and returns the path used as root
    // from here on.
    const QString root = cloud::validate(env.root() + QStringLiteral("/sync/./new"));
    EXPECT_TRUE(QFileInfo(root).isDir());
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/.velcurin_write_test")));
    // The company name becomes one folder name: the slash turns into "_", the run "::" into a
    // single "_", and the outer spaces and final dot go, giving a_b_c.
    const cloud::CloudTarget target{root, QStringLiteral(" a/b::c. ")};
    EXPECT_EQ(target.base(), root + QStringLiteral("/Velcurin/a_b_c"));
    const QVariantMap missing = cloud::status({env.root() + QStringLiteral("/nope"), {}});
    EXPECT_FALSE(missing.value(QStringLiteral("ok")).toBool());
    EXPECT_FALSE(missing.contains(QStringLiteral("last_backup_ts")));
    EXPECT_THROW(cloud::put(target, env.root() + QStringLiteral("/absent.vcb")), cloud::CloudError);

    // Files b00 to b24 get times one minute apart, 10:00 to 10:24. Set by hand, because files
    // written in a quick loop would have nearly equal times and no clear oldest.
    const QDateTime start(QDate(2024, 1, 1), QTime(10, 0));
    for (int i = 0; i < 25; ++i) {
        const QString src = env.root() + QStringLiteral("/b%1.VCB").arg(i, 2, 10, QLatin1Char('0'));
        write_text(src, QByteArray(100, 'x'));
        app::core::safe_file::set_mtime(src, start.addSecs(i * 60));
        const QString copy = cloud::put(target, src);
        EXPECT_EQ(QFileInfo(copy).lastModified(), start.addSecs(i * 60));
    }
    write_text(target.folder(QStringLiteral("backups")) + QStringLiteral("/notes.txt"), "keep me");
    // 25 copies less the 20 to keep leaves 5 to delete, b00 to b04. notes.txt is neither counted
    // nor removed.
    EXPECT_EQ(cloud::prune(target, QStringLiteral("backups"), 20), 5);
    EXPECT_FALSE(QFile::exists(target.folder(QStringLiteral("backups")) + QStringLiteral("/b04.VCB")));
    EXPECT_TRUE(QFile::exists(target.folder(QStringLiteral("backups")) + QStringLiteral("/notes.txt")));
    QDir().mkpath(target.folder(QStringLiteral("customers")) + QStringLiteral("/c1"));
    write_text(target.folder(QStringLiteral("customers")) + QStringLiteral("/c1/p.html"), QByteArray(50, 'h'));
    write_text(target.folder(QStringLiteral("customers")) + QStringLiteral("/c2.html"), QByteArray(30, 'h'));
    const QVariantMap status = cloud::status(target);
    EXPECT_TRUE(status.value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(status.value(QStringLiteral("backups")).toInt(), 20);
    EXPECT_EQ(status.value(QStringLiteral("customers")).toInt(), 2);
    // 20 backups of 100 bytes plus customer files of 50 and 30 make 2080; the 7 bytes of notes.txt
    // are left out.
    EXPECT_EQ(status.value(QStringLiteral("size")).toLongLong(), 20 * 100 + 80);
    // The newest copy is b24, made 24 minutes after start.
    EXPECT_DOUBLE_EQ(status.value(QStringLiteral("last_backup_ts")).toDouble(),
                     start.addSecs(24 * 60).toSecsSinceEpoch());
    // Even with 0 to keep, one of the 20 copies stays, so pruning never empties the backups.
    EXPECT_EQ(cloud::prune(target, QStringLiteral("backups"), 0), 19);
}

// With a cloud password the mirrored copy is a container that opens with it;
// a password this computer cannot open stops mirroring; without one the plain copy goes.
TEST(Cloud, MirrorSealsWithTheCloudPassword)
{
    testing_support::TestCompany company;
    const QString root = company.env.root() + QStringLiteral("/sync");
    QDir().mkpath(root);
    company.db.set_setting(QStringLiteral("cloud_enabled"), true);
    company.db.set_setting(QStringLiteral("cloud_folder"), root);
    company.db.write([](app::core::db::Connection& c) {
        c.execute(QStringLiteral("INSERT OR REPLACE INTO company (id, name) VALUES (1, 'Cloud Co')"));
    });
    // Name and uid must equal those of the company, or folder() would point somewhere other than
    // where make_backup mirrors.
    const cloud::CloudTarget target{root, QStringLiteral("Cloud Co"), company.db.company_uid().toString()};

    // No put is called here: make_backup does the mirroring itself once the two cloud settings are
    // stored.
    const QString plain_local = backup::make_backup(company.db);
    const QString plain_copy = target.folder(QStringLiteral("backups")) + QLatin1Char('/') + QFileInfo(plain_local).fileName();
    EXPECT_EQ(read_bytes(plain_copy), read_bytes(plain_local));

    company.db.set_setting(QStringLiteral("cloud_backup_password"), app::core::secretbox::encrypt(QStringLiteral("ابر")));
    app::core::clock::FixedClock later(QDateTime::currentDateTime().addSecs(5));
    const QString local = backup::make_backup(company.db);
    const QString copy = target.folder(QStringLiteral("backups")) + QLatin1Char('/') + QFileInfo(local).fileName();
    ASSERT_TRUE(backup::is_encrypted(copy));
    EXPECT_FALSE(backup::is_encrypted(local));
    // The opened backup is a temporary file that the caller has to delete, hence _remove_temp
    // below.
    const QString opened = backup::_decrypt_to_temp(copy, QStringLiteral("ابر"));
    EXPECT_EQ(read_bytes(opened), read_bytes(local));
    backup::_remove_temp(opened);

    // Without the key file the stored password can no longer be decrypted, though the setting is
    // still there.
    QFile::remove(app::core::secretbox::_key_path());
    app::core::clock::FixedClock latest(QDateTime::currentDateTime().addSecs(10));
    const QString stranded = backup::make_backup(company.db);
    // The local backup still succeeds, but no copy goes out, not even a plain one.
    EXPECT_FALSE(QFile::exists(target.folder(QStringLiteral("backups")) + QLatin1Char('/') + QFileInfo(stranded).fileName()));
    EXPECT_EQ(backup::cloud_password_state(company.db), QStringLiteral("lost"));
}
