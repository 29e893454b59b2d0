// The customers tab of the sharing page on a small company, driven by keys on
// the real widgets with the box seam answering: the status line per host state
// (a reason or a host error holding markup shows as text), the state of each
// row, ticks, the publish result boxes, the path question, phone edits, the
// locks of a user without rights, the folder that will not open, and the
// address message that never reaches a customer without a national code.
#include "app/core/text.h"
#include "app/core/webhost/webhost.h"
#include "app/services/portal/fixture.h"
#include "app/services/portal/site/site.h"
#include "app/ui/pages/cloud_pages/cloud_pages.h"
#include "app/ui/pages/cloud_pages/internal.h"
#include "app/ui/pages/sms_pages/send_dialog.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/veiled.h"
#include "support/display_order.h"
#include "support/ftp_host.h"
#include "support/keys.h"
#include "support/pages.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

using namespace portal_testing;
namespace cp = app::ui::pages::cloud_pages;
namespace site = app::services::portal_site;
namespace W = app::ui::widgets;
using app::ui::theme::C;
using testing_support::press;
using testing_support::type_text;

namespace {

const QString PORTAL_CEMENT = QStringLiteral("0012345678");

// Replaces the publishing service's answers for one test.
struct PortalFakeShare {
    PortalFakeShare()
    {
        cp::_share().status = [this](Context&) { return status; };
        cp::_share().why_not = [this](Context&) { return reason; };
        cp::_share().link = [this](Context&) { return link; };
        cp::_share().publish_now = [this](Context&, const app::services::share::Progress& progress, bool full, int,
                                          bool, const app::services::share::StopTest&, app::services::share::Unreadable) {
            if (progress)
                progress(1, 1, QStringLiteral("index.html"));
            fulls.push_back(full);
            ++calls;
            return results.isEmpty() ? QVariantMap{} : results.takeFirst();
        };
    }
    // Works still reading through the fakes end first.
    ~PortalFakeShare()
    {
        W::wait_veiled(10000);
        cp::_reset_share();
    }
    QVariantMap status{{"state", "untested"}, {"ready", 0}, {"can_publish", true}};
    QString reason;
    QString link;
    QList<QVariantMap> results;
    std::vector<bool> fulls;
    std::atomic_int calls{0};
};

// The text a rich label shows, without break opportunities.
QString portal_shown(const QLabel* label)
{
    QString text = QTextDocumentFragment::fromHtml(label->text()).toPlainText();
    text.remove(W::_ZWSP);
    return text;
}

void portal_click(QPushButton* button)
{
    button->setFocus();
    press(button, Qt::Key_Space);
}

// Answers the next modal dialog with `inside` once it is up.
void portal_on_modal(const std::function<void(QWidget*)>& inside)
{
    QTimer::singleShot(0, [inside] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            ADD_FAILURE() << "no dialog opened";
            return;
        }
        inside(modal);
    });
}

class PortalTabTest : public PortalTest {
protected:
    void TearDown() override
    {
        W::wait_veiled(10000);
        PortalTest::TearDown();
    }

    cp::PortalTab& open(Context& context)
    {
        tab = std::make_unique<cp::PortalTab>(context);
        tab->setLayoutDirection(Qt::RightToLeft);
        tab->resize(1300, 800);
        tab->show();
        QApplication::setActiveWindow(tab.get());
        reload();
        return *tab;
    }
    void reload()
    {
        tab->refresh();
        ASSERT_TRUE(testing_support::settle(*tab));
    }
    QVariantMap row_of(const QString& code)
    {
        for (const auto& row : tab->table->rows()) {
            if (row.value("code").toString() == code)
                return row.to_map();
        }
        return {};
    }
    void account(const QString& user, const QString& code, const QString& password = QStringLiteral("pass-word-12"))
    {
        site::save_account(*ctx, user, password, site::KIND_CUSTOMER, code, QStringLiteral("x"));
    }

    W::DialogSeam seam;
    std::unique_ptr<cp::PortalTab> tab;
};

}  // namespace

