// The payroll page: the month's payslips (with the monthly run, the live sum
// of the payslip in the form and its printed payslip) and the employees.
#include "app/ui/pages/finance/finance_pages.h"

#include "app/core/db/constants.h"
#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/reports/catalog/catalog.h"
#include "app/ui/preview.h"
#include "app/services/payroll.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/layouts.h"
#include "app/ui/widgets/money_edit.h"
#include "app/ui/widgets/safe_call.h"
#include "app/ui/widgets/search_combo.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

namespace app::ui::pages::finance_pages {

namespace payroll = app::services::payroll;
namespace jalali = app::core::jalali;
namespace W = app::ui::widgets;
using app::core::money::fmt_amount;
using app::ui::crud::Choices;
using app::ui::crud::Field;
using app::ui::crud::Record;
using app::ui::crud::Rows;
using app::ui::theme::C;
using W::Column;
using W::TotalItem;

namespace {

// The payroll tab's search form of a text: trimmed, case-folded, Arabic yeh
// and kaf in their Persian forms.
QString folded(const QString& text)
{
    // Only case and the two letters change here; trimming is left to the caller. Both sides of a
    // comparison must pass through this, as list_loader does, so that a name typed with U+064A
    // matches one stored with U+06CC.
    QString t = text.toCaseFolded();
    t.replace(QChar(0x064A), QChar(0x06CC));
    t.replace(QChar(0x0643), QChar(0x06A9));
    return t;
}

using app::services::base::text_of;

// An amount for rich text: grouped, as one left-to-right run (so a negative
// net keeps its sign on the left), escaped.
QString rich_amount(qint64 v) { return W::isolate_whole(fmt_amount(v)).toHtmlEscaped(); }

}  // namespace

// ---------------------------------------------------------------- employees

EmployeesTab::EmployeesTab(app::services::base::Context& context, QWidget* parent) : CrudPage(context, parent)
{
    // The column keys below are the names looked up in the rows that list_loader returns, and
    // stretch_key has to be one of them.
    perm = QStringLiteral("payroll");
    record_table = QStringLiteral("employees");
    form_title = QStringLiteral("مشخصات کارمند");
    export_title = QStringLiteral("فهرست کارکنان");
    stretch_key = QStringLiteral("full_name");
    columns = {
        Column{.key = "full_name", .title = "نام", .width = 170},
        Column{.key = "position", .title = "سمت", .width = 120},
        Column{.key = "mobile", .title = "موبایل", .kind = "date", .width = 110},
        Column{.key = "hire_date", .title = "تاریخ استخدام", .kind = "date", .width = 100},
        Column{.key = "base_salary", .title = "حقوق پایه", .kind = "money", .width = 120},
        Column{.key = "is_active", .title = "فعال", .kind = "bool", .width = 50},
    };
}

// The keys go to payroll::save_employee just as they stand, since save_record passes the form's
// data on unchanged. A new employee starts as active and so counts in the totals unless the box is
// cleared.
QList<Field> EmployeesTab::build_fields()
{
    return {
        Field{.key = "full_name", .label = "نام و نام خانوادگی", .required = true, .span = 2},
        Field{.key = "position", .label = "سمت"},
        Field{.key = "mobile", .label = "موبایل", .maxlen = 11},
        Field{.key = "national_code", .label = "کد ملی", .maxlen = 10},
        Field{.key = "hire_date", .label = "تاریخ استخدام", .kind = "date_opt"},
        Field{.key = "base_salary", .label = "حقوق پایه ماهانه (ریال)", .kind = "money", .span = 2, .words = true},
        Field{.key = "insurance_no", .label = "شماره بیمه"},
        Field{.key = "bank_account", .label = "شماره حساب / شبا"},
        Field{.key = "notes", .label = "یادداشت", .kind = "multiline", .span = 2},
        Field{.key = "is_active", .label = "کارمند فعال است", .kind = "bool", .default_value = true},
    };
}

// list_loader reads the text back under the same key, "q". Without a search box the text is empty.
QVariantMap EmployeesTab::filter_state() const { return {{QStringLiteral("q"), search ? search->text() : QString()}}; }

EmployeesTab::Loader EmployeesTab::list_loader(const QVariantMap& filters)
{
    // The loader takes the search text by value and the context by reference, and does not capture
    // the page. It can run later without reading a widget, but the context must outlive it.
    return [&ctx = ctx, q = filters.value(QStringLiteral("q")).toString()] {
        // std::nullopt leaves active and inactive employees both in the list, whereas the payslip
        // form passes true to get the active ones alone.
        return payroll::list_employees(ctx, std::nullopt, q);
    };
}

std::optional<Record> EmployeesTab::get_record(const Record& row)
{
    // Only the id is taken from the list row. The form is filled from a fresh read, so it can show
    // fields such as national_code that have no column in the list.
    return payroll::get_employee(ctx, row.value(QStringLiteral("id")).toLongLong());
}

std::optional<qint64> EmployeesTab::save_record(const Record& data, std::optional<qint64> rid)
{
    // A form without a record id passes 0 as the id.
    return payroll::save_employee(ctx, data, rid.value_or(0));
}

QString EmployeesTab::delete_record(qint64 rid) { return payroll::delete_employee(ctx, rid); }

// Inactive rows add to neither figure, though they stay in the list. With active salaries of 100
// and 200 and an inactive one of 300, the totals are 2 employees and 300.
QList<TotalItem> EmployeesTab::totals_items(const Rows& rows)
{
    qint64 active = 0;
    qint64 salaries = 0;
    for (const auto& r : rows) {
        if (!W::is_set(r.value(QStringLiteral("is_active"))))
            continue;
        ++active;
        salaries += r.value(QStringLiteral("base_salary")).toLongLong();
    }
    return {{QStringLiteral("کارکنان فعال"), active, {}}, {QStringLiteral("جمع حقوق پایه"), salaries, {}}};
}

// ---------------------------------------------------------------- payslips

PayrollTab::PayrollTab(app::services::base::Context& context, QWidget* parent) : CrudPage(context, parent)
{
    // Both tabs work under the same permission name, "payroll", but each names its own record
    // table.
    perm = QStringLiteral("payroll");
    record_table = QStringLiteral("payroll");
    form_title = QStringLiteral("فیش حقوق ماهانه");
    export_title = QStringLiteral("لیست حقوق");
    stretch_key = QStringLiteral("full_name");
    form_width = 430;
    // One test serves both the text and the colour of the paid_date column, so the two cannot
    // disagree. The column lambdas copy it because they outlive this constructor.
    const auto unpaid = [](const W::RowMap& r) { return text_of(r.value(QStringLiteral("paid_date"))).isEmpty(); };
    columns = {
        Column{.key = "full_name", .title = "کارمند", .width = 150},
        Column{.key = "month", .title = "ماه", .width = 70,
               .fmt = [](const W::RowMap& r) -> QVariant {
                   return jalali::month_name(r.value(QStringLiteral("month")).toInt());
               }},
        Column{.key = "base_salary", .title = "حقوق پایه", .kind = "money", .width = 105},
        Column{.key = "overtime", .title = "اضافه‌کار", .kind = "money", .width = 95},
        Column{.key = "bonus", .title = "پاداش", .kind = "money", .width = 90},
        Column{.key = "allowances", .title = "مزایا", .kind = "money", .width = 90},
        Column{.key = "gross", .title = "جمع حقوق", .kind = "money", .width = 110},
        Column{.key = "deductions", .title = "کسورات", .kind = "money", .width = 100,
               .fmt = [](const W::RowMap& r) -> QVariant {
                   // Worked out from the row's gross and net instead of read from a stored sum, so
                   // gross less deductions equals net on each row. A gross of 50,000,000 and a net
                   // of 46,500,000 show 3,500,000.
                   return fmt_amount(r.value(QStringLiteral("gross")).toLongLong()
                                     - r.value(QStringLiteral("net")).toLongLong());
               }},
        Column{.key = "net", .title = "خالص پرداختی", .kind = "money", .width = 115,
               .color = [](const W::RowMap&) { return C()[u"success"]; }},
        Column{.key = "paid_date", .title = "تاریخ پرداخت", .kind = "date", .width = 95,
               .fmt = [unpaid](const W::RowMap& r) -> QVariant {
                   return unpaid(r) ? QStringLiteral("پرداخت نشده") : text_of(r.value(QStringLiteral("paid_date")));
               },
               .color = [unpaid](const W::RowMap& r) { return unpaid(r) ? C()[u"danger"] : QString(); }},
    };
    // The loader has already kept the rows whose name or position holds the
    // search text; the list's own text filter, which knows only the shown
    // columns (not the position), would drop some of them again.
    connect(this, &CrudPage::list_loaded, this, [this] {
        // The text filter is emptied first, because the totals are then taken from the visible
        // rows; the other way round they would count only what the filter had left.
        table->filter_text(QString());
        totals->set_items(totals_items(table->visible_rows()));
    });
}

// Until build_filters has made the combo, the current Jalali year stands in, so callers get a
// usable year at any time. month() works the same way.
int PayrollTab::year() const { return f_year ? f_year->currentData().toInt() : jalali::current_year_month().year; }
int PayrollTab::month() const { return f_month ? f_month->currentData().toInt() : jalali::current_year_month().month; }

QList<Field> PayrollTab::build_fields()
{
    const auto employees = [this] {
        Choices out;
        // The choices are refilled on every refresh; a user who may not read
        // the employees is offered none (the list tells them why).
        try {
            // true asks for active employees only; a payslip of a retired one relies on
            // retired_label below to show its name.
            for (const QVariantMap& e : payroll::list_employees(ctx, true))
                out.append({e.value(QStringLiteral("full_name")).toString(), e.value(QStringLiteral("id"))});
        } catch (const std::exception&) {
            // A failed read ends as an empty choice list here and the exception goes no further,
            // so the rest of the form can still be built and refilled.
            out.clear();
        }
        return out;
    };
    // A payslip of a retired employee shows that employee, marked, so that it
    // can be edited and saved as it is.
    const auto retired_label = [this](const QVariant& id) {
        // An empty string means there is no name to show, either because the id matches no
        // employee or because the read failed.
        try {
            const std::optional<QVariantMap> e = payroll::get_employee(ctx, id.toLongLong());
            if (!e)
                return QString();
            QString name = e->value(QStringLiteral("full_name")).toString();
            if (!W::is_set(e->value(QStringLiteral("is_active"))))
                name += QStringLiteral(" (غیرفعال)");
            return name;
        } catch (const std::exception&) {
            return QString();
        }
    };
    // Seven years, newest first: when the current year is 1404, the list runs from 1405 down to
    // 1399. Being a function, it works out the current year afresh on each call, while the months
    // and payment methods below are fixed when the fields are built.
    const auto years = [] {
        Choices out;
        const int now = jalali::current_year_month().year;
        for (int y = now + 1; y >= now - 5; --y)
            out.append({QString::number(y), y});
        return out;
    };
    Choices months;
    for (int m = 1; m <= 12; ++m)
        months.append({jalali::month_name(m), m});
    Choices methods;
    // The source pairs are code then title, while a choice is title then value, so they are
    // swapped here. The field's default, "transfer", is a code and not a title.
    for (const auto& [code, title] : app::core::db::PAYMENT_METHODS())
        methods.append({title, code});
    // The live sum finds its inputs by key, through payroll::EARNINGS() and payroll::DEDUCTIONS().
    // A money field whose key is in neither list is saved but does not count in the sum.
    const auto money = [](const char* key, const char* label) {
        return Field{.key = key, .label = label, .kind = "money"};
    };
    // Year and month default to those of the filter bar, so a new payslip starts in the month
    // being listed. The section headings carry keys that begin with an underscore, which
    // save_record relies on to leave them out.
    return {
        Field{.key = "employee_id", .label = "کارمند", .kind = "search", .required = true, .span = 2,
              .options_fn = employees, .extra_label = retired_label},
        Field{.key = "year", .label = "سال", .kind = "combo", .options_fn = years,
              .default_fn = [this] { return QVariant(year()); }},
        Field{.key = "month", .label = "ماه", .kind = "combo", .options = months,
              .default_fn = [this] { return QVariant(month()); }},
        Field{.key = "_s1", .label = "حقوق و مزایا", .kind = "section"},
        money("base_salary", "حقوق پایه"),
        money("overtime", "اضافه‌کار"),
        money("bonus", "پاداش"),
        money("allowances", "مزایا (حق مسکن، اولاد، ...)"),
        Field{.key = "_s2", .label = "کسورات", .kind = "section"},
        money("insurance_deduction", "بیمه سهم کارمند"),
        money("tax_deduction", "مالیات"),
        money("advance_deduction", "مساعده"),
        money("other_deduction", "سایر کسورات"),
        Field{.key = "_s3", .label = "پرداخت", .kind = "section"},
        Field{.key = "paid_date", .label = "تاریخ پرداخت", .kind = "date_opt"},
        Field{.key = "payment_method", .label = "روش پرداخت", .kind = "combo", .options = methods,
              .default_value = QStringLiteral("transfer")},
        Field{.key = "notes", .label = "یادداشت", .span = 2},
    };
}

void PayrollTab::build_filters(W::FlowLayout* bar)
{
    f_year = W::year_combo(0, 6, this);
    f_month = W::month_combo(0, this);
    // Both combos exist before either is connected, so a reload set off by one can read the other.
    // Selections made while they were being created come before the connection and start no
    // reload.
    for (QComboBox* box : {f_year, f_month}) {
        connect(box, &QComboBox::currentIndexChanged, this, [this] { reload(); });
        bar->addWidget(box);
    }
}

void PayrollTab::build_toolbar(W::FlowLayout* bar)
{
    // The button is kept in a member because apply_permissions switches it on and off later.
    btn_gen = W::button(QStringLiteral("ایجاد لیست حقوق ماه"), QStringLiteral("refresh"), QStringLiteral("Success"),
                        [this] { generate(); });
    bar->addWidget(btn_gen);
    btn_payslip = W::button(QStringLiteral("فیش حقوقی"), QStringLiteral("print"), {}, [this] { payslip(); });
    bar->addWidget(btn_payslip);
}

void PayrollTab::extra_form(QVBoxLayout* lay)
{
    sum_lbl = new QLabel;
    sum_lbl->setObjectName(QStringLiteral("PayrollSum"));
    sum_lbl->setTextFormat(Qt::RichText);
    sum_lbl->setStyleSheet(QStringLiteral("padding:10px;border-radius:10px;background:") + C()[u"success_soft"]
                           + QStringLiteral(";border:1px solid #A7F3D0;font-size:10.5pt;"));
    lay->addWidget(sum_lbl);
    // The form's money inputs must already exist at this point. A key whose widget is not a
    // MoneyEdit is passed over silently, and edits to it would not refresh the sum.
    for (const QString& key : payroll::EARNINGS() + payroll::DEDUCTIONS())
        if (auto* edit = qobject_cast<W::MoneyEdit*>(w(key)))
            connect(edit, &W::MoneyEdit::valueChanged, this, [this] { update_sum(); });
}

void PayrollTab::update_sum()
{
    // The label is made in extra_form; a call before that does nothing.
    if (!sum_lbl)
        return;
    const auto sum = [this](const QStringList& keys) {
        qint64 total = 0;
        for (const QString& key : keys)
            if (auto* edit = qobject_cast<W::MoneyEdit*>(w(key)))
                total += edit->value();
        return total;
    };
    // Earnings of 43,000,000 and deductions of 3,000,000 give a net of 40,000,000. The net is not
    // held at zero: 1,000,000 less 1,500,000 shows as -500,000.
    const qint64 gross = sum(payroll::EARNINGS());
    const qint64 ded = sum(payroll::DEDUCTIONS());
    sum_lbl->setText(QStringLiteral("جمع حقوق و مزایا: <b>") + rich_amount(gross) + QStringLiteral("</b> | کسورات: <b>")
                     + rich_amount(ded) + QStringLiteral("</b><br>خالص پرداختی: <b style='color:")
                     + C()[u"success"].toHtmlEscaped() + QStringLiteral(";font-size:12pt'>") + rich_amount(gross - ded)
                     + QStringLiteral("</b> ریال"));
}

void PayrollTab::after_fill(const std::optional<Record>& rec)
{
    // A cleared form offers the active employees only again: a retired one
    // shown for the payslip just left goes.
    if (!rec) {
        // The flag is put back to its former value and not simply to false, so a caller that had
        // already raised it still finds it raised after the refill.
        const bool was_loading = _loading;
        _loading = true;
        app::ui::crud::fill_options(field(QStringLiteral("employee_id")));
        _loading = was_loading;
    }
    // Called for filled and cleared forms alike, so the label agrees with the inputs even when
    // filling them sent no change signal.
    update_sum();
}

void PayrollTab::apply_permissions()
{
    // The base call has to come first, because the monthly run copies the state of the save
    // button: whoever may not save may not generate either. The button is null until build_toolbar
    // has run.
    CrudPage::apply_permissions();
    if (btn_gen)
        btn_gen->setEnabled(btn_save->isEnabled());
}

QVariantMap PayrollTab::filter_state() const
{
    // These three keys are what list_loader reads back, so a change to one has to be made in both.
    return {{QStringLiteral("year"), year()},
            {QStringLiteral("month"), month()},
            {QStringLiteral("q"), search ? search->text() : QString()}};
}

PayrollTab::Loader PayrollTab::list_loader(const QVariantMap& filters)
{
    const int y = filters.value(QStringLiteral("year")).toInt();
    const int m = filters.value(QStringLiteral("month")).toInt();
    // The search text is trimmed and folded once, here, and the loader receives plain values. It
    // therefore reads no widget when it runs.
    const QString q = folded(filters.value(QStringLiteral("q")).toString().trimmed());
    return [&ctx = ctx, y, m, q]() -> app::ui::crud::LoadedRows {
        QList<QVariantMap> rows = payroll::list_payroll(ctx, y, m);
        // A blank search, or one of spaces only, keeps the whole month.
        if (q.isEmpty())
            return rows;
        QList<QVariantMap> kept;
        // A row stays when either its name or its position contains the text. A search for "علي"
        // with the Arabic yeh finds "علی", since both become the Persian form first.
        for (const QVariantMap& r : rows)
            if (folded(text_of(r.value(QStringLiteral("full_name")))).contains(q)
                || folded(text_of(r.value(QStringLiteral("position")))).contains(q))
                kept.append(r);
        return kept;
    };
}

std::optional<Record> PayrollTab::get_record(const Record& row)
{
    return payroll::get_payroll(ctx, row.value(QStringLiteral("id")).toLongLong());
}

std::optional<qint64> PayrollTab::save_record(const Record& data, std::optional<qint64> rid)
{
    // Keys with a leading underscore are form furniture such as "_s1", not payslip values, and are
    // dropped before saving. A real field must not be given such a key, or its value would be
    // lost.
    Record clean;
    for (auto it = data.cbegin(); it != data.cend(); ++it)
        if (!it.key().startsWith(QLatin1Char('_')))
            clean.insert(it.key(), it.value());
    return payroll::save_payroll(ctx, clean, rid.value_or(0));
}

QString PayrollTab::delete_record(qint64 rid)
{
    // Reaching the return means the service threw nothing, so the answer is a fixed word; the
    // employees tab passes on the service's own string instead.
    payroll::delete_payroll(ctx, rid);
    return QStringLiteral("deleted");
}

// Deductions are again gross less net, in step with the list's column. Two payslips with gross
// 50,000,000 and 30,000,000 and net 46,000,000 and 28,000,000 give a count of 2, then 80,000,000,
// 6,000,000 and 74,000,000.
QList<TotalItem> PayrollTab::totals_items(const Rows& rows)
{
    qint64 count = 0;
    qint64 gross = 0;
    qint64 net = 0;
    for (const auto& r : rows) {
        ++count;
        gross += r.value(QStringLiteral("gross")).toLongLong();
        net += r.value(QStringLiteral("net")).toLongLong();
    }
    return {{QStringLiteral("تعداد"), count, {}},
            {QStringLiteral("جمع حقوق و مزایا"), gross, {}},
            {QStringLiteral("جمع کسورات"), gross - net, C()[u"danger"]},
            {QStringLiteral("خالص پرداختی"), net, C()[u"success"]}};
}

QString PayrollTab::filter_caption() { return jalali::year_month_label(year(), month()); }

void PayrollTab::generate()
{
    // Read once, before the question, so the month named in the dialog is the month that is
    // generated.
    const int y = year();
    const int m = month();
    if (!W::confirm(this, QStringLiteral("برای همه کارکنان فعال، لیست حقوق ") + jalali::year_month_label(y, m)
                              + QStringLiteral(" بر اساس حقوق پایه ایجاد شود؟ (ردیف‌های موجود تغییر نمی‌کنند)")))
        return;
    const auto created = W::run_safely(this, [&] { return payroll::generate_month(ctx, y, m); });
    // This tests whether the run succeeded, not how many rows it made. A run that creates 0 rows
    // still reports its count and reloads.
    if (!created)
        return;
    W::toast(this, QString::number(*created) + QStringLiteral(" ردیف حقوق ایجاد شد."), 2600, QStringLiteral("success"));
    // The filters have not changed, so nothing else would bring the new rows into the list.
    reload();
}

void PayrollTab::payslip()
{
    // The payslip printed is the stored one with the current id, so edits not yet saved in the
    // form are not passed to the report.
    if (!current_id) {
        W::info(this, QStringLiteral("یک ردیف حقوق را انتخاب کنید."));
        return;
    }
    const qint64 id = *current_id;
    // The shared pointer lets the preview hold the report after this function returns. When
    // building it fails, show_report is still called, with a null report.
    const auto report = W::run_safely(this, [&] {
        return std::make_shared<app::reports::engine::Report>(app::reports::catalog::payslip(ctx, id));
    });
    app::reports::preview::show_report(this, &ctx, report ? *report : nullptr);
}

// ---------------------------------------------------------------- the page

PayrollPage::PayrollPage(app::services::base::Context& context, QWidget*, QWidget* place)
    : TabsPage(context,
               {tab_of<PayrollTab>(context, QStringLiteral("حقوق ماهانه")),
                tab_of<EmployeesTab>(context, QStringLiteral("کارکنان"))},
               Build::Now, place)
{
    // The indexes follow the order of the tab list above, and static_cast checks nothing at run
    // time. Reordering the tabs means changing both lines here, or each pointer would have the
    // wrong type.
    payroll_tab = static_cast<PayrollTab*>(tabs->widget(0));
    employees_tab = static_cast<EmployeesTab*>(tabs->widget(1));
}

}  // namespace app::ui::pages::finance_pages
