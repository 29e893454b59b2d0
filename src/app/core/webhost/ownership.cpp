// What on the host is this program's, told by the host itself: the host list
// of the company folder, the page's build marker, the packages, and the names
// that are someone else's.
#include "app/core/webhost/internal.h"
#include "app/core/webhost/webhost.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <memory>
#include <optional>

namespace app::core::webhost::detail {

namespace {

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

constexpr qsizetype PAGE_LIMIT = 8 * 1024 * 1024;
constexpr qsizetype SITE_LIST_LIMIT = 16 * 1024 * 1024;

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

}  // namespace

// A package of the site: "d/", 64 lower-case hexadecimal digits, ".json".
bool is_package(const QString& rel)
{
    static const QRegularExpression form(QStringLiteral("^d/[0-9a-f]{64}\\.json$"));
    return form.match(rel).hasMatch();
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

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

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

}  // namespace app::core::webhost::detail
