/*
 * Prepares texts and ids for storage and queries and refuses texts too long for their column.
 * `clean_text` removes hidden characters, while `check_lengths` compares lengths with the schema
 * and uses `field_label` to name the field in its refusal. The two are independent: the length
 * check cleans nothing itself, so a caller cleans first and passes the result on.
 */
#include "app/services/base/base.h"

#include "app/core/db/schema.h"

#include <QHash>

#include <algorithm>

namespace app::services::base {

namespace db = app::core::db;

namespace {

// Works on single UTF-16 units, which is enough because all the refused characters lie below
// U+10000 and no half of a surrogate pair falls in these ranges. A carriage return is refused even
// in multiline text, so "a\r\nb" becomes "a\nb". The zero-width non-joiner, U+200C, which Persian
// spelling needs, is outside the ranges and stays.
bool is_hidden_control(char16_t c, bool multiline)
{
    if (c == u'\t' || (multiline && c == u'\n'))
        return false;
    if (c < 0x20 || c == 0x7F)
        return true;
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

QString clean_text(const QString& text, bool multiline)
{
    // Nearly every text is clean already: it is given back as it is, uncopied.
    const auto hidden = std::find_if(text.cbegin(), text.cend(),
                                     [multiline](QChar ch) { return is_hidden_control(ch.unicode(), multiline); });
    if (hidden == text.cend())
        return text;
    // Hidden characters are removed and nothing takes their place: a single-line "a\nb" becomes
    // "ab", and "AB", U+202E, "12" becomes "AB12". The result is never longer than the input, so
    // one reservation is enough.
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        if (!is_hidden_control(ch.unicode(), multiline))
            out.append(ch);
    }
    return out;
}

QString ids_json(std::span<const qint64> ids)
{
    QString list;
    // Eight characters per id is only an estimate, with two more for the brackets; the text grows
    // when ids are longer.
    list.reserve(qsizetype(ids.size()) * 8 + 2);
    list += QLatin1Char('[');
    // The ids 3 and 15 give "[3,15]", with order and duplicates kept. No ids give "[]", which is
    // still valid JSON and yields no rows, so an IN over it matches nothing.
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i > 0)
            list += QLatin1Char(',');
        list += QString::number(ids[i]);
    }
    list += QLatin1Char(']');
    return list;
}

QString field_label(const QString& column)
{
    // Built once, at the first call, and only read afterwards. The labels appear inside sentences
    // shown to the user, so a new text column with a width limit needs an entry here to be named
    // in Persian.
    static const QHash<QString, QString> labels = {
        {QStringLiteral("name"), QStringLiteral("نام")},
        {QStringLiteral("code"), QStringLiteral("کد")},
        {QStringLiteral("phone"), QStringLiteral("تلفن")},
        {QStringLiteral("mobile"), QStringLiteral("موبایل")},
        {QStringLiteral("mobile2"), QStringLiteral("موبایل دوم")},
        {QStringLiteral("address"), QStringLiteral("آدرس")},
        {QStringLiteral("city"), QStringLiteral("شهر")},
        {QStringLiteral("title"), QStringLiteral("عنوان")},
        {QStringLiteral("full_name"), QStringLiteral("نام و نام خانوادگی")},
        {QStringLiteral("username"), QStringLiteral("نام کاربری")},
        {QStringLiteral("manager_name"), QStringLiteral("مدیر عامل")},
        {QStringLiteral("legal_name"), QStringLiteral("نام حقوقی")},
        {QStringLiteral("economic_code"), QStringLiteral("کد اقتصادی")},
        {QStringLiteral("national_id"), QStringLiteral("شناسه ملی")},
        {QStringLiteral("national_code"), QStringLiteral("کد ملی")},
        {QStringLiteral("postal_code"), QStringLiteral("کد پستی")},
        {QStringLiteral("reg_no"), QStringLiteral("شماره ثبت")},
        {QStringLiteral("email"), QStringLiteral("ایمیل")},
        {QStringLiteral("website"), QStringLiteral("وب‌سایت")},
        {QStringLiteral("bill_no"), QStringLiteral("شماره بارنامه")},
        {QStringLiteral("doc_no"), QStringLiteral("شماره سند")},
        {QStringLiteral("cargo"), QStringLiteral("نوع بار")},
        {QStringLiteral("origin"), QStringLiteral("مبدأ")},
        {QStringLiteral("destination"), QStringLiteral("مقصد")},
        {QStringLiteral("sender"), QStringLiteral("فرستنده")},
        {QStringLiteral("receiver_name"), QStringLiteral("گیرنده")},
        {QStringLiteral("driver_name"), QStringLiteral("نام راننده")},
        {QStringLiteral("owner_name"), QStringLiteral("نام مالک")},
        {QStringLiteral("payee"), QStringLiteral("دریافت‌کننده")},
        {QStringLiteral("card_no"), QStringLiteral("شماره کارت")},
        {QStringLiteral("sheba"), QStringLiteral("شماره شبا")},
        {QStringLiteral("account_no"), QStringLiteral("شماره حساب")},
        {QStringLiteral("bank_account"), QStringLiteral("حساب بانکی")},
        {QStringLiteral("license_no"), QStringLiteral("شماره گواهینامه")},
        {QStringLiteral("smart_card_no"), QStringLiteral("شماره کارت هوشمند")},
        {QStringLiteral("insurance_no"), QStringLiteral("شماره بیمه")},
        {QStringLiteral("vehicle_type"), QStringLiteral("نوع خودرو")},
        {QStringLiteral("vehicle_model"), QStringLiteral("مدل خودرو")},
        {QStringLiteral("body_type"), QStringLiteral("نوع بارگیر")},
        {QStringLiteral("nickname"), QStringLiteral("نام مستعار")},
        {QStringLiteral("position"), QStringLiteral("سمت")},
        {QStringLiteral("group_name"), QStringLiteral("گروه")},
        {QStringLiteral("notes"), QStringLiteral("توضیحات")},
        {QStringLiteral("description"), QStringLiteral("شرح")},
    };
    // A column without a label comes back as its own name, so the result is empty only for an
    // empty name.
    return labels.value(column, column);
}

// Stops at the first text that is too long, in the order of the map, so a row with two such texts
// reports one at a time. Nothing is cut to fit.
void check_lengths(const Row& values, const QString& table)
{
    const db::Table& t = db::table(table);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const db::Column* column = t.column(it.key());
        // Only texts in Varchar columns with a positive width have a limit. Nulls, numbers,
        // unlimited Text columns and fields that are no column of the table are passed over.
        if (!column || column->type != db::Type::Varchar || column->width <= 0
            || it.value().typeId() != QMetaType::QString)
            continue;
        // QString counts UTF-16 units, so a character beyond U+FFFF, such as most emoji, counts as
        // two, both in the check and in the number shown.
        const qsizetype length = it.value().toString().size();
        // The width itself is allowed: with a width of 20, a text of 20 passes and one of 21 is
        // refused.
        if (length > column->width)
            throw ServiceError(QStringLiteral("«") + field_label(it.key()) + QStringLiteral("» حداکثر ")
                               + QString::number(column->width) + QStringLiteral(" نویسه می‌تواند داشته باشد؛ متن واردشده ")
                               + QString::number(length) + QStringLiteral(" نویسه است."));
    }
}

}  // namespace app::services::base
