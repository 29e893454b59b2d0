/*
 * Builds the page on which a user backs up the company's data, restores it, or moves the data
 * folder. The constructor lays out the buttons and an empty table, and refresh() fills the table
 * and the location text. Each action first asks its questions with dialogs, then hands the slow
 * work to a job and turns the job's outcome into a message. A backup and the check of a chosen
 * file use a worker context, because those jobs may go on after the page stops waiting. A restore
 * and a folder change use the page's own context, are run to their end after the main window
 * agreed through quiesce(), and finish by restarting the program when there is a main window.
 */
#include "app/ui/pages/admin/admin_pages.h"

#include "app/config.h"
#include "app/core/backup.h"
#include "app/core/datastore.h"
#include "app/core/jalali.h"
#include "app/services/data_safety.h"
#include "app/ui/jobs.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/pages/cloud_pages/cloud_pages.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/column_fit.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/layouts.h"
#include "app/ui/widgets/return_keys.h"
#include "app/ui/widgets/safe_call.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace app::ui::pages::admin_pages {

namespace W = app::ui::widgets;
namespace backup = app::core::backup;
namespace datastore = app::core::datastore;
namespace data_safety = app::services::data_safety;
namespace config = app::config;
using app::ui::theme::C;

namespace {

// The divisor is 1024 * 1024, so 1572864 bytes give "1.5". The English locale keeps Latin digits
// whatever the system's language is, and groups thousands: 2 GiB gives "2,048.0".
QString megabytes(qint64 bytes) { return QLocale(QLocale::English).toString(double(bytes) / 1048576.0, 'f', 1); }

// Whole kilobytes, an exact half going to the even neighbour.
QString kilobytes(qint64 bytes)
{
    // 1536 bytes are 1 whole and a rest of 512; 1 is odd, so the answer is 2. 2560 bytes are 2 and
    // 512; 2 is even and stays. 2561 bytes leave 513 and go up to 3. A file of exactly 512 bytes
    // shows as "0 KB".
    qint64 whole = bytes / 1024;
    const qint64 rest = bytes % 1024;
    if (rest > 512 || (rest == 512 && whole % 2 == 1))
        ++whole;
    return QLocale(QLocale::English).toString(whole) + QStringLiteral(" KB");
}

// Runs `fn` and turns the errors that carry a sentence for the user into service errors.
template <class F>
auto with_sentences(F&& fn)
{
    // Exceptions of other types pass through unchanged, which lets restore() catch
    // data_safety::Stopped outside this call. The return type is that of `fn`, so one helper
    // serves calls with different results.
    try {
        return fn();
    } catch (const backup::InvalidBackup& e) {
        throw app::services::base::ServiceError(e.message());
    } catch (const backup::BackupError& e) {
        throw app::services::base::ServiceError(e.message());
    } catch (const app::core::cloud::CloudError& e) {
        throw app::services::base::ServiceError(e.message());
    }
}

// Adapts the job's progress callback, which takes int steps and a text, to the byte counts that
// the backup code reports.
backup::Progress as_backup_progress(const jobs::Progress& progress)
{
    // `progress` is captured by copy because the returned function outlives this call. Shifting by
    // 20 turns bytes into whole MiB, which also keeps large files within int. The total handed to
    // the bar is at least 1, so a file below 1 MiB does not give it an empty range; the text keeps
    // the real figure. With 5 MiB done of 12.5 MiB the call is progress(5, 12, "5 / 12 MB").
    return [progress](qint64 done, qint64 total) {
        progress(int(done >> 20), int(std::max<qint64>(total >> 20, 1)),
                 QStringLiteral("%1 / %2 MB").arg(done >> 20).arg(total >> 20));
    };
}

// The stretch takes up the spare width, so the button keeps its natural size at the start of the
// row. The holder has no parent yet; the caller has to put it into a layout, which then takes it
// over.
QWidget* button_row(QPushButton* button)
{
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(button);
    row->addStretch(1);
    return holder;
}

}  // namespace

