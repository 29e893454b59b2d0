#include "app/ui/pages/debts/debts.h"

#include "app/core/db/compact.h"
#include "app/core/db/constants.h"
#include "app/core/jalali.h"
#include "app/core/log.h"
#include "app/core/money.h"
#include "app/reports/catalog/catalog.h"
#include "app/services/after_receipt/after_receipt.h"
#include "app/services/base/base.h"
#include "app/services/branches.h"
#include "app/services/debts/debts.h"
#include "app/services/smart_checks/smart_checks.h"
#include "app/services/sms/recipients.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/pages/sms_pages/send_dialog.h"
#include "app/ui/pages/imports/debt_import_dialog.h"
#include "app/ui/pages/drivers/drivers.h"
#include "app/ui/preview.h"
#include "app/ui/smart_flags/smart_flags.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/layouts.h"
#include "app/ui/widgets/money_edit.h"
#include "app/ui/widgets/plate_edit.h"
#include "app/ui/widgets/safe_call.h"
#include "app/ui/widgets/search_combo.h"
#include "app/ui/widgets/veiled.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace app::ui::pages::debts {

namespace W = app::ui::widgets;
namespace svc = app::services::debts;
namespace money = app::core::money;
using app::services::base::ServiceError;
using app::ui::theme::C;
using app::ui::widgets::Column;

namespace {

const QString K_ID = QStringLiteral("id");
const QString K_SEL = QStringLiteral("_sel");
const QString K_REMAINING = QStringLiteral("remaining");
const QString K_DRIVER_NAME = QStringLiteral("driver_name");

// A text of the data placed into rich text.
QString esc(const QVariant& v) { return v.toString().toHtmlEscaped(); }

// An amount placed into rich text: grouped, kept left to right.
QString amount_html(const QVariant& v) { return W::isolate_ltr(money::fmt_amount(v.toLongLong())).toHtmlEscaped(); }

template <class R>
qint64 remaining_of(const R& r) { return r.value(K_REMAINING).toLongLong(); }

QString method_title(const QString& key)
{
    for (const auto& [code, title] : app::core::db::PAYMENT_METHODS())
        if (code == key)
            return title;
    return key;
}

// Reselects the entry whose data is `data` (the first when none), signals blocked.
void select_data(QComboBox* box, const QVariant& data)
{
    const int at = box->findData(data);
    box->setCurrentIndex(at < 0 ? 0 : at);
}

}  // namespace

QList<std::pair<QString, QString>> hand_methods()
{
    QList<std::pair<QString, QString>> out;
    for (const auto& m : app::core::db::PAYMENT_METHODS())
        if (m.first != QLatin1String("offset"))
            out << m;
    return out;
}

QString bulk_message(const QString& first_line, const QString& refused_title, const QStringList& errors)
{
    QString text = first_line;
    if (!errors.isEmpty())
        text += QStringLiteral("\n\n") + refused_title + QStringLiteral("\n") + errors.mid(0, 15).join(QLatin1Char('\n'));
    return text;
}

// ---------------------------------------------------------------- receipt dialog

PaymentDialog::PaymentDialog(QWidget* parent, Context& ctx_, const QVariantMap& debt_, const QString& default_date,
                             bool lock_date)
    : QDialog(parent), ctx(ctx_), debt(debt_)
{
    setWindowTitle(QStringLiteral("ثبت دریافت بدهی"));
    setLayoutDirection(Qt::RightToLeft);
    setMinimumWidth(460);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(20, 18, 20, 18);
    lay->setSpacing(10);

    const QString plate = debt.value(QStringLiteral("plate")).toString();
    header = new QLabel;
    header->setTextFormat(Qt::RichText);
    header->setWordWrap(true);
    header->setText(QStringLiteral("<b style='font-size:12pt'>") + esc(debt.value(K_DRIVER_NAME))
                    + QStringLiteral("</b>  <span style='color:") + C()[u"muted"] + QStringLiteral("'>")
                    + W::isolate_ltr(plate).toHtmlEscaped() + QStringLiteral("</span><br>تاریخ بدهی: ")
                    + W::isolate_ltr(debt.value(QStringLiteral("date")).toString()).toHtmlEscaped()
                    + QStringLiteral(" | مبلغ: ") + amount_html(debt.value(QStringLiteral("debit")))
                    + QStringLiteral(" | مانده: <b style='color:") + C()[u"danger"] + QStringLiteral("'>")
                    + amount_html(debt.value(K_REMAINING)) + QStringLiteral("</b> ریال"));
    header->setStyleSheet(QStringLiteral("background:") + C()[u"surface"] + QStringLiteral(";border:1px solid ")
                          + C()[u"border"] + QStringLiteral(";border-radius:10px;padding:10px;"));
    lay->addWidget(header);

    auto* grid = new W::FieldGrid(2);
    auto* words = W::label({}, QStringLiteral("Words"));
    amount = new W::MoneyEdit(nullptr, false, words);
    grid->add(QStringLiteral("مبلغ دریافتی (ریال)"), amount, 2, words);
    amount->setValue(debt.value(K_REMAINING).toLongLong());
    date = new W::DateEdit(default_date.trimmed().isEmpty() ? QStringLiteral("today") : default_date);
    date->setReadOnly(lock_date);
    grid->add(QStringLiteral("تاریخ دریافت"), date);
    method = new QComboBox;
    for (const auto& [key, title] : hand_methods())
        method->addItem(title, key);
    grid->add(QStringLiteral("روش دریافت"), method);
    notes = new QLineEdit;
    grid->add(QStringLiteral("توضیحات"), notes, 2);
    lay->addLayout(grid);

    in_cash = new QCheckBox(QStringLiteral("این مبلغ در صندوق همان روز دریافت شده است"));
    in_cash->setChecked(true);
    lay->addWidget(in_cash);

    auto* row = new QHBoxLayout;
    btn_full = W::button(QStringLiteral("کل مانده"), {}, {}, [this] { amount->setValue(debt.value(K_REMAINING).toLongLong()); });
    btn_cancel = W::button(QStringLiteral("انصراف"), {}, {}, [this] { reject(); });
    btn_ok = W::button(QStringLiteral("ثبت دریافت"), QStringLiteral("check"), QStringLiteral("Success"),
                       [this] { accept_payment(); });
    row->addWidget(btn_full);
    row->addStretch(1);
    row->addWidget(btn_cancel);
    row->addWidget(btn_ok);
    lay->addLayout(row);
    W::make_default(btn_ok, {btn_full, btn_cancel});
    W::fit_dialog(this);
    amount->setFocus();
}

