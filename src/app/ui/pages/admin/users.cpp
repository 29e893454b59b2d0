// The users page: accounts on the standard list page, with the custom rights
// grid and the unlock of a locked account. Accounts are never deleted.
#include "app/ui/pages/admin/admin_pages.h"

#include "app/core/db/constants.h"
#include "app/core/security.h"
#include "app/services/admin/admin.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/layouts.h"
#include "app/ui/widgets/safe_call.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace app::ui::pages::admin_pages {

namespace W = app::ui::widgets;
namespace admin = app::services::admin;
namespace security = app::core::security;
using app::ui::crud::Field;
using app::ui::crud::Record;
using app::ui::widgets::Column;

namespace {

const QString CUSTOM = QStringLiteral("custom_perms");
// In the form this key is the hidden text that mirrors the grid; in the values for save_user it is
// the list of granted rights, or a null value when the custom checkbox is off.
const QString PERMS = QStringLiteral("permissions");

bool is_admin_role(const QVariant& role) { return role.toString() == QLatin1String("admin"); }

}  // namespace

UsersPage::UsersPage(app::services::base::Context& context, QWidget* parent) : CrudPage(context, parent)
{
    perm = QStringLiteral("users");
    record_table = QStringLiteral("users");
    form_title = QStringLiteral("حساب کاربری");
    export_title = QStringLiteral("فهرست کاربران");
    stretch_key = QStringLiteral("perm_summary");
    form_width = 560;
    columns = {
        Column{.key = "username", .title = "نام کاربری", .width = 130, .align = "center", .latin = true},
        Column{.key = "full_name", .title = "نام کامل", .width = 170},
        Column{.key = "role_label", .title = "نقش", .width = 130},
        Column{.key = "perm_summary", .title = "دسترسی‌ها", .width = 260},
        Column{.key = "is_active", .title = "فعال", .kind = "bool", .width = 60},
        Column{.key = "locked", .title = "قفل", .kind = "bool", .width = 60},
        Column{.key = "last_login", .title = "آخرین ورود", .width = 140, .align = "center"},
    };
}

QList<Field> UsersPage::build_fields()
{
    app::ui::crud::Choices roles;
    for (const auto& [code, title] : app::core::db::ROLES())
        roles.append({title, code});
    // The password is not marked required, because only a new account needs one; save_record
    // checks that, as it knows whether there is a record id.
    return {
        Field{.key = "username", .label = "نام کاربری", .required = true,
              .hint = "۳ تا ۳۰ حرف انگلیسی، عدد، نقطه یا _"},
        Field{.key = "full_name", .label = "نام کامل", .required = true},
        Field{.key = "role", .label = "نقش", .kind = "combo", .options = roles,
              .default_value = QStringLiteral("operator")},
        Field{.key = "is_active", .label = "حساب فعال است", .kind = "bool", .default_value = true},
        Field{.key = "password", .label = "کلمه عبور",
              .hint = "در ویرایش، خالی بماند تا کلمه عبور فعلی بماند."},
        Field{.key = "password2", .label = "تکرار کلمه عبور"},
        Field{.key = CUSTOM, .label = "دسترسی سفارشی", .kind = "bool", .default_value = false},
        // Holds the grid's rights as text, so that a change of the grid counts
        // as an edit of the form; never shown.
        Field{.key = PERMS, .label = QString()},
    };
}

void UsersPage::build_toolbar(W::FlowLayout* bar)
{
    btn_unlock = W::button(QStringLiteral("رفع قفل"), QStringLiteral("unlock"), {}, [this] { unlock(); },
                           QStringLiteral("باز کردن حسابی که با ورودهای ناموفق قفل شده است"));
    btn_unlock->setEnabled(false);
    bar->addWidget(btn_unlock);
}

