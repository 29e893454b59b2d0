// Persian texts the program must write exactly, spelled with escapes ("\u200C" is
// the half-space) apart from the word table and the tool that restores them, so
// that a wrong table row or a tool fault fails here.
#include "app/core/db/constants.h"
#include "app/core/db/seeds.h"
#include "app/core/jalali.h"
#include "app/services/after_receipt/after_receipt.h"
#include "app/services/base/base.h"
#include "app/services/bill_import/bill_import.h"
#include "app/services/cargo_catalog.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Finds a default setting by its exact key and returns the text by value, so the caller's copy
// does not depend on the list staying alive.
QString setting(const QString& key)
{
    for (const auto& [k, text] : app::core::db::DEFAULT_SETTINGS())
        if (k == key)
            return text;
    // An unknown key gives a null QString, which equals none of the expected texts, so a renamed
    // or dropped key shows as a failed comparison and not as a crash.
    return {};
}

// Codes are compared as whole strings, not as numbers or prefixes: "3" matches neither "12" nor a
// longer code that begins with 3. An unknown code gives an empty title, which fails the
// comparison.
QString expense_title(const QString& code)
{
    for (const auto& group : app::core::db::DEFAULT_EXPENSE_CATEGORIES())
        if (group.code == code)
            return group.title;
    return {};
}

// Runs the callable and turns a refusal into its message, so that a test can compare the sentence
// the user reads.
template <class F>
QString refusal(F&& fn)
{
    // Just ServiceError is caught; an exception of another type leaves the helper and GoogleTest
    // reports it as a failure.
    try {
        fn();
    } catch (const app::services::base::ServiceError& e) {
        return e.message();
    }
    // Empty means that nothing was thrown, so a refusal that fails to happen also differs from the
    // expected sentence.
    return {};
}

// Tuesday holds a half-space between its two parts; Thursday is written without one.
TEST(PersianGolden, Weekdays)
{
    // The week starts on Saturday at index 0, which puts Tuesday at 3 and Thursday at 5.
    EXPECT_EQ(app::core::jalali::WEEKDAYS[3], u"\u0633\u0647\u200C\u0634\u0646\u0628\u0647"_qs);
    EXPECT_EQ(app::core::jalali::WEEKDAYS[5], u"\u067E\u0646\u062C\u0634\u0646\u0628\u0647"_qs);
}

// The body types: half-spaces in three names, an ordinary space in two.
TEST(PersianGolden, BodyTypes)
{
    // List equality covers length, spelling and order: adding, dropping or moving one of the
    // fifteen names fails here.
    EXPECT_EQ(app::services::cargo_catalog::BODY_TYPES,
              QStringList({u"\u06A9\u0641\u06CC"_qs, u"\u0628\u063A\u0644\u200C\u062F\u0627\u0631"_qs, u"\u0686\u0627\u062F\u0631\u06CC"_qs, u"\u0645\u0633\u0642\u0641 \u0641\u0644\u0632\u06CC"_qs, u"\u06CC\u062E\u0686\u0627\u0644\u06CC"_qs, u"\u06A9\u0645\u067E\u0631\u0633\u06CC"_qs, u"\u0628\u0648\u0646\u06A9\u0631"_qs, u"\u062A\u0627\u0646\u06A9\u0631"_qs, u"\u0644\u0628\u0647\u200C\u062F\u0627\u0631"_qs, u"\u062A\u0647\u200C\u0628\u0627\u0632"_qs, u"\u06A9\u0627\u0646\u062A\u06CC\u0646\u0631\u0628\u0631"_qs, u"\u062E\u0648\u062F\u0631\u0648\u0628\u0631"_qs, u"\u062C\u0627\u0645\u0628\u0648"_qs, u"\u062D\u0645\u0644 \u062F\u0627\u0645"_qs, u"\u062A\u0631\u0627\u0646\u0632\u06CC\u062A"_qs}));
}

