// The bill import window, its result windows and the bill details window,
// offscreen against a real company, with boxes, file dialogs and result
// windows answered through the seams.
#include "app/core/db/schema.h"
#include "app/ui/preview.h"
#include "app/services/base/base.h"
#include "app/services/bill_import/bill_import.h"
#include "app/services/bills/bills.h"
#include "app/ui/pages/imports/bill_import_dialog.h"
#include "app/ui/pages/drivers/drivers.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/search_combo.h"
#include "support/company.h"
#include "support/pages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringListModel>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>


using app::ui::widgets::DialogSeam;
namespace bi = app::services::bill_import;
namespace D = app::ui::pages::bill_import_dialog;

namespace {

const QStringList HEADERS = {QStringLiteral("تاریخ"),     QStringLiteral("شماره بارنامه"), QStringLiteral("نام راننده"),
                             QStringLiteral("پلاک"),      QStringLiteral("کرایه کل"),      QStringLiteral("سهم راننده"),
                             QStringLiteral("<i>رنگ</i>"), QStringLiteral("ردیف")};

struct ImportDialogTest : testing::Test {
    testing_support::TestCompany company;
    app::services::base::Context ctx{company.db, testing_support::TestCompany::session(QStringLiteral("admin"))};
    DialogSeam seam;
    QStringList shown;  // window titles of the result windows run

    void SetUp() override
    {
        D::set_exec_seam([this](QDialog* d) {
            shown.append(d->windowTitle());
            return int(QDialog::Accepted);
        });
    }
    void TearDown() override { D::set_exec_seam({}); }

    QString workbook(const QString& name, const QList<QStringList>& rows, const QStringList& headers = HEADERS)
    {
        const QString path = company.env.root() + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(headers.join(QLatin1Char(',')).toUtf8() + "\n");
        for (const QStringList& row : rows)
            f.write(row.join(QLatin1Char(',')).toUtf8() + "\n");
        return path;
    }
    QString sample()
    {
        return workbook(QStringLiteral("<b>ebl.csv"),
                        {{"1403/05/10", "100", "علی", "31ع74818", "10000000", "8000000", "قرمز", "1"},
                         {"1403/05/12", "101", "رضا", "31ع74918", "9000000", "7000000", "آبی", "2"}});
    }
    // Clicks «چاپ فاکتور فروش» in the bill details; answers the report window
    // it opened (null for none), and expects no box on the way.
    QPointer<app::reports::preview::ReportPreview> print_invoice(QWidget* details)
    {
        const QWidgetList before = QApplication::topLevelWidgets();
        seam.clear();
        QTest::mouseClick(button(details, QStringLiteral("چاپ فاکتور فروش")), Qt::LeftButton);
        EXPECT_TRUE(seam.boxes().isEmpty());
        QPointer<app::reports::preview::ReportPreview> preview;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<app::reports::preview::ReportPreview*>(w); p && !before.contains(w))
                preview = p;
        return preview;
    }
    QPushButton* button(QWidget* w, const QString& text)
    {
        for (auto* b : w->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    void load(D::BillImportDialog& dlg, const QString& path)
    {
        seam.file_name_next(path);
        QTest::mouseClick(button(&dlg, QStringLiteral("انتخاب فایل")), Qt::LeftButton);
    }
};

}  // namespace

// A fresh window: one mapping row per catalogue field, five marked, nothing
// loaded and both import buttons off.
TEST_F(ImportDialogTest, FreshWindow)
{
    D::BillImportDialog dlg(nullptr, ctx, QStringLiteral("1403/05/10"));
    EXPECT_EQ(dlg.form->rowCount(), bi::FIELDS.size());
    QStringList marked;
    for (const bi::Field& f : bi::FIELDS) {
        QComboBox* combo = dlg.combos.value(f.key);
        EXPECT_EQ(combo->count(), 1);
        EXPECT_TRUE(combo->currentData().isNull());
        if (dlg.field_labels.value(f.key)->text().endsWith(QStringLiteral(" •")))
            marked << f.key;
    }
    EXPECT_EQ(marked, (QStringList{"date", "driver_name", "plate", "freight_amount", "commission_amount"}));
    EXPECT_FALSE(dlg.btn_run->isEnabled());
    EXPECT_FALSE(dlg.btn_opening->isEnabled());
    EXPECT_EQ(dlg.table->rowCount(), 0);
    EXPECT_TRUE(dlg.update_existing->isChecked() && dlg.remember->isChecked());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("ورود بارنامه‌ها از اکسل EBL"));
}

