// The users page: the custom rights grid, what a user without full rights may
// grant, passwords, unlocking, and no delete.
#include "app/core/security.h"
#include "app/services/admin/admin.h"
#include "app/ui/pages/admin/admin_pages.h"
#include "app/ui/widgets/dialogs.h"
#include "support/company.h"
#include "support/keys.h"
#include "support/pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using app::ui::pages::admin_pages::UsersPage;
using app::ui::widgets::DialogSeam;
using testing_support::TestCompany;
namespace security = app::core::security;

namespace {

// Runs the users page on its own, without a main window, over a test company database, and
// compares what its widgets show with the rows saved in the users table. Every test calls build()
// first, which makes the session and the page and loads the list. A test then fills the form by
// field key or selects a row, saves with on_save(), and reads the user back from the database.
// Users added after build() need another refresh() and settle() before they can be selected.
// Refusals are counted through the boxes the dialog seam recorded.
class UsersPageTest : public ::testing::Test {
protected:
    // The session is user 7 with the given role, while the only row added here is the
    // administrator "boss". Without custom rights, the session has none beyond its role.
    void build(const QString& role, security::CustomPermissions custom = std::nullopt)
    {
        company.add_user(QStringLiteral("boss"), QStringLiteral("admin"));
        ctx = std::make_unique<app::services::base::Context>(
            company.db, TestCompany::session(role, 7, QStringLiteral("user7"), custom));
        page = std::make_unique<UsersPage>(*ctx);
        page->setup();
        page->refresh();
        ASSERT_TRUE(testing_support::settle(*page));
    }
    QCheckBox* custom() { return qobject_cast<QCheckBox*>(page->w(QStringLiteral("custom_perms"))); }
    QComboBox* role() { return qobject_cast<QComboBox*>(page->w(QStringLiteral("role"))); }
    // Clears the field before typing, so an empty text simply leaves it empty. The password test
    // uses this to blank both boxes.
    void type(const QString& key, const QString& text)
    {
        auto* edit = qobject_cast<QLineEdit*>(page->w(key));
        edit->clear();
        testing_support::type_text(edit, text);
    }
    // Finds the row by name because ids are given by the database. A name not in the list selects
    // nothing, which is why the password test checks current_id afterwards.
    void select(const QString& username)
    {
        for (const auto& row : page->table->rows()) {
            if (row.value(QStringLiteral("username")).toString() == username)
                page->table->select_id(row.value(QStringLiteral("id")));
        }
    }
    // Reads the row afresh on each call, so it shows what was saved and not what the page holds.
    // It is empty when there is no such user.
    std::optional<QVariantMap> user(const QString& username)
    {
        return company.db.fetchone(QStringLiteral("SELECT * FROM users WHERE username=:u"),
                                   {{QStringLiteral("u"), username}});
    }

    // The texts of the boxes shown so far, for failure messages.
    std::string box_texts() const
    {
        QStringList texts;
        for (const auto& box : seam.boxes())
            texts << box.text;
        return texts.join(QStringLiteral(" | ")).toStdString();
    }

