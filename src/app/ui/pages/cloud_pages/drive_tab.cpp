/*
 * Edits the settings for copying backups into a desktop sync folder, and reports what that folder
 * holds. The constructor only builds widgets; refresh() loads the stored settings into them and
 * keeps a snapshot, against which is_dirty() later compares the boxes. can_leave() uses that
 * answer to offer saving, and save() ends in refresh(), which renews the snapshot. push_backup()
 * hands its work to the job runner with copies of the box values. The folder box, not the stored
 * setting, is what target(), push_backup() and open_folder() work from.
 */
#include "app/ui/pages/cloud_pages/drive_tab.h"

#include "app/core/backup.h"
#include "app/core/jalali.h"
#include "app/core/secretbox.h"
#include "app/services/data_safety.h"
#include "app/ui/jobs.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/layouts.h"
#include "app/ui/widgets/return_keys.h"
#include "app/ui/widgets/safe_call.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QLocale>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace app::ui::pages::cloud_pages {

namespace W = app::ui::widgets;
namespace cloud = app::core::cloud;
namespace backup = app::core::backup;
namespace data_safety = app::services::data_safety;
using app::ui::theme::C;

namespace {

// A sample path inside the guide's rich text: the marks on both sides hold its
// leading "~/" to the left-to-right run, which an isolate alone does not do there.
QString sample_path(const QString& path)
{
    return QChar(0x200E) + app::ui::widgets::isolate_whole(path).toHtmlEscaped() + QChar(0x200E);
}

}  // namespace

// Built by function calls at namespace level, so sample_path and isolate_whole run during static
// initialisation and must not depend on a running application. Both paths go into one arg() call,
// which fills %1 and %2 in a single pass.
const QString DriveTab::GUIDE = QStringLiteral(
    "<b>چطور کار می‌کند؟</b><br>۱. برنامه همگام‌سازی فضای ابری (مثل Dropbox، Insync، rclone یا حساب گوگل در "
    "تنظیمات میزکار) را روی همین رایانه راه بیندازید و با حساب شرکت وارد شوید.<br>۲. در همین صفحه، پوشه "
    "همگام‌سازی (مثلا %1 یا %2) را "
    "انتخاب کنید.<br>۳. ولکورین نسخه‌ای از <b>پشتیبان‌ها</b> را داخل آن پوشه می‌گذارد؛ آپلود را خود برنامه "
    "همگام‌سازی انجام می‌دهد.<br>۴. با گذاشتن رمز پشتیبان ابری، فقط فایل رمزگذاری‌شده به فضای ابری می‌رود."
    "<br>۵. اگر این رایانه از کار افتاد، پشتیبان روی حساب ابری شرکت باقی می‌ماند.<br><br><b>این تب ربطی به اشتراک "
    "گزارش با مشتری ندارد</b>؛ گزارش‌ها از صفحه «اشتراک‌گذاری» روی هاست خودتان منتشر می‌شوند.")
    .arg(sample_path(QStringLiteral("~/Dropbox")), sample_path(QStringLiteral("~/Insync/…/My Drive")));

namespace {

// Divides by 1024 × 1024 and keeps one decimal: 1572864 bytes give "1.5", and zero gives "0.0".
// The fixed English locale keeps Latin digits whatever the system locale is, and groups thousands,
// so 1073741824 bytes give "1,024.0".
QString megabytes(qint64 bytes)
{
    return QLocale(QLocale::English).toString(double(bytes) / 1048576.0, 'f', 1);
}

// The closing stretch takes up the spare width, so the items stay together at the starting side
// instead of spreading out. The layout makes the items children of the holder, and the caller has
// to place the holder in a layout in turn.
QWidget* row_of(std::initializer_list<QWidget*> items)
{
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : items)
        row->addWidget(w);
    row->addStretch(1);
    return holder;
}

}  // namespace