// Loading fills the combos and the table; the summary escapes the file name
// and the leftover headings, and leaves out the row-number column.
TEST_F(ImportDialogTest, LoadAndMappingChanges)
{
    D::BillImportDialog dlg(nullptr, ctx, QStringLiteral("1403/05/10"));
    const QString path = sample();
    load(dlg, path);
    ASSERT_EQ(dlg.path, path);
    EXPECT_EQ(dlg.file_edit->text(), path);
    EXPECT_EQ(dlg.combos.value("bill_no")->currentData().toInt(), 1);
    EXPECT_TRUE(dlg.btn_run->isEnabled());
    EXPECT_EQ(dlg.table->rowCount(), 2);
    const QString info = dlg.info->text();
    EXPECT_TRUE(info.contains(QStringLiteral("&lt;b&gt;ebl.csv"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("&lt;i&gt;رنگ&lt;/i&gt;")));
    EXPECT_FALSE(info.contains(QStringLiteral("ردیف،")));
    EXPECT_TRUE(info.contains(QStringLiteral("2 ردیف بارنامه")));

    // The user turns the freight and the share off with the keyboard: the buttons go off.
    for (const char* key : {"freight_amount", "commission_amount"}) {
        QComboBox* combo = dlg.combos.value(key);
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Home);
    }
    EXPECT_FALSE(dlg.btn_run->isEnabled());
    EXPECT_FALSE(dlg.field_labels.value("freight_amount")->styleSheet().isEmpty());
    EXPECT_EQ(dlg.table->columnCount(), 4);

    // A file that cannot be read keeps what was loaded.
    const QString junk = company.env.root() + QStringLiteral("/junk.xls");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1garbage", 15));
    f.close();
    load(dlg, junk);
    EXPECT_EQ(dlg.path, path);
    ASSERT_FALSE(seam.boxes().isEmpty());
    EXPECT_TRUE(seam.boxes().last().text.startsWith(QStringLiteral("فایل قابل خواندن نیست.")));
}

// The ordinary import: the mapping is saved first, the report counts the rows,
// the result goes to the caller; one column for two fields is refused.
TEST_F(ImportDialogTest, RunImportsAndReports)
{
    D::BillImportDialog dlg(nullptr, ctx, QStringLiteral("1403/05/10"));
    load(dlg, sample());
    QComboBox* sender = dlg.combos.value("sender");
    sender->setCurrentIndex(sender->findData(1));  // the bill-number column twice
    seam.clear();
    QTest::mouseClick(dlg.btn_run, Qt::LeftButton);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, QStringLiteral("یک ستون فایل به بیش از یک فیلد نسبت داده شده است."));
    EXPECT_EQ(company.db.scalar("SELECT value FROM settings WHERE key='bill_import_mapping'").toString(), "{}");
    sender->setCurrentIndex(0);

    seam.clear();
    QTest::mouseClick(dlg.btn_run, Qt::LeftButton);
    ASSERT_TRUE(dlg.result_data);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.result_data->value("dates").toStringList(), (QStringList{"1403/05/10", "1403/05/12"}));
    ASSERT_FALSE(seam.boxes().isEmpty());
    const auto& report = seam.boxes()[0];
    EXPECT_EQ(report.title, QStringLiteral("نتیجه ورود بارنامه‌ها"));
    EXPECT_TRUE(report.text.contains(QStringLiteral("بارنامه جدید: 2")));
    EXPECT_NE(company.db.scalar("SELECT value FROM settings WHERE key='bill_import_mapping'").toString(), "{}");
    EXPECT_EQ(company.db.scalar("SELECT COUNT(*) FROM bills").toInt(), 2);
}

// The opening import goes through its preview window and stores opening bills.
TEST_F(ImportDialogTest, OpeningImportThroughItsPreview)
{
    D::BillImportDialog dlg(nullptr, ctx, QStringLiteral("1403/05/10"));
    load(dlg, sample());
    QTest::mouseClick(dlg.btn_opening, Qt::LeftButton);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], QStringLiteral("پیش‌نمایش بارنامه‌های قدیمی"));
    ASSERT_TRUE(dlg.result_data);
    EXPECT_EQ(company.db.scalar("SELECT COUNT(*) FROM bills WHERE source='opening'").toInt(), 2);
    EXPECT_EQ(seam.boxes().last().title, QStringLiteral("نتیجه ورود بارنامه‌های قدیمی"));

    // Again: every row is a duplicate, so no preview window opens and nothing is written.
    D::BillImportDialog again(nullptr, ctx, QStringLiteral("1403/05/10"));
    load(again, sample());
    shown.clear();
    QTest::mouseClick(again.btn_opening, Qt::LeftButton);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_FALSE(again.result_data);
    EXPECT_TRUE(seam.boxes().last().text.startsWith(QStringLiteral("ردیف قابل ثبتی نیست.")));
}

