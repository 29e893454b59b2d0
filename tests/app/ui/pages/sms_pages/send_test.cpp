// Sending through the real child (the built program as `--sms-worker`) to a
// loopback panel: the batch runner's stop, a child killed mid-batch, a panel
// that stopped answering, a child that cannot start, log rows that could not
// be written; and the conversation of `send_rows` answered through the box seam.
#include "app/core/clock.h"
#include "app/services/sms/runner.h"
#include "app/services/sms/catalog.h"
#include "app/services/sms/policy.h"
#include "app/services/sms/inbox.h"
#include "app/ui/pages/sms_pages/send.h"
#include "app/ui/pages/sms_pages/send_dialog.h"
#include "app/ui/pages/sms_pages/sms_pages.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/dialogs.h"
#include "support/company.h"
#include "support/keys.h"
#include "send_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QInputDialog>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTimer>
#include <QJsonObject>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <signal.h>

#include <atomic>
#include <memory>
#include <thread>

using app::services::base::Context;
using app::ui::widgets::DialogSeam;
using testing_support::program_path;
using testing_support::TestCompany;
namespace sp = app::services::sms_process;
namespace pages = app::ui::pages::sms_pages;

using sms_send_testing::SendPanel;

namespace {

QString send_number(int last_two) { return QStringLiteral("091200000%1").arg(last_two, 2, 10, QLatin1Char('0')); }

QVariantMap send_row(int last_two, const QString& name = {})
{
    return {{"valid", true},          {"mobile", send_number(last_two)}, {"name", name},
            {"text", "بار شما رسید"}, {"kind", "driver"},           {"id", last_two},
            {"template", "visit_office"}};
}

QStringList send_mobiles(const QVariantList& rows)
{
    QStringList out;
    for (const QVariant& r : rows)
        out << r.toMap().value(QStringLiteral("mobile")).toString();
    return out;
}

// Presses "توقف" of the progress window from the keyboard.
void press_send_stop(QWidget* window)
{
    auto* button = window->findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
}

class SmsSendTest : public ::testing::Test {
protected:
    void stop_reply_while_the_batch_runs(const QString& reply);
    void SetUp() override
    {
        // A panel of its own per test, so its request counts are the test's.
        panel_ = std::make_unique<SendPanel>();
        ASSERT_GT(panel_->port(), 0);
        // Within the sending hours, whatever the time of the run.
        app::core::clock::set_fixed(QDateTime(QDate(2024, 8, 1), QTime(10, 0)));
        const qint64 uid = company.add_user(QStringLiteral("sara"), QStringLiteral("admin"));
        ctx = std::make_unique<Context>(company.db,
                                        TestCompany::session(QStringLiteral("admin"), uid, QStringLiteral("sara")));
        company.db.set_setting(QStringLiteral("sms_enabled"), QStringLiteral("1"));
        company.db.set_setting(QStringLiteral("sms_url"),
                               QStringLiteral("http://127.0.0.1:%1/send?to={to}&text={text}").arg(panel_->port()));
        company.db.set_setting(QStringLiteral("sms_rate_per_min"), QStringLiteral("0"));
        options.worker_cmd = {program_path(), QStringLiteral("--sms-worker")};
        parent.setLayoutDirection(Qt::RightToLeft);
    }
    void TearDown() override { app::core::clock::reset(); }

    qint64 logged(const QString& where = QStringLiteral("1=1"))
    {
        return company.db.scalar(QStringLiteral("SELECT COUNT(*) FROM sms_log WHERE ") + where).toLongLong();
    }
    QVariantMap last_audit()
    {
        const auto r = company.db.fetchone(
            QStringLiteral("SELECT details FROM audit_log WHERE action = 'sms' AND entity = 'sms' ORDER BY id DESC LIMIT 1"));
        return r ? QJsonDocument::fromJson(r->value(QStringLiteral("details")).toString().toUtf8()).object().toVariantMap()
                 : QVariantMap();
    }
    void add_trigger(const QString& sql)
    {
        company.db.write([&](app::core::db::Connection& c) { c.execute(sql); });
    }

