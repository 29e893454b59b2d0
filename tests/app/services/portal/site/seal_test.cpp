/*
 * Pins down the sealed package format from several sides. `_plaintext` turns a payload into
 * compact JSON bytes, sealing encrypts them under a password into an ordered map of salt, nonce,
 * data and rounds, and `unseal` reverses it; results are compared by running `_plaintext` again,
 * so equality means equal bytes. The same format is then checked against a Python process and a
 * package sealed in a browser. The tests share no state, only the payload from `sample_payload`.
 */
#include "app/core/json.h"
#include "app/core/json_tree.h"
#include "app/services/portal/site/internal.h"
#include "app/services/portal/site/site.h"
#include "support/temp_env.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

namespace site = app::services::portal_site;
using app::core::json::OrderedMap;

// The browser package is expected to open to exactly this payload, so a change here also needs a
// newly sealed `browser_seal.json`. It mixes Persian text, quotes, markup, a whole-valued double,
// an integer and a nested map, whose JSON forms all have to survive the round trip.
OrderedMap sample_payload()
{
    OrderedMap company;
    company.add(QStringLiteral("name"), QStringLiteral("باربری نمونه"));
    OrderedMap p;
    // The inner row is wrapped in a `QVariant` so that `rows` is a list holding one row; a bare
    // list inside the braces could be taken as a copy of the outer list.
    p.add(QStringLiteral("kind"), QStringLiteral("customer"))
        .add(QStringLiteral("title"), QStringLiteral("شرکت \"آلفا\" <b>"))
        .add(QStringLiteral("rows"), QVariantList{QVariant(QVariantList{QStringLiteral("1403/01/02"), 12500.0, qint64(7)})})
        .add(QStringLiteral("company"), QVariant::fromValue(company));
    return p;
}

QByteArray text_of(const OrderedMap& blob)
{
    return app::core::json::dumps(QVariant::fromValue(blob)).toUtf8();
}

TEST(Seal, PackageFormAndRoundTrip)
{
    const OrderedMap payload = sample_payload();
    // Sealed twice with the same input, so that the comparison below shows a fresh salt and nonce
    // for each package.
    const OrderedMap a = site::_seal(QVariant::fromValue(payload), QStringLiteral("pass-word-1"));
    const OrderedMap b = site::_seal(QVariant::fromValue(payload), QStringLiteral("pass-word-1"));
    // The order counts too: the tampering test reaches members by position, 0 for the salt, 1 for
    // the nonce and 3 for the rounds. The extra parentheses keep the macro from splitting the list
    // at its commas.
    EXPECT_EQ(a.keys(), (QStringList{QStringLiteral("salt"), QStringLiteral("nonce"), QStringLiteral("data"),
                                     QStringLiteral("rounds")}));
    const QString salt = a.value(QStringLiteral("salt")).toString();
    // In base64, 16 bytes give 24 characters ending in "==", and the nonce's 12 bytes give 16
    // characters with no padding.
    EXPECT_EQ(salt.size(), 24);
    EXPECT_TRUE(salt.endsWith(QStringLiteral("==")));
    EXPECT_EQ(a.value(QStringLiteral("nonce")).toString().size(), 16);
    EXPECT_FALSE(a.value(QStringLiteral("nonce")).toString().contains(QLatin1Char('=')));
    EXPECT_EQ(a.value(QStringLiteral("rounds")).toInt(), 250000);
    for (const char* member : {"salt", "nonce", "data"})
        EXPECT_NE(a.value(QString::fromLatin1(member)), b.value(QString::fromLatin1(member))) << member;
    // Persian characters are sealed as UTF-8, not escapes: data is the plaintext plus the tag.
    const QByteArray plain = site::_plaintext(QVariant::fromValue(payload));
    EXPECT_TRUE(plain.contains(QStringLiteral("باربری نمونه").toUtf8()));
    EXPECT_EQ(QByteArray::fromBase64(a.value(QStringLiteral("data")).toString().toLatin1()).size(), plain.size() + 16);
    for (const OrderedMap& blob : {a, b})
        EXPECT_EQ(site::_plaintext(site::unseal(QVariant::fromValue(blob), QStringLiteral("pass-word-1"))), plain);
}

TEST(Seal, PlaintextIsCompactAndOrdered)
{
    OrderedMap p;
    p.add(QStringLiteral("z"), 1).add(QStringLiteral("a"), QVariantList{QStringLiteral("x y"), 19.75, 12500.0, true, QVariant()});
    // Members keep the order they were added in, "z" before "a", and a whole double keeps its
    // ".0", so 12500.0 does not turn into an integer.
    EXPECT_EQ(site::_plaintext(QVariant::fromValue(p)), QByteArray(R"({"z":1,"a":["x y",19.75,12500.0,true,null]})"));
    // JSON has no form for NaN, so it is refused instead of being written as something else.
    EXPECT_THROW(site::_plaintext(QVariant(std::nan(""))), std::invalid_argument);
}