void PaymentDialog::accept_payment()
{
    QString when = date->value();
    if (when.isEmpty())
        when = date->text();  // the service names what it cannot read
    const QString note = notes->text().trimmed();
    const QVariant note_value = note.isEmpty() ? QVariant() : QVariant(note);
    const qint64 id = debt.value(K_ID).toLongLong();
    const qint64 sum = amount->value();
    const QString key = method->currentData().toString();
    const bool cash = in_cash->isChecked();
    const auto res = W::run_safely(this, [&] { return svc::add_payment(ctx, id, when, sum, key, cash, note_value); });
    if (!res)
        return;
    receipt_id = *res;
    accept();
}

// ---------------------------------------------------------------- the page

DebtsPage::DebtsPage(Context& ctx, QWidget* parent) : CrudPage(ctx, parent)
{
    perm = QStringLiteral("debts");
    record_table = QStringLiteral("debts");
    form_title = QStringLiteral("ثبت بدهی دستی");
    export_title = QStringLiteral("فهرست بدهکاران");
    // The notes and names narrow before the amounts do.
    give_way_keys = {QStringLiteral("description"), QStringLiteral("offset_label"), QStringLiteral("destination"),
                     QStringLiteral("driver_name")};
    form_width = 380;
    try {
        _use_due = ctx.db.get_bool(QStringLiteral("use_due_dates"), false);
    } catch (const std::exception&) {
        _use_due = false;
    }

    columns = {
        Column{.key = "_sel", .title = "انتخاب", .kind = "check", .width = 52,
               .on_toggle = [this](W::RowMap& r, bool v) { toggle_select(r, v); }, .check_color = C()[u"primary"]},
        Column{.key = "settled_flag", .title = "تسویه", .kind = "check", .width = 56,
               .on_toggle = [this](W::RowMap& r, bool v) { toggle_settle(r, v); }, .check_color = C()[u"success"]},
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
                       return C()[u"warning"];
                   },
               .align = "center"},
        Column{.key = "destination", .title = "مقصد", .width = 90},
        Column{.key = "debit", .title = "بدهکار", .kind = "money", .width = 105},
        Column{.key = "credit", .title = "بستانکار", .kind = "money", .width = 105,
               .color = [](const W::RowMap& r) {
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
                       return C()[u"danger"];
                   },
               .align = "center"},
        Column{.key = "offset_label", .title = "تسویه با تهاتر", .width = 125,
               .color = [](const W::RowMap& r) {
                   return W::is_set(r.value(QStringLiteral("has_offset"))) ? C()[u"violet"] : QString();
               },
               .align = "center"},
        Column{.key = "description", .title = "توضیحات", .width = 120},
        Column{.key = "_ops", .title = "عملیات", .kind = "buttons", .width = 110,
               .buttons = {W::ButtonEntry{
                   .icon = "search", .tip = "ریز تهاتر",
                   .action = [this](W::RowMap& r) { show_offset_detail(r); },
                   .show_if = [](const W::RowMap& r) { return W::is_set(r.value(QStringLiteral("has_offset"))); }}}},
    };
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
    connect(this, &CrudPage::list_loaded, this, [this] {
        ++loads_shown;
        table->filter_text(QString());
        // The loader ticked the rows from the selection as the load started;
        // only a selection changed meanwhile is gone over again here.
        if (_selected != _selected_at_load) {
            QSet<qint64> listed;
            for (int i = 0; i < table->model_->rowCount(); ++i) {
                W::RowMap& row = table->model_->row_ref(i);
                const qint64 id = row.value(K_ID).toLongLong();
                listed.insert(id);
                row.insert(K_SEL, _selected.contains(id));
            }
            _selected.intersect(listed);
            table->model_->invalidate_keys();
        } else if (!_selected.isEmpty()) {
            QSet<qint64> listed;
            for (const W::RowMap& row : table->rows())
                listed.insert(row.value(K_ID).toLongLong());
            _selected.intersect(listed);
        }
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
    if (_use_due)
        out.insert(2, Field{.key = "due_date", .label = "سررسید تسویه", .kind = "date_opt",
                            .default_fn = [&c]() -> QVariant {
                                if (!c.db.get_bool(QStringLiteral("use_due_dates"), false))
                                    return {};
                                const double days = c.db.get_float(QStringLiteral("default_due_days"), 7);
                                return app::core::jalali::add_days(app::core::jalali::today(),
                                                                   qint64(std::trunc(days)));
                            }});
    return out;
}

// ---------------------------------------------------------------- filters

void DebtsPage::build_filters(W::FlowLayout*)
{
    status_filter = new QComboBox;
    status_filter->addItem(QStringLiteral("تسویه‌نشده"), QStringLiteral("unsettled"));
    if (_use_due) {
        status_filter->addItem(QStringLiteral("سررسید امروز"), QStringLiteral("due_today"));
        status_filter->addItem(QStringLiteral("معوق"), QStringLiteral("overdue"));
    }
    status_filter->addItem(QStringLiteral("تسویه‌شده"), QStringLiteral("settled"));
    status_filter->addItem(QStringLiteral("تسویه‌شده با تهاتر"), QStringLiteral("offset_settled"));
    status_filter->addItem(QStringLiteral("همه"), QStringLiteral("all"));
    int widest = 0;
    const QFontMetrics metrics(status_filter->font());
    for (int i = 0; i < status_filter->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(status_filter->itemText(i)));
    status_filter->setMinimumWidth(widest + 52);
    status_filter->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);

    cat_filter = new QComboBox;
    cat_filter->addItem(QStringLiteral("همه انواع"), QVariant());
    for (const auto& [key, title] : app::core::db::DEBT_CATEGORIES())
        cat_filter->addItem(title, key);
    cat_filter->setMinimumWidth(130);

    branch_filter = new QComboBox;
    branch_filter->setMinimumWidth(130);
    branch_caption = W::label(QStringLiteral("شعبه:"), QStringLiteral("Muted"));
    _fill_branch_filter();

    smart_check = new QCheckBox(QStringLiteral("بررسی هوشمند"));
    smart_check->setToolTip(QStringLiteral("نمایش یا پنهان‌کردن بررسی‌های هوشمند بالای جدول"));
    smart_check->setChecked(app::services::smart_checks::enabled(ctx));
    // The switch is the whole company's: only a user who may change settings turns it.
    smart_check->setEnabled(ctx.can(QStringLiteral("settings.edit")));

    sel_label = W::label({}, QStringLiteral("Muted"));
    btn_sel_all = W::button(QStringLiteral("انتخاب همه"), QStringLiteral("check"), QStringLiteral("Ghost"), [this] { select_all(); });
    btn_bulk_settle = W::button(QStringLiteral("تسویه انتخاب‌شده‌ها"), QStringLiteral("check"), QStringLiteral("Success"),
                                [this] { bulk_settle(); });
    btn_bulk_delete = W::button(QStringLiteral("حذف انتخاب‌شده‌ها"), QStringLiteral("trash"), QStringLiteral("Danger"),
                                [this] { bulk_delete(); });

    for (QComboBox* box : {status_filter, cat_filter, branch_filter})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    connect(smart_check, &QCheckBox::toggled, this, [this](bool on) { _toggle_smart_checks(on); });
}

