// The debtors page's selection, its ticks of settling and its bulk actions.

#include "app/core/money.h"
#include "app/services/base/base.h"
#include "app/services/debts/debts.h"
#include "app/ui/pages/debts/debts.h"
#include "app/ui/pages/debts/internal.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/safe_call.h"
#include "app/ui/widgets/ticks.h"
#include "app/ui/widgets/veiled.h"

#include <QLabel>
#include <QPushButton>

namespace app::ui::pages::debts {

namespace W = app::ui::widgets;
namespace svc = app::services::debts;
namespace money = app::core::money;
using app::services::base::ServiceError;

// Builds the closing message of a bulk action. The refusals are cut to the first 15, so the box
// does not grow with the selection: 20 errors give 15 lines, 3 give 3, and none leaves the first
// line alone, without the refusal title.
QString bulk_message(const QString& first_line, const QString& refused_title, const QStringList& errors)
{
    QString text = first_line;
    if (!errors.isEmpty())
        text += QStringLiteral("\n\n") + refused_title + QStringLiteral("\n") + errors.mid(0, 15).join(QLatin1Char('\n'));
    return text;
}

// ---------------------------------------------------------------- selection

QList<qint64> DebtsPage::_selected_ids_in_order() const
{
    // The selection is a hash set and has no order of its own. Walking the table's rows gives the
    // ids in list order and leaves out an id the table does not hold.
    QList<qint64> ids;
    for (const W::RowMap& r : table->rows())
        if (_selected.contains(r.value(K_ID).toLongLong()))
            ids << r.value(K_ID).toLongLong();
    return ids;
}

// A tick is held twice: in the row under K_SEL, which the table shows, and in `_selected`, which
// the bulk actions read. tick_row is handed both so that they change together.
void DebtsPage::toggle_select(W::RowMap& row, bool value)
{
    W::tick_row(table, row, K_SEL, value, _selected);
    _update_sel();
}

void DebtsPage::select_all()
{
    // The summary and the buttons are worked out again only when tick_shown reports true.
    if (W::tick_shown(table, K_SEL, _selected))
        _update_sel();
}

// Derives the selection's label, both bulk buttons and the caption of the select-all button from
// the current state. It must be called after a change of the selection, of the rows or of
// `_bulk_running`, since nothing here watches them.
void DebtsPage::_update_sel()
{
    if (!sel_label || !table)
        return;
    // The count comes from the set, while the sum comes from the rows of the table. They agree as
    // long as the selection holds listed ids only, which the page's list_loaded handler restores
    // after each load.
    const qint64 n = _selected.size();
    qint64 sum = 0;
    int picked = 0;
    if (n > 0) {
        for (const W::RowMap& r : table->rows()) {
            if (_selected.contains(r.value(K_ID).toLongLong())) {
                sum += remaining_of(r);
                ++picked;
            }
        }
    }
    sel_label->setText(n > 0 ? QString::number(n) + QStringLiteral(" مورد انتخاب‌شده | مانده: ")
                                   + W::isolate_ltr(money::fmt_amount(sum))
                             : QString());
    // Each button needs a selection, its own right and no bulk action under way.
    btn_bulk_settle->setEnabled(n > 0 && ctx.can(QStringLiteral("debts.edit")) && !_bulk_running);
    btn_bulk_delete->setEnabled(n > 0 && ctx.can(QStringLiteral("debts.delete")) && !_bulk_running);
    // With 12 rows shown, 12 ticked rows turn the caption into "cancel all" and 11 do not. The
    // test for `picked > 0` keeps an empty list, where 0 equals 0, from offering to cancel.
    const int shown = table->proxy->rowCount();
    btn_sel_all->setText(picked > 0 && picked == shown ? QStringLiteral("لغو انتخاب همه") : QStringLiteral("انتخاب همه"));
}

// ---------------------------------------------------------------- settling and bulk actions

void DebtsPage::bulk_settle()
{
    // The work goes on after this method has returned, so a second call could otherwise start a
    // second run on the same debts.
    if (_bulk_running)
        return;
    // Ticked debts with nothing left to pay are passed over. Remaining amounts of 500, 0 and 300
    // give two ids and a sum of 800, and the question names these figures rather than the size of
    // the selection.
    QList<qint64> ids;
    qint64 sum = 0;
    for (const W::RowMap& r : table->rows()) {
        if (_selected.contains(r.value(K_ID).toLongLong()) && remaining_of(r) > 0) {
            ids << r.value(K_ID).toLongLong();
            sum += remaining_of(r);
        }
    }
    if (ids.isEmpty()) {
        W::info(this, QStringLiteral("در موارد انتخاب‌شده بدهی تسویه‌نشده‌ای نیست."));
        return;
    }
    // The form is emptied after the settlement: typed edits are asked about first.
    if (!can_leave())
        return;
    if (!W::confirm(this, QStringLiteral("مانده ") + QString::number(ids.size()) + QStringLiteral(" بدهی به جمع ")
                              + money::fmt_amount(sum) + QStringLiteral(" ریال امروز به‌صورت نقد در صندوق تسویه شود؟")))
        return;
    // Set before the worker starts, and followed by _update_sel so that the buttons go grey at
    // once. The flag also holds back the settle ticks of single rows.
    _bulk_running = true;
    _update_sel();
    W::run_veiled_steps(this, QStringLiteral("در حال تسویه بدهی‌ها..."),
                        [&ctx = ctx, ids](const W::VeiledProgress& progress) {
                            // The ids are captured by value because this method's locals are gone
                            // while the worker runs. The Context is held by reference and has to
                            // outlive the run.
                            return svc::bulk_settle(ctx, ids, QVariant(), progress);
                        },
                        [this](std::optional<QVariantMap> res) {
                            // Cleared first, on success and failure alike; left set, it would
                            // block the bulk buttons and the settle ticks from then on.
                            _bulk_running = false;
                            // After a failure the selection and the form stay as they are, so the
                            // action can be tried again.
                            if (!res) {
                                _update_sel();
                                return;
                            }
                            // The count and amount reported are those the service returned, which
                            // can be lower than the ones confirmed when some debts were refused.
                            const QString first = QString::number(res->value(QStringLiteral("done")).toLongLong())
                                                  + QStringLiteral(" بدهی به جمع ")
                                                  + money::fmt_amount(res->value(QStringLiteral("amount")).toLongLong())
                                                  + QStringLiteral(" ریال تسویه شد.");
                            W::info(this, bulk_message(first, QStringLiteral("تسویه نشد:"),
                                                       res->value(QStringLiteral("errors")).toStringList()));
                            // The selection is emptied before the reload, because a load ticks its
                            // rows from the selection it finds at the start. The form is cleared
                            // too, as it may hold a debt that was just settled.
                            _selected.clear();
                            reload();
                            clear_form();
                        });
}

void DebtsPage::bulk_delete()
{
    if (_bulk_running)
        return;
    // Unlike settling, deletion takes settled debts too, so the ids are not filtered by what
    // remains.
    const QList<qint64> ids = _selected_ids_in_order();
    if (ids.isEmpty())
        return;
    if (!can_leave())
        return;
    // Serves twice: it adds the warning to the question, and it tells the service whether receipts
    // were part of what the user agreed to.
    bool with_receipts = false;
    qint64 sum = 0;
    for (const W::RowMap& r : table->rows()) {
        if (!_selected.contains(r.value(K_ID).toLongLong()))
            continue;
        // Adds the full debit, not the remainder: a debt of 900 with 400 received counts as 900,
        // and its credit of 400 also sets the flag.
        sum += r.value(QStringLiteral("debit")).toLongLong();
        with_receipts = with_receipts || r.value(QStringLiteral("credit")).toLongLong() != 0;
    }
    QString question = QString::number(ids.size()) + QStringLiteral(" بدهی به جمع ") + money::fmt_amount(sum)
                       + QStringLiteral(" ریال حذف شود؟");
    if (with_receipts)
        question += QStringLiteral("\n\nبرای بعضی از این موارد دریافت ثبت شده است؛ آن دریافت‌ها هم حذف می‌شوند.");
    if (!W::confirm(this, question))
        return;
    _bulk_running = true;
    _update_sel();
    W::run_veiled_steps(this, QStringLiteral("در حال حذف بدهی‌ها..."),
                        [&ctx = ctx, ids, with_receipts](const W::VeiledProgress& progress) {
                            return svc::bulk_delete(ctx, ids, with_receipts, progress);
                        },
                        [this](std::optional<QVariantMap> res) {
                            _bulk_running = false;
                            if (!res) {
                                _update_sel();
                                return;
                            }
                            const QString first = QString::number(res->value(QStringLiteral("done")).toLongLong())
                                                  + QStringLiteral(" بدهی حذف شد.");
                            W::info(this, bulk_message(first, QStringLiteral("حذف نشد:"),
                                                       res->value(QStringLiteral("errors")).toStringList()));
                            // Refused debts lose their tick as well; the message just shown has
                            // named the first of them.
                            _selected.clear();
                            reload();
                            clear_form();
                        });
}

// Ticking settles what remains of one debt; unticking deletes its receipts. The row is not written
// here: the tick follows the stored state when the list is reloaded, so an early return leaves the
// row's data untouched.
void DebtsPage::toggle_settle(W::RowMap& row, bool value)
{
    if (_bulk_running || !check_may_edit())
        return;
    const QString name = row.value(K_DRIVER_NAME).toString();
    const QString question =
        value ? QStringLiteral("مانده بدهی «") + name + QStringLiteral("» به مبلغ ") + money::fmt_amount(remaining_of(row))
                    + QStringLiteral(" ریال امروز به‌صورت نقد در صندوق تسویه شود؟")
              : QStringLiteral("تسویه بدهی «") + name + QStringLiteral("» لغو و همه دریافت‌های آن حذف شود؟");
    if (!W::confirm(this, question))
        return;
    const qint64 id = row.value(K_ID).toLongLong();
    // run_safely reports a failure as an empty result, without its cause. The cause is therefore
    // noted inside the call, and the exception is thrown on for run_safely to handle.
    bool stale = false;
    const auto res = W::run_safely(this, [&] {
        try {
            return svc::toggle_settled(ctx, id, value);
        } catch (const ServiceError& e) {
            stale = e.message() == svc::STATE_CHANGED;
            throw;
        }
    });
    // Other failures leave the list alone, since they do not show that it is out of date.
    if (!res) {
        // The list was older than the ledger: show the ledger as it is now.
        if (stale)
            reload();
        return;
    }
    W::toast(this, value ? QStringLiteral("تسویه ثبت شد.") : QStringLiteral("تسویه لغو شد."), 2600, QStringLiteral("success"));
    reload();
}

}  // namespace app::ui::pages::debts
