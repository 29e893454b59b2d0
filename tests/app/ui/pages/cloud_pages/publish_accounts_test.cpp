// The customers' accounts on the sharing page against a loopback FTPS host:
// the removal's question and the report of a removed account taken down from
// the tab, the question before the reports of passwords that cannot be read
// here are taken down on every road of publishing, and each row telling what
// stands on the host of its own account.
#include "publish_fixture.h"

#include "app/core/jalali.h"
#include "app/services/portal/share.h"
#include "app/ui/pages/cloud_pages/account_dialog.h"
#include "app/ui/pages/daily/daily.h"
#include "app/ui/widgets/bidi.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <functional>

using namespace cloud_testing;
using app::ui::pages::cloud_pages::HostTab;
using app::ui::widgets::DialogSeam;
namespace portal = app::services::portal;
namespace portal_site = app::services::portal_site;

// The customers tab after an account stops being served. Publishing switched
// off: the tab says the page and the report stay on the host. The last account
// removed in its dialog: the publish is offered at once; declined, the tab
// says the host still holds the removed customer's report and «ارسال به هاست»
// takes it down, after which nothing of his stays and the button is off
// again. Accepted, the publish runs right after the removal.
TEST_F(SharePublishTest, RemovedAccountIsTakenDownFromTheTab)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    DialogSeam seam;
    const auto tab = published_tab(host, seam);
    ASSERT_TRUE(tab);
    Context& c = *ctx;
    const auto package_of = [&](const QString& user) {
        return QStringLiteral("acme/d/%1.json").arg(portal_site::account_key(portal_site::doc_salt(c), user));
    };
    const auto reload = [&] {
        tab->refresh();
        ASSERT_TRUE(testing_support::until([&] { return !tab->loading(); }));
    };
    // Removes the account of the cement factory in its dialog, opened from
    // the tab, and answers the offer to publish.
    const auto remove_account = [&](bool publish_at_once) {
        seam.clear();
        seam.answer_next(QMessageBox::Yes);
        seam.answer_next(publish_at_once ? QMessageBox::Yes : QMessageBox::No);
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<app::ui::pages::cloud_pages::AccountDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                ADD_FAILURE() << "no account dialog";
                return;
            }
            click(dialog->btn_remove);
        });
        tab->open_account(QVariantMap{{"code", "0012345678"}, {"name", "کارخانه سیمان"}, {"has_code", true}});
        ASSERT_TRUE(testing_support::until([&] { return !tab->loading() && !app::ui::jobs::busy(); }, 20000));
        EXPECT_FALSE(portal_site::account_of(c, "0012345678"));
    };
    const QString offer = QStringLiteral(
        "گزارش این مشتری هنوز روی هاست است و با نام کاربری و رمز قبلی باز می‌شود. الان به هاست ارسال شود تا "
        "برداشته شود؟");
    const QString left = app::services::share::REMOVED_ON_HOST_TEXT.arg(1);
    const QString cement = package_of("cement");
    ASSERT_TRUE(host.exists(cement));

    portal::save_host(c, {{"enabled", false}});
    reload();
    EXPECT_TRUE(plain(tab->status).contains(QStringLiteral("صفحه و گزارش 1 حساب هنوز روی هاست است")))
        << plain(tab->status).toStdString();
    portal::save_host(c, {{"enabled", true}});
    reload();
    EXPECT_FALSE(plain(tab->status).contains(QStringLiteral("هنوز روی هاست است"))) << plain(tab->status).toStdString();

    remove_account(false);
    EXPECT_EQ(seam.boxes().size(), 2);
    EXPECT_EQ(seam.boxes().value(1).text, offer);
    EXPECT_TRUE(host.exists(cement));
    EXPECT_TRUE(plain(tab->status).contains(left)) << plain(tab->status).toStdString();
    seam.clear();
    publish(*tab);
    EXPECT_FALSE(host.exists(cement));
    EXPECT_TRUE(QDir(host.root() + QStringLiteral("/acme/d")).entryList(QDir::Files).isEmpty());
    ASSERT_FALSE(seam.boxes().isEmpty());
    EXPECT_TRUE(seam.boxes().last().text.contains(QStringLiteral("با نام کاربری و رمز قبلی باز نمی‌شود")))
        << seam.boxes().last().text.toStdString();
    EXPECT_FALSE(plain(tab->status).contains(left)) << plain(tab->status).toStdString();
    EXPECT_TRUE(plain(tab->status).contains(QStringLiteral("هنوز برای هیچ مشتری‌ای نام کاربری و رمز نساخته‌اید.")));
    EXPECT_FALSE(tab->btn_send->isEnabled());

    portal_site::save_account(c, "cement2", "customer-pass-2", portal_site::KIND_CUSTOMER, "0012345678",
                              "کارخانه سیمان");
    reload();
    publish(*tab);
    const QString cement2 = package_of("cement2");
    ASSERT_TRUE(host.exists(cement2));
    remove_account(true);
    EXPECT_FALSE(host.exists(cement2));
    EXPECT_FALSE(plain(tab->status).contains(left)) << plain(tab->status).toStdString();

    // A clean-up that cannot delete: the page is in place, and the box and the
    // tab say the removed report is still there.
    portal_site::save_account(c, "cement3", "customer-pass-3", portal_site::KIND_CUSTOMER, "0012345678",
                              "کارخانه سیمان");
    reload();
    publish(*tab);
    const QString cement3 = package_of("cement3");
    ASSERT_TRUE(host.exists(cement3));
    host.set_faults(QJsonObject{{"refuse", QJsonObject{{"DELE", QJsonArray{"*"}}}}, {"refuse_code", 450}});
    remove_account(false);
    seam.clear();
    publish(*tab);
    host.set_faults({});
    EXPECT_TRUE(host.exists(cement3));
    ASSERT_FALSE(seam.boxes().isEmpty());
    EXPECT_TRUE(seam.boxes().last().text.contains(app::services::share::REMOVED_ON_HOST_TEXT.arg(1)
                                                  + QStringLiteral(" پاک کردن فایل‌های جامانده تمام نشد")))
        << seam.boxes().last().text.toStdString();
    EXPECT_TRUE(plain(tab->status).contains(left)) << plain(tab->status).toStdString();
    publish(*tab);
    EXPECT_FALSE(host.exists(cement3));
}

