/*
 * Holds the built-in tables of the database layer: default settings, three vocabularies that pair
 * a code with a Persian title, and the default expense categories, plus the look-up that turns a
 * code into its title. Each table is a function-local static, built at the first call and handed
 * out by const reference, so all callers share one list and nobody can change it through that
 * reference. Nothing here opens or writes a database; the tables are plain data for the code that
 * does.
 */
#include "app/core/db/constants.h"

namespace app::core::db {

// Every value is text, numbers and switches included, because Database::get_setting hands settings
// back as text. "0.5" for insurance_pct becomes 0.5 in get_float, and get_bool takes only the
// exact text "1" as true, so a switch has to be spelled "1" or "0" here, not "true" or "yes".
const QList<std::pair<QString, QString>>& DEFAULT_SETTINGS()
{
    // Some values pack a whole list into one string, and the separator differs by key:
    // manager_periods joins its parts with '|', portal_columns with ','. So capacity_tons is one
    // setting that carries nine entries, from "2" to "26". An entry that itself contained the
    // separator would read as two.
    static const QList<std::pair<QString, QString>> settings {
        {QStringLiteral("company_share_pct"), QStringLiteral("6")},
        {QStringLiteral("terminal_share_pct"), QStringLiteral("9")},
        {QStringLiteral("insurance_pct"), QStringLiteral("0.5")},
        {QStringLiteral("commission_includes_terminal"), QStringLiteral("1")},
        {QStringLiteral("daily_commission_from_bills"), QStringLiteral("1")},
        {QStringLiteral("revenue_source"), QStringLiteral("daily")},
        {QStringLiteral("fees_in_driver_share"), QStringLiteral("1")},
        {QStringLiteral("bill_import_mapping"), QStringLiteral("{}")},
        {QStringLiteral("default_due_days"), QStringLiteral("7")},
        {QStringLiteral("use_due_dates"), QStringLiteral("0")},
        {QStringLiteral("freight_basis"), QStringLiteral("bill")},
        {QStringLiteral("freight_round"), QStringLiteral("1000")},
        {QStringLiteral("freight_marker"), QStringLiteral("")},
        {QStringLiteral("invoice_vat_enabled"), QStringLiteral("0")},
        {QStringLiteral("invoice_vat_rate"), QStringLiteral("9")},
        {QStringLiteral("initial_capital"), QStringLiteral("0")},
        {QStringLiteral("sms_enabled"), QStringLiteral("0")},
        {QStringLiteral("sms_provider"), QStringLiteral("custom")},
        {QStringLiteral("sms_url"), QStringLiteral("")},
        {QStringLiteral("sms_method"), QStringLiteral("GET")},
        {QStringLiteral("sms_username"), QStringLiteral("")},
        {QStringLiteral("sms_password"), QStringLiteral("")},
        {QStringLiteral("sms_api_key"), QStringLiteral("")},
        {QStringLiteral("sms_sender"), QStringLiteral("")},
        {QStringLiteral("sms_body"), QStringLiteral("")},
        {QStringLiteral("sms_headers"), QStringLiteral("")},
        {QStringLiteral("sms_success"), QStringLiteral("")},
        {QStringLiteral("sms_confirm"), QStringLiteral("1")},
        {QStringLiteral("sms_signature"), QStringLiteral("")},
        {QStringLiteral("sms_rate_per_min"), QStringLiteral("60")},
        {QStringLiteral("sms_inbox_enabled"), QStringLiteral("0")},
        {QStringLiteral("sms_inbox_url"), QStringLiteral("")},
        {QStringLiteral("sms_inbox_method"), QStringLiteral("")},
        {QStringLiteral("sms_inbox_body"), QStringLiteral("")},
        {QStringLiteral("sms_inbox_headers"), QStringLiteral("")},
        {QStringLiteral("sms_inbox_minutes"), QStringLiteral("10")},
        {QStringLiteral("sms_inbox_autofill"), QStringLiteral("1")},
        {QStringLiteral("cloud_enabled"), QStringLiteral("0")},
        {QStringLiteral("cloud_folder"), QStringLiteral("")},
        {QStringLiteral("cloud_backup_auto"), QStringLiteral("1")},
        {QStringLiteral("cloud_backup_keep"), QStringLiteral("20")},
        {QStringLiteral("portal_columns"), QStringLiteral("date,bill_no,driver_name,driver_mobile,plate,destination,address,weight")},
        {QStringLiteral("portal_range"), QStringLiteral("all")},
        {QStringLiteral("portal_from"), QStringLiteral("")},
        {QStringLiteral("portal_to"), QStringLiteral("")},
        {QStringLiteral("manager_auto"), QStringLiteral("0")},
        {QStringLiteral("manager_periods"), QStringLiteral("daily|weekly|monthly")},
        {QStringLiteral("manager_keep_daily"), QStringLiteral("60")},
        {QStringLiteral("manager_keep_weekly"), QStringLiteral("26")},
        {QStringLiteral("manager_keep_monthly"), QStringLiteral("24")},
        {QStringLiteral("portal_keep"), QStringLiteral("60")},
        {QStringLiteral("fiscal_year_start_month"), QStringLiteral("1")},
        {QStringLiteral("currency_display"), QStringLiteral("rial")},
        {QStringLiteral("auto_backup_on_exit"), QStringLiteral("1")},
        {QStringLiteral("backup_keep_count"), QStringLiteral("30")},
        {QStringLiteral("report_signatures"), QStringLiteral("تنظیم‌کننده|حسابدار|مدیر عامل")},
        {QStringLiteral("report_font_size"), QStringLiteral("normal")},
        {QStringLiteral("vehicle_types"), QStringLiteral("تریلی|کامیون|کامیونت|وانت|نیسان|جفت|تک|ده‌چرخ")},
        {QStringLiteral("body_types"), QStringLiteral("کفی|بغل‌دار|چادری|مسقف فلزی|یخچالی|کمپرسی|بونکر|تانکر|لبه‌دار|ته‌باز|کانتینربر|خودروبر|جامبو|حمل دام|ترانزیت")},
        {QStringLiteral("capacity_tons"), QStringLiteral("2|5|8|10|12|15|18|24|26")},
        {QStringLiteral("cargo_kinds"), QStringLiteral("فله|پاکت|کیسه‌ای|پالت|بشکه|رول|ماشین‌آلات|مایعات|دام|یخچالی|خطرناک")},
    };
    // The reference stays valid until the program exits. If several threads make the first call
    // together, C++ lets one of them build the list while the others wait.
    return settings;
}

// Code first, title second: title_of compares the first half of a pair and returns the second, so
// swapping them would break every look-up. Renaming a code leaves data that still carries the old
// one without a title.
const QList<std::pair<QString, QString>>& PAYMENT_METHODS()
{
    static const QList<std::pair<QString, QString>> entries {
        {QStringLiteral("cash"), QStringLiteral("نقد")},
        {QStringLiteral("card"), QStringLiteral("کارتخوان")},
        {QStringLiteral("c2c"), QStringLiteral("کارت به کارت")},
        {QStringLiteral("transfer"), QStringLiteral("حواله بانکی")},
        {QStringLiteral("cheque"), QStringLiteral("چک")},
        {QStringLiteral("offset"), QStringLiteral("تهاتر با کرایه")},
        {QStringLiteral("other"), QStringLiteral("سایر")},
    };
    return entries;
}

// Titles may be reworded freely as far as title_of is concerned, since it matches on the code
// alone. A new category needs a code not yet in this list, because a second pair with the same
// code would never be reached.
const QList<std::pair<QString, QString>>& DEBT_CATEGORIES()
{
    static const QList<std::pair<QString, QString>> entries {
        {QStringLiteral("commission"), QStringLiteral("کمیسیون بارنامه")},
        {QStringLiteral("after_receipt"), QStringLiteral("پس از رسید")},
        {QStringLiteral("shortage"), QStringLiteral("کسری صندوق")},
        {QStringLiteral("manual"), QStringLiteral("ثبت دستی")},
        {QStringLiteral("opening"), QStringLiteral("بدهی قبلی (افتتاحیه)")},
    };
    return entries;
}

// Only names the roles; what each role may do is not decided by this table. The codes are compared
// with their case, so "Admin" does not find the title of "admin".
const QList<std::pair<QString, QString>>& ROLES()
{
    static const QList<std::pair<QString, QString>> entries {
        {QStringLiteral("admin"), QStringLiteral("مدیر سیستم")},
        {QStringLiteral("accountant"), QStringLiteral("حسابدار")},
        {QStringLiteral("operator"), QStringLiteral("اپراتور")},
        {QStringLiteral("viewer"), QStringLiteral("مشاهده‌گر")},
    };
    return entries;
}

// Two levels in one value: each group owns the list of its subgroups. The structs are filled by
// position (code, title, then subgroups or in_profit), so reordering their fields means reordering
// every row here.
const QList<ExpenseGroup>& DEFAULT_EXPENSE_CATEGORIES()
{
    // A subgroup's code is its group's code followed by two digits: "304" is the fourth under
    // group "3", and "1001" the first under group "10". The codes are text, so a plain text sort
    // would put "10" before "2"; the list order keeps the groups in numeric order. in_profit is
    // false for "301" and "304" and true for the other subgroups.
    static const QList<ExpenseGroup> groups {
        {QStringLiteral("1"), QStringLiteral("قبوض"), {
            {QStringLiteral("101"), QStringLiteral("برق"), true},
            {QStringLiteral("102"), QStringLiteral("آب"), true},
            {QStringLiteral("103"), QStringLiteral("گاز"), true},
            {QStringLiteral("104"), QStringLiteral("تلفن"), true},
            {QStringLiteral("105"), QStringLiteral("شارژ تلفن همراه"), true},
        }},
        {QStringLiteral("2"), QStringLiteral("بیمه تامین اجتماعی"), {
            {QStringLiteral("201"), QStringLiteral("کارمندان"), true},
        }},
        {QStringLiteral("3"), QStringLiteral("هزینه‌های حمل و نقل"), {
            {QStringLiteral("301"), QStringLiteral("۹ درصد"), false},
            {QStringLiteral("302"), QStringLiteral("حق تمبر مالیاتی (بارنامه خام)"), true},
            {QStringLiteral("303"), QStringLiteral("کد رهگیری"), true},
            {QStringLiteral("304"), QStringLiteral("بیمه تکمیلی رانندگان"), false},
        }},
        {QStringLiteral("4"), QStringLiteral("حقوق پرسنل"), {
            {QStringLiteral("401"), QStringLiteral("حقوق پرسنل"), true},
        }},
        {QStringLiteral("5"), QStringLiteral("خریدهای شرکت"), {
            {QStringLiteral("501"), QStringLiteral("خریدهای شرکت"), true},
            {QStringLiteral("502"), QStringLiteral("تبلیغات"), true},
        }},
        {QStringLiteral("6"), QStringLiteral("هزینه‌های داخلی پایانه"), {
            {QStringLiteral("601"), QStringLiteral("ستاد دیه"), true},
            {QStringLiteral("602"), QStringLiteral("حق انجمن و نوبت دهی"), true},
        }},
        {QStringLiteral("7"), QStringLiteral("هزینه‌های متفرقه"), {
            {QStringLiteral("701"), QStringLiteral("هزینه‌های متفرقه"), true},
        }},
        {QStringLiteral("8"), QStringLiteral("بیمه و مالیات"), {
            {QStringLiteral("801"), QStringLiteral("بیمه و مالیات"), true},
        }},
        {QStringLiteral("9"), QStringLiteral("اجاره و خدمات"), {
            {QStringLiteral("901"), QStringLiteral("اجاره و خدمات"), true},
        }},
        {QStringLiteral("10"), QStringLiteral("اداری و مصرفی"), {
            {QStringLiteral("1001"), QStringLiteral("اداری و مصرفی"), true},
        }},
        {QStringLiteral("11"), QStringLiteral("تعمیر و نگهداری"), {
            {QStringLiteral("1101"), QStringLiteral("سرویس و نگهداری چاپگر"), true},
        }},
        {QStringLiteral("12"), QStringLiteral("سایر هزینه‌ها"), {
            {QStringLiteral("1201"), QStringLiteral("سایر هزینه‌ها"), true},
        }},
    };
    return groups;
}
// Works on any list of this type, DEFAULT_SETTINGS included: there the "title" is the default
// text, so the key "freight_round" gives "1000". The result is a QString of its own, not a
// reference into the table.
QString title_of(const CodeTitles& vocabulary, const QString& code)
{
    // A linear scan is enough for lists this short and respects their order. Binding by const
    // reference avoids copying two strings per step.
    for (const auto& [key, title] : vocabulary) {
        // Exact match, without trimming or case folding; with duplicate codes the first pair would
        // win. For "card" in PAYMENT_METHODS the scan passes "cash" and stops at the second pair.
        if (key == code)
            return title;
    }
    // An unknown code gives an empty string rather than an error, so a caller that wants to show
    // the raw code instead must test for that.
    return {};
}

}  // namespace app::core::db
