// The import preview, the import run and the opening preview of bill files, on
// workbooks written here and a real company file.
#include "app/services/bill_import/bill_import.h"
#include "app/services/bills/bills.h"
#include "app/services/bills/fixture.h"
#include "support/pages.h"
#include "support/table_dump.h"

#include <xlsxwriter.h>

#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program. KilledRunThenReimportGivesNoDuplicates copies the
// variables from it into the environment of its child.
extern char** environ;

namespace {

using namespace bills_testing;
namespace bi = app::services::bill_import;
namespace bills = app::services::bills;
using Table = QList<QVariantList>;

// The order is relied on by index: the tests expect the name at 2, the plate at 3 and the terminal
// share at 6, and remove columns 5 and 6 by number. The last title maps to no field, so its cell
// ends up in the bill's `extra` text.
const QStringList HEADERS = {QStringLiteral("تاریخ"),   QStringLiteral("شماره بارنامه"), QStringLiteral("نام راننده"),
                             QStringLiteral("پلاک"),    QStringLiteral("کرایه کل"),      QStringLiteral("سهم راننده"),
                             QStringLiteral("حق پایانه"), QStringLiteral("وضعیت سامانه")};

// Cells stand in the order of HEADERS. The amounts become doubles so that write_xlsx makes numeric
// cells of them, while a date or number given as a string becomes a text cell. An invalid
// QVariant, the default for `terminal`, leaves its cell out.
QVariantList bill_row(const QString& date, const QVariant& no, const QString& name, const QString& plate,
                      qint64 freight = 10000000, qint64 commission = 8000000, const QVariant& terminal = QVariant(),
                      const QVariant& status = QStringLiteral("صادر شده"))
{
    return {date, no, name, plate, double(freight), double(commission), terminal, status};
}

QString write_xlsx(const QString& path, const Table& rows)
{
    lxw_workbook* wb = workbook_new(path.toUtf8().constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) {
            const QVariant& v = rows[r][c];
            // Nothing is written for such a variant, so a row of them, or a row with no cells,
            // leaves a gap in the sheet and not a line of blank texts.
            if (v.isNull())
                continue;
            if (v.typeId() == QMetaType::QString)
                worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), v.toString().toUtf8().constData(), nullptr);
            else
                worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), v.toDouble(), nullptr);
        }
    // Closing is what writes the workbook to disk and frees it, so it has to come before the path
    // goes to a reader, and `wb` and `ws` are dead afterwards.
    EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
    return path;
}

class ImportRunTest : public CompanyTest {
protected:
    // Puts the headings in row 0 and the data below, so data row i is line i + 2 of the sheet, the
    // number the error messages use. A second call with the same name replaces the earlier file;
    // tests that need several files give each a name.
    QString file(const Table& data, const QStringList& headers = HEADERS, const QString& name = QStringLiteral("ebl.xlsx"))
    {
        Table rows{QVariantList(headers.begin(), headers.end())};
        rows += data;
        return write_xlsx(company.env.root() + QLatin1Char('/') + name, rows);
    }
    bi::ColumnMapping auto_of(const QString& path) { return bi::preview(path).mapping; }
    // Runs the import on the mapping the preview finds by itself. The headings and header row in
    // `options` are overwritten with the preview's, so a caller sets only the other options, such
    // as the source or `update_existing`.
    QVariantMap import(const QString& path, bi::RunOptions options = {}, const bi::RowControl& control = {})
    {
        const bi::Preview pv = bi::preview(path);
        options.headers = pv.headers;
        options.header_row = pv.header_row;
        return bi::run(*ctx, path, pv.mapping, options, control);
    }
    // Gives an empty map when no bill has the number, and then its amounts read as 0 and its texts
    // as empty; a test that expects 0 needs another check that the bill exists.
    QVariantMap bill(const QString& no)
    {
        return db.fetchone(QStringLiteral("SELECT * FROM bills WHERE bill_no=:b"), {{QStringLiteral("b"), no}})
            .value_or(QVariantMap());
    }
    // The highest id is the newest run, so this must be read before another import adds its own
    // batch.
    QVariantMap last_batch()
    {
        return db.fetchone(QStringLiteral("SELECT * FROM import_batches ORDER BY id DESC LIMIT 1")).value_or(QVariantMap());
    }
};

// ---------------------------------------------------------------- preview

TEST_F(ImportRunTest, PreviewSavedMappingOverridesFieldByFieldAndColumnByColumn)
{
    const QString path = file({bill_row("1403/05/10", "100", "علی", "31ع74818")});
    const bi::Preview automatic = bi::preview(path);
    // The name's place without any saved titles, the baseline for the overrides below.
    EXPECT_EQ(automatic.mapping.value(QStringLiteral("driver_name")), 2);
    // The heading of column 2 saved for the plate: the plate takes it, the name loses it.
    const bi::Preview pv = bi::preview(path, {{QStringLiteral("plate"), QStringLiteral("نام راننده")},
                                              {QStringLiteral("bill_no"), QStringLiteral("حق پایانه")},
                                              {QStringLiteral("sender"), QStringLiteral("ستونی که نیست")}});
    EXPECT_EQ(pv.mapping.value(QStringLiteral("plate")), 2);
    EXPECT_FALSE(pv.mapping.contains(QStringLiteral("driver_name")));
    // The same exchange on another pair: the number moves from column 1 to column 6, and the
    // terminal share, which had column 6, is left without one instead of sharing it.
    EXPECT_EQ(pv.mapping.value(QStringLiteral("bill_no")), 6);
    EXPECT_FALSE(pv.mapping.contains(QStringLiteral("terminal_share")));
    // A saved title that the file does not have gives the field no column at all.
    EXPECT_FALSE(pv.mapping.contains(QStringLiteral("sender")));
    // An empty set of saved titles changes nothing against the automatic mapping.
    EXPECT_EQ(bi::preview(path, {}).mapping, automatic.mapping);
}