    TestCompany company;
    DialogSeam seam;
    // Declared before the page, which is built on a reference to it, so the page is destroyed
    // first.
    std::unique_ptr<app::services::base::Context> ctx;
    std::unique_ptr<UsersPage> page;
};

TEST_F(UsersPageTest, AdminRoleHidesTheGrid)
{
    // The switch is off and disabled for the administrator role; other roles may open the grid.
    build(QStringLiteral("admin"));
    page->show();
    page->open_new();
    role()->setCurrentIndex(role()->findData(QStringLiteral("operator")));
    custom()->setChecked(true);
    // isHidden() tells the grid's own state, whether or not its parents are on the screen.
    EXPECT_FALSE(page->perm_grid->isHidden());
    // Switched on, the grid starts from the role's rights.
    EXPECT_TRUE(page->perm_boxes.value(QStringLiteral("bills.edit"))->isChecked());
    EXPECT_FALSE(page->perm_boxes.value(QStringLiteral("users.view"))->isChecked());
    // Going back to the administrator role while the switch is on must undo it: the tick is
    // cleared, the switch disabled and the grid closed.
    role()->setCurrentIndex(role()->findData(QStringLiteral("admin")));
    EXPECT_FALSE(custom()->isChecked());
    EXPECT_FALSE(custom()->isEnabled());
    EXPECT_TRUE(page->perm_grid->isHidden());
    page->close_form();
}

TEST_F(UsersPageTest, CustomRightsAreSavedAsTicked)
{
    // A new operator with two rights of their own; the password is stored hashed only.
    build(QStringLiteral("admin"));
    page->open_new();
    type(QStringLiteral("username"), QStringLiteral("reza"));
    type(QStringLiteral("full_name"), QStringLiteral("رضا کریمی"));
    type(QStringLiteral("password"), QStringLiteral("Strong-Pass-1"));
    type(QStringLiteral("password2"), QStringLiteral("Strong-Pass-1"));
    custom()->setChecked(true);
    // Replaces the ticks the grid took from the operator role, so exactly these two rights are
    // expected in the row.
    page->set_granted({QStringLiteral("drivers.view"), QStringLiteral("bills.view")});
    EXPECT_TRUE(page->is_dirty());
    page->on_save();
    ASSERT_TRUE(seam.boxes().isEmpty()) << seam.boxes().first().text.toStdString();
    const auto saved = user(QStringLiteral("reza"));
    ASSERT_TRUE(saved);
    // The column is parsed before the comparison, so the way its text is laid out doesn't matter.
    EXPECT_EQ(security::parse_permissions(saved->value(QStringLiteral("permissions"))),
              (security::PermissionSet{QStringLiteral("drivers.view"), QStringLiteral("bills.view")}));
    EXPECT_FALSE(saved->value(QStringLiteral("password_hash")).toString().contains(QStringLiteral("Strong-Pass-1")));
    // The save's audit entry is the last row, and its details must not hold the typed password
    // either.
    const QString log = company.audit_rows().last().value(QStringLiteral("details")).toString();
    EXPECT_FALSE(log.contains(QStringLiteral("Strong-Pass-1")));
}

TEST_F(UsersPageTest, PasswordsMustMatchAndAreNeverShown)
{
    build(QStringLiteral("admin"));
    company.add_user(QStringLiteral("sara"), QStringLiteral("operator"));
    page->refresh();
    ASSERT_TRUE(testing_support::settle(*page));
    select(QStringLiteral("sara"));
    ASSERT_TRUE(page->current_id);
    EXPECT_TRUE(qobject_cast<QLineEdit*>(page->w(QStringLiteral("password")))->text().isEmpty());
    EXPECT_EQ(qobject_cast<QLineEdit*>(page->w(QStringLiteral("password")))->echoMode(), QLineEdit::Password);
    // Kept from before the first save, so both saves below can be compared with it.
    const QString hash = user(QStringLiteral("sara"))->value(QStringLiteral("password_hash")).toString();
    type(QStringLiteral("password"), QStringLiteral("Strong-Pass-1"));
    type(QStringLiteral("password2"), QStringLiteral("Strong-Pass-2"));
    page->on_save();
    // The two passwords differ in their last digit: one box is raised and the stored hash stays.
    ASSERT_EQ(seam.boxes().size(), 1) << box_texts();
    EXPECT_EQ(user(QStringLiteral("sara"))->value(QStringLiteral("password_hash")).toString(), hash);
    // An edit with both boxes empty keeps the password.
    type(QStringLiteral("password"), QString());
    type(QStringLiteral("password2"), QString());
    type(QStringLiteral("full_name"), QStringLiteral("سارا احمدی"));
    page->on_save();
    // Still the one box from the mismatch, so this save was accepted.
    EXPECT_EQ(seam.boxes().size(), 1) << box_texts();
    EXPECT_EQ(user(QStringLiteral("sara"))->value(QStringLiteral("password_hash")).toString(), hash);
    // The new name shows that the save did write the row, so the unchanged hash is a kept password
    // and not a skipped save.
    EXPECT_EQ(user(QStringLiteral("sara"))->value(QStringLiteral("full_name")).toString(), QStringLiteral("سارا احمدی"));
}

TEST_F(UsersPageTest, AUserWithoutFullRightsCannotGrantWhatTheyLack)
{
    // A custom user holding users.* but not the settings rights sees those boxes disabled,
    // and the service refuses them when sent anyway.
    build(QStringLiteral("operator"),
          security::PermissionSet{QStringLiteral("users.view"), QStringLiteral("users.edit"),
                                  QStringLiteral("drivers.view")});
    page->open_new();
    role()->setCurrentIndex(role()->findData(QStringLiteral("viewer")));
    custom()->setChecked(true);
    EXPECT_TRUE(page->perm_boxes.value(QStringLiteral("drivers.view"))->isEnabled());
    EXPECT_FALSE(page->perm_boxes.value(QStringLiteral("settings.edit"))->isEnabled());
    // Switched on, the grid holds only what this user may give.
    EXPECT_FALSE(page->perm_boxes.value(QStringLiteral("bills.view"))->isChecked());
    EXPECT_TRUE(page->perm_boxes.value(QStringLiteral("drivers.view"))->isChecked());
    type(QStringLiteral("username"), QStringLiteral("nima"));
    type(QStringLiteral("full_name"), QStringLiteral("نیما"));
    type(QStringLiteral("password"), QStringLiteral("Strong-Pass-1"));
    type(QStringLiteral("password2"), QStringLiteral("Strong-Pass-1"));
    // Ticks a box the user could not click, as it is disabled, so the request reaches the save
    // with a right this user lacks.
    page->set_granted({QStringLiteral("drivers.view"), QStringLiteral("settings.edit")});
    page->on_save();
    ASSERT_EQ(seam.boxes().size(), 1) << box_texts();
    // The save is refused as a whole. The user is not created with the one right that was allowed.
    EXPECT_FALSE(user(QStringLiteral("nima")));
    // The form keeps the typed name and passwords after the refusal, so only the rights are set
    // again before the second save.
    page->set_granted({QStringLiteral("drivers.view")});
    page->on_save();
    EXPECT_EQ(seam.boxes().size(), 1) << box_texts();
    EXPECT_TRUE(user(QStringLiteral("nima")));
}

TEST_F(UsersPageTest, UnlockOpensALockedAccountAndThereIsNoDelete)
{
    build(QStringLiteral("admin"));
    // Five failed attempts are enough for the account to count as locked, which the enabled unlock
    // button below shows.
    company.add_user(QStringLiteral("sara"), QStringLiteral("operator"), QStringLiteral("secret-pass"),
                     {{QStringLiteral("failed_attempts"), 5}});
    page->refresh();
    ASSERT_TRUE(testing_support::settle(*page));
    EXPECT_TRUE(page->btn_delete->isHidden());
    select(QStringLiteral("sara"));
    ASSERT_TRUE(page->btn_unlock->isEnabled());
    page->btn_unlock->click();
    // The click leads to a reload, so the button's state is checked only after the page has
    // settled.
    ASSERT_TRUE(testing_support::settle(*page));
    EXPECT_EQ(user(QStringLiteral("sara"))->value(QStringLiteral("failed_attempts")).toInt(), 0);
    // With the counter back at 0 there is nothing left to unlock, and the button goes off again.
    EXPECT_FALSE(page->btn_unlock->isEnabled());
}

}  // namespace