// The removal's question says what follows it: the report of an account the
// host holds stays there and opens with the same login until a publish takes
// it down, and while publishing is switched off «ارسال به هاست» is locked, so
// nothing takes it down until publishing is on again; an account never sent
// leaves nothing to open. Declined, the account stays.
TEST_F(SharePublishTest, RemovalQuestionSaysWhatStaysOnTheHost)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    DialogSeam seam;
    const auto tab = published_tab(host, seam);
    ASSERT_TRUE(tab);
    portal_site::save_account(*ctx, "lime", "customer-pass-2", portal_site::KIND_CUSTOMER, "0012345679", "کارخانه آهک");
    struct Case {
        const char* name;
        QString code;
        QString customer;
        QString user;
        QString follows;
        bool publishing = true;
    };
    const QList<Case> cases{
        {"sent to the host", "0012345678", "کارخانه سیمان", "cement",
         QStringLiteral("گزارش این مشتری روی هاست است و تا ارسال بعدی به هاست با همین نام کاربری و رمز باز می‌شود؛ "
                        "ارسال به هاست آن را برمی‌دارد.")},
        {"never sent", "0012345679", "کارخانه آهک", "lime", QStringLiteral("بعد از آن این مشتری نمی‌تواند وارد شود.")},
        {"sent, publishing switched off", "0012345678", "کارخانه سیمان", "cement",
         QStringLiteral("گزارش این مشتری روی هاست است و با همین نام کاربری و رمز باز می‌شود. انتشار روی هاست خاموش "
                        "است و تا آن را در تب «اتصال و تنظیمات» روشن نکنید و «ارسال به هاست» را نزنید، این گزارش از "
                        "روی هاست برداشته نمی‌شود."),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        portal::save_host(*ctx, {{"enabled", c.publishing}});
        app::ui::pages::cloud_pages::AccountDialog dialog(nullptr, *ctx,
                                                          {{"code", c.code}, {"name", c.customer}, {"has_code", true}});
        dialog.show();
        seam.clear();
        seam.answer_next(QMessageBox::No);
        click(dialog.btn_remove);
        ASSERT_EQ(seam.boxes().size(), 1);
        EXPECT_EQ(app::ui::widgets::strip_isolates(seam.boxes().at(0).text),
                  QStringLiteral("حساب «") + c.user + QStringLiteral("» حذف شود؟ ") + c.follows);
        EXPECT_TRUE(portal_site::account_of(*ctx, c.code).has_value());
    }
}