// One status line per host state; a reason outranks a good state, and a
// reason or a host error holding markup shows its characters.
TEST_F(PortalTabTest, StatusLinePerState)
{
    add_company();
    struct Case {
        const char* name;
        QString state;
        QString reason;
        QString error;
        QString colour;
        QString first;
        QString contact = {};  // a later contact's failure, told on a line of its own
    };
    const QList<Case> cases{
        {"reason wins", "ok", "انتشار <b>خاموش</b> است", "", "warning", "● انتشار <b>خاموش</b> است"},
        {"ok", "ok", "", "", "success", "● صفحه روی هاست به‌روز است (1403/05/01)."},
        {"failed", "failed", "", "530 <b>Login</b> & denied", "danger",
         "● آخرین ارسال ناموفق بود. 530 <b>Login</b> & denied"},
        {"untested", "untested", "", "", "warning", "● هنوز چیزی روی هاست نرفته. دکمه «ارسال به هاست» را بزنید."},
        {"off", "off", "", "", "warning", "● هنوز چیزی روی هاست نرفته. دکمه «ارسال به هاست» را بزنید."},
        {"ok, a later test failed", "ok", "", "", "success", "● صفحه روی هاست به‌روز است (1403/05/01).",
         "421 <b>busy</b>"},
    };
    PortalFakeShare share;
    open(*ctx);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        share.status = {{"state", c.state}, {"last_ok", "1403/05/01"},  {"error", c.error},
                        {"contact_error", c.contact}, {"ready", 2}, {"can_publish", c.state != "off"}};
        share.reason = c.reason;
        reload();
        QStringList lines = portal_shown(tab->status).split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), c.contact.isEmpty() ? 2 : 3);
        // The host's error is an isolated run (its order: TheHostsReplyReadsAsItCame).
        EXPECT_EQ(W::strip_isolates(lines[0]), c.first);
        if (!c.contact.isEmpty()) {
            EXPECT_EQ(W::strip_isolates(lines.takeAt(1)), QStringLiteral("● آخرین تماس با هاست ناموفق بود. ") + c.contact);
            EXPECT_TRUE(tab->status->text().contains(QStringLiteral("color:") + C()[u"danger"]));
        }
        EXPECT_TRUE(tab->status->text().contains(QStringLiteral("color:") + C()[c.colour]));
        EXPECT_FALSE(tab->status->text().contains(QStringLiteral("<b>")));
        // Parts of the line are parted by the Persian comma: a middle dot
        // beside Persian digits reads as a zero ("۵ مشتری · ۲" as "۵ مشتری ۰ ۲").
        EXPECT_EQ(lines[1], QStringLiteral("5 مشتری، 2 حساب آماده، یک صفحه و یک آدرس برای همه، 2 مشتری هنوز نام "
                                           "کاربری ندارند"));
        EXPECT_EQ(tab->btn_send->isEnabled(), c.state != "off");
        EXPECT_EQ(tab->btn_send->text(), QStringLiteral("ارسال به هاست"));
    }
    // The banner counts the customers without a valid national code.
    EXPECT_TRUE(tab->banner->isVisibleTo(tab.get()));
    EXPECT_TRUE(tab->banner->text->text().startsWith(QStringLiteral("3 مشتری کد ملی ندارند")));
}

TEST_F(PortalTabTest, EmptyCompanyCountsNothing)
{
    PortalFakeShare share;
    open(*ctx);
    EXPECT_TRUE(tab->table->rows().isEmpty());
    EXPECT_FALSE(tab->banner->isVisibleTo(tab.get()));
    EXPECT_EQ(portal_shown(tab->status).split('\n').value(1), QStringLiteral("0 مشتری، 0 حساب آماده، یک صفحه و یک آدرس برای همه"));
}

// The host's reply in the red line reads as the host wrote it: one left-to-right
// run after our sentence, its code first, its stop last, in the face that keeps
// Latin digits.
TEST_F(PortalTabTest, TheHostsReplyReadsAsItCame)
{
    PortalFakeShare share;
    share.status = {{"state", "failed"},
                    {"error", "نام کاربری یا رمز هاست پذیرفته نشد.\n530 Authentication failed."},
                    {"ready", 1},
                    {"can_publish", true}};
    open(*ctx);
    EXPECT_TRUE(testing_support::reply_reads_as_it_came(tab->status->text(), tab->status->font(),
                                                        QStringLiteral("آخرین ارسال ناموفق بود."),
                                                        QStringLiteral("530 Authentication failed.")));
}

