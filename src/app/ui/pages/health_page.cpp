/*
 * Runs the program's health checks and shows their findings in a table, with a verdict banner
 * above it. A run has two stages: refresh() starts the quick checks under a veil and show_report()
 * draws them, then _start_integrity() sends the database check to a background worker whose
 * verdict comes back through _integrity_landed() and is drawn by show_report() again. The page and
 * that worker share only a stop flag and a progress counter, both atomic and held by shared
 * pointers. The two dialogs below build the support report and drive the status packet, and both
 * start their background work on a context made by own_context().
 */
#include "app/ui/pages/health_page.h"

#include "app/config.h"
#include "app/core/background.h"
#include "app/core/jalali.h"
#include "app/core/log.h"
#include "app/services/autoupdate/vendor_ping.h"
#include "app/ui/jobs.h"
#include "app/ui/pages/update_dialog.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/safe_call.h"
#include "app/ui/widgets/veiled.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace app::ui::pages::health_page {

namespace W = app::ui::widgets;
namespace health = app::services::health;
namespace vendor_ping = app::services::vendor_ping;
using app::ui::theme::C;

namespace {

// Gives the theme key that the table's status column looks up in C(). INFO has no branch of its
// own and takes the muted colour, as does any status not known here.
QString status_color_key(const QString& status)
{
    if (status == health::ERROR)
        return QStringLiteral("danger");
    if (status == health::WARN)
        return QStringLiteral("warning");
    if (status == health::OK)
        return QStringLiteral("success");
    return QStringLiteral("muted");
}

// A context of the worker's own on the same company and session: the worker
// reads through its own connections and may outlive the window that started it.
std::shared_ptr<Context> own_context(Context& ctx) { return std::make_shared<Context>(ctx.db, ctx.session); }

// The box has no parent when it is returned, so the caller must add it to a layout, which gives it
// an owner. The text is set as plain text, so markup inside a report or packet is shown as typed.
QPlainTextEdit* read_only_box(const QString& text)
{
    auto* box = new QPlainTextEdit;
    box->setReadOnly(true);
    box->setPlainText(text);
    return box;
}

}  // namespace

// Unlike status_color_key(), this gives INFO its own branch, and the two must be extended together
// when a status is added: one gives the word in the cell, the other its colour.
QString status_title(const QString& status)
{
    if (status == health::ERROR)
        return QStringLiteral("ایراد جدی");
    if (status == health::WARN)
        return QStringLiteral("بررسی کنید");
    if (status == health::INFO)
        return QStringLiteral("اطلاعات");
    if (status == health::OK)
        return QStringLiteral("سالم");
    return {};
}

QList<QVariantMap> table_rows(const Report& report)
{
    // Sorted in a copy, because the report is const here and its own order is the tie-breaker that
    // the sort keeps.
    QList<health::Check> checks = report.checks;
    // The lower rank comes first, and the group decides only between equal ranks. Two checks of
    // equal rank in groups B and A change places, while two in the same group stay in the order in
    // which the run made them, which a plain std::sort would not promise.
    std::stable_sort(checks.begin(), checks.end(), [](const health::Check& a, const health::Check& b) {
        if (health::rank(a.status) != health::rank(b.status))
            return health::rank(a.status) < health::rank(b.status);
        return a.group < b.group;
    });
    QList<QVariantMap> rows;
    // For a value of /srv/data and a detail of "/srv/data: 20 GB", the first nine characters are
    // isolated as one run and ": 20 GB" separately. An empty value would pass the startsWith test
    // for every detail, but it is not an absolute path, so such a detail is isolated as ordinary
    // text.
    for (const health::Check& c : checks) {
        // A result that starts with the folder the check is about (the data
        // folder) keeps the folder as one left-to-right run, whatever its
        // folders are called, drawn in the Latin face as every path is.
        const bool path = QDir::isAbsolutePath(c.value) && c.detail.startsWith(c.value);
        // Versions and numbers read left to right inside the Persian text.
        const QString detail =
            path ? W::isolate_whole(c.value) + W::isolate_ltr(c.detail.mid(c.value.size())) : W::isolate_ltr(c.detail);
        // Two of these keys have no column of their own: "status" feeds the colour of the status
        // cell and "detail_is_path" decides the face of the detail cell. Renaming either one here
        // means renaming it in the column lambdas of the page too.
        rows << QVariantMap{{QStringLiteral("status"), c.status}, {QStringLiteral("status_title"), status_title(c.status)},
                            {QStringLiteral("group"), c.group},   {QStringLiteral("title"), c.title},
                            {QStringLiteral("detail"), detail},   {QStringLiteral("detail_is_path"), path},
                            {QStringLiteral("fix"), W::isolate_ltr(c.fix)}};
    }
    return rows;
}