TEST_F(ImportDialogTest, OpeningPreviewWindow)
{
    const QVariantMap pv{{"total", 3},
                         {"ready", 1},
                         {"duplicates", 1},
                         {"errors", 0},
                         {"freight_total", 0},
                         {"commission_total", 2500000},
                         {"items", QVariantList{QVariantMap{{"status", "new"}, {"bill_no", "1"}},
                                                QVariantMap{{"status", "duplicate"}, {"bill_no", "2"}},
                                                QVariantMap{{"status", "odd"}, {"bill_no", "3"}}}}};
    D::OpeningPreviewDialog dlg(nullptr, pv);
    EXPECT_EQ(dlg.btn_save->text(), QStringLiteral("ثبت 1 بارنامه قدیمی"));
    EXPECT_TRUE(dlg.summary->text().contains(QStringLiteral("جمع کرایه قابل ثبت: <b>0</b>")));
    EXPECT_TRUE(dlg.summary->text().contains(QStringLiteral("2,500,000")));
    const auto& rows = dlg.table->rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].value("status_label").toString(), QStringLiteral("آماده ثبت"));
    EXPECT_EQ(rows[2].value("status_label").toString(), QStringLiteral("odd"));
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

TEST_F(ImportDialogTest, PlateWarningsWindow)
{
    D::PlateWarningsDialog dlg(nullptr, {QVariantMap{{"row", 2}, {"matched", QVariant()}, {"confidence", "weak"}},
                                         QVariantMap{{"row", 3}, {"matched", "حسن"}, {"confidence", "other"}}});
    const auto* model = dlg.table->model();
    EXPECT_EQ(model->index(0, 4).data().toString(), QStringLiteral("— راننده جدید —"));
    EXPECT_EQ(model->index(1, 4).data().toString(), QStringLiteral("حسن"));
    EXPECT_EQ(model->index(0, 5).data().toString(), QStringLiteral("تطبیق ضعیف"));
    EXPECT_EQ(app::ui::widgets::strip_isolates(model->index(1, 5).data().toString()), QStringLiteral("other"));
}

// Stored texts are shown as plain text; only the number zero counts as empty.
TEST_F(ImportDialogTest, BillDetails)
{
    const qint64 driver = company.db.write([](app::core::db::Connection& c) {
        return app::core::db::table("drivers").insert(c, {{"full_name", "<b>حسین</b>"}, {"mobile", "09121234567"}});
    });
    const qint64 id = company.db.write([&](app::core::db::Connection& c) {
        return app::core::db::table("bills").insert(
            c, {{"date", "1403/05/10"}, {"bill_no", "55"}, {"driver_id", driver}, {"freight_amount", 0},
                {"weight", 0.0}, {"account_no", "0"}, {"is_debtor", 1}, {"is_after_receipt", 1}, {"ar_status", "paid"},
                {"extra", R"({"<i>رنگ</i>": "<b>قرمز</b>", "خالی": ""})"}});
    });
    D::BillDetailsDialog dlg(nullptr, ctx, id);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("جزئیات بارنامه 55"));
    EXPECT_TRUE(dlg.header->text().contains(QStringLiteral("&lt;b&gt;حسین&lt;/b&gt;")));
    EXPECT_TRUE(dlg.header->text().contains(QStringLiteral("پرداخت‌شده )")));
    QStringList titles, values;
    for (int r = 0; r < dlg.form->rowCount(); ++r) {
        auto* title = dlg.form->itemAt(r, QFormLayout::LabelRole);
        auto* value = dlg.form->itemAt(r, QFormLayout::FieldRole);
        if (title && value) {
            titles << qobject_cast<QLabel*>(title->widget())->text();
            auto* v = qobject_cast<QLabel*>(value->widget());
            values << v->text();
            EXPECT_EQ(v->textFormat(), Qt::PlainText);
        }
    }
    EXPECT_FALSE(titles.contains(QStringLiteral("وزن")));
    EXPECT_TRUE(titles.contains(QStringLiteral("شماره حساب")));
    EXPECT_EQ(values[titles.indexOf(QStringLiteral("کرایه کل"))], QStringLiteral("0"));
    EXPECT_EQ(values[titles.indexOf(QStringLiteral("<i>رنگ</i>"))], QStringLiteral("<b>قرمز</b>"));
    EXPECT_TRUE(titles.contains(QStringLiteral("خالی")));

    // The invoice opens in the report preview; the details stay open.
    // (Only previews opened by this click count: an earlier test of the same
    // run may have left its own window to the event loop's deferred delete.)
    const auto open_previews = [] {
        QList<app::reports::preview::ReportPreview*> found;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<app::reports::preview::ReportPreview*>(w))
                found << p;
        return found;
    };
    const QList<app::reports::preview::ReportPreview*> before = open_previews();
    seam.clear();
    QTest::mouseClick(button(&dlg, QStringLiteral("چاپ فاکتور فروش")), Qt::LeftButton);
    EXPECT_TRUE(seam.boxes().isEmpty());
    QList<app::reports::preview::ReportPreview*> previews;
    for (auto* p : open_previews())
        if (!before.contains(p))
            previews << p;
    ASSERT_EQ(previews.size(), 1);
    for (auto* p : previews)
        delete p;

    // No bill with that id: the window still opens, titled with the id; its
    // invoice is refused in one box and no preview opens.
    D::BillDetailsDialog missing(nullptr, ctx, 999);
    EXPECT_EQ(missing.windowTitle(), QStringLiteral("جزئیات بارنامه 999"));
    seam.clear();
    QTest::mouseClick(button(&missing, QStringLiteral("چاپ فاکتور فروش")), Qt::LeftButton);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, QStringLiteral("بارنامه یافت نشد."));
}

