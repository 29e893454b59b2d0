/*
 * Builds the debtors page on CrudPage: the list's columns, the form's fields, the receipts panel
 * below the form and the actions that book or delete a receipt. The due-date setting is read once
 * in the constructor and decides both the extra column and the extra field. get_record supplies
 * the stored debt, and after_fill shows its state and receipts in the panel. The receipt actions
 * end in _after_receipt_change, which reloads the list and fills the form again. The ticks live in
 * `_selected`, shared with the bulk actions, and are matched to the rows when a load ends. A
 * reload also starts the smart checks, whose older results are dropped by ticket.
 */
#include "app/ui/pages/debts/debts.h"

#include "app/core/db/constants.h"
#include "app/core/jalali.h"
#include "app/core/log.h"
#include "app/core/money.h"
#include "app/services/base/base.h"
#include "app/services/debts/debts.h"
#include "app/services/smart_checks/smart_checks.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/pages/debts/internal.h"
#include "app/ui/pages/drivers/drivers.h"
#include "app/ui/smart_flags/smart_flags.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/money_edit.h"
#include "app/ui/widgets/safe_call.h"
#include "app/ui/widgets/veiled.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace app::ui::pages::debts {

namespace W = app::ui::widgets;
namespace svc = app::services::debts;
namespace money = app::core::money;
using app::ui::theme::C;
using app::ui::widgets::Column;

namespace {

// Looks up the title of a payment method by its code. A code that is not in the list is returned
// as it is, so the receipt's method column still shows something.
QString method_title(const QString& key)
{
    for (const auto& [code, title] : app::core::db::PAYMENT_METHODS())
        if (code == key)
            return title;
    return key;
}

}  // namespace

// ---------------------------------------------------------------- the page

