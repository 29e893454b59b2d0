// The send dialog asks for what a chosen text needs and no recipient row
// carries (the destination of a load notice, the day of a closing notice),
// puts the typed value into every final text, and sends nothing without it.
// The destination box rebuilds the texts once typing pauses, off the UI
// thread, keeping the ticks; a send right after typing sends what was typed.
// Recipients whose reply waits for review as a possible stop request are
// named and not sent to.
#include "app/services/sms/catalog.h"
#include "app/services/sms/inbox.h"
#include "app/ui/pages/sms_pages/send_dialog.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "support/company.h"
#include "support/keys.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using app::services::base::Context;
using app::ui::widgets::DialogSeam;
using testing_support::TestCompany;
namespace pages = app::ui::pages::sms_pages;

namespace {

class SendDialogAsksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const qint64 uid = company.add_user(QStringLiteral("sara"), QStringLiteral("admin"));
        ctx = std::make_unique<Context>(company.db,
                                        TestCompany::session(QStringLiteral("admin"), uid, QStringLiteral("sara")));
        company.db.set_setting(QStringLiteral("sms_enabled"), QStringLiteral("1"));
        company.db.set_setting(QStringLiteral("sms_url"), QStringLiteral("http://127.0.0.1:9/send?to={to}&text={text}"));
        parent.setLayoutDirection(Qt::RightToLeft);
    }
    static QList<QVariantMap> fleet(const QVariantMap& extra = {})
    {
        QList<QVariantMap> rows;
        for (int i = 1; i <= 2; ++i) {
            QVariantMap row{{"kind", "driver"}, {"id", i}, {"name", QStringLiteral("راننده %1").arg(i)},
                            {"mobile", QStringLiteral("0912000000%1").arg(i)}, {"valid", true}};
            row.insert(extra);
            rows << row;
        }
        return rows;
    }
    // Moves the text picker to `key` with the arrow keys.
    static void choose(pages::SendSmsDialog& d, const QString& key)
    {
        d.picker->setFocus();
        testing_support::press(d.picker, Qt::Key_Home);
        for (int i = 0; i < d.picker->count() && d.current_key() != key; ++i)
            testing_support::press(d.picker, Qt::Key_Down);
        ASSERT_EQ(d.current_key(), key);
    }
    static void press_button(QPushButton* button)
    {
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
    }
    static QPushButton* named(pages::SendSmsDialog& d, const QString& text)
    {
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    // Clicks the tick of the table's first row.
    static void click_first_tick(pages::SendSmsDialog& d)
    {
        const QModelIndex tick = d.table->model()->index(0, 0);
        QTest::mouseClick(d.table->viewport(), Qt::LeftButton, {}, d.table->visualRect(tick).center());
    }
    // Lets the event loop run until the typed values and rebuilds reached the table.
    static bool settled(pages::SendSmsDialog& d)
    {
        for (int i = 0; i < 500 && d.preview_pending(); ++i)
            QTest::qWait(10);
        return !d.preview_pending();
    }

    TestCompany company;
    std::unique_ptr<Context> ctx;
    QWidget parent;
    DialogSeam seam;
};

// Once «انتخاب همه» has had the keyboard, Return in the text chooser still
// sends nothing and asks nothing: sending goes through «ارسال» alone.
TEST_F(SendDialogAsksTest, ReturnInTheTextChooserAfterChoosingAllSendsNothing)
{
    pages::SendSmsDialog d(&parent, *ctx, fleet(), {}, QStringLiteral("bulk"), QStringLiteral("ارسال گروهی پیامک"));
    d.show();
    d.activateWindow();
    QApplication::setActiveWindow(&d);
    ASSERT_TRUE(settled(d));
    QPushButton* all = named(d, QStringLiteral("انتخاب همه"));
    ASSERT_NE(all, nullptr);
    QTest::mouseClick(all, Qt::LeftButton);
    d.picker->setFocus(Qt::TabFocusReason);
    const QString key = d.current_key();
    testing_support::press_here(Qt::Key_Return);
    EXPECT_TRUE(seam.boxes().isEmpty()) << seam.boxes().first().text.toStdString();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.current_key(), key);
}

