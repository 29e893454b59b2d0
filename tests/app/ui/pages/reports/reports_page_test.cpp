// The report centre on a real company, driven by clicks and keys: one tile per
// catalogue report, enabled by permission and choosing itself; the quick
// periods on a fixed clock; the filter boxes and the filter map of each
// report; the refusals before a run; the run on a worker thread into the
// preview; lists refilled without a failed-refresh box; the debtors flags.

#include "app/core/clock.h"
#include "app/core/db/schema.h"
#include "app/core/jalali.h"
#include "app/ui/preview.h"
#include "app/services/base/base.h"
#include "app/ui/pages/reports/reports_page.h"
#include "app/ui/smart_flags/smart_flags.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/busy.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/money_edit.h"
#include "app/ui/widgets/plate_edit.h"
#include "app/ui/widgets/search_combo.h"
#include "app/ui/widgets/veiled.h"
#include "support/company.h"
#include "support/keys.h"
#include "support/look_back.h"
#include "support/polished_moves.h"
#include "support/pages.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>

using app::reports::catalog::CATALOG;
using app::reports::catalog::CatalogEntry;
using app::reports::catalog::ReportArgs;
using app::services::base::Context;
using app::ui::pages::reports_page::ReportsPage;
using app::ui::pages::reports_page::ReportTile;
using testing_support::TestCompany;
namespace W = app::ui::widgets;
namespace jalali = app::core::jalali;
namespace clock_ = app::core::clock;

namespace {

QDateTime at(const QString& jalali_day) { return QDateTime(jalali::to_gregorian(jalali_day), QTime(10, 0)); }

QList<app::reports::preview::ReportPreview*> previews()
{
    QList<app::reports::preview::ReportPreview*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<app::reports::preview::ReportPreview*>(w))
            out << p;
    return out;
}

// The main window's part in the flags: what the page hands over under "reports".
class FlagSink : public QWidget, public app::ui::smart_flags::SmartIssuesSink {
public:
    void set_smart_issues(const QString& source, const app::ui::smart_flags::Flags& flags,
                          const app::ui::smart_flags::Actions& actions,
                          const app::ui::smart_flags::Dismiss&) override
    {
        sources << source;
        last = flags;
        action_names = actions.keys();
    }
    QStringList sources;
    app::ui::smart_flags::Flags last;
    QStringList action_names;
};

// What a stand-in builder was handed.
struct Seen {
    std::atomic_int calls{0};
    ReportArgs args;
    bool had_filters = false;
    QVariantMap filters;
};

class ReportsPageTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        W::wait_veiled(10000);
        QCoreApplication::processEvents();
        for (auto* p : previews())
            delete p;
        page.reset();
        sink.reset();
    }
    ReportsPage& make(const QStringList& perms = {})
    {
        auto session = perms.isEmpty() ? TestCompany::session(QStringLiteral("admin"))
                                       : TestCompany::session(QStringLiteral("custom"), 7, QStringLiteral("user7"),
                                                              QSet<QString>(perms.begin(), perms.end()));
        ctx = std::make_shared<Context>(company.db, session);
        sink = std::make_unique<FlagSink>();
        sink->setLayoutDirection(Qt::RightToLeft);
        auto* lay = new QVBoxLayout(sink.get());
        page.reset(new ReportsPage(*ctx));
        lay->addWidget(page.get());
        sink->resize(1300, 900);
        sink->show();
        return *page;
    }
    void load()
    {
        page->refresh();
        ASSERT_TRUE(testing_support::settle(*page));
    }
    ReportTile* tile(const QString& key)
    {
        for (ReportTile* t : page->tiles)
            if (t->item.key == key)
                return t;
        return nullptr;
    }
    void choose(const QString& key) { QTest::mouseClick(tile(key), Qt::LeftButton); }
    // Presses the show button and waits for the build to end.
    void run()
    {
        QTest::mouseClick(page->btn_show, Qt::LeftButton);
        ASSERT_TRUE(testing_support::until([&] { return !page->running(); }));
    }
    // The chosen report with its builder replaced by one that records its call.
    std::unique_ptr<CatalogEntry> stand_in(Seen& seen)
    {
        auto fake = std::make_unique<CatalogEntry>(*page->current);
        fake->fn = [&seen](Context& c, const ReportArgs& a, const QVariantMap* f) {
            seen.args = a;
            seen.had_filters = f != nullptr;
            seen.filters = f ? *f : QVariantMap();
            ++seen.calls;
            return app::reports::engine::Report(&c, QStringLiteral("آزمایشی"));
        };
        page->current = fake.get();
        return fake;
    }
    qint64 insert(const QString& table, const QVariantMap& values)
    {
        return company.db.write(
            [&](app::core::db::Connection& c) { return app::core::db::table(table).insert(c, values); });
    }
    qint64 driver(const QString& name, const QString& three)
    {
        return insert("drivers", {{"full_name", name}, {"plate_two", "12"}, {"plate_letter", "ع"},
                                  {"plate_three", three}, {"plate_iran", "45"}, {"plate_key", three + "45ع12"}});
    }
    static void clear_line(QLineEdit* edit)
    {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Backspace);
    }
    static void type_date(W::DateEdit* d, const QString& text)
    {
        clear_line(d->edit);
        testing_support::type_text(d->edit, text);
    }
    static void pick(QComboBox* box, int index)
    {
        box->setFocus();
        while (box->currentIndex() < index)
            QTest::keyClick(box, Qt::Key_Down);
        while (box->currentIndex() > index)
            QTest::keyClick(box, Qt::Key_Up);
    }

    TestCompany company;
    std::shared_ptr<Context> ctx;
    std::unique_ptr<FlagSink> sink;
    std::unique_ptr<ReportsPage> page;
    W::DialogSeam seam;
};

