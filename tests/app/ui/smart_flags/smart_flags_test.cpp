// The smart flags on screen: rows, the robot pop-up (row cap, actions that
// close it first, dismissal by permission, the hidden-checks dialog), name
// merging, the hand-over to the main window, and the flags box.
#include "app/core/db/schema.h"
#include "app/services/smart_checks/smart_checks.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/main_window/services.h"
#include "app/ui/smart_flags/smart_flags.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/holders.h"
#include "support/company.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace app::ui::smart_flags;
using app::services::base::Context;
using app::ui::widgets::DialogSeam;
using testing_support::TestCompany;
namespace checks = app::services::smart_checks;

namespace {

// A window that carries the user's context, as pages and the main window do.
class Host : public QWidget, public app::ui::widgets::ContextHolder {
public:
    explicit Host(Context* c) : ContextHolder(c) {}
};

QVariantMap flag(const QString& code, const QString& severity = QStringLiteral("warn"), const QString& action = {})
{
    return checks::_flag(code, severity, QStringLiteral("عنوان ") + code, QStringLiteral("شرح ") + code, {},
                         action.isEmpty() ? QVariant() : QVariant(action), {}, {{"n", code}});
}

Flags many(int n, const QString& prefix)
{
    Flags out;
    for (int i = 0; i < n; ++i)
        out << flag(prefix + QString::number(i));
    return out;
}

QList<QFrame*> rows_of(SmartIssuesPopup& popup)
{
    QList<QFrame*> rows;
    for (int i = 0; i < popup.body_lay->count(); ++i)
        if (auto* frame = qobject_cast<QFrame*>(popup.body_lay->itemAt(i)->widget()))
            if (!qobject_cast<QLabel*>(frame))
                rows << frame;
    return rows;
}

QPushButton* button_in(QWidget* row, const QString& text)
{
    for (QPushButton* b : row->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

class SmartFlagsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = std::make_unique<Context>(company.db, TestCompany::session(QStringLiteral("admin")));
        host = std::make_unique<Host>(ctx.get());
        host->resize(900, 600);
        host->show();
        popup = new SmartIssuesPopup(host.get());
    }
    void TearDown() override
    {
        host.reset();
        app::ui::theme::set_theme(QStringLiteral("light"));
    }
    void settle()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    TestCompany company;
    DialogSeam seam;
    std::unique_ptr<Context> ctx;
    std::unique_ptr<Host> host;
    SmartIssuesPopup* popup = nullptr;
};

}  // namespace

