// The people picker driven by keys: driver labels, drivers read once per
// body-type choice and filtered in memory at each keystroke, ticks cleared by
// typing, the count line, select all of the matches, contact mode searching
// through the service, and the refusal of an empty pick.
#include "app/core/db/schema.h"
#include "app/ui/pages/sms_pages/pick_people.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/multi_select.h"
#include "app/ui/widgets/veiled.h"
#include "support/company.h"
#include "support/keys.h"
#include "support/pages.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using app::services::base::Context;
using app::ui::pages::sms_pages::_PickPeopleDialog;
using app::ui::widgets::DialogSeam;
using testing_support::TestCompany;

namespace {

class PickPeopleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = std::make_unique<Context>(company.db, TestCompany::session(QStringLiteral("admin")));
        company.db.set_setting(QStringLiteral("body_types"), QStringLiteral("کفی|یخچالی"));
        driver(QStringLiteral("علی"), QStringLiteral("09121234567"), QStringLiteral("کفی"), QStringLiteral("513"));
        driver(QStringLiteral("بی‌شماره"), {}, {}, {});
        driver(QStringLiteral("غلط"), QStringLiteral("12345"), QStringLiteral("یخچالی"), {});
        driver(QStringLiteral("غیرفعال"), QStringLiteral("09120000000"), QStringLiteral("کفی"), {}, 0);
        contact(QStringLiteral("سارا"), QStringLiteral("09351112233"), QStringLiteral("مشتریان"), 1);
        contact(QStringLiteral("کهنه"), QStringLiteral("abc"), {}, 0);
    }
    qint64 driver(const QString& name, const QVariant& mobile, const QVariant& body, const QVariant& three, int active = 1)
    {
        QVariantMap values{{"full_name", name}, {"mobile", mobile}, {"body_type", body}, {"is_active", active}};
        if (!three.isNull())
            values.insert({{"plate_two", "12"}, {"plate_letter", "ع"}, {"plate_three", three}, {"plate_iran", "45"}});
        return insert(QStringLiteral("drivers"), values);
    }
    qint64 contact(const QString& name, const QVariant& mobile, const QVariant& group, int active)
    {
        return insert(QStringLiteral("contacts"),
                      {{"full_name", name}, {"mobile", mobile}, {"group_name", group}, {"is_active", active}});
    }
    qint64 insert(const QString& table, const QVariantMap& values)
    {
        return company.db.write(
            [&](app::core::db::Connection& c) { return app::core::db::table(table).insert(c, values); });
    }
    std::unique_ptr<_PickPeopleDialog> open(const QString& kind)
    {
        auto dialog = std::make_unique<_PickPeopleDialog>(nullptr, *ctx, kind);
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        EXPECT_TRUE(testing_support::settle(*dialog));
        return dialog;
    }
    static QStringList labels(const _PickPeopleDialog& d)
    {
        QStringList out;
        for (int r = 0; r < d.items->rowCount(); ++r)
            out << d.items->index(r).data().toString();
        return out;
    }
    // Ticks row `row` from the keyboard: the list takes the focus, the arrows
    // walk to the row and the space bar ticks it.
    static void tick(_PickPeopleDialog& d, int row)
    {
        d.list->setFocus();
        d.list->setCurrentIndex(d.items->index(0));
        for (int i = 0; i < row; ++i)
            testing_support::press(d.list, Qt::Key_Down);
        testing_support::press(d.list, Qt::Key_Space);
    }
    static QPushButton* button(const _PickPeopleDialog& d, const QString& text)
    {
        for (auto* b : d.findChildren<QPushButton*>()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }

    TestCompany company;
    std::unique_ptr<Context> ctx;
    DialogSeam seam;
};

// Opening reads nothing on the UI thread: the body-type options and the
// drivers arrive from a worker, behind the list's veil.
TEST_F(PickPeopleTest, DriversReadOnAWorker)
{
    const testing_support::VeiledDelay delay(300);
    _PickPeopleDialog d(nullptr, *ctx, QStringLiteral("drivers"));
    d.show();
    QApplication::setActiveWindow(&d);
    QCoreApplication::processEvents();
    EXPECT_TRUE(d.loading());
    EXPECT_EQ(d.items->rowCount(), 0);
    EXPECT_TRUE(d.body->menu()->actions().isEmpty());
    // Typing meanwhile starts no second read and is applied once the rows land.
    d.search->setFocus();
    testing_support::type_text(d.search, QStringLiteral("علی"));
    EXPECT_EQ(d.items->rowCount(), 0);

    EXPECT_TRUE(testing_support::until([&] { return d.items->rowCount() == 1; }, 5000));
    EXPECT_FALSE(d.loading());
    EXPECT_TRUE(labels(d).first().startsWith(QStringLiteral("علی  |  ")));
    QStringList options;
    for (QAction* a : d.body->menu()->actions())
        options << a->text();
    EXPECT_TRUE(options.contains(QStringLiteral("کفی"))) << options.join(QLatin1Char(';')).toStdString();
}

// Labels: empty parts left out, "بدون موبایل" for no usable number plus the
// red suffix; inactive drivers never listed.
TEST_F(PickPeopleTest, DriverLabels)
{
    auto d = open(QStringLiteral("drivers"));
    EXPECT_EQ(d->windowTitle(), QStringLiteral("افزودن راننده"));
    ASSERT_TRUE(d->body);
    EXPECT_EQ(labels(*d), (QStringList{QStringLiteral("بی‌شماره  |  بدون موبایل  (بدون شماره)"),
                                       QStringLiteral("علی  |  ایران 45 - 513 ع 12  |  09121234567  |  کفی"),
                                       QStringLiteral("غلط  |  بدون موبایل  |  یخچالی  (بدون شماره)")}));
    const QColor red(app::ui::theme::C()[u"danger"]);
    EXPECT_EQ(d->items->index(0).data(Qt::ForegroundRole).value<QBrush>().color(), red);
    EXPECT_FALSE(d->items->index(1).data(Qt::ForegroundRole).isValid());
}