// ---------------------------------------------------------------- tiles

// Under the program's look the report centre is built where each part
// stays: its tiles, its parameter pages and its filters are put in place
// before they are filled, and a box is made in its own cell, so that nothing
// is styled twice as the section opens.
TEST_F(ReportsPageTest, EachPartIsBuiltWhereItStays)
{
    const testing_support::LookBack look_back;
    app::ui::theme::apply(*qApp, QStringLiteral("light"));
    ctx = std::make_shared<Context>(company.db, TestCompany::session(QStringLiteral("admin")));
    sink = std::make_unique<FlagSink>();
    sink->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sink.get()));
    const testing_support::PolishedMoves moves;
    page.reset(new ReportsPage(*ctx, nullptr, sink.get()));
    EXPECT_EQ(moves.names.join(QStringLiteral(", ")).toStdString(), "");
    EXPECT_EQ(page->tiles.size(), CATALOG().size());
}

// One tile per report in catalogue order, two to a row; a tile is enabled
// exactly when the user holds its permission, and a press (or Enter on it)
// chooses that very tile; a press on a disabled tile changes nothing.
TEST_F(ReportsPageTest, TilesFollowCatalogueAndPermissions)
{
    const QStringList perms{"reports.view", "bills.view"};
    make(perms);
    ASSERT_EQ(page->tiles.size(), 18);
    for (int i = 0; i < page->tiles.size(); ++i) {
        ReportTile* t = page->tiles[i];
        const CatalogEntry& e = CATALOG()[i];
        SCOPED_TRACE(e.key.toStdString());
        EXPECT_EQ(&t->item, &e);
        EXPECT_EQ(t->title->text(), e.title);
        const bool allowed = perms.contains(e.perm);
        EXPECT_EQ(t->runnable(), allowed);
        EXPECT_TRUE(t->isEnabled());
        EXPECT_EQ(t->cursor().shape(), allowed ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
        EXPECT_EQ(t->height(), 92);
        const ReportTile* before = nullptr;
        for (ReportTile* o : page->tiles)
            if (o->checked())
                before = o;
        QTest::mouseClick(t, i % 3 == 0 ? Qt::RightButton : Qt::LeftButton);
        if (allowed) {
            EXPECT_EQ(page->current, &e);
            for (ReportTile* o : page->tiles)
                EXPECT_EQ(o->checked(), o == t);
            EXPECT_TRUE(page->btn_show->isEnabled());
        } else {
            EXPECT_NE(page->current, &e);
            for (ReportTile* o : page->tiles)
                EXPECT_EQ(o->checked(), o == before);
        }
    }
    // Two to a row: the third tile starts the second row below the first.
    EXPECT_EQ(page->tiles[2]->x(), page->tiles[0]->x());
    EXPECT_GT(page->tiles[2]->y(), page->tiles[0]->y());
    EXPECT_EQ(page->tiles[1]->y(), page->tiles[0]->y());
    // In the right-to-left page the first tile stands on the right.
    EXPECT_GT(page->tiles[0]->x(), page->tiles[1]->x());

    // The keyboard chooses a tile too.
    ReportTile* monthly = tile("monthly");
    monthly->setFocus();
    QTest::keyClick(monthly, Qt::Key_Return);
    EXPECT_EQ(page->current->key, "monthly");
    EXPECT_TRUE(monthly->checked());
    EXPECT_EQ(tile("daily_book")->focusPolicy(), Qt::NoFocus);
}

// Checked and unchecked frames, and the hover border of a tile that may not
// run, as the program's look draws them in either theme: the border at the
// middle of the top edge and the fill just inside it.
TEST_F(ReportsPageTest, TileFrames)
{
    const testing_support::LookBack look_back;
    for (const QString& theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        SCOPED_TRACE(theme.toStdString());
        app::ui::theme::apply(*qApp, theme);
        make({"reports.view"});
        ReportTile* on = tile("monthly");
        ReportTile* off = tile("bills");
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sink.get()));
        const auto drawn = [](ReportTile* t) {
            const QImage img = t->grab().toImage();
            const qreal scale = img.devicePixelRatio();
            const int x = img.width() / 2;
            return std::pair{img.pixelColor(x, 0).name(), img.pixelColor(x, int(5 * scale)).name()};
        };
        const auto colour = [](const char16_t* key) { return QColor(app::ui::theme::C()[key]).name(); };
        const auto plain = std::pair{colour(u"border"), colour(u"surface")};
        const auto chosen = std::pair{colour(u"primary"), colour(u"primary_soft")};
        EXPECT_EQ(drawn(on), plain);
        EXPECT_EQ(drawn(off), plain);
        // Under the pointer a tile that runs is framed in the accent; one that
        // may not run keeps its frame.
        on->setAttribute(Qt::WA_UnderMouse, true);
        off->setAttribute(Qt::WA_UnderMouse, true);
        EXPECT_EQ(drawn(on).first, colour(u"primary"));
        EXPECT_EQ(drawn(off), plain);
        on->setChecked(true);
        on->setChecked(true);
        EXPECT_EQ(drawn(on), chosen);
        on->setAttribute(Qt::WA_UnderMouse, false);
        EXPECT_EQ(drawn(on), chosen);
        on->setChecked(false);
        EXPECT_EQ(drawn(on), plain);
        TearDown();
    }
    // A tile built without a handler does nothing on a press.
    ReportTile bare(CATALOG()[0], true);
    QTest::mouseClick(&bare, Qt::LeftButton);
    EXPECT_FALSE(bare.checked());
}

