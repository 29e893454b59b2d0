// The bulk-sending tab: the two columns, the recipient sources and their
// lists, the counts, the approved-text preview and the hand-off to the send
// dialog.
#include "app/ui/pages/sms_pages/bulk_tab.h"

#include "app/core/db/compact.h"
#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/services/base/base.h"
#include "app/services/sms/contacts.h"
#include "app/services/sms/groups.h"
#include "app/services/sms/policy.h"
#include "app/services/sms/recipients.h"
#include "app/services/sms/sms.h"
#include "app/ui/pages/sms_pages/send_dialog.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/layouts.h"
#include "app/ui/widgets/money_edit.h"
#include "app/ui/widgets/multi_select.h"
#include "app/ui/widgets/safe_call.h"

#include <QBrush>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QListWidgetItem>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace app::ui::pages::sms_pages {

namespace W = app::ui::widgets;
namespace sms = app::services::sms;
using app::ui::theme::C;

namespace {

const QString SEP = QStringLiteral("  |  ");
const QString NO_MOBILE = QStringLiteral("بدون موبایل");

bool truthy(const QVariant& v) { return v.isValid() && !v.isNull() && v.toBool(); }

// A number in general notation with six significant digits: 24.0 → "24", 7.5 → "7.5".
QString general(double v) { return QString::number(v, 'g', 6); }

// Item data are maps; a row map has no group marker.
bool is_group_marker(const QVariantMap& data)
{
    return truthy(data.value(QStringLiteral("_group"))) || truthy(data.value(QStringLiteral("_cgroup")));
}

QLabel* rich_label(const QString& name)
{
    QLabel* l = W::label(QString(), name, true);
    l->setTextFormat(Qt::RichText);
    return l;
}

// The read behind the list of one source, taken from the filters on the UI
// thread so that the worker touches no widget.
struct ListRead {
    QString key;
    qint64 least = 1;
    sms::FleetFilter filter;
};

ListRead list_read(const BulkTab& tab)
{
    ListRead read;
    read.key = tab.mode->currentData().toString();
    const bool only = tab.only_mobile->isChecked();
    if (read.key == QLatin1String("debtors")) {
        const qint64 least = tab.min_debt->value();
        read.least = least == 0 ? 1 : least;
    } else if (read.key == QLatin1String("fleet")) {
        for (const QString& v : tab.f_vehicle->values())
            read.filter.vehicle << v;
        for (const QString& v : tab.f_body->values())
            read.filter.body << v;
        for (const QString& v : tab.f_cap->values()) {
            bool ok = false;
            const double tons = v.trimmed().toDouble(&ok);
            if (!ok)
                throw std::invalid_argument("a capacity option is no number: " + v.toStdString());
            read.filter.caps << tons;
        }
        for (const QString& v : tab.f_cargo->values())
            read.filter.cargo << v;
        read.filter.with_mobile_only = only;
    } else if (read.key == QLatin1String("route")) {
        read.filter.destination = tab.f_dest->currentText().trimmed();
        const int months = tab.f_months->value();
        read.filter.since = months != 0 ? QVariant(_months_ago(months)) : QVariant();
        read.filter.with_mobile_only = only;
    }
    return read;
}

bool operator==(const ListRead& a, const ListRead& b)
{
    const sms::FleetFilter &f = a.filter, &g = b.filter;
    return a.key == b.key && a.least == b.least && f.vehicle == g.vehicle && f.body == g.body && f.caps == g.caps
           && f.cargo == g.cargo && f.destination == g.destination && f.since == g.since && f.min_debt == g.min_debt
           && f.active_only == g.active_only && f.with_mobile_only == g.with_mobile_only;
}

// The read of the filters as they stand, or none when they cannot be read
// (the refusal is shown by the list's own read).
std::optional<ListRead> list_read_now(const BulkTab& tab)
{
    try {
        return list_read(tab);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The driver rows of a debtors, fleet or route read.
sms::DriverRows driver_rows(app::services::base::Context& ctx, const ListRead& read)
{
    if (read.key == QLatin1String("debtors"))
        return sms::debtors(ctx, read.least);
    return sms::filter_drivers(ctx, read.filter);
}

template <class Row>
QString row_line_of(const Row& row);

// The driver rows of one list, held once for all its items (views of the one
// block the read made), the line each item shows, and for the counts each
// row's validity and number as the position of its first writing (-1 without
// a number).
struct DriverList {
    sms::DriverRows rows;
    QStringList lines;
    std::vector<qint32> number;
    std::vector<bool> valid;
    qint32 numbers = 0;
};

// The list of `rows` with their lines and number positions; made on the worker.
std::shared_ptr<DriverList> driver_list(sms::DriverRows rows)
{
    auto list = std::make_shared<DriverList>();
    list->lines.reserve(rows.size());
    list->number.reserve(size_t(rows.size()));
    list->valid.reserve(size_t(rows.size()));
    QHash<QString, qint32> seen;
    for (const app::core::db::CompactRow& row : rows) {
        list->lines.append(row_line_of(row));
        // Numbers are in their normal form: one text is one target, as `sms::dedupe` has it.
        const QString number = row.value(QStringLiteral("mobile")).toString();
        if (number.isEmpty()) {
            list->number.push_back(-1);
        } else {
            const auto found = seen.constFind(number);
            if (found != seen.cend()) {
                list->number.push_back(*found);
            } else {
                seen.insert(number, list->numbers);
                list->number.push_back(list->numbers++);
            }
        }
        list->valid.push_back(truthy(row.value(QStringLiteral("valid"))));
    }
    list->rows = std::move(rows);
    return list;
}

// The item of one driver row: its line and data read from the list's rows.
class DriverItem : public QListWidgetItem {
public:
    static constexpr int TYPE = QListWidgetItem::UserType + 1;
    DriverItem(std::shared_ptr<const DriverList> rows, qsizetype row)
        : QListWidgetItem(nullptr, TYPE), rows_(std::move(rows)), row_(row)
    {
    }
    QVariant data(int role) const override
    {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return rows_->lines.at(row_);
        case Qt::UserRole:
            return QVariant::fromValue(rows_->rows.at(row_));
        case Qt::ForegroundRole:
            if (!valid())
                return QBrush(QColor(Qt::red));
            break;
        default:
            break;
        }
        return QListWidgetItem::data(role);
    }
    QListWidgetItem* clone() const override { return new DriverItem(*this); }

    bool valid() const { return rows_->valid[size_t(row_)]; }
    qint32 number() const { return rows_->number[size_t(row_)]; }
    qint32 numbers() const { return rows_->numbers; }
    QVariantMap map() const { return rows_->rows.at(row_).to_map(); }

private:
    std::shared_ptr<const DriverList> rows_;
    qsizetype row_;
};

const DriverItem* driver_item(const QListWidgetItem* item)
{
    return item->type() == DriverItem::TYPE ? static_cast<const DriverItem*>(item) : nullptr;
}

// One item of a group list.
struct ListItem {
    QString line;
    QVariant data;
    bool checked = false;
};

// What the list of a source shows: group items, or the driver rows.
struct Listed {
    QList<ListItem> items;
    std::shared_ptr<const DriverList> drivers;
};

// The items of the list of `read`'s source (none for typed numbers).
Listed list_items(app::services::base::Context& ctx, const ListRead& read)
{
    Listed listed;
    QList<ListItem>& items = listed.items;
    if (read.key == QLatin1String("groups")) {
        for (const QVariantMap& group : app::services::sms_groups::list_groups(ctx, QString(), QStringLiteral("active"))) {
            const QVariantMap marker{{QStringLiteral("_group"), true}, {QStringLiteral("id"), group.value(QStringLiteral("id"))}};
            items.append({QStringLiteral("%1  (%2 عضو)")
                              .arg(group.value(QStringLiteral("name")).toString(),
                                   QString::number(group.value(QStringLiteral("members")).toLongLong())),
                          marker, false});
        }
    } else if (read.key == QLatin1String("contacts")) {
        for (const QString& name : app::services::contacts::groups(ctx)) {
            const qsizetype n = sms::contacts(ctx, QStringList{name}).size();
            const QVariantMap marker{{QStringLiteral("_cgroup"), true}, {QStringLiteral("name"), name}};
            items.append({QStringLiteral("%1  (%2 نفر)").arg(name, QString::number(n)), marker, false});
        }
    } else if (read.key != QLatin1String("manual")) {
        listed.drivers = driver_list(driver_rows(ctx, read));
    }
    return listed;
}

// What a refresh reads besides the list.
struct Refreshed {
    QStringList vehicles;
    QStringList bodies;
    QList<double> caps;
    QStringList cargo;
    QStringList destinations;
    QList<QVariantMap> templates;
    QList<QVariantMap> fleet;
    // The fleet line needs the right to see drivers; its refusal is shown alone.
    std::exception_ptr fleet_failure;
};

// Refills the text chooser with `entries` under their category headings,
// keeping the chosen text; announces nothing.
void fill_templates(QComboBox* tpl, const QList<QVariantMap>& entries)
{
    const QString remembered = tpl->currentText();
    const QSignalBlocker quiet(tpl);
    tpl->clear();
    tpl->addItem(QStringLiteral("— انتخاب الگو —"), QString());
    QString last;
    for (const QVariantMap& entry : entries) {
        const QString category = entry.value(QStringLiteral("category_title")).toString();
        if (category != last) {
            last = category;
            tpl->addItem(QStringLiteral("— %1 —").arg(category), QString());
        }
        tpl->addItem(QStringLiteral("   ") + entry.value(QStringLiteral("title")).toString(),
                     entry.value(QStringLiteral("key")).toString());
    }
    const int found = tpl->findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive);
    tpl->setCurrentIndex(found >= 0 ? found : 0);
}

// The fleet line: the drivers per body type, warned of those without a number.
QString fleet_line(const QList<QVariantMap>& buckets)
{
    if (buckets.isEmpty())
        return QStringLiteral("هنوز راننده‌ای ثبت نشده است.");
    QStringList pieces;
    for (const QVariantMap& b : buckets) {
        const qint64 no_mobile = b.value(QStringLiteral("no_mobile")).toLongLong();
        const QString warn = no_mobile != 0
                                 ? QStringLiteral(" <span style='color:%1'>(%2 بدون موبایل)</span>")
                                       .arg(C()[u"danger"])
                                       .arg(no_mobile)
                                 : QString();
        // The body type is what users typed: shown as text, never as markup.
        pieces << QStringLiteral("%1: <b>%2</b>%3")
                      .arg(b.value(QStringLiteral("body")).toString().toHtmlEscaped(),
                           QString::number(b.value(QStringLiteral("drivers")).toLongLong()), warn);
    }
    return pieces.join(QStringLiteral(" &nbsp;•&nbsp; "));
}

}  // namespace

