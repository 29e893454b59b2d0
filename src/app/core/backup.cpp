/*
 * Makes, seals, checks, restores and prunes company backups: SQLite files, either plain or wrapped
 * in an AES-256-GCM container of magic, salt, nonce, body and tag. A new backup is written under a
 * temporary name, renamed when complete, then mirrored to the cloud folder if the settings ask for
 * it. A restore stages the backup beside its target, checks the staged file, copies the file being
 * replaced and renames the staged one into place. Backup names carry the company's identity, which
 * pruning relies on to tell whose a file is.
 */
#include "app/core/backup.h"

#include "app/config.h"
#include "app/core/clock.h"
#include "app/core/db/check.h"
#include "app/core/db/copy.h"
#include "app/core/cloud.h"
#include "app/core/platform.h"
#include "app/core/safe_file.h"
#include "app/core/secretbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace app::core::backup {

namespace {

const QString UNREADABLE = QStringLiteral("فایل پشتیبان قابل خواندن نیست.");
// Used for a container shorter than its header and for a database whose integrity check answers
// anything but "ok".
const QString DAMAGED = QStringLiteral("فایل پشتیبان آسیب دیده است.");
const QString FOREIGN = QStringLiteral("این فایل، پشتیبان معتبر این نرم‌افزار نیست.");
const QString NEEDS_PASSWORD =
    QStringLiteral("این فایل پشتیبان با رمز عبور محافظت شده است؛ برای بازیابی آن رمز عبور لازم است.");
// Also stands for a container that was altered or cut short after its header: a GCM tag that does
// not match cannot tell a wrong key from changed bytes.
const QString WRONG_PASSWORD = QStringLiteral("رمز عبور پشتیبان اشتباه است.");
const QString CLOUD_PASSWORD_LOST = QStringLiteral(
    "رمز پشتیبان‌های ابری روی این رایانه باز نمی‌شود؛ تا آن را دوباره در زبانه «فضای ابری» وارد نکنید، "
    "پشتیبانی به فضای ابری فرستاده نمی‌شود.");

using Cipher = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Returns the error instead of throwing it, so that callers write "throw write_failure(...)" and
// the compiler sees the path end there.
BackupError write_failure(const QString& path, const std::exception& cause)
{
    return BackupError(QStringLiteral("نوشتن فایل ناموفق بود:\n") + path + QStringLiteral("\n(")
                       + QString::fromUtf8(cause.what()) + QStringLiteral(")"));
}

// Source of the salts and nonces. A failing generator throws, so the zero fill is never handed out
// as if it were random.
QByteArray random_bytes(int size)
{
    QByteArray out(size, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), size) != 1)
        throw std::runtime_error("secure random source failed");
    return out;
}

const unsigned char* u(const QByteArray& bytes) { return reinterpret_cast<const unsigned char*>(bytes.constData()); }
// The writable overload goes through data(), which detaches a shared QByteArray first, so OpenSSL
// never writes into bytes another copy still uses; the const one above avoids that copy.
unsigned char* u(QByteArray& bytes) { return reinterpret_cast<unsigned char*>(bytes.data()); }

Cipher start(bool encrypt, const QByteArray& key, const QByteArray& nonce)
{
    Cipher ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // No nonce length is set, so GCM takes its default of 12 bytes from `nonce`; the key must hold
    // 32 bytes, which is what _derive_key() returns.
    const int ok = encrypt ? EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, u(key), u(nonce))
                           : EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, u(key), u(nonce));
    if (!ctx || ok != 1)
        throw std::runtime_error("cipher start failed");
    return ctx;
}

// Where to write the plain or sealed output of a streamed pass.
using Sink = std::function<void(const char* data, qint64 size)>;

// Streams the plain file through the cipher into `sink`: header, body, tag.
void encrypt_stream(const QString& plain_path, const QString& password, const Sink& sink, const Progress& progress)
{
    QFile in(plain_path);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error(in.errorString().toStdString());
    // A new salt and nonce for each container: the same password then gives a different key each
    // time, and GCM must never see one key and nonce pair twice.
    const QByteArray salt = random_bytes(_SALT_LEN);
    const QByteArray nonce = random_bytes(_NONCE_LEN);
    const QByteArray key = _derive_key(password, salt);
    Cipher ctx = start(true, key, nonce);
    const QByteArray header = QByteArray(MAGIC, _MAGIC_LEN) + salt + nonce;
    // The header goes out unencrypted, because the reader needs the salt and the nonce before it
    // can decrypt anything.
    sink(header.constData(), header.size());
    const qint64 total = in.size();
    qint64 done = 0;
    QByteArray chunk(int(_CHUNK), '\0');
    QByteArray sealed(int(_CHUNK) + 32, '\0');
    for (;;) {
        const qint64 got = in.read(chunk.data(), _CHUNK);
        if (got < 0)
            throw std::runtime_error(in.errorString().toStdString());
        // End of the file. An empty input gives a container of header and tag alone, and progress
        // is not called.
        if (got == 0)
            break;
        int len = 0;
        if (EVP_EncryptUpdate(ctx.get(), u(sealed), &len, u(chunk), int(got)) != 1)
            throw std::runtime_error("encryption failed");
        sink(sealed.constData(), len);
        done += got;
        if (progress)
            progress(done, total);
    }
    int len = 0;
    QByteArray tag(_TAG_LEN, '\0');
    // The tag is defined only after the final step, hence the order of these two calls. It is
    // written last, where decrypt_stream() looks for it.
    if (EVP_EncryptFinal_ex(ctx.get(), u(sealed), &len) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, _TAG_LEN, tag.data()) != 1)
        throw std::runtime_error("encryption failed");
    if (len > 0)
        sink(sealed.constData(), len);
    sink(tag.constData(), tag.size());
}

