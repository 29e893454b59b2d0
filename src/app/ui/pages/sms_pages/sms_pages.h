#pragma once
// The SMS section's shared pieces: `_net`, the one road by which a tab calls
// the SMS panel while the user waits, and `_ask_text`, a one-line prompt.

#include <QString>
#include <QVariant>

#include <functional>
#include <utility>

class QWidget;

namespace app::ui::pages::sms_pages {

inline const QString NET_LABEL = QStringLiteral("در حال تماس با پنل پیامک ...");
inline const QString NET_TITLE = QStringLiteral("پیامک");
inline const QString NET_NO_ANSWER =
    QStringLiteral("پنل پیامک در زمان معقول پاسخ نداد.\n\nاینترنت و در دسترس بودن سایت پنل را بررسی کنید.");
// The no-answer box of a call that sends: given up on, it may still go out.
inline const QString NET_MAYBE_SENT = QStringLiteral(
    "پنل پیامک در زمان معقول پاسخ نداد و درخواست خودش در پس‌زمینه ادامه دارد؛ ممکن است پیامک فرستاده شده باشد.\n\n"
    "نتیجه‌اش در «سوابق ارسال» ثبت می‌شود؛ پیش از ارسال دوباره آنجا را ببینید.");

// Runs `fn` on a worker thread behind an application-modal progress window
// (`label`, `title`, the one button "انصراف") and answers what it returned. A
// failure of `fn` is shown in an error box titled `title`, and so is a call the
// user stopped that did not end within the grace period (it runs on in the
// background, its result discarded; the box says `no_answer`, NET_MAYBE_SENT
// for a call that sends); both answer a null QVariant. A call that still ended
// after a stop is answered as if nobody had pressed it. `fn` must own what it
// uses and touch no widget.
QVariant _net(QWidget* parent, std::function<QVariant()> fn, const QString& label = NET_LABEL,
              const QString& title = NET_TITLE, const QString& no_answer = NET_NO_ANSWER);
// `_net` for a call that takes the window's stop: `fn` is handed the test that
// answers true once "انصراف" was pressed (a panel transfer ends on it at
// once); a call ended so answers a null QVariant without a box.
QVariant _net_stoppable(QWidget* parent, std::function<QVariant(const std::function<bool()>& stopped)> fn,
                        const QString& label = NET_LABEL, const QString& title = NET_TITLE);

// A right-to-left prompt for one line of text, `value` typed in at first.
// Answers the field's text as it stood when the prompt closed (untrimmed, also
// when cancelled) and whether it was accepted.
std::pair<QString, bool> _ask_text(QWidget* parent, const QString& title, const QString& label,
                                   const QString& value = {});

}  // namespace app::ui::pages::sms_pages
