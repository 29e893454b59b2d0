// Reading the audit log: time range, search text, order and limit; details in words.
#include "app/core/db/constants.h"
#include "app/core/db/schema.h"
#include "app/core/money.h"
#include "app/services/admin/admin.h"
#include "support/company.h"

using namespace app::services;
using testing_support::TestCompany;

namespace {

class AuditEntries : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Written out of time order on purpose: the newest id comes first, not the newest time stamp.
        add("1403/01/05 23:59:59", "create", "driver", R"({"full_name": "حسن کریمی"})");
        add("1403/01/06 00:00:00", "update", "bill", R"({"bill_no": ["12", "13"]})");
        add("1403/01/04 08:00:00", "login", "user", {});
        add("1403/01/06 12:30:00", "password_reset", "user", "بازنشانی رمز با کد پشتیبانی");
    }
    void add(const QString& ts, const QString& action, const QString& entity, const QVariant& details)
    {
        company.db.write([&](auto& c) {
            app::core::db::table("audit_log")
                .insert(c, {{"ts", ts}, {"username", "sara"}, {"action", action}, {"entity", entity}, {"details", details}});
        });
    }
    QStringList actions(const QList<QVariantMap>& rows)
    {
        QStringList out;
        for (const auto& row : rows)
            out << row["action"].toString();
        return out;
    }
    TestCompany company;
    base::Context ctx{company.db, TestCompany::session("accountant")};
};

TEST_F(AuditEntries, NewestWrittenFirstWithEveryColumn)
{
    // Without filters: every entry by id descending, all columns of the table.
    const auto rows = admin::audit_entries(ctx);
    EXPECT_EQ(actions(rows), (QStringList{"password_reset", "login", "update", "create"}));
    QStringList columns = app::core::db::table("audit_log").column_names();
    columns.sort();
    EXPECT_EQ(rows[0].keys(), columns);
}

TEST_F(AuditEntries, DateRangeIncludesWholeDays)
{
    // A date sorts before every stamp of that day, and the end day runs to 23:59:59.
    EXPECT_EQ(actions(admin::audit_entries(ctx, "1403/01/06", "1403/01/06")),
              (QStringList{"password_reset", "update"}));
    EXPECT_EQ(actions(admin::audit_entries(ctx, {}, "1403/01/05")), (QStringList{"login", "create"}));
    EXPECT_EQ(actions(admin::audit_entries(ctx, "1403/01/05")), (QStringList{"password_reset", "update", "create"}));
}

TEST_F(AuditEntries, SearchLooksInsideDetailsLiterally)
{
    // The text is found in JSON details; "_" is itself, no wildcard; it stays a bound value.
    EXPECT_EQ(actions(admin::audit_entries(ctx, {}, {}, "کریمی")), QStringList{"create"});
    EXPECT_EQ(actions(admin::audit_entries(ctx, {}, {}, "bill_no")), QStringList{"update"});
    EXPECT_TRUE(admin::audit_entries(ctx, {}, {}, "bill_n_").isEmpty());
    EXPECT_EQ(actions(admin::audit_entries(ctx, {}, {}, "PASSWORD")), QStringList{"password_reset"});
    EXPECT_TRUE(admin::audit_entries(ctx, {}, {}, "' OR 1=1 --").isEmpty());
}

TEST_F(AuditEntries, LimitAndPermission)
{
    // limit 0 gives nothing; reading needs audit.view.
    EXPECT_TRUE(admin::audit_entries(ctx, {}, {}, {}, 0).isEmpty());
    EXPECT_EQ(admin::audit_entries(ctx, {}, {}, {}, 2).size(), 2);
    base::Context operator_ctx(company.db, TestCompany::session("operator"));
    EXPECT_THROW(admin::audit_entries(operator_ctx), base::ServiceError);
}

// The label a table gives `key`; empty when it has none.
QString label_in(const QList<QPair<QString, QString>>& labels, const QString& key)
{
    for (const auto& [k, text] : labels)
        if (k == key)
            return text;
    return QString();
}

