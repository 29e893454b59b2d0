/*
 * Edits the report-site account of one customer in a dialog. The constructor builds the widgets
 * and ends by calling load(), which fills the boxes from the stored account or with a suggested
 * one. From then on the two boxes are the working state: gen() writes to them, copy_both() and
 * save() read them. Calls that read or change the stored account go through run_safely, and an
 * empty result from it means the call failed. The dialog accepts only after a save or a removal
 * went through, so a failure leaves it open with the typed text intact.
 */
#include "app/ui/pages/cloud_pages/account_dialog.h"

#include "app/services/portal/share.h"
#include "app/services/portal/site/site.h"
#include "app/ui/pages/cloud_pages/cloud_pages.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/return_keys.h"
#include "app/ui/widgets/safe_call.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace app::ui::pages::cloud_pages {

namespace site = app::services::portal_site;
namespace W = app::ui::widgets;

AccountDialog::AccountDialog(QWidget* parent, app::services::base::Context& context, const QVariantMap& row)
    : QDialog(parent), ctx(context), customer(row)
{
    // Trimmed once here, because this value is the key both for looking the account up and for
    // saving it.
    code = customer.value(QStringLiteral("code")).toString().trimmed();
    const QString name = customer.value(QStringLiteral("name")).toString();
    setWindowTitle(QStringLiteral("حساب کاربری — ") + name);
    setLayoutDirection(Qt::RightToLeft);
    resize(520, 300);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(18, 16, 18, 14);
    lay->setSpacing(10);
    lay->addWidget(W::label(QStringLiteral("رمز را جدا از آدرس برای مشتری بفرستید."), QStringLiteral("CardHint"), true));

    auto* grid = new W::FieldGrid(1);
    user = grid->add(QStringLiteral("نام کاربری"), new QLineEdit);
    user->setLayoutDirection(Qt::LeftToRight);
    user->setPlaceholderText(QStringLiteral("مثلا  tarabar"));
    pw = grid->add(QStringLiteral("رمز"), new QLineEdit);
    pw->setLayoutDirection(Qt::LeftToRight);
    // Typed back by the customer as shown: Latin digits, not Persian ones.
    W::show_latin(user);
    W::show_latin(pw);
    lay->addLayout(grid);

    auto* tools = new QHBoxLayout;
    tools->addWidget(W::button(QStringLiteral("ساخت رمز تصادفی"), QStringLiteral("refresh"), QStringLiteral("Ghost"),
                               [this] { gen(); }));
    tools->addWidget(W::button(QStringLiteral("کپی نام کاربری و رمز"), QStringLiteral("copy"), QStringLiteral("Ghost"),
                               [this] { copy_both(); }));
    tools->addStretch(1);
    lay->addLayout(tools);

    hint = W::label(QString(), QStringLiteral("CardHint"), true);
    lay->addWidget(hint);
    lay->addStretch(1);

    auto* bottom = new QHBoxLayout;
    btn_remove = W::button(QStringLiteral("حذف حساب"), QStringLiteral("trash"), QStringLiteral("Danger"),
                           [this] { remove(); });
    bottom->addWidget(btn_remove);
    bottom->addStretch(1);
    QPushButton* cancel = W::button(QStringLiteral("انصراف"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(cancel);
    btn_save = W::button(QStringLiteral("ذخیره"), QStringLiteral("save"), QStringLiteral("Success"), [this] { save(); });
    bottom->addWidget(btn_save);
    lay->addLayout(bottom);

    // load() writes to the boxes, the hint and the remove button, so it has to follow their
    // creation. It also has to precede fit_dialog, since the hint text it sets affects the height
    // needed.
    load();
    W::return_keys(this).keep_default(btn_save);
    // The note of a password that cannot be read here takes lines of its own.
    W::fit_dialog(this);
}

// "Ali Reza 7" gives "alireza7", and "International Trade" is cut to "internationalt". A name
// written wholly in Persian letters leaves nothing after the filter, so every such customer is
// offered the same fallback.
QString AccountDialog::suggested_user(const QString& name)
{
    QString out;
    for (const QChar ch : name.toLower()) {
        const char16_t c = ch.unicode();
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            out += ch;
    }
    if (out.isEmpty())
        out = QStringLiteral("customer");
    return out.left(14);
}

void AccountDialog::load()
{
    // The result has two layers: the outer one is empty when the call failed, the inner one when
    // the customer has no account. Both must be tested before the account is read.
    const auto stored = W::run_safely(this, [this] { return site::account_of(ctx, code); });
    // Removal works on the stored account: with none there is nothing to remove.
    btn_remove->setEnabled(stored && *stored);
    if (stored && *stored) {
        user->setText((*stored)->value(QStringLiteral("user")).toString());
        pw->setText((*stored)->value(QStringLiteral("password")).toString());
        QString said = QStringLiteral("این مشتری حساب دارد. با ذخیره، همان حساب به‌روز می‌شود.");
        // An empty box alone would read as an account without a password.
        if ((*stored)->value(QStringLiteral("password_lost")).toBool()) {
            said += QLatin1Char(' ') + site::PASSWORD_LOST_NOTE;
            pw->setPlaceholderText(site::PASSWORD_LOST_PLACEHOLDER);
        }
        hint->setText(said);
        return;
    }
    // These suggestions exist only in the boxes; closing the dialog without saving drops them.
    user->setText(suggested_user(customer.value(QStringLiteral("name")).toString()));
    pw->setText(site::suggest_password());
    hint->setText(QStringLiteral("هنوز حسابی ندارد. نام کاربری و رمز پیشنهادی آماده است."));
}

// Replaces whatever the password box holds. The stored account keeps its password until save().
void AccountDialog::gen() { pw->setText(site::suggest_password()); }

// Takes the text from the boxes, not from the stored account, so a password just generated is
// copied even before it is saved.
void AccountDialog::copy_both()
{
    const QString text = QStringLiteral("نام کاربری: ") + user->text().trimmed() + QLatin1Char('\n')
                         + QStringLiteral("رمز: ") + pw->text().trimmed();
    _copy(text, this, QStringLiteral("نام کاربری و رمز"));
}

void AccountDialog::save()
{
    const QString name = customer.value(QStringLiteral("name")).toString();
    // The lambda returns nothing, so success shows only as has_value() on what run_safely gives
    // back.
    const bool saved = W::run_safely(this, [&] {
                           site::save_account(ctx, user->text(), pw->text(), site::KIND_CUSTOMER, code, name);
                       }).has_value();
    if (!saved)
        return;
    W::toast(this, QStringLiteral("حساب ذخیره شد."));
    accept();
}

void AccountDialog::remove()
{
    // Looked up again instead of using the user box, whose text may have been edited since load().
    // The question and the deletion then both name the account that is really stored.
    const auto stored = W::run_safely(this, [this] { return site::account_of(ctx, code); });
    if (!stored)
        return;
    // The button is off when load() finds no account, so this catches one that disappeared while
    // the dialog was open.
    if (!*stored) {
        W::error(this, QStringLiteral("این مشتری حسابی ندارد."));
        return;
    }
    const QString stored_user = (*stored)->value(QStringLiteral("user")).toString();
    // The user name is isolated so that its Latin letters do not disturb the order of the Persian
    // sentence around it.
    if (!W::confirm(this, QStringLiteral("حساب «") + W::isolate_whole(stored_user) + QStringLiteral("» حذف شود؟ ")
                              + app::services::share::removal_follows(ctx, stored_user, QStringLiteral("این مشتری"))))
        return;
    if (!W::run_safely(this, [&] { site::delete_account(ctx, stored_user); }))
        return;
    W::toast(this, QStringLiteral("حساب حذف شد."));
    accept();
}

}  // namespace app::ui::pages::cloud_pages