// Reaches the form's widgets through w(), so the fields of build_fields must exist before this
// runs. The casts rely on each field keeping its kind: a QCheckBox for the custom rights, a
// QComboBox for the role, a QLineEdit for the passwords and the username.
void UsersPage::extra_form(QVBoxLayout* layout)
{
    perm_grid = new QWidget;
    perm_grid->setObjectName(QStringLiteral("Transparent"));
    auto* grid = new QGridLayout(perm_grid);
    grid->setContentsMargins(0, 6, 0, 0);
    grid->setHorizontalSpacing(14);
    // Column 0 belongs to the module titles and row 0 to the action titles, so both counters start
    // at 1. Headings come from ACTION_TITLES and boxes from ACTIONS, matched by position alone:
    // the two must keep the same order.
    int col = 1;
    for (const auto& [action, title] : security::ACTION_TITLES())
        grid->addWidget(W::label(title, QStringLiteral("FieldLabel")), 0, col++);
    int row = 1;
    for (const auto& [module, title] : security::MODULES()) {
        grid->addWidget(W::label(title), row, 0);
        col = 1;
        for (const QString& action : security::ACTIONS()) {
            const QString key = module + QLatin1Char('.') + action;
            auto* box = new QCheckBox;
            box->setAccessibleName(title + QLatin1Char(' ') + key);
            box->setToolTip(key);
            // Nobody grants a right they do not hold themselves.
            box->setEnabled(ctx.can(key));
            connect(box, &QCheckBox::toggled, this, [this] { _sync_grid(); });
            grid->addWidget(box, row, col++);
            perm_boxes.insert(key, box);
        }
        ++row;
    }
    layout->addWidget(perm_grid);
    perm_grid->setVisible(false);

    QWidget* holder = w(PERMS);
    holder->setVisible(false);
    auto* custom = qobject_cast<QCheckBox*>(w(CUSTOM));
    auto* role = qobject_cast<QComboBox*>(w(QStringLiteral("role")));
    for (const QString& key : {QStringLiteral("password"), QStringLiteral("password2")}) {
        auto* edit = qobject_cast<QLineEdit*>(w(key));
        edit->setEchoMode(QLineEdit::Password);
        edit->setLayoutDirection(Qt::LeftToRight);
    }
    qobject_cast<QLineEdit*>(w(QStringLiteral("username")))->setLayoutDirection(Qt::LeftToRight);
    W::show_latin(w(QStringLiteral("username")));
    // Runs on each change of the role or the checkbox. Unticking the box here emits toggled, which
    // calls this again through the handler below; that second run finds the box unticked and goes
    // no deeper. Reading btn_save keeps the box off while the form cannot be saved.
    const auto follow_role = [this, custom, role] {
        const bool admin_role = is_admin_role(role->currentData());
        if (admin_role && custom->isChecked())
            custom->setChecked(false);
        custom->setEnabled(!admin_role && btn_save->isEnabled());
        perm_grid->setVisible(custom->isChecked() && !admin_role);
    };
    connect(role, &QComboBox::currentIndexChanged, this, follow_role);
    connect(custom, &QCheckBox::toggled, this, [this, role, follow_role](bool on) {
        // Switched on by hand, the grid starts from the role's own rights.
        if (on && !_loading) {
            // Rights the current user does not hold are left out, since their boxes are disabled
            // and could not be unticked again. If the role gives A and B and the user holds only
            // A, just A is ticked.
            QStringList start;
            for (const QString& key : security::effective_permissions(role->currentData().toString())) {
                if (ctx.can(key))
                    start << key;
            }
            set_granted(start);
        }
        follow_role();
    });
}

// Ticked boxes count even when disabled, so rights the account already has are kept on saving
// although the current user could not grant them.
QStringList UsersPage::granted() const
{
    QStringList out;
    for (auto it = perm_boxes.cbegin(); it != perm_boxes.cend(); ++it) {
        if (it.value()->isChecked())
            out << it.key();
    }
    return out;
}

// Boxes outside the list are cleared. Signals are blocked so that the hidden text is written once
// at the end, not once for each changed box, which makes the final _sync_grid necessary.
void UsersPage::set_granted(const QStringList& perms)
{
    for (auto it = perm_boxes.cbegin(); it != perm_boxes.cend(); ++it) {
        QSignalBlocker quiet(it.value());
        it.value()->setChecked(perms.contains(it.key()));
    }
    _sync_grid();
}

