// The health page and its two windows driven by keys on the real widgets: the
// run lands from its worker, rows by severity, the support report saved and
// refused, and the status packet switched and sent to a loopback endpoint.

#include "app/config.h"
#include "app/core/jalali.h"
#include "app/services/autoupdate/autoupdate.h"
#include "app/services/autoupdate/vendor_ping.h"
#include "app/services/health/health.h"
#include "app/ui/jobs.h"
#include "app/ui/pages/health_page.h"
#include "app/ui/pages/update_dialog.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/forms.h"
#include "support/company.h"
#include "support/keys.h"
#include "support/pages.h"
#include "support/status_host.h"
#include "support/stop_presser.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

namespace health = app::services::health;
namespace vp = app::services::vendor_ping;
using app::services::base::Context;
using app::ui::pages::health_page::HealthPage;
using app::ui::pages::health_page::SupportReportDialog;
using app::ui::pages::health_page::VendorPingDialog;
using app::ui::widgets::DialogSeam;
using testing_support::press;
using testing_support::TestCompany;
using testing_support::type_text;
using testing_support::until;

namespace {

health::Probes quiet_probes()
{
    health::Probes p = health::probes();
    p.has_avx = [] { return std::optional<bool>(true); };
    p.build_needs_avx = [] { return false; };
    p.free_bytes = [](const QString&) { return qint64(50) * 1024 * 1024 * 1024; };
    p.fs_type = [](const QString&) { return QStringLiteral("ext4"); };
    return p;
}

void activate(QWidget* window)
{
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QApplication::processEvents();
}

// Runs `inside` on the modal dialog that pressing `key` on `target` opens; a
// dialog still open afterwards is closed, so a failing test never hangs.
void with_modal(QWidget* target, Qt::Key key, const std::function<void(QDialog*)>& inside)
{
    QTimer::singleShot(0, [inside] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no dialog opened";
            return;
        }
        activate(dialog);
        inside(dialog);
        if (dialog->isVisible() && QApplication::activeModalWidget() == dialog)
            dialog->done(QDialog::Rejected);
    });
    press(target, key);
}

// The process's peak resident memory in bytes (VmHWM), and its reset.
qint64 peak_memory()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return -1;
}
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Grows the company file by about `megabytes` of indexed rows.
void grow(TestCompany& co, int megabytes)
{
    co.db.write([megabytes](app::core::db::Connection& c) {
        c.execute(QStringLiteral("CREATE TABLE filler (id INTEGER PRIMARY KEY, k BLOB, v BLOB)"));
        c.execute(QStringLiteral("CREATE INDEX filler_k ON filler (k)"));
        c.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < :rows) "
                                 "INSERT INTO filler (k, v) SELECT randomblob(40), randomblob(400) FROM n"),
                  {{QStringLiteral("rows"), qint64(megabytes) * 1024 * 1024 / 520}});
    });
}

bool has_check(const health::Report& report, const QString& key)
{
    return std::any_of(report.checks.begin(), report.checks.end(), [&](const health::Check& c) { return c.key == key; });
}

}  // namespace

// Rows come by severity, then section in code point order, run order kept.
TEST(HealthPageRows, SeverityThenSection)
{
    health::Report r;
    r.checks << health::Check{"1", health::GROUP_BACKUP, "a", health::ERROR}
             << health::Check{"2", health::GROUP_PROGRAM, "b", health::ERROR}
             << health::Check{"3", health::GROUP_PROGRAM, "c", QStringLiteral("odd")}
             << health::Check{"4", health::GROUP_CONNECTIONS, "d", health::OK}
             << health::Check{"5", health::GROUP_CONNECTIONS, "e", health::OK}
             << health::Check{"6", health::GROUP_DATA, "f", health::WARN};
    QStringList titles, shown;
    for (const QVariantMap& row : app::ui::pages::health_page::table_rows(r)) {
        titles << row.value(QStringLiteral("title")).toString();
        shown << row.value(QStringLiteral("status_title")).toString();
    }
    EXPECT_EQ(titles, (QStringList{"b", "a", "f", "d", "e", "c"}));
    EXPECT_EQ(shown, (QStringList{"ایراد جدی", "ایراد جدی", "بررسی کنید", "سالم", "سالم", ""}));
}

