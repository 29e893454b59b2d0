// Renders the pieces every page builds on, light or dark (the message box in
// both themes of the kind, light and slate or dark and midnight): the sidebar
// unfolded and folded, a list with negative amounts, phone numbers and codes,
// the question about unsaved edits over the record form, the set-up wizard's
// first step and the file dialog.

#include "app/core/db/files.h"
#include "app/services/admin/admin.h"
#include "app/services/branches.h"
#include "app/ui/crud.h"
#include "app/ui/login/login.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/pages/branches_page.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/dialogs.h"
#include "shots_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using app::services::base::Context;
using app::ui::main_window::MainWindow;
namespace W = app::ui::widgets;

namespace {

// Stores one sample company and grabs the widgets that other pages are made of, each shown first
// and given a moment to paint. shoot_base goes through the main window, list, forms, wizard and
// file dialog in the run's own theme, then repeats the message box alone in each theme of the
// kind. save and shoot_base share `folder` and `failures`: the folder has to be set before the
// first save, and one failed write turns the result into 1. The scenes use the same database, so
// what an earlier one stores is still there for the later ones.
int failures = 0;
QString folder;

using shots::wait;

// grab() renders the widget itself, so windows lying over it do not show in the picture. A failed
// write is counted instead of ending the run, so the remaining pictures are still made, and the
// path is printed either way.
void save(QWidget* w, const QString& name)
{
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!w->grab().save(path))
        ++failures;
    std::printf("%s\n", qPrintable(path));
}

// A page of the list kit with negative amounts, phones and codes.
class LedgerPage : public app::ui::crud::CrudPage {
public:
    explicit LedgerPage(Context& ctx) : CrudPage(ctx)
    {
        export_title = QStringLiteral("حساب‌ها");
        stretch_key = QStringLiteral("name");
        // Each key must match an entry in the row maps that list_loader returns. Only the balance
        // is marked as money; the other columns keep the default kind.
        columns = {
            W::Column{.key = "name", .title = "نام", .width = 160},
            W::Column{.key = "phone", .title = "تلفن", .width = 150},
            W::Column{.key = "code", .title = "کد", .width = 90},
            W::Column{.key = "balance", .title = "مانده", .kind = "money", .width = 130},
            W::Column{.key = "path", .title = "فایل", .width = 220},
        };
    }
    // Answers a function that makes the rows, not the rows themselves, because the page loads off
    // the UI thread. The lambda captures nothing, so it touches neither the page nor the database,
    // and the filters are ignored.
    Loader list_loader(const QVariantMap&) override
    {
        return [] {
            return QList<QVariantMap>{
            {{"id", 1}, {"name", "علی رضایی"}, {"phone", "+98 26 3444 5566"}, {"code", "abc-+()"}, {"balance", -1234}, {"path", "/home/ali/Documents/bills.xlsx"}},
            {{"id", 2}, {"name", "شعبه کرج"}, {"phone", "026-3444-1020"}, {"code", "KRJ-12"}, {"balance", 2500000}, {"path", "/mnt/share/krj.db"}},
            {{"id", 3}, {"name", "Main Office"}, {"phone", "(021) 8888 1234"}, {"code", "MAIN"}, {"balance", -98000}, {"path", ""}},
            };
        };
    }
    // Adds up just the rows it is handed: for the three above, -1234 + 2500000 - 98000 = 2400766.
    // With no rows both figures are 0, and a row without a balance adds 0.
    QList<W::TotalItem> totals_items(const QList<W::RowMap>& rows) override
    {
        qint64 sum = 0;
        for (const auto& r : rows)
            sum += r.value("balance").toLongLong();
        return {{QStringLiteral("تعداد"), qint64(rows.size()), {}}, {QStringLiteral("جمع مانده"), sum, {}}};
    }
};

}  // namespace

