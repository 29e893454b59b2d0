// The SMS text builder: cleaned slot values, filled catalogue texts, SMS parts.
#include "app/core/clock.h"
#include "app/services/bills/fixture.h"
#include "app/services/sms/policy.h"

#include <QDateTime>

namespace policy = app::services::sms_policy;
using namespace bills_testing;

namespace {

// Repeats a whole string, so a piece may be a surrogate pair: repeat(SMILE, 41) is 41 code points
// but 82 UTF-16 units.
QString repeat(const QString& piece, int times) { return piece.repeated(times); }

// Built from its code point because the character is invisible in source text.
const QString ZWNJ = QString(QChar(0x200C));
// One code point held as two UTF-16 units, so QString::size() gives 2. The cases with it fail if
// code counts units instead of characters.
const QString SMILE = QStringLiteral("😀");

// One row of the cleaner's table. The slot decides both the length limit and whether address
// fragments are removed; the name is printed when the row fails.
struct CleanCase {
    const char* name;
    QString slot;
    QVariant value;
    QString expected;
};

// Line breaks, tabs, joiners and direction marks become one space; addresses
// lose their fragments outside `link`; cuts count code points and never split
// a surrogate pair; placeholders in a value are plain text to the cleaner.
TEST(SmsCleanValue, Table)
{
    // Each cut case is at least one character over its slot's limit, so a limit that is off by one
    // shows. For "driver" (40), 39 letters, an emoji and "b" are 41 code points in 42 units; the
    // result keeps 40 code points, which is 41 units. A removed address ending leaves a space, and
    // spaces at the ends are then dropped: "shop.ir" gives "shop", but "shop.ir." gives "shop ."
    // because the full stop follows that space. In a link, inner double spaces stay and a line
    // break still becomes a space.
    const QList<CleanCase> cases{
        {"null", "driver", QVariant(), ""},
        {"number", "driver", 42, "42"},
        {"line break", "driver", "علی\nرضایی", "علی رضایی"},
        {"tab and return", "driver", "علی\r\n\tرضایی", "علی رضایی"},
        {"zero-width non-joiner", "driver", "علی" + ZWNJ + "رضا", "علی رضا"},
        {"direction marks at the ends", "driver", QString(QChar(0x202E)) + "علی" + QChar(0x200F), "علی"},
        {"inner spaces", "driver", "  علی    رضایی  ", "علی رضایی"},
        {"no-break spaces", "driver", "علی" + QString(2, QChar(0x00A0)) + "رضا", "علی رضا"},
        {"scheme and ending", "driver", "http://shop.ir", "shop"},
        {"www and ending in capitals", "customer", "WWW.Example.COM/x", "Example /x"},
        {"at sign and .net", "driver", "ali@mail.net", "ali mail"},
        {"https in the middle", "driver", "علی https://a.com رضا", "علی a رضا"},
        {"ending inside a word", "driver", "shop.iranian", "shop.iranian"},
        {"ending before a Persian letter", "driver", "shop.irپ", "shop.irپ"},
        {"ending before a full stop", "driver", "shop.ir.", "shop ."},
        {"link keeps its address", "link", "https://x.ir/a  b", "https://x.ir/a  b"},
        {"link loses its line break", "link", "https://x.ir/\nr", "https://x.ir/ r"},
        {"link cut", "link", repeat("a", 250), repeat("a", 200)},
        {"driver cut", "driver", repeat("ب", 45), repeat("ب", 40)},
        {"customer cut", "customer", repeat("c", 51), repeat("c", 50)},
        {"company cut", "company", repeat("c", 51), repeat("c", 50)},
        {"destination cut", "destination", repeat("d", 31), repeat("d", 30)},
        {"plate cut", "plate", repeat("p", 26), repeat("p", 25)},
        {"bill cut", "bill", repeat("b", 26), repeat("b", 25)},
        {"user cut", "user", repeat("u", 31), repeat("u", 30)},
        {"pass cut", "pass", repeat("p", 31), repeat("p", 30)},
        {"items cut", "items", repeat("i", 201), repeat("i", 200)},
        {"remaining line cut", "remaining_line", repeat("r", 81), repeat("r", 80)},
        {"other slot cut", "phone", repeat("0", 41), repeat("0", 40)},
        {"unknown slot cut", "whatever", repeat("x", 41), repeat("x", 40)},
        {"pair at the limit kept whole", "driver", repeat("a", 39) + SMILE + "b", repeat("a", 39) + SMILE},
        {"pair after the limit dropped whole", "driver", repeat("a", 40) + SMILE, repeat("a", 40)},
        {"pairs count one each", "driver", repeat(SMILE, 41), repeat(SMILE, 40)},
        {"marker text kept", "driver", "{pass} {Link}", "{pass} {Link}"},
    };
    for (const CleanCase& c : cases)
        EXPECT_EQ(policy::clean_value(c.slot, c.value), c.expected) << c.name;
}

// Fixture for texts that depend on the company profile and the date. The fixed clock makes the
// automatic date 1403/05/11 on whatever day the tests run, so expected texts can be written out in
// full.
class SmsBuildText : public CompanyTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, before the statement below uses the company's database.
        CompanyTest::SetUp();
        // Replaces row 1 if it already exists, so name and phone are known in either case. SQLite
        // deletes the old row when it replaces one, so columns not named here return to their
        // defaults.
        exec(QStringLiteral("INSERT OR REPLACE INTO company (id, name, phone) VALUES (1, :n, :p)"),
             {{QStringLiteral("n"), QStringLiteral("ترابر نمونه")}, {QStringLiteral("p"), QStringLiteral("021-5550")}});
    }
    // 1403/05/11, in the afternoon.
    app::core::clock::FixedClock clock{QDateTime(QDate(2024, 8, 1), QTime(15, 30))};
};