// A keystroke filters the drivers read for the body-type choice (a driver
// added meanwhile shows only after the choice changes); typing clears ticks;
// Persian digits do not match the Latin digits of a driver's label.
TEST_F(PickPeopleTest, KeystrokesFilterInMemory)
{
    auto d = open(QStringLiteral("drivers"));
    driver(QStringLiteral("تازه"), QStringLiteral("09127777777"), QStringLiteral("کفی"), {});
    tick(*d, 1);
    EXPECT_EQ(d->items->ticked_count(), 1);
    EXPECT_EQ(d->count_line->text(), QStringLiteral("3 نفر در فهرست، 1 نفر انتخاب شده"));
    d->search->setFocus();
    testing_support::type_text(d->search, QStringLiteral("0912"));
    EXPECT_EQ(labels(*d).size(), 1);
    EXPECT_EQ(d->items->ticked_count(), 0);
    EXPECT_EQ(d->count_line->text(), QStringLiteral("1 نفر در فهرست، 0 نفر انتخاب شده"));
    testing_support::press(d->search, Qt::Key_A, Qt::ControlModifier);
    testing_support::type_text(d->search, QStringLiteral("۰۹۱۲"));
    EXPECT_TRUE(labels(*d).isEmpty());

    testing_support::press(d->search, Qt::Key_A, Qt::ControlModifier);
    testing_support::press(d->search, Qt::Key_Delete);
    EXPECT_EQ(labels(*d).size(), 3);
    // Choosing a body type reads the drivers again: the new driver is there.
    for (QAction* a : d->body->findChildren<QAction*>()) {
        if (a->text() == QStringLiteral("کفی"))
            a->trigger();
    }
    EXPECT_EQ(d->body->values(), QStringList{QStringLiteral("کفی")});
    EXPECT_TRUE(testing_support::settle(*d));
    EXPECT_EQ(labels(*d).size(), 2);
    EXPECT_TRUE(labels(*d).join(QLatin1Char(';')).contains(QStringLiteral("تازه")));
}

// "انتخاب همه" ticks only the matches; "افزودن" hands their ids back.
TEST_F(PickPeopleTest, SelectAllOfMatchesAndAccept)
{
    auto d = open(QStringLiteral("drivers"));
    testing_support::type_text(d->search, QStringLiteral("غ"));
    ASSERT_EQ(labels(*d).size(), 1);
    auto* all = button(*d, QStringLiteral("انتخاب همه"));
    ASSERT_TRUE(all);
    all->setFocus(Qt::TabFocusReason);
    testing_support::press(all, Qt::Key_Space);
    EXPECT_EQ(d->items->ticked_count(), 1);
    auto* add = button(*d, QStringLiteral("افزودن"));
    add->setFocus(Qt::TabFocusReason);
    testing_support::press(add, Qt::Key_Space);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    const qint64 wrong = company.db.scalar(QStringLiteral("SELECT id FROM drivers WHERE full_name = 'غلط'")).toLongLong();
    EXPECT_EQ(d->picked, QList<qint64>{wrong});
}

// Nothing ticked: the refusal box, and the dialog stays open.
TEST_F(PickPeopleTest, NothingTickedIsRefused)
{
    auto d = open(QStringLiteral("contacts"));
    auto* add = button(*d, QStringLiteral("افزودن"));
    add->setFocus(Qt::TabFocusReason);
    testing_support::press(add, Qt::Key_Space);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes().first().text, _PickPeopleDialog::NOBODY_TEXT);
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(d->picked.isEmpty());
}

// Contact mode: no body-type box; inactive contacts after active ones; any
// stored mobile text counts as a number; Persian digits are searched as Latin.
TEST_F(PickPeopleTest, ContactMode)
{
    auto d = open(QStringLiteral("contacts"));
    EXPECT_EQ(d->windowTitle(), QStringLiteral("افزودن مخاطب"));
    EXPECT_FALSE(d->body);
    EXPECT_EQ(labels(*d), (QStringList{QStringLiteral("سارا  |  09351112233  |  مشتریان"), QStringLiteral("کهنه  |  abc")}));
    testing_support::type_text(d->search, QStringLiteral("۱۱۲۲"));
    EXPECT_EQ(labels(*d), QStringList{QStringLiteral("سارا  |  09351112233  |  مشتریان")});
}

// Without "drivers.view" the list read fails: its error is shown and the opener does not run the dialog.
TEST_F(PickPeopleTest, RefusedReadMarksTheDialogFailed)
{
    Context viewer(company.db, TestCompany::session(QStringLiteral("custom"), 3, QStringLiteral("v"),
                                                    QSet<QString>{QStringLiteral("sms.view")}));
    _PickPeopleDialog d(nullptr, viewer, QStringLiteral("drivers"));
    EXPECT_TRUE(testing_support::settle(d));
    EXPECT_TRUE(d.failed);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes().first().text, QStringLiteral("شما مجوز انجام این عملیات را ندارید."));
    EXPECT_EQ(d.items->rowCount(), 0);
}

}  // namespace
