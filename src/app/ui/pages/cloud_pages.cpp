/*
 * Lets the user choose a synced folder on this computer and has backups copied into it; uploading
 * is left to the sync program. `refresh()` loads the stored settings into the inputs and shows the
 * state of the folder and of the backup password, and it runs again after a successful save or
 * push. Picking or accepting a suggested folder only changes the text field, and `save()` is what
 * stores it. `target()` turns that text and the company name into the object used to check and
 * open the folder. Errors from the core layer are turned into `ServiceError` before they leave the
 * saving and pushing calls.
 */
#include "app/ui/pages/cloud_pages.h"

#include "app/core/backup.h"
#include "app/core/jalali.h"
#include "app/core/secretbox.h"
#include "app/services/data_safety.h"
#include "app/ui/jobs.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/safe_call.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QLocale>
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

const QString DriveTab::GUIDE = QStringLiteral(
    "<b>چطور کار می‌کند؟</b><br>۱. برنامه همگام‌سازی فضای ابری (مثل Dropbox، Insync، rclone یا حساب گوگل در "
    "تنظیمات میزکار) را روی همین رایانه راه بیندازید و با حساب شرکت وارد شوید.<br>۲. در همین صفحه، پوشه "
    "همگام‌سازی (مثلا <span dir='ltr'>~/Dropbox</span> یا <span dir='ltr'>~/Insync/…/My Drive</span>) را "
    "انتخاب کنید.<br>۳. ولکورین نسخه‌ای از <b>پشتیبان‌ها</b> را داخل آن پوشه می‌گذارد؛ آپلود را خود برنامه "
    "همگام‌سازی انجام می‌دهد.<br>۴. با گذاشتن رمز پشتیبان ابری، فقط فایل رمزگذاری‌شده به فضای ابری می‌رود."
    "<br>۵. اگر این رایانه از کار افتاد، پشتیبان روی حساب ابری شرکت باقی می‌ماند.<br><br><b>این تب ربطی به اشتراک "
    "گزارش با مشتری ندارد</b>؛ گزارش‌ها از صفحه «اشتراک‌گذاری» روی هاست خودتان منتشر می‌شوند.");

namespace {

// Bytes in units of 1,048,576 with one decimal, so 1,572,864 becomes "1.5". The English locale
// fixes the digits and the decimal point whatever the system language is.
QString megabytes(qint64 bytes)
{
    return QLocale(QLocale::English).toString(double(bytes) / 1048576.0, 'f', 1);
}

// Puts widgets side by side in a bare holder, which becomes their parent through the layout. The
// holder itself has no parent yet, so the caller must place it in one.
QWidget* row_of(std::initializer_list<QWidget*> items)
{
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : items)
        row->addWidget(w);
    // The stretch takes up the spare width, so the buttons keep their natural size.
    row->addStretch(1);
    return holder;
}

}  // namespace

