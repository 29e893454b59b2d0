// Heavy reads off the UI thread: the veiled run and the list page loading through it.

#include "app/services/base/base.h"
#include "app/ui/crud.h"
#include "app/ui/widgets/busy.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/layouts.h"
#include "app/ui/widgets/veiled.h"
#include "support/company.h"
#include "support/pages.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

namespace W = app::ui::widgets;
namespace crud = app::ui::crud;

namespace {

// Every veiled work of the test waits `ms` on its worker first.
struct SlowWorker {
    explicit SlowWorker(int ms) { W::_set_veiled_delay(ms); }
    ~SlowWorker() { W::_set_veiled_delay(0); }
};

template <typename Pred>
bool spin_until(Pred done, int ms = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// The work runs on another thread while the UI thread keeps turning (a timer
// fires, the veil's ring turns); the result comes back on the UI thread and the
// veil is gone.
TEST(Veiled, WorkRunsOffTheUiThreadUnderTheVeil)
{
    QWidget page;
    page.resize(500, 400);
    page.show();
    SlowWorker slow(400);
    std::atomic<QThread*> worker{nullptr};
    std::optional<std::optional<int>> answer;
    QThread* answered_on = nullptr;
    W::run_veiled(&page, QStringLiteral("در حال بارگذاری..."),
                  [&worker] {
                      worker = QThread::currentThread();
                      return 42;
                  },
                  [&](std::optional<int> result) {
                      answer = result;
                      answered_on = QThread::currentThread();
                  });
    // The veil goes once the answer is in: watched through a guard, never after.
    const QPointer<W::Busy> veil = page.findChild<W::Busy*>();
    ASSERT_TRUE(veil);
    EXPECT_TRUE(veil->isVisible());
    EXPECT_EQ(veil->geometry(), page.rect());
    const int angle = veil->spinner->angle();
    int ticks = 0;
    bool turned = false;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        if (veil && veil->spinner->angle() != angle)
            turned = true;
    });
    ticker.start(20);
    ASSERT_TRUE(spin_until([&] { return answer.has_value(); }));
    EXPECT_GE(ticks, 5);
    EXPECT_TRUE(turned);
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(**answer, 42);
    EXPECT_NE(worker.load(), qApp->thread());
    EXPECT_EQ(answered_on, qApp->thread());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(page.findChild<W::Busy*>(), nullptr);
    EXPECT_EQ(W::Busy::up_count(), 0);
    EXPECT_TRUE(W::wait_veiled(2000));
}

// Putting up the veil runs no events from inside its caller (a page being
// built runs its first reads this way): what was posted before runs at the
// next turn of the event loop, and the veil is painted then.
TEST(Veiled, PuttingUpTheVeilRunsNoEventsInsideTheCaller)
{
    QWidget page;
    page.resize(500, 400);
    page.show();
    SlowWorker slow(200);
    bool posted_ran = false;
    QTimer::singleShot(0, &page, [&posted_ran] { posted_ran = true; });
    std::optional<std::optional<int>> answer;
    W::run_veiled(&page, QStringLiteral("در حال بارگذاری..."), [] { return 1; },
                  [&answer](std::optional<int> result) { answer = result; });
    auto* veil = page.findChild<W::Busy*>();
    ASSERT_TRUE(veil);
    EXPECT_TRUE(veil->isVisible());
    EXPECT_FALSE(posted_ran);
    ASSERT_TRUE(spin_until([&] { return answer.has_value(); }));
    EXPECT_TRUE(posted_ran);
    EXPECT_TRUE(W::wait_veiled(2000));
}