DriveTab::DriveTab(app::services::base::Context& context, QWidget* parent) : W::Page(parent), ctx(context)
{
    setLayoutDirection(Qt::RightToLeft);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);

    auto* settings = new W::Card(QStringLiteral("پوشه فضای ابری"),
                                 QStringLiteral("پوشه‌ای که برنامه همگام‌سازی روی این رایانه نگه می‌دارد"));
    enabled = settings->add(new QCheckBox(QStringLiteral("ذخیره اطلاعات روی فضای ابری فعال باشد")));
    auto* grid_holder = new QWidget;
    auto* grid = new W::FieldGrid(1);
    grid_holder->setLayout(grid);
    folder = grid->add(QStringLiteral("مسیر پوشه"), new QLineEdit);
    folder->setLayoutDirection(Qt::LeftToRight);
    W::show_latin(folder);
    folder->setPlaceholderText(QStringLiteral("مثلا:  ~/Dropbox   یا   ~/Insync/name@example.com/My Drive"));
    settings->add(grid_holder);
    settings->add(row_of({W::button(QStringLiteral("انتخاب پوشه..."), QStringLiteral("folder"), QStringLiteral("Primary"),
                                    [this] { pick_folder(); }),
                          W::button(QStringLiteral("پوشه‌های پیشنهادی"), QStringLiteral("cloud"), {},
                                    [this] { suggest(); })}));
    settings->add(W::hline());
    automatic = settings->add(new QCheckBox(QStringLiteral("هر پشتیبان‌گیری، یک نسخه هم در فضای ابری کپی شود")));
    auto* keep_holder = new QWidget;
    auto* keep_grid = new W::FieldGrid(1);
    keep_holder->setLayout(keep_grid);
    keep = keep_grid->add(QStringLiteral("چند پشتیبان در فضای ابری نگه داشته شود"), new QSpinBox);
    // refresh() clamps the stored number to these same limits, so the two places have to change
    // together.
    keep->setRange(3, 200);
    keep->setSuffix(QStringLiteral("  فایل"));
    password = keep_grid->add(QStringLiteral("رمز پشتیبان ابری"), new QLineEdit);
    password->setEchoMode(QLineEdit::Password);
    // An empty box is a real choice here: save() then passes no password on, and the stored one
    // stays.
    password->setPlaceholderText(QStringLiteral("خالی = رمز فعلی تغییر نکند"));
    password_again = keep_grid->add(QStringLiteral("تکرار رمز پشتیبان ابری"), new QLineEdit);
    password_again->setEchoMode(QLineEdit::Password);
    settings->add(keep_holder);
    banner = settings->add(W::label({}, QStringLiteral("CardHint"), true));
    // The format is fixed instead of detected, so the text is always parsed as markup. Outside
    // text put into such a label has to be escaped first, as refresh() does with the folder's
    // error message.
    banner->setTextFormat(Qt::RichText);
    btn_push = W::button(QStringLiteral("ارسال پشتیبان به فضای ابری"), QStringLiteral("cloud"), {},
                         [this] { push_backup(); });
    btn_save = W::button(QStringLiteral("ذخیره تنظیمات"), QStringLiteral("save"), QStringLiteral("Success"),
                         [this] { save(); }, QStringLiteral("Ctrl+S"));
    settings->add(row_of({btn_save, btn_push}));
    settings->lay->addStretch(1);

    auto* state = new W::Card(QStringLiteral("وضعیت و راهنما"));
    status = state->add(W::label({}, QStringLiteral("CardHint"), true));
    status->setTextFormat(Qt::RichText);
    status_path = state->add(W::path_label());
    state->add(W::hline());
    QLabel* guide = state->add(W::label(GUIDE, {}, true));
    guide->setTextFormat(Qt::RichText);
    guide->setTextInteractionFlags(Qt::TextSelectableByMouse);
    state->add(row_of({W::button(QStringLiteral("بازکردن پوشه ابری"), QStringLiteral("folder"), QStringLiteral("Ghost"),
                                 [this] { open_folder(); })}));
    state->lay->addStretch(1);
    // Side by side when there is room, one under the other when narrow; a low
    // window (a large display scale) scrolls instead of cutting the cards.
    root->addWidget(W::scrolled(new W::ResponsiveRow({settings, state}, 400)), 1);

    // Ctrl+S saves; Enter in the password field moves on to the repeat, and
    // in the other boxes goes as in any box of the window: it saves nothing.
    auto* save_key = new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), this);
    // Limits the shortcut to times when the focus is in this tab or one of its children, so Ctrl+S
    // pressed elsewhere in the window does not save these settings.
    save_key->setContext(Qt::WidgetWithChildrenShortcut);
    connect(save_key, &QShortcut::activated, this, [this] { save(); });
    password->installEventFilter(this);
    // The banner depends on whether a password is being typed, so it is worked out again at every
    // change, including when refresh() clears a filled box.
    connect(password, &QLineEdit::textChanged, this, [this] { _show_password_state(); });

    // save() relies on the button state set here, because the shortcut calls it without going
    // through the button.
    const bool can_edit = ctx.can(QStringLiteral("settings.edit"));
    for (QWidget* input : std::initializer_list<QWidget*>{enabled, folder, automatic, keep, password, password_again})
        input->setEnabled(can_edit);
    // Sending a backup hangs on a right of its own, so a user may be able to send without being
    // able to change the settings, or the reverse.
    btn_push->setEnabled(ctx.can(QStringLiteral("backup.edit")));
    btn_save->setEnabled(can_edit);
}

