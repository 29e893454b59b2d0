// The settings page: its three tabs saving through the services, the main
// window's hooks, unsaved edits kept on a refresh, and the logo's limits.
#include "app/services/admin/admin.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/main_window/services.h"
#include "app/ui/pages/admin/admin_pages.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/dialogs.h"
#include "support/company.h"
#include "support/keys.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace app::ui::pages::admin_pages;
using app::services::base::Context;
using app::ui::main_window::MainWindow;
using app::ui::widgets::DialogSeam;
using testing_support::TestCompany;
namespace mw = app::ui::main_window;

namespace {

// Runs the real settings page inside a real main window over a test company database. Every test
// of the first fixture starts with open(), which makes the user, the session, the window and the
// page, and then works a tab through its widgets. Outcomes are read from the stored settings, from
// the boxes the dialog seam recorded and from the window's signals. An answer is queued with
// answer_next before the action that raises its question. The second fixture needs no window: it
// writes picture files to a temporary folder and hands their paths to logo_png.
class SettingsPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hooks are replaced because closing the window takes a backup. This one only returns
        // a path and creates no file, and the prune hook deletes nothing.
        fake.make_backup = [](app::core::db::Database&, const QString&) { return QStringLiteral("/tmp/x.vcb"); };
        fake.prune_backups = [](app::core::db::Database&, int, const QString&) {};
        fake.sms_active_count = [] { return 0; };
        // Installed before open() builds the window, and kept until the window is gone.
        override_ = std::make_unique<mw::ServicesOverride>(fake);
        // The company starts with a name and nothing else. The brand test needs a name that
        // differs from the one it types, the required-name test needs one to keep, and the refresh
        // test relies on the city being unset.
        company.db.write([](app::core::db::Connection& c) {
            c.execute(QStringLiteral("INSERT INTO company (id, name) VALUES (1, 'باربری قدیم')"));
        });
    }
    void TearDown() override
    {
        // The order matters: the window is destroyed while the replaced services are still in
        // force, and only then does the override end. The empty relauncher keeps one test's hook
        // from reaching the next.
        mw::set_relauncher({});
        window.reset();
        override_.reset();
    }
    // The settings page inside a real main window, for a user of `role`.
    SettingsPage& open(const QString& role = QStringLiteral("admin"))
    {
        // The session carries the id of a row that really exists in the users table, with the same
        // name and role.
        const qint64 uid = company.add_user(QStringLiteral("ali"), role);
        ctx = std::make_shared<Context>(company.db, TestCompany::session(role, uid, QStringLiteral("ali")));
        window = std::make_unique<MainWindow>(ctx);
        // The window opens its first page once the event loop runs: after that, ours.
        QCoreApplication::processEvents();
        window->open_page(QStringLiteral("settings"));
        window->show();
        window->activateWindow();
        // Key events and focus need an active window. This sets it inside Qt, so the tests don't
        // depend on the desktop granting the activation.
        QApplication::setActiveWindow(window.get());
        QCoreApplication::processEvents();
        auto* page = qobject_cast<SettingsPage*>(window->page(QStringLiteral("settings")));
        EXPECT_TRUE(page);
        EXPECT_EQ(window->current_key, QStringLiteral("settings"));
        return *page;
    }
    // Values are compared as text, so a stored percentage must read "7.5" and a switched-on option
    // "1".
    QString setting(const QString& key) { return company.db.get_setting(key).toString(); }
    // The texts of the boxes shown so far, for failure messages.
    std::string box_texts() const
    {
        QStringList texts;
        for (const auto& box : seam.boxes())
            texts << box.text;
        return texts.join(QStringLiteral(" | ")).toStdString();
    }

    // Declared before the context and the window, so it is destroyed after them: members go in
    // reverse order, and both work on this database.
    TestCompany company;
    DialogSeam seam;
    mw::Services fake;
    std::unique_ptr<mw::ServicesOverride> override_;
    std::shared_ptr<Context> ctx;
    std::unique_ptr<MainWindow> window;
};