void DebtsPage::build_toolbar(W::FlowLayout* bar)
{
    btn_pay = W::button(QStringLiteral("دریافت"), QStringLiteral("money_in"), QStringLiteral("Success"), [this] { receive(); });
    btn_statement = W::button(QStringLiteral("صورت‌حساب راننده"), QStringLiteral("statement"), {}, [this] { statement(); });
    btn_import = W::button(QStringLiteral("ورود بدهی‌های قبلی از اکسل"), QStringLiteral("import"), {}, [this] { import_excel(); });
    btn_sms = W::button(QStringLiteral("ارسال پیامک"), QStringLiteral("phone"), {}, [this] { send_reminder(); },
                        QStringLiteral("ارسال پیامک یادآوری بدهی به رانندگان انتخاب‌شده، و اگر چیزی انتخاب نشده باشد، به رانندگان فیلترشده همین فهرست"));
    for (QPushButton* b : {btn_pay, btn_statement, btn_import, btn_sms})
        bar->addWidget(b);
}

void DebtsPage::extra_top(QVBoxLayout* root)
{
    auto muted = [](const QString& t) { return W::label(t, QStringLiteral("Muted")); };
    // The filter rows wrap in a narrow window instead of squeezing their items
    // over each other; a caption never parts from its box.
    auto* row1 = new W::FlowLayout(nullptr, 0, 10);
    row1->addWidget(W::with_caption(muted(QStringLiteral("وضعیت:")), status_filter));
    row1->addWidget(W::with_caption(muted(QStringLiteral("نوع بدهی:")), cat_filter));
    row1->addWidget(W::with_caption(branch_caption, branch_filter));
    row1->addWidget(smart_check);
    root->addLayout(row1);

    auto* row2 = new W::FlowLayout(nullptr, 0, 10);
    row2->addWidget(sel_label);
    row2->addWidget(btn_sel_all);
    row2->addWidget(btn_bulk_settle);
    row2->addWidget(btn_bulk_delete);
    root->addLayout(row2);

    // The search row: the page's search box moves here, beside the plate search.
    auto* row3 = new W::FlowLayout(nullptr, 0, 10);
    _toolbar->removeWidget(search);
    search->setMinimumWidth(280);
    search->setPlaceholderText(QStringLiteral("جستجو: نام، موبایل، مقصد یا توضیح..."));
    row3->addWidget(W::with_caption(muted(QStringLiteral("جستجو:")), search, 10));
    plate_search = new W::PlateEdit;
    plate_search->setToolTip(QStringLiteral("هر تکه‌ای از پلاک را که می‌دانید وارد کنید — لازم نیست کامل باشد."));
    row3->addWidget(W::with_caption(muted(QStringLiteral("پلاک:")), plate_search, 10));
    root->addLayout(row3);
    _plate_timer = new QTimer(this);
    _plate_timer->setSingleShot(true);
    _plate_timer->setInterval(350);
    connect(_plate_timer, &QTimer::timeout, this, [this] { reload(); });
    connect(plate_search, &W::PlateEdit::changed, this, [this] { _plate_timer->start(); });

    // The advanced filter.
    bool expanded = false;
    try {
        expanded = ctx.db.get_bool(QStringLiteral("debts_adv_expanded"), false);
    } catch (const std::exception&) {
    }
    _adv_panel = new W::CollapsibleSection(QStringLiteral("فیلتر پیشرفته"),
                                           QStringLiteral("مقصد، قدمت بدهی، نوع بار، بازه تاریخ، مبلغ و کرایه پس از رسید"),
                                           nullptr, expanded);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("Transparent"));
    auto* adv = new W::FlowLayout(body, 0, 10);
    f_dest = new QComboBox;
    f_dest->addItem(QStringLiteral("همه مقصدها"), QVariant());
    f_age = new QComboBox;
    f_age->addItem(QStringLiteral("قدمت بدهی: همه"), QVariant());
    f_age->addItem(QStringLiteral("تازه (۰ تا ۷ روز)"), QStringLiteral("0-7"));
    f_age->addItem(QStringLiteral("۸ تا ۳۰ روز"), QStringLiteral("8-30"));
    f_age->addItem(QStringLiteral("۳۱ تا ۹۰ روز"), QStringLiteral("31-90"));
    f_age->addItem(QStringLiteral("کهنه (بیش از ۹۰ روز)"), QStringLiteral("90+"));
    f_cargo = new QComboBox;
    f_cargo->addItem(QStringLiteral("همه نوع بار"), QVariant());
    f_cargo->addItem(QStringLiteral("پاکت"), QStringLiteral("پاکت"));
    f_cargo->addItem(QStringLiteral("فله"), QStringLiteral("فله"));
    f_cargo->addItem(QStringLiteral("نامشخص (بدون بارنامه)"), QStringLiteral("unknown"));
    f_from = new W::DateEdit(QString(), nullptr, true);
    f_to = new W::DateEdit(QString(), nullptr, true);
    f_min = new W::MoneyEdit;
    f_min->setPlaceholderText(QStringLiteral("مانده بیشتر از (ریال)"));
    f_min->setMinimumWidth(150);
    f_max = new W::MoneyEdit;
    f_max->setPlaceholderText(QStringLiteral("مانده کمتر از (ریال)"));
    f_max->setMinimumWidth(150);
    f_ar = new QComboBox;
    f_ar->addItem(QStringLiteral("پس از رسید: همه"), QVariant());
    f_ar->addItem(QStringLiteral("دارد کرایه پس از رسید"), true);
    f_ar->addItem(QStringLiteral("فاقد کرایه پس از رسید"), false);
    auto pair = [muted](const QString& title, QWidget* w) { return W::with_caption(muted(title), w); };
    adv->addWidget(pair(QStringLiteral("مقصد:"), f_dest));
    adv->addWidget(pair(QStringLiteral("قدمت:"), f_age));
    adv->addWidget(pair(QStringLiteral("نوع بار:"), f_cargo));
    adv->addWidget(pair(QStringLiteral("از تاریخ:"), f_from));
    adv->addWidget(pair(QStringLiteral("تا تاریخ:"), f_to));
    adv->addWidget(pair(QStringLiteral("مانده:"), f_min));
    adv->addWidget(f_max);
    adv->addWidget(f_ar);
    adv->addWidget(W::button(QStringLiteral("پاک کردن فیلترها"), QStringLiteral("close"), QStringLiteral("Ghost"),
                             [this] { clear_adv_filter(); }));
    _adv_panel->add(body);
    root->addWidget(_adv_panel);

    _adv_timer = new QTimer(this);
    _adv_timer->setSingleShot(true);
    _adv_timer->setInterval(350);
    connect(_adv_timer, &QTimer::timeout, this, [this] { reload(); });
    for (QComboBox* box : {f_dest, f_age, f_cargo, f_ar})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    for (W::DateEdit* d : {f_from, f_to})
        connect(d, &W::DateEdit::changed, this, [this] { reload(); });
    for (W::MoneyEdit* m : {f_min, f_max})
        connect(m, &W::MoneyEdit::valueChanged, this, [this] { _adv_timer->start(); });
    connect(_adv_panel->toggle, &QPushButton::toggled, this, [this](bool on) {
        W::run_safely(this, [&] { ctx.db.set_setting(QStringLiteral("debts_adv_expanded"), on ? "1" : "0"); });
    });
}