// Only the password box has this filter installed, and only Enter without modifiers is taken.
// Returning true ends the key press there, so it cannot go on to the line edit or to whatever the
// window does with Enter.
bool DriveTab::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter)
            && static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier && watched == password) {
            password_again->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    // Everything else, including Enter with a modifier such as Ctrl, goes on as usual.
    return QWidget::eventFilter(watched, event);
}

// Gives the boxes in the form that the snapshot is kept in. The folder is trimmed, so a blank
// typed after the path does not count as a change. The password boxes are left out and is_dirty()
// looks at them separately.
DriveTab::Stored DriveTab::_shown() const
{
    return {enabled->isChecked(), folder->text().trimmed(), automatic->isChecked(), keep->value()};
}

// The stored password is never loaded into its box, so there is nothing to compare with: text in
// either password box counts as unsaved.
bool DriveTab::is_dirty() const
{
    return !(_shown() == _stored) || !password->text().isEmpty() || !password_again->text().isEmpty();
}

// True means the tab may be left. Choosing to save allows it only if save() succeeds, so a missing
// folder or mismatched passwords keep the user here. Discarding does not reset the boxes; they
// hold the edits until the next refresh().
bool DriveTab::can_leave()
{
    if (!is_dirty())
        return true;
    switch (W::ask_unsaved(this, QStringLiteral("تنظیمات فضای ابری هنوز ذخیره نشده‌اند. ذخیره شوند؟"))) {
    case W::Unsaved::Save:
        return save();
    case W::Unsaved::Discard:
        return true;
    case W::Unsaved::Stay:
        break;
    }
    return false;
}

// Built from the box as it stands, so a folder just picked can be examined before it is saved. An
// empty box would give the current directory, which is why refresh() and open_folder() test for an
// empty path before calling this.
cloud::CloudTarget DriveTab::target() const
{
    const QString root = folder->text().trimmed();
    return app::core::backup::cloud_target(ctx.db, root.isEmpty() ? QStringLiteral(".") : root);
}

// Chooses the banner from the stored password's state and what is being typed. Typed text wins
// unless a password is already set: with the state "lost", the first character turns the danger
// line into the note on what saving will do, and clearing the box brings the danger line back.
void DriveTab::_show_password_state()
{
    const QString state = backup::cloud_password_state(ctx.db);
    if (state != QLatin1String("set") && !password->text().isEmpty()) {
        // A password typed but not yet stored: what saving will do.
        banner->setText(QStringLiteral("<span style='color:%1'>● با «ذخیره تنظیمات»، پشتیبان‌های ابری با رمزی که "
                                       "نوشته‌اید رمزگذاری می‌شوند.</span>")
                            .arg(C()[u"info"]));
    } else if (state == QLatin1String("set")) {
        banner->setText(QStringLiteral("<span style='color:%1'>● پشتیبان‌های ابری با رمز رمزگذاری می‌شوند.</span>")
                            .arg(C()[u"success"]));
    } else if (state == QLatin1String("lost")) {
        banner->setText(QStringLiteral("<span style='color:%1'>● رمز پشتیبان ابری روی این رایانه باز نمی‌شود؛ تا "
                                       "آن را دوباره وارد و ذخیره نکنید، چیزی به فضای ابری فرستاده نمی‌شود.</span>")
                            .arg(C()[u"danger"]));
    } else {
        // Reached with an empty password box and any state other than "set" and "lost".
        banner->setText(QStringLiteral("<span style='color:%1'>● بدون رمز: پشتیبان‌ها بی‌رمز در فضای ابری قرار "
                                       "می‌گیرند و هر کسی که به حساب ابری دسترسی پیدا کند همه اطلاعات شرکت را "
                                       "می‌بیند. یک رمز پشتیبان ابری بگذارید.</span>")
                            .arg(C()[u"danger"]));
    }
}