// Twenty bills are mixed with an empty row, a totals row and a signature line. The count has to
// find the twenty wherever the others stand, and the sample is cut separately from the count.
TEST_F(ImportRunTest, PreviewCountsImportableRowsAndSamplesTheFirst)
{
    Table rows;
    for (int i = 0; i < 20; ++i) {
        rows.append(bill_row("1403/05/10", QString::number(100 + i), "علی", "31ع74818"));
        // The gap comes after the sixth bill, so a reader that took the first empty row for the
        // end of the data would count 6 and not 20.
        if (i == 5)
            rows.append(QVariantList{});  // an empty row between data rows
    }
    // The totals row has both amounts but no bill number, driver or plate; amounts alone must not
    // make it a bill.
    rows.append(QVariantList{QStringLiteral("جمع کل"), QVariant(), QVariant(), QVariant(), 2e8, 1.6e8});
    rows.append(QVariantList{QStringLiteral("مهر و امضا")});
    const QString path = file(rows);
    const bi::Preview pv = bi::preview(path);
    EXPECT_EQ(pv.header_row, 0);
    EXPECT_EQ(pv.total, 20);
    // Eight rows is the sample when no size is given; the checks below ask for a sample of 0 and
    // still get the full count.
    ASSERT_EQ(pv.rows.size(), 8);
    EXPECT_EQ(pv.rows[0][1].toString(), QStringLiteral("100"));
    EXPECT_EQ(bi::preview(path, {}, 0).rows.size(), 0);
    EXPECT_EQ(bi::preview(path, {}, 0).total, 20);

    const QString only_header = file({}, HEADERS, QStringLiteral("empty.xlsx"));
    // A file with headings alone is a valid preview with nothing in it, not a failure.
    EXPECT_EQ(bi::preview(only_header).total, 0);
    EXPECT_TRUE(bi::preview(only_header).rows.isEmpty());
}

// Two title rows push the headings down to index 2. The preview has to find them there, and the
// run has to keep counting lines from the top of the sheet, not from the headings.
TEST_F(ImportRunTest, PreviewFindsTheHeaderBelowTitleRows)
{
    Table rows{{QStringLiteral("گزارش بارنامه‌های صادره")}, {QStringLiteral("شرکت نمونه")},
               QVariantList(HEADERS.begin(), HEADERS.end()), bill_row("1403/05/10", "1", "علی", "31ع74818")};
    const QString path = write_xlsx(company.env.root() + QStringLiteral("/titled.xlsx"), rows);
    const bi::Preview pv = bi::preview(path);
    EXPECT_EQ(pv.header_row, 2);
    EXPECT_EQ(pv.total, 1);
    // The first data row is line 4 of the sheet.
    const QVariantMap r = bi::run(*ctx, path, pv.mapping, {.default_date = {}, .headers = pv.headers,
                                                           .header_row = pv.header_row});
    EXPECT_EQ(r.value("added").toInt(), 1);
    const QString bad = write_xlsx(company.env.root() + QStringLiteral("/titled_bad.xlsx"),
                                   rows.mid(0, 3) + Table{bill_row("1403/05/10", "2", "علی", "31ع74818", 0, 0)});
    EXPECT_EQ(bi::run(*ctx, bad, pv.mapping).value("errors").toStringList(),
              QStringList{QStringLiteral("ردیف 4: کرایه و سهم راننده خالی است")});
}

// ---------------------------------------------------------------- run

