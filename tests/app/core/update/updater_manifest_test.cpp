// The updater without a network: version order, the manifest address of each
// install kind, the signed form and every refusal of a manifest, the check
// result and patch offer built from a payload, file names, the processor line.
#include "app/core/update/updater.h"

#include "support/signer.h"
#include "support/update_host.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace upd = app::core::updater;
using namespace Qt::StringLiterals;

namespace updater_manifest_test {

// Restores every seam the tests below set.
class Seams : public ::testing::Test {
protected:
    // The matching private key signs the manifests made by the test support code, so they verify
    // in each test of this fixture. The plain TESTs in this file set none of these seams and need
    // no fixture.
    void SetUp() override { upd::set_public_key_for_tests(testing_support::update_test_public_key()); }
    // The seams belong to the whole process. Without the reset, a test running later would see
    // this one's key, install kind or address in place of the built-in ones.
    void TearDown() override
    {
        upd::set_public_key_for_tests({});
        upd::set_install_kind_for_tests({});
        upd::set_update_url_for_tests(std::nullopt);
    }
};

// Turns the outcome of verify_manifest into a text that can be compared: the error's message, or
// "accepted". An exception that is not an UpdateError passes through and fails the test.
QString refusal(const QByteArray& manifest)
{
    try {
        upd::verify_manifest(manifest);
    } catch (const upd::UpdateError& e) {
        return e.message();
    }
    return u"accepted"_s;
}

// Written with blanks, line breaks, nested maps and letters beyond ASCII, so the signed form has
// to be rebuilt and can't be a copy of this text.
const QByteArray kPayload = R"({"version": "3.10.0", "file": "Velcurin-3.10.0.zip", "sha256": "ABCDEF", "size": 1234,
  "notes": "رفع اشکال‌ها", "min_version": "3.0", "needs_avx": false,
  "patch": {"from": ["3.9.5", "3.9.4"], "file": "p/patch.zip", "sha256": "AA11", "size": 99,
            "files": {"bin/velcurin": "BEEF"}, "removes": ["old.txt"]}})";