// Streams a container's body through the cipher into `sink` and checks the tag
// last; the caller must not use what the sink got unless this returns.
void decrypt_stream(const QString& container, const std::optional<QString>& password, const Sink& sink,
                    const Progress& progress)
{
    // The magic is not tested here: inspect_backup() and restore_backup() ask is_encrypted()
    // before they take this path.
    if (!password || password->isEmpty())
        throw InvalidBackup(NEEDS_PASSWORD);
    QFile in(container);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error(in.errorString().toStdString());
    const qint64 size = in.size();
    if (size < _HEADER_LEN)
        throw InvalidBackup(DAMAGED);
    const QByteArray header = in.read(_HEADER_LEN);
    if (header.size() != _HEADER_LEN)
        throw std::runtime_error(in.errorString().toStdString());
    const QByteArray key = _derive_key(*password, header.mid(_MAGIC_LEN, _SALT_LEN));
    // A whole header without room for a tag behind it. A body of zero bytes is allowed: then size
    // equals _HEADER_LEN + _TAG_LEN and the loop below does not run.
    if (size - _HEADER_LEN < _TAG_LEN)
        throw InvalidBackup(WRONG_PASSWORD);
    const qint64 body = size - _HEADER_LEN - _TAG_LEN;
    QByteArray tag;
    // The tag is fetched from the end first and the position then goes back to the body, so the
    // loop can stop at `body` bytes and never feeds the tag to the cipher as data.
    if (!in.seek(size - _TAG_LEN) || (tag = in.read(_TAG_LEN)).size() != _TAG_LEN || !in.seek(_HEADER_LEN))
        throw std::runtime_error(in.errorString().toStdString());
    Cipher ctx = start(false, key, header.mid(_MAGIC_LEN + _SALT_LEN, _NONCE_LEN));
    QByteArray chunk(int(_CHUNK), '\0');
    QByteArray plain(int(_CHUNK) + 32, '\0');
    qint64 done = 0;
    while (done < body) {
        // The last piece is cut to what is left: a body of two and a half chunks is read as
        // _CHUNK, _CHUNK and half of _CHUNK, which leaves the tag unread.
        const qint64 want = std::min(_CHUNK, body - done);
        const qint64 got = in.read(chunk.data(), want);
        if (got != want)
            throw InvalidBackup(WRONG_PASSWORD);  // the file shrank while being read
        int len = 0;
        if (EVP_DecryptUpdate(ctx.get(), u(plain), &len, u(chunk), int(got)) != 1)
            throw InvalidBackup(WRONG_PASSWORD);
        sink(plain.constData(), len);
        done += got;
        if (progress)
            progress(done, body);
    }
    int len = 0;
    // The final step compares the tag set here with the one computed over the whole body. The sink
    // has already received the plain bytes by now, so a throw at this point means its output must
    // be dropped.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, _TAG_LEN, tag.data()) != 1
        || EVP_DecryptFinal_ex(ctx.get(), u(plain), &len) != 1)
        throw InvalidBackup(WRONG_PASSWORD);
}

// Read failures become InvalidBackup here, while what the sink throws passes through unchanged;
// restore_backup() relies on this to tell a bad source from a failed write.
void copy_stream(const QString& path, const Sink& sink, const Progress& progress)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw InvalidBackup(UNREADABLE);
    const qint64 total = in.size();
    qint64 done = 0;
    QByteArray chunk(int(_CHUNK), '\0');
    for (;;) {
        const qint64 got = in.read(chunk.data(), _CHUNK);
        if (got < 0)
            throw InvalidBackup(UNREADABLE);
        if (got == 0)
            break;
        sink(chunk.constData(), got);
        done += got;
        if (progress)
            progress(done, total);
    }
}