DebtsPage::DebtsPage(Context& ctx, QWidget* parent) : CrudPage(ctx, parent)
{
    // CrudPage's constructor has already run when these members are set, so nothing it does can
    // depend on them.
    perm = QStringLiteral("debts");
    record_table = QStringLiteral("debts");
    form_title = QStringLiteral("ثبت بدهی دستی");
    export_title = QStringLiteral("فهرست بدهکاران");
    // The notes and names narrow before the amounts do.
    give_way_keys = {QStringLiteral("description"), QStringLiteral("offset_label"), QStringLiteral("destination"),
                     QStringLiteral("driver_name")};
    form_width = 380;
    // A setting that cannot be read counts as off: the page still opens, without due dates. The
    // value is kept for the life of the page, so a later change of the setting adds no column
    // here.
    try {
        _use_due = ctx.db.get_bool(QStringLiteral("use_due_dates"), false);
    } catch (const std::exception&) {
        _use_due = false;
    }

    // The tick colours are looked up once, as the columns are built, while the `color` functions
    // ask the theme again at each call.
    columns = {
        Column{.key = "_sel", .title = "انتخاب", .kind = "check", .width = 52,
               .on_toggle = [this](W::RowMap& r, bool v) { toggle_select(r, v); }, .check_color = C()[u"primary"]},
        Column{.key = "settled_flag", .title = "تسویه", .kind = "check", .width = 56,
               .on_toggle = [this](W::RowMap& r, bool v) { toggle_settle(r, v); }, .check_color = C()[u"success"]},
        // The row's button beside the ticks, as narrow as its one button and
        // title: the list is wider than the page and scrolls sideways, and the
        // button stays in view as it opens at every scale, while «مانده»
        // still reads whole beside it on a 1366 px screen.
        Column{.key = "_ops", .title = "عملیات", .kind = "buttons", .width = 60,
               .buttons = {W::ButtonEntry{
                   .icon = "search", .tip = "ریز تهاتر",
                   .action = [this](W::RowMap& r) { show_offset_detail(r); },
                   .show_if = [](const W::RowMap& r) { return W::is_set(r.value(QStringLiteral("has_offset"))); }}}},
        Column{.key = "date", .title = "تاریخ", .kind = "date", .width = 92},
        Column{.key = "driver_name", .title = "راننده", .width = 145},
        Column{.key = "plate", .title = "پلاک", .width = 125},
        Column{.key = "driver_mobile", .title = "موبایل", .kind = "date", .width = 105},
        Column{.key = "category_label", .title = "نوع", .width = 118,
               .color =
                   [](const W::RowMap& r) {
                       const QString cat = r.value(QStringLiteral("category")).toString();
                       if (cat == QLatin1String("after_receipt"))
                           return C()[u"violet"];
                       if (cat == QLatin1String("commission"))
                           return C()[u"danger"];
                       // Any other category, an empty one included, gets the warning colour.
                       return C()[u"warning"];
                   },
               .align = "center"},
        Column{.key = "debit", .title = "بدهکار", .kind = "money", .width = 105},
        Column{.key = "credit", .title = "بستانکار", .kind = "money", .width = 105,
               .color = [](const W::RowMap& r) {
                   // An empty string stands for no colour of its own, so a credit of 0 is not
                   // painted green.
                   return r.value(QStringLiteral("credit")).toLongLong() != 0 ? C()[u"success"] : QString();
               }},
        Column{.key = "remaining", .title = "مانده", .kind = "money", .width = 105,
               .color = [](const W::RowMap& r) { return remaining_of(r) != 0 ? C()[u"danger"] : C()[u"success"]; }},
        Column{.key = "settled_date", .title = "تاریخ تسویه", .kind = "date", .width = 90},
        Column{.key = "status_label", .title = "وضعیت", .width = 85,
               .color =
                   [](const W::RowMap& r) {
                       const QString st = r.value(QStringLiteral("status")).toString();
                       if (st == QLatin1String("settled"))
                           return C()[u"success"];
                       if (st == QLatin1String("partial"))
                           return C()[u"warning"];
                       // What is neither settled nor partly paid is shown as owing, an unknown
                       // status included.
                       return C()[u"danger"];
                   },
               .align = "center"},
        Column{.key = "offset_label", .title = "تسویه با تهاتر", .width = 125,
               .color = [](const W::RowMap& r) {
                   return W::is_set(r.value(QStringLiteral("has_offset"))) ? C()[u"violet"] : QString();
               },
               .align = "center"},
        // The destination with the notes after the figures: the amounts up to
        // «مانده» are what a clerk reads a debt by, and they come first.
        Column{.key = "destination", .title = "مقصد", .width = 90},
        Column{.key = "description", .title = "توضیحات", .width = 120},
    };
    // The place is counted from the end: `size() - 2` puts the due date just before the
    // destination and the notes. The 16 columns above give index 14, right after the offset
    // column. A column added behind the notes would shift it.
    if (_use_due)
        columns.insert(columns.size() - 2,
                       Column{.key = "due_date", .title = "سررسید", .kind = "date", .width = 90,
                              .color = [](const W::RowMap& r) {
                                  return r.value(QStringLiteral("overdue_days")).toLongLong() != 0 ? C()[u"danger"]
                                                                                                   : QString();
                              }});

    // The search text goes to the ledger's own search, which also reads
    // columns the table does not show; the table keeps every row it got.
    service_searches = true;
    // The search box stands in the filter rows, beside the plate search.
    search_in_own_row = true;
    // Runs on the page after each load of the list and brings ticks, selection and summary back
    // into agreement. The ids no longer listed must leave the selection before _update_sel counts
    // it.
    connect(this, &CrudPage::list_loaded, this, [this] {
        ++loads_shown;
        // The service has already applied the search. A text filter left in the table could hide a
        // row that matched in a column the table does not show.
        table->filter_text(QString());
        // The loader ticked the rows from the selection as the load started;
        // only a selection changed meanwhile is gone over again here.
        if (_selected != _selected_at_load) {
            // If the load began with 3 and 7 selected and 9 was ticked meanwhile, the new rows
            // carry ticks for 3 and 7 alone. Each row's tick is written again from the set.
            QSet<qint64> listed;
            for (int i = 0; i < table->model_->rowCount(); ++i) {
                // row_ref gives the model's own row, not a copy, so the insert below changes what
                // the table shows.
                W::RowMap& row = table->model_->row_ref(i);
                const qint64 id = row.value(K_ID).toLongLong();
                listed.insert(id);
                row.insert(K_SEL, _selected.contains(id));
            }
            // A debt that the new filters leave out loses its selection, so a bulk action cannot
            // reach a row the user no longer sees.
            _selected.intersect(listed);
            // The rows were changed through references, behind the model's back, so it has to be
            // told.
            table->model_->invalidate_keys();
        } else if (!_selected.isEmpty()) {
            // The selection did not change during the load, so the rows' ticks are right already
            // and just the ids that left the list are removed.
            QSet<qint64> listed;
            for (const W::RowMap& row : table->rows())
                listed.insert(row.value(K_ID).toLongLong());
            _selected.intersect(listed);
        }
        // Writing into a row by reference sends no change signal, so the repaint is asked for
        // here.
        table->viewport()->update();
        _update_sel();
    });
}

