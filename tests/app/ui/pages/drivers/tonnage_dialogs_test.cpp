// The delivered tonnage and opening-debt windows driven offscreen with real
// keys: quick tonnage's keyboard flow, the factory import's preview and run,
// one bill's tonnage, and the opening-debt import's modes, run and undo.
#include "app/services/bills/fixture.h"
#include "app/services/sheet_files.h"
#include "app/ui/pages/imports/debt_import_dialog.h"
#include "app/ui/pages/drivers/delivery_dialog.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/dialogs.h"
#include "support/keys.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

using namespace bills_testing;
namespace dd = app::ui::pages::delivery_dialog;
namespace di = app::ui::pages::debt_import_dialog;
namespace W = app::ui::widgets;
using testing_support::press;
using testing_support::type_text;

namespace {

class TonnageUiTest : public CompanyTest {
protected:
    void SetUp() override
    {
        CompanyTest::SetUp();
        driver = add_driver(QStringLiteral("رضا کریمی"), QStringLiteral("345"), QStringLiteral("12"));
    }
    QString file(const QString& name) { return company.env.root() + QLatin1Char('/') + name; }
    QVariantMap bill_row(const QString& no, const QVariant& weight, const QVariant& delivered = {},
                         const QString& date = QStringLiteral("1403/05/10"))
    {
        const qint64 id = add_bill({{"bill_no", no}, {"date", date}, {"driver_id", driver}, {"weight", weight},
                                    {"delivered_weight", delivered}, {"freight_amount", 50000000}});
        return {{"id", id}, {"bill_no", no}, {"date", date}, {"driver_name", "رضا کریمی"}, {"plate", "345 ع 12"},
                {"weight", weight}, {"delivered_weight", delivered}, {"freight_amount", 50000000}};
    }
    QVariant weight_of(const QVariant& id) { return scalar("SELECT delivered_weight FROM bills WHERE id = :i", {{"i", id}}); }
    static void show(QDialog& dlg)
    {
        dlg.show();
        dlg.activateWindow();
        QApplication::setActiveWindow(&dlg);
        QApplication::processEvents();
    }
    qint64 driver = 0;
};

// A dialog's «ذخیره»: Return in its box only moves on.
QPushButton* save_button(QDialog& dlg)
{
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("ذخیره"))
            return b;
    return nullptr;
}

// kilograms shown as tons: grouping, at most three decimals, nothing for none.
TEST(TonsText, Shows)
{
    EXPECT_EQ(dd::_tons(QVariant()), QString());
    EXPECT_EQ(dd::_tons(0), QString());
    EXPECT_EQ(dd::_tons(QString()), QString());
    EXPECT_EQ(dd::_tons(24920), QStringLiteral("24.92"));
    EXPECT_EQ(dd::_tons(5000), QStringLiteral("5"));
    EXPECT_EQ(dd::_tons(100), QStringLiteral("0.1"));
    EXPECT_EQ(dd::_tons(1234567), QStringLiteral("1,234.567"));
    EXPECT_EQ(dd::_tons(0.4), QStringLiteral("0"));
    EXPECT_EQ(dd::_tons(QStringLiteral("24920")), QStringLiteral("24.92"));
}

// Enter moves from box to box (past a locked day's read-only box) and never
// presses a button; Enter in the last box saves the changed bills once,
// through the checked road, and closes the window.
TEST_F(TonnageUiTest, QuickTonnageEnterFlow)
{
    insert("daily_sheets", {{"date", "1403/05/11"}, {"status", "closed"}});
    const QVariantMap a = bill_row("A", 25000);
    const QVariantMap locked = bill_row("L", 25000, 9000, "1403/05/11");
    const QVariantMap b = bill_row("B", 25000, 24000);
    const QVariantMap c = bill_row("C", 25000);
    dd::QuickTonnageDialog dlg(nullptr, *ctx, {a, locked, b, c, {{"bill_no", "no id"}}});
    ASSERT_EQ(dlg.edits.size(), 4);
    EXPECT_TRUE(dlg.edits[1]->isReadOnly());
    EXPECT_EQ(dlg.edits[2]->text(), QStringLiteral("24"));
    show(dlg);
    EXPECT_EQ(QApplication::focusWidget(), dlg.edits[0]);
    type_text(dlg.edits[0], QStringLiteral("۲۴/۹۲۰"));
    press(dlg.edits[0], Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), dlg.edits[2]);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(weight_of(a["id"]).isNull());
    type_text(dlg.edits[2], QStringLiteral("abc"));  // replaces the selected text
    EXPECT_TRUE(dlg.summary->text().contains(QStringLiteral("عدد نامفهوم")));
    press(dlg.edits[2], Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), dlg.edits[3]);
    type_text(dlg.edits[3], QStringLiteral("24920.5"));
    W::DialogSeam seam;
    seam.answer_next(QMessageBox::Yes);  // the rest are saved despite the unreadable box
    press(dlg.edits[3], Qt::Key_Enter);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.saved, 2);
    EXPECT_EQ(weight_of(a["id"]).toDouble(), 24920.0);
    EXPECT_EQ(weight_of(b["id"]).toDouble(), 24000.0);
    EXPECT_EQ(weight_of(c["id"]).toDouble(), 24920.5);
    EXPECT_EQ(weight_of(locked["id"]).toDouble(), 9000.0);
}

