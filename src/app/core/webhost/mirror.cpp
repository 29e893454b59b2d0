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
#include <QRegularExpression>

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

// The program's temporary names beside a live file: PART_PREFIX for the new
// copy on its way in, OLD_PREFIX for the live copy moved aside on a server
// that will not rename onto an existing name. Each upload names its own with a
// fresh token: "d/.vc-part-<16 hex>-p1.json".
QString side_rel(const QString& rel, const QString& prefix, const QString& token)
{
    const qsizetype slash = rel.lastIndexOf(u'/');
    return rel.left(slash + 1) + prefix + token + QLatin1Char('-') + rel.mid(slash + 1);
}

// The live file a temporary name stands beside; empty for any other name.
QString live_of_side(const QString& rel)
{
    constexpr qsizetype TOKEN = 16;
    const qsizetype slash = rel.lastIndexOf(u'/');
    const QString name = rel.mid(slash + 1);
    for (const QString& prefix : {PART_PREFIX, OLD_PREFIX}) {
        if (!name.startsWith(prefix) || name.size() <= prefix.size() + TOKEN + 1
            || name[prefix.size() + TOKEN] != u'-')
            continue;
        const QString token = name.mid(prefix.size(), TOKEN);
        if (std::all_of(token.begin(), token.end(), [](QChar c) { return c.isDigit() || (c >= u'a' && c <= u'f'); }))
            return rel.left(slash + 1) + name.mid(prefix.size() + TOKEN + 1);
    }
    return {};
}

bool is_aside(const QString& rel)
{
    return last_piece(rel).startsWith(OLD_PREFIX);
}

// The temporary names that are this program's own: those the upload state
// lists. An upload claims its names there, and saves the state, before it
// makes any of them, so that a kill leaves nothing of its own unknown. A name
// of that form the state does not list is someone else's and is never written
// over, renamed or deleted.
class SideBook {
public:
    explicit SideBook(UploadState& state) : state_(state)
    {
        for (const auto& entry : state)
            if (!live_of_side(entry.first).isEmpty())
                note(entry.first);
    }
    // The one test of ownership for temporary names.
    bool ours(const QString& rel) const { return names_.contains(rel); }
    // Every temporary name of the state, in its order.
    QStringList listed() const
    {
        QStringList out;
        for (const auto& entry : state_)
            if (ours(entry.first))
                out << entry.first;
        return out;
    }
    void claim(const QString& rel)
    {
        if (ours(rel))
            return;
        state_.append({rel, QString()});
        note(rel);
        claimed_.insert(rel);
    }
    // The name may exist on the host from now on.
    void used(const QString& rel) { used_.insert(rel); }
    // The name is known to be gone from the host.
    void release(const QString& rel)
    {
        if (!names_.remove(rel))
            return;
        by_live_[live_of_side(rel)].removeAll(rel);
        // Claims stand at the end of the state: looked for from there.
        for (qsizetype i = state_.size() - 1; i >= 0; --i)
            if (state_[i].first == rel) {
                state_.removeAt(i);
                break;
            }
    }
    // This upload's claims whose names were never made.
    void release_unused()
    {
        QSet<QString> unused;
        for (const QString& rel : std::as_const(claimed_))
            if (!used_.contains(rel) && names_.remove(rel)) {
                by_live_[live_of_side(rel)].removeAll(rel);
                unused.insert(rel);
            }
        state_.removeIf([&](const QPair<QString, QString>& entry) { return unused.contains(entry.first); });
        claimed_.clear();
    }
    bool claimed_any() const { return !claimed_.isEmpty(); }
    // The aside copies of `live` that may be on the host.
    QStringList asides_of(const QString& live) const
    {
        QStringList out;
        for (const QString& rel : by_live_.value(live))
            if (is_aside(rel) && (!claimed_.contains(rel) || used_.contains(rel)))
                out << rel;
        return out;
    }

private:
    void note(const QString& rel)
    {
        names_.insert(rel);
        by_live_[live_of_side(rel)].append(rel);
    }
    UploadState& state_;
    QSet<QString> names_, claimed_, used_;
    QHash<QString, QStringList> by_live_;
};

// The stop test left out for the few commands that must run to their end.
class StopPaused {
public:
    StopPaused(Connection& ftp, std::function<bool()> stop) : ftp_(ftp), stop_(std::move(stop)) { ftp_.set_stop({}); }
    ~StopPaused() { ftp_.set_stop(stop_); }
    StopPaused(const StopPaused&) = delete;
    StopPaused& operator=(const StopPaused&) = delete;

private:
    Connection& ftp_;
    std::function<bool()> stop_;
};

