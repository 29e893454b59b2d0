// The drivers page against a real company: the list, filters and totals, the
// bank boxes that follow the plate's record, stored choices kept, the plate
// search, and the texts of its result boxes and dialogs.

#include "app/core/db/db.h"
#include "app/core/db/schema.h"
#include "app/services/base/base.h"
#include "app/services/drivers/drivers.h"
#include "app/services/plate_banks.h"
#include "app/ui/pages/after_receipt/after_receipt_page.h"
#include "app/ui/pages/drivers/drivers.h"
#include "app/ui/pages/drivers/internal.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/digit_boxes.h"
#include "app/ui/widgets/multi_select.h"
#include "app/ui/widgets/plate_edit.h"
#include "support/company.h"
#include "support/keys.h"
#include "support/pages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

using app::ui::pages::drivers::DriversPage;
using app::ui::pages::drivers::HandoverDialog;
using app::ui::pages::drivers::SimilarPlatesDialog;
using app::ui::widgets::DialogSeam;
namespace drv = app::services::drivers;
namespace plate_banks = app::services::plate_banks;

namespace {

struct DriversFixture : testing::Test {
    testing_support::TestCompany company;
    app::services::base::Context ctx{company.db, testing_support::TestCompany::session(QStringLiteral("admin"))};
    DialogSeam seam;
    DriversPage page{ctx};

    qint64 add(const QString& name, const QString& two, const QString& three, bool active = true)
    {
        return drv::save(ctx, {{"full_name", name}, {"plate_two", two}, {"plate_letter", "ع"}, {"plate_three", three},
                               {"plate_iran", "45"}, {"is_active", active}});
    }
    void debt(qint64 driver, qint64 debit, qint64 credit)
    {
        company.db.write([&](app::core::db::Connection& c) {
            c.execute("INSERT INTO debts (driver_id, date, debit, credit, status, source, category, uid) VALUES (:d, '1403/05/01', :de, :cr, 'open', 'manual', 'manual', lower(hex(randomblob(16))))",
                      {{"d", driver}, {"de", debit}, {"cr", credit}});
        });
    }
    void load()
    {
        page.reload();
        ASSERT_TRUE(testing_support::settle(page));
    }
    QStringList names()
    {
        QStringList out;
        for (const auto& r : page.table->rows())
            out << r.value("full_name").toString();
        return out;
    }
    void SetUp() override
    {
        page.setup();
        page.refresh();
        ASSERT_TRUE(testing_support::settle(page));
    }
};

// Answers the next plate bank dialog with `act` once it is up.
void answer_bank_dialog(std::function<void(app::ui::pages::after_receipt_page::BankInfoDialog*)> act)
{
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        if (auto* d = qobject_cast<app::ui::pages::after_receipt_page::BankInfoDialog*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            act(d);
            if (d->isVisible())
                d->reject();
        }
    });
    poll->start();
}

}  // namespace

// Balances of 100, -40 and 0: totals 3, 1, 100; only debtors keeps the one
// above 0; an inactive driver shows only with "فقط فعال‌ها" unticked.
TEST_F(DriversFixture, FiltersAndTotals)
{
    const qint64 a = add("احمد", "11", "111");
    const qint64 b = add("بهرام", "22", "222");
    add("جواد", "33", "333");
    add("داود", "44", "444", false);
    debt(a, 100, 0);
    debt(b, 0, 40);
    load();
    EXPECT_EQ(names(), (QStringList{"احمد", "بهرام", "جواد"}));
    const auto totals = page.totals_items(page.table->rows());
    ASSERT_EQ(totals.size(), 3);
    EXPECT_EQ(totals[0].value.toLongLong(), 3);
    EXPECT_EQ(totals[1].value.toLongLong(), 1);
    EXPECT_EQ(totals[2].value.toLongLong(), 100);

    page.only_debtors->setChecked(true);
    ASSERT_TRUE(testing_support::settle(page));
    EXPECT_EQ(names(), QStringList{"احمد"});
    page.only_debtors->setChecked(false);
    page.only_active->setChecked(false);
    ASSERT_TRUE(testing_support::settle(page));
    EXPECT_EQ(names(), (QStringList{"احمد", "بهرام", "جواد", "داود"}));
}

// The plate search narrows by any piece of a plate; empty number boxes do not filter.
TEST_F(DriversFixture, PlateSearch)
{
    add("احمد", "31", "111");
    add("بهرام", "22", "231");
    load();
    EXPECT_TRUE(page.plate_filter().isEmpty());
    page.plate_search->two->setText("31");
    for (int i = 0; i < 100 && names().size() != 1; ++i)
        QTest::qWait(20);
    ASSERT_TRUE(testing_support::settle(page));
    EXPECT_EQ(names(), QStringList{"احمد"});
}

