// The largest amount (10^15 rials) on every way an amount comes in: typed into
// a service, worked out by the share split, read from an imported file, written
// as a debt or a receipt. Past it a wrapped sum saved negative freight and
// shares, and two stored amounts of 5·10^18 made every SUM() of the ledger fail.
#include "app/core/money.h"
#include "app/services/bill_import/bill_import.h"
#include "app/services/debt_import/debt_import.h"
#include "app/services/debts/fixture.h"
#include "app/services/sheet_files.h"

using namespace debts_testing;
namespace limit_bi = app::services::bill_import;
namespace limit_di = app::services::debt_import;
namespace limit_bills = app::services::bills;
using app::services::base::non_negative;

namespace {

const QString LIMIT = QStringLiteral("1000000000000000");          // 10^15
const QString LIMIT_PLUS_ONE = QStringLiteral("1000000000000001");
const QString TEN_TO_17 = QStringLiteral("100000000000000000");
const QString FIVE_TO_18 = QStringLiteral("5000000000000000000");   // two of them overflow a SUM()

QString over_limit(const char* label)
{
    return QStringLiteral("«") + QString::fromUtf8(label) + QStringLiteral("» نمی‌تواند بیشتر از یک میلیون میلیارد ریال باشد.");
}

class AmountLimitTest : public LedgerTest {
protected:
    QString path_of(const QString& name) { return company.env.root() + QLatin1Char('/') + name; }