// ---- page

HealthPage::HealthPage(Context& context, app::ui::main_window::MainWindow* main_window, QWidget* place)
    : W::Page(place), ctx(context), main(main_window)
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(10);

    auto* row = new QHBoxLayout;
    btn_refresh = W::button(QStringLiteral("بررسی دوباره"), QStringLiteral("refresh"), QStringLiteral("Primary"),
                            [this] { refresh(); });
    btn_report = W::button(QStringLiteral("ذخیره گزارش وضعیت"), QStringLiteral("save"), {}, [this] { save_report(); },
                           QStringLiteral("یک فایل متنی برای فرستادن به پشتیبانی"));
    // Inside this class vendor_ping() is the page's own method, while the namespace alias of the
    // same name is what stands before :: in the packet dialog.
    btn_ping = W::button(QStringLiteral("ارسال وضعیت به سازنده"), QStringLiteral("cloud"), {}, [this] { vendor_ping(); },
                         QStringLiteral("دیدن دقیق آنچه فرستاده می‌شود، روشن و خاموش کردن، و ارسال دستی"));
    btn_update = W::button(QStringLiteral("به‌روزرسانی برنامه"), QStringLiteral("import"), {}, [this] { open_updates(); },
                           QStringLiteral("بررسی نسخه تازه همین حالا، و روشن و خاموش کردن به‌روزرسانی خودکار"));
    row->addWidget(btn_refresh);
    row->addWidget(btn_report);
    row->addWidget(btn_ping);
    row->addWidget(btn_update);
    row->addStretch(1);
    row->addWidget(W::help_link(this, QStringLiteral("health")));
    root->addLayout(row);

    banner = new W::Banner(QString(), false);
    // The verdict in bold: a text of our own, never data.
    banner->text->setTextFormat(Qt::RichText);
    root->addWidget(banner);

    // The whole line hides and shows as one widget: it is built hidden, shown by
    // _start_integrity() and hidden again when the verdict lands.
    integrity_row = new QWidget;
    auto* line = new QHBoxLayout(integrity_row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(W::label(QStringLiteral("بررسی کامل سلامت پایگاه داده…"), QStringLiteral("CardHint")));
    integrity_bar = new QProgressBar;
    // The scale is thousandths, the same one the worker stores. Both ends must change together, or
    // the bar would stop short or fill too early.
    integrity_bar->setRange(0, 1000);
    integrity_bar->setTextVisible(false);
    line->addWidget(integrity_bar, 1);
    // Stop only raises the flag. The line stays visible until the worker notices it and its result
    // lands, so the button goes grey at once to show that the click was taken.
    btn_stop = W::button(QStringLiteral("توقف"), QStringLiteral("close"), {}, [this] {
        if (_integrity_stop)
            _integrity_stop->store(true);
        btn_stop->setEnabled(false);
    });
    line->addWidget(btn_stop);
    integrity_row->hide();
    root->addWidget(integrity_row);
    // The worker never touches a widget. It writes an atomic counter, and this timer reads it on
    // the UI thread five times a second, however often the check reports progress.
    _integrity_timer = new QTimer(this);
    _integrity_timer->setInterval(200);
    connect(_integrity_timer, &QTimer::timeout, this, [this] {
        if (_integrity_done)
            integrity_bar->setValue(int(_integrity_done->load()));
    });

    W::Columns columns;
    // The colour is chosen from the raw status and not from the title shown, so the Persian
    // wording can change without losing the colours.
    columns << W::Column{.key = QStringLiteral("status_title"),
                         .title = QStringLiteral("وضعیت"),
                         .width = 100,
                         .color = [](const W::RowMap& r) { return C()[status_color_key(r.value(QStringLiteral("status")).toString())]; },
                         .align = QStringLiteral("center")};
    columns << W::Column{.key = QStringLiteral("group"), .title = QStringLiteral("بخش"), .width = 90};
    columns << W::Column{.key = QStringLiteral("title"), .title = QStringLiteral("بررسی"), .width = 200};
    // The face is decided row by row: only a detail that table_rows() marked as a path is drawn in
    // the Latin one.
    columns << W::Column{.key = QStringLiteral("detail"),
                         .title = QStringLiteral("نتیجه"),
                         .width = 330,
                         .latin_if = [](const W::RowMap& r) { return r.value(QStringLiteral("detail_is_path")).toBool(); }};
    columns << W::Column{.key = QStringLiteral("fix"), .title = QStringLiteral("راه‌حل"), .width = 430};
    table = new W::DataTable(columns, this, QStringLiteral("fix"));
    root->addWidget(table, 1);

    root->addWidget(W::label(QStringLiteral("اگر ستون «راه‌حل» پر است، همان کار را انجام دهید. اگر نشد، دکمه «ذخیره گزارش وضعیت» "
                                            "را بزنید و فایل را برای پشتیبانی بفرستید."),
                             QStringLiteral("CardHint"), true));
    // Must stay last: the run disables btn_refresh at once, and its later steps use the banner,
    // the table, the progress line and the timer built above.
    refresh();
}

