#pragma once
// Product constants and the data folder.
//
// Every path function resolves afresh on each call (environment, pointer file,
// file system) and creates what it answers; nothing is cached except the
// resource folders, which are fixed for the run.

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace app::config {

inline const QString APP_NAME_FA = QStringLiteral("ولکورین");
inline const QString APP_NAME_EN = QStringLiteral("Velcurin");
inline const QString APP_TAGLINE_FA = QStringLiteral("سامانه یکپارچه حسابداری شرکت‌های حمل‌ونقل");
inline const QString APP_VERSION = QStringLiteral("3.9.5");
inline constexpr int SCHEMA_VERSION = 18;
inline const QString SUPPORT_HOURS = QStringLiteral("شنبه تا پنجشنبه، ۹ تا ۱۸");
// The interface face draws every digit, Latin ones too, in Persian; the
// second face of the same design keeps Latin digits for Latin text.
inline const QString FONT_FAMILY = QStringLiteral("Vazirmatn UI FD");
inline const QString LATIN_FONT_FAMILY = QStringLiteral("Vazirmatn UI");

// Build settings.
extern const QString SUPPORT_NAME;
extern const QString SUPPORT_PHONE;
extern const QString UPDATE_URL;  // the update manifest's address; empty: none
extern const QString STATUS_URL;
// The maker's Ed25519 public key (raw 32 bytes): checks support codes. Not a secret.
extern const QByteArray MAKER_PUBLIC_KEY;
// How this build is installed: "tree" (run from the source tree), "user" (make
// install) or "deb" (the Debian package). Decides how the program updates itself.
QString install_kind();
// The first password of the demo company's administrator: the environment
// variable VELCURIN_DEMO_PASSWORD when set and not empty, else the build
// setting of that name. The demo company asks for a new one at its first login.
QString demo_password();

// Raised when a folder the caller depends on cannot be created or a file written.
class FileSystemError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised by `data_dir` when the folder the user chose (pointer file) does not
// exist, as with a drive that is not mounted. It is never created in its place,
// and the default folder is not used instead: what was written there would be
// missing once the drive is back.
class DataFolderUnavailable : public FileSystemError {
public:
    explicit DataFolderUnavailable(const QString& folder)
        : FileSystemError("the chosen data folder is unavailable: " + folder.toStdString()), folder_(folder) {}
    const QString& folder() const { return folder_; }

private:
    QString folder_;
};

// True for an installed build (a user install or the package).
bool is_frozen();
// True only for a build run where it was built: the one program that takes the
// tests' settings from its environment (a failure on request, a test maker's
// key, a test install). Never a user install or a package, nor a plain build
// that `cmake --install` placed, which carries the install's mark.
bool reads_test_settings();
QString base_dir();
// The folder that may hold "portable.flag" and the portable data folder "data":
// the install root of a user install (<prefix>/lib/velcurin, never a version
// folder), else the program's folder (installed) or the source tree.
QString install_dir();
// Folder of resources (icons, fonts, site assets) and its fonts folder; fixed for the run.
const QString& RESOURCES();
const QString& FONTS_DIR();

// Per-user product folder: $XDG_DATA_HOME (absolute) or ~/.local/share, joined
// with the product name. Holds the pointer file and, by default, the data.
QString user_product_dir();
QString default_data_dir();
QString pointer_file();
QString read_pointer();               // empty when there is no usable pointer
void write_pointer(const QString& folder);  // empty removes the pointer
// Throws DataFolderUnavailable when the chosen folder does not exist.
QString data_dir();
// The chosen data folder when it does not exist right now; empty otherwise.
QString unavailable_data_dir();
bool data_dir_is_custom();
bool has_company_data(const QString& folder);
QString companies_dir();
QString backups_dir();
QString logs_dir();

}  // namespace app::config
