#include "app/core/update/updater.h"

#include "app/core/http_client.h"
#include "app/core/json_tree.h"
#include "app/core/log.h"
#include "app/core/platform.h"
#include "app/core/redact.h"
#include "app/core/safe_file.h"
#include "app/core/security.h"
#include "app/core/signed_manifest.h"

#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QUrl>
#include <QVariantList>

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace app::core::updater {

namespace {

namespace json_tree = app::core::json_tree;

constexpr qsizetype MANIFEST_CAP = qsizetype(signed_manifest::CAP);
constexpr int CHECK_TIMEOUT = 20;
constexpr int DOWNLOAD_TIMEOUT = 60;
constexpr int MAX_REDIRECTS = 5;
constexpr qint64 DOWNLOAD_CAP = 400LL * 1024 * 1024;
constexpr qsizetype CHUNK = 262144;
// How much of a download is written before the disk is set to write it out,
// and before what has gone out is flushed from the disk's own cache: the final
// sync then waits for the last few megabytes instead of the whole file.
constexpr qint64 WRITE_BEHIND = 8LL * 1024 * 1024;
constexpr const char* PKEXEC = "/usr/bin/pkexec";
// A whole download ends within this time, and after its first seconds it must
// have come at this many bytes a second on average: a server that drips keeps
// neither the run lock nor the program's exit waiting.
constexpr qint64 DOWNLOAD_TOTAL_MS = 30LL * 60 * 1000;
constexpr qint64 DOWNLOAD_GRACE_MS = 30LL * 1000;
constexpr qint64 DOWNLOAD_MIN_RATE = 8 * 1024;

const QString TEXT_NO_URL = QStringLiteral("آدرس به‌روزرسانی تنظیم نشده است.");
const QString TEXT_NOT_HTTPS = QStringLiteral("آدرس به‌روزرسانی باید با https شروع شود.");
const QString TEXT_STATUS = QStringLiteral("سرور به‌روزرسانی پاسخ داد: ");
const QString TEXT_NO_CONNECTION = QStringLiteral("به سرور به‌روزرسانی وصل نشد. اینترنت را بررسی کنید.");
const QString TEXT_TOO_BIG = QStringLiteral("فایل به‌روزرسانی بیش از حد بزرگ است.");
const QString TEXT_UNREADABLE = QStringLiteral("فایل به‌روزرسانی خوانده نشد.");
const QString TEXT_BAD_FORMAT = QStringLiteral("قالب فایل به‌روزرسانی نامعتبر است.");
const QString TEXT_SIG_UNREADABLE = QStringLiteral("امضای فایل به‌روزرسانی خوانده نشد.");
const QString TEXT_SIG_INVALID = QStringLiteral(
    "امضای فایل به‌روزرسانی معتبر نیست. این فایل از سازنده ولکورین نیامده یا دستکاری شده است؛ نصب انجام نمی‌شود.");
const QString TEXT_INCOMPLETE = QStringLiteral("اطلاعات نسخه در فایل به‌روزرسانی ناقص است.");
const QString TEXT_INFO_INCOMPLETE = QStringLiteral("اطلاعات فایل نصب ناقص است.");
const QString TEXT_DOWNLOAD_TOO_BIG = QStringLiteral("فایل نصب بیش از حد بزرگ است.");
const QString TEXT_DOWNLOAD_TOO_SLOW =
    QStringLiteral("دانلود فایل نصب بیش از حد کند بود و متوقف شد. بعدا دوباره تلاش کنید.");
const QString TEXT_DIGEST = QStringLiteral(
    "فایل دانلودشده سالم نیست (اثر انگشت فایل نمی‌خواند). دوباره تلاش کنید؛ اگر باز هم تکرار شد با پشتیبانی تماس "
    "بگیرید.");
const QString TEXT_NO_FOLDER = QStringLiteral("پوشه دانلود به‌روزرسانی ساخته نشد.");
const QString TEXT_NOT_SAVED = QStringLiteral("فایل دانلودشده ذخیره نشد. فضای خالی دیسک را بررسی کنید.");
const QString TEXT_NOT_READ = QStringLiteral("فایل به‌روزرسانی برای بررسی خوانده نشد.");
const QString TEXT_NO_INSTALLER = QStringLiteral("فایل نصب پیدا نشد.");
const QString TEXT_NOT_STARTED = QStringLiteral("برنامه نصب اجرا نشد.");
const QString TEXT_SELF_INSTALL = QStringLiteral("این نسخه برنامه بسته نصبی را خودش اجرا نمی‌کند.");

const log::Logger& logger()
{
    static const log::Logger value = log::get(QStringLiteral("updater"));
    return value;
}

// An address fit for the log: user part, keys and tokens masked.
QString loggable(const QString& url) { return redact::mask_secrets(url); }

struct Seams {
    std::mutex mutex;
    QByteArray public_key;
    QString pkexec;
    QString deb_helper;
    QString kind;
    std::optional<QString> update_url;
    qint64 total_ms = DOWNLOAD_TOTAL_MS;
    qint64 grace_ms = DOWNLOAD_GRACE_MS;
    qint64 min_rate = DOWNLOAD_MIN_RATE;
};

Seams& seams()
{
    static Seams value;
    return value;
}

QByteArray public_key()
{
    Seams& s = seams();
    const std::lock_guard lock(s.mutex);
    return s.public_key.isEmpty() ? app::config::MAKER_PUBLIC_KEY : s.public_key;
}

QString update_url()
{
    Seams& s = seams();
    const std::lock_guard lock(s.mutex);
    return s.update_url.value_or(app::config::UPDATE_URL);
}

// ---- version texts

// The first four runs of decimal digits, as digit texts without leading zeros.
QStringList version_numbers(const QString& text)
{
    QStringList out;
    QString run;
    const auto close_run = [&] {
        if (run.isNull())
            return;
        qsizetype start = 0;
        while (start + 1 < run.size() && run[start] == u'0')
            ++start;
        out << run.mid(start);
        run = QString();
    };
    for (const QChar c : text) {
        if (out.size() >= 4)
            break;
        if (c.isDigit()) {
            if (run.isNull())
                run = QStringLiteral("");
            run += QChar(u'0' + c.digitValue());
        } else {
            close_run();
        }
    }
    if (out.size() < 4)
        close_run();
    if (out.isEmpty())
        out << QStringLiteral("0");
    return out;
}

// Whole numbers of any length, written without leading zeros.
int compare_numbers(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

// ---- manifest

QVariant to_variant(const json_tree::Value& v)
{
    switch (v.kind) {
    case json_tree::Value::Kind::Null: return {};
    case json_tree::Value::Kind::Bool: return v.boolean;
    case json_tree::Value::Kind::Integer: return qlonglong(v.integer);
    case json_tree::Value::Kind::Unsigned: return qulonglong(v.unsigned_integer);
    case json_tree::Value::Kind::Float: return v.number;
    case json_tree::Value::Kind::String: return QString::fromStdString(v.text);
    case json_tree::Value::Kind::Array: {
        QVariantList list;
        list.reserve(qsizetype(v.items.size()));
        for (const json_tree::Value& item : v.items)
            list.append(to_variant(item));
        return list;
    }
    case json_tree::Value::Kind::Object: {
        QVariantMap map;
        for (const json_tree::Member& m : v.members)
            map.insert(QString::fromStdString(m.name), to_variant(m.value));
        return map;
    }
    }
    return {};
}

using ParsedManifest = signed_manifest::Parsed;

// Throws UpdateError for a manifest that is too big, unreadable or of the wrong shape.
ParsedManifest parse_manifest(const QByteArray& bytes)
{
    ParsedManifest parsed;
    switch (signed_manifest::parse(std::string_view(bytes.constData(), size_t(bytes.size())), parsed)) {
    case signed_manifest::Fault::None:
        return parsed;
    case signed_manifest::Fault::TooBig:
        throw UpdateError(TEXT_TOO_BIG);
    case signed_manifest::Fault::Unreadable:
        throw UpdateError(TEXT_UNREADABLE);
    default:
        throw UpdateError(TEXT_BAD_FORMAT);
    }
}

QByteArray canonical(const json_tree::Value& payload)
{
    return QByteArray::fromStdString(signed_manifest::canonical(payload));
}

// A field as text: strings trimmed, whole numbers written out, anything else empty.
QString text_of(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString: return value.toString().trimmed();
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int: return value.toString();
    default: return {};
    }
}

qint64 whole_of(const QVariant& value)
{
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
        return std::max<qint64>(value.toLongLong(), 0);
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        return ok ? std::max<qint64>(n, 0) : 0;
    }
    return 0;
}

bool truthy(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool();
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int: return value.toLongLong() != 0 || value.toULongLong() != 0;
    case QMetaType::QString: return !value.toString().isEmpty();
    case QMetaType::QVariantList: return !value.toList().isEmpty();
    case QMetaType::QVariantMap: return !value.toMap().isEmpty();
    default: return false;
    }
}

