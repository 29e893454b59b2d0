// The printed sales invoice: its number series, the VAT line with half-even
// tax, the texts of seller, buyer and bill, and reprints that show what the
// first issue printed.
#include "app/core/clock.h"
#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/reports/catalog/catalog.h"
#include "app/services/bills/fixture.h"
#include "app/services/invoices.h"
#include "app/reports/report_blocks.h"

using namespace bills_testing;
using namespace report_blocks;
namespace catalog = app::reports::catalog;

namespace {

class InvoiceReport : public CompanyTest {
protected:
    void set(const QString& key, const QString& value)
    {
        exec(QStringLiteral("INSERT OR REPLACE INTO settings(key, value) VALUES (:k, :v)"), {{"k", key}, {"v", value}});
    }
    void vat(bool on, const QString& rate = QStringLiteral("9.0"))
    {
        set(QStringLiteral("invoice_vat_enabled"), on ? QStringLiteral("1") : QStringLiteral("0"));
        set(QStringLiteral("invoice_vat_rate"), rate);
    }
    static QString kv(const engine::Report& r, int block, const QString& key)
    {
        for (const engine::KvPair& p : blocks<engine::Kv>(r).value(block).pairs)
            if (p.k == key)
                return p.v;
        return QStringLiteral("<none>");
    }
    static engine::Table lines(const engine::Report& r) { return blocks<engine::Table>(r).value(0); }
};

struct VatCase {
    const char* name;
    bool on;
    QString rate;
    qint64 freight;
    qint64 tax;  // 0: no tax line
    QString tax_title;
    bool note;
};
void PrintTo(const VatCase& c, std::ostream* os) { *os << c.name; }
class InvoiceVat : public InvoiceReport, public ::testing::WithParamInterface<VatCase> {};

// The tax is freight × rate ÷ 100 rounded half to even; no line when it is 0;
// the note only while the setting is off.
TEST_P(InvoiceVat, TaxLineAndTotal)
{
    const VatCase& c = GetParam();
    vat(c.on, c.rate);
    const engine::Report r = catalog::sales_invoice(*ctx, add_bill({{"freight_amount", c.freight}}));
    const engine::Table t = lines(r);
    ASSERT_EQ(t.body.size(), c.tax ? 2 : 1);
    if (c.tax) {
        EXPECT_EQ(row_texts(t, 1), (QStringList {c.tax_title, engine::money(c.tax)}));
    }
    EXPECT_EQ(foot_texts(t), (QStringList {"جمع فاکتور", engine::money(c.freight + c.tax)}));
    EXPECT_EQ(notes(r).size(), c.note ? 1 : 0);
    const QString para = blocks<engine::Para>(r).value(0).text;
    EXPECT_TRUE(para.startsWith("جمع فاکتور: " + app::core::money::fmt_amount(c.freight + c.tax) + " ریال ("));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InvoiceVat,
    ::testing::Values(VatCase {"Rate9_105", true, "9.0", 105, 9, "مالیات بر ارزش افزوده (9٪)", false},
                      VatCase {"HalfUpToEven150", true, "9", 150, 14, "مالیات بر ارزش افزوده (9٪)", false},
                      VatCase {"HalfDownToEven50", true, "9", 50, 4, "مالیات بر ارزش افزوده (9٪)", false},
                      VatCase {"Rate9_5", true, "9.5", 1000, 95, "مالیات بر ارزش افزوده (9.5٪)", false},
                      VatCase {"RateZero", true, "0", 1000, 0, "", false},
                      VatCase {"FreightZero", true, "9", 0, 0, "", false},
                      VatCase {"Off", false, "9", 1000, 0, "", true}),
    [](const ::testing::TestParamInfo<VatCase>& info) { return std::string(info.param.name); });

// Numbers 1 and 2 for two bills; a reprint on a later day, after the freight
// and the VAT setting changed, shows the first number, date and figures.
TEST_F(InvoiceReport, ReprintShowsTheFirstIssue)
{
    vat(true);
    const qint64 first = add_bill({{"freight_amount", 1000}, {"bill_no", "A-1"}, {"receiver_name", "پارس"}});
    const qint64 second = add_bill({{"freight_amount", 2000}});
    QString issued_on;
    {
        app::core::clock::FixedClock day(QDateTime(QDate(2024, 8, 1), QTime(10, 0)));
        const engine::Report r1 = catalog::sales_invoice(*ctx, first);
        issued_on = app::core::jalali::today();
        EXPECT_EQ(r1.subtitle, "شماره فاکتور 1 — تاریخ " + issued_on);
        EXPECT_TRUE(catalog::sales_invoice(*ctx, second).subtitle.startsWith("شماره فاکتور 2 — "));
    }
    exec(QStringLiteral("UPDATE bills SET freight_amount = 5000, receiver_name = 'دیگر' WHERE id = :i"), {{"i", first}});
    vat(false);
    app::core::clock::FixedClock later(QDateTime(QDate(2024, 9, 15), QTime(10, 0)));
    const engine::Report again = catalog::sales_invoice(*ctx, first);
    EXPECT_EQ(again.subtitle, "شماره فاکتور 1 — تاریخ " + issued_on);
    const engine::Table t = lines(again);
    ASSERT_EQ(t.body.size(), 2);
    EXPECT_EQ(row_texts(t, 0).last(), engine::money(1000));
    EXPECT_EQ(row_texts(t, 1).last(), engine::money(90));
    EXPECT_EQ(foot_texts(t).last(), engine::money(1090));
    EXPECT_EQ(kv(again, 0, "خریدار (گیرنده بار)"), "پارس");
    EXPECT_TRUE(notes(again).isEmpty());  // the tax was on when it was first printed
    EXPECT_EQ(count("SELECT COUNT(*) FROM invoices"), 2);
}

// The bill block of a reprint is the bill as it stood at the first issue, so
// it agrees with the freight line; an invoice stored before the bill's
// particulars were kept with it prints the bill as it stands.
TEST_F(InvoiceReport, ReprintKeepsTheBillParticulars)
{
    const qint64 bill = add_bill({{"bill_no", "A-1"}, {"date", "1403/05/02"}, {"origin", "تهران"},
                                  {"destination", "قم"}, {"driver_name", "علی"}, {"cargo", "سیمان"},
                                  {"cargo_kind", "فله"}, {"freight_amount", 1000}});
    const QStringList titles {"شماره بارنامه", "تاریخ بارنامه", "مبدأ", "مقصد", "راننده", "نوع بار"};
    const auto particulars = [&](const engine::Report& r) {
        QStringList out;
        for (const QString& t : titles)
            out << kv(r, 1, t);
        return out;
    };
    const QStringList first {"A-1", "1403/05/02", "تهران", "قم", "علی", "سیمان (فله)"};
    EXPECT_EQ(particulars(catalog::sales_invoice(*ctx, bill)), first);

    exec(QStringLiteral("UPDATE bills SET bill_no = 'B-9', date = '1403/06/01', origin = 'اصفهان',"
                        " destination = 'یزد', driver_name = 'رضا', cargo = 'گچ', cargo_kind = NULL"));
    const engine::Report again = catalog::sales_invoice(*ctx, bill);
    EXPECT_EQ(particulars(again), first);
    EXPECT_EQ(row_texts(lines(again), 0).first(), "کرایه بارنامه A-1 — تهران به قم — سیمان");

    exec(QStringLiteral("UPDATE invoices SET printed = json_remove(printed, '$.bill')"));
    ASSERT_FALSE(app::services::invoices::get_by_bill(*ctx, bill)->value("printed").isNull());
    EXPECT_EQ(particulars(catalog::sales_invoice(*ctx, bill)),
              (QStringList {"B-9", "1403/06/01", "اصفهان", "یزد", "رضا", "گچ"}));
}

// An invoice issued before the printed figures were kept prints as computed now.
TEST_F(InvoiceReport, OlderInvoicePrintsAsComputedNow)
{
    const qint64 bill = add_bill({{"freight_amount", 1000}});
    app::services::invoices::issue(*ctx, bill);
    EXPECT_TRUE(app::services::invoices::get_by_bill(*ctx, bill)->value("printed").isNull());
    exec(QStringLiteral("UPDATE bills SET freight_amount = 3000"));
    EXPECT_EQ(foot_texts(lines(catalog::sales_invoice(*ctx, bill))).last(), engine::money(3000));
    exec(QStringLiteral("UPDATE invoices SET printed = 'not json'"));
    EXPECT_EQ(foot_texts(lines(catalog::sales_invoice(*ctx, bill))).last(), engine::money(3000));
}

// A viewer prints a bill's first invoice, which issues its number, and the
// same number again; a missing bill is refused.
TEST_F(InvoiceReport, ViewerIssues)
{
    const qint64 bill = add_bill({});
    auto viewer = make_context(QStringLiteral("viewer"));
    EXPECT_TRUE(catalog::sales_invoice(*viewer, bill).subtitle.startsWith("شماره فاکتور 1"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM invoices"), 1);
    EXPECT_TRUE(catalog::sales_invoice(*viewer, bill).subtitle.startsWith("شماره فاکتور 1"));
    EXPECT_EQ(refusal([&] { catalog::sales_invoice(*ctx, 999); }), QStringLiteral("بارنامه یافت نشد."));
    EXPECT_EQ(refusal([&] { catalog::sales_invoice(*with_permissions({}), bill); }), DENIED);
}

// The texts: dashes for missing values (an empty seller name stays empty), the
// weight suffix with grouping, cargo with its kind, the bill id for a missing number.
TEST_F(InvoiceReport, Texts)
{
    exec(QStringLiteral("UPDATE company SET name = '', economic_code = NULL, address = NULL, phone = NULL"));
    const qint64 bill = add_bill({{"origin", "تهران"}, {"destination", "قم"}, {"cargo", "سیمان"},
                                  {"cargo_kind", "فله"}, {"weight", 24500}, {"driver_name", "علی"}});
    const engine::Report r = catalog::sales_invoice(*ctx, bill);
    EXPECT_EQ(r.title, "فاکتور فروش");
    EXPECT_FALSE(r.landscape);
    EXPECT_EQ(kv(r, 0, "فروشنده"), "");
    EXPECT_EQ(kv(r, 0, "کد اقتصادی"), "—");
    EXPECT_EQ(kv(r, 0, "کد ملی خریدار"), "—");
    EXPECT_EQ(kv(r, 0, "شعبه"), "—");
    EXPECT_EQ(kv(r, 1, "نوع بار"), "سیمان (فله)");
    EXPECT_EQ(kv(r, 1, "شماره بارنامه"), "—");
    EXPECT_EQ(kv(r, 1, "راننده"), "علی");
    EXPECT_EQ(blocks<engine::Kv>(r)[1].cols, 3);
    EXPECT_EQ(row_texts(lines(r), 0).first(),
              "کرایه بارنامه " + QString::number(bill) + " — تهران به قم — سیمان (24,500 کیلوگرم)");
    EXPECT_EQ(kinds(r), (QStringList {"kv", "section", "kv", "section", "table", "para", "note", "sign"}));
    EXPECT_EQ(sheet_names(r), QStringList {"فاکتور فروش"});

    const qint64 bare = add_bill({{"bill_no", "77"}, {"cargo_kind", "پاکت"}, {"weight", 0}});
    const engine::Report b = catalog::sales_invoice(*ctx, bare);
    EXPECT_EQ(kv(b, 1, "نوع بار"), "— (پاکت)");
    EXPECT_EQ(row_texts(lines(b), 0).first(), "کرایه بارنامه 77 —  به  — ");
}

}  // namespace