TEST(AuditLabels, EveryActionAndEntityHasItsPersianLabel)
{
    // The viewer's label tables: 21 actions and 34 entities; password_reset has none.
    EXPECT_EQ(admin::ACTION_LABELS().size(), 21);
    EXPECT_EQ(admin::ENTITY_LABELS().size(), 34);
    EXPECT_EQ(admin::ACTION_LABELS().at(5), (QPair<QString, QString>{"login_failed", "ورود ناموفق"}));
    for (const auto& [key, label] : admin::ACTION_LABELS())
        EXPECT_NE(key, QStringLiteral("password_reset"));
}

// Hiding a smart check and showing it again are entries of their own, never
// read as a database backup or restore.
TEST(AuditLabels, SmartCheckEntriesHaveTheirOwnWords)
{
    const auto label = label_in;
    const QList<QPair<QString, QString>> actions{{"backup", "پشتیبان‌گیری"},
                                                 {"restore", "بازیابی"},
                                                 {"dismiss", "پنهان کردن"},
                                                 {"show_again", "نمایش دوباره"}};
    for (const auto& [key, text] : actions)
        EXPECT_EQ(label(admin::ACTION_LABELS(), key), text) << key.toStdString();
    EXPECT_EQ(label(admin::ENTITY_LABELS(), "smart_check"), QStringLiteral("بررسی هوشمند"));
}

// Every section the services write under shows in Persian, never as its key.
TEST(AuditLabels, SectionsWrittenByTheServicesHavePersianNames)
{
    const auto label = [](const QString& key) {
        for (const auto& [k, text] : admin::ENTITY_LABELS())
            if (k == key)
                return text;
        return QString();
    };
    for (const QString key : {"branch", "plate_bank", "plate_history", "address_alias", "invoice", "bill_day",
                              "setting", "cloud", "data_folder", "bills", "debts", "debt_payment"})
        EXPECT_FALSE(label(key).isEmpty()) << key.toStdString();
    EXPECT_EQ(label("branch"), QStringLiteral("شعبه"));
    EXPECT_EQ(label("plate_bank"), QStringLiteral("بانک پلاک"));
}

// The support report and the status sent to the maker are entries of the
// health page: their action and section read in Persian too.
TEST(AuditLabels, HealthEntriesReadInPersian)
{
    const auto label = label_in;
    EXPECT_EQ(label(admin::ACTION_LABELS(), "vendor_ping"), QStringLiteral("ارسال وضعیت به سازنده"));
    EXPECT_EQ(label(admin::ACTION_LABELS(), "support_report"), QStringLiteral("گزارش پشتیبانی"));
    EXPECT_EQ(label(admin::ENTITY_LABELS(), "health"), QStringLiteral("سلامت سیستم"));
}

using Detail = admin::AuditDetail;

struct DetailCase {
    const char* name;
    QString stored;
    QList<Detail> expected;
};

class AuditDetailsInWords : public ::testing::TestWithParam<DetailCase> {};

// Stored details read back as Persian labelled lines: a change as old and new,
// secrets never shown, codes and flags in words, the stored order kept.
TEST_P(AuditDetailsInWords, ReadsAsLabelledLines)
{
    EXPECT_EQ(admin::audit_details(GetParam().stored), GetParam().expected);
}

const QString kViewer = app::core::db::title_of(app::core::db::ROLES(), "viewer");
const QString kOffset = app::core::db::title_of(app::core::db::PAYMENT_METHODS(), "offset");

