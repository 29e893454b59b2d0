// The send log tab and the allowed texts tab, driven by key presses: the
// filters apply only on "نمایش" and stay across refreshes, the four figures
// count every matching row while the list stops at the newest 2,000 (with the
// note saying so), the summary's fold state outlives the tab, a refused read
// empties the tab, and the allowed texts list shows each text on one line.
#include "app/core/db/db.h"
#include "app/core/jalali.h"
#include "app/core/security.h"
#include "app/services/sms/sms.h"
#include "app/ui/pages/sms_pages/history_tab.h"
#include "app/ui/pages/sms_pages/templates_tab.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/veiled.h"
#include "support/company.h"
#include "support/keys.h"
#include "support/pages.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

using app::services::base::Context;
using app::ui::pages::sms_pages::HistoryTab;
using app::ui::pages::sms_pages::TemplatesTab;
using app::ui::widgets::DialogSeam;
using testing_support::TestCompany;
namespace sms = app::services::sms;

namespace {

// Drives a real tab over a throwaway company database and reads back what its widgets show. A test
// writes log rows straight into the database, opens a tab, sets its filters by key presses and
// presses the show button; settle then waits for the read, so rows, figures and notes must be
// checked only after it. Message boxes land in the seam, where a test can count them. Several tabs
// may be open in one test, sharing the one database, which is how stored settings are seen to pass
// from tab to tab.
class SmsHistoryTabTest : public ::testing::Test {
protected:
    // Runs before the fixture's members are destroyed, so a read still in progress gets up to ten
    // seconds to end while its tab, context and database exist.
    void TearDown() override { app::ui::widgets::wait_veiled(10000); }

    // Earlier tabs and contexts stay alive when another is opened. The returned reference survives
    // later calls, because a growing vector moves the unique_ptrs and not the tabs they own.
    HistoryTab& open(const QString& role = QStringLiteral("admin"), app::core::security::CustomPermissions custom = {})
    {
        contexts.push_back(std::make_unique<Context>(company.db, TestCompany::session(role, 7, "sara", custom)));
        tabs.push_back(std::make_unique<HistoryTab>(*contexts.back()));
        HistoryTab& tab = *tabs.back();
        tab.setLayoutDirection(Qt::RightToLeft);
        tab.resize(1300, 800);
        tab.show();
        QApplication::setActiveWindow(&tab);
        return tab;
    }
    // Stores 1 in parts whatever the length of the text, so a parts figure that differs from the
    // number of sent rows cannot have come from that column.
    void add(const QString& date, const QString& kind, const QString& status, const QString& text,
             const QString& mobile = QStringLiteral("09120000001"), const QString& name = QStringLiteral("رضا"))
    {
        company.db.write([&](app::core::db::Connection& c) {
            c.execute("INSERT INTO sms_log (date, time, kind, mobile, name, text, parts, status) "
                      "VALUES (:d, '10:00', :k, :m, :n, :t, 1, :s)",
                      {{"d", date}, {"k", kind}, {"m", mobile}, {"n", name}, {"t", text}, {"s", status}});
        });
    }
    // Replaces a box's text as a user does: select all, type, Enter.
    static void retype(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        testing_support::press(edit, Qt::Key_A, Qt::ControlModifier);
        // Needed for an empty replacement: typing "" sends no key, so without Delete the old text
        // would stay, merely selected.
        testing_support::press(edit, Qt::Key_Delete);
        testing_support::type_text(edit, text);
    }
    static void set_dates(HistoryTab& tab, const QString& from, const QString& to)
    {
        retype(tab.d_from->edit, from);
        // Tab moves the focus out of the box, ending the edit as a user would; retype itself sends
        // no such key.
        testing_support::press(tab.d_from->edit, Qt::Key_Tab);
        retype(tab.d_to->edit, to);
        testing_support::press(tab.d_to->edit, Qt::Key_Tab);
    }
    // Steps with the arrow keys until the index is reached, so the index must exist in the box; a
    // larger one would never end the loop.
    static void pick(QComboBox* box, int index)
    {
        box->setFocus();
        while (box->currentIndex() < index)
            testing_support::press(box, Qt::Key_Down);
        while (box->currentIndex() > index)
            testing_support::press(box, Qt::Key_Up);
    }
    // Presses "نمایش" from the keyboard and waits for the read.
    static void show_rows(HistoryTab& tab)
    {
        tab.show_button->setFocus();
        testing_support::press(tab.show_button, Qt::Key_Space);
        // A failed ASSERT leaves only this helper, and the calling test goes on with its next
        // line.
        ASSERT_TRUE(testing_support::settle(tab));
    }
    static QStringList column(const HistoryTab& tab, const QString& key)
    {
        QStringList out;
        for (const auto& row : tab.table->rows())
            out << row.value(key).toString();
        return out;
    }
    // A card's figure without its direction marks.
    static QString plain(QString text)
    {
        // U+2066 to U+2069 are the Unicode isolates (LRI, RLI, FSI, PDI). Other direction marks,
        // such as U+200E, are kept and would make a comparison fail.
        text.removeIf([](QChar ch) { return ch.unicode() >= 0x2066 && ch.unicode() <= 0x2069; });
        return text;
    }
    static QString figure(const app::ui::widgets::KpiCard* card) { return plain(card->value->text()); }
    // The order is total, sent, failed, parts. The values are the displayed texts, so thousands
    // separators belong to the expected strings.
    static QStringList figures(const HistoryTab& tab)
    {
        return {figure(tab.k_total), figure(tab.k_sent), figure(tab.k_failed), figure(tab.k_parts)};
    }