// Each row's state, first match wins, by what stands on the host of that
// account; views read from the rows already held.
TEST_F(PortalTabTest, RowStatesAndViews)
{
    add_company();
    account("cement", PORTAL_CEMENT);
    account("delta", QStringLiteral("۰۰۹۸۷۶۵۴۳۲"));
    // A password that can no longer be opened reads as none.
    const QVariantMap none{{"state", "untested"}};
    const QVariantMap ok{{"state", "ok"}, {"last_ok", "1403/06/02"}};
    const QVariantMap off{{"state", "off"}, {"page_state", "ok"}, {"last_ok", "1403/06/02"}};
    struct Case {
        const char* name;
        QVariantMap status;
        bool stands;  // the upload state lists cement's package
        QString cement;
    };
    const QList<Case> cases{
        {"ok", ok, true, QStringLiteral("روی هاست (1403/06/02)")},
        {"ok, the account made after it", ok, false, QStringLiteral("هنوز فرستاده نشده")},
        {"failed", {{"state", "failed"}}, true, QStringLiteral("ارسال ناموفق")},
        {"failed, never sent", {{"state", "failed"}}, false, QStringLiteral("ارسال ناموفق")},
        {"untested", none, false, QStringLiteral("هنوز فرستاده نشده")},
        // Switching publishing off takes nothing off the host.
        {"switched off, a page standing", off, true, QStringLiteral("روی هاست (1403/06/02)")},
        {"switched off, the account made after it", off, false, QStringLiteral("هنوز فرستاده نشده")},
        {"switched off, nothing sent", {{"state", "off"}, {"page_state", "untested"}}, false,
         QStringLiteral("هنوز فرستاده نشده")},
    };
    const QString slug = portal::view_slug(*ctx, {{"code", PORTAL_CEMENT}});
    ctx->db.set_setting(portal::VIEWS_KEY, QStringLiteral("{\"%1\": {\"count\": 1234}}").arg(slug));
    PortalFakeShare share;
    open(*ctx);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        share.status = c.status;
        app::services::share::OnHost held;
        if (c.stands)
            held = {1, 0, 0, {QStringLiteral("cement")}};
        cp::_share().on_host = [held](Context&) { return held; };
        reload();
        EXPECT_EQ(row_of(PORTAL_CEMENT).value("sync_label").toString(), c.cement);
        EXPECT_EQ(row_of("123456789").value("sync_label").toString(), QStringLiteral("کد ملی ندارد"));
        EXPECT_EQ(row_of("").value("sync_label").toString(), QStringLiteral("کد ملی ندارد"));
    }
    EXPECT_EQ(row_of(PORTAL_CEMENT).value("views_label").toString(), QStringLiteral("1,234 بار"));
    EXPECT_EQ(row_of(PORTAL_CEMENT).value("user").toString(), "cement");
    EXPECT_EQ(row_of("123456789").value("views_label").toString(), QStringLiteral("—"));
    EXPECT_TRUE(portal_shown(tab->status).contains(QStringLiteral("، 1,234 بازدید")));

    // The pure rule: no account, then no password, whatever the site says;
    // a password that cannot be read while the account's package stands
    // says the report opens there with the old one.
    const QVariantMap coded{{"has_code", true}, {"code", "0000000001"}};
    const QString old_password = QStringLiteral("روی هاست با رمز قبلی؛ رمز را دوباره بگذارید");
    for (const bool stands : {false, true}) {
        SCOPED_TRACE(stands ? "the package stands" : "no package");
        EXPECT_EQ(cp::sync_label(coded, std::nullopt, ok, stands), QStringLiteral("حساب ندارد"));
        EXPECT_EQ(cp::sync_label(coded, QVariantMap{{"password", ""}}, ok, stands),
                  stands ? old_password : QStringLiteral("رمز ندارد"));
        EXPECT_EQ(cp::sync_label(coded, QVariantMap{{"password", ""}}, none, stands),
                  stands ? old_password : QStringLiteral("رمز ندارد"));
    }
    // A stored password that cannot be read here is not "none".
    const QVariantMap lost{{"password", ""}, {"password_lost", true}};
    EXPECT_EQ(cp::sync_label(coded, lost, ok, false), QStringLiteral("رمز روی این رایانه خوانده نمی‌شود"));
    EXPECT_EQ(cp::sync_label(coded, lost, ok, true), old_password);
    EXPECT_EQ(cp::sync_colour(QStringLiteral("رمز روی این رایانه خوانده نمی‌شود")), "warning");
    EXPECT_EQ(cp::sync_colour(QStringLiteral("رمز ندارد")), "warning");
    EXPECT_EQ(cp::sync_colour(QStringLiteral("ارسال ناموفق")), "danger");
    EXPECT_EQ(cp::sync_colour(QStringLiteral("روی هاست (1403/01/01)")), "success");
    EXPECT_EQ(cp::sync_colour(old_password), "warning");
}