// Nothing is waited for here. The worker holds its own shared copies of the flag and the counter,
// so both outlive the page, and the result it posts finds the QPointer empty.
HealthPage::~HealthPage()
{
    // A check still running ends at its next step; its result is dropped.
    if (_integrity_stop)
        _integrity_stop->store(true);
}

void HealthPage::refresh()
{
    // The quick checks first, under the veil; the integrity check, which reads
    // the whole file, after them on a worker whose reads take connections of
    // their own, while the page shows what the quick checks found.
    if (_running)
        return;
    // Stays set through both stages and is cleared only when the quick checks give no result or
    // when the integrity check lands. A call in between returns without queuing another run.
    _running = true;
    btn_refresh->setEnabled(false);
    // The context is made here, while the lambda is being built, and the worker then uses only
    // that copy and never the page or its ctx.
    W::run_veiled(this, QStringLiteral("در حال بررسی سلامت برنامه..."), [own = own_context(ctx)] { return health::run_quick(*own); },
                  [this](const std::optional<Report>& result) {
                      // With no result the former report stays on the page. The flag and the
                      // button must be released here, since no integrity check follows to do it
                      // and refresh() would otherwise stay blocked.
                      if (!result) {
                          _running = false;
                          btn_refresh->setEnabled(true);
                          return;
                      }
                      // The order matters: _integrity_landed() adds its row to the stored report,
                      // so the quick findings must be stored before the second stage starts.
                      show_report(*result);
                      _start_integrity();
                  });
}

namespace {

// Made once and never destroyed: a check still ending at exit finds it.
app::core::background::Runs& integrity_runs()
{
    static auto* runs = new app::core::background::Runs("health-check", QStringLiteral("integrity check"),
                                                        app::core::log::get(QStringLiteral("app.ui.health_page")));
    return *runs;
}

}  // namespace