// Replaces whatever the boxes hold, unsaved edits included, then describes the folder. The boxes
// must be filled before the snapshot is taken, and the status comes last because target() reads
// the folder box.
void DriveTab::refresh()
{
    enabled->setChecked(ctx.db.get_bool(QStringLiteral("cloud_enabled"), false));
    folder->setText(ctx.db.get_setting(QStringLiteral("cloud_folder"), QString()).toString());
    automatic->setChecked(ctx.db.get_bool(QStringLiteral("cloud_backup_auto"), true));
    const double stored = ctx.db.get_float(QStringLiteral("cloud_backup_keep"), cloud::DEFAULT_KEEP);
    // The stored number may be anything, so it is cleaned before the cast: converting a double
    // outside the range of int is undefined. 7.9 becomes 7, 1 becomes 3, 500 becomes 200, and a
    // NaN or infinity becomes 20.
    keep->setValue(int(std::clamp(std::trunc(std::isfinite(stored) ? stored : 20.0), 3.0, 200.0)));
    password->clear();
    password_again->clear();
    // Taken from the boxes and not from the settings, so a stored value that was clamped or
    // trimmed on its way in does not make the tab look edited.
    _stored = _shown();
    _show_password_state();
    status_path->clear();
    // The path line was cleared just above, so leaving here cannot keep the path of an earlier
    // folder on display.
    if (folder->text().trimmed().isEmpty()) {
        status->setText(QStringLiteral("<span style='color:%1'>● پوشه‌ای انتخاب نشده است.</span>").arg(C()[u"warning"]));
        return;
    }
    const QVariantMap s = cloud::status(target());
    // The path has a line of its own, read left to right whatever its folders are called.
    W::set_path(status_path, s.value(QStringLiteral("path")).toString());
    if (!s.value(QStringLiteral("ok")).toBool()) {
        // The message is escaped because the label reads markup. Colour and message go into one
        // arg() call, so a "%1" inside the message stays as it is.
        status->setText(QStringLiteral("<span style='color:%1'>● %2</span>")
                            .arg(C()[u"danger"], s.value(QStringLiteral("message")).toString().toHtmlEscaped()));
        return;
    }
    QString last;
    const double ts = s.value(QStringLiteral("last_backup_ts")).toDouble();
    // A missing time reads as 0, and the part about the last backup is then left out. The value is
    // in seconds with a possible fraction, so 1700000000.5 becomes 1700000000500 milliseconds. The
    // date is shown in the Jalali calendar and the hour in local time.
    if (ts > 0) {
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(qint64(ts * 1000));
        last = QStringLiteral(" | آخرین پشتیبان: ") + app::core::jalali::from_gregorian(when.date()) + QStringLiteral(" ")
               + when.toString(QStringLiteral("HH:mm"));
    }
    // All six values are filled in by one call, and the last of them is empty when there is no
    // backup time.
    status->setText(QStringLiteral("<span style='color:%1'>● پوشه ابری در دسترس است.</span><br><span "
                                   "style='font-size:8.5pt;color:%2'>%3 "
                                   "پشتیبان | %4 گزارش مشتری | %5 مگابایت%6</span>")
                        .arg(C()[u"success"], C()[u"muted"], QString::number(s.value(QStringLiteral("backups")).toInt()),
                             QString::number(s.value(QStringLiteral("customers")).toInt()),
                             megabytes(s.value(QStringLiteral("size")).toLongLong()), last));
}

