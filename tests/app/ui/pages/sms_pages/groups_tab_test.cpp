// The groups tab driven by keys and clicks: creating, renaming, switching off
// and deleting a group, adding drivers through the picker, typed numbers,
// removing ticked members, the guards, and the send of the group's rows.
#include "app/core/db/schema.h"
#include "app/services/sms/groups.h"
#include "app/ui/pages/sms_pages/groups_tab.h"
#include "app/ui/pages/sms_pages/pick_people.h"
#include "app/ui/pages/sms_pages/send_dialog.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/veiled.h"
#include "support/company.h"
#include "support/keys.h"
#include "support/pages.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using app::services::base::Context;
using app::ui::pages::sms_pages::_PickPeopleDialog;
using app::ui::pages::sms_pages::GroupsTab;
using app::ui::widgets::DialogSeam;
using testing_support::TestCompany;
namespace groups = app::services::sms_groups;

namespace {

class GroupsTabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = std::make_unique<Context>(company.db, TestCompany::session(QStringLiteral("admin")));
        GroupsTab::ask_text = [this](QWidget*, const QString& title, const QString& label, const QString& value) {
            asked << (title + QLatin1Char('|') + label + QLatin1Char('|') + value);
            return answers.isEmpty() ? std::pair<QString, bool>{QString(), false} : answers.takeFirst();
        };
        GroupsTab::open_send = [this](QWidget*, Context&, const QList<QVariantMap>& rows, const QString& title) {
            sent_rows = rows;
            sent_title = title;
        };
        tab = std::make_unique<GroupsTab>(*ctx);
        tab->setLayoutDirection(Qt::RightToLeft);
        tab->resize(1300, 800);
        tab->show();
        QApplication::setActiveWindow(tab.get());
        refresh();
    }
    // Refreshes the tab and waits for its read to land.
    void refresh()
    {
        tab->refresh();
        settle();
    }
    void settle() { EXPECT_TRUE(testing_support::settle(*tab)); }
    void TearDown() override
    {
        GroupsTab::ask_text = {};
        GroupsTab::open_send = {};
    }
    // Presses `b` and waits for the refresh it may start.
    void press(QPushButton* b)
    {
        b->setFocus();
        testing_support::press(b, Qt::Key_Space);
        settle();
    }
    qint64 create(const QString& name)
    {
        tab->name->setFocus();
        testing_support::type_text(tab->name, name);
        press(tab->btn_add_group);
        return tab->gid.value_or(0);
    }
    qint64 driver(const QString& name, const QVariant& mobile)
    {
        return company.db.write([&](app::core::db::Connection& c) {
            return app::core::db::table(QStringLiteral("drivers")).insert(c, {{"full_name", name}, {"mobile", mobile}});
        });
    }
    QStringList column(app::ui::widgets::DataTable* t, const char* key)
    {
        QStringList out;
        for (const auto& r : t->rows())
            out << r.value(QLatin1String(key)).toString();
        return out;
    }
    // Runs `fn` on the modal dialog the next action opens.
    static void on_modal(std::function<void(QWidget*)> fn)
    {
        auto* timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, fn] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                timer->stop();
                timer->deleteLater();
                fn(w);
            }
        });
        timer->start();
    }
    void click_cell(app::ui::widgets::DataTable* t, int row, int col)
    {
        const QModelIndex index = t->model()->index(row, col);
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualRect(index).center());
    }

    TestCompany company;
    std::unique_ptr<Context> ctx;
    DialogSeam seam;
    std::unique_ptr<GroupsTab> tab;
    QList<std::pair<QString, bool>> answers;
    QStringList asked;
    QList<QVariantMap> sent_rows;
    QString sent_title;
};

// A blank name creates nothing; a new group is chosen, captioned and listed,
// with no row highlighted; a taken name keeps the typed text.
TEST_F(GroupsTabTest, CreateGroup)
{
    EXPECT_EQ(tab->title->text(), GroupsTab::NO_GROUP_CAPTION);
    create(QStringLiteral("   "));
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes().first().text, QStringLiteral("نام گروه را بنویسید."));
    tab->name->clear();
    const qint64 gid = create(QStringLiteral("خط تهران"));
    ASSERT_GT(gid, 0);
    EXPECT_TRUE(tab->name->text().isEmpty());
    EXPECT_EQ(tab->title->text(), QStringLiteral("<b>خط تهران</b> — 0 عضو (0 با موبایل معتبر)"));
    EXPECT_EQ(column(tab->groups, "name"), QStringList{QStringLiteral("خط تهران")});
    EXPECT_FALSE(tab->groups->current());
    create(QStringLiteral("خط تهران"));
    ASSERT_EQ(seam.boxes().size(), 2);
    EXPECT_EQ(seam.boxes().last().text, QStringLiteral("گروهی با نام «خط تهران» از قبل وجود دارد."));
    EXPECT_EQ(tab->name->text(), QStringLiteral("خط تهران"));
}