// One row of the text table: the catalogue key, the values given by the caller, and the whole text
// expected. Slots not in the data are filled automatically or left empty.
struct BuildCase {
    const char* name;
    QString key;
    QVariantMap data;
    QString expected;
};

// Automatic company, phone and date; money numbers grouped and cut to whole
// rials, money text unchanged; missing slots leave one space; given values win.
TEST_F(SmsBuildText, Table)
{
    // Fractions are dropped towards zero: -2500.9 gives -2,500, where rounding down would give
    // -2,501. The same amount given as text is not grouped. With no data, the empty driver's space
    // at the start of the text is trimmed, while an empty slot at the start of a later line keeps
    // one space after the line break. Markers inside values are not filled in turn: "{pass}" in
    // the customer's name disappears and does not pull the password into the greeting, while
    // "{Other}" stays as written.
    const QList<BuildCase> cases{
        {"debt as a whole number", "debt_simple", {{"driver", "علی"}, {"debt", 12500000}},
         "علی عزیز، بدهی شما به ترابر نمونه 12,500,000 ریال است. لطفا تسویه بفرمایید."},
        {"debt with a fraction", "debt_simple", {{"driver", "علی"}, {"debt", 12500000.75}},
         "علی عزیز، بدهی شما به ترابر نمونه 12,500,000 ریال است. لطفا تسویه بفرمایید."},
        {"negative fraction towards zero", "debt_simple", {{"driver", "علی"}, {"debt", -2500.9}},
         "علی عزیز، بدهی شما به ترابر نمونه -2,500 ریال است. لطفا تسویه بفرمایید."},
        {"debt as text", "debt_simple", {{"driver", "علی"}, {"debt", "12500000"}},
         "علی عزیز، بدهی شما به ترابر نمونه 12500000 ریال است. لطفا تسویه بفرمایید."},
        {"no data", "debt_simple", {}, "عزیز، بدهی شما به ترابر نمونه ریال است. لطفا تسویه بفرمایید."},
        {"automatic phone", " debt_with_plate ", {{"driver", "علی"}, {"plate", "12ع513-45"}, {"debt", 0}},
         "علی عزیز، پلاک 12ع513-45، بدهی شما به ترابر نمونه 0 ریال است. تماس: 021-5550"},
        {"automatic date, unknown keys ignored", "payment_simple", {{"amount", 5000000}, {"foo", "x"}},
         "عزیز، مبلغ 5,000,000 ریال در 1403/05/11 به حساب شما واریز شد. ترابر نمونه"},
        {"given date and company win", "payment_done",
         {{"driver", "رضا"}, {"bill", "بارنامه 12 و 13"}, {"amount", 7}, {"date", "1403/01/01"}, {"company", "دیگری"}},
         "رضا عزیز، کرایه بارنامه 12 و 13 مبلغ 7 ریال در 1403/01/01 واریز شد. دیگری"},
        {"empty line start keeps one space", "payment_done_with_offset",
         {{"driver", "رضا"}, {"bill", "بارنامه 9"}, {"amount", 100}, {"offset", 1000}, {"items", "جریمه"}},
         "رضا عزیز، کرایه بارنامه 9 واریز شد: 100 ریال در 1403/05/11.\nکسر بدهی 1,000: جریمه\n ترابر نمونه"},
        {"internal test text", "test_line", {}, "پیامک آزمایشی ولکورین — خط ترابر نمونه درست کار می‌کند."},
        {"dirty name", "visit_office", {{"driver", "  علی\nرضایی http://spam.com "}},
         "علی رضایی spam عزیز، لطفا برای تسویه به دفتر ترابر نمونه مراجعه بفرمایید. تماس: 021-5550"},
        {"link stays whole", "portal_only_link", {{"customer", "شرکت الف"}, {"link", "https://r.example.ir/c?a=1"}},
         "شرکت الف عزیز، آدرس صفحه گزارش شما:\nhttps://r.example.ir/c?a=1\nکاربری و رمز، پیام بعدی. ترابر نمونه"},
        {"slot markers inside values are removed, other braces stay", "portal_account",
         {{"customer", "{pass} {link} {Other}"}, {"user", "{user}"}, {"pass", "s3cret"}},
         "{Other} عزیز، حساب گزارش شما ساخته شد.\nکاربری: \nرمز: s3cret\nترابر نمونه"},
    };
    // The comparison is exact, so line breaks and the space left at the end of a line by an empty
    // slot count too.
    for (const BuildCase& c : cases)
        EXPECT_EQ(policy::build_text(*ctx, c.key, c.data), c.expected) << c.name;
}

