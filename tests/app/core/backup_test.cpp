// Backups: the encrypted container (checked against python3-cryptography and the
// openssl CLI both ways), making, pruning per company, restoring byte for byte,
// the tamper table, and kill -9 of a child process in the middle of a backup or
// a restore.
#include "app/core/backup.h"

#include "app/config.h"
#include "app/core/safe_file.h"
#include "app/core/clock.h"
#include "app/core/db/check.h"
#include "app/core/db/files.h"
#include "app/core/platform.h"
#include "app/core/security.h"
#include "support/company.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace backup = app::core::backup;
using testing_support::read_bytes;
using testing_support::TestCompany;
using testing_support::write_text;

namespace {

const QString NEEDS = QStringLiteral("این فایل پشتیبان با رمز عبور محافظت شده است؛ برای بازیابی آن رمز عبور لازم است.");
const QString DAMAGED = QStringLiteral("فایل پشتیبان آسیب دیده است.");
const QString UNREADABLE = QStringLiteral("فایل پشتیبان قابل خواندن نیست.");
const QString WRONG = QStringLiteral("رمز عبور پشتیبان اشتباه است.");
const QString PASSWORD = QStringLiteral("رمز ی قوی ");

// The container in Python, from the format alone: "dec" or "enc" of src into dst.
const char* PY_CONTAINER = R"(
import os, sys
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC
from cryptography.hazmat.primitives import hashes
mode, pw, src, dst = sys.argv[1], sys.argv[2].encode('utf-8'), sys.argv[3], sys.argv[4]
data = open(src, 'rb').read()
key = lambda salt: PBKDF2HMAC(hashes.SHA256(), 32, salt, 200000).derive(pw)
if mode == 'dec':
    assert data[:7] == b'VCBENC1'
    out = AESGCM(key(data[7:23])).decrypt(data[23:35], data[35:], None)
else:
    salt, nonce = os.urandom(16), os.urandom(12)
    out = b'VCBENC1' + salt + nonce + AESGCM(key(salt)).encrypt(nonce, data, None)
open(dst, 'wb').write(out)
)";

int run(const QString& program, const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000))
        return -1;
    if (out)
        *out = p.readAllStandardOutput();
    if (p.exitCode() != 0)
        ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
    return p.exitCode();
}

// The kill tests hash hundreds of backups: the streamed OpenSSL digest, not a
// whole read and Qt's own.
QByteArray sha(const QString& path) { return app::core::security::sha256_file(path).value_or(QString()).toLatin1(); }

QByteArray dump(const QString& path)
{
    QByteArray out;
    run(QStringLiteral("sqlite3"), {path, QStringLiteral(".dump")}, &out);
    return out;
}

class BackupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        company.env.env().set("TMPDIR", company.env.root() + QStringLiteral("/tmp"));
        QDir().mkpath(company.env.root() + QStringLiteral("/tmp"));
        rename(QStringLiteral("حمل\u200cونقل ستاره"));
        company.db.write([](app::core::db::Connection& c) {
            for (int i = 0; i < 300; ++i)
                c.execute(QStringLiteral("INSERT INTO settings(key, value) VALUES (:k, :v)"),
                          {{QStringLiteral("k"), QStringLiteral("filler_%1").arg(i)},
                           {QStringLiteral("v"), QString(200, QChar(u'ب'))}});
        });
    }
    void rename(const QString& name)
    {
        company.db.write([&](app::core::db::Connection& c) {
            c.execute(QStringLiteral("INSERT OR REPLACE INTO company (id, name) VALUES (1, :n)"), {{QStringLiteral("n"), name}});
        });
    }
    QString private_dir() const { return QString::fromStdString(app::core::platform::private_temp_dir()); }
    QStringList leftovers() const
    {
        QStringList found = QDir(private_dir()).entryList(QDir::Files | QDir::Hidden);
        for (const QString& dir : {app::config::backups_dir(), company.env.root()})
            for (const QString& name : QDir(dir).entryList({QStringLiteral("*.tmp"), QStringLiteral("*.restoring*")},
                                                           QDir::Files | QDir::Hidden))
                found << name;
        return found;
    }
    TestCompany company;
};

}  // namespace

// ---- the container against other implementations

