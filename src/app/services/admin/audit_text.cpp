// Audit details in words: the stored JSON of an entry read back as Persian
// lines, a field's label with its value or its old and new values.
#include "app/services/admin/admin.h"

#include "app/core/db/constants.h"
#include "app/core/json.h"
#include "app/core/money.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace app::services::admin {

namespace db = app::core::db;

namespace {

// The keys of the outermost object in the order the text writes them: a parsed
// QJsonObject lists them by name, and the stored order is the table's order.
QStringList top_keys(const QString& text)
{
    // Walks the text once, tracking nesting depth and whether it is inside a string. A string
    // closed at depth 1 is a key if the next character other than white space is a colon: {"b":
    // {"x": 1}, "a": 2} gives b, a, since x closes at depth 2. The scan does not validate; its
    // caller has already parsed the text as JSON.
    QStringList keys;
    int depth = 0;
    bool in_string = false;
    bool after_string = false;  // a string just closed at the outermost level
    qsizetype string_start = 0;
    QString last;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (in_string) {
            if (ch == QLatin1Char('\\')) {
                // Skips the escaped character, so the \" inside "a\"b" does not end the string.
                ++i;
            } else if (ch == QLatin1Char('"')) {
                in_string = false;
                // Strings that are values also set this at depth 1; the comma or brace after them
                // clears it again below.
                after_string = depth == 1;
                // Both quotes are kept, because the piece is parsed again as a JSON string once it
                // proves to be a key.
                last = text.mid(string_start, i + 1 - string_start);
            }
            // Characters inside a string never reach the depth count, so a brace in a note or an
            // address does no harm.
            continue;
        }
        // White space leaves after_string as it is, so a key written with a space before its colon
        // is still found.
        if (ch.isSpace())
            continue;
        if (ch == QLatin1Char(':') && after_string) {
            // The key as JSON reads it, escapes undone.
            const QJsonDocument key = QJsonDocument::fromJson((QLatin1Char('[') + last + QLatin1Char(']')).toUtf8());
            if (key.isArray())
                keys << key.array().at(0).toString();
        }
        // Anything other than white space ends the chance that the last string was a key.
        after_string = false;
        if (ch == QLatin1Char('"')) {
            in_string = true;
            string_start = i;
        } else if (ch == QLatin1Char('{') || ch == QLatin1Char('[')) {
            ++depth;
        } else if (ch == QLatin1Char('}') || ch == QLatin1Char(']')) {
            --depth;
        }
    }
    // A key written twice appears twice here; audit_details drops the repeat.
    return keys;
}

bool is_money_field(const QString& key)
{
    // These names carry no telling ending and are listed; the endings below cover the rest.
    // "company_share" counts as money, while "share_percent" does not, because the test looks at
    // the end of the name.
    static const QStringList exact{QStringLiteral("amount"), QStringLiteral("fixed_fees"),
                                   QStringLiteral("initial_capital"), QStringLiteral("salary"),
                                   QStringLiteral("remaining"), QStringLiteral("paid")};
    return exact.contains(key) || key.endsWith(QLatin1String("_amount")) || key.endsWith(QLatin1String("_share"))
        || key.endsWith(QLatin1String("_freight"));
}

bool is_flag_field(const QString& key)
{
    // Decides by name whether a number stands for yes or no. It matters for numbers alone, as a
    // JSON true or false is recognised by its type; a new flag stored as 0 or 1 needs one of these
    // prefixes or an entry here.
    return key.startsWith(QLatin1String("is_")) || key.startsWith(QLatin1String("in_"))
        || key.startsWith(QLatin1String("use_")) || key.startsWith(QLatin1String("must_"))
        || key == QLatin1String("encrypted") || key == QLatin1String("copied") || key == QLatin1String("printed")
        || key == QLatin1String("booked_by_payment") || key == QLatin1String("deactivated")
        || key == QLatin1String("deleted") || key == QLatin1String("final");
}