void HealthPage::_start_integrity()
{
    // A new flag and counter for each run, instead of resetting the old ones: setting a shared
    // flag back to false could revive an earlier worker that has not yet seen its stop. The flag's
    // address also serves as the identity of the run when the result lands.
    auto stop = std::make_shared<std::atomic_bool>(false);
    auto done = std::make_shared<std::atomic<qint64>>(0);
    _integrity_stop = stop;
    _integrity_done = done;
    integrity_bar->setValue(0);
    // Needed after a run that was stopped, because the Stop click left the button disabled.
    btn_stop->setEnabled(true);
    integrity_row->show();
    _integrity_timer->start();
    // A counted background run that needs only the file's path: closing the
    // window is not held up by it, and the page's end stops it at its next step.
    QPointer<HealthPage> page(this);
    // The worker gets copies of the path, the shared flag, the counter and the guarded page
    // pointer, but neither ctx nor this. It only carries the page pointer along and leaves looking
    // through it to the UI thread.
    integrity_runs().start([path = ctx.db.path(), stop, done, page](const std::atomic_bool& stop_all) {
        std::optional<health::Check> check;
        // The verdict stays empty when the call throws, so the code below has one way to say "no
        // verdict" and the result is still posted, which is what frees the refresh button.
        try {
            check = health::integrity_check_at(path, [stop, done, &stop_all](qint64 part, qint64 whole) {
                // Multiplying before dividing keeps the fraction: 250 of 2000 gives 125, or 12.5
                // percent, where 250 / 2000 would already be 0. A whole of zero leaves the bar
                // where it was and avoids a division by zero, and the clamp holds a part larger
                // than the whole at 1000.
                if (whole > 0)
                    done->store(std::clamp<qint64>(part * 1000 / whole, 0, 1000));
                // Either flag ends the check: the page's own, or the one that the set of
                // background runs passes in.
                return stop->load() || stop_all.load();
            });
        } catch (...) {
            // Stopped: no verdict.
        }
        // A stop can arrive just as the check finishes. The verdict is dropped then as well, so a
        // stopped run is always shown as stopped.
        if (stop->load() || stop_all.load())
            check.reset();
        // Posted to qApp and not to the page, because the page may be destroyed while the worker
        // is still running. The queued call runs on the UI thread, where the page's widgets may be
        // touched.
        QMetaObject::invokeMethod(
            qApp,
            [page, stop, check] {
                // The pointer test covers a page that is gone, and the flag comparison a result
                // from a run that is no longer the current one. Both are done on the UI thread, so
                // the page cannot disappear between the test and the call.
                if (page && page->_integrity_stop == stop)
                    page->_integrity_landed(check);
            },
            Qt::QueuedConnection);
    });
}

void HealthPage::_integrity_landed(const std::optional<health::Check>& check)
{
    // Everything that _start_integrity() and refresh() switched on is undone before the report is
    // looked at, so the early return below still leaves a page that can run again.
    _integrity_timer->stop();
    integrity_row->hide();
    // Dropping the flag makes checking_integrity() answer false.
    _integrity_stop.reset();
    _integrity_done.reset();
    _running = false;
    btn_refresh->setEnabled(true);
    if (!report)
        return;
    // The row is added to a copy, and show_report() then stores and draws it, so the stored report
    // and the table change together.
    Report full = *report;
    // An empty check becomes an INFO row, muted and without a warning, that tells the user how to
    // run the check again.
    health::add_integrity(full, check.value_or(health::Check{
                                    QStringLiteral("db_integrity"), health::GROUP_DATA, QStringLiteral("سلامت پایگاه داده"),
                                    health::INFO, QStringLiteral("بررسی کامل پایگاه داده متوقف شد."),
                                    QStringLiteral("برای بررسی کامل، «بررسی دوباره» را بزنید.")}));
    show_report(full);
}