TEST(UpdaterVersions, IsNewerReadsFourRunsOfDigits)
{
    struct Case {
        const char* candidate;
        const char* current;
        bool newer;
    };
    // "v2 beta 7" reads as 2, 7 and beats 2, 0, 6; "3.9.5-rc2" reads as 3, 9, 5, 2 and so counts
    // as newer than 3.9.5. "nightly" has no digits and equals 0. The 23-digit pair is beyond 64
    // bits, so the numbers can't be compared as plain integers. Persian digits count like ASCII
    // ones.
    const Case cases[] = {
        {"3.9.6", "3.9.5", true},         {"3.9.5", "3.9.5", false},     {"3.10.0", "3.9.5", true},
        {"1.2.0", "1.2", true},           {"1.2", "1.2.0", false},        {"v2 beta 7", "2.0.6", true},
        {"nightly", "0", false},          {"1", "nightly", true},         {"0", "", false},
        {"1.2.3.4.9", "1.2.3.4", false},  {"1.2.3.5.0", "1.2.3.4.9", true}, {"010.1", "9.99", true},
        {"99999999999999999999999", "99999999999999999999998", true}, {"3.9.5-rc2", "3.9.5", true},
        {"۳.۱۰", "3.9", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(upd::is_newer(QString::fromUtf8(c.candidate), QString::fromUtf8(c.current)), c.newer)
            << c.candidate << " vs " << c.current;
    // With one argument the running APP_VERSION is the other side. A version is not newer than
    // itself.
    EXPECT_TRUE(upd::is_newer(u"99.0"_s));
    EXPECT_FALSE(upd::is_newer(app::config::APP_VERSION));
}

TEST_F(Seams, ManifestAddressFollowsTheInstallKind)
{
    EXPECT_EQ(upd::variant(), u"full"_s);
    EXPECT_EQ(upd::install_kind(), app::config::install_kind());
    struct Case {
        const char* kind;
        std::optional<QString> configured;
        QString expected;
    };
    const QString base = u"https://up.example/velcurin/manifest.json"_s;
    // A user install takes the configured address with outer blanks removed. A deb install also
    // gets "-deb" before the extension: manifest.json becomes manifest-deb.json. An empty setting
    // gives no address for either kind.
    const Case cases[] = {
        {"tree", base, {}},
        {"tree", std::nullopt, {}},
        {"user", u"  "_s + base + u"\n"_s, base},
        {"user", QString(), {}},
        {"deb", base, u"https://up.example/velcurin/manifest-deb.json"_s},
        {"deb", u" https://up.example/manifest.json "_s, u"https://up.example/manifest-deb.json"_s},
        {"deb", QString(), {}},
    };
    for (const Case& c : cases) {
        upd::set_install_kind_for_tests(QString::fromUtf8(c.kind));
        upd::set_update_url_for_tests(c.configured);
        EXPECT_EQ(upd::install_kind(), QString::fromUtf8(c.kind));
        // Without a configured value the built-in address would apply, and this table doesn't
        // state it. The tree kind is checked for that case after the loop.
        if (c.configured) {
            EXPECT_EQ(upd::auto_manifest_url(), c.expected) << c.kind << " " << c.configured->toStdString();
        }
    }
    // A build from the source tree never looks for updates, whatever is configured.
    upd::set_install_kind_for_tests(u"tree"_s);
    upd::set_update_url_for_tests(std::nullopt);
    EXPECT_TRUE(upd::auto_manifest_url().isEmpty());
}

TEST_F(Seams, SignedFormIsPythonsCanonicalJson)
{
    // Key order by code point, escapes only for quotes, backslashes and control
    // characters, letters beyond ASCII kept, nested maps and lists, large integers.
    const QByteArray payloads[] = {
        kPayload,
        R"({"version": "1", "file": "a b/ç.zip", "sha256": "x", "z": [1, -2, 0, -0, true, null, {"b": "\"\\\/\n\t\r\b\f\u0001\u001f\u007f"}],
            "ناحیه": "\u2028\u200c", "émoji": "\ud83d\ude00", "A": {"y": {}, "x": []}, "big": 18446744073709551615, "neg": -9223372036854775808})",
        R"({"version":"2","file":"f","sha256":"s","B":1,"a":2,"_":3,"Ä":4,"~":5})",
    };
    for (const QByteArray& payload : payloads) {
        QByteArray python;
        // The helper also hands out the bytes it signed. Comparing with them shows where the two
        // forms part, which a failed signature alone would not tell.
        const QByteArray manifest = testing_support::signed_manifest(payload, &python);
        ASSERT_FALSE(manifest.isEmpty());
        const std::optional<QByteArray> ours = upd::detail::canonical_payload(manifest);
        ASSERT_TRUE(ours);
        EXPECT_EQ(*ours, python);
        // The signature has to verify as well, which ties the compared bytes to those
        // verify_manifest really uses.
        EXPECT_EQ(refusal(manifest), u"accepted"_s);
    }
}