void DebtsPage::_fill_branch_filter()
{
    if (!branch_filter)
        return;
    // Without the right to see branches the filter is left out; the page still opens.
    const bool may = ctx.can(QStringLiteral("branches.view"));
    branch_filter->setVisible(may);
    if (branch_caption)
        branch_caption->setVisible(may);
    const QVariant current = branch_filter->count() ? branch_filter->currentData() : QVariant();
    QSignalBlocker block(branch_filter);
    branch_filter->clear();
    branch_filter->addItem(QStringLiteral("همه شعبه‌ها"), QVariant());
    if (may) {
        const auto options = W::run_safely(this, [&] { return app::services::branches::options(ctx, true); });
        if (options)
            for (const auto& [name, id] : *options)
                branch_filter->addItem(name, id);
    }
    select_data(branch_filter, current);
}

void DebtsPage::refresh_options()
{
    CrudPage::refresh_options();
    _fill_branch_filter();
    if (!f_dest)
        return;
    const QVariant current = f_dest->count() ? f_dest->currentData() : QVariant();
    QSignalBlocker block(f_dest);
    f_dest->clear();
    f_dest->addItem(QStringLiteral("همه مقصدها"), QVariant());
    const auto dests = W::run_safely(this, [&] { return svc::distinct_destinations(ctx); });
    if (dests)
        for (const QString& d : *dests)
            f_dest->addItem(d, d);
    select_data(f_dest, current);
}

void DebtsPage::clear_adv_filter()
{
    for (QComboBox* box : {f_cargo, f_dest, f_age, f_ar}) {
        QSignalBlocker block(box);
        box->setCurrentIndex(0);
    }
    {
        QSignalBlocker a(f_from);
        QSignalBlocker b(f_to);
        f_from->setValue(QString());
        f_to->setValue(QString());
    }
    {
        QSignalBlocker a(f_min);
        QSignalBlocker b(f_max);
        f_min->setValue(0);
        f_max->setValue(0);
    }
    _adv_timer->stop();
    reload();
}

QString DebtsPage::status_key() const
{
    if (!status_filter)
        return QStringLiteral("unsettled");
    const QVariant data = status_filter->currentData();
    return data.isNull() ? QStringLiteral("unsettled") : data.toString();
}

QVariantMap DebtsPage::plate_filter() const
{
    if (!plate_search || plate_search->is_empty())
        return {};
    return plate_search->search_value();
}

QVariantMap DebtsPage::filter_state() const
{
    QVariantMap f{{QStringLiteral("q"), search ? search->text().trimmed() : QString()},
                  {QStringLiteral("status"), status_key()},
                  {QStringLiteral("plate"), plate_filter()}};
    if (cat_filter)
        f.insert(QStringLiteral("category"), cat_filter->currentData());
    if (branch_filter)
        f.insert(QStringLiteral("branch"), branch_filter->currentData());
    if (f_dest) {
        f.insert(QStringLiteral("dest"), f_dest->currentData());
        f.insert(QStringLiteral("age"), f_age->currentData());
        f.insert(QStringLiteral("cargo"), f_cargo->currentData());
        f.insert(QStringLiteral("from"), f_from->value());
        f.insert(QStringLiteral("to"), f_to->value());
        f.insert(QStringLiteral("min"), f_min->value());
        f.insert(QStringLiteral("max"), f_max->value());
        f.insert(QStringLiteral("ar"), f_ar->currentData());
    }
    return f;
}

