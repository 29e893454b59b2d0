// The fixed vocabulary of the bill import: importable fields with their header
// hints, the key-field lists and the destination cities.
#include "app/services/bill_import/bill_import.h"

namespace app::services::bill_import {

// Each entry gives key, label and hints. The key is also written into the remembered mapping, so
// after a rename validate_saved_mapping drops the old entry. Neither the order of fields nor that
// of hints affects auto_mapping: a field's best hint counts and ties go by key. Hints compete
// across fields, though: the header «کد ملی راننده» scores 111 for driver_national_code (100 + 11
// letters), 6 for driver_name through «راننده» and 5 for receiver_national_code through «کد ملی».
// A short hint added to one field can thus draw columns away from another that has no better
// match.
const QList<Field> FIELDS = {
    {QStringLiteral("date"), QStringLiteral("تاریخ"), {QStringLiteral("تاریخ صدور"), QStringLiteral("تاریخ بارنامه"), QStringLiteral("تاریخ")}},
    {QStringLiteral("bill_no"), QStringLiteral("شماره بارنامه"), {QStringLiteral("شماره بارنامه"), QStringLiteral("سریال بارنامه"), QStringLiteral("کد رهگیری"), QStringLiteral("بارنامه"), QStringLiteral("شماره")}},
    {QStringLiteral("receiver_national_code"), QStringLiteral("کد ملی گیرنده"), {QStringLiteral("کد ملی گیرنده"), QStringLiteral("کدملی گیرنده"), QStringLiteral("شناسه ملی گیرنده"), QStringLiteral("کد ملی"), QStringLiteral("کدملی"), QStringLiteral("شناسه ملی")}},
    {QStringLiteral("receiver_name"), QStringLiteral("نام گیرنده / مشتری"), {QStringLiteral("نام گیرنده"), QStringLiteral("گیرنده"), QStringLiteral("نام مشتری"), QStringLiteral("مشتری"), QStringLiteral("صاحب کالا")}},
    {QStringLiteral("sender"), QStringLiteral("فرستنده"), {QStringLiteral("نام فرستنده"), QStringLiteral("فرستنده")}},
    {QStringLiteral("driver_name"), QStringLiteral("نام راننده"), {QStringLiteral("نام و نام خانوادگی راننده"), QStringLiteral("نام راننده"), QStringLiteral("راننده")}},
    {QStringLiteral("driver_national_code"), QStringLiteral("کد ملی راننده"), {QStringLiteral("کد ملی راننده"), QStringLiteral("کدملی راننده")}},
    {QStringLiteral("driver_mobile"), QStringLiteral("موبایل راننده"), {QStringLiteral("موبایل راننده"), QStringLiteral("تلفن راننده"), QStringLiteral("موبایل"), QStringLiteral("تلفن همراه"), QStringLiteral("همراه")}},
    {QStringLiteral("plate"), QStringLiteral("پلاک"), {QStringLiteral("شماره پلاک"), QStringLiteral("پلاک")}},
    {QStringLiteral("plate_iran"), QStringLiteral("سریال پلاک (کد ایران)"), {QStringLiteral("سریال پلاک"), QStringLiteral("سریال"), QStringLiteral("کد ایران"), QStringLiteral("ایران")}},
    {QStringLiteral("weight"), QStringLiteral("وزن"), {QStringLiteral("وزن بار"), QStringLiteral("وزن")}},
    {QStringLiteral("origin"), QStringLiteral("مبدأ"), {QStringLiteral("مبدا"), QStringLiteral("مبدأ")}},
    {QStringLiteral("destination"), QStringLiteral("مقصد"), {QStringLiteral("شهر مقصد"), QStringLiteral("مقصد"), QStringLiteral("شهر تخلیه"), QStringLiteral("محل تخلیه")}},
    {QStringLiteral("address"), QStringLiteral("آدرس"), {QStringLiteral("آدرس گیرنده"), QStringLiteral("آدرس"), QStringLiteral("نشانی")}},
    {QStringLiteral("cargo"), QStringLiteral("نوع بار"), {QStringLiteral("نوع بار"), QStringLiteral("نوع کالا"), QStringLiteral("کالا")}},
    {QStringLiteral("cargo_kind"), QStringLiteral("پاکت / فله"), {QStringLiteral("پاکت / فله"), QStringLiteral("پاکت/فله"), QStringLiteral("پاکت یا فله"), QStringLiteral("نوع بار پاکت فله"), QStringLiteral("پاکت فله")}},
    {QStringLiteral("body_type"), QStringLiteral("نوع بارگیر"), {QStringLiteral("نوع بارگیر"), QStringLiteral("بارگیر"), QStringLiteral("نوع اتاق بار")}},
    {QStringLiteral("delivered_weight"), QStringLiteral("تناژ تحویلی"), {QStringLiteral("تناژ تحویلی"), QStringLiteral("تحویلی"), QStringLiteral("وزن تحویل"), QStringLiteral("تناژ")}},
    {QStringLiteral("delivery_ref"), QStringLiteral("شماره توزیع"), {QStringLiteral("شماره توزیع"), QStringLiteral("شماره حواله"), QStringLiteral("حواله")}},
    {QStringLiteral("branch"), QStringLiteral("شعبه"), {QStringLiteral("شعبه"), QStringLiteral("نام شعبه"), QStringLiteral("کد شعبه")}},
    {QStringLiteral("freight_amount"), QStringLiteral("کرایه کل"), {QStringLiteral("جمع باقی‌مانده کرایه"), QStringLiteral("باقی‌مانده کرایه"), QStringLiteral("کرایه کل"), QStringLiteral("مبلغ کرایه"), QStringLiteral("کرایه")}},
    {QStringLiteral("base_freight"), QStringLiteral("کرایه پایه (بدون هزینه‌ها)"), {QStringLiteral("جمع کرایه"), QStringLiteral("کرایه پایه"), QStringLiteral("کرایه خالص"), QStringLiteral("مبلغ پایه کرایه")}},
    {QStringLiteral("commission_amount"), QStringLiteral("سهم راننده (کل پرداختی راننده)"), {QStringLiteral("جمع پرداختی راننده"), QStringLiteral("پرداختی راننده"), QStringLiteral("دریافتی از راننده"), QStringLiteral("سهم راننده"), QStringLiteral("جمع هزینه ها")}},
    {QStringLiteral("company_share"), QStringLiteral("کمیسیون شرکت (درآمد اصلی)"), {QStringLiteral("کمیسیون شرکت"), QStringLiteral("سهم شرکت"), QStringLiteral("کارمزد شرکت"), QStringLiteral("کمیسیون")}},
    {QStringLiteral("terminal_share"), QStringLiteral("حق پایانه"), {QStringLiteral("جمع حق پایانه"), QStringLiteral("حق پایانه"), QStringLiteral("سهم پایانه"), QStringLiteral("عوارض پایانه"), QStringLiteral("پایانه")}},
    {QStringLiteral("insurance_amount"), QStringLiteral("بیمه تکمیلی"), {QStringLiteral("جمع بیمه تکمیلی راننده"), QStringLiteral("بیمه تکمیلی راننده"), QStringLiteral("بیمه تکمیلی")}},
    {QStringLiteral("fixed_fees"), QStringLiteral("بیمه ثابت و مالیات"), {QStringLiteral("جمع بیمه و مالیات"), QStringLiteral("بیمه و مالیات"), QStringLiteral("بیمه ثابت و مالیات"), QStringLiteral("بیمه ثابت"), QStringLiteral("مالیات بیمه"), QStringLiteral("حق بیمه"), QStringLiteral("مالیات"), QStringLiteral("بیمه")}},
    {QStringLiteral("card_no"), QStringLiteral("شماره کارت"), {QStringLiteral("شماره کارت"), QStringLiteral("کارت بانکی"), QStringLiteral("کارت")}},
    {QStringLiteral("account_no"), QStringLiteral("شماره حساب"), {QStringLiteral("شماره حساب"), QStringLiteral("حساب")}},
    {QStringLiteral("sheba"), QStringLiteral("شبا"), {QStringLiteral("شماره شبا"), QStringLiteral("شبا")}},
};

// Both amounts are also in KEY_FIELDS and neither is in ID_FIELDS, so a row with just one of them
// passes the first test of _is_blank but is dropped by the second when its mapped identifying
// cells are empty. Automatic mapping may leave both unmapped although the sheet has a freight
// column: «جمع کرایه» scores 108 for base_freight as an exact hint and only 5 for freight_amount
// through «کرایه», so the column goes to base_freight, which is not listed here.
const QStringList REQUIRED_ANY = {QStringLiteral("freight_amount"), QStringLiteral("commission_amount")};
// The first test of _is_blank: a row with no text under any of these mapped columns is not a data
// row. A numeric 0 counts as filled, so a freight of 0 keeps the row past this test. Taking a key
// out would drop rows that fill only that column, and adding a common one such as date would let
// through rows that carry nothing but a date. The keys are plain strings that must equal those in
// FIELDS; a misspelt one causes no error, it just reads as a field that isn't mapped.
const QStringList KEY_FIELDS = {QStringLiteral("bill_no"), QStringLiteral("freight_amount"),
                                QStringLiteral("commission_amount"), QStringLiteral("driver_name"),
                                QStringLiteral("plate")};
// The second test of _is_blank: amounts without a bill number, driver or plate belong to a total
// line. A row with a freight of 125000000 and these three cells empty passes KEY_FIELDS and is
// dropped here. Only mapped columns that the row reaches are looked at, so with plate alone
// mapped, plate alone decides. Each key must also stay in KEY_FIELDS, since a row filled only
// under a key missing there would already have been dropped by the first test.
const QStringList ID_FIELDS = {QStringLiteral("bill_no"), QStringLiteral("driver_name"), QStringLiteral("plate")};

const QStringList CITIES = {
    QStringLiteral("تهران"), QStringLiteral("مشهد"), QStringLiteral("اصفهان"), QStringLiteral("کرج"), QStringLiteral("شیراز"), QStringLiteral("تبریز"), QStringLiteral("قم"), QStringLiteral("اهواز"),
    QStringLiteral("کرمانشاه"), QStringLiteral("ارومیه"), QStringLiteral("رشت"), QStringLiteral("زاهدان"), QStringLiteral("همدان"), QStringLiteral("کرمان"), QStringLiteral("یزد"), QStringLiteral("اردبیل"),
    QStringLiteral("بندرعباس"), QStringLiteral("اراک"), QStringLiteral("اسلامشهر"), QStringLiteral("زنجان"), QStringLiteral("سنندج"), QStringLiteral("قزوین"), QStringLiteral("خرم آباد"), QStringLiteral("خرم‌آباد"),
    QStringLiteral("گرگان"), QStringLiteral("ساری"), QStringLiteral("بابل"), QStringLiteral("آمل"), QStringLiteral("قائمشهر"), QStringLiteral("قائم شهر"), QStringLiteral("نیشابور"), QStringLiteral("سبزوار"),
    QStringLiteral("بجنورد"), QStringLiteral("بیرجند"), QStringLiteral("بوشهر"), QStringLiteral("ایلام"), QStringLiteral("شهرکرد"), QStringLiteral("یاسوج"), QStringLiteral("سمنان"), QStringLiteral("شاهرود"),
    QStringLiteral("دامغان"), QStringLiteral("کاشان"), QStringLiteral("نجف آباد"), QStringLiteral("خمینی شهر"), QStringLiteral("شهرضا"), QStringLiteral("ملایر"), QStringLiteral("نهاوند"), QStringLiteral("تویسرکان"),
    QStringLiteral("اسدآباد"), QStringLiteral("کبودرآهنگ"), QStringLiteral("رزن"), QStringLiteral("بهار"), QStringLiteral("لالجین"), QStringLiteral("جورقان"), QStringLiteral("فامنین"), QStringLiteral("دزفول"),
    QStringLiteral("اندیمشک"), QStringLiteral("ماهشهر"), QStringLiteral("آبادان"), QStringLiteral("خرمشهر"), QStringLiteral("بهبهان"), QStringLiteral("ایذه"), QStringLiteral("شوشتر"), QStringLiteral("شوش"),
    QStringLiteral("مسجد سلیمان"), QStringLiteral("بروجرد"), QStringLiteral("الیگودرز"), QStringLiteral("دورود"), QStringLiteral("کوهدشت"), QStringLiteral("ازنا"), QStringLiteral("پلدختر"), QStringLiteral("سقز"),
    QStringLiteral("مریوان"), QStringLiteral("بانه"), QStringLiteral("بیجار"), QStringLiteral("قروه"), QStringLiteral("مهاباد"), QStringLiteral("خوی"), QStringLiteral("میاندوآب"), QStringLiteral("بوکان"),
    QStringLiteral("سلماس"), QStringLiteral("مرند"), QStringLiteral("مراغه"), QStringLiteral("میانه"), QStringLiteral("اهر"), QStringLiteral("بناب"), QStringLiteral("شبستر"), QStringLiteral("سراب"),
    QStringLiteral("پارس آباد"), QStringLiteral("مشگین شهر"), QStringLiteral("خلخال"), QStringLiteral("گرمی"), QStringLiteral("آستارا"), QStringLiteral("بندر انزلی"), QStringLiteral("انزلی"), QStringLiteral("لاهیجان"),
    QStringLiteral("لنگرود"), QStringLiteral("رودسر"), QStringLiteral("تالش"), QStringLiteral("صومعه سرا"), QStringLiteral("فومن"), QStringLiteral("رودبار"), QStringLiteral("چالوس"), QStringLiteral("نوشهر"),
    QStringLiteral("تنکابن"), QStringLiteral("رامسر"), QStringLiteral("نور"), QStringLiteral("محمودآباد"), QStringLiteral("بهشهر"), QStringLiteral("نکا"), QStringLiteral("گنبد"), QStringLiteral("گنبد کاووس"),
    QStringLiteral("علی آباد"), QStringLiteral("آزادشهر"), QStringLiteral("مینودشت"), QStringLiteral("کردکوی"), QStringLiteral("بندر ترکمن"), QStringLiteral("شاهین شهر"), QStringLiteral("خمینی‌شهر"), QStringLiteral("مبارکه"),
    QStringLiteral("فولادشهر"), QStringLiteral("زرین شهر"), QStringLiteral("گلپایگان"), QStringLiteral("خوانسار"), QStringLiteral("نطنز"), QStringLiteral("اردستان"), QStringLiteral("سمیرم"), QStringLiteral("بافق"),
    QStringLiteral("مهریز"), QStringLiteral("اردکان"), QStringLiteral("میبد"), QStringLiteral("طبس"), QStringLiteral("رفسنجان"), QStringLiteral("سیرجان"), QStringLiteral("جیرفت"), QStringLiteral("بم"),
    QStringLiteral("زرند"), QStringLiteral("شهربابک"), QStringLiteral("بندر لنگه"), QStringLiteral("قشم"), QStringLiteral("میناب"), QStringLiteral("بندر جاسک"), QStringLiteral("کیش"), QStringLiteral("چابهار"),
    QStringLiteral("ایرانشهر"), QStringLiteral("خاش"), QStringLiteral("زابل"), QStringLiteral("سراوان"), QStringLiteral("کنگان"), QStringLiteral("عسلویه"), QStringLiteral("برازجان"), QStringLiteral("گناوه"),
    QStringLiteral("دیلم"), QStringLiteral("جم"), QStringLiteral("دهدشت"), QStringLiteral("گچساران"), QStringLiteral("دوگنبدان"), QStringLiteral("لردگان"), QStringLiteral("بروجن"), QStringLiteral("فارسان"),
    QStringLiteral("شهر کرد"), QStringLiteral("مرودشت"), QStringLiteral("کازرون"), QStringLiteral("جهرم"), QStringLiteral("فسا"), QStringLiteral("داراب"), QStringLiteral("لار"), QStringLiteral("لامرد"),
    QStringLiteral("آباده"), QStringLiteral("اقلید"), QStringLiteral("نی ریز"), QStringLiteral("استهبان"), QStringLiteral("سپیدان"), QStringLiteral("صفاشهر"), QStringLiteral("قیروکارزین"), QStringLiteral("زرقان"),
    QStringLiteral("سروستان"), QStringLiteral("خرامه"), QStringLiteral("بیضا"), QStringLiteral("ورامین"), QStringLiteral("شهریار"), QStringLiteral("پاکدشت"), QStringLiteral("رباط کریم"), QStringLiteral("پرند"),
    QStringLiteral("قدس"), QStringLiteral("ملارد"), QStringLiteral("دماوند"), QStringLiteral("فیروزکوه"), QStringLiteral("پیشوا"), QStringLiteral("ساوه"), QStringLiteral("خمین"), QStringLiteral("محلات"),
    QStringLiteral("دلیجان"), QStringLiteral("شازند"), QStringLiteral("تفرش"), QStringLiteral("آشتیان"), QStringLiteral("کمیجان"), QStringLiteral("زرندیه"), QStringLiteral("تاکستان"), QStringLiteral("آبیک"),
    QStringLiteral("الوند"), QStringLiteral("محمدیه"), QStringLiteral("بوئین زهرا"), QStringLiteral("آوج"), QStringLiteral("الیگودرز"), QStringLiteral("سرخس"), QStringLiteral("تربت حیدریه"), QStringLiteral("تربت جام"),
    QStringLiteral("قوچان"), QStringLiteral("کاشمر"), QStringLiteral("گناباد"), QStringLiteral("فریمان"), QStringLiteral("چناران"), QStringLiteral("درگز"), QStringLiteral("خواف"), QStringLiteral("طرقبه"),
    QStringLiteral("شاندیز"),
};

}  // namespace app::services::bill_import
