#pragma once
// Helpers shared by the parts of the host client.

#include "app/core/webhost/webhost.h"

#include <QString>
#include <QStringList>

#include <functional>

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

}  // namespace app::core::webhost::detail