QString scalar_text(const QString& key, const QJsonValue& value)
{
    static const QString yes = QStringLiteral("بله");
    static const QString no = QStringLiteral("خیر");
    // The JSON type is looked at first and the field name second, so the same field may arrive as
    // a number in one entry and as text in another.
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("—");
    case QJsonValue::Bool:
        return value.toBool() ? yes : no;
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Another number in a flag field is shown as it is: is_active 1 reads as yes, but 3 stays
        // 3.
        if (is_flag_field(key) && (number == 0 || number == 1))
            return number == 1 ? yes : no;
        // Whole amounts alone go to the money format. 1500 is formatted; 1500.5 differs from its
        // whole part 1500 and falls through to the plain number, so no fraction is dropped unseen.
        if (is_money_field(key) && number == double(qint64(number)))
            return app::core::money::fmt_amount(qint64(number));
        return value.toVariant().toString();
    }
    case QJsonValue::String: {
        const QString text = value.toString();
        // An empty text gets the same dash as null, so a cleared field does not leave a blank in
        // the line.
        if (text.isEmpty())
            return QStringLiteral("—");
        // Tested before the rules for single fields, so the mark is replaced whatever field it
        // stands in.
        if (text == base::SECRET_MARK)
            return QStringLiteral("(پنهان)");
        if (key == QLatin1String("method") || key == QLatin1String("payment_method")) {
            // A method or role without a title shows its stored text, which keeps old entries
            // readable after a key has left the list.
            const QString title = db::title_of(db::PAYMENT_METHODS(), text);
            return title.isEmpty() ? text : title;
        }
        if (key == QLatin1String("role")) {
            const QString title = db::title_of(db::ROLES(), text);
            return title.isEmpty() ? text : title;
        }
        // In this field the value is itself the name of a setting, so it is turned into that
        // setting's label.
        if (key == QLatin1String("key"))
            return audit_field_label(text);
        return text;
    }
    case QJsonValue::Array: {
        QStringList items;
        // Plain items go through this function again under the same field name, so each gets that
        // field's treatment, such as titles for roles. Nested lists and objects are written as
        // JSON text, which keeps the recursion to one level.
        for (const QJsonValue& item : value.toArray())
            items << (item.isObject() || item.isArray() ? app::core::json::dumps(item.toVariant())
                                                        : scalar_text(key, item));
        return items.isEmpty() ? QStringLiteral("—") : items.join(QStringLiteral("، "));
    }
    case QJsonValue::Object:
        return app::core::json::dumps(value.toVariant());
    }
    // The cases above all return; this line gives the function a value on the path after the
    // switch.
    return {};
}

// {"old": a, "new": b} as settings write it, or [a, b] as a row's update does.
std::optional<std::pair<QJsonValue, QJsonValue>> change_of(const QJsonValue& value, bool pairs_are_changes)
{
    // The object must hold exactly these two keys. {"old": 1, "new": 2, "note": "x"} is not taken
    // as a change, because the note would be lost from the line.
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        if (object.size() == 2 && object.contains(QStringLiteral("old")) && object.contains(QStringLiteral("new")))
            return std::pair{object.value(QStringLiteral("old")), object.value(QStringLiteral("new"))};
    }
    // A list of two is ambiguous, so the caller says whether this entry writes its changes that
    // way.
    if (pairs_are_changes && value.isArray() && value.toArray().size() == 2) {
        const QJsonArray pair = value.toArray();
        // A pair that holds a list or an object is shown as an ordinary value instead of as old
        // and new.
        if (!pair.at(0).isArray() && !pair.at(0).isObject() && !pair.at(1).isArray() && !pair.at(1).isObject())
            return std::pair{pair.at(0), pair.at(1)};
    }
    return std::nullopt;
}

AuditDetail change_detail(const QString& label, const QString& key, const QJsonValue& before,
                          const QJsonValue& after)
{
    // One mark on either side is enough to withhold both values: showing the other side would
    // reveal what the secret was or has become. `before` stays unset, so the line reads as a
    // single value. A value that is not text gives an empty string here.
    if (before.toString() == base::SECRET_MARK || after.toString() == base::SECRET_MARK)
        return {label, QStringLiteral("تغییر کرد"), std::nullopt};
    // The order turns round here: the parameters come as old, new, but AuditDetail takes the new
    // value before the old one.
    return {label, scalar_text(key, after), scalar_text(key, before)};
}

}  // namespace

