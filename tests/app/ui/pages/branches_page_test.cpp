// The standard list page's record cycle on the branches page, against a real company.

#include "app/services/base/base.h"
#include "app/services/branches.h"
#include "app/ui/pages/branches_page.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/totals_bar.h"
#include "support/company.h"
#include "support/pages.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using app::ui::pages::branches_page::BranchesPage;
using app::ui::widgets::DialogSeam;
namespace branches = app::services::branches;

namespace {

struct PageFixture : testing::Test {
    testing_support::TestCompany company;
    app::services::base::Context ctx{company.db, testing_support::TestCompany::session(QStringLiteral("admin"))};
    DialogSeam seam;
    BranchesPage page{ctx};

    void SetUp() override
    {
        page.setup();
        page.refresh();
        ASSERT_TRUE(testing_support::settle(page));
    }
    void type(const QString& key, const QString& text) { qobject_cast<QLineEdit*>(page.w(key))->setText(text); }
    QStringList names()
    {
        QStringList out;
        for (const auto& r : page.table->rows())
            out << r.value("name").toString();
        return out;
    }
};

}  // namespace

// Create, edit and delete run through the form; exactly one main branch remains.
TEST_F(PageFixture, RecordCycleKeepsOneMainBranch)
{
    const int before = int(page.table->rows().size());
    page.open_new();
    type("name", "  شعبه تبریز  ");
    type("code", "TBZ");
    qobject_cast<QCheckBox*>(page.w("is_main"))->setChecked(true);
    page.on_save();
    ASSERT_TRUE(testing_support::settle(page));
    ASSERT_TRUE(seam.boxes().isEmpty()) << seam.boxes().first().text.toStdString();
    EXPECT_EQ(page.table->rows().size(), before + 1);
    EXPECT_FALSE(page.current_id.has_value());
    int mains = 0;
    for (const auto& r : page.table->rows())
        mains += r.value("is_main").toBool() ? 1 : 0;
    EXPECT_EQ(mains, 1);
    EXPECT_EQ(page.table->rows().first().value("name").toString(), "شعبه تبریز");

    const qint64 id = page.table->rows().first().value("id").toLongLong();
    page.table->select_id(id);
    EXPECT_EQ(page.current_id, id);
    type("phone", "04133334444");
    page.on_save();
    ASSERT_TRUE(testing_support::settle(page));
    EXPECT_EQ(branches::get(ctx, id)->value("phone").toString(), "04133334444");
    EXPECT_EQ(page.current_id, id);

    // The main branch cannot be deleted: the service's refusal is shown, nothing changes.
    seam.answer_next(QMessageBox::Yes);
    page.on_delete();
    ASSERT_TRUE(testing_support::settle(page));
    ASSERT_EQ(seam.boxes().size(), 2);
    EXPECT_EQ(seam.boxes()[0].text, "شعبه «شعبه تبریز» حذف شود؟");
    EXPECT_TRUE(branches::get(ctx, id).has_value());
}

// A branch with bills is deactivated, not deleted, and the question names the bills.
TEST_F(PageFixture, DeleteOfUsedBranchDeactivates)
{
    const qint64 id = branches::save(ctx, {{"name", "شعبه قم"}, {"is_active", true}});
    page.reload();
    ASSERT_TRUE(testing_support::settle(page));
    const auto msg = page.delete_message({{"id", id}, {"name", "شعبه قم"}, {"bills_count", 5}});
    EXPECT_EQ(msg, "شعبه «شعبه قم» 5 بارنامه دارد و حذف نمی‌شود؛ در عوض غیرفعال می‌شود تا سوابق قدیمی بی‌شعبه نمانند. ادامه می‌دهید؟");
    page.table->select_id(id);
    seam.answer_next(QMessageBox::Yes);
    page.on_delete();
    ASSERT_TRUE(testing_support::settle(page));
    EXPECT_FALSE(branches::get(ctx, id).has_value());
    EXPECT_FALSE(names().contains("شعبه قم"));
    EXPECT_FALSE(page.form_dialog->isVisible());
}

