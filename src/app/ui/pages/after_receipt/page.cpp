// The payment page's skeleton: its bands from the cards down to the note, the
// list columns, and the wiring of every control.
#include "app/ui/pages/after_receipt/after_receipt_page.h"

#include "app/core/jalali.h"
#include "app/core/log.h"
#include "app/services/after_receipt/after_receipt.h"
#include "app/services/branches.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/column_fit.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/layouts.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/money_edit.h"
#include "app/ui/widgets/plate_edit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace app::ui::pages::after_receipt_page {

namespace W = app::ui::widgets;
namespace jalali = app::core::jalali;
using app::ui::theme::C;
using app::ui::widgets::Column;

namespace {

// Builds the payment page from top to bottom and connects its controls; the work behind them is
// done by the page's other methods. Filter controls lead to refresh(), the search and plate fields
// through a 350 ms timer and the choice boxes at once, while row buttons, ticks and action buttons
// call methods of their own. Columns are tied to the data by the keys of the row maps, and their
// text and colour functions take the row as argument, so a new load needs no new wiring. Start
// values are set before the matching signals are connected, so building the page neither starts a
// load nor stores a setting.
const QString ACCOUNT_NONE = QStringLiteral("— ندارد —");

// Tonnes with "," groups and at most three decimals, trailing zeros dropped.
QString tons_text(const QVariant& v)
{
    // The English locale is fixed so that "." is the decimal point whatever the system language.
    // 12.5 becomes "12.500" and then "12.5"; 1200 becomes "1,200.000", loses its zeros down to
    // "1,200." and then the point. The trimming stops at the point, so the zeros of the whole
    // number survive.
    QString text = QLocale(QLocale::English).toString(v.toDouble(), 'f', 3);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

// `colour` is a theme key, not a colour value. A zero or missing amount gives an empty string,
// that is, no colour of its own.
QString money_colour(const W::RowMap& r, const QString& key, const QString& colour)
{
    return r.value(key).toLongLong() != 0 ? C()[colour] : QString();
}

}  // namespace

const QList<AfterReceiptPage::ExportCol>& AfterReceiptPage::EXPORT_COLS()
{
    // A list separate from the table's columns, so hiding or moving a column on screen changes
    // nothing here. Each entry holds a row key, a heading and a kind, which is empty for plain
    // text. The list is built on the first call and shared afterwards.
    static const QList<ExportCol> cols{
        {QStringLiteral("date"), QStringLiteral("تاریخ"), QStringLiteral("date")},
        {QStringLiteral("bill_no"), QStringLiteral("شماره بارنامه"), {}},
        {QStringLiteral("driver_name"), QStringLiteral("نام راننده"), {}},
        {QStringLiteral("plate"), QStringLiteral("پلاک"), {}},
        {QStringLiteral("receiver_name"), QStringLiteral("مشتری / گیرنده"), {}},
        {QStringLiteral("destination"), QStringLiteral("مقصد"), {}},
        {QStringLiteral("address_short"), QStringLiteral("آدرس تحویل"), {}},
        {QStringLiteral("freight_amount"), QStringLiteral("کرایه بارنامه"), QStringLiteral("money")},
        {QStringLiteral("pay_freight"), QStringLiteral("کرایه قابل واریز"), QStringLiteral("money")},
        {QStringLiteral("commission_amount"), QStringLiteral("سهم راننده"), QStringLiteral("money")},
        {QStringLiteral("own_debt"), QStringLiteral("بدهی همین بار"), QStringLiteral("money")},
        {QStringLiteral("other_deduction"), QStringLiteral("بدهی‌های دیگر"), QStringLiteral("money")},
        {QStringLiteral("deduction"), QStringLiteral("جمع کسر بدهی"), QStringLiteral("money")},
        {QStringLiteral("payable"), QStringLiteral("مبلغ واریزی"), QStringLiteral("money")},
        {QStringLiteral("account_display"), QStringLiteral("حساب"), {}},
        {QStringLiteral("owner_name"), QStringLiteral("نام صاحب حساب"), {}},
        {QStringLiteral("status_label"), QStringLiteral("وضعیت"), {}},
    };
    return cols;
}

AfterReceiptPage::AfterReceiptPage(Context& ctx_, QWidget*, QWidget* place) : W::Page(place), ctx(ctx_)
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(10);

