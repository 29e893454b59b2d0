#include "app/core/safe_file.h"
#include "app/core/webhost/internal.h"
#include "app/core/webhost/webhost.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace app::core::webhost {

using detail::join;
using detail::last_piece;

const QStringList& ALLOWED_SUFFIXES()
{
    static const QStringList suffixes{QStringLiteral(".html"), QStringLiteral(".htm"),  QStringLiteral(".css"),
                                      QStringLiteral(".js"),   QStringLiteral(".json"), QStringLiteral(".svg"),
                                      QStringLiteral(".png"),  QStringLiteral(".pdf"),  QStringLiteral(".xlsx"),
                                      QStringLiteral(".txt"),  QStringLiteral(".php")};
    return suffixes;
}

const QStringList& SERVER_OWNED()
{
    static const QStringList names{QStringLiteral("bazdid.php"), QStringLiteral("bazdid.json"),
                                   QStringLiteral("robots.txt"), QStringLiteral(".htaccess"), PROBE_NAME};
    return names;
}

namespace {

constexpr qint64 DIGEST_BLOCK = 262144;

struct LocalFile {
    QString rel;
    QString path;
    qint64 size = 0;
};

// Packages first and the start page last, so that a stop or a cut in the
// middle never leaves a new page pointing at packages not yet there.
int send_rank(const QString& rel)
{
    if (rel == QLatin1String("index.html"))
        return 3;
    if (rel.startsWith(QLatin1String("d/")))
        return 0;
    return last_piece(rel) == QLatin1String("index.html") ? 2 : 1;
}

bool publishable_name(const QString& name)
{
    if (name.startsWith(u'.'))
        return false;
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot >= 0 && ALLOWED_SUFFIXES().contains(name.mid(dot).toLower());
}

// Every publishable file below `root`, those over the size limit included
// (they are reported, never sent).
QList<LocalFile> collect(const QString& root)
{
    QList<LocalFile> out;
    const QDir base(root);
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (!info.isFile() || !publishable_name(info.fileName()))
            continue;
        out.append({base.relativeFilePath(info.filePath()), info.filePath(), info.size()});
    }
    std::sort(out.begin(), out.end(), [](const LocalFile& a, const LocalFile& b) {
        const int ra = send_rank(a.rel), rb = send_rank(b.rel);
        return ra != rb ? ra < rb : a.rel < b.rel;
    });
    return out;
}

QString server_of(const QString& typed)
{
    QString name = typed.trimmed().toLower();
    for (const char* prefix : {"ftp://", "ftps://", "http://", "https://"})
        if (name.startsWith(QLatin1String(prefix)))
            name = name.mid(qsizetype(strlen(prefix)));
    while (name.startsWith(u'/'))
        name.remove(0, 1);
    while (name.endsWith(u'/'))
        name.chop(1);
    return name;
}