// The expected texts also fix the order of the checks: size, readable JSON, form, base64 of the
// signature, the signature itself, and last whether the version details are complete. An input
// with several defects has to report the earliest.
TEST_F(Seams, ManifestRefusalsNameTheirCause)
{
    const QString unreadable = u"فایل به‌روزرسانی خوانده نشد."_s;
    const QString format = u"قالب فایل به‌روزرسانی نامعتبر است."_s;
    const QString sig_unreadable = u"امضای فایل به‌روزرسانی خوانده نشد."_s;
    const QString sig_invalid =
        u"امضای فایل به‌روزرسانی معتبر نیست. این فایل از سازنده ولکورین نیامده یا دستکاری شده است؛ نصب انجام نمی‌شود."_s;
    const QString incomplete = u"اطلاعات نسخه در فایل به‌روزرسانی ناقص است."_s;

    const QByteArray good = testing_support::signed_manifest(kPayload);
    ASSERT_FALSE(good.isEmpty());
    QByteArray tampered = good;
    // Changes both the version and the file name inside the signed payload and leaves the
    // signature as it was.
    tampered.replace("3.10.0", "3.10.1");
    // The text searched for is 8 characters long, so the cut starts right after the opening quote.
    // A 64-byte signature takes 88 characters in base64.
    const QByteArray sig = good.mid(good.indexOf("\"sig\": \"") + 8, 88);
    // Joins the document as text. Going through a JSON object would drop duplicate keys before
    // verify_manifest could see them.
    const auto with_sig = [](const QByteArray& payload, const QByteArray& signature) {
        return "{\"payload\": " + payload + ", \"sig\": \"" + signature + "\"}";
    };
    // Signs the incomplete payloads correctly. Otherwise they would stop at the signature and
    // never reach the check for missing details.
    const auto signed_over = [](const QByteArray& payload) {
        const QByteArray m = testing_support::signed_manifest(payload);
        EXPECT_FALSE(m.isEmpty());
        return m;
    };
    struct Case {
        QByteArray manifest;
        QString text;
        const char* what;
    };
    // The payloads with duplicate keys or floats carry a signature made for another payload, yet
    // they must report the format, as that is checked first. "AAAA" is valid base64 for 3 bytes,
    // so it counts as an invalid signature and not an unreadable one. The last case is one byte
    // over 64 KiB; its blanks would be unreadable as JSON, but the size is judged before.
    const Case cases[] = {
        {"not json", unreadable, "not json"},
        {"{\"payload\": {\"version\": \"\xff\"}, \"sig\": \"\"}", unreadable, "not UTF-8"},
        {"", unreadable, "empty"},
        {"[1, 2]", format, "a list"},
        {"{\"payload\": {}}", format, "no sig"},
        {"{\"sig\": \"AAAA\"}", format, "no payload"},
        {"{\"payload\": [1], \"sig\": \"AAAA\"}", format, "payload a list"},
        {with_sig(R"({"version": "1", "file": "f", "sha256": "s", "n": {"a": 1, "a": 2}})", sig), format,
         "duplicate key inside"},
        {with_sig(R"({"version": "1", "version": "2", "file": "f", "sha256": "s"})", sig), format, "duplicate version"},
        {with_sig(R"({"version": "1", "file": "f", "sha256": "s", "size": 1.5})", sig), format, "float"},
        {with_sig(R"({"version": "1", "file": "f", "sha256": "s", "l": [[1e3]]})", sig), format, "float deep"},
        {"{\"payload\": {}, \"sig\": \"AAAA\", \"payload\": {\"version\": \"9\"}}", format, "two payloads"},
        {with_sig(kPayload, "not base64!"), sig_unreadable, "sig not base64"},
        {"{\"payload\": {}, \"sig\": 12}", sig_unreadable, "sig a number"},
        {tampered, sig_invalid, "tampered"},
        {with_sig(kPayload, ""), sig_invalid, "empty sig"},
        {with_sig(kPayload, "AAAA"), sig_invalid, "short sig"},
        {signed_over(R"({"version": " ", "file": "f", "sha256": "s"})"), incomplete, "blank version"},
        {signed_over(R"({"version": "1", "sha256": "s"})"), incomplete, "no file"},
        {signed_over(R"({"version": "1", "file": "f", "sha256": null})"), incomplete, "null digest"},
        {QByteArray(65537, ' '), u"فایل به‌روزرسانی بیش از حد بزرگ است."_s, "too big"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal(c.manifest), c.text) << c.what;

    // The same manifest under another key does not verify.
    upd::set_public_key_for_tests(testing_support::ed25519_keys(QByteArray(32, 'k')).public_key);
    // The key is what changed, not the manifest: the very bytes accepted with the test key fail
    // under another one.
    EXPECT_EQ(refusal(good), sig_invalid);
    upd::set_public_key_for_tests(testing_support::update_test_public_key());
    // On success the parsed payload is returned, with its Persian text intact.
    const QVariantMap payload = upd::verify_manifest(good);
    EXPECT_EQ(payload.value(u"version"_s).toString(), u"3.10.0"_s);
    EXPECT_EQ(payload.value(u"notes"_s).toString(), u"رفع اشکال‌ها"_s);
}

TEST(UpdaterResult, CheckResultFromPayload)
{
    const QVariantMap payload = {{u"version"_s, u"3.10.0"_s},      {u"file"_s, u"dl/Velcurin-3.10.0.zip?x=1"_s},
                                 {u"sha256"_s, u"ABCdef"_s},       {u"size"_s, qlonglong(1234)},
                                 {u"min_version"_s, u"3.9.6"_s},   {u"needs_avx"_s, true}};
    const QString manifest = u"https://up.example/velcurin/manifest.json"_s;
    // The relative file name is resolved against the folder of the manifest and keeps its query,
    // and the digest is turned to lower case. 3.9.5 is below the min_version 3.9.6, so the update
    // is available and blocked at once.
    const QVariantMap r = upd::detail::check_result(payload, manifest, u"3.9.5"_s, true);
    EXPECT_TRUE(r.value(u"available"_s).toBool());
    EXPECT_EQ(r.value(u"version"_s).toString(), u"3.10.0"_s);
    EXPECT_EQ(r.value(u"current"_s).toString(), u"3.9.5"_s);
    EXPECT_EQ(r.value(u"url"_s).toString(), u"https://up.example/velcurin/dl/Velcurin-3.10.0.zip?x=1"_s);
    EXPECT_EQ(r.value(u"sha256"_s).toString(), u"abcdef"_s);
    EXPECT_EQ(r.value(u"size"_s).toLongLong(), 1234);
    EXPECT_TRUE(r.value(u"blocked"_s).toBool());
    EXPECT_EQ(r.value(u"min_version"_s).toString(), u"3.9.6"_s);
    EXPECT_TRUE(r.value(u"needs_avx"_s).toBool());
    // The payload needs AVX and the processor has it, so there is nothing to warn of. Notes, date
    // and patch are missing from the payload and come back empty, not as an error.
    EXPECT_TRUE(r.value(u"incompatible"_s).toString().isEmpty());
    EXPECT_TRUE(r.value(u"notes"_s).toString().isEmpty());
    EXPECT_TRUE(r.value(u"date"_s).toString().isEmpty());
    EXPECT_TRUE(r.value(u"patch"_s).toMap().isEmpty());

    // The same version is no update, and a missing min_version blocks nothing. The address is
    // absolute, recognised in spite of its upper-case scheme, and stays as written. A missing size
    // becomes 0.
    const QVariantMap plain = upd::detail::check_result(
        {{u"version"_s, u"3.9.5"_s}, {u"file"_s, u"HTTPS://cdn.example/v.zip"_s}, {u"sha256"_s, u"a"_s}}, manifest,
        u"3.9.5"_s, std::nullopt);
    EXPECT_FALSE(plain.value(u"available"_s).toBool());
    EXPECT_FALSE(plain.value(u"blocked"_s).toBool());
    EXPECT_EQ(plain.value(u"url"_s).toString(), u"HTTPS://cdn.example/v.zip"_s);
    EXPECT_EQ(plain.value(u"size"_s).toLongLong(), 0);
    EXPECT_FALSE(plain.value(u"needs_avx"_s).toBool());
}

TEST_F(Seams, IncompatibleOnlyWhenTheProcessorSurelyLacksAvx)
{
    upd::set_install_kind_for_tests(u"user"_s);
    upd::set_update_url_for_tests(u"https://up.example/v/manifest.json"_s);
    const QVariantMap payload = {{u"version"_s, u"4"_s}, {u"file"_s, u"f.zip"_s}, {u"sha256"_s, u"a"_s},
                                 {u"needs_avx"_s, true}};
    const QString base = u"https://up.example/v/manifest.json"_s;
    // Having AVX and not knowing (nullopt) give the same empty result. Just a definite false stops
    // the update, so a processor that can't be read never locks a user out.
    EXPECT_TRUE(upd::detail::check_result(payload, base, u"3"_s, true).value(u"incompatible"_s).toString().isEmpty());
    EXPECT_TRUE(
        upd::detail::check_result(payload, base, u"3"_s, std::nullopt).value(u"incompatible"_s).toString().isEmpty());
    const QString text = upd::detail::check_result(payload, base, u"3"_s, false).value(u"incompatible"_s).toString();
    const QStringList paragraphs = text.split(u"\n\n"_s);
    // Asserted before the indexing below, which would go out of range with fewer paragraphs.
    ASSERT_EQ(paragraphs.size(), 3);
    EXPECT_EQ(paragraphs[0], u"این نسخه روی پردازنده این رایانه اجرا نمی‌شود."_s);
    EXPECT_TRUE(paragraphs[1].contains(u"0xC000001D"_s));
    // The last paragraph ends with the address of the compatible build, made from the manifest
    // address by the same kind of renaming: manifest.json becomes manifest-compat.json.
    EXPECT_TRUE(paragraphs[2].endsWith(u"دوباره بررسی کنید:\nhttps://up.example/v/manifest-compat.json"_s)) << paragraphs[2].toStdString();
    QVariantMap no_avx_needed = payload;
    no_avx_needed.insert(u"needs_avx"_s, false);
    EXPECT_TRUE(
        upd::detail::check_result(no_avx_needed, base, u"3"_s, false).value(u"incompatible"_s).toString().isEmpty());
}

TEST(UpdaterResult, PatchOfferOnlyForTheListedVersion)
{
    const QString manifest = u"https://up.example/v/manifest.json"_s;
    // A complete offer. The cases below alter one thing at a time in a copy of it, so an empty
    // result points to that one change.
    const QVariantMap good = {{u"from"_s, QVariantList{u"3.9.4"_s, u"3.9.5"_s}},
                              {u"file"_s, u"patches/p.zip"_s},
                              {u"sha256"_s, u"AB12"_s},
                              {u"size"_s, qlonglong(77)},
                              {u"files"_s, QVariantMap{{u"bin/velcurin"_s, u"C0DE"_s}, {u"lib/x.so"_s, u"dd"_s}}},
                              {u"removes"_s, QVariantList{u"old/a.txt"_s}}};
    const auto offer = [&](const QVariant& patch, const QString& current = u"3.9.5"_s) {
        return upd::detail::patch_offer({{u"patch"_s, patch}}, manifest, current);
    };
    const QVariantMap o = offer(good);
    EXPECT_EQ(o.value(u"url"_s).toString(), u"https://up.example/v/patches/p.zip"_s);
    EXPECT_EQ(o.value(u"sha256"_s).toString(), u"ab12"_s);
    EXPECT_EQ(o.value(u"size"_s).toLongLong(), 77);
    // The digests are turned to lower case, here C0DE to c0de, while the paths that serve as keys
    // stay as they are.
    EXPECT_EQ(o.value(u"files"_s).toMap(),
              (QVariantMap{{u"bin/velcurin"_s, u"c0de"_s}, {u"lib/x.so"_s, u"dd"_s}}));
    EXPECT_EQ(o.value(u"removes"_s).toStringList(), QStringList{u"old/a.txt"_s});

    const auto without = [&](const QString& key) {
        QVariantMap m = good;
        m.remove(key);
        return m;
    };
    const auto with = [&](const QString& key, const QVariant& value) {
        QVariantMap m = good;
        m.insert(key, value);
        return m;
    };
    // "removes" may be missing: a patch that deletes nothing is still an offer, with an empty
    // list.
    QVariantMap no_removes = offer(without(u"removes"_s));
    EXPECT_TRUE(no_removes.value(u"removes"_s).toStringList().isEmpty());
    EXPECT_FALSE(no_removes.isEmpty());
    struct Case {
        QVariant patch;
        QString current;
        const char* what;
    };
    // An unusable patch gives an empty map and no exception. The current version must equal an
    // entry of "from" as text: "3.9.5 " with its blank is no match, although is_newer would read
    // the same numbers from both.
    const Case empty_cases[] = {
        {good, u"3.9.3"_s, "other version"},
        {good, u"3.9.5 "_s, "version compared as text"},
        {with(u"from"_s, u"3.9.5"_s), u"3.9.5"_s, "from not a list"},
        {with(u"files"_s, QVariantMap{}), u"3.9.5"_s, "no files"},
        {with(u"files"_s, QVariantList{u"a"_s}), u"3.9.5"_s, "files a list"},
        {without(u"file"_s), u"3.9.5"_s, "no archive"},
        {with(u"sha256"_s, u""_s), u"3.9.5"_s, "no digest"},
        {QVariantList{good}, u"3.9.5"_s, "patch not a map"},
        {QVariant(), u"3.9.5"_s, "no patch"},
    };
    for (const Case& c : empty_cases)
        EXPECT_TRUE(offer(c.patch, c.current).isEmpty()) << c.what;
}

TEST(UpdaterResult, DownloadFileNames)
{
    struct Case {
        const char* url;
        const char* name;
    };
    // The name is the last part of the path after percent-decoding, without the query.
    // "a%2F..%2Fb.zip" becomes "a/../b.zip" and gives "b.zip", so a coded slash can't bring a
    // folder into the name. An empty last part or ".." falls back to the default name.
    const Case cases[] = {
        {"https://h/v/Velcurin-3.10.0.zip", "Velcurin-3.10.0.zip"},
        {"https://h/v/velcurin_3.10.0_amd64.deb?token=abc", "velcurin_3.10.0_amd64.deb"},
        {"https://h/v/patch%20one.zip", "patch one.zip"},
        {"https://h/v/", "Velcurin-update"},
        {"https://h", "Velcurin-update"},
        {"https://h/?a=b/c.zip", "Velcurin-update"},
        {"https://h/v/..", "Velcurin-update"},
        {"https://h/v/a%2F..%2Fb.zip", "b.zip"},
        {"https://h/v/%2E%2E", "Velcurin-update"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(upd::detail::file_name_for(QString::fromUtf8(c.url)), QString::fromUtf8(c.name)) << c.url;
}

// An UpdateError can be caught and shown like any UserError. A cancelled download is a separate
// type, so a handler for UserError doesn't report the user's own choice as a failure.
TEST(UpdaterResult, ErrorsAreUserErrorsAndCancelIsNot)
{
    const upd::UpdateError e(u"متن"_s);
    const app::core::UserError& as_user = e;
    EXPECT_EQ(as_user.message(), u"متن"_s);
    const upd::UpdateCancelled cancelled;
    EXPECT_EQ(cancelled.message(), u"دانلود لغو شد."_s);
    // The cast starts from std::exception because it has to be decided at run time; null means
    // that no UserError is among the bases.
    EXPECT_EQ(dynamic_cast<const app::core::UserError*>(static_cast<const std::exception*>(&cancelled)), nullptr);
}

TEST(UpdaterResult, FileDigestAndProcessorLine)
{
    QTemporaryDir dir;
    const QString path = dir.path() + u"/f.bin"_s;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(300000, 'q'));
    // Closing writes out what is still buffered. Before that, sha256_file could read fewer than
    // the 300000 bytes.
    f.close();
    EXPECT_EQ(upd::sha256_file(path),
              QString::fromLatin1(QCryptographicHash::hash(QByteArray(300000, 'q'), QCryptographicHash::Sha256).toHex()));
    // A missing file throws and doesn't return an empty digest that a caller might go on to
    // compare.
    EXPECT_THROW(upd::sha256_file(dir.path() + u"/missing"_s), upd::UpdateError);

    const std::optional<bool> avx = app::core::cpu::has_avx();
#if defined(__x86_64__)
    // On x86-64 the answer must be known. Elsewhere an unknown is accepted and has a text of its
    // own in the label check below.
    ASSERT_TRUE(avx.has_value());
#endif
    const QString label = app::core::cpu::label();
    if (!avx)
        EXPECT_EQ(label, u"توانایی پردازنده تشخیص داده نشد."_s);
    else if (*avx)
        EXPECT_EQ(label, u"پردازنده این سیستم AVX دارد (نسخه معمولی اجرا می‌شود)."_s);
    else
        EXPECT_EQ(label, u"پردازنده این سیستم AVX ندارد — فقط نسخه سازگار روی آن اجرا می‌شود."_s);
}

}  // namespace updater_manifest_test