// ---------------------------------------------------------------- layout and defaults

// Right after construction nothing is chosen; the panels hold their defaults.
TEST_F(ReportsPageTest, StartsWithNothingChosen)
{
    clock_::FixedClock fixed(at("1404/12/10"));  // 1404 is not leap: Esfand has 29 days
    make();
    EXPECT_EQ(page->current, nullptr);
    EXPECT_FALSE(page->btn_show->isEnabled());
    EXPECT_FALSE(page->filter_scroll->isVisibleTo(page.get()));
    EXPECT_EQ(page->stack->currentWidget(), page->pages.value(QString()));
    EXPECT_EQ(page->sel_title->text(), "یک گزارش را از فهرست انتخاب کنید.");
    EXPECT_EQ(page->p_y1->currentData().toInt(), 1404);
    EXPECT_EQ(page->p_m1->currentData().toInt(), 1);
    EXPECT_EQ(page->p_m2->currentData().toInt(), 12);
    EXPECT_EQ(page->m_month->currentData().toInt(), 12);
    EXPECT_EQ(page->r_from->value(), "1404/12/01");
    EXPECT_EQ(page->r_to->value(), "1404/12/29");
    EXPECT_EQ(page->c_to->value(), "1404/12/29");
    EXPECT_TRUE(page->drv_from->value().isNull());
    EXPECT_TRUE(page->a_detail->isChecked());
    EXPECT_EQ(page->d_status->currentData().toString(), "unsettled");
    QStringList cats;
    for (int i = 0; i < page->d_cat->count(); ++i)
        cats << page->d_cat->itemText(i);
    EXPECT_EQ(cats, (QStringList{"نوع بدهی: همه", "کمیسیون بارنامه", "پس از رسید", "کسری صندوق", "ثبت دستی",
                                 "بدهی قبلی (افتتاحیه)"}));
    EXPECT_EQ(page->r_branch->count(), 0);
    EXPECT_EQ(page->d_dest->count(), 1);
}

// ---------------------------------------------------------------- quick periods

