// Saving program settings: every key checked by its rule, one audited write.
#include "app/services/admin/admin.h"
#include "support/company.h"

#include <QJsonDocument>

using namespace app::services;
using testing_support::TestCompany;

namespace {

// Checks program settings at two levels. The table feeds single values to checked_setting, which
// returns the text to store or throws, and needs no company. The SaveSettings tests then send
// groups of values through save_settings on a fresh company and compare the stored text, the audit
// entries and the announced topics. They rely on the values a new company starts with, such as 6
// for company_share_pct and 9 for terminal_share_pct, so a change to those defaults breaks them.
struct RuleCase {
    const char* name;
    QString key;
    QVariant value;
    QString stored;  // the stored text, or empty when the value is refused
    // A flag of its own is needed because an empty stored text is also a valid result, as for an
    // empty marker or an empty list.
    bool refused = false;
};

// GoogleTest finds this through the argument's namespace and prints the row's name on failure;
// without it the message would show the raw bytes of the struct.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class SettingRules : public ::testing::TestWithParam<RuleCase> {};

// A refused row ends after the throw check, so its empty stored text is not compared with
// anything.
TEST_P(SettingRules, StoresTheNormalTextOrRefuses)
{
    // Each key is checked by its kind, its range or its choices, at its bounds.
    const RuleCase& c = GetParam();
    if (c.refused) {
        EXPECT_THROW(admin::checked_setting(c.key, c.value), base::ServiceError);
        return;
    }
    EXPECT_EQ(admin::checked_setting(c.key, c.value), c.stored);
}

const QString MARKER = QStringLiteral("freight_marker");

// Rows come in pairs around each limit: 100 passes and 100.01 does not, 365 days pass and 366 do
// not, a height of 15 passes and 14.9 does not. Others fix the stored form: 100.0 becomes "100",
// Persian digits and the Persian decimal sign become "9.5", true becomes "1". Choices are
// case-sensitive, so "Off" is refused although "off" is valid. Lists are trimmed and joined with
// '|', which is why an item containing that sign is refused, as are blank and repeated items. NaN
// is covered because it compares false with both ends of a range.
INSTANTIATE_TEST_SUITE_P(
    Admin, SettingRules,
    ::testing::Values(
        RuleCase{"pct_low", "company_share_pct", 0, "0"},
        RuleCase{"pct_high", "company_share_pct", 100.0, "100"},
        RuleCase{"pct_fraction", "insurance_pct", 0.5, "0.5"},
        RuleCase{"pct_persian_text", "terminal_share_pct", QStringLiteral("۹٫۵"), "9.5"},
        RuleCase{"pct_above", "company_share_pct", 100.01, {}, true},
        RuleCase{"pct_negative", "terminal_share_pct", -1, {}, true},
        RuleCase{"pct_not_number", "insurance_pct", QStringLiteral("abc"), {}, true},
        RuleCase{"pct_nan", "invoice_vat_rate", std::nan(""), {}, true},
        RuleCase{"bool_true", "use_due_dates", true, "1"},
        RuleCase{"bool_text_zero", "invoice_vat_enabled", QStringLiteral("0"), "0"},
        RuleCase{"bool_two", "auto_backup_on_exit", 2, {}, true},
        RuleCase{"bool_word", "sidebar_autoclose", QStringLiteral("yes"), {}, true},
        RuleCase{"days_low", "default_due_days", 1, "1"},
        RuleCase{"days_high", "default_due_days", 365, "365"},
        RuleCase{"days_zero", "default_due_days", 0, {}, true},
        RuleCase{"days_over", "default_due_days", 366, {}, true},
        RuleCase{"days_fraction", "default_due_days", 7.5, {}, true},
        RuleCase{"keep_low", "backup_keep_count", 1, "1"},
        RuleCase{"keep_zero", "backup_keep_count", 0, {}, true},
        RuleCase{"seconds_high", "sidebar_autoclose_seconds", 30, "30"},
        RuleCase{"seconds_over", "sidebar_autoclose_seconds", 31, {}, true},
        RuleCase{"seconds_zero", "sidebar_autoclose_seconds", 0, {}, true},
        RuleCase{"revenue_auto", "revenue_source", QStringLiteral("auto"), "auto"},
        RuleCase{"revenue_other", "revenue_source", QStringLiteral("cash"), {}, true},
        RuleCase{"basis_delivery", "freight_basis", QStringLiteral("delivery"), "delivery"},
        RuleCase{"basis_other", "freight_basis", QStringLiteral("Bill"), {}, true},
        RuleCase{"round_number", "freight_round", 10000, "10000"},
        RuleCase{"round_zero_text", "freight_round", QStringLiteral("0"), "0"},
        RuleCase{"round_other", "freight_round", 500, {}, true},
        RuleCase{"marker_three", MARKER, QStringLiteral("۱۲۳"), "123"},
        RuleCase{"marker_empty", MARKER, QString(), ""},
        RuleCase{"marker_four", MARKER, QStringLiteral("1234"), {}, true},
        RuleCase{"marker_letter", MARKER, QStringLiteral("12a"), {}, true},
        RuleCase{"capital_large", "initial_capital", qint64(5'000'000'000'000), "5000000000000"},
        RuleCase{"capital_negative", "initial_capital", -1, {}, true},
        RuleCase{"font_xlarge", "report_font_size", QStringLiteral("xlarge"), "xlarge"},
        RuleCase{"font_other", "report_font_size", QStringLiteral("huge"), {}, true},
        RuleCase{"sign_off", "report_sign_mode", QStringLiteral("off"), "off"},
        RuleCase{"sign_other", "report_sign_mode", QStringLiteral("Off"), {}, true},
        RuleCase{"height_low", "report_sign_height", 15, "15"},
        RuleCase{"height_high", "report_sign_height", 40, "40"},
        RuleCase{"height_under", "report_sign_height", 14.9, {}, true},
        RuleCase{"height_over", "report_sign_height", 40.5, {}, true},
        RuleCase{"list_trimmed", "vehicle_types", QStringList{" تریلی ", "نیسان"}, "تریلی|نیسان"},
        RuleCase{"list_empty", "cargo_kinds", QStringList{}, ""},
        RuleCase{"list_blank_item", "body_types", QStringList{"کفی", "  "}, {}, true},
        RuleCase{"list_duplicate", "capacity_tons", QStringList{"10", "12", "10"}, {}, true},
        RuleCase{"list_bar", "report_signatures", QStringList{"حسابدار|مدیر"}, {}, true},
        RuleCase{"unknown_key", "sms_password", QStringLiteral("x"), {}, true}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// Holds a company and an administrator's context. Both are rebuilt for each test, so no saved
// value carries over to the next one.
class SaveSettings : public ::testing::Test {
protected:
    // Reads the value back from the database, so a test sees what was stored and not what it
    // passed in.
    QString setting(const QString& key) { return company.db.get_setting(key).toString(); }
    // Must stay above the context, which is built from this company's database and has to be
    // destroyed before it.
    TestCompany company;
    base::Context admin_ctx{company.db, TestCompany::session("admin")};
};

TEST_F(SaveSettings, AuditsOnlyTheChangedKeysOldToNew)
{
    // One entry for the save; unchanged keys are neither written nor listed.
    const qint64 before = company.audit_count();
    // Three keys are offered, but terminal_share_pct is already 9, so the save may report only the
    // other two.
    const QStringList changed = admin::save_settings(
        admin_ctx, {{"company_share_pct", 7}, {"terminal_share_pct", 9}, {"use_due_dates", true}});
    EXPECT_EQ(changed, (QStringList{"company_share_pct", "use_due_dates"}));
    EXPECT_EQ(setting("company_share_pct"), "7");
    EXPECT_EQ(setting("use_due_dates"), "1");
    // Stops the test here if the entry is missing, so that the lines below don't examine some
    // older entry.
    ASSERT_EQ(company.audit_count(), before + 1);
    const QVariantMap entry = company.audit_rows().last();
    EXPECT_EQ(entry["action"].toString(), "settings");
    // The details are JSON text that maps each changed key to an object with "old" and "new".
    // Parsed into a map, the keys come out in alphabetical order, which is the order the next
    // check expects.
    const QVariantMap details = QJsonDocument::fromJson(entry["details"].toString().toUtf8()).toVariant().toMap();
    EXPECT_EQ(details.keys(), (QStringList{"company_share_pct", "use_due_dates"}));
    EXPECT_EQ(details["company_share_pct"].toMap()["old"].toString(), "6");
    EXPECT_EQ(details["company_share_pct"].toMap()["new"].toString(), "7");
}

TEST_F(SaveSettings, NothingChangedWritesNoEntryAndAnnouncesNothing)
{
    // Saving the stored values again is silent.
    QStringList topics;
    // The listener holds a reference to a local list, so nothing may be announced through this
    // context once the test body has ended.
    admin_ctx.add_listener([&](const QString& topic) { topics << topic; });
    const qint64 before = company.audit_count();
    // Both values equal what a new company holds, given as text, so the save finds nothing to do
    // and returns an empty list.
    EXPECT_TRUE(admin::save_settings(admin_ctx, {{"company_share_pct", "6"}, {"freight_basis", "bill"}}).isEmpty());
    EXPECT_EQ(company.audit_count(), before);
    EXPECT_TRUE(topics.isEmpty());
    // A real change from 6 to 6.5 on the same context shows that the listener works; without it
    // the empty list above would prove little.
    admin::save_settings(admin_ctx, {{"company_share_pct", "6.5"}});
    EXPECT_EQ(topics, QStringList{"settings"});
}

TEST_F(SaveSettings, OneRefusedValueWritesNothing)
{
    // Every value is checked before the write: a bad key leaves the good ones unwritten.
    const qint64 before = company.audit_count();
    // The valid key comes first both as written and in alphabetical order, so a save that wrote
    // each value as it checked it could store 8 before reaching the refused one.
    EXPECT_THROW(admin::save_settings(admin_ctx, {{"company_share_pct", 8}, {"default_due_days", 0}}),
                 base::ServiceError);
    EXPECT_THROW(admin::save_settings(admin_ctx, {{"company_share_pct", 8}, {"no_such_key", 1}}),
                 base::ServiceError);
    // Still the starting value, after two refused saves that each asked for 8.
    EXPECT_EQ(setting("company_share_pct"), "6");
    EXPECT_EQ(company.audit_count(), before);
}

TEST_F(SaveSettings, NeedsTheSettingsRight)
{
    // An accountant may read settings but not change them.
    base::Context accountant{company.db, TestCompany::session("accountant")};
    // The value 8 is within range, so the refusal can come only from the missing right.
    EXPECT_THROW(admin::save_settings(accountant, {{"company_share_pct", 8}}), base::ServiceError);
    EXPECT_EQ(setting("company_share_pct"), "6");
}

// save_settings can't be used here, since the table above shows that checked_setting refuses
// sms_password. The test calls write_settings directly, which accepts the key and still has to
// mask it in the log.
TEST_F(SaveSettings, SecretKeysAreMaskedInTheEntry)
{
    // A secret setting written through the shared helper never reaches the log in the clear.
    company.db.write([&](app::core::db::Connection& c) {
        // Runs on the connection of the surrounding write, so the setting and its audit entry
        // belong to the caller's write.
        admin::write_settings(admin_ctx, {{"sms_password", "hunter2-secret"}}, c);
    });
    // Only the log is masked; the setting itself must keep the real text to be of use.
    EXPECT_EQ(setting("sms_password"), "hunter2-secret");
    const QString details = company.audit_rows().last()["details"].toString();
    EXPECT_FALSE(details.contains("hunter2"));
    // The mark must be present too, since details that left the key out altogether would also pass
    // the check above.
    EXPECT_TRUE(details.contains(base::SECRET_MARK));
}

}  // namespace