// The seeded texts are compared whole, so the separators, the order of the entries and the kind of
// each space are all fixed; a deliberate change to a seed has to be made here too.
TEST(PersianGolden, SeededVocabularies)
{
    // A vocabulary is a single string whose entries are joined by "|" with no space around it. Of
    // these eight entries the last holds the half-space.
    EXPECT_EQ(setting(u"vehicle_types"_qs), u"\u062A\u0631\u06CC\u0644\u06CC|\u06A9\u0627\u0645\u06CC\u0648\u0646|\u06A9\u0627\u0645\u06CC\u0648\u0646\u062A|\u0648\u0627\u0646\u062A|\u0646\u06CC\u0633\u0627\u0646|\u062C\u0641\u062A|\u062A\u06A9|\u062F\u0647\u200C\u0686\u0631\u062E"_qs);
    // The third and seventh of the eleven entries hold a half-space.
    EXPECT_EQ(setting(u"cargo_kinds"_qs), u"\u0641\u0644\u0647|\u067E\u0627\u06A9\u062A|\u06A9\u06CC\u0633\u0647\u200C\u0627\u06CC|\u067E\u0627\u0644\u062A|\u0628\u0634\u06A9\u0647|\u0631\u0648\u0644|\u0645\u0627\u0634\u06CC\u0646\u200C\u0622\u0644\u0627\u062A|\u0645\u0627\u06CC\u0639\u0627\u062A|\u062F\u0627\u0645|\u06CC\u062E\u0686\u0627\u0644\u06CC|\u062E\u0637\u0631\u0646\u0627\u06A9"_qs);
    // Both kinds of space occur: the half-space in the first entry, an ordinary space in the last.
    EXPECT_EQ(setting(u"report_signatures"_qs), u"\u062A\u0646\u0638\u06CC\u0645\u200C\u06A9\u0646\u0646\u062F\u0647|\u062D\u0633\u0627\u0628\u062F\u0627\u0631|\u0645\u062F\u06CC\u0631 \u0639\u0627\u0645\u0644"_qs);
    EXPECT_EQ(expense_title(u"3"_qs), u"\u0647\u0632\u06CC\u0646\u0647\u200C\u0647\u0627\u06CC \u062D\u0645\u0644 \u0648 \u0646\u0642\u0644"_qs);
    EXPECT_EQ(expense_title(u"12"_qs), u"\u0633\u0627\u06CC\u0631 \u0647\u0632\u06CC\u0646\u0647\u200C\u0647\u0627"_qs);
    EXPECT_EQ(app::core::db::PLATE_BANK_FROM_BILLS_NOTE, u"\u0627\u0632 \u0631\u0648\u06CC \u0628\u0627\u0631\u0646\u0627\u0645\u0647\u200C\u0647\u0627\u06CC \u0647\u0645\u06CC\u0646 \u067E\u0644\u0627\u06A9 \u0628\u0631\u062F\u0627\u0634\u062A\u0647 \u0634\u062F\u061B \u06CC\u06A9\u200C\u0628\u0627\u0631 \u0628\u0631\u0631\u0633\u06CC \u06A9\u0646\u06CC\u062F."_qs);
    EXPECT_EQ(app::core::db::PLATE_BANK_DISAGREE_NOTE,
              u"\u0686\u0646\u062F \u067E\u0631\u0648\u0646\u062F\u0647 \u0628\u0627 \u0647\u0645\u06CC\u0646 \u067E\u0644\u0627\u06A9 \u0634\u0645\u0627\u0631\u0647 \u0645\u062A\u0641\u0627\u0648\u062A \u062F\u0627\u0634\u062A\u0646\u062F\u061B \u062A\u0627\u0632\u0647\u200C\u062A\u0631\u06CC\u0646 \u0627\u0646\u062A\u062E\u0627\u0628 \u0634\u062F. \u06CC\u06A9\u200C\u0628\u0627\u0631 \u0628\u0631\u0631\u0633\u06CC \u06A9\u0646\u06CC\u062F."_qs);
}

