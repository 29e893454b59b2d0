// The report centre's lists that come from the company file (drivers, recent
// bills, branches, destinations, customers) and the debtors report's smart
// flags with their actions.

#include "app/services/base/base.h"
#include "app/services/bills/bills.h"
#include "app/services/branches.h"
#include "app/services/debts/debts.h"
#include "app/services/smart_checks/smart_checks.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/pages/after_receipt/after_receipt_page.h"
#include "app/ui/pages/drivers/drivers.h"
#include "app/ui/pages/reports/reports_page.h"
#include "app/ui/smart_flags/smart_flags.h"
#include "app/ui/widgets/safe_call.h"
#include "app/ui/widgets/search_combo.h"

#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStandardItemModel>

#include <future>

namespace app::ui::pages::reports_page {

namespace W = app::ui::widgets;
namespace flags_ui = app::ui::smart_flags;
namespace checks = app::services::smart_checks;

// ---------------------------------------------------------------- reading the lists

namespace {

// Runs one read and turns a throw into an empty optional, so a list that cannot be read does not
// stop the reads after it.
template <class Read>
auto attempt(std::exception_ptr& failure, Read read) -> std::optional<decltype(read())>
{
    try {
        return read();
    } catch (...) {
        // Keeps only the first exception. If the bills and the branches both throw, both come back
        // as nullopt and `failure` holds the bills' one.
        if (!failure)
            failure = std::current_exception();
        return std::nullopt;
    }
}

// Wraps each typed id in a QVariant so that lists with different id types fit the one Options
// type; the order of the pairs is kept.
template <class Id>
Options as_options(const QList<QPair<QString, Id>>& pairs)
{
    Options out;
    out.reserve(pairs.size());
    for (const auto& [label, id] : pairs)
        out.append({label, QVariant(id)});
    return out;
}

}  // namespace

// Two threads each fill a Choices of their own, and the results are joined only after the worker
// has ended, so no lock is needed on them. `ctx` is used by both threads and must outlive the
// call.
Choices read_choices(Context& ctx)
{
    // The drivers are the long read: the other lists are read beside them, on
    // a connection of their own.
    auto rest = std::async(std::launch::async, [&ctx] {
        Choices part;
        // Each list the user may not read stays unread; the others fill all the same.
        if (ctx.can(QStringLiteral("bills.view")))
            part.bills = attempt(part.failure, [&] { return as_options(app::services::bills::recent_options(ctx)); });
        if (ctx.can(QStringLiteral("branches.view")))
            part.branches =
                attempt(part.failure, [&] { return as_options(app::services::branches::options(ctx, true)); });
        // Destinations are plain strings without an id, so they skip as_options.
        if (ctx.can(QStringLiteral("debts.view")))
            part.destinations = attempt(part.failure, [&] { return app::services::debts::distinct_destinations(ctx); });
        return part;
    });
    Choices got;
    got.drivers = attempt(got.failure, [&] { return app::ui::pages::drivers::driver_options(ctx, true); });
    // Waits for the worker. Something thrown outside `attempt`, for instance by `ctx.can`, comes
    // out here instead of landing in `failure`.
    Choices part = rest.get();
    got.bills = std::move(part.bills);
    got.branches = std::move(part.branches);
    got.destinations = std::move(part.destinations);
    // A failed driver read takes precedence; the worker's failure is passed on only when the
    // drivers were read.
    if (!got.failure)
        got.failure = part.failure;
    return got;
}

// Reads in the background through read_choices and fills the widgets in the second callback. The
// ticket ties an answer to the call that asked for it, so of two overlapping refreshes only the
// later one fills the lists.
void ReportsPage::refresh()
{
    const quint64 ticket = _load.start();
    // The worker captures the Context itself and not the page, so the read touches no widget.
    W::run_unveiled(this, [&ctx = ctx] { return read_choices(ctx); }, [this, ticket](std::optional<Choices> got) {
        if (!_load.current(ticket))
            return;
        _load.landed(ticket);
        // Without a result the lists stay as they were.
        if (got)
            _fill_choices(*got);
    });
}

// Missing lists are treated in two ways: drivers and bills keep their present entries, while
// branches and destinations fall back to the single "all" entry.
void ReportsPage::_fill_choices(const Choices& got)
{
    if (got.drivers) {
        // Both driver choices share the entries; each keeps its own choice.
        const QVariant chosen = drv->current_data();
        const QVariant filtered = d_driver->current_data();
        driver_items->set_items(*got.drivers);
        drv->set_data(chosen);
        d_driver->set_data(filtered);
    }
    if (got.bills)
        bill_sel->set_items(*got.bills);
    _fill_branch_filter(got.branches.value_or(Options()));
    _fill_debtor_filters(got.destinations.value_or(QStringList()));
    // Rethrown last, when the lists that could be read are already in place.
    if (got.failure)
        W::run_safely(this, [&] { std::rethrow_exception(got.failure); });
}

// Rebuilds the box and finds the old choice by id, not by row. If the branch chosen at row 2 now
// stands at row 4, row 4 is selected; if it is gone, findData gives -1 and row 0, "all branches",
// is taken.
void ReportsPage::_fill_branch_filter(const Options& branches)
{
    const QVariant chosen = r_branch->count() ? r_branch->currentData() : QVariant();
    // Keeps the clearing and refilling from being signalled as changes of choice.
    const QSignalBlocker block(r_branch);
    r_branch->clear();
    r_branch->addItem(QStringLiteral("همه شعبه‌ها"), QVariant());
    for (const auto& [name, id] : branches)
        r_branch->addItem(name, id);
    const int at = chosen.isNull() ? -1 : r_branch->findData(chosen);
    r_branch->setCurrentIndex(at < 0 ? 0 : at);
}

// The destinations of the debtor box; its driver choice shares the entries
// `_fill_choices` sets.
void ReportsPage::_fill_debtor_filters(const QStringList& destinations)
{
    // Same scheme as the branch box, but the destination's text is both label and data, so the
    // choice is kept by its text.
    const QVariant chosen = d_dest->count() ? d_dest->currentData() : QVariant();
    const QSignalBlocker block(d_dest);
    d_dest->clear();
    d_dest->addItem(QStringLiteral("همه مقصدها"), QVariant());
    for (const QString& place : destinations)
        d_dest->addItem(place, place);
    const int at = chosen.isNull() ? -1 : d_dest->findData(chosen);
    d_dest->setCurrentIndex(at < 0 ? 0 : at);
}

// ---------------------------------------------------------------- customers

void ReportsPage::_lookup_customers()
{
    const QString text = c_text->text().trimmed();
    // The ticket is taken before the test for empty text, so emptying the line also overtakes a
    // lookup still under way and its late answer cannot refill the list.
    const quint64 ticket = _customers.start();
    if (text.isEmpty() || !ctx.can(QStringLiteral("bills.view"))) {
        _customers.landed(ticket);
        c_items->clear();
        return;
    }
    W::run_unveiled(
        this, [&ctx = ctx, text] { return app::reports::catalog::customer_matches(ctx, text); },
        [this, ticket](std::optional<QList<QVariantMap>> found) {
            if (!_customers.current(ticket))
                return;
            _customers.landed(ticket);
            // Cleared before the result is tested, so a failed lookup leaves no matches of an
            // earlier text.
            c_items->clear();
            if (!found)
                return;
            for (const QVariantMap& row : *found) {
                const QString name = row.value(QStringLiteral("name")).toString();
                const QString code = row.value(QStringLiteral("code")).toString();
                // Name "A" with code "12" shows as "A  |  12"; with one of them empty, the other
                // stands alone.
                const QString label = name.isEmpty() ? code
                                      : code.isEmpty() ? name
                                                       : name + QStringLiteral("  |  ") + code;
                auto* item = new QStandardItem(label);
                // The value behind the label: the code, or the name when there is no code. The
                // completer's handler copies it to `_picked_value`.
                item->setData(code.isEmpty() ? name : code, Qt::UserRole);
                item->setEditable(false);
                c_items->appendRow(item);
            }
            // The answer comes later than the typing, so the popup opens only if the user is still
            // in the field.
            if (c_items->rowCount() > 0 && c_text->hasFocus())
                c_completer->complete();
        });
}

// A pick counts only while the line equals its label exactly, so editing needs no reset of the
// pick. With "A  |  12" picked the result is "12"; once the line is cut to "A" it is "A".
QString ReportsPage::customer_value() const
{
    const QString shown = c_text->text();
    if (!_picked_label.isEmpty() && shown == _picked_label)
        return _picked_value;
    return shown;
}

// ---------------------------------------------------------------- debtor flags

void ReportsPage::_refresh_debtor_flags()
{
    // Raised even when the checks are switched off, so a check already running cannot bring its
    // flags back.
    const quint64 ticket = ++_flags_ticket;
    if (!checks::enabled(ctx)) {
        flags_ui::report_issues(this, QStringLiteral("reports"), {});
        return;
    }
    // The checks read every open debt and plate: off the UI thread, the page
    // stays usable meanwhile.
    W::run_unveiled(this, [&ctx = ctx] { return checks::check_debtors_report(ctx); },
                    [this, ticket](std::optional<QList<QVariantMap>> found) {
                        if (ticket != _flags_ticket)
                            return;
                        // Maps action names to the handlers below.
                        const flags_ui::Actions actions{
                            {QStringLiteral("merge_names"), [this](const QVariantMap& f) { _merge_names_flag(f); }},
                            {QStringLiteral("open_bank"), [this](const QVariantMap& f) { _open_bank_flag(f); }},
                            {QStringLiteral("open_similar"), [this](const QVariantMap& f) { _open_similar_flag(f); }},
                            {QStringLiteral("filter_old"), [this](const QVariantMap& f) { _filter_old_flag(f); }}};
                        // A failed check is reported as an empty list.
                        flags_ui::report_issues(this, QStringLiteral("reports"),
                                                found ? *found : QList<QVariantMap>(), actions);
                    });
}

void ReportsPage::_merge_names_flag(const QVariantMap& flag)
{
    if (flags_ui::ask_merge_names(this, ctx, flag))
        _refresh_debtor_flags();
}

// Selects the oldest debts in the age box. The key must match the one given to `d_age` in
// _build_filters; the flag's own data is not needed.
void ReportsPage::_filter_old_flag(const QVariantMap&)
{
    const int at = d_age->findData(QStringLiteral("90+"));
    d_age->setCurrentIndex(at < 0 ? 0 : at);
}

void ReportsPage::_open_bank_flag(const QVariantMap& flag)
{
    const QString key = flag.value(QStringLiteral("data")).toMap().value(QStringLiteral("plate_key")).toString();
    if (key.isEmpty())
        return;
    // The bank numbers are shown only to those who may see drivers or bills;
    // the dialog refuses the others before the driver file is read.
    if (!ctx.can(QStringLiteral("drivers.view")) && !ctx.can(QStringLiteral("bills.view"))) {
        // Thrown inside run_safely so that the refusal takes the same path as a failed read.
        W::run_safely(this, [] {
            throw app::services::base::ServiceError(QStringLiteral("شما مجوز انجام این عملیات را ندارید."));
        });
        return;
    }
    // Two optionals are nested: the outer one is empty when the read failed, the inner one when no
    // driver has this plate.
    const auto file = W::run_safely(this, [&] {
        return ctx.db.fetchone(QStringLiteral("SELECT * FROM drivers WHERE plate_key=:k LIMIT 1"),
                               {{QStringLiteral("k"), key}});
    });
    if (!file)
        return;
    // A plate without a driver row still opens the dialog, with the plate key as the only field.
    const QVariantMap row = *file ? **file : QVariantMap{{QStringLiteral("plate_key"), key}};
    std::unique_ptr<app::ui::pages::after_receipt_page::BankInfoDialog> dlg;
    if (!W::run_safely(this, [&] {
            dlg = std::make_unique<app::ui::pages::after_receipt_page::BankInfoDialog>(this, ctx, row);
        }))
        return;
    // Accepted data may settle the flag, so the checks run again; cancelling leaves the flags
    // alone.
    if (dlg->exec() == QDialog::Accepted)
        _refresh_debtor_flags();
}

// Does nothing when the page does not sit in a MainWindow.
void ReportsPage::_open_similar_flag(const QVariantMap&)
{
    if (auto* main = qobject_cast<app::ui::main_window::MainWindow*>(window()))
        main->open_page(QStringLiteral("drivers"));
}

}  // namespace app::ui::pages::reports_page