QString json_escaped(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\b':
            out += QLatin1String("\\b");
            break;
        case u'\f':
            out += QLatin1String("\\f");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (u < 0x20 || u > 0x7e)
                out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

// A relative path of the state that names a file inside the company folder.
bool inside(const QString& rel)
{
    if (rel.isEmpty() || rel.startsWith(u'/') || rel.contains(u'\\'))
        return false;
    for (const QString& piece : rel.split(u'/'))
        if (piece.isEmpty() || piece == QLatin1String(".") || piece == QLatin1String(".."))
            return false;
    for (const QChar c : rel)
        if (c.unicode() < 0x20)
            return false;
    return true;
}

qsizetype index_of(const UploadState& state, const QString& rel)
{
    for (qsizetype i = 0; i < state.size(); ++i)
        if (state[i].first == rel)
            return i;
    return -1;
}

void set_entry(UploadState& state, const QString& rel, const QString& digest)
{
    const qsizetype i = index_of(state, rel);
    if (i >= 0)
        state[i].second = digest;
    else
        state.append({rel, digest});
}

// Stores one file without ever showing half of it under its live name: it goes
// to a temporary name beside it, its size is checked, then it is renamed over
// the live file. A server that will not rename onto an existing name gets the
// live file moved aside first (and put back when the second rename fails too);
// a server that refuses the rename itself keeps the live file, and the file is
// reported as failed.
void send_file(Connection& ftp, const QString& folder, const LocalFile& file)
{
    const QString name = last_piece(file.rel);
    const QString part = join(folder, PART_PREFIX + name);
    const QString live = join(folder, name);
    try {
        ftp.stor_file(part, file.path);
        const qint64 stored = ftp.size(part);
        if (stored != QFileInfo(file.path).size())
            throw FtpError(FtpError::Kind::Unexpected, 0,
                           QStringLiteral("the host holds %1 of %2 bytes").arg(stored).arg(file.size));
        ftp.command(QStringLiteral("RNFR ") + part);
        try {
            ftp.command(QStringLiteral("RNTO ") + live);
        } catch (const FtpError& e) {
            if (e.kind() != FtpError::Kind::Permanent)
                throw;
            // The live file is never deleted before the new one stands under
            // its name.
            const QString aside = join(folder, OLD_PREFIX + name);
            // A file left aside by an earlier publish (a failed delete, or a
            // stop between the renames) would block this rename on every
            // publish from now on.
            try {
                ftp.dele(aside);
            } catch (const FtpError& left) {
                if (left.kind() == FtpError::Kind::Stopped)
                    throw;
            }
            ftp.rename(live, aside);
            try {
                ftp.rename(part, live);
            } catch (const FtpError&) {
                try {
                    ftp.rename(aside, live);
                } catch (const FtpError&) {
                }
                throw;
            }
            try {
                ftp.dele(aside);
            } catch (const FtpError& gone) {
                if (gone.kind() == FtpError::Kind::Stopped)
                    throw;
            }
        }
    } catch (const FtpError& e) {
        if (e.kind() != FtpError::Kind::Stopped && e.kind() != FtpError::Kind::File) {
            try {
                ftp.dele(part);
            } catch (const FtpError&) {
            }
        }
        throw;
    }
}

// The names a remote folder holds; nullopt when it cannot be listed.
std::optional<QSet<QString>> names_in(Connection& ftp, const QString& folder)
{
    QSet<QString> names;
    try {
        for (const ListEntry& entry : ftp.mlsd(folder))
            names.insert(entry.name);
        return names;
    } catch (const FtpError& e) {
        if (e.kind() != FtpError::Kind::Permanent && e.kind() != FtpError::Kind::Malformed)
            throw;
    }
    try {
        for (const QString& listed : ftp.nlst(folder))
            names.insert(last_piece(listed));
        return names;
    } catch (const FtpError& e) {
        if (e.kind() == FtpError::Kind::Stopped)
            throw;
    }
    return std::nullopt;
}

// Only files this program stored there (the upload state of this target) and
// that have left the local folder are deleted, in a company folder of its own
// as in a shared one: whatever else the folder holds is someone else's.
int prune_listed(const WebHost& cfg, const QString& root, const QSet<QString>& keep, UploadState& state, int timeout)
{
    const ConnectionPtr ftp = connect(cfg, timeout);
    const detail::Quitter quitter(*ftp);
    int removed = 0;
    UploadState kept;
    for (const auto& entry : state) {
        const QString& rel = entry.first;
        if (!inside(rel))
            continue;  // not ours to touch: dropped from the state
        if (keep.contains(rel) || SERVER_OWNED().contains(last_piece(rel))) {
            kept.append(entry);
            continue;
        }
        try {
            ftp->dele(join(root, rel));
            ++removed;
        } catch (const FtpError& e) {
            if (e.kind() == FtpError::Kind::Stopped)
                throw;
            if (e.kind() != FtpError::Kind::Permanent || e.code() != 550)
                kept.append(entry);
        }
    }
    state = kept;
    return removed;
}

QSet<QString> keep_of(const QList<LocalFile>& files)
{
    QSet<QString> keep;
    for (const LocalFile& f : files)
        keep.insert(f.rel);
    return keep;
}

}  // namespace

