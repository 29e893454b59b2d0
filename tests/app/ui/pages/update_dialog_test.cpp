// The update dialog driven by keys on its real widgets, with a fake updater: the
// first show's check and its escaped result, a failed check's own sentence, a
// download stopped from the progress window, the hand-over of a ready file, the
// refusal texts, the switch and its right, and a copy without an address.

#include "app/core/update/updater.h"
#include "app/services/autoupdate/autoupdate.h"
#include "app/ui/jobs.h"
#include "app/ui/main_window/services.h"
#include "app/ui/pages/update_dialog.h"
#include "app/ui/widgets/dialogs.h"
#include "support/company.h"
#include "support/display_order.h"
#include "support/keys.h"
#include "support/pages.h"
#include "support/stop_presser.h"
#include "support/temp_env.h"
#include "support/update_host.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace au = app::services::autoupdate;
namespace updater = app::core::updater;
using app::services::base::Context;
using app::ui::pages::update_dialog::UpdateDialog;
using app::ui::widgets::DialogSeam;
using testing_support::press;
using testing_support::TestCompany;
using testing_support::until;

namespace {

QString payload_digest()
{
    return QString::fromLatin1(QCryptographicHash::hash("payload", QCryptographicHash::Sha256).toHex());
}

QVariantMap dialog_offer(const QVariantMap& extra = {})
{
    QVariantMap info{{QStringLiteral("available"), true},
                     {QStringLiteral("version"), QStringLiteral("99.0")},
                     {QStringLiteral("current"), QStringLiteral("3.9.5")},
                     {QStringLiteral("notes"), QStringLiteral("<b>bold</b>\nline2")},
                     {QStringLiteral("size"), qint64(50) * 1048576},
                     {QStringLiteral("url"), QStringLiteral("https://update.example/velcurin_99.0.deb")},
                     {QStringLiteral("sha256"), payload_digest()},
                     {QStringLiteral("blocked"), false},
                     {QStringLiteral("min_version"), QString()},
                     {QStringLiteral("incompatible"), QString()}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        info.insert(it.key(), it.value());
    return info;
}

struct DialogFakes {
    QVariantMap info = dialog_offer();
    QString check_error;
    QString url = QStringLiteral("https://update.example/manifest.json");
    std::atomic_int checks{0};
    std::atomic_bool downloading{false};
    bool wait_for_stop = false;
    // The first download waits for `release` (or a stop it hears); later ones do not.
    bool hold_first = false;
    std::atomic_bool release{false};
    std::atomic_int downloads{0};
    QStringList installed;

    au::Backend backend()
    {
        au::Backend b;
        b.manifest_url = [this] { return url; };
        b.install_kind = [] { return QStringLiteral("deb"); };
        b.check = [this](const QString&) {
            ++checks;
            if (!check_error.isEmpty())
                throw updater::UpdateError(check_error);
            return info;
        };
        b.download = [this](const QVariantMap&, const QString& dest, std::function<void(qint64, qint64)> progress,
                            std::function<bool()> cancelled) -> QString {
            const QString path = dest + QStringLiteral("/velcurin_99.0.deb");
            const QString part = path + QStringLiteral(".part");
            testing_support::write_text(part, "pay");
            downloading = true;
            if (progress)
                progress(3, 7);
            if (++downloads == 1 && hold_first) {
                while (!release && !(cancelled && cancelled()))
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                if (!release) {
                    QFile::remove(part);
                    throw updater::UpdateCancelled();
                }
            }
            if (wait_for_stop) {
                for (int i = 0; i < 2000 && !(cancelled && cancelled()); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                QFile::remove(part);
                throw updater::UpdateCancelled();
            }
            QFile::remove(part);
            testing_support::write_text(path, "payload");
            return path;
        };
        b.run_installer = [this](const QString& path) {
            installed << QFileInfo(path).fileName() + u':' + QString::fromUtf8(testing_support::read_bytes(path));
        };
        b.verify_manifest = [](const QByteArray&) {
            return QVariantMap{{QStringLiteral("version"), QStringLiteral("99.0")}, {QStringLiteral("sha256"), payload_digest()}};
        };
        b.pending = [] { return std::optional<QVariantMap>(); };
        return b;
    }
};

void show_and_settle(QDialog& dialog)
{
    dialog.show();
    dialog.activateWindow();
    QApplication::setActiveWindow(&dialog);
    QApplication::processEvents();
}

QString ready_file(TestCompany& co, const QString& notes)
{
    const QString file = au::updates_dir() + QStringLiteral("/velcurin_99.0.deb");
    testing_support::write_text(file, "payload");
    Context admin(co.db, TestCompany::session(QStringLiteral("admin")));
    au::store_ready(admin, QStringLiteral("99.0"), file, notes, payload_digest(), "{\"signed\": true}");
    return file;
}

}  // namespace

// Opened with a file waiting: the ready text (notes cut, as text), no check of
// its own, and "دانلود و نصب" installs that file after the question.
TEST(UpdateDialogFlow, ReadyFileInstallsWithoutCheck)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    DialogFakes fakes;
    au::BackendOverride seam_backend(fakes.backend());
    const QString file = ready_file(co, QStringLiteral("<b>x</b>") + QString(400, QLatin1Char('n')));
    DialogSeam seam;
    UpdateDialog dialog(nullptr, ctx);
    show_and_settle(dialog);
    QTest::qWait(300);
    EXPECT_EQ(fakes.checks.load(), 0);
    EXPECT_TRUE(dialog.msg->text().contains(QStringLiteral("&lt;b&gt;x&lt;/"))) << dialog.msg->text().toStdString();
    EXPECT_FALSE(dialog.msg->text().contains(QStringLiteral("<b>x")));
    EXPECT_TRUE(dialog.msg->text().contains(QStringLiteral("99.0")));
    EXPECT_LT(dialog.msg->text().count(QLatin1Char('n')), 330);
    ASSERT_TRUE(dialog.btn_get->isEnabled());

    seam.answer_next(QMessageBox::No);
    press(dialog.btn_get, Qt::Key_Space);
    EXPECT_TRUE(fakes.installed.isEmpty());
    seam.answer_next(QMessageBox::Yes);
    press(dialog.btn_get, Qt::Key_Space);
    ASSERT_TRUE(until([&] { return !fakes.installed.isEmpty(); }, 10000));
    // The installer is handed a private copy of the file.
    EXPECT_EQ(fakes.installed, QStringList{QFileInfo(file).fileName() + QStringLiteral(":payload")});
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(seam.boxes().size(), 2);
}

// The first show checks once; the notes show as text with their lines; the size
// in megabytes; the check is recorded; a second show starts no check.
TEST(UpdateDialogFlow, FirstShowChecksAndEscapes)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    DialogFakes fakes;
    au::BackendOverride seam_backend(fakes.backend());
    DialogSeam seam;
    UpdateDialog dialog(nullptr, ctx);
    EXPECT_FALSE(dialog.btn_get->isEnabled());
    show_and_settle(dialog);
    ASSERT_TRUE(until([&] { return dialog.info.has_value(); }, 10000));
    EXPECT_EQ(fakes.checks.load(), 1);
    const QString text = dialog.msg->text();
    EXPECT_TRUE(text.contains(QStringLiteral("&lt;b&gt;bold&lt;/b&gt;<br>line2"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(" — 50.0 مگابایت.")));
    EXPECT_TRUE(dialog.btn_get->isEnabled());
    EXPECT_FALSE(co.db.get_setting(au::LAST_CHECK_TS).toString().isEmpty());
    dialog.hide();
    show_and_settle(dialog);
    QTest::qWait(300);
    EXPECT_EQ(fakes.checks.load(), 1);
    EXPECT_TRUE(seam.boxes().isEmpty());
}

// A failed check is one error box with the updater's own sentence; the status
// text and the record of the last success stay.
TEST(UpdateDialogFlow, FailedCheckShowsSentence)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    DialogFakes fakes;
    fakes.check_error = QStringLiteral("امضای فایل به‌روزرسانی معتبر نیست.");
    au::BackendOverride seam_backend(fakes.backend());
    DialogSeam seam;
    UpdateDialog dialog(nullptr, ctx);
    const QString before = dialog.msg->text();
    show_and_settle(dialog);
    ASSERT_TRUE(until([&] { return seam.boxes().size() == 1; }, 10000));
    EXPECT_EQ(seam.boxes().at(0).text, fakes.check_error);
    EXPECT_EQ(dialog.msg->text(), before);
    EXPECT_TRUE(co.db.get_setting(au::LAST_CHECK_TS).isNull());
    EXPECT_TRUE(dialog.btn_check->isEnabled());
    EXPECT_FALSE(dialog.btn_get->isEnabled());
}

