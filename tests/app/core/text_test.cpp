// Folding texts for search, and the characters a phone number may hold.
#include "app/core/text.h"

#include <gtest/gtest.h>

namespace {

using app::core::text::fold_for_search;

struct FoldCase {
    const char* name;
    QString typed;
    QString stored;
    bool found;
};

class SearchBoxFold : public testing::TestWithParam<FoldCase> {};

// The folded search text is found in the folded stored text.
TEST_P(SearchBoxFold, Matches)
{
    const FoldCase& c = GetParam();
    EXPECT_EQ(fold_for_search(c.stored).contains(fold_for_search(c.typed)), c.found);
}

INSTANTIATE_TEST_SUITE_P(
    Text, SearchBoxFold,
    testing::Values(FoldCase{"arabic_kaf", "كرج", "شعبه کرج", true},  // text-as-typed
                    FoldCase{"arabic_yeh", "علي", "علی رضایی", true},  // text-as-typed
                    FoldCase{"persian_digits", "۰۲۱", "021-8888", true},
                    FoldCase{"arabic_indic_digits", "٠٢١", "021-8888", true},  // text-as-typed
                    FoldCase{"stored_persian_digits", "12", "پلاک ۱۲", true},
                    FoldCase{"case", "main", "MAIN", true},
                    FoldCase{"half_space", "می‌شود", "می‌شود", true},
                    FoldCase{"direction_marks", "1,234", "\u2066-1,234\u2069", true},
                    FoldCase{"other_word", "تبریز", "شعبه کرج", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Text, PhoneCharacters)
{
    using app::core::text::is_phone_text;
    for (const QString ok : {"", "021 4444", "+98 (21) 4444-55", "۰۲۱ ۴۴۴۴"})
        EXPECT_TRUE(is_phone_text(ok)) << ok.toStdString();
    for (const QString bad : {"021a", "09-12/34", "۰۲۱ تهران", "12.5"})
        EXPECT_FALSE(is_phone_text(bad)) << bad.toStdString();
}

}  // namespace