// Called twice in a full run, first with the quick checks and then with the integrity row added.
// The rows are replaced as a whole, and the same stored report is what save_report() hands to its
// dialog.
void HealthPage::show_report(const Report& fresh)
{
    report = fresh;
    table->set_rows(table_rows(fresh));
    // The banner renders rich text, so the summary and the time are escaped and only the tags
    // written here act as markup.
    banner->setText(QStringLiteral("<b>") + fresh.summary().toHtmlEscaped()
                    + QStringLiteral("</b> &nbsp;·&nbsp; آخرین بررسی: ") + fresh.ran_at.toHtmlEscaped());
}

void HealthPage::save_report()
{
    // The dialog takes a copy, so a check landing later does not change the text being saved.
    // Opened before the first result it gets an empty optional and makes a run of its own; opened
    // during the second stage it gets the quick checks alone.
    SupportReportDialog dialog(this, ctx, report);
    dialog.exec();
}

void HealthPage::open_updates()
{
    app::ui::pages::update_dialog::UpdateDialog dialog(this, ctx);
    dialog.exec();
}

void HealthPage::vendor_ping()
{
    {
        // The inner block destroys the dialog before the new run begins. The run follows however
        // the dialog was closed, because a manual send may have taken place before it was
        // cancelled.
        VendorPingDialog dialog(this, ctx);
        dialog.exec();
    }
    refresh();
}

// ---- support report

SupportReportDialog::SupportReportDialog(QWidget* parent, Context& context, std::optional<Report> given)
    : QDialog(parent), ctx(context), report(std::move(given))
{
    setWindowTitle(QStringLiteral("گزارش وضعیت برای پشتیبانی"));
    setLayoutDirection(Qt::RightToLeft);
    resize(640, 440);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(18, 16, 18, 14);
    lay->setSpacing(10);
    lay->addWidget(W::label(QStringLiteral("اگر مشکلی دارید، به‌جای توضیح تلفنی این فایل را بفرستید. همه‌چیزی که برای پیدا کردن علت "
                                           "لازم است داخلش هست."),
                            QStringLiteral("CardHint"), true));
    lay->addWidget(new W::Banner(QStringLiteral("در این فایل هیچ رمزی و هیچ اطلاعاتی از مشتریان و رانندگان شما نیست — فقط وضعیت "
                                                "برنامه و تعدادها.")));
    lay->addWidget(W::label(QStringLiteral("مشکل را کوتاه بنویسید (اختیاری):"), QStringLiteral("FieldLabel")));
    note = new QPlainTextEdit;
    note->setPlaceholderText(QStringLiteral("مثلا: موقع ساخت گزارش ماهانه برنامه بسته می‌شود."));
    note->setFixedHeight(90);
    // Tab moves on to the buttons instead of typing a tab into the note.
    note->setTabChangesFocus(true);
    lay->addWidget(note);
    lay->addStretch(1);

    auto* row = new QHBoxLayout;
    btn_preview = W::button(QStringLiteral("نمایش متن"), QStringLiteral("eye"), QStringLiteral("Ghost"), [this] { preview(); });
    btn_cancel = W::button(QStringLiteral("انصراف"), {}, {}, [this] { reject(); });
    btn_save = W::button(QStringLiteral("ذخیره فایل"), QStringLiteral("save"), QStringLiteral("Success"), [this] { save(); });
    row->addWidget(btn_preview);
    row->addStretch(1);
    row->addWidget(btn_cancel);
    row->addWidget(btn_save);
    lay->addLayout(row);
    // Only saving needs the permission: the preview stays open to a user without it, and the
    // tooltip says why the button is grey.
    if (!ctx.can(QStringLiteral("settings.edit"))) {
        btn_save->setEnabled(false);
        btn_save->setToolTip(QStringLiteral("ذخیره گزارش وضعیت مجوز «تنظیمات» می‌خواهد."));
    }
    W::fit_dialog(this);
    note->setFocus();

    if (!report) {
        // No run has landed on the page: make one here, off the UI thread.
        btn_preview->setEnabled(false);
        // Remembers the answer of the permission test above. Enabling Save unconditionally after
        // the run would give it to a user who may not use it.
        const bool may_save = btn_save->isEnabled();
        btn_save->setEnabled(false);
        // This is health::run and not the page's run_quick, since no second stage follows here to
        // add what the quick checks leave out.
        W::run_veiled(this, QStringLiteral("در حال بررسی سلامت برنامه..."), [own = own_context(ctx)] { return health::run(*own); },
                      [this, may_save](const std::optional<Report>& result) {
                          // Without a result there is nothing to show or save, so both buttons
                          // stay off and Cancel is the way out.
                          if (!result)
                              return;
                          report = *result;
                          btn_preview->setEnabled(true);
                          btn_save->setEnabled(may_save);
                      });
    }
}