// The page's run lands from the worker and fills the table and the verdict.
TEST(HealthPageFlow, RunLandsAndFillsTable)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    health::ProbesOverride probes(quiet_probes());
    HealthPage page(ctx);
    page.show();
    ASSERT_TRUE(until([&] { return page.report.has_value(); }));
    EXPECT_EQ(page.table->model()->rowCount(), page.report->checks.size());
    EXPECT_GE(page.report->checks.size(), 15);
    EXPECT_TRUE(page.banner->text->text().contains(page.report->summary()));
    EXPECT_TRUE(page.banner->text->text().contains(page.report->ran_at));
    // F5-like refresh by the first button, pressed with the keyboard, once the
    // integrity check that follows the quick ones has ended and given it back.
    ASSERT_TRUE(until([&] { return !page.checking_integrity(); }, 60000));
    ASSERT_TRUE(page.btn_refresh->isEnabled());
    const QString first_ran = page.report->ran_at;
    page.report.reset();
    press(page.btn_refresh, Qt::Key_Space);
    ASSERT_TRUE(until([&] { return page.report.has_value(); }));
    EXPECT_FALSE(first_ran.isEmpty());
}

// Support report: a typed note, saved by keys, the file holds the note and no
// password; a refused folder keeps the window open for another try.
TEST(HealthPageFlow, SupportReportSavedByKeys)
{
    TestCompany co;
    co.db.set_setting(QStringLiteral("sms_password"), QStringLiteral("Panel-Pass-4411"));
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    health::ProbesOverride probes(quiet_probes());
    HealthPage page(ctx);
    page.show();
    ASSERT_TRUE(until([&] { return page.report.has_value(); }));
    QTemporaryDir out;
    const QString good = out.filePath(QStringLiteral("report.txt"));
    DialogSeam seam;
    seam.file_name_next(out.filePath(QStringLiteral("no/such/folder/report.txt")));
    seam.file_name_next(good);
    bool still_open_after_refusal = false;
    with_modal(page.btn_report, Qt::Key_Space, [&](QDialog* dialog) {
        auto* d = qobject_cast<SupportReportDialog*>(dialog);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(QApplication::focusWidget(), d->note);
        type_text(d->note, QStringLiteral("گزارش ماهانه بسته می‌شود"));
        press(d->btn_save, Qt::Key_Space);
        still_open_after_refusal = d->isVisible();
        press(d->btn_save, Qt::Key_Space);
    });
    EXPECT_TRUE(still_open_after_refusal);
    ASSERT_EQ(seam.boxes().size(), 2);
    EXPECT_TRUE(seam.boxes().at(0).text.startsWith(QStringLiteral("ذخیره نشد:\n")));
    EXPECT_TRUE(seam.boxes().at(1).text.contains(good));
    EXPECT_TRUE(seam.boxes().at(1).text.contains(app::config::SUPPORT_PHONE));
    EXPECT_EQ(seam.file_dialogs().first().dir, SupportReportDialog::suggested_path());
    EXPECT_TRUE(SupportReportDialog::suggested_path().endsWith(
        QStringLiteral("وضعیت-") + app::core::jalali::today().replace('/', '-') + QStringLiteral(".txt")));
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("گزارش ماهانه بسته می‌شود")));
    EXPECT_FALSE(text.contains(QStringLiteral("Panel-Pass-4411")));
}