// Our container opens in Python's AES-GCM and Python's container opens here;
// the key is the openssl CLI's PBKDF2 and the body its AES-CTR from counter 2.
TEST_F(BackupTest, ContainerMatchesPythonAndOpenssl)
{
    const QString plain = company.env.root() + QStringLiteral("/plain.bin");
    QByteArray bytes;
    for (int i = 0; i < 3 * 1024 * 1024 + 77; ++i)
        bytes.append(char(i * 7 + (i >> 11)));
    ASSERT_TRUE(write_text(plain, bytes));
    const QString ours = company.env.root() + QStringLiteral("/ours.vcb");
    backup::_encrypt_file(plain, ours, PASSWORD);
    EXPECT_EQ(QFileInfo(ours).size(), bytes.size() + 51);
    EXPECT_EQ(QFile(ours).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions{});

    const QString by_python = company.env.root() + QStringLiteral("/py_plain.bin");
    ASSERT_EQ(run(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(PY_CONTAINER),
                                              QStringLiteral("dec"), PASSWORD, ours, by_python}),
              0);
    EXPECT_EQ(read_bytes(by_python), bytes);

    const QString theirs = company.env.root() + QStringLiteral("/theirs.vcb");
    ASSERT_EQ(run(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(PY_CONTAINER),
                                              QStringLiteral("enc"), PASSWORD, plain, theirs}),
              0);
    const QString back = company.env.root() + QStringLiteral("/back.bin");
    backup::_decrypt_file(theirs, back, PASSWORD);
    EXPECT_EQ(read_bytes(back), bytes);
    EXPECT_EQ(backup::_decrypt_bytes(read_bytes(theirs), PASSWORD), bytes);

    // openssl: the same key from the same salt, and the body is AES-CTR under nonce || 00000002.
    const QByteArray container = read_bytes(ours);
    const QByteArray salt = container.mid(7, 16);
    QByteArray key_hex;
    run(QStringLiteral("openssl"),
        {QStringLiteral("kdf"), QStringLiteral("-keylen"), QStringLiteral("32"), QStringLiteral("-kdfopt"),
         QStringLiteral("digest:SHA256"), QStringLiteral("-kdfopt"), QStringLiteral("pass:") + PASSWORD,
         QStringLiteral("-kdfopt"), QStringLiteral("hexsalt:") + QString::fromLatin1(salt.toHex()),
         QStringLiteral("-kdfopt"), QStringLiteral("iter:200000"), QStringLiteral("PBKDF2")},
        &key_hex);
    const QByteArray key = backup::_derive_key(PASSWORD, salt);
    EXPECT_EQ(QByteArray::fromHex(key_hex.trimmed().replace(':', "")), key);
    const QString body = company.env.root() + QStringLiteral("/body.bin");
    write_text(body, container.mid(35, container.size() - 51));
    const QString ctr = company.env.root() + QStringLiteral("/ctr.bin");
    run(QStringLiteral("openssl"), {QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-aes-256-ctr"),
                                    QStringLiteral("-K"), QString::fromLatin1(key.toHex()), QStringLiteral("-iv"),
                                    QString::fromLatin1(container.mid(23, 12).toHex()) + QStringLiteral("00000002"),
                                    QStringLiteral("-in"), body, QStringLiteral("-out"), ctr});
    EXPECT_EQ(read_bytes(ctr), bytes);
}

// The key is the password's UTF-8 bytes as given: Persian ی is not Arabic ي and a trailing space counts.  // text-as-typed
TEST_F(BackupTest, PasswordBytesAreTakenAsGiven)
{
    const QByteArray sealed = backup::_encrypt_bytes("data", QStringLiteral("ری "));
    EXPECT_EQ(backup::_decrypt_bytes(sealed, QStringLiteral("ری ")), QByteArray("data"));
    for (const QString& other : {QStringLiteral("ري "), QStringLiteral("ری")}) {  // text-as-typed
        try {
            backup::_decrypt_bytes(sealed, other);
            ADD_FAILURE() << "opened with another password";
        } catch (const backup::InvalidBackup& e) {
            EXPECT_EQ(e.message(), WRONG);
        }
    }
    EXPECT_NE(backup::_encrypt_bytes("data", QStringLiteral("x")), backup::_encrypt_bytes("data", QStringLiteral("x")));
}

// ---- making and restoring

// A backup of a file with un-checkpointed log content and a second writer
// holds what was committed; the encrypted one decrypts to a file whose dump
// equals the company's, and a restore makes the target byte for byte that file.
TEST_F(BackupTest, MakeAndRestoreKeepEveryByte)
{
    // The sqlite3 CLI writes as a second process; its commit stays in the log.
    run(QStringLiteral("sqlite3"), {company.path, QStringLiteral("PRAGMA wal_autocheckpoint=0; INSERT INTO settings(key,value) "
                                                                 "VALUES('from_cli','yes');")});
    ASSERT_TRUE(QFileInfo(company.path + QStringLiteral("-wal")).size() > 0);
    const QByteArray before = dump(company.path);

    const QString plain = backup::make_backup(company.db);
    EXPECT_TRUE(QFileInfo(plain).fileName().startsWith(QStringLiteral("Velcurin_حمل_ونقل_ستاره_"))) << plain.toStdString();
    EXPECT_TRUE(plain.endsWith(QStringLiteral("_manual.vcb")));
    EXPECT_FALSE(backup::is_encrypted(plain));
    EXPECT_EQ(dump(plain), before);

    const QString sealed = backup::make_backup(company.db, company.env.root() + QStringLiteral("/chosen/deep"),
                                               QStringLiteral("manual"), PASSWORD);
    EXPECT_TRUE(backup::is_encrypted(sealed));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    const QString opened = company.env.root() + QStringLiteral("/opened.db");
    ASSERT_EQ(run(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(PY_CONTAINER),
                                              QStringLiteral("dec"), PASSWORD, sealed, opened}),
              0);
    EXPECT_EQ(dump(opened), before);
    EXPECT_EQ(backup::validate_backup(sealed, PASSWORD), QStringLiteral("حمل\u200cونقل ستاره"));

    // Restore over a file that has its own log and companions.
    const QString target = company.env.root() + QStringLiteral("/other.db");
    {
        app::core::db::Database other(target);
        other.initialize();
        other.set_setting(QStringLiteral("only_in_old"), QStringLiteral("1"));
        other.dispose();
    }
    const QByteArray old_dump = dump(target);
    const QString safety = backup::restore_backup(sealed, target, PASSWORD);
    EXPECT_EQ(sha(target), sha(opened));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("-wal")));
    EXPECT_FALSE(backup::is_encrypted(safety));
    EXPECT_EQ(dump(safety), old_dump);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();

    // A plain restore onto a path that does not exist yet.
    const QString fresh = company.env.root() + QStringLiteral("/new/fresh.db");
    const QString none = backup::restore_backup(plain, fresh);
    EXPECT_FALSE(QFileInfo::exists(none));
    EXPECT_EQ(sha(fresh), sha(plain));
}

