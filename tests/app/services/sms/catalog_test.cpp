// The catalogue of allowed texts: fixed content, look-ups and the display form.
#include "app/services/sms/catalog.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace catalog = app::services::sms_catalog;

namespace {

// Pins the catalogue by comparing it with literal lists, then checks the look-ups, the filtered
// lists and the display form against that same content. The helper functions reduce templates and
// name/label pairs to bare names in their original order, so a single expectation catches a moved,
// missing or extra entry. The tests share no state and may run in any order. Adding or moving a
// text means changing the expected keys here and also the size and position that later tests rely
// on.
QStringList sms_keys(const QList<catalog::Template>& texts)
{
    QStringList out;
    for (const catalog::Template& t : texts)
        out << t.key;
    return out;
}

// Drops the label of each pair, so a changed label of a slot or category does not show in the
// order checks.
QStringList sms_names(const QList<std::pair<QString, QString>>& pairs)
{
    QStringList out;
    for (const auto& [name, label] : pairs)
        out << name;
    return out;
}

// The 14 texts in their order, every placeholder a slot, every category known,
// every key once; the slot and category vocabularies in their fixed order.
TEST(SmsCatalog, FixedContentKeepsItsInvariants)
{
    EXPECT_EQ(sms_keys(catalog::CATALOG()),
              (QStringList{"debt_simple", "debt_with_plate", "debt_due", "payment_done", "payment_done_with_offset",
                           "payment_simple", "ask_bank", "portal_link", "portal_account", "portal_only_link",
                           "load_available", "office_closed", "visit_office", "test_line"}));
    EXPECT_EQ(sms_names(catalog::SLOTS()),
              (QStringList{"driver", "customer", "plate", "debt", "amount", "bill", "destination", "date", "company",
                           "phone", "link", "user", "pass", "offset", "items", "remaining_line"}));
    EXPECT_EQ(sms_names(catalog::CATEGORIES()), (QStringList{"debt", "payment", "portal", "account", "load", "notice"}));
    EXPECT_EQ(catalog::AUTO_SLOTS(), (QStringList{"company", "phone", "date"}));
    EXPECT_EQ(catalog::INTERNAL(), QStringList{"test_line"});

    const QStringList slot_list = sms_names(catalog::SLOTS());
    const QStringList categories = sms_names(catalog::CATEGORIES());
    // Captures what stands between the braces: "{driver}" gives "driver". An empty "{}" would give
    // an empty name, which fails the slot look-up below.
    const QRegularExpression marker(QStringLiteral("\\{([^}]*)\\}"));
    QSet<QString> seen;
    for (const catalog::Template& t : catalog::CATALOG()) {
        // Must run before the insert on the next line, or each key would find itself. EXPECT
        // rather than ASSERT lets the loop go on and name every offending key.
        EXPECT_FALSE(seen.contains(t.key)) << t.key.toStdString();
        seen.insert(t.key);
        EXPECT_TRUE(categories.contains(t.category)) << t.key.toStdString();
        EXPECT_TRUE(t.audience == QLatin1String("driver") || t.audience == QLatin1String("customer"));
        for (const QString& slot : t.slot_names)
            EXPECT_TRUE(slot_list.contains(slot)) << t.key.toStdString();
        for (auto it = marker.globalMatch(t.body); it.hasNext();) {
            const QString name = it.next().captured(1);
            EXPECT_TRUE(slot_list.contains(name)) << t.key.toStdString() << " " << name.toStdString();
            // Checks one direction only: what the body uses must be listed. A listed slot that the
            // body does not use is allowed, as "debt_due" shows below.
            EXPECT_TRUE(t.slot_names.contains(name)) << t.key.toStdString() << " " << name.toStdString();
        }
    }
    // The one text whose listed slots hold one its body lacks.
    const auto due = catalog::get(QStringLiteral("debt_due"));
    // Stops the test here if the key is gone, because the next lines dereference the result.
    ASSERT_TRUE(due);
    EXPECT_TRUE(due->slot_names.contains(QStringLiteral("phone")));
    EXPECT_FALSE(due->body.contains(QStringLiteral("{phone}")));
    EXPECT_EQ(catalog::get(QStringLiteral("ask_bank"))->body,
              QStringLiteral("{driver} عزیز، پلاک {plate} شبا (IR و ۲۴ رقم) را با نام صاحب حساب به همین شماره "
                             "بفرستید. {company}"));
    EXPECT_EQ(catalog::get(QStringLiteral("portal_account"))->audience, QStringLiteral("customer"));
}

// `get` trims the key but keeps its case; the internal text is found too.
TEST(SmsCatalog, GetTrimsButComparesExactly)
{
    EXPECT_EQ(catalog::get(QStringLiteral("  payment_done \t"))->key, QStringLiteral("payment_done"));
    // A null variant and a null string both give an empty result rather than an error.
    EXPECT_FALSE(catalog::get(QVariant()));
    EXPECT_FALSE(catalog::get(QString()));
    EXPECT_FALSE(catalog::get(QStringLiteral("PAYMENT_DONE")));
    EXPECT_EQ(catalog::get(QStringLiteral("test_line"))->category, QStringLiteral("notice"));
    // Positions count from zero, so 12 is the thirteenth key, and "test_line" follows at 13. The
    // whole template is compared, not just its key.
    EXPECT_EQ(*catalog::get(QStringLiteral("visit_office")), catalog::CATALOG().at(12));
}

// What a user may choose never holds the internal text; categories and
// audiences filter in catalogue order.
TEST(SmsCatalog, ListsForChoosing)
{
    // The 14 texts less the single internal one.
    EXPECT_EQ(catalog::listed().size(), 13);
    EXPECT_FALSE(sms_keys(catalog::listed()).contains(QStringLiteral("test_line")));
    EXPECT_EQ(sms_keys(catalog::for_category()), sms_keys(catalog::listed()));
    // The category is trimmed before it is compared. "ask_bank" shows that membership comes from
    // the category field and not from how the key begins.
    EXPECT_EQ(sms_keys(catalog::for_category(QStringLiteral(" payment "))),
              (QStringList{"payment_done", "payment_done_with_offset", "payment_simple", "ask_bank"}));
    // "test_line" is a notice too, yet it is missing here: the category filter also leaves out
    // internal texts.
    EXPECT_EQ(sms_keys(catalog::for_category(QStringLiteral("notice"))), (QStringList{"office_closed", "visit_office"}));
    // An unknown category gives an empty list, unlike a missing one, which gives the full list.
    EXPECT_TRUE(catalog::for_category(QStringLiteral("sms")).isEmpty());
    EXPECT_EQ(sms_keys(catalog::for_audience(QStringLiteral("customer"))),
              (QStringList{"portal_link", "portal_account", "portal_only_link"}));
    EXPECT_EQ(catalog::default_for(QStringLiteral("account"))->key, QStringLiteral("portal_account"));
    // With no text in the category there is no default, so the result is empty and callers must
    // test it before use.
    EXPECT_FALSE(catalog::default_for(QStringLiteral("sms")));
    EXPECT_EQ(catalog::category_title(QStringLiteral("payment")), QStringLiteral("واریز و حساب بانکی"));
    EXPECT_EQ(catalog::category_title(QStringLiteral("notice")), QStringLiteral("اطلاع‌رسانی"));
    // An unknown category name comes back unchanged as its own title.
    EXPECT_EQ(catalog::category_title(QStringLiteral("other")), QStringLiteral("other"));
}

// The display form shows each placeholder as its label in square brackets and
// keeps the line breaks.
TEST(SmsCatalog, PreviewShowsLabels)
{
    const QString offset = catalog::get(QStringLiteral("payment_done_with_offset"))->preview();
    EXPECT_EQ(offset,
              QStringLiteral("[نام راننده] عزیز، کرایه [شماره بارنامه] واریز شد: [مبلغ] ریال در [تاریخ].\n"
                             "کسر بدهی [مبلغ کسر بدهی]: [ریز کسر بدهی]\n[مانده بدهی پس از پرداخت] [نام شرکت]"));
    EXPECT_EQ(offset.count(QLatin1Char('\n')), 2);
    // The internal text is kept out of the lists for choosing but still has a display form.
    EXPECT_EQ(catalog::get(QStringLiteral("test_line"))->preview(),
              QStringLiteral("پیامک آزمایشی ولکورین — خط [نام شرکت] درست کار می‌کند."));
    // A placeholder that was not replaced would keep its opening brace, so looking for that one
    // character covers every text.
    for (const catalog::Template& t : catalog::CATALOG())
        EXPECT_FALSE(t.preview().contains(QLatin1Char('{'))) << t.key.toStdString();
}

}  // namespace