// An empty company profile leaves its placeholders empty; keys outside the
// catalogue (also empty, null and wrongly cased ones) are refused.
TEST_F(SmsBuildText, EmptyProfileAndUnknownKeys)
{
    // Covers both forms of a missing value, an empty string for the name and NULL for the phone;
    // the text is still built and not refused.
    exec(QStringLiteral("UPDATE company SET name = '', phone = NULL WHERE id = 1"));
    EXPECT_EQ(policy::build_text(*ctx, QStringLiteral("load_available"), {{"destination", "بندرعباس"}}),
              QStringLiteral("راننده محترم، بار مسیر بندرعباس موجود است. تماس: —"));
    // "DEBT_SIMPLE" differs from a valid key in case alone, so the lookup is case-sensitive,
    // although it ignores spaces around a key.
    for (const QVariant& key : {QVariant(), QVariant(QString()), QVariant(QStringLiteral("DEBT_SIMPLE")),
                                QVariant(QStringLiteral("free_text"))})
        EXPECT_EQ(refusal([&] { policy::build_text(*ctx, key); }), policy::NOT_ALLOWED_TEXT);
}

// One row of the part-count table: a text and the number of SMS parts it takes.
struct PartsCase {
    const char* name;
    QString text;
    int parts;
};

// Persian texts count 70 then 67 code points a part, others 160 then 153; a
// surrogate pair is one character; the non-joiner alone makes no text Persian.
TEST(SmsParts, Table)
{
    // The rows sit on both sides of each limit. Up to 70 Persian characters fit one part; beyond
    // that every part holds 67, so 134 fill two and 135 need three. For other texts 306 is twice
    // 153 and 307 needs a third. One Persian letter or digit moves the whole text to the smaller
    // limits: 100 Latin letters and one Persian letter are 101 characters, hence two parts. The
    // 150 letters with a non-joiner are 151 characters, one part here but three if counted as
    // Persian. An empty text still counts as one part.
    const QList<PartsCase> cases{
        {"empty", "", 1},
        {"70 Persian", repeat("ب", 70), 1},
        {"71 Persian", repeat("ب", 71), 2},
        {"134 Persian", repeat("ب", 134), 2},
        {"135 Persian", repeat("ب", 135), 3},
        {"160 Latin", repeat("a", 160), 1},
        {"161 Latin", repeat("a", 161), 2},
        {"306 Latin", repeat("a", 306), 2},
        {"307 Latin", repeat("a", 307), 3},
        {"Latin with one Persian letter", repeat("a", 100) + "ب", 2},
        {"Latin with one Persian digit", repeat("a", 70) + "۱", 2},
        {"Latin with a non-joiner", repeat("a", 150) + ZWNJ, 1},
        {"160 emoji", repeat(SMILE, 160), 1},
        {"161 emoji", repeat(SMILE, 161), 2},
        {"69 Persian and an emoji", repeat("ب", 69) + SMILE, 1},
        {"70 Persian and an emoji", repeat("ب", 70) + SMILE, 2},
    };
    for (const PartsCase& c : cases)
        EXPECT_EQ(policy::parts(c.text), c.parts) << c.name;
}