// A bill imported from a file whose extra columns stand out of alphabetical
// order: its details list them under «اطلاعات تکمیلی فایل EBL» in the file's order.
TEST_F(ImportDialogTest, BillDetailsListTheFileColumnsInTheFileOrder)
{
    const QStringList headers = HEADERS.mid(0, 6) + QStringList{"ستون ب", "ستون الف", "Zeta"};
    const QString path = workbook(QStringLiteral("order.csv"),
                                  {{"1403/05/10", "300", "علی", "31ع74818", "10000000", "8000000", "ب۱", "الف۱", "z1"}},
                                  headers);
    D::BillImportDialog dlg(nullptr, ctx, QStringLiteral("1403/05/10"));
    load(dlg, path);
    seam.clear();
    QTest::mouseClick(dlg.btn_run, Qt::LeftButton);
    ASSERT_EQ(company.db.scalar("SELECT COUNT(*) FROM bills").toInt(), 1);
    const qint64 id = company.db.scalar("SELECT id FROM bills").toLongLong();

    D::BillDetailsDialog details(nullptr, ctx, id);
    QStringList titles, values;
    bool in_section = false;
    for (int r = 0; r < details.form->rowCount(); ++r) {
        if (auto* span = details.form->itemAt(r, QFormLayout::SpanningRole)) {
            const QString text = qobject_cast<QLabel*>(span->widget())->text();
            in_section = app::ui::widgets::strip_isolates(text) == QStringLiteral("اطلاعات تکمیلی فایل EBL");
            continue;
        }
        auto* title = details.form->itemAt(r, QFormLayout::LabelRole);
        auto* value = details.form->itemAt(r, QFormLayout::FieldRole);
        if (in_section && title && value) {
            titles << qobject_cast<QLabel*>(title->widget())->text();
            values << qobject_cast<QLabel*>(value->widget())->text();
        }
    }
    EXPECT_EQ(titles.join(" | ").toStdString(), "ستون ب | ستون الف | Zeta");
    EXPECT_EQ(values.join(" | ").toStdString(), "ب۱ | الف۱ | z1");
}

// The invoice preview opened from the details belongs to the outermost window,
// modal to it, so it stays open when the details (and the window between) close.
TEST_F(ImportDialogTest, InvoicePreviewOutlivesTheDetails)
{
    const qint64 id = company.db.write([](app::core::db::Connection& c) {
        return app::core::db::table("bills").insert(c, {{"date", "1403/05/10"}, {"bill_no", "56"}});
    });
    QWidget main;
    main.show();
    auto* between = new QDialog(&main);
    between->show();
    auto* details = new D::BillDetailsDialog(between, ctx, id);
    details->show();
    const QPointer<app::reports::preview::ReportPreview> preview = print_invoice(details);
    ASSERT_FALSE(preview.isNull());
    EXPECT_EQ(preview->parentWidget(), &main);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), preview.data());

    delete details;
    delete between;
    QCoreApplication::processEvents();
    ASSERT_FALSE(preview.isNull());
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->report().title, QStringLiteral("فاکتور فروش"));
    delete preview.data();
}

