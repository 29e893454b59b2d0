#pragma once
// One customer's account on the report site: user name and password, a random
// password, copying both, saving and removing. Nothing is stored until
// "ذخیره" or "حذف حساب" succeeds.

#include "app/services/base/base.h"

#include <QDialog>
#include <QString>
#include <QVariantMap>

class QLabel;
class QLineEdit;
class QPushButton;

namespace app::ui::pages::cloud_pages {

class AccountDialog : public QDialog {
    Q_OBJECT
public:
    AccountDialog(QWidget* parent, app::services::base::Context& ctx, const QVariantMap& customer);

    // The user name offered to a customer without an account: the ASCII letters
    // and digits of the lower-cased name, at most 14, else "customer".
    static QString suggested_user(const QString& name);

    void load();
    void gen();
    void copy_both();
    void save();
    void remove();

    app::services::base::Context& ctx;
    QVariantMap customer;
    QString code;
    QLineEdit* user = nullptr;
    QLineEdit* pw = nullptr;
    QLabel* hint = nullptr;
    QPushButton* btn_save = nullptr;
    QPushButton* btn_remove = nullptr;
};

}  // namespace app::ui::pages::cloud_pages
