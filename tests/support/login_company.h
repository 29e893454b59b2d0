#pragma once
// Companies made in the test's data folder, as the login dialog lists them.

#include "app/core/db/files.h"
#include "app/services/admin/admin.h"
#include "app/ui/login/login.h"

#include <QDialog>
#include <QLineEdit>
#include <QString>

namespace testing_support {

// The administrator's password of every company `make_company` makes.
inline QString company_password() { return QStringLiteral("Secret-77"); }

// Makes a company named `name` in the data folder, with its administrator
// `user` ("boss" unless told); answers the file's path.
inline QString make_company(const QString& name, const QString& user = QStringLiteral("boss"))
{
    const QString path = app::core::db::new_company_path();
    app::core::db::Database db = app::services::admin::create_company(
        path, {{QStringLiteral("name"), name}}, user, QStringLiteral("مدیر ") + name, company_password());
    db.dispose();
    return path;
}

// Fills the set-up wizard shown by the login dialog with the company "تازه"
// and its administrator "Fresh", walks it to the end and answers its result
// (a dialog runner for `login::set_dialog_runner`).
inline int finish_new_company_wizard(QDialog* dialog)
{
    auto* wizard = static_cast<app::ui::login::SetupWizard*>(dialog);
    wizard->c_name->setText(QStringLiteral("تازه"));
    wizard->a_name->setText(QStringLiteral("مدیر تازه"));
    wizard->a_user->setText(QStringLiteral("Fresh"));
    wizard->a_pass->setText(company_password());
    wizard->a_pass2->setText(company_password());
    for (int i = 0; i < 4; ++i)
        wizard->next();
    return wizard->result();
}

}  // namespace testing_support