QString resolve(const QString& file, const QString& base)
{
    if (file.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return file;
    return QUrl(base).resolved(QUrl(file)).toString(QUrl::FullyEncoded);
}

bool is_https(const QString& url) { return url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive); }

QByteArray user_agent() { return (app::config::APP_NAME_EN + u'/' + app::config::APP_VERSION).toUtf8(); }

[[noreturn]] void raise_transfer_failure(const http_client::Reply& reply, const QString& what, const QString& url)
{
    logger().warning(QStringLiteral("%1 of %2 failed: %3 (%4)")
                         .arg(what, loggable(url), reply.error_kind, redact::mask_secrets(reply.error_message)));
    throw UpdateError(TEXT_NO_CONNECTION);
}

[[noreturn]] void raise_status(const http_client::Reply& reply, const QString& what, const QString& url)
{
    logger().warning(QStringLiteral("%1 of %2 answered HTTP %3%4")
                         .arg(what, loggable(url))
                         .arg(reply.status)
                         .arg(reply.status >= 300 && reply.status < 400
                                  ? QStringLiteral(" (a redirect to another host, to http or beyond the limit)")
                                  : QString()));
    throw UpdateError(TEXT_STATUS + QString::number(reply.status));
}


using app::core::security::Sha256;

// Shell quoting for a command the user copies into a terminal.
QString shell_word(const QString& word)
{
    static const QString plain = QStringLiteral("-_./+:=%,@");
    const bool safe = !word.isEmpty() && std::all_of(word.begin(), word.end(), [](QChar c) {
        return (c.unicode() < 128 && c.isLetterOrNumber()) || plain.contains(c);
    });
    if (safe)
        return word;
    QString quoted = word;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QString pkexec_path()
{
    {
        Seams& s = seams();
        const std::lock_guard lock(s.mutex);
        if (!s.pkexec.isEmpty())
            return QFileInfo(s.pkexec).isExecutable() && QFileInfo(s.pkexec).isFile() ? s.pkexec : QString();
    }
    // The system's own program, never one that PATH names first.
    const QFileInfo system_pkexec(QString::fromLatin1(PKEXEC));
    return system_pkexec.isFile() && system_pkexec.isExecutable() ? system_pkexec.filePath() : QString();
}

constexpr const char* DEB_HELPER = "velcurin-deb-install";

// A file or folder that only root may change.
bool root_alone(const QFileInfo& info)
{
    return info.ownerId() == 0
           && !(info.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

// The root side of a package install, beside the program: pkexec runs it as
// root, so it is taken only when nobody but root can have changed it.
QString deb_helper_path()
{
    {
        Seams& s = seams();
        const std::lock_guard lock(s.mutex);
        if (!s.deb_helper.isEmpty())
            return QFileInfo(s.deb_helper).isExecutable() && QFileInfo(s.deb_helper).isFile() ? s.deb_helper : QString();
    }
    const std::string self = platform::executable_path();
    if (self.empty())
        return {};
    const QFileInfo program(QFile::decodeName(QByteArray::fromStdString(self)));
    const QFileInfo helper(program.absolutePath() + u'/' + QLatin1String(DEB_HELPER));
    const QFileInfo folder(program.absolutePath());
    if (!helper.isFile() || helper.isSymLink() || !helper.isExecutable() || !root_alone(helper) || !root_alone(folder))
        return {};
    return helper.absoluteFilePath();
}

void start_detached(const QString& program, const QStringList& args)
{
    const QByteArray program_path = QFile::encodeName(program);
    std::vector<std::string> words;
    words.push_back(QFileInfo(program).fileName().toStdString());
    for (const QString& a : args)
        words.push_back(QFile::encodeName(a).toStdString());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // Nothing of this program stays open in the installer, and it starts with
    // every signal at its default and none blocked.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program_path.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        logger().error(QStringLiteral("the installer could not be started: %1").arg(QString::fromLocal8Bit(strerror(rc))));
        throw UpdateError(TEXT_NOT_STARTED);
    }
    logger().info(QStringLiteral("installer started (process %1)").arg(pid));
    // Not waited for, but reaped when it ends so that no zombie stays behind
    // while this program still runs (it usually quits right after).
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// Writes a download's chunks to its file and hashes them on a thread of its
// own, so the transfer goes on reading and decrypting while the last chunk is
// written and hashed. At most QUEUED chunks wait (the transfer waits for room
// beyond them); the buffers go round between the two threads.
//
// A third thread flushes the file while it grows. Setting the disk writing
// (write_behind) only fills the disk's own cache, and the final sync then
// waited for the whole file to leave it; a flush takes a while, so it is
// neither the writer's nor the transfer's to wait for. A failed flush stops
// the download: the system tells it once, and the final sync could pass.
class ChunkWriter {
public:
    // Raises std::system_error when a thread cannot be started.
    explicit ChunkWriter(safe_file::Held& file) : file_(file), thread_([this] { run(); })
    {
        try {
            flusher_ = std::thread([this] { flush_while_written(); });
        } catch (...) {
            finish();
            throw;
        }
    }
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;
    // A download given up leaves the chunks still waiting unwritten.
    ~ChunkWriter()
    {
        {
            const std::lock_guard lock(mutex_);
            queue_.clear();
        }
        finish();
    }

    // An empty buffer of CHUNK bytes' room, a used one when one has come back.
    QByteArray buffer()
    {
        const std::lock_guard lock(mutex_);
        if (spare_.empty()) {
            QByteArray fresh;
            fresh.reserve(CHUNK);
            return fresh;
        }
        QByteArray b = std::move(spare_.back());
        spare_.pop_back();
        return b;
    }
    // False once a write has failed: nothing more is written.
    bool put(QByteArray&& chunk)
    {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return queue_.size() < QUEUED || failed_; });
        if (failed_)
            return false;
        queue_.push_back(std::move(chunk));
        work_.notify_one();
        return true;
    }
    // Waits until every chunk put is written and hashed; true when all were written.
    bool finish()
    {
        {
            const std::lock_guard lock(mutex_);
            ended_ = true;
            work_.notify_one();
            grown_.notify_one();
        }
        if (thread_.joinable())
            thread_.join();
        if (flusher_.joinable())
            flusher_.join();
        return !failed_;
    }
    // The digest of what was written; only after `finish`.
    QString hex() { return hash_.hex(); }

private:
    static constexpr size_t QUEUED = 32;

    void run()
    {
        qint64 written = 0;
        qint64 behind = 0;
        for (;;) {
            QByteArray chunk;
            {
                std::unique_lock lock(mutex_);
                work_.wait(lock, [this] { return !queue_.empty() || ended_ || failed_; });
                if (queue_.empty() || failed_)
                    return;
                chunk = std::move(queue_.front());
                queue_.pop_front();
            }
            try {
                file_.write(chunk.constData(), chunk.size());
            } catch (const std::exception&) {
                fail();
                return;
            }
            hash_.add(chunk.constData(), size_t(chunk.size()));
            written += chunk.size();
            if (written - behind >= WRITE_BEHIND) {
                file_.write_behind();
                behind = written;
            }
            chunk.resize(0);
            const std::lock_guard lock(mutex_);
            spare_.push_back(std::move(chunk));
            room_.notify_one();
            written_ = written;
            if (written_ - flushed_ >= WRITE_BEHIND)
                grown_.notify_one();
        }
    }

    // Flushes what is written whenever WRITE_BEHIND more has come since the
    // last flush, until the end; the final sync flushes the rest.
    void flush_while_written()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            grown_.wait(lock, [this] { return ended_ || failed_ || written_ - flushed_ >= WRITE_BEHIND; });
            if (ended_ || failed_)
                return;
            const qint64 upto = written_;
            lock.unlock();
            try {
                file_.sync_data();
            } catch (const std::exception&) {
                fail();
                return;
            }
            lock.lock();
            flushed_ = upto;
        }
    }

    // Nothing more is written, and the transfer is let go of its wait for room.
    void fail()
    {
        const std::lock_guard lock(mutex_);
        failed_ = true;
        queue_.clear();
        room_.notify_all();
        work_.notify_one();
        grown_.notify_one();
    }

    safe_file::Held& file_;
    Sha256 hash_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable room_;
    std::condition_variable grown_;
    std::deque<QByteArray> queue_;
    std::vector<QByteArray> spare_;
    qint64 written_ = 0;  // written and hashed
    qint64 flushed_ = 0;  // on the disk by the last flush
    bool ended_ = false;
    bool failed_ = false;
    // Last: they start once everything they read is made.
    std::thread thread_;
    std::thread flusher_;
};

}  // namespace

