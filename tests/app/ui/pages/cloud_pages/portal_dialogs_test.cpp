// The customer report settings dialog and the customer account dialog, driven
// by keys: stored values shown back within their bounds, the five settings
// saved in one write (one audit entry, nothing on a refusal), the account
// offered, saved, refused and removed.
#include "app/core/secretbox.h"
#include "app/services/portal/fixture.h"
#include "app/services/portal/site/site.h"
#include "app/ui/pages/cloud_pages/cloud_pages.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "support/keys.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

using namespace portal_testing;
namespace cp = app::ui::pages::cloud_pages;
namespace site = app::services::portal_site;
namespace W = app::ui::widgets;
using testing_support::press;
using testing_support::type_text;

namespace {

const QString DIALOGS_DEFAULT_COLUMNS = QStringLiteral("date,bill_no,driver_name,driver_mobile,plate,destination,address,weight");

QPushButton* dialogs_button(QWidget* parent, const QString& text)
{
    for (QPushButton* b : parent->findChildren<QPushButton*>()) {
        if (b->text() == text)
            return b;
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

void dialogs_click(QPushButton* button)
{
    button->setFocus(Qt::TabFocusReason);
    press(button, Qt::Key_Space);
}

QStringList dialogs_ticked(const QListWidget* list)
{
    QStringList keys;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->checkState() == Qt::Checked)
            keys << list->item(i)->data(Qt::UserRole).toString();
    }
    return keys;
}

class PortalDialogsTest : public PortalTest {
protected:
    void set(const QString& key, const QString& value) { ctx->db.set_setting(key, value); }
    QString get(const QString& key) { return ctx->db.get_setting(key).toString(); }
    W::DialogSeam seam;
    QWidget host;
};

}  // namespace