// A database file chosen as the backup whose log beside it may still hold
// commits (a company file taken straight from a data folder): the file alone
// lacks them, so it is staged through SQLite's own copy, which reads the log
// too, the very content the check before the restore saw.
void stage_with_log(const QString& path, const QString& staging, const Progress& progress)
{
    // A log that is missing counts as 0 bytes. The sum serves as both done and total, since the
    // copy is reported once, when it is complete.
    const qint64 total = QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
    try {
        db::backup_into(path, staging, true);
    } catch (const db::DatabaseError&) {
        throw InvalidBackup(UNREADABLE);
    }
    // In a restore this callback also looks for a stop request, which is therefore noticed here
    // only after the copy has ended.
    if (progress)
        progress(total, total);
}

// The answer of `sql` on the read-only file; a SQLite failure is `fallback`'s rejection.
QVariant ask(db::Database& file, const QString& sql, const QString& fallback)
{
    try {
        return file.scalar(sql);
    } catch (const db::DatabaseError&) {
        throw InvalidBackup(fallback);
    }
}

// Checks the plain backup at `path` whole (see `db::integrity_check`) and
// answers its company. `own_file`: a file only this process reads and nobody
// writes (one it made and holds, or a backup file being checked).
BackupInfo check_plain(const QString& path, bool own_file, const db::CheckTick& tick = {})
{
    QString verdict;
    try {
        // The integrity check comes first, so the queries below run on a file already known to be
        // sound. A stop asked for through `tick` leaves as RestoreStopped, not as a rejection of
        // the file.
        verdict = db::integrity_check(path, own_file, tick);
    } catch (const db::CheckStopped&) {
        throw RestoreStopped();
    } catch (const db::DatabaseError&) {
        throw InvalidBackup(UNREADABLE);
    }
    if (verdict != QLatin1String("ok"))
        throw InvalidBackup(DAMAGED);
    // The lambda lets `file` be initialized straight from the open call while a failure to open is
    // still turned into a rejection.
    db::Database file = [&] {
        try {
            return db::Database::open_read_only(path);
        } catch (const db::DatabaseError&) {
            throw InvalidBackup(UNREADABLE);
        }
    }();
    // A newer program's file may hold tables this one does not know: put in
    // place of a company, it could not be opened here. A file without a
    // version comes from an older program and is taken.
    if (!ask(file, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name='meta'"), UNREADABLE).isNull()
        && ask(file, QStringLiteral("SELECT value FROM meta WHERE key='schema_version'"), UNREADABLE).toInt()
               > config::SCHEMA_VERSION)
        throw InvalidBackup(db::newer_file_message());
    // A missing company table fails the query, and a missing row or a blank name gives an empty
    // string; each of them ends as FOREIGN.
    const QString name = ask(file, QStringLiteral("SELECT name FROM company WHERE id=1"), FOREIGN).toString().trimmed();
    if (name.isEmpty())
        throw InvalidBackup(FOREIGN);
    QString uid;
    // The identity is optional: when it cannot be read, the backup is still accepted and `uid`
    // stays empty.
    try {
        uid = file.company_uid().toString();
    } catch (const db::DatabaseError&) {
    }
    // Released before returning, because callers go on to delete or rename the file at this path.
    file.dispose();
    return {name, uid};
}

// An unreadable or missing company gives an empty name rather than an error; _slug() then puts
// "company" in the file name.
QString company_name(db::Database& db)
{
    try {
        const auto row = db.company_info();
        return row ? row->value(QStringLiteral("name")).toString() : QString();
    } catch (const db::DatabaseError&) {
        return {};
    }
}

QString folder_or_backups(const QString& dest_dir)
{
    // Trimming serves only to recognize a blank argument; a folder that is given is used exactly
    // as written, outer spaces included.
    const QString folder = dest_dir.trimmed().isEmpty() ? config::backups_dir() : dest_dir;
    if (!QDir().mkpath(folder))
        throw BackupError(QStringLiteral("پوشه پشتیبان ساخته نشد:\n") + folder);
    return folder;
}

// The file this process writes at `path`; a stale one left by a killed process is cleared first.
std::unique_ptr<safe_file::Held> hold(const QString& path)
{
    // exists() follows links and is false for a link whose target is gone, so isSymLink() is
    // needed to notice such a leftover.
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
        safe_file::remove_if_unheld(path);
    try {
        return std::make_unique<safe_file::Held>(path);
    } catch (const std::exception& e) {
        throw write_failure(path, e);
    }
}

// Where a new backup of `tag` goes in `folder`: the name of this moment, or,
// when a backup of the same second already stands there or is being written,
// that name numbered "_2", "_3" ... before the tag, so that no backup is ever
// renamed over another.
QString new_backup_path(db::Database& db, const QString& folder, const QString& tag)
{
    const QString name = _file_name(db, tag);
    // Splits the name so that a number can go before the tag: "A_B_stamp_auto.vcb" gives the head
    // "A_B_stamp" and the tail "_auto.vcb", and the second backup of that second becomes
    // "A_B_stamp_2_auto.vcb".
    const QString tail = QStringLiteral("_") + tag + QStringLiteral(".vcb");
    const QString head = name.left(name.size() - tail.size());
    const QDir dir(folder);
    const auto taken = [](const QString& path) {
        // Dropping the four characters of ".vcb" and adding ".tmp" gives the name make_backup()
        // writes under, so a backup still in progress also counts as taken. Both places must build
        // that name alike.
        for (const QString& entry : {path, path.left(path.size() - 4) + QStringLiteral(".tmp")})
            if (QFileInfo(entry).exists() || QFileInfo(entry).isSymLink())
                return true;
        return false;
    };
    QString path = dir.filePath(name);
    for (int n = 2; taken(path); ++n)
        path = dir.filePath(head + QStringLiteral("_%1").arg(n) + tail);
    return path;
}

}  // namespace

