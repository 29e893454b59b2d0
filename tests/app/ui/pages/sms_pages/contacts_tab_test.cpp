// The contacts tab driven by key presses: a new contact saved from the form,
// a group-less contact kept without a group, a taken number refused with the
// form kept, the group filter, the search and the colour of unusable numbers.
#include "app/core/db/schema.h"
#include "app/services/sms/contacts.h"
#include "app/ui/pages/sms_pages/contacts_tab.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/dialogs.h"
#include "support/company.h"
#include "support/keys.h"
#include "support/pages.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using app::services::base::Context;
using app::ui::pages::sms_pages::ContactsTab;
using app::ui::widgets::DialogSeam;
using testing_support::TestCompany;
namespace contacts = app::services::contacts;

namespace {

class ContactsTabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = std::make_unique<Context>(company.db, TestCompany::session(QStringLiteral("admin")));
        add(QStringLiteral("بی‌گروه"), QStringLiteral("09121111111"), {});
        add(QStringLiteral("کارمند"), QStringLiteral("09122222222"), QStringLiteral("کارکنان"));
        add(QStringLiteral("قدیمی"), QStringLiteral("021-555"), QStringLiteral("کارکنان"));
        tab.reset(ContactsTab::create(*ctx));
        tab->setLayoutDirection(Qt::RightToLeft);
        tab->resize(1200, 800);
        tab->show();
        QApplication::setActiveWindow(tab.get());
        tab->refresh();
        ASSERT_TRUE(testing_support::settle(*tab));
    }
    void TearDown() override
    {
        if (tab->form_dialog)
            tab->form_dialog->hide();
    }
    qint64 add(const QString& name, const QVariant& mobile, const QVariant& group)
    {
        return company.db.write([&](app::core::db::Connection& c) {
            return app::core::db::table(QStringLiteral("contacts"))
                .insert(c, {{"full_name", name}, {"mobile", mobile}, {"group_name", group}});
        });
    }
    QStringList names()
    {
        QStringList out;
        for (const auto& r : tab->table->rows())
            out << r.value(QStringLiteral("full_name")).toString();
        return out;
    }
    QLineEdit* edit(const char* key) { return qobject_cast<QLineEdit*>(tab->w(QLatin1String(key))); }
    QComboBox* combo(const char* key) { return qobject_cast<QComboBox*>(tab->w(QLatin1String(key))); }
    // Saves the form with its own shortcut, as the user does.
    void save_with_keys()
    {
        QApplication::setActiveWindow(tab->form_dialog);
        testing_support::press(tab->form_dialog, Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(testing_support::settle(*tab));
    }
    QVariant stored(const QString& name, const char* column)
    {
        return company.db.scalar(QStringLiteral("SELECT %1 FROM contacts WHERE full_name = :n").arg(QLatin1String(column)),
                                 {{QStringLiteral("n"), name}});
    }

    TestCompany company;
    std::unique_ptr<Context> ctx;
    DialogSeam seam;
    std::unique_ptr<ContactsTab> tab;
};

// Regression: opening a contact kept without a group and saving it must not
// put it into the first offered group; the form's first group entry is "none".
TEST_F(ContactsTabTest, GroupLessContactStaysWithoutGroup)
{
    // Opened with a double click on its row, as the user does.
    tab->table->select_id(stored(QStringLiteral("بی‌گروه"), "id"));
    ASSERT_FALSE(tab->table->selectionModel()->selectedRows().isEmpty());
    const QModelIndex cell = tab->table->selectionModel()->selectedRows().first();
    QTest::mouseClick(tab->table->viewport(), Qt::LeftButton, {}, tab->table->visualRect(cell).center());
    QTest::mouseDClick(tab->table->viewport(), Qt::LeftButton, {}, tab->table->visualRect(cell).center());
    ASSERT_TRUE(tab->form_dialog->isVisible());
    ASSERT_EQ(tab->current_id, stored(QStringLiteral("بی‌گروه"), "id").toLongLong());
    EXPECT_EQ(combo("group_name")->currentIndex(), 0);
    EXPECT_TRUE(combo("group_name")->currentData().toString().isEmpty());
    QApplication::setActiveWindow(tab->form_dialog);
    edit("company")->setFocus();
    testing_support::type_text(edit("company"), QStringLiteral("باربری"));
    ASSERT_EQ(edit("company")->text(), QStringLiteral("باربری"));
    save_with_keys();
    ASSERT_TRUE(seam.boxes().isEmpty()) << seam.boxes().first().text.toStdString();
    EXPECT_EQ(stored(QStringLiteral("بی‌گروه"), "company").toString(), QStringLiteral("باربری"));
    EXPECT_TRUE(stored(QStringLiteral("بی‌گروه"), "group_name").isNull());
}