void DebtsPage::reload()
{
    CrudPage::reload();
    // The checks read the ledger on their own, whatever the list's filters:
    // they run beside the list's load rather than after it, so the page is
    // whole once the slower of the two has landed.
    _refresh_flags();
}

// ---------------------------------------------------------------- form fields

QList<Field> DebtsPage::build_fields()
{
    // `c` refers to the page's Context, so the functions that capture it stay valid after this
    // method returns. The driver list is marked to be read in the background, and its function
    // accordingly holds the Context and no widget.
    Context& c = ctx;
    QList<Field> out{
        Field{.key = "driver_id", .label = "راننده", .kind = "search", .required = true, .span = 2,
              .options_fn = [&c] { return app::ui::pages::drivers::driver_options(c); },
              .options_in_background = true},
        Field{.key = "date", .label = "تاریخ بدهی", .kind = "date", .required = true},
        Field{.key = "debit", .label = "مبلغ بدهی (ریال)", .kind = "money", .required = true, .span = 2, .words = true},
        Field{.key = "destination", .label = "مقصد / بابت"},
        Field{.key = "description", .label = "توضیحات"},
    };
    // Index 2 puts the due date after the driver and the debt's date and before the amount. The
    // order of the list above is therefore part of this line.
    if (_use_due)
        out.insert(2, Field{.key = "due_date", .label = "سررسید تسویه", .kind = "date_opt",
                            .default_fn = [&c]() -> QVariant {
                                // The setting is read again each time the default is asked for. If
                                // it was switched off after the page was built, the field is still
                                // there but starts empty.
                                if (!c.db.get_bool(QStringLiteral("use_due_dates"), false))
                                    return {};
                                // The setting may hold a fraction, and the part after the point is
                                // dropped: 7.9 becomes 7 days from today. Without a stored value
                                // it is 7.
                                const double days = c.db.get_float(QStringLiteral("default_due_days"), 7);
                                return app::core::jalali::add_days(app::core::jalali::today(),
                                                                   qint64(std::trunc(days)));
                            }});
    return out;
}

// ---------------------------------------------------------------- smart flags

void DebtsPage::_refresh_flags()
{
    using app::ui::smart_flags::report_issues;
    namespace checks = app::services::smart_checks;
    // Each call takes a new number, and a result is shown only if its number is still the latest.
    // After two quick reloads with tickets 4 and 5, the answer to 4 is dropped even if it lands
    // last. Counting up before the test below also discards a check still running when the checks
    // are switched off.
    const quint64 ticket = ++_flags_ticket;
    if (!checks::enabled(ctx) || !ctx.can(QStringLiteral("debts.view"))) {
        // Reporting an empty list takes away flags shown earlier.
        report_issues(this, QStringLiteral("debts"), {});
        return;
    }
    // The checks read every unsettled debt: they run off the UI thread once the list shows.
    W::run_veiled(totals, QStringLiteral("بررسی هوشمند..."), [&ctx = ctx] { return checks::check_debts(ctx); },
                  [this, ticket](std::optional<QList<QVariantMap>> flags) {
                      if (ticket != _flags_ticket)
                          return;
                      // Ties the action name a flag may carry to the method of this page that
                      // carries it out.
                      app::ui::smart_flags::Actions actions{
                          {QStringLiteral("filter_old"), [this](const QVariantMap& f) { _filter_old_flag(f); }}};
                      // A check that failed is reported as an empty list, so flags of an earlier
                      // run do not stay on the page.
                      report_issues(this, QStringLiteral("debts"), flags ? *flags : QList<QVariantMap>(), actions);
                  });
}

// Stores the choice first and refreshes afterwards. _refresh_flags serves both directions: it
// starts a check when the setting is on and clears the flags when it is off.
void DebtsPage::_toggle_smart_checks(bool on)
{
    const auto done = W::run_safely(this, [&] { app::services::smart_checks::set_enabled(ctx, on); });
    if (!done) {
        // The box has already changed when the saving fails, so it is set back to the stored
        // value. Without the blocker, setChecked would send its signal and could bring control
        // back into this method.
        QSignalBlocker block(smart_check);
        smart_check->setChecked(app::services::smart_checks::enabled(ctx));
        return;
    }
    _refresh_flags();
}