// Every damaged or wrongly opened container is refused with its sentence,
// leaves the target as it was and no temporary behind.
TEST_F(BackupTest, TamperTable)
{
    const QString sealed = backup::make_backup(company.db, {}, QStringLiteral("manual"), PASSWORD);
    const QByteArray good = read_bytes(sealed);
    const QString target = company.env.root() + QStringLiteral("/target.db");
    write_text(target, "old content");
    struct Case {
        const char* name;
        std::function<QByteArray(QByteArray)> change;
        std::optional<QString> password;
        QString message;
    };
    const auto flip = [](int offset) {
        return [offset](QByteArray d) {
            const int at = offset < 0 ? int(d.size()) + offset : offset;
            d[at] = char(d[at] ^ 0x40);
            return d;
        };
    };
    const auto cut = [](int size) { return [size](QByteArray d) { return d.left(size); }; };
    const auto same = [](QByteArray d) { return d; };
    const QList<Case> cases{
        {"salt", flip(10), PASSWORD, WRONG},
        {"nonce", flip(30), PASSWORD, WRONG},
        {"body_start", flip(35), PASSWORD, WRONG},
        {"body_middle", flip(int(good.size() / 2)), PASSWORD, WRONG},
        {"tag", flip(-1), PASSWORD, WRONG},
        {"cut_to_magic", cut(7), PASSWORD, DAMAGED},
        {"cut_to_34", cut(34), PASSWORD, DAMAGED},
        {"header_only", cut(35), PASSWORD, WRONG},
        {"cut_in_tag", cut(int(good.size()) - 1), PASSWORD, WRONG},
        {"wrong_password", same, QStringLiteral("رمز دیگر"), WRONG},
        {"empty_password", same, QString(), NEEDS},
        {"no_password", same, std::nullopt, NEEDS},
        {"damaged_without_password", cut(20), std::nullopt, NEEDS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = company.env.root() + QStringLiteral("/tampered.vcb");
        write_text(file, c.change(good));
        for (int restore = 0; restore < 2; ++restore) {
            try {
                if (restore)
                    backup::restore_backup(file, target, c.password);
                else
                    backup::validate_backup(file, c.password);
                ADD_FAILURE() << "accepted";
            } catch (const backup::InvalidBackup& e) {
                EXPECT_EQ(e.message(), c.message);
            }
        }
        EXPECT_EQ(read_bytes(target), QByteArray("old content"));
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
        EXPECT_TRUE(QDir(app::config::backups_dir()).entryList({QStringLiteral("before_restore_*")}).isEmpty());
    }
}

// A backup written by a newer program, plain or encrypted, is refused by the
// check and by the restore with the newer-program sentence, before anything is
// replaced: the target keeps its bytes and no safety copy is taken. A backup
// from before files carried a version is still accepted.
TEST_F(BackupTest, BackupOfNewerProgramIsRefused)
{
    const QString newer_sentence = QStringLiteral("این شرکت با نسخه جدیدتر برنامه ذخیره شده است؛ برنامه را به‌روز کنید.");
    const QString newer = backup::make_backup(company.db, company.env.root() + QStringLiteral("/src"));
    run(QStringLiteral("sqlite3"), {newer, QStringLiteral("UPDATE meta SET value='%1' WHERE key='schema_version';")
                                               .arg(app::config::SCHEMA_VERSION + 1)});
    const QString newer_sealed = company.env.root() + QStringLiteral("/src/newer_sealed.vcb");
    backup::_encrypt_file(newer, newer_sealed, PASSWORD);

    const QString target = company.env.root() + QStringLiteral("/target.db");
    {
        app::core::db::Database other(target);
        other.initialize();
        other.dispose();
    }
    const QByteArray target_before = sha(target);
    const struct {
        const char* name;
        QString file;
        std::optional<QString> password;
    } cases[] = {{"plain", newer, std::nullopt}, {"sealed", newer_sealed, PASSWORD}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int restore = 0; restore < 2; ++restore) {
            try {
                if (restore)
                    backup::restore_backup(c.file, target, c.password);
                else
                    backup::inspect_backup(c.file, c.password);
                ADD_FAILURE() << "accepted";
            } catch (const backup::InvalidBackup& e) {
                EXPECT_EQ(e.message(), newer_sentence);
            }
        }
        EXPECT_EQ(sha(target), target_before);
        EXPECT_TRUE(QDir(app::config::backups_dir()).entryList({QStringLiteral("before_restore_*")}).isEmpty());
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    }

    // No version at all: an old program's file, restored as before.
    const QString unversioned = backup::make_backup(company.db, company.env.root() + QStringLiteral("/old"));
    run(QStringLiteral("sqlite3"), {unversioned, QStringLiteral("DROP TABLE meta;")});
    EXPECT_EQ(backup::validate_backup(unversioned), QStringLiteral("حمل\u200cونقل ستاره"));
    EXPECT_NO_THROW(backup::restore_backup(unversioned, target));
    EXPECT_EQ(sha(target), sha(unversioned));
}