TEST_F(SettingsPageTest, CompanySaveUpdatesTheBrandOnce)
{
    // Ctrl+S on the company tab stores the record and renames the window once.
    SettingsPage& page = open();
    CompanyTab* tab = page.company_tab;
    EXPECT_EQ(page.tabs->currentWidget(), tab);
    // Attached after open(), so titles set while the window was being built are not counted.
    QSignalSpy titles(window.get(), &QWidget::windowTitleChanged);
    QLineEdit* name = tab->edits.value(QStringLiteral("name"));
    name->setFocus();
    // The old name is selected so that typing replaces it instead of adding to it.
    name->selectAll();
    testing_support::type_text(name, QStringLiteral("باربری نوین"));
    QTest::keyClick(name, Qt::Key_S, Qt::ControlModifier);
    // The message after << is evaluated only when the assertion fails, which is when the list has
    // a first box to read.
    ASSERT_TRUE(seam.boxes().isEmpty()) << seam.boxes().first().text.toStdString();
    EXPECT_EQ(company.db.company_info()->value(QStringLiteral("name")).toString(), QStringLiteral("باربری نوین"));
    EXPECT_EQ(titles.count(), 1);
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral("باربری نوین")));
    EXPECT_FALSE(tab->is_dirty());
}

TEST_F(SettingsPageTest, CompanyNameIsRequired)
{
    SettingsPage& page = open();
    page.company_tab->edits.value(QStringLiteral("name"))->clear();
    EXPECT_FALSE(page.company_tab->save());
    ASSERT_EQ(seam.boxes().size(), 1) << box_texts();
    // The name from SetUp is still stored, so the refusal left the record alone.
    EXPECT_FALSE(company.db.company_info()->value(QStringLiteral("name")).toString().isEmpty());
}

TEST_F(SettingsPageTest, RefreshAsksBeforeDroppingEdits)
{
    // Stay keeps the typed text; Discard reloads the stored one.
    SettingsPage& page = open();
    QLineEdit* city = page.company_tab->edits.value(QStringLiteral("city"));
    city->setText(QStringLiteral("قزوین"));
    // Queued first because the question is raised and answered inside refresh().
    seam.answer_next(QMessageBox::Cancel);
    page.refresh();
    ASSERT_EQ(seam.boxes().size(), 1) << box_texts();
    EXPECT_EQ(city->text(), QStringLiteral("قزوین"));
    seam.answer_next(QMessageBox::Discard);
    page.refresh();
    EXPECT_EQ(seam.boxes().size(), 2) << box_texts();
    // SetUp stored no city, so the reloaded field is empty.
    EXPECT_TRUE(city->text().isEmpty());
    // After Discard the form matches the record again, so a third refresh asks nothing and the
    // count stays at 2.
    page.refresh();
    EXPECT_EQ(seam.boxes().size(), 2) << box_texts();
}