INSTANTIATE_TEST_SUITE_P(
    Cases, AuditDetailsInWords,
    ::testing::Values(
        DetailCase{"update_with_secret",
                   R"({"full_name": ["علی رضایی", "رضا علوی"], "password_hash": "***"})",
                   {Detail{"نام و نام خانوادگی", "رضا علوی", QString("علی رضایی")},
                    Detail{"کلمه عبور", "تغییر کرد", std::nullopt}}},
        DetailCase{"created_row_in_stored_order",
                   R"({"username": "viewer1", "role": "viewer", "is_active": 1, "must_change_password": 0})",
                   {Detail{"نام کاربری", "viewer1", std::nullopt}, Detail{"نقش", kViewer, std::nullopt},
                    Detail{"فعال", "بله", std::nullopt},
                    Detail{"تغییر کلمه عبور در ورود بعدی", "خیر", std::nullopt}}},
        DetailCase{"payment_method_and_amount",
                   R"({"method": "offset", "amount": 1500000, "note": null})",
                   {Detail{"روش پرداخت", kOffset, std::nullopt},
                    Detail{"مبلغ", app::core::money::fmt_amount(qint64(1500000)), std::nullopt},
                    Detail{"یادداشت", "—", std::nullopt}}},
        DetailCase{"setting_change", R"({"company_share_pct": {"old": "6", "new": "7"}})",
                   {Detail{"سهم شرکت (درصد)", "7", QString("6")}}},
        DetailCase{"setting_named_by_key", R"({"key": "freight_basis", "value": "delivery"})",
                   {Detail{"تنظیم", "مبنای کرایه پس از رسید", std::nullopt},
                    Detail{"مقدار", "delivery", std::nullopt}}},
        DetailCase{"list_value_in_a_created_row",
                   R"({"plate": "12 ع 345 - 67", "renamed": ["حسن", "حسین"], "keep_name": "حسن"})",
                   {Detail{"پلاک", "12 ع 345 - 67", std::nullopt}, Detail{"نام‌های کنار گذاشته", "حسن، حسین", std::nullopt},
                    Detail{"نام نگه‌داشته", "حسن", std::nullopt}}},
        DetailCase{"unknown_key_and_escaped_key", R"({"gadget": true, "a\"b": "x"})",
                   {Detail{"gadget", "بله", std::nullopt}, Detail{"a\"b", "x", std::nullopt}}},
        DetailCase{"not_an_object", "بازنشانی رمز با کد پشتیبانی", {}},
        DetailCase{"a_list", R"(["a", "b"])", {}}),
    [](const ::testing::TestParamInfo<DetailCase>& info) { return std::string(info.param.name); });

// The entry the users page writes when a password is changed reads in words:
// no field key and no hash reach the reader.
TEST_F(AuditEntries, AChangedPasswordReadsInWordsWithoutItsHash)
{
    const qint64 boss = company.add_user("boss", "admin");
    base::Context admin_ctx(company.db, TestCompany::session("admin", boss, "boss"));
    const qint64 id = admin::save_user(
        admin_ctx, {{"username", "viewer1"}, {"full_name", "بیننده"}, {"role", "viewer"}, {"password", "Yek-Ramz-1"}});
    admin::save_user(admin_ctx,
                     {{"username", "viewer1"}, {"full_name", "بیننده دوم"}, {"role", "viewer"}, {"password", "Do-Ramz-22"}},
                     id);
    const QList<QVariantMap> entries = admin::audit_entries(admin_ctx);
    ASSERT_FALSE(entries.isEmpty());
    QStringList shown;
    for (const QVariantMap& entry : entries)
        for (const Detail& detail : admin::audit_details(entry.value("details").toString()))
            shown << detail.label + ": " + (detail.before ? *detail.before + " ← " : QString()) + detail.value;
    const QString all = shown.join('\n');
    EXPECT_TRUE(all.contains("کلمه عبور: تغییر کرد")) << all.toStdString();
    EXPECT_TRUE(all.contains("نام و نام خانوادگی: بیننده ← بیننده دوم")) << all.toStdString();
    EXPECT_FALSE(all.contains("password")) << all.toStdString();
    EXPECT_FALSE(all.contains("full_name")) << all.toStdString();
}

}  // namespace