// "توقف" in the progress window reaches the download: its part file is gone,
// nothing is recorded, no box follows, and the dialog can close.
TEST(UpdateDialogFlow, StopReachesDownload)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    DialogFakes fakes;
    fakes.wait_for_stop = true;
    au::BackendOverride seam_backend(fakes.backend());
    DialogSeam seam;
    UpdateDialog dialog(nullptr, ctx);
    show_and_settle(dialog);
    ASSERT_TRUE(until([&] { return dialog.info.has_value(); }, 10000));
    QTimer stopper;
    bool stop_pressed = false;
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        auto* job = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        if (job && fakes.downloading && !stop_pressed) {
            stop_pressed = true;
            QTest::keyClick(job, Qt::Key_Escape);
        }
    });
    stopper.start(20);
    press(dialog.btn_get, Qt::Key_Space);
    stopper.stop();
    EXPECT_TRUE(stop_pressed);
    EXPECT_FALSE(QFile::exists(au::updates_dir() + QStringLiteral("/velcurin_99.0.deb.part")));
    EXPECT_FALSE(QFile::exists(au::updates_dir() + QStringLiteral("/velcurin_99.0.deb")));
    EXPECT_TRUE(seam.boxes().isEmpty());
    EXPECT_TRUE(co.db.get_setting(au::READY_VERSION).toString().isEmpty());
    EXPECT_FALSE(app::ui::jobs::busy());
    press(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
}

