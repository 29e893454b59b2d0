// The operational reports of a small sample company (the daily cash book,
// debtors on a past day, a driver statement, collections, expenses, the
// payroll list and a payslip), each written as a PDF and its pages made PNG
// files by pdftoppm; once, in the light run at 100%.

#include "app/core/db/db.h"
#include "app/core/db/schema.h"
#include "app/reports/catalog/catalog.h"
#include "app/reports/render/renderer.h"
#include "app/services/base/base.h"
#include "app/services/daily/daily.h"
#include "app/services/debts/debts.h"

#include "shots_support.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace catalog = app::reports::catalog;
namespace debts = app::services::debts;
using app::reports::engine::Report;

namespace {

// One for each report that gave no pages or whose conversion failed; shoot_ledger_reports returns
// 1 if there is any.
int failures = 0;

// The PDF lives in a temporary folder that goes when the function returns; only the PNG files
// stay. pdftoppm adds the page number to the given name itself, so a report gives one file per
// page.
void pages(const QString& folder, const QString& name, const Report& report)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(name + QStringLiteral(".pdf"));
    const int n = app::reports::engine::export_pdf(report, pdf);
    // execute() waits for the tool to end, which it must, as the PDF is deleted on return. It
    // gives a negative number when the tool cannot be started or crashes, so a machine without
    // pdftoppm counts as a failure.
    const int rc = QProcess::execute(QStringLiteral("pdftoppm"),
                                     {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"), pdf,
                                      QDir(folder).filePath(QStringLiteral("report_") + name)});
    if (n == 0 || rc != 0)
        ++failures;
    std::printf("report_%s: %d pages\n", qPrintable(name), n);
}

// Writes the row straight into the table, past the services. Callers use the result as the new
// row's id, for example as a driver_id or a parent_id.
qint64 insert(app::core::db::Database& db, const QString& table, const QVariantMap& values)
{
    return db.write([&](app::core::db::Connection& c) { return app::core::db::table(table).insert(c, values); });
}

}  // namespace