// Only builds the two cards; the stored values and the status appear once `refresh()` is called.
DriveTab::DriveTab(app::services::base::Context& context, QWidget* parent) : QWidget(parent), ctx(context)
{
    setLayoutDirection(Qt::RightToLeft);
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(14);

    auto* settings = new W::Card(QStringLiteral("پوشه فضای ابری"),
                                 QStringLiteral("پوشه‌ای که برنامه همگام‌سازی روی این رایانه نگه می‌دارد"));
    enabled = settings->add(new QCheckBox(QStringLiteral("ذخیره اطلاعات روی فضای ابری فعال باشد")));
    auto* grid_holder = new QWidget;
    auto* grid = new W::FieldGrid(1);
    grid_holder->setLayout(grid);
    folder = grid->add(QStringLiteral("مسیر پوشه"), new QLineEdit);
    // Paths read left to right even though the page runs right to left.
    folder->setLayoutDirection(Qt::LeftToRight);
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
    // The same limits are used by the clamp in `refresh()`; change both together.
    keep->setRange(3, 200);
    keep->setSuffix(QStringLiteral("  فایل"));
    password = keep_grid->add(QStringLiteral("رمز پشتیبان ابری"), new QLineEdit);
    password->setEchoMode(QLineEdit::Password);
    // A blank field means "leave the password as it is", which is why a stored one is never shown
    // here and `save()` passes no value for it.
    password->setPlaceholderText(QStringLiteral("خالی = رمز فعلی تغییر نکند"));
    password_again = keep_grid->add(QStringLiteral("تکرار رمز پشتیبان ابری"), new QLineEdit);
    password_again->setEchoMode(QLineEdit::Password);
    settings->add(keep_holder);
    banner = settings->add(W::label({}, QStringLiteral("CardHint"), true));
    // The banner and the status line are built from HTML spans, so text put into them from outside
    // has to be escaped.
    banner->setTextFormat(Qt::RichText);
    auto* push = W::button(QStringLiteral("ارسال پشتیبان به فضای ابری"), QStringLiteral("cloud"), {}, [this] { push_backup(); });
    settings->add(row_of({W::button(QStringLiteral("ذخیره تنظیمات"), QStringLiteral("save"), QStringLiteral("Success"),
                                    [this] { save(); }),
                          push}));
    settings->lay->addStretch(1);
    settings->setFixedWidth(470);
    root->addWidget(settings);

    auto* state = new W::Card(QStringLiteral("وضعیت و راهنما"));
    status = state->add(W::label({}, QStringLiteral("CardHint"), true));
    status->setTextFormat(Qt::RichText);
    state->add(W::hline());
    QLabel* guide = state->add(W::label(GUIDE, {}, true));
    guide->setTextFormat(Qt::RichText);
    guide->setTextInteractionFlags(Qt::TextSelectableByMouse);
    state->add(row_of({W::button(QStringLiteral("بازکردن پوشه ابری"), QStringLiteral("folder"), QStringLiteral("Ghost"),
                                 [this] { open_folder(); })}));
    state->lay->addStretch(1);
    root->addWidget(state, 1);

    // The inputs follow `settings.edit`, while sending a backup follows `backup.edit`. A user may
    // therefore be able to push without being able to change the settings.
    const bool can_edit = ctx.can(QStringLiteral("settings.edit"));
    for (QWidget* input : std::initializer_list<QWidget*>{enabled, folder, automatic, keep, password, password_again})
        input->setEnabled(can_edit);
    push->setEnabled(ctx.can(QStringLiteral("backup.edit")));
}

// Built from the text on screen, which may not be saved yet. The company name stays empty when
// there is no company record.
cloud::CloudTarget DriveTab::target() const
{
    QString company;
    if (const auto row = ctx.db.company_info())
        company = row->value(QStringLiteral("name")).toString();
    const QString root = folder->text().trimmed();
    // An empty field becomes ".", so the root handed on is never an empty path.
    return {root.isEmpty() ? QStringLiteral(".") : root, company};
}

// Tells three states apart: a password is set, one is stored but can't be opened on this computer,
// or there is none. In the second state nothing is sent until it is entered again, so it must not
// look like the third, where copies go out unencrypted.
void DriveTab::_show_password_state()
{
    const QString state = backup::cloud_password_state(ctx.db);
    if (state == QLatin1String("set")) {
        banner->setText(QStringLiteral("<span style='color:%1'>● پشتیبان‌های ابری با رمز رمزگذاری می‌شوند.</span>")
                            .arg(C()[u"success"]));
    } else if (state == QLatin1String("lost")) {
        banner->setText(QStringLiteral("<span style='color:%1'>● رمز پشتیبان ابری روی این رایانه باز نمی‌شود؛ تا "
                                       "آن را دوباره وارد و ذخیره نکنید، چیزی به فضای ابری فرستاده نمی‌شود.</span>")
                            .arg(C()[u"danger"]));
    } else {
        banner->setText(QStringLiteral("<span style='color:%1'>● بدون رمز: پشتیبان‌ها بی‌رمز در فضای ابری قرار "
                                       "می‌گیرند و هر کسی که به حساب ابری دسترسی پیدا کند همه اطلاعات شرکت را "
                                       "می‌بیند. یک رمز پشتیبان ابری بگذارید.</span>")
                            .arg(C()[u"danger"]));
    }
}

