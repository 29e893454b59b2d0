/*
 * Builds the short notices laid over the bottom of a window and turns failed service calls into
 * messages for the user. A notice is a child of the window it covers and is deleted by a timer, by
 * its button or with that window, so a pointer a caller keeps can go stale. The failure half is
 * reached from the catch clauses of `run_safely`: a service error goes straight to a dialog, while
 * other failures are masked and logged before a dialog opens.
 */
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/safe_call.h"

#include "app/core/log.h"
#include "app/core/platform.h"
#include "app/core/redact.h"
#include "app/ui/widgets/dialogs.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtMath>

#include <cxxabi.h>
#include <typeinfo>

namespace app::ui::widgets {

namespace {

QString toast_color(const QString& kind)
{
    if (kind == QLatin1String("success"))
        return app::ui::theme::C()[QStringLiteral("success")];
    if (kind == QLatin1String("error"))
        return app::ui::theme::C()[QStringLiteral("danger")];
    return app::ui::theme::C()[QStringLiteral("sidebar")];
}

}  // namespace

QString _failure_kind(const std::exception& failure)
{
    // `failure` is a polymorphic reference, so this names the type thrown, not `std::exception`.
    const char* raw = typeid(failure).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    const QString name = QString::fromUtf8(status == 0 && demangled ? demangled : raw);
    // The demangler allocates its result with malloc, so it is freed here, after `name` has copied
    // it. After a failed demangle the pointer is null and free does nothing.
    std::free(demangled);
    return name;
}

QLabel* toast(QWidget* parent, const QString& text, int ms, const QString& kind)
{
    QWidget* window = parent ? parent->window() : QApplication::activeWindow();
    if (!window)
        return nullptr;
    auto* notice = new QLabel(text, window);
    notice->setObjectName(QStringLiteral("Toast"));
    // Plain text keeps a `<` or `&` in the message from being read as markup.
    notice->setTextFormat(Qt::PlainText);
    notice->setStyleSheet(QStringLiteral("background:") + toast_color(kind) + QLatin1Char(';'));
    notice->setAlignment(Qt::AlignCenter);
    notice->adjustSize();
    notice->resize(notice->width() + 40, notice->height() + 16);
    // In a window 800 wide a notice of 300 starts at 250. One wider than its window starts at a
    // negative x and is cut on both sides.
    notice->move(qFloor((window->width() - notice->width()) / 2.0),
                 window->height() - notice->height() - 36);
    notice->show();
    notice->raise();
    // The notice is also the timer's context, so a notice already deleted with its window is not
    // touched. A negative `ms` counts as 0.
    QTimer::singleShot(std::max(ms, 0), notice, &QObject::deleteLater);
    return notice;
}

QWidget* toast_action(QWidget* parent, const QString& text, const QString& action_text,
                      std::function<void()> action, int ms, const QString& kind)
{
    QWidget* window = parent ? parent->window() : QApplication::activeWindow();
    if (!window)
        return nullptr;
    auto* notice = new QFrame(window);
    notice->setObjectName(QStringLiteral("Toast"));
    notice->setStyleSheet(QStringLiteral("QFrame#Toast{background:") + toast_color(kind)
                          + QStringLiteral(";border-radius:10px;} QLabel{background:transparent;color:#FFFFFF;}"));
    auto* row = new QHBoxLayout(notice);
    row->setContentsMargins(16, 6, 10, 6);
    row->setSpacing(12);
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    row->addWidget(label, 1);
    auto* button = new QPushButton(action_text);
    button->setObjectName(QStringLiteral("ToastAction"));
    button->setCursor(Qt::PointingHandCursor);
    row->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, notice, [notice, action = std::move(action)] {
        // Hidden first, so the notice is gone from view while `action` runs. `deleteLater` waits
        // for the event loop, which keeps this lambda and its `action` alive through the call.
        notice->hide();
        notice->deleteLater();
        if (action)
            action();
    });
    notice->adjustSize();
    // A window 500 wide caps the notice at 460; one 180 wide still allows 200.
    notice->resize(std::min(notice->sizeHint().width(), std::max(window->width() - 40, 200)), notice->sizeHint().height());
    notice->move(qFloor((window->width() - notice->width()) / 2.0), window->height() - notice->height() - 36);
    notice->show();
    notice->raise();
    QTimer::singleShot(std::max(ms, 0), notice, &QObject::deleteLater);
    return notice;
}

QString _log_line()
{
    const QString path = app::core::log::current_path();
    if (path.isEmpty())
        return {};
    // The path reads left to right inside the right-to-left sentence.
    return QStringLiteral("جزئیات در این فایل ثبت شد:") + QLatin1Char('\n') + QChar(0x2066) + path + QChar(0x2069);
}

QString _unexpected_text(const QString& message)
{
    const QString where = _log_line();
    return QStringLiteral("خطای پیش‌بینی‌نشده رخ داد:") + QLatin1Char('\n') + message
           + QStringLiteral("\n\n") + (where.isEmpty() ? QStringLiteral("جزئیات در فایل گزارش خطا ثبت شد.") : where);
}

void _show_service_error(QWidget* parent, const app::services::base::ServiceError& failure)
{
    error(parent, failure.message());
}

void _show_unexpected(QWidget* parent, const std::exception& failure)
{
    // Masked once here, ahead of both branches, since each of them logs the message.
    const QString message = app::core::redact::mask_secrets(QString::fromUtf8(failure.what()));
    if (const auto* database = dynamic_cast<const app::core::db::DatabaseError*>(&failure)) {
        // SQLite's own words (and the SQL) are for the log; the user reads what
        // happened and what to do.
        app::core::log::get(QStringLiteral("root")).error(QStringLiteral("database error: ") + message);
        const QString where = _log_line();
        error(parent, app::core::db::user_message(*database) + (where.isEmpty() ? QString() : QStringLiteral("\n\n") + where));
        return;
    }
    const QString details = _failure_kind(failure) + QStringLiteral(": ") + message + QLatin1Char('\n')
                            + QString::fromStdString(app::core::platform::call_chain(2));
    app::core::log::get(QStringLiteral("root")).exception(QStringLiteral("unexpected error"), details);
    error(parent, _unexpected_text(message));
}

}  // namespace app::ui::widgets
