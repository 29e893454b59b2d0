// Plate model: the plate key, the loose key and the plate text.
#include "app/services/drivers/drivers.h"

namespace drivers = app::services::drivers;

namespace {

// One plate given in parts, with both keys expected from it. The parts are QVariants because they
// may come as text, as numbers or as null.
struct KeyCase {
    const char* name;
    QVariant two, letter, three, iran;
    QVariant key;
    QString loose;
};

class PlateKeyTest : public ::testing::TestWithParam<KeyCase> {};

// One truck, one key: digits made Latin, parts trimmed, Arabic yeh/kaf read as Persian.
TEST_P(PlateKeyTest, Keys)
{
    const KeyCase& c = GetParam();
    // With no digit group at all the plate key is null, while the loose key is then just the
    // letter or empty text.
    EXPECT_EQ(drivers::plate_key(c.two, c.letter, c.three, c.iran), c.key);
    EXPECT_EQ(drivers::plate_loose_key(c.two, c.letter, c.three), c.loose);
}

// A null part, as an empty database column gives it.
const QVariant N;

// The key joins three, iran, letter and two: 748, 18, ع and 31. The loose key leaves the Iran code
// out, so a plate without that code has equal keys. "letter_only" has no digits and gets no key,
// yet its loose key is the letter. "iran_only" is the reverse: the key is 18 and the loose key is
// empty.
INSTANTIATE_TEST_SUITE_P(
    Parts, PlateKeyTest,
    ::testing::Values(
        KeyCase {"full", "31", "ع", "748", "18", QStringLiteral("74818ع31"), QStringLiteral("748ع31")},
        KeyCase {"persian_digits_and_spaces", "۳۱", " ع ", " ۷۴۸", "۱۸ ", QStringLiteral("74818ع31"), QStringLiteral(" 748ع31")},
        KeyCase {"numbers", 31, "ع", 748, 18, QStringLiteral("74818ع31"), QStringLiteral("748ع31")},
        KeyCase {"no_iran", "31", "ع", "748", N, QStringLiteral("748ع31"), QStringLiteral("748ع31")},
        KeyCase {"letter_only", N, "ع", "", N, N, QStringLiteral("ع")},
        KeyCase {"iran_only", "", N, N, "18", QStringLiteral("18"), QString()},
        KeyCase {"nothing", N, N, N, N, N, QString()},
        KeyCase {"arabic_yeh", "31", QStringLiteral("\u064A"), "748", N, QStringLiteral("748\u06CC31"), QStringLiteral("748\u06CC31")},
        KeyCase {"arabic_kaf", "31", QStringLiteral("\u0643"), "748", "18", QStringLiteral("74818\u06A931"), QStringLiteral("748\u06A931")},
        KeyCase {"other_letters_kept", "12", "D", "345", "67", QStringLiteral("34567D12"), QStringLiteral("345D12")}),
    [](const auto& info) { return std::string(info.param.name); });

// The row may lack some of the plate columns; a missing one is treated as an empty part.
struct TextCase {
    const char* name;
    QVariantMap row;
    QString text;
};

class PlateTextTest : public ::testing::TestWithParam<TextCase> {};

// The display form: "ایران NN - " only with an Iran code, single spaces, empty without digit groups.
TEST_P(PlateTextTest, Text) { EXPECT_EQ(drivers::plate_text(GetParam().row), GetParam().text); }

// The order is three, letter, two, after the Iran code. A part that is absent takes its space with
// it, so "748 31" has a single one. The last case has an Iran code but neither two nor three, and
// that alone is not shown as a plate.
INSTANTIATE_TEST_SUITE_P(
    Rows, PlateTextTest,
    ::testing::Values(
        TextCase {"full", {{"plate_two", "31"}, {"plate_letter", "ع"}, {"plate_three", "748"}, {"plate_iran", "18"}}, QStringLiteral("ایران 18 - 748 ع 31")},
        TextCase {"no_iran", {{"plate_two", "31"}, {"plate_letter", "ع"}, {"plate_three", "748"}}, QStringLiteral("748 ع 31")},
        TextCase {"no_letter", {{"plate_two", "31"}, {"plate_three", "748"}}, QStringLiteral("748 31")},
        TextCase {"two_only", {{"plate_two", "31"}}, QStringLiteral("31")},
        TextCase {"no_three", {{"plate_two", "31"}, {"plate_letter", "ع"}, {"plate_iran", "18"}}, QStringLiteral("ایران 18 - ع 31")},
        TextCase {"letter_and_iran_only", {{"plate_letter", "ع"}, {"plate_iran", "18"}}, QString()}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