// A wrong password and any altered byte give no payload at all.
TEST(Seal, TamperingAndWrongPasswordFail)
{
    // The package carries its own round count and `unseal` follows it, so a package made with 1000
    // rounds opens without any further setting.
    const OrderedMap blob = site::_seal_bytes(QByteArray("{\"k\":1}"), QStringLiteral("right-pass"), 1000);
    EXPECT_EQ(site::_plaintext(site::unseal(QVariant::fromValue(blob), QStringLiteral("right-pass"))), QByteArray("{\"k\":1}"));
    EXPECT_THROW(site::unseal(QVariant::fromValue(blob), QStringLiteral("wrong-pass")), std::runtime_error);
    for (const char* member : {"salt", "nonce", "data"}) {
        OrderedMap bad = blob;
        for (auto& [k, v] : bad.pairs)
            if (k == QLatin1String(member)) {
                QByteArray raw = QByteArray::fromBase64(v.toString().toLatin1());
                // One bit is enough. The nonce's 12 bytes are hit at index 6; `data` holds 7 bytes
                // of plaintext and a 16-byte tag, 23 in all, so index 11 falls in the tag.
                raw[raw.size() / 2] = char(raw[raw.size() / 2] ^ 1);
                v = QString::fromLatin1(raw.toBase64());
            }
        EXPECT_THROW(site::unseal(QVariant::fromValue(bad), QStringLiteral("right-pass")), std::runtime_error) << member;
    }
    OrderedMap fewer = blob;
    // A different round count derives a different key, so the package no longer opens although its
    // other members are intact.
    fewer.pairs[3].second = 999;
    EXPECT_THROW(site::unseal(QVariant::fromValue(fewer), QStringLiteral("right-pass")), std::runtime_error);
    OrderedMap not_base64 = blob;
    // Malformed and missing members end in the same exception type as a wrong password, so callers
    // need only one handler.
    not_base64.pairs[0].second = QStringLiteral("***");
    EXPECT_THROW(site::unseal(QVariant::fromValue(not_base64), QStringLiteral("right-pass")), std::runtime_error);
    OrderedMap missing = blob;
    missing.pairs.removeAt(1);
    EXPECT_THROW(site::unseal(QVariant::fromValue(missing), QStringLiteral("right-pass")), std::runtime_error);
}

TEST(Seal, AccountKeyFollowsTheNormalisedName)
{
    const QString salt = QStringLiteral("00112233445566778899aabb");
    const QString key = site::account_key(salt, QStringLiteral("ali reza 12"));
    EXPECT_EQ(key.size(), 64);
    // Outer spaces go, inner runs shrink to one, letters are lowered and Persian digits become
    // ASCII: " Ali  Reza ۱۲" has the key of "ali reza 12". The salt still matters, as the next
    // check shows.
    EXPECT_EQ(site::account_key(salt, QStringLiteral(" Ali  Reza ۱۲")), key);
    EXPECT_NE(site::account_key(QStringLiteral("ffffffffffffffffffffffff"), QStringLiteral("ali reza 12")), key);
}