// ---- the container

QByteArray _derive_key(const QString& password, const QByteArray& salt)
{
    // The password is hashed as UTF-8, so the same text gives the same key whatever the locale.
    // Changing the encoding, the iteration count or the digest would make existing containers
    // impossible to open.
    const QByteArray secret = password.toUtf8();
    QByteArray key(32, '\0');
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()), u(salt), int(salt.size()), _PBKDF2_ITER, EVP_sha256(),
                          32, u(key))
        != 1)
        throw InvalidBackup(WRONG_PASSWORD);
    return key;
}

// The in-memory form of encrypt_stream(), with the same layout, so _decrypt_bytes() and
// decrypt_stream() can each read what either one produced.
QByteArray _encrypt_bytes(const QByteArray& plain, const QString& password)
{
    const QByteArray salt = random_bytes(_SALT_LEN);
    const QByteArray nonce = random_bytes(_NONCE_LEN);
    Cipher ctx = start(true, _derive_key(password, salt), nonce);
    QByteArray body(plain.size() + 16, '\0');
    int len = 0;
    int tail = 0;
    QByteArray tag(_TAG_LEN, '\0');
    if (EVP_EncryptUpdate(ctx.get(), u(body), &len, u(plain), int(plain.size())) != 1
        || EVP_EncryptFinal_ex(ctx.get(), u(body) + len, &tail) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, _TAG_LEN, tag.data()) != 1)
        throw std::runtime_error("encryption failed");
    // Cuts the spare 16 bytes off, since the tag must follow the last sealed byte directly.
    body.truncate(len + tail);
    return QByteArray(MAGIC, _MAGIC_LEN) + salt + nonce + body + tag;
}

QByteArray _decrypt_bytes(const QByteArray& data, const std::optional<QString>& password)
{
    if (!password || password->isEmpty())
        throw InvalidBackup(NEEDS_PASSWORD);
    if (data.size() < _HEADER_LEN)
        throw InvalidBackup(DAMAGED);
    const QByteArray key = _derive_key(*password, data.mid(_MAGIC_LEN, _SALT_LEN));
    // What is left between header and tag; 0 is valid and stands for empty content, a negative
    // value means there is no room for the tag.
    const qint64 body = data.size() - _HEADER_LEN - _TAG_LEN;
    if (body < 0)
        throw InvalidBackup(WRONG_PASSWORD);
    Cipher ctx = start(false, key, data.mid(_MAGIC_LEN + _SALT_LEN, _NONCE_LEN));
    QByteArray plain(int(body) + 16, '\0');
    QByteArray tag = data.right(_TAG_LEN);
    int len = 0;
    int tail = 0;
    // The plain bytes sit in a local buffer until the tag has been verified; on a mismatch the
    // throw discards them, so the caller never gets unverified content.
    if (EVP_DecryptUpdate(ctx.get(), u(plain), &len, u(data) + _HEADER_LEN, int(body)) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, _TAG_LEN, tag.data()) != 1
        || EVP_DecryptFinal_ex(ctx.get(), u(plain) + len, &tail) != 1)
        throw InvalidBackup(WRONG_PASSWORD);
    plain.truncate(len + tail);
    return plain;
}

void _encrypt_file(const QString& plain_path, const QString& out_path, const QString& password,
                   const Progress& progress)
{
    // Held outside the try block, because hold() already turns its failure into a write error;
    // inside, that error would be wrapped a second time.
    auto out = hold(out_path);
    try {
        encrypt_stream(plain_path, password, [&](const char* d, qint64 n) { out->write(d, n); }, progress);
        out->sync();
    } catch (const std::exception& e) {
        throw write_failure(out_path, e);
    }
    // Reached only when the whole container has been written and synced; a failure above leaves
    // the function before the file is kept.
    out->keep();
}

void _decrypt_file(const QString& container, const QString& out_path, const std::optional<QString>& password,
                   const Progress& progress)
{
    // Asked before hold(), so that a missing password neither creates the output file nor clears
    // one that lies there.
    if (!password || password->isEmpty())
        throw InvalidBackup(NEEDS_PASSWORD);
    auto out = hold(out_path);
    decrypt_stream(container, password, [&](const char* d, qint64 n) { out->write(d, n); }, progress);
    out->sync();
    // decrypt_stream() returns only after the tag has matched, so unverified plain text is never
    // kept.
    out->keep();
}