    std::unique_ptr<SendPanel> panel_;
    TestCompany company;
    std::unique_ptr<Context> ctx;
    pages::RunOptions options;
    QWidget parent;
    DialogSeam seam;
    // Whether a box asked to go on with the rest of the batch.
    bool asked_to_go_on() const
    {
        for (const auto& box : seam.boxes())
            if (box.text.contains(QStringLiteral("ادامه می‌دهید؟")))
                return true;
        return false;
    }
};

// "توقف" before any result: nothing logged, every row left, the stop audited.
TEST_F(SmsSendTest, StopBeforeAnyResultLogsNothing)
{
    options.on_tick = [](QWidget* window) { press_send_stop(window); };
    const QList<QVariantMap> rows{send_row(12, "اول"), send_row(1, "دوم"), send_row(4)};
    const auto res = pages::_run_send(&parent, *ctx, rows, QStringLiteral("bulk"), options);
    ASSERT_TRUE(res.has_value());
    EXPECT_TRUE(res->value("stopped").toBool());
    EXPECT_EQ(res->value("sent").toInt(), 0);
    EXPECT_EQ(res->value("failed").toInt(), 0);
    EXPECT_EQ(send_mobiles(res->value("remaining").toList()), (QStringList{send_number(12), send_number(1), send_number(4)}));
    EXPECT_EQ(logged(), 0);
    EXPECT_TRUE(last_audit().value("stopped").toBool());
    EXPECT_TRUE(seam.boxes().isEmpty());
    EXPECT_EQ(sp::active_count(), 0);
}

// The progress window is wide enough for its title in the title bar: the
// title's own width and the window buttons on either side of it.
TEST_F(SmsSendTest, ProgressWindowHasRoomForItsTitle)
{
    int width = 0;
    int needed = 0;
    QString title;
    options.on_tick = [&](QWidget* window) {
        if (width == 0) {
            title = window->windowTitle();
            width = window->width();
            QFont bold = window->font();
            bold.setBold(true);
            const int buttons = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
            needed = QFontMetrics(bold).horizontalAdvance(title) + 6 * buttons;
        }
        press_send_stop(window);
    };
    const auto res = pages::_run_send(&parent, *ctx, {send_row(1)}, QStringLiteral("bulk"), options);
    ASSERT_TRUE(res.has_value());
    EXPECT_EQ(title, pages::SEND_TITLE);
    EXPECT_GE(width, needed);
}

// Closing the progress window (its title bar, Escape) stops like "توقف": the
// window stays until the batch has ended, and the rest is left.
TEST_F(SmsSendTest, ClosingTheWindowStops)
{
    bool closed = false;
    options.on_tick = [&](QWidget* window) {
        if (!closed && logged(QStringLiteral("status = 'sent'")) == 1) {
            closed = true;
            window->close();
            EXPECT_TRUE(window->isVisible());
        }
    };
    const auto res =
        pages::_run_send(&parent, *ctx, {send_row(1), send_row(12), send_row(4)}, QStringLiteral("bulk"), options);
    ASSERT_TRUE(res.has_value());
    EXPECT_TRUE(res->value("stopped").toBool());
    EXPECT_EQ(res->value("sent").toInt(), 1);
    EXPECT_EQ(send_mobiles(res->value("remaining").toList()), (QStringList{send_number(12), send_number(4)}));
    EXPECT_EQ(logged(QStringLiteral("status = 'sent'")), 1);
    // The send under way at the close, if any, stays «نامشخص»; the last was never begun.
    EXPECT_EQ(logged(QStringLiteral("mobile = '%1' AND error NOT LIKE 'نامشخص — %'").arg(send_number(12))), 0);
    EXPECT_EQ(logged(QStringLiteral("mobile = '%1'").arg(send_number(4))), 0);
}

// The one-line prompt answers the typed text, untrimmed, and whether it was accepted.
TEST_F(SmsSendTest, AskTextAnswersTheTextAndTheChoice)
{
    struct Case {
        QString typed;
        Qt::Key key;
        bool accepted;
    };
    for (const Case& c : {Case{QStringLiteral("گروه بار"), Qt::Key_Escape, false},
                          Case{QStringLiteral("   "), Qt::Key_Return, true}}) {
        QObject turn;  // the timer ends with this turn of the loop, never firing into a finished one
        QTimer::singleShot(50, &turn, [&] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->layoutDirection(), Qt::RightToLeft);
            auto* edit = dialog->findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            testing_support::press(edit, Qt::Key_A, Qt::ControlModifier);
            testing_support::type_text(edit, c.typed);
            testing_support::press(edit, c.key);
        });
        const auto [text, ok] = pages::_ask_text(&parent, QStringLiteral("نام گروه"), QStringLiteral("نام تازه:"),
                                                 QStringLiteral("قدیمی"));
        EXPECT_EQ(text, c.typed);
        EXPECT_EQ(ok, c.accepted);
    }
}

// The child killed while the panel holds the third message: the transport
// sends it again from a fresh child. One log row per key, "sent" exactly where
// the panel accepted, the refusal logged "failed".
TEST_F(SmsSendTest, KilledChildMidBatchLogsOneRowPerKey)
{
    std::atomic<pid_t> child{-1};
    bool killed = false;
    options.on_spawn = [&](pid_t pid) { child = pid; };
    options.on_tick = [&](QWidget*) {
        if (!killed && panel_->count(send_number(3)) == 1) {
            killed = true;
            ::kill(child, SIGKILL);
        }
    };
    const QList<QVariantMap> rows{send_row(1, "اول"), send_row(2, "دوم"), send_row(3, "سوم"), send_row(5, "پنجم")};
    const auto res = pages::_run_send(&parent, *ctx, rows, QStringLiteral("bulk"), options);
    ASSERT_TRUE(res.has_value());
    EXPECT_TRUE(killed);
    EXPECT_FALSE(res->value("stopped").toBool());
    EXPECT_EQ(res->value("sent").toInt(), 3);
    EXPECT_EQ(res->value("failed").toInt(), 1);
    EXPECT_EQ(logged(), 4);
    for (int n : {1, 2, 3, 5})
        EXPECT_EQ(logged(QStringLiteral("mobile = '%1'").arg(send_number(n))), 1) << n;
    EXPECT_EQ(logged(QStringLiteral("status = 'sent'")), 3);
    EXPECT_EQ(logged(QStringLiteral("status = 'failed' AND mobile = '%1'").arg(send_number(2))), 1);
    EXPECT_EQ(logged(QStringLiteral("driver_id = 3 AND template = 'visit_office'")), 1);
    EXPECT_EQ(panel_->count(send_number(3)), 2);  // at least once: the held send went again
    EXPECT_EQ(send_mobiles(res->value("failed_rows").toList()), QStringList{send_number(2)});
    EXPECT_EQ(send_mobiles(res->value("sent_rows").toList()), (QStringList{send_number(1), send_number(3), send_number(5)}));
}