// A new contact typed in: Persian digits become the normal number, the group
// is chosen with the arrow keys, and the list shows the new contact.
TEST_F(ContactsTabTest, NewContactFromTheKeyboard)
{
    testing_support::press(tab.get(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(tab->form_dialog->isVisible());
    EXPECT_EQ(combo("group_name")->currentIndex(), 0);
    testing_support::type_text(edit("full_name"), QStringLiteral("  نرگس  "));
    testing_support::type_text(edit("mobile"), QStringLiteral("۰۹۳۵ ۱۲۳ ۴۵۶۷"));
    combo("group_name")->setFocus();
    testing_support::press(combo("group_name"), Qt::Key_Down);
    const QString chosen = combo("group_name")->currentText();
    EXPECT_EQ(chosen, QStringLiteral("کارکنان"));
    save_with_keys();
    ASSERT_TRUE(seam.boxes().isEmpty()) << seam.boxes().first().text.toStdString();
    EXPECT_EQ(stored(QStringLiteral("نرگس"), "mobile").toString(), QStringLiteral("09351234567"));
    EXPECT_EQ(stored(QStringLiteral("نرگس"), "group_name").toString(), chosen);
    EXPECT_TRUE(names().contains(QStringLiteral("نرگس")));
}

// A number another contact holds is refused with that contact's name; the form stays open as typed.
TEST_F(ContactsTabTest, TakenNumberKeepsTheForm)
{
    testing_support::press(tab.get(), Qt::Key_N, Qt::ControlModifier);
    testing_support::type_text(edit("full_name"), QStringLiteral("تکراری"));
    testing_support::type_text(edit("mobile"), QStringLiteral("+98 912 222 2222"));
    save_with_keys();
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes().first().text, QStringLiteral("این شماره قبلا برای «کارمند» ثبت شده است."));
    EXPECT_TRUE(tab->form_dialog->isVisible());
    EXPECT_EQ(edit("full_name")->text(), QStringLiteral("تکراری"));
    EXPECT_FALSE(stored(QStringLiteral("تکراری"), "id").isValid());
}

// The group filter lists exactly its group; the search, typed in Persian
// digits, finds the stored Latin digits; an unusable number is drawn in the danger colour.
TEST_F(ContactsTabTest, FilterSearchAndColour)
{
    ASSERT_EQ(tab->group->itemText(0), ContactsTab::ALL_GROUPS);
    tab->group->setFocus();
    const int staff = tab->group->findData(QStringLiteral("کارکنان"));
    while (tab->group->currentIndex() < staff)
        testing_support::press(tab->group, Qt::Key_Down);
    ASSERT_TRUE(testing_support::settle(*tab));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("قدیمی"), QStringLiteral("کارمند")}));

    const auto& rows = tab->table->rows();
    const int mobile_col = 1;
    for (int r = 0; r < rows.size(); ++r) {
        const QColor colour =
            tab->table->model_->index(r, mobile_col).data(Qt::ForegroundRole).value<QColor>();
        const bool bad = rows[r].value(QStringLiteral("full_name")).toString() == QStringLiteral("قدیمی");
        EXPECT_EQ(colour == QColor(app::ui::theme::C()[u"danger"]), bad) << r;
    }

    testing_support::press(tab->group, Qt::Key_Home);
    ASSERT_TRUE(testing_support::settle(*tab));
    tab->search->setFocus();
    testing_support::type_text(tab->search, QStringLiteral("۱۱۱۱"));
    ASSERT_TRUE(testing_support::until([&] { return names() == QStringList{QStringLiteral("بی‌گروه")}; }));
}

}  // namespace