    // Each band is on the page, and each caption's host in its band, before
    // a box is made in it (see `widgets::Page`).
    const auto captioned = [this](W::FlowLayout* band, const QString& caption) {
        QWidget* host = W::caption_host(this);
        band->addWidget(host);
        host->layout()->addWidget(W::label(caption, QStringLiteral("Muted")));
        return host;
    };

    // Band 1: the cards.
    auto* cards = new QHBoxLayout;
    cards->setSpacing(10);
    root->addLayout(cards);
    // The cards are given their theme colour once, here, whereas the colour functions of the
    // columns further down ask C() on each call.
    k_count = new W::KpiCard(QStringLiteral("تعداد بارنامه"), QStringLiteral("bill"), C()[u"primary"], this,
                             QStringLiteral("بارنامه"), false, true);
    k_freight = new W::KpiCard(QStringLiteral("جمع کرایه کل"), QStringLiteral("truck"), C()[u"info"], this,
                               QStringLiteral("ریال"), false, true);
    k_ded = new W::KpiCard(QStringLiteral("کسر بدهی رانندگان"), QStringLiteral("debt"), C()[u"danger"], this,
                           QStringLiteral("ریال"), false, true);
    k_pay = new W::KpiCard(QStringLiteral("مانده قابل واریز"), QStringLiteral("wallet"), C()[u"success"], this,
                           QStringLiteral("ریال"), false, true);
    for (W::KpiCard* card : {k_count, k_freight, k_ded, k_pay})
        cards->addWidget(card);

    // Band 2: the filters. The bands wrap onto further lines in a narrow
    // window instead of squeezing their items over each other; a caption
    // never parts from its box.
    auto* filters = new W::FlowLayout(nullptr, 0, 8);
    root->addLayout(filters);
    // The page opens on the current Jalali month from its first day to today, the same range
    // clear_filters() returns to.
    const jalali::YearMonth ym = jalali::current_year_month();
    QWidget* host = captioned(filters, QStringLiteral("از"));
    d_from = new W::DateEdit(jalali::month_range(ym.year, ym.month).first, host);
    host->layout()->addWidget(d_from);
    host = captioned(filters, QStringLiteral("تا"));
    d_to = new W::DateEdit(jalali::today(), host);
    host->layout()->addWidget(d_to);

