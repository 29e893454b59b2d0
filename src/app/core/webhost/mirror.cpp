#include "app/core/text.h"
#include "app/core/webhost/internal.h"
#include "app/core/webhost/webhost.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <memory>
#include <optional>

namespace app::core::webhost {

using detail::Claim;
using detail::claim_folder;
using detail::drop_from_site_list;
using detail::foreign_in;
using detail::index_of;
using detail::inside;
using detail::is_package;
using detail::join;
using detail::last_piece;
using detail::listed_of;
using detail::Listing;
using detail::listing_of;
using detail::Listings;
using detail::live_of_side;
using detail::LocalFile;
using detail::publishable_name;
using detail::same_on_host;
using detail::shown_names;
using detail::write_site_list;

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

namespace detail {

bool publishable_name(const QString& name)
{
    if (name.startsWith(u'.'))
        return false;
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot >= 0 && ALLOWED_SUFFIXES().contains(name.mid(dot).toLower());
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

}  // namespace detail

namespace {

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
        name = QStringLiteral("«") + core::text::ltr(name) + QStringLiteral("»");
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


// What a folder below the company folder held before this upload. One that
// its parent's listing does not name did not exist, so it held nothing, and
// neither it nor any name in it is asked about. A dot-named folder is listed
// or asked about still: some servers leave such names out of their listings.
std::shared_ptr<const Listing> listing_before(Connection& ftp, Listings& present, const QString& root,
                                              const QString& folder)
{
    const qsizetype slash = folder.lastIndexOf(u'/');
    const QString name = folder.mid(slash + 1);
    const QString below = root.endsWith(u'/') ? root : root + u'/';
    if (folder.size() > below.size() && folder.startsWith(below) && !name.startsWith(u'.')
        && !present.contains(folder)) {
        const QString up = folder.left(slash);
        const std::shared_ptr<const Listing> parent = listing_before(ftp, present, root, up.isEmpty() ? root : up);
        if (parent && !parent->folded.contains(name.toCaseFolded())) {
            static const std::shared_ptr<const Listing> nothing = std::make_shared<const Listing>();
            present.insert(folder, nothing);
            return nothing;
        }
    }
    return listing_of(ftp, present, folder);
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
// «توقف» is heard while logging in and between the deletions: `state` then
// keeps every entry not yet seen gone, and the stop is raised.
int prune_listed(const WebHost& cfg, const QString& root, const QSet<QString>& keep, UploadState& state, int timeout,
                 const std::function<bool()>& stop)
{
    const auto stopped = [](const QString& cause) {
        return WebHostError(PRUNE_STOPPED_TEXT, cause, true);
    };
    ConnectionPtr ftp;
    try {
        ftp = connect(cfg, timeout, stop);
    } catch (const FtpError& e) {
        if (e.kind() == FtpError::Kind::Stopped)
            throw stopped(e.text());
        throw;
    }
    const detail::Quitter quitter(*ftp);
    int removed = 0;
    UploadState kept;
    QSet<QString> gone;
    QString cut;  // the cause of a stop heard on the way
    for (const auto& entry : state) {
        const QString& rel = entry.first;
        if (!inside(rel))
            continue;  // not ours to touch: dropped from the state
        if (!cut.isEmpty() || (stop && stop())) {
            if (cut.isEmpty())
                cut = QStringLiteral("the clean-up was stopped");
            kept.append(entry);
            continue;
        }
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
                cut = e.text();
            if (e.kind() != FtpError::Kind::Permanent || e.code() != 550)
                kept.append(entry);
            else
                gone.insert(rel);
        }
    }
    state = kept;
    if (!cut.isEmpty())
        throw stopped(cut);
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

void forget_digests(const QString& local_root, const QString& target)
{
    UploadState state = _load_state(local_root, target);
    for (auto& entry : state)
        entry.second.clear();
    _save_state(local_root, state, target);
}

int _prune_remote(const WebHost& cfg, const QString& local_root, const QSet<QString>& keep, int timeout,
                  const std::function<bool()>& stop)
{
    const QString target = _target_of(cfg);
    UploadState state = _load_state(local_root, target);
    int removed = 0;
    try {
        removed = prune_listed(cfg, cfg.remote_root(), keep, state, timeout, stop);
    } catch (const WebHostError& e) {
        // What a stopped clean-up deleted is forgotten; the rest waits for
        // the next one.
        if (e.stopped())
            _save_state(local_root, state, target);
        throw;
    }
    _save_state(local_root, state, target);
    return removed;
}

int prune_leftovers(const WebHost& cfg, const QString& local_root, int timeout, const std::function<bool()>& stop,
                    const QSet<QString>& keep)
{
    if (!QFileInfo(local_root).isDir())
        throw WebHostError(QStringLiteral("پوشه محلی گزارش‌ها پیدا نشد:\n") + core::text::ltr(local_root));
    return _prune_remote(cfg, local_root, keep_of(collect(local_root)) | keep, timeout, stop);
}

QVariantMap upload_tree(const WebHost& cfg, const QString& local_root, bool only_changed,
                        const UploadProgress& progress, int timeout, bool prune, const std::function<bool()>& stop)
{
    if (!QFileInfo(local_root).isDir())
        throw WebHostError(QStringLiteral("پوشه محلی گزارش‌ها پیدا نشد:\n") + core::text::ltr(local_root));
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
        const std::shared_ptr<const Listing> listed = listing_before(*ftp, present, root, folder);
        if (listed)
            return listed->folded.contains(name.toCaseFolded());
        return !detail::surely_absent(*ftp, folder, name);
    };
    SideBook book(state);
    Run run{*ftp, root, book, stop, detail::token(), {}};
    // Set once the start page is renamed in: from then on the host serves it.
    bool page_placed = false;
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
                page_placed = page_placed || file.rel == QLatin1String("index.html");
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
        if (e.kind() == FtpError::Kind::Stopped && page_placed && run.missing.isEmpty())
            throw PlacedStopError(STOPPED_TEXT, e.text(), failed);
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
                       {QStringLiteral("removed"), 0},     {QStringLiteral("oversize"), oversize},
                       {QStringLiteral("page_placed"), page_placed}};
    // A file left out for its size is no failed transfer: it stays on the host
    // as it was and does not hold the pruning back.
    if (prune && failed.size() == oversize.size())
        result[QStringLiteral("removed")] = _prune_remote(cfg, local_root, keep_of(files), timeout, stop);
    return result;
}

}  // namespace app::core::webhost
