// The login dialog's company actions (new company, demo company, forgotten
// administrator password, restore from a backup file) and the administrator's
// password reset dialog.
#include "app/config.h"
#include "app/core/backup.h"
#include "app/core/db/files.h"
#include "app/services/admin/admin.h"
#include "app/ui/icons/icons.h"
#include "app/ui/jobs.h"
#include "app/ui/login/login.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/return_keys.h"
#include "app/ui/widgets/safe_call.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <map>
#include <memory>

namespace app::ui::login {

namespace W = app::ui::widgets;
namespace admin = app::services::admin;
namespace backup = app::core::backup;
namespace jobs = app::ui::jobs;

namespace {

DemoBuilder& demo_builder()
{
    // Empty until set_demo_builder fills it. Being a function's static, it is constructed at first
    // use, whatever the order in which other globals start.
    static DemoBuilder builder;
    return builder;
}

// A small modal prompt: a hint, the given fields, "انصراف" and "ادامه".
bool run_prompt(QWidget* parent, const QString& title, const QString& hint, const QList<QWidget*>& fields)
{
    // Adding the fields to the layout makes this stack dialog their parent. Left so, its
    // destructor would delete them, and the callers, who hold them in unique_ptr, would delete
    // them a second time.
    QDialog prompt(parent);
    prompt.setWindowTitle(title);
    prompt.setLayoutDirection(Qt::RightToLeft);
    auto* lay = new QVBoxLayout(&prompt);
    lay->addWidget(W::label(hint, QStringLiteral("CardHint"), true));
    for (QWidget* field : fields)
        lay->addWidget(field);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = W::button(QStringLiteral("انصراف"), QStringLiteral("close"), {}, [&prompt] { prompt.reject(); });
    auto* go = W::button(QStringLiteral("ادامه"), QStringLiteral("check"), QStringLiteral("Primary"), [&prompt] { prompt.accept(); });
    row->addWidget(cancel);
    row->addWidget(go);
    lay->addLayout(row);
    // Return in the last field goes on; in the others it moves to the next.
    W::ReturnKeys& keys = W::return_keys(&prompt);
    if (!fields.isEmpty())
        keys.on(fields.last(), go);
    keys.keep_default(go);
    // The answer is kept rather than returned at once, because the fields must be released after a
    // cancel just as after an accept.
    const bool accepted = _exec(&prompt) == QDialog::Accepted;
    // The fields belong to the caller; take them back before the prompt goes.
    for (QWidget* field : fields)
        field->setParent(nullptr);
    return accepted;
}

// The path of the company file whose identity is `uid`; the least recently
// written of several. Empty when no company has it.
QString company_with_uid(const QString& uid)
{
    // An empty identity matches no company, so restore() treats such a backup as a new one instead
    // of picking a file to replace.
    if (uid.isEmpty())
        return {};
    std::map<QString, QString> by_uid;
    // A later entry overwrites an earlier one of the same identity: if a.db and then b.db both
    // carry "u1", the answer is b.db. The result therefore depends on the order in which
    // list_companies returns its entries.
    for (const QVariantMap& entry : app::core::db::list_companies()) {
        const QString path = entry.value(QStringLiteral("path")).toString();
        try {
            // Opened read-only, since this is just a look at each file. One that cannot be opened
            // or read is skipped by the empty handler below, so a single damaged company does not
            // end the search.
            Database file = Database::open_read_only(path);
            const QString found = file.company_uid().toString();
            file.dispose();
            if (!found.isEmpty())
                by_uid[found] = path;
        } catch (const std::exception&) {
        }
    }
    const auto it = by_uid.find(uid);
    return it == by_uid.end() ? QString() : it->second;
}

}  // namespace

void set_demo_builder(DemoBuilder builder)
{
    demo_builder() = std::move(builder);
}

bool has_demo_builder()
{
    // make_demo returns without a word when no builder is set, so a caller can ask here first.
    return bool(demo_builder());
}

// ---- administrator password reset

ForgotPasswordDialog::ForgotPasswordDialog(QWidget* parent, const QString& path) : QDialog(parent), db_path(path)
{
    setWindowTitle(QStringLiteral("فراموشی رمز مدیر"));
    setWindowIcon(icons::app_icon());
    setLayoutDirection(Qt::RightToLeft);
    resize(560, 0);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(22, 20, 22, 18);
    lay->setSpacing(12);
    // The database stays open for the life of the dialog, because the reset works on the same
    // connection; done() closes it. If opening throws, db stays empty, the code box is blank and
    // the dialog is still built in full; apply_reset tests for the missing database.
    try {
        db.emplace(db_path);
        db->initialize();
        code = admin::reset_request_code(*db);
    } catch (const std::exception& failure) {
        code.clear();
        W::error(this, QStringLiteral("پایگاه داده این شرکت قابل بازکردن نیست:\n") + QString::fromUtf8(failure.what()));
    }
    auto* title = new QLabel(QStringLiteral("بازیابی رمز مدیر سیستم"));
    title->setStyleSheet(QStringLiteral("font-size:14pt;font-weight:900;"));
    lay->addWidget(title);
    lay->addWidget(W::label(QStringLiteral("۱) کد زیر را برای پشتیبانی بفرستید (") + W::isolate_ltr(config::SUPPORT_PHONE)
                                + QStringLiteral(").\n۲) کدی که برایتان می‌فرستند را در کادر پایین بچسبانید و رمز تازه را "
                                                 "بنویسید.\nاین کد فقط روی همین رایانه و تا چند روز کار می‌کند."),
                            QStringLiteral("Muted"), true));
    code_box = new QLineEdit(code);
    code_box->setReadOnly(true);
    // The dialog runs right to left, which would misplace the code and the other Latin entries, so
    // these boxes are turned back one by one.
    code_box->setLayoutDirection(Qt::LeftToRight);
    code_box->setMinimumHeight(36);
    code_box->setStyleSheet(QStringLiteral("font-family:Consolas,'Courier New',monospace;letter-spacing:1px;"));
    auto* code_row = new QHBoxLayout;
    code_row->addWidget(code_box, 1);
    auto* copy = W::button(QStringLiteral("کپی"), QStringLiteral("copy"), {}, [this] { copy_code(); });
    code_row->addWidget(copy);
    lay->addWidget(W::label(QStringLiteral("کد درخواست شما"), QStringLiteral("FieldLabel")));
    lay->addLayout(code_row);

    token = new QLineEdit;
    token->setLayoutDirection(Qt::LeftToRight);
    token->setPlaceholderText(QStringLiteral("کد دریافتی از پشتیبانی"));
    username = new QLineEdit;
    username->setLayoutDirection(Qt::LeftToRight);
    W::show_latin(username);
    username->setPlaceholderText(QStringLiteral("username"));
    pw1 = _secret_edit();
    pw2 = _secret_edit();
    for (QLineEdit* edit : {token, username, pw1, pw2})
        edit->setMinimumHeight(36);
    lay->addLayout(_field(QStringLiteral("کد پشتیبانی"), token));
    lay->addLayout(_field(QStringLiteral("نام کاربری مدیر"), username));
    lay->addLayout(_field(QStringLiteral("کلمه عبور جدید"), pw1));
    lay->addLayout(_field(QStringLiteral("تکرار کلمه عبور جدید"), pw2));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = W::button(QStringLiteral("انصراف"), {}, {}, [this] { reject(); });
    auto* reset = W::button(QStringLiteral("بازنشانی رمز"), QStringLiteral("key"), QStringLiteral("Primary"),
                            [this] { apply_reset(); });
    row->addWidget(cancel);
    row->addWidget(reset);
    lay->addLayout(row);
    // Return in the repeated password runs the reset, never «کپی».
    W::return_keys(this).on(pw2, reset).keep_default(reset);
    W::fit_dialog(this);
}

void ForgotPasswordDialog::copy_code()
{
    QApplication::clipboard()->setText(code);
    W::toast(this, QStringLiteral("کد درخواست کپی شد."));
}

void ForgotPasswordDialog::apply_reset()
{
    // Compared before the database is touched, so a typing slip does not spend the support code on
    // a password the user did not mean.
    if (pw1->text() != pw2->text()) {
        W::error(this, QStringLiteral("کلمه عبور جدید و تکرار آن یکی نیست."));
        return;
    }
    // The missing database is thrown as a ServiceError inside the call, so it takes the same way
    // out as a refusal by the reset itself. The support code is trimmed because a pasted one often
    // brings spaces or a line end; the password is passed as typed.
    const auto name = W::run_safely(this, [this] {
        if (!db)
            throw app::services::base::ServiceError(QStringLiteral("پایگاه داده این شرکت قابل بازکردن نیست."));
        return admin::reset_admin_password(*db, token->text().trimmed(), username->text(), pw1->text());
    });
    // Without a name nothing was reset: the dialog stays open with its entries for another try.
    if (!name || name->isEmpty())
        return;
    W::info(this, QStringLiteral("رمز «") + *name + QStringLiteral("» عوض شد. حالا با رمز جدید وارد شوید."),
            QStringLiteral("انجام شد"));
    accept();
}

void ForgotPasswordDialog::done(int r)
{
    // QDialog sends both accept and reject through done, so the database is released whichever way
    // the dialog closes. A failure to release it is swallowed, as the dialog must still close.
    try {
        if (db)
            db->dispose();
    } catch (...) {
    }
    QDialog::done(r);
}

// ---- company actions of the login dialog

void LoginDialog::new_company()
{
    SetupWizard wizard;
    if (_exec(&wizard) != QDialog::Accepted)
        return;
    // The list is read again first, since the wizard's file is not in it yet and findData would
    // miss it.
    load_companies();
    const int index = company->findData(wizard.db_path);
    // findData gives -1 for a path that is not listed. With three companies, a match at 2 selects
    // 2 and a miss selects 0; with an empty list the index is -1, which selects nothing.
    company->setCurrentIndex(index >= 0 ? index : (company->count() ? 0 : -1));
    // Has to come after the company is chosen and before the administrator is looked up, so that
    // the search runs over the refreshed names.
    _refresh_usernames();
    // The administrator is chosen as any other entry of the list, and nothing
    // typed for another company stays in the password box.
    const int admin_entry = username->findData(wizard.admin_username, Qt::UserRole, Qt::MatchExactly);
    if (admin_entry >= 0)
        username->setCurrentIndex(admin_entry);
    else
        username->setCurrentText(wizard.admin_username);
    password->clear();
    password->setFocus();
}

void LoginDialog::make_demo()
{
    if (!demo_builder())
        return;
    // Read once, so the password in the question and the one in the closing message are the same.
    const QString password_text = app::config::demo_password();
    if (!W::confirm(this,
                    QStringLiteral("یک شرکت نمایشی با اطلاعات ساختگی ساخته شود؟\n\n• چهار ماه بارنامه، صندوق، بدهکار، هزینه و "
                                   "حقوق\n• نام کاربری: demo   کلمه عبور: ")
                        + password_text
                        + QStringLiteral("\n\nاطلاعات شرکت‌های واقعی شما دست نمی‌خورد. ساختش کمی طول می‌کشد."),
                    QStringLiteral("شرکت نمایشی")))
        return;
    // The work owns what it uses: a stopped job that outlives its grace runs on
    // (and removes its half-built file) after this call has returned.
    auto failure = std::make_shared<std::exception_ptr>();
    jobs::RunOptions options;
    options.title = QStringLiteral("شرکت نمایشی");
    options.label = QStringLiteral("در حال ساخت شرکت نمایشی ...");
    const jobs::Outcome outcome = jobs::run(
        this,
        [builder = demo_builder(), failure](const jobs::Progress& progress, const jobs::Cancelled& cancelled) -> QVariant {
            app::services::demo::Hooks hooks;
            hooks.progress = [progress](int i, int total) {
                progress(i, total, QStringLiteral("روز %1 از %2").arg(i).arg(total));
            };
            // Handing over the stop test lets the builder end between its steps; a builder that
            // does not ask is detached once the grace period is over.
            hooks.cancelled = cancelled;
            try {
                return builder(hooks);
            } catch (const app::services::demo::Stopped&) {
                // A heard stop returns an empty value, which the check for an empty path further
                // down turns into a silent return.
                return {};
            } catch (const app::services::base::ServiceError&) {
                // Passed on so that the runner puts its sentence into outcome.error; the handler
                // below would store it as an unexpected failure.
                throw;
            } catch (const std::exception&) {
                // Shown on the UI thread as any unexpected failure is.
                *failure = std::current_exception();
                return {};
            }
        },
        options);
    // Stopped too late, the build goes on until it hears the stop at its next
    // step, and the failure slot is still its own: it is never read then.
    if (outcome.detached) {
        W::info(this,
                jobs::DETACHED_TEXT
                    + QStringLiteral("\n\nاگر پیش از شنیدن توقف تمام شود، شرکت نمایشی بار بعد در فهرست شرکت‌ها دیده "
                                     "می‌شود؛ وگرنه فایل نیمه‌ساخته‌اش پاک می‌شود."),
                QStringLiteral("شرکت نمایشی"));
        return;
    }
    if (*failure) {
        // Rethrown here because run_safely reports to the user and has to do so on the main
        // thread. The exception object survives the worker in the shared slot.
        W::run_safely(this, [failure] { std::rethrow_exception(*failure); });
        return;
    }
    if (!outcome.error.isEmpty()) {
        W::error(this, outcome.error);
        return;
    }
    // outcome.stopped is not consulted: a build that finished within the grace period despite a
    // stop still returns its path and is offered like any other.
    const QString built = outcome.result.toString();
    if (built.isEmpty())
        return;
    load_companies();
    const int index = company->findData(built);
    company->setCurrentIndex(index >= 0 ? index : (company->count() ? 0 : -1));
    _refresh_usernames();
    // The same selection as after the wizard: by the data of the entry first, by plain text when
    // no entry carries the name.
    const int demo_entry = username->findData(app::services::demo::DEMO_USERNAME, Qt::UserRole, Qt::MatchExactly);
    if (demo_entry >= 0)
        username->setCurrentIndex(demo_entry);
    else
        username->setCurrentText(app::services::demo::DEMO_USERNAME);
    password->clear();
    W::info(this,
            QStringLiteral("شرکت نمایشی ساخته شد.\n\nنام کاربری: demo\nکلمه عبور: ") + password_text
                + QStringLiteral("\n\nاطلاعات آن ساختگی است و جدا از شرکت شما نگه داشته می‌شود."),
            QStringLiteral("شرکت نمایشی"));
    password->setFocus();
}

void LoginDialog::forgot_password()
{
    const QString path = company->currentData().toString();
    if (path.isEmpty()) {
        W::error(this, QStringLiteral("هیچ شرکتی ثبت نشده است."));
        return;
    }
    // The dialog lives on the stack beyond its event loop, so its username box can still be read
    // after it has closed.
    ForgotPasswordDialog dialog(this, path);
    if (_exec(&dialog) == QDialog::Accepted) {
        password->clear();
        // The name just used for the reset is carried over, and the old password is cleared
        // because it no longer fits.
        username->setCurrentText(dialog.username->text().trimmed());
    }
    // However the reset closed, the keyboard goes back to the password: left
    // on the link, which nothing marks, it would take the typed password and
    // open the reset again on Return.
    password->setFocus();
}

std::optional<QString> LoginDialog::_restore_password_dialog()
{
    QLineEdit* field = _secret_edit();
    // Owns the field once run_prompt has taken it back from the prompt, on both ways out.
    const std::unique_ptr<QLineEdit> owner(field);
    if (!run_prompt(this, QStringLiteral("پشتیبان رمزگذاری‌شده"),
                    QStringLiteral("این فایل پشتیبان با رمز عبور محافظت شده است. رمز عبور آن را وارد کنید:"), {field}))
        return std::nullopt;
    // An empty text means the user went on without typing, while nullopt means the prompt was
    // cancelled; restore() gives up only on the latter.
    return field->text();
}

std::optional<QPair<QString, QString>> LoginDialog::_restore_admin_dialog(const QString& company_name)
{
    auto user = std::make_unique<QLineEdit>();
    user->setLayoutDirection(Qt::LeftToRight);
    W::show_latin(user.get());
    user->setPlaceholderText(QStringLiteral("username"));
    std::unique_ptr<QLineEdit> secret(_secret_edit());
    if (!run_prompt(this, QStringLiteral("تأیید مدیر شرکت"),
                    QStringLiteral("برای جایگزینی اطلاعات شرکت «") + company_name
                        + QStringLiteral("»، نام کاربری و کلمه عبور مدیر سیستم همین شرکت را وارد کنید:"),
                    {user.get(), secret.get()}))
        return std::nullopt;
    // The user name comes first and the password second, the order in which _check_target_admin
    // hands them to the login.
    return QPair<QString, QString>(user->text(), secret->text());
}

bool LoginDialog::_check_target_admin(const QString& target, const QString& company_name)
{
    // The login is made against the company about to be replaced, not against the backup: being
    // able to open the backup does not by itself allow overwriting that company.
    const auto credentials = _restore_admin_dialog(company_name);
    if (!credentials)
        return false;
    Database target_db(target);
    const auto who = W::run_safely(this, [&] {
        target_db.initialize();
        return admin::login(target_db, credentials->first, credentials->second);
    });
    // Closed before either answer is given, because on success the restore goes on to replace this
    // very file.
    target_db.dispose();
    if (!who)
        return false;
    // A correct login is not enough, as an ordinary user of the company passes it too.
    if (!who->is_admin()) {
        W::error(this, QStringLiteral("فقط مدیر سیستم همین شرکت می‌تواند اطلاعات آن را جایگزین کند."));
        return false;
    }
    return true;
}

void LoginDialog::restore()
{
    // The order of the steps matters: the backup is inspected first, its company is found by
    // identity and held, and only then is the user asked to confirm and to log in. Nothing is
    // written before all of these have passed.
    const QString path = W::open_file_name(this, QStringLiteral("انتخاب فایل پشتیبان"), config::backups_dir(),
                                           QStringLiteral("فایل پشتیبان (*.vcb *.db)"));
    if (path.isEmpty())
        return;
    // Declared outside the loop because the password that opened the backup is needed again by the
    // restore itself. It stays empty for a backup that is not encrypted.
    std::optional<QString> secret;
    backup::BackupInfo found;
    // A wrong password asks again, as a login does, up to three tries.
    for (int tries = 1;; ++tries) {
        if (backup::is_encrypted(path)) {
            secret = _restore_password_dialog();
            if (!secret)
                return;
        }
        // Reading a large backup through takes a while: it runs off the window's thread.
        jobs::RunOptions options;
        options.title = QStringLiteral("بازیابی");
        options.label = QStringLiteral("در حال بررسی فایل پشتیبان ...");
        const jobs::Outcome checked = jobs::run(
            this,
            [path, secret](const jobs::Progress&, const jobs::Cancelled&) -> QVariant {
                try {
                    const backup::BackupInfo info = backup::inspect_backup(path, secret);
                    return QVariantMap{{QStringLiteral("name"), info.name}, {QStringLiteral("uid"), info.uid}};
                } catch (const backup::InvalidBackup& rejected) {
                    // A rejected file comes back as an answer, not as an error, so that the loop
                    // can tell a wrong password, which is worth another try, from a failure of the
                    // job.
                    return QVariantMap{{QStringLiteral("refused"), rejected.message()}};
                }
            },
            options);
        // Covers a detached inspection too, since the grace timer starts only on a stop. The work
        // does not ask for the stop, so a result that still arrives in time is dropped here.
        if (checked.stopped)
            return;
        if (!checked.ok()) {
            W::error(this, checked.error);
            return;
        }
        const QVariantMap answer = checked.result.toMap();
        const QString refusal = answer.value(QStringLiteral("refused")).toString();
        if (refusal.isEmpty()) {
            found = {answer.value(QStringLiteral("name")).toString(), answer.value(QStringLiteral("uid")).toString()};
            break;
        }
        W::error(this, refusal);
        // Another round needs an encrypted file, a try left and a refusal that concerns the
        // password. With three tries, wrong passwords in rounds 1 and 2 ask again, and the one in
        // round 3 ends the restore after its message.
        if (!secret || tries >= backup::PASSWORD_TRIES || !backup::password_refused(refusal))
            return;
    }
    // The company the backup belongs to is known by its identity, never by its
    // name: another company of the same name is not touched.
    QString target;
    try {
        target = company_with_uid(found.uid);
    } catch (const std::exception& failure) {
        W::_show_unexpected(this, failure);
        return;
    }
    // The company is held as a login holds it, for as long as the restore runs:
    // while another program instance has it open, what that instance writes
    // would be lost with the replaced file, so the restore is refused.
    app::core::db::HoldResult held;
    if (!target.isEmpty()) {
        // Assigned to a variable of the whole function: declared inside this block, the hold would
        // end before the restore begins.
        held = app::core::db::hold_company(target);
        if (held.held_elsewhere) {
            W::error(this, QStringLiteral("این شرکت هم‌اکنون در پنجره دیگری از برنامه (روی همین رایانه) باز است. "
                                          "برای بازیابی اطلاعات آن، نخست آن پنجره را ببندید."));
            return;
        }
    }
    QString question = QStringLiteral("اطلاعات شرکت «") + found.name + QStringLiteral("» بازیابی شود؟");
    if (!target.isEmpty())
        question += QStringLiteral("\nاطلاعات فعلی این شرکت با فایل پشتیبان جایگزین می‌شود (نسخه ایمنی گرفته می‌شود).");
    if (!W::confirm(this, question))
        return;
    // Only a replacement needs the administrator; a backup that becomes a new company has no
    // existing data to protect.
    if (!target.isEmpty() && !_check_target_admin(target, found.name))
        return;
    const QString into = target.isEmpty() ? app::core::db::new_company_path() : target;
    jobs::RunOptions options;
    options.title = QStringLiteral("بازیابی");
    options.label = QStringLiteral("در حال بازیابی ...");
    // run_to_end is needed here, not run: a detached restore would go on replacing the file after
    // this function had returned and its hold on the company had ended.
    const jobs::Outcome outcome = jobs::run_to_end(
        this,
        [path, into, secret](const jobs::Progress& progress, const jobs::Commit& commit,
                             const jobs::Cancelled& cancelled) -> QVariant {
            backup::RestoreWatch watch;
            watch.stop_requested = cancelled;
            watch.checking = [progress](qint64 done, qint64 total) {
                // Shifting by 20 turns bytes into whole megabytes, which keeps large files within
                // int: 314572800 bytes become 300. A file under one megabyte would give a total of
                // 0, which the runner takes as a report without a total, so it is raised to 1.
                progress(int(done >> 20), int(std::max<qint64>(total >> 20, 1)),
                         QStringLiteral("بررسی سلامت فایل: %1 / %2 MB").arg(done >> 20).arg(total >> 20));
            };
            // Called by the restore just before it replaces the file. Once the stop has won,
            // commit answers false and the exception leaves restore_backup without that step; once
            // commit has answered true, a stop can no longer interrupt it.
            const auto before_replacing = [&] {
                if (!commit())
                    throw backup::RestoreStopped();
            };
            // Failures are turned into entries of the answer, so they can be shown under the
            // restore's own heading. An empty map means success.
            try {
                backup::restore_backup(path, into, secret, {}, before_replacing, watch);
            } catch (const backup::RestoreStopped&) {
                return QVariantMap{{QStringLiteral("stopped"), true}};
            } catch (const backup::InvalidBackup& failure) {
                return QVariantMap{{QStringLiteral("failed"), failure.message()}};
            } catch (const std::exception& failure) {
                return QVariantMap{{QStringLiteral("failed"), QString::fromUtf8(failure.what())}};
            }
            return QVariantMap{};
        },
        options);
    const QVariantMap answer = outcome.result.toMap();
    // The work's own answer decides here, not outcome.stopped, which tells only that a stop was
    // asked for: the restore may have failed for another reason in the meantime.
    if (answer.value(QStringLiteral("stopped")).toBool()) {
        W::info(this, QStringLiteral("بازیابی متوقف شد؛ اطلاعات شرکت تغییری نکرد."));
        return;
    }
    // The outcome is ok even when the answer holds a failure, so both are looked at; outcome.error
    // is filled only by an exception that the handlers in the work did not catch.
    const QString failed = outcome.ok() ? answer.value(QStringLiteral("failed")).toString() : outcome.error;
    if (!failed.isEmpty()) {
        W::error(this, QStringLiteral("بازیابی ناموفق بود:\n") + failed);
        return;
    }
    W::info(this, QStringLiteral("بازیابی با موفقیت انجام شد."));
    // Read again because a backup without a matching company has just added a file to the list.
    load_companies();
}

}  // namespace app::ui::login
