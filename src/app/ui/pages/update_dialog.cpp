/*
 * Lets the user check for a new version, download it and hand it to the installer, with each long
 * step run as a background job. A check fills `info`, which decides whether the download button is
 * enabled and what it does: with `info` it downloads, without it the file already waiting is
 * installed. A finished download is recorded before the install question, because the install step
 * takes no path. `_run` wraps the check and the download, and restores the buttons however they
 * end. A successful install closes the dialog and then the top window.
 */
#include "app/ui/pages/update_dialog.h"

#include "app/config.h"
#include "app/core/cpu.h"
#include "app/core/update/updater.h"
#include "app/services/autoupdate/autoupdate.h"
#include "app/ui/jobs.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/safe_call.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace app::ui::pages::update_dialog {

namespace W = app::ui::widgets;
namespace autoupdate = app::services::autoupdate;
namespace updater = app::core::updater;

namespace {

const QString SHORT_TITLE = QStringLiteral("به‌روزرسانی");
const QString INSTALL_QUESTION =
    QStringLiteral("فایل نصب آماده است.\n\nبرنامه بسته می‌شود و نصب‌کننده اجرا می‌شود. ادامه می‌دهید؟");
const QString NO_ANSWER_TEXT =
    QStringLiteral("سرور به‌روزرسانی در زمان معقول پاسخ نداد.\n\nاینترنت را بررسی کنید و دوباره امتحان کنید.");
// A download the stop did not reach: it ends by itself, and what it fetches is
// not offered for install, since the user asked to stop it.
const QString DOWNLOAD_DETACHED_TEXT = app::ui::jobs::DETACHED_TEXT
                                       + QStringLiteral("\n\nفایلی که این دانلود بگیرد برای نصب ثبت نمی‌شود، و تا "
                                                        "تمام نشده دانلود دیگری شروع نمی‌شود.");

// An outside text inside our rich text: shown as it is, its lines kept.
QString shown(const QString& text)
{
    // Escaping comes before the line breaks are turned into tags, or the tags themselves would be
    // escaped and shown as text. A text "a<b" followed by a new line and "c" ends as
    // "a&lt;b<br>c".
    return W::isolate_ltr(text).toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

// A failure that may quote the server's own words: those read as they came,
// in the face that keeps their Latin digits.
QString shown_reply(const QString& text)
{
    return W::latin_runs_inline(W::isolate_ltr(text)).replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

// A deep red on light themes; a theme with a red of its own (the dark ones) uses it.
QString refusal_color()
{
    // A theme whose danger colour is missing or equal to the light theme's gets the fixed deep
    // red; any other value is used as it is.
    const QString own = app::ui::theme::C()[u"danger"];
    return own.isEmpty() || own == app::ui::theme::_LIGHT()[u"danger"] ? QStringLiteral("#B91C1C") : own;
}

// The label is made without a parent; the layout it is added to gives it one. Callers must escape
// outside text themselves, since the text is read as HTML.
QLabel* rich_label(const QString& text, const QString& name = {})
{
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::RichText);
    l->setWordWrap(true);
    if (!name.isEmpty())
        l->setObjectName(name);
    return l;
}

QString version_line()
{
    QString variant = updater::variant() == QLatin1String("compat") ? QStringLiteral("سازگار — برای سیستم‌های قدیمی")
                                                                     : QStringLiteral("معمولی — برای سیستم‌های جدید");
    // An empty optional means the processor could not be judged, so the warning is added just when
    // AVX is known to be absent.
    const std::optional<bool> avx = app::core::cpu::has_avx();
    if (avx && !*avx)
        variant += QStringLiteral(" | این پردازنده فقط نسخه سازگار را اجرا می‌کند");
    return QStringLiteral("نسخه فعلی شما: <b>") + shown(app::config::APP_VERSION)
           + QStringLiteral("</b> &nbsp;|&nbsp; نوع نصب: <b>") + shown(variant) + QStringLiteral("</b>");
}

}  // namespace

// A waiting download comes first, even without an update address, since it can be installed
// without the server. Next comes the missing address, and last the state of the automatic check.
// An empty map, as after a failed read, is shown as switched off with no last check.
QString state_text(const QVariantMap& status, bool has_address)
{
    const QString ready_version = status.value(QStringLiteral("ready_version")).toString();
    if (!ready_version.isEmpty()) {
        // The notes are cut to 300 characters before escaping, so the cut cannot fall inside an
        // HTML entity.
        const QString notes = status.value(QStringLiteral("ready_notes")).toString();
        return QStringLiteral("نسخه <b>") + shown(ready_version) + QStringLiteral("</b> دانلود شده و آماده نصب است (در ")
               + shown(status.value(QStringLiteral("ready_at")).toString()) + QStringLiteral(").")
               + (notes.isEmpty() ? QString() : QStringLiteral("<br>") + shown(W::wrappable(notes.left(300))));
    }
    if (!has_address)
        return shown(NOT_SET_UP_TEXT);
    const QString last = status.value(QStringLiteral("last_check")).toString();
    const QString error = status.value(QStringLiteral("error")).toString();
    return QStringLiteral("بررسی خودکار: <b>")
           + (status.value(QStringLiteral("on")).toBool() ? QStringLiteral("روشن") : QStringLiteral("خاموش"))
           + QStringLiteral("</b> — آخرین بررسی: ") + (last.isEmpty() ? QStringLiteral("—") : shown(last))
           + QStringLiteral(". اگر نسخه تازه‌ای منتشر شود، خودش دانلود می‌شود و دکمه نصب در نوار بالای برنامه ظاهر "
                            "می‌شود.")
           + (error.isEmpty() ? QString() : QStringLiteral("<br>آخرین تلاش ناموفق بود: ") + shown_reply(error));
}

// The order of the tests sets which message wins: an incompatible build, then a version that needs
// a manual install, then no news, and last the offer. A result that is both available and blocked
// is therefore shown as blocked.
QString check_text(const QVariantMap& result)
{
    const QString version = shown(result.value(QStringLiteral("version")).toString());
    const QString current = shown(result.value(QStringLiteral("current")).toString());
    const QString incompatible = result.value(QStringLiteral("incompatible")).toString();
    if (!incompatible.isEmpty())
        return QStringLiteral("<b style='color:") + refusal_color() + QStringLiteral("'>") + shown(incompatible)
               + QStringLiteral("</b>");
    if (result.value(QStringLiteral("blocked")).toBool())
        return QStringLiteral("نسخه <b>") + version + QStringLiteral("</b> منتشر شده، ولی نسخه شما (") + current
               + QStringLiteral(") قدیمی‌تر از ") + shown(result.value(QStringLiteral("min_version")).toString())
               + QStringLiteral(" است و باید <b>دستی</b> نصب شود. با پشتیبانی تماس بگیرید.");
    if (!result.value(QStringLiteral("available")).toBool())
        return QStringLiteral("برنامه شما به‌روز است. (نسخه ") + current + QStringLiteral(")");
    // The size is in bytes and shown in units of 1048576 with one decimal, so 15728640 reads as
    // 15.0. A missing or zero size leaves that part out.
    const qint64 size = result.value(QStringLiteral("size")).toLongLong();
    const QString notes = result.value(QStringLiteral("notes")).toString();
    return QStringLiteral("نسخه تازه <b>") + version + QStringLiteral("</b> موجود است")
           + (size > 0 ? QStringLiteral(" — ") + QString::number(double(size) / 1048576.0, 'f', 1) + QStringLiteral(" مگابایت")
                       : QString())
           + QStringLiteral(".") + (notes.isEmpty() ? QString() : QStringLiteral("<br><br>") + shown(notes));
}

// Runs the install step as a job and answers the file it returned, or an empty string when the job
// ended without a result. A failure is thrown as `ServiceError`, which `_install` catches.
QString install_ready(QWidget* parent, Context& ctx)
{
    // The job's own connection: a stopped job may outlive the window.
    const QString path = ctx.db.path();
    // Path and session are captured by value, so the worker holds nothing that belongs to the
    // dialog or the caller's context.
    const auto session = ctx.session;
    app::ui::jobs::RunOptions options;
    options.title = TITLE;
    options.label = QStringLiteral("در حال بررسی فایل نصب ...");
    const app::ui::jobs::Outcome outcome = app::ui::jobs::run_to_end(
        parent,
        [path, session](const app::ui::jobs::Progress&, const app::ui::jobs::Commit& commit) {
            Context own(app::core::db::Database(path), session);
            const QString file = autoupdate::install(own, commit);
            own.db.dispose();
            return QVariant(file);
        },
        options);
    // The job reports its failure as text; it becomes an exception again here so that an empty
    // answer keeps its separate meaning.
    if (!outcome.error.isEmpty())
        throw app::services::base::ServiceError(outcome.error);
    return outcome.result.toString();
}

// The order matters in places: `_url` is read first because the tooltips, the state text and the
// buttons depend on it, and `msg` must exist before `_fill_state` writes to it. No check is
// started here; that waits for `showEvent`.
UpdateDialog::UpdateDialog(QWidget* parent, Context& ctx_) : QDialog(parent), ctx(ctx_)
{
    setWindowTitle(TITLE);
    setLayoutDirection(Qt::RightToLeft);
    resize(620, 400);
    _url = autoupdate::manifest_url();
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(18, 16, 18, 14);
    lay->setSpacing(12);

    lay->addWidget(rich_label(version_line()));
    lay->addWidget(W::label(QStringLiteral("برنامه خودش هر چند ساعت یک‌بار نسخه متناسب با همین سیستم را بررسی و دانلود "
                                           "می‌کند؛ لازم نیست کاری بکنید."),
                            QStringLiteral("CardHint"), true));
    auto_box = new QCheckBox(QStringLiteral("بررسی و دانلود خودکار نسخه تازه (پیشنهاد می‌شود)"));
    // If the setting cannot be read, the box is shown ticked.
    auto_box->setChecked(W::run_safely(this, [this] { return autoupdate::enabled(ctx); }).value_or(true));
    // The missing permission is tested before the missing address, so a user with neither sees the
    // permission as the reason.
    if (!ctx.can(QStringLiteral("settings.edit"))) {
        auto_box->setEnabled(false);
        auto_box->setToolTip(QStringLiteral("روشن و خاموش کردن به‌روزرسانی خودکار مجوز «تنظیمات» می‌خواهد."));
    } else if (_url.isEmpty()) {
        auto_box->setEnabled(false);
        auto_box->setToolTip(NOT_SET_UP_TEXT);
    }
    // Connected after the initial `setChecked`, otherwise opening the dialog would write the
    // setting back.
    connect(auto_box, &QCheckBox::toggled, this, [this](bool on) { _toggled(on); });
    lay->addWidget(auto_box);

    msg = rich_label(QString(), QStringLiteral("CardHint"));
    lay->addWidget(msg);
    _fill_state();

    bar = new QProgressBar;
    bar->hide();
    lay->addWidget(bar);
    lay->addStretch(1);
    lay->addWidget(W::label(QStringLiteral("فایل نصب فقط با امضای دیجیتال معتبر سازنده اجرا می‌شود."),
                            QStringLiteral("CardHint"), true));

    auto* row = new QHBoxLayout;
    btn_check = W::button(QStringLiteral("بررسی همین حالا"), QStringLiteral("refresh"), QStringLiteral("Primary"),
                          [this] { check(); });
    btn_get = W::button(QStringLiteral("دانلود و نصب"), QStringLiteral("save"), QStringLiteral("Success"),
                        [this] { download_and_install(); });
    // `info` is still empty at this point, so the button is enabled just for a download that is
    // already waiting, and a click goes straight to the install question.
    const QVariantMap record = W::run_safely(this, [this] { return autoupdate::ready(ctx); }).value_or(QVariantMap());
    btn_get->setEnabled(!record.value(QStringLiteral("version")).toString().isEmpty());
    btn_close = W::button(QStringLiteral("بستن"), {}, {}, [this] { reject(); });
    row->addWidget(btn_check);
    row->addWidget(btn_get);
    row->addStretch(1);
    row->addWidget(btn_close);
    lay->addLayout(row);
    if (_url.isEmpty()) {
        btn_check->setEnabled(false);
        btn_check->setToolTip(NOT_SET_UP_TEXT);
    }
    W::fit_dialog(this);
}

// Shows the stored state again, replacing whatever a check wrote to the label. A failed read is
// treated as an empty status.
void UpdateDialog::_fill_state()
{
    const auto status = W::run_safely(this, [this] { return autoupdate::status(ctx); });
    msg->setText(state_text(status.value_or(QVariantMap()), !_url.isEmpty()));
}

void UpdateDialog::_toggled(bool on)
{
    if (W::run_safely(this, [this, on] { autoupdate::set_enabled(ctx, on); }))
        return;
    // Refused (no permission, a failed write): the box shows what is stored.
    const QSignalBlocker quiet(auto_box);
    // Without the blocker above, putting the tick back would emit `toggled` and call this method
    // again with the opposite value.
    auto_box->setChecked(!on);
}

// A dialog can be shown more than once; `_auto_checked` is set on the first showing, so the
// automatic check is considered that one time.
void UpdateDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (_auto_checked)
        return;
    _auto_checked = true;
    if (_url.isEmpty())
        return;
    // With a download waiting, no check is started: its result would fill `info`, and the button
    // would then download again instead of installing the waiting file.
    const QVariantMap record = W::run_safely(this, [this] { return autoupdate::ready(ctx); }).value_or(QVariantMap());
    if (!record.value(QStringLiteral("version")).toString().isEmpty())
        return;
    // The delay lets the show event finish and the window appear before the check opens its job.
    // With `this` as the timer's context, the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(100, this, [this] { _auto_check(); });
}