// Three sends in a row without an answer: the panel is judged down and every
// row left fails; the three hung sends have an unknown outcome, the row never
// begun does not (it is offered again), and the transport's line is among the
// errors.
TEST_F(SmsSendTest, PanelDownFailsTheRestAndOnlyTheBegunAreUncertain)
{
    options.cap = 0.5;
    const QList<QVariantMap> rows{send_row(12, "الف"), send_row(12, "ب"), send_row(12, "پ"), send_row(1, "ت")};
    // Four distinct numbers that the panel never answers.
    QList<QVariantMap> hung;
    for (int i = 0; i < 4; ++i) {
        QVariantMap r = rows[i];
        r.insert("mobile", QStringLiteral("0912000%1").arg(1012 + 100 * i));
        hung << r;
    }
    const auto res = pages::_run_send(&parent, *ctx, hung, QStringLiteral("bulk"), options);
    ASSERT_TRUE(res.has_value());
    EXPECT_FALSE(res->value("stopped").toBool());
    EXPECT_EQ(res->value("sent").toInt(), 0);
    EXPECT_EQ(res->value("failed").toInt(), 4);
    EXPECT_EQ(send_mobiles(res->value("uncertain_rows").toList()),
              (QStringList{hung[0].value("mobile").toString(), hung[1].value("mobile").toString(),
                           hung[2].value("mobile").toString()}));
    EXPECT_TRUE(res->value("remaining").toList().isEmpty());
    EXPECT_TRUE(res->value("errors").toStringList().contains(sp::PANEL_DOWN_MESSAGE()));
    EXPECT_EQ(logged(QStringLiteral("status = 'failed'")), 4);
}

// A child that cannot start: one box, no result, nothing logged, and the wait
// still ends.
TEST_F(SmsSendTest, UnstartableWorkerShowsABoxAndAnswersNothing)
{
    options.worker_cmd = {QStringLiteral("/nonexistent/velcurin"), QStringLiteral("--sms-worker")};
    const auto res = pages::_run_send(&parent, *ctx, {send_row(1)}, QStringLiteral("bulk"), options);
    EXPECT_FALSE(res.has_value());
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, pages::BATCH_FAILED_TEXT);
    EXPECT_EQ(logged(), 0);
    EXPECT_EQ(sp::active_count(), 0);
}

// A log row that fails while the batch runs is written again after it; one
// that fails again is named in one box saying the message went out.
TEST_F(SmsSendTest, FailedLogWritesAreRetriedThenReported)
{
    // Number 01's row fails while fewer than two rows stand: during the batch only.
    add_trigger(QStringLiteral("CREATE TRIGGER once BEFORE INSERT ON sms_log WHEN NEW.mobile = '%1' AND "
                               "(SELECT COUNT(*) FROM sms_log) < 2 BEGIN SELECT RAISE(ABORT, 'disk'); END")
                    .arg(send_number(1)));
    add_trigger(QStringLiteral("CREATE TRIGGER always BEFORE INSERT ON sms_log WHEN NEW.mobile = '%1' "
                               "BEGIN SELECT RAISE(ABORT, 'disk'); END")
                    .arg(send_number(4)));
    const auto res =
        pages::_run_send(&parent, *ctx, {send_row(1, "اول"), send_row(5, "پنجم"), send_row(6), send_row(4, "چهارم")}, "bulk", options);
    ASSERT_TRUE(res.has_value());
    EXPECT_EQ(res->value("sent").toInt(), 4);
    EXPECT_EQ(logged(QStringLiteral("mobile = '%1'").arg(send_number(1))), 1);
    EXPECT_EQ(logged(), 3);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, pages::unlogged_text({QStringLiteral("چهارم (%1)").arg(send_number(4))}));
}

// The rows a pass of the window writes commit together, yet each keeps its
// own audit entries: its "create" as its send began, its "update" as it settled.
TEST_F(SmsSendTest, EveryLogRowOfABatchIsAuditedOnItsOwn)
{
    QList<QVariantMap> rows;
    for (int i = 30; i < 42; ++i)
        rows << send_row(i);
    const auto res = pages::_run_send(&parent, *ctx, rows, "bulk", options);
    ASSERT_TRUE(res.has_value());
    EXPECT_EQ(res->value("sent").toInt(), 12);
    EXPECT_EQ(logged(QStringLiteral("status = 'sent'")), 12);
    const auto audited = [&](const QString& action) {
        return company.db
            .scalar(QStringLiteral("SELECT COUNT(DISTINCT a.entity_id) FROM audit_log a JOIN sms_log s ON s.id = a.entity_id "
                                   "WHERE a.entity = 'sms' AND a.action = :a"),
                    {{QStringLiteral("a"), action}})
            .toLongLong();
    };
    EXPECT_EQ(audited(QStringLiteral("create")), 12);
    EXPECT_EQ(audited(QStringLiteral("update")), 12);
}

// ---- send_rows, answered through the box seam