DebtsPage::Loader DebtsPage::list_loader(const QVariantMap& f)
{
    svc::ListFilter filter;
    filter.q = f.value(QStringLiteral("q")).toString();
    filter.status = f.value(QStringLiteral("status")).toString();
    filter.category = f.value(QStringLiteral("category")).toString();
    filter.plate = f.value(QStringLiteral("plate")).toMap();
    filter.cargo_kind = f.value(QStringLiteral("cargo")).toString();
    if (const qint64 min = f.value(QStringLiteral("min")).toLongLong(); min != 0)
        filter.amount_min = min;
    if (const qint64 max = f.value(QStringLiteral("max")).toLongLong(); max != 0)
        filter.amount_max = max;
    if (const QVariant ar = f.value(QStringLiteral("ar")); !ar.isNull() && ar.isValid())
        filter.has_ar = ar.toBool();
    filter.branch_id = f.value(QStringLiteral("branch")).toLongLong();
    filter.date_from = f.value(QStringLiteral("from")).toString();
    filter.date_to = f.value(QStringLiteral("to")).toString();
    filter.destination = f.value(QStringLiteral("dest")).toString();
    filter.age = f.value(QStringLiteral("age")).toString();
    _selected_at_load = _selected;
    return [&ctx = ctx, filter, selected = _selected_at_load] {
        Rows rows = svc::list_debts(ctx, filter, {K_SEL}, svc::LIST_COLUMNS());
        if (!rows.isEmpty()) {
            const auto& index = *rows.first().columns();
            const int id_at = index.position(K_ID);
            const int sel_at = index.position(K_SEL);
            // The ticks go into the rows' block in place: a value written over
            // each row would cost an allocation per row and take the rows off
            // the block the table reads and sorts in place.
            app::core::db::RowsWriter ticks(rows);
            for (W::RowMap& row : rows)
                ticks.set(row, sel_at, selected.contains(row.at(id_at).toLongLong()));
        }
        return app::ui::crud::LoadedRows(std::move(rows));
    };
}

QList<W::TotalItem> DebtsPage::totals_items(const Rows& rows)
{
    const QVariantMap t = svc::totals(rows);
    return {{QStringLiteral("تعداد"), t.value(QStringLiteral("count")).toLongLong(), {}},
            {QStringLiteral("جمع بدهکار"), t.value(QStringLiteral("debit")).toLongLong(), {}},
            {QStringLiteral("جمع بستانکار"), t.value(QStringLiteral("credit")).toLongLong(), C()[u"success"]},
            {QStringLiteral("مانده"), t.value(QStringLiteral("remaining")).toLongLong(), C()[u"danger"]}};
}

QString DebtsPage::filter_caption()
{
    if (!status_filter)
        return {};
    return QStringLiteral("وضعیت: ") + status_filter->currentText();
}

// ---------------------------------------------------------------- smart flags

void DebtsPage::_refresh_flags()
{
    using app::ui::smart_flags::report_issues;
    namespace checks = app::services::smart_checks;
    const quint64 ticket = ++_flags_ticket;
    if (!checks::enabled(ctx) || !ctx.can(QStringLiteral("debts.view"))) {
        report_issues(this, QStringLiteral("debts"), {});
        return;
    }
    // The checks read every unsettled debt: they run off the UI thread once the list shows.
    W::run_veiled(totals, QStringLiteral("بررسی هوشمند..."), [&ctx = ctx] { return checks::check_debts(ctx); },
                  [this, ticket](std::optional<QList<QVariantMap>> flags) {
                      if (ticket != _flags_ticket)
                          return;
                      app::ui::smart_flags::Actions actions{
                          {QStringLiteral("filter_old"), [this](const QVariantMap& f) { _filter_old_flag(f); }}};
                      report_issues(this, QStringLiteral("debts"), flags ? *flags : QList<QVariantMap>(), actions);
                  });
}

void DebtsPage::_toggle_smart_checks(bool on)
{
    const auto done = W::run_safely(this, [&] { app::services::smart_checks::set_enabled(ctx, on); });
    if (!done) {
        QSignalBlocker block(smart_check);
        smart_check->setChecked(app::services::smart_checks::enabled(ctx));
        return;
    }
    _refresh_flags();
}

void DebtsPage::_filter_old_flag(const QVariantMap&)
{
    {
        QSignalBlocker block(f_age);
        select_data(f_age, QStringLiteral("90+"));
    }
    reload();
}

// ---------------------------------------------------------------- selection

QList<qint64> DebtsPage::_selected_ids_in_order() const
{
    QList<qint64> ids;
    for (const W::RowMap& r : table->rows())
        if (_selected.contains(r.value(K_ID).toLongLong()))
            ids << r.value(K_ID).toLongLong();
    return ids;
}

void DebtsPage::toggle_select(W::RowMap& row, bool value)
{
    row.insert(K_SEL, value);
    const qint64 id = row.value(K_ID).toLongLong();
    if (value)
        _selected.insert(id);
    else
        _selected.remove(id);
    table->model_->invalidate_keys();
    table->viewport()->update();
    _update_sel();
}

void DebtsPage::select_all()
{
    QList<int> shown;
    for (int i = 0; i < table->proxy->rowCount(); ++i)
        shown << table->proxy->mapToSource(table->proxy->index(i, 0)).row();
    if (shown.isEmpty())
        return;
    bool all = true;
    for (int r : shown)
        all = all && table->model_->row_ref(r).value(K_SEL).toBool();
    for (int r : shown) {
        W::RowMap& row = table->model_->row_ref(r);
        row.insert(K_SEL, !all);
        const qint64 id = row.value(K_ID).toLongLong();
        if (all)
            _selected.remove(id);
        else
            _selected.insert(id);
    }
    table->model_->invalidate_keys();
    table->viewport()->update();
    _update_sel();
}