// Overwrites whatever is in the inputs with the stored settings, so unsaved edits are lost. It
// then describes the folder and stops early if none is set or it can't be used.
void DriveTab::refresh()
{
    enabled->setChecked(ctx.db.get_bool(QStringLiteral("cloud_enabled"), false));
    folder->setText(ctx.db.get_setting(QStringLiteral("cloud_folder"), QString()).toString());
    automatic->setChecked(ctx.db.get_bool(QStringLiteral("cloud_backup_auto"), true));
    const double stored = ctx.db.get_float(QStringLiteral("cloud_backup_keep"), cloud::DEFAULT_KEEP);
    // The stored number may be anything, so it is made finite, cut to a whole number and clamped
    // before the conversion to int, which is undefined for values out of range. 7.9 gives 7, 1
    // gives 3, 1000 gives 200 and a NaN gives 20.
    keep->setValue(int(std::clamp(std::trunc(std::isfinite(stored) ? stored : 20.0), 3.0, 200.0)));
    // Emptying both fields keeps a password just saved from being sent again with the next save.
    password->clear();
    password_again->clear();
    _show_password_state();
    if (folder->text().trimmed().isEmpty()) {
        status->setText(QStringLiteral("<span style='color:%1'>● پوشه‌ای انتخاب نشده است.</span>").arg(C()[u"warning"]));
        return;
    }
    const QVariantMap s = cloud::status(target());
    // The path goes into rich text, where an unescaped `<` or `&` would be read as markup.
    const QString path = s.value(QStringLiteral("path")).toString().toHtmlEscaped();
    if (!s.value(QStringLiteral("ok")).toBool()) {
        status->setText(QStringLiteral("<span style='color:%1'>● %2</span><br><span style='font-size:8.5pt' dir='ltr'>%3</span>")
                            .arg(C()[u"danger"], s.value(QStringLiteral("message")).toString(), path));
        return;
    }
    QString last;
    const double ts = s.value(QStringLiteral("last_backup_ts")).toDouble();
    // The time is in seconds and may have a fraction; Qt wants milliseconds, so 1.5 becomes 1500.
    // Zero leaves the last-backup part out.
    if (ts > 0) {
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(qint64(ts * 1000));
        last = QStringLiteral(" | آخرین پشتیبان: ") + app::core::jalali::from_gregorian(when.date()) + QStringLiteral(" ")
               + when.toString(QStringLiteral("HH:mm"));
    }
    // All values go in through one `arg` call, which replaces the markers in a single pass. With
    // chained calls, a path containing "%4" would be taken for a marker.
    status->setText(QStringLiteral("<span style='color:%1'>● پوشه ابری در دسترس است.</span><br><span "
                                   "style='font-size:8.5pt' dir='ltr'>%2</span><br><span style='font-size:8.5pt;color:%3'>%4 "
                                   "پشتیبان | %5 گزارش مشتری | %6 مگابایت%7</span>")
                        .arg(C()[u"success"], path, C()[u"muted"], QString::number(s.value(QStringLiteral("backups")).toInt()),
                             QString::number(s.value(QStringLiteral("customers")).toInt()),
                             megabytes(s.value(QStringLiteral("size")).toLongLong()), last));
}

// Opens the chooser at the typed folder, or at the home folder if the field is blank. Cancelling
// returns an empty path and leaves the field as it was.
void DriveTab::pick_folder()
{
    const QString start = folder->text().trimmed().isEmpty() ? QDir::homePath() : folder->text().trimmed();
    const QString chosen = W::existing_directory(this, QStringLiteral("انتخاب پوشه همگام‌سازی"), start);
    if (!chosen.isEmpty())
        folder->setText(chosen);
}

// Offers the sync folders found on this computer and copies the chosen path into the field.
// Nothing is stored until the settings are saved.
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
        // U+2066 and U+2069 isolate the path as left-to-right text; without them its slashes and
        // parts could be reordered inside the right-to-left line. The plain path is kept under
        // `UserRole`, so these marks never get into the field.
        auto* item = new QListWidgetItem(title + QStringLiteral("  —  ") + QChar(0x2066) + path + QChar(0x2069));
        item->setData(Qt::UserRole, path);
        list->addItem(item);
    }
    list->setCurrentRow(0);
    lay->addWidget(list);
    // The handlers hold references to local variables. That works because `exec()` blocks until
    // the dialog closes, while those locals still exist.
    lay->addWidget(row_of({W::button(QStringLiteral("انصراف"), {}, {}, [&] { dialog.reject(); }),
                           W::button(QStringLiteral("انتخاب"), QStringLiteral("check"), QStringLiteral("Primary"),
                                     [&] { dialog.accept(); })}));
    if (dialog.exec() == QDialog::Accepted && list->currentItem())
        folder->setText(list->currentItem()->data(Qt::UserRole).toString());
}