// The four quick buttons against the current month.
TEST_F(ReportsPageTest, QuickPeriods)
{
    struct Case {
        QString today;
        QString quarter, last6, last12, year;
    };
    const QList<Case> cases{
        {"1404/05/15", "1404/04-1404/06", "1403/12-1404/05", "1403/06-1404/05", "1404/01-1404/12"},
        {"1404/02/01", "1404/01-1404/03", "1403/09-1404/02", "1403/03-1404/02", "1404/01-1404/12"},
        {"1404/12/29", "1404/10-1404/12", "1404/07-1404/12", "1404/01-1404/12", "1404/01-1404/12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.today.toStdString());
        clock_::FixedClock fixed(at(c.today));
        make();
        choose("periodic");
        const auto shown = [&] {
            return QStringLiteral("%1/%2-%3/%4")
                .arg(page->p_y1->currentData().toInt())
                .arg(page->p_m1->currentData().toInt(), 2, 10, QLatin1Char('0'))
                .arg(page->p_y2->currentData().toInt())
                .arg(page->p_m2->currentData().toInt(), 2, 10, QLatin1Char('0'));
        };
        ASSERT_EQ(page->quick_buttons.size(), 4);
        const QStringList texts{"فصل جاری", "۶ ماه اخیر", "سال جاری", "۱۲ ماه اخیر"};
        const QStringList expected{c.quarter, c.last6, c.year, c.last12};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(page->quick_buttons[i]->text(), texts[i]);
            QTest::mouseClick(page->quick_buttons[i], Qt::LeftButton);
            EXPECT_EQ(shown(), expected[i]) << texts[i].toStdString();
        }
        page.reset();
    }
    // A start year the list does not hold falls to its first entry; one month alone.
    clock_::FixedClock fixed(at("1404/05/15"));
    make();
    page->_set_period(1390, 3, 1404, 3);
    EXPECT_EQ(page->p_y1->currentIndex(), 0);
    EXPECT_EQ(app::ui::pages::reports_page::last_months(1404, 5, 1),
              (app::ui::pages::reports_page::Span{1404, 5, 1404, 5}));
}

// ---------------------------------------------------------------- filters

// Each report shows the boxes of its filter kinds and its builder gets a map
// of exactly those boxes' keys; a report without filter kinds gets none.
TEST_F(ReportsPageTest, FilterBoxesAndMapPerReport)
{
    make();
    load();
    const QStringList bill_keys{"amount_max", "amount_min", "branch_id", "branch_name", "cargo_kind", "has_ar"};
    const QStringList debtor_keys{"age", "category", "date_from", "date_to", "destination", "driver_id", "plate", "status"};
    for (const CatalogEntry& e : CATALOG()) {
        SCOPED_TRACE(e.key.toStdString());
        choose(e.key);
        ASSERT_EQ(page->current, &e);
        EXPECT_EQ(page->stack->currentWidget(), page->pages.value(e.params));
        EXPECT_EQ(page->filter_scroll->isVisibleTo(page.get()), !e.filters.isEmpty());
        EXPECT_EQ(page->filter_bill_box->isVisibleTo(page.get()), e.filters.contains("cargo"));
        EXPECT_EQ(page->filter_branch_box->isVisibleTo(page.get()), e.filters.contains("branch"));
        EXPECT_EQ(page->filter_debtor_box->isVisibleTo(page.get()), e.filters.contains("debtor"));
        QStringList keys;
        if (e.filters.contains("cargo"))
            keys = bill_keys;
        else if (e.filters.contains("branch"))
            keys = {"branch_id", "branch_name"};
        if (e.filters.contains("debtor"))
            keys += debtor_keys;
        keys.sort();
        EXPECT_EQ(page->filter_map(e).keys(), keys);
    }

    // Through a run: the map goes with the call only for a report with filter kinds.
    for (const char* key : {"partner_shares", "tax_169"}) {
        SCOPED_TRACE(key);
        choose(key);
        Seen seen;
        auto fake = stand_in(seen);
        run();
        ASSERT_EQ(seen.calls.load(), 1);
        EXPECT_EQ(seen.had_filters, QString(key) == "partner_shares");
        EXPECT_EQ(seen.filters.keys(), seen.had_filters ? QStringList({"branch_id", "branch_name"}) : QStringList());
        for (auto* p : previews())
            delete p;
    }
}