void DebtsPage::_update_sel()
{
    if (!sel_label || !table)
        return;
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
    btn_bulk_settle->setEnabled(n > 0 && ctx.can(QStringLiteral("debts.edit")) && !_bulk_running);
    btn_bulk_delete->setEnabled(n > 0 && ctx.can(QStringLiteral("debts.delete")) && !_bulk_running);
    const int shown = table->proxy->rowCount();
    btn_sel_all->setText(picked > 0 && picked == shown ? QStringLiteral("لغو انتخاب همه") : QStringLiteral("انتخاب همه"));
}

// ---------------------------------------------------------------- settling and bulk actions

void DebtsPage::bulk_settle()
{
    if (_bulk_running)
        return;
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
    _bulk_running = true;
    _update_sel();
    W::run_veiled_steps(this, QStringLiteral("در حال تسویه بدهی‌ها..."),
                        [&ctx = ctx, ids](const W::VeiledProgress& progress) {
                            return svc::bulk_settle(ctx, ids, QVariant(), progress);
                        },
                        [this](std::optional<QVariantMap> res) {
                            _bulk_running = false;
                            if (!res) {
                                _update_sel();
                                return;
                            }
                            const QString first = QString::number(res->value(QStringLiteral("done")).toLongLong())
                                                  + QStringLiteral(" بدهی به جمع ")
                                                  + money::fmt_amount(res->value(QStringLiteral("amount")).toLongLong())
                                                  + QStringLiteral(" ریال تسویه شد.");
                            W::info(this, bulk_message(first, QStringLiteral("تسویه نشد:"),
                                                       res->value(QStringLiteral("errors")).toStringList()));
                            _selected.clear();
                            reload();
                            clear_form();
                        });
}

void DebtsPage::bulk_delete()
{
    if (_bulk_running)
        return;
    const QList<qint64> ids = _selected_ids_in_order();
    if (ids.isEmpty())
        return;
    if (!can_leave())
        return;
    bool with_receipts = false;
    qint64 sum = 0;
    for (const W::RowMap& r : table->rows()) {
        if (!_selected.contains(r.value(K_ID).toLongLong()))
            continue;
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
                            _selected.clear();
                            reload();
                            clear_form();
                        });
}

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
    bool stale = false;
    const auto res = W::run_safely(this, [&] {
        try {
            return svc::toggle_settled(ctx, id, value);
        } catch (const ServiceError& e) {
            stale = e.message() == svc::STATE_CHANGED;
            throw;
        }
    });
    if (!res) {
        // The list was older than the ledger: show the ledger as it is now.
        if (stale)
            reload();
        return;
    }
    W::toast(this, value ? QStringLiteral("تسویه ثبت شد.") : QStringLiteral("تسویه لغو شد."), 2600, QStringLiteral("success"));
    reload();
}

// ---------------------------------------------------------------- form and receipts panel

void DebtsPage::extra_form(QVBoxLayout* lay)
{
    info_box = new QLabel;
    info_box->setTextFormat(Qt::RichText);
    info_box->setWordWrap(true);
    info_box->setStyleSheet(QStringLiteral("padding:10px;border-radius:10px;background:") + C()[u"surface2"]
                            + QStringLiteral(";border:1px solid ") + C()[u"border"] + QStringLiteral(";"));
    lay->addWidget(info_box);

    quick_title = W::label(QStringLiteral("دریافت بخشی از بدهی"), QStringLiteral("SectionTitle"));
    lay->addWidget(quick_title);
    auto* row = new QHBoxLayout;
    quick_words = W::label({}, QStringLiteral("Words"));
    quick_amount = new W::MoneyEdit(nullptr, false, quick_words);
    quick_amount->setPlaceholderText(QStringLiteral("مبلغ دریافتی"));
    quick_amount->setMinimumWidth(150);
    quick_date = new W::DateEdit;
    btn_quick = W::button(QStringLiteral("ثبت دریافت"), QStringLiteral("money_in"), QStringLiteral("Success"),
                          [this] { quick_receive(); });
    row->addWidget(quick_amount, 2);
    row->addWidget(quick_date, 1);
    row->addWidget(btn_quick);
    lay->addLayout(row);
    lay->addWidget(quick_words);
    quick_hint = W::label(QStringLiteral("مانده بدهی خودکار کم می‌شود و در صندوق همان روز ثبت می‌شود."),
                          QStringLiteral("CardHint"), true);
    lay->addWidget(quick_hint);
    lay->addWidget(W::label(QStringLiteral("دریافت‌های ثبت‌شده"), QStringLiteral("SectionTitle")));
    pay_table = new W::DataTable(
        {Column{.key = "date", .title = "تاریخ", .kind = "date", .width = 90},
         Column{.key = "amount", .title = "مبلغ", .kind = "money", .width = 110},
         Column{.key = "method_label", .title = "روش", .width = 80},
         Column{.key = "notes", .title = "توضیح", .width = 80}},
        nullptr, QStringLiteral("notes"));
    pay_table->setMinimumHeight(150);
    lay->addWidget(pay_table);
    btn_del_pay = W::button(QStringLiteral("حذف دریافت انتخاب‌شده"), QStringLiteral("trash"), QStringLiteral("Danger"),
                            [this] { delete_payment(); });
    lay->addWidget(btn_del_pay);
}

std::optional<Record> DebtsPage::get_record(const Record& row)
{
    return svc::get(ctx, row.value(K_ID).toLongLong());
}

std::optional<qint64> DebtsPage::save_record(const Record& data, std::optional<qint64> rid)
{
    return svc::save(ctx, data, rid.value_or(0));
}

QString DebtsPage::delete_record(qint64 rid)
{
    svc::delete_(ctx, rid);
    return {};
}