// Ticks: a refresh ticks every coded customer; "هیچ‌کدام" clears them; "انتخاب
// همه" never ticks one without a code; a hand tick on such a row is not picked.
TEST_F(PortalTabTest, Ticks)
{
    add_company();
    PortalFakeShare share;
    open(*ctx);
    EXPECT_EQ(tab->picked().size(), 2);
    portal_click(tab->btn_none);
    EXPECT_TRUE(tab->picked().isEmpty());
    reload();
    EXPECT_EQ(tab->picked().size(), 2);
    portal_click(tab->btn_none);
    portal_click(tab->btn_all);
    EXPECT_EQ(tab->picked().size(), 2);
    int ticked = 0;
    for (const auto& row : tab->table->rows())
        ticked += row.value("pick").toBool() ? 1 : 0;
    EXPECT_EQ(ticked, 2);
    // A row without a code ticked by hand.
    for (int r = 0; r < tab->table->model_->rowCount(); ++r) {
        auto& row = tab->table->model_->row_ref(r);
        if (!row.value("has_code").toBool())
            row.insert("pick", true);
    }
    EXPECT_EQ(tab->picked().size(), 2);
}

// The result boxes of a publication: the first 8 skipped lines only, the
// leftover line only when files were removed, the address only when given,
// "علت نامشخص" for a failure without an error; a reason stops before any work.
TEST_F(PortalTabTest, PublishResultBoxes)
{
    add_company();
    QStringList eleven;
    for (int i = 1; i <= 11; ++i)
        eleven << QStringLiteral("حساب %1: بدون رمز").arg(i);
    struct Case {
        const char* name;
        QString reason;
        QVariantMap result;
        QMessageBox::Icon icon;
        QString text;
        int calls;
    };
    const QList<Case> cases{
        {"reason", QStringLiteral("هیچ حسابی رمز ندارد."), {}, QMessageBox::Warning,
         QStringLiteral("هیچ حسابی رمز ندارد."), 0},
        {"skipped", "", {{"ok", true}, {"accounts", 3}, {"removed", 0}, {"skipped", eleven}, {"link", ""}},
         QMessageBox::Information,
         QStringLiteral("انجام شد. صفحه با 3 حساب روی هاست به‌روز شد و از روی اینترنت هم بررسی شد که باز می‌شود.\n\n"
                        "این حساب‌ها ساخته نشدند:\n")
             + eleven.mid(0, 8).join('\n'),
         1},
        {"removed and link", "",
         {{"ok", true}, {"accounts", 2}, {"removed", 3}, {"link", "https://r.example.com/acme/"}},
         QMessageBox::Information,
         QStringLiteral("انجام شد. صفحه با 2 حساب روی هاست به‌روز شد و از روی اینترنت هم بررسی شد که باز می‌شود.\n"
                        "3 فایل جامانده از نسخه‌های قبلی هم پاک شد.\n\n"
                        "آدرس صفحه (برای همه مشتریان و مدیر یکی است):\nhttps://r.example.com/acme/"),
         1},
        {"failed, no error", "", {{"ok", false}, {"error", ""}}, QMessageBox::Warning,
         QStringLiteral("ارسال کامل نشد:\n\nعلت نامشخص"), 1},
        {"failed with markup", "", {{"ok", false}, {"error", "<b>530</b>"}}, QMessageBox::Warning,
         QStringLiteral("ارسال کامل نشد:\n\n<b>530</b>"), 1},
    };
    PortalFakeShare share;
    open(*ctx);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seam.clear();
        share.calls = 0;
        share.reason = c.reason;
        share.results = {c.result};
        tab->btn_send->setEnabled(true);
        portal_click(tab->btn_send);
        ASSERT_TRUE(testing_support::settle(*tab));
        ASSERT_EQ(seam.boxes().size(), 1);
        EXPECT_EQ(seam.boxes()[0].icon, c.icon);
        EXPECT_EQ(seam.boxes()[0].text, c.text);
        if (c.icon == QMessageBox::Information) {
            EXPECT_EQ(seam.boxes()[0].title, QStringLiteral("ارسال به هاست"));
        }
        EXPECT_EQ(share.calls, c.calls);
    }
}