// A failure comes back as `run_safely` shows it: a service error's own
// sentence, an empty result.
TEST(Veiled, FailureIsShownAndAnswersEmpty)
{
    QWidget page;
    W::DialogSeam seam;
    std::optional<std::optional<int>> answer;
    W::run_veiled(
        &page, QStringLiteral("..."), []() -> int { throw app::services::base::ServiceError(QStringLiteral("خطای آزمایشی")); },
        [&](std::optional<int> result) { answer = result; });
    ASSERT_TRUE(spin_until([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->has_value());
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes().first().text, QStringLiteral("خطای آزمایشی"));
}

// A widget destroyed before the work ends gets no answer.
TEST(Veiled, NoAnswerAfterTheWidgetIsGone)
{
    SlowWorker slow(100);
    bool answered = false;
    auto* page = new QWidget;
    W::run_veiled(page, QStringLiteral("..."), [] { return 1; }, [&](std::optional<int>) { answered = true; });
    delete page;
    ASSERT_TRUE(W::wait_veiled(5000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
    EXPECT_EQ(W::Busy::up_count(), 0);
}

// A list page with one filter whose rows name the filter value they were read for.
class FilteredPage : public crud::CrudPage {
public:
    using CrudPage::CrudPage;
    QComboBox* kind = nullptr;
    std::atomic_int loads{0};  // works run
    int started = 0;           // loads started, UI thread
    void build_filters(W::FlowLayout* bar) override
    {
        kind = new QComboBox;
        kind->addItems({QStringLiteral("الف"), QStringLiteral("ب"), QStringLiteral("ج")});
        bar->addWidget(kind);
    }
    QVariantMap filter_state() const override { return {{QStringLiteral("kind"), kind->currentText()}}; }
    Loader list_loader(const QVariantMap& filters) override
    {
        const int seq = ++started;
        return [this, seq, kind = filters.value(QStringLiteral("kind")).toString()] {
            ++loads;
            return QList<crud::Record>{{{QStringLiteral("id"), seq}, {QStringLiteral("name"), kind}}};
        };
    }
};

struct SlowPage : testing::Test {
    testing_support::TestCompany company;
    app::services::base::Context ctx{company.db, testing_support::TestCompany::session(QStringLiteral("admin"))};
    W::DialogSeam seam;
    FilteredPage page{ctx};
    void SetUp() override
    {
        page.columns = {W::Column{.key = QStringLiteral("name"), .title = QStringLiteral("نام")}};
        page.setup();
        page.resize(900, 600);
        page.show();
        ASSERT_TRUE(testing_support::settle(page));
    }
    QStringList shown() const
    {
        QStringList out;
        for (const auto& r : page.table->rows())
            out << r.value(QStringLiteral("name")).toString();
        return out;
    }
};

// During a slow load the page takes key presses; a filter changed meanwhile
// drops the stale rows and the list ends with the rows of the new filter.
TEST_F(SlowPage, FilterChangeDuringLoadDropsTheStaleResult)
{
    SlowWorker slow(400);
    page.reload();
    EXPECT_TRUE(page.loading());
    QStringList seen_while_loading;
    QObject::connect(&page, &crud::CrudPage::list_loaded, &page, [&] { seen_while_loading << shown(); });
    page.search->setFocus();
    QTest::sendKeyEvent(QTest::Click, page.search, Qt::Key_unknown, QStringLiteral("ک"), Qt::NoModifier);
    EXPECT_EQ(page.search->text(), QStringLiteral("ک"));
    QTest::keyClick(page.kind, Qt::Key_Down);
    ASSERT_EQ(page.kind->currentText(), QStringLiteral("ب"));
    EXPECT_TRUE(page.loading());
    ASSERT_TRUE(testing_support::settle(page));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("ب")});
    EXPECT_FALSE(seen_while_loading.contains(QStringLiteral("الف")));
}

// Of two overlapping loads only the newer one's rows reach the list.
TEST_F(SlowPage, NewerLoadDropsTheOlder)
{
    SlowWorker slow(200);
    int shown_count = 0;
    QObject::connect(&page, &crud::CrudPage::list_loaded, &page, [&] { ++shown_count; });
    const int before = page.started;
    const int ran = page.loads;
    page.reload();
    page.reload();
    ASSERT_TRUE(testing_support::settle(page));
    ASSERT_TRUE(W::wait_veiled(5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(page.loads, ran + 2);
    EXPECT_EQ(shown_count, 1);
    ASSERT_EQ(page.table->rows().size(), 1);
    EXPECT_EQ(page.table->rows().first().value(QStringLiteral("id")).toInt(), before + 2);
}

}  // namespace