// Only the widgets are made here. The table has no rows and the location text stays empty until
// refresh() runs. `main_window` may be null: the actions that need it test for that first.
BackupPage::BackupPage(app::services::base::Context& context, app::ui::main_window::MainWindow* main_window,
                       QWidget* place)
    : W::Page(place), ctx(context), main(main_window)
{
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(14);

    // Each part is made where it stays, the scroll area with its card still
    // empty and the list in its card: nothing Qt has polished is moved into
    // the page, and styled again, as it opens.
    auto* actions = new W::Card(QStringLiteral("تهیه پشتیبان"));
    // The column of actions is tall: a low window scrolls it instead of cutting it.
    QScrollArea* actions_area = W::scrolled(actions, this);
    // The limit leaves the rest of the page's width to the list of backups, which is added with a
    // stretch of 1.
    actions_area->setMaximumWidth(476);
    root->addWidget(actions_area);
    // Both helpers capture by reference and are used only inside this constructor, so `actions` is
    // still in scope whenever they run.
    const auto hint = [&](const QString& text) { actions->add(W::label(text, QStringLiteral("CardHint"), true)); };
    const auto title = [&](const QString& text) { actions->add(W::label(text, QStringLiteral("CardTitle"))); };
    hint(QStringLiteral("از کل اطلاعات شرکت (همه ماژول‌ها) یک فایل پشتیبان کامل تهیه می‌شود. توصیه می‌شود پشتیبان را روی "
                        "فلش یا فضای ابری هم نگهداری کنید."));
    btn_backup = actions->add(W::button(QStringLiteral("پشتیبان‌گیری در پوشه پیش‌فرض"), QStringLiteral("backup"),
                                        QStringLiteral("Primary"), [this] { backup_default(); }));
    btn_backup_to = actions->add(W::button(QStringLiteral("پشتیبان‌گیری در مسیر دلخواه (فلش / ...)"),
                                           QStringLiteral("folder"), {}, [this] { backup_to(); }));
    // The folder is read at the click, not when the page is built, so the button opens the one in
    // force at that moment.
    btn_open = actions->add(W::button(QStringLiteral("بازکردن پوشه پشتیبان‌ها"), QStringLiteral("folder"),
                                      QStringLiteral("Ghost"), [] {
                                          QDesktopServices::openUrl(QUrl::fromLocalFile(config::backups_dir()));
                                      }));
    actions->add(W::hline());
    title(QStringLiteral("بازیابی اطلاعات"));
    hint(QStringLiteral("⚠ با بازیابی، اطلاعات فعلی با محتوای فایل پشتیبان جایگزین می‌شود. قبل از بازیابی، به‌صورت خودکار "
                        "از وضعیت فعلی نسخه ایمنی گرفته می‌شود."));
    btn_restore = actions->add(W::button(QStringLiteral("بازیابی از فایل پشتیبان"), QStringLiteral("refresh"),
                                         QStringLiteral("Danger"), [this] { restore(); }));
    actions->add(W::hline());
    title(QStringLiteral("محل ذخیره اطلاعات"));
    hint(QStringLiteral("اگر اطلاعات روی دیسک سیستم باشد، با خرابی دیسک یا نصب دوباره سیستم‌عامل از بین می‌رود. "
                        "بهتر است پوشه اطلاعات را روی دیسک دیگری بگذارید."));
    loc_label = actions->add(W::label({}, QStringLiteral("CardHint"), true));
    // refresh_location() writes spans with colours and a line break into this label, so its format
    // is set to rich text outright.
    loc_label->setTextFormat(Qt::RichText);
    loc_path = actions->add(W::path_label());
    btn_move = actions->add(W::button(QStringLiteral("تغییر محل ذخیره اطلاعات"), QStringLiteral("folder"),
                                      QStringLiteral("Primary"), [this] { change_location(); }));
    btn_attach = actions->add(W::button(QStringLiteral("اتصال به اطلاعات موجود در پوشه دیگر"), QStringLiteral("refresh"),
                                        {}, [this] { attach_location(); }));
    btn_open_data = actions->add(W::button(QStringLiteral("بازکردن پوشه اطلاعات"), QStringLiteral("folder"),
                                           QStringLiteral("Ghost"), [] {
                                               QDesktopServices::openUrl(QUrl::fromLocalFile(config::data_dir()));
                                           }));
    actions->add(W::hline());
    title(QStringLiteral("نسخه روی فضای ابری"));
    hint(QStringLiteral("کپی پشتیبان‌ها در پوشه همگام‌ساز (گوگل درایو یا مشابه). جدا از «اشتراک‌گذاری گزارش‌ها»."));
    // This button is made on its own and wrapped by button_row() before it goes into the card,
    // unlike the others, which the card takes directly.
    btn_cloud = W::button(QStringLiteral("تنظیم فضای ابری پشتیبان"), QStringLiteral("cloud"), QStringLiteral("Ghost"),
                          [this] { open_cloud(); });
    actions->add(button_row(btn_cloud));
    // The stretch comes last, so in a tall window the free height gathers below the buttons
    // instead of spreading between them.
    actions->lay->addStretch(1);

    // The folder in the card's hint is read once, here; refresh() renews the rows but not this
    // text.
    auto* list = new W::Card(QStringLiteral("پشتیبان‌های موجود"), W::isolate_whole(config::backups_dir()), this);
    root->addWidget(list, 1);
    // The card makes its hint label itself, so the label is looked up by its object name.
    W::show_latin(list->findChild<QLabel*>(QStringLiteral("CardHint")));
    // The column keys must match the keys of the row maps that refresh() builds. A key spelled
    // differently on one side finds no value in the row.
    W::Columns columns;
    // A file name reads left to right as a whole, the company's name inside it
    // right to left.
    columns << W::Column{.key = QStringLiteral("name"),
                         .title = QStringLiteral("فایل"),
                         .width = 380,
                         .fmt = [](const W::RowMap& row) -> QVariant {
                             return W::isolate_file_name(row.value(QStringLiteral("name")).toString());
                         },
                         .latin = true};
    // Date and size reach the table as finished texts, so these two columns need no formatter of
    // their own.
    columns << W::Column{.key = QStringLiteral("date"), .title = QStringLiteral("زمان"), .width = 150};
    columns << W::Column{
        .key = QStringLiteral("size"), .title = QStringLiteral("حجم"), .width = 90, .align = QStringLiteral("center")};
    // Whether a restore will ask for a password, and whether a copy elsewhere is readable by anyone.
    columns << W::Column{.key = QStringLiteral("sealed"),
                         .title = QStringLiteral("رمزگذاری"),
                         .width = 110,
                         .fmt = [](const W::RowMap& row) -> QVariant {
                             return row.value(QStringLiteral("sealed")).toBool() ? QStringLiteral("رمزدار")
                                                                                 : QStringLiteral("بدون رمز");
                         },
                         .color = [](const W::RowMap& row) -> QString {
                             return row.value(QStringLiteral("sealed")).toBool() ? C()[u"success"] : C()[u"muted"];
                         },
                         .align = QStringLiteral("center")};
    table = list->add(new W::DataTable(columns, list));
    // A long name gives way to the time and the encryption, keeping its
    // beginning and its end.
    W::give_way(table, {QStringLiteral("name")});
    // With the middle cut out, files that share a long beginning can still be told apart by their
    // endings, and the extension stays visible.
    table->setTextElideMode(Qt::ElideMiddle);

    // Making a backup needs "backup.edit", while a restore and both folder changes need
    // "settings.edit", because they change which data the whole program works on. The rights are
    // read once, as the page is built. The buttons that open folders and the cloud dialog are left
    // enabled for everyone who can see the page.
    const bool can_backup = ctx.can(QStringLiteral("backup.edit"));
    const bool can_settings = ctx.can(QStringLiteral("settings.edit"));
    btn_backup->setEnabled(can_backup);
    btn_backup_to->setEnabled(can_backup);
    btn_restore->setEnabled(can_settings);
    btn_move->setEnabled(can_settings);
    btn_attach->setEnabled(can_settings);
    // Enter on a focused button presses it, as Space does.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(true);
}