TEST_F(SendDialogAsksTest, LoadNoticeAsksForTheDestination)
{
    pages::SendSmsDialog d(&parent, *ctx, fleet(), {}, QStringLiteral("bulk"), QStringLiteral("ارسال گروهی پیامک"));
    d.show();
    choose(d, QStringLiteral("load_available"));
    auto* destination = d.findChild<QLineEdit*>(QStringLiteral("ask_destination"));
    auto* day = d.findChild<app::ui::widgets::DateEdit*>(QStringLiteral("ask_date"));
    ASSERT_NE(destination, nullptr);
    ASSERT_NE(day, nullptr);
    EXPECT_TRUE(destination->isVisible());
    EXPECT_FALSE(day->isVisible());

    // Not sent without it: one box naming what is missing, no question.
    press_button(d.btn_send);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, QStringLiteral("برای این متن «مقصد» را وارد کنید."));

    destination->setFocus();
    testing_support::type_text(destination, QStringLiteral("تبریز"));
    ASSERT_TRUE(settled(d));
    ASSERT_EQ(d.rows.size(), 2);
    for (const QVariantMap& row : d.rows)
        EXPECT_TRUE(row.value("text").toString().contains(QStringLiteral("بار مسیر تبریز موجود است")))
            << row.value("text").toString().toStdString();
    seam.clear();
    press_button(d.btn_send);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_TRUE(seam.boxes()[0].text.startsWith(QStringLiteral("2 پیامک با متن"))) << seam.boxes()[0].text.toStdString();
}

TEST_F(SendDialogAsksTest, ClosingNoticeAsksForTheDayNotToday)
{
    pages::SendSmsDialog d(&parent, *ctx, fleet(), {}, QStringLiteral("bulk"), QStringLiteral("ارسال گروهی پیامک"));
    d.show();
    choose(d, QStringLiteral("office_closed"));
    auto* day = d.findChild<app::ui::widgets::DateEdit*>(QStringLiteral("ask_date"));
    ASSERT_NE(day, nullptr);
    EXPECT_TRUE(day->isVisible());
    EXPECT_TRUE(day->value().isEmpty());
    EXPECT_FALSE(d.findChild<QLineEdit*>(QStringLiteral("ask_destination"))->isVisible());
    press_button(d.btn_send);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, QStringLiteral("برای این متن «تاریخ» را وارد کنید."));

    day->edit->setFocus();
    testing_support::type_text(day->edit, QStringLiteral("1405/08/20"));
    testing_support::press(day->edit, Qt::Key_Return);
    ASSERT_TRUE(settled(d));
    for (const QVariantMap& row : d.rows)
        EXPECT_TRUE(row.value("text").toString().contains(QStringLiteral("در 1405/08/20 تعطیل است")))
            << row.value("text").toString().toStdString();
}

// Five letters typed into the destination box rebuild the table once, after
// the pause; a tick taken away meanwhile stays away.
TEST_F(SendDialogAsksTest, DestinationRebuildsOnceTypingPauses)
{
    pages::SendSmsDialog d(&parent, *ctx, fleet(), {}, QStringLiteral("bulk"), QStringLiteral("ارسال گروهی پیامک"));
    d.show();
    choose(d, QStringLiteral("load_available"));
    ASSERT_TRUE(settled(d));
    int rebuilt = 0;
    QObject::connect(d.table->model_, &QAbstractItemModel::modelReset, &d, [&rebuilt] { ++rebuilt; });
    auto* destination = d.findChild<QLineEdit*>(QStringLiteral("ask_destination"));
    destination->setFocus();
    testing_support::type_text(destination, QStringLiteral("تبریز"));
    EXPECT_EQ(rebuilt, 0) << "a keystroke rebuilt the texts";
    EXPECT_TRUE(d.preview_pending());
    click_first_tick(d);
    ASSERT_TRUE(settled(d));
    EXPECT_EQ(rebuilt, 1);
    ASSERT_EQ(d.rows.size(), 2);
    for (const QVariantMap& row : d.rows)
        EXPECT_TRUE(row.value("text").toString().contains(QStringLiteral("بار مسیر تبریز موجود است")));
    EXPECT_FALSE(d.rows[0].value("_sel").toBool());
    EXPECT_TRUE(d.rows[1].value("_sel").toBool());
    EXPECT_FALSE(d.table->rows()[0].value("_sel").toBool());
}