// One upload's connection, company folder, temporary names, and the live
// files (relative paths) known to be missing from the host.
struct Run {
    Connection& ftp;
    QString root;
    SideBook& book;
    std::function<bool()> stop;
    QString token;
    QSet<QString> missing;
};

enum class Seen { Present, Absent, Unknown };

Seen look(Connection& ftp, const QString& path)
{
    try {
        ftp.size(path);
        return Seen::Present;
    } catch (const FtpError& e) {
        if (e.kind() == FtpError::Kind::Stopped)
            throw;
    }
    const qsizetype slash = path.lastIndexOf(u'/');
    return detail::surely_absent(ftp, slash <= 0 ? QStringLiteral("/") : path.left(slash), last_piece(path))
               ? Seen::Absent
               : Seen::Unknown;
}

// Deletes a temporary file of ours; the name is let go once it is surely gone.
void drop_side(Run& run, const QString& rel)
{
    try {
        run.ftp.dele(join(run.root, rel));
    } catch (const FtpError& e) {
        if (e.kind() == FtpError::Kind::Stopped)
            throw;
        if (e.kind() != FtpError::Kind::Permanent || e.code() != 550)
            return;
    }
    run.book.release(rel);
}

// Puts a live copy moved aside back under its live name, the stop test
// paused. A live name left empty is noted as missing.
void put_back(Run& run, const QString& aside)
{
    const StopPaused paused(run.ftp, run.stop);
    const QString live = live_of_side(aside);
    bool moved = false, gone = false;
    try {
        run.ftp.command(QStringLiteral("RNFR ") + join(run.root, aside));
        run.ftp.command(QStringLiteral("RNTO ") + join(run.root, live));
        moved = true;
    } catch (const FtpError&) {
        // Never moved aside (the rename was refused or never reached the
        // server), or moved and not back.
        gone = look(run.ftp, join(run.root, aside)) == Seen::Absent;
    }
    if (moved || gone)
        run.book.release(aside);
    if (moved || look(run.ftp, join(run.root, live)) == Seen::Present)
        run.missing.remove(live);
    else
        run.missing.insert(live);
}

// Before anything else, what a stopped or killed upload left: an aside copy
// goes back where its live name is empty, and is deleted only where the live
// name holds a file; a temporary copy on its way in is deleted.
void settle(Run& run)
{
    for (const QString& rel : run.book.listed()) {
        if (!is_aside(rel)) {
            drop_side(run, rel);
            continue;
        }
        switch (look(run.ftp, join(run.root, live_of_side(rel)))) {
        case Seen::Present:
            drop_side(run, rel);
            break;
        case Seen::Absent:
            put_back(run, rel);
            break;
        case Seen::Unknown:
            break;
        }
    }
}

// The new file stands under its live name: its aside copies may go.
void drop_asides(Run& run, const QString& rel)
{
    for (const QString& aside : run.book.asides_of(rel)) {
        try {
            drop_side(run, aside);
        } catch (const FtpError&) {
            // Stopped: the file is in place; the copy goes with the next upload.
            return;
        }
    }
}

// A server that will not rename onto an existing name: the live file goes
// aside under this upload's own name, then the new one takes the live name.
// When that fails the old one is put back, after a stop too.
void replace_by_aside(Run& run, const QString& folder, const LocalFile& file, const QString& part)
{
    const QString aside_rel = side_rel(file.rel, OLD_PREFIX, run.token);
    const QString live = join(folder, last_piece(file.rel));
    run.ftp.command(QStringLiteral("RNFR ") + live);
    run.book.used(aside_rel);
    try {
        run.ftp.command(QStringLiteral("RNTO ") + join(folder, last_piece(aside_rel)));
        run.ftp.rename(part, live);
    } catch (const FtpError&) {
        put_back(run, aside_rel);
        throw;
    }
}

