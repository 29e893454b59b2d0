/*
 * Works out where the program finds its resources and where it keeps its data, from build
 * settings, the environment, the pointer file and the disk. Resources start from the program's own
 * folder and go through base_dir to RESOURCES, which keeps its first answer. Data goes through
 * data_dir: VELCURIN_DATA first, then the pointer file, then the default folder; the companies,
 * backups and logs folders are made beneath the result. The pointer file stays in the per-user
 * folder even when the data is elsewhere, so it can be found before the data folder is known.
 */
#include "app/config.h"

#include "app/core/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace app::config {

namespace platform = app::core::platform;

const QString SUPPORT_NAME = QStringLiteral(VELCURIN_SUPPORT_NAME);
const QString SUPPORT_PHONE = QStringLiteral(VELCURIN_SUPPORT_PHONE);
const QString UPDATE_URL = QStringLiteral(VELCURIN_UPDATE_URL);
// The three literals are joined at compile time, so the host setting must be a quoted string
// holding the bare host, without scheme or closing slash.
const QString STATUS_URL = QStringLiteral("https://" VELCURIN_STATUS_HOST "/status.php");
// Decoded when the program starts. The order of such initialisers between source files is not
// fixed, so no other file's global initialiser may rely on these constants.
const QByteArray MAKER_PUBLIC_KEY = QByteArray::fromBase64(VELCURIN_MAKER_PUBLIC_KEY);

QString install_kind() { return QStringLiteral(VELCURIN_INSTALL_KIND); }

QString demo_password()
{
    // An unset variable and one set to nothing both read as empty, and both fall back to the build
    // setting.
    const QString value = qEnvironmentVariable("VELCURIN_DEMO_PASSWORD");
    return value.isEmpty() ? QStringLiteral(VELCURIN_DEMO_PASSWORD) : value;
}

namespace {

QString from_local(const std::string& s) { return QString::fromStdString(s); }

// Links are resolved, so a program started through a link still finds what lies beside the real
// file. Empty when the path is unknown or no longer exists; callers have to check for that.
QString executable_dir()
{
    const QString exe = from_local(platform::executable_path());
    if (exe.isEmpty())
        return {};
    return QFileInfo(exe).canonicalPath();
}

QString application_root()
{
    if (is_frozen())
        return executable_dir();
    // canonicalFilePath is empty for a folder that does not exist, as when a plain build runs
    // where its source tree is gone. base_dir then moves on to its next candidate.
    return QFileInfo(QStringLiteral(VELCURIN_SOURCE_ROOT)).canonicalFilePath();
}

// Returns the path it was given, so callers can wrap a path expression in it. An empty path is
// refused before anything is created, and the last check makes sure that a folder really stands
// there.
QString make_folder(const QString& path)
{
    // The data folder and its folders hold the companies' books: this user's alone.
    if (path.isEmpty() || !platform::make_private_dir(QFile::encodeName(path).toStdString()) || !QFileInfo(path).isDir())
        throw FileSystemError("cannot create folder: " + path.toStdString());
    return path;
}

}  // namespace

// An installed build (make install, the package) is frozen: it never looks
// for its resources in a source tree.
bool is_frozen() { return VELCURIN_PACKAGED || install_kind() != QLatin1String("tree"); }

// The install of a plain build places its mark beside the installed resources
// (VELCURIN_INSTALL_MARK, relative to the installed program's folder); the
// build folder never holds it.
bool reads_test_settings()
{
    if (is_frozen())
        return false;
    const QString exe = executable_dir();
    // When the program's own folder is unknown, the mark cannot be looked for, and the answer is
    // no.
    return !exe.isEmpty() && !QFileInfo::exists(exe + QStringLiteral("/" VELCURIN_INSTALL_MARK));
}

QString base_dir()
{
    const auto has_resources = [](const QString& dir) {
        return !dir.isEmpty() && QFileInfo(dir + QStringLiteral("/resources")).isDir();
    };
    // Beside the program (a version folder of a user install), or in
    // <prefix>/share/velcurin for a program in <prefix>/bin.
    const QString exe = executable_dir();
    // A program in /usr/bin gives /usr/bin/../share/velcurin, cleaned to /usr/share/velcurin.
    const QString shared = exe.isEmpty() ? QString() : QDir::cleanPath(exe + QStringLiteral("/../share/velcurin"));
    if (is_frozen() && has_resources(exe))
        return exe;
    if (is_frozen() && has_resources(shared))
        return shared;
    // Adds a candidate only for a build run from its tree: for an installed one the root is the
    // program's folder, which was tried above.
    if (const QString root = application_root(); has_resources(root))
        return root;
    if (has_resources(shared))
        return shared;
    // Nothing was found: the answer is still the program's folder, so a caller cannot take it as
    // proof that resources exist.
    return exe;
}