TEST_F(ImportRunTest, MappingChecksRefuseBeforeAnythingIsWritten)
{
    // The file itself is good and only the mapping is reduced, so each refusal comes from the
    // check on the mapping and not from a bad row.
    const QString path = file({bill_row("1403/05/10", "1", "علی", "31ع74818")});
    struct Case {
        // Fields taken out of the mapping. Both of a pair go together in the first two cases,
        // because the messages ask for one or the other: freight or share, name or plate.
        QStringList drop;
        QString default_date;
        QString message;
    };
    const QList<Case> cases = {
        {{"freight_amount", "commission_amount"}, {}, QStringLiteral("ستون «کرایه» یا «سهم راننده» باید مشخص شود.")},
        {{"driver_name", "plate"}, {}, QStringLiteral("ستون «نام راننده» یا «پلاک» باید مشخص شود.")},
        {{"date"}, {}, QStringLiteral("ستون تاریخ در فایل نیست؛ تاریخ پیش‌فرض را انتخاب کنید.")},
    };
    for (const Case& c : cases) {
        bi::ColumnMapping m = auto_of(path);
        for (const QString& key : c.drop)
            m.remove(key);
        // The date case depends on the empty default date: with no date column and no default
        // there is no day to put a bill on.
        EXPECT_EQ(refusal([&] { bi::run(*ctx, path, m, {.default_date = c.default_date}); }), c.message);
    }
    // Here the mapping is complete, so the refusal can come only from the permissions: seeing
    // bills is not enough to import them.
    auto viewer = with_permissions({QStringLiteral("bills.view")});
    EXPECT_EQ(refusal([&] { bi::run(*viewer, path, auto_of(path)); }), DENIED);
    // A refused run must not leave a batch row behind either, or the list of imports would show
    // runs that never started.
    EXPECT_EQ(count("SELECT COUNT(*) FROM import_batches"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM bills"), 0);
}

// Each case starts with no bills, but drivers, day statuses and earlier batches stay from case to
// case. The closed-day case comes last for that reason: it leaves 1403/05/11 closed, and rows of
// that day in a later case would be refused.
TEST_F(ImportRunTest, RunTable)
{
    struct Case {
        const char* name;
        Table rows;
        bi::RunOptions options;
        // Runs after the bills are deleted and before the import, so what it stores is what the
        // import meets.
        std::function<void()> before;
        int total, added, updated, skipped;
        // The messages in file order, each naming the line in the sheet.
        QStringList errors;
        // The days of the rows that were written, in ascending order whatever their order in the
        // file. Skipped and refused rows add none.
        QStringList dates;
    };
    // All 150 rows have neither freight nor share, so every one is refused; `skipped` counts them
    // all while the messages end at 100.
    Table bad;
    for (int i = 0; i < 150; ++i)
        bad.append(bill_row("1403/05/10", QString::number(1000 + i), "علی", "31ع74818", 0, 0));
    QStringList hundred;
    for (int i = 0; i < 100; ++i)
        hundred.append(QStringLiteral("ردیف %1: کرایه و سهم راننده خالی است").arg(i + 2));
    // One number on two days, the later day first. With updates on, both rows are written and the
    // days come back sorted, 10 before 12. With updates off, the second row is skipped and only
    // its predecessor's day, 12, remains.
    const Table repeated = {bill_row("1403/05/12", "77", "علی", "31ع74818"),
                            bill_row("1403/05/10", "77", "علی", "31ع74818", 12000000)};
    // Not every skipped row has a message. A number already stored is passed over silently when
    // updates are off and in an opening import, even with updates left at their default, while an
    // ordinary row that meets an opening bill is reported.
    const QList<Case> cases = {
        {"bad rows keep 100 lines", bad, {}, {}, 150, 0, 0, 150, hundred, {}},
        {"repeated number updates", repeated, {}, {}, 2, 1, 1, 0, {}, {"1403/05/10", "1403/05/12"}},
        {"repeated number skipped", repeated, {.update_existing = false}, {}, 2, 1, 0, 1, {}, {"1403/05/12"}},
        {"opening bill protected",
         {bill_row("1403/05/10", "501", "علی", "31ع74818"), bill_row("1403/05/10", "502", "علی", "31ع74818")},
         {},
         [this] {
             // Only the row that meets this bill is turned away; 502 in the same file is still
             // added, so one protected number does not stop a run.
             add_bill({{"bill_no", "501"}, {"source", "opening"}, {"driver_id", add_driver(QStringLiteral("رضا"), "700")}});
         },
         2, 1, 0, 1,
         {QStringLiteral("ردیف 2: بارنامه 501 قدیمی (افتتاحیه) است؛ ورود عادی روی آن نوشته نمی‌شود")},
         {"1403/05/10"}},
        {"opening import never writes over",
         {bill_row("1403/05/10", "601", "علی", "31ع74818")},
         {.source = QStringLiteral("opening")},
         [this] { add_bill({{"bill_no", "601"}, {"driver_id", add_driver(QStringLiteral("رضا"), "701")}}); },
         1, 0, 0, 1, {}, {}},
        {"opening refuses a row without a number",
         {bill_row("1403/05/10", "801", "علی", "31ع74818"), bill_row("1403/05/10", QVariant(), "علی", "31ع74818")},
         {.source = QStringLiteral("opening")},
         {},
         2, 1, 0, 1, {QStringLiteral("ردیف 3: شماره بارنامه خالی است")}, {"1403/05/10"}},
        {"ordinary import keeps a row without a number",
         {bill_row("1403/05/10", QVariant(), "علی", "31ع74818")}, {}, {}, 1, 1, 0, 0, {}, {"1403/05/10"}},
        {"closed day refuses only its rows",
         {bill_row("1403/05/10", "701", "علی", "31ع74818"), bill_row("1403/05/11", "702", "علی", "31ع74818")},
         {},
         [this] { app::services::bills::set_day_status(*ctx, QStringLiteral("1403/05/11"), true); },
         2, 1, 0, 1,
         {QStringLiteral("ردیف 3: بارنامه‌های روز 1403/05/11 ثبت نهایی شده‌اند؛ برای تغییر ابتدا «بازکردن روز» را بزنید.")},
         {"1403/05/10"}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM bills");
        if (c.before)
            c.before();
        // Cleared after the setup, so that the notices checked below come from this import and not
        // from `before` or the case ahead of it.
        topics.clear();
        // The counter moves on here, which is why the file name is checked against `index - 1`
        // further down.
        const QString path = file(c.rows, HEADERS, QStringLiteral("case%1.xlsx").arg(index++));
        const QVariantMap r = import(path, c.options);
        EXPECT_EQ(r.value("total").toInt(), c.total);
        EXPECT_EQ(r.value("added").toInt(), c.added);
        EXPECT_EQ(r.value("updated").toInt(), c.updated);
        EXPECT_EQ(r.value("skipped").toInt(), c.skipped);
        EXPECT_EQ(r.value("errors").toStringList(), c.errors);
        EXPECT_EQ(r.value("dates").toStringList(), c.dates);
        const QVariantMap batch = last_batch();
        EXPECT_EQ(batch.value("rows_total").toInt(), c.total);
        EXPECT_EQ(batch.value("rows_added").toInt(), c.added);
        // With no row written the batch has no first day, and the column is null instead of an
        // empty text.
        EXPECT_EQ(batch.value("date_from"), c.dates.isEmpty() ? QVariant() : QVariant(c.dates.first()));
        EXPECT_EQ(batch.value("file_name").toString(), QStringLiteral("case%1.xlsx").arg(index - 1));
        // Both notices are due even when no bill was written, as in the first case with its 150
        // refused rows.
        EXPECT_TRUE(topics.contains(QStringLiteral("bills")));
        EXPECT_TRUE(topics.contains(QStringLiteral("drivers")));
    }
}

// An update leaves alone what the file does not carry: the amounts of columns
// that are not in it (the driver's share, read as 0, is worked out again from
// its stored parts), the debtor flag, and the additional information when the
// row has none of its own.
TEST_F(ImportRunTest, UpdateKeepsWhatTheFileDoesNotCarry)
{
    // The two bills differ in share and terminal amounts, so values mixed up between them would
    // show.
    const QString full = file({bill_row("1403/05/10", "900", "علی", "31ع74818", 10000000, 8000000, 300000),
                               bill_row("1403/05/10", "901", "علی", "31ع74818", 10000000, 7000000, 250000)},
                              HEADERS, QStringLiteral("full.xlsx"));
    EXPECT_EQ(import(full).value("added").toInt(), 2);
    // Set directly in the table, because no column of the file carries the flag; an update that
    // rewrote the whole bill would lose it.
    exec("UPDATE bills SET is_debtor=1");
    // Read after the flag is set and before the second import, so these are the amounts the update
    // has to preserve.
    const QVariantMap before = bill("900");
    const QVariantMap before_901 = bill("901");

    // The same bills again, with neither the share nor the terminal column.
    QStringList fewer = HEADERS;
    // Index 6 goes first: taking out 5 first would move the terminal share to 5 and the status to
    // 6, and the second removal would drop the status instead.
    fewer.removeAt(6);
    fewer.removeAt(5);
    // Six cells to match the shortened headings. Bill 900 has a new status and 901 an empty one,
    // which tells replacing the additional information from keeping it.
    Table again{{"1403/05/10", "900", "علی", "31ع74818", 10000000.0, QStringLiteral("تحویل شد")},
                {"1403/05/10", "901", "علی", "31ع74818", 10000000.0, QVariant()}};
    EXPECT_EQ(import(file(again, fewer, QStringLiteral("fewer.xlsx"))).value("updated").toInt(), 2);

    for (const auto& [no, stored] : {std::pair{QStringLiteral("900"), before}, std::pair{QStringLiteral("901"), before_901}}) {
        const QVariantMap after = bill(no);
        // The share is the telling one: 8000000 and 7000000 must come back although the file has
        // no such column.
        for (const char* key : {"freight_amount", "commission_amount", "terminal_share", "company_share"})
            EXPECT_EQ(after.value(key).toLongLong(), stored.value(key).toLongLong()) << no.toStdString() << " " << key;
        EXPECT_TRUE(after.value("is_debtor").toBool());
    }
    EXPECT_TRUE(bill("900").value("extra").toString().contains(QStringLiteral("تحویل شد")));
    EXPECT_TRUE(bill("901").value("extra").toString().contains(QStringLiteral("صادر شده")));
}

// The additional information keeps the file's column order: in the stored
// text and in what `bills::get` gives. Of two columns titled alike the first
// keeps its place and the later gives the value; an update stores the order of
// the file it reads.
TEST_F(ImportRunTest, AdditionalInformationKeepsTheFileOrder)
{
    struct Case {
        const char* name;
        QStringList titles;   // the unmapped columns, after the mapped ones
        QVariantList cells;   // their cells in the one row
        const char* stored;   // the bill's `extra` text
        const char* read;     // `listed` of `extra_dict` as `get` gives it
    };
    const QList<Case> cases = {
        {"three columns out of alphabetical order",
         {"ستون ب", "ستون الف", "Zeta"},
         {"ب۱", "الف۱", "z1"},
         R"({"ستون ب": "ب۱", "ستون الف": "الف۱", "Zeta": "z1"})",
         "ستون ب=ب۱ | ستون الف=الف۱ | Zeta=z1"},
        {"two columns titled alike",
         {"Zeta", "ستون الف", "Zeta"},
         {"z1", "الف۱", "z2"},
         R"({"Zeta": "z2", "ستون الف": "الف۱"})",
         "Zeta=z2 | ستون الف=الف۱"},
        {"an empty cell leaves its column out",
         {"ستون ب", "ستون الف", "Zeta"},
         {QVariant(), "الف۱", 7.0},
         R"({"ستون الف": "الف۱", "Zeta": "7"})",
         "ستون الف=الف۱ | Zeta=7"},
    };
    // The first seven titles all map to fields. Leaving out the status title means that only the
    // columns of the case reach `extra`.
    const QStringList mapped = HEADERS.mid(0, 7);
    // The row is cut to the same seven cells, so the case's cells line up with its titles.
    const auto row_with = [](const QVariantList& cells) {
        return bill_row("1403/05/10", "300", "علی", "31ع74818").mid(0, 7) + cells;
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the second case would update bill 300 rather than add it, and the check for
        // one added bill would fail.
        exec("DELETE FROM bills");
        const QString path = file({row_with(c.cells)}, mapped + c.titles, QStringLiteral("order%1.xlsx").arg(index++));
        ASSERT_EQ(import(path).value("added").toInt(), 1);
        const QVariantMap stored = bill("300");
        // Compared as text, since reading the JSON into a map sorted by key would hide the order
        // under test. The last case also shows a numeric cell, 7.0, stored as the text "7".
        EXPECT_EQ(stored.value("extra").toString().toStdString(), c.stored);
        const auto got = app::services::bills::get(*ctx, stored.value("id").toLongLong());
        ASSERT_TRUE(got);
        // The value is taken out as an OrderedMap, which carries the order through to the caller;
        // `listed` then writes it out for comparison.
        EXPECT_EQ(listed(got->value("extra_dict").value<app::core::json::OrderedMap>()), c.read);
    }

    // The same bill again from a file whose columns stand in another order: the
    // update stores the new file's order.
    const QString again = file({row_with({"z3", "ب۳"})}, mapped + QStringList{"Zeta", "ستون ب"}, QStringLiteral("again.xlsx"));
    ASSERT_EQ(import(again).value("updated").toInt(), 1);
    // Bill 300 still has the information of the last case. Its "ستون الف" is gone afterwards, so a
    // row with information of its own replaces the stored text whole and does not merge into it.
    EXPECT_EQ(bill("300").value("extra").toString().toStdString(), R"({"Zeta": "z3", "ستون ب": "ب۳"})");
}

// An update reads an empty amount cell as 0 and writes it over the stored
// amount, as the file says; an empty text cell keeps the stored text.
TEST_F(ImportRunTest, UpdateWritesAnEmptyAmountCellAsZero)
{
    // Each case puts one number in the file twice. The first row stores amounts and a receiver,
    // the second raises the freight and leaves the rest empty, so the bill ends with 2000, zeros
    // and the first receiver.
    struct Case {
        const char* name;
        QList<std::pair<QString, QString>> amounts;  // field, column title
        // Runs parallel to `amounts`: the loop below indexes both with the same i, so they need
        // equal lengths.
        QList<qint64> first;                         // the first row's amounts, in that order
    };
    const std::pair<QString, QString> share{QStringLiteral("commission_amount"), QStringLiteral("سهم راننده")};
    const std::pair<QString, QString> terminal{QStringLiteral("terminal_share"), QStringLiteral("حق پایانه")};
    const std::pair<QString, QString> company{QStringLiteral("company_share"), QStringLiteral("کمیسیون شرکت")};
    const std::pair<QString, QString> insurance{QStringLiteral("insurance_amount"), QStringLiteral("بیمه تکمیلی")};
    const std::pair<QString, QString> fixed{QStringLiteral("fixed_fees"), QStringLiteral("بیمه ثابت و مالیات")};
    // The driver's share is tried only together with its parts. A part missing from the file would
    // keep its stored amount, and a share read as 0 is worked out again from the parts, so it need
    // not end at 0.
    const QList<Case> cases = {
        {"terminal share", {terminal}, {100}},
        {"company share", {company}, {100}},
        {"insurance", {insurance}, {100}},
        {"fixed fees", {fixed}, {100}},
        {"driver's share with its parts", {share, terminal, company, insurance, fixed}, {100, 40, 50, 5, 5}},
    };
    const QStringList base = {QStringLiteral("تاریخ"), QStringLiteral("شماره بارنامه"), QStringLiteral("نام راننده"),
                              QStringLiteral("پلاک"), QStringLiteral("کرایه کل"), QStringLiteral("نام گیرنده")};
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM bills");
        QStringList headers = base;
        QVariantList first = {"1403/05/10", "DUP1", "علی", "31ع74818", 1000.0, QStringLiteral("گیرنده یک")};
        // The freight goes from 1000 to 2000, which proves that the second row was applied and not
        // skipped; the receiver is empty to show the different rule for text.
        QVariantList second = {"1403/05/10", "DUP1", "علی", "31ع74818", 2000.0, QVariant()};
        for (int i = 0; i < c.amounts.size(); ++i) {
            headers.append(c.amounts[i].second);
            first.append(double(c.first[i]));
            second.append(QVariant());
        }
        const QString path = file({first, second}, headers, QStringLiteral("dup%1.xlsx").arg(index++));
        // The mapping is checked first: an amount whose title was not recognised would never be
        // stored, and the final check for 0 would pass without testing anything.
        const bi::ColumnMapping mapping = auto_of(path);
        for (const auto& [field, title] : c.amounts)
            ASSERT_EQ(mapping.value(field), headers.indexOf(title)) << field.toStdString();
        ASSERT_EQ(mapping.value(QStringLiteral("receiver_name")), headers.indexOf(QStringLiteral("نام گیرنده")));

        const QVariantMap r = import(path);
        EXPECT_EQ(r.value("added").toInt(), 1);
        EXPECT_EQ(r.value("updated").toInt(), 1);
        EXPECT_EQ(r.value("errors").toStringList(), QStringList());
        const QVariantMap after = bill(QStringLiteral("DUP1"));
        EXPECT_EQ(after.value("freight_amount").toLongLong(), 2000);
        for (const auto& [field, title] : c.amounts)
            EXPECT_EQ(after.value(field).toLongLong(), 0) << field.toStdString();
        // The text cell was empty in the same row whose empty amounts became 0.
        EXPECT_EQ(after.value("receiver_name").toString(), QStringLiteral("گیرنده یک"));
    }
}

// The six bills have a day each, 10 to 15, so the batch's day range shows exactly how far the run
// got.
TEST_F(ImportRunTest, AFaultMidRunLeavesATrueBatchRowAndItsNotices)
{
    Table rows;
    for (int i = 0; i < 6; ++i)
        rows.append(bill_row(QStringLiteral("1403/05/1%1").arg(i), QString::number(300 + i), "علی", "31ع74818"));
    const QString path = file(rows);
    bi::RowControl control;
    // Thrown with four rows done and the fifth not yet written, as a fault from outside the
    // import's own checks.
    control.step = [](int done, int) {
        if (done == 4)
            throw std::runtime_error("disk failure");
    };
    EXPECT_THROW(import(path, {}, control), std::runtime_error);
    const QVariantMap batch = last_batch();
    // The batch counts the four rows dealt with, not the six in the file, and its last day is 13,
    // that of the fourth bill.
    EXPECT_EQ(batch.value("rows_total").toInt(), 4);
    EXPECT_EQ(batch.value("rows_added").toInt(), 4);
    EXPECT_EQ(batch.value("date_from").toString(), QStringLiteral("1403/05/10"));
    EXPECT_EQ(batch.value("date_to").toString(), QStringLiteral("1403/05/13"));
    // The bills written before the fault are there to stay, so open views have to hear of them
    // although the run threw.
    EXPECT_TRUE(topics.contains(QStringLiteral("bills")));
    EXPECT_TRUE(topics.contains(QStringLiteral("drivers")));
}

// The step is called before each row and the stop is asked after it. `seen` reaches 3 with the
// third row in hand, that row is finished, and the run ends with three bills.
TEST_F(ImportRunTest, StopEndsAfterTheCurrentRowAndSaysSo)
{
    Table rows;
    for (int i = 0; i < 6; ++i)
        rows.append(bill_row("1403/05/10", QString::number(400 + i), "علی", "31ع74818"));
    int seen = 0;
    bi::RowControl control;
    control.step = [&](int, int) { ++seen; };
    control.stop = [&] { return seen >= 3; };
    const QVariantMap r = import(file(rows), {}, control);
    EXPECT_TRUE(r.value("stopped").toBool());
    EXPECT_EQ(r.value("added").toInt(), 3);
    // As after a fault, the total is the number of rows dealt with and not the length of the file.
    EXPECT_EQ(last_batch().value("rows_total").toInt(), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM bills"), 3);
}

// Every bill of one file is split at the percentages that stood when its run
// began; a change made meanwhile holds from the next run on.
TEST_F(ImportRunTest, OneFileIsSplitAtTheRatesOfItsStart)
{
    Table rows;
    for (int i = 0; i < 3; ++i)
        rows.append(bill_row("1403/05/10", QString::number(450 + i), "علی", "31ع74818"));
    // Computed with the default rates through the same function the bills use, so the test does
    // not fix an amount of its own.
    const qint64 at_six = bills::compute_shares(bills::Rates{}, 10000000, 8000000).value("company_share").toLongLong();
    bi::RowControl control;
    // The setting changes once the first row is done. A run that read the rates for each row would
    // split the second and third bills at 7.
    control.step = [this](int done, int) {
        if (done == 1)
            db.set_setting(QStringLiteral("company_share_pct"), QStringLiteral("7"));
    };
    EXPECT_EQ(import(file(rows), {}, control).value("added").toInt(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bill(QString::number(450 + i)).value("company_share").toLongLong(), at_six) << i;

    // A new run on a new number, so the bill is added and split afresh at the changed rate.
    rows = {bill_row("1403/05/10", QStringLiteral("460"), "علی", "31ع74818")};
    import(file(rows, HEADERS, QStringLiteral("next.xlsx")));
    const qint64 at_seven =
        bills::compute_shares(bills::Rates{7.0}, 10000000, 8000000).value("company_share").toLongLong();
    // Guards the test itself: if rounding made both shares equal, the other checks could not tell
    // which rate was used.
    EXPECT_NE(at_seven, at_six);
    EXPECT_EQ(bill(QStringLiteral("460")).value("company_share").toLongLong(), at_seven);
}

// The first two rows give one new driver with one plate, the third has neither name nor plate.
// This shows that a driver made for one row is found again by the next and is not made twice.
TEST_F(ImportRunTest, PlateWarningsAndDriversAcrossRows)
{
    const qint64 known = add_driver(QStringLiteral("حسن"), "748", "31");
    // The plate is completed by hand in the table, key included; the file below uses 74819, one
    // digit away from this driver's 74818.
    exec("UPDATE drivers SET plate_iran='18', plate_key='74818ع31' WHERE id=:i", {{"i", known}});
    const QVariantMap r = import(file({bill_row("1403/05/10", "1", "کریم", "31ع74819"),
                                       bill_row("1403/05/10", "2", "کریم", "31ع74819"),
                                       bill_row("1403/05/10", "3", "", "")}));
    EXPECT_EQ(r.value("added").toInt(), 2);
    EXPECT_EQ(r.value("drivers_created").toInt(), 1);
    EXPECT_EQ(r.value("errors").toStringList(), QStringList{QStringLiteral("ردیف 4: نام راننده و پلاک خالی است")});
    // The same driver file for both bills, which the count of one created driver alone would not
    // show.
    EXPECT_EQ(bill("1").value("driver_id"), bill("2").value("driver_id"));
    for (const QVariant& w : r.value("plate_warnings").toList()) {
        EXPECT_EQ(w.toMap().value("row").toInt(), 2);
        EXPECT_EQ(w.toMap().value("bill_no").toString(), QStringLiteral("1"));
    }
}

// A mixed import (new and known drivers, a plate handed over, numbers stored
// before and repeated in the file, refused rows, a row refused after its new
// driver file was made, a closed day, a daily sheet fed by bills) leaves the
// recorded tables, audit entries and result.
TEST_F(ImportRunTest, MixedImportLeavesTheRecordedOutcome)
{
    // The stored state comes first because the rows below refer to it: a known driver with his
    // plate, an ordinary bill 50, an opening bill 60 and a closed day.
    const qint64 known = add_driver(QStringLiteral("حسن"), "748", "31");
    exec("UPDATE drivers SET plate_iran='18', plate_key='74818ع31' WHERE id=:i", {{"i", known}});
    add_bill({{"bill_no", "50"}, {"driver_id", known}, {"driver_name", QStringLiteral("حسن")}});
    add_bill({{"bill_no", "60"}, {"source", "opening"}, {"driver_id", known}});
    app::services::bills::set_day_status(*ctx, QStringLiteral("1403/05/11"), true);
    // A sheet for 1403/05/10 that takes its commission from bills and starts at zero, so any
    // effect of the import on it shows up in the table dump.
    insert(QStringLiteral("daily_sheets"),
           {{"date", "1403/05/10"}, {"commission_source", "bills"}, {"commission_total", 0}, {"card_total", 0},
            {"cash_total", 0}, {"card_to_card", 0}, {"card_swap_prev", 0}, {"new_debts_total", 0},
            {"prev_debts_received", 0}, {"discount", 0}, {"extra_received", 0}, {"shortage", 0}, {"status", "open"}});
    // Marks the end of the setup's audit entries, with 0 for an empty log; the dump takes only the
    // ids above it, which are those of the import.
    const qint64 audit_before = count("SELECT COALESCE(MAX(id), 0) FROM audit_log");

    QStringList headers = HEADERS;
    headers << QStringLiteral("موبایل راننده") << QStringLiteral("نوع بار");
    // Extends bill_row's eight cells by the two added columns. The terminal share stays empty and
    // the status keeps its default.
    auto row = [](const QString& date, const QVariant& no, const QString& name, const QString& plate, qint64 freight,
                  qint64 commission, const QVariant& mobile = {}, const QVariant& cargo = {}) {
        QVariantList r = bill_row(date, no, name, plate, freight, commission);
        r << mobile << cargo;
        return r;
    };
    // The order matters, since rows build on earlier ones: 11 comes back with another freight
    // after it was added, "کریم" has to be found again for 12, and 17 brings a new name on the
    // plate of the known driver. Number 18 has a share of 8000000 against a freight of 1000000.
    const Table rows = {
        row("1403/05/10", "10", "حسن", "31ع74818", 10000000, 8000000, "09121234567", "سیمان فله"),
        row("1403/05/10", "11", "کریم", "31ع74819", 10000000, 8000000, {}, "کاشی"),
        row("1403/05/12", "12", "کریم", "31ع74819", 11000000, 9000000, {}, "سیمان فله"),
        row("1403/05/10", "50", "حسن", "31ع74818", 12000000, 8000000),
        row("1403/05/10", "60", "حسن", "31ع74818", 12000000, 8000000),
        row("1403/05/10", "13", "زهرا", "", 9000000, 7000000),
        row("1403/05/11", "14", "مریم", "31ع74820", 9000000, 7000000),
        row("1403/05/10", "15", "علی", "31ع74822", 0, 0),
        row("1403/05/10", "16", "", "", 9000000, 7000000),
        row("1403/05/10", "11", "کریم", "31ع74819", 10500000, 8000000),
        row("1403/05/10", "17", "رضا", "31ع74818", 9500000, 7000000),
        row("1403/05/10", "18", "نادر", "31ع74821", 1000000, 8000000),
    };
    const QVariantMap result = import(file(rows, headers, QStringLiteral("mixed.xlsx")));

    QStringList lines;
    // A QVariantMap is walked in key order, so the same result gives the same text on every run,
    // and the inner maps do too.
    for (auto it = result.cbegin(); it != result.cend(); ++it) {
        QStringList values;
        // Three shapes are written out: a list of maps as {key=value, ...}, a list of texts as it
        // stands, and any other value through dump_value.
        if (it.value().typeId() == QMetaType::QVariantList) {
            for (const QVariant& v : it.value().toList()) {
                QStringList cells;
                const QVariantMap m = v.toMap();
                for (auto c = m.cbegin(); c != m.cend(); ++c)
                    cells << c.key() + QLatin1Char('=') + testing_support::dump_value(c.value());
                values << QLatin1Char('{') + cells.join(QStringLiteral(", ")) + QLatin1Char('}');
            }
        } else if (it.value().typeId() == QMetaType::QStringList) {
            values = it.value().toStringList();
        } else {
            values << testing_support::dump_value(it.value());
        }
        lines << it.key() + QStringLiteral(": ") + values.join(QStringLiteral(" | "));
    }
    // The result and the tables go into one text, so a difference in any of them fails the
    // comparison. The audit entry passes a table name with its condition attached, which limits it
    // to the rows after the mark.
    const QString outcome =
        QStringLiteral("== result\n") + lines.join(QLatin1Char('\n')) + QLatin1Char('\n') +
        testing_support::dump_tables(db, {QStringLiteral("bills"), QStringLiteral("drivers"),
                                          QStringLiteral("plate_history"), QStringLiteral("import_batches"),
                                          QStringLiteral("daily_sheets"),
                                          QStringLiteral("audit_log WHERE id > ") + QString::number(audit_before)});
    testing_support::expect_recorded(outcome, QStringLiteral("import/bill_import_mixed.txt"));
}

// A run killed with SIGKILL part-way, then run again with updates on, leaves
// each bill and each driver once. The child is this test program.
TEST_F(ImportRunTest, KilledRunThenReimportGivesNoDuplicates)
{
    // The variable is set only for the child. Skipping here keeps a child from starting children
    // of its own if its filter ever let this test through.
    if (!qEnvironmentVariableIsEmpty("VELCURIN_IMPORT_CHILD"))
        GTEST_SKIP() << "runs only as the parent";
    Table rows;
    // Forty bills share five drivers, each with one plate: i = 7 gives number 807, driver 2 and
    // plate number 70218. Repeated drivers are what a broken second run would duplicate.
    for (int i = 0; i < 40; ++i)
        rows.append(bill_row("1403/05/10", QString::number(800 + i), QStringLiteral("راننده %1").arg(i % 5),
                             QStringLiteral("31ع%1").arg(70018 + (i % 5) * 100)));
    const QString path = file(rows);
    const QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
    // Both paths travel in one variable, database first and file second; SlowImport splits them at
    // the bar.
    const QByteArray env_line = "VELCURIN_IMPORT_CHILD=" + (company.path + QLatin1Char('|') + path).toUtf8();
    // The child gets this environment without the shard settings of the run.
    QList<QByteArray> env_store{env_line};
    // An inherited value of the variable is left out as well, so that the child finds only the one
    // put in above.
    for (char** e = environ; *e; ++e)
        if (!QByteArray(*e).startsWith("GTEST_") && !QByteArray(*e).startsWith("VELCURIN_IMPORT_CHILD="))
            env_store.append(QByteArray(*e));
    std::vector<char*> envp;
    // These pointers borrow the storage of `env_store`, so the list has to be complete by now and
    // must stay unchanged until the child is started.
    for (QByteArray& e : env_store)
        envp.push_back(e.data());
    // posix_spawn finds the end of both arrays by a null pointer, as in `argv` below.
    envp.push_back(nullptr);
    char filter[] = "--gtest_filter=ImportChild.SlowImport";
    char* argv[] = {const_cast<char*>(program.constData()), filter, nullptr};
    pid_t pid = 0;
    // This has to be an ASSERT: after a failed start `pid` could still be 0, and a kill on 0
    // signals the whole process group, this test included.
    ASSERT_EQ(posix_spawn(&pid, program.constData(), nullptr, nullptr, argv, envp.data()), 0);
    // Waits up to a minute for five stored bills. The child pauses 100 ms a row, so the remaining
    // rows take seconds and the kill lands in the middle of the run.
    const bool reached = testing_support::until([&] { return count("SELECT COUNT(*) FROM bills") >= 5; }, 60000);
    ::kill(pid, SIGKILL);
    // The child is killed and collected before the first assertion, so a failed wait leaves no
    // process still writing to the database.
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(reached);
    // Death by signal, not a normal exit: a child that had finished or failed by itself would make
    // the rest of the test meaningless.
    ASSERT_TRUE(WIFSIGNALED(status));
    const qint64 written = count("SELECT COUNT(*) FROM bills");
    EXPECT_LT(written, 40);

    // Updates are on by default, so the bills the child stored count as updated and the others as
    // added; together they must be the forty rows.
    const QVariantMap r = import(path);
    EXPECT_EQ(r.value("added").toLongLong() + r.value("updated").toLongLong(), 40);
    EXPECT_EQ(count("SELECT COUNT(*) FROM bills"), 40);
    // Forty rows with forty different numbers rules out a doubled bill that makes up for a missing
    // one.
    EXPECT_EQ(count("SELECT COUNT(DISTINCT bill_no) FROM bills"), 40);
    EXPECT_EQ(count("SELECT COUNT(*) FROM drivers"), 5);
}

// Uses no fixture, because it has to work on the parent's database and not on a company of its
// own. In an ordinary run of the program the variable is absent and the test skips itself.
TEST(ImportChild, SlowImport)
{
    const QString spec = qEnvironmentVariable("VELCURIN_IMPORT_CHILD");
    if (spec.isEmpty())
        GTEST_SKIP() << "the child of KilledRunThenReimportGivesNoDuplicates";
    Database db(spec.section(QLatin1Char('|'), 0, 0));
    Context ctx(db, testing_support::TestCompany::session(ADMIN_ROLE));
    // Everything after the first bar, so a bar inside the file's path would survive; one in the
    // database path would not.
    const QString path = spec.section(QLatin1Char('|'), 1);
    const bi::Preview pv = bi::preview(path);
    bi::RowControl control;
    // The pause gives the parent time to see the first bills and to kill this process before the
    // fortieth.
    control.step = [](int, int) { QThread::msleep(100); };
    bi::run(ctx, path, pv.mapping, {.headers = pv.headers, .header_row = pv.header_row}, control);
}

// ---------------------------------------------------------------- opening preview

// Writes a legacy xls workbook with xlwt (Debian's python3-xlwt): the import's
// columns as titles, then the rows of `body`, Python statements on `ws`.
QString write_legacy_bills_xls(const QString& path, const QString& body)
{
    // The target path is passed as an argument and read from sys.argv, so it needs no quoting in
    // the script; with -c the first argument after the script is argv[1].
    QString script = QStringLiteral("import sys, xlwt\n"
                                    "book = xlwt.Workbook(encoding='utf-8')\n"
                                    "ws = book.add_sheet('bills')\n");
    // Titles go into single-quoted Python strings as they are, so a title with a quote or
    // backslash would break the script. Row 0 is taken by them, and `body` has to start at row 1.
    for (int c = 0; c < HEADERS.size(); ++c)
        script += QStringLiteral("ws.write(0, %1, '%2')\n").arg(c).arg(HEADERS[c]);
    script += body + QStringLiteral("\nbook.save(sys.argv[1])\n");
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    // Waits up to 30 seconds. A script that fails, for example because xlwt is not installed,
    // shows Python's own error text through the check on the exit code.
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return path;
}

// The opening import saves exactly the rows its preview called ready: a row
// the preview refuses is refused by the run with the preview's note, and a
// second run of the same file adds nothing.
TEST_F(ImportRunTest, OpeningRunSavesOnlyTheRowsThePreviewCallsReady)
{
    // The note expected for a row whose amount is a formula that the xls reader cannot give a
    // value for.
    const QString formula = QStringLiteral("خانهٔ فرمول‌دار این ردیف از فایل xls خوانده نمی‌شود");
    struct Case {
        const char* name;
        // Makes the file only when its case runs, so the Python script is not started before the
        // first case is done.
        std::function<QString()> make;
        QStringList statuses;
        QStringList notes;  // of the rows not ready, in order
    };
    // Both cases have one good row followed by two refused ones, and the totals checked in the
    // loop (1 ready, 2 errors, 3 skipped the second time) rest on that. The second case puts a
    // formula once in the freight and once in the share.
    const QList<Case> cases = {
        {"no bill number",
         [&] {
             return file({bill_row("1403/05/10", "901", "علی", "31ع74818"),
                          bill_row("1403/05/10", QVariant(), "علی", "31ع74818"),
                          bill_row("1403/05/11", "", "علی", "31ع74818")},
                         HEADERS, QStringLiteral("opening_numbers.xlsx"));
         },
         {"new", "error", "error"},
         {QStringLiteral("شماره بارنامه خالی است"), QStringLiteral("شماره بارنامه خالی است")}},
        {"unreadable xls formulas",
         [&] {
             return write_legacy_bills_xls(
                 company.env.root() + QStringLiteral("/opening_formulas.xls"),
                 QStringLiteral("row = lambda r, no, f, c: [ws.write(r, i, v) for i, v in "
                                "enumerate(['1403/05/10', no, 'علی', '31ع74818', f, c])]\n"
                                "row(1, '911', 10000000, 8000000)\n"
                                "row(2, '912', xlwt.Formula('E2*2'), 8000000)\n"
                                "row(3, '913', 10000000, xlwt.Formula('F2'))\n"));
         },
         {"new", "error", "error"},
         {formula, formula}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM bills");
        const QString path = c.make();
        const QVariantMap pv = bi::preview_opening(*ctx, path, {}, QStringLiteral("1403/06/01"));
        QStringList statuses, notes, lines;
        const QVariantList items = pv.value("items").toList();
        for (int i = 0; i < items.size(); ++i) {
            const QVariantMap item = items[i].toMap();
            statuses.append(item.value("status").toString());
            if (item.value("status") != QStringLiteral("new")) {
                notes.append(item.value("note").toString());
                // The run's messages are built from the preview's notes, with item i on line i +
                // 2; this ties the two together word for word.
                lines.append(QStringLiteral("ردیف %1: ").arg(i + 2) + item.value("note").toString());
            }
        }
        EXPECT_EQ(statuses, c.statuses);
        EXPECT_EQ(notes, c.notes);
        EXPECT_EQ(pv.value("ready").toInt(), 1);
        EXPECT_EQ(pv.value("errors").toInt(), 2);
        // Only the ready row enters the total; the refused ones have 10000000 too in the first
        // case, and counting them would give 30000000.
        EXPECT_EQ(pv.value("freight_total").toLongLong(), 10000000);

        // The same default date as in the preview, so both judge the dates by the same rule.
        const bi::RunOptions opening{.default_date = QStringLiteral("1403/06/01"),
                                     .update_existing = false,
                                     .source = QStringLiteral("opening")};
        const QVariantMap first = import(path, opening);
        EXPECT_EQ(first.value("added").toInt(), pv.value("ready").toInt());
        EXPECT_EQ(first.value("skipped").toInt(), 2);
        EXPECT_EQ(first.value("errors").toStringList(), lines);
        const QVariantMap again = import(path, opening);
        EXPECT_EQ(again.value("added").toInt(), 0);
        // The two refused rows are refused again and the one added before now counts as stored,
        // which makes three.
        EXPECT_EQ(again.value("skipped").toInt(), 3);
        // Counted by source, which also shows that the bill was saved as an opening bill.
        EXPECT_EQ(count("SELECT COUNT(*) FROM bills WHERE source = 'opening'"), 1);
    }
}

TEST_F(ImportRunTest, OpeningPreviewStatuses)
{
    // Two stored bills that differ in their source, because the preview words the duplicate note
    // differently for an opening bill.
    add_bill({{"bill_no", "50"}, {"source", "opening"}, {"driver_id", add_driver(QStringLiteral("رضا"), "702")}});
    add_bill({{"bill_no", "51"}, {"driver_id", add_driver(QStringLiteral("رضا"), "703")}});
    // Each row here has its expectation at the same index in `expected`, so the two lists have to
    // be changed together.
    const Table rows = {
        bill_row("1403/05/10", "10", "علی", "31ع74818"),                // new
        bill_row("1403/05/10", QVariant(), "علی", "31ع74818"),          // no number
        bill_row("not a date", "11", "علی", "31ع74818"),                // bad date
        bill_row("", "12", "علی", "31ع74818"),                          // default date
        bill_row("1403/05/10", "13", "علی", "31ع74818", 0, -5),         // no amounts
        bill_row("1403/05/10", "14", "", "ناخوانا"),                    // no plate, no name
        bill_row("1403/05/10", "15", "", "31ع74818", 0, 50000),         // plate alone, share alone
        bill_row("1403/05/10", "10", "علی", "31ع74818"),                // repeated in the file
        bill_row("1403/05/10", "50", "علی", "31ع74818"),                // stored opening bill
        bill_row("1403/05/10", "51", "علی", "31ع74818"),                // stored bill
        bill_row("1403/05/10", "51", "علی", "31ع74818"),                // stored and repeated
        bill_row("1403/05/10", "۱۰", "علی", "31ع74818"),                // Persian digits: another number
        bill_row("1403/05/10", "13", "علی", "31ع74818"),                // a number in error stays free
    };
    const QString path = file(rows);
    const QVariantMap pv = bi::preview_opening(*ctx, path, {}, QStringLiteral("1403/06/01"));
    struct Expect {
        const char* status;
        QString note;
    };
    const QString stored = QStringLiteral("قبلا در برنامه ثبت شده");
    // The order of the checks shows in three places. The second 51 is reported as repeated in the
    // file although it is stored too. The first 13 is refused and does not claim its number, so
    // the last row is new. And "۱۰" in Persian digits does not match the earlier "10".
    const QList<Expect> expected = {
        {"new", {}},
        {"error", QStringLiteral("شماره بارنامه خالی است")},
        {"error", QStringLiteral("تاریخ نامعتبر است")},
        {"new", {}},
        {"error", QStringLiteral("کرایه و سهم راننده خالی است")},
        {"error", QStringLiteral("نام راننده و پلاک خالی است")},
        {"new", {}},
        {"duplicate", QStringLiteral("تکراری در همین فایل")},
        {"duplicate", stored + QStringLiteral(" (افتتاحیه)")},
        {"duplicate", stored},
        {"duplicate", QStringLiteral("تکراری در همین فایل")},
        {"new", {}},
        {"new", {}},
    };
    const QVariantList items = pv.value("items").toList();
    // Has to stop the test on a difference, since the loop below indexes `expected` by the
    // position in `items`.
    ASSERT_EQ(items.size(), expected.size());
    for (int i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].toMap().value("status").toString(), QLatin1String(expected[i].status));
        EXPECT_EQ(items[i].toMap().value("note").toString(), expected[i].note);
    }
    // The row with an empty date took the default passed to the preview; the row with "not a date"
    // did not and stayed an error.
    EXPECT_EQ(items[3].toMap().value("date").toString(), QStringLiteral("1403/06/01"));
    // A plate that cannot be read is handed back as it was typed, so the user can see what the
    // file had.
    EXPECT_EQ(items[5].toMap().value("plate").toString(), QStringLiteral("ناخوانا"));
    EXPECT_EQ(pv.value("total").toInt(), 13);
    // New rows are at 0, 3, 6, 11 and 12, duplicates at 7 to 10 and errors at 1, 2, 4 and 5: 5 + 4
    // + 4 = 13.
    EXPECT_EQ(pv.value("ready").toInt(), 5);
    EXPECT_EQ(pv.value("duplicates").toInt(), 4);
    EXPECT_EQ(pv.value("errors").toInt(), 4);
    // Four of the five new rows have the default amounts. The fifth, with a plate alone, has no
    // freight and a share of 50000, so it adds only to the second total.
    EXPECT_EQ(pv.value("freight_total").toLongLong(), 4 * 10000000LL);
    EXPECT_EQ(pv.value("commission_total").toLongLong(), 4 * 8000000LL + 50000);

    // No bill-number column: refused whatever the rest; nothing was written.
    bi::ColumnMapping m = auto_of(path);
    // Only the number is taken out, so the file stays as good as before and the refusal is for the
    // missing column.
    m.remove(QStringLiteral("bill_no"));
    EXPECT_EQ(refusal([&] { bi::preview_opening(*ctx, path, m); }), QStringLiteral("ستون «شماره بارنامه» در فایل پیدا نشد."));
    // The two bills are those of the setup: a preview writes neither bills nor a batch.
    EXPECT_EQ(count("SELECT COUNT(*) FROM bills"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM import_batches"), 0);
    // Without a default date the empty date cell is an error.
    EXPECT_EQ(bi::preview_opening(*ctx, path).value("items").toList()[3].toMap().value("status").toString(),
              QStringLiteral("error"));
}

}  // namespace