// Stores one file without ever showing half of it under its live name: it goes
// to a temporary name beside it, its size is checked, then it is renamed over
// the live file (by way of an aside copy where the server will not rename onto
// an existing name). A server that refuses the rename itself keeps the live
// file, and the file is reported as failed.
void send_file(Run& run, const QString& folder, const LocalFile& file)
{
    const QString part_rel = side_rel(file.rel, PART_PREFIX, run.token);
    const QString part = join(folder, last_piece(part_rel));
    const QString live = join(folder, last_piece(file.rel));
    try {
        run.book.used(part_rel);
        run.ftp.stor_file(part, file.path);
        const qint64 stored = run.ftp.size(part);
        if (stored != QFileInfo(file.path).size())
            throw FtpError(FtpError::Kind::Unexpected, 0,
                           QStringLiteral("the host holds %1 of %2 bytes").arg(stored).arg(file.size));
        run.ftp.command(QStringLiteral("RNFR ") + part);
        try {
            run.ftp.command(QStringLiteral("RNTO ") + live);
        } catch (const FtpError& e) {
            if (e.kind() != FtpError::Kind::Permanent)
                throw;
            replace_by_aside(run, folder, file, part);
        }
        run.book.release(part_rel);
    } catch (const FtpError& e) {
        if (e.kind() != FtpError::Kind::Stopped && e.kind() != FtpError::Kind::File) {
            try {
                drop_side(run, part_rel);
            } catch (const FtpError&) {
            }
        }
        throw;
    }
    run.missing.remove(file.rel);
    drop_asides(run, file.rel);
}

// The message of a stop: the old page stays, or what is missing now.
QString stopped_text(const QSet<QString>& missing)
{
    if (missing.isEmpty())
        return STOPPED_TEXT;
    QStringList names(missing.begin(), missing.end());
    std::sort(names.begin(), names.end());
    const qsizetype more = names.size() - 3;
    if (more > 0)
        names = names.mid(0, 3);
    for (QString& name : names)
        name = QStringLiteral("«") + name + QStringLiteral("»");
    return STOPPED_INCOMPLETE_TEXT.arg(names.join(QStringLiteral("، ")) + (more > 0 ? QStringLiteral("، …") : QString()));
}

// The counter script is the program's own wherever it stands: «راه‌اندازی آمار
// بازدید» put it in the company folder outside the upload state.
bool program_file(const QString& rel)
{
    return rel == COUNTER_NAME;
}

// Whether an upload sends `file`: changed, or sent in full, or missing from
// the host.
bool to_send(const Run& run, const LocalFile& file, const QString& digest, bool only_changed,
             const UploadState& state)
{
    const qsizetype at = index_of(state, file.rel);
    return !only_changed || at < 0 || state[at].second != digest || run.missing.contains(file.rel);
}