// A data folder whose secret.key was made anew after a publish: no account's
// password reads here, and the host's password is typed again on the
// connection tab. Every road of publishing (the customers tab's send, the full
// rebuild, the post-close dialog's send) asks before it takes off the host the
// reports customers open today, naming how many and why; «خیر» leaves every
// one there (the first send still takes down a deleted account's report,
// unasked; with nothing else to do the others send nothing), and the tab's
// line tells the two kinds apart. «بله» takes them down.
TEST_F(SharePublishTest, ReportsOfUnreadablePasswordsGoOnlyWhenTheUserSays)
{
    namespace share = app::services::share;
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    DialogSeam seam;
    const auto tab = tab_on(host);
    Context& c = *ctx;
    portal_site::save_account(c, "steel", "customer-pass-2", portal_site::KIND_CUSTOMER, "0034567891", "فولاد");
    portal_site::save_account(c, "brick", "customer-pass-3", portal_site::KIND_CUSTOMER, "0045678912", "آجر");
    const auto reload = [&] {
        tab->refresh();
        ASSERT_TRUE(testing_support::until([&] { return !tab->loading(); }));
    };
    reload();
    publish(*tab);
    const auto package_of = [&](const QString& user) {
        return QStringLiteral("acme/d/%1.json").arg(portal_site::account_key(portal_site::doc_salt(c), user));
    };
    const QStringList standing{package_of("cement"), package_of("steel")};
    const QString deleted = package_of("brick");
    for (const QString& package : standing + QStringList{deleted})
        ASSERT_TRUE(host.exists(package)) << package.toStdString();

    portal_site::delete_account(c, "brick");
    HostTab& h = key_made_anew(host);
    ASSERT_TRUE(portal::host_of(c));
    ASSERT_EQ(portal::host_of(c)->password, host.settings("/", "acme").password);
    reload();
    EXPECT_TRUE(plain(tab->status).contains(share::UNREADABLE_ON_HOST_TEXT.arg(2))) << plain(tab->status).toStdString();
    EXPECT_TRUE(plain(tab->status).contains(share::REMOVED_ON_HOST_TEXT.arg(1))) << plain(tab->status).toStdString();
    ASSERT_TRUE(tab->btn_send->isEnabled());

    app::ui::pages::daily::PostCloseDialog dialog(nullptr, c, app::core::jalali::today());
    dialog.show();
    ASSERT_TRUE(dialog.btn_send->isEnabled());
    const QString asks = QStringLiteral("رمز 2 حساب روی این رایانه خوانده نمی‌شود");
    // The first «خیر» still publishes, for the deleted account's report; its
    // box says what stands: the two reports kept, named as unreadable here.
    const QString kept = QStringLiteral("انجام شد. صفحه روی هاست به‌روز شد و از روی اینترنت هم بررسی شد که باز "
                                        "می‌شود. گزارش هیچ حسابی تازه نشد و گزارش قبلی 2 حساب همان‌طور روی هاست ماند.");
    const QString unreadable_names = QStringLiteral("این حساب‌ها ساخته نشدند:\n\u2066cement\u2069 (رمز روی این رایانه "
                                                    "خوانده نمی‌شود)\n\u2066steel\u2069 (رمز روی این رایانه خوانده "
                                                    "نمی‌شود)");
    struct Road {
        const char* name;
        QString title;
        std::function<void(QMessageBox::StandardButton)> press;  // given the answer to the question
        bool publishes = false;  // answered «خیر»
    };
    const QList<Road> roads{
        {"customers tab", QStringLiteral("ارسال به هاست"),
         [&](QMessageBox::StandardButton answer) {
             seam.answer_next(answer);
             publish(*tab);
         },
         true},
        {"full rebuild", QStringLiteral("بازسازی کامل"),
         [&](QMessageBox::StandardButton answer) {
             seam.answer_next(QMessageBox::Yes);  // the rebuild's own question
             seam.answer_next(answer);
             click(h.btn_rebuild);
         }},
        {"post-close dialog", QStringLiteral("ارسال گزارش‌ها به هاست"),
         [&](QMessageBox::StandardButton answer) {
             seam.answer_next(answer);
             click(dialog.btn_send);
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        QThread::msleep(1100);  // the page's build marker counts whole seconds
        seam.clear();
        road.press(QMessageBox::No);
        ASSERT_TRUE(testing_support::until([] { return !app::ui::jobs::busy(); }, 20000));
        QList<app::ui::widgets::ShownBox> questions;
        for (const auto& box : seam.boxes())
            if (box.text.startsWith(asks))
                questions << box;
        ASSERT_EQ(questions.size(), 1) << (seam.boxes().isEmpty() ? "" : seam.boxes().last().text.toStdString());
        EXPECT_EQ(questions[0].icon, QMessageBox::Question);
        EXPECT_EQ(questions[0].title, road.title);
        EXPECT_TRUE(questions[0].text.contains(QStringLiteral("رمزش را در «نام کاربری و رمز» دوباره بگذارید")));
        QStringList done;
        for (const auto& box : seam.boxes())
            if (box.text.startsWith(QStringLiteral("انجام شد.")))
                done << box.text;
        ASSERT_EQ(done.size(), road.publishes ? 1 : 0);
        if (road.publishes) {
            EXPECT_TRUE(done[0].startsWith(kept)) << done[0].toStdString();
            EXPECT_TRUE(done[0].contains(unreadable_names)) << done[0].toStdString();
            EXPECT_FALSE(done[0].contains(QStringLiteral("رمز ندارد"))) << done[0].toStdString();
        }
        for (const QString& package : standing)
            EXPECT_TRUE(host.exists(package)) << package.toStdString();
        EXPECT_FALSE(host.exists(deleted));
        reload();
        EXPECT_TRUE(plain(tab->status).contains(share::UNREADABLE_ON_HOST_TEXT.arg(2))) << plain(tab->status).toStdString();
        EXPECT_FALSE(plain(tab->status).contains(QStringLiteral("دیگر منتشر نمی‌شود"))) << plain(tab->status).toStdString();
    }

    QThread::msleep(1100);
    seam.clear();
    seam.answer_next(QMessageBox::Yes);
    publish(*tab);
    for (const QString& package : standing)
        EXPECT_FALSE(host.exists(package)) << package.toStdString();
    EXPECT_TRUE(QDir(host.root() + QStringLiteral("/acme/d")).entryList(QDir::Files).isEmpty());
    ASSERT_FALSE(seam.boxes().isEmpty());
    EXPECT_TRUE(seam.boxes().last().text.contains(QStringLiteral("با نام کاربری و رمز قبلی باز نمی‌شود")))
        << seam.boxes().last().text.toStdString();
    EXPECT_TRUE(seam.boxes().last().text.startsWith(QStringLiteral("انجام شد. صفحه بدون هیچ حسابی روی هاست به‌روز شد")))
        << seam.boxes().last().text.toStdString();
    EXPECT_TRUE(seam.boxes().last().text.contains(unreadable_names)) << seam.boxes().last().text.toStdString();
    EXPECT_FALSE(plain(tab->status).contains(QStringLiteral("ولی رمز آن‌ها روی این رایانه خوانده نمی‌شود")))
        << plain(tab->status).toStdString();
    // The status line's break opportunities aside.
    EXPECT_TRUE(plain(tab->status).remove(QChar(0x200B)).contains(
        QStringLiteral("رمز هیچ‌کدام از حساب‌ها روی این رایانه خوانده نمی‌شود: cement، steel.")))
        << plain(tab->status).toStdString();
    EXPECT_FALSE(plain(tab->status).contains(QStringLiteral("رمز ندارند"))) << plain(tab->status).toStdString();
    EXPECT_FALSE(tab->btn_send->isEnabled());
}

// After a new secret.key, a publish that keeps the reports of the passwords
// that cannot be read here (answered «خیر») says on every road of publishing
// that those reports stay on the host beside the one it sealed anew.
TEST_F(SharePublishTest, KeptReportsOfUnreadablePasswordsAreToldOnEveryRoad)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    DialogSeam seam;
    const auto tab = tab_on(host);
    Context& c = *ctx;
    portal_site::save_account(c, "steel", "customer-pass-2", portal_site::KIND_CUSTOMER, "0034567891", "فولاد");
    const auto reload = [&] {
        tab->refresh();
        ASSERT_TRUE(testing_support::until([&] { return !tab->loading(); }));
    };
    reload();
    publish(*tab);
    HostTab& h = key_made_anew(host);
    portal_site::save_account(c, "brick", "customer-pass-3", portal_site::KIND_CUSTOMER, "0045678912", "آجر");
    reload();
    ASSERT_TRUE(tab->btn_send->isEnabled());
    const QString kept = QStringLiteral(" گزارش قبلی 2 حساب دیگر همان‌طور روی هاست ماند.");

    app::ui::pages::daily::PostCloseDialog dialog(nullptr, c, app::core::jalali::today());
    dialog.show();
    struct Road {
        const char* name;
        std::function<QString()> press;  // answers «خیر» to the question; what the road then says
        QString said;
    };
    const QList<Road> roads{
        {"customers tab",
         [&] {
             seam.answer_next(QMessageBox::No);
             publish(*tab);
             return seam.boxes().isEmpty() ? QString() : seam.boxes().last().text;
         },
         QStringLiteral("انجام شد. صفحه با 1 حساب روی هاست به‌روز شد و از روی اینترنت هم بررسی شد که باز می‌شود.")
             + kept},
        {"full rebuild",
         [&] {
             seam.answer_next(QMessageBox::Yes);  // the rebuild's own question
             seam.answer_next(QMessageBox::No);
             click(h.btn_rebuild);
             return seam.boxes().isEmpty() ? QString() : seam.boxes().last().text;
         },
         QStringLiteral("صفحه با 1 حساب از نو ساخته و کامل فرستاده شد، و از روی اینترنت هم بررسی شد که باز می‌شود.")
             + kept},
        {"post-close dialog",
         [&] {
             seam.answer_next(QMessageBox::No);
             click(dialog.btn_send);
             EXPECT_TRUE(testing_support::until([] { return !app::ui::jobs::busy(); }, 20000));
             return plain(dialog.status);
         },
         QStringLiteral("✓ انجام شد — صفحه با 1 حساب روی هاست به‌روز شد.") + kept},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        QThread::msleep(1100);  // the page's build marker counts whole seconds
        seam.clear();
        const QString said = road.press();
        EXPECT_TRUE(said.startsWith(road.said)) << said.toStdString();
        EXPECT_TRUE(host.exists(QStringLiteral("acme/d/%1.json")
                                    .arg(portal_site::account_key(portal_site::doc_salt(c), QStringLiteral("steel")))));
    }
}

// Each row tells what stands on the host of its own account, by this
// computer's upload state: an account made after the last publish, or renamed
// to a new user name, has no package there and says so beside the row of the
// one that went, until a publish sends it. Once the key of the passwords is
// made anew (the host's password typed again), the row of an account whose
// package stands says that its report still opens there with the old password
// and that the password must be set again; one whose package does not stand
// says that its password cannot be read here, not that it has none.
TEST_F(SharePublishTest, EachRowTellsItsOwnPackage)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    DialogSeam seam;
    const auto tab = published_tab(host, seam);
    ASSERT_TRUE(tab);
    Context& c = *ctx;
    const QString sent = QStringLiteral("روی هاست (") + app::core::jalali::today() + QStringLiteral(")");
    const QString not_sent = QStringLiteral("هنوز فرستاده نشده");
    add_bill("1403/05/12", "0034567891", "فولاد", 9000);
    // Each account's row as "user: what it says", in the order of the user names.
    const auto rows = [&] {
        tab->refresh();
        EXPECT_TRUE(testing_support::until([&] { return !tab->loading(); }));
        QMap<QString, QString> says;
        for (const auto& row : tab->table->rows())
            if (!row.value("user").toString().isEmpty())
                says.insert(row.value("user").toString(), row.value("sync_label").toString());
        QStringList lines;
        for (auto it = says.cbegin(); it != says.cend(); ++it)
            lines << it.key() + QStringLiteral(": ") + it.value();
        return lines.join(u'\n').toStdString();
    };
    const auto expected = [](const QStringList& lines) { return lines.join(u'\n').toStdString(); };

    portal_site::save_account(c, "steel", "customer-pass-2", portal_site::KIND_CUSTOMER, "0034567891", "فولاد");
    EXPECT_EQ(rows(), expected({QStringLiteral("cement: ") + sent, QStringLiteral("steel: ") + not_sent}));
    QThread::msleep(1100);  // the page's build marker counts whole seconds
    publish(*tab);
    EXPECT_EQ(rows(), expected({QStringLiteral("cement: ") + sent, QStringLiteral("steel: ") + sent}));
    portal_site::save_account(c, "steel-b", "customer-pass-2", portal_site::KIND_CUSTOMER, "0034567891", "فولاد",
                              "steel");
    EXPECT_EQ(rows(), expected({QStringLiteral("cement: ") + sent, QStringLiteral("steel-b: ") + not_sent}));

    key_made_anew(host);
    ASSERT_TRUE(host.exists(QStringLiteral("acme/d/%1.json")
                                .arg(portal_site::account_key(portal_site::doc_salt(c), QStringLiteral("cement")))));
    EXPECT_EQ(rows(), expected({QStringLiteral("cement: روی هاست با رمز قبلی؛ رمز را دوباره بگذارید"),
                                QStringLiteral("steel-b: رمز روی این رایانه خوانده نمی‌شود")}));
}