// Typed bounds and choices reach the map; bounds left at 0 go as null, and
// "پاک کردن فیلترها" brings every filter back to no restriction.
TEST_F(ReportsPageTest, FilterValuesAndReset)
{
    const qint64 d = driver("حسن مرادی", "513");
    const qint64 karaj = insert("branches", {{"name", "شعبه کرج"}});
    insert("debts", {{"driver_id", d}, {"date", "1403/01/05"}, {"debit", 1000}, {"destination", "مشهد"}});
    make();
    load();
    choose("debtors");
    const CatalogEntry& e = *page->current;
    testing_support::type_text(page->r_min, "250000");
    pick(page->r_cargo, 2);
    pick(page->r_ar, 1);
    pick(page->r_branch, page->r_branch->findData(karaj));
    pick(page->d_dest, 1);
    pick(page->d_age, 4);
    pick(page->d_status, 2);
    testing_support::type_text(page->d_plate->three, "513");
    page->d_driver->lineEdit()->setFocus();
    testing_support::type_text(page->d_driver->lineEdit(), page->d_driver->itemText(0));
    type_date(page->d_from, "1403/1/1");
    QVariantMap m = page->filter_map(e);
    EXPECT_EQ(m.value("amount_min").toLongLong(), 250000);
    EXPECT_TRUE(m.value("amount_max").isNull());
    EXPECT_EQ(m.value("cargo_kind").toString(), "فله");
    EXPECT_EQ(m.value("has_ar"), QVariant(true));
    EXPECT_EQ(m.value("branch_name").toString(), "شعبه کرج");
    EXPECT_EQ(m.value("branch_id").toLongLong(), karaj);
    EXPECT_EQ(m.value("destination").toString(), "مشهد");
    EXPECT_EQ(m.value("age").toString(), "90+");
    EXPECT_EQ(m.value("status").toString(), "all");
    EXPECT_EQ(m.value("plate").toMap().value("plate_three").toString(), "513");
    EXPECT_EQ(m.value("driver_id").toLongLong(), d);
    EXPECT_EQ(m.value("date_from").toString(), "1403/01/01");
    EXPECT_TRUE(m.value("date_to").isNull());

    QPushButton* reset = nullptr;
    for (auto* b : page->filter_box->findChildren<QPushButton*>())
        if (b->text() == "پاک کردن فیلترها")
            reset = b;
    ASSERT_TRUE(reset);
    QTest::mouseClick(reset, Qt::LeftButton);
    m = page->filter_map(e);
    for (auto it = m.cbegin(); it != m.cend(); ++it) {
        if (it.key() != "status") {
            EXPECT_TRUE(it.value().isNull()) << it.key().toStdString();
        }
    }
    EXPECT_EQ(m.value("status").toString(), "unsettled");
    EXPECT_TRUE(page->d_driver->lineEdit()->text().isEmpty());
    // The chosen report and its parameters stay.
    EXPECT_EQ(page->current, &e);
}

// ---------------------------------------------------------------- refusals