// Digits alone find a plate of any letter: the letter box, left at its «ع»,
// is no filter; a letter typed into the plate narrows to that letter.
TEST_F(DriversFixture, PlateDigitsAloneIgnoreTheUntouchedLetter)
{
    drv::save(ctx, {{"full_name", "کاوه"}, {"plate_two", "44"}, {"plate_letter", "ب"}, {"plate_three", "777"},
                    {"plate_iran", "45"}, {"is_active", true}});
    add("بهرام", "22", "778");
    load();
    page.plate_search->three->setFocus();
    testing_support::type_text(page.plate_search->three, QStringLiteral("۷۷"));
    for (int i = 0; i < 100 && names().size() != 2; ++i)
        QTest::qWait(20);
    ASSERT_TRUE(testing_support::settle(page));
    QStringList both = names();
    both.sort();
    EXPECT_EQ(both, (QStringList{"بهرام", "کاوه"}));
    EXPECT_TRUE(page.plate_filter().value("plate_letter").isNull());

    // "ب" typed in the two-digit box picks the letter.
    page.plate_search->two->setFocus();
    testing_support::type_text(page.plate_search->two, QStringLiteral("ب"));
    for (int i = 0; i < 100 && names().size() != 1; ++i)
        QTest::qWait(20);
    ASSERT_TRUE(testing_support::settle(page));
    EXPECT_EQ(names(), QStringList{"کاوه"});
}

// The search box hands its text to the drivers service, which also matches
// the national code and the plate's digits written together: the drivers it
// finds stay listed, though no shown column holds that text.
TEST_F(DriversFixture, SearchListsWhatTheServiceFinds)
{
    drv::save(ctx, {{"full_name", "احمد"}, {"national_code", "0012345679"}, {"plate_two", "12"},
                    {"plate_letter", "ع"}, {"plate_three", "513"}, {"plate_iran", "45"}, {"is_active", true}});
    add("بهرام", "22", "222");
    load();
    for (const QString& typed : {QStringLiteral("0012345679"), QStringLiteral("12513")}) {
        page.search->setFocus();
        page.search->selectAll();
        testing_support::press(page.search, Qt::Key_Backspace);
        testing_support::type_text(page.search, typed);
        ASSERT_TRUE(testing_support::until([&] { return !page._search_timer->isActive() && !page.loading(); }));
        QStringList shown;
        for (const auto& r : page.table->visible_rows())
            shown << r.value("full_name").toString();
        EXPECT_EQ(shown, QStringList{"احمد"}) << typed.toStdString();
    }
}

// The bank boxes show the plate's record; a save that did not touch them keeps
// the plate's newer numbers; a stored cargo kind no longer offered stays.
TEST_F(DriversFixture, ResaveKeepsPlateNumbersAndStoredChoices)
{
    const qint64 id = drv::save(ctx, {{"full_name", "احمد رضایی"}, {"plate_two", "12"}, {"plate_letter", "ع"},
                                      {"plate_three", "513"}, {"plate_iran", "45"}, {"card_no", "6037997599999993"},
                                      {"cargo_kinds", "فله|کیسه‌ای قدیمی"}, {"is_active", true}});
    const QString key = drv::get(ctx, id)->value("plate_key").toString();
    plate_banks::SaveArgs first;
    first.card_no = "5022291012345672";
    plate_banks::save(ctx, key, first);
    load();
    page.table->select_id(id);
    ASSERT_EQ(page.current_id, id) << page.table->rows().size() << " rows; "
                                   << (seam.boxes().isEmpty() ? std::string() : seam.boxes().first().text.toStdString());
    EXPECT_EQ(qobject_cast<app::ui::widgets::DigitBoxes*>(page.w("card_no"))->text(), "5022291012345672");
    EXPECT_EQ(qobject_cast<app::ui::widgets::MultiSelect*>(page.w("cargo_kinds"))->value(), "فله|کیسه‌ای قدیمی");
    EXPECT_FALSE(page.balance_lbl->isHidden());
    EXPECT_TRUE(page.balance_lbl->text().contains("0"));

    // Meanwhile the plate's numbers change elsewhere.
    plate_banks::SaveArgs newer;
    newer.card_no = "6219861012345673";
    plate_banks::save(ctx, key, newer);
    qobject_cast<QPlainTextEdit*>(page.w("notes"))->setPlainText("یادداشت تازه");
    page.on_save();
    ASSERT_TRUE(testing_support::settle(page));
    ASSERT_TRUE(seam.boxes().isEmpty()) << seam.boxes().first().text.toStdString();
    EXPECT_EQ(plate_banks::get(ctx, key)->value("card_no").toString(), "6219861012345673");
    const auto saved = drv::get(ctx, id);
    EXPECT_EQ(saved->value("notes").toString(), "یادداشت تازه");
    EXPECT_EQ(saved->value("cargo_kinds").toString(), "فله|کیسه‌ای قدیمی");
}

