// The robot button of the smart checks and the update notices of the top bar.
#include "app/ui/main_window/main_window.h"

#include "app/services/smart_checks/smart_checks.h"

#include "app/ui/main_window/internal.h"
#include "app/ui/main_window/services.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/dialogs.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace app::ui::main_window {

namespace widgets = app::ui::widgets;
using app::ui::theme::C;

// ---- smart-issue indicator

void MainWindow::set_smart_issues(const QString& source, const SmartFlags& flags, const SmartActions& actions,
                                  const SmartDismiss& on_dismiss)
{
    const bool enabled = app::services::smart_checks::enabled(*ctx);
    SmartReport report{enabled ? flags : SmartFlags(), actions, on_dismiss};
    bool replaced = false;
    for (auto& entry : _smart_issues) {
        if (entry.first == source) {
            entry.second = report;
            replaced = true;
        }
    }
    if (!replaced)
        _smart_issues.append({source, report});
    _refresh_smart_indicator(true);
}

QSet<SmartKey> MainWindow::_smart_keys() const
{
    QSet<SmartKey> keys;
    for (const auto& [source, report] : _smart_issues) {
        for (const QVariantMap& flag : report.flags) {
            // Titles and details carry plates, dates and counts that change
            // from visit to visit; the kind of the flag does not.
            const QString code = flag.value(QStringLiteral("code")).toString();
            keys.insert({source, code, code.isEmpty() ? flag.value(QStringLiteral("title")).toString() : QString()});
        }
    }
    return keys;
}

void MainWindow::_refresh_smart_indicator(bool auto_show)
{
    const bool enabled = app::services::smart_checks::enabled(*ctx);
    int total = 0, n_err = 0, n_warn = 0;
    for (const auto& entry : std::as_const(_smart_issues)) {
        for (const QVariantMap& flag : entry.second.flags) {
            ++total;
            const QString severity = flag.value(QStringLiteral("severity")).toString();
            n_err += severity == QLatin1String("error");
            n_warn += severity == QLatin1String("warn");
        }
    }
    if (!enabled || total == 0) {
        smart_btn->hide();
        if (_smart_popup)
            _smart_popup->close();
        return;
    }
    smart_btn->show();
    smart_btn->setText(QStringLiteral("🤖 ") + QString::number(total));
    QStringList parts;
    if (n_err)
        parts << QString::number(n_err) + QStringLiteral(" خطا");
    if (n_warn)
        parts << QString::number(n_warn) + QStringLiteral(" هشدار");
    if (const int attention = total - n_err - n_warn)
        parts << QString::number(attention) + QStringLiteral(" توجه");
    smart_btn->setToolTip(QStringLiteral("بررسی هوشمند — ") + parts.join(QStringLiteral("، ")) +
                          QStringLiteral("\nبرای دیدن موارد کلیک کنید."));
    const QString color = n_err ? C()[u"danger"] : n_warn ? C()[u"warning"] : C()[u"info"];
    smart_btn->setStyleSheet(QStringLiteral("QToolButton{border:1px solid ") + color +
                             QStringLiteral(";border-radius:9px;padding:6px 10px;font-weight:800;font-size:11pt;"
                                            "background:transparent;}QToolButton:hover{background:") +
                             C()[u"primary_soft"] + QStringLiteral(";}"));
    QSet<SmartKey> unseen = _smart_keys();
    unseen.subtract(_smart_shown_keys);
    if (!auto_show || unseen.isEmpty())
        return;
    // The tour has the user's attention: the pop-up waits for its end.
    if (_tour_running()) {
        _smart_after_tour();
        return;
    }
    _show_smart_popup();
}

bool MainWindow::_tour_running() const { return _tour && _tour->isVisible(); }

void MainWindow::_smart_after_tour()
{
    if (!_tour || _smart_waits_for_tour)
        return;
    _smart_waits_for_tour = true;
    // Looked at again once the tour is wholly gone (a widget announces its
    // end while it still stands).
    connect(_tour, &QObject::destroyed, this, [this] {
        _smart_waits_for_tour = false;
        _after(0, [this] { _refresh_smart_indicator(true); });
    });
}