// The prefix and suffix must fit the patterns in sweep_temps(), or a file left by a killed process
// would not be found there. Without a private folder this throws instead of falling back to a
// shared one.
QString _private_temp(const QString& prefix, const QString& suffix)
{
    const QString dir = QString::fromStdString(platform::private_temp_dir());
    if (dir.isEmpty())
        throw BackupError(QStringLiteral("پوشه موقت خصوصی این کاربر در دسترس نیست."));
    return QDir(dir).filePath(prefix + db::new_uid() + suffix);
}

// The plain copy belongs to the caller, who must pass the returned path to _remove_temp() on
// success and on failure alike.
QString _decrypt_to_temp(const QString& path, const std::optional<QString>& password)
{
    const QString temp = _private_temp(QStringLiteral("vcb_plain_"), QStringLiteral(".vcb"));
    _decrypt_file(path, temp, password);
    return temp;
}

// SQLite may have put side files next to the plain copy while it was being checked, so those go as
// well.
void _remove_temp(const QString& path)
{
    QFile::remove(path);
    safe_file::remove_companions(path);
}

// Compares the message text itself, so a refusal must carry these two constants unchanged to be
// recognized. It is also true for an altered container, which is reported as WRONG_PASSWORD.
bool password_refused(const QString& refusal) { return refusal == WRONG_PASSWORD || refusal == NEEDS_PASSWORD; }

// A file that cannot be opened, or is shorter than the magic, answers false; the plain path then
// gets it and reports what is wrong with it.
bool is_encrypted(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(_MAGIC_LEN) == QByteArray(MAGIC, _MAGIC_LEN);
}

// ---- reading back

BackupInfo inspect_backup(const QString& path, const std::optional<QString>& password)
{
    // A backup is a finished file that nobody writes: it is read through the
    // memory map, like a file being restored. One with a log or journal beside
    // it may still be written by a program holding it, and is read through the
    // page cache.
    if (!is_encrypted(path))
        return check_plain(path, !db::has_side_file(path));
    const QString temp = _decrypt_to_temp(path, password);
    // The decrypted copy is removed on both ways out, so a rejected backup leaves no plain text
    // behind either.
    try {
        BackupInfo info = check_plain(temp, true);
        _remove_temp(temp);
        return info;
    } catch (...) {
        _remove_temp(temp);
        throw;
    }
}

QString validate_backup(const QString& path, const std::optional<QString>& password)
{
    return inspect_backup(path, password).name;
}