// ---------------------------------------------------------------- helpers

QString _months_before(const QString& today, int n)
{
    const QStringList parts = today.split(QLatin1Char('/'));
    if (parts.size() != 3)
        throw std::invalid_argument("a Jalali date reads YYYY/MM/DD: " + today.toStdString());
    bool ok_y = false;
    bool ok_m = false;
    int y = parts.at(0).toInt(&ok_y);
    int m = parts.at(1).toInt(&ok_m);
    if (!ok_y || !ok_m)
        throw std::invalid_argument("a Jalali date reads YYYY/MM/DD: " + today.toStdString());
    m -= std::max(n, 1);
    while (m < 1) {
        m += 12;
        y -= 1;
    }
    return QStringLiteral("%1/%2/01").arg(y, 4, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
}

QString _months_ago(int n) { return _months_before(app::core::jalali::today(), n); }

namespace {

template <class Row>
QString row_line_of(const Row& row)
{
    QStringList pieces{row.value(QStringLiteral("name")).toString()};
    const QString plate = row.value(QStringLiteral("plate")).toString();
    if (!plate.isEmpty())
        pieces << plate;
    QStringList vehicle;
    const QString body = row.value(QStringLiteral("body_type")).toString();
    if (!body.isEmpty())
        vehicle << body;
    const QVariant cap = row.value(QStringLiteral("capacity_ton"));
    if (!cap.isNull() && cap.isValid()) {
        bool ok = false;
        const double tons = cap.toDouble(&ok);
        if (ok && tons != 0.0)
            vehicle << general(tons) + QStringLiteral(" تن");
    }
    if (!vehicle.isEmpty())
        pieces << vehicle.join(QStringLiteral(" / "));
    const QVariant debt = row.value(QStringLiteral("debt"));
    if (debt.toDouble() != 0.0)
        pieces << app::core::money::fmt_amount(debt) + QStringLiteral(" ریال");
    if (!truthy(row.value(QStringLiteral("valid"))))
        pieces << NO_MOBILE;
    return pieces.join(SEP);
}

}  // namespace

QString _row_line(const QVariantMap& row) { return row_line_of(row); }

// ---------------------------------------------------------------- the tab

const QList<QPair<QString, QString>>& BulkTab::SOURCES()
{
    static const QList<QPair<QString, QString>> sources{
        {QStringLiteral("رانندگان بدهکار"), QStringLiteral("debtors")},
        {QStringLiteral("رانندگان بر اساس ناوگان و بارگیر"), QStringLiteral("fleet")},
        {QStringLiteral("رانندگان یک مسیر / مقصد"), QStringLiteral("route")},
        {QStringLiteral("گروه‌های دلخواه"), QStringLiteral("groups")},
        {QStringLiteral("مخاطبان (مشتریان و ...)"), QStringLiteral("contacts")},
        {QStringLiteral("شماره‌های دستی"), QStringLiteral("manual")},
    };
    return sources;
}

BulkTab::BulkTab(app::services::base::Context& context, QWidget* parent)
    : W::Page(parent), ContextHolder(&context)
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(14);

    // Each part is made where it stays, the boxes in their cells (see `widgets::Page`).

    // ---- recipients (the right column)
    auto* card = new W::Card(QStringLiteral("گیرندگان"), QStringLiteral("منبع را انتخاب و فهرست را فیلتر کنید"));
    outer->addWidget(W::scrolled_card(card, 460, this));

    auto* source_grid = card->add(new W::FieldGrid(1));
    mode = source_grid->add(QStringLiteral("منبع گیرندگان"), new QComboBox(source_grid->cell()));
    for (const auto& [title, key] : SOURCES())
        mode->addItem(title, key);
    connect(mode, &QComboBox::currentIndexChanged, this, [this](int) { mode_changed(); });

    W::FieldGrid* debt_grid = _box(card, box_debt);
    min_debt = debt_grid->add(QStringLiteral("حداقل مانده بدهی (ریال)"), new W::MoneyEdit(debt_grid->cell()));
    min_debt->setValue(1000000);
    connect(min_debt, &QLineEdit::editingFinished, this, [this] { reload_list(); });

    W::FieldGrid* fleet_grid = _box(card, box_fleet);
    f_vehicle = fleet_grid->add(QStringLiteral("نوع ناوگان"),
                                new W::MultiSelect({}, QStringLiteral("همه نوع ناوگان"), fleet_grid->cell()));
    f_body = fleet_grid->add(QStringLiteral("نوع بارگیر"),
                             new W::MultiSelect({}, QStringLiteral("همه نوع بارگیر"), fleet_grid->cell()));
    f_cap = fleet_grid->add(QStringLiteral("ظرفیت (تن)"),
                            new W::MultiSelect({}, QStringLiteral("همه ظرفیت‌ها"), fleet_grid->cell()));
    f_cargo = fleet_grid->add(QStringLiteral("نوع بار قابل حمل"),
                              new W::MultiSelect({}, QStringLiteral("همه نوع بارها"), fleet_grid->cell()));
    for (W::MultiSelect* select : {f_vehicle, f_body, f_cap, f_cargo})
        connect(select, &W::MultiSelect::changed, this, [this](const QString&) { reload_list(); });

    W::FieldGrid* route_grid = _box(card, box_route);
    f_dest = route_grid->add(QStringLiteral("مقصد"), new QComboBox(route_grid->cell()));
    f_dest->setEditable(true);
    f_dest->setInsertPolicy(QComboBox::NoInsert);
    // Each keystroke would read the fleet again: the list follows once typing pauses.
    dest_pause = new QTimer(this);
    dest_pause->setSingleShot(true);
    dest_pause->setInterval(DEST_PAUSE_MS);
    connect(dest_pause, &QTimer::timeout, this, [this] { reload_list(); });
    connect(f_dest, &QComboBox::currentTextChanged, dest_pause, [this](const QString&) { dest_pause->start(); });
    f_months = route_grid->add(QStringLiteral("فعال در"), new QSpinBox(route_grid->cell()));
    f_months->setRange(0, 60);
    f_months->setValue(6);
    f_months->setSuffix(QStringLiteral("  ماه اخیر  (۰ = بدون محدودیت)"));
    connect(f_months, &QSpinBox::valueChanged, this, [this](int) { reload_list(); });

    only_mobile = card->add(new QCheckBox(QStringLiteral("فقط رانندگانی که شماره موبایل دارند"), card));
    only_mobile->setChecked(true);
    connect(only_mobile, &QCheckBox::toggled, this, [this](bool) { reload_list(); });

    manual = card->add(new QPlainTextEdit(card));
    manual->setPlaceholderText(QStringLiteral("شماره‌ها را با خط جدید، کاما یا نقطه‌ویرگول وارد کنید..."));
    manual->setFixedHeight(110);
    manual->setTabChangesFocus(true);
    // The count follows the typed numbers at once.
    connect(manual, &QPlainTextEdit::textChanged, this, [this] { update_info(); });

    list = card->add(new QListWidget(card));
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setMinimumHeight(240);
    // Long lines wrap inside the narrow column rather than hide their end
    // (the debt) behind a sideways scroll.
    list->setWordWrap(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setResizeMode(QListView::Adjust);
    list->setLayoutMode(QListView::Batched);
    // The ticks drawn as the program's check boxes, visible in every theme.
    list->setStyleSheet(QStringLiteral("QListWidget::item{padding:3px 2px;}"
                                       "QListWidget::indicator{width:12px;height:12px;border-radius:3px;"
                                       "border:1px solid %1;background:%2;}"
                                       "QListWidget::indicator:checked{background:%3;border-color:%3;image:url(\"%4\");}")
                            .arg(C()[u"border_strong"], C()[u"surface"], C()[u"primary"], app::ui::theme::check_mark_url()));
    // The count follows every tick given by hand; `check_all` and the reloads
    // update it once for the whole list.
    connect(list, &QListWidget::itemChanged, this, [this](QListWidgetItem*) {
        if (!list->signalsBlocked())
            update_info();
    });

    count = rich_label(QStringLiteral("CardHint"));
    card->add(count);

    auto* buttons = card->add(new QHBoxLayout);
    btn_all = W::button(QStringLiteral("انتخاب همه"), QStringLiteral("check"), QStringLiteral("Ghost"),
                        [this] { check_all(true); });
    btn_none = W::button(QStringLiteral("هیچ‌کدام"), QStringLiteral("close"), QStringLiteral("Ghost"),
                         [this] { check_all(false); });
    buttons->addWidget(btn_all);
    buttons->addWidget(btn_none);
    buttons->addStretch(1);
    // The list takes the height the card has; without it (typed numbers) the
    // content stays at the top.
    card->lay->setStretchFactor(list, 1);
    card->lay->addStretch(0);

    // ---- the text (the left column)
    auto* text_card = new W::Card(QStringLiteral("متن پیامک"), {}, this);
    outer->addWidget(text_card, 1);
    auto* tpl_row = text_card->add(new QHBoxLayout);
    tpl_row->addWidget(W::label(QStringLiteral("الگوی آماده"), QStringLiteral("FieldLabel")));
    tpl = new QComboBox(text_card);
    tpl->setMinimumWidth(240);
    connect(tpl, &QComboBox::currentIndexChanged, this, [this](int) { load_template(); });
    tpl_row->addWidget(tpl, 1);

    text = rich_label(QStringLiteral("CardHint"));
    text->setStyleSheet(QStringLiteral("background:%1;border:1px solid %2;border-radius:10px;padding:12px;"
                                       "min-height:70px;")
                            .arg(C()[u"surface2"], C()[u"border"]));
    text_card->add(text);
    text_card->add(W::label(QStringLiteral("متن‌ها ثابت و از پیش تأییدشده‌اند. جاهای خالی را خود برنامه از روی "
                                           "همان ردیف‌های انتخاب‌شده پر می‌کند."),
                            QStringLiteral("CardHint"), true));
    info = rich_label(QStringLiteral("CardHint"));
    text_card->add(info);
    text_card->add(W::hline());
    text_card->add(W::label(QStringLiteral("ناوگان شما به تفکیک نوع بارگیر"), QStringLiteral("CardTitle")));
    fleet_box = rich_label(QStringLiteral("CardHint"));
    text_card->add(fleet_box);
    auto* send_row = new QHBoxLayout;
    btn_send = W::button(QStringLiteral("پیش‌نمایش و ارسال"), QStringLiteral("share"), QStringLiteral("Success"),
                         [this] { open_send(); });
    send_row->addWidget(btn_send);
    send_row->addStretch(1);
    text_card->add(send_row);
    text_card->lay->addStretch(1);

    _show_filters();
}

W::FieldGrid* BulkTab::_box(W::Card* card, QWidget*& box)
{
    box = card->add(new QWidget(card));
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* grid = new W::FieldGrid(1);
    lay->addLayout(grid);
    return grid;
}

QString BulkTab::_source() const { return mode->currentData().toString(); }

void BulkTab::mode_changed()
{
    _show_filters();
    reload_list();
}

void BulkTab::_show_filters()
{
    const QString key = _source();
    box_debt->setVisible(key == QLatin1String("debtors"));
    box_fleet->setVisible(key == QLatin1String("fleet"));
    box_route->setVisible(key == QLatin1String("route"));
    manual->setVisible(key == QLatin1String("manual"));
    list->setVisible(key != QLatin1String("manual"));
    only_mobile->setVisible(key == QLatin1String("fleet") || key == QLatin1String("route"));
}

// ---------------------------------------------------------------- the lists

QList<QVariantMap> BulkTab::_rows()
{
    const QString key = _source();
    if (key == QLatin1String("debtors") || key == QLatin1String("fleet") || key == QLatin1String("route"))
        return app::core::db::to_maps(driver_rows(*ctx, list_read(*this)));
    if (key == QLatin1String("groups")) {
        QVariantList ids;
        for (const QVariant& data : _checked_data()) {
            const QVariantMap m = data.toMap();
            if (truthy(m.value(QStringLiteral("_group"))))
                ids << m.value(QStringLiteral("id"));
        }
        if (ids.isEmpty())
            return {};
        return app::services::sms_groups::recipients(*ctx, ids);
    }
    if (key == QLatin1String("contacts")) {
        QStringList names;
        for (const QVariant& data : _checked_data()) {
            const QVariantMap m = data.toMap();
            if (truthy(m.value(QStringLiteral("_cgroup"))))
                names << m.value(QStringLiteral("name")).toString();
        }
        if (names.isEmpty())
            return {};
        return sms::contacts(*ctx, names);
    }
    return sms::manual_numbers(manual->toPlainText());
}

QVariantList BulkTab::_checked_data() const
{
    QVariantList out;
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        if (item->checkState() == Qt::Checked)
            out << item->data(Qt::UserRole);
    }
    return out;
}

