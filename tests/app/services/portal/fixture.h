#pragma once
// A small company as an office really keeps it: a few drivers with plates, and
// bills whose receivers are written with and without national codes, with
// blanks around codes and names, Persian digits and missing weights.
#include "app/services/bills/fixture.h"
#include "app/services/portal/portal.h"

namespace portal_testing {

using namespace bills_testing;
namespace portal = app::services::portal;

class PortalTest : public CompanyTest {
protected:
    // Receiver code → bills: "0012345678" 4 (one written " 0012345678 "),
    // "۰۰۹۸۷۶۵۴۳۲" 2, "123456789" (nine digits) 1, no code: "شرکت آلفا" 2
    // (once with blanks around the name), a blank name 1 and a missing name 1.
    void add_company()
    {
        ali = add_driver(QStringLiteral("علی رضایی"), QStringLiteral("513"), QStringLiteral("12"));
        insert(QStringLiteral("drivers"), {{QStringLiteral("full_name"), QStringLiteral("حسن بی‌پلاک")},
                                           {QStringLiteral("mobile"), QStringLiteral("09121112233")}});
        hasan = db.scalar(QStringLiteral("SELECT MAX(id) FROM drivers")).toLongLong();
        db.write([&](Connection& c) {
            c.execute(QStringLiteral("UPDATE drivers SET mobile = '09350001122' WHERE id = :id"),
                      {{QStringLiteral("id"), ali}});
        });
        bill("1403/01/05", "0012345678", "کارخانه سیمان", 12000, ali, {{"bill_no", "B-1"}});
        bill("1403/02/01", " 0012345678 ", "کارخانه سیمان ", 8000, ali, {{"bill_no", "B-2"}});
        bill("1403/02/01", "0012345678", "سیمان", 500, hasan, {{"driver_name", ""}});
        bill("1403/03/20", "0012345678", "کارخانه سیمان", QVariant(), 0, {{"driver_name", "راننده دستی"}});
        bill("1403/02/10", QStringLiteral("۰۰۹۸۷۶۵۴۳۲"), "بازرگانی دلتا", 300, ali);
        bill("1403/02/11", QStringLiteral("۰۰۹۸۷۶۵۴۳۲"), "بازرگانی دلتا", 450, ali);
        bill("1403/01/15", "123456789", "فروشگاه کوچک", 1000, ali);
        bill("1403/01/20", QVariant(), "شرکت آلفا", 700, ali);
        bill("1403/04/02", "", " شرکت آلفا ", 50, ali);
        bill("1403/04/03", "   ", "", 10, ali);
        bill("1403/04/04", QVariant(), QVariant(), QVariant(), ali);
    }

    qint64 bill(const char* date, const QVariant& code, const QVariant& name, const QVariant& weight, qint64 driver,
                const QVariantMap& more = {})
    {
        QVariantMap fields{{QStringLiteral("date"), QString::fromLatin1(date)},
                           {QStringLiteral("receiver_national_code"), code},
                           {QStringLiteral("receiver_name"), name},
                           {QStringLiteral("weight"), weight},
                           {QStringLiteral("destination"), QStringLiteral("تهران")}};
        if (driver)
            fields.insert(QStringLiteral("driver_id"), driver);
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            fields.insert(it.key(), it.value());
        return add_bill(fields);
    }

    qint64 ali = 0;
    qint64 hasan = 0;
};

}  // namespace portal_testing