TEST_F(SmsSendTest, SendRowsWithoutAValidRowSendsNothing)
{
    QVariantMap bad = send_row(1);
    bad.insert("valid", false);
    QVariantMap unset = send_row(4);
    unset.remove("valid");
    EXPECT_FALSE(pages::send_rows(&parent, *ctx, {bad, unset}, "bulk", options).has_value());
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, pages::NO_VALID_TEXT);
    EXPECT_EQ(panel_->count(send_number(1)), 0);
}

TEST_F(SmsSendTest, SendRowsCleanBatchSaysHowManyWent)
{
    const auto res = pages::send_rows(&parent, *ctx, {send_row(21), send_row(22)}, "debt", options);
    ASSERT_TRUE(res.has_value());
    EXPECT_EQ(res->value("sent").toInt(), 2);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, QStringLiteral("2 پیامک با موفقیت ارسال شد."));
    EXPECT_EQ(seam.boxes()[0].title, pages::SEND_TITLE);
    EXPECT_EQ(logged(QStringLiteral("kind = 'debt'")), 2);
}

// The settings refuse (SMS off): only the runner's box, null.
TEST_F(SmsSendTest, SendRowsRefusedByTheServiceAnswersNothing)
{
    company.db.set_setting(QStringLiteral("sms_enabled"), QStringLiteral("0"));
    EXPECT_FALSE(pages::send_rows(&parent, *ctx, {send_row(1)}, "bulk", options).has_value());
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].title, pages::SEND_TITLE);
    EXPECT_TRUE(seam.boxes()[0].text.contains(QStringLiteral("فعال نیست")));
}

// A refusal and a send without an answer: the summary names the unknown
// outcome, and the second try offers (and sends) only the refused row.
TEST_F(SmsSendTest, SecondTryOffersOnlyRefusedRowsNeverUncertainOnes)
{
    options.cap = 0.5;
    const QString hung = QStringLiteral("09120002212");
    QVariantMap silent = send_row(12, "بی‌پاسخ");
    silent.insert("mobile", hung);
    seam.answer_next(QMessageBox::Yes);  // send the failed ones again
    const auto res = pages::send_rows(&parent, *ctx, {send_row(31, "یک"), send_row(2, "رد"), silent}, "bulk", options);
    ASSERT_TRUE(res.has_value());
    ASSERT_EQ(seam.boxes().size(), 2);
    const QString question = seam.boxes()[0].text;
    EXPECT_EQ(seam.boxes()[0].title, pages::RESULT_TITLE);
    EXPECT_TRUE(question.startsWith(QStringLiteral("ارسال‌شده: 1\nناموفق: 2\n\n"))) << question.toStdString();
    EXPECT_TRUE(question.contains(pages::uncertain_text(1)));
    EXPECT_TRUE(question.contains(QStringLiteral("پیامک 1 گیرنده ناموفق دوباره فرستاده شود؟")));
    EXPECT_EQ(seam.boxes()[1].text, QStringLiteral("در تلاش دوم 0 پیامک فرستاده شد."));
    EXPECT_EQ(panel_->count(send_number(2)), 2);
    EXPECT_EQ(panel_->count(hung), 1);
    EXPECT_EQ(res->value("sent").toInt(), 1);
    EXPECT_EQ(res->value("failed").toInt(), 2);
}

// Only unknown outcomes: the summary box, no second try.
TEST_F(SmsSendTest, OnlyUncertainFailuresOfferNoSecondTry)
{
    options.cap = 0.5;
    QVariantMap silent = send_row(12, "بی‌پاسخ");
    silent.insert("mobile", QStringLiteral("09120003312"));
    const auto res = pages::send_rows(&parent, *ctx, {silent}, "bulk", options);
    ASSERT_TRUE(res.has_value());
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(seam.boxes()[0].text.endsWith(pages::uncertain_text(1)));
    EXPECT_EQ(panel_->count(QStringLiteral("09120003312")), 1);
}