void BulkTab::reload_list()
{
    const quint64 ticket = _lists.start();
    const auto fill = [this, ticket](const Listed& listed) {
        if (!_lists.current(ticket))
            return;
        _lists.landed(ticket);
        {
            const QSignalBlocker quiet(list);
            list->setUpdatesEnabled(false);
            list->clear();
            for (const ListItem& item : listed.items)
                _add(item.line, item.data, item.checked);
            if (listed.drivers) {
                for (qsizetype i = 0; i < listed.drivers->lines.size(); ++i) {
                    auto* item = new DriverItem(listed.drivers, i);
                    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                    item->setCheckState(item->valid() ? Qt::Checked : Qt::Unchecked);
                    list->addItem(item);
                }
            }
            list->setUpdatesEnabled(true);
        }
        update_info();
    };
    const auto read = W::run_safely(this, [this] { return list_read(*this); });
    if (!read || read->key == QLatin1String("manual")) {
        fill({});
        return;
    }
    W::run_veiled(list, QStringLiteral("در حال بارگذاری..."),
                  [&context = *ctx, read = *read] { return list_items(context, read); },
                  [fill](std::optional<Listed> listed) { fill(listed.value_or(Listed{})); });
}

void BulkTab::_add(const QString& line, const QVariant& data, bool checked)
{
    auto* item = new QListWidgetItem(line);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    item->setData(Qt::UserRole, data);
    if (data.typeId() == QMetaType::QVariantMap) {
        const QVariantMap m = data.toMap();
        const auto valid = m.constFind(QStringLiteral("valid"));
        if (!is_group_marker(m) && valid != m.cend() && !truthy(*valid))
            item->setForeground(QColor(Qt::red));
    }
    list->addItem(item);
}