// ---- the check of the staged file

namespace {

// A copy of `source` whose index on settings(value) misses the rows added after
// it was hidden from the schema: every page reads, yet the index lies.
void break_index(const QString& file)
{
    run(QStringLiteral("sqlite3"),
        {file, QStringLiteral("PRAGMA journal_mode=DELETE; CREATE INDEX ix_check_value ON settings(value);")});
    QByteArray root;
    run(QStringLiteral("sqlite3"), {file, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name='ix_check_value';")},
        &root);
    run(QStringLiteral("sqlite3"), {file, QStringLiteral("PRAGMA writable_schema=ON; DELETE FROM sqlite_master WHERE "
                                                         "name='ix_check_value';")});
    run(QStringLiteral("sqlite3"), {file, QStringLiteral("INSERT INTO settings(key, value) VALUES ('unindexed', 'x');")});
    run(QStringLiteral("sqlite3"),
        {file, QStringLiteral("PRAGMA writable_schema=ON; INSERT INTO sqlite_master VALUES ('index', 'ix_check_value', "
                              "'settings', %1, 'CREATE INDEX ix_check_value ON settings(value)');")
                   .arg(QString::fromLatin1(root.trimmed()))});
}

}  // namespace

// A backup whose every page reads but whose index misses a row is refused as
// damaged by the check before a restore and by the restore itself, plain or
// sealed, and the target keeps its bytes.
TEST_F(BackupTest, AnIndexMissingARowIsFoundByEveryRoad)
{
    const QString plain = backup::make_backup(company.db, company.env.root() + QStringLiteral("/src"));
    break_index(plain);
    QByteArray verdict;
    run(QStringLiteral("sqlite3"), {plain, QStringLiteral("PRAGMA integrity_check;")}, &verdict);
    ASSERT_NE(verdict.trimmed(), QByteArray("ok"));
    const QString sealed = company.env.root() + QStringLiteral("/src/broken_sealed.vcb");
    backup::_encrypt_file(plain, sealed, PASSWORD);
    const QString target = company.env.root() + QStringLiteral("/target.db");
    write_text(target, "old content");

    const struct {
        const char* name;
        QString file;
        std::optional<QString> password;
    } cases[] = {{"plain", plain, std::nullopt}, {"sealed", sealed, PASSWORD}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int restore = 0; restore < 2; ++restore) {
            try {
                if (restore)
                    backup::restore_backup(c.file, target, c.password);
                else
                    backup::validate_backup(c.file, c.password);
                ADD_FAILURE() << "accepted";
            } catch (const backup::InvalidBackup& e) {
                EXPECT_EQ(e.message(), DAMAGED);
            }
        }
        EXPECT_EQ(read_bytes(target), QByteArray("old content"));
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    }
}

// A backup damaged on disk is refused by the check before a restore, which
// reads a finished backup through the memory map: the map reaches the same
// verdict as the page cache for pages overwritten, a file cut short in the
// middle of a page or a page missing at the end, and a broken header.
TEST_F(BackupTest, ADamagedBackupIsRefusedThroughTheMap)
{
    const QString good = backup::make_backup(company.db, company.env.root() + QStringLiteral("/good"));
    const QByteArray bytes = read_bytes(good);
    ASSERT_GT(bytes.size(), 8 * 4096);
    const auto overwrite = [&](qsizetype at, qsizetype count) {
        QByteArray b = bytes;
        for (qsizetype i = 0; i < count; ++i)
            b[at + i] = char(0xA5 ^ (i * 7));
        return b;
    };
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"page_in_the_middle", overwrite(3 * 4096, 4096)},
        {"last_page", overwrite(bytes.size() - 4096, 4096)},
        {"cut_mid_page", bytes.left(bytes.size() - 4096 - 1000)},
        {"cut_page_short", bytes.left(bytes.size() - 4096)},
        {"header", overwrite(0, 100)},
    };
    const QString target = company.env.root() + QStringLiteral("/target.db");
    write_text(target, "old content");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = company.env.root() + QStringLiteral("/damaged_%1.db").arg(QLatin1String(c.name));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.content);
        out.close();
        const auto verdict = [&](bool mapped) {
            try {
                return app::core::db::integrity_check(file, mapped);
            } catch (const app::core::db::DatabaseError& e) {
                return QStringLiteral("error %1").arg(e.code());
            }
        };
        const QString through_cache = verdict(false);
        EXPECT_NE(through_cache, QStringLiteral("ok"));
        EXPECT_EQ(verdict(true), through_cache);
        for (int restore = 0; restore < 2; ++restore) {
            try {
                if (restore)
                    backup::restore_backup(file, target);
                else
                    backup::validate_backup(file);
                ADD_FAILURE() << "accepted";
            } catch (const backup::InvalidBackup& e) {
                EXPECT_TRUE(e.message() == DAMAGED || e.message() == UNREADABLE) << e.message().toStdString();
            }
        }
        EXPECT_EQ(read_bytes(target), QByteArray("old content"));
        EXPECT_EQ(read_bytes(file), c.content);
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    }
    EXPECT_EQ(backup::validate_backup(good), QStringLiteral("حمل\u200cونقل ستاره"));
}