// Starts from the folder in the box, or from the home directory when it is empty. A cancelled
// choice returns an empty string and must not wipe the box. The chosen path is not stored until
// save().
void DriveTab::pick_folder()
{
    const QString start = folder->text().trimmed().isEmpty() ? QDir::homePath() : folder->text().trimmed();
    const QString chosen = W::existing_directory(this, QStringLiteral("انتخاب پوشه همگام‌سازی"), start);
    if (!chosen.isEmpty())
        folder->setText(chosen);
}

// Offers the sync folders found on this computer and copies the selected one into the folder box.
// Like pick_folder(), it stores nothing.
void DriveTab::suggest()
{
    const auto found = cloud::detect_cloud_folders();
    if (found.isEmpty()) {
        W::info(this,
                QStringLiteral("روی این رایانه پوشه همگام‌ساز شناخته‌شده‌ای پیدا نشد.\n\nابتدا برنامه همگام‌سازی "
                               "فضای ابری را راه بیندازید و وارد حساب شوید، سپس دوباره امتحان کنید یا پوشه را دستی "
                               "انتخاب کنید."),
                QStringLiteral("پوشه‌های پیشنهادی"));
        return;
    }
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("پوشه‌های پیدا شده"));
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.resize(560, 300);
    auto* lay = new QVBoxLayout(&dialog);
    auto* list = new QListWidget;
    for (const auto& [title, path] : found) {
        // U+2066 and U+2069 isolate the path as a left-to-right run inside the right-to-left row.
        // They belong to the display only: the plain path is kept under UserRole and read from
        // there, so the marks cannot end up in the folder box.
        auto* item = new QListWidgetItem(title + QStringLiteral("  —  ") + QChar(0x2066) + path + QChar(0x2069));
        item->setData(Qt::UserRole, path);
        list->addItem(item);
    }
    // Selects a row from the start, so Enter has a folder to take even before the list is touched.
    list->setCurrentRow(0);
    W::show_latin(list);
    lay->addWidget(list);
    // Both buttons capture the dialog by reference, which holds because it lives on this stack
    // frame until exec() has returned.
    auto* cancel = W::button(QStringLiteral("انصراف"), {}, {}, [&] { dialog.reject(); });
    auto* choose = W::button(QStringLiteral("انتخاب"), QStringLiteral("check"), QStringLiteral("Primary"),
                             [&] { dialog.accept(); });
    lay->addWidget(row_of({cancel, choose}));
    // Enter takes the highlighted folder; Escape cancels.
    W::return_keys(&dialog).on(list, choose).keep_default(choose);
    W::fit_dialog(&dialog);
    if (dialog.exec() == QDialog::Accepted && list->currentItem())
        folder->setText(list->currentItem()->data(Qt::UserRole).toString());
}

// Checks the boxes, stores the settings and returns true only when they were stored, which
// can_leave() depends on. Each refused check leaves the boxes as typed.
bool DriveTab::save()
{
    // Ctrl+S arrives here directly, so the button's state also stands for the right to edit.
    if (!btn_save->isEnabled())
        return false;
    const QString chosen = folder->text().trimmed();
    // The folder is required only while mirroring is on; switching it off with an empty path is
    // accepted.
    if (enabled->isChecked() && chosen.isEmpty()) {
        W::error(this, QStringLiteral("پوشه فضای ابری را انتخاب کنید."));
        folder->setFocus();
        return false;
    }
    // Compared exactly, without trimming, so a blank at the end of one box counts as a difference.
    // Two empty boxes match and mean no change.
    if (password->text() != password_again->text()) {
        W::error(this, QStringLiteral("رمز پشتیبان ابری و تکرار آن یکسان نیستند."));
        password_again->setFocus();
        return false;
    }
    // Stays unset for an empty box, which tells "leave the password alone" apart from a new
    // password.
    std::optional<QString> secret;
    if (!password->text().isEmpty())
        secret = password->text();
    // Switching mirroring on without a password sends plain copies: asked once.
    const bool had = ctx.db.get_bool(QStringLiteral("cloud_enabled"), false);
    // The old setting is read before anything is stored, so the question comes only on the change
    // from off to on. With mirroring already on, a password typed, or a state other than "none",
    // it is skipped. Declining stores nothing.
    if (enabled->isChecked() && !had && !secret && backup::cloud_password_state(ctx.db) == QLatin1String("none")
        && !W::confirm(this, QStringLiteral("رمز پشتیبان ابری گذاشته نشده است؛ پشتیبان‌ها بی‌رمز در فضای ابری "
                                            "قرار می‌گیرند.\nبا این حال ذخیره شود؟")))
        return false;
    // The two core error types are rethrown as ServiceError with their message unchanged, so
    // run_safely meets the service layer's own error type.
    const auto done = W::run_safely(this, [&] {
        try {
            data_safety::save_cloud(ctx, enabled->isChecked(), chosen, automatic->isChecked(), keep->value(), secret);
        } catch (const cloud::CloudError& e) {
            throw app::services::base::ServiceError(e.message());
        } catch (const app::core::secretbox::SecretBoxError& e) {
            throw app::services::base::ServiceError(e.message());
        }
    });
    if (!done)
        return false;
    W::toast(this, QStringLiteral("تنظیمات فضای ابری ذخیره شد."), 2600, QStringLiteral("success"));
    // Empties the password boxes and renews the snapshot. Without this is_dirty() would stay true
    // and can_leave() would ask about settings already saved.
    refresh();
    return true;
}