// ---------------------------------------------------------------- counts, texts, hand-off

void BulkTab::check_all(bool value)
{
    {
        const QSignalBlocker quiet(list);
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(value ? Qt::Checked : Qt::Unchecked);
    }
    list->viewport()->update();
    update_info();
}

QList<QVariantMap> BulkTab::recipients()
{
    const QString key = _source();
    if (key == QLatin1String("manual"))
        return sms::manual_numbers(manual->toPlainText());
    if (key == QLatin1String("groups") || key == QLatin1String("contacts"))
        return sms::dedupe(_rows());
    // The ticked driver rows become maps here, not when the list lands.
    QList<QVariantMap> rows;
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        if (item->checkState() != Qt::Checked)
            continue;
        if (const DriverItem* driver = driver_item(item))
            rows << driver->map();
        else if (const QVariant data = item->data(Qt::UserRole); data.typeId() == QMetaType::QVariantMap)
            rows << data.toMap();
    }
    return sms::dedupe(rows);
}

void BulkTab::load_template()
{
    const QString key = tpl->currentData().toString();
    std::optional<QVariantMap> entry;
    if (!key.isEmpty())
        entry = sms::get_template(*ctx, key);
    if (entry)
        text->setText(entry->value(QStringLiteral("preview")).toString().toHtmlEscaped().replace(
            QLatin1Char('\n'), QStringLiteral("<br>")));
    else
        text->setText(QStringLiteral("یک متن از فهرست بالا انتخاب کنید."));
    update_info();
}