int shots::shoot_ledger_reports(const Run& run)
{
    const QString& folder = run.folder;
    // Declared before the database, so that it is destroyed after it and the file is not removed
    // while the database object still exists.
    QTemporaryDir dir;
    app::core::db::Database db(dir.filePath(QStringLiteral("c.db")));
    db.initialize();
    app::services::base::Context ctx(db, app::services::base::system_session());

    const QStringList names {QStringLiteral("رضا کریمی"), QStringLiteral("علی محمدی"), QStringLiteral("حسن رضایی"),
                             QStringLiteral("مهدی نوری")};
    QList<qint64> drivers;
    for (int i = 0; i < names.size(); ++i)
        drivers << insert(db, QStringLiteral("drivers"),
                          {{"full_name", names[i]}, {"plate_two", QString::number(12 + i)}, {"plate_letter", "ع"},
                           {"plate_three", QString::number(513 + i)}, {"plate_iran", "45"},
                           {"mobile", QStringLiteral("0912000000%1").arg(i)}});
    const QStringList places {QStringLiteral("تبریز"), QStringLiteral("مشهد"), QStringLiteral("قم")};
    // Months run 01 to 04 and days 10 to 21, with the due date one month later. For i = 5: dated
    // 1403/02/15, second driver, debit 275000, third place, due 1403/03/15.
    for (int i = 0; i < 12; ++i) {
        const qint64 debt = debts::save(ctx, {{"date", QStringLiteral("1403/0%1/%2").arg(1 + i % 4).arg(10 + i)},
                                              {"driver_id", drivers[i % drivers.size()]},
                                              {"debit", 150000 + 25000 * i},
                                              {"destination", places[i % places.size()]},
                                              {"due_date", QStringLiteral("1403/0%1/%2").arg(2 + i % 4).arg(10 + i)}});
        // Debts 0, 3, 6 and 9 each get a part payment of 50000, on days 1, 4, 7 and 2 of month 05,
        // by cash, card, cash and card. The smallest debit is 150000, so none is settled in full.
        if (i % 3 == 0)
            debts::add_payment(ctx, debt, QStringLiteral("1403/05/0%1").arg(1 + i % 8), 50000, i % 2 ? "card" : "cash",
                               false);
    }
    // Days are padded to two digits, as in 1403/05/03. Cash and card together equal the commission
    // except on day 4, where 640000 + 250000 falls 50000 short of 940000, so the book has one day
    // that does not balance.
    for (int day = 1; day <= 12; ++day)
        app::services::daily::save_sheet(ctx, QStringLiteral("1403/05/%1").arg(day, 2, 10, QLatin1Char('0')),
                                         {{"commission_source", "manual"},
                                          {"commission_total", 900000 + 10000 * day},
                                          {"cash_total", 600000 + 10000 * day},
                                          {"card_total", day == 4 ? 250000 : 300000},
                                          {"preparer", "مریم"}},
                                         {});
    // Clears any categories already in the new database, so that the expense report holds only the
    // four below. A parent is inserted before its child, which needs the parent's id.
    db.write([](app::core::db::Connection& c) { c.execute(QStringLiteral("DELETE FROM expense_categories")); });
    const qint64 office = insert(db, QStringLiteral("expense_categories"), {{"name", "اداری"}, {"code", "1"}});
    const qint64 rent = insert(db, QStringLiteral("expense_categories"), {{"name", "اجاره"}, {"code", "101"}, {"parent_id", office}});
    const qint64 road = insert(db, QStringLiteral("expense_categories"), {{"name", "حمل"}, {"code", "3"}});
    const qint64 share = insert(db, QStringLiteral("expense_categories"),
                                {{"name", "سهم پایانه"}, {"code", "301"}, {"parent_id", road}, {"in_profit", 0}});
    // The category changes with each row, three expenses apiece: 1440000 for office, 1800000 for
    // rent and 2160000 for share, 5400000 in all, dated 1403/05/10 to 1403/05/18.
    for (int i = 0; i < 9; ++i)
        insert(db, QStringLiteral("expenses"), {{"category_id", QList<qint64> {office, rent, share}[i % 3]},
                                                {"amount", 120000 * (i + 1)},
                                                {"date", QStringLiteral("1403/05/%1").arg(10 + i)},
                                                {"payee", "فروشگاه"},
                                                {"payment_method", i % 2 ? "cash" : "transfer"}});
    qint64 slip = 0;
    for (int i = 0; i < 4; ++i) {
        const qint64 emp = insert(db, QStringLiteral("employees"), {{"full_name", names[i]}, {"position", "کارمند"}});
        // The deduction is 7% in whole numbers, exact for these round salaries: 150000000 gives
        // 10500000 and leaves a net of 139500000.
        const qint64 base = 150000000 + 10000000 * i;
        // Overwritten on each pass, so it ends as the fourth employee's row, the one without a
        // paid date. The payslip is therefore an unpaid one: 180000000 less 12600000 is 167400000.
        slip = insert(db, QStringLiteral("payroll"),
                      {{"employee_id", emp}, {"year", 1403}, {"month", 5}, {"base_salary", base},
                       {"insurance_deduction", base * 7 / 100}, {"gross", base}, {"net", base - base * 7 / 100},
                       {"paid_date", i == 3 ? QVariant() : QVariant("1403/05/31")}});
    }

    pages(folder, QStringLiteral("daily_book"), catalog::daily_book(ctx, 1403, 5));
    // This day falls after the last debt, 1403/04/21, and before the first payment, 1403/05/01, so
    // every debt should still stand at its full amount. Today's balances would differ.
    pages(folder, QStringLiteral("debtors"), catalog::debtors(ctx, QStringLiteral("1403/04/31")));
    // The first driver's three debts, 750000 together, are all dated in month 01, before the start
    // of the statement. Within it lies only the payment of 50000 on 1403/05/01, so the picture
    // depends on the balance brought forward.
    pages(folder, QStringLiteral("statement"), catalog::driver_statement(ctx, drivers[0], QStringLiteral("1403/02/01"), {}));
    pages(folder, QStringLiteral("collections"), catalog::collections(ctx, QStringLiteral("1403/05/01"), QStringLiteral("1403/05/31")));
    pages(folder, QStringLiteral("expenses"), catalog::expenses_report(ctx, QStringLiteral("1403/05/01"), QStringLiteral("1403/05/31")));
    pages(folder, QStringLiteral("payroll"), catalog::payroll_report(ctx, 1403, 5));
    pages(folder, QStringLiteral("payslip"), catalog::payslip(ctx, slip));
    return failures == 0 ? 0 : 1;
}
