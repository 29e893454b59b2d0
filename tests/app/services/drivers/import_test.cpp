// The drivers workbook import.
#include <xlsxwriter.h>

#include "fixture.h"

namespace drivers = app::services::drivers;
using app::services::base::ServiceError;
using namespace drivers_testing;

namespace {

struct HeaderCase {
    const char* name;
    QVariantList headers;
    // Key to column index, counted from zero. The whole hash is compared, so one column claimed
    // too many fails the case as well.
    QHash<QString, int> expected;
};

class MatchHeadersTest : public ::testing::TestWithParam<HeaderCase> {};

// Titles are claimed by the first key whose hint they contain, in key order.
TEST_P(MatchHeadersTest, Columns)
{
    EXPECT_EQ(drivers::_match_headers(GetParam().headers), GetParam().expected);
}

// A title can hold the hints of two keys: "پلاک ایران" goes to plate_iran and leaves the plain
// "پلاک" for plate_full. In SmartCardWithDriverWord the word "راننده" makes column 0 the name, so
// the later "نام" is left unused. In CaseSensitive only the lower-case title counts, and the null
// and numeric titles are passed over.
const HeaderCase kHeaderCases[] = {
    {"PhoneLeftOfName", {u"تلفن راننده"_qs, u"نام راننده"_qs}, {{u"mobile"_qs, 0}, {u"full_name"_qs, 1}}},
    {"IranBeforePlate", {u"نام"_qs, u"پلاک ایران"_qs, u"پلاک"_qs},
     {{u"full_name"_qs, 0}, {u"plate_iran"_qs, 1}, {u"plate_full"_qs, 2}}},
    {"VehicleTypeNotName", {u"نوع خودرو"_qs, u"نام"_qs}, {{u"vehicle_type"_qs, 0}, {u"full_name"_qs, 1}}},
    {"CaseSensitive", {u"Name"_qs, u"name"_qs, QVariant(), 12}, {{u"full_name"_qs, 1}}},
    {"SmartCardWithDriverWord", {u"هوشمند راننده"_qs, u"نام"_qs, u"ظرفیت"_qs},
     {{u"full_name"_qs, 0}, {u"capacity_ton"_qs, 2}}},
};

INSTANTIATE_TEST_SUITE_P(Drivers, MatchHeadersTest, ::testing::ValuesIn(kHeaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

class DriverImportTest : public DriversTest {
protected:
    // Only builds the path and creates nothing, so a test can also name a file that does not
    // exist.
    QString file(const QString& name) { return co.env.root() + u"/"_qs + name; }

    struct Sheet {
        QString title;
        QList<QVariantList> rows;  // null cells left empty
    };

    QString workbook(const QList<Sheet>& sheets)
    {
        // The name is fixed, so a second call in one test replaces the first workbook.
        const QString path = file(u"drivers.xlsx"_qs);
        lxw_workbook* wb = workbook_new(path.toUtf8().constData());
        for (const Sheet& s : sheets) {
            lxw_worksheet* ws = workbook_add_worksheet(wb, s.title.toUtf8().constData());
            for (int r = 0; r < s.rows.size(); ++r)
                for (int c = 0; c < s.rows.at(r).size(); ++c) {
                    const QVariant& v = s.rows.at(r).at(c);
                    // A skipped cell keeps its place because r and c still advance: an empty row
                    // leaves a real gap, and later rows keep their sheet numbers.
                    if (!v.isValid())
                        continue;
                    // Text and numbers become different cell types. 9121234567.0 therefore reaches
                    // the import as a number, the way a sheet holds a mobile typed without its
                    // leading zero.
                    if (v.typeId() == QMetaType::QString)
                        worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), v.toString().toUtf8().constData(),
                                               nullptr);
                    else
                        worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), v.toDouble(), nullptr);
                }
        }
        // Closing writes the workbook file and frees wb, so the path is usable only after it.
        // ASSERT_EQ would not compile here, since it returns without a value from a function that
        // returns QString.
        EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
        return path;
    }
};

