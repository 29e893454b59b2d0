/*
 * Runs a Python HTTPS update server for tests and produces manifests signed with a fixed key. The
 * constructor prepares certificates and the served folder, starts the script, then makes the
 * updater trust the test authority; port_ stays 0 if a step fails. The same script signs manifests
 * in a separate, short-lived process, so signed_manifest() needs no running host.
 */
#include "support/update_host.h"

#include "../../bench/loopback_cert.h"
#include "app/core/update/updater.h"
#include "support/python_server.h"
#include "support/signer.h"
#include "support/temp_env.h"

#include <QDir>
#include <QFile>

namespace testing_support {

namespace {

QString script()
{
    return QDir(test_data_dir()).absoluteFilePath(QStringLiteral("../support/update_host.py"));
}

}  // namespace

UpdateHost::UpdateHost()
{
    const QString folder = dir_.path();
    if (!dir_.isValid() || !bench_panel::make_loopback_certificate(folder) || !QDir(folder).mkpath(QStringLiteral("root")))
        return;
    port_ = start_python_server(process_, {script(), QStringLiteral("serve"), folder + QStringLiteral("/s.pem"),
                                           folder + QStringLiteral("/s.key"), root()});
    if (port_ == 0)
        return;
    app::core::updater::set_ca_file_for_tests(folder + QStringLiteral("/ca.pem"));
}

UpdateHost::~UpdateHost()
{
    app::core::updater::set_ca_file_for_tests({});
    stop_python_server(process_);
}

QString UpdateHost::url(const QString& path) const { return QStringLiteral("https://127.0.0.1:%1%2").arg(port_).arg(path); }

// Folders inside the name, as in "a/b.json", are created by write_text.
void UpdateHost::put(const QString& name, const QByteArray& content) const { write_text(root() + u'/' + name, content); }

QStringList UpdateHost::requests() const
{
    QStringList out;
    // Without a log file read_bytes gives no bytes, so the list is empty.
    for (const QByteArray& line : read_bytes(root() + QStringLiteral("/requests.log")).split('\n'))
        if (!line.isEmpty())
            out << QString::fromUtf8(line);
    return out;
}

QString deb_install_twin() { return QStringLiteral(VELCURIN_DEB_INSTALL_TWIN); }

QByteArray update_test_seed() { return QByteArray::fromHex("7d3c0f5a9b21e84466d0b1c2e3f40516a7b8c9dae0f1021324354657687988a9"); }

// Derived from the seed that signed_manifest() passes to the script, so both sides belong to one
// key pair.
QByteArray update_test_public_key() { return ed25519_keys(update_test_seed()).public_key; }

QByteArray signed_manifest(const QByteArray& payload_json, QByteArray* canonical)
{
    QTemporaryDir dir;
    const QString payload = dir.path() + QStringLiteral("/payload.json");
    const QString out = dir.path() + QStringLiteral("/manifest.json");
    if (!dir.isValid() || !write_text(payload, payload_json))
        return {};
    QProcess p;
    // The script's output goes straight to the test's own, where a Python error can be read.
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("/usr/bin/python3"),
            {script(), QStringLiteral("sign"), QString::fromLatin1(update_test_seed().toHex()), payload, out});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    // Filled only after the script succeeded; on the failure returns above, the caller's bytes
    // stay as they were.
    if (canonical)
        *canonical = read_bytes(out + QStringLiteral(".canonical"));
    // The bytes are read before dir goes out of scope and removes the folder.
    return read_bytes(out);
}

}  // namespace testing_support
