// Renders the operational reports of a small sample company (bills, profit
// distribution, EBL reconciliation, after-receipt payout list, customer,
// customers, routes, drivers, sales invoice) to PDF and their pages to PNG
// files; once, in the light run at 100%.

#include "app/core/clock.h"
#include "app/core/db/files.h"
#include "app/core/db/schema.h"
#include "app/reports/catalog/catalog.h"
#include "app/reports/render/renderer.h"
#include "app/services/admin/admin.h"
#include "app/services/after_receipt/after_receipt.h"
#include "app/services/base/base.h"
#include "app/services/ebl.h"
#include "app/services/neighbours.h"
#include "app/ui/theme/theme.h"
#include "support/sample_reports.h"
#include "shots_support.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using namespace app::reports;
using app::core::db::Connection;
using app::services::base::Context;

namespace {

// Counts pictures that could not be made. It is added to and not reset, so one bad report turns
// the exit code into 1 at the end of the run.
int failures = 0;

// Builds one report, exports it to a PDF in a temporary folder and has pdftoppm turn each page
// into a PNG in `folder`. `build` is called before this returns, so callers may capture their
// locals by reference.
void pages(const QString& folder, const QString& name, const std::function<engine::Report()>& build)
{
    // The build runs inside the try so that a report that throws is counted and named, and the
    // ones after it are still rendered.
    try {
        const engine::Report report = build();
        QTemporaryDir dir;
        const QString pdf = dir.filePath(name + QStringLiteral(".pdf"));
        const int n = engine::export_pdf(report, pdf);
        // Waits for pdftoppm to finish, since the PDF goes away with `dir` when this block ends.
        // The last argument is a file name prefix: pdftoppm adds the page number and ".png"
        // itself.
        const int rc = QProcess::execute(QStringLiteral("pdftoppm"),
                                         {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"), pdf,
                                          QDir(folder).filePath(QStringLiteral("report_") + name)});
        // `rc` is also non-zero (negative) when pdftoppm cannot be started or crashes, so a
        // machine without it fails here. A PDF of no pages counts as a failure too.
        if (n == 0 || rc != 0)
            ++failures;
        std::printf("report_%s: %d pages\n", qPrintable(name), n);
    } catch (const std::exception& e) {
        ++failures;
        std::printf("report_%s failed: %s\n", qPrintable(name), e.what());
    }
}

// Inserts one row in a write of its own and hands back its id, which later rows use as their
// reference.
qint64 add(app::core::db::Database& db, const QString& table, const QVariantMap& values)
{
    return db.write([&](Connection& c) { return app::core::db::table(table).insert(c, values); });
}

// Twelve drivers on their own plates, forty bills of Mordad 1403 to five
// receivers and six destinations, a few after-receipt ones, debts, EBL
// figures and one stored profit distribution.
void fill(app::core::db::Database& db)
{
    const QStringList names {"کاظم رضایی", "مهدی احمدی", "حسن کریمی", "علی موسوی", "رضا حسینی", "سعید نوری",
                             "امیر قاسمی", "جواد صادقی", "مجید رحمانی", "ناصر عباسی", "کامران فرهادی", "یوسف جعفری"};
    const QStringList receivers {"سیمان تهران", "فولاد مبارکه", "کاشی پارس", "پتروشیمی اراک", "قند ورامین"};
    const QStringList destinations {"اصفهان", "تبریز", "مشهد", "شیراز", "بندرعباس", "کرمان"};
    QList<qint64> drivers;
    for (int i = 0; i < names.size(); ++i) {
        const QString three = QString::number(311 + i * 17);
        // `plate_key` repeats the plate's parts in the order three digits, Iran code, letter, two
        // digits: the first driver's is 311, 45, ع, 12. Change the parts and the key together.
        drivers << add(db, QStringLiteral("drivers"),
                       {{"full_name", names[i]}, {"mobile", QStringLiteral("0912%1").arg(1000000 + i * 7919)},
                        {"plate_two", QString::number(12 + i)}, {"plate_letter", "ع"}, {"plate_three", three},
                        {"plate_iran", "45"}, {"plate_key", three + "45ع" + QString::number(12 + i)}});
    }
    // Everything follows from `i`, so each run gives the same bills. Remainders by 5 tie fields
    // together: the eight after-receipt bills all belong to the first receiver, code 10861234,
    // whom the customer report asks for. Remainders by 3 leave 26 bulk bills, going to four of the
    // six destinations.
    for (int i = 0; i < 40; ++i) {
        // Spreads the freight between 80 and 129 million with no two bills alike: `i` = 1 gives 99
        // million. Whole millions keep the shares exact: commission 9.9 million, of which 3.96 is
        // the company's and 5.94 the terminal's.
        const qint64 freight = 80000000 + (i * 7919 % 50) * 1000000;
        add(db, QStringLiteral("bills"),
            {{"date", QStringLiteral("1403/05/%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'))},
             {"bill_no", QString::number(140500 + i)}, {"driver_id", drivers[i % drivers.size()]},
             {"origin", "تهران"}, {"destination", destinations[i % destinations.size()]}, {"cargo", "سیمان"},
             {"cargo_kind", i % 3 ? "فله" : "پاکت"}, {"weight", 24000 + i * 250}, {"freight_amount", freight},
             {"commission_amount", freight / 10}, {"company_share", freight / 25}, {"terminal_share", freight * 6 / 100},
             {"receiver_name", receivers[i % receivers.size()]},
             {"receiver_national_code", QStringLiteral("10%1").arg(861234 + i % receivers.size())},
             {"address", "شهرک صنعتی، خیابان سوم"}, {"is_debtor", i % 4 == 0 ? 1 : 0},
             {"is_after_receipt", i % 5 == 0 ? 1 : 0}});
    }
    for (int i = 0; i < 5; ++i)
        add(db, QStringLiteral("debts"), {{"date", "1403/04/15"}, {"driver_id", drivers[i]}, {"debit", 3000000 + i * 1000000}});
    // The count agrees with the forty bills but the money does not: their freight adds up to 4.17
    // billion against 4 billion here, so the reconciliation has a difference to show.
    add(db, QStringLiteral("ebl_monthly"), {{"year", 1403}, {"month", 5}, {"bills_count", 40}, {"freight_total", 4000000000LL},
                                            {"commission_total", 400000000}, {"company_share", 160000000},
                                            {"terminal_share", 240000000}});
    // The figures must agree among themselves: 1,250 less 310 and 240 million leaves 700, and a
    // 10% reserve leaves 630 to share out.
    const qint64 did = add(db, QStringLiteral("profit_distributions"),
                           {{"year_from", 1403}, {"month_from", 1}, {"year_to", 1403}, {"month_to", 3},
                            {"revenue", 1250000000}, {"expenses", 310000000}, {"payroll", 240000000},
                            {"net_profit", 700000000}, {"reserve_percent", 10.0}, {"distributable", 630000000}});
    const QList<std::pair<QString, double>> partners {{"محمد کریمی", 40}, {"زهرا احمدی", 35}, {"حمید نادری", 25}};
    // The shares add up to 100 and split the same 630 million: 252, 220.5 and 157.5 million. The
    // 25% partner gets a null `paid_date`, so paid and unpaid rows both appear.
    for (const auto& [name, share] : partners) {
        const qint64 p = add(db, QStringLiteral("partners"), {{"full_name", name}, {"share_percent", share}});
        add(db, QStringLiteral("profit_distribution_items"),
            {{"distribution_id", did}, {"partner_id", p}, {"share_percent", share},
             {"amount", qint64(630000000 * share / 100)}, {"paid_date", share > 30 ? QVariant("1403/04/10") : QVariant()}});
    }
}

}  // namespace

// Has no check of theme or scale: the page table in main.cpp marks this page as having neither
// dark nor scaled pictures, so main returns before calling it for those runs.
int shots::shoot_ops_reports(const Run& run)
{
    QApplication::setLayoutDirection(Qt::RightToLeft);
    app::ui::theme::apply(run.app);
    const QString& folder = run.folder;
    // This is 4 Shahrivar 1403, just after the month reported below has ended.
    app::core::clock::FixedClock clock(QDateTime(QDate(2024, 8, 25), QTime(10, 30)));
    app::services::neighbours::connect_all();

    QTemporaryDir data;
    // Set before the company's path is asked for, so that the sample company goes into the
    // temporary folder.
    qputenv("VELCURIN_DATA", data.path().toUtf8());
    auto db = app::services::admin::create_company(app::core::db::new_company_path(),
                                                   testing_support::sample_company(), QStringLiteral("admin"),
                                                   QStringLiteral("محمد کریمی"), QStringLiteral("Shots-2024!"));
    fill(db);
    {
        // The context lives in this inner block so that it is gone before the database is disposed
        // of.
        Context ctx(db, app::services::base::system_session());
        const QString from = QStringLiteral("1403/05/01");
        const QString to = QStringLiteral("1403/05/31");
        pages(folder, QStringLiteral("ops_bills"), [&] { return catalog::bills_report(ctx, from, to); });
        pages(folder, QStringLiteral("ops_profit"), [&] {
            // `fill` stores one distribution, and this looks up its id.
            return catalog::profit_distribution(ctx, db.scalar(QStringLiteral("SELECT MAX(id) FROM profit_distributions")).toLongLong());
        });
        pages(folder, QStringLiteral("ops_ebl"), [&] { return catalog::ebl_reconciliation(ctx, 1403, 5); });
        pages(folder, QStringLiteral("ops_payout"), [&] {
            app::services::after_receipt::ListFilter all;
            all.status = QStringLiteral("all");
            return catalog::after_receipt_list(ctx, app::services::after_receipt::list_items(ctx, all),
                                               QStringLiteral("مرداد ۱۴۰۳"));
        });
        pages(folder, QStringLiteral("ops_customer"), [&] { return catalog::customer_report(ctx, QStringLiteral("10861234"), from, to); });
        pages(folder, QStringLiteral("ops_customers"), [&] { return catalog::customers_analysis(ctx, from, to); });
        pages(folder, QStringLiteral("ops_routes"), [&] {
            return catalog::routes_analysis(ctx, from, to, {{"cargo_kind", "فله"}});
        });
        pages(folder, QStringLiteral("ops_drivers"), [&] { return catalog::drivers_performance(ctx, from, to); });
        pages(folder, QStringLiteral("ops_invoice"), [&] {
            // The lowest id is the first bill `fill` added, number 140500 with a freight of 80
            // million.
            return catalog::sales_invoice(ctx, db.scalar(QStringLiteral("SELECT MIN(id) FROM bills")).toLongLong());
        });
    }
    // Disposed of before the return, which removes the temporary folder.
    db.dispose();
    return failures == 0 ? 0 : 1;
}
