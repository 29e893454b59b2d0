// Renders the help centre (an article with a table, the opening-debt and
// report-site sending articles, the SMS article's last section, the sharing
// article, and a search that finds nothing) and the
// guided tour's steps 1, 3, 4 (the daily sheet) and 10 over the main window.

#include "app/ui/help_center.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/theme/theme.h"
#include "app/ui/tour.h"
#include "shots_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTemporaryDir>

using app::services::base::Context;
using app::ui::main_window::MainWindow;

namespace {

int failures = 0;

void save_help_png(QWidget* w, const QString& folder, const QString& name)
{
    shots::save_png(w, folder, name, failures);
}

}  // namespace

namespace shots {

// Declared beside the scene table in main.cpp.
int shoot_help(const Run& run);

int shoot_help(const Run& run)
{
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QTemporaryDir data;
    qputenv("VELCURIN_DATA", data.path().toUtf8());
    app::ui::theme::apply(run.app, run.theme);
    auto db = shots::sample_company();
    db.set_setting(app::ui::tour::SETTING_KEY, QStringLiteral("1"));
    const QString suffix = QStringLiteral("_%1").arg(run.theme);
    {
        app::ui::help_center::HelpCenter help(nullptr, nullptr, QStringLiteral("import"));
        help.show();
        shots::wait(200);
        save_help_png(&help, run.folder, QStringLiteral("help_table") + suffix);
        help.goto_key(QStringLiteral("ebl"));
        shots::wait(100);
        save_help_png(&help, run.folder, QStringLiteral("help_ebl") + suffix);
        // The two articles that name the opening-debt import's Stop and the
        // sending of the report site.
        for (const QString& key : {QStringLiteral("opening_debts"), QStringLiteral("sendhost")}) {
            help.goto_key(key);
            shots::wait(100);
            save_help_png(&help, run.folder, QStringLiteral("help_") + key + suffix);
        }
        // The SMS article's last section, the settings in one place, and the
        // sharing article's customers with «ارسال لینک با پیامک».
        help.goto_key(QStringLiteral("sms"));
        shots::wait(100);
        help.view->verticalScrollBar()->setValue(help.view->verticalScrollBar()->maximum());
        shots::wait(100);
        save_help_png(&help, run.folder, QStringLiteral("help_sms_end") + suffix);
        help.goto_key(QStringLiteral("cloud"));
        shots::wait(100);
        save_help_png(&help, run.folder, QStringLiteral("help_cloud") + suffix);
        help.search->setText(QStringLiteral("ناموجود"));
        shots::wait(100);
        save_help_png(&help, run.folder, QStringLiteral("help_empty_search") + suffix);
    }
    {
        app::core::security::Session session;
        session.user_id = 1;
        session.username = QStringLiteral("admin");
        session.full_name = QStringLiteral("محمد کریمی");
        session.role = QStringLiteral("admin");
        auto ctx = std::make_shared<Context>(db, session);
        MainWindow window(ctx);
        window.resize(1440, 900);
        window.show();
        shots::wait(300);
        auto* tour = app::ui::tour::start(&window);
        for (const int step : {1, 3, 4, 10}) {
            while (tour->index < step - 1)
                tour->next();
            shots::wait(250);
            save_help_png(&window, run.folder, QStringLiteral("tour_step%1").arg(step) + suffix);
        }
        tour->finish();
        shots::wait(50);
    }
    db.dispose();
    return failures == 0 ? 0 : 1;
}

}  // namespace shots
