// The customer report selects exactly one customer (by national code, else by
// exact name) and refuses a text that names none; the matches list finds candidates with "%" and "_" taken
// literally.
#include "app/reports/catalog/catalog.h"
#include "app/services/bills/fixture.h"
#include "app/reports/report_blocks.h"

using namespace bills_testing;
using namespace report_blocks;
namespace catalog = app::reports::catalog;

namespace {

const QString CUSTOMER_FROM = QStringLiteral("1403/05/01");
const QString CUSTOMER_TO = QStringLiteral("1403/05/31");

class CustomerReport : public CompanyTest {
protected:
    qint64 bill_for(const QString& name, const QVariant& code, const QVariantMap& more = {})
    {
        QVariantMap f {{"receiver_name", name}, {"receiver_national_code", code}};
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            f.insert(it.key(), it.value());
        return add_bill(f);
    }
    static int rows(const engine::Report& r) { return int(sheet(r, "بارهای مشتری")->rows.size()); }
};

struct SelectCase {
    const char* name;
    QString typed;
    int bills;
    QString subtitle_head;
    QString refusal;
};
void PrintTo(const SelectCase& c, std::ostream* os) { *os << c.name; }
class CustomerSelect : public CustomerReport, public ::testing::WithParamInterface<SelectCase> {};

// Which bills one typed text selects.
TEST_P(CustomerSelect, ExactCustomer)
{
    bill_for("شرکت پارس", "0012345678");
    bill_for("پارس", "0012345678");                 // same code, other spelling: same customer
    bill_for("شرکت پارس", QVariant(), {{"date", "1403/05/31"}});  // the same name, no code
    bill_for("آلفا", "1111111111");
    bill_for("آلفا", "2222222222");                  // one name, two customers
    bill_for("بتا", "", {{"date", "1403/06/01"}});   // outside the range
    bill_for("بتا", QVariant(), {{"date", "1403/05/01"}});
    bill_for("گاما", "3333333333", {{"date", "1403/06/02"}});  // a customer with no bill in the range
    const SelectCase& c = GetParam();
    const QString message = refusal([&] {
        const engine::Report r = catalog::customer_report(*ctx, c.typed, CUSTOMER_FROM, CUSTOMER_TO);
        EXPECT_EQ(rows(r), c.bills);
        EXPECT_TRUE(r.subtitle.startsWith(c.subtitle_head + " — از " + CUSTOMER_FROM + " تا " + CUSTOMER_TO)) << r.subtitle.toStdString();
    });
    EXPECT_EQ(message, c.refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CustomerSelect,
    ::testing::Values(
        SelectCase {"CodeInPersianDigitsWithBlanks", "  ۰۰۱۲۳۴۵۶۷۸ ", 2, "0012345678", ""},
        SelectCase {"ExactNameWithOneCode", "شرکت پارس", 2, "شرکت پارس", ""},
        SelectCase {"PartOfANameIsNoCustomer", "پار", 0, "", "مشتری با این نام یا کد ملی یافت نشد؛ از فهرست پیشنهادی انتخاب کنید."},
        SelectCase {"PartOfACodeIsNoCustomer", "00123", 0, "", "مشتری با این نام یا کد ملی یافت نشد؛ از فهرست پیشنهادی انتخاب کنید."},
        SelectCase {"UnknownName", "دلتا", 0, "", "مشتری با این نام یا کد ملی یافت نشد؛ از فهرست پیشنهادی انتخاب کنید."},
        SelectCase {"CustomerWithNoBillInRange", "گاما", 0, "گاما", ""},
        SelectCase {"CodeWithNoBillInRange", "3333333333", 0, "3333333333", ""},
        SelectCase {"NameWithoutCode", "بتا", 1, "بتا", ""},
        SelectCase {"NameOfTwoCustomers", "آلفا", 0, "",
                    "این نام به چند مشتری با کد ملی متفاوت تعلق دارد؛ کد ملی مشتری را وارد کنید."},
        SelectCase {"OneOfThemByCode", "2222222222", 1, "آلفا", ""},
        SelectCase {"Blank", "   ", 0, "", "نام یا کد ملی مشتری را وارد کنید."}),
    [](const ::testing::TestParamInfo<SelectCase>& info) { return std::string(info.param.name); });

// The printed blocks: key figures, the codes paragraph, the table with totals
// over all rows, 26 printed of 27 after the cap note; filters narrow and caption.
TEST_F(CustomerReport, BlocksCapAndFilters)
{
    const qint64 ali = add_driver("علی");
    for (int i = 0; i < 27; ++i)
        bill_for("پارس", "0012345678",
                 {{"date", QStringLiteral("1403/05/%1").arg(1 + i, 2, 10, QLatin1Char('0'))}, {"driver_id", ali},
                  {"driver_name", i == 0 ? QVariant("") : QVariant("خودش")}, {"destination", i % 2 ? "قم" : "یزد"},
                  {"weight", i == 1 ? QVariant() : QVariant(1000.5)}, {"freight_amount", 100},
                  {"is_after_receipt", i < 3 ? 1 : 0}});
    const engine::Report r = catalog::customer_report(*ctx, "0012345678", CUSTOMER_FROM, CUSTOMER_TO);
    EXPECT_EQ(r.subtitle, "پارس — از " + CUSTOMER_FROM + " تا " + CUSTOMER_TO);
    const QList<engine::Kpi> k = blocks<engine::Kpis>(r)[0].items;
    EXPECT_EQ(k[0].value.toString(), "27");
    EXPECT_EQ(k[1].value.toString(), "26,013");  // 26 × 1000.5 = 26013
    EXPECT_EQ(k[2].value.toLongLong(), 2700);
    EXPECT_EQ(k[3].value.toString(), "2 مقصد");
    EXPECT_EQ(blocks<engine::Para>(r)[0].text, "کد ملی / شناسه: 0012345678");
    const engine::Table t = blocks<engine::Table>(r)[0];
    EXPECT_EQ(t.body.size(), 26);
    EXPECT_EQ(row_texts(t, 0)[2], "علی");  // an empty name on the bill takes the driver file's
    EXPECT_EQ(row_texts(t, 0)[3], "ایران 45 - 513 ع 12");
    EXPECT_EQ(row_texts(t, 1)[6], "");  // no weight: an empty cell
    EXPECT_EQ(row_texts(t, 0)[6], "1,000");  // 1000.5 to the even 1,000
    EXPECT_EQ(foot_texts(t), (QStringList {"جمع", "", "", "", "", "", "26,013", engine::money(2700)}));
    EXPECT_EQ(kinds(r), (QStringList {"kpis", "para", "note", "table"}));
    EXPECT_EQ(rows(r), 27);

    const engine::Report ar = catalog::customer_report(*ctx, "پارس", CUSTOMER_FROM, CUSTOMER_TO, {{"has_ar", true}});
    EXPECT_EQ(rows(ar), 3);
    EXPECT_TRUE(ar.subtitle.endsWith(" | فیلتر: دارای کرایه پس از رسید"));
    EXPECT_EQ(refusal([&] { catalog::customer_report(*with_permissions({}), "پارس", CUSTOMER_FROM, CUSTOMER_TO); }), DENIED);
}

// Matches: name or code containing the text literally; "%", "_" and "\" are
// no wildcards; each customer with its bill count.
TEST_F(CustomerReport, MatchesTakeWildcardsLiterally)
{
    bill_for("سود 100%", "");
    bill_for("سود 1000", "");
    bill_for("a_b", "");
    bill_for("axb", "");
    bill_for("c\\d", "5\\5");
    bill_for("پارس", "0012345678");
    bill_for("پارس", "0012345678");
    struct Expect {
        QString typed;
        QStringList names;
    };
    for (const Expect& e : {Expect {"0%", {"سود 100%"}}, Expect {"_", {"a_b"}}, Expect {"\\", {"c\\d"}},
                            Expect {"۰۰۱۲", {"پارس"}}, Expect {"xyz", {}}, Expect {" ", {}}}) {
        QStringList names;
        for (const QVariantMap& m : catalog::customer_matches(*ctx, e.typed))
            names << m["name"].toString();
        EXPECT_EQ(names, e.names) << e.typed.toStdString();
    }
    const QVariantMap pars = catalog::customer_matches(*ctx, "پار").value(0);
    EXPECT_EQ(pars["code"].toString(), "0012345678");
    EXPECT_EQ(pars["count"].toLongLong(), 2);
}

}  // namespace
