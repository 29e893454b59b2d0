// run_safely outcomes and toasts.
#include "app/core/db/db.h"
#include "app/core/log.h"
#include "app/services/base/base.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/safe_call.h"
#include "support/temp_env.h"

#include <QLabel>
#include <QTest>

namespace w = app::ui::widgets;
using app::services::base::ServiceError;

namespace {

class RunSafely : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(600, 400);
        app::core::log::setup_file(log_path);
    }
    void TearDown() override { app::core::log::shutdown(); }
    QString log_text() const { return QString::fromUtf8(testing_support::read_bytes(log_path)); }
    // The closing lines of a message that names the log file.
    QString where() const
    {
        return QStringLiteral("جزئیات در این فایل ثبت شد:\n") + QChar(0x2066) + log_path + QChar(0x2069);
    }
    QList<QLabel*> toasts() const { return window.findChildren<QLabel*>(QStringLiteral("Toast")); }

    testing_support::TempEnv env;
    QString log_path = env.root() + QStringLiteral("/app.log");
    w::DialogSeam seam;
    QWidget window;
};

// The call's own result comes back unchanged, false, 0 and empty lists included.
TEST_F(RunSafely, ReturnsTheResultUnchanged)
{
    EXPECT_EQ(w::run_safely(&window, [](int a, int b) { return a + b; }, 2, 3), 5);
    EXPECT_EQ(w::run_safely(&window, [] { return false; }), false);
    EXPECT_EQ(w::run_safely(&window, [] { return 0; }), 0);
    const auto rows = w::run_safely(&window, [] { return QList<QVariantMap>{}; });
    ASSERT_TRUE(rows.has_value());
    EXPECT_TRUE(rows->isEmpty());
    EXPECT_TRUE(seam.boxes().isEmpty());
}

// A call that returns nothing, or a null value, reads as true.
TEST_F(RunSafely, NothingReadsAsTrue)
{
    int calls = 0;
    EXPECT_EQ(w::run_safely(&window, [&] { ++calls; }), true);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(w::run_safely(&window, [] { return QVariant(); }), QVariant(true));
    EXPECT_EQ(w::run_safely(&window, [] { return QVariant(0); }), QVariant(0));
}

