// The managers tab, driven by keys: a rename refused by the portal keeps the
// old account, the period drives the manager's package (unset reads «۳ ماه
// اخیر»), the report list comes from the catalogue, and the locks without
// `settings.edit`.
#include "tabs_fixture.h"

#include "app/ui/theme/theme.h"

#include "app/core/secretbox.h"
#include "app/core/webhost/webhost.h"
#include "app/services/portal/portal.h"
#include "app/services/portal/share.h"
#include "app/services/portal/site/site.h"
#include "app/ui/pages/cloud_pages/manager_tab.h"
#include "app/ui/pages/cloud_pages/cloud_pages.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/dialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextDocumentFragment>

using namespace cloud_testing;
using app::ui::pages::cloud_pages::ManagerTab;
using app::ui::widgets::DialogSeam;
namespace portal = app::services::portal;
namespace portal_site = app::services::portal_site;

namespace {

class ManagerTabTest : public CloudTabTest {
protected:
    ManagerTab& open(const std::optional<QSet<QString>>& perms = std::nullopt)
    {
        tab = std::make_unique<ManagerTab>(context(perms));
        return show(tab);
    }
    QStringList managers()
    {
        QStringList names;
        for (const QVariantMap& account : portal_site::accounts(*ctx))
            if (account.value("kind").toString() == portal_site::KIND_MANAGER)
                names << account.value("user").toString() + "/" + account.value("password").toString();
        return names;
    }
    // Moves the period choice to the entry holding `key` with the arrow keys.
    static void pick(QComboBox* box, const QString& key)
    {
        const int index = box->findData(key);
        box->setFocus();
        while (box->currentIndex() < index)
            testing_support::press(box, Qt::Key_Down);
        while (box->currentIndex() > index)
            testing_support::press(box, Qt::Key_Up);
    }
    std::unique_ptr<ManagerTab> tab;
};

}  // namespace

// Renames go through one write: a refused one (the name of a customer's
// account, a short password) keeps the stored account; an accepted one leaves
// only the new name.
TEST_F(ManagerTabTest, RenameInOneWrite)
{
    struct Case {
        const char* name;
        QString user;
        QString password;
        QStringList after;
    };
    const QList<Case> cases{
        {"customer's name", "ali", "another-long-pass", {"modir/manager-pass-1"}},
        {"short password", "boss", "short", {"modir/manager-pass-1"}},
        {"accepted", "boss", "another-long-pass", {"boss/another-long-pass"}},
    };
    for (const Case& c : cases) {
        ManagerTab& t = open();
        for (const QVariantMap& account : portal_site::accounts(*ctx))
            portal_site::delete_account(*ctx, account.value("user").toString());
        portal_site::save_account(*ctx, "ali", "customer-pass-1", portal_site::KIND_CUSTOMER, "0012345678", "علی");
        portal_site::save_account(*ctx, "modir", "manager-pass-1", portal_site::KIND_MANAGER, {}, ManagerTab::LABEL);
        t.refresh();
        ASSERT_EQ(t.user->text(), "modir");
        retype(t.user, c.user);
        retype(t.pw, c.password);
        DialogSeam seam;
        click(t.btn_save);
        EXPECT_EQ(managers(), c.after) << c.name;
        EXPECT_EQ(seam.boxes().size(), c.after.first().startsWith("modir") ? 1 : 0) << c.name;
    }
}

// The period choice: unset and unknown keys read as the package's default,
// and saving stores the chosen key.
TEST_F(ManagerTabTest, PeriodDrivesThePackage)
{
    const QList<QPair<QString, QString>> shown{
        {"", "۳ ماه اخیر"}, {"custom", "۳ ماه اخیر"}, {"bogus", "۳ ماه اخیر"}, {"all", "کل سوابق"}, {"week", "۷ روز اخیر"}};
    for (const auto& [setting, title] : shown) {
        company.db.set_setting(portal::MANAGER_RANGE_KEY, setting);
        ManagerTab& t = open();
        EXPECT_EQ(t.range->currentText(), title) << setting.toStdString();
    }
    ManagerTab& t = open();
    EXPECT_EQ(t.pw->placeholderText(), "حداقل ۱۰ نویسه");
    retype(t.user, "modir");
    retype(t.pw, "manager-pass-1");
    pick(t.range, "m6");
    DialogSeam seam;
    click(t.btn_save);
    EXPECT_TRUE(seam.boxes().isEmpty());
    EXPECT_EQ(stored(portal::MANAGER_RANGE_KEY), "m6");
    EXPECT_EQ(portal::manager_range(*ctx), portal::resolve_range(*ctx, "m6"));
}

// The list names what the catalogue gives the manager, counted, without
// building a report.
TEST_F(ManagerTabTest, ReportListFromTheCatalogue)
{
    ManagerTab& t = open();
    const auto titles = portal::manager_report_titles(*ctx);
    ASSERT_FALSE(titles.isEmpty());
    const QString list = t.reports->text();
    EXPECT_TRUE(list.startsWith("<b>" + QString::number(titles.size()) + " گزارش</b>")) << list.toStdString();
    for (const auto& entry : titles)
        EXPECT_TRUE(list.contains(entry.second)) << entry.second.toStdString();
    EXPECT_EQ(t.link_line->text(), "اول هاست را تنظیم و روشن کنید.");
    // An address shows as one left-to-right run, escaped.
    company.db.set_setting("host_server", "ftp.example.ir");
    company.db.set_setting("host_user", "office");
    company.db.set_setting("host_url", "https://r.example.ir/a?x=1&y=2");
    company.db.set_setting("host_enabled", "1");
    t.refresh();
    const QString line = t.link_line->text();
    EXPECT_TRUE(line.contains(QChar(0x2066))) << line.toStdString();
    EXPECT_FALSE(line.contains("&y")) << line.toStdString();
    // Typed back from the screen: drawn in the Latin-digit face.
    EXPECT_TRUE(line.contains("font-family:'" + app::ui::theme::latin_family() + "'")) << line.toStdString();
}