int shots::shoot_base(const Run& run)
{
    QApplication& application = run.app;
    QApplication::setLayoutDirection(Qt::RightToLeft);
    W::load_qt_translation(application);
    folder = run.folder;
    QTemporaryDir data;
    // Set before the sample company is made, so that code reading the variable from here on gets
    // the temporary folder.
    qputenv("VELCURIN_DATA", data.path().toUtf8());
    auto db = shots::sample_company();
    {
        Context ctx(db, app::services::base::system_session());
        app::services::branches::save(ctx, {{"name", QStringLiteral("شعبه تبریز")}, {"code", QStringLiteral("T1")},
                                            {"phone", QStringLiteral("+98 41 3344 5566")}});
    }
    // Filled in by hand, so no login runs; the contexts made from it below act as user 1 with the
    // admin role.
    app::core::security::Session session;
    session.user_id = 1;
    session.username = QStringLiteral("admin");
    session.full_name = QStringLiteral("محمد کریمی");
    session.role = QStringLiteral("admin");

    {
        const QString& theme = run.theme;
        app::ui::theme::apply(application, theme);
        for (const bool narrow : {false, true}) {
            auto ctx = std::make_shared<Context>(db, session);
            // Stored before the window is constructed, so the window can start folded or unfolded
            // without a click on the sidebar. After the loop the stored value stays true.
            ctx->db.set_setting(QStringLiteral("sidebar_collapsed"), narrow);
            MainWindow window(ctx);
            window.resize(1280, 800);
            window.show();
            wait(150);
            window.open_page(QStringLiteral("branches"));
            wait(50);
            save(&window, QStringLiteral("base_sidebar_%1_%2").arg(narrow ? "folded" : "unfolded", theme));
            window.hide();
        }
        {
            Context ctx(db, session);
            LedgerPage page(ctx);
            page.setup();
            page.resize(1000, 420);
            page.show();
            page.refresh();
            // The list loads off the UI thread: shoot once its rows are in.
            while (page.loading())
                QApplication::processEvents(QEventLoop::AllEvents, 20);
            wait(50);
            save(&page, QStringLiteral("base_list_%1").arg(theme));
            // open_edit() is given no row, so the selection has to be made first.
            page.table->selectRow(0);
            page.open_edit();
            wait(50);
            save(page.form_dialog, QStringLiteral("base_form_%1").arg(theme));
            page.form_dialog->hide();
        }
        {
            Context ctx(db, session);
            app::ui::pages::branches_page::BranchesPage page(ctx);
            page.setup();
            page.resize(1000, 420);
            page.show();
            page.refresh();
            page.open_new();
            // The casts have to agree with the form's widget classes, since qobject_cast answers
            // null for any other class: name and phone are single-line edits, the address a plain
            // text edit. Typing here gives the form the edits that the question below is about.
            qobject_cast<QLineEdit*>(page.w(QStringLiteral("name")))->setText(QStringLiteral("شعبه قزوین"));
            qobject_cast<QLineEdit*>(page.w(QStringLiteral("phone")))->setText(QStringLiteral("+98 28 3355 1020"));
            qobject_cast<QPlainTextEdit*>(page.w(QStringLiteral("address")))->setPlainText(QStringLiteral("خیابان آزادی"));
            wait(50);
            save(page.form_dialog, QStringLiteral("base_branch_form_%1").arg(theme));
            auto box = W::_make_box(page.form_dialog, QMessageBox::Question, QStringLiteral("تغییرات ذخیره نشده"),
                                    QStringLiteral("تغییرات این فرم هنوز ذخیره نشده‌اند. ذخیره شوند؟"),
                                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
            // show() and not exec(): exec() would wait in its own event loop for an answer, and
            // the grab below would not be reached.
            box->show();
            wait(50);
            save(box.get(), QStringLiteral("base_unsaved_%1").arg(theme));
            box->hide();
            page.form_dialog->hide();
        }
        {
            app::ui::login::SetupWizard wizard;
            wizard.show();
            wait(50);
            save(&wizard, QStringLiteral("base_wizard_%1").arg(theme));
            wizard.hide();
        }
        {
            // The dialog has no parent to delete it, so the unique_ptr owns it.
            std::unique_ptr<QFileDialog> dialog(W::make_file_dialog(nullptr, QStringLiteral("save"),
                                                                    QStringLiteral("ذخیره فایل اکسل"), data.path(),
                                                                    QStringLiteral("Excel (*.xlsx)")));
            dialog->resize(820, 480);
            dialog->show();
            // Longer than the other waits because Qt's own file dialog reads its folder in the
            // background and fills the list afterwards.
            wait(300);
            save(dialog.get(), QStringLiteral("base_file_dialog_%1").arg(theme));
        }
    }
    // Comes last because it changes the theme of the whole application; the scenes above rely on
    // run.theme being applied.
    for (const QString& theme : shots::themes_of_kind(run)) {
        app::ui::theme::apply(application, theme);
        auto box = W::_make_box(nullptr, QMessageBox::Warning, QStringLiteral("خطا"),
                                QStringLiteral("شماره پشتیبانی: +98 21 1234 5678"), QMessageBox::Ok, QMessageBox::Ok);
        box->show();
        wait(50);
        save(box.get(), QStringLiteral("base_box_%1").arg(theme));
    }
    // Done while the temporary folder still exists; `data` deletes it when the function returns.
    db.dispose();
    return failures == 0 ? 0 : 1;
}
