#pragma once
// The stand-in update server (tests/support/update_host.py) on 127.0.0.1 with a
// free port, over HTTPS with a certificate from a fresh test authority that the
// updater trusts while the host runs. It serves the files of `root()` and the
// scripted faults the script lists; `sign` makes manifests with a test key.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

namespace testing_support {

class UpdateHost {
public:
    UpdateHost();
    ~UpdateHost();
    UpdateHost(const UpdateHost&) = delete;
    UpdateHost& operator=(const UpdateHost&) = delete;

    bool running() const { return port_ > 0; }
    // "https://127.0.0.1:PORT" followed by `path`.
    QString url(const QString& path) const;
    QString root() const { return dir_.path() + QStringLiteral("/root"); }
    // Writes `content` as root()/name.
    void put(const QString& name, const QByteArray& content) const;
    // Every request so far as "path<TAB>User-Agent".
    QStringList requests() const;

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};

// The fixed test key pair of the update tests (the seed repeats failures).
QByteArray update_test_seed();
QByteArray update_test_public_key();
// A manifest over `payload_json` signed by the test key through Python's json
// and cryptography (so the signed form is Python's own); `canonical` receives
// the bytes that were signed. Empty on failure.
QByteArray signed_manifest(const QByteArray& payload_json, QByteArray* canonical = nullptr);

// The install helper's test twin of this build (velcurin-deb-install-testing):
// it runs as the test's user and takes apt-get, the folder of its copies and
// the maker's key from VELCURIN_TEST_APT_GET, VELCURIN_TEST_WORK_DIR and
// VELCURIN_TEST_MAKER_KEY (Base64).
QString deb_install_twin();

}  // namespace testing_support
