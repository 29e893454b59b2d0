// The audit page: the day edges of its range, the search, labels, one-line
// details, the read-only details view and the 2,000-entry note.
#include "app/core/db/schema.h"
#include "app/core/jalali.h"
#include "app/ui/pages/admin/admin_pages.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/veiled.h"
#include "support/company.h"
#include "support/keys.h"
#include "support/pages.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QToolButton>

using app::ui::pages::admin_pages::AuditPage;
using app::ui::widgets::DialogSeam;
using testing_support::TestCompany;

namespace {

class AuditPageTest : public ::testing::Test {
protected:
    // A load whose answer was dropped for a newer one may still be reading:
    // the page and the company file outlive it.
    void TearDown() override { app::ui::widgets::wait_veiled(10000); }

    void add(const QString& ts, const QString& action, const QString& entity, const QVariant& details,
             const QString& user = QStringLiteral("sara"))
    {
        company.db.write([&](auto& c) {
            app::core::db::table("audit_log")
                .insert(c, {{"ts", ts}, {"username", user}, {"action", action}, {"entity", entity},
                            {"entity_id", 12}, {"details", details}});
        });
    }
    // Sets the filter the way a user does and waits for the newest load.
    void filter(const QString& from, const QString& to, const QString& q = {})
    {
        page.date_from->setValue(from);
        page.date_to->setValue(to);
        page.search->setText(q);
        page.refresh();
        ASSERT_TRUE(testing_support::until([&] { return !page.loading(); }));
    }
    QStringList column(const QString& key)
    {
        QStringList out;
        for (const auto& row : page.table->rows())
            out << row.value(key).toString();
        return out;
    }

    TestCompany company;
    DialogSeam seam;
    app::services::base::Context ctx{company.db, TestCompany::session(QStringLiteral("admin"))};
    AuditPage page{ctx};
};

TEST_F(AuditPageTest, StartsOnTheCurrentMonth)
{
    const auto now = app::core::jalali::current_year_month();
    const auto month = app::core::jalali::month_range(now.year, now.month);
    EXPECT_EQ(page.date_from->value(), month.first);
    EXPECT_EQ(page.date_to->value(), month.last);
}

TEST_F(AuditPageTest, DayEdgesAreInclusive)
{
    // The last second of the end day is in; the first second after it and the day before are out.
    add("1403/01/31 23:59:59", "create", "driver", "{}");
    add("1403/02/01 00:00:00", "update", "bill", "{}");
    add("1403/02/31 23:59:59", "delete", "debt", "{}");
    add("1403/03/01 00:00:00", "login", "user", "{}");
    filter("1403/02/01", "1403/02/31");
    EXPECT_EQ(column("action"), (QStringList{"delete", "update"}));
    filter("1403/01/31", "1403/01/31");
    EXPECT_EQ(column("action"), QStringList{"create"});
}

TEST_F(AuditPageTest, SearchLabelsAndOneLineDetails)
{
    // Labels stand for known keys, an unknown key shows itself; details keep to one line.
    add("1403/02/10 10:00:00", "settings", "settings", "{\"company_share_pct\": {\"old\": \"6\", \"new\": \"7\"}}");
    add("1403/02/10 11:00:00", "archive", "gadget", "خط اول\nخط دوم", QStringLiteral("reza"));
    filter("1403/02/01", "1403/02/31");
    EXPECT_EQ(column("action_label"), (QStringList{"archive", "تغییر تنظیمات"}));
    EXPECT_EQ(column("entity_label"), (QStringList{"gadget", "تنظیمات"}));
    EXPECT_EQ(column("details_line").first(), "خط اول خط دوم");
    filter("1403/02/01", "1403/02/31", "company_share");
    EXPECT_EQ(column("action"), QStringList{"settings"});
    filter("1403/02/01", "1403/02/31", "reza");
    EXPECT_EQ(column("action"), QStringList{"archive"});
}

TEST_F(AuditPageTest, ANewerFilterWinsOverAnOlderLoad)
{
    add("1403/02/10 10:00:00", "create", "driver", "{}");
    add("1403/04/10 10:00:00", "update", "driver", "{}");
    page.date_from->setValue("1403/02/01");
    page.date_to->setValue("1403/02/31");
    page.refresh();
    page.date_from->setValue("1403/04/01");
    page.date_to->setValue("1403/04/31");
    page.refresh();
    ASSERT_TRUE(testing_support::until([&] { return !page.loading(); }));
    EXPECT_EQ(column("action"), QStringList{"update"});
}

TEST_F(AuditPageTest, DetailsArePrettyPlainAndReadOnly)
{
    // Markup in details stays text: the view is a plain-text box nobody can edit.
    const QString details = "{\"full_name\": \"<b>علی</b>\", \"n\": 1}";
    EXPECT_EQ(AuditPage::pretty_details(details), "{\n    \"full_name\": \"<b>علی</b>\",\n    \"n\": 1\n}");
    EXPECT_EQ(AuditPage::pretty_details("not json <i>x</i>"), "not json <i>x</i>");
    const auto dialog = page.make_details_dialog({{"details", details}, {"ts", "1403/02/10 10:00:00"}});
    auto* text = dialog->findChild<QPlainTextEdit*>(QStringLiteral("AuditDetails"));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_TRUE(text->toPlainText().contains("<b>علی</b>"));
}

TEST_F(AuditPageTest, DetailsReadAsPersianLinesWithTheJsonBehindAFold)
{
    // The list and the details view speak Persian: labelled lines, old ← new,
    // Persian section names; the stored JSON opens from "جزئیات فنی", left to right.
    add("1403/02/10 10:00:00", "update", "plate_bank",
        R"({"username": ["viewer1", "viewer2"], "password_hash": "***"})");
    filter("1403/02/01", "1403/02/31");
    ASSERT_EQ(page.table->rows().size(), 1);
    const QVariantMap row = page.table->rows().first().to_map();
    EXPECT_EQ(row.value("entity_label").toString(), QStringLiteral("بانک پلاک"));
    EXPECT_EQ(row.value("details_line").toString(),
              QStringLiteral("نام کاربری: viewer1 ← viewer2؛ کلمه عبور: تغییر کرد"));
    // Each value is a run of its own, so the arrow keeps the line's order.
    const QString shown = row.value("details_shown").toString();
    EXPECT_TRUE(shown.contains(QString(QChar(0x2068)) + app::ui::widgets::LRI + "viewer1" + app::ui::widgets::PDI
                               + app::ui::widgets::PDI + " ← "))
        << shown.toStdString();

    const auto dialog = page.make_details_dialog(row);
    dialog->show();
    auto* lines = dialog->findChild<QPlainTextEdit*>(QStringLiteral("AuditLines"));
    auto* raw = dialog->findChild<QPlainTextEdit*>(QStringLiteral("AuditDetails"));
    auto* fold = dialog->findChild<QToolButton*>(QStringLiteral("AuditTechnicalFold"));
    ASSERT_TRUE(lines && raw && fold);
    EXPECT_TRUE(lines->isVisible());
    EXPECT_TRUE(lines->isReadOnly());
    const QString words = app::ui::widgets::strip_isolates(lines->toPlainText()).remove(QChar(0x2068));
    EXPECT_TRUE(words.contains(QStringLiteral("نام کاربری: viewer1 ← viewer2"))) << words.toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("کلمه عبور: تغییر کرد"))) << words.toStdString();
    EXPECT_FALSE(lines->toPlainText().contains("password"));
    // The user name inside the Persian line keeps its Latin digits; the Persian words keep the interface face.
    const auto family_at = [&](const QString& piece) {
        QTextCursor at(lines->document());
        at.setPosition(int(lines->toPlainText().indexOf(piece)) + 1);
        return at.charFormat().fontFamilies().toStringList();
    };
    EXPECT_EQ(family_at("viewer1"), QStringList{app::ui::theme::latin_family()});
    EXPECT_TRUE(family_at(QStringLiteral("کلمه عبور")).isEmpty());
    EXPECT_EQ(lines->document()->defaultTextOption().textDirection(), Qt::RightToLeft);
    EXPECT_EQ(fold->text(), QStringLiteral("جزئیات فنی"));
    EXPECT_FALSE(raw->isVisible());
    fold->setFocus();
    QTest::keyClick(fold, Qt::Key_Space);
    EXPECT_TRUE(raw->isVisible());
    EXPECT_EQ(raw->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(raw->document()->defaultTextOption().textDirection(), Qt::LeftToRight);
    EXPECT_TRUE(raw->toPlainText().contains("\"password_hash\": \"***\""));
    QTest::keyClick(fold, Qt::Key_Space);
    EXPECT_FALSE(raw->isVisible());
}