void DebtsPage::_filter_old_flag(const QVariantMap&)
{
    {
        // The blocker keeps the box from announcing the change, so the reload below is the one
        // that applies it. The inner braces end the blocking before that reload starts.
        QSignalBlocker block(f_age);
        select_data(f_age, QStringLiteral("90+"));
    }
    reload();
}

// ---------------------------------------------------------------- form and receipts panel

void DebtsPage::extra_form(QVBoxLayout* lay)
{
    // The box shows HTML put together in after_fill, so text from a record must be escaped before
    // it goes in.
    info_box = new QLabel;
    info_box->setTextFormat(Qt::RichText);
    info_box->setWordWrap(true);
    info_box->setStyleSheet(QStringLiteral("padding:10px;border-radius:10px;background:") + C()[u"surface2"]
                            + QStringLiteral(";border:1px solid ") + C()[u"border"] + QStringLiteral(";"));
    lay->addWidget(info_box);

    quick_title = W::label(QStringLiteral("دریافت بخشی از بدهی"), QStringLiteral("SectionTitle"));
    lay->addWidget(quick_title);
    // The boxes and the receipts' list are made in the form, where they stay.
    QWidget* form = lay->parentWidget();
    auto* row = new QHBoxLayout;
    lay->addLayout(row);
    // Made before the amount box, which takes it as an argument, although it is laid out below the
    // row.
    quick_words = W::label({}, QStringLiteral("Words"));
    quick_amount = new W::MoneyEdit(form, false, quick_words);
    quick_amount->setPlaceholderText(QStringLiteral("مبلغ دریافتی"));
    quick_amount->setMinimumWidth(150);
    quick_date = new W::DateEdit(QStringLiteral("today"), form);
    btn_quick = W::button(QStringLiteral("ثبت دریافت"), QStringLiteral("money_in"), QStringLiteral("Success"),
                          [this] { quick_receive(); });
    row->addWidget(quick_amount, 2);
    row->addWidget(quick_date, 1);
    row->addWidget(btn_quick);
    lay->addWidget(quick_words);
    quick_hint = W::label(QStringLiteral("مانده بدهی خودکار کم می‌شود و در صندوق همان روز ثبت می‌شود."),
                          QStringLiteral("CardHint"), true);
    lay->addWidget(quick_hint);
    lay->addWidget(W::label(QStringLiteral("دریافت‌های ثبت‌شده"), QStringLiteral("SectionTitle")));
    // `method_label` is not a key of the stored receipts: after_fill adds it to each row before
    // the rows are set. Without that step the method column would have nothing to show.
    pay_table = new W::DataTable(
        {Column{.key = "date", .title = "تاریخ", .kind = "date", .width = 90},
         Column{.key = "amount", .title = "مبلغ", .kind = "money", .width = 110},
         Column{.key = "method_label", .title = "روش", .width = 80},
         Column{.key = "notes", .title = "توضیح", .width = 80}},
        form, QStringLiteral("notes"));
    pay_table->setMinimumHeight(150);
    lay->addWidget(pay_table);
    btn_del_pay = W::button(QStringLiteral("حذف دریافت انتخاب‌شده"), QStringLiteral("trash"), QStringLiteral("Danger"),
                            [this] { delete_payment(); });
    lay->addWidget(btn_del_pay);
}

std::optional<Record> DebtsPage::get_record(const Record& row)
{
    // Takes just the id from the list row and reads the debt itself from the service, since the
    // row may be older than the ledger.
    return svc::get(ctx, row.value(K_ID).toLongLong());
}

std::optional<qint64> DebtsPage::save_record(const Record& data, std::optional<qint64> rid)
{
    // A record without an id is a new debt, which is passed to the service as id 0.
    return svc::save(ctx, data, rid.value_or(0));
}

QString DebtsPage::delete_record(qint64 rid)
{
    svc::delete_(ctx, rid);
    return {};
}

