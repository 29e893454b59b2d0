/*
 * Checks how portal accounts are saved, listed, found and deleted, along with the name
 * normalising, user ids and password suggestions they use. The fixture tests save through the
 * account functions, then look at the result from two sides: the decoded list, and the raw
 * settings text underneath it. Some tests write that raw text themselves or remove the encryption
 * key, to show what a damaged store reads as. The order of calls matters there, since each save
 * rewrites the text that the next read decodes.
 */
#include "app/core/json_tree.h"
#include "app/core/secretbox.h"
#include "app/services/portal/site/site.h"
#include "app/services/portal/site/fixture.h"
#include "support/temp_env.h"

#include <QFile>
#include <QHash>

namespace {

using namespace portal_site_testing;
namespace site = app::services::portal_site;

// Reads a setting's text directly, past the account functions, so a test can check what was really
// written and not its decoded form.
QString stored_setting(Context& ctx, const QString& key)
{
    return app::services::base::text_of(ctx.db.get_setting(key, QString()));
}

// The rule shared with the page's login: the table is read by both.
TEST(NormUserTable, MatchesTheSharedCases)
{
    QFile file(testing_support::test_data_dir() + QStringLiteral("/portal/norm_user.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto cases = app::core::json_tree::parse(std::string_view(bytes.constData(), size_t(bytes.size())));
    ASSERT_TRUE(cases && cases->is_array());
    // Guards against a table cut short: with no cases the loop below would pass without checking
    // anything.
    ASSERT_GE(cases->items.size(), 20u);
    for (const auto& c : cases->items) {
        QString in, out, note;
        for (const auto& m : c.members) {
            // Members are matched by name, so their order in a case is free, and a missing one
            // leaves its string empty.
            const QString v = QString::fromStdString(m.value.text);
            if (m.name == "in") in = v;
            else if (m.name == "out") out = v;
            else if (m.name == "note") note = v;
        }
        EXPECT_EQ(site::norm_user(in), out) << note.toStdString();
        EXPECT_EQ(site::norm_user(out), out) << "normalising twice changes nothing: " << note.toStdString();
    }
}

TEST(UserId, SameForEveryFormOfOneName)
{
    const QString id = site::user_id(QStringLiteral("ali reza"));
    EXPECT_EQ(id.size(), 20);
    // Outer blanks are dropped, a run of inner blanks counts as one, and case is ignored, so this
    // becomes "ali reza". The tab below counts as a blank too.
    EXPECT_EQ(site::user_id(QStringLiteral("  Ali  Reza ")), id);
    EXPECT_EQ(site::user_id(QStringLiteral("ali\treza")), id);
    // A zero-width non-joiner is not a blank: this stays a different name with its own id.
    EXPECT_NE(site::user_id(QStringLiteral("ali\u200creza")), id);
}

class AccountsTest : public SiteTest {};

// Each broken rule refuses with its own sentence and writes nothing.
TEST_F(AccountsTest, RefusalsOfSave)
{
    struct Case {
        QString user, password, kind, code, message;
    };
    // The blanks at both ends are deliberate: the last check of this test expects them gone from
    // the saved password.
    const QString good = QStringLiteral("  pass-0123456789  ");
    // Lengths are counted after trimming: " ab " is 2 characters against a minimum of 3, and "
    // 123456789 " is 11 as typed but 9 trimmed, against a minimum of 10. That password is also all
    // digits, yet the length sentence is expected, so the length rule has to come first.
    // "Customer" fails because the kind must match exactly, capitals included.
    const QList<Case> cases = {
        {QStringLiteral("  "), good, site::KIND_CUSTOMER, QStringLiteral("1"), QStringLiteral("نام کاربری را وارد کنید.")},
        {QStringLiteral(" ab "), good, site::KIND_CUSTOMER, QStringLiteral("1"),
         QStringLiteral("نام کاربری باید حداقل ۳ نویسه باشد.")},
        {QStringLiteral("ali"), QStringLiteral(" 123456789 "), site::KIND_CUSTOMER, QStringLiteral("1"),
         QStringLiteral("رمز باید حداقل 10 نویسه باشد.")},
        {QStringLiteral("ali"), QString(), site::KIND_CUSTOMER, QStringLiteral("1"),
         QStringLiteral("رمز باید حداقل 10 نویسه باشد.")},
        {QStringLiteral("ali"), good, QStringLiteral("Customer"), QStringLiteral("1"),
         QStringLiteral("نوع حساب نامعتبر است.")},
        {QStringLiteral("ali"), good, site::KIND_CUSTOMER, QStringLiteral("   "),
         QStringLiteral("حساب مشتری بدون کد ملی ساخته نمی‌شود.")},
        // A national code, a phone number (Persian digits, a "+" and blanks too)
        // or the user name is no password.
        {QStringLiteral("ali"), QStringLiteral("0012345678"), site::KIND_CUSTOMER, QStringLiteral("0012345678"),
         site::PASSWORD_DIGITS_ONLY},
        {QStringLiteral("ali"), QStringLiteral("۰۹۱۲۳۴۵۶۷۸۹"), site::KIND_CUSTOMER, QStringLiteral("1"),
         site::PASSWORD_DIGITS_ONLY},
        {QStringLiteral("ali"), QStringLiteral("+98 912 345 6789"), site::KIND_CUSTOMER, QStringLiteral("1"),
         site::PASSWORD_DIGITS_ONLY},
        {QStringLiteral("Tarabar-Pars"), QStringLiteral(" tarabar-pars "), site::KIND_CUSTOMER, QStringLiteral("1"),
         site::PASSWORD_IS_USER},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(site_refusal([&] { site::save_account(*ctx, c.user, c.password, c.kind, c.code); }), c.message)
            << c.user.toStdString() << " / " << c.password.toStdString();
    }
    // Checked after the whole loop, so a refusal that still stored something would show here.
    EXPECT_TRUE(site::accounts(*ctx).isEmpty());
    // Two letters with one blank between them are three characters.
    site::save_account(*ctx, QStringLiteral(" a b "), good, site::KIND_CUSTOMER, QStringLiteral("1"));
    // Stops the test on a wrong count, because the next line indexes the first account.
    ASSERT_EQ(site::accounts(*ctx).size(), 1);
    EXPECT_EQ(site::accounts(*ctx)[0].value(QStringLiteral("password")).toString(), QStringLiteral("pass-0123456789"));
}

TEST_F(AccountsTest, StoredEncipheredAndReadBack)
{
    site::save_account(*ctx, QStringLiteral(" Ali "), QStringLiteral("secret-pass-1"), site::KIND_CUSTOMER,
                       QStringLiteral(" 0012345678 "), QStringLiteral("شرکت آلفا"));
    const QString raw = stored_setting(*ctx, site::ACCOUNTS_KEY);
    EXPECT_FALSE(raw.contains(QStringLiteral("secret-pass-1")));
    // The display name is trimmed but keeps its capital. The match includes the blank after the
    // colon, so it also depends on how the JSON is spaced.
    EXPECT_TRUE(raw.contains(QStringLiteral("\"user\": \"Ali\"")));
    EXPECT_TRUE(raw.contains(QStringLiteral("شرکت آلفا")));
    // The lookup trims the code it is given, just as the save trimmed the stored one.
    const auto rec = site::account_of(*ctx, QStringLiteral("  0012345678 "));
    ASSERT_TRUE(rec);
    // The id comes from the normalised name, so "Ali" gets the id of "ali".
    EXPECT_EQ(rec->value(QStringLiteral("id")).toString(), site::user_id(QStringLiteral("ali")));
    EXPECT_EQ(rec->value(QStringLiteral("password")).toString(), QStringLiteral("secret-pass-1"));
    EXPECT_EQ(rec->value(QStringLiteral("code")).toString(), QStringLiteral("0012345678"));
    EXPECT_FALSE(site::account_of(*ctx, QString()));
}

// One account per customer, one owner per user name.
TEST_F(AccountsTest, OwnershipOfNamesAndCodes)
{
    const QString pw = QStringLiteral("pass-0123456789");
    const QString a = QStringLiteral("111");
    site::save_account(*ctx, QStringLiteral("ali"), pw, site::KIND_CUSTOMER, a);
    // A second save under code 111 takes the place of the first account, so "ali" is gone
    // afterwards.
    site::save_account(*ctx, QStringLiteral("reza"), pw, site::KIND_CUSTOMER, a);
    ASSERT_EQ(site::accounts(*ctx).size(), 1);
    EXPECT_EQ(site::account_of(*ctx, a)->value(QStringLiteral("user")).toString(), QStringLiteral("reza"));

    // "REZA" normalises to "reza", which belongs to code 111, so code 222 cannot have it. The
    // sentence quotes the name as typed.
    EXPECT_EQ(site_refusal([&] { site::save_account(*ctx, QStringLiteral("REZA"), pw, site::KIND_CUSTOMER, QStringLiteral("222")); }),
              QStringLiteral("نام کاربری «REZA» قبلا برای حساب دیگری ثبت شده است. نام دیگری انتخاب کنید."));
    // A name held by a customer is refused to a manager as well.
    EXPECT_FALSE(site_refusal([&] { site::save_account(*ctx, QStringLiteral("reza"), pw, site::KIND_MANAGER); }).isEmpty());

    // Same name and same code make this an update: the new spelling and password replace the old
    // ones.
    site::save_account(*ctx, QStringLiteral("REZA"), QStringLiteral("another-pass"), site::KIND_CUSTOMER, a);
    const auto rec = site::account_of(*ctx, a);
    EXPECT_EQ(rec->value(QStringLiteral("user")).toString(), QStringLiteral("REZA"));
    EXPECT_EQ(rec->value(QStringLiteral("password")).toString(), QStringLiteral("another-pass"));
}

// A renamed manager account leaves no second account behind; `replaces` never
// removes an account of the other kind.
TEST_F(AccountsTest, ReplacesRemovesTheOldNameInTheSameWrite)
{
    const QString pw = QStringLiteral("pass-0123456789");
    site::save_account(*ctx, QStringLiteral("boss"), pw, site::KIND_MANAGER, {}, QStringLiteral("مدیر"));
    site::save_account(*ctx, QStringLiteral("customer1"), pw, site::KIND_CUSTOMER, QStringLiteral("9"));
    // The last argument names the account to replace, and it is normalised too: " BOSS " finds
    // "boss".
    site::save_account(*ctx, QStringLiteral("chief"), pw, site::KIND_MANAGER, {}, QStringLiteral("مدیر"),
                       QStringLiteral(" BOSS "));
    QStringList users;
    for (const auto& rec : site::accounts(*ctx))
        users << rec.value(QStringLiteral("user")).toString();
    EXPECT_EQ(users, (QStringList{QStringLiteral("chief"), QStringLiteral("customer1")}));
    // The named account is a customer while the saved one is a manager, so it stays: chief, chief2
    // and customer1 make 3.
    site::save_account(*ctx, QStringLiteral("chief2"), pw, site::KIND_MANAGER, {}, {}, QStringLiteral("customer1"));
    EXPECT_TRUE(site::account_of(*ctx, QStringLiteral("9")));
    EXPECT_EQ(site::accounts(*ctx).size(), 3);
}

TEST_F(AccountsTest, DeleteByAnyFormOfTheName)
{
    site::save_account(*ctx, QStringLiteral("ali"), QStringLiteral("pass-0123456789"), site::KIND_CUSTOMER, QStringLiteral("1"));
    site::delete_account(*ctx, QStringLiteral("  ALI "));
    EXPECT_TRUE(site::accounts(*ctx).isEmpty());
    // The name is already gone, so a second delete is refused and does not pass silently.
    EXPECT_EQ(site_refusal([&] { site::delete_account(*ctx, QStringLiteral("ali")); }),
              QStringLiteral("چنین حسابی ثبت نشده است."));
}

TEST_F(AccountsTest, OrderedByCodePointsOfTheDisplayName)
{
    const QString pw = QStringLiteral("pass-0123456789");
    // Saved in an order unlike the expected one, so insertion order cannot pass. "Z" is U+005A,
    // "a" U+0061 and "ع" U+0639; an order that ignored case would put "ali" before "Zed".
    site::save_account(*ctx, QStringLiteral("علی"), pw, site::KIND_CUSTOMER, QStringLiteral("1"));
    site::save_account(*ctx, QStringLiteral("ali"), pw, site::KIND_CUSTOMER, QStringLiteral("2"));
    site::save_account(*ctx, QStringLiteral("Zed"), pw, site::KIND_CUSTOMER, QStringLiteral("3"));
    QStringList users;
    for (const auto& rec : site::accounts(*ctx))
        users << rec.value(QStringLiteral("user")).toString();
    EXPECT_EQ(users, (QStringList{QStringLiteral("Zed"), QStringLiteral("ali"), QStringLiteral("علی")}));
}

// Saving over a store that cannot be read must not destroy the accounts in it:
// its text is kept in portal_accounts_unreadable, every damaged text once.
TEST_F(AccountsTest, UnreadableStoreIsKeptNotDropped)
{
    const QString pw = QStringLiteral("pass-0123456789");
    // An empty text and a cut-off object both read as no accounts, without an exception.
    for (const QString& bad : {QString(), QStringLiteral("{\"x\": ")})
    {
        ctx->db.set_setting(site::ACCOUNTS_KEY, bad);
        EXPECT_TRUE(site::accounts(*ctx).isEmpty());
    }
    ctx->db.set_setting(site::ACCOUNTS_KEY, QStringLiteral("{\"abc\": {\"user\": \"old\"}  damaged"));
    EXPECT_TRUE(site::accounts(*ctx).isEmpty());
    site::save_account(*ctx, QStringLiteral("ali"), pw, site::KIND_CUSTOMER, QStringLiteral("1"));
    // The cut-off text from the loop is absent here: reading alone keeps nothing, it is the save
    // that sets the damaged text aside.
    EXPECT_EQ(stored_setting(*ctx, site::UNREADABLE_KEY), QStringLiteral("{\"abc\": {\"user\": \"old\"}  damaged"));
    EXPECT_EQ(site::accounts(*ctx).size(), 1);

    // Valid JSON that is not an object counts as unreadable as well.
    ctx->db.set_setting(site::ACCOUNTS_KEY, QStringLiteral("[1, 2]"));
    site::save_account(*ctx, QStringLiteral("reza"), pw, site::KIND_CUSTOMER, QStringLiteral("2"));
    // By now the store is readable again, so this save adds nothing to the kept text.
    site::save_account(*ctx, QStringLiteral("sara"), pw, site::KIND_CUSTOMER, QStringLiteral("3"));
    EXPECT_EQ(stored_setting(*ctx, site::UNREADABLE_KEY),
              QStringLiteral("{\"abc\": {\"user\": \"old\"}  damaged\n[1, 2]"));
    // "ali" went when the setting was overwritten above, which leaves reza and sara.
    EXPECT_EQ(site::accounts(*ctx).size(), 2);
}

TEST_F(AccountsTest, PasswordThatNoLongerOpensReadsEmpty)
{
    site::save_account(*ctx, QStringLiteral("ali"), QStringLiteral("pass-0123456789"), site::KIND_CUSTOMER, QStringLiteral("1"));
    // The saved password stays sealed under the removed key, which the new one cannot open.
    QFile::remove(app::core::secretbox::_key_path());
    app::core::secretbox::encrypt(QStringLiteral("x"));  // a new key
    // The account is still listed; its password alone reads as empty.
    EXPECT_EQ(site::accounts(*ctx)[0].value(QStringLiteral("password")).toString(), QString());
}

TEST_F(AccountsTest, ChangesNeedSettingsEdit)
{
    // A second context on the same database, differing in its session's role.
    Context viewer(company.db, testing_support::TestCompany::session(QStringLiteral("viewer")));
    const QString denied = QStringLiteral("شما مجوز انجام این عملیات را ندارید.");
    EXPECT_EQ(site_refusal([&] { site::save_account(viewer, QStringLiteral("ali"), QStringLiteral("pass-0123456789"),
                                               site::KIND_CUSTOMER, QStringLiteral("1")); }), denied);
    // No "ali" was ever saved here, so getting the permission sentence shows that the right is
    // checked before the name is looked up.
    EXPECT_EQ(site_refusal([&] { site::delete_account(viewer, QStringLiteral("ali")); }), denied);
}

TEST(SuggestPassword, SeventeenLettersOfTheAlphabet)
{
    const QString pw = site::suggest_password();
    EXPECT_EQ(pw.size(), 17);
    EXPECT_EQ(site::suggest_password(12).size(), 12);
    for (const QChar c : pw)
        EXPECT_TRUE(site::PASSWORD_ALPHABET.contains(c));
    for (const QChar c : QStringLiteral("01ilo"))
        EXPECT_FALSE(site::PASSWORD_ALPHABET.contains(c));
}

// Rejection sampling: with "byte mod 31" the first 8 letters would come 12.5 %
// more often than the others; drawn uniformly they stay within a few percent.
TEST(SuggestPassword, EveryLetterEquallyLikely)
{
    QHash<QChar, int> counts;
    const int draws = 8000;
    for (int i = 0; i < draws; ++i)
        for (const QChar c : site::suggest_password())
            ++counts[c];
    // The mean count per letter: 8000 × 17 / 31, about 4387.
    const double expected = draws * 17.0 / 31.0;
    double first8 = 0, rest = 0;
    // The split at 8 follows from 256 = 8 × 31 + 8: under a plain modulo the first 8 letters get 9
    // byte values each, the others 8.
    for (int i = 0; i < 31; ++i)
        (i < 8 ? first8 : rest) += counts.value(site::PASSWORD_ALPHABET[i]);
    // A plain modulo would give about 1.09 here, well outside the limit, while chance moves this
    // ratio by only about half a percent.
    EXPECT_NEAR(first8 / 8.0 / expected, 1.0, 0.04);
    EXPECT_NEAR(rest / 23.0 / expected, 1.0, 0.04);
}

}  // namespace
