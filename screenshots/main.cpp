// velcurin_shots renders the windows of one page to PNG files:
//
//   velcurin_shots <page> [--dark] [--scale 150] [--out DIR]
//   velcurin_shots --list
//
// One run shoots one page in one theme (light unless --dark) at one display
// scale (100% unless --scale 150) into DIR (the current folder unless given);
// --list prints the page names, one a line. `make screenshots` runs every page
// in both themes at both scales under Xvfb.

#include "app/ui/theme/theme.h"
#include "app/ui/widgets/return_keys.h"
#include "shots_support.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>

#include <cstdio>
#include <string>
#include <string_view>

namespace shots {
// The help centre and the guided tour (help_shots.cpp).
int shoot_help(const Run& run);
}  // namespace shots

namespace {

// A page: its name, its pictures, and whether it has pictures in the dark
// theme and at 150%. A run asking for pictures a page does not have shoots
// nothing and succeeds.
struct Page {
    const char* name;
    int (*shoot)(const shots::Run&);
    bool dark;
    bool scaled;
};

constexpr Page PAGES[] = {
    {"admin", shots::shoot_admin, false, false},
    {"after_receipt", shots::shoot_after_receipt, true, false},
    {"backup", shots::shoot_backup, true, true},
    {"base", shots::shoot_base, true, false},
    {"bill_import", shots::shoot_bill_import, false, true},
    {"bill_import_narrow", shots::shoot_bill_import_narrow, true, true},
    {"branches", shots::shoot_branches, false, false},
    {"daily", shots::shoot_daily, true, true},
    {"dashboard", shots::shoot_dashboard, true, true},
    {"debts", shots::shoot_debts, true, false},
    {"demo", shots::shoot_demo, true, false},
    {"drivers", shots::shoot_drivers, true, false},
    {"expenses", shots::shoot_expenses, true, false},
    {"forms", shots::shoot_forms, true, true},
    {"health", shots::shoot_health, true, false},
    {"help", shots::shoot_help, true, false},
    {"import_job", shots::shoot_import_job, true, true},
    {"input", shots::shoot_input, true, true},
    {"jobs", shots::shoot_jobs, true, true},
    {"ledger_reports", shots::shoot_ledger_reports, false, false},
    {"login", shots::shoot_login, true, true},
    {"login_narrow", shots::shoot_login_narrow, true, true},
    {"main_window", shots::shoot_main_window, true, true},
    {"ops_reports", shots::shoot_ops_reports, false, false},
    {"partners", shots::shoot_partners, true, false},
    {"payroll", shots::shoot_payroll, true, false},
    {"reports", shots::shoot_reports, true, true},
    {"reports_page", shots::shoot_reports_page, true, true},
    {"share_tabs", shots::shoot_share_tabs, true, true},
    {"sharing", shots::shoot_sharing, true, true},
    {"smart_flags", shots::shoot_smart_flags, true, false},
    {"sms", shots::shoot_sms, true, true},
    {"sms_tabs", shots::shoot_sms_tabs, true, true},
    {"sms_people", shots::shoot_sms_people, true, true},
    {"sms_send", shots::shoot_sms_send, true, true},
    {"sms_inbox", shots::shoot_sms_inbox, true, true},
    {"sms_page", shots::shoot_sms_page, true, true},
    {"theme", shots::shoot_theme, true, false},
    {"tonnage", shots::shoot_tonnage, false, false},
    {"update", shots::shoot_update, true, false},
};

const Page* find_page(std::string_view name)
{
    for (const Page& page : PAGES)
        if (name == page.name)
            return &page;
    return nullptr;
}

int usage(const char* problem = nullptr)
{
    if (problem)
        std::fprintf(stderr, "velcurin_shots: %s\n", problem);
    std::fprintf(problem ? stderr : stdout,
                 "usage: velcurin_shots <page> [--dark] [--scale 100|150] [--out DIR]\n"
                 "       velcurin_shots --list\n");
    return problem ? 2 : 0;
}

}  // namespace

QStringList shots::themes_of_kind(const Run& run)
{
    QStringList keys;
    for (const app::ui::theme::Theme& theme : app::ui::theme::THEMES())
        if (theme.dark == run.dark())
            keys << theme.key;
    return keys;
}

int main(int argc, char** argv)
{
    const Page* page = nullptr;
    bool dark = false;
    int scale = 100;
    QString folder = QStringLiteral(".");
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--list") {
            for (const Page& p : PAGES)
                std::printf("%s\n", p.name);
            return 0;
        }
        if (arg == "--help" || arg == "-h")
            return usage();
        if (arg == "--dark") {
            dark = true;
        } else if (arg == "--scale") {
            const std::string_view value = i + 1 < argc ? argv[++i] : "";
            if (value != "100" && value != "150")
                return usage("--scale takes 100 or 150");
            scale = value == "100" ? 100 : 150;
        } else if (arg == "--out") {
            if (i + 1 >= argc)
                return usage("--out takes a folder");
            folder = QString::fromLocal8Bit(argv[++i]);
        } else if (!arg.starts_with('-') && !page) {
            page = find_page(arg);
            if (!page)
                return usage(("no page \"" + std::string(arg) + "\" (see --list)").c_str());
        } else {
            return usage(("unexpected \"" + std::string(arg) + "\"").c_str());
        }
    }
    if (!page)
        return usage("no page given");
    if (dark && !page->dark) {
        std::printf("%s: no pictures in the dark theme\n", page->name);
        return 0;
    }
    if (scale != 100 && !page->scaled) {
        std::printf("%s: no pictures at %d%%\n", page->name, scale);
        return 0;
    }

    // The display scale is read once, when the application object is made.
    if (scale != 100)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(scale / 100.0));
    // Qt sees only the program's name: none of the options above is its own.
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    // Every dialog keeps the rule of Return and Space, as the program's start sets it.
    app::ui::widgets::keep_return_rule(&app);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "velcurin_shots: cannot make %s\n", qPrintable(folder));
        return 1;
    }
    return page->shoot({app, dark ? QStringLiteral("dark") : QStringLiteral("light"), scale, folder});
}