QString install_dir()
{
    // A user install runs <root>/versions/<v>/velcurin: its root holds
    // "portable.flag" and the portable data, outside every version.
    if (install_kind() == QLatin1String("user")) {
        // With the program in <root>/versions/3.9.5, the parent is <root>/versions. Its name
        // matches, so its own parent <root> is returned. Any other layout falls through to the
        // program's folder.
        const QString exe = executable_dir();
        const QFileInfo versions(QFileInfo(exe).absolutePath());
        if (!exe.isEmpty() && versions.fileName() == QLatin1String("versions"))
            return versions.absolutePath();
    }
    return application_root();
}

const QString& RESOURCES()
{
    // Worked out on the first call and kept. FONTS_DIR builds on it, so both stay with the same
    // folder for the whole run.
    static const QString value = base_dir() + QStringLiteral("/resources");
    return value;
}

const QString& FONTS_DIR()
{
    static const QString value = RESOURCES() + QStringLiteral("/fonts");
    return value;
}

QString user_product_dir()
{
    const QString home = from_local(platform::xdg_data_home());
    if (home.isEmpty())
        throw FileSystemError("no home folder for the per-user product folder");
    return home + QLatin1Char('/') + APP_NAME_EN;
}

// Only names the folder; data_dir creates it. The flag file in the install folder takes the data
// there instead of the user's home.
QString default_data_dir()
{
    const QString install = install_dir();
    if (!install.isEmpty() && QFileInfo::exists(install + QStringLiteral("/portable.flag")))
        return install + QStringLiteral("/data");
    return user_product_dir();
}

// Asking for the path creates the per-user folder, so even a mere read of the pointer does so, and
// it throws when that fails.
QString pointer_file()
{
    return make_folder(user_product_dir()) + QStringLiteral("/data_location.txt");
}

QString read_pointer()
{
    try {
        QFile file(pointer_file());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = file.readAll();
        auto decoded = QString::fromUtf8(bytes);
        // Bytes that are not UTF-8 make no usable path.
        if (decoded.contains(QChar::ReplacementCharacter))
            return {};
        const QString text = decoded.trimmed();
        // A relative path would mean a different folder with each working directory, so it counts
        // as no pointer.
        if (text.isEmpty() || !QDir::isAbsolutePath(text))
            return {};
        return text;
    } catch (const FileSystemError&) {
        // A product folder that cannot be made reads as "no pointer" here, while write_pointer
        // lets the same error through to its caller.
        return {};
    }
}

void write_pointer(const QString& folder)
{
    const QString file = pointer_file();
    if (folder.isEmpty()) {
        // Removing a pointer that is not there counts as done; only a file that remains is an
        // error.
        if (QFile::exists(file) && !QFile::remove(file))
            throw FileSystemError("cannot remove pointer file: " + file.toStdString());
        return;
    }
    QFileInfo info(folder);
    QString absolute = info.absoluteFilePath();
    // canonicalFilePath is empty for a path that does not exist, so links are resolved only for an
    // existing folder; otherwise the plain absolute path is stored.
    if (info.exists())
        absolute = info.canonicalFilePath();
    if (!platform::write_file_atomic(file.toStdString(), absolute.toUtf8().toStdString()))
        throw FileSystemError("cannot write pointer file: " + file.toStdString());
}

QString data_dir()
{
    // With the variable set, the pointer is not read at all, so a chosen folder that is missing
    // cannot raise DataFolderUnavailable.
    if (auto override_dir = platform::env_absolute_path("VELCURIN_DATA"))
        return make_folder(from_local(*override_dir));
    if (const QString pointed = read_pointer(); !pointed.isEmpty()) {
        if (!QFileInfo(pointed).isDir())
            throw DataFolderUnavailable(pointed);
        return pointed;
    }
    return make_folder(default_data_dir());
}

// Asks without an exception what data_dir would throw for. It has to keep the same order,
// environment before pointer, or the two would disagree.
QString unavailable_data_dir()
{
    if (platform::env_absolute_path("VELCURIN_DATA"))
        return {};
    const QString pointed = read_pointer();
    return pointed.isEmpty() || QFileInfo(pointed).isDir() ? QString() : pointed;
}

// Custom means chosen through the pointer file, even if that folder is missing now; a folder set
// by the environment does not count.
bool data_dir_is_custom()
{
    if (platform::env_absolute_path("VELCURIN_DATA"))
        return false;
    return !read_pointer().isEmpty();
}

bool has_company_data(const QString& folder)
{
    const QDir companies(folder + QStringLiteral("/companies"));
    if (!companies.exists())
        return false;
    // Hidden and system entries are listed too, so that anything named *.db counts as company
    // data, not just ordinary visible files. Unlike companies_dir, this creates nothing.
    return !companies.entryList({QStringLiteral("*.db")}, QDir::AllEntries | QDir::Hidden | QDir::System).isEmpty();
}

// data_dir runs first and throws when the chosen folder is missing, so no subfolder is made in its
// place.
QString companies_dir() { return make_folder(data_dir() + QStringLiteral("/companies")); }
QString backups_dir() { return make_folder(data_dir() + QStringLiteral("/backups")); }
QString logs_dir() { return make_folder(data_dir() + QStringLiteral("/logs")); }

}  // namespace app::config