// On a grown file the quick checks land first, the integrity check follows
// with its own progress line, Stop ends it with its own row, and a second run
// adds the verdict: its memory stays far below the file's size.
TEST(HealthPageFlow, QuickChecksFirstThenTheIntegrityCheckInBoundedMemory)
{
    TestCompany co;
    grow(co, 160);
    const qint64 file_size = QFileInfo(co.db.path()).size();
    ASSERT_GT(file_size, qint64(150) * 1024 * 1024);
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    health::ProbesOverride probes(quiet_probes());
    reset_peak_memory();
    const qint64 before = peak_memory();
    HealthPage page(ctx);
    page.show();
    ASSERT_TRUE(until([&] { return page.report.has_value(); }));
    EXPECT_FALSE(has_check(*page.report, QStringLiteral("db_integrity")));
    EXPECT_TRUE(has_check(*page.report, QStringLiteral("orphan_bills")));
    EXPECT_TRUE(page.checking_integrity());
    EXPECT_TRUE(page.integrity_row->isVisibleTo(&page));
    EXPECT_EQ(page.table->model()->rowCount(), page.report->checks.size());
    EXPECT_FALSE(page.btn_refresh->isEnabled());
    press(page.btn_stop, Qt::Key_Space);
    ASSERT_TRUE(until([&] { return !page.checking_integrity(); }, 60000));
    const auto stopped = std::find_if(page.report->checks.begin(), page.report->checks.end(),
                                      [](const health::Check& c) { return c.key == QLatin1String("db_integrity"); });
    ASSERT_NE(stopped, page.report->checks.end());
    EXPECT_EQ(stopped->status, health::INFO);
    EXPECT_FALSE(page.integrity_row->isVisibleTo(&page));

    press(page.btn_refresh, Qt::Key_Space);
    ASSERT_TRUE(until([&] { return page.checking_integrity(); }));
    ASSERT_TRUE(until([&] { return !page.checking_integrity(); }, 120000));
    const qint64 grown = peak_memory() - before;
    std::printf("health page on a %lld MB file: peak memory grew by %lld MB\n", file_size >> 20, grown >> 20);
    EXPECT_LT(grown, qint64(80) * 1024 * 1024);
    health::Report full = *page.report;
    ASSERT_TRUE(has_check(full, QStringLiteral("db_integrity")));
    EXPECT_EQ(full.checks.size(), health::run(ctx).checks.size());
    QStringList keys, run_keys;
    for (const auto& c : full.checks)
        keys << c.key;
    for (const auto& c : health::run(ctx).checks)
        run_keys << c.key;
    EXPECT_EQ(keys, run_keys);
    EXPECT_EQ(page.table->model()->rowCount(), full.checks.size());
    EXPECT_TRUE(page.btn_refresh->isEnabled());
}

// The update dialog by the page's button, also when no download waits: its
// switch turns the automatic updates on again after they were turned off.
TEST(HealthPageFlow, UpdateButtonOpensTheDialogWithItsSwitch)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    health::ProbesOverride probes(quiet_probes());
    namespace au = app::services::autoupdate;
    au::Backend fake;
    fake.manifest_url = [] { return QStringLiteral("https://update.example/manifest.json"); };
    fake.check = [](const QString&) {
        return QVariantMap{{QStringLiteral("available"), false}, {QStringLiteral("version"), QStringLiteral("3.9.5")},
                           {QStringLiteral("current"), QStringLiteral("3.9.5")}};
    };
    au::BackendOverride backend(fake);
    au::set_enabled(ctx, false);
    HealthPage page(ctx);
    page.show();
    ASSERT_TRUE(until([&] { return !page.checking_integrity() && page.report.has_value(); }));
    bool opened = false;
    with_modal(page.btn_update, Qt::Key_Space, [&](QDialog* dialog) {
        auto* d = qobject_cast<app::ui::pages::update_dialog::UpdateDialog*>(dialog);
        ASSERT_NE(d, nullptr);
        opened = true;
        EXPECT_FALSE(d->auto_box->isChecked());
        EXPECT_TRUE(d->auto_box->isEnabled());
        EXPECT_TRUE(d->btn_check->isEnabled());
        d->auto_box->setFocus();
        press(d->auto_box, Qt::Key_Space);
    });
    EXPECT_TRUE(opened);
    EXPECT_TRUE(au::enabled(ctx));
}