// The check of the staged file tells how far it has come, ending at the file's
// size; a stop asked during the copy or the check ends the restore there, with
// the target untouched, no safety copy and nothing staged left.
TEST_F(BackupTest, TheRestoreCheckReportsProgressAndStops)
{
    company.db.write([](app::core::db::Connection& c) {
        for (int i = 0; i < 4000; ++i)
            c.execute(QStringLiteral("INSERT INTO settings(key, value) VALUES (:k, :v)"),
                      {{QStringLiteral("k"), QStringLiteral("more_%1").arg(i)}, {QStringLiteral("v"), QString(300, QChar(u'پ'))}});
    });
    const QString sealed = backup::make_backup(company.db, company.env.root() + QStringLiteral("/src"),
                                               QStringLiteral("manual"), PASSWORD);
    const QString target = company.env.root() + QStringLiteral("/target.db");

    QList<QPair<qint64, qint64>> seen;
    backup::RestoreWatch watch;
    watch.checking = [&](qint64 done, qint64 total) { seen.append({done, total}); };
    backup::restore_backup(sealed, target, PASSWORD, {}, {}, watch);
    ASSERT_GE(seen.size(), 2);
    for (int i = 1; i < seen.size(); ++i)
        EXPECT_LE(seen[i - 1].first, seen[i].first);
    for (int i = 0; i + 1 < seen.size(); ++i)
        EXPECT_LT(seen[i].first, seen[i].second);
    EXPECT_EQ(seen.last().first, QFileInfo(target).size());
    EXPECT_EQ(seen.last().second, QFileInfo(target).size());

    write_text(target, "old content");
    const struct {
        const char* name;
        bool in_check;
    } stops[] = {{"during the copy", false}, {"during the check", true}};
    for (const auto& s : stops) {
        SCOPED_TRACE(s.name);
        bool checking = false;
        bool replaced = false;
        backup::RestoreWatch stopping;
        stopping.checking = [&](qint64, qint64) { checking = true; };
        stopping.stop_requested = [&] { return !s.in_check || checking; };
        EXPECT_THROW(backup::restore_backup(sealed, target, PASSWORD, {}, [&] { replaced = true; }, stopping),
                     backup::RestoreStopped);
        EXPECT_EQ(checking, s.in_check);
        EXPECT_FALSE(replaced);
        EXPECT_EQ(read_bytes(target), QByteArray("old content"));
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
        EXPECT_TRUE(QDir(app::config::backups_dir()).entryList({QStringLiteral("before_restore_*")}).isEmpty());
    }
}


// A company file chosen as the backup while its log still holds commits: the
// restored file holds what the check read, the log's rows included, and the
// chosen file and its log are left as they were.
TEST_F(BackupTest, RestoreFromFileWithLogTakesTheLogToo)
{
    run(QStringLiteral("sqlite3"), {company.path, QStringLiteral("PRAGMA wal_autocheckpoint=0; INSERT INTO settings(key,value) "
                                                                 "VALUES('from_cli','yes');")});
    const QString log = company.path + QStringLiteral("-wal");
    ASSERT_GT(QFileInfo(log).size(), 0);
    const QByteArray log_before = sha(log);
    const QByteArray file_before = sha(company.path);
    EXPECT_EQ(backup::validate_backup(company.path), QStringLiteral("حمل\u200cونقل ستاره"));

    const QString target = company.env.root() + QStringLiteral("/restored/target.db");
    backup::restore_backup(company.path, target);
    auto restored = app::core::db::Database::open_read_only(target);
    EXPECT_EQ(restored.scalar(QStringLiteral("SELECT value FROM settings WHERE key='from_cli'")).toString(),
              QStringLiteral("yes"));
    restored.dispose();
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("-wal")));
    EXPECT_EQ(sha(company.path), file_before);
    EXPECT_EQ(sha(log), log_before);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
}