    // Members are destroyed in reverse order: tabs first, then the contexts they were built on,
    // then the seam, and last the database the contexts use. Keep this order when adding a member.
    TestCompany company;
    DialogSeam seam;
    std::vector<std::unique_ptr<Context>> contexts;
    std::vector<std::unique_ptr<HistoryTab>> tabs;
};

TEST_F(SmsHistoryTabTest, FiltersApplyOnShowAndStayAcrossRefreshes)
{
    add("1403/05/02", "debt", "sent", "بدهی شما");
    add("1403/05/10", "bulk", "failed", "خبر گروهی", "09120000002", "مریم");
    add("1403/05/11", "debt", "failed", "بدهی دوم", "09120001234");
    add("1403/05/11", "legacy", "sent", QStringLiteral("x").repeated(200));  // 2 parts
    add("1403/06/01", "debt", "sent", "ماه بعد");
    HistoryTab& tab = open();
    EXPECT_TRUE(tab.table->rows().isEmpty());  // nothing is read until asked

    set_dates(tab, "1403/05/01", "1403/05/31");
    show_rows(tab);
    EXPECT_EQ(column(tab, "text").size(), 4);
    EXPECT_EQ(column(tab, "date").first(), "1403/05/11");  // newest first
    // Four rows fall in the range, two sent and two failed. Parts come to 3: 1 for the short sent
    // text and 2 for the 200-character one, with failed rows adding nothing.
    EXPECT_EQ(figures(tab), (QStringList{"4", "2", "2", "3"}));
    // A kind with no label of its own is shown by its stored name.
    EXPECT_TRUE(column(tab, "kind_label").contains("legacy"));

    // Typing and choosing change nothing until "نمایش".
    pick(tab.kind, 1);  // debt
    pick(tab.status, 2);  // failed
    // Persian digits have to find the Latin ones in 09120001234, the only failed debt row in the
    // range.
    retype(tab.search, "۱۲۳۴");
    EXPECT_EQ(column(tab, "text").size(), 4);
    show_rows(tab);
    EXPECT_EQ(column(tab, "text"), QStringList{"بدهی دوم"});
    EXPECT_EQ(figures(tab), (QStringList{"1", "0", "1", "0"}));

    // A refresh (the page showing the tab again) keeps every filter.
    tab.refresh();
    ASSERT_TRUE(testing_support::settle(tab));
    EXPECT_EQ(tab.kind->currentData().toString(), "debt");
    EXPECT_EQ(tab.status->currentData().toString(), "failed");
    EXPECT_EQ(tab.search->text(), "۱۲۳۴");
    EXPECT_EQ(tab.d_from->value(), "1403/05/01");
    EXPECT_EQ(column(tab, "text"), QStringList{"بدهی دوم"});

    // Not even Enter in the search box reads; a range that ends before it starts lists nothing.
    retype(tab.search, "");
    pick(tab.kind, 0);
    pick(tab.status, 0);
    set_dates(tab, "1403/05/20", "1403/05/01");
    tab.search->setFocus();
    testing_support::press(tab.search, Qt::Key_Return);
    // Checked before the rows, since unchanged rows alone could also mean a read that had started
    // but not yet finished.
    EXPECT_FALSE(tab.loading());
    EXPECT_EQ(column(tab, "text"), QStringList{"بدهی دوم"});
    show_rows(tab);
    EXPECT_TRUE(tab.table->rows().isEmpty());
    EXPECT_EQ(figures(tab), (QStringList{"0", "0", "0", "0"}));
    EXPECT_FALSE(tab.cut_note->isVisibleTo(&tab));
}

// A failed send shows the panel's reason beside «ناموفق» without the user
// having to find a hidden column first.
TEST_F(SmsHistoryTabTest, FailedSendShowsThePanelsReason)
{
    // This test leaves the dates as the tab opens with them, so the row has to be dated today to
    // be listed.
    const QString today = app::core::jalali::today();
    company.db.write([&](app::core::db::Connection& c) {
        c.execute("INSERT INTO sms_log (date, time, kind, mobile, name, text, parts, status, error) "
                  "VALUES (:d, '10:00', 'bulk', '09120000001', 'رضا', 'متن', 1, 'failed', :e)",
                  {{"d", today}, {"e", QStringLiteral("اعتبار پنل کافی نیست")}});
    });
    HistoryTab& tab = open();
    show_rows(tab);
    QStringList shown;
    // column() reads row data even for a hidden column, so visibility needs this separate check.
    for (const auto& col : tab.table->shown_columns())
        shown << col.key;
    EXPECT_TRUE(shown.contains(QStringLiteral("error"))) << shown.join(',').toStdString();
    EXPECT_EQ(column(tab, "status_label"), QStringList{QStringLiteral("ناموفق")});
    EXPECT_EQ(column(tab, "error"), QStringList{QStringLiteral("اعتبار پنل کافی نیست")});
}

TEST_F(SmsHistoryTabTest, FiguresCountEveryMatchingRowWhileTheListStopsAtTheNewest)
{
    company.db.write([&](app::core::db::Connection& c) {
        for (int i = 0; i < sms::HISTORY_LIMIT + 5; ++i)
            c.execute("INSERT INTO sms_log (date, kind, mobile, text, parts, status) "
                      "VALUES ('1403/05/10', 'bulk', '09120000001', :t, 1, :s)",
                      {{"t", QStringLiteral("پیام %1").arg(i)}, {"s", QString::fromLatin1(i % 5 == 0 ? "failed" : "sent")}});
    });
    HistoryTab& tab = open();
    set_dates(tab, "1403/05/01", "1403/05/31");
    show_rows(tab);
    EXPECT_EQ(tab.table->rows().size(), sms::HISTORY_LIMIT);
    // All rows share one date and have no time, so the last inserted, i = 2004, must come first;
    // the five oldest are the ones left out.
    EXPECT_EQ(column(tab, "text").first(), QStringLiteral("پیام %1").arg(sms::HISTORY_LIMIT + 4));
    EXPECT_EQ(figures(tab), (QStringList{"2,005", "1,604", "401", "1,604"}));
    EXPECT_TRUE(tab.cut_note->isVisibleTo(&tab));
    EXPECT_EQ(plain(tab.cut_note->text()), sms::HISTORY_CUT_TEXT);

    // A filter that lists every match takes the note away.
    pick(tab.status, 2);
    show_rows(tab);
    // 401 matches fit under the limit, so the list is complete.
    EXPECT_EQ(tab.table->rows().size(), 401);
    EXPECT_FALSE(tab.cut_note->isVisibleTo(&tab));
}

TEST_F(SmsHistoryTabTest, SummaryFoldStateOutlivesTheTab)
{
    HistoryTab& first = open();
    EXPECT_FALSE(first.kpi_section->is_expanded());  // never touched: closed
    first.kpi_section->toggle->setFocus();
    testing_support::press(first.kpi_section->toggle, Qt::Key_Space);
    EXPECT_TRUE(first.kpi_section->is_expanded());
    // The key press alone stores the state; no refresh or closing of the tab is needed.
    EXPECT_EQ(company.db.get_setting(HistoryTab::EXPANDED_SETTING).toString(), "1");
    first.refresh();
    ASSERT_TRUE(testing_support::settle(first));
    EXPECT_TRUE(first.kpi_section->is_expanded());

    // Opened while the first tab still exists, so the state can only reach it through the shared
    // database.
    HistoryTab& second = open();
    EXPECT_TRUE(second.kpi_section->is_expanded());
    second.kpi_section->toggle->setFocus();
    testing_support::press(second.kpi_section->toggle, Qt::Key_Space);
    EXPECT_FALSE(open().kpi_section->is_expanded());
}

TEST_F(SmsHistoryTabTest, ARefusedReadEmptiesTheTab)
{
    add("1403/05/02", "debt", "sent", "بدهی شما");
    // The role holds a single permission, for drivers, so the tab opens but its read is refused.
    HistoryTab& tab = open(QStringLiteral("custom"), app::core::security::PermissionSet{QStringLiteral("drivers.view")});
    // The range covers the stored row, so an empty table comes from the refusal and not from the
    // filter.
    set_dates(tab, "1403/05/01", "1403/05/31");
    show_rows(tab);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes().first().text, QStringLiteral("شما مجوز انجام این عملیات را ندارید."));
    EXPECT_TRUE(tab.table->rows().isEmpty());
    EXPECT_EQ(figures(tab), (QStringList{"0", "0", "0", "0"}));
}