// Brings the receipts panel in line with the form: without a record it shows a hint, with one the
// debt's state and its receipts. The parts for a quick receipt appear only while something is
// still owed, so a settled debt keeps its list and the delete button but offers no new receipt.
void DebtsPage::after_fill(const std::optional<Record>& rec)
{
    // The panel's widgets are made in extra_form; before that there is nothing to fill.
    if (!info_box)
        return;
    // The old receipts are taken out first. If the read below fails, those of the previous debt do
    // not stand under the new one.
    pay_table->set_rows(QList<QVariantMap>());
    const bool owed = rec && rec->value(K_REMAINING).toLongLong() > 0;
    pay_table->setVisible(bool(rec));
    btn_del_pay->setVisible(bool(rec));
    for (QWidget* w : std::initializer_list<QWidget*>{quick_title, quick_amount, quick_date, btn_quick, quick_hint})
        w->setVisible(owed);
    // The amount and date start afresh for each record, so a figure typed for one debt cannot be
    // booked on the next.
    quick_amount->setValue(0);
    quick_date->setValue(app::core::jalali::today());
    if (!rec) {
        info_box->setText(QStringLiteral("برای ثبت بدهی جدید، فرم را پر کنید. بدهی‌های ناشی از کسری صندوق به‌صورت خودکار از «صندوق روزانه» ایجاد می‌شوند."));
        // The quick button needs no line here, as it was hidden above together with its boxes.
        btn_pay->setEnabled(false);
        return;
    }
    // Works on a copy of the rows, because each one gets the title of its payment method before
    // the table takes them.
    QList<QVariantMap> receipts = svc::payments(ctx, rec->value(K_ID).toLongLong());
    for (QVariantMap& r : receipts)
        r.insert(QStringLiteral("method_label"), method_title(r.value(QStringLiteral("method")).toString()));
    pay_table->set_rows(receipts);
    // A debt that carries a daily sheet's id came from the daily cash sheet; a null or missing id
    // means it was entered by hand.
    const QString source = rec->value(QStringLiteral("daily_sheet_id")).isNull() ? QStringLiteral("ثبت دستی")
                                                                                 : QStringLiteral("صندوق روزانه");
    const QString status = app::core::db::title_of(svc::STATUS(), rec->value(QStringLiteral("status")).toString());
    // The status title is escaped because the label reads its text as HTML. The whole text is
    // built before it is set, so the label changes once.
    QString text = QStringLiteral("منبع: <b>") + source + QStringLiteral("</b> | وضعیت: <b>") + status.toHtmlEscaped()
                   + QStringLiteral("</b><br>دریافت‌شده: <b style='color:") + C()[u"success"] + QStringLiteral("'>")
                   + amount_html(rec->value(QStringLiteral("credit"))) + QStringLiteral("</b> | مانده: <b style='color:")
                   + C()[u"danger"] + QStringLiteral("'>") + amount_html(rec->value(K_REMAINING))
                   + QStringLiteral("</b> ریال");
    const QString settled = rec->value(QStringLiteral("settled_date")).toString();
    // The line is added only for a debt that has a settling date. The date is isolated left to
    // right so that its parts keep their order inside the Persian sentence.
    if (!settled.isEmpty())
        text += QStringLiteral("<br>تاریخ تسویه: ") + W::isolate_ltr(settled).toHtmlEscaped();
    info_box->setText(text);
    // The right to edit and an open remainder are both needed: the remainder alone makes the boxes
    // visible, but without the right the button stays disabled.
    const bool may = ctx.can(QStringLiteral("debts.edit"));
    btn_pay->setEnabled(may && owed);
    btn_quick->setEnabled(may && owed);
}

void DebtsPage::apply_permissions()
{
    // The base class goes first, so the states and the tooltip set below are the ones that last.
    CrudPage::apply_permissions();
    // The import writes debts; deleting a receipt needs the right to delete.
    if (btn_import)
        btn_import->setEnabled(may_edit());
    if (btn_del_pay)
        btn_del_pay->setEnabled(ctx.can(QStringLiteral("debts.delete")));
    // The plain tooltip is set before the search, which takes away the daily sheet's note left by
    // an earlier debt. It stays if no debt is open or the open one is not in the list.
    btn_save->setToolTip(QStringLiteral("ذخیره (Ctrl+S)"));
    if (!current_id || !table)
        return;
    for (const W::RowMap& r : table->rows()) {
        if (r.value(K_ID).toLongLong() != *current_id)
            continue;
        // The id is taken from the list row, so no read of the ledger is needed for a tooltip.
        if (!r.value(QStringLiteral("daily_sheet_id")).isNull())
            btn_save->setToolTip(QStringLiteral("این بدهی از صندوق روزانه آمده؛ تغییر مبلغ، صندوق همان روز را هم به‌روز می‌کند (اگر صندوق آن روز ثبت نهایی نشده باشد)."));
        break;
    }
}