// A failure inside the call: one box, no second message.
TEST_F(PortalTabTest, PublishFailureInsideTheCallShowsOneBox)
{
    PortalFakeShare share;
    cp::_share().publish_now = [](Context&, const app::services::share::Progress&, bool, int, bool,
                                  const app::services::share::StopTest&, app::services::share::Unreadable) -> QVariantMap {
        throw app::services::base::ServiceError(QStringLiteral("شما مجوز انجام این عملیات را ندارید."));
    };
    open(*ctx);
    portal_click(tab->btn_send);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, QStringLiteral("شما مجوز انجام این عملیات را ندارید."));
}

// The public address served from another folder: Yes saves that folder and
// publishes everything again; No shows the failure.
TEST_F(PortalTabTest, PathQuestion)
{
    portal::save_host(*ctx, {{"server", "127.0.0.1"}, {"user", "u"}, {"path", "/site"},
                             {"url", "http://127.0.0.1/acme"}, {"enabled", true}});
    const QVariantMap moved{{"ok", false}, {"error", QStringLiteral("صفحه قدیمی است")},
                            {"suggested_path", "/public_html"}};
    PortalFakeShare share;
    open(*ctx);
    const QString question = QStringLiteral("آدرس عمومی صفحه را از پوشه «/public_html» می‌خواند، نه «/site». «مسیر روی "
                                            "هاست» عوض شود و همه فایل‌ها دوباره فرستاده شوند؟");

    share.results = {moved};
    seam.answer_next(QMessageBox::No);
    portal_click(tab->btn_send);
    ASSERT_EQ(seam.boxes().size(), 2);
    EXPECT_EQ(seam.boxes()[0].text, question);
    EXPECT_EQ(seam.boxes()[1].text, QStringLiteral("ارسال کامل نشد:\n\nصفحه قدیمی است"));
    EXPECT_EQ(ctx->db.get_setting("host_path").toString(), "/site");

    seam.clear();
    share.fulls.clear();
    share.results = {moved, QVariantMap{{"ok", true}, {"accounts", 1}}};
    seam.answer_next(QMessageBox::Yes);
    portal_click(tab->btn_send);
    ASSERT_EQ(seam.boxes().size(), 2);
    EXPECT_EQ(seam.boxes()[1].icon, QMessageBox::Information);
    EXPECT_EQ(ctx->db.get_setting("host_path").toString(), "/public_html");
    EXPECT_EQ(share.fulls, (std::vector<bool>{false, true}));
}