TEST(SmsTemplatesTabTest, ListsEveryChoosableTextOnOneLine)
{
    TestCompany company;
    Context ctx(company.db, TestCompany::session(QStringLiteral("admin")));
    TemplatesTab tab(ctx);
    EXPECT_TRUE(tab.table->rows().isEmpty());
    tab.refresh();
    // No settle is needed here: the rows are in place as soon as refresh returns.
    const auto rows = tab.table->rows();
    ASSERT_EQ(rows.size(), 13);
    QStringList keys;
    for (const auto& row : rows) {
        keys << row.value("key").toString();
        EXPECT_FALSE(row.value("preview").toString().contains(QLatin1Char('\n')));
        const bool customer = row.value("audience").toString() == "customer";
        EXPECT_EQ(row.value("audience_title").toString(), customer ? "مشتری" : "راننده");
    }
    EXPECT_FALSE(keys.contains("test_line"));
    const auto offset = rows.at(keys.indexOf("payment_done_with_offset"));
    // Each line break is shown as " ⏎ ", so two marks mean a text of three lines.
    EXPECT_EQ(offset.value("preview").toString().count(QStringLiteral(" ⏎ ")), 2);
    EXPECT_EQ(rows.at(keys.indexOf("portal_link")).value("audience_title").toString(), "مشتری");
    tab.refresh();
    // A second refresh replaces the rows; appending them would give 26.
    EXPECT_EQ(tab.table->rows(), rows);
}

}  // namespace