// The digest of every file (empty for one left out for its size), and the
// temporary names of those to be sent claimed in the state.
QStringList claim_sides(Run& run, const QList<LocalFile>& files, bool only_changed, const UploadState& state)
{
    QStringList digests;
    for (const LocalFile& file : files) {
        digests << (file.size > MAX_FILE_BYTES ? QString() : _digest(file.path));
        if (file.size > MAX_FILE_BYTES || !to_send(run, file, digests.last(), only_changed, state))
            continue;
        run.book.claim(side_rel(file.rel, PART_PREFIX, run.token));
        run.book.claim(side_rel(file.rel, OLD_PREFIX, run.token));
    }
    return digests;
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

// ---- What on the host is this program's, told by the host itself.

constexpr qsizetype PAGE_LIMIT = 8 * 1024 * 1024;
constexpr qsizetype SITE_LIST_LIMIT = 16 * 1024 * 1024;

// A package of the site: "d/", 64 lower-case hexadecimal digits, ".json".
bool is_package(const QString& rel)
{
    static const QRegularExpression form(QStringLiteral("^d/[0-9a-f]{64}\\.json$"));
    return form.match(rel).hasMatch();
}

// The bytes of a remote file of at most `limit` bytes; nullopt when it cannot
// be read. A stop passes on.
std::optional<QByteArray> read_remote(Connection& ftp, const QString& path, qsizetype limit)
{
    try {
        return ftp.retr_bytes(path, limit);
    } catch (const FtpError& e) {
        if (e.kind() == FtpError::Kind::Stopped)
            throw;
    }
    return std::nullopt;
}

// What the host list names for `state`: every entry but the packages, sorted.
QStringList listed_of(const UploadState& state)
{
    QStringList names;
    // Temporary names of an upload in progress are the state's to settle,
    // never named on the host.
    for (const auto& entry : state)
        if (!is_package(entry.first) && inside(entry.first) && live_of_side(entry.first).isEmpty())
            names << entry.first;
    names.sort();
    names.removeDuplicates();
    return names;
}

// The host list of the company folder; nullopt when there is none, or it cannot
// be read. Only names the mirror itself could have stored are taken from it.
std::optional<QStringList> read_site_list(Connection& ftp, const QString& root)
{
    const std::optional<QByteArray> text = read_remote(ftp, join(root, SITE_LIST_NAME), SITE_LIST_LIMIT);
    if (!text)
        return std::nullopt;
    QStringList names;
    try {
        const auto doc = nlohmann::json::parse(text->constData(), text->constData() + text->size());
        const auto version = doc.find("velcurin_site");
        const auto files = doc.find("files");
        if (!doc.is_object() || version == doc.end() || *version != 1 || files == doc.end() || !files->is_array())
            return std::nullopt;
        for (const auto& item : *files) {
            if (!item.is_string())
                continue;
            const QString rel = QString::fromStdString(item.get<std::string>());
            if (inside(rel) && publishable_name(last_piece(rel)) && !is_package(rel))
                names << rel;
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    names.sort();
    names.removeDuplicates();
    return names;
}

// Writes the host list: beside, then renamed over the old one; on a server that
// will not rename onto it, over the old one. A failure leaves the publish as it
// is (the local state still knows); a stop passes on.
void write_site_list(Connection& ftp, const QString& root, const QStringList& names)
{
    QStringList items;
    for (const QString& name : names)
        items << json_escaped(name);
    const QByteArray bytes
        = (QStringLiteral("{\"velcurin_site\": 1, \"files\": [") + items.join(QStringLiteral(", ")) + QStringLiteral("]}"))
              .toUtf8();
    const QString live = join(root, SITE_LIST_NAME);
    const QString temp = join(root, SITE_LIST_NAME + QStringLiteral(".new"));
    try {
        ftp.stor_bytes(temp, bytes);
        try {
            ftp.rename(temp, live);
        } catch (const FtpError& e) {
            if (e.kind() != FtpError::Kind::Permanent)
                throw;
            ftp.stor_bytes(live, bytes);
            ftp.dele(temp);
        }
    } catch (const FtpError& e) {
        if (e.kind() == FtpError::Kind::Stopped)
            throw;
    }
}

// The host list without the files a prune deleted.
void drop_from_site_list(Connection& ftp, const QString& root, const QSet<QString>& gone)
{
    bool named = false;
    for (const QString& rel : gone)
        named = named || !is_package(rel);
    if (!named)
        return;
    const std::optional<QStringList> listed = read_site_list(ftp, root);
    if (!listed)
        return;
    QStringList left;
    for (const QString& rel : *listed)
        if (!gone.contains(rel))
            left << rel;
    if (left != *listed)
        write_site_list(ftp, root, left);
}

// A folder's names as listed, and the same without case for the taken test: on
// a server that ignores case, "Index.html" is the file "index.html" names.
struct Listing {
    QSet<QString> names;
    QSet<QString> folded;
};
using Listings = QHash<QString, std::shared_ptr<const Listing>>;

// Each folder is listed once per upload; null when it cannot be listed.
std::shared_ptr<const Listing> listing_of(Connection& ftp, Listings& listings, const QString& folder)
{
    const auto it = listings.constFind(folder);
    if (it != listings.cend())
        return *it;
    std::shared_ptr<Listing> listed;
    if (const std::optional<QSet<QString>> names = names_in(ftp, folder)) {
        listed = std::make_shared<Listing>();
        listed->names = *names;
        for (const QString& name : *names)
            listed->folded.insert(name.toCaseFolded());
    }
    listings.insert(folder, listed);
    return listed;
}

struct Claim {
    bool ours = false;  // the folder is known to be this program's
    std::optional<QStringList> listed;  // the host list as it stands, nullopt: none
};

// What of the company folder is this program's, told by the host as well as by
// the local state: the names of the host list; the page, by its build marker
// (the blank placeholder too, which is its own to replace); and in a folder so
// known, or one the local state knows, the packages "d/<64 hex>.json" and the
// counter's page list. Each is added to `state` without a digest, so that it
// is sent again and pruned like any file of this program's.
Claim claim_folder(Connection& ftp, const QString& root, UploadState& state, Listings& listings)
{
    Claim claim;
    claim.ours = !state.isEmpty();
    QSet<QString> known;
    for (const auto& entry : state)
        known.insert(entry.first);
    const auto add = [&](const QString& rel) {
        if (!known.contains(rel)) {
            known.insert(rel);
            state.append({rel, QString()});
        }
    };
    const std::shared_ptr<const Listing> top = listing_of(ftp, listings, root);
    // Without a listing each is asked for by its name.
    const auto holds = [&](const QString& name) { return !top || top->names.contains(name); };
    if (holds(SITE_LIST_NAME)) {
        claim.listed = read_site_list(ftp, root);
        if (claim.listed) {
            claim.ours = true;
            for (const QString& rel : *claim.listed)
                add(rel);
        }
    }
    const QString page = QStringLiteral("index.html");
    if (!known.contains(page) && holds(page)) {
        if (const std::optional<QByteArray> text = read_remote(ftp, join(root, page), PAGE_LIMIT)) {
            if (text->contains(PAGE_MARK.toUtf8())) {
                claim.ours = true;
                add(page);
            } else if (*text == BLANK_INDEX()) {
                add(page);
            }
        }
    }
    if (!claim.ours || !top)
        return claim;
    if (top->names.contains(QStringLiteral("d"))) {
        if (const auto packages = listing_of(ftp, listings, join(root, QStringLiteral("d"))))
            for (const QString& name : packages->names)
                if (is_package(QStringLiteral("d/") + name))
                    add(QStringLiteral("d/") + name);
    }
    if (top->names.contains(PAGES_FILE))
        add(PAGES_FILE);
    return claim;
}

// Names that tell nothing of whose a folder is: this program's probes, counter,
// list and aside files, and what hosting panels put into every folder.
bool neutral_name(const QString& name)
{
    static const QStringList names{QStringLiteral("."),
                                   QStringLiteral(".."),
                                   PROBE_NAME,
                                   PROBE_PHP_NAME,
                                   COUNTER_NAME,
                                   HITS_FILE,
                                   PAGES_FILE,
                                   SITE_LIST_NAME,
                                   SITE_LIST_NAME + QStringLiteral(".new"),
                                   HTACCESS_TEMP,
                                   QStringLiteral(".well-known"),
                                   QStringLiteral("cgi-bin"),
                                   QStringLiteral(".ftpquota")};
    return names.contains(name) || name.startsWith(PART_PREFIX) || name.startsWith(OLD_PREFIX);
}

// The names in a folder not known to be this program's that are someone
// else's: all but the neutral ones, those of `state`, and this program's own
// protection files (byte for byte).
QStringList foreign_in(Connection& ftp, const QString& root, const std::shared_ptr<const Listing>& top,
                       const UploadState& state)
{
    QStringList out;
    if (!top)
        return out;  // each file is then asked for by its name before it goes
    QStringList names(top->names.cbegin(), top->names.cend());
    names.sort();
    for (const QString& name : names) {
        if (neutral_name(name) || index_of(state, name) >= 0)
            continue;
        const QByteArray own = name == QLatin1String(".htaccess")   ? HTACCESS
                               : name == QLatin1String("robots.txt") ? ROBOTS
                                                                     : QByteArray();
        if (!own.isEmpty() && read_remote(ftp, join(root, name), own.size()) == own)
            continue;
        out << name;
    }
    return out;
}

// The foreign names as the message shows them: the first five.
QString shown_names(const QStringList& names)
{
    QString text = names.mid(0, 5).join(QStringLiteral("، "));
    if (names.size() > 5)
        text += QStringLiteral("، …");
    return text;
}

// A name already on the host that holds the very bytes of the local file (in a
// folder of this program's, the only kind written to): replacing it harms no
// one, so it counts as its own.
bool same_on_host(Connection& ftp, const QString& folder, const LocalFile& file)
{
    const std::optional<QByteArray> there = read_remote(ftp, join(folder, last_piece(file.rel)), file.size);
    if (!there || there->size() != file.size)
        return false;
    QFile local(file.path);
    return local.open(QIODevice::ReadOnly) && local.readAll() == *there;
}

// The remote folder of a relative path.
QString folder_of(const QString& root, const QString& rel)
{
    const qsizetype slash = rel.lastIndexOf(u'/');
    return slash < 0 ? root : join(root, rel.left(slash));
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
    QSet<QString> gone;
    for (const auto& entry : state) {
        const QString& rel = entry.first;
        if (!inside(rel))
            continue;  // not ours to touch: dropped from the state
        // An aside copy of a file that stays is left to the upload, which
        // deletes it only once that file stands under its live name.
        if (keep.contains(rel) || SERVER_OWNED().contains(last_piece(rel))
            || (is_aside(rel) && keep.contains(live_of_side(rel)))) {
            kept.append(entry);
            continue;
        }
        try {
            ftp->dele(join(root, rel));
            ++removed;
            gone.insert(rel);
        } catch (const FtpError& e) {
            if (e.kind() == FtpError::Kind::Stopped)
                throw;
            if (e.kind() != FtpError::Kind::Permanent || e.code() != 550)
                kept.append(entry);
            else
                gone.insert(rel);
        }
    }
    state = kept;
    drop_from_site_list(*ftp, root, gone);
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
        states.clear();
    }
    return states;
}

}  // namespace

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
    // file not yet ours is to go: a name already there, in any case, belongs
    // to someone else.
    Listings present;
    const auto taken = [&](const QString& folder, const QString& name) {
        const std::shared_ptr<const Listing> listed = listing_of(*ftp, present, folder);
        if (listed)
            return listed->folded.contains(name.toCaseFolded());
        return !detail::surely_absent(*ftp, folder, name);
    };
    SideBook book(state);
    Run run{*ftp, root, book, stop, detail::token(), {}};
    try {
        _ensure_dir(*ftp, root);
        // The aside copies an earlier upload left are put back or cleared
        // first, so that what the folder holds is read as it now stands.
        settle(run);
        // Read before anything is written: what of the folder is this
        // program's, by the host as well as by the local state (the
        // placeholder page put into an empty base folder is ours to replace).
        Claim claim = claim_folder(*ftp, root, state, present);
        // A first publish into a folder that holds someone else's files
        // writes nothing at all.
        if (!claim.ours) {
            const QStringList foreign = foreign_in(*ftp, root, listing_of(*ftp, present, root), state);
            if (!foreign.isEmpty())
                throw ForeignFolderError(FOREIGN_FOLDER_TEXT.arg(root, shown_names(foreign)));
        }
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
        // The host list goes before the files it names, so that a publish cut
        // short, or killed, still leaves the folder known as this program's.
        QStringList planned = listed_of(state);
        for (const LocalFile& f : files)
            if (!is_package(f.rel) && f.size <= MAX_FILE_BYTES && index_of(state, f.rel) < 0
                && !taken(folder_of(root, f.rel), last_piece(f.rel)))
                planned << f.rel;
        planned.sort();
        planned.removeDuplicates();
        if (claim.listed != planned) {
            write_site_list(*ftp, root, planned);
            claim.listed = planned;
        }
        const QStringList digests = claim_sides(run, files, only_changed, state);
        if (book.claimed_any())
            _save_state(local_root, state, target);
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
            const QString& digest = digests[n];
            const qsizetype at = index_of(state, file.rel);
            if (!to_send(run, file, digest, only_changed, state)) {
                ++skipped;
                continue;
            }
            const qsizetype slash = file.rel.lastIndexOf(u'/');
            const QString folder = slash < 0 ? root : join(root, file.rel.left(slash));
            if (!seen_dirs.contains(folder)) {
                _ensure_dir(*ftp, folder);
                seen_dirs.insert(folder);
            }
            if (at < 0 && !program_file(file.rel) && taken(folder, last_piece(file.rel))
                && !same_on_host(*ftp, folder, file)) {
                failed << file.rel + QStringLiteral(": ") + NOT_OURS_NOTE;
                continue;
            }
            try {
                send_file(run, folder, file);
                set_entry(state, file.rel, digest);
                ++sent;
            } catch (const FtpError& e) {
                if (e.kind() == FtpError::Kind::Stopped)
                    throw;
                const QString note = run.missing.contains(file.rel) ? MISSING_NOTE + QStringLiteral("؛ ") : QString();
                failed << file.rel + QStringLiteral(": ") + _clean(note + e.text());
            }
        }
        // Written last: the list names what now stands there.
        if (const QStringList listed = listed_of(state); claim.listed != listed)
            write_site_list(*ftp, root, listed);
    } catch (const FtpError& e) {
        ftp->quit();
        book.release_unused();
        _save_state(local_root, state, target);
        if (e.kind() == FtpError::Kind::Stopped)
            throw WebHostError(stopped_text(run.missing), e.text(), true);
        throw;
    } catch (...) {
        ftp->quit();
        book.release_unused();
        _save_state(local_root, state, target);
        throw;
    }
    ftp->quit();
    book.release_unused();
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