// A refusal in the first batch, a stop, a yes to go on, a continuation whose
// one failure has an unknown outcome: the refusal is still summed, listed and
// offered (alone) for the second try.
TEST_F(SmsSendTest, ContinuationKeepsEarlierFailures)
{
    options.cap = 0.5;
    bool stopped_once = false;
    options.on_tick = [&](QWidget* window) {
        // Right after the refusal is logged, while the next send hangs.
        if (!stopped_once && logged(QStringLiteral("error = 'credit not enough'")) == 1) {
            stopped_once = true;
            press_send_stop(window);
        }
    };
    const QString hung = QStringLiteral("09120004412");
    QVariantMap silent = send_row(12, "کند");
    silent.insert("mobile", hung);
    seam.answer_next(QMessageBox::Yes);  // go on after the stop
    seam.answer_next(QMessageBox::No);   // no second try
    const auto res = pages::send_rows(&parent, *ctx, {send_row(2, "رد"), silent, send_row(41), send_row(42)}, "bulk", options);
    ASSERT_TRUE(res.has_value());
    ASSERT_TRUE(stopped_once);
    ASSERT_EQ(seam.boxes().size(), 2);
    // The held send may already be under way at the stop; the question then says so.
    const QString go_on = seam.boxes()[0].text;
    EXPECT_TRUE(go_on.startsWith(QStringLiteral("ارسال متوقف شد. 0 پیامک فرستاده شد و 3 گیرنده مانده است.")))
        << go_on.toStdString();
    EXPECT_TRUE(go_on.endsWith(QStringLiteral("\n\nادامه می‌دهید؟"))) << go_on.toStdString();
    const QString summary = seam.boxes()[1].text;
    EXPECT_TRUE(summary.startsWith(QStringLiteral("ارسال‌شده: 2\nناموفق: 2\n\n"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("رد: "))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(pages::uncertain_text(1)));
    EXPECT_TRUE(summary.contains(QStringLiteral("پیامک 1 گیرنده ناموفق دوباره فرستاده شود؟"))) << summary.toStdString();
    EXPECT_EQ(res->value("failed").toInt(), 2);
    EXPECT_EQ(send_mobiles(res->value("failed_rows").toList()), (QStringList{send_number(2), hung}));
    EXPECT_EQ(send_mobiles(res->value("sent_rows").toList()), (QStringList{send_number(41), send_number(42)}));
    EXPECT_EQ(panel_->count(send_number(2)), 1);
}

// A panel that read the request and dropped the connection may have taken
// the message: the row is «نامشخص» in the summary and the send log and is
// never offered for the second try; the refused row is.
TEST_F(SmsSendTest, DroppedAfterReadingIsNeverSentAgain)
{
    seam.answer_next(QMessageBox::Yes);  // send the failed ones again
    const auto res = pages::send_rows(&parent, *ctx, {send_row(13, "قطع‌شده"), send_row(2, "رد")}, "bulk", options);
    ASSERT_TRUE(res.has_value());
    ASSERT_GE(seam.boxes().size(), 1);
    const QString question = seam.boxes()[0].text;
    EXPECT_TRUE(question.contains(pages::uncertain_text(1))) << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("قطع‌شده: نامشخص — "))) << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("پیامک 1 گیرنده ناموفق دوباره فرستاده شود؟"))) << question.toStdString();
    EXPECT_EQ(panel_->count(send_number(13)), 1);
    EXPECT_EQ(panel_->count(send_number(2)), 2);
    EXPECT_EQ(logged(QStringLiteral("mobile = '%1' AND status = 'failed' AND error LIKE 'نامشخص — %'")
                         .arg(send_number(13))),
              1);
    EXPECT_EQ(send_mobiles(res->value("uncertain_rows").toList()), QStringList{send_number(13)});
    bool listed = false;
    for (const auto& row : app::services::sms::history(*ctx))
        if (row.value(QStringLiteral("mobile")).toString() == send_number(13)) {
            listed = true;
            EXPECT_EQ(row.value(QStringLiteral("status_label")).toString(), QStringLiteral("نامشخص"));
        }
    EXPECT_TRUE(listed);
}

// Success statuses with replies the gateway did not understand (a login page,
// an empty body, an unknown shape) count as sent, but each log row carries the
// note and the summary lists them apart.
TEST_F(SmsSendTest, UnreadRepliesAreCountedApartAndNoted)
{
    const auto res = pages::send_rows(&parent, *ctx,
                                      {send_row(24, "الف"), send_row(25, "ب"), send_row(26, "پ"), send_row(31, "ت")},
                                      "bulk", options);
    ASSERT_TRUE(res.has_value());
    EXPECT_EQ(res->value("sent").toInt(), 4);
    ASSERT_EQ(seam.boxes().size(), 1);
    const QString summary = seam.boxes()[0].text;
    EXPECT_TRUE(summary.contains(pages::unread_text(res->value("unread_rows").toList()))) << summary.toStdString();
    EXPECT_EQ(logged(QStringLiteral("status = 'sent' AND error = '%1'").arg(app::services::sms::UNREAD_NOTE)), 3);
    EXPECT_EQ(logged(QStringLiteral("status = 'sent' AND mobile = '%1' AND error IS NULL").arg(send_number(31))), 1);
    EXPECT_EQ(send_mobiles(res->value("unread_rows").toList()),
              (QStringList{send_number(24), send_number(25), send_number(26)}));
    // Each by name, so that the clerk knows whom to ask.
    for (const QString& who : {QStringLiteral("الف (%1)").arg(send_number(24)), QStringLiteral("ب (%1)").arg(send_number(25)),
                               QStringLiteral("پ (%1)").arg(send_number(26))})
        EXPECT_TRUE(summary.contains(who)) << who.toStdString() << "\n" << summary.toStdString();
    EXPECT_FALSE(summary.contains(QStringLiteral("ت (%1)").arg(send_number(31)))) << summary.toStdString();
}