void UpdateDialog::_auto_check()
{
    // The dialog may have been closed during the delay.
    if (isVisible())
        check();
}

void UpdateDialog::closeEvent(QCloseEvent* event)
{
    // While a job is running the close request is refused with a message and the event ignored, so
    // the window stays open.
    if (app::ui::jobs::busy()) {
        W::error(this, QStringLiteral("دانلود هنوز تمام نشده است. چند لحظه صبر کنید."), SHORT_TITLE);
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Ending the busy state does not simply switch the buttons back on: the download button needs a
// result that is available, compatible and not blocked, and the check button needs an address.
void UpdateDialog::_busy(bool on)
{
    btn_check->setEnabled(!on && !_url.isEmpty());
    btn_get->setEnabled(!on && info && info->value(QStringLiteral("available")).toBool()
                        && info->value(QStringLiteral("incompatible")).toString().isEmpty()
                        && !info->value(QStringLiteral("blocked")).toBool());
    bar->setVisible(on);
}

// Runs `work` as a job and answers its result. The three other endings all give nullopt: a job
// left running in the background and a failure each show a box first, a stop by the user shows
// none. A `work` that returns a null QVariant counts as stopped, so a successful one must return a
// value.
std::optional<QVariant> UpdateDialog::_run(Work work, const QString& label, int total, const QString& detached_text)
{
    _busy(true);
    app::ui::jobs::Outcome outcome;
    // An exception from the job runner must not leave the buttons disabled and the bar showing, so
    // the state is restored before it is passed on.
    try {
        app::ui::jobs::RunOptions options;
        options.title = TITLE;
        options.label = label;
        options.total = total;
        outcome = app::ui::jobs::run(this, std::move(work), options);
    } catch (...) {
        _busy(false);
        throw;
    }
    _busy(false);
    if (outcome.detached) {
        W::error(this, detached_text.isEmpty() ? NO_ANSWER_TEXT : detached_text);
        return std::nullopt;
    }
    if (!outcome.error.isEmpty()) {
        W::error(this, outcome.error);
        return std::nullopt;
    }
    if (outcome.result.isNull())
        return std::nullopt;  // stopped by the user: nothing to tell
    return outcome.result;
}

void UpdateDialog::check()
{
    if (_url.isEmpty()) {
        msg->setText(shown(NOT_SET_UP_TEXT));
        return;
    }
    // A range of 0 to 0 makes the bar a busy indicator, since a check has no measurable progress.
    bar->setRange(0, 0);
    // A local copy, so that the worker does not reach into the dialog.
    const QString url = _url;
    const auto result = _run([url](const auto&, const auto&) { return QVariant(autoupdate::check(url)); },
                             QStringLiteral("در حال بررسی نسخه تازه ..."));
    if (!result)
        return;
    _checked(result->toMap());
    // Reached after an answer alone: a failed or stopped check returns above and is not recorded
    // as done.
    autoupdate::mark_checked(ctx);
}

// `_run` has already set the buttons from the previous `info`, so the download button has to be
// set again from the new result.
void UpdateDialog::_checked(const QVariantMap& result)
{
    info = result;
    msg->setText(check_text(result));
    btn_get->setEnabled(result.value(QStringLiteral("incompatible")).toString().isEmpty()
                        && !result.value(QStringLiteral("blocked")).toBool()
                        && result.value(QStringLiteral("available")).toBool());
}

void UpdateDialog::download_and_install()
{
    if (!info) {
        // Opened with a download already waiting: that one is installed.
        if (W::confirm(this, INSTALL_QUESTION, SHORT_TITLE))
            _install();
        return;
    }
    const QString incompatible = info->value(QStringLiteral("incompatible")).toString();
    if (!incompatible.isEmpty()) {
        W::error(this, incompatible, QStringLiteral("نسخه ناسازگار"));
        return;
    }
    bar->setRange(0, 100);
    bar->setValue(0);
    // The worker gets its own copy, so a later change of `info` cannot affect a download in
    // progress.
    const QVariantMap held = *info;
    const auto path = _run(
        [held](const app::ui::jobs::Progress& progress, const app::ui::jobs::Cancelled& cancelled) {
            // Kilobytes, so that the bar's whole numbers hold any size allowed.
            const auto report = [progress](qint64 done, qint64 total) {
                // A file of 52428800 bytes reports a total of 51200, and halfway through it 25600
                // done.
                progress(int(done / 1024), int(total / 1024), QStringLiteral("در حال دانلود ..."));
            };
            // A cancelled download becomes a null QVariant, which `_run` takes as a stop by the
            // user and passes over without a box.
            try {
                return QVariant(autoupdate::download(held, report, cancelled));
            } catch (const updater::UpdateCancelled&) {
                return QVariant();
            }
        },
        QStringLiteral("در حال دانلود فایل نصب ..."), 1, DOWNLOAD_DETACHED_TEXT);
    // An empty optional means `_run` has already told the user what was needed, so nothing more is
    // shown.
    if (path)
        _got(path->toString());
}

void UpdateDialog::_got(const QString& path)
{
    // Recorded before the question is asked, so a user who declines now can still be offered the
    // file later.
    if (info) {
        try {
            autoupdate::store_ready(ctx, info->value(QStringLiteral("version")).toString(), path,
                                    info->value(QStringLiteral("notes")).toString(),
                                    info->value(QStringLiteral("sha256")).toString(),
                                    info->value(QStringLiteral("manifest")).toByteArray());
        } catch (const std::exception&) {
            // The hand-over goes on; only the later offer in the top bar is lost.
        }
    }
    // Declining keeps the downloaded file and tells the user where it is.
    if (!W::confirm(this, INSTALL_QUESTION, SHORT_TITLE)) {
        W::info(this, QStringLiteral("فایل نصب اینجا ذخیره شد:\n") + path, SHORT_TITLE);
        return;
    }
    _install();
}

// Closes the program only after the install step has answered a file; a failure or an empty answer
// leaves both the dialog and the program open.
void UpdateDialog::_install()
{
    QString file;
    try {
        file = install_ready(this, ctx);
    } catch (const app::services::base::ServiceError& failure) {
        W::error(this, failure.message());
        // The failed attempt may have changed the stored record, so the label is read afresh.
        _fill_state();
        btn_get->setEnabled(info && info->value(QStringLiteral("available")).toBool());
        return;
    }
    if (file.isEmpty())
        return;
    // The dialog is ended before the top window is closed, so that it is not still open when the
    // program shuts down.
    accept();
    QWidget* top = parentWidget();
    // The dialog's parent may be a page deep inside the window, so the climb goes on to the widget
    // without a parent.
    while (top && top->parentWidget())
        top = top->parentWidget();
    if (!top)
        return;
    // The main window has its own way of closing for an update and is told whether the install
    // restarts the program; another kind of top window is closed plainly.
    if (auto* main = qobject_cast<app::ui::main_window::MainWindow*>(top))
        main->close_for_update(autoupdate::install_restarts());
    else
        top->close();
}

}  // namespace app::ui::pages::update_dialog