    // The data strings are what list_filter() passes on, and "paid" is also tested by refresh()
    // and _report_flags, so they must not be changed here alone. "pending" comes first and is
    // therefore the choice on opening.
    status = new QComboBox(this);
    status->addItem(QStringLiteral("در انتظار پرداخت"), QStringLiteral("pending"));
    status->addItem(QStringLiteral("پرداخت‌شده"), QStringLiteral("paid"));
    status->addItem(QStringLiteral("همه"), QStringLiteral("all"));
    filters->addWidget(status);
    customer = new QComboBox(this);
    customer->setEditable(true);
    // Typed text stays in the edit field: it is the filter, never an entry.
    customer->setInsertPolicy(QComboBox::NoInsert);
    customer->setMinimumWidth(160);
    filters->addWidget(customer);
    address = new QComboBox(this);
    address->setMinimumWidth(160);
    address->setToolTip(QStringLiteral("فیلتر بر اساس آدرس دقیق تحویل"));
    filters->addWidget(address);
    branch = new QComboBox(this);
    branch->setMinimumWidth(100);
    branch->setToolTip(QStringLiteral("فیلتر بر اساس شعبه بارنامه"));
    // Filled before its signal is connected. Only the branches are read this early; the customer
    // and address boxes stay empty until a load fills them.
    _fill_branch_list();
    connect(branch, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    filters->addWidget(branch);
    plate_search = new W::PlateEdit(this);
    plate_search->setToolTip(QStringLiteral("جستجوی پلاک — هر تکه‌ای که می‌دانید کافی است."));
    filters->addWidget(plate_search);
    btn_search_toggle = new QToolButton(this);
    btn_search_toggle->setText(QStringLiteral("🔍"));
    btn_search_toggle->setCheckable(true);
    btn_search_toggle->setCursor(Qt::PointingHandCursor);
    btn_search_toggle->setToolTip(QStringLiteral("جستجو — با کلیک باز می‌شود"));
    // clicked() is used and not toggled(), so setting the button's state from code with
    // setChecked() does not open or close the search field.
    connect(btn_search_toggle, &QToolButton::clicked, this, [this](bool checked) { _toggle_search(checked); });
    filters->addWidget(btn_search_toggle);
    search = new QLineEdit(this);
    search->setPlaceholderText(QStringLiteral("جستجو: راننده، پلاک، شماره بارنامه، مقصد یا مشتری"));
    search->setMinimumWidth(180);
    search->setVisible(false);
    filters->addWidget(search);
    btn_clear = W::button(QStringLiteral("پاک کردن فیلترها"), QStringLiteral("close"), QStringLiteral("Ghost"),
                          [this] { clear_filters(); });
    filters->addWidget(btn_clear);

    // Single shot, and each change of the text starts it again, so a burst of typing leads to one
    // load. With keys at 0, 100 and 200 ms the list is read at about 550 ms.
    _search_timer = new QTimer(this);
    _search_timer->setSingleShot(true);
    _search_timer->setInterval(350);
    connect(_search_timer, &QTimer::timeout, this, [this] { refresh(); });
    connect(search, &QLineEdit::returnPressed, this, [this] { refresh(); });
    connect(search, &QLineEdit::textChanged, this, [this] { _search_timer->start(); });
    // Text typed as a customer has no timer: it is applied with Return, while picking an entry
    // goes through the index signal below.
    connect(customer->lineEdit(), &QLineEdit::returnPressed, this, [this] { refresh(); });
    // Connected after the status entries were added, because adding the first entry to an empty
    // box moves its index from -1 to 0 and would already call refresh().
    for (QComboBox* box : {customer, address, status})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    // A date box announces its date again when it loses the focus (also while
    // the window closes): only a new range reloads.
    for (W::DateEdit* box : {d_from, d_to})
        connect(box, &W::DateEdit::changed, this, [this] {
            if (d_from->value() != _loaded_from || d_to->value() != _loaded_to)
                refresh();
        });
    // The plate field has a timer of its own with the same waiting rule, so a plate entered piece
    // by piece is searched for once.
    _plate_timer = new QTimer(this);
    _plate_timer->setSingleShot(true);
    _plate_timer->setInterval(350);
    connect(_plate_timer, &QTimer::timeout, this, [this] { refresh(); });
    connect(plate_search, &W::PlateEdit::changed, this, [this] { _plate_timer->start(); });

    // Band 3: budget, grouping and basis.
    auto* working = new W::FlowLayout(nullptr, 0, 8);
    root->addLayout(working);
    host = captioned(working, QStringLiteral("موجودی (ریال):"));
    budget = new W::MoneyEdit(host);
    budget->setPlaceholderText(QStringLiteral("مثلا ۴٬۶۰۰٬۰۰۰٬۰۰۰"));
    budget->setMinimumWidth(150);
    host->layout()->addWidget(budget);
    fit_dest = new QComboBox(this);
    // Only the entry for all destinations exists at first; _refresh_dest_list() adds the others
    // from the loaded rows.
    fit_dest->addItem(QStringLiteral("همه مقصدها"), QString());
    working->addWidget(fit_dest);
    btn_fit = W::button(QStringLiteral("انتخاب بر اساس موجودی"), QStringLiteral("check"), QStringLiteral("Primary"),
                        [this] { fit_budget(); });
    working->addWidget(btn_fit);
    btn_nick = W::button(QStringLiteral("نام نمایشی آدرس"), QStringLiteral("edit"), {}, [this] { edit_nicknames(); },
                         QStringLiteral("برای هر آدرس یک نام کوتاه بگذارید؛ از آن به بعد آدرس با همان نام نشان داده می‌شود"));
    working->addWidget(btn_nick);
    host = captioned(working, QStringLiteral("گروه‌بندی:"));
    group_by = new QComboBox(host);
    // The data of each entry is a key of the row maps, and the empty string stands for no
    // grouping. The matching values are worked out by _refresh_group_values(), which runs when
    // this choice changes and after each load.
    group_by->addItem(QStringLiteral("بدون گروه‌بندی"), QString());
    group_by->addItem(QStringLiteral("مقصد"), QStringLiteral("destination"));
    group_by->addItem(QStringLiteral("تاریخ"), QStringLiteral("date"));
    group_by->addItem(QStringLiteral("مشتری / گیرنده"), QStringLiteral("receiver_name"));
    group_by->addItem(QStringLiteral("پلاک"), QStringLiteral("plate"));
    host->layout()->addWidget(group_by);
    group_value = new QComboBox(this);
    group_value->setMinimumWidth(170);
    // Empty until a grouping gives it values: it names itself meanwhile.
    group_value->setPlaceholderText(QStringLiteral("مقدار گروه"));
    group_value->setEnabled(false);
    working->addWidget(group_value);
    btn_group = W::button(QStringLiteral("انتخاب گروه"), QStringLiteral("check"), QStringLiteral("Primary"),
                          [this] { select_group(); });
    working->addWidget(btn_group);
    host = captioned(working, QStringLiteral("مبنای کرایه:"));
    basis = new QComboBox(host);
    basis->addItem(QStringLiteral("محاسبه کرایه با تناژ بارنامه"), QStringLiteral("bill"));
    basis->addItem(QStringLiteral("محاسبه کرایه با تناژ تحویل"), QStringLiteral("delivery"));
    basis->setMinimumWidth(230);
    // The stored basis decides both the start entry and which columns begin hidden. An empty
    // setting counts as "bill".
    QString stored = ctx.db.get_setting(QStringLiteral("freight_basis"), QStringLiteral("bill")).toString();
    if (stored.isEmpty())
        stored = QStringLiteral("bill");
    // findData() gives -1 for a value the box does not know, and max() turns that into 0, the
    // "bill" entry. This happens before the connection below, since basis_changed() would
    // otherwise write the setting back and reload while the page is still being built.
    basis->setCurrentIndex(std::max(0, basis->findData(stored)));
    connect(basis, &QComboBox::currentIndexChanged, this, [this] { basis_changed(); });
    host->layout()->addWidget(basis);
    // The basis note reads as a sentence: a line of its own under the band.
    basis_note = W::label({}, QStringLiteral("CardHint"));
    // The format is fixed to rich text, so whatever is put in this label is read as markup, and
    // plain data placed in it has to be escaped first. The label is empty until a load calls
    // update_basis_note().
    basis_note->setTextFormat(Qt::RichText);
    basis_note->setWordWrap(true);
    root->addWidget(basis_note);
    // Connected once group_value exists and the groupings are filled in, so adding them does not
    // trigger the slot.
    connect(group_by, &QComboBox::currentIndexChanged, this, [this] { _refresh_group_values(); });

    // Band 4: the actions.
    auto* actions = new W::FlowLayout(nullptr, 0, 8);
    root->addLayout(actions);
    btn_pay = W::button(QStringLiteral("ثبت پرداخت انتخاب‌شده‌ها"), QStringLiteral("check"), QStringLiteral("Success"),
                        [this] { pay(); });
    btn_unpay = W::button(QStringLiteral("لغو پرداخت"), QStringLiteral("refresh"), QStringLiteral("Danger"), [this] { unpay(); });
    btn_ask = W::button(QStringLiteral("درخواست شماره حساب"), QStringLiteral("share"), {}, [this] { ask_bank(); });
    btn_select_all = W::button(QStringLiteral("انتخاب همه"), QStringLiteral("check"), QStringLiteral("Ghost"),
                               [this] { select_all_checks(); });
    btn_excel = W::button(QStringLiteral("لیست واریز اکسل"), QStringLiteral("excel"), {}, [this] { to_excel(); });
    btn_print = W::button(QStringLiteral("چاپ / PDF"), QStringLiteral("print"), {}, [this] { print_list(); });
    actions->addWidget(btn_pay);
    actions->addWidget(btn_unpay);
    actions->addWidget(btn_ask);
    actions->addWidget(btn_select_all);
    actions->addWidget(btn_excel);
    actions->addWidget(btn_print);

    // Band 5: the list.
    const auto on_row = [this](void (AfterReceiptPage::*fn)(const QVariantMap&)) {
        // Turns one of the page's row methods into a button callback. The table passes its own row
        // form and the methods take a QVariantMap, so the row is converted at the click; the
        // method gets a separate map and cannot change the table through it.
        return [this, fn](W::RowMap& r) { (this->*fn)(r.to_map()); };
    };
    // The tick shows the row's `_sel` value, which read_page clears and _show_read sets again for
    // kept bills. A click goes to toggle_select() with the new value.
    Column tick{QStringLiteral("_sel"), QStringLiteral("انتخاب"), QStringLiteral("check"), 52};
    tick.on_toggle = [this](W::RowMap& r, bool value) { toggle_select(r, value); };
    tick.check_color = C()[u"primary"];
    Column delivered{QStringLiteral("delivered_tons"), QStringLiteral("تناژ تحویلی"), QStringLiteral("text"), 90};
    delivered.align = QStringLiteral("center");
    // A delivered weight of 0 or a missing one is shown as "none" in the faint colour and not as a
    // figure: 0 gives the placeholder, 18.25 gives "18.25" in violet. The colour function makes
    // the same test, so text and colour agree.
    delivered.fmt = [](const W::RowMap& r) -> QVariant {
        const double t = r.value(QStringLiteral("delivered_tons")).toDouble();
        return t != 0 ? tons_text(t) : QStringLiteral("— ندارد —");
    };
    delivered.color = [](const W::RowMap& r) {
        return r.value(QStringLiteral("delivered_tons")).toDouble() != 0 ? C()[u"violet"] : C()[u"faint"];
    };
    Column bill_tons{QStringLiteral("bill_tons"), QStringLiteral("تناژ بارنامه"), QStringLiteral("text"), 90};
    bill_tons.align = QStringLiteral("center");
    // There is no placeholder here, unlike the delivered weight: a missing or zero tonnage reads
    // "0".
    bill_tons.fmt = [](const W::RowMap& r) -> QVariant { return tons_text(r.value(QStringLiteral("bill_tons"))); };
    Column pay_freight{QStringLiteral("pay_freight"), QStringLiteral("کرایه قابل واریز"), QStringLiteral("money"), 120};
    // The row's own basis_used decides, not the basis box above, so only amounts marked as worked
    // out from the delivered weight turn violet.
    pay_freight.color = [](const W::RowMap& r) {
        return r.value(QStringLiteral("basis_used")).toString() == QLatin1String("delivery") ? C()[u"violet"] : QString();
    };
    Column diff{QStringLiteral("freight_diff"), QStringLiteral("اختلاف با بارنامه"), QStringLiteral("money"), 115};
    // The sign picks the colour: -250,000 is shown as danger, 250,000 as success, and 0 has no
    // colour of its own.
    diff.color = [](const W::RowMap& r) {
        const qint64 v = r.value(QStringLiteral("freight_diff")).toLongLong();
        return v < 0 ? C()[u"danger"] : v > 0 ? C()[u"success"] : QString();
    };
    // The debt columns are coloured only where there is an amount, so a zero does not stand out.
    // Debts from elsewhere use the warning colour, which sets them apart from the debt of this
    // bill and from the sum.
    Column own{QStringLiteral("own_debt"), QStringLiteral("بدهی همین بار"), QStringLiteral("money"), 110};
    own.color = [](const W::RowMap& r) { return money_colour(r, QStringLiteral("own_debt"), QStringLiteral("danger")); };
    Column other{QStringLiteral("other_deduction"), QStringLiteral("بدهی‌های دیگر"), QStringLiteral("money"), 110};
    other.color = [](const W::RowMap& r) {
        return money_colour(r, QStringLiteral("other_deduction"), QStringLiteral("warning"));
    };
    Column ded{QStringLiteral("deduction"), QStringLiteral("جمع کسر بدهی"), QStringLiteral("money"), 110};
    ded.color = [](const W::RowMap& r) { return money_colour(r, QStringLiteral("deduction"), QStringLiteral("danger")); };
    Column payable{QStringLiteral("payable"), QStringLiteral("مانده قابل واریز"), QStringLiteral("money"), 120};
    payable.color = [](const W::RowMap&) { return C()[u"success"]; };
    payable.copyable = true;
    Column account{QStringLiteral("account_display"), QStringLiteral("حساب"), QStringLiteral("text"), 210};
    // An account number mixes digits and separators inside right-to-left text; isolating it keeps
    // its parts in reading order. An empty one is replaced by the "none" text, which exists only
    // for display.
    account.fmt = [](const W::RowMap& r) -> QVariant {
        const QString text = r.value(QStringLiteral("account_display")).toString();
        return text.isEmpty() ? ACCOUNT_NONE : W::isolate_ltr(text);
    };
    // Three cases: no account is danger, an account whose source is anything but the plate is
    // warning, and an account from the plate keeps the normal colour. The missing account is
    // tested first, so its source does not matter.
    account.color = [](const W::RowMap& r) {
        if (r.value(QStringLiteral("account_display")).toString().isEmpty())
            return C()[u"danger"];
        return r.value(QStringLiteral("bank_source")).toString() != QLatin1String("plate") ? C()[u"warning"] : QString();
    };
    account.copyable = true;
    // What is copied differs from what is shown: digits alone, without the display's separators.
    // With digits 120170, a "sheba" account is copied as IR120170 and another kind as 120170.
    // Without digits the result is an empty string and not the "none" text.
    account.copy_value = [](const W::RowMap& r) -> QVariant {
        const QString digits = _digits(r.value(QStringLiteral("account_display")));
        if (digits.isEmpty())
            return QString();
        return r.value(QStringLiteral("account_kind")).toString() == QLatin1String("sheba") ? QStringLiteral("IR") + digits
                                                                                            : digits;
    };
    Column state{QStringLiteral("status_label"), QStringLiteral("وضعیت"), QStringLiteral("text"), 105};
    state.align = QStringLiteral("center");
    // The colour follows the ar_status code and not the visible label, so the wording can change
    // without affecting it. Anything other than "paid" gets the warning colour.
    state.color = [](const W::RowMap& r) {
        return r.value(QStringLiteral("ar_status")).toString() == QLatin1String("paid") ? C()[u"success"] : C()[u"warning"];
    };
    // As wide as its four buttons and a small margin.
    Column ops{QStringLiteral("_ops"), QStringLiteral("عملیات"), QStringLiteral("buttons"), 128};
    // Each button has an icon, a tooltip and a handler that receives its own row, whatever is
    // ticked or highlighted. A further button also needs a greater column width above.
    ops.buttons = {{QStringLiteral("key"), QStringLiteral("اطلاعات بانکی پلاک"), on_row(&AfterReceiptPage::edit_bank_row)},
                   {QStringLiteral("phone"), QStringLiteral("ویرایش موبایل"), on_row(&AfterReceiptPage::edit_mobile_row)},
                   {QStringLiteral("search"), QStringLiteral("اطلاعات پرداخت"), on_row(&AfterReceiptPage::show_detail_row)},
                   {QStringLiteral("print"), QStringLiteral("فاکتور فروش"), on_row(&AfterReceiptPage::print_invoice_row)}};
    Column nc{QStringLiteral("driver_nc"), QStringLiteral("کد ملی راننده"), QStringLiteral("text"), 110};
    nc.align = QStringLiteral("center");
    Column mobile{QStringLiteral("driver_mobile"), QStringLiteral("موبایل راننده"), QStringLiteral("text"), 110};
    mobile.align = QStringLiteral("center");
    // The row's buttons beside the tick: the list is wider than the page and
    // scrolls sideways, and the buttons stay in view as it opens at every
    // scale. The receiver, the destination and the address come after the
    // account: the plate and the amounts up to «سهم راننده» are what a clerk
    // pays by, and they read whole beside the buttons on a 1366 px screen.
    const W::Columns columns{
        tick,
        ops,
        {QStringLiteral("date"), QStringLiteral("تاریخ"), QStringLiteral("date"), 90},
        {QStringLiteral("bill_no"), QStringLiteral("شماره بارنامه"), QStringLiteral("text"), 105},
        {QStringLiteral("driver_name"), QStringLiteral("نام راننده"), QStringLiteral("text"), 140},
        nc,
        {QStringLiteral("plate"), QStringLiteral("پلاک"), QStringLiteral("text"), 120},
        mobile,
        {QStringLiteral("freight_amount"), QStringLiteral("کرایه بارنامه"), QStringLiteral("money"), 115},
        bill_tons,
        delivered,
        pay_freight,
        diff,
        {QStringLiteral("commission_amount"), QStringLiteral("سهم راننده"), QStringLiteral("money"), 105},
        own,
        other,
        ded,
        payable,
        account,
        {QStringLiteral("owner_name"), QStringLiteral("نام صاحب حساب"), QStringLiteral("text"), 130},
        {QStringLiteral("receiver_name"), QStringLiteral("مشتری / گیرنده"), QStringLiteral("text"), 130},
        {QStringLiteral("destination"), QStringLiteral("مقصد"), QStringLiteral("text"), 85},
        {QStringLiteral("address_short"), QStringLiteral("آدرس تحویل"), QStringLiteral("text"), 170},
        state,
    };
    table = new W::DataTable(columns, this);
    root->addWidget(table, 1);
    // The receiver, the address, the destination and the names narrow before
    // the plate and the figures do; what is still too wide scrolls sideways.
    W::give_way(table, {QStringLiteral("receiver_name"), QStringLiteral("address_short"), QStringLiteral("owner_name"),
                        QStringLiteral("destination"), QStringLiteral("driver_name")});
    // Highlighting several rows is separate from ticking them: selected_rows() reads the
    // highlight, while the ticks are kept by bill id in _selected.
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setMinimumHeight(300);
    // Activating a row opens the same payment detail as its search button.
    connect(table, &W::DataTable::activated_row, this, [this](const QVariantMap& r) { _open_detail(r); });

    // Keys of the columns the chooser is told to treat as hidden. The four tonnage and freight
    // columns join them unless the stored basis is exactly "delivery", so an unknown setting
    // matches the "bill" entry chosen in the box. basis_changed() shows or hides the same four
    // later.
    QStringList hidden{QStringLiteral("other_deduction"), QStringLiteral("driver_nc"), QStringLiteral("address_short")};
    if (stored != QLatin1String("delivery"))
        hidden << QStringLiteral("bill_tons") << QStringLiteral("delivered_tons") << QStringLiteral("pay_freight")
               << QStringLiteral("freight_diff");
    QToolButton* chooser = table->columns_button(&ctx, QStringLiteral("AfterReceiptPage"), hidden);
    // The position is counted from the end: with six buttons in the band the index is 4, which
    // puts the chooser after the select-all button and before the Excel and print buttons. Adding
    // a button at the end would shift it.
    actions->insertWidget(actions->count() - 2, chooser);
    // Tab comes to the chooser before the list, as it stands before it.
    QWidget::setTabOrder(btn_print, chooser);
    note = W::label(QStringLiteral("مانده قابل واریز = کرایه قابل واریز − بدهی همین بارنامه − بدهی‌های معمولی راننده؛ هر بارنامه پس از رسید با کرایه خودش تسویه می‌شود."),
                    QStringLiteral("CardHint"), true);
    root->addWidget(note);

    // Rights are read once, when the page is built. Cancelling a payment asks for the delete right
    // and not the edit right, so a user may be able to record payments without being able to undo
    // them; the account request depends on the message right.
    btn_pay->setEnabled(ctx.can(QStringLiteral("bills.edit")));
    btn_nick->setEnabled(ctx.can(QStringLiteral("bills.edit")));
    btn_unpay->setEnabled(ctx.can(QStringLiteral("bills.delete")));
    btn_ask->setEnabled(ctx.can(QStringLiteral("sms.view")));
}

}  // namespace app::ui::pages::after_receipt_page