void DebtsPage::after_fill(const std::optional<Record>& rec)
{
    if (!info_box)
        return;
    pay_table->set_rows(QList<QVariantMap>());
    const bool owed = rec && rec->value(K_REMAINING).toLongLong() > 0;
    pay_table->setVisible(bool(rec));
    btn_del_pay->setVisible(bool(rec));
    for (QWidget* w : std::initializer_list<QWidget*>{quick_title, quick_amount, quick_date, btn_quick, quick_hint})
        w->setVisible(owed);
    quick_amount->setValue(0);
    quick_date->setValue(app::core::jalali::today());
    if (!rec) {
        info_box->setText(QStringLiteral("برای ثبت بدهی جدید، فرم را پر کنید. بدهی‌های ناشی از کسری صندوق به‌صورت خودکار از «صندوق روزانه» ایجاد می‌شوند."));
        btn_pay->setEnabled(false);
        return;
    }
    QList<QVariantMap> receipts = svc::payments(ctx, rec->value(K_ID).toLongLong());
    for (QVariantMap& r : receipts)
        r.insert(QStringLiteral("method_label"), method_title(r.value(QStringLiteral("method")).toString()));
    pay_table->set_rows(receipts);
    const QString source = rec->value(QStringLiteral("daily_sheet_id")).isNull() ? QStringLiteral("ثبت دستی")
                                                                                 : QStringLiteral("صندوق روزانه");
    const QString status = app::core::db::title_of(svc::STATUS(), rec->value(QStringLiteral("status")).toString());
    QString text = QStringLiteral("منبع: <b>") + source + QStringLiteral("</b> | وضعیت: <b>") + status.toHtmlEscaped()
                   + QStringLiteral("</b><br>دریافت‌شده: <b style='color:") + C()[u"success"] + QStringLiteral("'>")
                   + amount_html(rec->value(QStringLiteral("credit"))) + QStringLiteral("</b> | مانده: <b style='color:")
                   + C()[u"danger"] + QStringLiteral("'>") + amount_html(rec->value(K_REMAINING))
                   + QStringLiteral("</b> ریال");
    const QString settled = rec->value(QStringLiteral("settled_date")).toString();
    if (!settled.isEmpty())
        text += QStringLiteral("<br>تاریخ تسویه: ") + W::isolate_ltr(settled).toHtmlEscaped();
    info_box->setText(text);
    const bool may = ctx.can(QStringLiteral("debts.edit"));
    btn_pay->setEnabled(may && owed);
    btn_quick->setEnabled(may && owed);
}

void DebtsPage::apply_permissions()
{
    CrudPage::apply_permissions();
    // The import writes debts; deleting a receipt needs the right to delete.
    if (btn_import)
        btn_import->setEnabled(may_edit());
    if (btn_del_pay)
        btn_del_pay->setEnabled(ctx.can(QStringLiteral("debts.delete")));
    btn_save->setToolTip(QStringLiteral("ذخیره (Ctrl+S)"));
    if (!current_id || !table)
        return;
    for (const W::RowMap& r : table->rows()) {
        if (r.value(K_ID).toLongLong() != *current_id)
            continue;
        if (!r.value(QStringLiteral("daily_sheet_id")).isNull())
            btn_save->setToolTip(QStringLiteral("این بدهی از صندوق روزانه آمده؛ تغییر مبلغ، صندوق همان روز را هم به‌روز می‌کند (اگر صندوق آن روز ثبت نهایی نشده باشد)."));
        break;
    }
}

void DebtsPage::_after_receipt_change()
{
    const qint64 id = current_id.value_or(0);
    reload();
    if (id == 0)
        return;
    if (const auto rec = W::run_safely(this, [&] { return svc::get(ctx, id); }); rec && *rec)
        fill_form(**rec);
}

void DebtsPage::quick_receive()
{
    if (!current_id)
        return;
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
    const QString when = quick_date->value().isEmpty() ? quick_date->text() : quick_date->value();
    const qint64 id = *current_id;
    const auto res = W::run_safely(this, [&] {
        return svc::add_payment(ctx, id, when, sum, QStringLiteral("cash"), true, QStringLiteral("دریافت بخشی از بدهی"));
    });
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
    const std::optional<QVariantMap> debt = current_id ? svc::get(ctx, *current_id) : std::nullopt;
    if (!debt) {
        W::info(this, QStringLiteral("ابتدا یک بدهی را از فهرست انتخاب کنید."));
        return;
    }
    PaymentDialog dlg(this, ctx, *debt);
    if (dlg.exec() != QDialog::Accepted)
        return;
    W::toast(this, QStringLiteral("دریافت ثبت شد."), 2600, QStringLiteral("success"));
    _after_receipt_change();
}

void DebtsPage::delete_payment()
{
    const std::optional<W::RowMap> row = pay_table->current();
    if (!row) {
        W::info(this, QStringLiteral("یک دریافت را از جدول انتخاب کنید."));
        return;
    }
    if (!can_leave())
        return;
    if (!W::confirm(this, QStringLiteral("دریافت ") + money::fmt_amount(row->value(QStringLiteral("amount")).toLongLong())
                              + QStringLiteral(" ریال مورخ ") + row->value(QStringLiteral("date")).toString()
                              + QStringLiteral(" حذف شود؟")))
        return;
    const qint64 id = row->value(K_ID).toLongLong();
    if (!W::run_safely(this, [&] { svc::delete_payment(ctx, id); }))
        return;
    _after_receipt_change();
}

// ---------------------------------------------------------------- offset detail, statement, import, SMS