// Incomplete or reversed parameters are refused with their message before
// anything runs: no veil, no builder call.
TEST_F(ReportsPageTest, RefusalsBeforeARun)
{
    clock_::FixedClock fixed(at("1404/05/15"));
    const qint64 d = driver("رضا کریمی", "748");
    make();
    load();
    struct Case {
        const char* key;
        std::function<void()> enter;
        QString message;
    };
    const QList<Case> cases{
        {"periodic", [&] { pick(page->p_m1, 6); }, "بازه زمانی نامعتبر است (ماه شروع بعد از ماه پایان است)."},
        {"customer", [&] { clear_line(page->c_text); }, "نام یا کد ملی مشتری را وارد کنید."},
        {"customer",
         [&] {
             testing_support::type_text(page->c_text, "سیمان تهران");
             clear_line(page->c_to->edit);
         },
         "بازه تاریخ را کامل وارد کنید."},
        // A box holding text that is no date is refused, not read as empty;
        // in a range that must be whole, it leaves the range incomplete.
        {"customer", [&] { type_date(page->c_to, "1404/13/01"); }, "بازه تاریخ را کامل وارد کنید."},
        {"daily_sheet", [&] { type_date(page->d_date, "1404/02/35"); }, "تاریخ معتبر نیست."},
        {"debtors", [&] { type_date(page->a_date, "1404/13/01"); }, "تاریخ معتبر نیست."},
        {"debtors",
         [&] {
             type_date(page->a_date, "1404/05/01");
             type_date(page->d_to, "14040");
         },
         "تاریخ معتبر نیست."},
        {"statement",
         [&] {
             page->drv->set_data(d);
             type_date(page->drv_from, "1404/13/01");
         },
         "تاریخ معتبر نیست."},
        {"bills", [&] { clear_line(page->r_to->edit); }, "بازه تاریخ را کامل وارد کنید."},
        {"bills", [&] { type_date(page->r_from, "1404/00/10"); }, "بازه تاریخ را کامل وارد کنید."},
        {"bills",
         [&] {
             type_date(page->r_from, "1403/05/01");
             type_date(page->r_to, "1403/14/40");
         },
         "بازه تاریخ را کامل وارد کنید."},
        {"bills",
         [&] {
             type_date(page->r_from, "1404/05/20");
             type_date(page->r_to, "1404/05/10");
         },
         "تاریخ شروع بعد از تاریخ پایان است."},
        {"statement",
         [&] {
             page->drv->lineEdit()->setFocus();
             testing_support::type_text(page->drv->lineEdit(), "کسی که نیست");
         },
         "راننده را انتخاب کنید."},
        {"sales_invoice", [] {}, "بارنامه را انتخاب کنید."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        choose(c.key);
        c.enter();
        Seen seen;
        auto fake = stand_in(seen);
        seam.clear();
        QTest::mouseClick(page->btn_show, Qt::LeftButton);
        EXPECT_FALSE(page->running());
        EXPECT_EQ(W::Busy::up_count(), 0);
        ASSERT_EQ(seam.boxes().size(), 1);
        EXPECT_EQ(seam.boxes()[0].text, c.message);
        EXPECT_EQ(seam.boxes()[0].parent.data(), static_cast<QWidget*>(page.get()));
        W::wait_veiled(5000);
        EXPECT_EQ(seen.calls.load(), 0);
        page->current = nullptr;
    }
    // A range of one day runs.
    choose("bills");
    type_date(page->r_from, "1404/05/10");
    type_date(page->r_to, "1404/05/10");
    Seen seen;
    auto fake = stand_in(seen);
    seam.clear();
    run();
    EXPECT_EQ(seen.calls.load(), 1);
    EXPECT_TRUE(seam.boxes().isEmpty());
    EXPECT_EQ(seen.args.date_from, "1404/05/10");
}

// A builder that fails leaves no veil, gives the cursor back, opens no preview
// and leaves the choice as it was; its message is shown.
TEST_F(ReportsPageTest, FailingBuilderLeavesNoVeil)
{
    make();
    choose("bills");
    const auto* chosen = page->current;
    struct Case {
        std::function<void()> fail;
        QString shown;
    };
    const QList<Case> cases{
        {[] { throw app::services::base::ServiceError(QStringLiteral("این گزارش ساخته نشد.")); }, "این گزارش ساخته نشد."},
        {[] { throw std::runtime_error("disk gone"); }, "disk gone"},
    };
    for (const Case& c : cases) {
        CatalogEntry fake = *chosen;
        fake.fn = [&c](Context&, const ReportArgs&, const QVariantMap*) -> app::reports::engine::Report {
            c.fail();
            throw std::logic_error("unreachable");
        };
        page->current = &fake;
        seam.clear();
        W::_set_veiled_delay(50);
        QTest::mouseClick(page->btn_show, Qt::LeftButton);
        EXPECT_TRUE(page->running());
        EXPECT_EQ(W::Busy::up_count(), 1);
        EXPECT_NE(QApplication::overrideCursor(), nullptr);
        ASSERT_TRUE(testing_support::until([&] { return !page->running(); }));
        W::_set_veiled_delay(0);
        EXPECT_EQ(W::Busy::up_count(), 0);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(previews().isEmpty());
        ASSERT_EQ(seam.boxes().size(), 1);
        EXPECT_TRUE(seam.boxes()[0].text.contains(c.shown)) << seam.boxes()[0].text.toStdString();
        EXPECT_TRUE(page->btn_show->isEnabled());
        page->current = chosen;
    }
}

// ---------------------------------------------------------------- lists

// Without `branches.view` (or `debts.view`) the list of that permission keeps
// only its first entry while every other list fills; no box is shown. Without
// `bills.view` no bill is listed at all.
TEST_F(ReportsPageTest, RefreshFillsEachListOnItsOwn)
{
    const qint64 d = driver("رضا کریمی", "748");
    insert("branches", {{"name", "شعبه کرج"}});
    insert("bills", {{"date", "1403/05/02"}, {"bill_no", "B-7"}, {"driver_id", d}});
    insert("debts", {{"driver_id", d}, {"date", "1403/05/02"}, {"debit", 1000}, {"destination", "مشهد"}});
    struct Case {
        QStringList perms;
        int branches, destinations, bills;
    };
    const QList<Case> cases{
        {{"reports.view", "bills.view", "debts.view"}, 1, 2, 1},
        {{"reports.view", "bills.view", "branches.view"}, 3, 1, 1},
        {{"reports.view", "debts.view", "branches.view"}, 3, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.perms.join(",").toStdString());
        seam.clear();
        make(c.perms);
        load();
        EXPECT_EQ(page->r_branch->count(), c.branches);  // with the main branch of a new company
        EXPECT_EQ(page->r_branch->itemText(0), "همه شعبه‌ها");
        EXPECT_EQ(page->d_dest->count(), c.destinations);
        EXPECT_EQ(page->d_dest->itemText(0), "همه مقصدها");
        EXPECT_EQ(page->drv->count(), 1);
        EXPECT_EQ(page->d_driver->count(), 1);
        EXPECT_EQ(page->bill_sel->count(), c.bills);
        EXPECT_TRUE(seam.boxes().isEmpty());
        page.reset();
    }
}

// A choice survives a refill while it is still listed; a branch gone falls back to all.
TEST_F(ReportsPageTest, RefreshKeepsChoices)
{
    const qint64 d = driver("رضا کریمی", "748");
    driver("علی رستمی", "215");
    const qint64 b = insert("branches", {{"name", "شعبه کرج"}});
    insert("debts", {{"driver_id", d}, {"date", "1403/05/02"}, {"debit", 1000}, {"destination", "مشهد"}});
    make();
    load();
    page->drv->set_data(d);
    page->d_driver->set_data(d);
    pick(page->r_branch, page->r_branch->findData(b));
    pick(page->d_dest, 1);
    driver("سعید نادری", "333");
    load();
    EXPECT_EQ(page->drv->current_data().toLongLong(), d);
    EXPECT_EQ(page->d_driver->current_data().toLongLong(), d);
    EXPECT_EQ(page->drv->count(), 3);
    EXPECT_EQ(page->r_branch->currentData().toLongLong(), b);
    EXPECT_EQ(page->d_dest->currentText(), "مشهد");
    company.db.write([&](app::core::db::Connection& c) {
        c.execute("DELETE FROM branches WHERE id=:i", {{"i", b}});
    });
    load();
    EXPECT_EQ(page->r_branch->currentIndex(), 0);
}

// ---------------------------------------------------------------- running into the preview

// An operational report runs from the page, on its branch filter, into the
// preview that holds it.
TEST_F(ReportsPageTest, BillsReportOpensInThePreview)
{
    clock_::FixedClock fixed(at("1404/05/15"));
    const qint64 d = driver("رضا کریمی", "748");
    const qint64 karaj = insert("branches", {{"name", "شعبه کرج"}});
    insert("bills", {{"date", "1404/05/02"}, {"bill_no", "B-7"}, {"driver_id", d}, {"branch_id", karaj},
                     {"freight_amount", 90000000}, {"commission_amount", 9000000}});
    make();
    load();
    choose("bills");
    pick(page->r_branch, page->r_branch->findData(karaj));
    run();
    EXPECT_TRUE(seam.boxes().isEmpty()) << seam.boxes().value(0).text.toStdString();
    const auto shown = previews();
    ASSERT_EQ(shown.size(), 1);
    const auto& report = shown[0]->report();
    EXPECT_EQ(report.title, "گزارش بارنامه‌ها و کمیسیون");
    EXPECT_TRUE(report.subtitle.contains("1404/05/01"));
    EXPECT_TRUE(report.subtitle.contains("شعبه کرج"));
    EXPECT_EQ(shown[0]->parentWidget(), page->window());
    // The run leaves the page as it was.
    EXPECT_EQ(page->current->key, "bills");
    EXPECT_EQ(page->r_branch->currentData().toLongLong(), karaj);
}

// The debtors report with its as-of date and detail box.
TEST_F(ReportsPageTest, DebtorsReportOpensInThePreview)
{
    const qint64 d = driver("رضا کریمی", "748");
    insert("debts", {{"driver_id", d}, {"date", "1403/05/02"}, {"debit", 5000000}, {"destination", "مشهد"}});
    make();
    load();
    choose("debtors");
    type_date(page->a_date, "1403/06/01");
    run();
    const auto shown = previews();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0]->report().title, "گزارش بدهکاران");
    EXPECT_TRUE(shown[0]->report().subtitle.contains("1403/06/01"));
}

