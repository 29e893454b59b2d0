// The robot button of the smart checks and the update notices of the top bar.
#include "app/ui/main_window/main_window.h"

#include "app/services/smart_checks/smart_checks.h"

#include "app/ui/main_window/internal.h"
#include "app/ui/main_window/services.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/dialogs.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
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
    if (smart_btn->isVisible()) {
        const QPoint pos = smart_btn->mapToGlobal(smart_btn->rect().bottomRight());
        const int x = pos.x() - _smart_popup->width() + smart_btn->width();
        _smart_popup->move(std::max(0, x), pos.y() + 6);
    }
    // Shown beside the work, never taking the keyboard from the window the
    // user types in.
    _smart_popup->setAttribute(Qt::WA_ShowWithoutActivating);
    _smart_popup->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    _smart_popup->show();
    _smart_popup->raise();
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
    try {
        services().autoupdate_install(*ctx);
    } catch (const std::exception& e) {
        const auto* service = dynamic_cast<const app::services::base::ServiceError*>(&e);
        widgets::error(nullptr, service ? service->message() : QString::fromUtf8(e.what()), title);
        // Nothing was installed: back to the login instead of a process without a window.
        emit restart_requested();
        return;
    }
    if (QCoreApplication::instance())
        QCoreApplication::quit();
}

}  // namespace app::ui::main_window