// «ارسال» pressed before the pause sends the texts of what the box holds.
TEST_F(SendDialogAsksTest, SendRightAfterTypingSendsTheTypedDestination)
{
    pages::SendSmsDialog d(&parent, *ctx, fleet(), {}, QStringLiteral("bulk"), QStringLiteral("ارسال گروهی پیامک"));
    d.show();
    choose(d, QStringLiteral("load_available"));
    auto* destination = d.findChild<QLineEdit*>(QStringLiteral("ask_destination"));
    destination->setFocus();
    testing_support::type_text(destination, QStringLiteral("یزد"));
    seam.answer_next(QMessageBox::No);
    press_button(d.btn_send);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_TRUE(seam.boxes()[0].text.startsWith(QStringLiteral("2 پیامک با متن"))) << seam.boxes()[0].text.toStdString();
    for (const QVariantMap& row : d.rows)
        EXPECT_TRUE(row.value("text").toString().contains(QStringLiteral("بار مسیر یزد موجود است")))
            << row.value("text").toString().toStdString();
}

// A recipient whose reply waits for review as a possible stop request is
// named in the summary, unticked, and left out of the send.
TEST_F(SendDialogAsksTest, HeldRecipientsAreNamedAndNotSent)
{
    app::services::sms::add_inbound_manually(*ctx, QStringLiteral("09120000001"), QStringLiteral("لغو بار"));
    pages::SendSmsDialog d(&parent, *ctx, fleet(), {}, QStringLiteral("bulk"), QStringLiteral("ارسال گروهی پیامک"));
    d.show();
    choose(d, QStringLiteral("visit_office"));
    ASSERT_TRUE(settled(d));
    ASSERT_EQ(d.rows.size(), 2);
    EXPECT_TRUE(d.rows[0].value("under_review").toBool());
    EXPECT_FALSE(d.rows[0].value("_sel").toBool());
    const QString held_line = pages::under_review_text(1, {QStringLiteral("راننده 1 (09120000001)")});
    EXPECT_TRUE(d.summary->text().contains(held_line.toHtmlEscaped())) << d.summary->text().toStdString();
    EXPECT_TRUE(d.summary->text().startsWith(QStringLiteral("گیرندگان: <b>1</b> نفر از 1 نفر")))
        << d.summary->text().toStdString();
    press_button(named(d, QStringLiteral("انتخاب همه")));
    EXPECT_FALSE(d.rows[0].value("_sel").toBool());
    seam.answer_next(QMessageBox::No);
    press_button(d.btn_send);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_TRUE(seam.boxes()[0].text.startsWith(QStringLiteral("1 پیامک با متن"))) << seam.boxes()[0].text.toStdString();
}

// Rows that carry the value themselves are not asked for it; a text without
// such slots asks nothing.
TEST_F(SendDialogAsksTest, RowsThatCarryTheValueAskNothing)
{
    pages::SendSmsDialog d(&parent, *ctx, fleet({{"date", "1405/08/01"}, {"amount", 5000000}}), {},
                           QStringLiteral("bulk"), QStringLiteral("ارسال گروهی پیامک"));
    d.show();
    choose(d, QStringLiteral("payment_simple"));
    auto* day = d.findChild<app::ui::widgets::DateEdit*>(QStringLiteral("ask_date"));
    ASSERT_NE(day, nullptr);
    EXPECT_FALSE(day->isVisible());
    choose(d, QStringLiteral("visit_office"));
    EXPECT_FALSE(day->isVisible());
    EXPECT_FALSE(d.findChild<QLineEdit*>(QStringLiteral("ask_destination"))->isVisible());
}

}  // namespace
