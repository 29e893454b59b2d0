#pragma once
// Watching for the SMS send dialog that a page opens: what it showed, noted
// before the watch cancels it.

#include "app/ui/pages/sms_pages/send_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace sms_send_testing {

// What the opened send dialog showed before it was cancelled.
struct SendOpened {
    QString title;
    QString kind;
    int texts = 0;
    QList<QVariantMap> recipients;
    QString key;  // the text the dialog opened on
};

// Watches for the next send dialog, notes what it shows and cancels it;
// `watch`, when given, is the watch's timer, which ends by itself after 10 s.
inline std::shared_ptr<std::optional<SendOpened>> watch_send_dialog(QPointer<QTimer>* watch = nullptr)
{
    using app::ui::pages::sms_pages::SendSmsDialog;
    auto seen = std::make_shared<std::optional<SendOpened>>();
    auto* poll = new QTimer;
    if (watch)
        *watch = poll;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, seen] {
        if (auto* d = qobject_cast<SendSmsDialog*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            *seen = SendOpened{d->windowTitle(), d->kind, d->picker->count(), d->recipients, d->current_key()};
            d->reject();
        }
    });
    poll->start();
    QTimer::singleShot(10000, poll, [poll] { poll->deleteLater(); });
    return seen;
}

}  // namespace sms_send_testing
