// The EBL column guide: which columns the report built in the bill-of-lading
// system must hold, rendered from the bill import's own field table so that
// the guide names exactly what the import recognises.
#include "app/services/bill_import/bill_import.h"
#include "app/ui/help_content/help_content.h"

#include <stdexcept>

namespace app::ui::help_content {

namespace {

// Turns a fixed list of column keys, levels and reasons into a coloured HTML table and a one-line
// list of header names. EBL_COLUMNS() holds only what the guide itself adds; labels and header
// names are looked up by key in the import's fields through field_of(). The level words tie the
// parts together: each row carries one, level_color() finds its colour and ebl_header_line()
// chooses rows by it. body_of() in articles.cpp puts both results into the manual's bodies.
const QString REQUIRED = QStringLiteral("الزامی");
const QString IMPORTANT = QStringLiteral("مهم");
const QString RECOMMENDED = QStringLiteral("توصیه‌شده");
const QString OPTIONAL = QStringLiteral("اختیاری");
const QString GREY = QStringLiteral("#64748B");

// Turns a failed lookup into an exception, so a key that the import no longer knows stops the
// building of the guide instead of leaving a row without names. The reference points to the
// import's own entry, not to a copy.
const app::services::bill_import::Field& field_of(const QString& key)
{
    const auto* found = app::services::bill_import::field(key);
    if (!found)
        throw std::logic_error("EBL guide names a field the import does not have: " + key.toStdString());
    return *found;
}

}  // namespace

// The order here is the order of the table rows and of the names in the header line. There are 7
// required, 5 important, 4 recommended and 9 optional columns. Each key must exist in the import's
// fields, or field_of() throws. The descriptions go into the table as HTML, and one uses a bold
// tag, so a literal "<" or "&" in them has to be written as an entity.
const QList<EblColumn>& EBL_COLUMNS()
{
    static const QList<EblColumn> rows = {
        {QStringLiteral("date"), REQUIRED, QStringLiteral("تاریخ صدور بارنامه؛ مبنای همه گزارش‌های روزانه و ماهانه.")},
        {QStringLiteral("bill_no"), REQUIRED, QStringLiteral("شماره یا سریال بارنامه؛ برای جلوگیری از ورود تکراری هم استفاده می‌شود.")},
        {QStringLiteral("driver_name"), REQUIRED, QStringLiteral("نام راننده؛ اگر راننده در برنامه نباشد، خودکار ساخته می‌شود.")},
        {QStringLiteral("plate"), REQUIRED, QStringLiteral("شماره پلاک، مثلا ۵۱۳ع۴۵؛ راننده با پلاک شناسایی می‌شود.")},
        {QStringLiteral("plate_iran"), REQUIRED, QStringLiteral("دو رقم «ایران» پلاک (مثلا ۱۸). اگر ستون جدا ندارد، داخل همان ستون پلاک بیاید.")},
        {QStringLiteral("freight_amount"), REQUIRED, QStringLiteral("کرایه کل بارنامه (جمع باقی‌مانده کرایه). یکی از دو ستون کرایه یا سهم راننده حتما باید باشد.")},
        {QStringLiteral("commission_amount"), REQUIRED, QStringLiteral("کل مبلغی که راننده می‌گیرد (جمع پرداختی راننده). مبنای «کمیسیون» صندوق.")},
        {QStringLiteral("receiver_national_code"), IMPORTANT,
         QStringLiteral("کد ملی یا شناسه ملی گیرنده بار. <b>بدون این ستون، بارنامه‌ها به «گزارش مشتری» و حساب کاربری مشتری نمی‌رسند</b>، چون مشتری با همین کد شناخته می‌شود.")},
        {QStringLiteral("receiver_name"), IMPORTANT, QStringLiteral("نام گیرنده / مشتری؛ عنوان گزارش مشتری و گزارش «تناژ به تفکیک مشتری».")},
        {QStringLiteral("driver_mobile"), IMPORTANT, QStringLiteral("موبایل راننده؛ بدون آن ارسال پیامک یادآوری بدهی و اطلاع واریز ممکن نیست.")},
        {QStringLiteral("weight"), IMPORTANT, QStringLiteral("وزن بار به کیلوگرم؛ مبنای گزارش تناژ و محاسبه کرایه با تناژ تحویل.")},
        {QStringLiteral("destination"), IMPORTANT, QStringLiteral("شهر مقصد / محل تخلیه؛ گزارش مسیرها بر همین مبناست.")},
        {QStringLiteral("company_share"), RECOMMENDED, QStringLiteral("کمیسیون شرکت. اگر نباشد، برنامه خودش از درصد تنظیمات حساب می‌کند.")},
        {QStringLiteral("terminal_share"), RECOMMENDED, QStringLiteral("حق پایانه (جمع حق پایانه).")},
        {QStringLiteral("insurance_amount"), RECOMMENDED, QStringLiteral("بیمه تکمیلی راننده.")},
        {QStringLiteral("fixed_fees"), RECOMMENDED, QStringLiteral("جمع بیمه و مالیات.")},
        {QStringLiteral("base_freight"), OPTIONAL, QStringLiteral("کرایه پایه بدون هزینه‌ها.")},
        {QStringLiteral("origin"), OPTIONAL, QStringLiteral("مبدأ بار.")},
        {QStringLiteral("cargo"), OPTIONAL, QStringLiteral("نوع بار / کالا.")},
        {QStringLiteral("sender"), OPTIONAL, QStringLiteral("نام فرستنده.")},
        {QStringLiteral("driver_national_code"), OPTIONAL, QStringLiteral("کد ملی راننده.")},
        {QStringLiteral("address"), OPTIONAL, QStringLiteral("آدرس گیرنده.")},
        {QStringLiteral("card_no"), OPTIONAL, QStringLiteral("شماره کارت راننده (برای واریز کرایه).")},
        {QStringLiteral("account_no"), OPTIONAL, QStringLiteral("شماره حساب راننده.")},
        {QStringLiteral("sheba"), OPTIONAL, QStringLiteral("شماره شبا راننده.")},
    };
    return rows;
}

// Uses the same constants as the rows of EBL_COLUMNS(), so a level word changed at its definition
// stays matched in both.
const QList<QPair<QString, QString>>& _LEVEL_COLOR()
{
    static const QList<QPair<QString, QString>> colors = {
        {REQUIRED, QStringLiteral("#B91C1C")},
        {IMPORTANT, QStringLiteral("#B45309")},
        {RECOMMENDED, QStringLiteral("#1D4ED8")},
        {OPTIONAL, GREY},
    };
    return colors;
}

// Compares whole words exactly and takes the first match. The fallback is the colour of the
// optional level, so an unknown word looks like an optional column rather than an urgent one.
QString level_color(const QString& level)
{
    for (const auto& [word, color] : _LEVEL_COLOR())
        if (word == level)
            return color;
    return GREY;
}

// Every row must write its four cells in the order of the header row: label, level, names, reason.
// The header row uses only th cells, by which the converter in manual_report.cpp recognises it as
// the heading.
QString ebl_table_html()
{
    QString out = QStringLiteral(
        "<table border='1' cellspacing='0' cellpadding='6' width='100%'><tr style='background:#E8EEFD'>"
        "<th>ستون در گزارش</th><th>ضرورت</th><th>نام‌هایی که برنامه می‌شناسد</th><th>چرا لازم است</th></tr>");
    for (const EblColumn& row : EBL_COLUMNS()) {
        const auto& f = field_of(row.key);
        // Shows at most the first four header names; mid() simply returns fewer when a field has
        // fewer.
        const QString names = f.hints.mid(0, 4).join(QStringLiteral("، "));
        // The level's colour sits in the style of the cell itself, where the converter for print
        // also reads it: a required column such as "date" gives color:#B91C1C.
        out += QStringLiteral("<tr><td><b>") + f.label + QStringLiteral("</b></td><td style='color:") +
               level_color(row.level) + QStringLiteral(";white-space:nowrap'><b>") + row.level +
               QStringLiteral("</b></td><td style='font-size:9pt'>") + names +
               QStringLiteral("</td><td style='font-size:9pt'>") + row.description + QStringLiteral("</td></tr>");
    }
    return out + QStringLiteral("</table>");
}

// With the levels as listed above, 12 of the 25 columns get in, 7 required and 5 important.
// value(0) gives an empty string for a field without header names, so its place between the bars
// stays but is blank.
QString ebl_header_line()
{
    QStringList names;
    for (const EblColumn& row : EBL_COLUMNS())
        if (row.level == REQUIRED || row.level == IMPORTANT)
            names << field_of(row.key).hints.value(0);
    return names.join(QStringLiteral(" | "));
}

}  // namespace app::ui::help_content