// A sheet without a name column is passed over; the first productive sheet
// ends the import; rows are cleaned quietly and numbered as in the sheet.
TEST_F(DriverImportTest, ImportsFirstSheetWithNames)
{
    // With both "پلاک" and "پلاک کامل" present, the first supplies the plate and the second steps
    // in where the first is empty, as in the row of "علی".
    const QVariantList titles{u"نام راننده"_qs, u"موبایل"_qs, u"کد ملی"_qs, u"ظرفیت"_qs, u"پلاک"_qs,
                              u"پلاک کامل"_qs, u"ایران"_qs, u"نوع بارگیر"_qs};
    const QString path = workbook({
        {u"یادداشت"_qs, {{u"توضیح"_qs}, {u"چیزی"_qs}}},
        {u"رانندگان"_qs,
         {titles,
          {u"علی"_qs, 9121234567.0, u"0013542419"_qs, u"۲۴"_qs, QVariant(), u"31ع748"_qs, u"15"_qs, u"کفی"_qs},
          {},
          {u"  "_qs, u"09121111111"_qs, {}, {}, u"12ب345"_qs},
          {u"رضا"_qs, u"1234567"_qs, 13542419.0, u"24 تن"_qs, u"12ب34567"_qs, u"11د222"_qs, u"5"_qs},
          {u"حسن"_qs, {}, {}, {}, u"31ع748"_qs, {}, u"15"_qs},
          {u"مهدی"_qs, {}, {}, u"200"_qs}}},
        {u"دوم"_qs, {{u"نام"_qs}, {u"نباید"_qs}}},
    });
    const QVariantMap res = drivers::import_excel(ctx, path);
    // Rows 2 and 5 are added, rows 6 and 7 refused. The empty row 3 and row 4 with its blank name
    // enter neither count.
    EXPECT_EQ(res.value(u"added"_qs).toInt(), 2);
    EXPECT_EQ(res.value(u"skipped"_qs).toInt(), 2);
    const QStringList errors = res.value(u"errors"_qs).toStringList();
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors.at(0).startsWith(u"برگه رانندگان ردیف 6: این پلاک قبلا برای «علی»"_qs)) << errors.at(0).toStdString();
    EXPECT_EQ(errors.at(1), u"برگه رانندگان ردیف 7: ظرفیت بارگیری باید بین ۰ تا ۱۲۰ تن باشد."_qs);

    const auto ali = co.db.fetchone(u"SELECT * FROM drivers WHERE full_name='علی'"_qs);
    ASSERT_TRUE(ali);
    EXPECT_EQ(ali->value(u"mobile"_qs).toString(), u"09121234567"_qs);
    EXPECT_EQ(ali->value(u"national_code"_qs).toString(), u"0013542419"_qs);
    EXPECT_EQ(ali->value(u"capacity_ton"_qs).toDouble(), 24.0);
    // "31ع748" with 15 in the Iran cell gives the key in the order 748, 15, "ع", 31.
    EXPECT_EQ(ali->value(u"plate_key"_qs).toString(), u"74815ع31"_qs);
    EXPECT_EQ(ali->value(u"body_type"_qs).toString(), u"کفی"_qs);
    const auto reza = co.db.fetchone(u"SELECT * FROM drivers WHERE full_name='رضا'"_qs);
    ASSERT_TRUE(reza);
    // A value that cannot be used is dropped and the row still enters: 13542419.0 has lost its
    // leading zeros, and "24 تن" is not a plain number. The capacity 200 in row 7 is readable but
    // out of range, and that refuses the row.
    EXPECT_FALSE(reza->value(u"mobile"_qs).isValid());
    EXPECT_FALSE(reza->value(u"national_code"_qs).isValid());
    EXPECT_FALSE(reza->value(u"capacity_ton"_qs).isValid());
    // The code 67 inside the plate text stays; the 5 in the Iran cell is not applied.
    EXPECT_EQ(reza->value(u"plate_key"_qs).toString(), u"34567ب12"_qs);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM drivers WHERE full_name='نباید'"_qs), 0);
}

// Refused rows beyond fifty still count; the import needs drivers.edit before
// the file is even opened.
TEST_F(DriverImportTest, ErrorsCappedAndPermission)
{
    // A capacity of 500 lies above the limit of 120, so each of the 60 rows is refused.
    QList<QVariantList> rows{{u"نام"_qs, u"ظرفیت"_qs}};
    for (int i = 0; i < 60; ++i)
        rows.append({u"راننده %1"_qs.arg(i), u"500"_qs});
    const QString path = workbook({{u"Sheet1"_qs, rows}});
    const QVariantMap res = drivers::import_excel(ctx, path);
    EXPECT_EQ(res.value(u"skipped"_qs).toInt(), 60);
    EXPECT_EQ(res.value(u"errors"_qs).toStringList().size(), 50);
    EXPECT_THROW(drivers::import_excel(*limited({u"drivers.view"_qs}), file(u"missing.xlsx"_qs)), ServiceError);
}

// A workbook whose first row holds no titles imports nothing.
TEST_F(DriverImportTest, TitlesMustStandInTheFirstRow)
{
    // The titles stand in row 2 here, so "علی" in row 3 is not read as a driver.
    const QString path = workbook({{u"Sheet1"_qs, {{}, {u"نام"_qs}, {u"علی"_qs}}}});
    const QVariantMap res = drivers::import_excel(ctx, path);
    EXPECT_EQ(res.value(u"added"_qs).toInt(), 0);
    EXPECT_EQ(res.value(u"skipped"_qs).toInt(), 0);
    EXPECT_TRUE(res.value(u"errors"_qs).toStringList().isEmpty());
}

}  // namespace
