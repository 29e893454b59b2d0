#pragma once
// Sending a prepared list of recipients: `_run_send` runs one batch through the
// SMS child process behind a progress window with a stop button; `send_rows`
// leads the user through a whole send (continuing after a stop, one second try
// for the messages the panel refused) and is what the pages call.
//
// Delivery: at least once. The transport may hand a message to the panel again
// when its child ended before reporting it, so a recipient may get it twice,
// but never silently none. Each job key gets at most one send-log row, written
// on the user-interface thread as its send begins: «نامشخص» (status "failed",
// IN_FLIGHT_ERROR after UNKNOWN_MARK), which counts toward the day's cap, and
// settled when its result arrives, "sent" only when the panel accepted the
// message; a program killed meanwhile leaves it «نامشخص». A result the
// transport could not learn (time cap, panel down, child ended, or a gateway
// failure after its request went out) stays «نامشخص» with its error and is
// marked `uncertain`: such rows are never offered for a second try. A message
// taken as sent from a reply the gateway did not understand is logged "sent"
// with UNREAD_NOTE and its recipient named in the summary. The row in flight
// when a stop takes effect stays «نامشخص» (STOPPED_IN_FLIGHT_ERROR) and heads
// `remaining`, whatever became of it at the panel; the question to go on says
// it may already have arrived and offers to go on without it. A batch held by
// the sending hours or the day's cap names in the summary everyone it left
// unsent. A recipient whose number is blocked
// while the batch runs (a stop reply stored, a reply applied as a stop) is not
// sent to once the block has committed: the row gets no log row (nothing went
// to the panel), counts neither as sent nor as failed, is never left for a
// continuation and is named apart in the summary. A message already begun by
// then is not recalled.

#include "app/services/sms/sms.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <sys/types.h>

#include <functional>
#include <optional>

class QWidget;

namespace app::services::base {
class Context;
}

namespace app::ui::pages::sms_pages {

inline const QString SEND_TITLE = QStringLiteral("ارسال پیامک");
inline const QString NO_VALID_TEXT = QStringLiteral("هیچ گیرنده‌ای با شماره موبایل معتبر وجود ندارد.");
// The batch itself failed (for example its child could not be started).
inline const QString BATCH_FAILED_TEXT =
    QStringLiteral("فرایند ارسال پیامک اجرا نشد؛ چیزی فرستاده نشد. جزئیات در پوشه logs است.");
inline const QString RESULT_TITLE = QStringLiteral("نتیجه ارسال پیامک");

// Options of one runner call that tests and benchmarks set; pages pass none.
struct RunOptions {
    // The child's command line; empty: the program itself as `--sms-worker`.
    QStringList worker_cmd;
    // Seconds a started send may take; 0: the transport's default.
    double cap = 0.0;
    // Called on the user-interface thread once the progress window shows and
    // after each pass of the queue (tests press "توقف" from here).
    std::function<void(QWidget* window)> on_tick;
    // Called on the runner thread with each child's process id.
    std::function<void(pid_t)> on_spawn;
    // Stands in for the service's preparation (benchmarks send more than a
    // day's cap); empty: `sms::prepare_targets`, and no send begins after the
    // sending hours end. Either way no send begins that would pass the
    // preparation's `parts_left`.
    std::function<app::services::sms::Prepared(app::services::base::Context&, const QList<QVariantMap>&)> prepare;
};

// The box after a batch whose send-log rows for these accepted messages (each
// "name (mobile)") could not be written, even on the second try.
QString unlogged_text(const QStringList& who);
// The batch reached the end of the sending hours; the rest was not sent.
inline const QString HOURS_OVER_TEXT =
    QStringLiteral("ساعت مجاز ارسال پیامک تمام شد؛ به بقیه گیرندگان پیامکی فرستاده نشد.");
// The batch reached the day's cap; the rest was not sent.
const QString& CAP_REACHED_TEXT();
// The line the summary adds for recipients whose outcome is not known.
QString uncertain_text(int count);
// The lines the summary adds for messages taken as sent from replies the
// gateway did not understand, naming their recipients.
QString unread_text(const QVariantList& rows);
// The lines the summary adds for a batch held by the sending hours or the
// day's cap: the recipients left unsent.
QString held_text(const QVariantList& rows);
// The error of a send-log row while its message is with the panel, and of
// the row whose message was under way when the batch stopped (each after
// UNKNOWN_MARK).
inline const QString IN_FLIGHT_ERROR =
    QStringLiteral("پیامک به پنل سپرده شد و نتیجه‌اش هنوز به برنامه نرسیده است.");
inline const QString STOPPED_IN_FLIGHT_ERROR =
    QStringLiteral("ارسال هنگام «توقف» در جریان بود؛ شاید پیامک رسیده باشد.");
// The line the summary adds for recipients whose number was withdrawn (a stop
// request, or a block by hand) while the batch ran, and who were not sent to.
QString withdrawn_text(int count);
// What the question to go on after a stop adds about the recipient (shown as
// `who`) whose send was under way when the stop came; the question then offers
// to go on without that recipient (its Yes button), to go on sending it again
// (Retry) or not to go on (No, the default).
QString in_flight_text(const QString& who);

// Runs one batch of `targets` (rows with `mobile`, `text`, and `name`, `kind`,
// `id`, `template` when known) under the send kind `kind`. Answers nothing
// after a box that says why nothing was sent (the service refused, no row
// could be sent, the batch could not run at all). Otherwise the map: sent,
// failed, skipped, errors (at most 10), total, stopped, failed_rows, blocked,
// remaining, and `sent_rows` (rows the panel accepted), `uncertain_rows`
// (failed rows whose outcome is not known; also in failed_rows), `unread_rows`
// (sent rows taken as accepted from a reply the gateway did not understand;
// also in sent_rows), `withdrawn_rows` (rows not sent because their number was
// blocked while the batch ran) and `in_flight` (after a stop, the row whose
// send was under way, which heads `remaining`; null otherwise).
std::optional<QVariantMap> _run_send(QWidget* parent, app::services::base::Context& ctx,
                                     const QList<QVariantMap>& targets, const QString& kind = QStringLiteral("bulk"),
                                     const RunOptions& options = {});

// The whole conversation of a send. Null when no batch ran (every refusal
// already shown); otherwise the map of `_run_send` with the totals of every
// batch in `sent` and `failed`, `failed_rows` and `errors` gathered over the
// continuations, and `sent_rows` the rows the panel accepted and
// `withdrawn_rows` those withdrawn (second try included).
std::optional<QVariantMap> send_rows(QWidget* parent, app::services::base::Context& ctx,
                                     const QList<QVariantMap>& rows, const QString& kind = QStringLiteral("bulk"),
                                     const RunOptions& options = {});

}  // namespace app::ui::pages::sms_pages