UpdateCancelled::UpdateCancelled() : std::runtime_error("download cancelled") {}
QString UpdateCancelled::message() const { return QStringLiteral("دانلود لغو شد."); }

QString variant() { return QStringLiteral("full"); }

QString install_kind()
{
    Seams& s = seams();
    const std::lock_guard lock(s.mutex);
    return s.kind.isEmpty() ? app::config::install_kind() : s.kind;
}

QString auto_manifest_url()
{
    const QString kind = install_kind();
    if (kind == QLatin1String("tree"))
        return {};
    QString url = update_url().trimmed();
    if (url.isEmpty())
        return {};
    const qsizetype slash = url.lastIndexOf(u'/');
    if (kind == QLatin1String("deb"))
        url = url.left(slash + 1) + QStringLiteral("manifest-deb.json");
    if (variant() == QLatin1String("compat") && url.mid(url.lastIndexOf(u'/') + 1).endsWith(QLatin1String(".json")))
        url = url.chopped(5) + QStringLiteral("-compat.json");
    return url;
}

bool is_newer(const QString& candidate, const QString& current)
{
    const QStringList a = version_numbers(candidate);
    const QStringList b = version_numbers(current);
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        if (const int c = compare_numbers(a[i], b[i]); c != 0)
            return c > 0;
    return a.size() > b.size();
}

