// Renders the expenses page with a month of expenses, its income tab, its
// category tree and the category dialog, light or dark.

#include "app/core/db/db.h"
#include "app/core/jalali.h"
#include "app/services/base/base.h"
#include "app/services/expenses/expenses.h"
#include "app/ui/pages/finance/finance_pages.h"
#include "app/ui/theme/theme.h"
#include "shots_support.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

using namespace app::ui::pages::finance_pages;
namespace expenses = app::services::expenses;
namespace jalali = app::core::jalali;

namespace {

// Stores a month of expenses and incomes in a temporary database, then walks one page through its
// three tabs and grabs each of them. The expense and income lists are waited for before their
// pictures. The category dialog comes last, because it is modal and has to be grabbed and closed
// by a timer started beforehand. Failed writes are counted here, and the counter is handed to the
// shared runner together with shoot.
int failures = 0;

// Handles pending events first so that the latest tab or dialog is painted. A failed write is
// reported and counted, and the run goes on to the next picture.
void save(QWidget* w, const QString& folder, const QString& name)
{
    QApplication::processEvents();
    if (!w->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")))) {
        std::fprintf(stderr, "not saved: %s\n", qPrintable(name));
        ++failures;
        return;
    }
    std::printf("%s\n", qPrintable(name));
}

// The last round of events, after loading has ended, lets the new rows be painted.
void wait_loaded(app::ui::crud::CrudPage& page)
{
    while (page.loading())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
}

// Turns a category code into its id. The expense codes used in fill have to exist once the
// database is initialized, as fill adds no category before looking them up.
qint64 code(app::core::db::Database& db, const QString& c)
{
    return db.scalar(QStringLiteral("SELECT id FROM expense_categories WHERE code = :c"), {{QStringLiteral("c"), c}})
        .toLongLong();
}

// A month of an office's costs and two side incomes, dated in this month.
void fill(app::services::base::Context& ctx)
{
    const jalali::YearMonth now = jalali::current_year_month();
    const jalali::Period month = jalali::month_range(now.year, now.month);
    // Counts from zero: day(0) is the first of the month and day(3) the fourth.
    const auto day = [&](int d) { return jalali::add_days(month.first, d); };
    // Holds UTF-8 literals, which is why the loop below converts the texts with fromUtf8.
    struct Sample {
        const char* code;
        qint64 amount;
        const char* method;
        const char* payee;
        const char* doc;
        const char* note;
    };
    // Adds up to 491100000, against 53600000 for the two incomes below.
    const Sample samples[] = {
        {"101", 18500000, "transfer", "اداره برق", "", "قبض برق دفتر"},
        {"102", 2350000, "card", "اداره آب", "", "قبض آب"},
        {"104", 4100000, "card", "مخابرات", "", "تلفن ثابت و اینترنت"},
        {"301", 96000000, "transfer", "پایانه بار", "9-1403", "سهم ۹ درصد پایانه"},
        {"302", 12750000, "cash", "", "", "تمبر بارنامه‌های خام"},
        {"401", 240000000, "transfer", "پرسنل", "", "حقوق ماه"},
        {"502", 15000000, "c2c", "چاپخانه نور", "F-2211", "تراکت و کارت ویزیت"},
        {"602", 7800000, "cash", "انجمن صنفی", "", "حق انجمن"},
        {"901", 85000000, "cheque", "مالک ساختمان", "CH-5521", "اجاره دفتر"},
        {"1001", 3200000, "cash", "فروشگاه کاغذ", "", "کاغذ A4 و جوهر"},
        {"1101", 6400000, "card", "تعمیرگاه امید", "", "سرویس چاپگر"},
    };
    // Gives each expense its own day, here the 1st to the 11th. The modulo keeps longer lists
    // within the first 20 days, so no date leaves the month.
    int d = 0;
    for (const Sample& s : samples)
        expenses::save(ctx, {{"date", day(d++ % 20)},
                             {"category_id", code(ctx.db, QString::fromUtf8(s.code))},
                             {"amount", s.amount},
                             {"payment_method", QString::fromUtf8(s.method)},
                             {"payee", QString::fromUtf8(s.payee)},
                             {"doc_no", QString::fromUtf8(s.doc)},
                             {"description", QString::fromUtf8(s.note)}});
    expenses::save_income(ctx, {{"date", day(3)}, {"title", QStringLiteral("اجاره غرفه")}, {"amount", 45000000},
                                {"payment_method", QStringLiteral("transfer")}});
    expenses::save_income(ctx, {{"date", day(9)}, {"title", QStringLiteral("خدمات باسکول")}, {"amount", 8600000},
                                {"description", QStringLiteral("توزین ۴۳ دستگاه")}});
    // A pass-through subgroup and a switched-off one, for the tree's colours.
    expenses::save_category(ctx, QStringLiteral("کرایه انبار قدیمی"), code(ctx.db, QStringLiteral("9")), 0, false);
}

// The page, its context and the database are locals, declared so that each is destroyed before
// what it depends on.
void shoot(QApplication& app, const QString& folder, const QString& theme)
{
    app::ui::theme::apply(app, theme);
    QTemporaryDir dir;
    app::core::db::Database db(dir.filePath(QStringLiteral("c.db")));
    db.initialize();
    app::services::base::Context ctx(db, app::services::base::system_session());
    fill(ctx);
    const QString suffix = QStringLiteral("_") + theme;

    ExpensesPage page(ctx);
    page.setLayoutDirection(Qt::RightToLeft);
    page.resize(1400, 820);
    page.show();
    page.refresh();
    wait_loaded(*page.expense_tab());
    save(&page, folder, QStringLiteral("expenses") + suffix);

    page.tabs->setCurrentIndex(1);
    // The income list has its own loading state, so waiting for the expense list earlier does not
    // cover it.
    wait_loaded(*page.income_tab());
    save(&page, folder, QStringLiteral("expenses_incomes") + suffix);

    page.tabs->setCurrentIndex(2);
    save(&page, folder, QStringLiteral("expenses_categories") + suffix);

    CategoriesTab* tab = page.categories_tab();
    // Selects the first child of the third top-level group, so that the dialog opens with a place
    // in the tree already chosen. That group must have a child.
    tab->tree->setCurrentItem(tab->tree->topLevelItem(2)->child(0));
    // Started before add_sub, which holds this function while its modal dialog is open; the timer
    // then fires inside the dialog's event loop. Rejecting the dialog lets add_sub return without
    // an accepted category. The lambda uses locals by reference, so it has to run before this
    // function ends.
    QTimer::singleShot(300, [&] {
        if (auto* dialog = qobject_cast<CategoryDialog*>(QApplication::activeModalWidget())) {
            save(dialog, folder, QStringLiteral("expenses_category_dialog") + suffix);
            dialog->reject();
        }
    });
    tab->add_sub();
}

}  // namespace

int shots::shoot_expenses(const Run& run) { return shots::in_fresh_data(run, shoot, failures); }
