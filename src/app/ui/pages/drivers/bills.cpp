// The bills page: the bills of a day entered by keyboard with their split shown
// live, the filters, ticks, selection and bulk delete, the day banner and the
// final registration of a day.

#include "app/core/jalali.h"
#include "app/core/log.h"
#include "app/core/money.h"
#include "app/services/base/base.h"
#include "app/services/bills/bills.h"
#include "app/services/branches.h"
#include "app/services/debts/debts.h"
#include "app/services/drivers/drivers.h"
#include "app/services/smart_checks/smart_checks.h"
#include "app/ui/icons/icons.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/pages/daily/daily.h"
#include "app/ui/pages/drivers/delivery_dialog.h"
#include "app/ui/pages/imports/bill_import_dialog.h"
#include "app/ui/pages/drivers/drivers.h"
#include "app/ui/pages/drivers/internal.h"
#include "app/ui/smart_flags/smart_flags.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/layouts.h"
#include "app/ui/widgets/money_edit.h"
#include "app/ui/widgets/safe_call.h"
#include "app/ui/widgets/search_combo.h"
#include "app/ui/widgets/veiled.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace app::ui::pages::drivers {

namespace W = app::ui::widgets;
namespace bills = app::services::bills;
namespace debts = app::services::debts;
namespace jalali = app::core::jalali;
using app::core::money::fmt_amount;
using app::ui::theme::C;
using app::ui::widgets::Column;

namespace {

const QStringList AMOUNT_KEYS{QStringLiteral("freight_amount"), QStringLiteral("commission_amount"),
                              QStringLiteral("company_share"),  QStringLiteral("terminal_share"),
                              QStringLiteral("insurance_amount"), QStringLiteral("fixed_fees")};

QString weight_text(const QVariant& v)
{
    if (v.isNull() || v.toString().trimmed().isEmpty() || v.toDouble() == 0.0)
        return {};
    return fmt_amount(v);
}

// A typed amount as the service's estimate reads it: 0 becomes null.
QVariant zero_null(qint64 v) { return v == 0 ? QVariant() : QVariant(v); }

// The split's three parts: their field keys and titles.
const QList<std::pair<QString, QString>>& share_titles()
{
    static const QList<std::pair<QString, QString>> titles{
        {QStringLiteral("company_share"), QStringLiteral("کمیسیون شرکت")},
        {QStringLiteral("terminal_share"), QStringLiteral("حق پایانه")},
        {QStringLiteral("insurance_amount"), QStringLiteral("بیمه تکمیلی")}};
    return titles;
}

// The captions of the split's three parts, with the company's percentages in
// Persian digits ("کمیسیون شرکت (۶٪)"), written as the settings write a rate.
QList<std::pair<QString, QString>> share_captions(const bills::Rates& r)
{
    const auto pct = [](double value) {
        QString text = app::core::money::general_text(value);
        for (QChar& ch : text)
            if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
                ch = QChar(0x06F0 + (ch.unicode() - u'0'));
        return QStringLiteral(" (") + text + QStringLiteral("٪)");
    };
    const double rates[] = {r.company, r.terminal, r.insurance};
    QList<std::pair<QString, QString>> captions = share_titles();
    for (int i = 0; i < captions.size(); ++i)
        captions[i].second += pct(rates[i]);
    return captions;
}

}  // namespace

QString bulk_delete_question(const Rows& rows)
{
    qint64 freight = 0;
    for (const W::RowMap& r : rows)
        freight += r.value(QStringLiteral("freight_amount")).toLongLong();
    return QString::number(rows.size()) + QStringLiteral(" بارنامه به جمع کرایه ") + fmt_amount(freight)
           + QStringLiteral(" ریال حذف شود؟\nبارنامه‌هایی که بدهی ثبت‌شده یا کرایه پرداخت‌شده دارند حذف نمی‌شوند.");
}