void DebtsPage::_after_receipt_change()
{
    // The id is noted before the reload, so whatever the reload does to `current_id` cannot change
    // which debt is filled in again.
    const qint64 id = current_id.value_or(0);
    reload();
    if (id == 0)
        return;
    // There are two layers of optional here: the outer one is empty when the read failed, the
    // inner one when the debt no longer exists. Both must hold a value before `**rec` may be used,
    // and in either other case the form is not filled again.
    if (const auto rec = W::run_safely(this, [&] { return svc::get(ctx, id); }); rec && *rec)
        fill_form(**rec);
}

// Books a cash receipt for the open debt straight from the panel. The checks run from cheap to
// disturbing: an open debt, its presence in the ledger, a positive amount, and only then the
// question about unsaved edits.
void DebtsPage::quick_receive()
{
    if (!current_id)
        return;
    // Read just to learn whether the debt still exists; its figures are not used.
    const std::optional<QVariantMap> debt = svc::get(ctx, *current_id);
    if (!debt)
        return;
    const qint64 sum = quick_amount->value();
    if (sum <= 0) {
        W::info(this, QStringLiteral("مبلغ دریافتی را وارد کنید."));
        quick_amount->setFocus();
        return;
    }
    // The form is filled again from the stored debt after the receipt.
    if (!can_leave())
        return;
    // If the box gives no value, the text as typed is sent in its place, so the service receives
    // what the user wrote rather than an empty date.
    const QString when = quick_date->value().isEmpty() ? quick_date->text() : quick_date->value();
    const qint64 id = *current_id;
    const auto res = W::run_safely(this, [&] {
        return svc::add_payment(ctx, id, when, sum, QStringLiteral("cash"), true, QStringLiteral("دریافت بخشی از بدهی"));
    });
    // After a failure the amount and date stay in their boxes, ready for another try.
    if (!res)
        return;
    W::toast(this, QStringLiteral("دریافت ") + money::fmt_amount(sum) + QStringLiteral(" ریال در صندوق ") + when
                       + QStringLiteral(" ثبت شد."),
             2600, QStringLiteral("success"));
    _after_receipt_change();
}

void DebtsPage::receive()
{
    // The form is filled again from the stored debt after the receipt: typed
    // edits are asked about before the debt is read for the dialog.
    if (current_id && !can_leave())
        return;
    // Having no debt open and having one that is gone from the ledger both give an empty result
    // here, and so the same notice.
    const std::optional<QVariantMap> debt = current_id ? svc::get(ctx, *current_id) : std::nullopt;
    if (!debt) {
        W::info(this, QStringLiteral("ابتدا یک بدهی را از فهرست انتخاب کنید."));
        return;
    }
    PaymentDialog dlg(this, ctx, *debt);
    // Nothing is written in this method: an accepted dialog is taken to mean that the receipt has
    // been booked. Closing it any other way leaves the list and the form alone.
    if (dlg.exec() != QDialog::Accepted)
        return;
    W::toast(this, QStringLiteral("دریافت ثبت شد."), 2600, QStringLiteral("success"));
    _after_receipt_change();
}

// Deletes the receipt chosen in the panel's table. The amount owed grows again with it, so the
// list and the form are both brought up to date at the end.
void DebtsPage::delete_payment()
{
    const std::optional<W::RowMap> row = pay_table->current();
    if (!row) {
        W::info(this, QStringLiteral("یک دریافت را از جدول انتخاب کنید."));
        return;
    }
    // Asked before the confirmation, because the form is filled again from the stored debt once
    // the receipt is gone.
    if (!can_leave())
        return;
    if (!W::confirm(this, QStringLiteral("دریافت ") + money::fmt_amount(row->value(QStringLiteral("amount")).toLongLong())
                              + QStringLiteral(" ریال مورخ ") + row->value(QStringLiteral("date")).toString()
                              + QStringLiteral(" حذف شود؟")))
        return;
    // This is the receipt's id, not the debt's: the rows of both tables keep their id under the
    // same key.
    const qint64 id = row->value(K_ID).toLongLong();
    if (!W::run_safely(this, [&] { svc::delete_payment(ctx, id); }))
        return;
    _after_receipt_change();
}

}  // namespace app::ui::pages::debts
