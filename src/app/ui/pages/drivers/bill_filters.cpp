// The bills page's filters: the day or range, the day steps, the branch and
// the list's load and totals they narrow.

#include "app/core/jalali.h"
#include "app/services/bills/bills.h"
#include "app/services/branches.h"
#include "app/ui/pages/drivers/drivers.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/layouts.h"
#include "app/ui/widgets/safe_call.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace app::ui::pages::drivers {

namespace W = app::ui::widgets;
namespace bills = app::services::bills;
namespace jalali = app::core::jalali;
using app::ui::theme::C;

// Builds the row from start to end and connects each control to `reload`. Filling must not trigger
// loads: the flag box gets its entries before it is connected, and the branch box is filled under
// a signal blocker.
void BillsPage::_build_filters(W::FlowLayout* row)
{
    // Each box is made in its caption's host, which is in the row before the
    // box is made (see `widgets::Page`).
    QWidget* page = row->parentWidget();
    // Returns the host so that the caller can create its box with that parent and then add it next
    // to the caption.
    const auto captioned = [row, page](QWidget* caption) {
        QWidget* host = W::caption_host(page);
        row->addWidget(host);
        host->layout()->addWidget(caption);
        return host;
    };
    btn_prev_day = W::button(QString(), QStringLiteral("chevron_right"), {}, [this] { shift_day(-1); },
                             QStringLiteral("روز قبل"));
    row->addWidget(btn_prev_day);
    QWidget* host = captioned(W::label(QStringLiteral("از"), QStringLiteral("Muted")));
    d_from = new W::DateEdit(QStringLiteral("today"), host, true);
    host->layout()->addWidget(d_from);
    host = captioned(W::label(QStringLiteral("تا"), QStringLiteral("Muted")));
    d_to = new W::DateEdit(QStringLiteral("today"), host, true);
    host->layout()->addWidget(d_to);
    btn_next_day = W::button(QString(), QStringLiteral("chevron_left"), {}, [this] { shift_day(1); },
                             QStringLiteral("روز بعد"));
    row->addWidget(btn_next_day);
    flag_filter = new QComboBox(page);
    // The first entry added to an empty combo box moves its index from -1 to 0, which emits
    // `currentIndexChanged`; the connection is therefore made only after the entries are in.
    flag_filter->addItem(QStringLiteral("همه بارنامه‌ها"), QStringLiteral("all"));
    flag_filter->addItem(QStringLiteral("فقط بدهکاران"), QStringLiteral("debtor"));
    flag_filter->addItem(QStringLiteral("فقط پس از رسید"), QStringLiteral("after_receipt"));
    flag_filter->addItem(QStringLiteral("تسویه‌شده (بدون بدهی)"), QStringLiteral("paid"));
    row->addWidget(flag_filter);
    connect(flag_filter, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    connect(d_from, &W::DateEdit::changed, this, [this] { reload(); });
    connect(d_to, &W::DateEdit::changed, this, [this] { reload(); });
    branch_caption = W::label(QStringLiteral("شعبه:"), QStringLiteral("Muted"));
    host = captioned(branch_caption);
    branch_filter = new QComboBox(host);
    branch_filter->setMinimumWidth(130);
    host->layout()->addWidget(branch_filter);
    connect(branch_filter, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    _fill_branch_filter();
}

// Runs when the filters are built and again at each `refresh_options`, so it has to keep the
// user's choice and start no reload of its own.
void BillsPage::_fill_branch_filter()
{
    // Without the right to see branches the filter is hidden: it lists all.
    if (!may_view_branches()) {
        // Clearing and refilling change the current index, and each change would otherwise call
        // `reload`.
        const QSignalBlocker block(branch_filter);
        branch_filter->clear();
        branch_filter->addItem(QStringLiteral("همه شعبه‌ها"), QVariant());
        branch_filter->setVisible(false);
        branch_caption->setVisible(false);
        branch_filter->setProperty("hidden_by_permission", true);
        return;
    }
    // Read before `clear()`, which discards it. On the first run the box is empty and the value
    // stays null.
    const QVariant previous = branch_filter->count() > 0 ? branch_filter->currentData() : QVariant();
    const QSignalBlocker block(branch_filter);
    branch_filter->clear();
    branch_filter->addItem(QStringLiteral("همه شعبه‌ها"), QVariant());
    for (const auto& [name, id] : app::services::branches::options(ctx, true))
        branch_filter->addItem(name, id);
    // With branch 7 selected before, its new position is looked up; if 7 is no longer among the
    // options, `findData` gives -1 and the choice falls back to entry 0, all branches.
    const int i = previous.isNull() ? 0 : branch_filter->findData(previous);
    branch_filter->setCurrentIndex(i >= 0 ? i : 0);
}

// Gives a day only when both ends hold the same date. An unset start gives nothing, even if the
// end is unset too.
std::optional<QString> BillsPage::single_day() const
{
    const QString from = d_from->value();
    if (from.isNull() || from != d_to->value())
        return std::nullopt;
    return from;
}

// Steps from the start date and collapses a range to one day: from day 10 to day 15, a step of 1
// sets both ends to day 11. With no start date it counts from today, so -1 gives yesterday.
void BillsPage::shift_day(int delta)
{
    const QString base = d_from->value().isNull() ? jalali::today() : d_from->value();
    const QString day = jalali::add_days(base, delta);
    {
        // Keeps the start's change silent, so no reload can run with the new start and the old
        // end. The end is set last, with its signal live, when both fields already agree.
        const QSignalBlocker block(d_from);
        d_from->setValue(day);
    }
    d_to->setValue(day);
}

// A snapshot of the filters as plain values, under the keys `list_loader` reads. The null checks
// let it be called before the controls exist.
QVariantMap BillsPage::filter_state() const
{
    return {
        {QStringLiteral("q"), search ? search->text() : QString()},
        {QStringLiteral("from"), d_from ? d_from->value() : QString()},
        {QStringLiteral("to"), d_to ? d_to->value() : QString()},
        {QStringLiteral("flag"), flag_filter ? flag_filter->currentData() : QVariant()},
        {QStringLiteral("branch"), branch_filter ? branch_filter->currentData() : QVariant()},
    };
}

// Turns the snapshot into a service filter and returns the function that does the reading. No
// widget is touched in that function, so later edits in the filter row do not alter a load already
// prepared.
BillsPage::Loader BillsPage::list_loader(const QVariantMap& filters)
{
    bills::ListFilter filter;
    filter.date_from = filters.value(QStringLiteral("from")).toString();
    filter.date_to = filters.value(QStringLiteral("to")).toString();
    filter.q = filters.value(QStringLiteral("q")).toString();
    const QString flag = filters.value(QStringLiteral("flag")).toString();
    // A missing or null flag means no narrowing, the same as the first entry of the flag box.
    filter.flag = flag.isEmpty() ? QStringLiteral("all") : flag;
    // The null data of the "all branches" entry becomes 0 here.
    filter.branch_id = filters.value(QStringLiteral("branch")).toLongLong();
    // The filter is copied into the closure but the context is only referenced, so the context
    // must outlive the loader.
    return [&ctx = ctx, filter] { return read_bill_rows(ctx, filter); };
}

// Sums the rows it is given rather than querying again, so the totals cover exactly those rows.
QList<W::TotalItem> BillsPage::totals_items(const Rows& rows)
{
    const bills::Totals t = bills::totals(rows);
    return {{QStringLiteral("تعداد"), t.count, {}},
            {QStringLiteral("کرایه"), t.freight_amount, {}},
            {QStringLiteral("سهم راننده"), t.commission_amount, C()[u"primary"]},
            {QStringLiteral("کمیسیون شرکت"), t.company_share, C()[u"success"]},
            {QStringLiteral("بدهکار"), t.debtors, C()[u"danger"]},
            {QStringLiteral("پس از رسید"), t.after_receipt, C()[u"violet"]}};
}

// Uses the visible rows, so rows the table hides are left out of the totals.
void BillsPage::_retotal() { totals->set_items(totals_items(table->visible_rows())); }

// Always names both ends; a single day appears as from that day to the same day.
QString BillsPage::filter_caption()
{
    return QStringLiteral("از ") + d_from->value() + QStringLiteral(" تا ") + d_to->value();
}

}  // namespace app::ui::pages::drivers
