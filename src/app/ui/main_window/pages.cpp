// The page table: the sections in menu order, and for each key the class that
// builds its page.
#include "app/ui/main_window/main_window.h"
#include "app/ui/main_window/page_of.h"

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

#include <stdexcept>

namespace app::ui::main_window {

// The rows are built on the first call and handed out by const reference, so each caller reads the
// same list. A row holds the page key, the Persian caption, a short name such as "cash", the
// permission that opens the page and the title of its menu section. Rows of one section stand next
// to each other. Every key here also needs a row in table(), or page_class() throws for it.
const QList<NavRow>& NAV()
{
    // The permission is not unique and cannot identify a page: "bills.view" covers both "bills"
    // and "after_receipt", and "backup.view" covers "cloud" and "backup". "health" has a null text
    // in that place, so code that reads it must expect an empty permission.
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

// A hash has no dependable order, so the menu order lives only in NAV() and this table serves
// lookups by key.
const QHash<QString, PageClass>& table()
{
    using app::ui::pages::branches_page::BranchesPage;
    // A key written twice would not be reported: the later row replaces the earlier one.
    static const QHash<QString, PageClass> classes{
        {"dashboard", page_of<app::ui::pages::dashboard::DashboardPage>()},
        {"daily", page_of<app::ui::pages::daily::DailyPage>()},
        {"bills", page_of<app::ui::pages::drivers::BillsPage>()},
        {"debts", page_of<app::ui::pages::debts::DebtsPage>()},
        {"after_receipt", page_of<app::ui::pages::after_receipt_page::AfterReceiptPage>()},
        {"drivers", page_of<app::ui::pages::drivers::DriversPage>()},
        {"expenses", page_of<app::ui::pages::finance_pages::ExpensesPage>()},
        {"payroll", page_of<app::ui::pages::finance_pages::PayrollPage>()},
        {"partners", page_of<app::ui::pages::finance_pages::PartnersPage>()},
        {"reports", page_of<app::ui::pages::reports_page::ReportsPage>()},
        {"sms", page_of<app::ui::pages::sms_pages::SmsPage>()},
        {"cloud", page_of<app::ui::pages::cloud_pages::CloudPage>()},
        {"settings", page_of<app::ui::pages::admin_pages::SettingsPage>()},
        {"branches", page_of<BranchesPage>()},
        {"users", page_of<app::ui::pages::admin_pages::UsersPage>()},
        {"audit", page_of<app::ui::pages::admin_pages::AuditPage>()},
        {"backup", page_of<app::ui::pages::admin_pages::BackupPage>()},
        {"health", page_of<app::ui::pages::health_page::HealthPage>()},
    };
    return classes;
}

}  // namespace

// An unknown key raises std::out_of_range with the key in its text instead of giving back an empty
// PageClass.
PageClass page_class(const QString& key)
{
    const auto& classes = table();
    // constFind tells a missing key apart from a stored value, which value(key) would hide behind
    // a default-constructed PageClass.
    const auto found = classes.constFind(key);
    if (found == classes.cend())
        throw std::out_of_range("no page class for the key '" + key.toStdString() + "'");
    return found.value();
}

}  // namespace app::ui::main_window