TEST_F(SettingsPageTest, FinanceTabSavesThroughTheRules)
{
    // The finance tab stores its changed keys with one audit entry.
    SettingsPage& page = open();
    // The tab has to be the current one before its spin box can take the focus that Ctrl+S is sent
    // to.
    page.tabs->setCurrentWidget(page.finance_tab);
    FinanceTab* tab = page.finance_tab;
    auto* seconds = tab->autoclose_seconds;
    EXPECT_EQ(seconds->minimum(), 1);
    EXPECT_EQ(seconds->maximum(), 30);
    tab->autoclose->setChecked(true);
    seconds->setValue(12);
    // Counted after open(), so only the save adds to it. Two keys change, the switch and the
    // seconds, yet the count grows by 1.
    const qint64 before = company.audit_count();
    seconds->setFocus();
    QTest::keyClick(seconds, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(seam.boxes().isEmpty()) << seam.boxes().first().text.toStdString();
    EXPECT_EQ(setting("sidebar_autoclose"), "1");
    EXPECT_EQ(setting("sidebar_autoclose_seconds"), "12");
    EXPECT_EQ(company.audit_count(), before + 1);
    EXPECT_FALSE(tab->is_dirty());
}

TEST_F(SettingsPageTest, ThemeChoiceGoesToTheMainWindow)
{
    // Choosing another theme rebuilds the window through its hook.
    SettingsPage& page = open();
    page.tabs->setCurrentWidget(page.finance_tab);
    QSignalSpy rebuilt(window.get(), &MainWindow::theme_changed);
    QComboBox* box = page.finance_tab->theme_box;
    // The theme not in use is picked, so the choice is a real change whichever theme the run
    // starts with.
    const QString other =
        app::ui::theme::current_theme() == QLatin1String("dark") ? QStringLiteral("light") : QStringLiteral("dark");
    box->setCurrentIndex(box->findData(other));
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
    // emits it itself.
    emit box->activated(box->currentIndex());
    EXPECT_EQ(rebuilt.count(), 1);
    EXPECT_EQ(app::ui::theme::saved_theme(), other);
}

TEST_F(SettingsPageTest, ScaleChoiceGoesToTheMainWindow)
{
    // The window's hook asks first; a No leaves the scale as it was.
    SettingsPage& page = open();
    page.tabs->setCurrentWidget(page.finance_tab);
    QComboBox* box = page.finance_tab->scale_box;
    const double saved = app::ui::theme::saved_scale();
    seam.answer_next(QMessageBox::No);
    box->setCurrentIndex(box->findData(0.9));
    emit box->activated(box->currentIndex());
    ASSERT_EQ(seam.boxes().size(), 1) << box_texts();
    EXPECT_TRUE(seam.boxes().first().text.contains(QStringLiteral("اندازه نمایش")));
    EXPECT_EQ(app::ui::theme::saved_scale(), saved);
    // After the No the box goes back to the saved scale instead of staying on 0.9.
    EXPECT_EQ(box->currentData().toDouble(), saved);
}

TEST_F(SettingsPageTest, UnsavedFinanceEditsAreSettledBeforeTheTheme)
{
    // A theme change closes the window: typed settings are saved first when asked.
    SettingsPage& page = open();
    page.tabs->setCurrentWidget(page.finance_tab);
    QSignalSpy rebuilt(window.get(), &MainWindow::theme_changed);
    // The first double spin box of the tab is the company share, as the stored key checked below
    // shows. Another one placed before it would change what this test edits.
    page.finance_tab->findChildren<QDoubleSpinBox*>().first()->setValue(7.5);
    seam.answer_next(QMessageBox::Cancel);
    QComboBox* box = page.finance_tab->theme_box;
    const QString other =
        app::ui::theme::current_theme() == QLatin1String("dark") ? QStringLiteral("light") : QStringLiteral("dark");
    box->setCurrentIndex(box->findData(other));
    emit box->activated(box->currentIndex());
    EXPECT_EQ(rebuilt.count(), 0);
    // Cancel stops the change and puts the box back on the theme in use, so the other theme has to
    // be chosen again below. The typed 7.5 is still unsaved at that point.
    EXPECT_EQ(box->currentData().toString(), app::ui::theme::current_theme());
    seam.answer_next(QMessageBox::Save);
    box->setCurrentIndex(box->findData(other));
    emit box->activated(box->currentIndex());
    // Save stores the typed share and then lets the theme change go on, with one rebuild in all.
    EXPECT_EQ(setting("company_share_pct"), "7.5");
    EXPECT_EQ(rebuilt.count(), 1);
}

// A setting typed and not saved keeps the user on the page when another section
// is chosen, and the window's close asks about it before it takes its backup.
TEST_F(SettingsPageTest, UnsavedSettingsAreAskedAboutOnLeavingAndClosing)
{
    SettingsPage& page = open();
    page.tabs->setCurrentWidget(page.finance_tab);
    auto* share = page.finance_tab->findChildren<QDoubleSpinBox*>().first();
    share->setFocus();
    share->selectAll();
    // Typed over the selected text, so the value becomes 7 and is stored as "7", without decimals.
    QTest::keyClicks(share, QStringLiteral("7"));
    ASSERT_TRUE(page.finance_tab->is_dirty());

    seam.answer_next(QMessageBox::Cancel);
    QTest::mouseClick(window->nav_buttons.value(QStringLiteral("dashboard")), Qt::LeftButton);
    ASSERT_EQ(seam.boxes().size(), 1) << box_texts();
    // The Discard button tells the unsaved-edits question from a plain message.
    EXPECT_TRUE(seam.boxes().first().buttons.testFlag(QMessageBox::Discard));
    EXPECT_EQ(window->current_key, QStringLiteral("settings"));

    QSignalSpy closed(window.get(), &MainWindow::closed_by_user);
    seam.answer_next(QMessageBox::Cancel);
    // close() returns false when the window ignores its close event, which is how the Cancel shows
    // here.
    EXPECT_FALSE(window->close());
    EXPECT_EQ(seam.boxes().size(), 2) << box_texts();
    EXPECT_EQ(closed.count(), 0);
    seam.answer_next(QMessageBox::Save);
    EXPECT_TRUE(window->close());
    EXPECT_EQ(setting("company_share_pct"), "7");
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(SettingsPageTest, ListsRefuseEmptyDuplicateAndBar)
{
    // Typed items are checked as they are added; the order is saved as shown.
    SettingsPage& page = open();
    page.tabs->setCurrentWidget(page.lists_tab);
    ListEditor* kinds = page.lists_tab->editors.value(QStringLiteral("cargo_kinds"));
    const int before = kinds->list->count();
    // Blank text, a kind already in the list, and text holding the bar that separates stored
    // items. Each raises one box, three in all, and adds nothing.
    for (const QString& bad : {QStringLiteral("  "), QStringLiteral("فله"), QStringLiteral("الف|ب")}) {
        kinds->input->setText(bad);
        QTest::keyClick(kinds->input, Qt::Key_Return);
    }
    EXPECT_EQ(seam.boxes().size(), 3) << box_texts();
    EXPECT_EQ(kinds->list->count(), before);
    kinds->input->clear();
    testing_support::type_text(kinds->input, QStringLiteral("کانتینر"));
    QTest::keyClick(kinds->input, Qt::Key_Return);
    // The new item was added at the end and is the current one, so it moves up one place. With 5
    // items before, it goes from index 5 to index 4, which is before - 1.
    kinds->move_current(-1);
    ASSERT_TRUE(page.lists_tab->save());
    const QStringList stored = setting("cargo_kinds").split('|');
    ASSERT_EQ(stored.size(), before + 1);
    EXPECT_EQ(stored.at(before - 1), QStringLiteral("کانتینر"));
}

TEST_F(SettingsPageTest, AViewerOfSettingsCannotSave)
{
    // An accountant sees the settings; every save button stays off.
    SettingsPage& page = open(QStringLiteral("accountant"));
    EXPECT_FALSE(page.company_tab->btn_save->isEnabled());
    EXPECT_FALSE(page.finance_tab->btn_save->isEnabled());
    EXPECT_FALSE(page.lists_tab->btn_save->isEnabled());
    // Choosing a logo changes the company too, so its button is off along with the save buttons.
    EXPECT_FALSE(page.company_tab->btn_logo->isEnabled());
}

class LogoFile : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        // ASSERT_ macros work only in functions returning void, so this helper uses EXPECT_.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // The file is closed as f goes out of scope, so the bytes are on disk before the caller
        // reads the path.
        return path;
    }
    // Encodes in memory, in the format named by the argument. The file name given to write() has
    // no part in it.
    static QByteArray image_bytes(int w, int h, const char* format)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    }
    QTemporaryDir dir;
};

