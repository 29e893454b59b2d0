#pragma once
// The update client: the maker's signed manifest, the download of installers
// and patch archives, and the start of an installer. Failure texts are Persian
// and meant for users; callers show or store them as they stand.

#include "app/config.h"
#include "app/core/cpu.h"
#include "app/core/user_error.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <stdexcept>

namespace app::core::updater {

class UpdateError : public app::core::UserError {
    using UserError::UserError;
};

// The user or the closing program stopped a download: not a fault.
class UpdateCancelled : public std::runtime_error {
public:
    UpdateCancelled();
    QString message() const;
};

QString variant();       // "full"
QString install_kind();  // "tree" | "user" | "deb"
QString auto_manifest_url();
bool is_newer(const QString& candidate, const QString& current = app::config::APP_VERSION);
// Parses and verifies a manifest as received; answers its payload or throws UpdateError.
QVariantMap verify_manifest(const QByteArray& manifest_bytes);
QVariantMap check(const QString& url = {}, const QString& current = app::config::APP_VERSION);
// Fetches `info`'s `url` into `dest_dir` and keeps it only when its digest is
// `sha256`; a signed `size` (when above 0) bounds it: a body declared or sent
// longer is refused as too big.
QString download(const QVariantMap& info, const QString& dest_dir = {},
                 std::function<void(qint64 done, qint64 total)> progress = {},
                 std::function<bool()> cancelled = {});
QString default_download_dir();  // <product folder>/updates
// A package is handed, with the signed manifest it came with, to the install
// helper beside the program (velcurin-deb-install) through the system's own
// /usr/bin/pkexec: as root it copies the package into a folder of its own,
// checks the manifest's signature and the copy's digest, and gives apt-get the
// copy. Not waited for. Raises UpdateError.
void run_installer(const QString& path, const QString& manifest_path);
QString sha256_file(const QString& path);  // lower-case hex; throws UpdateError on read failure

// Test seams.
void set_public_key_for_tests(const QByteArray& raw32);  // empty restores the build's key
void set_ca_file_for_tests(const QString& path);
void set_pkexec_for_tests(const QString& path);
void set_deb_helper_for_tests(const QString& path);  // empty: the helper beside the program
void set_install_kind_for_tests(const QString& kind);                // empty restores the build's kind
// A download's bounds: its whole time, its first seconds, and the average pace
// it must keep after them; 0 (a negative rate) restores a bound.
void set_download_bounds_for_tests(qint64 total_ms, qint64 grace_ms, qint64 min_rate);
void set_update_url_for_tests(const std::optional<QString>& url);   // nullopt restores the build's address

namespace detail {
// The check result of a verified payload fetched from `manifest_url`, with the
// processor answer given rather than asked (`manifest` is left out).
QVariantMap check_result(const QVariantMap& payload, const QString& manifest_url, const QString& current,
                         std::optional<bool> avx);
// The patch offer of a payload for `current`; empty when it offers none.
QVariantMap patch_offer(const QVariantMap& payload, const QString& manifest_url, const QString& current);
// The explanation for a processor without AVX, ending in the compat manifest's address.
QString incompatible_text();
// The file name a download from `url` is saved under.
QString file_name_for(const QString& url);
// The canonical JSON of the payload inside a manifest as signed, or nullopt
// when the manifest is not readable or its payload breaks the format.
std::optional<QByteArray> canonical_payload(const QByteArray& manifest_bytes);
}  // namespace detail

}  // namespace app::core::updater