const QList<QPair<QString, QString>>& FIELD_LABELS()
{
    // Looked up by key through title_of. Several keys may share a label, as `password` and
    // `password_hash` do, so lines of one entry can look alike. A field left out here still shows,
    // under its setting's caption or its bare key.
    static const QList<QPair<QString, QString>> labels = {
        {QStringLiteral("name"), QStringLiteral("نام")},
        {QStringLiteral("full_name"), QStringLiteral("نام و نام خانوادگی")},
        {QStringLiteral("username"), QStringLiteral("نام کاربری")},
        {QStringLiteral("password"), QStringLiteral("کلمه عبور")},
        {QStringLiteral("password_hash"), QStringLiteral("کلمه عبور")},
        {QStringLiteral("must_change_password"), QStringLiteral("تغییر کلمه عبور در ورود بعدی")},
        {QStringLiteral("role"), QStringLiteral("نقش")},
        {QStringLiteral("permissions"), QStringLiteral("دسترسی‌ها")},
        {QStringLiteral("is_active"), QStringLiteral("فعال")},
        {QStringLiteral("failed_attempts"), QStringLiteral("تلاش‌های ناموفق")},
        {QStringLiteral("last_login"), QStringLiteral("آخرین ورود")},
        {QStringLiteral("date"), QStringLiteral("تاریخ")},
        {QStringLiteral("time"), QStringLiteral("ساعت")},
        {QStringLiteral("bill_no"), QStringLiteral("شماره بارنامه")},
        {QStringLiteral("bill_id"), QStringLiteral("بارنامه")},
        {QStringLiteral("driver_id"), QStringLiteral("راننده")},
        {QStringLiteral("driver_name"), QStringLiteral("نام راننده")},
        {QStringLiteral("driver_national_code"), QStringLiteral("کد ملی راننده")},
        {QStringLiteral("national_code"), QStringLiteral("کد ملی")},
        {QStringLiteral("national_id"), QStringLiteral("شناسه ملی")},
        {QStringLiteral("economic_code"), QStringLiteral("کد اقتصادی")},
        {QStringLiteral("mobile"), QStringLiteral("موبایل")},
        {QStringLiteral("mobile2"), QStringLiteral("موبایل دوم")},
        {QStringLiteral("phone"), QStringLiteral("تلفن")},
        {QStringLiteral("email"), QStringLiteral("رایانامه")},
        {QStringLiteral("website"), QStringLiteral("وب‌گاه")},
        {QStringLiteral("address"), QStringLiteral("آدرس")},
        {QStringLiteral("postal_code"), QStringLiteral("کد پستی")},
        {QStringLiteral("city"), QStringLiteral("شهر")},
        {QStringLiteral("plate"), QStringLiteral("پلاک")},
        {QStringLiteral("plate_text"), QStringLiteral("پلاک")},
        {QStringLiteral("plate_key"), QStringLiteral("پلاک")},
        {QStringLiteral("plate_two"), QStringLiteral("دو رقم پلاک")},
        {QStringLiteral("plate_letter"), QStringLiteral("حرف پلاک")},
        {QStringLiteral("plate_three"), QStringLiteral("سه رقم پلاک")},
        {QStringLiteral("plate_iran"), QStringLiteral("کد ایران پلاک")},
        {QStringLiteral("plate_retired_on"), QStringLiteral("تاریخ واگذاری پلاک")},
        {QStringLiteral("plates"), QStringLiteral("تعداد پلاک‌ها")},
        {QStringLiteral("smart_card_no"), QStringLiteral("شماره هوشمند")},
        {QStringLiteral("license_no"), QStringLiteral("شماره گواهینامه")},
        {QStringLiteral("insurance_no"), QStringLiteral("شماره بیمه")},
        {QStringLiteral("vehicle_type"), QStringLiteral("نوع خودرو")},
        {QStringLiteral("vehicle_model"), QStringLiteral("مدل خودرو")},
        {QStringLiteral("body_type"), QStringLiteral("نوع بارگیر")},
        {QStringLiteral("capacity_ton"), QStringLiteral("ظرفیت (تن)")},
        {QStringLiteral("color"), QStringLiteral("رنگ")},
        {QStringLiteral("owner_name"), QStringLiteral("نام مالک")},
        {QStringLiteral("card_no"), QStringLiteral("شماره کارت")},
        {QStringLiteral("account_no"), QStringLiteral("شماره حساب")},
        {QStringLiteral("bank_account"), QStringLiteral("حساب بانکی")},
        {QStringLiteral("sheba"), QStringLiteral("شبا")},
        {QStringLiteral("receiver_name"), QStringLiteral("نام گیرنده")},
        {QStringLiteral("receiver_national_code"), QStringLiteral("کد ملی گیرنده")},
        {QStringLiteral("sender"), QStringLiteral("فرستنده")},
        {QStringLiteral("origin"), QStringLiteral("مبدأ")},
        {QStringLiteral("destination"), QStringLiteral("مقصد")},
        {QStringLiteral("cargo"), QStringLiteral("نوع بار")},
        {QStringLiteral("cargo_kind"), QStringLiteral("پاکت / فله")},
        {QStringLiteral("weight"), QStringLiteral("وزن")},
        {QStringLiteral("delivered_weight"), QStringLiteral("تناژ تحویلی")},
        {QStringLiteral("delivery_ref"), QStringLiteral("شماره توزیع")},
        {QStringLiteral("branch"), QStringLiteral("شعبه")},
        {QStringLiteral("branch_id"), QStringLiteral("شعبه")},
        {QStringLiteral("freight_amount"), QStringLiteral("کرایه کل")},
        {QStringLiteral("base_freight"), QStringLiteral("کرایه پایه")},
        {QStringLiteral("commission_amount"), QStringLiteral("سهم راننده")},
        {QStringLiteral("company_share"), QStringLiteral("کمیسیون شرکت")},
        {QStringLiteral("terminal_share"), QStringLiteral("حق پایانه")},
        {QStringLiteral("insurance_amount"), QStringLiteral("بیمه تکمیلی")},
        {QStringLiteral("fixed_fees"), QStringLiteral("بیمه ثابت و مالیات")},
        {QStringLiteral("amount"), QStringLiteral("مبلغ")},
        {QStringLiteral("method"), QStringLiteral("روش پرداخت")},
        {QStringLiteral("payment_method"), QStringLiteral("روش پرداخت")},
        {QStringLiteral("is_debtor"), QStringLiteral("بدهکار")},
        {QStringLiteral("is_after_receipt"), QStringLiteral("پس از رسید")},
        {QStringLiteral("ar_status"), QStringLiteral("وضعیت پس از رسید")},
        {QStringLiteral("ar_paid_date"), QStringLiteral("تاریخ پرداخت پس از رسید")},
        {QStringLiteral("status"), QStringLiteral("وضعیت")},
        {QStringLiteral("category"), QStringLiteral("دسته")},
        {QStringLiteral("category_id"), QStringLiteral("دسته")},
        {QStringLiteral("debt_id"), QStringLiteral("بدهی")},
        {QStringLiteral("due_date"), QStringLiteral("سررسید")},
        {QStringLiteral("paid_date"), QStringLiteral("تاریخ پرداخت")},
        {QStringLiteral("settled_date"), QStringLiteral("تاریخ تسویه")},
        {QStringLiteral("pay_date"), QStringLiteral("تاریخ پرداخت")},
        {QStringLiteral("payee"), QStringLiteral("دریافت‌کننده")},
        {QStringLiteral("payee_national_code"), QStringLiteral("کد ملی دریافت‌کننده")},
        {QStringLiteral("doc_no"), QStringLiteral("شماره سند")},
        {QStringLiteral("invoice_no"), QStringLiteral("شماره صورت‌حساب")},
        {QStringLiteral("title"), QStringLiteral("عنوان")},
        {QStringLiteral("description"), QStringLiteral("شرح")},
        {QStringLiteral("note"), QStringLiteral("یادداشت")},
        {QStringLiteral("notes"), QStringLiteral("یادداشت")},
        {QStringLiteral("code"), QStringLiteral("کد")},
        {QStringLiteral("kind"), QStringLiteral("نوع")},
        {QStringLiteral("source"), QStringLiteral("منبع")},
        {QStringLiteral("position"), QStringLiteral("سمت")},
        {QStringLiteral("hire_date"), QStringLiteral("تاریخ استخدام")},
        {QStringLiteral("join_date"), QStringLiteral("تاریخ پیوستن")},
        {QStringLiteral("share_percent"), QStringLiteral("درصد سهم")},
        {QStringLiteral("reserve_percent"), QStringLiteral("درصد اندوخته")},
        {QStringLiteral("year"), QStringLiteral("سال")},
        {QStringLiteral("month"), QStringLiteral("ماه")},
        {QStringLiteral("legal_name"), QStringLiteral("نام حقوقی")},
        {QStringLiteral("manager_name"), QStringLiteral("نام مدیر")},
        {QStringLiteral("reg_no"), QStringLiteral("شماره ثبت")},
        {QStringLiteral("is_main"), QStringLiteral("شعبه اصلی")},
        {QStringLiteral("file"), QStringLiteral("فایل")},
        {QStringLiteral("file_name"), QStringLiteral("نام فایل")},
        {QStringLiteral("encrypted"), QStringLiteral("رمزدار")},
        {QStringLiteral("safety_copy"), QStringLiteral("نسخه ایمنی")},
        {QStringLiteral("from"), QStringLiteral("از")},
        {QStringLiteral("to"), QStringLiteral("به")},
        {QStringLiteral("copied"), QStringLiteral("رونوشت داده‌ها")},
        {QStringLiteral("keep_name"), QStringLiteral("نام نگه‌داشته")},
        {QStringLiteral("renamed"), QStringLiteral("نام‌های کنار گذاشته")},
        {QStringLiteral("added"), QStringLiteral("افزوده")},
        {QStringLiteral("rows_total"), QStringLiteral("کل ردیف‌ها")},
        {QStringLiteral("rows_added"), QStringLiteral("ردیف‌های افزوده")},
        {QStringLiteral("rows_updated"), QStringLiteral("ردیف‌های به‌روز شده")},
        {QStringLiteral("rows_skipped"), QStringLiteral("ردیف‌های ردشده")},
        {QStringLiteral("undo_import"), QStringLiteral("بدهی‌های حذف‌شده با لغو ورود")},
        {QStringLiteral("debts"), QStringLiteral("بدهی‌ها")},
        {QStringLiteral("delivery_apply"), QStringLiteral("تحویل ثبت‌شده")},
        {QStringLiteral("delivery_clear"), QStringLiteral("تحویل پاک‌شده")},
        {QStringLiteral("key"), QStringLiteral("تنظیم")},
        {QStringLiteral("value"), QStringLiteral("مقدار")},
        {QStringLiteral("old"), QStringLiteral("مقدار قبلی")},
        {QStringLiteral("new"), QStringLiteral("مقدار جدید")},
        {QStringLiteral("dismissed"), QStringLiteral("پنهان‌شده")},
        {QStringLiteral("bill_import_mapping"), QStringLiteral("نگاشت ستون‌های ورود بارنامه")},
        {QStringLiteral("daily_pdf_dir"), QStringLiteral("پوشه PDF صندوق روزانه")},
        {QStringLiteral("ar_dismissed_flags"), QStringLiteral("هشدارهای پنهان‌شده پس از رسید")},
    };
    return labels;
}

