/*
 * Holds the catalogue of reports: one table that ties a key to its texts, its argument kind, its
 * permission, the filters it accepts and a lambda that runs it. The lambdas share one signature,
 * so a caller can look an entry up by key and run it without knowing which report function stands
 * behind it. Each lambda picks the fields it needs out of ReportArgs and, where the report takes
 * filters, turns the filter pointer into a map. The table is built on first use and stays
 * unchanged afterwards.
 */
#include "app/reports/catalog/catalog.h"

namespace app::reports::catalog {

namespace {

// The filter names shared by the bill-based reports. This is an ordinary static object, so
// CATALOG() should first be called after static initialization is over; a call from another file's
// static initializer could come before this list exists.
const QStringList BILL_FILTERS{QStringLiteral("cargo"), QStringLiteral("amount"), QStringLiteral("has_ar"),
                               QStringLiteral("branch")};

// Filters are optional: a null pointer becomes an empty map, so the report functions receive a map
// either way.
QVariantMap given(const QVariantMap* filters) { return filters ? *filters : QVariantMap(); }

// Each entry gives, in order, key, title, a short name, argument kind, permission and description,
// then the lambda, the filter names and a flag. The argument kind has to agree with the fields the
// lambda reads: "month" goes with y and m, "period" with y1, m1, y2 and m2, and "range" with
// date_from and date_to. A mismatch still compiles but runs the report on fields that were not
// filled for it.
QList<CatalogEntry> build()
{
    using A = ReportArgs;
    using F = const QVariantMap*;
    QList<CatalogEntry> list;
    // An unnamed F parameter marks a report that takes no filters: whatever is passed is dropped,
    // and the entry names no filters.
    list.append({"monthly", "گزارش جامع ماهانه", "report", "month", "reports.view",
                 "درآمد، هزینه، سود، سهم شرکا، صندوق، مطالبات و تحلیل مقایسه‌ای با ماه قبل",
                 [](Context& c, const A& a, F) { return monthly(c, a.y, a.m); }});
    // Of the shared filters this report names just the branch, so it gives its own list instead of
    // BILL_FILTERS.
    list.append({"partner_shares", "گزارش سهم شرکا", "partners", "period", "reports.view",
                 "سهم هر شریک/سهامدار از سود دوره با درصد سهام — فقط گزارش، بدون حساب شریک",
                 [](Context& c, const A& a, F f) { return partner_shares(c, a.y1, a.m1, a.y2, a.m2, given(f)); },
                 {QStringLiteral("branch")}});
    list.append({"tax_169", "گزارش فصلی خرید و فروش (ماده ۱۶۹)", "statement", "period", "reports.view",
                 "صورت معاملات فصلی: فروش از بارنامه‌ها و خرید از هزینه‌ها، با نام و کد ملی طرف معامله",
                 [](Context& c, const A& a, F) { return tax_169_report(c, a.y1, a.m1, a.y2, a.m2); }});
    list.append({"financial_statements", "صورت‌های مالی", "profit", "period", "reports.view",
                 "صورت سود و زیان دوره و ترازنامه در پایان دوره — سرمایه اولیه، سود انباشته و مابه‌التفاوت",
                 [](Context& c, const A& a, F) { return financial_statements(c, a.y1, a.m1, a.y2, a.m2); }});
    // The permission repeats what periodic itself requires, so a change has to be made in both
    // places; payroll and statement are paired with their functions in the same way.
    list.append({"periodic", "گزارش مدیریتی دوره‌ای", "profit", "period", "reports.view",
                 "سه‌ماهه، شش‌ماهه یا سالانه با نمودار روند، تحلیل رشد و ساختار درآمد و هزینه",
                 [](Context& c, const A& a, F) { return periodic(c, a.y1, a.m1, a.y2, a.m2); }});
    list.append({"daily_book", "دفتر روزانه صندوق", "cash", "month", "daily.view",
                 "ریز صندوق همه روزهای ماه (جایگزین برگه حسابداری اکسل)",
                 [](Context& c, const A& a, F) { return daily_book(c, a.y, a.m); }});
    list.append({"daily_sheet", "برگه صندوق یک روز", "statement", "date", "daily.view",
                 "نسخه چاپی صندوق روز با بدهی‌ها و دریافت‌ها برای امضا",
                 [](Context& c, const A& a, F) { return daily_sheet(c, a.date); }});
    // Besides the bill filters it accepts "debtor". The operator + builds a new list, so
    // BILL_FILTERS stays as it is for the other entries.
    list.append({"debtors", "گزارش بدهکاران", "debt", "asof", "debts.view",
                 "مانده مطالبات، تحلیل سررسید و ریز بدهی‌های باز به تفکیک راننده",
                 [](Context& c, const A& a, F f) { return debtors(c, a.as_of, a.detail, given(f)); },
                 BILL_FILTERS + QStringList{QStringLiteral("debtor")}});
    // Needs a driver as well as a range; an empty date_from or date_to is accepted by
    // driver_statement, which then starts at the beginning or ends at today.
    list.append({"statement", "صورت‌حساب راننده", "driver", "driver", "debts.view",
                 "گردش بدهکار/بستانکار و مانده یک راننده در بازه دلخواه",
                 [](Context& c, const A& a, F) { return driver_statement(c, a.driver_id, a.date_from, a.date_to); }});
    list.append({"collections", "گزارش وصول مطالبات", "money_in", "range", "debts.view",
                 "دریافت‌های بدهی در بازه زمانی به تفکیک روش",
                 [](Context& c, const A& a, F f) { return collections(c, a.date_from, a.date_to, given(f)); },
                 BILL_FILTERS});
    list.append({"bills", "گزارش بارنامه‌ها و کمیسیون", "bill", "range", "bills.view",
                 "کرایه و کمیسیون به تفکیک راننده و مقصد",
                 [](Context& c, const A& a, F f) { return bills_report(c, a.date_from, a.date_to, given(f)); },
                 BILL_FILTERS});
    // The empty braces hold the place of the filter list so that true lands in the field after it.
    // This is the one entry that sets that flag.
    list.append({"sales_invoice", "فاکتور فروش بارنامه", "bill", "bill", "bills.view",
                 "فاکتور فروش چاپی یک بارنامه با شماره فاکتور یکتا و ترتیبی",
                 [](Context& c, const A& a, F) { return sales_invoice(c, a.bill_id); }, {}, true});
    // Takes a date range like the bill reports but no filters, so it ignores f and leaves the
    // filter list at its default.
    list.append({"expenses", "گزارش هزینه‌ها", "expense", "range", "expenses.view",
                 "هزینه‌ها به تفکیک گروه و زیرگروه با ریز اسناد",
                 [](Context& c, const A& a, F) { return expenses_report(c, a.date_from, a.date_to); }});
    list.append({"payroll", "لیست حقوق ماهانه", "payroll", "month", "payroll.view",
                 "لیست کامل حقوق، مزایا و کسورات کارکنان",
                 [](Context& c, const A& a, F) { return payroll_report(c, a.y, a.m); }});
    // The customer goes in ahead of the dates, and the filters narrow the bills further.
    list.append({"customer", "گزارش بار مشتری", "users", "customer", "bills.view",
                 "همه بارهای یک مشتری (نام یا کد ملی) در بازه دلخواه — مناسب ارسال برای مشتری",
                 [](Context& c, const A& a, F f) {
                     return customer_report(c, a.customer, a.date_from, a.date_to, given(f));
                 },
                 BILL_FILTERS});
    list.append({"customers", "تحلیل مشتریان", "partners", "range", "bills.view",
                 "رتبه‌بندی مشتریان بر اساس تعداد بار، وزن، کرایه و درآمد شرکت",
                 [](Context& c, const A& a, F f) { return customers_analysis(c, a.date_from, a.date_to, given(f)); },
                 BILL_FILTERS});
    list.append({"routes", "تحلیل مسیرها و مقاصد", "truck", "range", "bills.view",
                 "پرتکرارترین مقاصد، میانگین کرایه و تناژ هر مسیر",
                 [](Context& c, const A& a, F f) { return routes_analysis(c, a.date_from, a.date_to, given(f)); },
                 BILL_FILTERS});
    list.append({"drivers_perf", "عملکرد رانندگان", "driver", "range", "bills.view",
                 "تعداد سفر، کرایه، سهم پرداختی و وضعیت بدهی هر راننده",
                 [](Context& c, const A& a, F f) { return drivers_performance(c, a.date_from, a.date_to, given(f)); },
                 BILL_FILTERS});
    // The entries keep the order in which they were appended, which is the order a caller sees
    // when walking CATALOG().
    return list;
}

}  // namespace

// The local static is built once, on the first call, and the language guards that step against
// concurrent first calls. As the list is const and lives until the program ends, references and
// pointers into it stay valid.
const QList<CatalogEntry>& CATALOG()
{
    static const QList<CatalogEntry> entries = build();
    return entries;
}

// Matches the key exactly, case included, by walking the list, and the first match wins, so keys
// must be unique. An unknown key gives nullptr, which the caller has to test for. The pointer
// refers to the shared entry and must not be deleted.
const CatalogEntry* catalog_entry(const QString& key)
{
    for (const CatalogEntry& e : CATALOG())
        if (e.key == key)
            return &e;
    return nullptr;
}

}  // namespace app::reports::catalog
