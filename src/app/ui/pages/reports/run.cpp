// Choosing a report, the period shortcuts, resetting the filters and running
// the chosen report into the preview.

#include "app/core/jalali.h"
#include "app/ui/preview.h"
#include "app/ui/pages/reports/reports_page.h"
#include "app/ui/smart_flags/smart_flags.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/money_edit.h"
#include "app/ui/widgets/plate_edit.h"
#include "app/ui/widgets/search_combo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <initializer_list>

namespace app::ui::pages::reports_page {

namespace W = app::ui::widgets;
namespace jalali = app::core::jalali;
using app::reports::catalog::ReportArgs;
using app::reports::engine::Report;
using app::ui::theme::C;

// ---------------------------------------------------------------- period shortcuts

Span quarter_of(int y, int m)
{
    const int q0 = 3 * ((m - 1) / 3) + 1;
    return {y, q0, y, q0 + 2};
}

Span last_months(int y, int m, int n)
{
    const jalali::YearMonth start = jalali::shift_month(y, m, -(n - 1));
    return {start.year, start.month, y, m};
}

Span year_of(int y) { return {y, 1, y, 12}; }

void ReportsPage::_set_period(int y1, int m1, int y2, int m2)
{
    const auto year_at = [](QComboBox* box, int y) { return qMax(0, box->findData(y)); };
    p_y1->setCurrentIndex(year_at(p_y1, y1));
    p_m1->setCurrentIndex(m1 - 1);
    p_y2->setCurrentIndex(year_at(p_y2, y2));
    p_m2->setCurrentIndex(m2 - 1);
}

namespace {
void set_span(ReportsPage* page, const Span& s) { page->_set_period(s.y1, s.m1, s.y2, s.m2); }
}  // namespace

void ReportsPage::q_quarter()
{
    const auto now = jalali::current_year_month();
    set_span(this, quarter_of(now.year, now.month));
}

void ReportsPage::q_last(int n)
{
    const auto now = jalali::current_year_month();
    set_span(this, last_months(now.year, now.month, n));
}

void ReportsPage::q_year() { set_span(this, year_of(jalali::current_year_month().year)); }

// ---------------------------------------------------------------- choosing

void ReportsPage::select(ReportTile* tile)
{
    for (ReportTile* t : std::as_const(tiles))
        t->setChecked(t == tile);
    current = &tile->item;
    sel_title->setTextFormat(Qt::RichText);
    sel_title->setText(QStringLiteral("<b style='font-size:11pt;color:") + C()[u"text"] + QStringLiteral("'>")
                       + current->title.toHtmlEscaped() + QStringLiteral("</b><br>")
                       + current->desc.toHtmlEscaped());
    stack->setCurrentWidget(pages.value(current->params, pages.value(QString())));
    const QStringList& kinds = current->filters;
    filter_scroll->setVisible(!kinds.isEmpty());
    filter_bill_box->setVisible(kinds.contains(QStringLiteral("cargo")));
    filter_branch_box->setVisible(kinds.contains(QStringLiteral("branch")));
    filter_debtor_box->setVisible(kinds.contains(QStringLiteral("debtor")));
    filter_scroll->updateGeometry();
    // The space under the button goes to the filters while they show.
    panel->lay->setStretch(panel->lay->count() - 1, kinds.isEmpty() ? 1 : 0);
    if (current->key == QLatin1String("debtors")) {
        _refresh_debtor_flags();
    } else {
        // Flags left from the debtors report leave the indicator; a check
        // still running for it is dropped when it lands.
        ++_flags_ticket;
        app::ui::smart_flags::report_issues(this, QStringLiteral("reports"), {});
    }
    btn_show->setEnabled(true);
}

void ReportsPage::clear_report_filters()
{
    r_cargo->setCurrentIndex(0);
    r_ar->setCurrentIndex(0);
    r_min->setValue(0);
    r_max->setValue(0);
    if (r_branch->count())
        r_branch->setCurrentIndex(0);
    d_plate->clear();
    d_driver->set_data(QVariant());
    d_dest->setCurrentIndex(0);
    d_from->setValue(QString());
    d_to->setValue(QString());
    d_age->setCurrentIndex(0);
    d_cat->setCurrentIndex(0);
    d_status->setCurrentIndex(0);
}

// ---------------------------------------------------------------- running

namespace {

QVariant text_or_null(const QString& s) { return s.isNull() ? QVariant() : QVariant(s); }
QVariant amount_or_null(qint64 v) { return v ? QVariant(v) : QVariant(); }

}  // namespace

QVariantMap ReportsPage::filter_map(const CatalogEntry& entry) const
{
    const QStringList& kinds = entry.filters;
    QVariantMap m;
    if (kinds.contains(QStringLiteral("cargo"))) {
        m.insert(QStringLiteral("cargo_kind"), r_cargo->currentData());
        m.insert(QStringLiteral("amount_min"), amount_or_null(r_min->value()));
        m.insert(QStringLiteral("amount_max"), amount_or_null(r_max->value()));
        m.insert(QStringLiteral("has_ar"), r_ar->currentData());
    }
    if (kinds.contains(QStringLiteral("branch"))) {
        const QVariant branch = r_branch->currentData();
        m.insert(QStringLiteral("branch_id"), branch);
        m.insert(QStringLiteral("branch_name"), branch.isNull() ? QVariant() : QVariant(r_branch->currentText()));
    }
    if (kinds.contains(QStringLiteral("debtor"))) {
        m.insert(QStringLiteral("plate"), d_plate->is_empty() ? QVariant() : QVariant(d_plate->search_value()));
        m.insert(QStringLiteral("driver_id"), d_driver->current_data());
        m.insert(QStringLiteral("destination"), d_dest->currentData());
        m.insert(QStringLiteral("date_from"), text_or_null(d_from->value()));
        m.insert(QStringLiteral("date_to"), text_or_null(d_to->value()));
        m.insert(QStringLiteral("age"), d_age->currentData());
        m.insert(QStringLiteral("category"), d_cat->currentData());
        m.insert(QStringLiteral("status"), d_status->currentData());
    }
    return m;
}

void ReportsPage::_refuse(const QString& text) { W::error(this, text); }

std::optional<ReportArgs> ReportsPage::_gather(const CatalogEntry& entry)
{
    ReportArgs a;
    const QString& kind = entry.params;
    // A box holding text that is no date is refused: read as empty it would
    // silently stand for today or for no bound at all. A range that must be
    // whole is refused as incomplete instead, by the span's own check.
    const auto date_refused = [this](std::initializer_list<const W::DateEdit*> boxes) {
        for (const W::DateEdit* box : boxes)
            if (box->value().isNull() && !box->text().trimmed().isEmpty()) {
                _refuse(QStringLiteral("تاریخ معتبر نیست."));
                return true;
            }
        return false;
    };
    const auto span_refused = [this](const QString& from, const QString& to) {
        if (from.isNull() || to.isNull()) {
            _refuse(QStringLiteral("بازه تاریخ را کامل وارد کنید."));
            return true;
        }
        if (from > to) {
            _refuse(QStringLiteral("تاریخ شروع بعد از تاریخ پایان است."));
            return true;
        }
        return false;
    };
    if (kind == QLatin1String("month")) {
        a.y = m_year->currentData().toInt();
        a.m = m_month->currentData().toInt();
    } else if (kind == QLatin1String("period")) {
        a.y1 = p_y1->currentData().toInt();
        a.m1 = p_m1->currentData().toInt();
        a.y2 = p_y2->currentData().toInt();
        a.m2 = p_m2->currentData().toInt();
        if (a.y1 * 12 + a.m1 > a.y2 * 12 + a.m2) {
            _refuse(QStringLiteral("بازه زمانی نامعتبر است (ماه شروع بعد از ماه پایان است)."));
            return std::nullopt;
        }
    } else if (kind == QLatin1String("date")) {
        if (date_refused({d_date}))
            return std::nullopt;
        a.date = d_date->value();
    } else if (kind == QLatin1String("asof")) {
        if (date_refused({a_date}))
            return std::nullopt;
        a.as_of = a_date->value();
        a.detail = a_detail->isChecked();
    } else if (kind == QLatin1String("range")) {
        a.date_from = r_from->value();
        a.date_to = r_to->value();
        if (span_refused(a.date_from, a.date_to))
            return std::nullopt;
    } else if (kind == QLatin1String("driver")) {
        const QVariant id = drv->current_data();
        if (id.isNull()) {
            _refuse(QStringLiteral("راننده را انتخاب کنید."));
            return std::nullopt;
        }
        if (date_refused({drv_from, drv_to}))
            return std::nullopt;
        a.driver_id = id.toLongLong();
        a.date_from = drv_from->value();
        a.date_to = drv_to->value();
    } else if (kind == QLatin1String("customer")) {
        a.customer = customer_value();
        if (a.customer.trimmed().isEmpty()) {
            _refuse(QStringLiteral("نام یا کد ملی مشتری را وارد کنید."));
            return std::nullopt;
        }
        a.date_from = c_from->value();
        a.date_to = c_to->value();
        if (span_refused(a.date_from, a.date_to))
            return std::nullopt;
    } else if (kind == QLatin1String("bill")) {
        const QVariant id = bill_sel->current_data();
        if (id.isNull()) {
            _refuse(QStringLiteral("بارنامه را انتخاب کنید."));
            return std::nullopt;
        }
        a.bill_id = id.toLongLong();
    }
    if (entry.filters.contains(QStringLiteral("debtor")) && date_refused({d_from, d_to}))
        return std::nullopt;
    return a;
}

void ReportsPage::show_selected()
{
    if (!current || _running)
        return;
    const std::optional<ReportArgs> args = _gather(*current);
    if (!args)
        return;
    std::optional<QVariantMap> filters;
    if (!current->filters.isEmpty())
        filters = filter_map(*current);
    _running = true;
    // The builder reads on a worker thread with its own copy of the call; the
    // preview opens on the UI thread once the report is built.
    W::run_veiled(
        this, QStringLiteral("در حال ساخت گزارش..."),
        [&ctx = ctx, fn = current->fn, a = *args, filters] {
            return std::make_shared<Report>(fn(ctx, a, filters ? &*filters : nullptr));
        },
        [this](std::optional<std::shared_ptr<Report>> report) {
            _running = false;
            if (report && *report)
                app::reports::preview::show_report(this, &ctx, *report);
        });
}

}  // namespace app::ui::pages::reports_page
