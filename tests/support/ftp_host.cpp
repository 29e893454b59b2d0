/*
 * Runs real servers as child processes for tests: a Python FTP and web host, vsftpd, and PHP's
 * built-in server. The first two make their certificates with openssl in a temporary folder, start
 * in a process group of their own, and publish a port only once it accepts connections, so a
 * failure on the way shows as `running()` being false. They also point the host client at the test
 * authority, and their destructors reset that before stopping the group. With the Python host,
 * tests talk through files in the temporary folder: faults are written there, and commands, web
 * requests and the held command are read back.
 */
#include "support/ftp_host.h"

#include "support/process_group.h"
#include "support/temp_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QThread>

#include <arpa/inet.h>
#include <pwd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

namespace {

// The same pair goes to the server's command line and into `settings` and `portal_fields`, so both
// sides agree on the login.
const QString USER = QStringLiteral("uploader");
const QString PASSWORD = QStringLiteral("s3cret pass");

// Runs openssl in `folder`, so the bare file names in `args` land there. It succeeds only on a
// normal exit with code 0 within 30 seconds.
bool openssl(const QStringList& args, const QString& folder)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The arguments shared by every certificate made here: a new P-256 key and a signing request for
// it. Appending `-x509` turns the output into a self-signed certificate instead. `-nodes` leaves
// the key unencrypted, so a server can load it without a passphrase.
QStringList request(const QString& key, const QString& out, const QString& subject)
{
    return {QStringLiteral("req"),
            QStringLiteral("-newkey"),
            QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:P-256"),
            QStringLiteral("-nodes"),
            QStringLiteral("-keyout"),
            key,
            QStringLiteral("-out"),
            out,
            QStringLiteral("-subj"),
            subject};
}

bool write_bytes_to(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

bool make_authority(const QString& folder, const QString& name, const QString& cn)
{
    QStringList args
        = request(name + QStringLiteral(".key"), name + QStringLiteral(".pem"), QStringLiteral("/CN=") + cn);
    args << QStringLiteral("-x509") << QStringLiteral("-days") << QStringLiteral("2");
    return openssl(args, folder);
}

// Leaves `ca.pem`, `server.pem`, `server.key` and `ext.cnf` in `folder`. The authority is made for
// every kind, even when it does not sign the server's certificate, because `ca.pem` is what the
// client is told to trust.
bool make_certificates(const QString& folder, HostCert kind)
{
    if (!make_authority(folder, QStringLiteral("ca"), QStringLiteral("Velcurin Host Test CA")))
        return false;
    QByteArray san = "subjectAltName=IP:127.0.0.1,DNS:localhost";
    if (kind == HostCert::SevenNames)
        san = "subjectAltName=DNS:*.a.example,DNS:*.b.example,DNS:*.c.example,DNS:*"
              ".d.example,DNS:*.e.example,"
              "DNS:*.f.example,DNS:ftp.host.example";
    if (kind == HostCert::WildcardsOnly)
        san = "subjectAltName=DNS:*.one.example,DNS:*.two.example";
    // Written before the kinds part ways: the signing step below reads it as its extension file,
    // and `impostor_pem` later takes the names from it.
    if (!write_bytes_to(folder + QStringLiteral("/ext.cnf"), san + '\n'))
        return false;
    const QString subject = kind == HostCert::SevenNames      ? QStringLiteral("/CN=ftp.host.example")
                            : kind == HostCert::WildcardsOnly ? QStringLiteral("/CN=*.one.example")
                                                              : QStringLiteral("/CN=127.0.0.1");
    // No authority takes part here, so the names are passed with `-addext` and the function ends
    // without a signing request.
    if (kind == HostCert::SelfSigned) {
        QStringList self = request(QStringLiteral("server.key"), QStringLiteral("server.pem"), subject);
        self << QStringLiteral("-x509") << QStringLiteral("-days") << QStringLiteral("2") << QStringLiteral("-addext")
             << QString::fromLatin1(san);
        return openssl(self, folder);
    }
    QString issuer = QStringLiteral("ca");
    // The server's certificate is signed by this second authority while `ca_file()` still names
    // the first, so the chain does not lead to a trusted issuer.
    if (kind == HostCert::UnknownIssuer) {
        if (!make_authority(folder, QStringLiteral("other"), QStringLiteral("Unknown Test CA")))
            return false;
        issuer = QStringLiteral("other");
    }
    if (!openssl(request(QStringLiteral("server.key"), QStringLiteral("server.csr"), subject), folder))
        return false;
    // A lifetime of -1 days puts the end date one day in the past, so the certificate is already
    // out of date when the server starts.
    const QString days = kind == HostCert::Expired ? QStringLiteral("-1") : QStringLiteral("2");
    // The alternative names come from `ext.cnf` here; the request itself carries only the subject.
    return openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                    QStringLiteral("-CA"), issuer + QStringLiteral(".pem"), QStringLiteral("-CAkey"),
                    issuer + QStringLiteral(".key"), QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
                    QStringLiteral("server.pem"), QStringLiteral("-days"), days, QStringLiteral("-extfile"),
                    QStringLiteral("ext.cnf")},
                   folder);
}

}  // namespace

