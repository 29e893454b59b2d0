// Loading the payment list and keeping the choice lists in step with it. A
// load reads everything off the UI thread; the rows and ticks on screen stay
// until the new rows arrive, and a newer load drops an older one's result.
#include "app/ui/pages/after_receipt/after_receipt_page.h"
#include "app/ui/pages/after_receipt/internal.h"

#include "app/core/db/compact.h"
#include "app/core/jalali.h"
#include "app/core/log.h"
#include "app/services/address_alias.h"
#include "app/services/after_receipt/after_receipt.h"
#include "app/services/branches.h"
#include "app/services/smart_checks/smart_checks.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/plate_edit.h"
#include "app/ui/widgets/safe_call.h"

#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSet>
#include <QSignalBlocker>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

namespace app::ui::pages::after_receipt_page {

namespace W = app::ui::widgets;
namespace ar = app::services::after_receipt;
namespace alias = app::services::address_alias;
namespace jalali = app::core::jalali;

namespace {

// Reads the payment list and puts it on screen together with the choice lists that depend on it.
// refresh() takes a ticket and copies the filter values, read_page turns them into a PageRead
// without touching a widget, and _show_read applies that result if its ticket is still current.
// _show_read first replaces `rows` and the table's rows in the same order and restores the ticks
// held in _selected; totals, address, destination and group lists follow because they work from
// `rows`. The filter lists are rebuilt with their signals blocked, since a change of their current
// entry is connected to refresh() and would start another load.
const QString ALL_CUSTOMERS = QStringLiteral("همه مشتری‌ها");

// Selects the entry whose data equals `data`; the first entry when none does.
void select_data(QComboBox* box, const QVariant& data)
{
    // A null value means no choice and is not searched for; it takes the same -1 that findData()
    // gives for an unknown value. On an empty box index 0 does not exist, and the box simply stays
    // without a selection.
    const int i = data.isNull() ? -1 : box->findData(data);
    box->setCurrentIndex(i >= 0 ? i : 0);
}

}  // namespace

// Gathers everything one load shows as plain data, so it can run away from the widgets. Each part
// has its own try, and a failure in one leaves the others usable: rows and customers keep their
// exception for _show_read to rethrow, nicknames and branches are logged and left out, and a
// failed flag check travels as text.
PageRead read_page(Context& ctx, const ar::ListFilter& filter, const QString& date_from, const QString& date_to,
                   bool flags_wanted)
{
    PageRead r;
    // The basis travels with its rows, so _rows_basis later names the basis they were read on and
    // not whatever the box says by then.
    r.basis = filter.basis;
    try {
        r.rows = ar::list_items(ctx, filter);
    } catch (...) {
        r.rows_failure = std::current_exception();
    }
    try {
        r.customers = ar::customers_with_after_receipt(ctx, date_from, date_to);
    } catch (...) {
        r.customers_failure = std::current_exception();
    }
    // Collects each trimmed address once, in the order first seen: the set answers whether it is
    // known, the list keeps the order.
    QVariantList addresses;
    QSet<QString> seen;
    for (const QVariantMap& row : r.rows) {
        const QString a = row.value(QStringLiteral("address")).toString().trimmed();
        if (!a.isEmpty() && !seen.contains(a)) {
            seen.insert(a);
            addresses << a;
        }
    }
    // Without nicknames the addresses are shown as they are.
    try {
        r.nicknames = alias::nicknames_for(ctx, addresses);
    } catch (const std::exception& e) {
        log().warning(QStringLiteral("address nicknames not read: %1").arg(QString::fromUtf8(e.what())));
    }
    // Without `branches.view` the branch choice keeps its first entry only.
    if (ctx.can(QStringLiteral("branches.view"))) {
        try {
            r.branches = app::services::branches::options(ctx, true);
        } catch (const std::exception& e) {
            log().warning(QStringLiteral("branch list not read: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    try {
        // flags_on is set before the detection, so it is already true if detect_issues() throws
        // and _report_flags then reaches its error branch. Rows that could not be read are not
        // checked, as an empty list would wrongly count as free of issues.
        r.flags_on = app::services::smart_checks::enabled(ctx);
        if (r.flags_on && flags_wanted && !r.rows_failure)
            r.flags = ar::detect_issues(ctx, r.rows, jalali::today());
    } catch (const std::exception& e) {
        log().error(QStringLiteral("smart checks failed: %1").arg(QString::fromUtf8(e.what())));
        r.flags_error = QString::fromUtf8(e.what());
    }
    // Every row gets its tick key here, before the conversion, so both forms of the row carry it.
    // The real ticks are in the page's _selected, which this function does not have; _show_read
    // sets them afterwards.
    const QString sel = QStringLiteral("_sel");
    for (QVariantMap& row : r.rows)
        row.insert(sel, false);
    r.table_rows = app::core::db::from_maps(r.rows);
    return r;
}

// ---------------------------------------------------------------- loading

ar::ListFilter AfterReceiptPage::list_filter() const
{
    // Reads the widgets directly, so it has to run before the work is handed to another thread.
    // The entries for "all" carry an empty or null value and come out as empty text or branch 0;
    // an empty plate box leaves f.plate at its default.
    ar::ListFilter f;
    f.date_from = d_from->value();
    f.date_to = d_to->value();
    f.q = search->text();
    f.status = status->currentData().toString();
    f.customer = customer_text();
    f.basis = basis_key();
    if (!plate_search->is_empty())
        f.plate = plate_search->search_value();
    f.address = address->currentData().toString();
    f.branch_id = branch->currentData().toLongLong();
    return f;
}

void AfterReceiptPage::refresh()
{
    // Taking the ticket first makes this the newest load; a result still on its way from an
    // earlier call no longer counts as current.
    const quint64 ticket = _loads.start();
    const ar::ListFilter filter = list_filter();
    const QString from = d_from->value();
    const QString to = d_to->value();
    // The range is noted when the load starts, not when it lands, so a date box that announces the
    // same date again meanwhile does not start a second load.
    _loaded_from = from;
    _loaded_to = to;
    const bool flags_wanted = status->currentData().toString() != QLatin1String("paid");
    // The worker captures the context by reference and the filter values by copy, but not `this`,
    // so the reading part does not depend on the page or its widgets.
    Context& c = ctx;
    W::run_veiled(
        table, QStringLiteral("در حال خواندن فهرست..."),
        [&c, filter, from, to, flags_wanted] {
            return std::make_shared<PageRead>(read_page(c, filter, from, to, flags_wanted));
        },
        [this, ticket](std::optional<std::shared_ptr<PageRead>> read) {
            if (!_loads.current(ticket))
                return;
            _loads.landed(ticket);
            // When the worker returned nothing, a default PageRead takes the same path and leaves
            // the list empty.
            _show_read(read ? std::move(**read) : PageRead{});
        });
}

void AfterReceiptPage::_show_read(PageRead&& read)
{
    if (read.rows_failure) {
        // The exception is rethrown here so that run_safely handles it where the page lives. Both
        // forms of the rows are then cleared, so the old rows are not left standing under the new
        // filter.
        W::run_safely(this, [&] { std::rethrow_exception(read.rows_failure); });
        read.rows.clear();
        read.table_rows.clear();
    }
    // The rows shown so far are let go on a pool thread: freeing thousands of
    // row maps and cells is the longest part of putting a new list up.
    auto previous = std::make_shared<std::pair<QList<QVariantMap>, W::Rows>>(std::move(rows), table->rows());
    rows = std::move(read.rows);
    _rows_basis = read.basis;
    // Ticks survive a reload by bill id, but only for bills still listed. With 5, 8 and 9 ticked
    // and a new list of 8, 9 and 12, the 5 is forgotten and 8 and 9 stay ticked.
    QSet<qint64> listed;
    for (const QVariantMap& row : std::as_const(rows))
        listed.insert(row.value(QStringLiteral("id")).toLongLong());
    _selected.intersect(listed);
    // The rows arrive with every tick cleared; the ticks kept are set again in
    // both forms.
    W::Rows table_rows = std::move(read.table_rows);
    const QString sel = QStringLiteral("_sel");
    // The loop below writes to rows[i] and table_rows[i] with one index, so both must have the
    // same length and order. If the lengths differ, the table form is made again from `rows`.
    if (table_rows.size() != rows.size()) {
        for (QVariantMap& row : rows)
            row.insert(sel, false);
        table_rows = app::core::db::from_maps(rows);
    }
    if (!_selected.isEmpty()) {
        const QString id = QStringLiteral("id");
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QVariantMap& row = rows[i];
            if (!_selected.contains(row.value(id).toLongLong()))
                continue;
            row.insert(sel, true);
            table_rows[i].insert(sel, true);
        }
    }
    table->set_rows(std::move(table_rows));
    // Started after set_rows(), once the table has its new rows. `previous` is moved into the
    // task, so no pointer to the old pair remains here and it is destroyed on the pool thread.
    QThreadPool::globalInstance()->start([held = std::move(previous)]() mutable { held.reset(); });
    // With no tick the cards count every row: the one sum serves both.
    const QVariantMap all = ar::totals(rows);
    _every_totals = all;
    _positions.clear();
    _update_cards(_selected.isEmpty() ? &all : nullptr);
    update_basis_note(all);
    // The customers come from their own query by date range alone, so the list offers names that
    // the other filters currently exclude.
    _refresh_customer_list(read.customers, read.customers_failure);
    _refresh_address_list(read.nicknames);
    _refresh_dest_list();
    _put_branches(read.branches);
    _refresh_group_values();
    _report_flags(read.flags, read.flags_error, read.flags_on);
    ++loads_shown;
}

QString AfterReceiptPage::basis_key() const
{
    // A box without a current entry gives empty data, which is read as "bill", so callers do not
    // get an empty key.
    const QString key = basis->currentData().toString();
    return key.isEmpty() ? QStringLiteral("bill") : key;
}

void AfterReceiptPage::basis_changed()
{
    const QString key = basis_key();
    // Only a user who may edit bills stores the company's basis; anyone else
    // sees the list on the chosen basis and changes no setting.
    if (ctx.can(QStringLiteral("bills.edit")))
        W::run_safely(this, [&] { ar::set_freight_basis(ctx, key); });
    // The constructor hides these same four columns when the stored basis is not "delivery"; a
    // change to one list belongs in the other too.
    const QStringList keys{QStringLiteral("bill_tons"), QStringLiteral("delivered_tons"), QStringLiteral("pay_freight"),
                           QStringLiteral("freight_diff")};
    for (const QString& k : keys) {
        if (key == QLatin1String("delivery"))
            table->show_column(k);
        else
            table->hide_column(k);
    }
    // The filter carries the chosen basis, so the reload applies it even where nothing was stored.
    refresh();
}

QList<QVariantMap> AfterReceiptPage::selected_rows() const
{
    // Returns the highlighted rows, which are not the same as the ticked ones. Sorting can put a
    // source row at another position, so each index is mapped back first: if the third visible
    // line is source row 7, the id is taken from row 7 and the full map with that id is looked up
    // in `rows`.
    QList<QVariantMap> out;
    const W::Rows& model_rows = table->rows();
    for (const QModelIndex& index : table->selectionModel()->selectedRows()) {
        const int r = table->proxy->mapToSource(index).row();
        if (r < 0 || r >= model_rows.size())
            continue;
        const qint64 id = model_rows.at(r).value(QStringLiteral("id")).toLongLong();
        for (const QVariantMap& row : rows)
            if (row.value(QStringLiteral("id")).toLongLong() == id) {
                out << row;
                break;
            }
    }
    return out;
}

void AfterReceiptPage::_toggle_search(bool checked)
{
    search->setVisible(checked);
    if (checked) {
        search->setFocus();
        return;
    }
    // Closing the field also removes its text, so a search out of sight cannot go on narrowing the
    // list. clear() starts the search timer through textChanged; the timer is stopped because the
    // reload happens at once and would otherwise be repeated.
    if (!search->text().trimmed().isEmpty()) {
        search->clear();
        _search_timer->stop();
        refresh();
    }
}

// ---------------------------------------------------------------- choice lists

void AfterReceiptPage::_fill_branch_list()
{
    // Reads the branches directly while the page is being built; later loads bring them in their
    // PageRead. Without the right, or after a failed read, `options` stays empty and only the
    // first entry is offered.
    std::optional<QList<QPair<QString, qint64>>> options;
    if (ctx.can(QStringLiteral("branches.view"))) {
        try {
            options = app::services::branches::options(ctx, true);
        } catch (const std::exception& e) {
            log().warning(QStringLiteral("branch list not read: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    _put_branches(options);
}

void AfterReceiptPage::_put_branches(const std::optional<QList<QPair<QString, qint64>>>& options)
{
    // The choice is taken before clear() wipes it, and on the first fill there is none. A branch
    // that is no longer offered falls back to the first entry.
    const QVariant kept = branch->count() > 0 ? branch->currentData() : QVariant();
    const QSignalBlocker block(branch);
    branch->clear();
    branch->addItem(QStringLiteral("همه شعبه‌ها"), QVariant());
    if (options)
        for (const auto& [name, id] : *options)
            branch->addItem(name, id);
    select_data(branch, kept);
}

void AfterReceiptPage::_refresh_customer_list(const QList<QVariantMap>& customers, std::exception_ptr failure)
{
    // Tells a picked entry from typed text by comparing the edit field with the entry's own text.
    // A picked customer is remembered by the name in its data, because the visible text includes
    // the number of bills and may differ after each load. With the first entry picked, both
    // strings stay empty.
    QString kept_name;
    QString kept_typed;
    const int i = customer->currentIndex();
    if (i >= 0 && customer->currentText() == customer->itemText(i))
        kept_name = customer->itemData(i).toString();
    else
        kept_typed = customer->currentText();
    // A failed read is reported, then the rebuild goes on with no customers, so the chosen name is
    // still carried over below.
    if (failure)
        W::run_safely(this, [&] { std::rethrow_exception(failure); });
    const QSignalBlocker block(customer);
    customer->clear();
    customer->addItem(ALL_CUSTOMERS, QString());
    for (const QVariantMap& c : customers) {
        const QString name = c.value(QStringLiteral("name")).toString();
        customer->addItem(name + QStringLiteral(" (") + QString::number(c.value(QStringLiteral("bills")).toLongLong())
                              + QStringLiteral(" بارنامه)"),
                          name);
    }
    if (!kept_name.isEmpty()) {
        const int at = customer->findData(kept_name);
        if (at >= 0) {
            customer->setCurrentIndex(at);
        } else {
            // A customer missing from the new list stays in the field as typed text, so
            // customer_text() still filters by it. The order matters: choosing an entry writes
            // that entry's text into the field, so the kept name has to be set after it.
            customer->setCurrentIndex(0);
            customer->setEditText(kept_name);
        }
    } else if (!kept_typed.isEmpty()) {
        customer->setCurrentIndex(0);
        customer->setEditText(kept_typed);
    } else {
        customer->setCurrentIndex(0);
    }
}

QString AfterReceiptPage::customer_text() const
{
    // A picked entry gives the bare name from its data, without the bill count shown beside it.
    // The first entry has empty data and falls through to the comparison below, where its label
    // counts as no filter.
    const int i = customer->currentIndex();
    if (i >= 0 && customer->currentText() == customer->itemText(i)) {
        const QString data = customer->itemData(i).toString();
        if (!data.isEmpty())
            return data;
    }
    const QString typed = customer->currentText().trimmed();
    return typed == ALL_CUSTOMERS ? QString() : typed;
}

void AfterReceiptPage::_refresh_address_list(const QVariantMap& nicknames)
{
    const QString kept = address->currentData().toString();
    std::map<QString, int> counts;  // ordered by the address text's code points
    for (const QVariantMap& row : std::as_const(rows)) {
        const QString a = row.value(QStringLiteral("address")).toString().trimmed();
        if (!a.isEmpty())
            ++counts[a];
    }
    const QSignalBlocker block(address);
    address->clear();
    address->addItem(QStringLiteral("همه آدرس‌ها"), QString());
    for (const auto& [text, n] : counts) {
        QString shown = nicknames.value(alias::key_of(text)).toString();
        // An address without a nickname is shown whole up to 60 characters; a longer one is cut to
        // 59 and an ellipsis. The full address is the entry's data and is what the filter uses, so
        // two addresses with one nickname remain separate entries.
        if (shown.isEmpty())
            shown = text.size() <= 60 ? text : text.left(59) + QStringLiteral("…");
        address->addItem(shown + QStringLiteral(" (") + QString::number(n) + QStringLiteral(")"), text);
    }
    select_data(address, kept.isEmpty() ? QVariant() : QVariant(kept));
}

void AfterReceiptPage::_refresh_dest_list()
{
    // Offers the distinct destinations of the rows now listed, sorted. A kept choice that no
    // longer occurs falls back to the first entry.
    const QString kept = fit_dest->currentData().toString();
    QStringList dests;
    QSet<QString> seen;
    const QString key = QStringLiteral("destination");
    for (const QVariantMap& row : std::as_const(rows)) {
        const QString d = row.value(key).toString().trimmed();
        if (!d.isEmpty() && !seen.contains(d)) {
            seen.insert(d);
            dests << d;
        }
    }
    std::sort(dests.begin(), dests.end());
    const QSignalBlocker block(fit_dest);
    fit_dest->clear();
    fit_dest->addItem(QStringLiteral("همه مقصدها"), QString());
    for (const QString& d : dests)
        fit_dest->addItem(d, d);
    select_data(fit_dest, kept.isEmpty() ? QVariant() : QVariant(kept));
}

void AfterReceiptPage::clear_filters()
{
    const jalali::YearMonth ym = jalali::current_year_month();
    // Every box here except none of the plate field is silenced, so a reset of many filters leads
    // to the single refresh() at the end. blockSignals() returns the earlier state, kept in `was`
    // at the same index, and the scope guard puts it back even if a setter throws.
    const QList<QObject*> quiet{d_from, d_to, customer, address, search, status, branch};
    QList<bool> was;
    for (QObject* o : quiet)
        was << o->blockSignals(true);
    {
        const auto restore = qScopeGuard([&] {
            for (int i = 0; i < quiet.size(); ++i)
                quiet[i]->blockSignals(was[i]);
        });
        d_from->setValue(jalali::month_range(ym.year, ym.month).first);
        d_to->setValue(jalali::today());
        customer->setCurrentIndex(0);
        // If the index is already 0, setCurrentIndex(0) changes nothing and typed text would stay
        // in the field, so the first entry's text is written explicitly.
        customer->setEditText(customer->count() > 0 ? customer->itemText(0) : QString());
        address->setCurrentIndex(0);
        branch->setCurrentIndex(0);
        search->clear();
        select_data(status, QStringLiteral("pending"));
    }
    const bool had_plate = !plate_search->is_empty();
    plate_search->clear();
    if (had_plate)
        _plate_timer->stop();
    // The plate field is not among the silenced boxes, so clearing it can start its timer. Pending
    // timers are stopped because each would repeat the load below.
    _plate_timer->stop();
    _search_timer->stop();
    refresh();
}

}  // namespace app::ui::pages::after_receipt_page
