// The bills page's selection, its ticks of debtor and after-receipt, and the
// bulk delete.

#include "app/core/money.h"
#include "app/services/bills/bills.h"
#include "app/ui/pages/drivers/drivers.h"
#include "app/ui/pages/drivers/internal.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/safe_call.h"
#include "app/ui/widgets/ticks.h"
#include "app/ui/widgets/veiled.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace app::ui::pages::drivers {

namespace W = app::ui::widgets;
namespace bills = app::services::bills;
using app::core::money::fmt_amount;

// The sum is kept in qint64, and a row without a readable freight adds 0. Two rows of 5000000 and
// 3000000 ask about 2 bills with a total of 8000000. The count covers every row passed, including
// bills the service may still refuse to delete, which is why the question's second line warns
// about them.
QString bulk_delete_question(const Rows& rows)
{
    qint64 freight = 0;
    for (const W::RowMap& r : rows)
        freight += r.value(QStringLiteral("freight_amount")).toLongLong();
    return QString::number(rows.size()) + QStringLiteral(" بارنامه به جمع کرایه ") + fmt_amount(freight)
           + QStringLiteral(" ریال حذف شود؟\nبارنامه‌هایی که بدهی ثبت‌شده یا کرایه پرداخت‌شده دارند حذف نمی‌شوند.");
}

void BillsPage::toggle_select(W::RowMap& row, bool value)
{
    // The set does not exist until the first tick, and it must exist before it is dereferenced
    // below.
    if (!_selected)
        _selected.emplace();
    W::tick_row(table, row, QStringLiteral("_sel"), value, *_selected);
    _update_sel();
}

void BillsPage::select_all()
{
    if (!_selected)
        _selected.emplace();
    W::tick_shown(table, QStringLiteral("_sel"), *_selected);
    _update_sel();
}

void BillsPage::_update_sel()
{
    // Two counts are compared, not ids: with 3 rows shown, 3 or more ticks turn the caption into
    // the one that cancels the selection. An empty list keeps the plain caption because of the
    // shown > 0 test.
    const qint64 n = _selected ? _selected->size() : 0;
    const qint64 shown = table->proxy->rowCount();
    btn_sel_all->setText(shown > 0 && n >= shown ? QStringLiteral("لغو انتخاب همه") : QStringLiteral("انتخاب همه"));
    btn_bulk_delete->setEnabled(n > 0 && ctx.can(QStringLiteral("bills.delete")));
    btn_bulk_delete->setText(n > 0 ? QStringLiteral("حذف ") + QString::number(n) + QStringLiteral(" بارنامه انتخاب‌شده")
                                   : QStringLiteral("حذف انتخاب‌شده‌ها"));
}

void BillsPage::bulk_delete()
{
    // The rows are copied from those the table holds, so a ticked id with no row there is left out
    // of both the question and the deletion.
    Rows picked;
    for (const W::RowMap& r : table->rows())
        if (_selected && _selected->contains(r.value(QStringLiteral("id")).toLongLong()))
            picked << r;
    if (picked.isEmpty()) {
        W::info(this, QStringLiteral("ابتدا بارنامه‌ها را با ستون «انتخاب» تیک بزنید."));
        return;
    }
    // The form is emptied once the bills are gone: typed edits are asked about first.
    if (!can_leave())
        return;
    if (!W::confirm(this, bulk_delete_question(picked)))
        return;
    struct Outcome {
        int deleted = 0;
        QStringList failures;
    };
    // Each bill is deleted by its own call, in its own transaction: those
    // deleted before a refusal stay deleted.
    W::run_veiled(
        this, QStringLiteral("در حال حذف بارنامه‌ها..."),
        [&ctx = ctx, picked] {
            // The work uses only the context and its own copy of the rows; what it has to tell the
            // user travels back in Outcome.
            Outcome out;
            for (const W::RowMap& r : picked) {
                // The try sits inside the loop so that one refusal does not end the run: with 5
                // bills and the second refused, deleted ends at 4 and failures holds one line.
                try {
                    bills::remove(ctx, r.value(QStringLiteral("id")).toLongLong());
                    ++out.deleted;
                } catch (const std::exception& e) {
                    const QString no = r.value(QStringLiteral("bill_no")).toString();
                    out.failures << (no.isEmpty() ? r.value(QStringLiteral("id")).toString() : no) + QStringLiteral(": ")
                                        + QString::fromUtf8(e.what());
                }
            }
            return out;
        },
        [this](std::optional<Outcome> out) {
            // The ticks are dropped whether or not a result came back, as their bills may be gone.
            _selected.emplace();
            if (!out) {
                reload();
                return;
            }
            QString text = QString::number(out->deleted) + QStringLiteral(" بارنامه حذف شد.");
            // At most 12 refusals are listed, which keeps the message short: of 15, the first 12
            // appear.
            if (!out->failures.isEmpty())
                text += QStringLiteral("\n\nحذف نشد:\n") + out->failures.mid(0, 12).join(QLatin1Char('\n'));
            W::info(this, text);
            reload();
            clear_form();
        });
}

void BillsPage::toggle_debtor(W::RowMap& row, bool value) { _flag(row, value, std::nullopt); }

void BillsPage::toggle_ar(W::RowMap& row, bool value) { _flag(row, std::nullopt, value); }

void BillsPage::_flag(W::RowMap& row, std::optional<bool> is_debtor, std::optional<bool> is_after_receipt)
{
    const qint64 id = row.value(QStringLiteral("id")).toLongLong();
    // Only the flag that was clicked carries a value; the other goes as nullopt. Without an answer
    // the row stays as it was.
    const auto res = W::run_safely(this, [&] { return bills::set_flags(ctx, id, is_debtor, is_after_receipt); });
    if (!res || res->isEmpty())
        return;
    // Both flags are taken from the answer, since setting one may change the other.
    row.insert(QStringLiteral("is_debtor"), res->value(QStringLiteral("is_debtor")));
    row.insert(QStringLiteral("is_after_receipt"), res->value(QStringLiteral("is_after_receipt")));
    table->model_->invalidate_keys();
    table->viewport()->update();
    update_banner();
    // The totals strip counts the rows held, so it follows the tick at once.
    _retotal();
    if (current_id && *current_id == id) {
        // The form shows this same bill, so its boxes follow; _loading is raised while the
        // program, not the user, sets them.
        _loading = true;
        qobject_cast<QCheckBox*>(w(QStringLiteral("is_debtor")))->setChecked(W::is_set(res->value(QStringLiteral("is_debtor"))));
        qobject_cast<QCheckBox*>(w(QStringLiteral("is_after_receipt")))
            ->setChecked(W::is_set(res->value(QStringLiteral("is_after_receipt"))));
        _loading = false;
    }
}

}  // namespace app::ui::pages::drivers