QString audit_field_label(const QString& key)
{
    // This table wins over the setting captions, so a key found in both takes its wording from
    // here.
    const QString label = db::title_of(FIELD_LABELS(), key);
    if (!label.isEmpty())
        return label;
    for (const SettingRule& rule : SETTING_RULES())
        if (rule.key == key)
            return rule.label;
    // The bare key is better than an empty label: a field added to a table later stays visible in
    // the log before it has a translation.
    return key;
}

QList<AuditDetail> audit_details(const QString& details)
{
    QJsonParseError problem{};
    const QJsonDocument doc = QJsonDocument::fromJson(details.toUtf8(), &problem);
    // Empty text, broken JSON and a top-level list all end here with no lines.
    if (problem.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    const QJsonObject object = doc.object();
    // The parsed object supplies the values and the scan of the text supplies their order; neither
    // gives both.
    QStringList order = top_keys(details);
    // A key the scan did not find is added at the end, so no field of the parsed object is lost.
    for (const QString& key : object.keys())
        if (!order.contains(key))
            order << key;
    // A row's update stores every field as [old, new] (a secret as its mark
    // alone); a created or deleted row's fields are plain values, and a pair
    // there is a value of its own.
    bool any_pair = false;
    // {"name": ["A", "B"], "amount": [10, 20]} has pairs throughout and reads as two changes. In
    // {"name": "A", "plates": [1, 2]} the plain name turns this false, and plates is shown as a
    // list of two items.
    bool all_pairs = true;
    for (const QJsonValue& value : object) {
        const bool pair = value.isArray() && value.toArray().size() == 2;
        any_pair = any_pair || pair;
        // A bare mark does not break the pattern, since an update may hold a secret next to its
        // pairs. For numbers, lists and objects toString() gives an empty text.
        all_pairs = all_pairs && (pair || value.toString() == base::SECRET_MARK);
    }
    // At least one real pair is needed. An entry made up of marks alone would pass the loop as
    // well, yet nothing in it shows that it was an update; its secrets then read as hidden, not as
    // changed.
    all_pairs = all_pairs && any_pair;
    QList<AuditDetail> lines;
    QStringList seen;
    for (const QString& key : order) {
        // {"a": 1, "a": 2} names the key twice but the parsed object holds one value for it, so it
        // gets one line, at its first place. A scanned name the object does not have is passed
        // over.
        if (!object.contains(key) || seen.contains(key))
            continue;
        seen << key;
        const QJsonValue value = object.value(key);
        const QString label = audit_field_label(key);
        // In an update a bare mark means that the secret changed. It is passed as both old and new
        // so that change_detail words it like any other changed secret. The old/new objects of
        // settings are recognised in the next branch whatever all_pairs says.
        if (all_pairs && value.toString() == base::SECRET_MARK)
            lines << change_detail(label, key, value, value);
        else if (const auto change = change_of(value, all_pairs))
            lines << change_detail(label, key, change->first, change->second);
        else
            lines << AuditDetail{label, scalar_text(key, value), std::nullopt};
    }
    return lines;
}

}  // namespace app::services::admin
