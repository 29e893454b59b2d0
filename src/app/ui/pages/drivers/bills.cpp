// The bills page: the bills of a day entered by keyboard with their split shown
// live, the filters, ticks, selection and bulk delete, the day banner and the
// final registration of a day. This file holds the list's columns, the form's
// fields, the toolbar, the day banner, the final registration and the smart
// flags; the filters, the selection and the form's working have files of their own.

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
#include "app/ui/widgets/safe_call.h"
#include "app/ui/widgets/veiled.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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

// Gives an empty cell for a null, blank or zero weight instead of a 0. Text that is not a number
// also converts to 0.0 and comes out blank; any other value is formatted as an amount.
QString weight_text(const QVariant& v)
{
    if (v.isNull() || v.toString().trimmed().isEmpty() || v.toDouble() == 0.0)
        return {};
    return fmt_amount(v);
}

// The split's three parts: their field keys and titles.
const QList<std::pair<QString, QString>>& share_titles()
{
    // Built once, on the first call, and shared afterwards. The order is relied on elsewhere:
    // share_captions pairs it by index with the rates, and build_fields takes entries 0, 1 and 2
    // for its three labels.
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
        // Each ASCII digit is moved by its distance from '0' into the Persian block: '6' is 6 past
        // '0', so it becomes U+06F6. Other characters, such as a decimal point, stay as they are.
        for (QChar& ch : text)
            if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
                ch = QChar(0x06F0 + (ch.unicode() - u'0'));
        return QStringLiteral(" (") + text + QStringLiteral("٪)");
    };
    // Must stay in the order of share_titles, as the loop below joins the two by index: a swap
    // here would put one part's percentage beside another's title.
    const double rates[] = {r.company, r.terminal, r.insurance};
    // A copy is extended, so the shared titles keep their plain text and a later call does not add
    // a second percentage to the first.
    QList<std::pair<QString, QString>> captions = share_titles();
    for (int i = 0; i < captions.size(); ++i)
        captions[i].second += pct(rates[i]);
    return captions;
}

}  // namespace

// Sets what the base page works from: the permission prefix, the titles, the columns and those
// hidden at first. The column callbacks and the topic listener capture this, so they may only run
// while the page lives.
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
    // The keys are the names under which a row's values are read, and the same spelling is used in
    // default_hidden and show_column. The three check columns hand their clicks to toggle_select,
    // toggle_debtor and toggle_ar; the first only marks a row, while the other two store a flag on
    // the bill.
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
                       // The text comes from source, not from a value named source_label:
                       // "opening" gets a caption, and any other source leaves the cell empty. The
                       // colour below makes the same test.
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
    // A key here must match a column's key above. The delivered weight starts hidden and is
    // brought into view by enter_tonnage once some tonnage was saved.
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
        // Only a flag is raised, so a run of announcements, such as a bulk delete may cause, costs
        // no reading here.
        if (topic == QLatin1String("drivers") || topic == QLatin1String("bills") || topic == QLatin1String("debts"))
            _choices_stale = true;
    });
}

// The listener holds a pointer to this page; left registered, it would be called on a destroyed
// object at the next announcement.
BillsPage::~BillsPage() { ctx.remove_listener(_topic_listener); }

bool BillsPage::may_view_branches() const { return ctx.can(QStringLiteral("branches.view")); }

