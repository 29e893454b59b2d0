// The payroll page on a real company: the payslip form's live sum typed with
// real keys, the month's list and its search, the monthly run, the rights,
// and the printed payslip read back from its PDF.

#include "app/ui/preview.h"
#include "app/reports/report_pdf.h"
#include "app/services/base/base.h"
#include "app/services/payroll.h"
#include "app/ui/pages/finance/finance_pages.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/money_edit.h"
#include "app/ui/widgets/search_combo.h"
#include "app/ui/widgets/totals_bar.h"
#include "support/company.h"
#include "support/keys.h"
#include "support/pages.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

using app::ui::pages::finance_pages::PayrollPage;
using app::ui::pages::finance_pages::PayrollTab;
using app::ui::widgets::DialogSeam;
using testing_support::TestCompany;
namespace payroll = app::services::payroll;
namespace W = app::ui::widgets;

namespace {

struct PayrollPageTest : testing::Test {
    TestCompany company;
    app::services::base::Context ctx{company.db, TestCompany::session(QStringLiteral("admin"))};
    DialogSeam seam;
    std::unique_ptr<PayrollPage> page;
    PayrollTab* tab = nullptr;

    void open()
    {
        page = std::make_unique<PayrollPage>(ctx);
        page->setLayoutDirection(Qt::RightToLeft);
        page->resize(1200, 760);
        page->show();
        tab = page->payroll_tab;
        page->refresh();
        ASSERT_TRUE(testing_support::settle(*tab));
    }
    void TearDown() override
    {
        if (tab)
            tab->close_form();
    }
    qint64 employee(const QString& name, qint64 salary, const QString& position = {})
    {
        return payroll::save_employee(ctx, {{"full_name", name}, {"base_salary", salary}, {"position", position}});
    }
    W::MoneyEdit* money(const QString& key) { return qobject_cast<W::MoneyEdit*>(tab->w(key)); }
    // The sum label as read: isolates and markup gone.
    QString sum_text()
    {
        QTextDocument doc;
        doc.setHtml(tab->sum_lbl->text());
        return W::strip_isolates(doc.toPlainText());
    }
    QStringList names()
    {
        QStringList out;
        for (const auto& r : tab->table->visible_rows())
            out << r.value("full_name").toString();
        return out;
    }
    void choose_month(int y, int m)
    {
        tab->f_year->setCurrentIndex(tab->f_year->findData(y));
        tab->f_month->setCurrentIndex(tab->f_month->findData(m));
        ASSERT_TRUE(testing_support::settle(*tab));
    }
};

// A new payslip starts on the filters' month with the bank transfer and a zero
// sum; typed amounts update the sum at once, and a negative net keeps its sign.
TEST_F(PayrollPageTest, LiveSumFollowsTypedAmounts)
{
    employee("رضا کریمی", 30000000);
    open();
    const int year = app::core::jalali::current_year_month().year;
    choose_month(year, 7);
    QTest::mouseClick(tab->btn_add, Qt::LeftButton);
    ASSERT_TRUE(tab->form_dialog->isVisible());
    tab->form_dialog->activateWindow();
    QApplication::setActiveWindow(tab->form_dialog);
    QApplication::processEvents();
    EXPECT_EQ(qobject_cast<QComboBox*>(tab->w("year"))->currentData().toInt(), year);
    EXPECT_EQ(qobject_cast<QComboBox*>(tab->w("month"))->currentData().toInt(), 7);
    EXPECT_EQ(qobject_cast<QComboBox*>(tab->w("payment_method"))->currentText(), "حواله بانکی");
    EXPECT_EQ(sum_text(), "جمع حقوق و مزایا: 0 | کسورات: 0\nخالص پرداختی: 0 ریال");

    money("base_salary")->setFocus();
    testing_support::type_text(money("base_salary"), "30000000");
    EXPECT_EQ(sum_text(), "جمع حقوق و مزایا: 30,000,000 | کسورات: 0\nخالص پرداختی: 30,000,000 ریال");
    testing_support::type_text(money("tax_deduction"), "۲۰۰۰۰۰۰");
    EXPECT_EQ(sum_text(), "جمع حقوق و مزایا: 30,000,000 | کسورات: 2,000,000\nخالص پرداختی: 28,000,000 ریال");
    testing_support::type_text(money("other_deduction"), "29000000");
    EXPECT_TRUE(sum_text().endsWith("خالص پرداختی: -1,000,000 ریال")) << sum_text().toStdString();

    // Saving it is the service's to refuse; the form keeps what was typed.
    auto* who = qobject_cast<W::SearchCombo*>(tab->w("employee_id"));
    who->setFocus();
    testing_support::type_text(who->lineEdit(), "رضا کریمی");
    if (who->completer() && who->completer()->popup()->isVisible())
        who->completer()->popup()->hide();
    ASSERT_FALSE(who->current_data().isNull());
    testing_support::press(money("bonus"), Qt::Key_S, Qt::ControlModifier);
    ASSERT_FALSE(seam.boxes().isEmpty());
    EXPECT_EQ(seam.boxes().last().text, "جمع کسورات از جمع حقوق و مزایا بیشتر است.");
    EXPECT_EQ(money("other_deduction")->value(), 29000000);

    // Corrected, it saves; the cleared form shows zeros again.
    money("other_deduction")->setFocus();
    testing_support::press(money("other_deduction"), Qt::Key_A, Qt::ControlModifier);
    testing_support::press(money("other_deduction"), Qt::Key_Backspace);
    testing_support::press(money("bonus"), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(testing_support::settle(*tab));
    ASSERT_EQ(payroll::list_payroll(ctx, year, 7).size(), 1);
    EXPECT_EQ(payroll::list_payroll(ctx, year, 7).first().value("net").toLongLong(), 28000000);
    EXPECT_EQ(sum_text(), "جمع حقوق و مزایا: 0 | کسورات: 0\nخالص پرداختی: 0 ریال");
}

// The monthly run drafts the month of the filters, once; the list, its totals
// and the toast follow. The search keeps name or position, Arabic letters
// matching Persian ones, within the month.
TEST_F(PayrollPageTest, MonthlyRunAndSearch)
{
    employee("علی یکتا", 10000000, "حسابدار");
    employee("کاوه نیک", 20000000, "راننده");
    open();
    choose_month(1403, 5);
    EXPECT_TRUE(names().isEmpty());
    EXPECT_EQ(tab->totals_items(tab->table->visible_rows())[3].value.toLongLong(), 0);
    seam.answer_next(QMessageBox::Yes);
    QTest::mouseClick(tab->btn_gen, Qt::LeftButton);
    ASSERT_TRUE(testing_support::settle(*tab));
    EXPECT_EQ(seam.boxes().first().text,
              "برای همه کارکنان فعال، لیست حقوق مرداد 1403 بر اساس حقوق پایه ایجاد شود؟ (ردیف‌های موجود تغییر نمی‌کنند)");
    EXPECT_EQ(names(), (QStringList {"علی یکتا", "کاوه نیک"}));
    const auto items = tab->totals_items(tab->table->visible_rows());
    EXPECT_EQ(items[0].value.toLongLong(), 2);
    EXPECT_EQ(items[1].value.toLongLong(), 30000000);
    EXPECT_EQ(items[2].value.toLongLong(), 0);
    seam.answer_next(QMessageBox::Yes);
    QTest::mouseClick(tab->btn_gen, Qt::LeftButton);
    ASSERT_TRUE(testing_support::settle(*tab));
    EXPECT_EQ(payroll::list_payroll(ctx, 1403, 5).size(), 2);

    tab->search->setFocus();
    // The name typed with the Arabic kaf.
    testing_support::type_text(tab->search, QString("كاوه"));  // text-as-typed
    QTest::qWait(300);
    ASSERT_TRUE(testing_support::settle(*tab));
    EXPECT_EQ(names(), QStringList {"کاوه نیک"});
    tab->search->clear();
    testing_support::type_text(tab->search, QString("حسابدار"));
    QTest::qWait(300);
    ASSERT_TRUE(testing_support::settle(*tab));
    EXPECT_EQ(names(), QStringList {"علی یکتا"});
    EXPECT_EQ(tab->totals_items(tab->table->visible_rows())[0].value.toLongLong(), 1);
    choose_month(1403, 6);
    EXPECT_TRUE(names().isEmpty());
}

// Without payroll.edit the save and the monthly run stay disabled; without
// payroll.delete the delete button never is enabled.
TEST_F(PayrollPageTest, ButtonsFollowTheRights)
{
    app::services::base::Context viewer(company.db, TestCompany::session(QStringLiteral("custom"), 8,
                                                                         QStringLiteral("v"),
                                                                         QSet<QString> {"payroll.view"}));
    const qint64 emp = employee("رضا", 100);
    payroll::save_payroll(ctx, {{"employee_id", emp}, {"year", 1403}, {"month", 5}});
    PayrollPage p(viewer);
    p.refresh();
    ASSERT_TRUE(testing_support::settle(*p.payroll_tab));
    EXPECT_FALSE(p.payroll_tab->btn_save->isEnabled());
    EXPECT_FALSE(p.payroll_tab->btn_gen->isEnabled());
    p.payroll_tab->f_year->setCurrentIndex(p.payroll_tab->f_year->findData(1403));
    p.payroll_tab->f_month->setCurrentIndex(p.payroll_tab->f_month->findData(5));
    ASSERT_TRUE(testing_support::settle(*p.payroll_tab));
    p.payroll_tab->table->selectRow(0);
    ASSERT_TRUE(p.payroll_tab->current_id.has_value());
    EXPECT_FALSE(p.payroll_tab->btn_delete->isEnabled());
    EXPECT_FALSE(p.payroll_tab->btn_gen->isEnabled());
}

// A payslip of a retired employee opens with that employee offered and marked;
// the payslip button prints it, and the PDF reads the employee, the month and
// the amounts. Without a payslip in the form it only says so.
TEST_F(PayrollPageTest, PrintedPayslipOfARetiredEmployee)
{
    if (!report_pdf::have_poppler())
        GTEST_SKIP() << "poppler-utils missing";
    const qint64 emp = employee("مریم احمدی", 45000000, "حسابدار");
    payroll::save_payroll(ctx, {{"employee_id", emp}, {"year", 1403}, {"month", 5}, {"base_salary", 45000000},
                                {"overtime", 3000000}, {"insurance_deduction", 3150000},
                                {"paid_date", "1403/05/30"}});
    ASSERT_EQ(payroll::delete_employee(ctx, emp), "deactivated");
    open();
    QTest::mouseClick(tab->btn_payslip, Qt::LeftButton);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes().first().text, "یک ردیف حقوق را انتخاب کنید.");

    choose_month(1403, 5);
    tab->table->setFocus();
    tab->table->selectRow(0);
    ASSERT_TRUE(tab->current_id.has_value());
    auto* who = qobject_cast<W::SearchCombo*>(tab->w("employee_id"));
    EXPECT_EQ(who->currentText(), "مریم احمدی (غیرفعال)");
    EXPECT_EQ(who->current_data().toLongLong(), emp);
    // A change of month keeps the loaded payslip for printing.
    choose_month(1403, 6);
    ASSERT_TRUE(tab->current_id.has_value());

    QTest::mouseClick(tab->btn_payslip, Qt::LeftButton);
    app::reports::preview::ReportPreview* preview = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<app::reports::preview::ReportPreview*>(w))
            preview = p;
    ASSERT_TRUE(preview);
    QTemporaryDir dir;
    const QString path = dir.filePath("فیش.pdf");
    seam.file_name_next(path);
    QTest::mouseClick(preview->btn_pdf, Qt::LeftButton);
    ASSERT_TRUE(testing_support::until([&] { return QFileInfo(path).size() > 0; }));
    delete preview;
    // pdftotext moves blanks and embedding marks around runs: compare bare.
    auto bare = [](QString t) {
        t = t.normalized(QString::NormalizationForm_KC);
        t.removeIf([](QChar c) { return c.category() == QChar::Other_Format || c.isSpace(); });
        return t;
    };
    const QString text = bare(report_pdf::text(path));
    for (const QString& want : {QString("فیش حقوقی"), QString("مرداد 1403"), QString("مریم احمدی"),
                                QString("حسابدار"), QString("48,000,000"), QString("3,150,000"),
                                QString("44,850,000"), QString("1403/05/30"), QString("حواله بانکی")})
        EXPECT_TRUE(text.contains(bare(want))) << want.toStdString() << "\n" << text.toStdString();

    // Leaving the payslip: the retired employee is no longer offered.
    tab->clear_form();
    EXPECT_LT(who->findData(emp), 0);
}

// The employees tab: the totals count active employees only.
TEST_F(PayrollPageTest, EmployeesTabTotalsCountActiveOnly)
{
    employee("آ", 100);
    const qint64 b = employee("ب", 200);
    payroll::save_payroll(ctx, {{"employee_id", b}, {"year", 1403}, {"month", 5}});
    payroll::delete_employee(ctx, b);
    open();
    page->tabs->setCurrentIndex(1);
    ASSERT_TRUE(testing_support::settle(*page->employees_tab));
    EXPECT_EQ(page->employees_tab->table->rows().size(), 2);
    const auto items = page->employees_tab->totals_items(page->employees_tab->table->rows());
    EXPECT_EQ(items[0].value.toLongLong(), 1);
    EXPECT_EQ(items[1].value.toLongLong(), 100);
}

}  // namespace