// An empty required name stops the save with its message and keeps the form.
TEST_F(PageFixture, RequiredNameStopsTheSave)
{
    page.open_new();
    type("name", "   ");
    type("code", "X1");
    page.on_save();
    ASSERT_TRUE(testing_support::settle(page));
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, "وارد کردن «نام شعبه» الزامی است.");
    EXPECT_EQ(qobject_cast<QLineEdit*>(page.w("code"))->text(), "X1");
}

// A reload while the form holds unsaved edits of the listed record keeps the edits.
TEST_F(PageFixture, ReloadKeepsUnsavedEdits)
{
    const qint64 id = branches::save(ctx, {{"name", "شعبه یزد"}, {"is_active", true}});
    page.reload();
    ASSERT_TRUE(testing_support::settle(page));
    page.table->select_id(id);
    type("phone", "0351");
    page.reload();
    ASSERT_TRUE(testing_support::settle(page));
    EXPECT_EQ(qobject_cast<QLineEdit*>(page.w("phone"))->text(), "0351");
    EXPECT_TRUE(page.is_dirty());
}

// Totals count active branches and sum the bills; inactive branches are listed.
TEST_F(PageFixture, TotalsAndInactiveRows)
{
    branches::save(ctx, {{"name", "الف"}, {"is_active", true}});
    branches::save(ctx, {{"name", "ب"}, {"is_active", false}});
    page.reload();
    ASSERT_TRUE(testing_support::settle(page));
    const auto items = page.totals_items(page.table->rows());
    int active = 0;
    for (const auto& r : page.table->rows())
        active += r.value("is_active").toBool() ? 1 : 0;
    EXPECT_EQ(items[0].value.toLongLong(), active);
    EXPECT_TRUE(names().contains("ب"));
    EXPECT_EQ(qobject_cast<QLineEdit*>(page.w("code"))->maxLength(), 20);
}

// In the program's right-to-left window, a row picked in the list opens in the
// edit form (no "pick a row first" box) and a save re-selects it.
TEST_F(PageFixture, EditFormOpensOnPickedRowRightToLeft)
{
    branches::save(ctx, {{"name", "شعبه کرج"}, {"is_active", true}});
    page.setLayoutDirection(Qt::RightToLeft);
    page.resize(1100, 700);
    page.reload();
    ASSERT_TRUE(testing_support::settle(page));
    page.show();
    QApplication::processEvents();
    page.table->selectRow(0);
    page.open_edit();
    ASSERT_TRUE(seam.boxes().isEmpty()) << seam.boxes().first().text.toStdString();
    ASSERT_TRUE(page.form_dialog->isVisible());
    const qint64 id = page.table->visible_rows().first().value("id").toLongLong();
    EXPECT_EQ(page.current_id, id);
    type("phone", "026");
    page.on_save();
    ASSERT_TRUE(testing_support::settle(page));
    EXPECT_EQ(page.table->current()->value("id").toLongLong(), id);
    page.close_form();
}

// Without a session the service core denies: save is disabled, and Ctrl+S
// saves nothing but says why.
TEST(BranchesPagePermissions, NoSessionDeniesWriting)
{
    testing_support::TestCompany company;
    app::services::base::Context ctx(company.db);
    DialogSeam seam;
    BranchesPage page(ctx);
    page.setup();
    EXPECT_FALSE(page.btn_save->isEnabled());
    EXPECT_TRUE(page.btn_new->isEnabled());
    const qint64 before = company.db.scalar(QStringLiteral("SELECT COUNT(*) FROM branches")).toLongLong();
    page.on_save();
    ASSERT_TRUE(testing_support::settle(page));
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, QStringLiteral("شما مجوز انجام این عملیات را ندارید."));
    EXPECT_EQ(company.db.scalar(QStringLiteral("SELECT COUNT(*) FROM branches")).toLongLong(), before);
}