// A user without the settings right can read the report but not save it.
TEST(HealthPageFlow, ViewerCannotSaveOrSwitch)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("viewer")));
    health::ProbesOverride probes(quiet_probes());
    health::Report r;
    SupportReportDialog report(nullptr, ctx, r);
    EXPECT_FALSE(report.btn_save->isEnabled());
    EXPECT_TRUE(report.btn_preview->isEnabled());
    VendorPingDialog packet(nullptr, ctx);
    EXPECT_FALSE(packet.on->isEnabled());
    EXPECT_FALSE(packet.btn_send->isEnabled());
    EXPECT_TRUE(packet.btn_close->isEnabled());
}

// The packet window: Escape keeps the stored switch, a send with the box
// unticked sends nothing, a ticked box sends through the job runner, and the
// maker's notice is shown as text.
TEST(HealthPageFlow, PacketDialogByKeys)
{
    testing_support::StatusHost host;
    ASSERT_TRUE(host.running());
    vp::_set_default_url(host.url(QStringLiteral("/notice")));
    TestCompany co;
    co.db.set_setting(QStringLiteral("vendor_ping_notice"), QStringLiteral("<img src=x><b>بخوانید</b>"));
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    health::ProbesOverride probes(quiet_probes());
    DialogSeam seam;
    {
        VendorPingDialog dialog(nullptr, ctx);
        dialog.show();
        activate(&dialog);
        ASSERT_NE(dialog.notice, nullptr);
        EXPECT_TRUE(dialog.notice->text->text().contains(QStringLiteral("&lt;img src=x&gt;&lt;b&gt;بخوانید")));
        EXPECT_TRUE(dialog.box->toPlainText().startsWith(QStringLiteral("{\n  \"v\": 1,")));
        EXPECT_TRUE(dialog.last_line->text().endsWith(QStringLiteral("—")));
        ASSERT_TRUE(dialog.on->isChecked());
        press(dialog.on, Qt::Key_Space);  // untick
        press(&dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
    }
    EXPECT_TRUE(co.db.get_setting(QStringLiteral("vendor_ping")).isNull());
    {
        VendorPingDialog dialog(nullptr, ctx);
        dialog.show();
        activate(&dialog);
        press(dialog.on, Qt::Key_Space);
        press(dialog.btn_send, Qt::Key_Space);
        ASSERT_EQ(seam.boxes().size(), 1);
        EXPECT_EQ(seam.boxes().at(0).text, QStringLiteral("ارسال وضعیت خاموش است. برای ارسال، اول تیک بالا را بزنید."));
        EXPECT_EQ(co.db.get_setting(QStringLiteral("vendor_ping")).toString(), QStringLiteral("0"));
        EXPECT_TRUE(host.requests().isEmpty());
        press(dialog.on, Qt::Key_Space);
        press(dialog.btn_send, Qt::Key_Space);
        ASSERT_TRUE(until([&] { return seam.boxes().size() == 2; }, 20000));
        const QString told = seam.boxes().at(1).text;
        EXPECT_TRUE(told.startsWith(QStringLiteral("✓ وضعیت با موفقیت فرستاده شد.\n\nتازه‌ترین نسخه موجود: 9.9.9-")));
        EXPECT_TRUE(told.contains(QStringLiteral("\n\nپیام سازنده:\n<b>تمدید</b>")));
        EXPECT_EQ(seam.boxes().at(1).icon, QMessageBox::Information);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(host.requests().size(), 1);
        EXPECT_EQ(co.db.get_setting(QStringLiteral("vendor_ping")).toString(), QStringLiteral("1"));
    }
    vp::_set_default_url(QString());
}

// A send stopped too late (the maker's host answers after six seconds): the
// window says that it goes on by itself, a second send meanwhile is refused
// rather than racing it to record its outcome, and the first records its
// success once the host answers.
TEST(HealthPageFlow, PacketSendStoppedTooLate)
{
    testing_support::StatusHost host;
    ASSERT_TRUE(host.running());
    vp::_set_default_url(host.url(QStringLiteral("/slow")));
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    health::ProbesOverride probes(quiet_probes());
    DialogSeam seam;
    VendorPingDialog dialog(nullptr, ctx);
    dialog.show();
    activate(&dialog);
    {
        app::ui::jobs::DetachSeam late;
        testing_support::StopPresser stopper(true, [] { return true; });
        press(dialog.btn_send, Qt::Key_Space);
        ASSERT_TRUE(stopper.pressed());
    }
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_TRUE(seam.boxes().at(0).text.startsWith(app::ui::jobs::DETACHED_TEXT)) << seam.boxes().at(0).text.toStdString();
    EXPECT_EQ(seam.boxes().at(0).title, QStringLiteral("ارسال وضعیت"));
    press(dialog.btn_send, Qt::Key_Space);
    ASSERT_TRUE(until([&] { return seam.boxes().size() == 2; }, 20000));
    EXPECT_EQ(seam.boxes().at(1).text, vp::BUSY_TEXT);
    ASSERT_TRUE(app::ui::jobs::wait_all(20000));
    EXPECT_EQ(host.requests().size(), 1);
    EXPECT_EQ(co.db.get_setting(QStringLiteral("vendor_ping_last")).toString(), app::core::jalali::today());
    EXPECT_EQ(co.db.get_setting(QStringLiteral("vendor_ping_error")).toString(), QString());
    vp::_set_default_url(QString());
}

// A refusal from the endpoint is one error box with its own words.
TEST(HealthPageFlow, PacketRefusalIsAnErrorBox)
{
    testing_support::StatusHost host;
    ASSERT_TRUE(host.running());
    vp::_set_default_url(host.url(QStringLiteral("/503")));
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    health::ProbesOverride probes(quiet_probes());
    DialogSeam seam;
    VendorPingDialog dialog(nullptr, ctx);
    dialog.show();
    activate(&dialog);
    press(dialog.btn_send, Qt::Key_Space);
    ASSERT_TRUE(until([&] { return !seam.boxes().isEmpty(); }, 20000));
    EXPECT_EQ(seam.boxes().at(0).text, QStringLiteral("هاست سازنده پاسخ 503 داد."));
    EXPECT_EQ(seam.boxes().at(0).icon, QMessageBox::Warning);  // the kit's error box
    EXPECT_EQ(seam.boxes().at(0).title, QStringLiteral("ارسال وضعیت"));
    vp::_set_default_url(QString());
}

// The data folder's path reads as typed: one left-to-right run in the face
// that keeps Latin digits, as the wizard and the backup page draw it, while
// the other results of the same column keep the interface face.
TEST(HealthPageFlow, DataFolderPathIsALatinRun)
{
    TestCompany co;
    Context ctx(co.db, TestCompany::session(QStringLiteral("admin")));
    health::ProbesOverride probes(quiet_probes());
    HealthPage page(ctx);
    page.show();
    ASSERT_TRUE(until([&] { return page.report.has_value(); }));
    int detail = -1;
    for (int c = 0; c < page.table->columns.size(); ++c)
        if (page.table->columns[c].key == QStringLiteral("detail"))
            detail = c;
    ASSERT_GE(detail, 0);
    const auto cell = [&](const QString& title) {
        for (int r = 0; r < page.table->model()->rowCount(); ++r) {
            const QModelIndex at = page.table->model()->index(r, detail);
            if (page.table->row_at(at)->value(QStringLiteral("title")).toString() == title)
                return at;
        }
        return QModelIndex();
    };
    const QModelIndex folder = cell(QStringLiteral("محل ذخیره اطلاعات"));
    const QModelIndex disk = cell(QStringLiteral("فضای خالی دیسک"));
    ASSERT_TRUE(folder.isValid() && disk.isValid());
    EXPECT_EQ(page.table->row_at(folder)->value(QStringLiteral("detail")).toString(),
              app::ui::widgets::isolate_whole(app::config::data_dir()));
    auto* face = qobject_cast<app::ui::widgets::LatinDelegate*>(page.table->itemDelegateForIndex(folder));
    ASSERT_TRUE(face) << "the result column draws no cell in the Latin face";
    EXPECT_TRUE(face->latin_at(folder));
    EXPECT_FALSE(face->latin_at(disk));
    ASSERT_TRUE(until([&] { return !page.checking_integrity(); }, 60000));
}