// The pop-up is a top-level window of its own that stays above the others.
TEST_F(SmartFlagsTest, PopupIsAStayOnTopWindow)
{
    EXPECT_TRUE(popup->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(popup->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(popup->isWindow());
    EXPECT_EQ(popup->maximumHeight(), SmartIssuesPopup::MAX_HEIGHT);
}

// Twelve rows at most over all groups; the line under them counts every flag
// without a row, also those of later groups.
TEST_F(SmartFlagsTest, RowCapAndTheMoreLine)
{
    const struct {
        QList<int> sizes;
        int rows;
        QString more;  // empty: hidden
    } cases[] = {
        {{13}, 12, QStringLiteral("و 1 مورد دیگر — برای دیدن همه، صفحه مربوط را باز کنید.")},
        {{5, 10}, 12, QStringLiteral("و 3 مورد دیگر — برای دیدن همه، صفحه مربوط را باز کنید.")},
        {{12, 3}, 12, QStringLiteral("و 3 مورد دیگر — برای دیدن همه، صفحه مربوط را باز کنید.")},
        {{0, 2}, 2, {}},
        {{0}, 0, {}},
    };
    for (const auto& c : cases) {
        QList<Group> groups;
        for (int g = 0; g < c.sizes.size(); ++g)
            groups.append({QStringLiteral("گروه %1").arg(g), many(c.sizes[g], QStringLiteral("c%1_").arg(g)), {}, {}});
        popup->set_issues(groups);
        settle();
        EXPECT_EQ(rows_of(*popup).size(), c.rows);
        EXPECT_EQ(popup->more->isVisibleTo(popup), !c.more.isEmpty());
        if (!c.more.isEmpty()) {
            EXPECT_EQ(popup->more->text(), c.more);
        }
    }
    // Rows beyond what fits scroll inside the capped area.
    popup->set_issues({{QStringLiteral("گروه"), many(13, QStringLiteral("x")), {}, {}}});
    EXPECT_LE(popup->height(), SmartIssuesPopup::MAX_HEIGHT);
    EXPECT_EQ(popup->scroll->maximumHeight(), 420);
}

// An action button hides the pop-up before the page's handler runs, and the
// handler gets that row's own flag, also when rows share an action code.
TEST_F(SmartFlagsTest, ActionClosesThePopupFirst)
{
    QList<QVariantMap> received;
    QList<bool> visible_then;
    const Actions actions{{"open_bill", [&](const QVariantMap& f) {
                               visible_then << popup->isVisible();
                               received << f;
                           }}};
    const QVariantMap first = flag("a", "warn", "open_bill");
    const QVariantMap second = flag("b", "warn", "open_bill");
    popup->set_issues({{QStringLiteral("بارنامه‌ها"), {first, second}, actions, {}}});
    popup->show();
    QPushButton* act = button_in(rows_of(*popup).at(1), QStringLiteral("انجام"));
    ASSERT_TRUE(act);
    EXPECT_EQ(act->toolTip(), QStringLiteral("انجام"));
    QTest::mouseClick(act, Qt::LeftButton);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first(), second);
    EXPECT_EQ(visible_then, QList<bool>{false});
    EXPECT_FALSE(popup->isVisible());
}

// The pop-up's own dismissal hides the code for the company, drops that row
// only, and hides the pop-up after the last row; the hidden-checks link appears.
TEST_F(SmartFlagsTest, BuiltInDismissal)
{
    const QVariantMap dup = flag("duplicate_bills");
    popup->set_issues({{QStringLiteral("بارنامه‌ها"), {dup, flag("freight_zero")}, {}, {}},
                       {QStringLiteral("پرداخت"), {dup}, {}, {}}});
    popup->show();
    EXPECT_FALSE(popup->hidden_link->isVisibleTo(popup));
    QList<QFrame*> rows = rows_of(*popup);
    ASSERT_EQ(rows.size(), 3);
    QTest::mouseClick(button_in(rows.at(0), QStringLiteral("نمایش نده")), Qt::LeftButton);
    settle();
    EXPECT_EQ(company.db.get_setting(checks::DISMISSED_SETTING).toString(), QStringLiteral("[\"duplicate_bills\"]"));
    EXPECT_EQ(rows_of(*popup).size(), 2);  // the same code in the other group stays
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(popup->hidden_link->isVisibleTo(popup));
    EXPECT_EQ(popup->hidden_link->text(), QStringLiteral("بررسی‌های پنهان (1)"));
    QTest::mouseClick(button_in(rows_of(*popup).at(0), QStringLiteral("نمایش نده")), Qt::LeftButton);
    settle();
    QTest::mouseClick(button_in(rows_of(*popup).at(0), QStringLiteral("نمایش نده")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(company.db.get_setting(checks::DISMISSED_SETTING).toString(),
              QStringLiteral("[\"duplicate_bills\", \"freight_zero\"]"));
}

// A page's own dismiss handler gets the flag and the row stays; a user who may
// not hide a check gets no "نمایش نده" from the pop-up's own dismissal.
TEST_F(SmartFlagsTest, PageDismissAndPermission)
{
    QList<QVariantMap> got;
    const QVariantMap f = flag("missing_account");
    popup->set_issues({{QStringLiteral("پرداخت"), {f}, {}, [&](const QVariantMap& x) { got << x; }}});
    popup->show();
    QTest::mouseClick(button_in(rows_of(*popup).at(0), QStringLiteral("نمایش نده")), Qt::LeftButton);
    settle();
    EXPECT_EQ(got, QList<QVariantMap>{f});
    EXPECT_EQ(rows_of(*popup).size(), 1);
    EXPECT_TRUE(popup->isVisible());

    Context viewer(company.db, TestCompany::session(QStringLiteral("viewer")));
    host->ctx = &viewer;
    popup->set_issues({{QStringLiteral("بارنامه‌ها"), {flag("freight_zero")}, {}, {}}});
    EXPECT_FALSE(button_in(rows_of(*popup).at(0), QStringLiteral("نمایش نده")));
    host->ctx = ctx.get();
}

// Text from data stays text: a title with markup shows its characters, a
// detail is plain; severity colours follow a theme switch.
TEST_F(SmartFlagsTest, RowShowsDataAsTextAndFollowsTheTheme)
{
    QVariantMap f = checks::_flag("x", "error", QStringLiteral("<b>x</b>"), QStringLiteral("<i>y</i>"));
    std::unique_ptr<QFrame> row(flag_row(f));
    const QList<QLabel*> labels = row->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 3);
    QTextDocument doc;
    doc.setHtml(labels.at(1)->text());
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("<b>x</b>"));
    EXPECT_EQ(labels.at(2)->textFormat(), Qt::PlainText);
    EXPECT_EQ(labels.at(0)->text(), QStringLiteral("خطا"));
    EXPECT_TRUE(row->styleSheet().contains(app::ui::theme::C()[u"danger"]));

    std::unique_ptr<QFrame> unknown(flag_row(checks::_flag("x", "odd", "t", "")));
    EXPECT_EQ(unknown->findChildren<QLabel*>().size(), 2);  // no detail label
    EXPECT_EQ(unknown->findChildren<QLabel*>().at(0)->text(), QStringLiteral("توجه"));

    const QString light = app::ui::theme::C()[u"danger"];
    app::ui::theme::set_theme(QStringLiteral("dark"));
    std::unique_ptr<QFrame> dark(flag_row(f));
    EXPECT_TRUE(dark->styleSheet().contains(app::ui::theme::C()[u"danger"]));
    EXPECT_NE(app::ui::theme::C()[u"danger"], light);
}

// The header link opens the hidden checks; "نمایش دوباره" shows a check again
// (audited) and is offered only to who may.
TEST_F(SmartFlagsTest, HiddenChecksDialogRestores)
{
    checks::dismiss_code(*ctx, QStringLiteral("freight_zero"));
    checks::dismiss_code(*ctx, QStringLiteral("debt_old"));
    popup->set_issues({{QStringLiteral("بارنامه‌ها"), {flag("a")}, {}, {}}});
    popup->show();
    ASSERT_TRUE(popup->hidden_link->isVisibleTo(popup));
    QTest::mouseClick(popup->hidden_link, Qt::LeftButton);
    settle();
    EXPECT_FALSE(popup->isVisible());
    auto* dialog = host->findChild<HiddenChecksDialog*>();
    ASSERT_TRUE(dialog);
    QStringList titles;
    for (QLabel* l : dialog->findChildren<QLabel*>())
        titles << l->text();
    EXPECT_TRUE(titles.contains(QStringLiteral("بارنامه با کرایه صفر")));
    EXPECT_TRUE(titles.contains(QStringLiteral("بدهی کهنه")));
    auto* again = dialog->findChild<QPushButton*>(QStringLiteral("restore_freight_zero"));
    ASSERT_TRUE(again);
    QTest::mouseClick(again, Qt::LeftButton);
    settle();
    EXPECT_EQ(company.db.get_setting(checks::DISMISSED_SETTING).toString(), QStringLiteral("[\"debt_old\"]"));
    EXPECT_FALSE(dialog->findChild<QPushButton*>(QStringLiteral("restore_freight_zero")));
    EXPECT_EQ(company.db.scalar("SELECT COUNT(*) FROM audit_log WHERE action = 'show_again' AND entity = 'smart_check'")
                  .toLongLong(),
              1);

    Context viewer(company.db, TestCompany::session(QStringLiteral("viewer")));
    HiddenChecksDialog view_only(viewer);
    auto* locked = view_only.findChild<QPushButton*>(QStringLiteral("restore_debt_old"));
    ASSERT_TRUE(locked);
    EXPECT_FALSE(locked->isEnabled());
}

// Merging picks among the plate's distinct names read from its files (a name
// on two files is offered once) and keeps the first file of the chosen name.
TEST_F(SmartFlagsTest, MergeNamesWithRepeatedNames)
{
    const auto add = [&](const QString& name) {
        return company.db.write([&](app::core::db::Connection& c) {
            return app::core::db::table(QStringLiteral("drivers"))
                .insert(c, {{"full_name", name}, {"plate_two", "12"}, {"plate_letter", "ع"}, {"plate_three", "513"},
                            {"plate_iran", "45"}, {"plate_key", "51345ع12"}});
        });
    };
    const qint64 a = add(QStringLiteral("علی رضایی"));
    add(QStringLiteral("علی رضایی"));
    add(QStringLiteral("رضایی"));
    const checks::Flags flags = checks::check_plates(*ctx);
    ASSERT_EQ(flags.size(), 1);
    const QVariantMap f = flags.first();
    EXPECT_EQ(f.value("data").toMap().value("names").toList().size(), 2);
    EXPECT_EQ(f.value("data").toMap().value("driver_ids").toList().size(), 3);

    QStringList offered;
    QObject body;  // timers set below end with the test, never firing into its finished locals
    QTimer::singleShot(0, &body, [&] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        auto* combo = dialog->findChild<QComboBox*>();
        ASSERT_TRUE(combo);
        for (int i = 0; i < combo->count(); ++i)
            offered << combo->itemText(i);
        const int target = combo->findText(QStringLiteral("علی رضایی"));
        while (combo->currentIndex() < target)
            QTest::keyClick(combo, Qt::Key_Down);
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    EXPECT_TRUE(ask_merge_names(host.get(), *ctx, f));
    EXPECT_EQ(offered.size(), 2);
    EXPECT_EQ(company.db.scalar("SELECT COUNT(DISTINCT full_name) FROM drivers").toLongLong(), 1);
    EXPECT_EQ(company.db.scalar("SELECT full_name FROM drivers WHERE id = :i", {{"i", a}}).toString(),
              QStringLiteral("علی رضایی"));

    // Nothing left to merge: an information box, never silence.
    EXPECT_FALSE(ask_merge_names(host.get(), *ctx, f));
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes().first().icon, QMessageBox::Information);
}

namespace {

class Sink : public QWidget, public SmartIssuesSink {
public:
    void set_smart_issues(const QString& source, const Flags& flags, const Actions&, const Dismiss&) override
    {
        calls << qMakePair(source, flags.size());
    }
    QList<QPair<QString, qsizetype>> calls;
};

}  // namespace

// report_issues reaches the window that collects flags, and only that.
TEST(SmartReportIssues, ReachesOnlyTheCollectingWindow)
{
    Sink sink;
    auto* page = new QWidget(&sink);
    report_issues(page, QStringLiteral("bills"), many(2, "a"));
    report_issues(page, QStringLiteral("bills"), {});
    EXPECT_EQ(sink.calls, (QList<QPair<QString, qsizetype>>{{"bills", 2}, {"bills", 0}}));
    QWidget plain;
    report_issues(new QWidget(&plain), QStringLiteral("bills"), many(1, "a"));
    report_issues(nullptr, QStringLiteral("bills"), many(1, "a"));
    EXPECT_EQ(sink.calls.size(), 2);
}

// A page inside the real main window lights the robot and the real pop-up
// lists its flags with their titles.
TEST_F(SmartFlagsTest, PageLightsTheRobot)
{
    using namespace app::ui::main_window;
    ServicesOverride keep(services());
    auto shared = std::make_shared<Context>(company.db, TestCompany::session(QStringLiteral("admin")));
    MainWindow window(shared);
    QCoreApplication::processEvents();
    auto* page = new QWidget;
    window.stack->addWidget(page);
    report_issues(page, QStringLiteral("bills"), {flag("freight_zero", "error"), flag("b")});
    EXPECT_EQ(window.smart_btn->text(), QStringLiteral("🤖 2"));
    auto* shown = window.findChild<SmartIssuesPopup*>();
    ASSERT_TRUE(shown);
    EXPECT_EQ(rows_of(*shown).size(), 2);
    shown->close();
}

// The flags box: header counts, the green line, opening once per new error key,
// and its own dismissal.
TEST_F(SmartFlagsTest, FlagsBox)
{
    auto* box = new SmartFlagsBox(host.get());
    EXPECT_FALSE(box->section->is_expanded());
    box->set_flags({});
    EXPECT_EQ(box->section->title(), QStringLiteral("بررسی هوشمند — مشکلی پیدا نشد"));
    EXPECT_FALSE(box->section->is_expanded());

    const QVariantMap e1 = flag("bill_no_driver", "error");
    const QVariantMap e2 = flag("daily_missing", "error");
    box->set_flags({e1, e2, flag("w")});
    EXPECT_EQ(box->section->title(), QStringLiteral("بررسی هوشمند — 2 خطا، 1 هشدار"));
    EXPECT_TRUE(box->section->is_expanded());
    QTest::mouseClick(box->section->toggle, Qt::LeftButton);
    EXPECT_FALSE(box->section->is_expanded());
    box->set_flags({e1, e2});
    EXPECT_FALSE(box->section->is_expanded());
    box->set_flags({e1, e2, flag("debt_suspect", "error")});
    EXPECT_TRUE(box->section->is_expanded());

    box->set_flags({QVariantMap{{"title", "x"}}});
    EXPECT_EQ(box->section->title(), QStringLiteral("بررسی هوشمند — 1 توجه"));

    box->set_flags(many(20, "z"));
    settle();
    EXPECT_EQ(box->section->body->findChildren<QFrame*>(Qt::FindDirectChildrenOnly).size(), 20);

    box->set_flags({flag("freight_zero")});
    settle();
    QPushButton* hide = nullptr;
    for (QPushButton* b : box->section->body->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("نمایش نده"))
            hide = b;
    ASSERT_TRUE(hide);
    QTest::mouseClick(hide, Qt::LeftButton);
    settle();
    EXPECT_EQ(company.db.get_setting(checks::DISMISSED_SETTING).toString(), QStringLiteral("[\"freight_zero\"]"));
    EXPECT_EQ(box->section->title(), QStringLiteral("بررسی هوشمند — مشکلی پیدا نشد"));
}