QString restore_backup(const QString& path, const QString& target, const std::optional<QString>& password,
                       const Progress& progress, const std::function<void()>& before_replacing,
                       const RestoreWatch& watch)
{
    // Both callbacks in `watch` may be empty; calling an empty std::function would throw, so each
    // is tested before use.
    const auto stop_requested = [&] { return watch.stop_requested && watch.stop_requested(); };
    // The copy ends at its next piece once a stop is asked for.
    const Progress copying = [&](qint64 done, qint64 total) {
        if (progress)
            progress(done, total);
        if (stop_requested())
            throw RestoreStopped();
    };
    // The staged file lies in the target's own folder, so the last step can be a rename within one
    // file system instead of another copy.
    const QString staging = target + QStringLiteral(".restoring");
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (!QFileInfo(path).isFile())
        throw InvalidBackup(UNREADABLE);
    auto out = hold(staging);
    // A log left beside the staging name by an earlier, killed restore would otherwise be read as
    // part of the new file.
    safe_file::remove_companions(staging);
    const Sink sink = [&](const char* d, qint64 n) { out->write(d, n); };
    try {
        // Three sources, one staged result: a container is decrypted, a database with a log is
        // copied through SQLite, and any other file is copied byte by byte. A container is tested
        // for first, as its bytes mean nothing to SQLite.
        if (is_encrypted(path))
            decrypt_stream(path, password, sink, copying);
        else if (QFileInfo::exists(path + QStringLiteral("-wal")))
            stage_with_log(path, out->path(), copying);
        else
            copy_stream(path, sink, copying);
        out->sync();
    } catch (const InvalidBackup&) {
        // The first matching clause wins, so refusals and stops must stand before the general one,
        // which reports whatever remains, such as a full disk, as a failed write.
        throw;
    } catch (const BackupError&) {
        throw;
    } catch (const RestoreStopped&) {
        throw;
    } catch (const std::exception& e) {
        throw write_failure(staging, e);
    }
    // The decrypted or copied file is checked where it lies, before anything
    // else changes, and only there: the same bytes are renamed into place.
    try {
        check_plain(out->path(), true, [&](qint64 done, qint64 total) {
            if (watch.checking)
                watch.checking(done, total);
            // Answering true asks the check to end; check_plain() then throws RestoreStopped. The
            // target has not been touched yet, and after this check a stop is no longer asked
            // about.
            return stop_requested();
        });
    } catch (...) {
        safe_file::remove_companions(staging);
        throw;
    }
    safe_file::remove_companions(staging);
    // Called only once the backup has passed its check, so a rejected file never gets this far. If
    // the callback throws, the target is still as it was.
    if (before_replacing)
        before_replacing();

    // The safety copy of the file being replaced; none when there is no such file.
    // Two restores within one second never share (and overwrite) one copy.
    QString safety;
    if (QFileInfo::exists(target)) {
        // An empty argument selects the standard backups folder, wherever the target itself lies.
        const QDir folder(folder_or_backups({}));
        const QString stem = QStringLiteral("before_restore_") + clock::now().toString(QStringLiteral("yyyyMMdd_HHmmss"));
        safety = folder.filePath(stem + QStringLiteral(".vcb"));
        // Counts from 2: when "before_restore_stamp.vcb" is there, the next copy is
        // "before_restore_stamp_2.vcb", then "_3".
        for (int n = 2; QFileInfo::exists(safety); ++n)
            safety = folder.filePath(stem + QStringLiteral("_%1.vcb").arg(n));
        db::Database current(target);
        current.backup_to(safety);
        // This connection has to be gone before fold_wal() below, or the restore itself would
        // still be using the file.
        current.dispose();
        // What stands in the old file's log goes into the file first: removing the
        // log then loses nothing, and a log never meets the new file.
        if (!db::fold_wal(target))
            throw BackupError(QStringLiteral("فایل شرکت هنوز در حال استفاده است؛ برنامه‌های دیگر را ببندید و دوباره "
                                             "تلاش کنید."));
    }
    // Also done when there was no target: SQLite would take a leftover log or journal of that name
    // as belonging to the new file and could apply its pages to it.
    for (const QString& side : {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
        QFile::remove(target + side);
    try {
        out->commit_as(target);
    } catch (const std::exception& e) {
        throw write_failure(target, e);
    }
    // Empty when the target did not exist before, so callers can tell that there is no earlier
    // file to go back to.
    return safety;
}

// ---- making

QString _slug(const QString& name)
{
    // Each run of other characters becomes a single "_": "A & B/" turns into "A_B_" and, once the
    // ends are trimmed, "A_B". A name made only of signs ends up empty and gives "company".
    static const QRegularExpression other(QStringLiteral("[^\\w\\x{0600}-\\x{06FF}]+"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    QString text = name.isEmpty() ? QStringLiteral("company") : name;
    text.replace(other, QStringLiteral("_"));
    while (text.startsWith(QLatin1Char('_')))
        text.remove(0, 1);
    while (text.endsWith(QLatin1Char('_')))
        text.chop(1);
    // The limit of 40 counts code points, not UTF-16 units, so a character stored as a surrogate
    // pair is never cut in half.
    const QList<uint> points = text.toUcs4();
    if (points.size() > 40)
        text = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), 40);
    return text.isEmpty() ? QStringLiteral("company") : text;
}

// An empty answer means "unknown": file names then leave the identity out, and both pruning
// functions delete nothing.
QString _identity(db::Database& db)
{
    // Only letters, digits and "-": no "_", so that the identity is one whole
    // piece of a name and another company's name never passes for it.
    static const QRegularExpression shape(QStringLiteral("^[0-9A-Za-z-]{1,64}$"));
    try {
        const QString uid = db.company_uid().toString();
        return shape.match(uid).hasMatch() ? uid : QString();
    } catch (const db::DatabaseError&) {
        return {};
    }
}

// Gives app_slug_uid_stamp_tag.vcb, or app_slug_stamp_tag.vcb without an identity. The patterns in
// prune_backups() and own_backups() take this form apart again, so the three must change together.
QString _file_name(db::Database& db, const QString& tag)
{
    const QString uid = _identity(db);
    return config::APP_NAME_EN + QStringLiteral("_") + _slug(company_name(db)) + QStringLiteral("_")
           + (uid.isEmpty() ? QString() : uid + QStringLiteral("_"))
           + clock::now().toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral("_") + tag
           + QStringLiteral(".vcb");
}

QString make_backup(db::Database& db, const QString& dest_dir, const QString& tag,
                    const std::optional<QString>& password, const Progress& progress)
{
    const QString folder = folder_or_backups(dest_dir);
    const QString final_path = new_backup_path(db, folder, tag);
    // Written beside the final name, so that commit_as() only renames and a half-written backup
    // never carries the ".vcb" ending.
    const QString temp = final_path.left(final_path.size() - 4) + QStringLiteral(".tmp");
    if (password && !password->isEmpty()) {
        // The plain copy stays in this user's private folder; only sealed bytes reach the destination.
        const QString plain = _private_temp(QStringLiteral("vcb_plain_"), QStringLiteral(".vcb"));
        // Both files are held before any data is written, and the plain one stays held until this
        // branch ends.
        auto plain_file = hold(plain);
        auto out = hold(temp);
        try {
            db::backup_into(db.path(), plain);
            encrypt_stream(plain, *password, [&](const char* d, qint64 n) { out->write(d, n); }, progress);
            out->sync();
            out->commit_as(final_path);
        } catch (const db::DatabaseError&) {
            // Database errors keep their own type; the clause below turns the other failures into
            // a write error that names the destination, not the temporary file.
            safe_file::remove_companions(plain);
            throw;
        } catch (const std::exception& e) {
            safe_file::remove_companions(plain);
            throw write_failure(final_path, e);
        }
        safe_file::remove_companions(plain);
    } else {
        auto out = hold(temp);
        try {
            db::backup_into(db.path(), temp);
            out->sync();
            // Side files are named after the temporary file, so they have to go before the rename,
            // while that name still leads to them.
            safe_file::remove_companions(temp);
            out->commit_as(final_path);
        } catch (const db::DatabaseError&) {
            safe_file::remove_companions(temp);
            throw;
        } catch (const std::exception& e) {
            safe_file::remove_companions(temp);
            throw write_failure(final_path, e);
        }
    }
    // Runs after the local backup is in place, and its answer is ignored: mirror_to_cloud()
    // swallows its own failures, so a cloud problem cannot make a finished backup look failed.
    mirror_to_cloud(db, final_path);
    return final_path;
}

// Answers "none" when no password is stored, "lost" when the stored one no longer opens on this
// computer, and "set" otherwise. `secret` may be null and is written only for "set".
QString cloud_password_state(db::Database& db, QString* secret)
{
    const QString stored = db.get_setting(QStringLiteral("cloud_backup_password")).toString();
    if (stored.isEmpty())
        return QStringLiteral("none");
    const QString opened = secretbox::decrypt(stored);
    if (opened.isEmpty())
        return QStringLiteral("lost");
    if (secret)
        *secret = opened;
    return QStringLiteral("set");
}

QString push_to_cloud(db::Database& db, const cloud::CloudTarget& target, const QString& path)
{
    QString secret;
    const QString state = cloud_password_state(db, &secret);
    // Refused before anything else: sending the file unsealed would ignore the user's wish for a
    // password. This holds even for a backup that is already encrypted.
    if (state == QLatin1String("lost"))
        throw cloud::CloudError(CLOUD_PASSWORD_LOST);
    // Without a cloud password the file goes as it is, and one that is already a container is not
    // sealed a second time.
    if (state == QLatin1String("none") || is_encrypted(path))
        return cloud::put(target, path, QStringLiteral("backups"), QFileInfo(path).fileName());
    // Sealed in this user's private folder; only the container reaches the cloud folder.
    const QString sealed = _private_temp(QStringLiteral("vcb_cloud_"), QStringLiteral(".vcb"));
    try {
        _encrypt_file(path, sealed, secret);
        // The sealed file is new, so it is given the backup's own time; the cloud copy is also
        // stored under the backup's name, not the temporary one.
        safe_file::set_mtime(sealed, QFileInfo(path).lastModified());
        const QString copy = cloud::put(target, sealed, QStringLiteral("backups"), QFileInfo(path).fileName());
        QFile::remove(sealed);
        return copy;
    } catch (...) {
        QFile::remove(sealed);
        throw;
    }
}

cloud::CloudTarget cloud_target(db::Database& db, const QString& root)
{
    return {root, company_name(db), _identity(db)};
}

int prune_cloud(const cloud::CloudTarget& target, int keep)
{
    // The name alone could belong to another company too, so without an identity nothing is
    // deleted.
    if (target.uid.isEmpty())
        return 0;
    return cloud::prune(target, QStringLiteral("backups"), keep);
}

std::optional<QString> mirror_to_cloud(db::Database& db, const QString& path)
{
    try {
        // Mirroring is off until enabled, but once enabled it follows each backup unless the
        // automatic part is switched off.
        if (!db.get_bool(QStringLiteral("cloud_enabled"), false) || !db.get_bool(QStringLiteral("cloud_backup_auto"), true))
            return std::nullopt;
        const QString folder = db.get_setting(QStringLiteral("cloud_folder")).toString().trimmed();
        // The folder is not created here: one that is absent, such as a drive that is not
        // connected, just means no copy this time.
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            return std::nullopt;
        const double keep = db.get_float(QStringLiteral("cloud_backup_keep"), cloud::DEFAULT_KEEP);
        // Tested before the copy is sent, so a setting that is infinite or not a number stops the
        // mirroring as a whole, not just the pruning.
        if (!std::isfinite(keep))
            return std::nullopt;
        const cloud::CloudTarget target = cloud_target(db, folder);
        const QString copy = push_to_cloud(db, target, path);
        // Pruning has a try block of its own, so that its failure does not hide the copy that was
        // already made.
        try {
            // Converting a double outside the range of int is undefined, so the value is limited
            // first: 4.9 becomes 4, and 1e12 becomes 1000000000.
            prune_cloud(target, int(std::trunc(std::clamp(keep, -1e9, 1e9))));
        } catch (...) {
        }
        return copy;
    } catch (...) {
        return std::nullopt;
    }
}

int prune_backups(db::Database& db, int keep, const QString& dest_dir, const QString& tag)
{
    const QString folder = folder_or_backups(dest_dir);
    // Another company's name may give the same slug: only the identity tells
    // whose a backup is. The identity has no "_", so it is exactly the piece
    // before the stamp.
    const QString uid = _identity(db);
    if (uid.isEmpty())
        return 0;
    // The slug may itself contain "_", hence ".+_" before the identity. The optional "_\d+"
    // accepts the numbers new_backup_path() adds, and the fixed tag keeps backups of other kinds
    // out of the count.
    const QRegularExpression own(QStringLiteral("^") + QRegularExpression::escape(config::APP_NAME_EN + QStringLiteral("_"))
                                 + QStringLiteral(".+_") + QRegularExpression::escape(uid)
                                 + QStringLiteral("_\\d{8}_\\d{6}(?:_\\d+)?_") + QRegularExpression::escape(tag)
                                 + QStringLiteral("\\.[vV][cC][bB]$"));
    QList<QFileInfo> mine;
    for (const QFileInfo& entry : QDir(folder).entryInfoList({QStringLiteral("*.vcb")}, QDir::Files | QDir::Hidden))
        if (own.match(entry.fileName()).hasMatch())
            mine << entry;
    std::stable_sort(mine.begin(), mine.end(),
                     [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() > b.lastModified(); });
    int deleted = 0;
    // The list runs from newest to oldest, and at least one file stays. With five files, a `keep`
    // of 3 removes indexes 3 and 4; a `keep` of 0 or less starts at index 1. A file that cannot be
    // removed is not counted.
    for (qsizetype i = std::max(keep, 1); i < mine.size(); ++i)
        if (QFile::remove(mine[i].absoluteFilePath()))
            ++deleted;
    return deleted;
}

QList<QFileInfo> own_backups(db::Database& db, const QString& dest_dir)
{
    QString folder;
    // Listing must not fail for want of a folder, so an error here means an empty list.
    try {
        folder = folder_or_backups(dest_dir);
    } catch (const std::exception&) {
        return {};
    }
    const QString uid = _identity(db);
    const QString head = QRegularExpression::escape(config::APP_NAME_EN + QStringLiteral("_"));
    const QString tail = QStringLiteral("_\\d{8}_\\d{6}(?:_\\d+)?_[A-Za-z0-9-]+\\.[vV][cC][bB]$");
    // Unlike pruning, which deletes, listing may fall back to the slug when there is no identity.
    // That pattern wants the stamp right after the slug, so names that carry an identity do not
    // match it. Tags of letters, digits and "-" are accepted.
    const QRegularExpression own(
        uid.isEmpty() ? QStringLiteral("^") + head + QRegularExpression::escape(_slug(company_name(db))) + tail
                      : QStringLiteral("^") + head + QStringLiteral(".+_") + QRegularExpression::escape(uid) + tail);
    QList<QFileInfo> mine;
    for (const QFileInfo& entry : QDir(folder).entryInfoList({QStringLiteral("*.vcb")}, QDir::Files | QDir::Hidden))
        if (own.match(entry.fileName()).hasMatch())
            mine << entry;
    std::stable_sort(mine.begin(), mine.end(),
                     [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() > b.lastModified(); });
    return mine;
}

int sweep_temps()
{
    int removed = 0;
    const auto sweep = [&](const QString& folder, const QStringList& patterns) {
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            return;
        // Files still held by a running process are left alone, so this may run while another
        // instance is making or restoring a backup.
        for (const QFileInfo& entry : QDir(folder).entryInfoList(patterns, QDir::Files | QDir::Hidden | QDir::System))
            if (safe_file::remove_if_unheld(entry.absoluteFilePath()))
                ++removed;
    };
    sweep(QString::fromStdString(platform::private_temp_dir()),
          {QStringLiteral("vcb_plain_*.vcb"), QStringLiteral("vcb_cloud_*.vcb")});
    try {
        // The application's name in the pattern keeps other programs' ".tmp" files in this folder
        // out of the sweep.
        sweep(config::backups_dir(), {config::APP_NAME_EN + QStringLiteral("_*.tmp")});
        sweep(config::companies_dir(), {QStringLiteral("*.restoring")});
    } catch (const std::exception&) {
        // No data folder yet: nothing of ours can be there.
    }
    return removed;
}

}  // namespace app::core::backup