// Checks the input first, then asks about unencrypted copies, and only then stores. Any refusal
// returns before the service is called, leaving the typed values in place.
void DriveTab::save()
{
    const QString chosen = folder->text().trimmed();
    if (enabled->isChecked() && chosen.isEmpty()) {
        W::error(this, QStringLiteral("پوشه فضای ابری را انتخاب کنید."));
        return;
    }
    if (password->text() != password_again->text()) {
        W::error(this, QStringLiteral("رمز پشتیبان ابری و تکرار آن یکسان نیستند."));
        return;
    }
    // Empty means "keep the present password", which differs from an empty string. The service
    // receives a value only when something was typed.
    std::optional<QString> secret;
    if (!password->text().isEmpty())
        secret = password->text();
    // Switching mirroring on without a password sends plain copies: asked once.
    const bool had = ctx.db.get_bool(QStringLiteral("cloud_enabled"), false);
    // The question comes up only when mirroring goes from off to on, no password is typed and none
    // is stored. The "lost" state does not ask, since a password does exist there.
    if (enabled->isChecked() && !had && !secret && backup::cloud_password_state(ctx.db) == QLatin1String("none")
        && !W::confirm(this, QStringLiteral("رمز پشتیبان ابری گذاشته نشده است؛ پشتیبان‌ها بی‌رمز در فضای ابری "
                                            "قرار می‌گیرند.\nبا این حال ذخیره شود؟")))
        return;
    // Core errors are rethrown as `ServiceError` with their message unchanged, inside the call
    // that `run_safely` guards. An empty result means the save failed, so neither the success
    // message nor the reload follows.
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
        return;
    W::toast(this, QStringLiteral("تنظیمات فضای ابری ذخیره شد."), 2600, QStringLiteral("success"));
    refresh();
}

// Makes a backup and copies it to the folder now in the field, keeping the number now in the spin
// box. Neither has to be saved first.
void DriveTab::push_backup()
{
    const QString chosen = folder->text().trimmed();
    if (chosen.isEmpty()) {
        W::error(this, QStringLiteral("ابتدا پوشه فضای ابری را انتخاب و ذخیره کنید."));
        return;
    }
    // Everything the job needs is taken from the widgets beforehand: the folder and count are
    // copied and the context is passed by pointer. The job itself therefore touches no widget.
    app::services::base::Context* context = &ctx;
    const int kept = keep->value();
    jobs::RunOptions options;
    options.title = QStringLiteral("فضای ابری");
    options.label = QStringLiteral("در حال پشتیبان‌گیری و کپی در فضای ابری ...");
    const jobs::Outcome outcome = jobs::run(
        this,
        [context, chosen, kept](const jobs::Progress&, const jobs::Cancelled&) -> QVariant {
            try {
                return data_safety::push_backup(*context, chosen, kept);
            } catch (const cloud::CloudError& e) {
                throw app::services::base::ServiceError(e.message());
            } catch (const backup::BackupError& e) {
                throw app::services::base::ServiceError(e.message());
            }
        },
        options);
    // A run can end without success and without an error text; it then returns silently and leaves
    // the status as it was.
    if (!outcome.ok()) {
        if (!outcome.error.isEmpty())
            W::error(this, outcome.error);
        return;
    }
    W::info(this,
            QStringLiteral("پشتیبان در فضای ابری قرار گرفت:\n") + outcome.result.toString()
                + QStringLiteral("\n\nبرنامه همگام‌سازی خودش آن را آپلود می‌کند."),
            QStringLiteral("فضای ابری"));
    refresh();
}

void DriveTab::open_folder()
{
    const QString chosen = folder->text().trimmed();
    // The typed path must be an existing directory. A blank field is refused separately, before
    // the path is looked up.
    if (chosen.isEmpty() || !QFileInfo(chosen).isDir()) {
        W::error(this, QStringLiteral("پوشه فضای ابری در دسترس نیست."));
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(target().base()));
}

}  // namespace app::ui::pages::cloud_pages