// Called by refresh() and again after a folder change, so that the label agrees with the data
// folder in use.
void BackupPage::refresh_location()
{
    const QVariantMap d = datastore::describe();
    const bool custom = d.value(QStringLiteral("custom")).toBool();
    // This form of arg() fills the places in one pass, so a percent sign inside a value is not
    // taken for another place. It accepts texts only, which is why the counts go through
    // QString::number. %1 is the colour of the dot and %2 its caption, %3 is empty, %4 is the
    // muted colour, and %5 to %7 are companies, backups and megabytes.
    loc_label->setText(
        QStringLiteral("<span style='color:%1'>● %2</span>%3<br>"
                       "<span style='font-size:8.5pt;color:%4'>%5 شرکت | %6 پشتیبان | %7 مگابایت</span>")
            .arg(custom ? C()[u"success"] : C()[u"warning"],
                 custom ? QStringLiteral("انتخاب‌شده توسط شما") : QStringLiteral("محل پیش‌فرض (پوشه کاربر)"),
                 QString(), C()[u"muted"],
                 QString::number(d.value(QStringLiteral("companies")).toInt()),
                 QString::number(d.value(QStringLiteral("backups")).toInt()),
                 megabytes(d.value(QStringLiteral("size")).toLongLong())));
    // The path has a line of its own, read left to right whatever its folders are called.
    W::set_path(loc_path, d.value(QStringLiteral("path")).toString());
}