BillsPage::BillsPage(Context& ctx, QWidget* parent) : CrudPage(ctx, parent)
{
    perm = QStringLiteral("bills");
    form_title = QStringLiteral("ثبت / ویرایش بارنامه");
    export_title = QStringLiteral("فهرست بارنامه‌ها");
    stretch_key = QStringLiteral("receiver_name");
    // The bills service searches the receiver's code, the address and the sender too.
    service_searches = true;
    form_width = 400;
    auto violet = [](const W::RowMap&) { return C()[u"violet"]; };
    columns = {
        Column{.key = "_sel", .title = "انتخاب", .kind = "check", .width = 52,
               .on_toggle = [this](W::RowMap& r, bool v) { toggle_select(r, v); }, .check_color = C()[u"primary"]},
        Column{.key = "is_debtor", .title = "بدهکار", .kind = "check", .width = 58,
               .on_toggle = [this](W::RowMap& r, bool v) { toggle_debtor(r, v); }, .check_color = C()[u"danger"]},
        Column{.key = "is_after_receipt", .title = "پس از رسید", .kind = "check", .width = 76,
               .on_toggle = [this](W::RowMap& r, bool v) { toggle_ar(r, v); }, .check_color = C()[u"violet"]},
        Column{.key = "date", .title = "تاریخ", .kind = "date", .width = 90},
        Column{.key = "bill_no", .title = "شماره بارنامه", .width = 110},
        Column{.key = "driver_name", .title = "راننده", .width = 140},
        Column{.key = "source_label", .title = "نوع", .width = 65,
               .fmt =
                   [](const W::RowMap& r) {
                       return QVariant(r.value(QStringLiteral("source")).toString() == QStringLiteral("opening")
                                           ? QStringLiteral("قدیمی")
                                           : QString());
                   },
               .color =
                   [](const W::RowMap& r) {
                       return r.value(QStringLiteral("source")).toString() == QStringLiteral("opening") ? C()[u"violet"]
                                                                                                       : QString();
                   },
               .align = "center"},
        Column{.key = "plate", .title = "پلاک", .width = 125},
        Column{.key = "receiver_name", .title = "گیرنده / مشتری", .width = 130},
        Column{.key = "destination", .title = "مقصد", .width = 90},
        Column{.key = "weight", .title = "وزن", .kind = "int", .width = 70,
               .fmt = [](const W::RowMap& r) { return QVariant(weight_text(r.value(QStringLiteral("weight")))); }},
        Column{.key = "delivered_weight", .title = "تناژ تحویلی", .kind = "int", .width = 90,
               .fmt = [](const W::RowMap& r) { return QVariant(weight_text(r.value(QStringLiteral("delivered_weight")))); },
               .color = violet},
        Column{.key = "freight_amount", .title = "کرایه", .kind = "money", .width = 115},
        Column{.key = "commission_amount", .title = "سهم راننده", .kind = "money", .width = 105},
        Column{.key = "company_share", .title = "کمیسیون شرکت", .kind = "money", .width = 110},
        Column{.key = "terminal_share", .title = "حق پایانه", .kind = "money", .width = 105},
        Column{.key = "insurance_amount", .title = "بیمه تکمیلی", .kind = "money", .width = 100},
        Column{.key = "fixed_fees", .title = "بیمه ثابت و مالیات", .kind = "money", .width = 115},
        Column{.key = "receiver_national_code", .title = "کد ملی گیرنده", .width = 110, .align = "center"},
        Column{.key = "address", .title = "آدرس گیرنده", .width = 200},
        Column{.key = "cargo", .title = "نوع بار", .width = 100},
        Column{.key = "cargo_kind", .title = "پاکت / فله", .width = 70, .align = "center"},
        Column{.key = "body_type", .title = "نوع بارگیر", .width = 90},
        Column{.key = "branch_name", .title = "شعبه", .width = 110},
        Column{.key = "origin", .title = "مبدأ", .width = 90},
        Column{.key = "driver_mobile", .title = "موبایل راننده", .width = 110, .align = "center"},
        Column{.key = "driver_national_code", .title = "کد ملی راننده", .width = 110, .align = "center"},
        // The bill's own numbers as recorded on it: never coloured as the plate's.
        Column{.key = "card_no", .title = "شماره کارت پلاک", .width = 150, .align = "center", .copyable = true},
        Column{.key = "sheba", .title = "شبا پلاک", .width = 190, .align = "center", .copyable = true},
        Column{.key = "notes", .title = "توضیحات", .width = 140},
    };
    default_hidden = QStringList{QStringLiteral("delivered_weight"), QStringLiteral("terminal_share"),
                                 QStringLiteral("insurance_amount"), QStringLiteral("fixed_fees"),
                                 QStringLiteral("receiver_national_code"), QStringLiteral("address"),
                                 QStringLiteral("cargo"), QStringLiteral("body_type"), QStringLiteral("branch_name"),
                                 QStringLiteral("origin"), QStringLiteral("driver_mobile"),
                                 QStringLiteral("driver_national_code"), QStringLiteral("card_no"),
                                 QStringLiteral("sheba"), QStringLiteral("notes")};
    // The driver choices and the destinations are read again only once a
    // change to drivers, bills or debts was announced.
    _topic_listener = ctx.add_listener([this](const QString& topic) {
        if (topic == QLatin1String("drivers") || topic == QLatin1String("bills") || topic == QLatin1String("debts"))
            _choices_stale = true;
    });
}

BillsPage::~BillsPage() { ctx.remove_listener(_topic_listener); }

bool BillsPage::may_view_branches() const { return ctx.can(QStringLiteral("branches.view")); }

QList<Field> BillsPage::build_fields()
{
    Context& c = ctx;
    const bool branches_shown = may_view_branches();
    // The percentages join the captions when the page's choices are read.
    const QList<std::pair<QString, QString>>& captions = share_titles();
    return {
        Field{.key = "date", .label = "تاریخ", .kind = "date", .required = true},
        Field{.key = "bill_no", .label = "شماره بارنامه"},
        Field{.key = "driver_id", .label = "راننده", .kind = "search", .required = true, .span = 2,
              .options_fn = [&c] { return driver_options(c); },
              .extra_label =
                  [this](const QVariant& v) {
                      if (v != _stored.value(QStringLiteral("driver_id")))
                          return QString();
                      const QString name = _stored.value(QStringLiteral("driver_name")).toString();
                      const QString plate = _stored.value(QStringLiteral("plate")).toString();
                      return plate.isEmpty() ? name : name + QStringLiteral("  |  ") + plate;
                  }},
        Field{.key = "is_debtor", .label = "بدهکار (کمیسیون این بارنامه پرداخت نشده)", .kind = "bool",
              .default_value = false,
              .hint = "اگر راننده کمیسیون این بار را همان روز پرداخت کرد، این تیک را بردارید — تیک «کرایه پس از رسید» سر جایش می‌ماند."},
        Field{.key = "is_after_receipt", .label = "کرایه پس از رسید", .kind = "bool", .default_value = false,
              .hint = "کرایه این بارنامه بعد از رسیدن بار پرداخت می‌شود. زدن این تیک به‌صورت پیش‌فرض «بدهکار» را هم می‌زند، ولی می‌توانید آن را بردارید."},
        Field{.key = "receiver_name", .label = "نام گیرنده / مشتری"},
        Field{.key = "receiver_national_code", .label = "کد ملی گیرنده", .maxlen = 11},
        Field{.key = "origin", .label = "مبدأ"},
        Field{.key = "destination", .label = "مقصد"},
        Field{.key = "address", .label = "آدرس", .kind = "multiline", .span = 2},
        Field{.key = "cargo", .label = "نوع بار"},
        Field{.key = "cargo_kind", .label = "پاکت / فله", .kind = "combo",
              .options = {{QStringLiteral("—"), QVariant()},
                          {QStringLiteral("پاکت"), QStringLiteral("پاکت")},
                          {QStringLiteral("فله"), QStringLiteral("فله")}},
              .hint = "پاکت یا فله — برای فیلتر بدهکاران و گزارش‌ها"},
        Field{.key = "body_type", .label = "نوع بارگیر", .kind = "combo",
              .options_fn =
                  [&c] {
                      app::ui::crud::Choices out{{QStringLiteral("—"), QVariant()}};
                      for (const QString& n : app::services::drivers::body_types(c))
                          out.append({n, n});
                      return out;
                  },
              .hint = "کفی، بغل‌دار، بونکر، کمپرسی، تانکر و ..."},
        Field{.key = "branch_id", .label = "شعبه", .kind = "combo",
              .options_fn =
                  [&c, branches_shown] {
                      app::ui::crud::Choices out;
                      if (branches_shown)
                          for (const auto& [name, id] : app::services::branches::options(c))
                              out.append({name, id});
                      return out;
                  },
              .readonly = !branches_shown,
              .hint = "بارنامه تازه بدون انتخاب، به شعبه مرکزی می‌رود",
              .extra_label =
                  [this](const QVariant& v) {
                      return v == _stored.value(QStringLiteral("branch_id"))
                                 ? _stored.value(QStringLiteral("branch_name")).toString()
                                 : QString();
                  }},
        Field{.key = "weight", .label = "وزن (کیلوگرم)"},
        Field{.key = "delivered_weight", .label = "تناژ تحویلی کارخانه (کیلوگرم)"},
        Field{.key = "_amounts", .label = "مبالغ", .kind = "section"},
        Field{.key = "freight_amount", .label = "کرایه کل", .kind = "money", .span = 2, .words = true},
        Field{.key = "commission_amount", .label = "سهم راننده (کل هزینه‌های بارنامه)", .kind = "money", .span = 2,
              .hint = "هر مبلغی خالی بماند از روی درصدهای تنظیمات برآورد می‌شود"},
        Field{.key = "company_share", .label = captions.at(0).second, .kind = "money"},
        Field{.key = "terminal_share", .label = captions.at(1).second, .kind = "money"},
        Field{.key = "insurance_amount", .label = captions.at(2).second, .kind = "money"},
        Field{.key = "notes", .label = "توضیحات", .kind = "multiline", .span = 2},
    };
}