void MainWindow::_show_smart_popup()
{
    if (!_smart_popup) {
        if (!services().smart_popup) {
            logger().info(QStringLiteral("smart issues pop-up not built yet"));
            return;
        }
        _smart_popup = services().smart_popup(this);
        if (!_smart_popup)
            return;
        // Its rows are laid out once it shows: it is placed again at its size.
        _smart_popup->installEventFilter(this);
    }
    QList<SmartGroup> groups;
    for (const auto& [source, report] : std::as_const(_smart_issues)) {
        if (!report.flags.isEmpty())
            groups.append({_smart_titles.value(source, source), report.flags, report.actions, report.on_dismiss});
    }
    if (groups.isEmpty())
        return;
    _smart_popup->set_issues(groups);
    // Kept for the whole login: a page that clears its flags while it loads
    // brings back kinds already seen, which must not open the pop-up again.
    _smart_shown_keys.unite(_smart_keys());
    _place_smart_popup();
    // Shown beside the work, never taking the keyboard from the window the
    // user types in.
    _smart_popup->setAttribute(Qt::WA_ShowWithoutActivating);
    _smart_popup->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    _smart_popup->show();
    _smart_popup->raise();
    // The window manager frames the window a moment after it shows, and its
    // frame counts in where it fits.
    QTimer::singleShot(200, _smart_popup, [this] {
        if (_smart_popup && _smart_popup->isVisible())
            _place_smart_popup();
    });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (_smart_popup && watched == _smart_popup.data() && _smart_popup->isVisible()
        && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        _place_smart_popup();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::_place_smart_popup()
{
    QWidget* view = stack;
    for (QWidget* up = stack; up; up = up->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) {
            view = area->viewport();
            break;
        }
    if (!isVisible() || !view->isVisible())
        return;
    constexpr int gap = 12;
    const QRect page_view(view->mapToGlobal(QPoint(0, 0)), view->size());
    const QRect room(centralWidget()->mapToGlobal(QPoint(0, 0)), centralWidget()->size());
    // A window's position is that of its frame.
    const QSize size = _smart_popup->frameGeometry().size();
    const int low_y = page_view.bottom() + 1 - gap - size.height();
    // The lower corner at the page's trailing side, the place below the
    // robot button, and the lower corner at the window's leading side, over
    // the foot of the sidebar.
    QList<QPoint> spots{
        {isRightToLeft() ? page_view.left() + gap : page_view.right() + 1 - gap - size.width(), low_y}};
    if (smart_btn->isVisible()) {
        const QPoint below = smart_btn->mapToGlobal(smart_btn->rect().bottomRight());
        spots.append({below.x() - size.width() + smart_btn->width(), below.y() + 6});
    }
    spots.append({isRightToLeft() ? room.right() + 1 - gap - size.width() : room.left() + gap, low_y});
    // Where it hides the fewest of the page's buttons: every page keeps its
    // actions in view, and a pop-up hanging from the robot button hid the
    // cash page's «ثبت نهایی» right after a save.
    QList<QRect> buttons;
    if (QWidget* page = stack->currentWidget())
        for (QAbstractButton* b : page->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->isEnabled())
                buttons.append(QRect(b->mapToGlobal(QPoint(0, 0)), b->size()).intersected(page_view));
    QPoint best;
    int fewest = -1;
    for (QPoint spot : std::as_const(spots)) {
        spot.setX(std::clamp(spot.x(), room.left(), std::max(room.left(), room.right() + 1 - size.width())));
        spot.setY(std::clamp(spot.y(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height())));
        const QRect covers(spot, size);
        const int hidden = int(std::count_if(buttons.cbegin(), buttons.cend(),
                                             [&](const QRect& b) { return !b.isEmpty() && covers.intersects(b); }));
        if (fewest < 0 || hidden < fewest) {
            fewest = hidden;
            best = spot;
        }
    }
    _smart_popup->move(best);
}

void MainWindow::_toggle_smart_popup()
{
    if (_smart_popup && _smart_popup->isVisible())
        _smart_popup->close();
    else
        _show_smart_popup();
}

// ---- update notices

void MainWindow::_auto_update()
{
    if (services().autoupdate_check_in_background)
        guarded(QStringLiteral("auto update skipped"), [this] { services().autoupdate_check_in_background(*ctx); });
    if (services().inbox_start_background)
        guarded(QStringLiteral("inbox poll skipped"), [this] {
            // The poller's topics wait in the context until the main thread
            // delivers them; a queued call does that, unless the window is gone.
            QPointer<MainWindow> window(this);
            services().inbox_start_background(*ctx, [window] {
                QMetaObject::invokeMethod(
                    qApp,
                    [window] {
                        if (window && window->ctx)
                            window->ctx->flush_notifications();
                    },
                    Qt::QueuedConnection);
            });
        });
    else
        logger().info(QStringLiteral("SMS inbox polling not built yet; skipped"));
}

void MainWindow::_show_updated_notice()
{
    if (!services().patcher_consume_applied)
        return;
    QVariantMap record;
    try {
        record = services().patcher_consume_applied();
    } catch (...) {
        return;
    }
    const QString version = record.value(QStringLiteral("version")).toString();
    if (version.isEmpty())
        return;
    update_chip->setText(QStringLiteral("به نسخه ") + version + QStringLiteral(" به‌روز شد"));
    update_chip->setToolTip(QStringLiteral("برای دیدن تغییرات این نسخه کلیک کنید."));
    _updated_notes = std::make_pair(version, record.value(QStringLiteral("notes")).toString());
    update_chip->show();
}

void MainWindow::_show_update_chip()
{
    if (_updated_notes || !services().autoupdate_ready)
        return;
    QVariantMap ready;
    try {
        ready = services().autoupdate_ready(*ctx);
    } catch (...) {
        return;
    }
    const QString version = ready.value(QStringLiteral("version")).toString();
    if (version.isEmpty()) {
        update_chip->hide();
        return;
    }
    update_chip->setText(QStringLiteral("نصب نسخه ") + version);
    update_chip->setToolTip(QStringLiteral("نسخه ") + version +
                            QStringLiteral(" دانلود شده و آماده نصب است.\nبا زدن این دکمه برنامه بسته می‌شود و نصب "
                                           "انجام می‌گیرد."));
    update_chip->show();
}

void MainWindow::_maybe_open_update_dialog()
{
    if (!services().autoupdate_ready || !services().run_update_dialog)
        return;
    guarded(QStringLiteral("auto open update dialog skipped"), [this] {
        if (services().autoupdate_ready(*ctx).value(QStringLiteral("version")).toString().isEmpty())
            return;
        services().run_update_dialog(this, *ctx);
    });
}

void MainWindow::install_update()
{
    if (_updated_notes) {
        const auto [version, notes] = *_updated_notes;
        _updated_notes.reset();
        update_chip->hide();
        QString text = QStringLiteral("برنامه به نسخه ") + version + QStringLiteral(" به‌روز شد.");
        if (!notes.isEmpty())
            text += QStringLiteral("\n\nتغییرات این نسخه:\n") + notes.left(800);
        widgets::info(this, text, QStringLiteral("به‌روزرسانی"));
        return;
    }
    if (!services().autoupdate_ready || !services().autoupdate_install) {
        update_chip->hide();
        return;
    }
    const QVariantMap ready = services().autoupdate_ready(*ctx);
    const QString version = ready.value(QStringLiteral("version")).toString();
    if (version.isEmpty()) {
        update_chip->hide();
        return;
    }
    const QString notes = ready.value(QStringLiteral("notes")).toString();
    const QString notes_part = notes.isEmpty() ? QString() : QStringLiteral("\n\nتغییرات این نسخه:\n") + notes.left(600);
    const QString title = QStringLiteral("نصب نسخه تازه");
    if (!widgets::confirm(this,
                          QStringLiteral("نسخه ") + version + QStringLiteral(" آماده نصب است.") + notes_part +
                              QStringLiteral("\n\nبرنامه بسته می‌شود و نصب‌کننده اجرا می‌شود. پیش از آن، پشتیبان خودکار "
                                             "گرفته می‌شود.\n\nادامه می‌دهید؟"),
                          title))
        return;
    // The installer starts only after this window has closed (backup taken,
    // database released); a refused close leaves the program as it was.
    if (!_close_for_exit())
        return;
    QString file;
    try {
        file = services().autoupdate_install(*ctx);
        // The user's own stop before the installation began is no failure.
        if (file.isEmpty())
            widgets::info(nullptr, QStringLiteral("نصب متوقف شد."), title);
    } catch (const std::exception& e) {
        const auto* service = dynamic_cast<const app::services::base::ServiceError*>(&e);
        widgets::error(nullptr, service ? service->message() : QString::fromUtf8(e.what()), title);
    }
    if (file.isEmpty()) {
        // Nothing was installed: back to the login instead of a process without a window.
        emit restart_requested();
        return;
    }
    if (QCoreApplication::instance())
        QCoreApplication::quit();
}

}  // namespace app::ui::main_window