void DebtsPage::show_offset_detail(const W::RowMap& row)
{
    if (!row.value(K_ID).isValid() || row.value(K_ID).isNull())
        return;
    const QString none = QStringLiteral("برای این بدهی تهاتری ثبت نشده است.");
    if (!W::is_set(row.value(QStringLiteral("has_offset")))) {
        W::info(this, none);
        return;
    }
    const qint64 id = row.value(K_ID).toLongLong();
    const auto ledger = W::run_safely(this, [&] {
        ctx.require(QStringLiteral("debts.view"));
        return app::services::after_receipt::ledger_for_debt(ctx, id);
    });
    if (!ledger || ledger->isEmpty()) {
        W::info(this, none);
        return;
    }
    QDialog dlg(this);
    dlg.setWindowTitle(QStringLiteral("ریز تهاتر — ") + row.value(K_DRIVER_NAME).toString() + QStringLiteral(" ")
                       + row.value(QStringLiteral("plate")).toString());
    dlg.setLayoutDirection(Qt::RightToLeft);
    dlg.setMinimumWidth(580);
    auto* lay = new QVBoxLayout(&dlg);
    lay->setContentsMargins(16, 14, 16, 14);
    lay->setSpacing(10);
    auto* head = W::label(QStringLiteral("بدهی ") + W::isolate_ltr(money::fmt_amount(row.value(QStringLiteral("debit")).toLongLong()))
                              + QStringLiteral(" ریال — تسویه‌شده با تهاتر از کرایه بارنامه‌ها."),
                          QStringLiteral("Muted"), true);
    head->setTextFormat(Qt::PlainText);
    lay->addWidget(head);
    auto* t = new W::DataTable({Column{.key = "pay_date", .title = "تاریخ پرداخت", .kind = "date", .width = 95},
                                Column{.key = "source_bill_no", .title = "شماره بارنامه", .width = 110},
                                Column{.key = "source_destination", .title = "مقصد", .width = 110},
                                Column{.key = "amount", .title = "مبلغ کسر", .kind = "money", .width = 120},
                                Column{.key = "debt_remaining_after", .title = "مانده بعد از کسر", .kind = "money",
                                       .width = 130}},
                               nullptr, QStringLiteral("source_destination"));
    t->setMinimumHeight(220);
    t->set_rows(*ledger);
    lay->addWidget(t);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(W::button(QStringLiteral("بستن"), {}, {}, [&dlg] { dlg.accept(); }));
    lay->addLayout(buttons);
    W::fit_dialog(&dlg);
    dlg.exec();
}

void DebtsPage::statement()
{
    QVariant driver;
    if (current_id) {
        if (const auto debt = svc::get(ctx, *current_id))
            driver = debt->value(QStringLiteral("driver_id"));
    }
    if (driver.isNull() || !driver.isValid()) {
        if (auto* combo = qobject_cast<W::SearchCombo*>(w(QStringLiteral("driver_id"))))
            driver = combo->current_data();
    }
    if (driver.isNull() || !driver.isValid()) {
        W::info(this, QStringLiteral("ابتدا یک بدهی یا راننده را انتخاب کنید."));
        return;
    }
    // The driver's whole history up to today.
    const qint64 id = driver.toLongLong();
    const auto report = W::run_safely(this, [&] {
        return std::make_shared<app::reports::engine::Report>(
            app::reports::catalog::driver_statement(ctx, id, QString(), QString()));
    });
    app::reports::preview::show_report(this, &ctx, report ? *report : nullptr);
}

void DebtsPage::import_excel()
{
    app::ui::pages::debt_import_dialog::DebtImportDialog dlg(this, ctx);
    dlg.exec();
    if (dlg.imported != 0)
        reload();
}

QList<QVariantMap> DebtsPage::reminder_recipients() const
{
    Rows source;
    for (const W::RowMap& r : table->rows())
        if (_selected.contains(r.value(K_ID).toLongLong()))
            source << r;
    if (source.isEmpty())
        source = table->visible_rows();
    QList<QVariantMap> out;
    QHash<qint64, int> at;
    for (const W::RowMap& r : source) {
        const qint64 driver = r.value(QStringLiteral("driver_id")).toLongLong();
        if (!at.contains(driver)) {
            at.insert(driver, int(out.size()));
            out << QVariantMap{{QStringLiteral("kind"), QStringLiteral("driver")},
                               {QStringLiteral("id"), driver},
                               {QStringLiteral("name"), r.value(K_DRIVER_NAME).toString()},
                               {QStringLiteral("mobile"), QVariant()},
                               {QStringLiteral("plate"), r.value(QStringLiteral("plate")).toString()},
                               {QStringLiteral("debt"), qint64(0)},
                               {QStringLiteral("valid"), false}};
        }
        QVariantMap& rec = out[at.value(driver)];
        rec.insert(QStringLiteral("debt"), rec.value(QStringLiteral("debt")).toLongLong() + remaining_of(r));
    }
    return out;
}

void DebtsPage::send_reminder()
{
    QList<QVariantMap> recipients = reminder_recipients();
    if (recipients.isEmpty()) {
        W::info(this, QStringLiteral("راننده بدهکاری پیدا نشد."));
        return;
    }
    // Every driver file, active or not, for the mobile and a missing plate: a
    // read of the whole fleet, so it runs off the UI thread.
    W::run_veiled(
        this, QStringLiteral("در حال خواندن پرونده راننده‌ها..."),
        [&ctx = ctx, recipients]() mutable {
            QHash<qint64, W::RowMap> fleet;
            for (const W::RowMap& r : app::services::sms::drivers_by_vehicle(ctx, {}, false))
                fleet.insert(r.value(K_ID).toLongLong(), r);
            for (QVariantMap& rec : recipients) {
                const W::RowMap found = fleet.value(rec.value(K_ID).toLongLong());
                const QString mobile = found.value(QStringLiteral("mobile")).toString();
                rec.insert(QStringLiteral("mobile"), mobile);
                rec.insert(QStringLiteral("valid"), !mobile.isEmpty());
                if (rec.value(QStringLiteral("plate")).toString().isEmpty())
                    rec.insert(QStringLiteral("plate"), found.value(QStringLiteral("plate")).toString());
            }
            return recipients;
        },
        [this](std::optional<QList<QVariantMap>> filled) {
            if (!filled)
                return;
            sms_pages::SendSmsDialog dialog(this, ctx, *filled, QStringLiteral("debt"), QStringLiteral("debt"),
                                            QStringLiteral("ارسال پیامک بدهی"), QStringLiteral("driver"));
            dialog.exec();
        });
}

}  // namespace app::ui::pages::debts