void BulkTab::reload_templates() { fill_templates(tpl, sms::templates(*ctx)); }

void BulkTab::update_info()
{
    qsizetype chosen = 0;
    qsizetype valid = 0;
    if (!count_ticked_drivers(chosen, valid)) {
        const QList<QVariantMap> rows = recipients();
        chosen = rows.size();
        for (const QVariantMap& row : rows) {
            if (truthy(row.value(QStringLiteral("valid"))))
                ++valid;
        }
    }
    const QString key = tpl->currentData().toString();
    std::optional<QVariantMap> entry;
    if (!key.isEmpty())
        entry = sms::get_template(*ctx, key);
    const int parts = entry ? app::services::sms_policy::parts(entry->value(QStringLiteral("preview")).toString()) : 0;
    const QVariantMap status = sms::status(*ctx);
    QString ready;
    if (status.value(QStringLiteral("ready")).toBool()) {
        ready = QStringLiteral("سامانه پیامک آماده است.");
    } else {
        const QString reasons = status.value(QStringLiteral("enabled")).toBool()
                                    ? status.value(QStringLiteral("missing")).toStringList().join(QStringLiteral("، "))
                                    : QStringLiteral("غیرفعال است");
        ready = QStringLiteral("<span style='color:%1'>سامانه پیامک آماده نیست: %2</span>")
                    .arg(C()[u"danger"], reasons.toHtmlEscaped());
    }
    QString line = QStringLiteral("انتخاب‌شده: <b>%1</b> گیرنده معتبر").arg(valid);
    if (chosen != valid)
        line += QStringLiteral(" | %1 بدون موبایل").arg(chosen - valid);
    count->setText(line);
    const qint64 total = qint64(parts) * valid;
    info->setText(QStringLiteral("%1<br>هر پیامک <b>%2</b> قطعه | این ارسال حدود <b>%3</b> قطعه مصرف می‌کند")
                      .arg(ready, QString::number(parts), QString::number(total)));
}