// A viewer prints a bill's first sales invoice from the details: the click
// issues its number and opens the preview, with no box.
TEST_F(ImportDialogTest, ViewerPrintsTheFirstInvoice)
{
    const qint64 id = company.db.write([](app::core::db::Connection& c) {
        return app::core::db::table("bills").insert(c, {{"date", "1403/05/10"}, {"bill_no", "57"}});
    });
    app::services::base::Context viewer{company.db, testing_support::TestCompany::session(QStringLiteral("viewer"))};
    D::BillDetailsDialog details(nullptr, viewer, id);
    const QPointer<app::reports::preview::ReportPreview> preview = print_invoice(&details);
    ASSERT_FALSE(preview.isNull());
    EXPECT_TRUE(preview->report().subtitle.startsWith(QStringLiteral("شماره فاکتور 1")));
    delete preview.data();
}

// The bills page opens the import window with the first date of its filter and,
// after an import, shows the days of the imported bills.
TEST_F(ImportDialogTest, BillsPageImportsAndShowsTheImportedDays)
{
    app::ui::pages::drivers::BillsPage page(ctx);
    page.setup();
    page.show();
    page.refresh();
    ASSERT_TRUE(testing_support::settle(page));
    const QString path = sample();
    QString opened_with;
    D::set_exec_seam([&](QDialog* d) {
        if (auto* import = qobject_cast<D::BillImportDialog*>(d)) {
            opened_with = import->default_date->value();
            import->load(path);
            QTest::mouseClick(import->btn_run, Qt::LeftButton);
            return import->result();
        }
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(button(&page, QStringLiteral("ورود اکسل")), Qt::LeftButton);
    EXPECT_FALSE(opened_with.isEmpty());
    ASSERT_TRUE(testing_support::settle(page));
    EXPECT_EQ(page.d_from->value(), QStringLiteral("1403/05/10"));
    EXPECT_EQ(page.d_to->value(), QStringLiteral("1403/05/12"));
    EXPECT_EQ(page.table->rows().size(), 2);
}

// After an import the bill form offers the drivers and destinations it
// brought, without waiting for the next visit of the page.
TEST_F(ImportDialogTest, BillsPageImportRefreshesTheFormChoices)
{
    app::ui::pages::drivers::BillsPage page(ctx);
    page.setup();
    page.show();
    page.refresh();
    ASSERT_TRUE(testing_support::settle(page));
    auto* driver = qobject_cast<app::ui::widgets::SearchCombo*>(page.w("driver_id"));
    ASSERT_NE(driver, nullptr);
    ASSERT_EQ(driver->count(), 0);
    auto* destinations = qobject_cast<QStringListModel*>(page._dest_completer->model());
    ASSERT_NE(destinations, nullptr);
    ASSERT_TRUE(destinations->stringList().isEmpty());

    const QString path = company.env.root() + QStringLiteral("/ebl-dest.csv");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("تاریخ,شماره بارنامه,نام راننده,پلاک,کرایه کل,سهم راننده,مقصد\n"
                           "1403/05/10,100,علی,31ع74818,10000000,8000000,مشهد\n")
                .toUtf8());
    f.close();
    D::set_exec_seam([&](QDialog* d) {
        if (auto* import = qobject_cast<D::BillImportDialog*>(d)) {
            import->load(path);
            QTest::mouseClick(import->btn_run, Qt::LeftButton);
            return import->result();
        }
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(button(&page, QStringLiteral("ورود اکسل")), Qt::LeftButton);
    ASSERT_TRUE(testing_support::settle(page));
    ASSERT_EQ(page.table->rows().size(), 1);
    QStringList offered;
    for (int i = 0; i < driver->count(); ++i)
        offered << driver->itemText(i);
    ASSERT_EQ(offered.size(), 1);
    EXPECT_TRUE(offered.first().startsWith(QStringLiteral("علی"))) << offered.first().toStdString();
    EXPECT_EQ(destinations->stringList(), QStringList{"مشهد"});
}