// Two companies sharing one backups folder, 40 exit backups each: each keeps
// its own newest 30; manual backups and safety copies are never touched.
TEST_F(BackupTest, PruningCountsOnlyThisCompany)
{
    TestCompany second;  // its own data folder: point it at ours
    const QString folder = app::config::backups_dir();
    app::core::db::Database other(second.path);
    other.write([](app::core::db::Connection& c) {
        c.execute(QStringLiteral("INSERT OR REPLACE INTO company (id, name) VALUES (1, 'Trans Co. (Tehran)')"));
    });
    write_text(folder + QStringLiteral("/before_restore_20240101_000000.vcb"), "x");
    QDateTime moment(QDate(2024, 3, 21), QTime(14, 30, 5));
    QStringList kept_a;
    for (int i = 0; i < 40; ++i) {
        app::core::clock::FixedClock fixed(moment.addSecs(i * 60));
        for (app::core::db::Database* db : {&company.db, &other}) {
            const QString path = backup::make_backup(*db, folder, QStringLiteral("auto"));
            app::core::safe_file::set_mtime(path, moment.addSecs(i * 60));
            backup::prune_backups(*db, 30, folder, QStringLiteral("auto"));
        }
    }
    {
        app::core::clock::FixedClock fixed(moment);
        backup::make_backup(company.db, folder, QStringLiteral("manual"));
    }
    QDir dir(folder);
    EXPECT_EQ(dir.entryList({QStringLiteral("Velcurin_حمل_ونقل_ستاره_*_auto.vcb")}).size(), 30);
    EXPECT_EQ(dir.entryList({QStringLiteral("Velcurin_Trans_Co_Tehran_*_auto.vcb")}).size(), 30);
    EXPECT_EQ(dir.entryList({QStringLiteral("*_manual.vcb")}).size(), 1);
    EXPECT_EQ(dir.entryList({QStringLiteral("before_restore_*")}).size(), 1);
    // The oldest ten of each went.
    const QString theirs = QStringLiteral("Velcurin_Trans_Co_Tehran_") + other.company_uid().toString();
    EXPECT_FALSE(dir.exists(theirs + QStringLiteral("_20240321_143905_auto.vcb")));
    EXPECT_TRUE(dir.exists(theirs + QStringLiteral("_20240321_144005_auto.vcb")));
    // Keep 0 leaves one; the extension matches in any case.
    dir.rename(theirs + QStringLiteral("_20240321_150805_auto.vcb"), theirs + QStringLiteral("_20240321_150805_auto.VCB"));
    EXPECT_EQ(backup::prune_backups(other, 0, folder, QStringLiteral("auto")), 29);
    EXPECT_EQ(dir.entryList({QStringLiteral("Velcurin_Trans_Co_Tehran_*")}).size(), 1);
    other.dispose();
}

// Backups of one second each get a file of their own: a plain one, then an
// encrypted one, then another plain one. The first keeps the plain name, the
// later ones are numbered before the tag; each path answered still holds its
// own backup, and pruning counts the numbered ones among the tag's backups.
TEST_F(BackupTest, BackupsOfOneSecondKeepTheirOwnFiles)
{
    const QString folder = app::config::backups_dir();
    const QDateTime moment(QDate(2024, 3, 21), QTime(14, 30, 5));
    QStringList paths;
    {
        app::core::clock::FixedClock fixed(moment);
        paths << backup::make_backup(company.db, folder, QStringLiteral("manual"));
        paths << backup::make_backup(company.db, folder, QStringLiteral("manual"), PASSWORD);
        paths << backup::make_backup(company.db, folder, QStringLiteral("manual"));
    }
    const QString stem = QStringLiteral("Velcurin_حمل_ونقل_ستاره_") + company.db.company_uid().toString()
                         + QStringLiteral("_20240321_143005");
    const QString expected[] = {stem + QStringLiteral("_manual.vcb"), stem + QStringLiteral("_2_manual.vcb"),
                                stem + QStringLiteral("_3_manual.vcb")};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(paths[i].toStdString(), (folder + QStringLiteral("/") + expected[i]).toStdString());
    EXPECT_FALSE(backup::is_encrypted(paths[0]));
    EXPECT_TRUE(backup::is_encrypted(paths[1]));
    EXPECT_FALSE(backup::is_encrypted(paths[2]));
    EXPECT_EQ(backup::validate_backup(paths[0]), QStringLiteral("حمل\u200cونقل ستاره"));
    EXPECT_EQ(backup::validate_backup(paths[1], PASSWORD), QStringLiteral("حمل\u200cونقل ستاره"));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();

    // Pruning the manual backups to one keeps the newest, numbered or not.
    for (int i = 0; i < paths.size(); ++i)
        app::core::safe_file::set_mtime(paths[i], moment.addSecs(i == 1 ? 60 : i));
    EXPECT_EQ(backup::prune_backups(company.db, 1, folder, QStringLiteral("manual")), 2);
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.vcb")}), QStringList({stem + QStringLiteral("_2_manual.vcb")}));
}