// A download that does not hear "توقف" in time: the box says that it goes on by
// itself and that its file will not be offered; a second download asked for
// meanwhile is refused with its sentence instead of writing into the same part
// file; and when the first ends, nothing is recorded as ready.
TEST(UpdateDialogFlow, DetachedDownloadIsToldAndNotRepeated)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    DialogFakes fakes;
    fakes.hold_first = true;
    au::BackendOverride seam_backend(fakes.backend());
    DialogSeam seam;
    UpdateDialog dialog(nullptr, ctx);
    show_and_settle(dialog);
    ASSERT_TRUE(until([&] { return dialog.info.has_value(); }, 10000));
    {
        app::ui::jobs::DetachSeam deaf;
        {
            testing_support::StopPresser stopper(true, [&] { return fakes.downloading.load(); });
            press(dialog.btn_get, Qt::Key_Space);
            EXPECT_TRUE(stopper.pressed());
        }
        ASSERT_EQ(seam.boxes().size(), 1);
        EXPECT_TRUE(seam.boxes().at(0).text.startsWith(app::ui::jobs::DETACHED_TEXT)) << seam.boxes().at(0).text.toStdString();
        EXPECT_TRUE(app::ui::jobs::busy());

        seam.clear();
        press(dialog.btn_get, Qt::Key_Space);
        ASSERT_TRUE(until([&] { return !seam.boxes().isEmpty(); }, 10000));
        EXPECT_EQ(seam.boxes().at(0).text, au::DOWNLOAD_BUSY_TEXT);
        EXPECT_EQ(fakes.downloads.load(), 1);
    }
    fakes.release = true;
    EXPECT_TRUE(app::ui::jobs::wait_all(10000));
    EXPECT_EQ(fakes.downloads.load(), 1);
    EXPECT_FALSE(QFile::exists(au::updates_dir() + QStringLiteral("/velcurin_99.0.deb.part")));
    EXPECT_TRUE(co.db.get_setting(au::READY_VERSION).toString().isEmpty());
}

// A finished download records the ready file with its digest; declining the
// close leaves it saved and says where.
TEST(UpdateDialogFlow, DownloadDeclined)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    DialogFakes fakes;
    au::BackendOverride seam_backend(fakes.backend());
    DialogSeam seam;
    UpdateDialog dialog(nullptr, ctx);
    show_and_settle(dialog);
    ASSERT_TRUE(until([&] { return dialog.info.has_value(); }, 10000));
    seam.answer_next(QMessageBox::No);
    press(dialog.btn_get, Qt::Key_Space);
    ASSERT_EQ(seam.boxes().size(), 2);
    const QString file = au::updates_dir() + QStringLiteral("/velcurin_99.0.deb");
    EXPECT_EQ(seam.boxes().at(1).text, QStringLiteral("فایل نصب اینجا ذخیره شد:\n") + file);
    EXPECT_EQ(co.db.get_setting(au::READY_FILE).toString(), file);
    EXPECT_EQ(co.db.get_setting(au::READY_SHA256).toString(), payload_digest());
    EXPECT_EQ(co.db.get_setting(au::READY_NOTES).toString(), QStringLiteral("<b>bold</b>\nline2"));
    EXPECT_TRUE(fakes.installed.isEmpty());
    EXPECT_TRUE(dialog.isVisible());
}

struct RefusalCase {
    const char* name;
    QVariantMap extra;
    const char* shown;
};

class UpdateDialogRefusal : public ::testing::TestWithParam<RefusalCase> {};