QVariantMap verify_manifest(const QByteArray& manifest_bytes)
{
    const ParsedManifest parsed = parse_manifest(manifest_bytes);
    if (!parsed.sig->is_string())
        throw UpdateError(TEXT_SIG_UNREADABLE);
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(parsed.sig->text).trimmed(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw UpdateError(TEXT_SIG_UNREADABLE);
    if (!security::verify_ed25519(public_key(), canonical(*parsed.payload), decoded.decoded)) {
        logger().warning(QStringLiteral("the update manifest's signature does not verify"));
        throw UpdateError(TEXT_SIG_INVALID);
    }
    QVariantMap payload = to_variant(*parsed.payload).toMap();
    for (const char* field : {"version", "file", "sha256"})
        if (text_of(payload.value(QLatin1String(field))).isEmpty())
            throw UpdateError(TEXT_INCOMPLETE);
    return payload;
}

QVariantMap check(const QString& url_in, const QString& current)
{
    const QString url = url_in.trimmed();
    if (url.isEmpty())
        throw UpdateError(TEXT_NO_URL);
    if (!is_https(url))
        throw UpdateError(TEXT_NOT_HTTPS);
    http_client::Request request;
    request.url = url.toUtf8();
    request.headers = {{"User-Agent", user_agent()}, {"Accept", "application/json"}};
    request.max_redirects = MAX_REDIRECTS;
    const http_client::Reply reply = http_client::perform(request, CHECK_TIMEOUT, MANIFEST_CAP + 1);
    if (!reply.exchanged)
        raise_transfer_failure(reply, QStringLiteral("the update check"), url);
    if (reply.status < 200 || reply.status >= 300)
        raise_status(reply, QStringLiteral("the update check"), url);
    QVariantMap result;
    try {
        const QVariantMap payload = verify_manifest(reply.body);
        result = detail::check_result(payload, url, current, cpu::has_avx());
    } catch (const UpdateError&) {
        logger().warning(QStringLiteral("the update manifest of %1 was refused").arg(loggable(url)));
        throw;
    }
    result.insert(QStringLiteral("manifest"), reply.body);
    return result;
}

QString default_download_dir()
{
    QString folder;
    try {
        folder = app::config::user_product_dir() + QStringLiteral("/updates");
    } catch (const std::exception& e) {
        logger().error(QStringLiteral("no folder for downloads: %1").arg(QString::fromUtf8(e.what())));
        throw UpdateError(TEXT_NO_FOLDER);
    }
    if (!platform::make_private_dir(QFile::encodeName(folder).toStdString())) {
        logger().error(QStringLiteral("the download folder %1 could not be made").arg(folder));
        throw UpdateError(TEXT_NO_FOLDER);
    }
    return folder;
}

QString download(const QVariantMap& info, const QString& dest_dir, std::function<void(qint64, qint64)> progress,
                 std::function<bool()> cancelled)
{
    const QString url = info.value(QStringLiteral("url")).toString().trimmed();
    const QString expected = info.value(QStringLiteral("sha256")).toString().trimmed().toLower();
    if (url.isEmpty() || expected.isEmpty())
        throw UpdateError(TEXT_INFO_INCOMPLETE);
    // Only what the signed manifest's host serves over https is fetched.
    if (!is_https(url))
        throw UpdateError(TEXT_NOT_HTTPS);
    QString folder = dest_dir;
    if (folder.isEmpty()) {
        folder = default_download_dir();
    } else if (!platform::make_dirs(QFile::encodeName(folder).toStdString())) {
        logger().error(QStringLiteral("the download folder %1 could not be made").arg(folder));
        throw UpdateError(TEXT_NO_FOLDER);
    }
    const QString final_path = folder + u'/' + detail::file_name_for(url);
    const QString part_path = final_path + QStringLiteral(".part");
    // A part file left by a download that did not end is begun anew. The
    // part is removed on every way out but the rename onto the final name.
    QFile::remove(part_path);
    std::optional<safe_file::Held> file;
    try {
        file.emplace(part_path);
    } catch (const std::exception& e) {
        logger().error(QStringLiteral("the download file could not be opened: %1").arg(QString::fromUtf8(e.what())));
        throw UpdateError(TEXT_NOT_SAVED);
    }
    const qint64 size = whole_of(info.value(QStringLiteral("size")));

    qint64 total_ms = 0;
    qint64 grace_ms = 0;
    qint64 min_rate = 0;
    {
        Seams& s = seams();
        const std::lock_guard lock(s.mutex);
        total_ms = s.total_ms;
        grace_ms = s.grace_ms;
        min_rate = s.min_rate;
    }
    QElapsedTimer clock;
    clock.start();

    enum class Stop { None, TooBig, TooSlow, WriteFailed, Cancelled, Thrown };
    Stop stop = Stop::None;
    qint64 done = 0;
    qint64 total = size;
    std::optional<ChunkWriter> writer;
    try {
        writer.emplace(*file);
    } catch (const std::exception& e) {
        logger().error(QStringLiteral("the download's writer could not be started: %1").arg(QString::fromUtf8(e.what())));
        throw UpdateError(TEXT_NOT_SAVED);
    }
    QByteArray chunk = writer->buffer();
    // The caller's callbacks run inside the transfer; what they throw is
    // carried past libcurl and thrown again once the part file is gone.
    std::exception_ptr thrown;
    const auto take_chunk = [&]() -> bool {
        done += chunk.size();
        if (done > DOWNLOAD_CAP) {
            stop = Stop::TooBig;
            return false;
        }
        if (!writer->put(std::move(chunk))) {
            stop = Stop::WriteFailed;
            return false;
        }
        chunk = writer->buffer();
        try {
            if (progress)
                progress(done, total);
            if (cancelled && cancelled()) {
                stop = Stop::Cancelled;
                return false;
            }
        } catch (...) {
            thrown = std::current_exception();
            stop = Stop::Thrown;
            return false;
        }
        return true;
    };
    bool started = false;
    http_client::Request request;
    request.url = url.toUtf8();
    request.headers = {{"User-Agent", user_agent()}};
    request.max_redirects = MAX_REDIRECTS;
    request.buffer_size = CHUNK;
    request.sink = [&](const char* data, qsizetype length, qint64 content_length) {
        if (!started) {
            started = true;
            if (content_length > 0)
                total = content_length;
            // A body declared bigger than any installer, or than the signed
            // size, is not read at all.
            if (content_length > DOWNLOAD_CAP || (size > 0 && content_length > size)) {
                stop = Stop::TooBig;
                return false;
            }
        }
        // The signed size is the file's: a byte past it is not that file, and
        // a host sending without end is not read on to the general cap.
        if (size > 0 && done + chunk.size() + length > size) {
            stop = Stop::TooBig;
            return false;
        }
        while (length > 0) {
            const qsizetype take = std::min(length, CHUNK - chunk.size());
            chunk.append(data, take);
            data += take;
            length -= take;
            if (chunk.size() == CHUNK && !take_chunk())
                return false;
        }
        return true;
    };
    // The stop is also asked while the connection waits, so a stalled server
    // does not hold a closing program.
    const auto abort = [&] {
        // The whole transfer is bounded: its time, and its pace once past the
        // first seconds (the bytes of a chunk not yet full count too).
        const qint64 elapsed = clock.elapsed();
        if (elapsed > total_ms || (elapsed > grace_ms && (done + chunk.size()) * 1000 < min_rate * elapsed)) {
            stop = Stop::TooSlow;
            return true;
        }
        try {
            if (cancelled && cancelled()) {
                stop = Stop::Cancelled;
                return true;
            }
        } catch (...) {
            thrown = std::current_exception();
            stop = Stop::Thrown;
            return true;
        }
        return false;
    };
    const http_client::Reply reply = http_client::perform(request, DOWNLOAD_TIMEOUT, MANIFEST_CAP, abort);
    if (reply.exchanged && reply.status >= 200 && reply.status < 300 && stop == Stop::None && !chunk.isEmpty())
        take_chunk();
    // A download stopped for another reason leaves its waiting chunks unwritten.
    if (stop == Stop::None && !writer->finish())
        stop = Stop::WriteFailed;
    switch (stop) {
    case Stop::Thrown:
        std::rethrow_exception(thrown);
    case Stop::Cancelled:
        logger().info(QStringLiteral("the download of %1 was stopped").arg(loggable(url)));
        throw UpdateCancelled();
    case Stop::TooBig:
        logger().warning(QStringLiteral("the download of %1 exceeded %2 bytes")
                             .arg(loggable(url))
                             .arg(size > 0 ? std::min(size, DOWNLOAD_CAP) : DOWNLOAD_CAP));
        throw UpdateError(TEXT_DOWNLOAD_TOO_BIG);
    case Stop::TooSlow:
        logger().warning(QStringLiteral("the download of %1 was ended after %2 ms at %3 bytes")
                             .arg(loggable(url))
                             .arg(clock.elapsed())
                             .arg(done + chunk.size()));
        throw UpdateError(TEXT_DOWNLOAD_TOO_SLOW);
    case Stop::WriteFailed:
        logger().error(QStringLiteral("the download file %1 could not be written").arg(part_path));
        throw UpdateError(TEXT_NOT_SAVED);
    case Stop::None:
        break;
    }
    if (!reply.exchanged)
        raise_transfer_failure(reply, QStringLiteral("the download"), url);
    if (reply.status < 200 || reply.status >= 300)
        raise_status(reply, QStringLiteral("the download"), url);
    if (writer->hex() != expected) {
        logger().warning(QStringLiteral("the download of %1 does not match its digest").arg(loggable(url)));
        throw UpdateError(TEXT_DIGEST);
    }
    try {
        file->sync();
        file->commit_as(final_path);
    } catch (const std::exception& e) {
        logger().error(QStringLiteral("the download could not be kept: %1").arg(QString::fromUtf8(e.what())));
        throw UpdateError(TEXT_NOT_SAVED);
    }
    return final_path;
}

void run_installer(const QString& path, const QString& manifest_path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || !info.isFile())
        throw UpdateError(TEXT_NO_INSTALLER);
    if (install_kind() != QLatin1String("deb"))
        throw UpdateError(TEXT_SELF_INSTALL);
    const QString package = info.absoluteFilePath();
    // The command as an isolated left-to-right run inside the Persian sentence.
    const QString by_hand = QChar(0x2066) + QStringLiteral("sudo apt install ") + shell_word(package) + QChar(0x2069);
    const QString pkexec = pkexec_path();
    if (pkexec.isEmpty()) {
        logger().warning(QStringLiteral("pkexec is not installed; the package waits to be installed by hand"));
        throw UpdateError(QStringLiteral("برنامه pkexec روی این سیستم نیست. برای نصب نسخه تازه این فرمان را در پایانه اجرا "
                                         "کنید:\n")
                          + by_hand);
    }
    const QString helper = deb_helper_path();
    if (helper.isEmpty()) {
        logger().warning(QStringLiteral("the install helper is missing or not root's; the package waits to be installed by hand"));
        throw UpdateError(QStringLiteral("برنامه نصب همراه ولکورین پیدا نشد. برای نصب نسخه تازه این فرمان را در پایانه اجرا "
                                         "کنید:\n")
                          + by_hand);
    }
    // The helper, as root, checks the manifest's signature and the package's
    // digest on its own copy: what apt reads is checked after the password,
    // in a folder the user cannot write.
    start_detached(pkexec, {helper, package, QFileInfo(manifest_path).absoluteFilePath()});
}