// The customer panel: free text still runs as typed, and a customer picked
// from the completer runs on its national code, so two receivers of one name
// are told apart.
TEST_F(ReportsPageTest, CustomerPickedFromTheCompleter)
{
    clock_::FixedClock fixed(at("1404/05/15"));
    insert("bills", {{"date", "1404/05/02"}, {"bill_no", "B-1"}, {"receiver_name", "سیمان تهران"},
                     {"receiver_national_code", "10861234567"}});
    insert("bills", {{"date", "1404/05/03"}, {"bill_no", "B-2"}, {"receiver_name", "سیمان تهران"},
                     {"receiver_national_code", "10869999999"}});
    insert("bills", {{"date", "1404/05/03"}, {"bill_no", "B-3"}, {"receiver_name", "سیمان تهران"},
                     {"receiver_national_code", "10869999999"}});
    make();
    sink->activateWindow();
    QApplication::setActiveWindow(sink.get());
    load();
    choose("customer");
    // Free text naming both receivers is the builder's to refuse.
    page->c_text->setFocus();
    testing_support::type_text(page->c_text, "سیمان تهران");
    seam.clear();
    run();
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_TRUE(seam.boxes()[0].text.contains("کد ملی مشتری را وارد کنید"));

    clear_line(page->c_text);
    testing_support::type_text(page->c_text, "سیمان");
    ASSERT_TRUE(testing_support::until([&] { return page->c_items->rowCount() == 2; }));
    W::wait_veiled(5000);
    QAbstractItemView* popup = page->c_completer->popup();
    ASSERT_TRUE(popup->isVisible());
    // The receiver with more bills comes first.
    EXPECT_EQ(page->c_items->item(0)->text(), "سیمان تهران  |  10869999999");
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_EQ(page->c_text->text(), "سیمان تهران  |  10861234567");
    EXPECT_EQ(page->customer_value(), "10861234567");
    seam.clear();
    run();
    EXPECT_TRUE(seam.boxes().isEmpty()) << seam.boxes().value(0).text.toStdString();
    const auto shown = previews();
    ASSERT_EQ(shown.size(), 1);
    const auto& sheets = shown[0]->report().sheets;
    ASSERT_FALSE(sheets.isEmpty());
    EXPECT_EQ(sheets[0].rows.size(), 1);
    // Typing after the pick makes the text free again.
    testing_support::type_text(page->c_text, "x");
    EXPECT_EQ(page->customer_value(), "سیمان تهران  |  10861234567x");
}