// Copying the bill tonnage fills only blank boxes; Escape with typed tonnage
// asks before dropping it.
TEST_F(TonnageUiTest, QuickTonnageCopyAndEscape)
{
    const QVariantMap a = bill_row("A", 25000);
    const QVariantMap b = bill_row("B", QVariant());
    dd::QuickTonnageDialog dlg(nullptr, *ctx, {a, b});
    show(dlg);
    dlg.fill_from_bill();
    EXPECT_EQ(dlg.edits[0]->text(), QStringLiteral("25"));
    EXPECT_EQ(dlg.edits[1]->text(), QString());
    W::DialogSeam seam;
    seam.answer_next(QMessageBox::Cancel);
    press(dlg.edits[0], Qt::Key_Escape);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(weight_of(a["id"]).isNull());
}

// The factory import reads and matches on the job runner, shows the freight on
// both bases, re-matches from memory when the window changes, and records the
// fillable bill.
TEST_F(TonnageUiTest, FactoryImport)
{
    const QVariantMap a = bill_row("A", 25000, QVariant(), "1403/05/09");
    bill_row("H", 25000, 20000, "1403/05/12");
    const QString path = file("factory.csv");
    sheet_files::write_csv(path, {{"تاریخ", "پلاک", "تناژ تحویلی", "حواله"},
                                  {"1403/05/10", "345 ع 12", "24/350", "1"},
                                  {"1403/05/12", "345 ع 12", "24", "2"},
                                  {"1403/05/20", "345 ع 12", "24", "<b>3</b>"}});
    dd::DeliveryImportDialog dlg(nullptr, *ctx, QStringLiteral("1403/05/10"));
    dlg.window_days->setValue(0);  // no file yet: nothing is read
    dlg.open_file(path);
    EXPECT_EQ(dlg.m_table->rowCount(), 1);
    EXPECT_FALSE(dlg.btn_run->isEnabled());
    QFile::remove(path);  // the rows are matched again from memory, the file is not read twice
    dlg.window_days->setValue(1);
    ASSERT_EQ(dlg.m_table->rowCount(), 2);
    EXPECT_EQ(dlg.u_table->rowCount(), 1);
    EXPECT_EQ(dlg.u_table->item(0, 4)->text(), QStringLiteral("<b>3</b>"));
    EXPECT_EQ(dlg.m_table->item(0, 7)->text(), QStringLiteral("48,700,000"));
    EXPECT_EQ(dlg.m_table->item(1, 9)->text(), QStringLiteral("قبلاً تکمیل شده"));
    EXPECT_TRUE(dlg.info->text().contains(QStringLiteral("factory.csv")));
    EXPECT_TRUE(dlg.btn_run->isEnabled());
    W::DialogSeam seam;
    dlg.btn_run->click();
    EXPECT_EQ(dlg.applied, 1);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(weight_of(a["id"]).toDouble(), 24350.0);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_TRUE(seam.boxes().first().text.contains(QStringLiteral("1 بارنامه قبلاً تناژ تحویلی داشت")));
}