    QString save_bill(const QVariant& freight, const QVariant& commission)
    {
        return refusal([&] {
            limit_bills::save(*ctx, {{"date", DAY}, {"driver_id", driver}, {"bill_no", "B1"},
                               {"freight_amount", freight}, {"commission_amount", commission}});
        });
    }
    // The first error of a bill import of one row, or its added count as text.
    QString import_bill(const QString& freight)
    {
        const QString path = path_of("bills.csv");
        sheet_files::write_csv(path, {{"تاریخ", "شماره بارنامه", "نام راننده", "پلاک", "کرایه کل", "سهم راننده"},
                                      {DAY, "700", "رضا کریمی", "", freight, ""}});
        const limit_bi::Preview pv = limit_bi::preview(path);
        limit_bi::RunOptions options;
        options.headers = pv.headers;
        options.header_row = pv.header_row;
        const QVariantMap result = limit_bi::run(*ctx, path, pv.mapping, options);
        const QStringList errors = result.value("errors").toStringList();
        return errors.isEmpty() ? QString() : errors.first();
    }
    QString import_debt(const QString& debit)
    {
        const QString path = path_of("debts.xlsx");
        EXPECT_EQ(sheet_files::write_xlsx(path, {QVariantList{"نام راننده", "بدهکار"}, QVariantList{"رضا کریمی", debit}}),
                  QString());
        const QStringList errors = limit_di::import_excel(*ctx, path).value("errors").toStringList();
        return errors.isEmpty() ? QString() : errors.first();
    }
    QVariantMap opening_preview(const QString& amount)
    {
        const QString path = path_of("opening.csv");
        sheet_files::write_csv(path, {{"تاریخ", "نام راننده", "مبلغ"}, {DAY, "حسن نوری", amount}});
        return limit_di::preview(*ctx, path, {}, DAY);
    }
    QString opening_note(const QString& amount)
    {
        return opening_preview(amount).value("items").toList().value(0).toMap().value("note").toString();
    }
    // An opening run given a ready row whose amount was changed after its preview.
    QString opening_run(const QString& amount)
    {
        QVariantList items = opening_preview(QStringLiteral("1000")).value("items").toList();
        QVariantMap item = items.value(0).toMap();
        item.insert("amount", amount);
        items[0] = item;
        return refusal([&] { limit_di::run(*ctx, items); });
    }
};

// Each way in, at the largest amount, one rial past it and far past it: the
// refusal names the field; nothing past the limit is stored, and every amount
// stored keeps the ledger's sums and the bill's shares whole and not negative.
TEST_F(AmountLimitTest, EveryWayInStopsAtTheLargestAmount)
{
    const qint64 payable_debt = new_debt(1000000);
    const struct {
        const char* name;
        std::function<QString()> run;
        QString expected;  // empty: accepted
    } cases[] = {
        {"validator at the limit", [] { return refusal([] { non_negative(LIMIT, "مبلغ"); }); }, {}},
        {"validator one over", [] { return refusal([] { non_negative(LIMIT_PLUS_ONE, "مبلغ"); }); },
         over_limit("مبلغ")},
        {"validator Persian digits", [] { return refusal([] { non_negative("۵٬۰۰۰٬۰۰۰٬۰۰۰٬۰۰۰٬۰۰۰٬۰۰۰", "مبلغ"); }); },
         over_limit("مبلغ")},
        {"validator as a number", [] { return refusal([] { non_negative(5000000000000000000LL, "کرایه"); }); },
         over_limit("کرایه")},
        {"bill freight at the limit", [&] { return save_bill(LIMIT, 1000000); }, {}},
        {"bill freight one over", [&] { return save_bill(LIMIT_PLUS_ONE, 1000000); }, over_limit("کرایه")},
        {"bill commission 10^17 alone", [&] { return save_bill(QVariant(), TEN_TO_17); },
         over_limit("سهم راننده (کمیسیون)")},
        {"bill freight worked out past the limit", [&] { return save_bill(QVariant(), 200000000000000LL); },
         over_limit("کرایه")},
        {"bill freight worked out within", [&] { return save_bill(QVariant(), 100000000000000LL); }, {}},
        {"split alone, commission 10^17",
         [] { return refusal([] { limit_bills::compute_shares(limit_bills::Rates{}, QVariant(), TEN_TO_17); }); },
         over_limit("سهم راننده (کمیسیون)")},
        {"debt at the limit", [&] { return refusal([&] { new_debt(1000000000000000LL); }); }, {}},
        {"debt 5·10^18", [&] { return refusal([&] { new_debt(5000000000000000000LL); }); }, over_limit("مبلغ بدهی")},
        {"receipt 5·10^18",
         [&] { return refusal([&] { debts::add_payment(*ctx, payable_debt, DAY, FIVE_TO_18, "cash", false); }); },
         over_limit("مبلغ دریافت")},
        {"bill import at the limit", [&] { return import_bill(LIMIT); }, {}},
        {"bill import 5·10^18", [&] { return import_bill(FIVE_TO_18); },
         QStringLiteral("ردیف 2: ") + over_limit("کرایه")},
        {"debt import at the limit", [&] { return import_debt(LIMIT); }, {}},
        {"debt import 5·10^18", [&] { return import_debt(FIVE_TO_18); },
         QStringLiteral("ردیف 2: ") + over_limit("مبلغ بدهی")},
        {"opening preview at the limit", [&] { return opening_note(LIMIT); }, {}},
        {"opening preview 5·10^18", [&] { return opening_note(FIVE_TO_18); }, over_limit("مبلغ بدهی")},
        {"opening run given 5·10^18", [&] { return opening_run(FIVE_TO_18); }, over_limit("مبلغ بدهی")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM bills"));
        EXPECT_EQ(c.run(), c.expected);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM bills WHERE freight_amount > :m OR commission_amount > :m "
                                       "OR freight_amount < 0 OR commission_amount > freight_amount OR company_share < 0 "
                                       "OR terminal_share < 0 OR insurance_amount < 0 OR fixed_fees < 0"),
                        {{"m", app::core::money::MAX_AMOUNT}}),
                  0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM debts WHERE debit > :m OR credit > :m"),
                        {{"m", app::core::money::MAX_AMOUNT}}),
                  0);
        // Every sum of the ledger still reads.
        EXPECT_NO_THROW(scalar(QStringLiteral("SELECT SUM(debit) + SUM(credit) FROM debts")));
        EXPECT_NO_THROW(scalar(QStringLiteral("SELECT SUM(amount) FROM debt_payments")));
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM debts WHERE debit = :m"), {{"m", app::core::money::MAX_AMOUNT}}),
              2);
}

}  // namespace