// A ServiceError shows its own sentence under "خطا" and logs nothing.
TEST_F(RunSafely, ServiceErrorShowsItsSentence)
{
    const auto result = w::run_safely(&window, [] { throw ServiceError(QStringLiteral("این روز بسته شده است.")); });
    EXPECT_FALSE(result.has_value());
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, QStringLiteral("این روز بسته شده است."));
    EXPECT_EQ(seam.boxes()[0].title, QStringLiteral("خطا"));
    EXPECT_EQ(seam.boxes()[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(log_text().isEmpty());
    EXPECT_TRUE(toasts().isEmpty());
}

// An empty ServiceError gives an empty box text.
TEST_F(RunSafely, EmptyServiceError)
{
    EXPECT_FALSE(w::run_safely(&window, [] { throw ServiceError(QString()); }).has_value());
    EXPECT_EQ(seam.boxes()[0].text, QString());
}

// Any other failure is logged as "unexpected error" with its kind through the
// root logger and shown as the generic message that names the log file.
TEST_F(RunSafely, UnexpectedFailureLoggedAndShownGenerically)
{
    const auto result = w::run_safely(&window, [] { throw std::out_of_range("index 7"); return 1; });
    EXPECT_FALSE(result.has_value());
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, QStringLiteral("خطای پیش‌بینی‌نشده رخ داد:\nindex 7\n\n") + where());
    const QString log = log_text();
    EXPECT_TRUE(log.contains(QStringLiteral(" ERROR root: unexpected error\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("std::out_of_range: index 7"))) << log.toStdString();
}

// An empty failure message leaves nothing between the first line and the closing sentence.
TEST_F(RunSafely, EmptyUnexpectedMessage)
{
    w::run_safely(&window, [] { throw std::runtime_error(""); });
    EXPECT_EQ(seam.boxes()[0].text, QStringLiteral("خطای پیش‌بینی‌نشده رخ داد:\n\n\n") + where());
}

// Without a log file the message says only that the details were recorded.
TEST_F(RunSafely, UnexpectedMessageWithoutALogFile)
{
    app::core::log::shutdown();
    w::run_safely(&window, [] { throw std::runtime_error("x"); });
    EXPECT_EQ(seam.boxes()[0].text, QStringLiteral("خطای پیش‌بینی‌نشده رخ داد:\nx\n\nجزئیات در فایل گزارش خطا ثبت شد."));
}

// A database failure (here a write into a file opened read-only) shows the
// Persian sentence and where the details are; the English cause goes to the
// log only.
TEST_F(RunSafely, DatabaseFailureShowsThePersianSentence)
{
    const QString path = env.root() + QStringLiteral("/c.db");
    {
        app::core::db::Database made(path);
        made.write([](app::core::db::Connection& c) { c.execute(QStringLiteral("CREATE TABLE t (x)")); });
        made.dispose();
    }
    app::core::db::Database db = app::core::db::Database::open_read_only(path);
    w::run_safely(&window, [&] {
        db.write([](app::core::db::Connection& c) { c.execute(QStringLiteral("INSERT INTO t VALUES (1)")); });
    });
    db.dispose();
    ASSERT_EQ(seam.boxes().size(), 1);
    const QString text = seam.boxes()[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("این شرکت فقط خواندنی باز است"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(where())) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("refused"))) << text.toStdString();
    EXPECT_TRUE(log_text().contains(QStringLiteral("database error: write refused: ") + path)) << log_text().toStdString();
}

// A network failure's address keeps its key out of the log line and the box.
TEST_F(RunSafely, SecretsMaskedInLogAndBox)
{
    w::run_safely(&window, [] {
        throw std::runtime_error("HTTP 500 for https://panel.example/send?user=x&apikey=S3CRETKEY99&to=0912");
    });
    EXPECT_FALSE(log_text().contains(QStringLiteral("S3CRETKEY99")));
    EXPECT_TRUE(log_text().contains(QStringLiteral("apikey=***&to=0912")));
    EXPECT_FALSE(seam.boxes()[0].text.contains(QStringLiteral("S3CRETKEY99")));
}

// Success with a text shows one "info" toast with it; no text, or a failure, shows none.
TEST_F(RunSafely, SuccessToast)
{
    window.show();
    w::run_safely(&window, w::Success{QStringLiteral("ذخیره شد")}, [] {});
    ASSERT_EQ(toasts().size(), 1);
    EXPECT_EQ(toasts()[0]->text(), QStringLiteral("ذخیره شد"));
    EXPECT_EQ(toasts()[0]->styleSheet(), QStringLiteral("background:") + app::ui::theme::C()[QStringLiteral("sidebar")] + QLatin1Char(';'));
    w::run_safely(&window, w::Success{QString()}, [] {});
    w::run_safely(&window, w::Success{QStringLiteral("نه")}, [] { throw ServiceError(QStringLiteral("خیر")); });
    EXPECT_EQ(toasts().size(), 1);
}

// A throw that is not a std::exception is not the kit's to catch.
TEST_F(RunSafely, ForeignThrowPassesThrough)
{
    EXPECT_THROW(w::run_safely(&window, [] { throw 42; }), int);
    EXPECT_TRUE(seam.boxes().isEmpty());
}

class Toast : public ::testing::Test {
protected:
    void SetUp() override { window.resize(600, 400); }
    QWidget window;
};

// A toast stands centred 36 px above the window's bottom, its label 40 px wider
// and 16 px taller than its text, on the colour of its kind.
TEST_F(Toast, PlacedAndColoured)
{
    auto* child = new QWidget(&window);
    QLabel* notice = w::toast(child, QStringLiteral("کپی شد"), 2600, QStringLiteral("success"));
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->parentWidget(), &window);
    EXPECT_EQ(notice->objectName(), QStringLiteral("Toast"));
    QLabel natural(QStringLiteral("کپی شد"));
    natural.setObjectName(QStringLiteral("Toast"));
    natural.adjustSize();
    EXPECT_EQ(notice->size(), natural.size() + QSize(40, 16));
    EXPECT_EQ(notice->x(), (600 - notice->width()) / 2);
    EXPECT_EQ(notice->y(), 400 - notice->height() - 36);
    EXPECT_EQ(notice->styleSheet(), QStringLiteral("background:") + app::ui::theme::C()[QStringLiteral("success")] + QLatin1Char(';'));
    EXPECT_EQ(w::toast(&window, QStringLiteral("x"), 10, QStringLiteral("error"))->styleSheet(),
              QStringLiteral("background:") + app::ui::theme::C()[QStringLiteral("danger")] + QLatin1Char(';'));
    EXPECT_EQ(w::toast(&window, QStringLiteral("x"), 10, QStringLiteral("other"))->styleSheet(),
              QStringLiteral("background:") + app::ui::theme::C()[QStringLiteral("sidebar")] + QLatin1Char(';'));
}

// A toast goes by itself after its time; 0 ms removes it at the next turn.
TEST_F(Toast, RemovedAfterItsTime)
{
    QPointer<QLabel> quick = w::toast(&window, QStringLiteral("a"), 0);
    QPointer<QLabel> slow = w::toast(&window, QStringLiteral("b"), 60);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(20);
    EXPECT_TRUE(quick.isNull());
    EXPECT_FALSE(slow.isNull());
    EXPECT_TRUE(QTest::qWaitFor([&] { return slow.isNull(); }, 2000));
}

// With no parent and no active window nothing is shown.
TEST_F(Toast, NoWindowShowsNothing)
{
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    EXPECT_EQ(w::toast(nullptr, QStringLiteral("x")), nullptr);
}

// Texts from data are shown as typed, never as markup.
TEST_F(Toast, PlainText)
{
    EXPECT_EQ(w::toast(&window, QStringLiteral("<i>x</i>"))->textFormat(), Qt::PlainText);
}

}  // namespace