// One bill: typed tonnage previews the freight on the delivery basis and is
// saved; an unreadable text is refused and writes nothing.
TEST_F(TonnageUiTest, TonnageEdit)
{
    const QVariantMap a = bill_row("A", 25000, 24920);
    dd::TonnageEditDialog dlg(nullptr, *ctx, a);
    EXPECT_EQ(dlg.tons->text(), QStringLiteral("24.92"));
    EXPECT_TRUE(dlg.preview->text().startsWith(QStringLiteral("24,920 کیلوگرم")));
    show(dlg);
    dlg.tons->selectAll();
    type_text(dlg.tons, QStringLiteral("x"));
    W::DialogSeam seam;
    QTest::mouseClick(save_button(dlg), Qt::LeftButton);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes().first().text, QStringLiteral("تناژ تحویلی معتبر نیست."));
    EXPECT_EQ(weight_of(a["id"]).toDouble(), 24920.0);
    dlg.tons->selectAll();
    type_text(dlg.tons, QStringLiteral("24350"));
    EXPECT_TRUE(dlg.preview->text().contains(QStringLiteral("48,700,000")));
    QTest::mouseClick(save_button(dlg), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(weight_of(a["id"]).toDouble(), 24350.0);
}

// ---- opening debts

// Switching the mode shows the other table and previews the same file again;
// a run records the ready rows and adds them to `imported`; picking another
// file clears the preview first, so a failed preview cannot import old rows.
TEST_F(TonnageUiTest, DebtImportModesAndRun)
{
    add_bill({{"bill_no", "77"}, {"driver_id", driver}, {"commission_amount", 900000}});
    const QString path = file("debts.csv");
    sheet_files::write_csv(path, {{"نام راننده", "مبلغ بدهی", "شماره بارنامه"},
                                  {"علی <i>نو</i>", "1000", "77"},
                                  {"", "2000", "78"}});
    di::DebtImportDialog dlg(nullptr, *ctx);
    EXPECT_FALSE(dlg.btn_run->isEnabled());
    EXPECT_TRUE(dlg.table_numbers->isHidden());
    dlg.open_file(path);
    EXPECT_EQ(dlg.table->rows().size(), 2);
    EXPECT_TRUE(dlg.btn_run->isEnabled());
    EXPECT_TRUE(dlg.info->text().contains(QStringLiteral("آماده ثبت: 1")));

    dlg.mode_combo->setCurrentIndex(1);
    EXPECT_FALSE(dlg.table_numbers->isHidden());
    EXPECT_TRUE(dlg.table->isHidden());
    EXPECT_EQ(dlg.table_numbers->rows().size(), 2);
    EXPECT_EQ(dlg.pv->value("not_found").toInt(), 1);
    EXPECT_EQ(dlg.btn_run->text(), QStringLiteral("ثبت بدهی‌های بارنامه‌ها"));

    W::DialogSeam seam;
    seam.answer_next(QMessageBox::Yes);
    dlg.btn_run->click();
    EXPECT_EQ(dlg.imported, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM debts WHERE category = 'opening'"), 1);
    EXPECT_FALSE(dlg.btn_run->isEnabled());  // the same file previews again: the bill is a duplicate now

    const QString broken = file("broken.csv");
    sheet_files::write_csv(broken, {{"چیزی"}, {"x"}});
    dlg.open_file(broken);
    EXPECT_FALSE(dlg.pv.has_value());
    EXPECT_FALSE(dlg.btn_run->isEnabled());
    EXPECT_EQ(dlg.table_numbers->rows().size(), 0);
}

// The batches tab lists the import and undoes it after the question.
TEST_F(TonnageUiTest, DebtImportUndo)
{
    const QString path = file("debts.csv");
    sheet_files::write_csv(path, {{"نام راننده", "مبلغ بدهی"}, {"رضا کریمی", "1000"}, {"رضا کریمی", "2000"}});
    di::DebtImportDialog dlg(nullptr, *ctx);
    dlg.open_file(path);
    W::DialogSeam seam;
    seam.answer_next(QMessageBox::Yes);
    dlg.btn_run->click();
    ASSERT_EQ(dlg.imported, 2);
    dlg.tabs->setCurrentIndex(1);
    ASSERT_EQ(dlg.batch_table->rows().size(), 1);
    seam.clear();
    dlg.undo();
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes().first().text, QStringLiteral("یک دسته را از فهرست انتخاب کنید."));
    dlg.batch_table->selectionModel()->select(dlg.batch_table->model()->index(0, 0),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    dlg.batch_table->setCurrentIndex(dlg.batch_table->model()->index(0, 0));
    seam.answer_next(QMessageBox::Yes);
    dlg.undo();
    EXPECT_EQ(count("SELECT COUNT(*) FROM debts"), 0);
    EXPECT_EQ(dlg.batch_table->rows().size(), 0);
    EXPECT_EQ(dlg.imported, 2);
}

}  // namespace