// A batch held by the end of the sending hours or by the day's cap names in
// its summary everyone it left unsent, so that the next day's send can be
// made to them alone.
TEST_F(SmsSendTest, HeldBatchNamesTheRecipientsLeft)
{
    struct Case {
        const char* name;
        QTime at;
        bool cap;
        QList<QVariantMap> rows;
        QStringList left;
    };
    const QList<Case> cases{
        {"hours", QTime(21, 59, 59), false, {send_row(27, "کند"), send_row(41, "بعدی"), send_row(42)},
         {QStringLiteral("بعدی (%1)").arg(send_number(41)), send_number(42)}},
        {"cap", QTime(10, 0), true, {send_row(43, "اول"), send_row(44, "دوم"), send_row(45)},
         {QStringLiteral("دوم (%1)").arg(send_number(44)), send_number(45)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seam.clear();
        app::core::clock::set_fixed(QDateTime(QDate(2024, 8, 1), c.at));
        options.prepare = {};
        if (c.cap)
            options.prepare = [](Context& context, const QList<QVariantMap>& rows) {
                app::services::sms::Prepared prepared = app::services::sms::prepare_targets(context, rows);
                prepared.parts_left = app::services::sms_policy::parts(rows.first().value("text").toString());
                return prepared;
            };
        const auto res = pages::send_rows(&parent, *ctx, c.rows, "bulk", options);
        ASSERT_TRUE(res.has_value());
        EXPECT_EQ(res->value("sent").toInt(), 1);
        ASSERT_FALSE(seam.boxes().isEmpty());
        const QString summary = seam.boxes().last().text;
        for (const QString& who : c.left)
            EXPECT_TRUE(summary.contains(who)) << who.toStdString() << "\n" << summary.toStdString();
        EXPECT_FALSE(summary.contains(c.rows.first().value("mobile").toString())) << summary.toStdString();
    }
}

// A batch that reaches the end of the sending hours begins no further send:
// the rest stays unsent and the summary says why.
TEST_F(SmsSendTest, NoSendBeginsAfterTheSendingHours)
{
    app::core::clock::set_fixed(QDateTime(QDate(2024, 8, 1), QTime(21, 59, 59)));
    const auto res = pages::send_rows(&parent, *ctx, {send_row(27, "کند"), send_row(41, "بعدی")}, "bulk", options);
    ASSERT_TRUE(res.has_value());
    EXPECT_FALSE(asked_to_go_on());
    EXPECT_EQ(panel_->count(send_number(27)), 1);
    EXPECT_EQ(panel_->count(send_number(41)), 0);
    EXPECT_EQ(res->value("sent").toInt(), 1);
    EXPECT_TRUE(res->value("errors").toStringList().contains(pages::HOURS_OVER_TEXT));
}

// A batch started with room in the day's cap for two messages begins no
// third: the rest stays unsent and the summary names the cap, not the hours.
TEST_F(SmsSendTest, NoSendBeginsPastTheDaysCap)
{
    options.prepare = [](Context& c, const QList<QVariantMap>& rows) {
        app::services::sms::Prepared prepared = app::services::sms::prepare_targets(c, rows);
        prepared.parts_left = 2 * app::services::sms_policy::parts(rows.first().value("text").toString());
        return prepared;
    };
    const auto res = pages::send_rows(&parent, *ctx, {send_row(41, "اول"), send_row(42, "دوم"), send_row(43, "سوم")},
                                      "bulk", options);
    ASSERT_TRUE(res.has_value());
    EXPECT_FALSE(asked_to_go_on());
    EXPECT_EQ(panel_->count(send_number(41)) + panel_->count(send_number(42)), 2);
    EXPECT_EQ(panel_->count(send_number(43)), 0);
    EXPECT_EQ(res->value("sent").toInt(), 2);
    EXPECT_EQ(logged(), 2);
    EXPECT_TRUE(res->value("errors").toStringList().contains(pages::CAP_REACHED_TEXT()));
    EXPECT_FALSE(res->value("errors").toStringList().contains(pages::HOURS_OVER_TEXT));
}

// A stop while a send is under way: the question to go on says that the first
// recipient left may already have the message.
TEST_F(SmsSendTest, ContinuationSaysTheRowInFlightMayHaveIt)
{
    bool stopped = false;
    options.on_tick = [&](QWidget* window) {
        if (!stopped && panel_->count(QStringLiteral("09120005512")) == 1) {
            stopped = true;
            press_send_stop(window);
        }
    };
    QVariantMap held = send_row(12, "در راه");
    held.insert("mobile", QStringLiteral("09120005512"));
    seam.answer_next(QMessageBox::No);  // do not go on
    const auto res = pages::send_rows(&parent, *ctx, {held, send_row(41)}, "bulk", options);
    ASSERT_TRUE(res.has_value());
    ASSERT_TRUE(stopped);
    ASSERT_GE(seam.boxes().size(), 1);
    EXPECT_TRUE(seam.boxes()[0].text.contains(pages::in_flight_text(QStringLiteral("در راه"))))
        << seam.boxes()[0].text.toStdString();
}

// A stop reply stored while a batch runs (on a thread of its own, its topic
// delivered on the main thread, as the inbox poller does) reaches the batch:
// the number is not sent to, gets no send-log row, is neither sent nor failed,
// is not left for the continuation after a stop, and the summary names it.
TEST_F(SmsSendTest, NumberBlockedWhileTheBatchRunsIsNotSent)
{
    stop_reply_while_the_batch_runs(QStringLiteral("لغو"));
}

// A reply that may be a request to stop holds its number out of sends until a
// person decides: out of the batch under way too.
TEST_F(SmsSendTest, NumberHeldForReviewWhileTheBatchRunsIsNotSent)
{
    stop_reply_while_the_batch_runs(QStringLiteral("لغو بار"));
}

// The batch of three, the second answering `reply` while the first is sent.
void SmsSendTest::stop_reply_while_the_batch_runs(const QString& reply)
{
    const QString hung = QStringLiteral("09120006612");
    bool replied = false;
    bool stopped = false;
    options.on_tick = [&](QWidget* window) {
        if (!replied && panel_->count(send_number(27)) == 1) {
            replied = true;
            // Stored as the inbox's reading does, which announces every new reply.
            std::thread poller([&] {
                app::services::sms::_store_inbound(*ctx, QStringLiteral("+98 912 000 0041"), reply);
                ctx->notify(QStringLiteral("sms"));
            });
            poller.join();
            QMetaObject::invokeMethod(qApp, [&] { ctx->flush_notifications(); }, Qt::QueuedConnection);
        }
        if (!stopped && panel_->count(hung) == 1) {
            stopped = true;
            press_send_stop(window);
        }
    };
    QVariantMap silent = send_row(12, "بی‌پاسخ");
    silent.insert("mobile", hung);
    seam.answer_next(QMessageBox::No);  // do not go on
    const auto res = pages::send_rows(&parent, *ctx, {send_row(27, "کند"), send_row(41, "لغوکننده"), silent}, "bulk", options);
    ASSERT_TRUE(res.has_value());
    ASSERT_TRUE(replied && stopped);
    EXPECT_EQ(panel_->count(send_number(41)), 0);
    EXPECT_EQ(logged(QStringLiteral("mobile = '%1'").arg(send_number(41))), 0);
    EXPECT_EQ(res->value("sent").toInt(), 1);
    EXPECT_EQ(res->value("failed").toInt(), 0);
    EXPECT_EQ(send_mobiles(res->value("withdrawn_rows").toList()), QStringList{send_number(41)});
    EXPECT_EQ(send_mobiles(res->value("remaining").toList()), QStringList{hung});
    ASSERT_EQ(seam.boxes().size(), 2);
    EXPECT_TRUE(seam.boxes()[0].text.startsWith(QStringLiteral("ارسال متوقف شد. 1 پیامک فرستاده شد و 1 گیرنده مانده است.")))
        << seam.boxes()[0].text.toStdString();
    EXPECT_EQ(seam.boxes()[1].text,
              QStringLiteral("1 پیامک با موفقیت ارسال شد.\n\n") + pages::withdrawn_text(1));
}

// ---- the send dialog

QList<QVariantMap> send_people(const QList<QPair<QString, QString>>& people)
{
    QList<QVariantMap> out;
    int id = 0;
    for (const auto& [name, mobile] : people)
        out << QVariantMap{{"kind", "driver"}, {"id", ++id}, {"name", name}, {"mobile", mobile},
                           {"plate", "12ع345-67"}, {"debt", 1500000}, {"valid", !mobile.isEmpty()}};
    return out;
}

QStringList picker_texts(const pages::SendSmsDialog& d)
{
    QStringList out;
    for (int i = 0; i < d.picker->count(); ++i)
        out << d.picker->itemText(i);
    return out;
}

// Presses a button from the keyboard.
void press_button(QAbstractButton* button)
{
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
}

TEST_F(SmsSendTest, DialogOffersTheOpenersTexts)
{
    const auto people = send_people({{"علی", send_number(1)}});
    pages::SendSmsDialog debt(&parent, *ctx, people, "debt", "debt", "ارسال پیامک بدهی", "driver");
    QStringList titles;
    for (const auto& t : app::services::sms_catalog::for_category(QStringLiteral("debt")))
        titles << t.title;
    EXPECT_EQ(picker_texts(debt), titles);
    EXPECT_EQ(debt.picker->currentIndex(), 0);
    EXPECT_EQ(debt.windowTitle(), QStringLiteral("ارسال پیامک بدهی"));

    pages::SendSmsDialog drivers(&parent, *ctx, people, {}, "bulk", "پیامک به راننده‌ها", "driver");
    EXPECT_EQ(drivers.picker->count(), 10);
    EXPECT_TRUE(drivers.picker->itemText(0).contains(QStringLiteral(" — ")));
    pages::SendSmsDialog all(&parent, *ctx, people);
    EXPECT_EQ(all.picker->count(), 13);
    EXPECT_FALSE(all.current_key().isEmpty());
}

// The key most recipients name is current; ties go to the first met; unknown keys count for nothing.
TEST_F(SmsSendTest, DialogPicksTheTextTheRecipientsName)
{
    auto people = send_people({{"a", send_number(1)}, {"b", send_number(4)}, {"c", send_number(5)}, {"d", send_number(6)}});
    people[0].insert("template", "no_such_text");
    people[1].insert("template", "payment_done_with_offset");
    people[2].insert("template", " payment_done ");
    people[3].insert("template", "payment_done_with_offset");
    pages::SendSmsDialog d(&parent, *ctx, people, "payment", "payment", "اطلاع واریز کرایه", "driver");
    EXPECT_EQ(d.current_key(), QStringLiteral("payment_done_with_offset"));
    // Per-recipient texts: each row keeps its own notice.
    EXPECT_EQ(d.rows[2].value("template").toString(), QStringLiteral("payment_done"));
    EXPECT_EQ(d.rows[0].value("template").toString(), QStringLiteral("payment_done_with_offset"));
}

TEST_F(SmsSendTest, DialogBannerWhenSmsIsNotReady)
{
    const auto people = send_people({{"علی", send_number(1)}});
    {
        pages::SendSmsDialog ready(&parent, *ctx, people);
        EXPECT_TRUE(ready.btn_send->isEnabled());
        EXPECT_EQ(ready.findChild<app::ui::widgets::Banner*>(), nullptr);
    }
    company.db.set_setting(QStringLiteral("sms_enabled"), QStringLiteral("0"));
    pages::SendSmsDialog off(&parent, *ctx, people);
    EXPECT_FALSE(off.btn_send->isEnabled());
    auto* banner = off.findChild<app::ui::widgets::Banner*>();
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->text->text(),
              QStringLiteral("سامانه پیامک آماده نیست: غیرفعال است — از «پیامک ← تنظیمات» کامل کنید."));
}

// Five sendable rows, one without a number, two that asked to stop.
TEST_F(SmsSendTest, DialogSummaryTicksAndSend)
{
    company.db.set_setting(app::services::sms_policy::BLOCK_KEY, send_number(7) + QStringLiteral(",") + send_number(8));
    const auto people = send_people({{"a", send_number(51)}, {"b", send_number(52)}, {"c", send_number(53)},
                                     {"d", send_number(54)}, {"e", send_number(55)}, {"f", QString()},
                                     {"g", send_number(7)},  {"h", send_number(8)}});
    pages::SendSmsDialog d(&parent, *ctx, people, "debt", "debt", "ارسال پیامک بدهی", "driver");
    d.run_options = options;
    d.show();
    int parts = 0;
    for (const QVariantMap& r : d.rows)
        if (r.value("valid").toBool())
            parts += r.value("parts").toInt();
    const auto expected = [&](int selected, int part_count) {
        return QStringLiteral("گیرندگان: <b>%1</b> نفر از 5 نفر | <span style='color:%2'>1 نفر بدون موبایل معتبر</span> | "
                              "<span style='color:%3'>2 نفر درخواست لغو داده‌اند</span> | تعداد پیامک: <b>%4</b>")
            .arg(selected)
            .arg(app::ui::theme::C()[u"danger"], app::ui::theme::C()[u"warning"])
            .arg(part_count);
    };
    EXPECT_EQ(d.summary->text(), expected(5, parts));
    // The blocked row's tick, clicked by hand, counts for nothing.
    QModelIndex blocked_tick;
    for (int r = 0; r < d.table->model()->rowCount(); ++r) {
        const QModelIndex at = d.table->model()->index(r, 0);
        if (d.table->row_at(at)->value("mobile").toString() == send_number(7))
            blocked_tick = at;
    }
    ASSERT_TRUE(blocked_tick.isValid());
    QTest::mouseClick(d.table->viewport(), Qt::LeftButton, {}, d.table->visualRect(blocked_tick).center());
    EXPECT_TRUE(d.rows[6].value("_sel").toBool());
    EXPECT_EQ(d.summary->text(), expected(5, parts));
    // Clear all, then nothing to send: the error, the dialog stays.
    auto buttons = d.findChildren<QPushButton*>();
    auto named = [&](const QString& text) {
        for (QPushButton* b : buttons)
            if (b->text() == text)
                return b;
        return static_cast<QPushButton*>(nullptr);
    };
    press_button(named(QStringLiteral("لغو انتخاب")));
    EXPECT_EQ(d.summary->text(), expected(0, 0));
    press_button(d.btn_send);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, QStringLiteral("هیچ گیرنده‌ای با شماره معتبر در فهرست نیست."));
    // Select all ticks the five sendable rows only.
    press_button(named(QStringLiteral("انتخاب همه")));
    EXPECT_EQ(d.summary->text(), expected(5, parts));
    EXPECT_FALSE(d.rows[6].value("_sel").toBool());
    // A "no" sends nothing; a "yes" sends the five and closes the dialog.
    seam.clear();
    press_button(d.btn_send);
    EXPECT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(panel_->count(send_number(51)), 0);
    EXPECT_TRUE(d.isVisible());
    seam.clear();
    seam.answer_next(QMessageBox::Yes);
    press_button(d.btn_send);
    ASSERT_EQ(seam.boxes().size(), 2);
    EXPECT_EQ(seam.boxes()[0].text,
              QStringLiteral("5 پیامک با متن «%1» ارسال شود؟").arg(d.picker->currentText()));
    EXPECT_EQ(seam.boxes()[1].text, QStringLiteral("5 پیامک با موفقیت ارسال شد."));
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(logged(QStringLiteral("kind = 'debt' AND status = 'sent'")), 5);
    EXPECT_EQ(panel_->count(send_number(7)), 0);
}

// A send refused before it started keeps the dialog open with its rows.
TEST_F(SmsSendTest, DialogStaysOpenWhenNothingRan)
{
    const auto people = send_people({{"a", send_number(61)}});
    pages::SendSmsDialog d(&parent, *ctx, people);
    d.run_options = options;
    d.run_options.worker_cmd = {QStringLiteral("/nonexistent/velcurin"), QStringLiteral("--sms-worker")};
    d.show();
    seam.answer_next(QMessageBox::Yes);
    press_button(d.btn_send);
    ASSERT_EQ(seam.boxes().size(), 2);
    EXPECT_EQ(seam.boxes()[1].text, pages::BATCH_FAILED_TEXT);
    EXPECT_FALSE(d.last_result.has_value());
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.rows.size(), 1);
    EXPECT_TRUE(d.rows[0].value("_sel").toBool());
}

}  // namespace