// Reads everything anew from the disk and the database, so it can be called at any time, as
// _backup() does after a new file in the default folder.
void BackupPage::refresh()
{
    refresh_location();
    // This company's backups and the copies kept before a restore, newest
    // first: another company's (the demo's) in the same folder are not offered
    // for a restore over this one.
    QList<QFileInfo> files = app::core::backup::own_backups(ctx.db, {});
    // The safety copies are found by the start of their name, because own_backups() is asked only
    // for this company's backups. A change to that prefix where the copies are made must be
    // repeated here, or they vanish from the list.
    files << QDir(config::backups_dir()).entryInfoList({QStringLiteral("before_restore_*.vcb")}, QDir::Files);
    // The order goes by the time of the last change, not by name. The sort is stable, so for files
    // with the same time a regular backup stays ahead of a safety copy, as they were added.
    std::stable_sort(files.begin(), files.end(),
                     [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() > b.lastModified(); });
    QList<QVariantMap> rows;
    for (const QFileInfo& f : files) {
        const QDateTime when = f.lastModified();
        // "path" has no column; it only travels with the row. The date is the Jalali day followed
        // by the hour and minute of the same timestamp.
        rows << QVariantMap{{QStringLiteral("name"), f.fileName()},
                          {QStringLiteral("path"), f.absoluteFilePath()},
                          {QStringLiteral("size"), kilobytes(f.size())},
                          {QStringLiteral("sealed"), app::core::backup::is_encrypted(f.absoluteFilePath())},
                          {QStringLiteral("date"), app::core::jalali::from_gregorian(when.date()) + QStringLiteral(" ")
                                                       + when.toString(QStringLiteral("HH:mm"))}};
    }
    table->set_rows(rows);
}

// The shared last step of change_location() and attach_location(). With `copy_existing` the
// current data is copied into `folder`; without it the program only switches to what is already
// there.
void BackupPage::_apply_location(const QString& folder, bool copy_existing)
{
    if (main) {
        // An empty answer means that the window has agreed. Any other text is the reason for a
        // refusal, shown as it is, and the folder is then left alone. This comes before the job,
        // so that no data is moved under work that is still running.
        const QString refusal = main->quiesce();
        if (!refusal.isEmpty()) {
            W::error(this, refusal);
            return;
        }
    }
    // The job works on the page's own context through a plain pointer. That holds because
    // run_to_end() does not come back while the job is still running, so the page and its context
    // outlive it.
    app::services::base::Context* context = &ctx;
    jobs::RunOptions options;
    options.title = QStringLiteral("محل ذخیره اطلاعات");
    options.label = QStringLiteral("در حال کپی اطلاعات ...");
    const jobs::Outcome outcome = jobs::run_to_end(
        this,
        [context, folder, copy_existing](const jobs::Progress&, const jobs::Commit& commit) -> QVariant {
            // A stop is an expected ending and gives an empty value, not an error. The text of a
            // DataStoreError is UTF-8 and is repacked as a ServiceError, the type whose message is
            // meant for the user.
            try {
                return data_safety::switch_data_folder(*context, folder, copy_existing, commit);
            } catch (const data_safety::Stopped&) {
                return {};
            } catch (const datastore::DataStoreError& e) {
                throw app::services::base::ServiceError(QString::fromUtf8(e.what()));
            }
        },
        options);
    // This test comes before the one for success, because a stopped job has no result and the
    // message below would be built from an empty map. A stop that also carries an error falls
    // through, so the error is shown.
    if (outcome.stopped && outcome.error.isEmpty()) {
        W::info(this, QStringLiteral("تغییر محل ذخیره اطلاعات متوقف شد؛ برنامه همچنان از پوشه قبلی استفاده می‌کند."));
        return;
    }
    if (!outcome.ok()) {
        W::error(this, outcome.error);
        return;
    }
    const QVariantMap result = outcome.result.toMap();
    // A missing entry gives an empty map, whose counts read as 0, so a switch without copying
    // needs no special care here.
    const QVariantMap copied = result.value(QStringLiteral("copied")).toMap();
    QString message = QStringLiteral("محل ذخیره اطلاعات به این پوشه تغییر کرد:\n") + result.value(QStringLiteral("to")).toString()
                      + QStringLiteral("\n\n");
    if (copy_existing) {
        // The old folder is appended after both arg() calls have run. A folder name that contains
        // "%1" is therefore shown as it is and not filled in.
        message += QStringLiteral("کپی‌شده: %1 شرکت، %2 پشتیبان\nپوشه قبلی حذف نشد و به‌عنوان نسخه پشتیبان باقی می‌ماند:\n")
                       .arg(copied.value(QStringLiteral("companies")).toInt())
                       .arg(copied.value(QStringLiteral("backups")).toInt())
                   + result.value(QStringLiteral("from")).toString() + QStringLiteral("\n\n");
        // On a conflict the key file already in the new folder is kept, so passwords saved under
        // the old key have to be typed again. The user must learn this before the restart.
        if (copied.value(QStringLiteral("key")).toString() == QLatin1String("conflict"))
            message += QStringLiteral("⚠ در پوشه جدید کلید رمزهای دیگری (secret.key) بود و جایگزین نشد؛ رمزهای "
                                      "ذخیره‌شده (مثل رمز پشتیبان ابری) را پس از راه‌اندازی دوباره وارد کنید.\n\n");
    }
    message += QStringLiteral("برنامه دوباره راه‌اندازی می‌شود.");
    W::info(this, message, QStringLiteral("محل ذخیره اطلاعات"));
    // The label is renewed before the restart, and without a main window this is the only visible
    // sign of the change on the page.
    refresh_location();
    if (main)
        main->restart();
}