// What is stored shows within the dialog's bounds.
TEST_F(PortalDialogsTest, SettingsShowStoredValues)
{
    struct Case {
        const char* name;
        QString range;
        QString columns;
        QString keep;
        QString shown_range;
        QStringList shown_columns;
        int shown_keep;
    };
    const QStringList defaults = DIALOGS_DEFAULT_COLUMNS.split(',');
    const QList<Case> cases{
        {"defaults", "all", DIALOGS_DEFAULT_COLUMNS, "60", "all", defaults, 60},
        {"unknown range, junk columns", "year", "foo,bar", "5", "all", defaults, 7},
        {"empty columns, big count", "m3", "", "1000", "m3", defaults, 400},
        {"blank after comma", "custom", "date, cargo,freight_amount", "12.9", "custom",
         {"date", "freight_amount"}, 12},
        {"count not a number", "week", "cargo", "abc", "week", {"cargo"}, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set("portal_range", c.range);
        set("portal_columns", c.columns);
        set("portal_keep", c.keep);
        cp::PortalSettingsDialog dialog(&host, *ctx);
        EXPECT_EQ(dialog.range->currentData().toString(), c.shown_range);
        EXPECT_EQ(dialogs_ticked(dialog.cols), c.shown_columns);
        EXPECT_EQ(dialog.keep->value(), c.shown_keep);
        EXPECT_EQ(dialog.dates_box->isVisibleTo(&dialog), c.shown_range == "custom");
    }
}

// Saving writes the five keys in one write: one audit entry; no column ticked
// writes the defaults; dates typed under the custom range are kept when the
// range changes; a user without the right writes nothing.
TEST_F(PortalDialogsTest, SettingsSaveFiveKeysInOneWrite)
{
    set("portal_range", "custom");
    cp::PortalSettingsDialog dialog(&host, *ctx);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    dialog.d_from->edit->setFocus();
    type_text(dialog.d_from->edit, QStringLiteral("۱۴۰۳/۲/۵"));
    press(dialog.d_from->edit, Qt::Key_Tab);
    type_text(dialog.d_to->edit, QStringLiteral("1403/01/01"));
    press(dialog.d_to->edit, Qt::Key_Tab);
    // Untick everything with the keyboard.
    dialog.cols->setFocus();
    for (int i = 0; i < dialog.cols->count(); ++i) {
        dialog.cols->setCurrentRow(i);
        if (dialog.cols->item(i)->checkState() == Qt::Checked)
            press(dialog.cols, Qt::Key_Space);
    }
    EXPECT_TRUE(dialogs_ticked(dialog.cols).isEmpty());
    dialog.range->setFocus();
    press(dialog.range, Qt::Key_Up);  // custom -> all
    EXPECT_FALSE(dialog.dates_box->isVisibleTo(&dialog));
    dialog.keep->setFocus();
    press(dialog.keep, Qt::Key_A, Qt::ControlModifier);
    type_text(dialog.keep, "90");

    const qint64 before = count("SELECT COUNT(*) FROM audit_log");
    dialogs_click(dialogs_button(&dialog, QStringLiteral("ذخیره تنظیمات")));
    EXPECT_TRUE(seam.boxes().isEmpty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(get("portal_range"), "all");
    EXPECT_EQ(get("portal_from"), "1403/02/05");
    EXPECT_EQ(get("portal_to"), "1403/01/01");
    EXPECT_EQ(get("portal_columns"), DIALOGS_DEFAULT_COLUMNS);
    EXPECT_EQ(get("portal_keep"), "90");
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log") - before, 1);

    auto viewer = with_permissions({"bills.view"});
    cp::PortalSettingsDialog refused(&host, *viewer);
    refused.show();
    refused.range->setFocus();
    press(refused.range, Qt::Key_Down);
    dialogs_click(dialogs_button(&refused, QStringLiteral("ذخیره تنظیمات")));
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, QStringLiteral("شما مجوز انجام این عملیات را ندارید."));
    EXPECT_TRUE(refused.isVisible());
    EXPECT_EQ(get("portal_range"), "all");
}

TEST_F(PortalDialogsTest, SuggestedUserNames)
{
    const QList<QPair<QString, QString>> cases{
        {QStringLiteral("سیمان تهران"), "customer"},
        {QString(), "customer"},
        {"Abc Cargo 12", "abccargo12"},
        {"Abcdef Ghijkl Mnop", "abcdefghijklmn"},
        {QStringLiteral("شرکت ABC ۱۲"), "abc"},
    };
    for (const auto& [name, user] : cases)
        EXPECT_EQ(cp::AccountDialog::suggested_user(name), user) << name.toStdString();
}

// The user name and the suggested password are typed back by the customer as
// shown: both in the Latin-digit face, never with Persian digits.
TEST_F(PortalDialogsTest, AccountDialogShowsNameAndPasswordInTheLatinFace)
{
    cp::AccountDialog dialog(&host, *ctx, QVariantMap{{"code", "0012345678"}, {"name", "Abc"}});
    for (QLineEdit* edit : {dialog.user, dialog.pw})
        EXPECT_EQ(edit->font().family(), app::ui::theme::latin_family());
}

// Offered, copied, refused, saved, shown back, removed.
TEST_F(PortalDialogsTest, AccountDialog)
{
    const QVariantMap customer{{"code", " 0012345678 "}, {"name", "Abc Cargo 12"}};
    {
        cp::AccountDialog dialog(&host, *ctx, customer);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("حساب کاربری — Abc Cargo 12"));
        EXPECT_EQ(dialog.user->text(), "abccargo12");
        EXPECT_EQ(dialog.pw->text().size(), site::SUGGESTED_LENGTH);
        EXPECT_TRUE(dialog.hint->text().startsWith(QStringLiteral("هنوز حسابی ندارد")));
        dialog.show();
        // Blanks around the values are not copied.
        dialog.user->setFocus();
        press(dialog.user, Qt::Key_End);
        type_text(dialog.user, "  ");
        dialogs_click(dialogs_button(&dialog, QStringLiteral("کپی نام کاربری و رمز")));
        EXPECT_EQ(QApplication::clipboard()->text(),
                  QStringLiteral("نام کاربری: abccargo12\nرمز: ") + dialog.pw->text());
        // A password under the minimum is refused and the dialog keeps the typing.
        dialog.pw->setFocus();
        press(dialog.pw, Qt::Key_A, Qt::ControlModifier);
        type_text(dialog.pw, "short");
        dialogs_click(dialog.btn_save);
        ASSERT_EQ(seam.boxes().size(), 1);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.pw->text(), "short");
        EXPECT_FALSE(site::account_of(*ctx, "0012345678"));
        // "حذف حساب" without a stored account: nothing to remove, and pressed
        // it does nothing.
        seam.clear();
        EXPECT_FALSE(dialog.btn_remove->isEnabled());
        dialogs_click(dialog.btn_remove);
        EXPECT_TRUE(seam.boxes().isEmpty());
        EXPECT_TRUE(dialog.isVisible());
        dialog.pw->setFocus();
        press(dialog.pw, Qt::Key_A, Qt::ControlModifier);
        type_text(dialog.pw, "long-enough-1");
        dialogs_click(dialog.btn_save);
        EXPECT_TRUE(seam.boxes().isEmpty());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    const auto stored = site::account_of(*ctx, "0012345678");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value("user").toString(), "abccargo12");
    {
        cp::AccountDialog dialog(&host, *ctx, customer);
        EXPECT_EQ(dialog.pw->text(), "long-enough-1");
        EXPECT_TRUE(dialog.hint->text().startsWith(QStringLiteral("این مشتری حساب دارد")));
        EXPECT_FALSE(dialog.hint->text().contains(QStringLiteral("خوانده نمی‌شود")));
        EXPECT_TRUE(dialog.btn_remove->isEnabled());
        dialog.show();
        // A fresh password then cancel stores nothing.
        dialogs_click(dialogs_button(&dialog, QStringLiteral("ساخت رمز تصادفی")));
        EXPECT_NE(dialog.pw->text(), "long-enough-1");
        dialog.reject();
        EXPECT_EQ(site::account_of(*ctx, "0012345678")->value("password").toString(), "long-enough-1");
    }
    {
        cp::AccountDialog dialog(&host, *ctx, customer);
        dialog.show();
        // The stored account is removed, not the one typed.
        dialog.user->setFocus();
        type_text(dialog.user, "x");
        seam.answer_next(QMessageBox::Yes);
        dialogs_click(dialog.btn_remove);
        ASSERT_EQ(seam.boxes().size(), 1);
        // Nothing was sent to a host: nothing of the account stays to open.
        // The user name reads left to right as a whole.
        EXPECT_EQ(seam.boxes()[0].text,
                  QStringLiteral("حساب «") + app::ui::widgets::isolate_whole(QStringLiteral("abccargo12"))
                      + QStringLiteral("» حذف شود؟ بعد از آن این مشتری نمی‌تواند وارد شود."));
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_FALSE(site::account_of(*ctx, "0012345678"));
    cp::AccountDialog nameless(&host, *ctx, QVariantMap{{"code", "0012345678"}});
    EXPECT_EQ(nameless.windowTitle(), QStringLiteral("حساب کاربری — "));
    EXPECT_EQ(nameless.user->text(), "customer");
}