void UsersPage::_sync_grid()
{
    auto* holder = qobject_cast<QLineEdit*>(w(PERMS));
    if (!holder)
        return;
    QStringList perms = granted();
    // One set of rights has to give one text, whatever order the boxes are walked in. Ticking a
    // box and unticking it again then brings the old text back.
    perms.sort();
    holder->setText(perms.join(QLatin1Char(',')));
}

UsersPage::Loader UsersPage::list_loader(const QVariantMap&)
{
    // Captures the context, not the page, so the loader does not touch the page's widgets; the
    // context must outlive it. The filters are ignored.
    return [&ctx = ctx] { return admin::list_users(ctx); };
}

std::optional<qint64> UsersPage::save_record(const Record& data, std::optional<qint64> rid)
{
    const QString password = data.value(QStringLiteral("password")).toString();
    if (password != data.value(QStringLiteral("password2")).toString())
        throw app::services::base::ServiceError(QStringLiteral("کلمه عبور و تکرار آن یکسان نیستند."));
    if (!rid && password.isEmpty())
        throw app::services::base::ServiceError(QStringLiteral("برای حساب تازه کلمه عبور را وارد کنید."));
    QVariantMap values{{QStringLiteral("username"), data.value(QStringLiteral("username"))},
                       {QStringLiteral("full_name"), data.value(QStringLiteral("full_name"))},
                       {QStringLiteral("role"), data.value(QStringLiteral("role"))},
                       {QStringLiteral("is_active"), data.value(QStringLiteral("is_active"))},
                       {QStringLiteral("password"), password}};
    // Three cases reach the service: for an admin the key is absent, without custom rights it is a
    // null value, and with them it is a list. An empty list, a grid with nothing ticked, therefore
    // stays different from null.
    if (!is_admin_role(data.value(QStringLiteral("role"))))
        values.insert(PERMS, data.value(CUSTOM).toBool() ? QVariant(granted()) : QVariant());
    return admin::save_user(ctx, values, rid.value_or(0));
}

void UsersPage::after_fill(const std::optional<Record>& rec)
{
    // While _loading is set, ticking the checkbox does not make its handler replace the stored
    // rights with the role's own. The earlier value is put back at the end, in case the caller had
    // already set it.
    const bool was_loading = _loading;
    _loading = true;
    const security::CustomPermissions custom =
        rec ? security::parse_permissions(rec->value(PERMS)) : security::CustomPermissions();
    const bool admin_role = rec && is_admin_role(rec->value(QStringLiteral("role")));
    qobject_cast<QCheckBox*>(w(CUSTOM))->setChecked(custom.has_value() && !admin_role);
    set_granted(custom ? QStringList(custom->values()) : QStringList());
    // Set directly, because toggled is not emitted when the checkbox already had the wanted state,
    // and follow_role would then not run.
    perm_grid->setVisible(custom.has_value() && !admin_role);
    _locked = rec && rec->value(QStringLiteral("locked")).toBool();
    _loading = was_loading;
}

void UsersPage::apply_permissions()
{
    // The base class goes first, so that the settings below have the last word on the delete
    // button.
    CrudPage::apply_permissions();
    // Accounts are kept for the audit trail: no delete.
    btn_delete->setVisible(false);
    btn_delete->setEnabled(false);
    const bool may_edit = ctx.can(QStringLiteral("users.edit"));
    if (btn_unlock)
        btn_unlock->setEnabled(may_edit && _locked && current_id.has_value());
    if (auto* custom = qobject_cast<QCheckBox*>(w(CUSTOM))) {
        auto* role = qobject_cast<QComboBox*>(w(QStringLiteral("role")));
        custom->setEnabled(may_edit && !(role && is_admin_role(role->currentData())));
    }
}

void UsersPage::unlock()
{
    if (!current_id || !_locked)
        return;
    const qint64 rid = *current_id;
    // _locked is cleared before apply_permissions, which reads it to switch the button off. On
    // failure the flag and the list stay as they were.
    if (W::run_safely(this, W::Success{QStringLiteral("حساب کاربر باز شد.")}, [&] { admin::unlock_user(ctx, rid); })) {
        _locked = false;
        apply_permissions();
        reload();
    }
}

}  // namespace app::ui::pages::admin_pages