// Companies whose names share a slug ("Aria Co." and "Aria Co", "A/B" and
// "A:B") never prune each other's backups, locally or in the cloud folder:
// each keeps its own newest ones, told apart by the company's identity. A file
// named by the slug alone, whose company cannot be told, is never pruned.
TEST_F(BackupTest, NamesakesPruneOnlyTheirOwnBackups)
{
    const QString folder = app::config::backups_dir();
    const QString cloud_root = company.env.root() + QStringLiteral("/cloud");
    const QList<QPair<QString, QString>> pairs{{QStringLiteral("Aria Co."), QStringLiteral("Aria Co")},
                                               {QStringLiteral("A/B"), QStringLiteral("A:B")}};
    int round = 0;
    for (const auto& [first, second] : pairs) {
        SCOPED_TRACE(second.toStdString());
        for (const QString& dir : {folder, cloud_root})
            QDir(dir).removeRecursively();
        QDir().mkpath(folder);
        QDir().mkpath(cloud_root);
        rename(first);
        app::core::db::Database other(company.env.root() + QStringLiteral("/other_%1.db").arg(++round));
        other.initialize();
        other.write([&](app::core::db::Connection& c) {
            c.execute(QStringLiteral("INSERT OR REPLACE INTO company (id, name) VALUES (1, :n)"), {{QStringLiteral("n"), second}});
        });
        for (app::core::db::Database* db : {&company.db, &other}) {
            db->set_setting(QStringLiteral("cloud_enabled"), QStringLiteral("1"));
            db->set_setting(QStringLiteral("cloud_folder"), cloud_root);
            db->set_setting(QStringLiteral("cloud_backup_keep"), QStringLiteral("2"));
        }
        const QString old_name = QStringLiteral("Velcurin_") + backup::_slug(first) + QStringLiteral("_20200101_000000_auto.vcb");
        write_text(folder + QLatin1Char('/') + old_name, "older backup");
        const QDateTime moment(QDate(2024, 3, 21), QTime(14, 30, 5));
        app::core::safe_file::set_mtime(folder + QLatin1Char('/') + old_name, moment.addDays(-1000));
        for (int i = 0; i < 5; ++i) {
            app::core::clock::FixedClock fixed(moment.addSecs(i * 60));
            for (app::core::db::Database* db : {&company.db, &other}) {
                const QString path = backup::make_backup(*db, folder, QStringLiteral("auto"));
                app::core::safe_file::set_mtime(path, moment.addSecs(i * 60));
                backup::prune_backups(*db, 2, folder, QStringLiteral("auto"));
            }
        }
        const QString mine = company.db.company_uid().toString();
        const QString theirs = other.company_uid().toString();
        ASSERT_NE(mine, theirs);
        const auto owners = [](const QStringList& files) {
            QMap<QString, int> count;
            for (const QString& file : files)
                ++count[backup::inspect_backup(file).uid];
            return count;
        };
        QStringList local;
        for (const QFileInfo& f : QDir(folder).entryInfoList({QStringLiteral("*_auto.vcb")}, QDir::Files))
            if (f.fileName() != old_name)
                local << f.absoluteFilePath();
        EXPECT_EQ(owners(local), (QMap<QString, int>{{mine, 2}, {theirs, 2}}));
        EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + old_name));
        QStringList in_cloud;
        QDirIterator it(cloud_root, {QStringLiteral("*.vcb")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            in_cloud << it.next();
        EXPECT_EQ(owners(in_cloud), (QMap<QString, int>{{mine, 2}, {theirs, 2}}));
        other.dispose();
    }
}

// The data folder and its folders are made for this user alone, and every
// company file, backup and safety copy is readable by this user only, whatever
// the process's umask would have given them.
TEST(PrivateModes, OwnerOnlyUnderAnyUmask)
{
    const auto mode_of = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    for (const mode_t mask : {mode_t(0022), mode_t(0000), mode_t(0002)}) {
        SCOPED_TRACE(mask);
        const mode_t saved = ::umask(mask);
        {
            testing_support::TempEnv env;
            env.env().set("TMPDIR", env.root() + QStringLiteral("/tmp"));
            for (const QString& dir : {app::config::data_dir(), app::config::companies_dir(), app::config::backups_dir()})
                EXPECT_EQ(mode_of(dir), 0700) << dir.toStdString();
            app::core::db::NewCompanyFile made;
            {
                app::core::db::Database db(made.path());
                db.initialize();
                db.write([](app::core::db::Connection& c) {
                    c.execute(QStringLiteral("INSERT OR REPLACE INTO company (id, name) VALUES (1, 'Private')"));
                });
                db.dispose();
            }
            made.keep();
            const QString path = made.final_path();
            EXPECT_EQ(mode_of(path), 0600);
            app::core::db::Database db(path);
            db.set_setting(QStringLiteral("k"), QStringLiteral("v"));
            if (QFileInfo::exists(path + QStringLiteral("-wal"))) {
                EXPECT_EQ(mode_of(path + QStringLiteral("-wal")), 0600);
            }
            const QString plain = backup::make_backup(db, {}, QStringLiteral("auto"));
            const QString sealed = backup::make_backup(db, {}, QStringLiteral("manual"), PASSWORD);
            db.dispose();
            const QString safety = backup::restore_backup(plain, path);
            for (const QString& file : {plain, sealed, safety, path})
                EXPECT_EQ(mode_of(file), 0600) << file.toStdString();
        }
        ::umask(saved);
    }
}

TEST(BackupSlug, Table)
{
    const QList<QPair<QString, QString>> cases{
        {QStringLiteral("Trans Co. (Tehran)"), QStringLiteral("Trans_Co_Tehran")},
        {QStringLiteral("حمل\u200cونقل ستاره"), QStringLiteral("حمل_ونقل_ستاره")},
        {QStringLiteral("شرکت ۱۲۳"), QStringLiteral("شرکت_۱۲۳")},
        {QStringLiteral("a/b\\c:d"), QStringLiteral("a_b_c_d")},
        {QStringLiteral("-- Tabriz --"), QStringLiteral("Tabriz")},
        {QStringLiteral("!!!"), QStringLiteral("company")},
        {QString(), QStringLiteral("company")},
        {QString(39, QLatin1Char('x')) + QStringLiteral(" yz"), QString(39, QLatin1Char('x')) + QStringLiteral("_")},
    };
    for (const auto& [name, slug] : cases)
        EXPECT_EQ(backup::_slug(name), slug) << name.toStdString();
}

// ---- kill -9 at random points

