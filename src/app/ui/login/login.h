#pragma once
// The windows a user meets before the main window exists: the login dialog with
// its company actions, the administrator's password reset, the change of a
// password, the first-company set-up wizard, and the painted brand panel that
// stands beside the login and set-up forms.
#include "app/core/db/db.h"
#include "app/services/base/base.h"
#include "app/services/demo/demo.h"

#include <QDialog>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace app::ui::login {

using app::core::db::Database;
using app::services::base::Context;
using app::services::base::Session;

// Runs a dialog of this component modally and answers its result. A test
// replaces the runner to drive the dialog without a nested event loop; the
// runner is handed the dialog before it would be shown.
using DialogRunner = std::function<int(QDialog* dialog)>;
void set_dialog_runner(DialogRunner runner);
int _exec(QDialog* dialog);

// The painted side panel: gradient, two faint circles, a dashed road line,
// the product name, a tagline, selling points and the version.
class BrandPanel : public QWidget {
    Q_OBJECT
public:
    explicit BrandPanel(const QString& subtitle = {}, const QStringList& bullets = {});
    // Marks the rows as the steps of a wizard: those before `step` ticked, the
    // current one pointed at and bright, the later ones plain and dim.
    void set_step(int step);
    // The step marked: "done", "current" or "later" per row; empty before set_step.
    QStringList step_states() const { return states_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QLabel*> marks_;
    QList<QLabel*> lines_;
    QStringList states_;
};

// A title label ("FieldLabel") above `widget`, spacing 4; the caller adds it.
QVBoxLayout* _field(const QString& title, QWidget* widget);
// A line edit that hides what is typed.
QLineEdit* _secret_edit();

class ChangePasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit ChangePasswordDialog(Context& ctx, bool forced = false);
    void save();

    Context& ctx;
    QLineEdit* old;
    QLineEdit* new_;
    QLineEdit* rep;
};

class ForgotPasswordDialog : public QDialog {
    Q_OBJECT
public:
    ForgotPasswordDialog(QWidget* parent, const QString& db_path);
    void copy_code();
    void apply_reset();
    void done(int r) override;

    QString db_path;
    std::optional<Database> db;
    QString code;
    QLineEdit* code_box;
    QLineEdit* token;
    QLineEdit* username;
    QLineEdit* pw1;
    QLineEdit* pw2;
};

class SetupWizard : public QDialog {
    Q_OBJECT
public:
    SetupWizard();
    void refresh_loc();
    void pick_data_folder();
    void use_default_folder();
    void update_nav();
    void back();
    void next();

    QString db_path;  // null until a company was created
    bool relaunch = false;
    QString admin_username;

    BrandPanel* brand;
    QLabel* step_lbl;
    QStackedWidget* stack;
    QLabel* loc_lbl;      // where the data folder is: the default or the user's choice
    QLineEdit* loc_path;  // the folder's path, read-only and left to right
    QLineEdit *c_name, *c_manager, *c_phone, *c_city, *c_econ, *c_nat, *c_address;
    QDoubleSpinBox *p_company, *p_terminal;
    QLineEdit *a_name, *a_user, *a_pass, *a_pass2;
    QPushButton* btn_back;
    QPushButton* btn_next;

private:
    QVariantMap _company_map() const;
    // The fields of each step, in their order (the first step has none).
    QList<QList<QWidget*>> _step_fields;
    // The company created by an earlier press of the last page whose settings
    // could not be finished: a retry finishes it instead of creating another.
    QString _created_path;
    QString _created_user;
};

class LoginDialog : public QDialog {
    Q_OBJECT
public:
    LoginDialog();

    void _refresh_update_badge();
    QString _username_text() const;
    void _refresh_usernames();
    // Reads the chosen company's users and waiting update with one opening of
    // its file (an opening migrates the file).
    void _refresh_company();
    // Both read the chosen company's file once; the update badge when asked.
    void _read_company(bool with_update_badge);
    int company_reads = 0;  // openings of a company file for the choice lists
    void load_companies();
    // The Persian reason the chosen company file cannot be opened (damaged, or
    // from a newer program); empty for a usable one.
    QString _company_problem() const;
    void _refresh_problem();
    void do_login();
    void new_company();
    void make_demo();
    void forgot_password();
    void restore();
    // The password of an encrypted backup; nullopt when the user cancels.
    std::optional<QString> _restore_password_dialog();
    // The user name and password of the administrator of the company a backup
    // would replace; nullopt when the user cancels.
    std::optional<QPair<QString, QString>> _restore_admin_dialog(const QString& company_name);
    // True when that administrator logs in to the company file `target`.
    bool _check_target_admin(const QString& target, const QString& company_name);

    std::optional<Database> db;
    std::optional<Session> session;
    QComboBox* company;
    QComboBox* username;
    QLineEdit* password;
    QPushButton* btn;
    QLabel* update_badge;
    QLabel* problem_note = nullptr;
    // «بازگردانی از پشتیبان» beside a damaged company: the plain restore.
    QPushButton* btn_fix = nullptr;
    QPushButton *btn_new, *btn_restore, *btn_demo, *btn_forgot;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The keyboard to the user box, or to the password when a user is chosen.
    void _focus_first_empty();
    bool _list_just_closed = false;  // the user list closed in this turn of the event loop
    void _fill_usernames(const app::core::db::Rows& rows, const QString& remembered);
    void _show_update_badge(const QString& version);
};

// The version of a downloaded update waiting for the company at `path`; empty
// when none waits or the file cannot be read.
QString _ready_update_version(const QString& path);
QString _ready_update_version(Database& database);

// The demo company builder, registered by the component that makes it; answers
// the new company file. It runs on a job thread, reporting its days and asking
// whether to stop through `hooks`. Without one the demo button is hidden.
using DemoBuilder = std::function<QString(const app::services::demo::Hooks& hooks)>;
void set_demo_builder(DemoBuilder builder);
bool has_demo_builder();

}  // namespace app::ui::login
