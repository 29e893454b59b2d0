#pragma once
// Helpers shared by the parts of the host client.

#include "app/core/webhost/webhost.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace app::core::webhost::detail {

// The CA file tests point the client at (empty: the system roots).
std::string ca_file();

// "/" + the non-empty pieces of `path` joined by "/".
QString absolute(const QString& path);
// `folder` + "/" + `name`, without doubling the root's slash.
QString join(const QString& folder, const QString& name);
// The part after the last "/".
QString last_piece(const QString& path);

// True only when the server says plainly that `name` is not in `folder`; any
// doubt counts as present, so that a file of someone else is never replaced.
bool surely_absent(Connection& ftp, const QString& folder, const QString& name);

// A fresh token of 16 lower-case hexadecimal characters.
QString token();

// Deletes one remote file, counting it in `removed`, or noting it there as
// failed; a stop is passed on.
void delete_file(Connection& ftp, const QString& file, Removal& removed);
// Deletes every file and folder below `path` (not `path` itself) the same way.
void delete_contents(Connection& ftp, const QString& path, Removal& removed);

// The stop test of a clean-up that must run after «توقف» too (a probe to
// delete): the user's stop is not heard, but once it is raised the clean-up
// has CLEAN_UP_AFTER_STOP_MS more, so that a host that does not answer cannot
// hold the work past the runner's grace. Without `stop`, none.
inline constexpr qint64 CLEAN_UP_AFTER_STOP_MS = 4000;
std::function<bool()> clean_up_stop(const std::function<bool()>& stop);

// Ends a connection on every way out of a scope: QUIT, or a close when QUIT
// fails.
class Quitter {
public:
    explicit Quitter(Connection& ftp) : ftp_(ftp) { }
    ~Quitter() { ftp_.quit(); }
    Quitter(const Quitter&) = delete;
    Quitter& operator=(const Quitter&) = delete;

private:
    Connection& ftp_;
};

// The mirror's parts (mirror.cpp, ownership.cpp, state.cpp).

struct LocalFile {
    QString rel;
    QString path;
    qint64 size = 0;
};

// A name of a file the site may hold: not hidden, of an allowed suffix.
bool publishable_name(const QString& name);
// A relative path of the state that names a file inside the company folder.
bool inside(const QString& rel);
// Where `rel` stands in `state`; -1 when it does not.
qsizetype index_of(const UploadState& state, const QString& rel);
// The live file a temporary name stands beside; empty for any other name.
QString live_of_side(const QString& rel);
// `text` as a JSON string, quotes included, in ASCII.
QString json_escaped(const QString& text);

// A package of the site: "d/", 64 lower-case hexadecimal digits, ".json".
bool is_package(const QString& rel);
// What the host list names for `state`: every entry but the packages, sorted.
QStringList listed_of(const UploadState& state);
// Writes the host list; a failure leaves the publish as it is, a stop passes on.
void write_site_list(Connection& ftp, const QString& root, const QStringList& names);
// The host list without the files a prune deleted.
void drop_from_site_list(Connection& ftp, const QString& root, const QSet<QString>& gone);

// A folder's names as listed, and the same without case for the taken test: on
// a server that ignores case, "Index.html" is the file "index.html" names.
struct Listing {
    QSet<QString> names;
    QSet<QString> folded;
};
using Listings = QHash<QString, std::shared_ptr<const Listing>>;

// Each folder is listed once per upload; null when it cannot be listed.
std::shared_ptr<const Listing> listing_of(Connection& ftp, Listings& listings, const QString& folder);

struct Claim {
    bool ours = false;  // the folder is known to be this program's
    std::optional<QStringList> listed;  // the host list as it stands, nullopt: none
};

// What of the company folder is this program's, told by the host as well as by
// the local state; what it finds joins `state` without a digest.
Claim claim_folder(Connection& ftp, const QString& root, UploadState& state, Listings& listings);
// The names in a folder not known to be this program's that are someone else's.
QStringList foreign_in(Connection& ftp, const QString& root, const std::shared_ptr<const Listing>& top,
                       const UploadState& state);
// The foreign names as the message shows them: the first five.
QString shown_names(const QStringList& names);
// A name already on the host that holds the very bytes of the local file.
bool same_on_host(Connection& ftp, const QString& folder, const LocalFile& file);

}  // namespace app::core::webhost::detail
