// Field catalogue, column mapping, header row, blank rows and cell values of the
// bill import.
#include "app/services/bill_import/bill_import.h"

#include "app/services/base/base.h"
#include "app/services/debt_import/debt_import.h"
#include "app/services/delivery/delivery.h"
#include "support/company.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <functional>
#include <map>

namespace bi = app::services::bill_import;
using bi::ColumnMapping;

namespace {

// The joiner U+200C shows no glyph in an editor, so test data that depends on it is built here
// from two visible halves instead of hiding it inside a literal.
QString zwnj(const char* before, const char* after)
{
    return QString::fromUtf8(before) + QChar(0x200C) + QString::fromUtf8(after);
}

}  // namespace

// The catalogue order is the mapping dialog's order and the help's reference.
TEST(ImportCatalogue, HasThirtyFieldsInOrder)
{
    // The list comparison covers order and length together, so adding, removing or moving one
    // catalogue entry fails this test until the list is changed to match. Keys are also what saved
    // mappings store, so renaming one affects remembered settings as well as this list.
    const QStringList expected = {
        "date", "bill_no", "receiver_national_code", "receiver_name", "sender", "driver_name",
        "driver_national_code", "driver_mobile", "plate", "plate_iran", "weight", "origin", "destination",
        "address", "cargo", "cargo_kind", "body_type", "delivered_weight", "delivery_ref", "branch",
        "freight_amount", "base_freight", "commission_amount", "company_share", "terminal_share",
        "insurance_amount", "fixed_fees", "card_no", "account_no", "sheba"};
    QStringList keys;
    for (const bi::Field& f : bi::FIELDS)
        keys.append(f.key);
    EXPECT_EQ(keys, expected);
    // The first hint is checked by position, so reordering the hints of a field counts as a change
    // even when the set of hints stays the same.
    EXPECT_EQ(bi::field("date")->hints.first(), QStringLiteral("تاریخ صدور"));
    // The label carries a zero-width joiner before its plural ending. A plain space or no
    // separator there would be a different string.
    EXPECT_EQ(bi::field("base_freight")->label, QStringLiteral("کرایه پایه (بدون ") + zwnj("هزینه", "ها)"));
    // The size guards the city list against entries lost or added by accident. It says nothing
    // about their order or spelling; guess_city has its own cases for that.
    EXPECT_EQ(bi::CITIES.size(), 217);
    EXPECT_EQ(bi::REQUIRED_ANY, QStringList({"freight_amount", "commission_amount"}));
}

// The name becomes the suffix of the generated test name, so it must be unique within its suite
// and hold just ASCII letters, digits and underscores. The same holds for the name in the other
// case structs.
struct NormCase {
    const char* name;
    QVariant input;
    QString expected;
};

class NormTest : public testing::TestWithParam<NormCase> {};

// Header texts compare in one matching form: letters unified, blanks and marks removed.
TEST_P(NormTest, GivesMatchingForm)
{
    // Qt compares a null QString and an empty one as equal, so this check can't tell which of the
    // two _norm returns for a cell without text.
    EXPECT_EQ(bi::_norm(GetParam().input), GetParam().expected);
}

// Arabic kaf and yeh turn into their Persian forms, and alef with hamza or madda turns into plain
// alef. Parentheses, colon, underscore, hyphen, non-breaking space and zero-width joiner
// disappear, but the slash stays. The integer 0 gives no text, just like a null cell, so a stray
// zero in a header row can't match a hint.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormTest,
    testing::Values(NormCase{"arabic_letters", QStringLiteral("كد ملي"), QStringLiteral("کدملی")},  // text-as-typed
                    NormCase{"parentheses", QStringLiteral("تاریخ (صدور)"), QStringLiteral("تاریخصدور")},  // text-as-typed
                    NormCase{"zwnj", zwnj("شماره", "بارنامه"), QStringLiteral("شمارهبارنامه")},  // text-as-typed
                    NormCase{"null", QVariant(), QString()},
                    NormCase{"zero", QVariant(0), QString()},
                    NormCase{"slash_kept", QStringLiteral("پاکت / فله"), QStringLiteral("پاکت/فله")},
                    NormCase{"alefs", QStringLiteral("مبدأ آدرس"), QStringLiteral("مبداادرس")},  // text-as-typed
                    NormCase{"nbsp_colon", QStringLiteral("\u00A0وزن:_-"), QStringLiteral("وزن")}),
    [](const auto& info) { return std::string(info.param.name); });

