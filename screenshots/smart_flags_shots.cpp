// Renders the smart checks on screen: the robot button with its pop-up of
// three groups, light or dark (the screen is grabbed, since the pop-up is a
// window of its own); the light run adds the dialog of hidden checks (also
// after Space and Return as it opens) and a
// page's flags box opened by an error.

#include "app/core/db/files.h"
#include "app/services/admin/admin.h"
#include "app/services/smart_checks/smart_checks.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/smart_flags/smart_flags.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/holders.h"
#include "shots_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <memory>

using app::services::base::Context;
using app::ui::main_window::MainWindow;
namespace checks = app::services::smart_checks;
namespace flags_ui = app::ui::smart_flags;

namespace {

// Count of pictures not taken. `save` raises it from either drawing function, and
// `shoot_smart_flags` turns it into the exit status once all of them have run, so one failed
// picture doesn't stop the rest.
int failures = 0;

using shots::wait;

// Takes a pixmap and not a widget, because the pop-up pictures are cut from the screen while the
// others come from `QWidget::grab`. A null pixmap counts as a failure just like a file that can't
// be written; the path is printed in both cases.
void save(const QPixmap& image, const QString& folder, const QString& name)
{
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (image.isNull() || !image.save(path))
        ++failures;
    std::printf("%s\n", qPrintable(path));
}

// Builds the session by hand, without a login. The username and full name repeat those
// `shots::sample_company` creates the company with, so keep the two in step. Each call makes a
// separate `Context` on the same database.
std::shared_ptr<Context> admin(const app::core::db::Database& db)
{
    app::core::security::Session session;
    session.user_id = 1;
    session.username = QStringLiteral("admin");
    session.full_name = QStringLiteral("محمد کریمی");
    session.role = QStringLiteral("admin");
    return std::make_shared<Context>(db, session);
}

// Shortens the calls to `checks::_flag`. Codes, severities and actions go through `fromLatin1`, so
// they must be plain Latin text; titles, details and labels are Persian and come as `QString`. A
// null `action` becomes an invalid `QVariant`, not an empty string.
QVariantMap flag(const char* code, const char* severity, const QString& title, const QString& detail,
                 const char* action = nullptr, const QString& label = {})
{
    return checks::_flag(QString::fromLatin1(code), QString::fromLatin1(severity), title, detail, {},
                         action ? QVariant(QString::fromLatin1(action)) : QVariant(), label);
}

// Takes two pictures from one window: first with the pop-up, then the button alone. The flags are
// made up here, so the pictures don't depend on what the checks would find in the sample company.
void robot_and_popup(const app::core::db::Database& db, const QString& folder, const QString& theme)
{
    app::ui::theme::apply(*qApp, theme);
    MainWindow window(admin(db));
    // Size and position must match the rectangle grabbed from the screen below, 1280 by 760 from
    // the corner; a window placed elsewhere would be cut off or show the desktop.
    window.resize(1280, 760);
    window.move(0, 0);
    window.show();
    wait(200);
    // Nothing clicks an action in this run, so each name used by a flag is mapped to a function
    // that does nothing.
    const flags_ui::Action noop = [](const QVariantMap&) {};
    QWidget* page = window.stack->currentWidget();
    // Three reports on the same page under different keys, "bills", "debts" and "drivers", make
    // the three groups. Their four flags cover the severities "error", "warn" and "info".
    flags_ui::report_issues(
        page, QStringLiteral("bills"),
        {flag("bill_no_driver", "error", QStringLiteral("بارنامه بدون راننده"),
              QStringLiteral("2 بارنامه راننده ندارند؛ راننده‌شان را مشخص کنید."), "open_bill",
              QStringLiteral("باز کردن بارنامه")),
         flag("duplicate_bills", "warn", QStringLiteral("شماره بارنامه تکراری"),
              QStringLiteral("شماره 4521 (2 بار) — یکی را حذف کنید."), "open_bill", QStringLiteral("باز کردن بارنامه"))},
        {{QStringLiteral("open_bill"), noop}});
    flags_ui::report_issues(page, QStringLiteral("debts"),
                            {flag("debt_old", "info", QStringLiteral("بدهی کهنه"),
                                  QStringLiteral("14 بدهی به جمع 86,400,000 ریال بیش از 90 روز تسویه نشده."),
                                  "filter_old", QStringLiteral("نمایش کهنه‌ها"))},
                            {{QStringLiteral("filter_old"), noop}});
    flags_ui::report_issues(page, QStringLiteral("drivers"),
                            {flag("plate_multi_names", "warn", QStringLiteral("یک پلاک، چند نام"),
                                  QStringLiteral("پلاک 12 ع 513 - 45 — نام‌ها: علی رضایی، رضایی."), "merge_names",
                                  QStringLiteral("یکی‌سازی نام‌ها"))},
                            {{QStringLiteral("merge_names"), noop}});
    wait(300);
    QScreen* screen = QGuiApplication::primaryScreen();
    // Window id 0 means the whole screen, so whatever lies over this area is in the picture too.
    // That is how the pop-up, a separate window, gets in, where `window.grab()` would leave it
    // out.
    save(screen->grabWindow(0, 0, 0, 1280, 760), folder, QStringLiteral("smart_popup_") + theme);
    auto* popup = window.findChild<flags_ui::SmartIssuesPopup*>();
    // Closed before the second picture so that it doesn't cover the button; the wait after it lets
    // the screen repaint.
    if (popup)
        popup->close();
    wait(100);
    const QPoint corner = window.smart_btn->mapToGlobal(QPoint(0, 0));
    // Leaves 300 pixels to the left of the button, 40 to the right and 12 above and below. Near an
    // edge the start is held at 0 and the size stays: a button 40 wide at x = 100 gives a strip
    // from 0 to 380, not from -200.
    save(screen->grabWindow(0, std::max(0, corner.x() - 300), std::max(0, corner.y() - 12),
                            window.smart_btn->width() + 340, window.smart_btn->height() + 24),
         folder, QStringLiteral("smart_robot_") + theme);
    window.hide();
}

// A parent widget that carries a context, standing in for a page around the flags box, which is
// constructed without one. It is given a raw pointer, so the context has to outlive it.
class Host : public QWidget, public app::ui::widgets::ContextHolder {
public:
    explicit Host(Context* c) : ContextHolder(c) {}
};

// The dialog of hidden checks and a flags box, in the light theme.
void hidden_checks_and_flags_box(const std::shared_ptr<Context>& ctx, const QString& folder)
{
    app::ui::theme::apply(*qApp, QStringLiteral("light"));
    // With "similar_plates", dismissed by `shoot_smart_flags` on the same context, three codes are
    // hidden by the time the dialog is built.
    checks::dismiss_code(*ctx, QStringLiteral("freight_zero"));
    checks::dismiss_code(*ctx, QStringLiteral("daily_missing"));
    {
        flags_ui::HiddenChecksDialog dialog(*ctx);
        dialog.show();
        wait(150);
        save(dialog.grab(), folder, QStringLiteral("smart_hidden_checks"));
        // Space and Return as it opens show no check again and close nothing.
        dialog.activateWindow();
        // The same dialog gets the keys, so the two pictures can be compared: a check shown again
        // would be missing from the second.
        shots::press_where_opened(&dialog, {Qt::Key_Space, Qt::Key_Return});
        save(dialog.grab(), folder, QStringLiteral("smart_hidden_checks_keyed"));
    }
    {
        Host host(ctx.get());
        // The layout belongs to `host`, and `addWidget` makes `host` the parent of the box, so
        // both are freed with it and need no delete. The stretch keeps the box at the top.
        auto* lay = new QVBoxLayout(&host);
        auto* box = new flags_ui::SmartFlagsBox;
        lay->addWidget(box);
        lay->addStretch(1);
        box->set_flags({flag("bill_no_driver", "error", QStringLiteral("بارنامه بدون راننده"),
                             QStringLiteral("1 بارنامه راننده ندارند؛ راننده‌شان را مشخص کنید."), "open_bill",
                             QStringLiteral("باز کردن بارنامه")),
                        flag("bill_future_date", "warn", QStringLiteral("بارنامه با تاریخ آینده"),
                             QStringLiteral("بارنامه‌های 4533، 4534 تاریخ‌شان بعد از امروز است."), "open_bill",
                             QStringLiteral("باز کردن بارنامه"))},
                       {{QStringLiteral("open_bill"), [](const QVariantMap&) {}}});
        host.resize(760, 300);
        host.show();
        wait(150);
        save(host.grab(), folder, QStringLiteral("smart_flags_box"));
    }
}

}  // namespace

int shots::shoot_smart_flags(const Run& run)
{
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QTemporaryDir data;
    // Must come before `sample_company`, which puts the company's file in the data folder. `data`
    // is declared ahead of `db`, so the folder is removed only after `db` is disposed of and
    // destroyed.
    qputenv("VELCURIN_DATA", data.path().toUtf8());
    auto db = shots::sample_company();
    auto ctx = admin(db);
    checks::dismiss_code(*ctx, QStringLiteral("similar_plates"));
    robot_and_popup(db, run.folder, run.theme);
    // These pictures are in the light theme and have no theme in their names, so a dark run would
    // only write the same ones again.
    if (!run.dark())
        hidden_checks_and_flags_box(ctx, run.folder);
    db.dispose();
    return failures == 0 ? 0 : 1;
}