// Leads to one of two endings: a folder that already holds company data can only be connected to,
// and any other folder receives a copy of the current data.
void BackupPage::change_location()
{
    const QString chosen = W::existing_directory(this, QStringLiteral("انتخاب پوشه جدید برای ذخیره اطلاعات"), config::data_dir());
    // An empty path means that the folder dialog was cancelled.
    if (chosen.isEmpty())
        return;
    // Returning from this branch whatever the answer is keeps the copy below from running over
    // data already in the chosen folder. Answering no changes nothing.
    if (config::has_company_data(chosen)) {
        if (W::confirm(this, QStringLiteral("این پوشه از قبل اطلاعات ولکورین دارد.\nآیا می‌خواهید به همان اطلاعات وصل شوید "
                                            "(بدون کپی اطلاعات فعلی)؟")))
            _apply_location(chosen, false);
        return;
    }
    const QVariantMap d = datastore::describe();
    // The counts are filled in before the chosen path is appended, so a percent sign in the path
    // is left alone.
    if (W::confirm(this, QStringLiteral("اطلاعات فعلی (%1 شرکت، %2 مگابایت) به این پوشه کپی شود؟\n")
                             .arg(d.value(QStringLiteral("companies")).toInt())
                             .arg(megabytes(d.value(QStringLiteral("size")).toLongLong()))
                             + chosen + QStringLiteral("\n\nپوشه قبلی حذف نمی‌شود.")))
        _apply_location(chosen, true);
}

// The counterpart of change_location(): here the folder must already hold company data, and
// nothing is ever copied.
void BackupPage::attach_location()
{
    const QString chosen = W::existing_directory(this, QStringLiteral("انتخاب پوشه اطلاعات قبلی"));
    if (chosen.isEmpty())
        return;
    // Without this test the program would restart on a folder that has no company in it.
    if (!config::has_company_data(chosen)) {
        W::error(this, QStringLiteral("در این پوشه اطلاعات ولکورین پیدا نشد.\nپوشه‌ای را انتخاب کنید که داخلش پوشه "
                                      "companies با فایل‌های db باشد."));
        return;
    }
    if (W::confirm(this, QStringLiteral("برنامه به اطلاعات موجود در این پوشه وصل شود؟\n(اطلاعات فعلی کپی نمی‌شود و "
                                        "دست‌نخورده باقی می‌ماند.)")))
        _apply_location(chosen, false);
}

namespace {

// The cloud dialog: every way out asks the tab first about settings not yet saved.
class CloudDialog : public QDialog {
public:
    explicit CloudDialog(QWidget* parent) : QDialog(parent) {}
    // Null until make_cloud_dialog() sets it, which is why reject() tests it. The dialog's layout
    // owns the tab's place, and the tab is destroyed together with the dialog.
    cloud_pages::DriveTab* tab = nullptr;
    // QDialog sends both Escape and the window's close button through reject(), so one override
    // covers them along with the button at the bottom. When can_leave() answers false, nothing is
    // called and the dialog stays open.
    void reject() override
    {
        if (!tab || tab->can_leave())
            QDialog::reject();
    }
};

}  // namespace