// Every group action but create and remove needs a chosen group; removing with nothing ticked says so.
TEST_F(GroupsTabTest, Guards)
{
    for (QPushButton* b : {tab->btn_rename, tab->btn_toggle, tab->btn_delete, tab->btn_add_drivers,
                           tab->btn_add_contacts, tab->btn_add_manual, tab->btn_send})
        press(b);
    ASSERT_EQ(seam.boxes().size(), 7);
    for (const auto& box : seam.boxes())
        EXPECT_EQ(box.text, GroupsTab::NEED_GROUP_TEXT);
    press(tab->btn_remove);
    EXPECT_EQ(seam.boxes().last().text, QStringLiteral("هیچ عضوی تیک نخورده است."));
}

// Drivers picked in the picker join the group; picking them again adds none;
// the caption counts valid mobiles; the send gets the group's rows and title.
TEST_F(GroupsTabTest, AddDriversThroughThePickerAndSend)
{
    const qint64 a = driver(QStringLiteral("علی"), QStringLiteral("09121234567"));
    driver(QStringLiteral("بی‌شماره"), QVariant());
    create(QStringLiteral("الف"));
    const auto pick_all = [](QWidget* w) {
        auto* d = qobject_cast<_PickPeopleDialog*>(w);
        ASSERT_TRUE(d);
        ASSERT_TRUE(testing_support::settle(*d));
        d->_all(true);
        d->accept_picked();
    };
    on_modal(pick_all);
    press(tab->btn_add_drivers);
    EXPECT_EQ(column(tab->members, "name"), (QStringList{QStringLiteral("بی‌شماره"), QStringLiteral("علی")}));
    EXPECT_EQ(column(tab->members, "valid"), (QStringList{"false", "true"}));
    EXPECT_EQ(tab->title->text(), QStringLiteral("<b>الف</b> — 2 عضو (1 با موبایل معتبر)"));
    on_modal(pick_all);
    press(tab->btn_add_drivers);
    EXPECT_EQ(tab->members->rows().size(), 2);

    press(tab->btn_send);
    EXPECT_EQ(sent_title, QStringLiteral("ارسال پیامک به گروه الف"));
    ASSERT_EQ(sent_rows.size(), 2);
    EXPECT_EQ(sent_rows[1].value(QStringLiteral("driver_id")).toLongLong(), a);
}

// Typed numbers: only valid ones join, once each; none valid is refused.
TEST_F(GroupsTabTest, TypedNumbers)
{
    create(QStringLiteral("الف"));
    answers = {{QStringLiteral("abc، 12"), true}};
    press(tab->btn_add_manual);
    EXPECT_EQ(seam.boxes().last().text, QStringLiteral("هیچ شماره معتبری پیدا نشد."));
    answers = {{QStringLiteral("09121234567, ۰۹۱۲۱۲۳۴۵۶۷\n+989351112233;bad"), true}};
    press(tab->btn_add_manual);
    EXPECT_EQ(column(tab->members, "mobile"), (QStringList{"09121234567", "09351112233"}));
    EXPECT_EQ(column(tab->members, "source_title"),
              (QStringList{QStringLiteral("شماره دستی"), QStringLiteral("شماره دستی")}));
    EXPECT_TRUE(asked.last().startsWith(QStringLiteral("افزودن شماره دستی|")));
}

// Ticked members are removed after the question naming their number; ticks do not survive a reload.
TEST_F(GroupsTabTest, RemoveTicked)
{
    create(QStringLiteral("الف"));
    answers = {{QStringLiteral("09121234567\n09351112233\n09170000000"), true}};
    press(tab->btn_add_manual);
    ASSERT_EQ(tab->members->rows().size(), 3);
    click_cell(tab->members, 0, 0);
    click_cell(tab->members, 2, 0);
    seam.answer_next(QMessageBox::Yes);
    press(tab->btn_remove);
    EXPECT_EQ(seam.boxes().last().text, QStringLiteral("2 عضو از این گروه حذف شود؟"));
    EXPECT_EQ(tab->members->rows().size(), 1);
    EXPECT_EQ(column(tab->members, "pick"), QStringList{"false"});
}