TEST_F(LogoFile, LargePictureIsFittedAndStoredAsPng)
{
    // A wide JPEG comes back as a PNG within 600 x 600, its shape kept.
    const QByteArray png = logo_png(write("wide.jpg", image_bytes(1800, 450, "JPEG")));
    QImage stored;
    ASSERT_TRUE(stored.loadFromData(png, "PNG"));
    // The longer side sets the scale: 1800 / 600 = 3, and 450 / 3 = 150.
    EXPECT_EQ(stored.size(), QSize(600, 150));
    EXPECT_EQ(logo_png(write("small.png", image_bytes(40, 20, "PNG"))).left(4), QByteArray("\x89PNG"));
}

TEST_F(LogoFile, UntrustedFilesAreRefusedWithASentence)
{
    // Over 5 MB, not a picture, a truncated picture, or another format: refused.
    QByteArray big = image_bytes(10, 10, "PNG");
    // The file still begins with a whole picture. The padding alone is as long as the limit, so
    // the total is over it by the picture's own size.
    big.append(QByteArray(app::services::admin::LOGO_MAX_BYTES, '\0'));
    QByteArray cut = image_bytes(300, 300, "PNG");
    // The start of the file stays intact, so a look at the signature alone would accept it; the
    // picture data has to be decoded to find the cut.
    cut.truncate(cut.size() / 3);
    for (const QString& path : {write("big.png", big), write("text.png", "not a picture at all"),
                                write("cut.png", cut), write("pic.bmp", image_bytes(20, 20, "BMP")),
                                dir.filePath("missing.png")}) {
        try {
            logo_png(path);
            // Reached only when logo_png returned. The loop goes on, so one run reports every file
            // that was wrongly accepted.
            ADD_FAILURE() << path.toStdString();
        } catch (const app::services::base::ServiceError& e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
}

}  // namespace