bool BulkTab::count_ticked_drivers(qsizetype& chosen, qsizetype& valid) const
{
    const QString key = _source();
    if (key != QLatin1String("debtors") && key != QLatin1String("fleet") && key != QLatin1String("route"))
        return false;
    // What `recipients` would give, counted on the rows' number positions.
    std::vector<bool> seen;
    chosen = 0;
    valid = 0;
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        if (item->checkState() != Qt::Checked)
            continue;
        const DriverItem* driver = driver_item(item);
        if (!driver)
            return false;
        const qint32 number = driver->number();
        if (number >= 0) {
            if (seen.empty())
                seen.resize(size_t(driver->numbers()));
            if (seen[size_t(number)])
                continue;
            seen[size_t(number)] = true;
        }
        ++chosen;
        if (driver->valid())
            ++valid;
    }
    return true;
}

void BulkTab::open_send()
{
    const QList<QVariantMap> rows = recipients();
    if (rows.isEmpty()) {
        W::error(this, QStringLiteral("هیچ گیرنده‌ای انتخاب نشده است."), QStringLiteral("خطا"));
        return;
    }
    SendSmsDialog dialog(this, *ctx, rows, QString(), QStringLiteral("bulk"), QStringLiteral("ارسال گروهی پیامک"));
    // The dialog opens on the text the tab shows, never on another one.
    dialog.choose_text(tpl->currentData().toString());
    dialog.exec();
}