// However long an entry, its row in the list holds a line cut on the load's
// worker to what a row can show, so the list lays out no more text than that;
// the export and the details window keep the whole entry.
TEST_F(AuditPageTest, ALongEntryIsCutForTheListOffTheUiThread)
{
    QStringList fields;
    for (int i = 0; i < 120; ++i)
        fields << QStringLiteral(R"("field_%1": ["old value %1", "new value %1"])").arg(i);
    add("1403/02/10 10:00:00", "update", "bill", QLatin1Char('{') + fields.join(", ") + QLatin1Char('}'));
    filter("1403/02/01", "1403/02/31");
    ASSERT_EQ(page.table->rows().size(), 1);
    const QVariantMap row = page.table->rows().first().to_map();
    const QString whole = row.value("details_shown").toString();
    ASSERT_GT(whole.size(), 3000);
    const QString cell = page.table->model_->index(0, 5).data().toString();
    EXPECT_LE(cell.size(), 220);
    EXPECT_TRUE(cell.endsWith(QChar(0x2026))) << cell.toStdString();
    EXPECT_TRUE(whole.startsWith(cell.left(150)));
    // Every direction run the cut line opens is closed before the ellipsis.
    EXPECT_EQ(cell.count(QChar(0x2068)) + cell.count(app::ui::widgets::LRI), cell.count(app::ui::widgets::PDI));
    EXPECT_EQ(row.value("details_line").toString().count(QStringLiteral(" ← ")), 120);
}

TEST_F(AuditPageTest, CountNotesTheLimit)
{
    company.db.write([&](app::core::db::Connection& c) {
        for (int i = 0; i < 2100; ++i)
            c.execute("INSERT INTO audit_log (ts, username, action, entity) VALUES (:ts, 'sara', 'update', 'bill')",
                      {{"ts", QStringLiteral("1403/02/10 10:%1:00").arg(i % 60, 2, 10, QLatin1Char('0'))}});
    });
    filter("1403/02/01", "1403/02/31");
    EXPECT_EQ(page.table->rows().size(), AuditPage::LIMIT);
    EXPECT_TRUE(page.count_label->text().contains(QStringLiteral("حداکثر")));
    filter("1403/02/01", "1403/02/31", "nothing-matches");
    EXPECT_FALSE(page.count_label->text().contains(QStringLiteral("حداکثر")));
}

}  // namespace