// Binds to port 0, which lets the kernel choose, and reads the choice back with `getsockname`. The
// socket is closed before returning so that the server can bind the port; nothing reserves it in
// between, so start the server straight away. Answers 0 on failure.
int free_port()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

// Tries a connection about every 50 ms until one succeeds or the time is up. Each try uses a new
// socket, since a socket whose connect failed cannot be relied on for another attempt.
bool wait_port(int port, int seconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(quint16(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        if (ok)
            return true;
        QThread::msleep(50);
    }
    return false;
}

// Each early return leaves both ports at 0. The order matters: the certificates must exist before
// the server is started with their paths, and the ports are known only from the line it prints.
FtpHost::FtpHost(const HostOptions& options) : web_tls_(options.web_tls)
{
    const QString folder = dir_.path();
    if (!dir_.isValid() || !make_certificates(folder, options.cert))
        return;
    QDir(folder).mkpath(QStringLiteral("root"));
    const QString script = QDir(test_data_dir()).absoluteFilePath(QStringLiteral("../support/ftp_host.py"));
    // The first six are positional: script, FTP root, certificate, key, user and password. The
    // optional switches follow them.
    QStringList args{script, root(),  folder + QStringLiteral("/server.pem"), folder + QStringLiteral("/server.key"),
                     USER,   PASSWORD};
    if (options.plain)
        args << QStringLiteral("--plain");
    if (!options.web_subdir.isEmpty())
        args << QStringLiteral("--web") << options.web_subdir;
    if (options.web_tls)
        args << QStringLiteral("--web-tls");
    // Errors from the script go to the test's own error output, while standard output stays
    // readable here for the line with the ports.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The group has to be set up before the start; the destructor ends the process through it.
    own_group(process_);
    process_.start(QStringLiteral("/usr/bin/python3"), args);
    if (!process_.waitForStarted(10000))
        return;
    QByteArray line;
    QElapsedTimer clock;
    clock.start();
    // `readLine` may return part of a line when the output arrives in pieces, so the pieces are
    // joined until a newline is there. The loop also ends when a wait fails, for example because
    // the script has exited.
    while (!line.endsWith('\n') && clock.elapsed() < 10000 && process_.waitForReadyRead(10000))
        line += process_.readLine();
    const QList<QByteArray> parts = line.trimmed().split(' ');
    // The line has four words, with the ports in the second and fourth: "ftp 40001 x 40002" gives
    // 40001 for FTP and 40002 for the web. The third word is not checked. Both ports are stored
    // together, after both accept, so `web_port()` is set whenever `running()` is true.
    if (parts.size() == 4 && parts[0] == "ftp" && wait_port(parts[1].toInt()) && wait_port(parts[3].toInt())) {
        ftp_port_ = parts[1].toInt();
        web_port_ = parts[3].toInt();
    }
    // This setting lives in `webhost`, not in this object, and hosts whose lifetimes overlap share
    // it: the last one constructed sets it, and the first one destroyed clears it.
    app::core::webhost::_set_ca_file(ca_file());
}

FtpHost::~FtpHost()
{
    app::core::webhost::_set_ca_file({});
    // The process is stopped in the destructor's body, before the members go, so the temporary
    // folder is removed only after the server has ended.
    stop_group(process_);
}

QString FtpHost::root() const
{
    return dir_.path() + QStringLiteral("/root");
}

QString FtpHost::ca_file() const
{
    return dir_.path() + QStringLiteral("/ca.pem");
}

// The address is the numeric one, which the `Good` certificate lists among its names. Before the
// ports are known it ends in ":0".
QString FtpHost::web_url() const
{
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(web_tls_ ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(web_port_);
}

app::core::webhost::WebHost FtpHost::settings(const QString& base_path, const QString& slug) const
{
    app::core::webhost::WebHost cfg;
    cfg.host = QStringLiteral("127.0.0.1");
    cfg.port = ftp_port_;
    cfg.user = USER;
    cfg.password = PASSWORD;
    cfg.base_path = base_path;
    cfg.company_slug = slug;
    cfg.public_url = web_url();
    return cfg;
}

QVariantMap FtpHost::portal_fields(const QString& slug, const QString& public_url) const
{
    return {{QStringLiteral("server"), QStringLiteral("127.0.0.1")},
            {QStringLiteral("user"), USER},
            {QStringLiteral("password"), PASSWORD},
            {QStringLiteral("port"), ftp_port_},
            {QStringLiteral("slug"), slug},
            {QStringLiteral("url"), public_url}};
}

void FtpHost::set_faults(const QJsonObject& faults)
{
    // The old record goes first, so `held()` cannot answer with a command from earlier faults, and
    // a record made under the new faults is not deleted.
    QFile::remove(dir_.path() + QStringLiteral("/held.txt"));
    write_bytes_to(dir_.path() + QStringLiteral("/faults.json"), QJsonDocument(faults).toJson(QJsonDocument::Compact));
}

QString FtpHost::held() const
{
    QFile f(dir_.path() + QStringLiteral("/held.txt"));
    // No file means that nothing has been held since the last `set_faults`, and gives an empty
    // string.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).trimmed();
}

QStringList FtpHost::commands() const
{
    // The log is read afresh on each call, so a later call sees newer commands. A missing file, as
    // after `clear_commands`, gives an empty list.
    QFile f(dir_.path() + QStringLiteral("/commands.log"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

QStringList FtpHost::web_requests() const
{
    QFile f(dir_.path() + QStringLiteral("/web.log"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

QStringList FtpHost::commands_of(const QString& verb) const
{
    QStringList out;
    for (const QString& line : commands()) {
        // Cuts off the session number: "3 STOR a b.txt" becomes "STOR a b.txt", whose first word
        // is compared without regard to case. Arguments with spaces stay whole in the result.
        const QString command = line.section(u' ', 1);
        if (command.section(u' ', 0, 0).compare(verb, Qt::CaseInsensitive) == 0)
            out << command;
    }
    return out;
}

int FtpHost::sessions() const
{
    // Counts the distinct first words in the log. A session counts only if it has a command there
    // since the last `clear_commands`.
    QSet<QString> ids;
    for (const QString& line : commands())
        ids.insert(line.section(u' ', 0, 0));
    return int(ids.size());
}

void FtpHost::clear_commands()
{
    // Both logs are deleted rather than emptied; the readers treat a missing file as no entries.
    QFile::remove(dir_.path() + QStringLiteral("/commands.log"));
    QFile::remove(dir_.path() + QStringLiteral("/web.log"));
}

QByteArray FtpHost::certificate_pem() const
{
    QFile f(dir_.path() + QStringLiteral("/server.pem"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray FtpHost::impostor_pem() const
{
    const QString folder = dir_.path();
    const QString pem = folder + QStringLiteral("/impostor.pem");
    // The file doubles as the cache: later calls return the same certificate instead of making a
    // new key.
    if (!QFileInfo::exists(pem)) {
        QFile ext(folder + QStringLiteral("/ext.cnf"));
        if (!ext.open(QIODevice::ReadOnly))
            return {};
        // `ext.cnf` holds one "subjectAltName=..." line, which is also the form `-addext` takes,
        // so it is passed on once its newline is trimmed. This gives the impostor the same
        // alternative names as the server's certificate, whatever its kind.
        const QString san = QString::fromUtf8(ext.readAll()).trimmed();
        QStringList args = request(QStringLiteral("impostor.key"), QStringLiteral("impostor.pem"),
                                   QStringLiteral("/CN=ftp.host.example"));
        args << QStringLiteral("-x509") << QStringLiteral("-days") << QStringLiteral("2") << QStringLiteral("-addext")
             << san;
        if (!openssl(args, folder))
            return {};
    }
    QFile f(pem);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void FtpHost::put(const QString& rel, const QByteArray& bytes) const
{
    const QString path = root() + QLatin1Char('/') + rel;
    // Makes the parent folders only: `put("a/b.txt", ...)` creates "a" below the root and then
    // writes the file, replacing an earlier one.
    QDir().mkpath(QFileInfo(path).path());
    write_bytes_to(path, bytes);
}

QByteArray FtpHost::read(const QString& rel) const
{
    QFile f(root() + QLatin1Char('/') + rel);
    // A file that cannot be opened and an empty file both give an empty array; `exists` tells them
    // apart.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool FtpHost::exists(const QString& rel) const
{
    return QFileInfo::exists(root() + QLatin1Char('/') + rel);
}

// Needs an "ftp" account on the machine and the right to give a folder to it, which normally means
// running as root. Without either, the constructor returns early and `running()` stays false.
Vsftpd::Vsftpd()
{
    const QString folder = dir_.path();
    if (!dir_.isValid() || !make_certificates(folder, HostCert::Good))
        return;
    const QString anon = root();
    // Creates the anonymous root on the way to its upload folder.
    QDir().mkpath(anon + QStringLiteral("/upload"));
    // The login's root stays read-only; the upload folder belongs to the
    // anonymous user, and the folder above is opened so that it can be reached.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                      | QFileDevice::ExeOther);
    // The entry belongs to the C library and a later lookup may overwrite it, so it is used at
    // once and not kept.
    const passwd* ftp_user = ::getpwnam("ftp");
    if (!ftp_user
        || ::chown(QFile::encodeName(anon + QStringLiteral("/upload")).constData(), ftp_user->pw_uid, ftp_user->pw_gid)
               != 0)
        return;
    // The configuration names this folder as `secure_chroot_dir`, and vsftpd expects it to exist.
    QDir().mkpath(QStringLiteral("/var/run/vsftpd/empty"));
    const int port = free_port();
    // `background=NO` keeps vsftpd in the process started here, so stopping the group reaches it.
    // `listen_port` takes the port picked above, %2 is the anonymous root and %3 the temporary
    // folder with the certificate and key. The last two are filled in by one `arg` call, so a
    // percent sign in the first path is not taken for a placeholder.
    const QString config = QStringLiteral(
                               "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=%1\nbackground=NO\n"
                               "anonymous_enable=YES\nno_anon_password=YES\nlocal_enable=NO\nwrite_enable=YES\n"
                               "anon_root=%2\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
                               "anon_other_write_enable=YES\nanon_umask=022\nssl_enable=YES\nallow_anon_ssl=YES\n"
                               "force_anon_logins_ssl=YES\nforce_anon_data_ssl=YES\nssl_sslv2=NO\nssl_sslv3=NO\n"
                               "ssl_ciphers=HIGH\nrequire_ssl_reuse=YES\nrsa_cert_file=%3/server.pem\nrsa_private_key_file=%3/server.key\n"
                               "pasv_enable=YES\npasv_address=127.0.0.1\nseccomp_sandbox=NO\nisolate=NO\n"
                               "isolate_network=NO\nsecure_chroot_dir=/var/run/vsftpd/empty\nutf8_filesystem=YES\n")
                               .arg(port)
                               .arg(anon, folder);
    if (!write_bytes_to(folder + QStringLiteral("/vsftpd.conf"), config.toUtf8()))
        return;
    // Nothing here reads the server's output; sending it to the null device keeps it from piling
    // up in a pipe.
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(QProcess::nullDevice());
    own_group(process_);
    process_.start(QStringLiteral("/usr/sbin/vsftpd"), {folder + QStringLiteral("/vsftpd.conf")});
    // Being started is not enough: the port is published only once it accepts a connection, so
    // tests that check `running()` can connect at once.
    if (process_.waitForStarted(10000) && wait_port(port))
        port_ = port;
    app::core::webhost::_set_ca_file(folder + QStringLiteral("/ca.pem"));
}

Vsftpd::~Vsftpd()
{
    app::core::webhost::_set_ca_file({});
    stop_group(process_);
}

QString Vsftpd::root() const
{
    return dir_.path() + QStringLiteral("/anon");
}

app::core::webhost::WebHost Vsftpd::settings(const QString& slug) const
{
    app::core::webhost::WebHost cfg;
    cfg.host = QStringLiteral("127.0.0.1");
    cfg.port = port_;
    cfg.user = QStringLiteral("anonymous");
    cfg.password = QStringLiteral("guest");
    cfg.base_path = QStringLiteral("/upload");
    cfg.company_slug = slug;
    // vsftpd serves no web pages, so this address has no port and no server of this class answers
    // on it.
    cfg.public_url = QStringLiteral("http://127.0.0.1");
    return cfg;
}

PhpServer::PhpServer(const QString& root)
{
    const int port = free_port();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // PHP's built-in server otherwise handles one request at a time; with eight workers, requests
    // can overlap. The variable is added to a copy of the system environment, so the test's own
    // environment stays unchanged.
    env.insert(QStringLiteral("PHP_CLI_SERVER_WORKERS"), QStringLiteral("8"));
    process_.setProcessEnvironment(env);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(QProcess::nullDevice());
    // The server's workers are its children: the group ends them with it.
    own_group(process_);
    process_.start(QStringLiteral("php"),
                   {QStringLiteral("-S"), QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("-t"), root});
    // As with the other servers, a failed start or a port that stays silent leaves `port_` at 0.
    if (process_.waitForStarted(10000) && wait_port(port))
        port_ = port;
}

PhpServer::~PhpServer()
{
    stop_group(process_);
}

QString PhpServer::url() const
{
    // Meaningful only while `running()` is true; otherwise the port in it is 0.
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

}  // namespace testing_support