// The child side: runs only when the parent test starts this program with a mode.
TEST(BackupChild, Run)
{
    const QString mode = qEnvironmentVariable("VELCURIN_BACKUP_CHILD");
    if (mode.isEmpty())
        GTEST_SKIP() << "started by the kill tests only";
    const QString a = qEnvironmentVariable("VELCURIN_CHILD_A");
    const QString b = qEnvironmentVariable("VELCURIN_CHILD_B");
    const QString out = qEnvironmentVariable("VELCURIN_CHILD_OUT");
    app::core::db::Database db(a);
    for (int i = 0;; ++i) {
        if (mode == QLatin1String("plain") || mode == QLatin1String("sealed"))
            // A tag of its own per backup: two backups within one second never share a name.
            backup::make_backup(db, out, QStringLiteral("k%1_%2").arg(QCoreApplication::applicationPid()).arg(i),
                                mode == QLatin1String("sealed") ? std::optional<QString>(PASSWORD) : std::nullopt);
        else
            backup::restore_backup((i % 2) ? a : b, out, (i % 2) ? std::nullopt : std::optional<QString>(PASSWORD));
    }
}

class KillTest : public BackupTest {
protected:
    // Starts this program in `mode` and kills it with SIGKILL after a random wait.
    void kill_child(const QString& mode, const QString& a, const QString& b, const QString& out, int max_ms)
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELCURIN_BACKUP_CHILD"), mode);
        env.insert(QStringLiteral("VELCURIN_CHILD_A"), a);
        env.insert(QStringLiteral("VELCURIN_CHILD_B"), b);
        env.insert(QStringLiteral("VELCURIN_CHILD_OUT"), out);
        env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
        env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=BackupChild.Run")});
        ASSERT_TRUE(child.waitForStarted());
        QThread::msleep(150 + QRandomGenerator::global()->bounded(max_ms));
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished(10000);
    }
};

// A file as the file system sees it: rewritten in place or replaced, it
// changes at least one of these.
struct FileStamp {
    ino_t inode = 0;
    off_t size = 0;
    qint64 mtime_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stamp_of(const QString& path)
{
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {st.st_ino, st.st_size, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Killed mid-backup: every file under a final name is a whole, valid backup,
// earlier ones keep their bytes, an encrypted run leaves no plain bytes outside
// the private folder, and the start-up sweep clears every temporary. The runs
// leave hundreds of backups: an earlier one is hashed when it first shows and
// once more at the end, and in between its stamp must not change.
TEST_F(KillTest, MidBackup)
{
    const QString out = app::config::backups_dir();
    company.db.dispose();
    QMap<QString, QPair<QByteArray, FileStamp>> seen;
    for (int run_no = 0; run_no < 24; ++run_no) {
        const bool sealed_run = run_no % 3 != 0;
        kill_child(sealed_run ? QStringLiteral("sealed") : QStringLiteral("plain"), company.path, {}, out, 1200);
        for (const QFileInfo& f : QDir(out).entryInfoList(QDir::Files | QDir::Hidden)) {
            const QString name = f.fileName();
            if (sealed_run && !seen.contains(name)) {
                QFile file(f.filePath());
                ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
                EXPECT_FALSE(file.read(16).startsWith("SQLite format 3")) << name.toStdString();
            }
            if (!name.endsWith(QStringLiteral(".vcb")))
                continue;
            if (seen.contains(name)) {
                EXPECT_TRUE(seen.value(name).second == stamp_of(f.filePath())) << name.toStdString();
                continue;
            }
            const bool sealed = backup::is_encrypted(f.filePath());
            EXPECT_NO_THROW(
                backup::validate_backup(f.filePath(), sealed ? std::optional<QString>(PASSWORD) : std::nullopt))
                << name.toStdString();
            seen.insert(name, {sha(f.filePath()), stamp_of(f.filePath())});
        }
        backup::sweep_temps();
        EXPECT_TRUE(QDir(out).entryList({QStringLiteral("*.tmp*")}, QDir::Files | QDir::Hidden).isEmpty());
        EXPECT_TRUE(QDir(private_dir()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    EXPECT_GE(seen.size(), 1);
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        EXPECT_EQ(sha(out + QLatin1Char('/') + it.key()), it.value().first) << it.key().toStdString();
}

// Killed mid-restore: the target is always wholly the one backup or the other.
TEST_F(KillTest, MidRestore)
{
    const QString plain = backup::make_backup(company.db, company.env.root() + QStringLiteral("/src"));
    rename(QStringLiteral("شرکت دوم"));
    const QString sealed = backup::make_backup(company.db, company.env.root() + QStringLiteral("/src"),
                                               QStringLiteral("manual"), PASSWORD);
    company.db.dispose();
    const QString other_plain = company.env.root() + QStringLiteral("/other_plain.db");
    backup::_decrypt_file(sealed, other_plain, PASSWORD);
    const QSet<QByteArray> wholes{sha(plain), sha(other_plain)};
    const QString target = app::config::companies_dir() + QStringLiteral("/target.db");
    QFile::copy(plain, target);
    for (int run_no = 0; run_no < 24; ++run_no) {
        kill_child(QStringLiteral("restore"), plain, sealed, target, 1200);
        EXPECT_TRUE(wholes.contains(sha(target))) << "run " << run_no;
        backup::sweep_temps();
        EXPECT_TRUE(QDir(app::config::companies_dir()).entryList({QStringLiteral("*.restoring*")}).isEmpty());
    }
}
