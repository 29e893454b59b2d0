// A record page's record cycle: the list's load, the form filled from a row
// and emptied, saving and deleting, and the list's export and print.

#include "app/ui/crud.h"

#include "app/services/base/base.h"
#include "app/ui/export.h"
#include "app/ui/preview.h"
#include "app/ui/table_report.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/safe_call.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include <optional>

namespace app::ui::crud {

namespace W = app::ui::widgets;

// Returns an empty std::function. Calling one would throw, so reload tests for it and puts in work
// that returns no rows.
CrudPage::Loader CrudPage::list_loader(const QVariantMap&) { return {}; }

void CrudPage::reload()
{
    const QVariantMap filters = filter_state();
    Loader work = list_loader(filters);
    if (!work)
        work = [] { return LoadedRows(); };
    // The ticket ties the answer to this load. The lambda also keeps its own copy of the filters,
    // because by the time it runs the page's filters may have moved on.
    const quint64 ticket = _loads.start();
    W::run_veiled(table->parentWidget(), QStringLiteral("در حال بارگذاری..."), std::move(work),
                  [this, ticket, filters](std::optional<LoadedRows> rows) {
                      if (!_loads.current(ticket))
                          return;
                      // Example: a load starts with filter value 1 and the user picks 2 while it
                      // runs. The copies differ, so these rows are dropped and a new load starts
                      // with 2; otherwise rows for 1 would stand under a filter showing 2.
                      if (filter_state() != filters) {
                          reload();
                          return;
                      }
                      // Marked as landed before list_loaded is emitted, so a slot that asks
                      // loading() no longer finds this load pending. A load that brought no result
                      // shows an empty list.
                      _loads.landed(ticket);
                      _show_rows(rows ? std::move(rows->rows) : Rows());
                      emit list_loaded();
                  });
}

void CrudPage::_show_rows(Rows rows)
{
    // The order matters: the rows go in first, then the search narrows them, and only then can the
    // totals read what is left visible.
    table->set_rows(std::move(rows));
    // The search box keeps the rows in which a shown column holds its text,
    // unless the service already searched; the totals cover the rows shown.
    table->filter_text(service_searches ? QString() : search->text());
    // Without a search every row is shown: the totals read them where they are.
    totals->set_items(totals_items(table->proxy->search().isEmpty() ? table->rows() : table->visible_rows()));
    // An id of 0 counts as no record. The flag tells _on_select that this selection comes from the
    // reload and not from the user.
    if (current_id && *current_id != 0) {
        _reloading = true;
        table->select_id(*current_id);
        _reloading = false;
    }
}

Record CrudPage::collect()
{
    Record data;
    for (const Field& f : fields) {
        if (!f.widget)
            continue;
        // Null values are inserted too, so save_record finds a key for each field with an editor,
        // apart from plates, which add the keys of their parts.
        const QVariant v = get_value(f);
        if (f.kind == QStringLiteral("plate")) {
            const QVariantMap parts = v.toMap();
            for (auto it = parts.begin(); it != parts.end(); ++it)
                data.insert(it.key(), it.value());
        } else {
            data.insert(f.key, v);
        }
    }
    return data;
}

void CrudPage::_set_chip(const QString& text, const QString& name)
{
    mode_chip->setText(text);
    mode_chip->setObjectName(name);
    // Qt does not apply name-based style rules again when an object name changes; unpolish and
    // polish make the chip take on the look of its new name.
    mode_chip->style()->unpolish(mode_chip);
    mode_chip->style()->polish(mode_chip);
}

void CrudPage::clear_form()
{
    // Raised while code, not the user, changes the editors, and lowered only after the selection
    // is cleared as well.
    _loading = true;
    // Without an id the next on_save treats the form as a new record.
    current_id.reset();
    for (Field& f : fields) {
        if (!f.widget)
            continue;
        set_value(f, f.default_fn ? f.default_fn() : f.default_value);
    }
    _set_chip(QStringLiteral("ثبت جدید"), QStringLiteral("Chip"));
    table->clearSelection();
    _loading = false;
    // Cleared after the last set_value, so that filling in defaults cannot leave the empty form
    // marked as edited.
    _dirty = false;
    after_fill(std::nullopt);
    apply_permissions();
    _form_to_top();
    // Focus goes to the first enabled editor; read-only fields whose editor was disabled are
    // passed over.
    for (Field& f : fields) {
        if (f.widget && f.widget->isEnabled()) {
            focus_widget(f)->setFocus();
            break;
        }
    }
}

void CrudPage::fill_form(const Record& rec)
{
    _loading = true;
    const QVariant id = rec.value(QStringLiteral("id"));
    // A record without an id is shown with its values but saved as a new one.
    current_id = id.isNull() ? std::nullopt : std::optional<qint64>(id.toLongLong());
    for (Field& f : fields) {
        if (!f.widget)
            continue;
        // A plate field needs four keys of the record, so it gets the whole record.
        set_value(f, f.kind == QStringLiteral("plate") ? QVariant(rec) : rec.value(f.key));
    }
    _set_chip(QStringLiteral("ویرایش رکورد ") + (current_id ? QString::number(*current_id) : QString()),
              QStringLiteral("ChipWarn"));
    _loading = false;
    _dirty = false;
    after_fill(rec);
    apply_permissions();
}

void CrudPage::_on_select(const QVariant& row)
{
    if (!row.isValid() || row.isNull())
        return;
    // A reload re-selects the form's record; typed edits not yet saved stay.
    if ((_reloading || _asking) && _dirty)
        return;
    const Record r = row.toMap();
    const QVariant picked = r.value(QStringLiteral("id"));
    if (_dirty && !(current_id && picked.toLongLong() == *current_id)) {
        if (!can_leave()) {
            // The form keeps its edits: the list goes back to the form's record.
            _asking = true;
            if (current_id)
                table->select_id(*current_id);
            else
                table->clearSelection();
            _asking = false;
            return;
        }
        // A save re-selects the saved record: the list goes to the picked row,
        // whose selection fills the form.
        const auto now = table->current();
        if (!now || now->value(QStringLiteral("id")) != picked) {
            table->select_id(picked);
            return;
        }
    }
    // Two levels of optional: the outer is empty when the hook failed, the inner when it found no
    // record. In both cases the form stays as it is.
    const auto rec = W::run_safely(this, [&] { return get_record(r); });
    if (rec && rec->has_value())
        fill_form(**rec);
}

void CrudPage::on_save()
{
    if (!check_may_edit() || !btn_save->isEnabled())
        return;
    const Record data = collect();
    for (Field& f : fields) {
        if (!f.required || !f.widget || f.kind == QStringLiteral("bool"))
            continue;
        const QVariant v = data.value(f.key);
        // Null and empty text count as missing, and so does a number equal to 0: a required amount
        // left at 0 is refused, while the text "0" passes.
        bool missing = v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
        if (!missing && v.typeId() != QMetaType::QString && v.canConvert<double>())
            missing = v.toDouble() == 0.0;
        if (missing) {
            W::error(this, QStringLiteral("وارد کردن «") + f.label + QStringLiteral("» الزامی است."));
            f.widget->setFocus();
            return;
        }
    }
    if (!confirm_save(data))
        return;
    // Must be read before the new id is stored below, or a first save would look like an edit.
    const bool was_new = !current_id.has_value();
    // An empty outer result means the save failed, and the form keeps its edits. An empty inner
    // one means it succeeded without giving an id, so current_id stays as it was.
    const auto rid = W::run_safely(this, [&] { return save_record(data, current_id); });
    if (!rid)
        return;
    if (rid->has_value())
        current_id = **rid;
    // Cleared before the form is emptied or closed, so that can_leave finds nothing unsaved to ask
    // about.
    _dirty = false;
    W::toast(this, QStringLiteral("اطلاعات با موفقیت ذخیره شد."), 2600, QStringLiteral("success"));
    reload();
    // After a first save the form is emptied, which also drops the id just stored, so the next
    // save creates another record instead of overwriting this one.
    if (was_new)
        clear_form();
    else if (current_id && *current_id != 0)
        table->select_id(*current_id);
    if (!keep_form_open)
        close_form();
}

void CrudPage::on_delete()
{
    if (!current_id || !btn_delete->isEnabled())
        return;
    // A copy, because current_id may change while the question is open.
    const qint64 rid = *current_id;
    // If the list does not hold the record, for example because a filter excludes it,
    // delete_message still gets a row with the id. Ids are also compared as numbers, so a text
    // "12" matches 12.
    Record row{{QStringLiteral("id"), rid}};
    for (const W::RowMap& r : table->rows()) {
        if (r.value(QStringLiteral("id")) == QVariant(rid) || r.value(QStringLiteral("id")).toLongLong() == rid) {
            row = r.to_map();
            break;
        }
    }
    if (!W::confirm(this, delete_message(row)))
        return;
    const auto res = W::run_safely(this, [&] { return delete_record(rid); });
    if (!res)
        return;
    if (*res == QStringLiteral("deactivated"))
        W::info(this, QStringLiteral("به دلیل وجود سوابق مرتبط، این رکورد حذف نشد و «غیرفعال» شد تا اطلاعات گذشته حفظ شود."));
    else
        W::toast(this, QStringLiteral("رکورد حذف شد."));
    // Dropped before the reload, so the new rows are not searched for a record that is gone.
    current_id.reset();
    reload();
    clear_form();
    close_form();
}

void CrudPage::export_excel()
{
    // Only the rows left by the search are exported, and the totals are computed from those same
    // rows so that both agree.
    const Rows rows = table->visible_rows();
    // The workbook names the filter as the printed list does.
    app::ui::export_::export_table(this, export_title, table->shown_columns(), rows, totals_items(rows), &ctx,
                                   filter_caption());
}

void CrudPage::print_list()
{
    const Rows rows = table->visible_rows();
    // Building the report may fail and is guarded; the window opens only when there is a report to
    // show.
    auto report = W::run_safely(this, [&] {
        return app::reports::engine::table_report(&ctx, export_title, table->shown_columns(), rows, totals_items(rows),
                                                  filter_caption());
    });
    if (report)
        app::reports::preview::show_report(this, &ctx, std::move(*report));
}

}  // namespace app::ui::crud