QString sha256_file(const QString& path)
{
    const std::optional<QString> digest = app::core::security::sha256_file(path);
    if (!digest)
        throw UpdateError(TEXT_NOT_READ);
    return *digest;
}

void set_public_key_for_tests(const QByteArray& raw32)
{
    Seams& s = seams();
    const std::lock_guard lock(s.mutex);
    s.public_key = raw32;
}

void set_ca_file_for_tests(const QString& path) { http_client::set_ca_file(path); }

void set_pkexec_for_tests(const QString& path)
{
    Seams& s = seams();
    const std::lock_guard lock(s.mutex);
    s.pkexec = path;
}

void set_deb_helper_for_tests(const QString& path)
{
    Seams& s = seams();
    const std::lock_guard lock(s.mutex);
    s.deb_helper = path;
}

void set_download_bounds_for_tests(qint64 total_ms, qint64 grace_ms, qint64 min_rate)
{
    Seams& s = seams();
    const std::lock_guard lock(s.mutex);
    s.total_ms = total_ms > 0 ? total_ms : DOWNLOAD_TOTAL_MS;
    s.grace_ms = grace_ms > 0 ? grace_ms : DOWNLOAD_GRACE_MS;
    s.min_rate = min_rate >= 0 ? min_rate : DOWNLOAD_MIN_RATE;
}