QString SupportReportDialog::_text() const
{
    // Built anew on each call, so preview and save both carry the note as it stands at that
    // moment. A missing report is passed as a null pointer, and otherwise the pointer looks into
    // this dialog's own optional.
    return health::support_text(ctx, report ? &*report : nullptr, note->toPlainText());
}

void SupportReportDialog::preview()
{
    const auto text = W::run_safely(this, [this] { return _text(); });
    if (!text)
        return;
    // The window lives on the stack and owns its children. The close button may hold a reference
    // to it because exec() returns before the window goes out of scope.
    QDialog window(this);
    window.setWindowTitle(QStringLiteral("متن گزارش"));
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(760, 620);
    auto* lay = new QVBoxLayout(&window);
    QPlainTextEdit* shown = read_only_box(*text);
    shown->setObjectName(QStringLiteral("ReportText"));
    lay->addWidget(shown);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton* close = W::button(QStringLiteral("بستن"), {}, {}, [&window] { window.accept(); });
    row->addWidget(close);
    lay->addLayout(row);
    W::fit_dialog(&window);
    close->setFocus();
    window.exec();
}

QString SupportReportDialog::suggested_path()
{
    // The slashes of the date must go, since they would be read as folders: 1403/05/09 becomes
    // 1403-05-09 in the name.
    return QDir::home().filePath(QStringLiteral("وضعیت-") + app::core::jalali::today().replace(QLatin1Char('/'), QLatin1Char('-'))
                                 + QStringLiteral(".txt"));
}

void SupportReportDialog::save()
{
    const QString path = W::save_file_name(this, QStringLiteral("ذخیره گزارش وضعیت"), suggested_path(),
                                           QStringLiteral("متن (*.txt)"));
    // An empty path means that the file dialog was cancelled, and the report dialog stays open
    // with its note.
    if (path.isEmpty())
        return;
    // The dialog closes only after the file has been written. When writing fails it stays open, so
    // the user can choose another place without typing the note again.
    const auto saved = W::run_safely(this, [&] { health::save_support_report(ctx, path, _text()); });
    if (!saved)
        return;
    W::info(this,
            QStringLiteral("گزارش ذخیره شد:\n") + path + QStringLiteral("\n\nاین فایل را برای ") + app::config::SUPPORT_NAME
                + QStringLiteral(" بفرستید:\n") + app::config::SUPPORT_PHONE,
            QStringLiteral("گزارش وضعیت"));
    accept();
}

// ---- status packet

