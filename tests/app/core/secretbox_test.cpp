// Secret box: values checked against python3-cryptography both ways, and the key
// file rules (created only by encrypt, only when absent; never replaced).
#include "app/core/secretbox.h"

#include "support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace box = app::core::secretbox;
using testing_support::read_bytes;
using testing_support::TempEnv;
using testing_support::write_text;

namespace {

const char* PY_BOX = R"(
import base64, os, sys
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
mode, key, value = sys.argv[1], open(sys.argv[2], 'rb').read(), sys.argv[3]
if mode == 'dec':
    raw = base64.b64decode(value[len('enc:v1:'):])
    sys.stdout.write(AESGCM(key).decrypt(raw[:12], raw[12:], None).decode('utf-8'))
else:
    n = os.urandom(12)
    sys.stdout.write('enc:v1:' + base64.b64encode(n + AESGCM(key).encrypt(n, value.encode('utf-8'), None)).decode())
)";

QString python(const QString& mode, const QString& value)
{
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(PY_BOX), mode, box::_key_path(), value});
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

TEST(SecretBox, MatchesPythonBothWays)
{
    TempEnv env;
    EXPECT_EQ(box::encrypt(QString()), QString());
    EXPECT_FALSE(QFile::exists(box::_key_path()));
    const QString text = QStringLiteral("رمز\u200cعبور FTP ۱۲۳");
    const QString value = box::encrypt(text);
    EXPECT_TRUE(value.startsWith(QStringLiteral("enc:v1:")));
    const int n = int(text.toUtf8().size());
    EXPECT_EQ(value.size(), 7 + 4 * ((28 + n + 2) / 3));
    EXPECT_EQ(read_bytes(box::_key_path()).size(), 32);
    EXPECT_EQ(QFile(box::_key_path()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions{});
    EXPECT_EQ(python(QStringLiteral("dec"), value), text);
    EXPECT_EQ(box::decrypt(python(QStringLiteral("enc"), text)), text);
    EXPECT_NE(box::encrypt(text), value);
    // Unprefixed and odd values.
    EXPECT_EQ(box::decrypt(QStringLiteral("abc")), QStringLiteral("abc"));
    EXPECT_FALSE(box::lost(QStringLiteral("abc")));
    EXPECT_EQ(box::decrypt(QStringLiteral("enc:v1:")), QString());
    EXPECT_TRUE(box::lost(QStringLiteral("enc:v1:")));
    const QString upper = QStringLiteral("ENC:V1:") + value.mid(7);
    EXPECT_EQ(box::decrypt(upper), upper);
    EXPECT_FALSE(box::lost(upper));
}

// A key file that is missing, a folder or 31 bytes is never replaced: decrypt
// answers empty and lost is true; encrypt refuses (and only it makes a key, when absent).
TEST(SecretBox, KeyFileIsNeverReplaced)
{
    TempEnv env;
    const QString value = box::encrypt(QStringLiteral("secret"));
    const QByteArray key = read_bytes(box::_key_path());
    struct Case {
        const char* name;
        std::function<void()> spoil;
    };
    const QList<Case> cases{
        {"short", [] { write_text(box::_key_path(), QByteArray(31, 'k')); }},
        {"long", [] { write_text(box::_key_path(), QByteArray(33, 'k')); }},
        {"folder",
         [] {
             QFile::remove(box::_key_path());
             QDir().mkpath(box::_key_path());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        const QFileInfo before(box::_key_path());
        const QByteArray content = before.isFile() ? read_bytes(box::_key_path()) : QByteArray();
        EXPECT_EQ(box::decrypt(value), QString());
        EXPECT_TRUE(box::lost(value));
        try {
            box::encrypt(QStringLiteral("new"));
            ADD_FAILURE() << "encrypt replaced or ignored the key";
        } catch (const box::SecretBoxError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("secret.key")));
        }
        EXPECT_EQ(QFileInfo(box::_key_path()).isDir(), before.isDir());
        if (before.isFile()) {
            EXPECT_EQ(read_bytes(box::_key_path()), content);
        }
        QDir(box::_key_path()).removeRecursively();
        QFile::remove(box::_key_path());
    }
    // Missing: decrypt makes no key; encrypt makes a new one and old values stay lost.
    EXPECT_TRUE(box::lost(value));
    EXPECT_FALSE(QFile::exists(box::_key_path()));
    const QString again = box::encrypt(QStringLiteral("again"));
    EXPECT_NE(read_bytes(box::_key_path()), key);
    EXPECT_EQ(box::decrypt(again), QStringLiteral("again"));
    // Putting the old key back opens the old value.
    QFile::remove(box::_key_path());
    write_text(box::_key_path(), key);
    EXPECT_EQ(box::decrypt(value), QStringLiteral("secret"));
}

// A key file others may read: tightened to 0600 when it is opened, the values
// still open; one that cannot be tightened (not its owner's) is refused with
// the sentence and opens nothing.
TEST(SecretBox, KeyFileOpenToOthersIsTightenedOrRefused)
{
    TempEnv env;
    const QString value = box::encrypt(QStringLiteral("secret"));
    const QByteArray path = QFile::encodeName(box::_key_path());
    ASSERT_EQ(::chmod(path.constData(), 0644), 0);
    EXPECT_EQ(box::decrypt(value), QStringLiteral("secret"));
    struct stat st {};
    ASSERT_EQ(::stat(path.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::chmod(path.constData(), 0640), 0);
    EXPECT_TRUE(box::is_encrypted(box::encrypt(QStringLiteral("again"))));
    ASSERT_EQ(::stat(path.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    if (::geteuid() != 0)
        GTEST_SKIP() << "a key file of another owner needs root to make";
    ASSERT_EQ(::chown(path.constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(path.constData(), 0644), 0);
    EXPECT_EQ(box::decrypt(value), QString());
    EXPECT_TRUE(box::lost(value));
    try {
        box::encrypt(QStringLiteral("new"));
        ADD_FAILURE() << "a key open to others was used";
    } catch (const box::SecretBoxError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("کاربران دیگر"))) << e.message().toStdString();
    }
    ASSERT_EQ(::stat(path.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// A list opens each value as one decrypt would, with a good key, a spoiled
// one and none: plain and empty values as they are, what cannot be opened empty.
TEST(SecretBox, ListOpensAsEachValueAlone)
{
    TempEnv env;
    const QStringList stored{box::encrypt(QStringLiteral("یک")), QStringLiteral("plain"), QString(),
                             QStringLiteral("enc:v1:"), box::encrypt(QStringLiteral("two"))};
    const auto one_by_one = [&] {
        QStringList each;
        for (const QString& value : stored)
            each << box::decrypt(value);
        return each;
    };
    const QStringList opened{QStringLiteral("یک"), QStringLiteral("plain"), QString(), QString(), QStringLiteral("two")};
    EXPECT_EQ(box::decrypt(stored), opened);
    EXPECT_EQ(box::decrypt(stored), one_by_one());
    write_text(box::_key_path(), QByteArray(31, 'k'));
    EXPECT_EQ(box::decrypt(stored), (QStringList{QString(), QStringLiteral("plain"), QString(), QString(), QString()}));
    EXPECT_EQ(box::decrypt(stored), one_by_one());
    QFile::remove(box::_key_path());
    EXPECT_EQ(box::decrypt(stored), one_by_one());
    EXPECT_FALSE(QFile::exists(box::_key_path()));
    EXPECT_EQ(box::decrypt(QStringList{}), QStringList{});
}
