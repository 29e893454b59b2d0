// The page table: the sections in menu order, and for each key the class that
// builds its page.
#include "app/ui/main_window/main_window.h"

#include "app/ui/pages/admin/admin_pages.h"
#include "app/ui/pages/after_receipt/after_receipt_page.h"
#include "app/ui/pages/branches_page.h"
#include "app/ui/pages/cloud_pages/cloud_page.h"
#include "app/ui/pages/daily/daily.h"
#include "app/ui/pages/dashboard.h"
#include "app/ui/pages/debts/debts.h"
#include "app/ui/pages/drivers/drivers.h"
#include "app/ui/pages/finance/finance_pages.h"
#include "app/ui/pages/health_page.h"
#include "app/ui/pages/reports/reports_page.h"
#include "app/ui/pages/sms_pages/sms_page.h"
#include "app/ui/widgets/factories.h"

#include <QHash>
#include <QLabel>
#include <QPointer>

#include <concepts>
#include <stdexcept>

namespace app::ui::main_window {

const QList<NavRow>& NAV()
{
    static const QList<NavRow> rows{
        {"dashboard", "داشبورد", "dashboard", "dashboard.view", "عملیات روزانه"},
        {"daily", "صندوق روزانه", "cash", "daily.view", "عملیات روزانه"},
        {"bills", "بارنامه‌ها", "bill", "bills.view", "عملیات روزانه"},
        {"debts", "بدهکاران", "debt", "debts.view", "عملیات روزانه"},
        {"after_receipt", "پرداخت کرایه", "wallet", "bills.view", "عملیات روزانه"},
        {"drivers", "رانندگان", "truck", "drivers.view", "عملیات روزانه"},
        {"expenses", "هزینه‌ها", "expense", "expenses.view", "مالی"},
        {"payroll", "حقوق کارکنان", "payroll", "payroll.view", "مالی"},
        {"partners", "شرکا", "partners", "partners.view", "مالی"},
        {"reports", "گزارش‌ها", "report", "reports.view", "گزارش"},
        {"sms", "پیامک", "phone", "sms.view", "گزارش"},
        {"cloud", "اشتراک‌گذاری", "cloud", "backup.view", "گزارش"},
        {"settings", "تنظیمات", "settings", "settings.view", "مدیریت"},
        {"branches", "شعبه‌ها", "building", "branches.view", "مدیریت"},
        {"users", "کاربران", "users", "users.view", "مدیریت"},
        {"audit", "رویدادنگاری", "history", "audit.view", "مدیریت"},
        {"backup", "پشتیبان‌گیری", "backup", "backup.view", "مدیریت"},
        {"health", "سلامت برنامه", "shield", QString(), "مدیریت"},
    };
    return rows;
}

namespace {

// A page class from a widget class built as (ctx, main window): its TITLE and
// SUBTITLE, `setup` when it is a standard list page, and the `refresh` and
// `can_leave` it offers.
template <class P>
PageClass of()
{
    PageClass pc;
    if constexpr (requires { P::TITLE; })
        pc.title = P::TITLE;
    if constexpr (requires { P::SUBTITLE; })
        pc.subtitle = P::SUBTITLE;
    pc.make = [](Context& ctx, MainWindow* main) {
        auto* p = new P(ctx, main);
        if constexpr (requires { p->setup(); })
            p->setup();
        BuiltPage built;
        built.widget = p;
        // A page taken down with its window (a theme change rebuilds the window)
        // is not refreshed by an event still on its way.
        if constexpr (requires { p->refresh(); })
            built.refresh = [page = QPointer<P>(p)] {
                if (page)
                    page->refresh();
            };
        if constexpr (requires {
                          { p->can_leave() } -> std::convertible_to<bool>;
                      })
            built.can_leave = [p] { return bool(p->can_leave()); };
        return built;
    };
    return pc;
}

const QHash<QString, PageClass>& table()
{
    using app::ui::pages::branches_page::BranchesPage;
    static const QHash<QString, PageClass> classes{
        {"dashboard", of<app::ui::pages::dashboard::DashboardPage>()},
        {"daily", of<app::ui::pages::daily::DailyPage>()},
        {"bills", of<app::ui::pages::drivers::BillsPage>()},
        {"debts", of<app::ui::pages::debts::DebtsPage>()},
        {"after_receipt", of<app::ui::pages::after_receipt_page::AfterReceiptPage>()},
        {"drivers", of<app::ui::pages::drivers::DriversPage>()},
        {"expenses", of<app::ui::pages::finance_pages::ExpensesPage>()},
        {"payroll", of<app::ui::pages::finance_pages::PayrollPage>()},
        {"partners", of<app::ui::pages::finance_pages::PartnersPage>()},
        {"reports", of<app::ui::pages::reports_page::ReportsPage>()},
        {"sms", of<app::ui::pages::sms_pages::SmsPage>()},
        {"cloud", of<app::ui::pages::cloud_pages::CloudPage>()},
        {"settings", of<app::ui::pages::admin_pages::SettingsPage>()},
        {"branches", of<BranchesPage>()},
        {"users", of<app::ui::pages::admin_pages::UsersPage>()},
        {"audit", of<app::ui::pages::admin_pages::AuditPage>()},
        {"backup", of<app::ui::pages::admin_pages::BackupPage>()},
        {"health", of<app::ui::pages::health_page::HealthPage>()},
    };
    return classes;
}

}  // namespace

PageClass page_class(const QString& key)
{
    const auto& classes = table();
    const auto found = classes.constFind(key);
    if (found == classes.cend())
        throw std::out_of_range("no page class for the key '" + key.toStdString() + "'");
    return found.value();
}

}  // namespace app::ui::main_window