TEST(Seal, PoolKeepsTheOrderOfTheJobs)
{
    QList<site::SealJob> jobs;
    // Each job has its own password, so a package returned in another job's place would fail to
    // open below.
    for (int i = 0; i < 5; ++i)
        jobs.append({QStringLiteral("{\"n\":%1}").arg(i).toUtf8(), QStringLiteral("password-%1").arg(i)});
    const QList<OrderedMap> sealed = site::seal_all(jobs, 3);
    ASSERT_EQ(sealed.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(site::_plaintext(site::unseal(QVariant::fromValue(sealed[i]), jobs[i].password)), jobs[i].plaintext);
}

// An independent implementation (python3-cryptography) opens our packages and
// we open its packages: the format is the standard one, byte for byte.
TEST(Seal, InteroperatesWithPythonCryptography)
{
    QTemporaryDir dir;
    const QString script = testing_support::test_data_dir() + QStringLiteral("/portal/seal_peer.py");
    // A password outside ASCII makes both sides agree on its byte encoding as well, since the key
    // is derived from those bytes.
    const QString password = QStringLiteral("رمز-پنهان-۱۲");
    const QByteArray plain = site::_plaintext(QVariant::fromValue(sample_payload()));

    const QString ours = dir.filePath(QStringLiteral("ours.json"));
    ASSERT_TRUE(testing_support::write_text(ours, text_of(site::_seal(QVariant::fromValue(sample_payload()), password))));
    QProcess open;
    open.start(QStringLiteral("/usr/bin/python3"), {script, QStringLiteral("open"), ours, password});
    // `waitForFinished` also returns false when the process could not start, so a missing
    // interpreter stops the test here.
    ASSERT_TRUE(open.waitForFinished(60000));
    EXPECT_EQ(open.exitCode(), 0) << open.readAllStandardError().toStdString();
    EXPECT_EQ(open.readAllStandardOutput(), plain);

    const QString payload_file = dir.filePath(QStringLiteral("payload.json"));
    ASSERT_TRUE(testing_support::write_text(payload_file, plain));
    const QString theirs = dir.filePath(QStringLiteral("theirs.json"));
    QProcess seal;
    // 20000 rounds differ from our own 250000, so opening this package shows that the count is
    // read from it.
    seal.start(QStringLiteral("/usr/bin/python3"), {script, QStringLiteral("seal"), payload_file, password, theirs,
                                                    QStringLiteral("20000")});
    ASSERT_TRUE(seal.waitForFinished(60000));
    // An assertion, unlike the exit check above, because the rest of the test reads the file this
    // run writes.
    ASSERT_EQ(seal.exitCode(), 0) << seal.readAllStandardError().toStdString();
    const QByteArray their_text = testing_support::read_bytes(theirs);
    const auto parsed = app::core::json_tree::parse(std::string_view(their_text.constData(), size_t(their_text.size())));
    ASSERT_TRUE(parsed);
    // `QVariantMap` sorts its keys, so `unseal` gets the members in another order than ours and
    // has to find them by name. `rounds` must stay a number, hence the split by type.
    const QVariant blob = [&] {
        QVariantMap m;
        for (const auto& member : parsed->members)
            m.insert(QString::fromStdString(member.name),
                     member.value.is_string() ? QVariant(QString::fromStdString(member.value.text))
                                              : QVariant(qint64(member.value.integer)));
        return QVariant(m);
    }();
    EXPECT_EQ(site::_plaintext(site::unseal(blob, password)), plain);
    EXPECT_THROW(site::unseal(blob, QStringLiteral("another")), std::runtime_error);
}

// The member `member` of `blob` with one bit of its middle byte flipped.
OrderedMap with_flipped_bit(OrderedMap blob, const QString& member)
{
    // `blob` is a copy, so the caller's package stays whole. A name that matches no member returns
    // the package unchanged.
    for (auto& [k, v] : blob.pairs)
        if (k == member) {
            QByteArray raw = QByteArray::fromBase64(v.toString().toLatin1());
            raw[raw.size() / 2] = char(raw[raw.size() / 2] ^ 0x10);
            v = QString::fromLatin1(raw.toBase64());
        }
    return blob;
}

// Chromium's Web Crypto seals in the page what the program opens: the package
// checked in was sealed by tests/web/make_browser_seal.mjs, and the browser test
// run (tests/web/site.test.mjs) seals a fresh one each time and names it in
// VELCURIN_BROWSER_SEAL.
TEST(Seal, OpensAPackageSealedByChromium)
{
    // Unset and empty read the same here; both fall back to the checked-in package.
    const QByteArray fresh = qgetenv("VELCURIN_BROWSER_SEAL");
    const QString file = fresh.isEmpty() ? testing_support::test_data_dir() + QStringLiteral("/portal/browser_seal.json")
                                         : QString::fromLocal8Bit(fresh);
    const QByteArray text = testing_support::read_bytes(file);
    const auto parsed = app::core::json_tree::parse(std::string_view(text.constData(), size_t(text.size())));
    ASSERT_TRUE(parsed) << file.toStdString();
    const QVariant value = app::core::json::to_variant(*parsed);
    // The ordered type is required because a sorted map would lose the member order compared
    // below.
    ASSERT_EQ(value.metaType(), QMetaType::fromType<OrderedMap>());
    const OrderedMap blob = value.value<OrderedMap>();
    // The same form as ours, member for member.
    const OrderedMap ours = site::_seal(QVariant::fromValue(sample_payload()), QStringLiteral("x"));
    EXPECT_EQ(blob.keys(), ours.keys());
    for (const char* member : {"salt", "nonce"})
        EXPECT_EQ(blob.value(QString::fromLatin1(member)).toString().size(),
                  ours.value(QString::fromLatin1(member)).toString().size()) << member;
    EXPECT_EQ(blob.value(QStringLiteral("rounds")).toLongLong(), site::PBKDF2_ROUNDS);

    const QString password = QStringLiteral("رمز-پنهان-۱۲");
    EXPECT_EQ(site::_plaintext(site::unseal(QVariant::fromValue(blob), password)),
              site::_plaintext(QVariant::fromValue(sample_payload())));
    // Differs from the right password in the last digit alone.
    EXPECT_THROW(site::unseal(QVariant::fromValue(blob), QStringLiteral("رمز-پنهان-۱۳")), std::runtime_error);
    for (const char* member : {"salt", "nonce", "data"})
        EXPECT_THROW(site::unseal(QVariant::fromValue(with_flipped_bit(blob, QString::fromLatin1(member))), password),
                     std::runtime_error) << member;
}

}  // namespace