// The base freight label holds a half-space before its plural ending; the driver-share hint a space.
TEST(PersianGolden, ImportFieldTexts)
{
    const auto* base = app::services::bill_import::field(u"base_freight"_qs);
    // The lookup answers with a pointer; ASSERT ends the test on null before the label is read
    // through it.
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->label, u"\u06A9\u0631\u0627\u06CC\u0647 \u067E\u0627\u06CC\u0647 (\u0628\u062F\u0648\u0646 \u0647\u0632\u06CC\u0646\u0647\u200C\u0647\u0627)"_qs);
    const auto* share = app::services::bill_import::field(u"commission_amount"_qs);
    ASSERT_NE(share, nullptr);
    EXPECT_TRUE(share->hints.contains(u"\u062C\u0645\u0639 \u0647\u0632\u06CC\u0646\u0647 \u0647\u0627"_qs));
}

// Names typed with a space, with nothing or with the half-space reach the same body type.
TEST(PersianGolden, BodyTypeComparisonIgnoresTheHalfSpace)
{
    namespace cargo = app::services::cargo_catalog;
    for (const QString& typed : {u"\u0628\u063A\u0644\u062F\u0627\u0631"_qs, u"\u0628\u063A\u0644 \u062F\u0627\u0631"_qs, u"\u0628\u063A\u0644\u200C\u062F\u0627\u0631"_qs})
        EXPECT_EQ(cargo::normalize_body_type(typed).value_or(QString()), u"\u0628\u063A\u0644\u200C\u062F\u0627\u0631"_qs) << typed.toStdString();
    // The opposite case: a half-space is typed where the listed name has an ordinary space, and
    // the listed spelling still wins.
    EXPECT_EQ(cargo::normalize_body_type(u"\u0645\u0633\u0642\u0641\u200C\u0641\u0644\u0632\u06CC"_qs).value_or(QString()), u"\u0645\u0633\u0642\u0641 \u0641\u0644\u0632\u06CC"_qs);
    // The second word typed is the third entry of cargo_kinds, yet the expected kind is the second
    // entry, so inference maps words to a kind and does not just echo a listed one.
    EXPECT_EQ(cargo::infer_cargo_kind(u"\u0633\u06CC\u0645\u0627\u0646 \u06A9\u06CC\u0633\u0647\u200C\u0627\u06CC"_qs).value_or(QString()), u"\u067E\u0627\u06A9\u062A"_qs);
}

// A half-space counts as one character of the 38-character cut.
TEST(PersianGolden, AddressCutCountsTheHalfSpace)
{
    // Each word has 11 characters with its half-space, 12 with the space after it, so four of them
    // make 48 and the text must be cut.
    const QVariantMap row {{u"address"_qs, u"\u0628\u0627\u0631\u0646\u0627\u0645\u0647\u200C\u0647\u0627\u06CC \u0628\u0627\u0631\u0646\u0627\u0645\u0647\u200C\u0647\u0627\u06CC \u0628\u0627\u0631\u0646\u0627\u0645\u0647\u200C\u0647\u0627\u06CC \u0628\u0627\u0631\u0646\u0627\u0645\u0647\u200C\u0647\u0627\u06CC "_qs}};
    EXPECT_EQ(app::services::after_receipt::short_address(row), u"\u0628\u0627\u0631\u0646\u0627\u0645\u0647\u200C\u0647\u0627\u06CC \u0628\u0627\u0631\u0646\u0627\u0645\u0647\u200C\u0647\u0627\u06CC \u0628\u0627\u0631\u0646\u0627\u0645\u0647\u200C\u0647\u0627\u06CC \u0628\u2026"_qs);
}

// One of the most frequent messages.
TEST(PersianGolden, NegativeAmountMessage)
{
    EXPECT_EQ(refusal([] { app::services::base::non_negative(-1, u"\u0645\u0628\u0644\u063A"_qs); }),
              u"\u00AB\u0645\u0628\u0644\u063A\u00BB \u0646\u0645\u06CC\u200C\u062A\u0648\u0627\u0646\u062F \u0645\u0646\u0641\u06CC \u0628\u0627\u0634\u062F."_qs);
}

}  // namespace