// Report titles holding markup show as text in the list: no tag reaches the
// label, and each title reads back whole.
TEST_F(ManagerTabTest, ReportTitlesShowAsText)
{
    namespace cloud_pages = app::ui::pages::cloud_pages;
    struct Restore {
        ~Restore() { cloud_pages::_reset_share(); }
    } restore;
    const QList<QPair<QString, QString>> titles{
        {"img", "<img src=x onerror=alert(1)>"},
        {"bold", QStringLiteral("سود <b>ماه</b> & زیان")},
        {"entity", "&lt;script&gt; &amp;"},
    };
    cloud_pages::_share().manager_titles = [&](Context&) { return titles; };
    ManagerTab& t = open();
    EXPECT_EQ(t.reports->textFormat(), Qt::RichText);
    const QString rich = t.reports->text();
    EXPECT_FALSE(rich.contains("<img")) << rich.toStdString();
    EXPECT_FALSE(rich.contains(QStringLiteral("<b>ماه"))) << rich.toStdString();
    QTextDocument shown;
    shown.setHtml(rich);
    const QStringList lines = shown.toPlainText().split(QRegularExpression(QStringLiteral("[\\n\\x{2028}]")));
    ASSERT_EQ(lines.size(), titles.size() + 1) << shown.toPlainText().toStdString();
    EXPECT_EQ(lines.at(0), QStringLiteral("3 گزارش"));
    for (int i = 0; i < titles.size(); ++i)
        EXPECT_EQ(lines.at(i + 1), QStringLiteral("• ") + titles.at(i).second) << titles.at(i).first.toStdString();
}

// Without `settings.edit` the inputs and the writing buttons are locked, yet
// show the stored account.
TEST_F(ManagerTabTest, LocksWithoutSettingsEdit)
{
    context();
    portal_site::save_account(*ctx, "modir", "manager-pass-1", portal_site::KIND_MANAGER, {}, ManagerTab::LABEL);
    ManagerTab& t = open(QSet<QString>{"bills.view", "backup.view"});
    EXPECT_EQ(t.user->text(), "modir");
    for (QWidget* w : std::initializer_list<QWidget*>{t.user, t.pw, t.range, t.btn_save, t.btn_remove})
        EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
}

// The tab says what stands of the manager's account: «حذف حساب مدیر» is
// locked while there is none to remove; a stored password that cannot be
// read on this computer is said so beside the empty box; and while publishing
// is switched off the removal's question says that the report the host holds
// stays there, as «ارسال به هاست» is locked until publishing is on again.
TEST_F(ManagerTabTest, SaysWhatStandsOfItsAccount)
{
    namespace share = app::services::share;
    namespace wh = app::core::webhost;
    DialogSeam seam;
    context();
    ManagerTab& t = open();
    EXPECT_FALSE(t.btn_remove->isEnabled());
    portal_site::save_account(*ctx, "modir", "manager-pass-1", portal_site::KIND_MANAGER, {}, ManagerTab::LABEL);
    t.refresh();
    EXPECT_TRUE(t.btn_remove->isEnabled());
    const auto shown = [&] { return QTextDocumentFragment::fromHtml(t.status->text()).toPlainText(); };
    EXPECT_FALSE(shown().contains(QStringLiteral("خوانده نمی‌شود"))) << shown().toStdString();

    ASSERT_TRUE(QFile::remove(app::core::secretbox::_key_path()));
    t.refresh();
    EXPECT_EQ(t.user->text(), "modir");
    EXPECT_EQ(t.pw->text(), QString());
    EXPECT_TRUE(shown().contains(QStringLiteral("حساب مدیر ساخته شده است، ولی رمزش روی این رایانه خوانده نمی‌شود.")))
        << shown().toStdString();
    EXPECT_FALSE(shown().contains(QStringLiteral("با همین نام کاربری و رمز، در آدرس زیر وارد شوید")))
        << shown().toStdString();
    EXPECT_EQ(t.pw->placeholderText(), QStringLiteral("رمز روی این رایانه خوانده نمی‌شود — دوباره وارد کنید"));

    portal::save_host(*ctx, {{"server", "127.0.0.1"}, {"user", "u"}, {"url", "https://r.example.com/acme/"},
                             {"enabled", false}});
    ASSERT_TRUE(QDir().mkpath(share::site_dir(*ctx)));
    const QString package = QStringLiteral("d/%1.json").arg(
        portal_site::account_key(portal_site::doc_salt(*ctx), QStringLiteral("modir")));
    wh::_save_state(share::site_dir(*ctx), {{QStringLiteral("index.html"), QString()}, {package, QString()}},
                    wh::_target_of(*portal::host_of(*ctx)));
    seam.answer_next(QMessageBox::No);
    click(t.btn_remove);
    ASSERT_EQ(seam.boxes().size(), 1);
    const QString question = app::ui::widgets::strip_isolates(seam.boxes()[0].text);
    EXPECT_TRUE(question.contains(QStringLiteral("انتشار روی هاست خاموش است"))) << question.toStdString();
    EXPECT_FALSE(question.contains(QStringLiteral("بعد از «ارسال به هاست»"))) << question.toStdString();
    EXPECT_EQ(managers().size(), 1);
}