void set_install_kind_for_tests(const QString& kind)
{
    Seams& s = seams();
    const std::lock_guard lock(s.mutex);
    s.kind = kind;
}

void set_update_url_for_tests(const std::optional<QString>& url)
{
    Seams& s = seams();
    const std::lock_guard lock(s.mutex);
    s.update_url = url;
}

namespace detail {

QString incompatible_text()
{
    const QString manifest = auto_manifest_url();
    return QStringLiteral("این نسخه روی پردازنده این رایانه اجرا نمی‌شود.\n\n"
                          "پردازنده‌های قدیمی اینتل (Pentium و Celeron نسل ۲ و ۳) دستور AVX ندارند و برنامه با خطای "
                          "0xC000001D بسته می‌شود.\n\n"
                          "برای این رایانه باید «نسخه سازگار» نصب شود. آدرس به‌روزرسانی را به این تغییر دهید و دوباره "
                          "بررسی کنید:\n")
           + manifest.left(std::max<qsizetype>(manifest.lastIndexOf(u'/'), 0)) + QStringLiteral("/manifest-compat.json");
}

QVariantMap patch_offer(const QVariantMap& payload, const QString& manifest_url, const QString& current)
{
    const QVariant raw = payload.value(QStringLiteral("patch"));
    if (raw.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariantMap patch = raw.toMap();
    const QVariant from = patch.value(QStringLiteral("from"));
    const QVariant files = patch.value(QStringLiteral("files"));
    const QString file = text_of(patch.value(QStringLiteral("file")));
    const QString sha = text_of(patch.value(QStringLiteral("sha256"))).toLower();
    if (from.typeId() != QMetaType::QVariantList || files.typeId() != QMetaType::QVariantMap || files.toMap().isEmpty()
        || file.isEmpty() || sha.isEmpty())
        return {};
    const QVariantList from_list = from.toList();
    const bool offered = std::any_of(from_list.begin(), from_list.end(), [&current](const QVariant& v) {
        return v.typeId() == QMetaType::QString ? v.toString() == current : text_of(v) == current;
    });
    if (!offered)
        return {};
    QVariantMap digests;
    const QVariantMap listed = files.toMap();
    for (auto it = listed.begin(); it != listed.end(); ++it)
        digests.insert(it.key(), text_of(it.value()).toLower());
    QStringList removes;
    const QVariant raw_removes = patch.value(QStringLiteral("removes"));
    if (raw_removes.typeId() == QMetaType::QVariantList)
        for (const QVariant& v : raw_removes.toList())
            if (const QString path = text_of(v); !path.isEmpty())
                removes << path;
    return {{QStringLiteral("url"), resolve(file, manifest_url)},
            {QStringLiteral("sha256"), sha},
            {QStringLiteral("size"), whole_of(patch.value(QStringLiteral("size")))},
            {QStringLiteral("files"), digests},
            {QStringLiteral("removes"), removes}};
}

QVariantMap check_result(const QVariantMap& payload, const QString& manifest_url, const QString& current,
                         std::optional<bool> avx)
{
    const QString version = text_of(payload.value(QStringLiteral("version")));
    const QString min_version = text_of(payload.value(QStringLiteral("min_version")));
    const bool needs_avx = truthy(payload.value(QStringLiteral("needs_avx")));
    return {{QStringLiteral("available"), is_newer(version, current)},
            {QStringLiteral("version"), version},
            {QStringLiteral("current"), current},
            {QStringLiteral("notes"), text_of(payload.value(QStringLiteral("notes")))},
            {QStringLiteral("date"), text_of(payload.value(QStringLiteral("date")))},
            {QStringLiteral("url"), resolve(text_of(payload.value(QStringLiteral("file"))), manifest_url)},
            {QStringLiteral("sha256"), text_of(payload.value(QStringLiteral("sha256"))).toLower()},
            {QStringLiteral("size"), whole_of(payload.value(QStringLiteral("size")))},
            {QStringLiteral("blocked"), !min_version.isEmpty() && is_newer(min_version, current)},
            {QStringLiteral("min_version"), min_version},
            {QStringLiteral("needs_avx"), needs_avx},
            {QStringLiteral("incompatible"), needs_avx && avx == false ? incompatible_text() : QString()},
            {QStringLiteral("patch"), patch_offer(payload, manifest_url, current)}};
}

QString file_name_for(const QString& url)
{
    const QString path = QUrl(url.section(u'?', 0, 0)).path(QUrl::FullyDecoded);
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const bool unfit = name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
                       || std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x20; });
    return unfit ? app::config::APP_NAME_EN + QStringLiteral("-update") : name;
}

std::optional<QByteArray> canonical_payload(const QByteArray& manifest_bytes)
{
    try {
        return canonical(*parse_manifest(manifest_bytes).payload);
    } catch (const UpdateError&) {
        return std::nullopt;
    }
}

}  // namespace detail

}  // namespace app::core::updater
