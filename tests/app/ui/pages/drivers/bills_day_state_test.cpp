// The bills page's day banner and final button against both locks of a day:
// the bills' own final registration and the closed daily cash sheet.

#include "app/services/base/base.h"
#include "app/services/bills/bills.h"
#include "app/services/daily/daily.h"
#include "app/services/drivers/drivers.h"
#include "app/ui/pages/drivers/drivers.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/veiled.h"
#include "support/company.h"
#include "support/display_order.h"
#include "support/pages.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString STATE_DAY = QStringLiteral("1403/05/10");

struct DayStateCase {
    const char* name;
    bool bills_final;
    bool cash_closed;
    QString shown;        // the state the banner tells
    QString button_text;  // the final button's face
    bool button_enabled;
};
void PrintTo(const DayStateCase& c, std::ostream* os) { *os << c.name; }

qint64 save_driver(app::services::base::Context& ctx)
{
    return app::services::drivers::save(ctx, {{"full_name", "رضا کریمی"}, {"plate_two", "12"}, {"plate_letter", "ع"},
                                              {"plate_three", "513"}, {"plate_iran", "45"}, {"is_active", true}});
}

// The page shown on the one day, its list read.
void show_day(app::ui::pages::drivers::BillsPage& page)
{
    page.setup();
    page.resize(1200, 760);
    page.show();
    page.d_from->setValue(STATE_DAY);
    page.d_to->setValue(STATE_DAY);
    page.refresh();
    ASSERT_TRUE(testing_support::settle(page));
}

// A company with its boxes answered; the page's reads end before it goes.
struct DayCompany {
    ~DayCompany() { app::ui::widgets::wait_veiled(5000); }
    testing_support::TestCompany company;
    app::services::base::Context ctx{company.db, testing_support::TestCompany::session(QStringLiteral("admin"))};
    app::ui::widgets::DialogSeam seam;
};

class BillsDayStateTest : public testing::TestWithParam<DayStateCase>, protected DayCompany {};
class BillsDayQuestion : public testing::Test, protected DayCompany {};

// A day whose cash sheet is closed is shown as the daily page shows it: locked,
// with no final registration or reopening offered here and the reason on the
// button; otherwise the bills' own state decides.
TEST_P(BillsDayStateTest, BannerAndButtonFollowBothLocks)
{
    const DayStateCase& c = GetParam();
    const qint64 driver = save_driver(ctx);
    app::services::bills::save(ctx, {{"date", STATE_DAY}, {"bill_no", "A1"}, {"driver_id", driver},
                                     {"freight_amount", 1500000}});
    if (c.bills_final)
        app::services::bills::set_day_status(ctx, STATE_DAY, true);
    if (c.cash_closed) {
        app::services::daily::save_sheet(ctx, STATE_DAY, {{"commission_source", "bills"}}, {});
        app::services::daily::set_status(ctx, STATE_DAY, true, true);
    }

    app::ui::pages::drivers::BillsPage page(ctx);
    ASSERT_NO_FATAL_FAILURE(show_day(page));

    const QString banner = page.day_banner->text();
    EXPECT_TRUE(banner.contains(c.shown)) << banner.toStdString();
    EXPECT_EQ(banner.contains(QStringLiteral("باز (در حال ویرایش)")), !c.bills_final && !c.cash_closed);
    EXPECT_EQ(page.btn_final->text(), c.button_text);
    EXPECT_EQ(page.btn_final->isEnabled(), c.button_enabled);
    // Only an open day that may be finalised wears the green face.
    EXPECT_EQ(page.btn_final->objectName() == QStringLiteral("Success"), !c.bills_final && !c.cash_closed);
    EXPECT_EQ(page.btn_final->toolTip().contains(QStringLiteral("بسته شده است")), c.cash_closed)
        << page.btn_final->toolTip().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Days, BillsDayStateTest,
    testing::Values(
        DayStateCase{"open", false, false, QStringLiteral("باز (در حال ویرایش)"), QStringLiteral("ثبت نهایی روز"), true},
        DayStateCase{"final", true, false, QStringLiteral("ثبت نهایی شده ✓"), QStringLiteral("بازکردن روز"), true},
        DayStateCase{"cash_closed", false, true, QStringLiteral("صندوق بسته‌شده"), QStringLiteral("ثبت نهایی روز"),
                     false},
        DayStateCase{"final_and_cash_closed", true, true, QStringLiteral("صندوق بسته‌شده"),
                     QStringLiteral("بازکردن روز"), false}),
    [](const testing::TestParamInfo<DayStateCase>& info) { return std::string(info.param.name); });

// The question before a day's final registration reads each number beside
// its label, right to left, with the bar between one pair and the next.
TEST_F(BillsDayQuestion, NumbersStandBesideTheirLabels)
{
    const qint64 driver = save_driver(ctx);
    // Three bills, two of them debtors, one of those after the receipt.
    const QList<QVariantMap> flags{{}, {{"is_debtor", true}}, {{"is_after_receipt", true}}};
    for (int i = 0; i < flags.size(); ++i) {
        QVariantMap bill{{"date", STATE_DAY}, {"bill_no", QStringLiteral("A%1").arg(i + 1)}, {"driver_id", driver},
                         {"freight_amount", 1500000}};
        bill.insert(flags[i]);
        app::services::bills::save(ctx, bill);
    }
    app::ui::pages::drivers::BillsPage page(ctx);
    ASSERT_NO_FATAL_FAILURE(show_day(page));
    ASSERT_TRUE(page.btn_final->isEnabled());

    QTest::mouseClick(page.btn_final, Qt::LeftButton);  // the question's default answer is no
    ASSERT_EQ(seam.boxes().size(), 1);
    const QString shown = seam.boxes().first().shown_text;
    ASSERT_TRUE(shown.contains(QStringLiteral("تعداد:"))) << shown.toStdString();
    const auto document = testing_support::rtl_plain(shown, page.font());
    EXPECT_TRUE(testing_support::stand_in_order(*document,
                                                {QStringLiteral("تعداد:"), QStringLiteral("3"), QStringLiteral("|"),
                                                 QStringLiteral("بدهکار:"), QStringLiteral("2"), QStringLiteral("|"),
                                                 QStringLiteral("پس از رسید:"), QStringLiteral("1")},
                                                true));
    EXPECT_EQ(app::services::bills::day_status(ctx, STATE_DAY), QStringLiteral("open"));
}

}  // namespace