// A customer text that names no customer is refused by the run; a customer
// without bills in the range still gets its (empty) report.
TEST_F(ReportsPageTest, CustomerThatNamesNoneIsRefused)
{
    clock_::FixedClock fixed(at("1404/05/15"));
    insert("bills", {{"date", "1404/05/02"}, {"bill_no", "B-1"}, {"receiver_name", "سیمان تهران"},
                     {"receiver_national_code", "10861234567"}});
    insert("bills", {{"date", "1404/03/02"}, {"bill_no", "B-2"}, {"receiver_name", "بتن شرق"}});
    make();
    load();
    choose("customer");
    struct Case {
        QString typed;
        QString refusal;
        int rows;
    };
    const QList<Case> cases{
        {"سیمان", "مشتری با این نام یا کد ملی یافت نشد؛ از فهرست پیشنهادی انتخاب کنید.", 0},
        {"1086", "مشتری با این نام یا کد ملی یافت نشد؛ از فهرست پیشنهادی انتخاب کنید.", 0},
        {"بتن شرق", "", 0},
        {"10861234567", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        clear_line(page->c_text);
        testing_support::type_text(page->c_text, c.typed);
        seam.clear();
        run();
        if (!c.refusal.isEmpty()) {
            ASSERT_EQ(seam.boxes().size(), 1);
            EXPECT_EQ(seam.boxes()[0].text, c.refusal);
            EXPECT_TRUE(previews().isEmpty());
            continue;
        }
        EXPECT_TRUE(seam.boxes().isEmpty()) << seam.boxes().value(0).text.toStdString();
        const auto shown = previews();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0]->report().sheets.value(0).rows.size(), c.rows);
        delete shown[0];
    }
}

// ---------------------------------------------------------------- debtor flags

// Choosing the debtors report hands its checks' flags to the window under
// "reports" with the four actions; another report clears them; with the
// checks off the list is empty at once. The old-debts action sets the age.
TEST_F(ReportsPageTest, DebtorsFlags)
{
    make();
    choose("debtors");
    ASSERT_TRUE(testing_support::until([&] { return !sink->sources.isEmpty(); }));
    EXPECT_EQ(sink->sources.last(), "reports");
    EXPECT_EQ(sink->action_names, (QStringList{"filter_old", "merge_names", "open_bank", "open_similar"}));
    sink->sources.clear();
    choose("bills");
    ASSERT_EQ(sink->sources.size(), 1);
    EXPECT_TRUE(sink->last.isEmpty());

    company.db.set_setting(QStringLiteral("smart_checks_enabled"), QStringLiteral("0"));
    sink->sources.clear();
    choose("debtors");
    ASSERT_EQ(sink->sources.size(), 1);
    EXPECT_TRUE(sink->last.isEmpty());
    EXPECT_EQ(W::veiled_count(), 0);

    page->_filter_old_flag({});
    EXPECT_EQ(page->d_age->currentData().toString(), "90+");
    // A bank flag without a plate opens nothing.
    page->_open_bank_flag({{"data", QVariantMap()}});
    EXPECT_TRUE(seam.boxes().isEmpty());
}

// The bank dialog of a flag opens only for a user who may see drivers or bills.
TEST_F(ReportsPageTest, BankFlagNeedsDriversOrBills)
{
    make({"reports.view", "debts.view"});
    page->_open_bank_flag({{"data", QVariantMap{{"plate_key", "74845ع12"}}}});
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, "شما مجوز انجام این عملیات را ندارید.");
}

}  // namespace
