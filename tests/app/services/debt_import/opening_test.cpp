// Opening debts: previews by driver and by bill number, runs that commit a
// whole batch or nothing, batches, undo while nothing is received, and the
// sample workbooks read back by another program and by our own reader.
#include "app/core/jalali.h"
#include "app/services/debt_import/debt_import.h"
#include "app/services/debts/fixture.h"
#include "app/services/sheet_files.h"
#include "support/table_dump.h"

#include <QJsonDocument>

using namespace debts_testing;
namespace debt_import = app::services::debt_import;

namespace {

// Helpers shared by the preview, run and undo tests. The three counters cover whole tables, so a
// test either starts from an empty table or compares with a count taken earlier.
class OpeningTest : public LedgerTest {
protected:
    QString file(const QString& name) { return company.env.root() + QLatin1Char('/') + name; }
    // Writes the rows to a fixed file name and previews them, so each call replaces the last file.
    // The date is the one given to rows whose own date cell is blank or missing.
    QVariantMap preview_csv(const QList<QStringList>& rows, const QString& date = QStringLiteral("1405/01/15"))
    {
        const QString path = file("opening.csv");
        sheet_files::write_csv(path, rows);
        return debt_import::preview(*ctx, path, {}, date);
    }
    // Flattens each item to "status:note", so one list comparison checks the number of items,
    // their order and their reasons. A row without a note ends in a bare colon, as in "new:".
    static QStringList statuses(const QVariantMap& pv)
    {
        QStringList out;
        for (const QVariant& v : pv.value("items").toList())
            out << v.toMap().value("status").toString() + QLatin1Char(':') + v.toMap().value("note").toString();
        return out;
    }
    qint64 debts_count() { return count("SELECT COUNT(*) FROM debts"); }
    qint64 batches_count() { return count("SELECT COUNT(*) FROM import_batches"); }
    qint64 drivers_count() { return count("SELECT COUNT(*) FROM drivers"); }
};

// Each row's status and reason, in file order: blank rows and rows with only a
// description drop out, a row equal to an earlier one or to a stored debt is a
// duplicate, and the counts cover the new rows only.
TEST_F(OpeningTest, PreviewByDriverStatuses)
{
    // The stored debt that the row of رضا کریمی for 5000000 on the same day must be matched
    // against.
    new_debt(5000000, QStringLiteral("1405/01/02"));
    // Two columns share the amount header. The first is blank in the data rows, and the amounts
    // come from the second. Nine rows follow the headers and the last two drop out, which leaves
    // seven items. The row with plate "x" is still a duplicate of the first, though its plate and
    // description differ and its amount is typed in other digits.
    const QVariantMap pv = preview_csv({{"فهرست بدهکاران"},
                                        {""},
                                        {"تاریخ", "نام راننده", "پلاک", "مبلغ", "مبلغ", "توضیحات"},
                                        {"1405/01/02", "حسن نوری", "12 ع 345 ایران 67", "", "۳٬۰۰۰٬۰۰۰", "کمیسیون"},
                                        {"1405/01/02", "", "", "", "۱۲۰۰", ""},
                                        {"1405/01/02", "حسن نوری", "", "", "0", ""},
                                        {"1405/01/02", "حسن نوری", "", "", "12 ریال", ""},
                                        {"1405/01/02", "حسن نوری", "x", "", "3000000", ""},
                                        {"1405/01/02", "رضا کریمی", "", "", "5000000", ""},
                                        {"", "علی", "", "", "700", ""},
                                        {"", "", "", "", "", "فقط شرح"},
                                        {"", "", "", "", "", ""}});
    // The header row is counted from zero: a title and a blank line stand before it.
    EXPECT_EQ(pv.value("header_row").toInt(), 2);
    EXPECT_EQ(statuses(pv), (QStringList {"new:", "error:نام راننده خالی است", "error:مبلغ بدهی نامعتبر است",
                                          "error:مبلغ بدهی نامعتبر است", "duplicate:تکراری در همین فایل",
                                          "duplicate:قبلا در برنامه ثبت شده", "new:"}));
    const QVariantList items = pv.value("items").toList();
    // A readable plate is rewritten in the program's own order.
    EXPECT_EQ(items[0].toMap().value("plate").toString(), QStringLiteral("ایران 67 - 345 ع 12"));
    // An unreadable plate does not make the row an error. Its text is kept as typed and it has no
    // parts.
    EXPECT_EQ(items[4].toMap().value("plate_raw").toString(), QStringLiteral("x"));
    EXPECT_TRUE(items[4].toMap().value("plate_parts").isNull());
    // The row had no date of its own and took the one handed to the preview.
    EXPECT_EQ(items[6].toMap().value("date").toString(), QStringLiteral("1405/01/15"));
    // The seven items split into 2 ready, 2 duplicates and 3 errors. The amount is 3000000 + 700,
    // from the ready rows alone, and their two drivers are the only ones counted.
    EXPECT_EQ(pv.value("total").toInt(), 7);
    EXPECT_EQ(pv.value("ready").toInt(), 2);
    EXPECT_EQ(pv.value("duplicates").toInt(), 2);
    EXPECT_EQ(pv.value("errors").toInt(), 3);
    EXPECT_EQ(pv.value("amount").toLongLong(), 3000700);
    EXPECT_EQ(pv.value("drivers").toInt(), 2);
}

// A file without the amount column names it and lists the file's headers.
TEST_F(OpeningTest, PreviewNamesMissingColumns)
{
    const QString path = file("no_amount.csv");
    sheet_files::write_csv(path, {{"نام راننده", "", "شرح"}, {"حسن", "", ""}});
    // A header without text is listed by its position, counted from one: "ستون 2".
    EXPECT_EQ(refusal([&] { debt_import::preview(*ctx, path); }),
              QStringLiteral("این ستون‌ها در فایل پیدا نشد: مبلغ بدهی\nسرستون‌های فایل: نام راننده، ستون 2، شرح"));
    // The same faulty file gives the permission refusal here and not the column message, so the
    // right is checked before the headers are reported on.
    EXPECT_EQ(refusal([&] { debt_import::preview(*make_context("custom", QSet<QString>{}), path); }), DENIED);
}

// By bill number, in file order: the number read from real and Persian-digit
// cells, then empty, repeated, unknown, ambiguous, driverless, imported and
// commission-free bills.
TEST_F(OpeningTest, PreviewByBillNumberStatuses)
{
    // Each bill sets up one outcome: 123 is ready, 555 exists twice, 600 has no driver, 700
    // already has an opening debt and 800 has a commission of zero. Bill 124 would be ready too if
    // a row matched it.
    const qint64 b123 = add_bill({{"bill_no", "123"}, {"driver_id", driver}, {"commission_amount", 900000},
                                  {"destination", "تهران"}});
    add_bill({{"bill_no", "124"}, {"driver_id", driver}, {"commission_amount", 800000}});
    add_bill({{"bill_no", "555"}, {"driver_id", driver}});
    add_bill({{"bill_no", "555"}, {"driver_id", driver}});
    add_bill({{"bill_no", "600"}});
    const qint64 b700 = add_bill({{"bill_no", "700"}, {"driver_id", driver}});
    add_bill({{"bill_no", "800"}, {"driver_id", driver}, {"commission_amount", 0}});
    // It is the tie to the bill, together with the opening category and source, that makes bill
    // 700 count as already imported.
    new_debt(100, DAY, {{"bill_id", b700}, {"category", "opening"}, {"source", "opening"}});
    const QString path = file("numbers.xlsx");
    // The third data row repeats the first in Persian digits, so the numbers must be brought to
    // one form before they are compared. The row holding only a description still counts as a row
    // and gets an error for its empty number.
    ASSERT_EQ(sheet_files::write_xlsx(path, {QVariantList {"شماره بارنامه", "توضیحات"},
                                             QVariantList {"#f123.0", QVariant()},
                                             QVariantList {QVariant(), "بی‌شماره"},
                                             QVariantList {"۱۲۳", QVariant()},
                                             QVariantList {"999", QVariant()},
                                             QVariantList {555, QVariant()},
                                             QVariantList {600, QVariant()},
                                             QVariantList {700, QVariant()},
                                             QVariantList {800, QVariant()},
                                             QVariantList {"#f124.5", QVariant()},
                                             QVariantList {0, QVariant()}}),
              QString());
    const QVariantMap pv = debt_import::preview_by_bill_no(*ctx, path);
    // Ten data rows give nine items. Had "#f124.5" been cut down to 124, a second "new" would
    // stand here, since that bill has a driver and a commission.
    EXPECT_EQ(statuses(pv), (QStringList {"new:بارنامه 123 — تاریخ 1403/05/10", "error:شماره بارنامه خالی است",
                                          "duplicate:تکراری در همین فایل", "not_found:یافت نشد — اول بارنامه را وارد کنید",
                                          "ambiguous:چند بارنامه (2 مورد) با این شماره هست — ثبت نمی‌شود",
                                          "error:این بارنامه راننده ندارد",
                                          "duplicate:قبلا به‌عنوان بدهی افتتاحیه ثبت شده",
                                          "error:کمیسیون این بارنامه صفر است — بدهی ندارد",
                                          "not_found:یافت نشد — اول بارنامه را وارد کنید"}));
    // The file held only the number. The amount is the bill's commission, and the driver's name
    // and plate are looked up through the bill.
    const QVariantMap first = pv.value("items").toList().first().toMap();
    EXPECT_EQ(first.value("bill_id").toLongLong(), b123);
    EXPECT_EQ(first.value("amount").toLongLong(), 900000);
    EXPECT_EQ(first.value("driver_name").toString(), QStringLiteral("رضا کریمی"));
    EXPECT_EQ(first.value("plate").toString(), QStringLiteral("ایران 45 - 513 ع 12"));
    // The driver count covers ready rows only, so the bills refused or passed over add nothing to
    // it.
    EXPECT_EQ(pv.value("not_found").toInt(), 2);
    EXPECT_EQ(pv.value("ambiguous").toInt(), 1);
    EXPECT_EQ(pv.value("drivers").toInt(), 1);
}

// One transaction per run: a fault at the third ready row leaves no batch, no
// debt, no driver file created by the first rows and no audit entry.
TEST_F(OpeningTest, RunFaultWritesNothing)
{
    // The third row carries a destination of 81 characters, which the preview lets through and the
    // run refuses. By then the first row has already needed a new driver file, so the rollback has
    // something to take back.
    const QVariantMap pv = preview_csv({{"نام راننده", "مبلغ بدهی", "مقصد"},
                                        {"راننده تازه", "1000", ""},
                                        {"رضا کریمی", "2000", ""},
                                        {"راننده دیگر", "3000", QString(81, QChar(0x0628))},
                                        {"رضا کریمی", "4000", ""}});
    // Guards the setup: if the preview itself refused the long destination, the run would not meet
    // its fault in the middle.
    ASSERT_EQ(pv.value("ready").toInt(), 4);
    // Taken before the run, since the fixture's own drivers and audit entries are already there.
    const qint64 drivers = drivers_count();
    const qint64 audits = company.audit_count();
    topics.clear();
    // Only the fact of a refusal is checked here, not its wording.
    EXPECT_FALSE(refusal([&] { debt_import::run(*ctx, pv.value("items").toList(), "f.csv"); }).isEmpty());
    EXPECT_EQ(debts_count(), 0);
    EXPECT_EQ(batches_count(), 0);
    EXPECT_EQ(drivers_count(), drivers);
    EXPECT_EQ(company.audit_count(), audits);
    // Listeners must not be told of a change that was rolled back.
    EXPECT_TRUE(topics.isEmpty());
}

// A user who may edit debts but not driver files is refused at the row that
// needs a new file, and nothing of the run stays.
TEST_F(OpeningTest, RunWithoutDriverRightWritesNothing)
{
    // The preview is made by a user with full rights and the run by the clerk below, so the
    // refusal comes from the run. The known driver stands first, so that a debt already recorded
    // would have to be undone.
    const QVariantMap pv = preview_csv({{"نام راننده", "مبلغ بدهی"}, {"رضا کریمی", "1000"}, {"راننده تازه", "2000"}});
    auto clerk = with_permissions({"debts.view", "debts.edit", "drivers.view"});
    EXPECT_EQ(refusal([&] { debt_import::run(*clerk, pv.value("items").toList()); }), DENIED);
    EXPECT_EQ(debts_count(), 0);
    EXPECT_EQ(batches_count(), 0);
}

// A run records the batch, debts, new driver files, count and audit entry;
// running the same preview again adds nothing.
TEST_F(OpeningTest, RunRecordsOnceAndTwiceAddsNothing)
{
    // The dates run backwards on purpose: the batch's range must come from the smallest and
    // largest date, not from the first and last row. The third row has no driver name, so the
    // preview marks it as an error.
    const QVariantMap pv = preview_csv({{"تاریخ", "نام راننده", "مبلغ بدهی", "توضیحات", "مقصد"},
                                        {"1405/06/03", "راننده تازه", "1000", "", ""},
                                        {"1405/05/12", "راننده تازه", "2000", "قدیمی", "قم"},
                                        {"1405/05/12", "", "2000", "", ""}});
    const qint64 drivers = drivers_count();
    topics.clear();
    // The empty file name makes the batch take its default title, checked below.
    const QVariantMap res = debt_import::run(*ctx, pv.value("items").toList(), QString());
    // Both ready rows name the same new driver, so two debts come in but only one driver file is
    // created. The amount is 1000 + 2000.
    EXPECT_EQ(res.value("added").toInt(), 2);
    EXPECT_EQ(res.value("skipped").toInt(), 1);
    EXPECT_EQ(res.value("drivers").toInt(), 1);
    EXPECT_EQ(res.value("drivers_created").toInt(), 1);
    EXPECT_EQ(res.value("amount").toLongLong(), 3000);
    EXPECT_EQ(drivers_count(), drivers + 1);
    const QVariantMap batch = db.fetchone("SELECT * FROM import_batches").value_or(QVariantMap());
    EXPECT_EQ(batch.value("file_name").toString(), QStringLiteral("ورود بدهی‌های قبلی"));
    // The total counts the refused row as well: 3 = 2 added + 1 skipped.
    EXPECT_EQ(batch.value("rows_total").toInt(), 3);
    EXPECT_EQ(batch.value("rows_added").toInt(), 2);
    EXPECT_EQ(batch.value("rows_skipped").toInt(), 1);
    EXPECT_EQ(batch.value("date_from").toString(), QStringLiteral("1405/05/12"));
    EXPECT_EQ(batch.value("date_to").toString(), QStringLiteral("1405/06/03"));
    // The first debt by id is the first row of the file, whose description and destination were
    // blank. The description gets the default text and the destination is stored as null, not as
    // empty text.
    const QVariantMap debt = db.fetchone("SELECT * FROM debts ORDER BY id").value_or(QVariantMap());
    EXPECT_EQ(debt.value("description").toString(), QStringLiteral("بدهی قبلی (انتقال از دفتر قبلی)"));
    EXPECT_TRUE(debt.value("destination").isNull());
    EXPECT_EQ(debt.value("source").toString(), QStringLiteral("opening"));
    EXPECT_EQ(debt.value("category").toString(), QStringLiteral("opening"));
    EXPECT_TRUE(debt.value("daily_sheet_id").isNull());
    // One audit entry and one notice stand for the whole run, however many debts it adds.
    EXPECT_EQ(audit_count("debts", "import"), 1);
    EXPECT_EQ(topics.count("debts"), 1);

    // The items still say "new" from the first preview, so the run has to compare them with the
    // stored debts again. Two are now duplicates and the third was an error all along, hence three
    // skipped.
    const QVariantMap again = debt_import::run(*ctx, pv.value("items").toList(), "f.csv");
    EXPECT_EQ(again.value("added").toInt(), 0);
    EXPECT_EQ(again.value("skipped").toInt(), 3);
    EXPECT_EQ(debts_count(), 2);
    // Nothing to record is a refusal, whereas the repeated run above returned normally with zero
    // added.
    EXPECT_EQ(refusal([&] { debt_import::run(*ctx, {}); }), QStringLiteral("ردیف قابل ثبتی وجود ندارد."));
}

// A mixed run (a known driver whose mobile the row completes, a new driver
// with a plate and again without one, a name two files share, rows the
// preview refused, a debt stored after the preview) leaves the recorded
// debts, driver files, batch and audit entries.
TEST_F(OpeningTest, MixedRunLeavesTheRecordedOutcome)
{
    // Two drivers with one name, so a row that gives only this name does not say which of them is
    // meant.
    add_driver(QStringLiteral("کریم"), "601");
    add_driver(QStringLiteral("کریم"), "602");
    // The stored debt that the fifth data row repeats in date and amount.
    new_debt(7000, QStringLiteral("1405/02/01"));
    // The fourth row repeats the first without its mobile, and the sixth has an amount of zero.
    // The second and third rows name the same new driver, first with a plate and then without one.
    const QVariantMap pv = preview_csv({{"تاریخ", "نام راننده", "پلاک", "موبایل", "مقصد", "مبلغ بدهی", "توضیحات"},
                                        {"1405/02/01", "رضا کریمی", "", "09121234567", "قم", "1000", "کسری"},
                                        {"1405/02/02", "راننده تازه", "31ع74819", "", "", "2000", ""},
                                        {"1405/02/03", "راننده تازه", "", "", "", "3000", ""},
                                        {"1405/02/01", "رضا کریمی", "", "", "قم", "1000", "کسری"},
                                        {"1405/02/01", "رضا کریمی", "", "", "", "7000", ""},
                                        {"1405/02/04", "علی", "", "", "", "0", ""},
                                        {"1405/02/05", "کریم", "", "", "", "500", ""},
                                        {"1405/02/06", "مینا", "", "", "", "800", "بدهی کرایه"}});
    // Stored between the preview and the run: the run passes it over.
    new_debt(800, QStringLiteral("1405/02/06"),
             {{"driver_id", add_driver(QStringLiteral("مینا"), "603")}});
    // The highest ids before the run mark where its own rows begin, so the dump leaves out the
    // debts and audit entries of the setup. COALESCE gives 0 when the table is empty.
    const qint64 audit_before = count("SELECT COALESCE(MAX(id), 0) FROM audit_log");
    const qint64 debts_before = count("SELECT COALESCE(MAX(id), 0) FROM debts");
    const QVariantMap res = debt_import::run(*ctx, pv.value("items").toList(), QStringLiteral("mixed.csv"));
    // A QVariantMap is walked in key order, so the lines come out the same on every run.
    QStringList lines;
    for (auto it = res.cbegin(); it != res.cend(); ++it)
        lines << it.key() + QStringLiteral(": ") + testing_support::dump_value(it.value());
    // The debts and the audit log are dumped from the marked ids on, but the drivers and batches
    // whole, because the run may also change a driver that existed before it.
    const QString outcome =
        QStringLiteral("== result\n") + lines.join(QLatin1Char('\n')) + QLatin1Char('\n') +
        testing_support::dump_tables(db, {QStringLiteral("debts WHERE id > ") + QString::number(debts_before),
                                          QStringLiteral("drivers"), QStringLiteral("import_batches"),
                                          QStringLiteral("audit_log WHERE id > ") + QString::number(audit_before)});
    // A change in any dumped value shows up as a difference from the recorded text, so an intended
    // change in what a run stores needs that text renewed.
    testing_support::expect_recorded(outcome, QStringLiteral("import/opening_debts_mixed.txt"));
}

// Due dates only with the setting on and days given; bill-number runs tie the
// debt to its bill and a second run of the same preview adds nothing.
TEST_F(OpeningTest, DueDatesAndBillNumberRuns)
{
    db.set_setting("use_due_dates", "1");
    // Shahrivar has 31 days, so seven days after 1405/06/28 is day 35, which is 1405/07/04.
    const QVariantMap pv = preview_csv({{"تاریخ", "نام راننده", "مبلغ بدهی"}, {"1405/06/28", "رضا کریمی", "1000"}});
    debt_import::run(*ctx, pv.value("items").toList(), "a.csv", 7);
    EXPECT_EQ(scalar("SELECT due_date FROM debts").toString(), QStringLiteral("1405/07/04"));

    const qint64 bill = add_bill({{"bill_no", "B-1"}, {"driver_id", driver}, {"commission_amount", 700000}});
    const QString path = file("n.csv");
    // B-2 has no bill, so the run has one row to record and one to skip.
    sheet_files::write_csv(path, {{"شماره بارنامه"}, {"B-1"}, {"B-2"}});
    const QVariantMap numbers = debt_import::preview_by_bill_no(*ctx, path);
    const QVariantMap res = debt_import::run_by_bill_no(*ctx, numbers.value("items").toList(), "n.csv");
    EXPECT_EQ(res.value("added").toInt(), 1);
    EXPECT_EQ(res.value("skipped").toInt(), 1);
    const QVariantMap debt = db.fetchone("SELECT * FROM debts WHERE bill_id = :b", {{"b", bill}}).value_or(QVariantMap());
    EXPECT_EQ(debt.value("debit").toLongLong(), 700000);
    EXPECT_EQ(debt.value("description").toString(), QStringLiteral("بدهی افتتاحیه بارنامه B-1"));
    // The setting is still on, but this run was given no days, so the debt has no due date.
    EXPECT_TRUE(debt.value("due_date").isNull());
    // The preview's items are handed over unchanged, so it is the run that finds the bill already
    // has its opening debt.
    EXPECT_EQ(debt_import::run_by_bill_no(*ctx, numbers.value("items").toList(), "n.csv").value("added").toInt(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM debts WHERE bill_id = :b", {{"b", bill}}), 1);
    // Items of the preview by driver are not tied to a bill, so none of them can be recorded here.
    EXPECT_EQ(refusal([&] { debt_import::run_by_bill_no(*ctx, pv.value("items").toList()); }),
              QStringLiteral("ردیف قابل ثبتی وجود ندارد."));
}

// ---- batches and undo

class OpeningUndoTest : public OpeningTest {
protected:
    // Previews and runs an import of n debts for the known driver and returns the batch's id. The
    // amounts are 1000 * i + runs: the first import gives 1001, 2001, 3001 and the next 1002,
    // 2002, 3002. With equal amounts the later import would be passed over as duplicates and would
    // not hold n debts.
    qint64 import_rows(int n)
    {
        QList<QStringList> rows {{"نام راننده", "مبلغ بدهی"}};
        ++runs;  // each import its own amounts, so no row repeats an earlier import
        for (int i = 1; i <= n; ++i)
            rows << QStringList {"رضا کریمی", QString::number(1000 * i + runs)};
        return debt_import::run(*ctx, preview_csv(rows).value("items").toList(), "u.csv").value("batch_id").toLongLong();
    }
    // The lowest id in the batch, which is the debt of the file's first row.
    qint64 first_debt(qint64 batch)
    {
        return scalar("SELECT MIN(id) FROM debts WHERE import_batch_id = :b", {{"b", batch}}).toLongLong();
    }
    // Counts imports within one test; GoogleTest builds a new fixture object for every test, so it
    // starts again at 0.
    int runs = 0;
};

// A credit, a receipt row (its credit since cleared) and an offset receipt each
// stop the undo with the service's message and delete nothing.
TEST_F(OpeningUndoTest, RefusedWhileSomethingIsReceived)
{
    const QString credit_message = QStringLiteral(
        "روی بعضی از این بدهی‌ها دریافت ثبت شده است؛ برای حفظ سوابق مالی، این ورود قابل برگشت نیست. "
        "بدهی‌های اشتباه را تک‌تک اصلاح یا حذف کنید.");
    const QString PAID = QStringLiteral("1405/02/01");
    const QString receipt_message = QStringLiteral("برای این بدهی‌ها دریافت ثبت شده است و قابل برگشت نیستند.");
    // Each case receives something on one debt in its own way and names the message the undo must
    // give.
    const struct {
        const char* name;
        std::function<void(qint64 debt)> receive;
        QString message;
    } cases[] = {
        {"credit", [&](qint64 d) { pay(d, 500, PAID, QStringLiteral("cash"), false); }, credit_message},
        {"receipt_row",
         [&](qint64 d) {
             pay(d, 500, PAID, QStringLiteral("cash"), false);
             // Clears the credit directly in the table while the receipt stays, so the undo has to
             // look at the receipts themselves and not only at the debt's credit. The different
             // message shows which check stopped it.
             exec("UPDATE debts SET credit = 0 WHERE id = :d", {{"d", d}});
         },
         receipt_message},
        {"offset", [&](qint64 d) { offset_receipt(d, 500, PAID); }, credit_message},
    };
    // The cases share one database, and a refused undo leaves its batch in place, so debts pile up
    // from case to case. That is why the count is taken anew each time.
    for (const auto& c : cases) {
        const qint64 batch = import_rows(3);
        c.receive(first_debt(batch));
        const qint64 before = debts_count();
        EXPECT_EQ(refusal([&] { debt_import::undo(*ctx, batch); }), c.message) << c.name;
        EXPECT_EQ(debts_count(), before) << c.name;
        // The newest batch is listed first, still with all three of its debts.
        const QVariantList listed = debt_import::batches(*ctx);
        ASSERT_FALSE(listed.isEmpty());
        EXPECT_EQ(listed.first().toMap().value("id").toLongLong(), batch);
        EXPECT_EQ(listed.first().toMap().value("debts_count").toInt(), 3);
        // The list's undo flag and its note are compared only for the cases where the debt still
        // carries a credit.
        if (c.message == credit_message) {
            EXPECT_FALSE(listed.first().toMap().value("can_undo").toBool()) << c.name;
            EXPECT_EQ(listed.first().toMap().value("undo_note").toString(),
                      QStringLiteral("روی بعضی بدهی‌ها دریافت ثبت شده — قابل برگشت نیست"));
        }
    }
}

// Undo of twelve debts deletes them and the batch in one step, with one audit
// entry that lists every deleted debt; the batch is no longer listed.
TEST_F(OpeningUndoTest, UndoesTwelveDebts)
{
    EXPECT_TRUE(debt_import::batches(*ctx).isEmpty());
    const qint64 batch = import_rows(12);
    // A debt outside the batch, which has to survive the undo: it is the one left in the count
    // below.
    new_debt(999);
    topics.clear();
    EXPECT_EQ(debt_import::undo(*ctx, batch).value("deleted").toInt(), 12);
    EXPECT_EQ(debts_count(), 1);
    EXPECT_EQ(batches_count(), 0);
    EXPECT_TRUE(debt_import::batches(*ctx).isEmpty());
    // Twelve deletions give a single notice.
    EXPECT_EQ(topics, QStringList {"debts"});
    const QVariantMap entry = db.fetchone("SELECT * FROM audit_log WHERE entity = 'debts' AND action = 'delete'")
                                  .value_or(QVariantMap());
    // The details are stored as JSON text and have to be parsed before the list inside can be
    // read.
    const QVariantMap details = QJsonDocument::fromJson(entry.value("details").toString().toUtf8()).toVariant().toMap();
    EXPECT_EQ(details.value("undo_import").toInt(), 12);
    const QVariantList listed = details.value("debts").toList();
    // Stops here on a wrong size, since first() and last() must not be called on an empty list.
    ASSERT_EQ(listed.size(), 12);
    EXPECT_EQ(listed.first().toMap().value("driver_id").toLongLong(), driver);
    // The last row's amount, 1000 * 12 + 1, so the entry lists the debts in the order of the file.
    EXPECT_EQ(listed.last().toMap().value("debit").toLongLong(), 12001);
    EXPECT_FALSE(listed.first().toMap().value("date").toString().isEmpty());
    // The batch is already gone, yet the answer is the permission refusal: the right is checked
    // before the batch is looked up.
    EXPECT_EQ(refusal([&] { debt_import::undo(*make_context("operator"), batch); }), DENIED);
}

// ---- sample workbooks

// The samples read right to left, hold their headers, numeric amounts and
// widths when another program opens them, and our own preview reads their two
// sample rows as ready.
TEST_F(OpeningTest, SampleWorkbooks)
{
    const QString path = file("sample.xlsx");
    // On success the writer gives back the path it was handed.
    ASSERT_EQ(debt_import::write_template(path), path);
    const QString by_bill = file("sample_bills.xlsx");
    debt_import::write_template_by_bill_no(by_bill);
    QProcess p;
    // The arguments after the script reach it as sys.argv[1:], so it opens both samples in the
    // order given and prints one JSON list. The types are taken from rows[1], the first sample row
    // under the headers. The test needs python3 at this path with openpyxl installed.
    p.start("/usr/bin/python3",
            {"-c",
             "import sys, json, openpyxl\n"
             "out = []\n"
             "for f in sys.argv[1:]:\n"
             "    ws = openpyxl.load_workbook(f).active\n"
             "    rows = [list(r) for r in ws.iter_rows(values_only=True)]\n"
             "    widths = {k: ws.column_dimensions[k].width for k in 'ABCDEFG' if k in ws.column_dimensions}\n"
             "    out.append({'title': ws.title, 'rtl': bool(ws.sheet_view.rightToLeft), 'rows': rows,\n"
             "                'types': [type(v).__name__ for v in rows[1]], 'widths': widths})\n"
             "print(json.dumps(out))\n",
             path, by_bill});
    // Also false when the program could not be started at all, so a machine without it stops here.
    ASSERT_TRUE(p.waitForFinished(60000));
    const QVariantList books = QJsonDocument::fromJson(p.readAllStandardOutput()).toVariant().toList();
    // A script that failed prints no JSON, which leaves an empty list; its error output then
    // explains the failure.
    ASSERT_EQ(books.size(), 2) << p.readAllStandardError().toStdString();
    const QVariantMap drivers = books[0].toMap();
    EXPECT_EQ(drivers.value("title").toString(), QStringLiteral("بدهی‌های قبلی"));
    EXPECT_TRUE(drivers.value("rtl").toBool());
    EXPECT_EQ(drivers.value("rows").toList().first().toStringList(),
              (QStringList {"تاریخ", "نام راننده", "پلاک", "موبایل", "مقصد", "مبلغ بدهی", "توضیحات"}));
    // Position 5 is the amount, which must be a real number, and position 3 the mobile, which must
    // be text or its leading zero would be lost.
    EXPECT_EQ(drivers.value("types").toList().at(5).toString(), QStringLiteral("int"));
    EXPECT_EQ(drivers.value("types").toList().at(3).toString(), QStringLiteral("str"));
    const QVariantMap widths = drivers.value("widths").toMap();
    // Widths are compared with a tolerance of one, as the width stored in a file can differ by a
    // fraction from the one asked for.
    EXPECT_NEAR(widths.value("A").toDouble(), 12, 1);
    EXPECT_NEAR(widths.value("G").toDouble(), 30, 1);
    // Column C may have no entry of its own, which is accepted; if it has one, it must not be
    // wider than 13.5.
    EXPECT_FALSE(widths.contains("C") && widths.value("C").toDouble() > 13.5);
    const QVariantMap bills = books[1].toMap();
    EXPECT_TRUE(bills.value("rtl").toBool());
    EXPECT_NEAR(bills.value("widths").toMap().value("B").toDouble(), 40, 1);

    // The same file now goes through our own reader, so the template cannot drift away from the
    // headers and formats the preview accepts.
    const QVariantMap pv = debt_import::preview(*ctx, path);
    EXPECT_EQ(pv.value("ready").toInt(), 2);
    EXPECT_EQ(pv.value("items").toList().first().toMap().value("plate").toString(), QStringLiteral("ایران 18 - 751 ع 95"));
    // The sample by bill number names these two bills. They must exist, with a driver and a
    // commission above zero, or the preview would not count them as ready.
    add_bill({{"bill_no", "B-1001"}, {"driver_id", driver}, {"commission_amount", 5000}});
    add_bill({{"bill_no", "B-1002"}, {"driver_id", driver}, {"commission_amount", 6000}});
    EXPECT_EQ(debt_import::preview_by_bill_no(*ctx, by_bill).value("ready").toInt(), 2);
    // The header row and the two sample rows.
    EXPECT_EQ(debt_import::template_rows().size(), 3);
}

}  // namespace