// The texts of a newer version that cannot be fetched here, and no download button.
TEST_P(UpdateDialogRefusal, Texts)
{
    const RefusalCase& c = GetParam();
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    DialogFakes fakes;
    fakes.info = dialog_offer(c.extra);
    au::BackendOverride seam_backend(fakes.backend());
    DialogSeam seam;
    UpdateDialog dialog(nullptr, ctx);
    show_and_settle(dialog);
    ASSERT_TRUE(until([&] { return dialog.info.has_value(); }, 10000));
    EXPECT_EQ(dialog.msg->text().toStdString(), std::string(c.shown));
    EXPECT_FALSE(dialog.btn_get->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UpdateDialogRefusal,
    ::testing::Values(
        RefusalCase{"incompatible",
                    {{QStringLiteral("incompatible"), QStringLiteral("یک\n\nسه <i>")},
                     {QStringLiteral("blocked"), true}},
                    "<b style='color:#B91C1C'>یک<br><br>سه &lt;\u2066i&gt;\u2069</b>"},
        RefusalCase{"blocked",
                    {{QStringLiteral("blocked"), true}, {QStringLiteral("min_version"), QStringLiteral("4.0")}},
                    "نسخه <b>\u206699.0\u2069</b> منتشر شده، ولی نسخه شما (\u20663.9.5\u2069) قدیمی‌تر از "
                    "\u20664.0\u2069 است و باید <b>دستی</b> نصب شود. با پشتیبانی تماس بگیرید."},
        RefusalCase{"current", {{QStringLiteral("available"), false}}, "برنامه شما به‌روز است. (نسخه \u20663.9.5\u2069)"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// A company with an update file waiting, the fake updater in place and
// message boxes caught.
namespace {
struct WaitingFile {
    WaitingFile() { ready_file(co, QStringLiteral("n")); }
    TestCompany co;
    DialogFakes fakes;
    au::BackendOverride seam_backend{fakes.backend()};
    DialogSeam seam;
};
}  // namespace

// The switch: disabled without "settings.edit"; with it, Space stores "0" and
// forgets the waiting file.
TEST(UpdateDialogSwitch, NeedsSettingsRight)
{
    WaitingFile waiting;
    TestCompany& co = waiting.co;
    {
        Context clerk(co.db, TestCompany::session(QStringLiteral("operator")));
        UpdateDialog dialog(nullptr, clerk);
        show_and_settle(dialog);
        EXPECT_FALSE(dialog.auto_box->isEnabled());
        press(dialog.auto_box, Qt::Key_Space);
        EXPECT_TRUE(co.db.get_setting(au::ON).isNull());
    }
    Context admin(co.db, TestCompany::session(QStringLiteral("admin")));
    UpdateDialog dialog(nullptr, admin);
    show_and_settle(dialog);
    ASSERT_TRUE(dialog.auto_box->isChecked());
    press(dialog.auto_box, Qt::Key_Space);
    EXPECT_EQ(co.db.get_setting(au::ON).toString(), QStringLiteral("0"));
    EXPECT_TRUE(co.db.get_setting(au::READY_VERSION).toString().isEmpty());
    EXPECT_TRUE(waiting.seam.boxes().isEmpty());
}

// Return on the switch, with a file waiting to be installed, presses none of
// the dialog's buttons and leaves the switch as it was.
TEST(UpdateDialogSwitch, ReturnPressesNoButton)
{
    WaitingFile waiting;
    Context admin(waiting.co.db, TestCompany::session(QStringLiteral("admin")));
    UpdateDialog dialog(nullptr, admin);
    show_and_settle(dialog);
    ASSERT_TRUE(dialog.auto_box->isEnabled());
    ASSERT_TRUE(dialog.btn_get->isEnabled());
    QStringList pressed;
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        QObject::connect(b, &QPushButton::clicked, &dialog, [&pressed, b] { pressed << b->text(); });
    dialog.auto_box->setFocus(Qt::TabFocusReason);
    testing_support::press_here(Qt::Key_Return);
    QApplication::processEvents();
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        QObject::disconnect(b, &QPushButton::clicked, &dialog, nullptr);
    EXPECT_EQ(pressed.join(u',').toStdString(), "");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.auto_box->isChecked());
    EXPECT_TRUE(waiting.co.db.get_setting(au::ON).isNull());
    EXPECT_TRUE(waiting.fakes.installed.isEmpty());
    EXPECT_TRUE(waiting.seam.boxes().isEmpty());
}

// A copy without a manifest address says so and checks nothing.
TEST(UpdateDialogSwitch, NoAddress)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    DialogFakes fakes;
    fakes.url.clear();
    au::BackendOverride seam_backend(fakes.backend());
    DialogSeam seam;
    UpdateDialog dialog(nullptr, ctx);
    show_and_settle(dialog);
    QTest::qWait(300);
    EXPECT_EQ(fakes.checks.load(), 0);
    EXPECT_TRUE(dialog.msg->text().contains(QStringLiteral("آدرس به‌روزرسانی در این نسخه تنظیم نشده است.")));
    EXPECT_FALSE(dialog.btn_check->isEnabled());
    EXPECT_FALSE(dialog.auto_box->isEnabled());
    press(dialog.btn_check, Qt::Key_Space);
    EXPECT_TRUE(seam.boxes().isEmpty());
}

// The real updater against the stand-in server gone silent after a first part:
// "توقف" ends the download at once, its part file is gone and the dialog closes.
TEST(UpdateDialogLoopback, StopLeavesNoPartFile)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    testing_support::UpdateHost host;
    ASSERT_TRUE(host.running());
    updater::set_public_key_for_tests(testing_support::update_test_public_key());
    updater::set_install_kind_for_tests(QStringLiteral("deb"));
    updater::set_update_url_for_tests(host.url(QStringLiteral("/files/manifest.json")));
    const QByteArray body(600000, 's');
    host.put(QStringLiteral("velcurin_99.0_amd64.deb"), body);
    const QByteArray payload =
        QStringLiteral("{\"version\": \"99.0\", \"file\": \"%1\", \"sha256\": \"%2\", \"notes\": \"<b>n</b>\"}")
            .arg(host.url(QStringLiteral("/slow/velcurin_99.0_amd64.deb")),
                 QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()))
            .toUtf8();
    host.put(QStringLiteral("manifest-deb.json"), testing_support::signed_manifest(payload));
    const QString part = au::updates_dir() + QStringLiteral("/velcurin_99.0_amd64.deb.part");
    {
        DialogSeam seam;
        UpdateDialog dialog(nullptr, ctx);
        show_and_settle(dialog);
        ASSERT_TRUE(until([&] { return dialog.info.has_value(); }, 15000)) << seam.boxes().size();
        EXPECT_TRUE(dialog.msg->text().contains(QStringLiteral("&lt;b&gt;n&lt;/b&gt;")));
        QTimer stopper;
        bool stop_pressed = false;
        QObject::connect(&stopper, &QTimer::timeout, [&] {
            auto* job = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            if (job && QFileInfo(part).size() > 0 && !stop_pressed) {
                stop_pressed = true;
                QTest::keyClick(job, Qt::Key_Escape);
            }
        });
        stopper.start(20);
        press(dialog.btn_get, Qt::Key_Space);
        stopper.stop();
        EXPECT_TRUE(stop_pressed);
        EXPECT_FALSE(QFile::exists(part));
        EXPECT_TRUE(seam.boxes().isEmpty());
        EXPECT_FALSE(app::ui::jobs::busy());
        press(&dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
    }
    updater::set_public_key_for_tests({});
    updater::set_install_kind_for_tests({});
    updater::set_update_url_for_tests(std::nullopt);
}

// The main window's update entries are the service's: none is missing, and the
// installation refuses an empty record with the service's own sentence.
TEST(UpdateDialogWiring, MainWindowEntries)
{
    namespace mw = app::ui::main_window;
    const QStringList missing = mw::missing_services();
    for (const char* name : {"autoupdate.check_in_background", "autoupdate.stop_background", "autoupdate.ready",
                             "autoupdate.install", "patcher.consume_applied", "UpdateDialog"})
        EXPECT_FALSE(missing.contains(QString::fromLatin1(name))) << name;
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    EXPECT_TRUE(mw::services().autoupdate_ready(ctx).value(QStringLiteral("version")).toString().isEmpty());
    try {
        mw::services().autoupdate_install(ctx);
        ADD_FAILURE() << "nothing was ready";
    } catch (const app::services::base::ServiceError& e) {
        EXPECT_EQ(e.message(), au::NOTHING_READY_TEXT);
    }
}

namespace {

// A failed check that quotes the server's own words shows them as they came.
TEST(UpdateDialogText, AServersReplyReadsAsItCame)
{
    const QString html = app::ui::pages::update_dialog::state_text(
        {{"on", true}, {"last_check", "1403/05/01 10:00"}, {"error", "سرور به‌روزرسانی پاسخ نداد.\n404 Not Found."}});
    EXPECT_TRUE(testing_support::reply_reads_as_it_came(html, QFont(), {}, QStringLiteral("404 Not Found.")));
}

}  // namespace