// "Complete the account" on a missing-account flag opens the plate's bank
// dialog: with the listed driver's row, with the driver file read from the
// company when the list does not hold it, with the plate key alone when no
// file carries it. Numbers saved there reload the list.
TEST_F(DriversFixture, MissingAccountFlagOpensThePlateBankDialog)
{
    const qint64 listed = add("احمد", "12", "513");
    const qint64 inactive = add("بهرام", "22", "222", false);
    load();
    const QString listed_key = drv::get(ctx, listed)->value("plate_key").toString();
    const QString inactive_key = drv::get(ctx, inactive)->value("plate_key").toString();
    struct Case {
        QString key;
        QString name;  // the driver file the dialog was given
    };
    for (const Case& c : {Case{listed_key, "احمد"}, Case{inactive_key, "بهرام"}, Case{"99ع99911", QString()}}) {
        QString key_seen;
        QString name_seen;
        answer_bank_dialog([&](app::ui::pages::after_receipt_page::BankInfoDialog* d) {
            key_seen = d->key;
            name_seen = d->row.value("full_name").toString();
        });
        page._open_bank_flag({{"data", QVariantMap{{"plate_key", c.key}}}});
        EXPECT_EQ(key_seen, c.key);
        EXPECT_EQ(name_seen, c.name) << c.key.toStdString();
    }
    EXPECT_TRUE(seam.boxes().isEmpty()) << seam.boxes().first().text.toStdString();

    int loads = 0;
    QObject::connect(&page, &app::ui::crud::CrudPage::list_loaded, &page, [&] { ++loads; });
    answer_bank_dialog([](app::ui::pages::after_receipt_page::BankInfoDialog* d) {
        d->card->set_value("6037997599999993");
        d->save();
    });
    page._open_bank_flag({{"data", QVariantMap{{"plate_key", listed_key}}}});
    ASSERT_TRUE(testing_support::until([&] { return loads > 0; }));
    EXPECT_EQ(plate_banks::get(ctx, listed_key)->value("card_no").toString(), "6037997599999993");
}

// A user who may see the drivers but not edit them: only the import follows
// the save button; the other four actions stay offered and their services say
// no. The fill from the bills, pressed, writes nothing and shows the refusal.
TEST_F(DriversFixture, ViewerKeepsTheActionsTheServicesRefuse)
{
    const qint64 id = add("احمد", "12", "513");
    company.db.write([&](app::core::db::Connection& c) {
        return app::core::db::table("bills").insert(
            c, {{"driver_id", id}, {"date", "1403/05/01"}, {"body_type", "کفی"}, {"cargo", "گندم"}});
    });
    app::services::base::Context viewer{company.db, testing_support::TestCompany::session(QStringLiteral("viewer"))};
    DriversPage seen{viewer};
    seen.setup();
    seen.show();
    seen.refresh();
    ASSERT_TRUE(testing_support::settle(seen));

    struct Case {
        QPushButton* button;
        bool enabled;
    };
    for (const Case& c : {Case{seen.btn_save, false}, Case{seen.btn_import, false}, Case{seen.btn_handover, true},
                          Case{seen.btn_sms, true}, Case{seen.btn_plates, true}, Case{seen.btn_fill_vehicle, true}}) {
        ASSERT_TRUE(c.button);
        EXPECT_EQ(c.button->isEnabled(), c.enabled) << c.button->text().toStdString();
    }

    const qint64 audits = company.audit_count();
    seam.clear();
    QTest::mouseClick(seen.btn_fill_vehicle, Qt::LeftButton);
    ASSERT_TRUE(testing_support::until([&] { return !seam.boxes().isEmpty(); }, 3000)) << "no box after the click";
    ASSERT_TRUE(app::ui::widgets::wait_veiled(5000));
    QApplication::processEvents();
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, "شما مجوز انجام این عملیات را ندارید.");
    const auto after = drv::get(ctx, id);
    EXPECT_TRUE(after->value("body_type").toString().isEmpty());
    EXPECT_TRUE(after->value("cargo_kinds").toString().isEmpty());
    EXPECT_EQ(company.audit_count(), audits);
    // What the viewer was refused was there to fill.
    EXPECT_EQ(drv::fill_vehicle_from_bills(ctx).value("drivers_updated").toLongLong(), 1);
}