VendorPingDialog::VendorPingDialog(QWidget* parent, Context& context) : QDialog(parent), ctx(context)
{
    setWindowTitle(QStringLiteral("ارسال وضعیت به سازنده"));
    setLayoutDirection(Qt::RightToLeft);
    // Its size where the screen has room, not its least: a small screen gets it
    // within its share.
    resize(760, 620);
    auto* lay = new QVBoxLayout(this);
    lay->setSpacing(9);
    // A failed read falls back to an empty map, and the dialog still opens: the box is unticked,
    // no notice appears and the last send is shown as a dash.
    const QVariantMap state = W::run_safely(this, [this] { return vendor_ping::status(ctx); }).value_or(QVariantMap());

    lay->addWidget(W::label(QStringLiteral("روزی یک‌بار یک بسته کوچک به سازنده فرستاده می‌شود تا بداند ")
                                + QStringLiteral("نسخه‌تان قدیمی است یا نه، و پشتیبان‌گیری درست انجام می‌شود. این کار هیچ امکانی از "
                                                 "برنامه را روشن یا خاموش نمی‌کند و خاموش کردنش هیچ اشکالی در کار برنامه ایجاد "
                                                 "نمی‌کند."),
                            QStringLiteral("CardHint"), true));
    on = new QCheckBox(QStringLiteral("ارسال روزانه وضعیت روشن باشد"));
    on->setChecked(state.value(QStringLiteral("on")).toBool());
    lay->addWidget(on);
    // Puts one bullet before the first item and one between the others, so a and b become two
    // lines that each start with a bullet.
    const auto bullets = [](const QStringList& items) { return QStringLiteral("• ") + items.join(QStringLiteral("\n• ")); };
    lay->addWidget(W::label(QStringLiteral("چه چیزی فرستاده می‌شود:"), QStringLiteral("FieldLabel")));
    lay->addWidget(W::label(bullets(vendor_ping::WHAT_IS_SENT), QStringLiteral("CardHint"), true));
    lay->addWidget(W::label(QStringLiteral("چه چیزی فرستاده نمی‌شود:"), QStringLiteral("FieldLabel")));
    lay->addWidget(W::label(bullets(vendor_ping::WHAT_IS_NOT_SENT), QStringLiteral("CardHint"), true));

    const QString notice_text = state.value(QStringLiteral("notice")).toString();
    if (!notice_text.isEmpty()) {
        notice = new W::Banner(QString());
        notice->text->setTextFormat(Qt::RichText);
        // The maker's words are shown as text, whatever markup they hold.
        notice->setText(QStringLiteral("<b>پیام سازنده:</b> ") + notice_text.toHtmlEscaped());
        lay->addWidget(notice);
    }

    const QString at = state.value(QStringLiteral("at")).toString();
    const QString last = state.value(QStringLiteral("last")).toString();
    const QString error = state.value(QStringLiteral("error")).toString();
    // The nested choice prefers "at", then "last", and shows a dash when both are empty.
    QString line = QStringLiteral("آخرین ارسال موفق: ") + (!at.isEmpty() ? at : !last.isEmpty() ? last : QStringLiteral("—"));
    if (!error.isEmpty())
        line += QStringLiteral("  ·  آخرین خطا: ") + error;
    last_line = W::label(line, QStringLiteral("CardHint"), true);
    lay->addWidget(last_line);

    lay->addWidget(W::label(QStringLiteral("متن دقیق بسته (همین حالا ساخته شد):"), QStringLiteral("FieldLabel")));
    // When the packet cannot be built the box is simply left empty, and the switch can still be
    // used.
    const auto packet = W::run_safely(this, [this] { return vendor_ping::preview(ctx); });
    box = read_only_box(packet.value_or(QString()));
    box->setObjectName(QStringLiteral("PacketText"));
    // The dialog runs right to left, but the packet text is laid out left to right in a
    // fixed-width face.
    box->setLayoutDirection(Qt::LeftToRight);
    box->setStyleSheet(QStringLiteral("font-family:monospace;"));
    lay->addWidget(box, 1);

    auto* row = new QHBoxLayout;
    btn_send = W::button(QStringLiteral("ارسال همین حالا"), QStringLiteral("cloud"), QStringLiteral("Primary"),
                         [this] { send_now(); });
    btn_save = W::button(QStringLiteral("ذخیره و بستن"), QStringLiteral("save"), QStringLiteral("Success"),
                         [this] { save_close(); });
    btn_close = W::button(QStringLiteral("بستن"), {}, {}, [this] { reject(); });
    row->addWidget(btn_send);
    row->addStretch(1);
    row->addWidget(btn_save);
    row->addWidget(btn_close);
    lay->addLayout(row);
    if (!ctx.can(QStringLiteral("settings.edit"))) {
        const QString why = QStringLiteral("روشن و خاموش کردن و ارسال دستی مجوز «تنظیمات» می‌خواهد.");
        // The casts give the list one element type, without which it could not mix a check box
        // with buttons. Close is left out, so the window can still be closed.
        for (QWidget* w : {static_cast<QWidget*>(on), static_cast<QWidget*>(btn_send), static_cast<QWidget*>(btn_save)}) {
            w->setEnabled(false);
            w->setToolTip(why);
        }
    }
    W::fit_dialog(this);
    on->setFocus();
}

