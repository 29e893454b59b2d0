// Folding texts for search, and the characters a phone number may hold.
#include "app/core/text.h"

#include <gtest/gtest.h>

namespace {

using app::core::text::fold_for_search;

struct TextFoldCase {
    const char* name;
    QString typed;
    QString stored;
    bool found;
};

class SearchBoxFold : public testing::TestWithParam<TextFoldCase> {};

// The folded search text is found in the folded stored text.
TEST_P(SearchBoxFold, Matches)
{
    const TextFoldCase& c = GetParam();
    EXPECT_EQ(fold_for_search(c.stored).contains(fold_for_search(c.typed)), c.found);
}

INSTANTIATE_TEST_SUITE_P(
    Text, SearchBoxFold,
    testing::Values(TextFoldCase{"arabic_kaf", "كرج", "شعبه کرج", true},  // text-as-typed
                    TextFoldCase{"arabic_yeh", "علي", "علی رضایی", true},  // text-as-typed
                    TextFoldCase{"persian_digits", "۰۲۱", "021-8888", true},
                    TextFoldCase{"arabic_indic_digits", "٠٢١", "021-8888", true},  // text-as-typed
                    TextFoldCase{"stored_persian_digits", "12", "پلاک ۱۲", true},
                    TextFoldCase{"case", "main", "MAIN", true},
                    TextFoldCase{"half_space", "می‌شود", "می‌شود", true},
                    TextFoldCase{"direction_marks", "1,234", "\u2066-1,234\u2069", true},
                    TextFoldCase{"other_word", "تبریز", "شعبه کرج", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
