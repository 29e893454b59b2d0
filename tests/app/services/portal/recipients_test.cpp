// Who gets the report site's address: the number kept on the national code
// first, then an active contact of exactly the same (trimmed) name.
#include "fixture.h"

#include "app/services/portal/share.h"

using namespace portal_testing;

namespace {

class PortalRecipientsTest : public PortalTest {
protected:
    // Passes names and numbers on as given, blanks and bad numbers included, so the lookup under
    // test has to deal with them.
    void contact(const QString& full_name, const QString& company, const QVariant& mobile, int active = 1)
    {
        insert(QStringLiteral("contacts"), {{"full_name", full_name},
                                            {"company", company},
                                            {"mobile", mobile},
                                            {"is_active", active}});
    }

    // Contacts read in the order they were made (the database's own order).
    void add_contacts()
    {
        contact("کارخانه سیمان", "", "09120000001");
        // Matched through its company. The last contact has the same company and another number,
        // so the order of the contacts decides between them.
        contact("مهدی کریمی", "بازرگانی دلتا", "09120000002");
        contact("فروشگاه کوچک", "", "");
        contact("فروشگاه کوچک", "", "09120000004");
        // The blanks around this name are trimmed for the match, which makes it the first of two
        // contacts of one name.
        contact(" شرکت آلفا ", "", "09120000005");
        contact("شرکت آلفا", "", "09120000006");
        contact("شرکت بتا", "", "09120000007", 0);
        contact("حمل گاما", "", "12345");
        contact("ترابر امید", "", "+989120000009");
        contact("", "بازرگانی دلتا", "09120000010");
    }
};

// An invalid QVariant leaves its key out of the row, so a case can tell a missing code from an
// empty one.
QVariantMap row(const QVariant& code, const QVariant& name)
{
    QVariantMap r;
    if (code.isValid())
        r.insert("code", code);
    if (name.isValid())
        r.insert("name", name);
    return r;
}

}  // namespace

TEST_F(PortalRecipientsTest, NumberByCodeThenByContactName)
{
    add_contacts();
    portal::set_phone(*ctx, QStringLiteral("0012345678"), QStringLiteral("09121234567"));
    struct Case {
        const char* what;
        QVariantMap row;
        QString name;
        // `raw` is the number as it was found; `mobile` is its normalised form, empty when it
        // cannot be normalised. "+989120000009" gives "09120000009", while "12345" stays in `raw`
        // alone.
        QString raw;
        QString mobile;
    };
    // Codes and names are trimmed at their ends before the lookup: " 0012345678 " finds the kept
    // number, and " بازرگانی دلتا " comes back without its blanks. Blanks inside a name count, so
    // two in place of one find nothing.
    const QList<Case> cases{
        {"kept number beats a contact of the same name", row(" 0012345678 ", "کارخانه سیمان"), "کارخانه سیمان",
         "09121234567", "09121234567"},
        {"no kept number: a contact's company", row("0099887766", " بازرگانی دلتا "), "بازرگانی دلتا",
         "09120000002", "09120000002"},
        {"a contact without a mobile gives way to a later one", row("", "فروشگاه کوچک"), "فروشگاه کوچک",
         "09120000004", "09120000004"},
        {"two contacts of one name: the first", row(QVariant(), "شرکت آلفا"), "شرکت آلفا", "09120000005",
         "09120000005"},
        {"an inactive contact never matches", row(QVariant(), "شرکت بتا"), "شرکت بتا", "", ""},
        {"a number that does not normalise stays, invalid", row(QVariant(), "حمل گاما"), "حمل گاما", "12345", ""},
        {"an inner blank does not match", row(QVariant(), "شرکت  آلفا"), "شرکت  آلفا", "", ""},
        {"a part of the name does not match", row(QVariant(), "آلفا"), "آلفا", "", ""},
        {"raw as found, mobile normalised", row(QVariant(), "ترابر امید"), "ترابر امید", "+989120000009",
         "09120000009"},
        {"the same kept number again", row("0012345678", "سیمان"), "سیمان", "09121234567", "09121234567"},
        {"no name, no code", row(QVariant(), QVariant()), "", "", ""},
    };
    QList<QVariantMap> rows;
    for (const Case& c : cases)
        rows << c.row;

    // All rows go in one call, so the cases also show that one row's result does not change
    // another's.
    const QList<QVariantMap> off = portal::sms_recipients(*ctx, rows);
    // One result for each row, in the order of the rows: the second row with the same kept number
    // is not dropped, nor is the row without name and code. The loop below pairs results and cases
    // by position.
    ASSERT_EQ(off.size(), cases.size());
    for (qsizetype n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(cases[n].what);
        const QVariantMap& r = off[n];
        EXPECT_EQ(r.value("name").toString(), cases[n].name);
        // `customer` carries the same trimmed name as `name`.
        EXPECT_EQ(r.value("customer").toString(), cases[n].name);
        EXPECT_EQ(r.value("raw").toString(), cases[n].raw);
        EXPECT_EQ(r.value("mobile").toString(), cases[n].mobile);
        // A number that was found but not normalised is not valid: "12345" has a `raw` and still
        // gives false.
        EXPECT_EQ(r.value("valid").toBool(), !cases[n].mobile.isEmpty());
        // Publishing is off: no address.
        EXPECT_EQ(r.value("link").toString(), QString());
    }

    // Server, user, public address and the switch are saved here, after the first call, so the
    // same rows are asked for with publishing off and then on.
    db.set_setting("host_server", "ftp.example.ir");
    db.set_setting("host_user", "office");
    db.set_setting("host_url", "https://r.example.ir");
    db.set_setting("host_enabled", "1");
    const QString site = app::services::share::link(*ctx);
    // Two empty addresses would compare as equal in the loop below, so the address must exist
    // first.
    ASSERT_FALSE(site.isEmpty());
    // Each recipient gets the one address of the site, also those without a valid number.
    for (const QVariantMap& r : portal::sms_recipients(*ctx, rows))
        EXPECT_EQ(r.value("link").toString(), site);

    EXPECT_TRUE(portal::sms_recipients(*ctx, {}).isEmpty());
    // No permission of its own: a user who may see nothing still gets the list.
    EXPECT_EQ(portal::sms_recipients(*with_permissions({}), rows).size(), cases.size());
}