// Builds the dialog without showing it; open_cloud() runs it. The caller owns the result.
std::unique_ptr<QDialog> BackupPage::make_cloud_dialog()
{
    auto dialog = std::make_unique<CloudDialog>(this);
    dialog->setWindowTitle(QStringLiteral("فضای ابری پشتیبان‌ها"));
    dialog->setLayoutDirection(Qt::RightToLeft);
    auto* lay = new QVBoxLayout(dialog.get());
    dialog->tab = new cloud_pages::DriveTab(ctx);
    lay->addWidget(dialog->tab, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // The button's handler needs a pointer that stays valid when the unique_ptr is moved out to
    // the caller. The button is a child of the dialog, so it cannot outlive it.
    CloudDialog* raw = dialog.get();
    // The button calls reject() and not accept(), because only reject() asks the tab about unsaved
    // settings.
    auto* close = W::button(QStringLiteral("بستن"), QStringLiteral("check"), QStringLiteral("Primary"),
                            [raw] { raw->reject(); });
    row->addWidget(close);
    lay->addLayout(row);
    dialog->tab->refresh();
    W::fit_dialog(dialog.get(), 980, 600);
    // Enter in the password box is the tab's own (on to the repeat); in the
    // other boxes it moves on, and no button of the dialog is pressed by an
    // Enter meant for a box.
    W::return_keys(dialog.get()).leave(dialog->tab->password);
    return dialog;
}

void BackupPage::open_cloud()
{
    // The unique_ptr destroys the dialog as soon as exec() returns. As a mere child of the page it
    // would stay in memory until the page itself goes.
    const std::unique_ptr<QDialog> dialog = make_cloud_dialog();
    dialog->exec();
}

namespace {

// A password prompt: a hint, one field (two when `twice`), cancel and accept.
// The typed password is in the box named "password".
std::unique_ptr<QDialog> make_password_prompt(QWidget* parent, const QString& title, const QString& hint,
                                              const QString& placeholder, const QString& accept_text,
                                              const QString& accept_icon, bool twice)
{
    auto dialog = std::make_unique<QDialog>(parent);
    QDialog* raw = dialog.get();
    raw->setWindowTitle(title);
    raw->setLayoutDirection(Qt::RightToLeft);
    auto* lay = new QVBoxLayout(raw);
    lay->addWidget(W::label(hint, QStringLiteral("CardHint"), true));
    auto* field = new QLineEdit;
    // run_password_prompt() finds the box by this name. The repeat box gets no name, so the lookup
    // cannot pick the wrong one.
    field->setObjectName(QStringLiteral("password"));
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(placeholder);
    lay->addWidget(field);
    // Both pointers are set together or stay null together, so the accept handler can test `again`
    // alone before it uses `mismatch`.
    QLineEdit* again = nullptr;
    QLabel* mismatch = nullptr;
    if (twice) {
        again = new QLineEdit;
        again->setEchoMode(QLineEdit::Password);
        again->setPlaceholderText(QStringLiteral("تکرار رمز"));
        lay->addWidget(again);
        mismatch = W::label({}, QStringLiteral("CardHint"), true);
        lay->addWidget(mismatch);
    }
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = W::button(QStringLiteral("انصراف"), QStringLiteral("close"), {}, [raw] { raw->reject(); });
    // Different entries keep the dialog open with a message and put the cursor in the repeat box.
    // Two empty boxes count as equal and are accepted, which is how a backup without encryption is
    // chosen.
    auto* confirm = W::button(accept_text, accept_icon, QStringLiteral("Primary"), [raw, field, again, mismatch] {
        if (again && field->text() != again->text()) {
            mismatch->setStyleSheet(QStringLiteral("color:%1;").arg(C()[u"danger"]));
            mismatch->setText(QStringLiteral("رمز و تکرار آن یکسان نیستند."));
            again->setFocus();
            return;
        }
        raw->accept();
    });
    row->addWidget(cancel);
    row->addWidget(confirm);
    lay->addLayout(row);
    W::fit_dialog(raw, 420);
    // Enter confirms what was typed (in the repeat, when there is one: the
    // first box moves on to it); Escape cancels.
    W::return_keys(raw).on(twice ? again : field, confirm).keep_default(confirm);
    return dialog;
}

// Cancelling gives no value, while accepting an empty box gives an empty text. Callers must keep
// the two apart: _backup() ends on the first and makes an unencrypted file on the second. The
// dialog must contain a box named "password".
std::optional<QString> run_password_prompt(const std::unique_ptr<QDialog>& dialog)
{
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog->findChild<QLineEdit*>(QStringLiteral("password"))->text();
}

}  // namespace

// The parameter hides the namespace alias `backup` within this function. A new backup asks for the
// password twice, since a typing mistake would lock the file; a restore asks once, as the file
// itself shows whether the password is right.
std::unique_ptr<QDialog> BackupPage::_password_prompt(bool backup)
{
    if (backup)
        return make_password_prompt(
            this, QStringLiteral("پشتیبان‌گیری"),
            QStringLiteral("رمز عبور پشتیبان (اختیاری) — اگر رمز بگذارید، فایل پشتیبان فقط با همین رمز باز "
                           "می‌شود. رمز را جایی امن یادداشت کنید؛ بدون آن بازیابی ممکن نیست."),
            QStringLiteral("خالی = بدون رمزگذاری"), QStringLiteral("پشتیبان‌گیری"), QStringLiteral("backup"), true);
    return make_password_prompt(this, QStringLiteral("پشتیبان رمزگذاری‌شده"),
                                QStringLiteral("این فایل پشتیبان با رمز عبور محافظت شده است. رمز عبور آن را وارد کنید:"),
                                {}, QStringLiteral("ادامه"), QStringLiteral("check"), false);
}

// The prompt is a temporary that lives until run_password_prompt() has returned, so the typed text
// is read before the dialog is destroyed.
std::optional<QString> BackupPage::_backup_password_dialog() { return run_password_prompt(_password_prompt(true)); }

std::optional<QString> BackupPage::_restore_password_dialog() { return run_password_prompt(_password_prompt(false)); }

// An empty `dest_dir` stands for the default backup folder.
void BackupPage::_backup(const QString& dest_dir)
{
    const auto password = _backup_password_dialog();
    if (!password)
        return;
    // The job may go on after jobs::run() has returned, so it gets a context of its own. The
    // shared pointer is captured by value and keeps that context alive until the job is done with
    // it.
    const std::shared_ptr<app::services::base::Context> worker = ctx.for_worker();
    // An empty password becomes no password at all, so the file is written unencrypted and not
    // sealed with an empty text.
    const std::optional<QString> secret = password->isEmpty() ? std::nullopt : password;
    jobs::RunOptions options;
    options.title = QStringLiteral("پشتیبان‌گیری");
    options.label = QStringLiteral("در حال پشتیبان‌گیری ...");
    const jobs::Outcome outcome = jobs::run(
        this,
        [worker, dest_dir, secret](const jobs::Progress& progress, const jobs::Cancelled&) -> QVariant {
            // The inner lambda may capture by reference, because with_sentences() calls it at
            // once, before this function returns.
            return with_sentences(
                [&] { return data_safety::make_backup(*worker, dest_dir, secret, as_backup_progress(progress)); });
        },
        options);
    // Stopped too late, the copy goes on and its file may still be made.
    if (outcome.detached) {
        W::info(this, jobs::DETACHED_TEXT + QStringLiteral("\n\nاگر تمام شود، فایل پشتیبان ذخیره می‌شود."));
        return;
    }
    if (!outcome.ok()) {
        W::error(this, outcome.error);
        return;
    }
    W::info(this, QStringLiteral("پشتیبان با موفقیت ذخیره شد:\n") + outcome.result.toString());
    // The table lists the default folder, so a backup sent elsewhere gives no reason to read it
    // again.
    if (dest_dir.isEmpty())
        refresh();
}

void BackupPage::backup_default() { _backup({}); }

void BackupPage::backup_to()
{
    const QString chosen = W::existing_directory(this, QStringLiteral("انتخاب محل ذخیره پشتیبان"));
    // This return is essential: an empty path handed to _backup() would mean the default folder,
    // and a cancelled dialog would still lead to a backup.
    if (chosen.isEmpty())
        return;
    _backup(chosen);
}

// Goes through choosing a file, checking it with its password, confirming, quiescing the window
// and restoring. Leaving at any step before the last job leaves the company's data as it was.
void BackupPage::restore()
{
    const QString path = W::open_file_name(this, QStringLiteral("انتخاب فایل پشتیبان"), config::backups_dir(),
                                           QStringLiteral("پشتیبان ") + config::APP_NAME_FA + QStringLiteral(" (*.vcb *.VCB *.db)"));
    if (path.isEmpty())
        return;
    // Declared outside the loop because the password that passed the check is used again for the
    // restore. For a file without encryption it stays empty.
    std::optional<QString> password;
    const std::shared_ptr<app::services::base::Context> worker = ctx.for_worker();
    jobs::RunOptions check_options;
    check_options.title = QStringLiteral("بازیابی");
    check_options.label = QStringLiteral("در حال بررسی فایل پشتیبان ...");
    jobs::Outcome checked;
    // A wrong password asks again, as a login does, up to three tries.
    for (int tries = 1;; ++tries) {
        if (backup::is_encrypted(path)) {
            password = _restore_password_dialog();
            // Cancelling the prompt gives up the restore without a message.
            if (!password)
                return;
        }
        // The check returns the name of the company in the file, which the confirmation below
        // shows, so the user can notice a file of the wrong company before anything is replaced.
        checked = jobs::run(
            this,
            [worker, path, password](const jobs::Progress&, const jobs::Cancelled&) -> QVariant {
                return with_sentences([&] { return data_safety::inspect(*worker, path, password).name; });
            },
            check_options);
        if (checked.ok())
            break;
        // The check only reads the file: gone on by itself, it changes nothing.
        if (checked.detached) {
            W::info(this, jobs::DETACHED_TEXT + QStringLiteral("\n\nبازیابی انجام نمی‌شود؛ چند لحظه بعد دوباره امتحان کنید."));
            return;
        }
        W::error(this, checked.error);
        // Another try needs all three: a password was asked for, tries are left, and the error is
        // a refused password. A damaged file therefore ends here at once. With a limit of three,
        // the first and second refusals loop and the third returns. The error is shown before this
        // test, so the last failure is reported too.
        if (!password || tries >= backup::PASSWORD_TRIES || !backup::password_refused(checked.error))
            return;
    }
    if (!W::confirm(this, QStringLiteral("فایل پشتیبان متعلق به شرکت «") + checked.result.toString()
                              + QStringLiteral("» است.\nاطلاعات فعلی با این فایل جایگزین شود؟\n\nپس از بازیابی، برنامه "
                                               "دوباره راه‌اندازی می‌شود.")))
        return;
    // The window is asked to quiesce only after the confirmation, so a user who says no has not
    // had any running work interrupted.
    if (main) {
        const QString refusal = main->quiesce();
        if (!refusal.isEmpty()) {
            W::error(this, refusal);
            return;
        }
    }
    // The restore itself is never left running behind this page (`run_to_end`).
    app::services::base::Context* context = &ctx;
    jobs::RunOptions options;
    options.title = QStringLiteral("بازیابی");
    options.label = QStringLiteral("در حال بازیابی ...");
    const jobs::Outcome outcome = jobs::run_to_end(
        this,
        [context, path, password](const jobs::Progress& progress, const jobs::Commit& commit,
                                  const jobs::Cancelled& cancelled) -> QVariant {
            // The restore has two progress channels: this watch reports the health check of the
            // file under its own caption, and as_backup_progress() reports the rest.
            // `stop_requested` lets the restore notice a stop while it works.
            backup::RestoreWatch watch;
            watch.stop_requested = cancelled;
            watch.checking = [progress](qint64 done, qint64 total) {
                progress(int(done >> 20), int(std::max<qint64>(total >> 20, 1)),
                         QStringLiteral("بررسی سلامت فایل: %1 / %2 MB").arg(done >> 20).arg(total >> 20));
            };
            try {
                // with_sentences() sits inside the try: it turns backup errors into service
                // errors, and the catch below turns a stop into an empty result.
                return with_sentences([&] {
                    return data_safety::restore(*context, path, password, as_backup_progress(progress), commit, watch);
                });
            } catch (const data_safety::Stopped&) {
                return {};
            }
        },
        options);
    // As with the folder change, the stop is handled before the success path, because
    // _after_restore() would otherwise announce a restore with an empty path. An error takes
    // precedence over the stop.
    if (outcome.stopped && outcome.error.isEmpty()) {
        W::info(this, QStringLiteral("بازیابی متوقف شد؛ اطلاعات شرکت تغییری نکرد."));
        return;
    }
    if (!outcome.ok()) {
        W::error(this, QStringLiteral("بازیابی ناموفق بود:\n") + outcome.error);
        return;
    }
    // The result is the path of the safety copy made of the data that was replaced.
    _after_restore(outcome.result.toString());
}

// The message with the path comes before the restart, since the page that shows it goes away with
// the window. Without a main window only the message appears.
void BackupPage::_after_restore(const QString& safety)
{
    W::info(this, QStringLiteral("بازیابی انجام شد. نسخه ایمنی اطلاعات قبلی:\n") + safety
                      + QStringLiteral("\n\nبرنامه مجددا باز می‌شود."));
    if (main)
        main->restart();
}

}  // namespace app::ui::pages::admin_pages