// SQL's sms_parts gives what `parts` gives, row by row and summed, on every
// connection of the company file (reads and writes).
TEST_F(SmsBuildText, SqlPartsEqualsParts)
{
    // The first entry is a null string, which is stored below as "-"; SQL NULL has its own check
    // further down.
    const QStringList texts{QString(),          repeat("ب", 70),         repeat("ب", 71),   repeat("ب", 135),
                            repeat("a", 160),   repeat("a", 161),        repeat("a", 307),  repeat("a", 70) + "۱",
                            repeat(SMILE, 161), repeat("ب", 69) + SMILE, "سلام" + ZWNJ + "x"};
    // Taken from the C++ count, so the SQL sums are compared with an independent total. The eleven
    // texts give 1+1+2+3+1+2+3+2+2+1+1 = 19.
    qint64 expected_sum = 0;
    for (const QString& text : texts) {
        insert(QStringLiteral("sms_log"), {{QStringLiteral("date"), QStringLiteral("1403/05/11")},
                                           {QStringLiteral("mobile"), QStringLiteral("09120000000")},
                                           {QStringLiteral("text"), text.isNull() ? QStringLiteral("-") : text}});
        // Must use the same "-" replacement as the insert, or the total would describe a text that
        // is not in the table.
        expected_sum += policy::parts(text.isNull() ? QStringLiteral("-") : text);
    }
    // Recounts each text as read back from the database. A failure prints the text's length, which
    // identifies the row better than a long run of one letter.
    for (const auto& row : db.fetchall(QStringLiteral("SELECT text, sms_parts(text) AS n FROM sms_log")))
        EXPECT_EQ(row.value(QStringLiteral("n")).toInt(), policy::parts(row.value(QStringLiteral("text")).toString()))
            << row.value(QStringLiteral("text")).toString().size();
    // Also catches missing rows, which the loop above would pass without a check. It relies on
    // sms_log holding no rows but those inserted here.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT SUM(sms_parts(text)) FROM sms_log")).toLongLong(), expected_sum);
    // NULL counts as one part, like an empty text. A NULL result would be skipped by SUM.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT sms_parts(NULL)")).toInt(), 1);
    // SQLite functions are registered per connection, so this statement fails if the writing
    // connection lacks sms_parts.
    db.write([](Connection& c) { c.execute(QStringLiteral("UPDATE sms_log SET parts = sms_parts(text)")); });
    // Reads the stored column, which proves that the update wrote the same counts the function
    // gives when reading.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT SUM(parts) FROM sms_log")).toLongLong(), expected_sum);
}

// One row of raw input. The value is a QByteArray because a QString could not hold malformed UTF-8
// as it stands.
struct SqlBytesCase {
    const char* name;
    QByteArray bytes;
};

// SQL counts a value's bytes as the text QString reads from them: a number as
// its digits, a leading byte order mark as nothing, and malformed UTF-8 (cut,
// overlong, surrogate or beyond U+10FFFF sequences) as replacement characters.
TEST_F(SmsBuildText, SqlPartsOfAnyBytes)
{
    // With 69 Persian letters, one further character still fits one part (70) and a second makes
    // two (71). The result therefore shows how many replacement characters a malformed sequence
    // was counted as.
    const QByteArray persian = repeat("ب", 69).toUtf8();
    // A leading byte order mark before 160 letters must leave one part; counting it would make 161
    // characters and two. The literal "\xE2" "a" is split because a hex escape takes in every hex
    // digit that follows, and "a" is one. The zero byte is added as a one-byte array because a
    // QByteArray made from a plain literal ends at its first zero; a count that stopped at that
    // byte would see 160 characters.
    const QList<SqlBytesCase> cases{
        {"byte order mark", "\xEF\xBB\xBF" + repeat("a", 160).toUtf8()},
        {"byte order mark inside", repeat("a", 160).toUtf8() + "\xEF\xBB\xBF"},
        {"stray continuation bytes", persian + "\x80\x80"},
        {"cut sequence at the end", persian + "\xD8"},
        {"lead byte before ASCII", repeat("a", 159).toUtf8() + "\xE2" "a"},
        {"overlong slash", repeat("a", 159).toUtf8() + "\xC0\xAF"},
        {"overlong three bytes", persian + "\xE0\x80\x80"},
        {"surrogate", persian + "\xED\xA0\x80"},
        {"beyond U+10FFFF", persian + "\xF4\x90\x80\x80"},
        {"four bytes", repeat("a", 160).toUtf8() + "\xF0\x9F\x98\x80"},
        {"Arabic-script edges", "\xD8\x80\xDB\xBF" + repeat("a", 69).toUtf8()},
        {"just outside the block", "\xDC\x80" + repeat("a", 69).toUtf8()},
        {"zero byte inside", repeat("a", 160).toUtf8() + QByteArray(1, '\0')},
    };
    // The expected number comes from decoding the same bytes with QString and calling parts, so
    // this holds the two counts equal and fixes no number of its own.
    for (const SqlBytesCase& c : cases)
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT sms_parts(:b)"), {{QStringLiteral("b"), c.bytes}}).toInt(),
                  policy::parts(QString::fromUtf8(c.bytes)))
            << c.name;
    // Bound as an integer, not as text; its five digits fit one part.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT sms_parts(:n)"), {{QStringLiteral("n"), qint64(12345)}}).toInt(), 1);
}

}  // namespace