// Phone edits through the prompt: a number is stored, blanks remove it, an
// invalid number shows the service's message, cancelling stores nothing.
TEST_F(PortalTabTest, PhoneEdits)
{
    add_company();
    PortalFakeShare share;
    open(*ctx);
    struct Case {
        const char* name;
        QString typed;
        bool accept;
        QString stored;
        QString toast;
        bool box;
    };
    const QList<Case> cases{
        {"number", QStringLiteral("۰۹۱۲۱۲۳۴۵۶۷"), true, "09121234567", QStringLiteral("شماره ثبت شد."), false},
        {"cancel", QStringLiteral("0935"), false, "09121234567", QString(), false},
        {"invalid", QStringLiteral("12"), true, "09121234567", QString(), true},
        {"blanks", QStringLiteral("   "), true, "", QStringLiteral("شماره پاک شد."), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seam.clear();
        for (QLabel* old : tab->findChildren<QLabel*>("Toast"))
            delete old;
        portal_on_modal([&](QWidget* modal) {
            auto* input = qobject_cast<QInputDialog*>(modal);
            ASSERT_NE(input, nullptr);
            auto* edit = input->findChild<QLineEdit*>();
            edit->setFocus();
            press(edit, Qt::Key_A, Qt::ControlModifier);
            press(edit, Qt::Key_Delete);
            type_text(edit, c.typed);
            press(edit, c.accept ? Qt::Key_Return : Qt::Key_Escape);
        });
        tab->edit_phone(row_of(PORTAL_CEMENT));
        ASSERT_TRUE(testing_support::settle(*tab));
        EXPECT_EQ(portal::phone_of(*ctx, PORTAL_CEMENT), c.stored);
        EXPECT_EQ(seam.boxes().size(), c.box ? 1 : 0);
        const auto toasts = tab->findChildren<QLabel*>("Toast");
        EXPECT_EQ(toasts.isEmpty() ? QString() : toasts.last()->text(), c.toast);
    }
    // A customer without a national code keeps no number.
    seam.clear();
    tab->edit_phone(row_of("123456789"));
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, QStringLiteral("این مشتری کد ملی ندارد؛ بدون آن شماره‌اش ذخیره نمی‌شود."));
}

// Locks: without `settings.edit` the settings stay locked; without
// `bills.view` the overview is refused in one box and the list is empty.
TEST_F(PortalTabTest, LocksPerPermission)
{
    add_company();
    PortalFakeShare share;
    auto viewer = with_permissions({"bills.view"});
    open(*viewer);
    EXPECT_FALSE(tab->btn_settings->isEnabled());
    EXPECT_EQ(tab->table->rows().size(), 5);
    EXPECT_TRUE(seam.boxes().isEmpty());

    auto nobody = with_permissions({"settings.edit"});
    open(*nobody);
    EXPECT_TRUE(tab->btn_settings->isEnabled());
    EXPECT_TRUE(tab->table->rows().isEmpty());
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, QStringLiteral("شما مجوز انجام این عملیات را ندارید."));
    EXPECT_TRUE(portal_shown(tab->status).contains(QStringLiteral("0 مشتری")));
}

// The site folder: opened in the file manager, or a box naming its path.
TEST_F(PortalTabTest, FolderThatWillNotOpen)
{
    PortalFakeShare share;
    open(*ctx);
    portal_click(tab->btn_folder);
    ASSERT_EQ(seam.opened_urls().size(), 1);
    const QString folder = seam.opened_urls()[0].toLocalFile();
    EXPECT_TRUE(folder.endsWith(QStringLiteral("/site")));
    seam.url_opener_works(false);
    portal_click(tab->btn_folder);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, QStringLiteral("پوشه باز نشد. مسیر آن:\n") + QDir::toNativeSeparators(folder));
}