// Rename keeps notes and the flag; toggling switches the flag with its toast;
// a declined delete keeps the group, an accepted one drops it and the choice.
TEST_F(GroupsTabTest, RenameToggleDelete)
{
    const qint64 gid = create(QStringLiteral("قدیم"));
    company.db.write([&](app::core::db::Connection& c) {
        c.execute(QStringLiteral("UPDATE sms_groups SET notes = 'یادداشت' WHERE id = :id"), {{"id", gid}});
    });
    answers = {{QStringLiteral("  جدید "), true}};
    press(tab->btn_rename);
    EXPECT_EQ(asked.last(), QStringLiteral("تغییر نام گروه|نام جدید:|قدیم"));
    auto stored = groups::get(*ctx, gid);
    EXPECT_EQ(stored->value(QStringLiteral("name")).toString(), QStringLiteral("جدید"));
    EXPECT_EQ(stored->value(QStringLiteral("notes")).toString(), QStringLiteral("یادداشت"));
    answers = {{QString(), true}};
    press(tab->btn_rename);
    EXPECT_EQ(groups::get(*ctx, gid)->value(QStringLiteral("name")).toString(), QStringLiteral("جدید"));

    press(tab->btn_toggle);
    EXPECT_EQ(groups::get(*ctx, gid)->value(QStringLiteral("is_active")).toInt(), 0);
    EXPECT_EQ(column(tab->groups, "is_active"), QStringList{"0"});
    press(tab->btn_toggle);
    EXPECT_EQ(groups::get(*ctx, gid)->value(QStringLiteral("is_active")).toInt(), 1);

    seam.answer_next(QMessageBox::No);
    press(tab->btn_delete);
    EXPECT_TRUE(groups::get(*ctx, gid));
    EXPECT_EQ(seam.boxes().last().text,
              QStringLiteral("گروه «جدید» و همه اعضایش حذف شود؟\n(رانندگان و مخاطبان خودشان حذف نمی‌شوند.)"));
    seam.answer_next(QMessageBox::Yes);
    press(tab->btn_delete);
    EXPECT_FALSE(groups::get(*ctx, gid));
    EXPECT_FALSE(tab->gid);
    EXPECT_EQ(tab->title->text(), GroupsTab::NO_GROUP_CAPTION);
    EXPECT_TRUE(tab->groups->rows().isEmpty());
}

// Without a seam the group's rows go to the send dialog, titled after the group;
// a group without members opens nothing.
TEST_F(GroupsTabTest, SendOpensTheSendDialog)
{
    GroupsTab::open_send = {};
    create(QStringLiteral("ویژه"));
    press(tab->btn_send);
    EXPECT_EQ(seam.boxes().last().text, QStringLiteral("این گروه عضوی ندارد."));
    answers = {{QStringLiteral("09121234567\n09351112233"), true}};
    press(tab->btn_add_manual);
    QString title;
    qsizetype count = -1;
    on_modal([&](QWidget* w) {
        auto* dialog = qobject_cast<app::ui::pages::sms_pages::SendSmsDialog*>(w);
        ASSERT_TRUE(dialog);
        title = dialog->windowTitle();
        count = dialog->recipients.size();
        dialog->reject();
    });
    press(tab->btn_send);
    EXPECT_EQ(title, QStringLiteral("ارسال پیامک به گروه ویژه"));
    EXPECT_EQ(count, 2);
}

// A refresh reads nothing on the UI thread: the groups and the chosen group's
// members arrive from a worker, behind the tab's veil.
TEST_F(GroupsTabTest, RefreshReadsOnAWorker)
{
    const qint64 gid = create(QStringLiteral("الف"));
    groups::add_members(*ctx, gid, {}, {}, {{{"mobile", "09121234567"}, {"name", "یک"}}});
    groups::save(*ctx, {{"name", "ب"}});
    const testing_support::VeiledDelay delay(300);
    tab->refresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(tab->groups->rows().size(), 1);
    EXPECT_TRUE(tab->members->rows().isEmpty());

    EXPECT_TRUE(testing_support::until([&] { return tab->groups->rows().size() == 2; }, 5000));
    EXPECT_EQ(tab->gid, gid);
    EXPECT_EQ(column(tab->members, "mobile"), QStringList{"09121234567"});
    EXPECT_EQ(tab->title->text(), QStringLiteral("<b>الف</b> — 1 عضو (1 با موبایل معتبر)"));
}

// A chosen group removed elsewhere is dropped at the next refresh; picking a row chooses its group.
TEST_F(GroupsTabTest, RefreshDropsAVanishedGroup)
{
    const qint64 gid = create(QStringLiteral("الف"));
    create(QStringLiteral("ب"));
    tab->groups->select_id(gid);
    EXPECT_EQ(tab->gid, gid);
    groups::remove(*ctx, gid);
    refresh();
    EXPECT_FALSE(tab->gid);
    EXPECT_EQ(tab->title->text(), GroupsTab::NO_GROUP_CAPTION);
    EXPECT_EQ(column(tab->groups, "name"), QStringList{QStringLiteral("ب")});
}

}  // namespace