// An account whose stored password cannot be read on this computer (the key
// of the passwords made anew) says so under the empty password box, which
// alone would read as an account without one; the password typed again is
// saved and read back.
TEST_F(PortalDialogsTest, AccountWithUnreadablePasswordSaysSo)
{
    site::save_account(*ctx, "cement", "long-enough-1", site::KIND_CUSTOMER, "0012345678", QStringLiteral("سیمان"));
    ASSERT_TRUE(QFile::remove(app::core::secretbox::_key_path()));
    const QVariantMap customer{{"code", "0012345678"}, {"name", QStringLiteral("سیمان")}};
    cp::AccountDialog dialog(&host, *ctx, customer);
    dialog.show();
    EXPECT_EQ(dialog.user->text(), "cement");
    EXPECT_EQ(dialog.pw->text(), QString());
    EXPECT_TRUE(dialog.hint->text().startsWith(QStringLiteral("این مشتری حساب دارد. با ذخیره، همان حساب به‌روز می‌شود. ")));
    EXPECT_TRUE(dialog.hint->text().contains(QStringLiteral("رمز ذخیره‌شده این حساب روی این رایانه خوانده نمی‌شود")));
    EXPECT_EQ(dialog.pw->placeholderText(), QStringLiteral("رمز روی این رایانه خوانده نمی‌شود — دوباره وارد کنید"));
    EXPECT_TRUE(dialog.btn_remove->isEnabled());
    dialog.pw->setFocus();
    type_text(dialog.pw, "long-enough-1");
    dialogs_click(dialog.btn_save);
    EXPECT_TRUE(seam.boxes().isEmpty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(site::account_of(*ctx, "0012345678")->value("password").toString(), "long-enough-1");
    cp::AccountDialog again(&host, *ctx, customer);
    EXPECT_FALSE(again.hint->text().contains(QStringLiteral("خوانده نمی‌شود")));
}