// The address message: refused while publishing is off and with nothing
// ticked; the dialog gets the ticked coded customers only, kind "portal".
TEST_F(PortalTabTest, SendLinks)
{
    add_company();
    portal::set_phone(*ctx, PORTAL_CEMENT, QStringLiteral("09121234567"));
    PortalFakeShare share;
    share.link = QStringLiteral("https://r.example.com/acme/");
    open(*ctx);
    portal_click(tab->btn_sms);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_TRUE(seam.boxes()[0].text.startsWith(QStringLiteral("هاست تنظیم نشده است")));

    portal::save_host(*ctx, {{"server", "127.0.0.1"}, {"user", "u"}, {"url", "https://r.example.com/acme/"},
                             {"enabled", true}});
    seam.clear();
    portal_click(tab->btn_none);
    portal_click(tab->btn_sms);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, QStringLiteral("هیچ مشتریِ دارای کد ملی تیک نخورده است."));

    portal_click(tab->btn_all);
    QList<QVariantMap> got;
    QString kind;
    portal_on_modal([&](QWidget* modal) {
        auto* dialog = qobject_cast<app::ui::pages::sms_pages::SendSmsDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        got = dialog->recipients;
        kind = dialog->kind;
        dialog->reject();
    });
    portal_click(tab->btn_sms);
    EXPECT_EQ(kind, "portal");
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].value("link").toString(), share.link);
    for (const QVariantMap& r : got)
        EXPECT_NE(r.value("name").toString(), QStringLiteral("فروشگاه کوچک"));
}

// The visit counts are read again from the host (through the runner) after
// every publish, whatever its outcome, and on «به‌روزرسانی»; only a host with
// the counter installed is asked. Each read is one request for the counts,
// and the list shows what the host answered.
TEST_F(PortalTabTest, VisitsRenewedAfterPublishAndOnRefresh)
{
    add_company();
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    portal::save_host(*ctx, host.portal_fields("acme", host.web_url()));
    ASSERT_TRUE(portal::host_of(*ctx));
    const QString slug = portal::view_slug(*ctx, {{"code", PORTAL_CEMENT}});
    struct Case {
        const char* name;
        bool publish;
        QVariantMap result;
        QString php;
        int reads;
        QString views;
    };
    const QList<Case> cases{
        {"refresh button", false, {}, "yes", 1, QStringLiteral("5 بار")},
        {"after a publish", true, {{"ok", true}, {"accounts", 1}}, "yes", 1, QStringLiteral("6 بار")},
        {"after a failed publish", true, {{"ok", false}, {"error", "530"}}, "yes", 1, QStringLiteral("7 بار")},
        {"no counter, refresh", false, {}, "no", 0, QStringLiteral("7 بار")},
        {"no counter, publish", true, {{"ok", true}, {"accounts", 1}}, "no", 0, QStringLiteral("7 بار")},
    };
    PortalFakeShare share;
    open(*ctx);
    int count = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctx->db.set_setting(portal::PHP_KEY, c.php);
        host.put("acme/bazdid.json", QStringLiteral("{\"%1\": {\"count\": %2}}").arg(slug).arg(++count).toUtf8());
        host.clear_commands();
        seam.clear();
        share.results = {c.result};
        if (c.publish) {
            tab->btn_send->setEnabled(true);
            portal_click(tab->btn_send);
        } else {
            portal_click(tab->btn_refresh);
        }
        ASSERT_TRUE(testing_support::settle(*tab));
        EXPECT_EQ(seam.boxes().size(), c.publish ? 1 : 0);
        int reads = 0;
        for (const QString& line : host.web_requests())
            reads += line == QStringLiteral("GET /acme/bazdid.json") ? 1 : 0;
        EXPECT_EQ(reads, c.reads) << host.web_requests().join(' ').toStdString();
        EXPECT_EQ(row_of(PORTAL_CEMENT).value("views_label").toString(), c.views);
    }
}

// The publishing dialog names the file being sent as one left-to-right run:
// a path keeps its slashes where they are.
TEST_F(PortalTabTest, PublishProgressShowsTheFileLeftToRight)
{
    add_company();
    PortalFakeShare share;
    const QString file = QStringLiteral("/c/acme/files/monthly.pdf");
    cp::_share().publish_now = [file](Context&, const app::services::share::Progress& progress, bool, int, bool,
                                      const app::services::share::StopTest&, app::services::share::Unreadable) {
        if (progress)
            progress(1, 2, file);
        QThread::msleep(600);
        return QVariantMap{{"ok", true}, {"accounts", 1}};
    };
    open(*ctx);
    QStringList shown;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QProgressDialog*>(w);
                dialog && dialog->isVisible() && !shown.contains(dialog->labelText()))
                shown << dialog->labelText();
    });
    watch.start(20);
    tab->btn_send->setEnabled(true);
    portal_click(tab->btn_send);
    ASSERT_TRUE(testing_support::settle(*tab));
    watch.stop();
    EXPECT_TRUE(shown.contains(W::isolate_whole(file))) << shown.join(QLatin1Char('|')).toStdString();
}