// Both Send and Save go through here, so the stored switch matches the box before either goes on.
// Closing the window with the other button leaves the stored switch as it was.
bool VendorPingDialog::_apply_switch()
{
    return bool(W::run_safely(this, [this] { vendor_ping::set_enabled(ctx, on->isChecked()); }));
}

void VendorPingDialog::send_now()
{
    if (!_apply_switch())
        return;
    // The unticked box has already been stored as "off" by now, so this message tells the user
    // about the setting as it stands.
    if (!on->isChecked()) {
        W::info(this, QStringLiteral("ارسال وضعیت خاموش است. برای ارسال، اول تیک بالا را بزنید."), QStringLiteral("ارسال وضعیت"));
        return;
    }
    // A context of the job's own: a job the user stops may outlive this window.
    auto own = own_context(ctx);
    app::ui::jobs::RunOptions options;
    options.title = QStringLiteral("ارسال وضعیت");
    options.label = QStringLiteral("در حال ارسال وضعیت به سازنده…");
    // The job captures only its own context. The outcome is then read in a fixed order: detached
    // first, since the job is still running and has no result yet, then stopped, then the error,
    // and the result map last.
    const auto outcome = app::ui::jobs::run(
        this, [own](const app::ui::jobs::Progress&, const app::ui::jobs::Cancelled&) {
            return QVariant(vendor_ping::send(*own, true));
        },
        options);
    // Stopped too late, the send goes on and records its outcome itself.
    if (outcome.detached) {
        W::info(this,
                app::ui::jobs::DETACHED_TEXT
                    + QStringLiteral("\n\nنتیجه‌اش، وقتی تمام شود، در صفحه «سلامت برنامه» دیده می‌شود."),
                QStringLiteral("ارسال وضعیت"));
        return;
    }
    if (outcome.stopped)
        return;
    if (!outcome.error.isEmpty()) {
        W::error(this, outcome.error, QStringLiteral("ارسال وضعیت"));
        return;
    }
    // Sent before "ok" is looked at, so listeners hear of a finished send whether or not it
    // succeeded.
    ctx.notify(QStringLiteral("settings"));
    const QVariantMap result = outcome.result.toMap();
    if (result.value(QStringLiteral("ok")).toBool()) {
        QString text = QStringLiteral("✓ وضعیت با موفقیت فرستاده شد.");
        const QString latest = result.value(QStringLiteral("latest")).toString();
        const QString said = result.value(QStringLiteral("notice")).toString();
        // The newest version and the maker's message are optional and get a paragraph only when
        // they are present.
        if (!latest.isEmpty())
            text += QStringLiteral("\n\nتازه‌ترین نسخه موجود: ") + latest;
        if (!said.isEmpty())
            text += QStringLiteral("\n\nپیام سازنده:\n") + said;
        W::info(this, text, QStringLiteral("ارسال وضعیت"));
    } else {
        // A failure without a text of its own gets a general sentence, so the box is never empty.
        const QString error = result.value(QStringLiteral("error")).toString();
        W::error(this, error.isEmpty() ? QStringLiteral("ارسال انجام نشد.") : error, QStringLiteral("ارسال وضعیت"));
    }
}

void VendorPingDialog::save_close()
{
    // When the switch is refused the dialog stays open, and the user does not take the change for
    // saved.
    if (_apply_switch())
        accept();
}

}  // namespace app::ui::pages::health_page
