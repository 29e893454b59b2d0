#include "app/core/search_fold.h"

#include <gtest/gtest.h>

using app::core::search_fold::contains_folded;
using app::core::search_fold::fold;
using app::core::search_fold::same_but_half_spaces;
using namespace Qt::StringLiterals;

namespace {

struct FoldCase {
    const char* name;
    QString typed;
    QString folded;
};

class Fold : public ::testing::TestWithParam<FoldCase> {};

TEST_P(Fold, GivesTheSearchForm)
{
    EXPECT_EQ(fold(GetParam().typed), GetParam().folded);
}

// Written with escapes so that the letters compared are plain to see.
INSTANTIATE_TEST_SUITE_P(
    Cases, Fold,
    ::testing::Values(
        FoldCase{"half_space_dropped", u"\u0645\u06CC\u200C\u0634\u0648\u062F"_qs, u"\u0645\u06CC\u0634\u0648\u062F"_qs},
        FoldCase{"direction_marks_dropped", u"\u200E12\u200F"_qs, u"12"_qs},
        FoldCase{"arabic_yeh_and_kaf", u"\u0643\u064A\u0633\u0647"_qs, u"\u06A9\u06CC\u0633\u0647"_qs},
        FoldCase{"alef_maksura", u"\u0645\u0635\u0637\u0641\u0649"_qs, u"\u0645\u0635\u0637\u0641\u06CC"_qs},
        FoldCase{"persian_and_arabic_digits", u"\u06F1\u06F2-\u0663\u0664-56"_qs, u"12-34-56"_qs},
        FoldCase{"other_script_digits", u"\uFF17\U0001D7CF"_qs, u"71"_qs},
        FoldCase{"latin_case", u"Ali KARIMI"_qs, u"ali karimi"_qs},
        FoldCase{"other_case", u"\u00C9T\u00C9 \u0394"_qs, u"\u00E9t\u00E9 \u03B4"_qs},
        FoldCase{"spaces_and_other_letters_stay", u"\u0622 \u0647\u200B"_qs, u"\u0622 \u0647\u200B"_qs},
        FoldCase{"empty", QString(), QString()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Fold, ContainsComparesBothSidesFolded)
{
    const QString text = u"\u0628\u0627\u0631\u0646\u0627\u0645\u0647\u200C\u0647\u0627\u06CC 12"_qs;
    EXPECT_TRUE(contains_folded(text, fold(u"\u0646\u0627\u0645\u0647\u0647\u0627\u064A \u06F1\u06F2"_qs)));
    EXPECT_TRUE(contains_folded(text, QString()));
    EXPECT_FALSE(contains_folded(text, fold(u"13"_qs)));
}

TEST(Fold, SameButHalfSpaces)
{
    const QString written = u"\u0628\u063A\u0644\u200C\u062F\u0627\u0631"_qs;
    EXPECT_TRUE(same_but_half_spaces(written, u"\u0628\u063A\u0644\u062F\u0627\u0631"_qs));
    EXPECT_TRUE(same_but_half_spaces(written, written));
    EXPECT_FALSE(same_but_half_spaces(written, u"\u0628\u063A\u0644 \u062F\u0627\u0631"_qs));
    EXPECT_FALSE(same_but_half_spaces(written, u"\u0628\u063A\u0644"_qs));
    EXPECT_TRUE(same_but_half_spaces(u"\u200C"_qs, QString()));
}

}  // namespace