void BulkTab::refresh()
{
    const quint64 ticket = _refreshes.start();
    auto work = [&context = *ctx] {
        Refreshed got;
        got.vehicles = sms::vehicle_types(context);
        got.bodies = sms::body_types(context);
        got.caps = sms::capacity_tons(context);
        got.cargo = sms::cargo_kinds(context);
        got.destinations = sms::destinations(context);
        got.templates = sms::templates(context);
        try {
            got.fleet = sms::fleet_summary(context);
        } catch (const std::exception&) {
            got.fleet_failure = std::current_exception();
        }
        return got;
    };
    W::run_veiled(this, QStringLiteral("در حال بارگذاری..."), std::move(work),
                  [this, ticket](std::optional<Refreshed> got) {
                      if (!_refreshes.current(ticket))
                          return;
                      _refreshes.landed(ticket);
                      const std::optional<ListRead> read_before = list_read_now(*this);
                      if (got) {
                          {
                              // Refilling the options keeps the ticks of those still offered.
                              const QSignalBlocker q1(f_vehicle), q2(f_body), q3(f_cap), q4(f_cargo);
                              f_vehicle->set_options(got->vehicles);
                              f_body->set_options(got->bodies);
                              QStringList caps;
                              for (const double tons : got->caps)
                                  caps << general(tons);
                              f_cap->set_options(caps);
                              f_cargo->set_options(got->cargo);
                          }
                          {
                              const QString typed = f_dest->currentText();
                              const QSignalBlocker quiet(f_dest);
                              f_dest->clear();
                              f_dest->addItem(QString());
                              f_dest->addItems(got->destinations);
                              f_dest->setCurrentText(typed);
                          }
                          const auto fleet = W::run_safely(this, [&got]() -> QList<QVariantMap> {
                              if (got->fleet_failure)
                                  std::rethrow_exception(got->fleet_failure);
                              return got->fleet;
                          });
                          fleet_box->setText(fleet_line(fleet.value_or(QList<QVariantMap>{})));
                          fill_templates(tpl, got->templates);
                      }
                      // Refilling the options drops the ticks of those no longer
                      // offered: only then is the list read again.
                      if (!(list_read_now(*this) == read_before))
                          reload_list();
                  });
    // The list is read beside the options it filters by, not after them.
    reload_list();
}

bool BulkTab::loading() const { return _refreshes.pending() || _lists.pending(); }

}  // namespace app::ui::pages::sms_pages
