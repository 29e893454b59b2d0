#pragma once
// A main window over a fresh company for a user of a given role, its exit
// backups, prunes and SMS sends faked and recorded; a stand-in for the
// smart-issue pop-up; and the entries of the window's user menu.
#include "app/ui/main_window/main_window.h"
#include "app/ui/main_window/services.h"
#include "app/ui/pages/dashboard.h"
#include "app/ui/widgets/dialogs.h"
#include "support/company.h"
#include "support/pages.h"

#include <QCoreApplication>
#include <QMenu>
#include <QStackedWidget>

#include <atomic>
#include <memory>

namespace main_window_testing {

using namespace app::ui::main_window;
using app::services::base::Context;
using app::ui::widgets::DialogSeam;
using testing_support::TestCompany;

// The pop-up stand-in: records what it was given.
class FakePopup : public SmartIssuesPopupBase {
public:
    using SmartIssuesPopupBase::SmartIssuesPopupBase;
    void set_issues(const QList<SmartGroup>& groups) override
    {
        ++fills;
        last = groups;
    }
    int fills = 0;
    QList<SmartGroup> last;
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake.make_backup = [this](app::core::db::Database&, const QString& tag) {
            backups << tag;
            if (backup_fails)
                throw std::runtime_error("disk full");
            return QStringLiteral("/tmp/x.vcb");
        };
        fake.prune_backups = [this](app::core::db::Database&, int keep, const QString& tag) {
            prunes << qMakePair(keep, tag);
            if (prune_fails)
                throw std::runtime_error("cannot delete");
        };
        fake.sms_active_count = [this] { return sms_running.load(); };
        fixture_fakes = fake;
        override_ = std::make_unique<ServicesOverride>(fake);
        user_id = company.add_user(QStringLiteral("ali"), QStringLiteral("admin"));
    }
    void TearDown() override
    {
        set_relauncher({});
        // The fakes a test sets may hold its locals by reference, gone once its
        // body has returned, and the window's destructor calls some of them: it
        // is destroyed with the fixture's own fakes only.
        services() = fixture_fakes;
        window.reset();
        override_.reset();
    }
    // A window for a user of `role`, after its first page has opened.
    MainWindow& open(const QString& role = QStringLiteral("admin"),
                     app::core::security::CustomPermissions custom = std::nullopt)
    {
        services() = fake;  // the fakes as the test has set them so far
        auto session = TestCompany::session(role, user_id, QStringLiteral("ali"), custom);
        session.full_name = QStringLiteral("علی رضایی");
        ctx = std::make_shared<Context>(company.db, session);
        window = std::make_unique<MainWindow>(ctx);
        QCoreApplication::processEvents();
        // The first page (the dashboard) loads its figures on a worker thread.
        if (auto* dashboard = qobject_cast<app::ui::pages::dashboard::DashboardPage*>(window->page("dashboard")))
            testing_support::settle(*dashboard);
        QCoreApplication::processEvents();
        return *window;
    }
    qint64 logout_entries()
    {
        return company.db.scalar(QStringLiteral("SELECT count(*) FROM audit_log WHERE action='logout'")).toLongLong();
    }
    // Adds a built page that answers `can_leave` from `leave` and counts its questions.
    void add_guarded_page(bool& leave, int& asked)
    {
        BuiltPage extra;
        extra.key = QStringLiteral("guarded");
        extra.widget = new QWidget;
        extra.can_leave = [&leave, &asked] {
            ++asked;
            return leave;
        };
        window->stack->addWidget(extra.widget);
        window->pages.append(extra);
    }

    TestCompany company;
    DialogSeam seam;
    Services fake;
    Services fixture_fakes;
    std::unique_ptr<ServicesOverride> override_;
    std::shared_ptr<Context> ctx;
    std::unique_ptr<MainWindow> window;
    qint64 user_id = 0;
    QStringList backups;
    QList<QPair<int, QString>> prunes;
    bool backup_fails = false;
    bool prune_fails = false;
    std::atomic_int sms_running{0};
};

// The entry of the user menu's sub-menu `menu_name` whose text is `text`.
inline QAction* footer_entry(MainWindow& w, const QString& menu_name, const QString& text)
{
    for (auto* menu : w.findChildren<QMenu*>(menu_name))
        for (QAction* a : menu->actions())
            if (a->text() == text)
                return a;
    return nullptr;
}

}  // namespace main_window_testing