// Result boxes: the import's counts and first twelve refusals, the SMS recipients.
TEST(DriversTexts, ImportResultAndRecipients)
{
    using app::ui::pages::drivers::import_result_text;
    EXPECT_EQ(import_result_text({{"added", 3}, {"skipped", 0}}), "3 راننده اضافه شد.");
    QVariantList errors;
    for (int i = 1; i <= 30; ++i)
        errors << QStringLiteral("ردیف %1").arg(i);
    const QString text = import_result_text({{"added", 1}, {"skipped", 30}, {"errors", errors}});
    EXPECT_TRUE(text.contains("\n30 ردیف وارد نشد (تکراری یا نامعتبر):\n"));
    EXPECT_TRUE(text.endsWith("ردیف 12"));
    EXPECT_TRUE(import_result_text({}).startsWith("ستونی با عنوان «نام» در فایل پیدا نشد."));

    const auto rows = app::core::db::from_maps(QList<QVariantMap>{{{"id", 1}, {"full_name", "الف"}, {"mobile", "09120000000"}, {"balance", 5}},
                                  {{"id", 2}, {"full_name", "ب"}, {"mobile", ""}}});
    auto all = app::ui::pages::drivers::sms_recipients(rows, rows, std::nullopt);
    ASSERT_EQ(all.size(), 2);
    EXPECT_TRUE(all[0].value("valid").toBool());
    EXPECT_FALSE(all[1].value("valid").toBool());
    EXPECT_EQ(all[0].value("debt").toLongLong(), 5);
    EXPECT_EQ(app::ui::pages::drivers::sms_recipients(rows, rows, 2).size(), 1);
}

// The similar-plates banner and details; names stay plain text.
TEST_F(DriversFixture, SimilarPlatesTexts)
{
    const QVariantMap member{{"full_name", "<b>حسن</b>"}, {"plate", "748 ع 31"}, {"bills_count", 2}, {"balance", 1500000}};
    const QList<QVariantMap> groups{
        {{"plates", "a"}, {"names", "x"}, {"count", 2}, {"missing_iran", 0}, {"drivers", QVariantList{member}}},
        {{"plates", "b"}, {"names", "y"}, {"count", 2}, {"missing_iran", 1}},
        {{"plates", "c"}, {"names", "z"}, {"count", 2}, {"missing_iran", 0}}};
    SimilarPlatesDialog dlg(&page, ctx, groups);
    EXPECT_TRUE(dlg.danger);
    EXPECT_EQ(dlg.banner_text,
              "3 گروه پلاک مشابه پیدا شد — 1 گروه راننده‌ای دارد که «کد ایران» ندارد و بیشترین خطر همین‌هاست.");
    const QString details = SimilarPlatesDialog::group_text(groups[0]);
    EXPECT_TRUE(details.contains("• <b>حسن</b> — 748 ع 31\n   بارنامه: 2 | مانده بدهی: 1,500,000 ریال"));
    dlg.open_group();
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, "یک گروه را از فهرست انتخاب کنید.");
}

// The handover dialog names the holder as text, refuses a blank name and hands over.
TEST_F(DriversFixture, HandoverDialog)
{
    const qint64 id = add("<i>رسول</i>", "12", "513");
    HandoverDialog dlg(&page, ctx, *drv::get(ctx, id));
    EXPECT_TRUE(dlg.hint->text().contains("&lt;i&gt;رسول&lt;/i&gt;"));
    dlg.name->setText("   ");
    dlg.save();
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, "نام راننده جدید را وارد کنید.");
    dlg.name->setText("  کاظم مرادی ");
    dlg.save();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.new_name, "کاظم مرادی");
}

namespace {

// The list's record form opened by a key on a row chosen by keys: Return and
// F2 both open that driver's record.
class DriversListKeys : public DriversFixture, public testing::WithParamInterface<Qt::Key> {};

TEST_P(DriversListKeys, OpenTheChosenRecord)
{
    add(QStringLiteral("رضا کریمی"), "12", "513");
    const qint64 saeed = add(QStringLiteral("سعید نادری"), "31", "748");
    load();
    page.show();
    page.activateWindow();
    QApplication::setActiveWindow(&page);
    page.table->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(page.table->hasFocus());
    page.table->select_id(saeed);
    QTest::keyClick(page.table, GetParam());
    ASSERT_TRUE(testing_support::until([&] { return page.form_dialog->isVisible(); }, 3000));
    ASSERT_TRUE(page.current_id.has_value());
    EXPECT_EQ(*page.current_id, saeed);
    page.form_dialog->hide();
}

INSTANTIATE_TEST_SUITE_P(Keys, DriversListKeys, testing::Values(Qt::Key_Return, Qt::Key_F2),
                         [](const auto& info) { return std::string(info.param == Qt::Key_Return ? "Return" : "F2"); });

}  // namespace