QString _digest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FtpError(FtpError::Kind::File, 0, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
    QByteArray block(DIGEST_BLOCK, Qt::Uninitialized);
    while (true) {
        const qint64 n = file.read(block.data(), DIGEST_BLOCK);
        if (n < 0)
            throw FtpError(FtpError::Kind::File, 0, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        if (n == 0)
            break;
        EVP_DigestUpdate(ctx.get(), block.constData(), size_t(n));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &length);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

QString _state_path(const QString& local_root)
{
    return QDir(local_root).filePath(STATE_NAME);
}

QString _target_of(const WebHost& cfg)
{
    return cfg.user.trimmed() + QLatin1Char('@') + server_of(cfg.host) + QLatin1Char(':')
           + QString::number(cfg.port == 0 ? 21 : cfg.port) + cfg.remote_root();
}

QString _server_key(const WebHost& cfg)
{
    return server_of(cfg.host) + QLatin1Char(':') + QString::number(cfg.port == 0 ? 21 : cfg.port);
}

UploadState _load_state(const QString& local_root, const QString& target)
{
    UploadState state;
    QFile file(_state_path(local_root));
    if (!file.open(QIODevice::ReadOnly))
        return state;
    const QByteArray text = file.readAll();
    try {
        const auto doc = nlohmann::ordered_json::parse(text.constData(), text.constData() + text.size());
        if (!doc.is_object())
            return state;
        // A state written for another server, user or folder says nothing
        // about what this target holds.
        const auto owner = doc.find(TARGET_KEY.toStdString());
        if (owner == doc.end() || !owner->is_string() || QString::fromStdString(owner->get<std::string>()) != target)
            return state;
        for (const auto& [key, value] : doc.items()) {
            if (key == TARGET_KEY.toStdString() || !value.is_string())
                continue;
            state.append({QString::fromStdString(key), QString::fromStdString(value.get<std::string>())});
        }
    } catch (const std::exception&) {
        state.clear();
    }
    return state;
}

void _save_state(const QString& local_root, const UploadState& state, const QString& target)
{
    QStringList members;
    members << json_escaped(TARGET_KEY) + QStringLiteral(": ") + json_escaped(target);
    for (const auto& [rel, digest] : state)
        members << json_escaped(rel) + QStringLiteral(": ") + json_escaped(digest);
    const QByteArray bytes = (QLatin1Char('{') + members.join(QStringLiteral(", ")) + QLatin1Char('}')).toUtf8();
    const QString final_path = _state_path(local_root);
    try {
        // Written beside, synced, renamed: a kill leaves the old state or the new
        // one.
        safe_file::Held held(final_path + QStringLiteral(".tmp-") + detail::token());
        held.write(bytes.constData(), bytes.size());
        held.sync();
        held.commit_as(final_path);
    } catch (const std::exception&) {
    }
}

void forget_state(const QString& local_root)
{
    QFile::remove(_state_path(local_root));
}

void forget_digests(const QString& local_root, const QString& target)
{
    UploadState state = _load_state(local_root, target);
    for (auto& entry : state)
        entry.second.clear();
    _save_state(local_root, state, target);
}

QPair<QStringList, QStringList> _walk_remote(Connection& ftp, const QString& path)
{
    QString folder = path;
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    QStringList files, folders;
    QList<ListEntry> entries;
    bool listed = true;
    try {
        entries = ftp.mlsd(folder);
    } catch (const FtpError& e) {
        if (e.kind() != FtpError::Kind::Permanent && e.kind() != FtpError::Kind::Malformed)
            throw;
        listed = false;
    }
    if (listed) {
        for (const ListEntry& entry : entries) {
            if (entry.name == QLatin1String(".") || entry.name == QLatin1String("..") || entry.name.contains(u'/')
                || entry.name.isEmpty())
                continue;
            (entry.type == QLatin1String("dir") ? folders : files) << join(folder, entry.name);
        }
        return {files, folders};
    }
    QStringList names;
    try {
        names = ftp.nlst(folder);
    } catch (const FtpError& e) {
        if (e.kind() == FtpError::Kind::Stopped)
            throw;
        return {};
    }
    const QString own_prefix = join(folder, QString());
    for (const QString& name : names) {
        const QString piece = last_piece(name);
        if (piece.isEmpty() || piece == QLatin1String(".") || piece == QLatin1String(".."))
            continue;
        // A full path from the server counts only when it lies directly in the
        // listed folder: anything else would be deleted outside the company folder.
        if (name.startsWith(u'/') && name != own_prefix + piece)
            continue;
        const QString full = join(folder, piece);
        try {
            ftp.cwd(full);
            folders << full;
        } catch (const FtpError& e) {
            if (e.kind() != FtpError::Kind::Permanent)
                throw;
            files << full;
        }
    }
    return {files, folders};
}

void detail::delete_file(Connection& ftp, const QString& file, Removal& removed)
{
    try {
        ftp.dele(file);
        ++removed.files;
    } catch (const FtpError& e) {
        if (e.kind() == FtpError::Kind::Stopped)
            throw;
        removed.failed << file;
    }
}

void detail::delete_contents(Connection& ftp, const QString& path, Removal& removed)
{
    const auto [files, folders] = _walk_remote(ftp, path);
    for (const QString& file : files)
        delete_file(ftp, file, removed);
    for (const QString& folder : folders)
        _delete_tree(ftp, folder, removed);
}

void _delete_tree(Connection& ftp, const QString& path, Removal& removed)
{
    detail::delete_contents(ftp, path, removed);
    try {
        ftp.rmd(path);
        ++removed.folders;
    } catch (const FtpError& e) {
        if (e.kind() == FtpError::Kind::Stopped)
            throw;
        removed.failed << path + QLatin1Char('/');
    }
}

int _prune_remote(const WebHost& cfg, const QString& local_root, const QSet<QString>& keep, int timeout)
{
    const QString target = _target_of(cfg);
    UploadState state = _load_state(local_root, target);
    const int removed = prune_listed(cfg, cfg.remote_root(), keep, state, timeout);
    _save_state(local_root, state, target);
    return removed;
}

int prune_leftovers(const WebHost& cfg, const QString& local_root, int timeout)
{
    if (!QFileInfo(local_root).isDir())
        throw WebHostError(QStringLiteral("پوشه محلی گزارش‌ها پیدا نشد:\n") + local_root);
    return _prune_remote(cfg, local_root, keep_of(collect(local_root)), timeout);
}

QVariantMap upload_tree(const WebHost& cfg, const QString& local_root, bool only_changed,
                        const UploadProgress& progress, int timeout, bool prune, const std::function<bool()>& stop)
{
    if (!QFileInfo(local_root).isDir())
        throw WebHostError(QStringLiteral("پوشه محلی گزارش‌ها پیدا نشد:\n") + local_root);
    const QList<LocalFile> files = collect(local_root);
    const QString target = _target_of(cfg);
    // The state is read on a full upload too: it says which files on the host
    // are this program's, and only those are ever replaced or deleted.
    UploadState state = _load_state(local_root, target);
    const QString root = cfg.remote_root();
    int sent = 0, skipped = 0;
    QStringList failed, oversize;
    // A stop while logging in has sent nothing: the old page and state stand.
    const ConnectionPtr ftp = [&] {
        try {
            return connect(cfg, timeout, stop);
        } catch (const FtpError& e) {
            if (e.kind() == FtpError::Kind::Stopped)
                throw WebHostError(STOPPED_TEXT, e.text(), true);
            throw;
        }
    }();
    // What each folder held before this upload, read once per folder where a
    // file not yet ours is to go: a name already there belongs to someone else.
    QHash<QString, std::optional<QSet<QString>>> present;
    const auto taken = [&](const QString& folder, const QString& name) {
        auto it = present.find(folder);
        if (it == present.end())
            it = present.insert(folder, names_in(*ftp, folder));
        if (it->has_value())
            return (*it)->contains(name);
        return !detail::surely_absent(*ftp, folder, name);
    };
    try {
        _ensure_dir(*ftp, root);
        // Read before the protection files: the placeholder page put into an
        // empty base folder is ours to replace.
        taken(root, QString());
        // Into a shared base folder without a start page the placeholder page
        // goes first; it is this program's to replace.
        const bool sends_page = std::any_of(files.begin(), files.end(), [](const LocalFile& f) {
            return f.rel == QLatin1String("index.html");
        });
        if (!cfg.own_folder() && sends_page && index_of(state, QStringLiteral("index.html")) < 0
            && !taken(root, QStringLiteral("index.html")))
            state.append({QStringLiteral("index.html"), QString()});
        _put_robots(*ftp, cfg);
        _protect_dir(*ftp, root, false, cfg.own_folder());
        QSet<QString> seen_dirs{root};
        for (qsizetype n = 0; n < files.size(); ++n) {
            const LocalFile& file = files[n];
            if (progress)
                progress(int(n + 1), int(files.size()), file.rel);
            if (stop && stop())
                throw FtpError(FtpError::Kind::Stopped, 0, QStringLiteral("the transfer was stopped"));
            if (file.size > MAX_FILE_BYTES) {
                failed << file.rel + QStringLiteral(": ") + OVERSIZE_NOTE;
                oversize << file.rel;
                continue;
            }
            const QString digest = _digest(file.path);
            const qsizetype at = index_of(state, file.rel);
            if (only_changed && at >= 0 && state[at].second == digest) {
                ++skipped;
                continue;
            }
            const qsizetype slash = file.rel.lastIndexOf(u'/');
            const QString folder = slash < 0 ? root : join(root, file.rel.left(slash));
            if (!seen_dirs.contains(folder)) {
                _ensure_dir(*ftp, folder);
                seen_dirs.insert(folder);
            }
            if (at < 0 && taken(folder, last_piece(file.rel))) {
                failed << file.rel + QStringLiteral(": ") + NOT_OURS_NOTE;
                continue;
            }
            try {
                send_file(*ftp, folder, file);
                set_entry(state, file.rel, digest);
                ++sent;
            } catch (const FtpError& e) {
                if (e.kind() == FtpError::Kind::Stopped)
                    throw;
                failed << file.rel + QStringLiteral(": ") + _clean(e.text());
            }
        }
    } catch (const FtpError& e) {
        ftp->quit();
        _save_state(local_root, state, target);
        if (e.kind() == FtpError::Kind::Stopped)
            throw WebHostError(STOPPED_TEXT, e.text(), true);
        throw;
    } catch (...) {
        ftp->quit();
        _save_state(local_root, state, target);
        throw;
    }
    ftp->quit();
    _save_state(local_root, state, target);
    QVariantMap result{{QStringLiteral("sent"), sent},     {QStringLiteral("skipped"), skipped},
                       {QStringLiteral("failed"), failed}, {QStringLiteral("total"), int(files.size())},
                       {QStringLiteral("removed"), 0},     {QStringLiteral("oversize"), oversize}};
    // A file left out for its size is no failed transfer: it stays on the host
    // as it was and does not hold the pruning back.
    if (prune && failed.size() == oversize.size())
        result[QStringLiteral("removed")] = _prune_remote(cfg, local_root, keep_of(files), timeout);
    return result;
}

}  // namespace app::core::webhost