// A failed connection test told on the status line: the step keeps its
// brackets around its number, and the folder reads "/acme", not "acme/", in
// the test's first line and in the sentence of a probe left on the host, a
// folder with a Persian name included.
TEST_F(PortalTabTest, TheTestsFoldersReadLeftToRightOnTheStatusLine)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    host.set_faults({{"web", "404"}});
    QString report;
    try {
        app::core::webhost::test_connection(host.settings(QStringLiteral("/"), QStringLiteral("acme")));
    } catch (const app::core::webhost::WebHostError& e) {
        report = e.message();
    }
    host.set_faults({});
    ASSERT_FALSE(report.isEmpty());
    struct Case {
        const char* name;
        QString error;
        QStringList folder;  // its parts, left to right
        bool step;
    };
    const QList<Case> cases{
        {"the test's first line", report.section(QLatin1Char('\n'), 0, 0), {"/", "acme"}, true},
        {"probe left", app::core::webhost::PROBE_LEFT_TEXT.arg(QStringLiteral("/acme")), {"/", "acme"}, false},
        {"probe left in a Persian folder", app::core::webhost::PROBE_LEFT_TEXT.arg(QStringLiteral("/public_html/گزارش")),
         {"/public_html/", QStringLiteral("گزارش")}, false},
    };
    PortalFakeShare share;
    open(*ctx);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        share.status = {{"state", "failed"}, {"error", c.error}, {"ready", 1}, {"can_publish", true}};
        reload();
        const std::unique_ptr<QTextDocument> line =
            testing_support::rtl_html(tab->status->text(), tab->status->font());
        if (c.step) {
            EXPECT_TRUE(testing_support::stand_in_order(
                *line, {QStringLiteral("["), QStringLiteral("۱"), QStringLiteral("]"), QStringLiteral("آپلود")}, true));
        }
        EXPECT_TRUE(testing_support::stand_in_order(*line, c.folder, false));
    }
}

// An earlier place the saved login cannot reach, holding a deleted account's
// report and one sealed under a password changed since: the status line names
// the place with each count, as typed (a user name with signs of markup in
// it shows them, and makes nothing bold), the place one left-to-right run.
TEST_F(PortalTabTest, EarlierPlaceOutOfReachIsNamedAsTyped)
{
    namespace share = app::services::share;
    const QString place = QStringLiteral("<b>office</b>@ftp.example.ir:21/acme");
    PortalFakeShare fake;
    fake.status = {{"state", "ok"}, {"last_ok", "1403/05/01"}, {"host_on", true}, {"ready", 1}, {"can_publish", true}};
    share::OnHost held;
    held.earlier.append({place, false, 3, 1, 1});
    cp::_share().on_host = [held](Context&) { return held; };
    open(*ctx);
    const QString shown = portal_shown(tab->status);
    const QString name = app::core::text::ltr(place);
    EXPECT_TRUE(shown.contains(share::EARLIER_PLACE_TEXT.arg(QStringLiteral("1"), name))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(share::SUPERSEDED_OUT_OF_REACH_TEXT.arg(QStringLiteral("1"), name)))
        << shown.toStdString();
    EXPECT_FALSE(tab->status->text().contains(QStringLiteral("<b>")));
    EXPECT_FALSE(shown.contains(QStringLiteral("برداشته شد")));
    const std::unique_ptr<QTextDocument> line = testing_support::rtl_html(tab->status->text(), tab->status->font());
    EXPECT_TRUE(testing_support::stand_in_order(
        *line, {QStringLiteral("<b>office</b>@ftp.example.ir:21"), QStringLiteral("/acme")}, false));
}