void BillsPage::_show_share_captions()
{
    QList<std::pair<QString, QString>> captions;
    if (!W::run_safely(this, [&] { captions = share_captions(bills::rates(ctx.db)); }))
        return;
    for (const auto& [key, caption] : captions) {
        QWidget* editor = w(key);
        if (!editor || !editor->parentWidget())
            continue;
        for (QLabel* l : editor->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (l->objectName() == QLatin1String("FieldLabel"))
                l->setText(W::isolate_ltr(caption));
    }
}

// ---------------------------------------------------------------- filters

void BillsPage::build_filters(W::FlowLayout*)
{
    btn_prev_day = W::button(QString(), QStringLiteral("chevron_right"), {}, [this] { shift_day(-1); },
                             QStringLiteral("روز قبل"));
    d_from = new W::DateEdit(QStringLiteral("today"), nullptr, true);
    d_to = new W::DateEdit(QStringLiteral("today"), nullptr, true);
    btn_next_day = W::button(QString(), QStringLiteral("chevron_left"), {}, [this] { shift_day(1); },
                             QStringLiteral("روز بعد"));
    flag_filter = new QComboBox;
    flag_filter->addItem(QStringLiteral("همه بارنامه‌ها"), QStringLiteral("all"));
    flag_filter->addItem(QStringLiteral("فقط بدهکاران"), QStringLiteral("debtor"));
    flag_filter->addItem(QStringLiteral("فقط پس از رسید"), QStringLiteral("after_receipt"));
    flag_filter->addItem(QStringLiteral("تسویه‌شده (بدون بدهی)"), QStringLiteral("paid"));
    connect(flag_filter, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    connect(d_from, &W::DateEdit::changed, this, [this] { reload(); });
    connect(d_to, &W::DateEdit::changed, this, [this] { reload(); });
    branch_filter = new QComboBox;
    branch_filter->setMinimumWidth(130);
    connect(branch_filter, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    branch_caption = W::label(QStringLiteral("شعبه:"), QStringLiteral("Muted"));
    _fill_branch_filter();
    _filters = {btn_prev_day,
                W::with_caption(W::label(QStringLiteral("از"), QStringLiteral("Muted")), d_from),
                W::with_caption(W::label(QStringLiteral("تا"), QStringLiteral("Muted")), d_to),
                btn_next_day,
                flag_filter,
                W::with_caption(branch_caption, branch_filter)};
}

void BillsPage::_fill_branch_filter()
{
    // Without the right to see branches the filter is hidden: it lists all.
    if (!may_view_branches()) {
        const QSignalBlocker block(branch_filter);
        branch_filter->clear();
        branch_filter->addItem(QStringLiteral("همه شعبه‌ها"), QVariant());
        branch_filter->setVisible(false);
        branch_caption->setVisible(false);
        branch_filter->setProperty("hidden_by_permission", true);
        return;
    }
    const QVariant previous = branch_filter->count() > 0 ? branch_filter->currentData() : QVariant();
    const QSignalBlocker block(branch_filter);
    branch_filter->clear();
    branch_filter->addItem(QStringLiteral("همه شعبه‌ها"), QVariant());
    for (const auto& [name, id] : app::services::branches::options(ctx, true))
        branch_filter->addItem(name, id);
    const int i = previous.isNull() ? 0 : branch_filter->findData(previous);
    branch_filter->setCurrentIndex(i >= 0 ? i : 0);
}

std::optional<QString> BillsPage::single_day() const
{
    const QString from = d_from->value();
    if (from.isNull() || from != d_to->value())
        return std::nullopt;
    return from;
}

void BillsPage::shift_day(int delta)
{
    const QString base = d_from->value().isNull() ? jalali::today() : d_from->value();
    const QString day = jalali::add_days(base, delta);
    {
        const QSignalBlocker block(d_from);
        d_from->setValue(day);
    }
    d_to->setValue(day);
}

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

BillsPage::Loader BillsPage::list_loader(const QVariantMap& filters)
{
    bills::ListFilter filter;
    filter.date_from = filters.value(QStringLiteral("from")).toString();
    filter.date_to = filters.value(QStringLiteral("to")).toString();
    filter.q = filters.value(QStringLiteral("q")).toString();
    const QString flag = filters.value(QStringLiteral("flag")).toString();
    filter.flag = flag.isEmpty() ? QStringLiteral("all") : flag;
    filter.branch_id = filters.value(QStringLiteral("branch")).toLongLong();
    return [&ctx = ctx, filter] { return read_bill_rows(ctx, filter); };
}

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

void BillsPage::_retotal() { totals->set_items(totals_items(table->visible_rows())); }

QString BillsPage::filter_caption()
{
    return QStringLiteral("از ") + d_from->value() + QStringLiteral(" تا ") + d_to->value();
}

// ---------------------------------------------------------------- toolbar, top row, banner

void BillsPage::build_toolbar(W::FlowLayout* bar)
{
    btn_import = W::button(QStringLiteral("ورود اکسل"), QStringLiteral("import"), QStringLiteral("Primary"),
                           [this] { import_excel(); }, QStringLiteral("ورود بارنامه‌ها از خروجی اکسل سامانه EBL"));
    btn_final = W::button(QStringLiteral("ثبت نهایی"), QStringLiteral("lock"), QStringLiteral("Success"),
                          [this] { toggle_final(); });
    btn_tonnage = W::button(QStringLiteral("تناژ تحویلی"), QStringLiteral("truck"), {}, [this] { enter_tonnage(); },
                            QStringLiteral("ورود تناژ تحویلی کارخانه برای بارنامه‌های همین فهرست"));
    bar->addWidget(btn_import);
    bar->addWidget(btn_tonnage);
    bar->addWidget(btn_final);
}

void BillsPage::extra_top(QVBoxLayout* root)
{
    // The day and filter row wraps in a narrow window instead of squeezing.
    auto* row = new W::FlowLayout(nullptr, 0, 8);
    for (QWidget* w : _filters)
        row->addWidget(w);
    btn_sel_all = W::button(QStringLiteral("انتخاب همه"), QStringLiteral("check"), QStringLiteral("Ghost"),
                            [this] { select_all(); });
    btn_bulk_delete = W::button(QStringLiteral("حذف انتخاب‌شده‌ها"), QStringLiteral("trash"), QStringLiteral("Danger"),
                                [this] { bulk_delete(); });
    btn_bulk_delete->setEnabled(false);
    row->addWidget(btn_sel_all);
    row->addWidget(btn_bulk_delete);
    root->addLayout(row);
    day_banner = new QLabel;
    day_banner->setTextFormat(Qt::RichText);
    day_banner->setWordWrap(false);
    day_banner->setStyleSheet(QStringLiteral("background:") + C()[u"surface"] + QStringLiteral(";border:1px solid ")
                              + C()[u"border"] + QStringLiteral(";border-radius:10px;padding:7px 12px;"));
    root->addWidget(day_banner);
}

void BillsPage::update_banner()
{
    const auto d = single_day();
    if (!d) {
        day_banner->setText(QStringLiteral(
            "برای «ثبت نهایی» یا کار روزانه، بازه را روی یک روز قرار دهید (دکمه‌های روز قبل/بعد)."));
        btn_final->setEnabled(false);
        btn_final->setToolTip({});
        return;
    }
    const auto s = W::run_safely(this, [&] { return bills::day_summary(ctx, *d); });
    if (!s)
        return;
    const bool final = s->value(QStringLiteral("status")).toString() == QStringLiteral("final");
    // A closed cash sheet locks the day's bills as the daily page shows it:
    // the day is then neither open for edits nor to be finalised or reopened here.
    const bool cash_closed = s->value(QStringLiteral("cash_closed")).toBool();
    const QString status =
        QStringLiteral("<b style='color:") + C()[final || cash_closed ? u"success" : u"warning"] + QStringLiteral("'>")
        + (cash_closed ? QStringLiteral("صندوق بسته‌شده 🔒 (فقط خواندنی)")
           : final     ? QStringLiteral("ثبت نهایی شده ✓")
                       : QStringLiteral("باز (در حال ویرایش)"))
        + QStringLiteral("</b>");
    const qint64 count = s->value(QStringLiteral("count")).toLongLong();
    day_banner->setText(QStringLiteral("<b>") + jalali::long_date(*d).toHtmlEscaped() + QStringLiteral("</b> — ") + status
                        + QStringLiteral(" | بارنامه: <b>") + QString::number(count)
                        + QStringLiteral("</b> | سهم راننده: <b>")
                        + W::isolate_ltr(fmt_amount(s->value(QStringLiteral("commission")))).toHtmlEscaped()
                        + QStringLiteral("</b> | <span style='color:") + C()[u"danger"] + QStringLiteral("'>بدهکار: <b>")
                        + QString::number(s->value(QStringLiteral("debtors")).toLongLong())
                        + QStringLiteral("</b></span> | <span style='color:") + C()[u"violet"]
                        + QStringLiteral("'>پس از رسید: <b>")
                        + QString::number(s->value(QStringLiteral("after_receipt")).toLongLong())
                        + QStringLiteral("</b></span>"));
    if (final) {
        btn_final->setText(QStringLiteral("بازکردن روز"));
        btn_final->setObjectName(QString());
        btn_final->setIcon(app::ui::icons::icon(QStringLiteral("unlock"), QStringLiteral("#334155"), 18));
    } else if (cash_closed) {
        // Locked by the cash sheet: the plain face, as the daily page's closed day.
        btn_final->setText(QStringLiteral("ثبت نهایی روز"));
        btn_final->setObjectName(QString());
        btn_final->setIcon(app::ui::icons::icon(QStringLiteral("lock"), QStringLiteral("#334155"), 18));
    } else {
        btn_final->setText(QStringLiteral("ثبت نهایی روز"));
        btn_final->setObjectName(QStringLiteral("Success"));
        btn_final->setIcon(app::ui::icons::icon(QStringLiteral("lock"), QStringLiteral("#FFFFFF"), 18));
    }
    btn_final->style()->unpolish(btn_final);
    btn_final->style()->polish(btn_final);
    btn_final->setEnabled(!cash_closed && count > 0
                          && ctx.can(final ? QStringLiteral("bills.delete") : QStringLiteral("bills.edit")));
    btn_final->setToolTip(cash_closed ? debts::closed_day_message(W::isolate_ltr(*d)) : QString());
}

void BillsPage::toggle_final()
{
    const auto d = single_day();
    if (!d)
        return;
    const auto status = W::run_safely(this, [&] { return bills::day_status(ctx, *d); });
    if (!status)
        return;
    const bool final = *status == QStringLiteral("final");
    QString question;
    if (!final) {
        const auto s = W::run_safely(this, [&] { return bills::day_summary(ctx, *d); });
        if (!s)
            return;
        question = QStringLiteral("بارنامه‌های ") + *d + QStringLiteral(" ثبت نهایی شود؟\n\nتعداد: ")
                   + QString::number(s->value(QStringLiteral("count")).toLongLong()) + QStringLiteral(" | بدهکار: ")
                   + QString::number(s->value(QStringLiteral("debtors")).toLongLong())
                   + QStringLiteral(" | پس از رسید: ")
                   + QString::number(s->value(QStringLiteral("after_receipt")).toLongLong())
                   + QStringLiteral("\n\nپس از ثبت نهایی به «صندوق روزانه» بروید تا کمیسیون و بدهکاران خودکار فراخوانی شوند.");
    } else {
        question = QStringLiteral("ثبت نهایی این روز لغو شود تا امکان ویرایش فراهم شود؟");
    }
    if (!W::confirm(this, question))
        return;
    if (!W::run_safely(this, [&] { bills::set_day_status(ctx, *d, !final); }))
        return;
    W::toast(this, final ? QStringLiteral("روز باز شد.") : QStringLiteral("روز ثبت نهایی شد."), 2600,
             QStringLiteral("success"));
    reload();
    if (final)
        return;
    auto* main = qobject_cast<app::ui::main_window::MainWindow*>(window());
    if (!main || !W::confirm(this, QStringLiteral("به صندوق روزانه همین روز بروید؟")))
        return;
    main->open_page(QStringLiteral("daily"));
    if (main->current_key != QStringLiteral("daily"))
        return;
    // The daily page keeps the day it last showed: move it to the finalised one
    // (after its own question when it holds unsaved changes).
    if (auto* daily = qobject_cast<app::ui::pages::daily::DailyPage*>(main->page(QStringLiteral("daily"))))
        daily->go(*d);
}

void BillsPage::import_excel()
{
    const QString first = d_from->value();
    bill_import_dialog::BillImportDialog dlg(this, ctx, first.isEmpty() ? jalali::today() : first);
    if (bill_import_dialog::exec_dialog(&dlg) != QDialog::Accepted || !dlg.result_data)
        return;
    // The import announced its drivers and bills: the form's driver and
    // destination lists are read again with the other choices.
    refresh_options();
    const QStringList dates = dlg.result_data->value(QStringLiteral("dates")).toStringList();
    if (dates.isEmpty()) {
        reload();
        return;
    }
    {
        const QSignalBlocker block(d_from);
        d_from->setValue(dates.first());
    }
    d_to->setValue(dates.last());  // announces the range, which reloads the list
}

void BillsPage::enter_tonnage()
{
    bool any = false;
    for (const W::RowMap& r : table->rows())
        any = any || !r.isEmpty();
    if (!any) {
        W::info(this, QStringLiteral("در این بازه بارنامه‌ای نیست. اول بارنامه‌ها را وارد کنید."));
        return;
    }
    QList<QVariantMap> ticked;
    QList<QVariantMap> listed;
    for (const W::RowMap& r : table->rows()) {
        if (r.isEmpty())
            continue;
        listed << r.to_map();
        if (r.value(QStringLiteral("_sel")).toBool())
            ticked << listed.last();
    }
    app::ui::pages::delivery_dialog::QuickTonnageDialog dlg(this, ctx, ticked.isEmpty() ? listed : ticked);
    if (dlg.exec() != QDialog::Accepted || dlg.saved == 0)
        return;
    table->show_column(QStringLiteral("delivered_weight"));
    reload();
}

void BillsPage::_dbl_details(const Record& row)
{
    bill_import_dialog::BillDetailsDialog dlg(this, ctx, row.value(QStringLiteral("id")).toLongLong());
    bill_import_dialog::exec_dialog(&dlg);
}

void BillsPage::apply_permissions()
{
    CrudPage::apply_permissions();
    // The first call comes at the end of the page's construction, when the
    // form's buttons and the list exist.
    if (!_keys_wired) {
        _keys_wired = true;
        _wire_keys();
    }
    if (btn_import)
        btn_import->setEnabled(btn_save->isEnabled());
    if (btn_tonnage)
        btn_tonnage->setEnabled(btn_save->isEnabled());
}

void BillsPage::_refresh_flags()
{
    using app::ui::smart_flags::report_issues;
    const bool enabled = app::services::smart_checks::enabled(ctx);
    if (!enabled) {
        report_issues(this, QStringLiteral("bills"), {});
        return;
    }
    const QString from = d_from->value();
    const QString to = d_to->value();
    // The veil covers the list alone: the totals strip stays readable while the checks run.
    W::run_veiled(
        table, QStringLiteral("بررسی هوشمند..."),
        [&ctx = ctx, from, to] { return app::services::smart_checks::check_bills(ctx, from, to); },
        [this](std::optional<QList<QVariantMap>> flags) {
            report_issues(this, QStringLiteral("bills"), flags ? *flags : QList<QVariantMap>(),
                          {{QStringLiteral("open_bill"), [this](const QVariantMap& f) { _open_bill_flag(f); }}});
        });
}

void BillsPage::_open_bill_flag(const QVariantMap& flag)
{
    const QVariantMap data = flag.value(QStringLiteral("data")).toMap();
    QString q;
    const QVariantList nos = data.value(QStringLiteral("bill_nos")).toList();
    const QVariantList ids = data.value(QStringLiteral("bill_ids")).toList();
    if (!nos.isEmpty()) {
        q = nos.first().toString();
    } else if (!ids.isEmpty()) {
        const auto bill = W::run_safely(this, [&] { return bills::get(ctx, ids.first().toLongLong()); });
        if (bill && bill->has_value())
            q = (*bill)->value(QStringLiteral("bill_no")).toString();
    }
    if (q.isEmpty())
        return;
    search->setText(q);
    _search_timer->stop();
    reload();
}

// ---------------------------------------------------------------- selection and ticks

void BillsPage::toggle_select(W::RowMap& row, bool value)
{
    row.insert(QStringLiteral("_sel"), value);
    if (!_selected)
        _selected.emplace();
    const qint64 id = row.value(QStringLiteral("id")).toLongLong();
    if (value)
        _selected->insert(id);
    else
        _selected->remove(id);
    table->model_->invalidate_keys();
    table->viewport()->update();
    _update_sel();
}

void BillsPage::select_all()
{
    if (!_selected)
        _selected.emplace();
    QList<int> shown;
    for (int i = 0; i < table->proxy->rowCount(); ++i)
        shown << table->proxy->mapToSource(table->proxy->index(i, 0)).row();
    bool all = !shown.isEmpty();
    for (int r : shown)
        all = all && table->model_->row_ref(r).value(QStringLiteral("_sel")).toBool();
    for (int r : shown) {
        W::RowMap& row = table->model_->row_ref(r);
        row.insert(QStringLiteral("_sel"), !all);
        const qint64 id = row.value(QStringLiteral("id")).toLongLong();
        if (all)
            _selected->remove(id);
        else
            _selected->insert(id);
    }
    table->model_->invalidate_keys();
    table->viewport()->update();
    _update_sel();
}

void BillsPage::_update_sel()
{
    const qint64 n = _selected ? _selected->size() : 0;
    const qint64 shown = table->proxy->rowCount();
    btn_sel_all->setText(shown > 0 && n >= shown ? QStringLiteral("لغو انتخاب همه") : QStringLiteral("انتخاب همه"));
    btn_bulk_delete->setEnabled(n > 0 && ctx.can(QStringLiteral("bills.delete")));
    btn_bulk_delete->setText(n > 0 ? QStringLiteral("حذف ") + QString::number(n) + QStringLiteral(" بارنامه انتخاب‌شده")
                                   : QStringLiteral("حذف انتخاب‌شده‌ها"));
}

void BillsPage::bulk_delete()
{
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
            Outcome out;
            for (const W::RowMap& r : picked) {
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
            _selected.emplace();
            if (!out) {
                reload();
                return;
            }
            QString text = QString::number(out->deleted) + QStringLiteral(" بارنامه حذف شد.");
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
    const auto res = W::run_safely(this, [&] { return bills::set_flags(ctx, id, is_debtor, is_after_receipt); });
    if (!res || res->isEmpty())
        return;
    row.insert(QStringLiteral("is_debtor"), res->value(QStringLiteral("is_debtor")));
    row.insert(QStringLiteral("is_after_receipt"), res->value(QStringLiteral("is_after_receipt")));
    table->model_->invalidate_keys();
    table->viewport()->update();
    update_banner();
    // The totals strip counts the rows held, so it follows the tick at once.
    _retotal();
    if (current_id && *current_id == id) {
        _loading = true;
        qobject_cast<QCheckBox*>(w(QStringLiteral("is_debtor")))->setChecked(W::is_set(res->value(QStringLiteral("is_debtor"))));
        qobject_cast<QCheckBox*>(w(QStringLiteral("is_after_receipt")))
            ->setChecked(W::is_set(res->value(QStringLiteral("is_after_receipt"))));
        _loading = false;
    }
}

// ---------------------------------------------------------------- form

void BillsPage::extra_form(QVBoxLayout* lay)
{
    calc = new QLabel;
    calc->setWordWrap(true);
    calc->setTextFormat(Qt::RichText);
    calc->setStyleSheet(QStringLiteral("padding:10px;border-radius:10px;background:") + C()[u"primary_soft"]
                        + QStringLiteral(";color:") + C()[u"text"] + QStringLiteral(";border:1px solid #C7D5FA;"));
    lay->addWidget(calc);
    for (const char* key : {"freight_amount", "commission_amount", "company_share", "terminal_share", "insurance_amount"}) {
        auto* money = qobject_cast<W::MoneyEdit*>(w(QLatin1String(key)));
        connect(money, &W::MoneyEdit::valueChanged, this, [this] {
            if (!_loading)
                _amounts_edited = true;
            update_calc();
        });
    }
    auto* ar = qobject_cast<QCheckBox*>(w(QStringLiteral("is_after_receipt")));
    connect(ar, &QCheckBox::toggled, this, [this](bool on) {
        if (on && !_loading)
            qobject_cast<QCheckBox*>(w(QStringLiteral("is_debtor")))->setChecked(true);
    });
    _dest_completer = new QCompleter(QStringList(), this);
    _dest_completer->setFilterMode(Qt::MatchContains);
    _dest_completer->setCaseSensitivity(Qt::CaseInsensitive);
    qobject_cast<QLineEdit*>(w(QStringLiteral("destination")))->setCompleter(_dest_completer);
    connect(this, &CrudPage::list_loaded, this, [this] {
        // The selection keeps only listed bills; each row's mark follows it.
        if (!_selected)
            _selected.emplace();
        QSet<qint64> listed;
        for (int i = 0; i < table->model_->rowCount(); ++i) {
            W::RowMap& row = table->model_->row_ref(i);
            const qint64 id = row.value(QStringLiteral("id")).toLongLong();
            listed.insert(id);
            row.insert(QStringLiteral("_sel"), _selected->contains(id));
        }
        _selected->intersect(listed);
        table->model_->invalidate_keys();
        table->viewport()->update();
        update_banner();
        _update_sel();
        _refresh_flags();
    });
}

void BillsPage::refresh_options()
{
    // Branches, body types and cargo kinds are short lists read at every
    // refresh; the drivers (the whole list of files) and the destinations only
    // when a topic said they may have changed, and on a worker thread: on a
    // company of many years they take longer than a click may hold the window.
    const bool reread = _choices_stale;
    _choices_stale = false;
    const bool was_loading = _loading;
    _loading = true;
    for (Field& f : fields)
        if (f.widget && (f.kind == QStringLiteral("combo") || f.kind == QStringLiteral("search") || f.kind == QStringLiteral("tags"))
            && f.key != QStringLiteral("driver_id"))
            app::ui::crud::fill_options(f);
    _loading = was_loading;
    _fill_branch_filter();
    // The percentages may have changed on the settings page meanwhile.
    _show_share_captions();
    if (!reread)
        return;
    const quint64 ticket = _choices_load.start();
    W::run_veiled(
        this, QStringLiteral("در حال بارگذاری..."),
        [&c = ctx] { return std::make_pair(driver_options(c), bills::destinations(c)); },
        [this, ticket](std::optional<std::pair<app::ui::crud::Choices, QStringList>> read) {
            if (!_choices_load.current(ticket))
                return;
            _choices_load.landed(ticket);
            if (!read) {
                _choices_stale = true;  // read again at the next refresh
                return;
            }
            const bool was_loading = _loading;
            _loading = true;
            for (Field& f : fields)
                if (f.widget && f.key == QStringLiteral("driver_id"))
                    app::ui::crud::fill_options(f, read->first);
            _loading = was_loading;
            if (auto* model = qobject_cast<QStringListModel*>(_dest_completer->model()))
                model->setStringList(read->second);
            else
                _dest_completer->setModel(new QStringListModel(read->second, _dest_completer));
        });
}

std::optional<Record> BillsPage::get_record(const Record& row)
{
    auto rec = bills::get(ctx, row.value(QStringLiteral("id")).toLongLong());
    if (!rec)
        return std::nullopt;
    // The names of the list row caption stored choices that the form no longer offers.
    for (const char* key : {"branch_name", "plate", "driver_name"})
        if (!rec->contains(QLatin1String(key)) || rec->value(QLatin1String(key)).toString().isEmpty())
            rec->insert(QLatin1String(key), row.value(QLatin1String(key)));
    _stored = *rec;
    return rec;
}

void BillsPage::after_fill(const std::optional<Record>& rec)
{
    // A clerk knows a bill by its number, never by the record's inner id.
    if (rec && current_id) {
        const QString number = rec->value(QStringLiteral("bill_no")).toString().trimmed();
        _set_chip(number.isEmpty() ? QStringLiteral("ویرایش بارنامه بی‌شماره")
                                   : QStringLiteral("ویرایش بارنامه ") + W::isolate_ltr(number),
                  QStringLiteral("ChipWarn"));
    }
    _stored = rec ? *rec : Record();
    _amounts_edited = false;
    update_calc();
}

QVariantMap BillsPage::save_amounts() const
{
    QVariantMap out;
    if (current_id && !_amounts_edited && !_stored.isEmpty()) {
        for (const QString& k : AMOUNT_KEYS)
            out.insert(k, _stored.value(k));
        return out;
    }
    auto value = [this](const char* key) {
        return qobject_cast<W::MoneyEdit*>(const_cast<BillsPage*>(this)->w(QLatin1String(key)))->value();
    };
    out.insert(QStringLiteral("freight_amount"), value("freight_amount"));
    for (const char* key : {"commission_amount", "company_share", "terminal_share", "insurance_amount"})
        out.insert(QLatin1String(key), zero_null(value(key)));
    out.insert(QStringLiteral("fixed_fees"), QVariant());
    return out;
}

namespace {

QVariantMap shares_of(Context& ctx, const QVariantMap& a)
{
    return bills::compute_shares(ctx.db, a.value(QStringLiteral("freight_amount")), a.value(QStringLiteral("commission_amount")),
                                 a.value(QStringLiteral("terminal_share")), a.value(QStringLiteral("insurance_amount")),
                                 a.value(QStringLiteral("company_share")), a.value(QStringLiteral("fixed_fees")));
}

bool over_share(const QVariantMap& s)
{
    const qint64 parts = s.value(QStringLiteral("company_share")).toLongLong()
                         + s.value(QStringLiteral("terminal_share")).toLongLong()
                         + s.value(QStringLiteral("insurance_amount")).toLongLong()
                         + s.value(QStringLiteral("fixed_fees")).toLongLong();
    return parts > s.value(QStringLiteral("commission_amount")).toLongLong();
}

}  // namespace

void BillsPage::update_calc()
{
    if (!calc)
        return;
    const QVariantMap a = save_amounts();
    if (a.value(QStringLiteral("freight_amount")).toLongLong() == 0 && a.value(QStringLiteral("commission_amount")).isNull()) {
        calc->setText(QStringLiteral("مبالغ را وارد کنید؛ تفکیک کمیسیون شرکت و وجوه انتقالی خودکار محاسبه می‌شود."));
        return;
    }
    QVariantMap s;
    try {
        s = shares_of(ctx, a);
    } catch (const std::exception& e) {
        calc->setText(QString::fromUtf8(e.what()).toHtmlEscaped());
        return;
    }
    auto f = [&s](const char* key) { return W::isolate_ltr(fmt_amount(s.value(QLatin1String(key)))).toHtmlEscaped(); };
    QString text = QStringLiteral("کرایه پایه: <b>") + f("base_freight") + QStringLiteral("</b> | سهم راننده: <b>")
                   + f("commission_amount") + QStringLiteral("</b><br>پایانه: <b>") + f("terminal_share")
                   + QStringLiteral("</b> | بیمه تکمیلی: <b>") + f("insurance_amount")
                   + QStringLiteral("</b> | بیمه ثابت و مالیات: <b>") + f("fixed_fees")
                   + QStringLiteral("</b><br>درآمد اصلی شرکت (کمیسیون): <b style='color:") + C()[u"success"]
                   + QStringLiteral("'>") + f("company_share") + QStringLiteral("</b> ریال");
    if (over_share(s))
        text += QStringLiteral("<br><b style='color:") + C()[u"danger"] + QStringLiteral("'>") + OVER_SHARE
                + QStringLiteral("</b>");
    calc->setText(text);
}

bool BillsPage::confirm_save(const Record&)
{
    const QVariantMap a = save_amounts();
    if (a.value(QStringLiteral("freight_amount")).toLongLong() == 0 && a.value(QStringLiteral("commission_amount")).isNull())
        return true;  // the service refuses with its own message
    QVariantMap s;
    try {
        s = shares_of(ctx, a);
    } catch (const std::exception&) {
        return true;  // the save reports it
    }
    return !over_share(s) || W::confirm(this, OVER_SHARE + QStringLiteral(" ذخیره شود؟"));
}

std::optional<qint64> BillsPage::save_record(const Record& data, std::optional<qint64> rid)
{
    Record d;
    for (auto it = data.begin(); it != data.end(); ++it)
        if (!it.key().startsWith(QLatin1Char('_')))
            d.insert(it.key(), it.value());
    const QVariantMap amounts = save_amounts();
    for (auto it = amounts.begin(); it != amounts.end(); ++it)
        d.insert(it.key(), it.value());
    return bills::save(ctx, d, rid.value_or(0));
}

QString BillsPage::delete_record(qint64 rid)
{
    bills::remove(ctx, rid);
    return QStringLiteral("deleted");
}

// ---------------------------------------------------------------- keyboard

void BillsPage::_wire_keys()
{
    _key_order.clear();
    for (const Field& f : fields)
        if (f.widget)
            _key_order << app::ui::crud::focus_widget(f);
    QWidget* previous = nullptr;
    for (QWidget* w : _key_order) {
        w->installEventFilter(this);
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
    if (previous)
        QWidget::setTabOrder(previous, btn_save);
    // Return never presses a button of the form: it moves through the fields.
    for (QPushButton* b : {btn_save, btn_new, btn_delete}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    if (auto* driver = qobject_cast<W::SearchCombo*>(w(QStringLiteral("driver_id"))))
        if (driver->completer() && driver->completer()->popup())
            driver->completer()->popup()->installEventFilter(this);
}

void BillsPage::_move_on(int from)
{
    for (int i = from + 1; i < _key_order.size(); ++i) {
        QWidget* next = _key_order[i];
        if (next->isEnabled() && next->focusPolicy() != Qt::NoFocus) {
            next->setFocus(Qt::TabFocusReason);
            if (auto* line = qobject_cast<QLineEdit*>(next))
                line->selectAll();
            return;
        }
    }
    on_save();
}

bool BillsPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return CrudPage::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return CrudPage::eventFilter(watched, event);
    auto* driver = qobject_cast<W::SearchCombo*>(w(QStringLiteral("driver_id")));
    QWidget* driver_line = driver;
    // Return in the driver's completion list takes the highlighted entry: the
    // one the clerk moved to, else the first offered (drawn highlighted, and
    // among those that begin with the typed text), then moves on.
    if (driver && driver->completer() && watched == driver->completer()->popup()) {
        QCompleter* c = driver->completer();
        QAbstractItemView* offered = c->popup();
        if (!offered->currentIndex().isValid()) {
            // A name typed in full is a choice too, though longer names contain it.
            if (c->completionCount() > 0 && driver->current_data().isNull())
                offered->setCurrentIndex(c->completionModel()->index(0, 0));
            else if (driver->current_data().isNull())
                return true;
        }
        const int at = int(_key_order.indexOf(driver_line));
        QTimer::singleShot(0, this, [this, at] { _move_on(at); });
        return false;
    }
    const int at = int(_key_order.indexOf(qobject_cast<QWidget*>(watched)));
    if (at < 0)
        return CrudPage::eventFilter(watched, event);
    if (qobject_cast<QPlainTextEdit*>(watched) && (key->modifiers() & Qt::ShiftModifier))
        return false;  // Shift+Return breaks a line in the address and notes
    if (watched == driver_line && driver->current_data().isNull()) {
        // A typed piece of a name takes the driver it matches when it matches
        // one alone; a piece several drivers share opens their list instead.
        QCompleter* c = driver->completer();
        if (c && !driver->lineEdit()->text().isEmpty()) {
            c->setCompletionPrefix(driver->lineEdit()->text());
            if (c->completionCount() > 1) {
                c->complete();
                return true;
            }
            if (c->completionCount() == 1) {
                const QString picked = c->completionModel()->index(0, 0).data(Qt::DisplayRole).toString();
                const int i = driver->findText(picked, Qt::MatchExactly);
                if (i >= 0)
                    driver->setCurrentIndex(i);
                driver->lineEdit()->setText(picked);
            }
            if (c->popup())
                c->popup()->hide();
        }
    }
    _move_on(at);
    return true;
}

}  // namespace app::ui::pages::drivers