// The field is given by its catalogue key, so each case runs against the real hints. Editing the
// hints of a field can therefore change the expected numbers.
struct ScoreCase {
    const char* name;
    QString header;
    const char* field;
    int expected;
};

class ScoreTest : public testing::TestWithParam<ScoreCase> {};

// Exact match is 100 plus the hint length; a hint inside the header scores its length.
TEST_P(ScoreTest, ScoresHeaderAgainstHints)
{
    EXPECT_EQ(bi::_score(GetParam().header, bi::field(GetParam().field)->hints), GetParam().expected);
}

// Lengths are counted after normalising. The full bill number header has 5 + 7 = 12 letters
// without its blank, so an exact match gives 112. The issue date hint has 5 + 4 = 9 letters and
// scores 9 when more text follows it. Containment works one way: a header that is just a fragment
// of a hint scores 0, and so does a header that normalises to nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScoreTest,
    testing::Values(ScoreCase{"exact", QStringLiteral("شماره بارنامه"), "bill_no", 112},
                    ScoreCase{"contained_date", QStringLiteral("تاریخ صدور بارنامه"), "date", 9},
                    ScoreCase{"contained_bill", QStringLiteral("تاریخ صدور بارنامه"), "bill_no", 7},
                    ScoreCase{"zwnj_equals_space", zwnj("جمع هزینه", "ها"), "commission_amount", 110},
                    ScoreCase{"serial_short_hint", QStringLiteral("سریال بارنامه"), "plate_iran", 5},
                    ScoreCase{"bare_number", QStringLiteral("شماره"), "bill_no", 105},
                    ScoreCase{"bare_insurance", QStringLiteral("بیمه"), "fixed_fees", 104},
                    ScoreCase{"empty", QStringLiteral(" _ "), "bill_no", 0},
                    ScoreCase{"header_inside_hint", QStringLiteral("تاری"), "date", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A header's position in the list is its zero-based column number, and expected maps field keys to
// those numbers. Fields absent from expected must be absent from the result too.
struct MappingCase {
    const char* name;
    QStringList headers;
    std::map<QString, int> expected;
};

class AutoMappingTest : public testing::TestWithParam<MappingCase> {};

// Greedy one-to-one assignment: higher score first, ties to the later key, then the later column.
TEST_P(AutoMappingTest, MapsHeaderRow)
{
    const ColumnMapping m = bi::auto_mapping(GetParam().headers);
    // Copying into a std::map sorts by key, so the comparison ignores the order in which the
    // fields were assigned. That order does matter when a mapping is saved and is checked there.
    std::map<QString, int> got;
    for (const auto& [key, column] : m)
        got[key] = column;
    EXPECT_EQ(got, GetParam().expected);
}

// In tie_by_key freight_amount beats base_freight although the catalogue lists it first, so the
// later key means later in the alphabet. In second_column_frees_base the better match in column 1
// takes freight_amount first, which leaves column 0 to base_freight. The date_guard cases keep
// settlement and delivery dates out of the date field, even when that leaves the field unmapped. A
// column is used up once assigned, so plate_iran can't also claim the serial header that went to
// bill_no.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutoMappingTest,
    testing::Values(
        MappingCase{"tie_by_key", {QStringLiteral("مبلغ کرایه پایه")}, {{"freight_amount", 0}}},
        MappingCase{"second_column_frees_base",
                    {QStringLiteral("مبلغ کرایه پایه"), QStringLiteral("کرایه")},
                    {{"freight_amount", 1}, {"base_freight", 0}}},
        MappingCase{"tie_by_column",
                    {QStringLiteral("ردیف"), QStringLiteral("تاریخ"), QStringLiteral("تاریخ")},
                    {{"date", 2}}},
        MappingCase{"date_guard", {QStringLiteral("تاریخ تسویه"), QStringLiteral("شماره بارنامه")},
                    {{"bill_no", 1}}},
        MappingCase{"date_guard_next_candidate",
                    {QStringLiteral("تاریخ تحویل"), QStringLiteral("تاریخ صدور"), QStringLiteral("شماره بارنامه")},
                    {{"date", 1}, {"bill_no", 2}}},
        MappingCase{"one_column_one_field", {QStringLiteral("شماره پلاک"), QStringLiteral("شماره")},
                    {{"plate", 0}, {"bill_no", 1}}},
        MappingCase{"serial_goes_to_bill_no", {QStringLiteral("سریال بارنامه")}, {{"bill_no", 0}}},
        MappingCase{"empty_row", {QString(), QString()}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Header scoring looks at the first 256 characters of a cell and no further, in
// every import that picks its header row by score.
TEST(ImportMapping, ScoresOnlyTheStartOfLongCells)
{
    // The word has four letters and is a plate hint in all three importers, so one probe serves
    // them all.
    const QString word = QStringLiteral("پلاک");
    // The length sits on the border. With 252 filler characters the word ends at character 256 and
    // is seen in full; with 253 it ends at 257, its last letter is cut off and the hint no longer
    // matches.
    const QString filler(253, QLatin1Char('x'));
    // The lambdas give the three functions one callable type, so the same checks run on each. An
    // importer that scores headers on its own without the limit fails here under its own name.
    const std::map<QString, std::function<ColumnMapping(const QStringList&)>> importers = {
        {QStringLiteral("bills"), [](const QStringList& h) { return bi::auto_mapping(h); }},
        {QStringLiteral("tonnage"), [](const QStringList& h) { return app::services::delivery::auto_mapping(h); }},
        {QStringLiteral("opening_debts"),
         [](const QStringList& h) { return app::services::debt_import::auto_mapping(h); }},
    };
    for (const auto& [name, map] : importers) {
        // Without the trace, a failure inside the loop wouldn't tell which importer it came from.
        SCOPED_TRACE(name.toStdString());
        // Text after the word doesn't disturb the match. The empty first cell puts the hit in
        // column 1, which also shows that the column number is the cell's real position.
        EXPECT_EQ(map({QString(), filler.left(252) + word + filler}), (ColumnMapping{{"plate", 1}}));
        EXPECT_TRUE(map({QString(), filler + word}).isEmpty());
    }
    // Sheet choice and header row search must cut at the same place as the mapping. Otherwise a
    // sheet could win by a word that auto_mapping then doesn't see.
    EXPECT_EQ(bi::_sheet_score({{filler + word}}), 0);
    EXPECT_EQ(bi::_sheet_score({{word + QString(40000, QLatin1Char('x'))}}), 1);
    // Row 0 holds the word beyond the limit and maps nothing, so the zero-based header row is 1.
    EXPECT_EQ(bi::_header_info_of({{filler + word}, {word}}).header_row, 1);
}

// Saved entries apply only where the same header text stands in the new file.
TEST(ImportMapping, ValidatesSavedMapping)
{
    // The same header stands in columns 1 and 2, and the last one has the form of the placeholder
    // given to a nameless fourth column.
    const QStringList headers = {QStringLiteral("تاریخ تسویه"), QStringLiteral("نام"), QStringLiteral("نام"),
                                 QStringLiteral("ستون 4")};
    // Each entry tests one rule. The key unknown isn't in the catalogue and is dropped. The driver
    // name header occurs twice and the first column, 1, is taken. The bill_no text has a trailing
    // blank, so it isn't the same text and is dropped. The date entry finds its header, but the
    // guard against settlement dates applies to saved entries too. The placeholder text matches
    // like any other header and gives column 3.
    const bi::SavedMapping saved = {{"unknown", QStringLiteral("نام")},
                                    {"driver_name", QStringLiteral("نام")},
                                    {"bill_no", QStringLiteral("نام ")},
                                    {"date", QStringLiteral("تاریخ تسویه")},
                                    {"plate", QStringLiteral("ستون 4")}};
    EXPECT_EQ(bi::validate_saved_mapping(saved, headers), (ColumnMapping{{"driver_name", 1}, {"plate", 3}}));
    EXPECT_TRUE(bi::validate_saved_mapping({}, headers).isEmpty());
}

// The remembered mapping is JSON by header text, in mapping order, Persian unescaped.
TEST(ImportMapping, SavesAndLoadsByHeaderText)
{
    // A fresh company database per test means that no mapping remembered by another test can leak
    // in.
    testing_support::TestCompany company;
    app::services::base::Context settings(company.db, app::services::base::system_session());
    const QStringList headers = {QStringLiteral("تاریخ صدور"), QStringLiteral("کرایه \"کل\""),
                                 QStringLiteral("شماره")};
    // Column 5 lies beyond the three headers, so bill_no has no header text to store and is left
    // out of the saved value.
    bi::save_mapping(settings, headers, ColumnMapping{{"freight_amount", 1}, {"date", 0}, {"bill_no", 5}});
    // The stored text is compared character for character, including the blank after each colon
    // and comma. freight_amount comes before date because the mapping was given in that order, and
    // the quotes inside the header are escaped.
    EXPECT_EQ(company.db.get_setting("bill_import_mapping").toString(),
              QStringLiteral("{\"freight_amount\": \"کرایه \\\"کل\\\"\", \"date\": \"تاریخ صدور\"}"));
    // Reading back undoes the escaping and gives header texts, not column numbers. Columns are
    // found again with validate_saved_mapping once the headers of the next file are known.
    const bi::SavedMapping loaded = bi::load_mapping(settings);
    EXPECT_EQ(loaded, (bi::SavedMapping{{"freight_amount", QStringLiteral("کرایه \"کل\"")},
                                        {"date", QStringLiteral("تاریخ صدور")}}));

    // An empty mapping is written as an empty object, so it replaces the earlier value instead of
    // leaving it in place.
    bi::save_mapping(settings, headers, ColumnMapping());
    EXPECT_EQ(company.db.get_setting("bill_import_mapping").toString(), QStringLiteral("{}"));
}

// Remembering a mapping is a write of the import: a user without the import's
// right is refused and nothing changes; with it the setting is written and
// audited like any other setting.
TEST(ImportMapping, SavingNeedsTheImportRightAndIsAudited)
{
    testing_support::TestCompany company;
    const QStringList headers = {QStringLiteral("تاریخ صدور"), QStringLiteral("کرایه")};
    app::services::base::Context viewer(company.db, testing_support::TestCompany::session(QStringLiteral("viewer")));
    // The count and the old value are taken before the refused call. Comparing with them avoids
    // assuming how many audit entries a new company starts with.
    const qint64 entries = company.audit_count();
    const QVariant before = company.db.get_setting("bill_import_mapping");
    // The refusal must come before anything is written, which is why the setting and the audit
    // count are both compared after the throw.
    EXPECT_THROW(bi::save_mapping(viewer, headers, ColumnMapping{{"date", 0}}), app::services::base::ServiceError);
    EXPECT_EQ(company.db.get_setting("bill_import_mapping"), before);
    EXPECT_EQ(company.audit_count(), entries);

    app::services::base::Context clerk(company.db, testing_support::TestCompany::session(QStringLiteral("operator")));
    bi::save_mapping(clerk, headers, ColumnMapping{{"date", 0}});
    EXPECT_EQ(company.db.get_setting("bill_import_mapping").toString(), QStringLiteral("{\"date\": \"تاریخ صدور\"}"));
    // This is an ASSERT because the next line takes the last audit row. If the save had added no
    // entry, the checks below would examine an unrelated row or an empty list.
    ASSERT_EQ(company.audit_count(), entries + 1);
    // The new entry is expected at the end of the list. Its entity is the setting's key, and its
    // username comes from the session that saved.
    const QVariantMap row = company.audit_rows().last();
    EXPECT_EQ(row.value("action").toString(), QStringLiteral("settings"));
    EXPECT_EQ(row.value("entity").toString(), QStringLiteral("bill_import_mapping"));
    EXPECT_EQ(row.value("username").toString(), QStringLiteral("user7"));
}

// A damaged or missing setting costs only the remembered mapping.
TEST(ImportMapping, LoadsDamagedValueAsEmpty)
{
    testing_support::TestCompany company;
    app::services::base::Context settings(company.db, app::services::base::system_session());
    // A company that has never saved a mapping takes the same path as one with a damaged value: an
    // empty result and no exception.
    EXPECT_TRUE(bi::load_mapping(settings).isEmpty());
    // The array and the bare number are valid JSON, so checking for a parse error isn't enough;
    // the top level must also be an object.
    for (const char* text : {"", "{not json", "[1, 2]", "7"}) {
        company.db.set_setting("bill_import_mapping", QString::fromUtf8(text));
        EXPECT_TRUE(bi::load_mapping(settings).isEmpty()) << text;
    }
    // One unusable value doesn't cost the rest: the entry whose value is an object is skipped,
    // while the text entries before and after it are kept.
    company.db.set_setting("bill_import_mapping", QStringLiteral("{\"z\": \"a\", \"b\": {\"x\": \"y\"}, \"a\": \"c\"}"));
    EXPECT_EQ(bi::load_mapping(settings), (bi::SavedMapping{{"z", "a"}, {"a", "c"}}));
}

// header_row is zero-based. mapped counts the fields found in that row, without saying which; the
// mapping suite covers the choice itself.
struct HeaderCase {
    const char* name;
    bi::Rows rows;
    int header_row;
    QStringList headers;
    int mapped;
};

class HeaderInfoTest : public testing::TestWithParam<HeaderCase> {};

// The row that maps the most fields among the first 15 is the header row.
TEST_P(HeaderInfoTest, FindsHeaderRow)
{
    const bi::HeaderInfo info = bi::_header_info_of(GetParam().rows);
    EXPECT_EQ(info.header_row, GetParam().header_row);
    EXPECT_EQ(info.headers, GetParam().headers);
    EXPECT_EQ(info.mapping.size(), GetParam().mapped);
    // All rows come back, including titles above the header row and the header itself, so indexes
    // into rows are still positions in the sheet.
    EXPECT_EQ(info.rows.size(), GetParam().rows.size());
}

namespace {

// The filler titles map to no field, and the given row lands at index count, right after them.
bi::Rows padded_to(int count, const bi::Row& last)
{
    bi::Rows rows;
    for (int i = 0; i < count; ++i)
        rows.append(bi::Row{QStringLiteral("عنوان %1").arg(i)});
    rows.append(last);
    return rows;
}

}  // namespace

// Title, empty and numeric rows map nothing, so the first case finds index 2. Two rows with two
// fields each leave the earlier one in place, and when nothing maps the answer is row 0.
// padded_to(15) puts the real headings at index 15, the sixteenth row, where they are no longer
// looked at. Headers are trimmed; a cell that is null, zero or blank gets a placeholder numbered
// from 1, so column index 2 is shown as number 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderInfoTest,
    testing::Values(
        HeaderCase{"title_and_empty_rows",
                   {{QStringLiteral("گزارش")}, {}, {QStringLiteral("تاریخ"), QStringLiteral("کرایه")}, {1, 2}},
                   2,
                   {QStringLiteral("تاریخ"), QStringLiteral("کرایه")},
                   2},
        HeaderCase{"tie_keeps_earlier",
                   {{QStringLiteral("مقصد"), QStringLiteral("وزن")}, {QStringLiteral("تاریخ"), QStringLiteral("کرایه")}},
                   0,
                   {QStringLiteral("مقصد"), QStringLiteral("وزن")},
                   2},
        HeaderCase{"nothing_maps",
                   {{QStringLiteral("الف"), QVariant()}, {QStringLiteral("ب")}},
                   0,
                   {QStringLiteral("الف"), QStringLiteral("ستون 2")},
                   0},
        HeaderCase{"sixteenth_row_ignored",
                   padded_to(15, {QStringLiteral("تاریخ"), QStringLiteral("کرایه")}),
                   0,
                   {QStringLiteral("عنوان 0")},
                   0},
        HeaderCase{"placeholders_and_trim",
                   {{QStringLiteral(" تاریخ "), QStringLiteral("کرایه"), 0, QString(), QStringLiteral("وزن"),
                     QStringLiteral("   ")}},
                   0,
                   {QStringLiteral("تاریخ"), QStringLiteral("کرایه"), QStringLiteral("ستون 3"),
                    QStringLiteral("ستون 4"), QStringLiteral("وزن"), QStringLiteral("ستون 6")},
                   3}),
    [](const auto& info) { return std::string(info.param.name); });

// The decision needs the mapping as well as the row, since the same values can be content or not
// depending on which columns identify a bill.
struct BlankCase {
    const char* name;
    bi::Row row;
    ColumnMapping mapping;
    bool blank;
};

class BlankRowTest : public testing::TestWithParam<BlankCase> {};

// Empty rows, rows without an identifying value and total or signature rows are left out.
TEST_P(BlankRowTest, DecidesBlank)
{
    EXPECT_EQ(bi::_is_blank(GetParam().row, GetParam().mapping), GetParam().blank);
}

// With just an amount mapped, 0 counts as content. Once a plate column is mapped and its cell is
// empty, the same 0 makes the row blank, but a plate column beyond the end of the row doesn't.
// Total words are searched in unmapped cells too. Numbers are left out when the texts are joined,
// so a 7 between the two halves of the grand total phrase doesn't part them, while an empty text
// between them does. The longer word that merely begins with the sum word is ordinary content.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlankRowTest,
    testing::Values(
        BlankCase{"zero_amount_is_content", {0}, {{"freight_amount", 0}}, false},
        BlankCase{"zero_amount_with_empty_plate", {0, QString()}, {{"freight_amount", 0}, {"plate", 1}}, true},
        BlankCase{"plate_beyond_short_row", {5}, {{"freight_amount", 0}, {"plate", 3}}, false},
        BlankCase{"spaces_only", {QStringLiteral("  "), QVariant()}, {{"bill_no", 0}, {"freight_amount", 1}}, true},
        BlankCase{"total_prefix", {QStringLiteral("جمع:"), 500}, {{"freight_amount", 1}}, true},
        BlankCase{"grand_total_inside", {QStringLiteral("12"), QStringLiteral("ردیف جمع کل")}, {{"bill_no", 0}}, true},
        BlankCase{"grand_total_split_by_number",
                  {QStringLiteral("x"), QStringLiteral("ب جمع"), 7, QStringLiteral("کل")},
                  {{"bill_no", 0}},
                  true},
        BlankCase{"split_by_empty_text",
                  {QStringLiteral("x"), QStringLiteral("ب جمع"), QString(), QStringLiteral("کل")},
                  {{"bill_no", 0}},
                  false},
        BlankCase{"exact_sum_word", {QStringLiteral("12"), QStringLiteral("مجموع")}, {{"bill_no", 0}}, true},
        BlankCase{"longer_sum_word", {QStringLiteral("12"), QStringLiteral("مجموعه")}, {{"bill_no", 0}}, false},
        BlankCase{"signature", {QStringLiteral("12"), QStringLiteral("مهر و امضا مدیر")}, {{"bill_no", 0}}, true},
        BlankCase{"numbers_never_total", {QStringLiteral("12"), 0, 1.5}, {{"bill_no", 0}}, false},
        BlankCase{"empty_mapping", {QStringLiteral("12")}, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The value's QVariant type is part of the input: 1234567890.0 and the same number as an integer
// are written differently.
struct TextFormCase {
    const char* name;
    QVariant value;
    QString expected;
};

class TextFormTest : public testing::TestWithParam<TextFormCase> {};

// Reals read back in their shortest form; integral reals keep ".0".
TEST_P(TextFormTest, WritesValue)
{
    EXPECT_EQ(bi::_text_form(GetParam().value), GetParam().expected);
}

// Reals switch to exponent form at 1e16 and at 1e-05, while 0.0001 is still written out, and the
// exponent has at least two digits. A date-time with a fraction shows six digits, so 250
// milliseconds become .250000; without a fraction that part is left out.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextFormTest,
    testing::Values(TextFormCase{"integral_real", 1234567890.0, "1234567890.0"},
                    TextFormCase{"big_real", 1e16, "1e+16"},
                    TextFormCase{"small_real", 1e-05, "1e-05"},
                    TextFormCase{"fraction", 0.1, "0.1"},
                    TextFormCase{"negative", -2.5, "-2.5"},
                    TextFormCase{"below_exponent", 0.0001, "0.0001"},
                    TextFormCase{"integer", qint64(-42), "-42"},
                    TextFormCase{"date", QDate(2024, 8, 2), "2024-08-02"},
                    TextFormCase{"datetime", QDateTime(QDate(2024, 8, 2), QTime(10, 30, 0, 250), Qt::UTC),
                                 "2024-08-02 10:30:00.250000"},
                    TextFormCase{"whole_datetime", QDateTime(QDate(2024, 8, 2), QTime(10, 30), Qt::UTC),
                                 "2024-08-02 10:30:00"}),
    [](const auto& info) { return std::string(info.param.name); });

// Both optionals matter. An absent default means that even an empty cell gives null, and an absent
// expected value means that the cell was refused.
struct DateCase {
    const char* name;
    QVariant value;
    std::optional<QString> default_value;
    std::optional<QString> expected;
};

class ToDateTest : public testing::TestWithParam<DateCase> {};

// Any cell becomes a Jalali date, the default only for an empty cell, else null.
TEST_P(ToDateTest, ReadsDate)
{
    // Refusing a bad value instead of using the default keeps a typing mistake from silently
    // turning into a plausible date.
    EXPECT_EQ(bi::_to_date(GetParam().value, GetParam().default_value), GetParam().expected);
}

// The value stands for a missing default as well as a missing result, and the code, text and city
// suites below use it too.
const std::optional<QString> NONE;
// None of the other inputs stands for this day, so a result equal to it can come just from the
// default.
const std::optional<QString> DEFAULT_DAY = QStringLiteral("1403/01/01");

// The year decides the calendar: 1403 is taken as Jalali even inside a QDate, 2024 as Gregorian,
// and 2 August 2024 is 1403/05/12 in every spelling, including Friday of ISO week 31. A time at
// 23:59 doesn't move the day. Digits without separators need all eight, so 1403512 is refused even
// with a default present. The serial number 45506 is refused too, although a spreadsheet would
// show it as a date. Month 13 and 30 February give null instead of rolling over.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToDateTest,
    testing::Values(
        DateCase{"null_gives_default", QVariant(), DEFAULT_DAY, DEFAULT_DAY},
        DateCase{"empty_gives_null_default", QString(""), NONE, NONE},
        DateCase{"blanks_give_null", QStringLiteral("   "), DEFAULT_DAY, NONE},
        DateCase{"integer", qint64(14030512), NONE, QStringLiteral("1403/05/12")},
        DateCase{"real", 14030512.0, NONE, QStringLiteral("1403/05/12")},
        DateCase{"digits_text", QStringLiteral("14030512"), NONE, QStringLiteral("1403/05/12")},
        DateCase{"persian_digits", QStringLiteral("۱۴۰۳۰۵۱۲"), NONE, QStringLiteral("1403/05/12")},
        DateCase{"short_parts", QStringLiteral("1403/5/3"), NONE, QStringLiteral("1403/05/03")},
        DateCase{"time_after_date", QStringLiteral("1403/05/12 10:30"), NONE, QStringLiteral("1403/05/12")},
        DateCase{"gregorian_datetime", QDateTime(QDate(2024, 8, 2), QTime(23, 59), Qt::UTC), NONE,
                 QStringLiteral("1403/05/12")},
        DateCase{"gregorian_date", QDate(2024, 8, 2), NONE, QStringLiteral("1403/05/12")},
        DateCase{"jalali_date_value", QDate(1403, 5, 12), NONE, QStringLiteral("1403/05/12")},
        DateCase{"iso_text", QStringLiteral("2024-08-02"), NONE, QStringLiteral("1403/05/12")},
        DateCase{"gregorian_slashes", QStringLiteral("2024/08/02"), NONE, QStringLiteral("1403/05/12")},
        DateCase{"gregorian_number", 20240802, NONE, QStringLiteral("1403/05/12")},
        DateCase{"not_jalali_day", QStringLiteral("2024-10-31"), NONE, QStringLiteral("1403/08/10")},
        DateCase{"iso_week", QStringLiteral("2024-W31-5"), NONE, QStringLiteral("1403/05/12")},
        DateCase{"seven_digits", 1403512, DEFAULT_DAY, NONE},
        DateCase{"name", QStringLiteral("علی"), DEFAULT_DAY, NONE},
        DateCase{"year_only", QStringLiteral("1403"), NONE, NONE},
        DateCase{"month_13", QStringLiteral("1403/13/01"), NONE, NONE},
        DateCase{"time_of_day", QTime(10, 30), NONE, NONE},
        DateCase{"xls_serial", 45506.0, NONE, NONE},
        DateCase{"gregorian_invalid_day", QStringLiteral("2023/02/30"), NONE, NONE}),
    [](const auto& info) { return std::string(info.param.name); });

// length is the number of digits the code should have. It guides the padding and isn't an upper
// limit.
struct CodeCase {
    const char* name;
    QVariant value;
    int length;
    std::optional<QString> expected;
};

class CodeTest : public testing::TestWithParam<CodeCase> {};

// Codes are Latin digits; up to three leading zeros a spreadsheet dropped come back.
TEST_P(CodeTest, ReadsCode)
{
    EXPECT_EQ(bi::_code(GetParam().value, GetParam().length), GetParam().expected);
}

// For length 10, 1234567 lacks three digits and becomes 0001234567. 123456 lacks four, which is
// more than padding may add, so it comes back unchanged for later checks to judge. Eleven digits
// aren't cut. Separators are dropped and Persian digits converted before counting. A numeric 0 and
// a boolean give null, not a code made of zeros or a single one.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodeTest,
    testing::Values(CodeCase{"null", QVariant(), 10, NONE}, CodeCase{"empty", QString(""), 10, NONE},
                    CodeCase{"zero", 0, 10, NONE},
                    CodeCase{"real_padded", 12345678.0, 10, QStringLiteral("0012345678")},
                    CodeCase{"seven_padded", 1234567, 10, QStringLiteral("0001234567")},
                    CodeCase{"four_short_kept", 123456, 10, QStringLiteral("123456")},
                    CodeCase{"persian_dashes", QStringLiteral("۰۰۱-۲۳۴۵۶۷-۸"), 10, QStringLiteral("0012345678")},
                    CodeCase{"eleven_digits", QStringLiteral("12345678901"), 10, QStringLiteral("12345678901")},
                    CodeCase{"boolean", true, 10, NONE},
                    CodeCase{"other_length", 1234567890, 11, QStringLiteral("01234567890")}),
    [](const auto& info) { return std::string(info.param.name); });

struct TextCase {
    const char* name;
    QVariant value;
    std::optional<QString> expected;
};

class TextTest : public testing::TestWithParam<TextCase> {};

// Texts are trimmed, integral reals lose ".0", digits stay as written.
TEST_P(TextTest, ReadsText)
{
    EXPECT_EQ(bi::_text(GetParam().value), GetParam().expected);
}

// The Persian digits in the last case stay Persian, unlike in _code, which converts them. A cell
// of blanks and a null cell both give null, so callers see one form of no text.
INSTANTIATE_TEST_SUITE_P(Cases, TextTest,
                         testing::Values(TextCase{"integral_real", 12345.0, QStringLiteral("12345")},
                                         TextCase{"real", 2.5, QStringLiteral("2.5")},
                                         TextCase{"blanks", QStringLiteral("  "), NONE},
                                         TextCase{"null", QVariant(), NONE},
                                         TextCase{"trimmed", QStringLiteral(" ۱۲ علی "), QStringLiteral("۱۲ علی")}),
                         [](const auto& info) { return std::string(info.param.name); });

// The address is optional, so a bill without one can be passed on as it is.
struct CityCase {
    const char* name;
    std::optional<QString> address;
    std::optional<QString> expected;
};

class GuessCityTest : public testing::TestWithParam<CityCase> {};

// The city named first wins; at one place the longest name; spelling as listed.
TEST_P(GuessCityTest, FindsCity)
{
    EXPECT_EQ(bi::guess_city(GetParam().address), GetParam().expected);
}

// Kerman and Kermanshah begin at the same letter, so the longer name must win or the address would
// name the wrong city. Shiraz wins over Tehran because it is written first, not because of list
// order. Khorramabad is written with a joiner in the address but returned with a blank, the form
// the list uses, so equal cities compare equal later.
INSTANTIATE_TEST_SUITE_P(
    Cases, GuessCityTest,
    testing::Values(
        CityCase{"longest_at_place", QStringLiteral("استان کرمانشاه، خیابان اصلی"), QStringLiteral("کرمانشاه")},
        CityCase{"bandar_anzali", QStringLiteral("بندر انزلی، اسکله"), QStringLiteral("بندر انزلی")},
        CityCase{"first_written", QStringLiteral("انبار شیراز نمایندگی تهران"), QStringLiteral("شیراز")},
        CityCase{"spelling_variant", zwnj("خرم", "آباد کوچه ۳"), QStringLiteral("خرم آباد")},
        CityCase{"none", QStringLiteral("جاده قدیم"), NONE}, CityCase{"empty", QString(""), NONE},
        CityCase{"null", NONE, NONE}),
    [](const auto& info) { return std::string(info.param.name); });