// Makes a backup and puts it in the folder named in the box, using the number shown in the keep
// box, whether or not either has been saved.
void DriveTab::push_backup()
{
    const QString chosen = folder->text().trimmed();
    if (chosen.isEmpty()) {
        W::error(this, QStringLiteral("ابتدا پوشه فضای ابری را انتخاب و ذخیره کنید."));
        return;
    }
    // The job gets a context of its own and plain copies of the box values, so it does not touch
    // the widgets. The lambda holds the context by shared pointer, which keeps it alive if the job
    // is detached and outlasts this function.
    const std::shared_ptr<app::services::base::Context> worker = ctx.for_worker();
    const int kept = keep->value();
    jobs::RunOptions options;
    options.title = QStringLiteral("فضای ابری");
    options.label = QStringLiteral("در حال پشتیبان‌گیری و کپی در فضای ابری ...");
    const jobs::Outcome outcome = jobs::run(
        this,
        [worker, chosen, kept](const jobs::Progress&, const jobs::Cancelled&) -> QVariant {
            try {
                return data_safety::push_backup(*worker, chosen, kept);
            } catch (const cloud::CloudError& e) {
                throw app::services::base::ServiceError(e.message());
            } catch (const backup::BackupError& e) {
                throw app::services::base::ServiceError(e.message());
            }
        },
        options);
    // Stopped too late, the copy goes on by itself.
    if (outcome.detached) {
        W::info(this, jobs::DETACHED_TEXT + QStringLiteral("\n\nاگر تمام شود، پشتیبان در پوشه فضای ابری قرار می‌گیرد."),
                QStringLiteral("فضای ابری"));
        // Leaves without a refresh, as the detached copy may still be running and the folder's
        // counts not final.
        return;
    }
    // A run that ended without success and without an error text closes quietly.
    if (!outcome.ok()) {
        if (!outcome.error.isEmpty())
            W::error(this, outcome.error);
        return;
    }
    W::info(this,
            QStringLiteral("پشتیبان در فضای ابری قرار گرفت:\n") + outcome.result.toString()
                + QStringLiteral("\n\nبرنامه همگام‌سازی خودش آن را آپلود می‌کند."),
            QStringLiteral("فضای ابری"));
    // Brings the backup count, size and last backup time up to date with the new file.
    refresh();
}

// Tests the folder in the box first, then opens the base path of the target built from it.
// fromLocalFile turns the path into a proper file URL, so blanks and special characters in folder
// names survive.
void DriveTab::open_folder()
{
    const QString chosen = folder->text().trimmed();
    if (chosen.isEmpty() || !QFileInfo(chosen).isDir()) {
        W::error(this, QStringLiteral("پوشه فضای ابری در دسترس نیست."));
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(target().base()));
}

}  // namespace app::ui::pages::cloud_pages
