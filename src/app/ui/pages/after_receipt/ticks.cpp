// The tick state of the payment list and what follows it: the summary cards,
// ticking one row, all rows, a group or what fits a budget; the basis note
// and the list caption.
#include "app/ui/pages/after_receipt/after_receipt_page.h"

#include "app/core/money.h"
#include "app/services/after_receipt/after_receipt.h"
#include "app/services/delivery/delivery.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/money_edit.h"
#include "app/ui/widgets/safe_call.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>
#include <vector>

namespace app::ui::pages::after_receipt_page {

namespace W = app::ui::widgets;
namespace ar = app::services::after_receipt;
namespace money = app::core::money;
using app::ui::theme::C;

namespace {

const QString K_ID = QStringLiteral("id");
// The tick is kept twice: as this flag inside a row, which the table model and `rows` each carry,
// and as an id in `_selected`. Every method that changes ticks has to bring all of them to the
// same state.
const QString K_SEL = QStringLiteral("_sel");

}  // namespace

// The cards sum the ticked rows when there are any, otherwise the whole list. Whole-list sums are
// kept in `_every_totals`, so clearing the last tick does not add the list up again. The kept sums
// are reused while their count equals the number of rows.
void AfterReceiptPage::_update_cards(const QVariantMap* every)
{
    QVariantMap t;
    if (!_selected.isEmpty()) {
        t = ar::totals(checked_rows());
    } else {
        // The rows are replaced only by a load, which sums them; a list put in
        // place otherwise is summed here once.
        if (every)
            _every_totals = *every;
        else if (_every_totals.value(QStringLiteral("count")).toLongLong() != rows.size())
            _every_totals = ar::totals(rows);
        t = _every_totals;
    }
    QString line = QString::number(t.value(QStringLiteral("drivers")).toLongLong()) + QStringLiteral(" راننده");
    if (!_selected.isEmpty())
        line += QStringLiteral(" | انتخاب‌شده");
    k_count->set(money::fmt_amount(t.value(QStringLiteral("count")).toLongLong()), line);
    k_freight->set(t.value(QStringLiteral("pay_freight")).toLongLong());
    k_ded->set(t.value(QStringLiteral("deduction")).toLongLong());
    k_pay->set(t.value(QStringLiteral("payable")).toLongLong());
    // Equal sizes stand for "everything is ticked": 12 ids against 12 rows turns the button into
    // its cancel wording. An empty list has equal sizes too, 0 and 0, so the emptiness tests keep
    // the plain wording there.
    const bool all = !_selected.isEmpty() && !rows.isEmpty() && _selected.size() == rows.size();
    btn_select_all->setText(all ? QStringLiteral("لغو انتخاب همه") : QStringLiteral("انتخاب همه"));
}

// Finds a row's index in `rows` through a map that is only a hint. An answer counts only if the
// row at that place still carries the id, so the list may be replaced or reordered without telling
// the map. A miss rebuilds the map once, and an id that is not in the list gives -1.
qsizetype AfterReceiptPage::_position_of(qint64 id) const
{
    const auto held = [this, id](qsizetype at) {
        return at >= 0 && at < rows.size() && rows.at(at).value(K_ID).toLongLong() == id;
    };
    const qsizetype known = _positions.value(id, -1);
    if (held(known))
        return known;
    // Rebuilding covers every row, so a run of lookups after a load pays for one walk only. An id
    // absent from the list triggers this walk on each call.
    _positions.clear();
    _positions.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        _positions.insert(rows.at(i).value(K_ID).toLongLong(), i);
    const qsizetype found = _positions.value(id, -1);
    // For an absent id `found` is -1, which `held` rejects by its range test before it touches
    // `rows`.
    return held(found) ? found : -1;
}

// Copies a tick made on a table row into the page's own list. An id the list does not hold is
// passed over.
void AfterReceiptPage::_mirror_tick(qint64 id, bool value)
{
    const qsizetype at = _position_of(id);
    if (at >= 0)
        rows[at].insert(K_SEL, value);
}

// `row` is changed in place by reference, then the id set and the page's list follow. The cards
// come last because they are computed from `_selected` and `rows`, which must both be up to date
// by then.
void AfterReceiptPage::toggle_select(W::RowMap& row, bool value)
{
    row.insert(K_SEL, value);
    const qint64 id = row.value(K_ID).toLongLong();
    if (value)
        _selected.insert(id);
    else
        _selected.remove(id);
    _mirror_tick(id, value);
    table->model_->invalidate_keys();
    table->viewport()->update();
    _update_cards();
}

// Works on the visible rows only, so rows out of view keep their ticks. If even one visible row is
// unticked, all of them become ticked. With 3 of 5 ticked, the first click ticks 5 and the second
// unticks those 5.
void AfterReceiptPage::select_all_checks()
{
    const W::Rows shown = table->visible_rows();
    // An empty view must not count as fully ticked. It ends with `value` true but no ids, so
    // neither loop changes a row.
    bool all = !shown.isEmpty();
    for (const W::RowMap& r : shown)
        all = all && r.value(K_SEL).toBool();
    const bool value = !all;
    QSet<qint64> ids;
    for (const W::RowMap& r : shown)
        ids.insert(r.value(K_ID).toLongLong());
    for (int i = 0; i < table->model_->rowCount(); ++i) {
        W::RowMap& r = table->model_->row_ref(i);
        if (ids.contains(r.value(K_ID).toLongLong()))
            r.insert(K_SEL, value);
    }
    for (QVariantMap& row : rows) {
        const qint64 id = row.value(K_ID).toLongLong();
        if (!ids.contains(id))
            continue;
        row.insert(K_SEL, value);
        if (value)
            _selected.insert(id);
        else
            _selected.remove(id);
    }
    table->model_->invalidate_keys();
    table->viewport()->update();
    _update_cards();
}

// Returns copies of the ticked rows. Ids with no row in the present list are left out, so the
// result can be shorter than `_selected`.
QList<QVariantMap> AfterReceiptPage::checked_rows() const
{
    // A tick shows the sums of the ticked rows at once: they are reached by
    // their places, in the list's order, rather than by a walk over every row.
    std::vector<qsizetype> places;
    places.reserve(size_t(_selected.size()));
    for (const qint64 id : _selected)
        if (const qsizetype at = _position_of(id); at >= 0)
            places.push_back(at);
    // A QSet has no dependable order; sorting the places restores the order of the list.
    std::sort(places.begin(), places.end());
    QList<QVariantMap> out;
    out.reserve(qsizetype(places.size()));
    for (const qsizetype at : places)
        out << rows.at(at);
    return out;
}

QString AfterReceiptPage::_group_value_of(const QVariantMap& row, const QString& key)
{
    const QVariant v = row.value(key);
    return W::is_set(v) ? v.toString() : QString();
}

// Fills the value choice with the distinct non-blank values of the chosen grouping column, in the
// order they first appear. With no column chosen it ends up empty and disabled.
void AfterReceiptPage::_refresh_group_values()
{
    const QString key = group_by->currentData().toString();
    // Clearing, adding and choosing an item would each be able to emit the combo box's change
    // signals; they stay blocked until the method returns.
    const QSignalBlocker block(group_value);
    group_value->clear();
    if (!key.isEmpty()) {
        QSet<QString> seen;
        for (const QVariantMap& row : std::as_const(rows)) {
            const QString v = _group_value_of(row, key);
            if (v.isEmpty() || seen.contains(v))
                continue;
            seen.insert(v);
            group_value->addItem(v, v);
        }
    }
    // With a placeholder set, a refilled choice selects nothing by itself.
    if (group_value->count() > 0)
        group_value->setCurrentIndex(0);
    group_value->setEnabled(group_value->count() > 0);
}

// Adds a group to the ticks already present instead of replacing them. The number in the message
// is the size of the group, including rows that were ticked before.
void AfterReceiptPage::select_group()
{
    const QString key = group_by->currentData().toString();
    const QString value = group_value->currentData().toString();
    // A blank value has to stop here: rows with nothing in the column also read as "", so the
    // comparison below would tick all of them.
    if (key.isEmpty() || value.isEmpty()) {
        W::toast(this, QStringLiteral("اول مبنای گروه‌بندی و مقدار آن را انتخاب کنید."));
        return;
    }
    int n = 0;
    for (QVariantMap& row : rows) {
        if (_group_value_of(row, key) != value)
            continue;
        _selected.insert(row.value(K_ID).toLongLong());
        row.insert(K_SEL, true);
        ++n;
    }
    table->set_rows(rows);
    _update_cards();
    W::toast(this, QString::number(n) + QStringLiteral(" بارنامه از گروه «") + value + QStringLiteral("» انتخاب شد."), 2600,
             QStringLiteral("success"));
}

// Replaces the present ticks with the bills the service picks for the entered amount and
// destination. The old ticks survive when the amount is not positive or when nothing is picked,
// because `_selected` is assigned only after both checks.
void AfterReceiptPage::fit_budget()
{
    const qint64 amount = budget->value();
    if (amount <= 0) {
        W::info(this, QStringLiteral("موجودی برای واریز را وارد کنید."));
        budget->setFocus();
        return;
    }
    const QString dest = fit_dest->currentData().toString();
    const QList<qint64> ids = ar::fit_to_budget(rows, amount, dest);
    if (ids.isEmpty()) {
        W::info(this, QStringLiteral("هیچ بارنامه‌ای در این بازه با این موجودی انتخاب نشد."));
        return;
    }
    _selected = QSet<qint64>(ids.cbegin(), ids.cend());
    // Every row is written, not just the picked ones, so that flags left from the earlier
    // selection are cleared. The model's rows get the same treatment below.
    for (QVariantMap& row : rows)
        row.insert(K_SEL, _selected.contains(row.value(K_ID).toLongLong()));
    for (int i = 0; i < table->model_->rowCount(); ++i) {
        W::RowMap& r = table->model_->row_ref(i);
        r.insert(K_SEL, _selected.contains(r.value(K_ID).toLongLong()));
    }
    table->model_->invalidate_keys();
    table->viewport()->update();
    _update_cards();
    // The sum is taken from the rows now ticked. With 10,000,000 entered and 9,400,000 ticked, the
    // message reports 600,000 left.
    qint64 total = 0;
    for (const QVariantMap& row : checked_rows())
        total += money::parse_amount(row.value(QStringLiteral("payable")));
    W::toast(this,
             QString::number(ids.size()) + QStringLiteral(" بارنامه به جمع ") + money::fmt_amount(total)
                 + QStringLiteral(" ریال انتخاب شد؛ ") + money::fmt_amount(amount - total)
                 + QStringLiteral(" ریال از موجودی می‌ماند."),
             2600, QStringLiteral("success"));
}

// ---------------------------------------------------------------- basis note and caption

void AfterReceiptPage::update_basis_note(const QVariantMap& t)
{
    QVariantMap cfg;
    // The note is still shown when the settings can't be read: rounding then reads as 1000 and the
    // marker part drops out.
    try {
        cfg = app::services::delivery::settings(ctx);
    } catch (const std::exception&) {
        cfg = {{QStringLiteral("step"), 1000}, {QStringLiteral("marker"), QString()}};
    }
    const QString marker = cfg.value(QStringLiteral("marker")).toString().trimmed();
    const QString marker_part =
        marker.isEmpty() ? QString() : QStringLiteral(" | رقم نشانه واریز: ") + marker.toHtmlEscaped();
    if (basis_key() != QLatin1String("delivery")) {
        basis_note->setText(QStringLiteral("کرایه دقیقا همان مبلغ بارنامه است.") + marker_part);
        return;
    }
    int missing = 0;
    for (const QVariantMap& row : std::as_const(rows))
        if (money::parse_amount(row.value(QStringLiteral("delivered_weight"))) == 0
            && row.value(QStringLiteral("delivered_weight")).toDouble() == 0)
            ++missing;
    const qint64 d = money::parse_amount(t.value(QStringLiteral("freight_diff")));
    QString text = QStringLiteral("کرایه = (کرایه بارنامه ÷ تناژ بارنامه) × تناژ تحویلی، رند به ")
                   + W::isolate_ltr(money::fmt_amount(cfg.value(QStringLiteral("step")).toLongLong())) + QStringLiteral(" ریال")
                   + marker_part;
    if (missing != 0)
        text += QStringLiteral(" | <span style='color:") + C()[u"danger"] + QStringLiteral("'>") + QString::number(missing)
                + QStringLiteral(" بارنامه بدون تناژ تحویلی (با کرایه بارنامه محاسبه شد)</span>");
    if (d != 0)
        text += QStringLiteral(" | اختلاف کل: ") + W::isolate_ltr(money::fmt_amount(d)) + QStringLiteral(" ریال");
    basis_note->setText(text);
}

QString AfterReceiptPage::caption() const
{
    // An open end of the date range appears as a dash, so the caption keeps its from-to form.
    const auto shown = [](W::DateEdit* box) {
        const QString v = box->value();
        return v.isEmpty() ? QStringLiteral("—") : v;
    };
    QStringList parts{QStringLiteral("از ") + shown(d_from) + QStringLiteral(" تا ") + shown(d_to)};
    const QString who = customer_text();
    if (!who.isEmpty())
        parts << QStringLiteral("مشتری: ") + who;
    const QString where = address->currentData().toString();
    if (!where.isEmpty())
        parts << QStringLiteral("آدرس: ") + where;
    parts << status->currentText();
    return parts.join(QStringLiteral(" | "));
}

}  // namespace app::ui::pages::after_receipt_page