// Describes the form field by field; the keys double as the names by which the other methods find
// an editor through w(). The options are given as functions, so they can be read from the services
// later than this call.
QList<Field> BillsPage::build_fields()
{
    // The option functions below capture the context through this reference. They refer to the
    // context itself, not to the local name, so they remain valid after this method returns.
    Context& c = ctx;
    // Read once here, so the branch field's list and its read-only state agree with each other.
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
                      // Names a driver by the stored bill's own data, and only when the value is
                      // that bill's driver; any other value gets an empty text. With a plate the
                      // label reads as name, bar, plate; without one, the name alone.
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
                      // The first choice carries a null value, so a bill can be left without a
                      // body type.
                      app::ui::crud::Choices out{{QStringLiteral("—"), QVariant()}};
                      for (const QString& n : app::services::drivers::body_types(c))
                          out.append({n, n});
                      return out;
                  },
              .hint = "کفی، بغل‌دار، بونکر، کمپرسی، تانکر و ..."},
        Field{.key = "branch_id", .label = "شعبه", .kind = "combo",
              .options_fn =
                  [&c, branches_shown] {
                      // Without the right to view branches the list stays empty and the field is
                      // read-only; the stored bill's branch can still be named, through
                      // extra_label below.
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

// Replaces the plain captions given by build_fields with ones that carry the current rates. It
// needs the form's editors to exist, as it reaches each label through its editor.
void BillsPage::_show_share_captions()
{
    QList<std::pair<QString, QString>> captions;
    // If the rates cannot be read, the method ends before touching a label, and the captions
    // already shown stay.
    if (!W::run_safely(this, [&] { captions = share_captions(bills::rates(ctx.db)); }))
        return;
    for (const auto& [key, caption] : captions) {
        QWidget* editor = w(key);
        // A field without an editor, or one not yet placed in a parent, has no label to reach; the
        // other parts are still handled.
        if (!editor || !editor->parentWidget())
            continue;
        // The caption is a sibling of the editor. Searching direct children only, and by object
        // name, leaves alone labels nested deeper and those that serve another purpose.
        for (QLabel* l : editor->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (l->objectName() == QLatin1String("FieldLabel"))
                l->setText(W::isolate_ltr(caption));
    }
}

// ---------------------------------------------------------------- toolbar, top row, banner

void BillsPage::build_toolbar(W::FlowLayout* bar)
{
    // The buttons are only made here. Whether they can be pressed is settled elsewhere:
    // apply_permissions does it for import and tonnage, update_banner for the final registration.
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
    root->addLayout(row);
    // The filters go into the row first, so the two selection buttons follow them and wrap along
    // with them.
    _build_filters(row);
    btn_sel_all = W::button(QStringLiteral("انتخاب همه"), QStringLiteral("check"), QStringLiteral("Ghost"),
                            [this] { select_all(); });
    btn_bulk_delete = W::button(QStringLiteral("حذف انتخاب‌شده‌ها"), QStringLiteral("trash"), QStringLiteral("Danger"),
                                [this] { bulk_delete(); });
    // Nothing is ticked yet; _update_sel enables the button once there is a selection and the user
    // has the right to delete.
    btn_bulk_delete->setEnabled(false);
    row->addWidget(btn_sel_all);
    row->addWidget(btn_bulk_delete);
    day_banner = new QLabel;
    // update_banner writes HTML into this label, with bold and coloured parts, so the format is
    // fixed instead of being guessed from the text.
    day_banner->setTextFormat(Qt::RichText);
    day_banner->setWordWrap(false);
    day_banner->setStyleSheet(QStringLiteral("background:") + C()[u"surface"] + QStringLiteral(";border:1px solid ")
                              + C()[u"border"] + QStringLiteral(";border-radius:10px;padding:7px 12px;"));
    root->addWidget(day_banner);
}

// Brings the banner and the final registration button in line with the day chosen. It reads the
// day's summary from the service, not from the rows listed, so a filter on the list does not alter
// these counts. _flag calls it after a tick, as the debtor and after-receipt counts may have
// moved.
void BillsPage::update_banner()
{
    // Empty when the range is not a single day. A final registration belongs to one day, so the
    // banner then asks for one and the button is disabled, with any earlier tooltip removed.
    const auto d = single_day();
    if (!d) {
        day_banner->setText(QStringLiteral(
            "برای «ثبت نهایی» یا کار روزانه، بازه را روی یک روز قرار دهید (دکمه‌های روز قبل/بعد)."));
        btn_final->setEnabled(false);
        btn_final->setToolTip({});
        return;
    }
    const auto s = W::run_safely(this, [&] { return bills::day_summary(ctx, *d); });
    // On a failed read the banner and the button keep what they last showed.
    if (!s)
        return;
    const bool final = s->value(QStringLiteral("status")).toString() == QStringLiteral("final");
    // A closed cash sheet locks the day's bills as the daily page shows it:
    // the day is then neither open for edits nor to be finalised or reopened here.
    const bool cash_closed = s->value(QStringLiteral("cash_closed")).toBool();
    // A closed cash sheet is tested before the final status, so a day that is both reads as closed
    // and read-only. Either of the two gives the success colour; only an open day gets the warning
    // colour.
    const QString status =
        QStringLiteral("<b style='color:") + C()[final || cash_closed ? u"success" : u"warning"] + QStringLiteral("'>")
        + (cash_closed ? QStringLiteral("صندوق بسته‌شده 🔒 (فقط خواندنی)")
           : final     ? QStringLiteral("ثبت نهایی شده ✓")
                       : QStringLiteral("باز (در حال ویرایش)"))
        + QStringLiteral("</b>");
    const qint64 count = s->value(QStringLiteral("count")).toLongLong();
    // The label renders this as HTML, hence the escaping of the date and the amount. The amount is
    // also isolated as left-to-right, so that its digits and separators keep their order inside
    // the Persian sentence.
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
    // Here the final status is tested first, unlike in the banner's text: a day both final and
    // closed by the cash sheet shows the caption for reopening, but the button is disabled further
    // down.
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
    // Qt does not restyle a widget by itself when its object name changes. Unpolishing and
    // polishing again makes the style sheet's rules for the new name take effect; without it the
    // button would keep its former look.
    btn_final->style()->unpolish(btn_final);
    btn_final->style()->polish(btn_final);
    // Needs an open cash sheet, at least one bill and the right for the step at hand: reopening a
    // final day asks for bills.delete, finalising an open one for bills.edit. A user with only the
    // edit right can therefore finalise a day but not reopen it.
    btn_final->setEnabled(!cash_closed && count > 0
                          && ctx.can(final ? QStringLiteral("bills.delete") : QStringLiteral("bills.edit")));
    // The tooltip explains a button locked by the cash sheet; in the other cases the empty text
    // clears one left from a day shown before.
    btn_final->setToolTip(cash_closed ? debts::closed_day_message(W::isolate_ltr(*d)) : QString());
}

// Finalises an open day or reopens a final one, after a question. The day's status is read again
// from the service, so the direction does not depend on the button's caption, which may be older
// than the stored status.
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
        // The summary is needed only for the counts in the question. If it cannot be read, nothing
        // is asked and the day stays open.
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
    // The new state is the opposite of the one read above: final true passes false and reopens the
    // day. On failure the method ends here, with no toast and no reload.
    if (!W::run_safely(this, [&] { bills::set_day_status(ctx, *d, !final); }))
        return;
    // The variable still holds the status from before the change, so true means the day has just
    // been reopened.
    W::toast(this, final ? QStringLiteral("روز باز شد.") : QStringLiteral("روز ثبت نهایی شد."), 2600,
             QStringLiteral("success"));
    reload();
    // The way to the daily page is offered only after finalising, as that is when the commission
    // and the debtors are to be called up there.
    if (final)
        return;
    // The cast gives null when the page is not inside the main window; the offer is then skipped,
    // while the registration itself stands.
    auto* main = qobject_cast<app::ui::main_window::MainWindow*>(window());
    if (!main || !W::confirm(this, QStringLiteral("به صندوق روزانه همین روز بروید؟")))
        return;
    main->open_page(QStringLiteral("daily"));
    // The request may not have led to the daily page. Its day is moved only when it is really the
    // page in front.
    if (main->current_key != QStringLiteral("daily"))
        return;
    // The daily page keeps the day it last showed: move it to the finalised one
    // (after its own question when it holds unsaved changes).
    if (auto* daily = qobject_cast<app::ui::pages::daily::DailyPage*>(main->page(QStringLiteral("daily"))))
        daily->go(*d);
}

void BillsPage::import_excel()
{
    // The dialog starts from the beginning of the range on screen, or from today when that date is
    // empty.
    const QString first = d_from->value();
    bill_import_dialog::BillImportDialog dlg(this, ctx, first.isEmpty() ? jalali::today() : first);
    // Closing the dialog without accepting it, or accepting without a result, leaves the lists and
    // the range as they were.
    if (bill_import_dialog::exec_dialog(&dlg) != QDialog::Accepted || !dlg.result_data)
        return;
    // The import announced its drivers and bills: the form's driver and
    // destination lists are read again with the other choices.
    refresh_options();
    const QStringList dates = dlg.result_data->value(QStringLiteral("dates")).toStringList();
    // No dates means there is no range to move to, so the list is reloaded for the range already
    // shown.
    if (dates.isEmpty()) {
        reload();
        return;
    }
    {
        // Both ends of the range change, but the list should load once. With the start's signals
        // blocked, only the end's change is announced, when both values are in place. The first
        // and last entries become the range, so for dates covering days 3, 4 and 6 the list runs
        // from 3 to 6. The inner braces end the block before the end date is set.
        const QSignalBlocker block(d_from);
        d_from->setValue(dates.first());
    }
    d_to->setValue(dates.last());  // announces the range, which reloads the list
}

void BillsPage::enter_tonnage()
{
    // The table can hold empty rows, so counting its rows would not tell whether there is a bill;
    // one row with content is enough.
    bool any = false;
    for (const W::RowMap& r : table->rows())
        any = any || !r.isEmpty();
    if (!any) {
        W::info(this, QStringLiteral("در این بازه بارنامه‌ای نیست. اول بارنامه‌ها را وارد کنید."));
        return;
    }
    // Both lists are filled in one pass, and the ticked rows win when there are some: of 8 bills
    // with 2 ticked the dialog gets those 2, with none ticked it gets all 8.
    QList<QVariantMap> ticked;
    QList<QVariantMap> listed;
    for (const W::RowMap& r : table->rows()) {
        if (r.isEmpty())
            continue;
        listed << r.to_map();
        // The tick is read from the row's own _sel value, not from the _selected set that
        // bulk_delete uses.
        if (r.value(QStringLiteral("_sel")).toBool())
            ticked << listed.last();
    }
    app::ui::pages::delivery_dialog::QuickTonnageDialog dlg(this, ctx, ticked.isEmpty() ? listed : ticked);
    // Accepting the dialog without saving a weight changes nothing, so neither the columns nor the
    // list are touched.
    if (dlg.exec() != QDialog::Accepted || dlg.saved == 0)
        return;
    // This column is hidden by default; it is shown so that the weights just saved can be seen.
    table->show_column(QStringLiteral("delivered_weight"));
    reload();
}

void BillsPage::_dbl_details(const Record& row)
{
    // The dialog is given only the bill's id, not the row's values.
    bill_import_dialog::BillDetailsDialog dlg(this, ctx, row.value(QStringLiteral("id")).toLongLong());
    bill_import_dialog::exec_dialog(&dlg);
}

void BillsPage::apply_permissions()
{
    // The base class goes first, so that the save button's state is settled before the lines below
    // copy it.
    CrudPage::apply_permissions();
    // The first call comes at the end of the page's construction, when the
    // form's buttons and the list exist.
    if (!_keys_wired) {
        // Permissions can be applied more than once, but the keys must be wired only once, or one
        // key press could act twice.
        _keys_wired = true;
        _wire_keys();
    }
    // Import and tonnage both write bills, so they follow the save button: who cannot save in the
    // form cannot use them either. The pointer is tested in case the toolbar has not made the
    // button.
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
        // Reporting an empty list clears the flags shown earlier, so none stay on screen after the
        // checks are switched off.
        report_issues(this, QStringLiteral("bills"), {});
        return;
    }
    // The dates are taken out of the editors beforehand and passed by value, so the check reads no
    // widget while it runs and keeps to one range even if the editors change.
    const QString from = d_from->value();
    const QString to = d_to->value();
    // The veil covers the list alone: the totals strip stays readable while the checks run.
    W::run_veiled(
        table, QStringLiteral("بررسی هوشمند..."),
        [&ctx = ctx, from, to] { return app::services::smart_checks::check_bills(ctx, from, to); },
        [this](std::optional<QList<QVariantMap>> flags) {
            // A check that gave no result is reported as an empty list, so flags of an earlier
            // range do not linger. The open_bill action leads to _open_bill_flag, with the flag's
            // own data.
            report_issues(this, QStringLiteral("bills"), flags ? *flags : QList<QVariantMap>(),
                          {{QStringLiteral("open_bill"), [this](const QVariantMap& f) { _open_bill_flag(f); }}});
        });
}

// Finds a flagged bill by putting its number in the search box. The numbers the flag carries come
// first and the ids serve as the fallback; with several, only the first is used, so a flag for
// 1204 and 1205 searches for 1204.
void BillsPage::_open_bill_flag(const QVariantMap& flag)
{
    const QVariantMap data = flag.value(QStringLiteral("data")).toMap();
    QString q;
    const QVariantList nos = data.value(QStringLiteral("bill_nos")).toList();
    const QVariantList ids = data.value(QStringLiteral("bill_ids")).toList();
    if (!nos.isEmpty()) {
        q = nos.first().toString();
    } else if (!ids.isEmpty()) {
        // Two levels of optional come back: the outer one is empty when the call failed, the inner
        // one when there is no such bill. Both are tested before the number is read.
        const auto bill = W::run_safely(this, [&] { return bills::get(ctx, ids.first().toLongLong()); });
        if (bill && bill->has_value())
            q = (*bill)->value(QStringLiteral("bill_no")).toString();
    }
    // A bill without a number cannot be searched for; the user's present search is then left
    // alone.
    if (q.isEmpty())
        return;
    search->setText(q);
    // Changing the text may have started the delayed search. Stopping the timer after setText, not
    // before, leaves the direct reload below as the only one.
    _search_timer->stop();
    reload();
}

}  // namespace app::ui::pages::drivers
