// The upload state: the digest of each file sent, kept per target in the
// company's local folder, and the names of the targets it is kept under.
#include "app/core/safe_file.h"
#include "app/core/webhost/internal.h"
#include "app/core/webhost/webhost.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <QDir>
#include <QFile>

#include <cstring>
#include <memory>

namespace app::core::webhost {

using detail::json_escaped;

namespace {

// Files are hashed in pieces of this many bytes, so the memory used does not grow with the file's
// size.
constexpr qint64 DIGEST_BLOCK = 262144;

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

}  // namespace

namespace detail {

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

}  // namespace detail

// SHA-256 of a file's contents as 64 lower-case hex digits. An empty file has a full digest too,
// so the result never looks like the empty digest that marks unknown bytes in an `UploadState`. A
// file that cannot be opened or read to its end raises FtpError File.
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
        // Only the `n` bytes just read count; the rest of the block is uninitialized or left from
        // the previous read.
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

// Leaves out user and folder: every account on the same server and port shares one key.
QString _server_key(const WebHost& cfg)
{
    return server_of(cfg.host) + QLatin1Char(':') + QString::number(cfg.port == 0 ? 21 : cfg.port);
}

namespace {

using States = QList<QPair<QString, UploadState>>;

// Every state the file holds, target by target in the file's order.
States read_states(const QString& local_root)
{
    States states;
    QFile file(_state_path(local_root));
    if (!file.open(QIODevice::ReadOnly))
        return states;
    const QByteArray text = file.readAll();
    try {
        // The ordered form keeps the file's order, where the default one would sort the keys;
        // `_save_state` relies on it to drop the states saved longest ago.
        const auto doc = nlohmann::ordered_json::parse(text.constData(), text.constData() + text.size());
        if (!doc.is_object())
            return states;
        // The form of earlier versions: one target, its entries beside it.
        const auto owner = doc.find(TARGET_KEY.toStdString());
        if (owner != doc.end()) {
            if (!owner->is_string())
                return states;
            UploadState state;
            for (const auto& [key, value] : doc.items()) {
                // The owner's own entry is not a file and must not end up in the state.
                if (key == TARGET_KEY.toStdString() || !value.is_string())
                    continue;
                state.append({QString::fromStdString(key), QString::fromStdString(value.get<std::string>())});
            }
            states.append({QString::fromStdString(owner->get<std::string>()), state});
            return states;
        }
        for (const auto& [target, entries] : doc.items()) {
            if (!entries.is_object())
                continue;
            UploadState state;
            for (const auto& [rel, digest] : entries.items())
                if (digest.is_string())
                    state.append({QString::fromStdString(rel), QString::fromStdString(digest.get<std::string>())});
            states.append({QString::fromStdString(target), state});
        }
    } catch (const std::exception&) {
        // Text that does not parse, an empty file included, counts as no state at all.
        states.clear();
    }
    return states;
}

}  // namespace

QList<QPair<QString, UploadState>> _load_states(const QString& local_root)
{
    return read_states(local_root);
}

// `target` must match exactly, so build it with `_target_of`. An empty answer can also mean a
// state saved without entries.
UploadState _load_state(const QString& local_root, const QString& target)
{
    // A state written for another server, user or folder says nothing about
    // what this target holds.
    for (const auto& [owner, state] : read_states(local_root))
        if (owner == target)
            return state;
    return {};
}

void _save_state(const QString& local_root, const UploadState& state, const QString& target)
{
    // The saved target goes first and the others follow in their old order: saving B over A, B, C
    // writes B, A, C. With 16 targets already kept, a new one pushes out the last. Empty states of
    // other targets are dropped, while this one is written even when empty.
    States states{{target, state}};
    for (const auto& other : read_states(local_root))
        if (other.first != target && !other.second.isEmpty() && states.size() < MAX_STATE_TARGETS)
            states.append(other);
    QStringList targets;
    for (const auto& [owner, entries] : states) {
        QStringList members;
        for (const auto& [rel, digest] : entries)
            members << json_escaped(rel) + QStringLiteral(": ") + json_escaped(digest);
        targets << json_escaped(owner) + QStringLiteral(": {") + members.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    const QByteArray bytes = (QLatin1Char('{') + targets.join(QStringLiteral(", ")) + QLatin1Char('}')).toUtf8();
    const QString final_path = _state_path(local_root);
    // A failure ends here and the caller is not told. The random token gives each save a temporary
    // name of its own, so two saves at once do not write into the same file.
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

// Forgets every target kept for this folder, not just the current one; a file that is already gone
// is no error.
void forget_state(const QString& local_root)
{
    QFile::remove(_state_path(local_root));
}

}  // namespace app::core::webhost
