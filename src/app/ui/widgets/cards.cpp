/*
 * Builds three kinds of framed widget in their constructors and leaves pointers to the parts that
 * callers fill or change later. The collapsible one keeps a single flag for open or closed; clicks
 * and callers both reach it through one setter, which brings body, button and arrow in line with
 * the flag. The figure tile starts with a dash for its figure and takes values through its own
 * setter, which rewrites both texts and both colours at each call.
 */
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/bidi.h"
#include "app/core/value_kind.h"

#include "app/ui/widgets/factories.h"
#include "app/ui/icons/icons.h"
#include "app/core/money.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace app::ui::widgets {

// Without a title the constructor returns early: `header` stays null and a hint given alone is
// dropped. Code that puts widgets into `header` must have passed a title.
Card::Card(const QString& title, const QString& hint, QWidget* parent, int margins) : QFrame(parent)
{
    setObjectName(QStringLiteral("Card"));
    lay = new QVBoxLayout(this);
    lay->setContentsMargins(margins, margins, margins, margins);
    lay->setSpacing(10);
    if (title.isEmpty())
        return;
    header = new QHBoxLayout;
    header->setSpacing(8);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(label(title, QStringLiteral("CardTitle")));
    if (!hint.isEmpty())
        column->addWidget(label(hint, QStringLiteral("CardHint"), true));
    // The column takes the width: a word-wrapped hint beside a stretch would be
    // squeezed into a few words a line.
    header->addLayout(column, 1);
    lay->addLayout(header);
}

CollapsibleSection::CollapsibleSection(const QString& title, const QString& hint, QWidget* parent,
                                       bool expanded)
    : QFrame(parent), _title(title), _expanded(expanded)
{
    setObjectName(QStringLiteral("Card"));
    lay = new QVBoxLayout(this);
    lay->setContentsMargins(12, 8, 12, 12);
    lay->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    toggle = button({}, {}, QStringLiteral("Ghost"), [this] { toggle_body(); });
    toggle->setCheckable(true);
    toggle->setChecked(expanded);
    head->addWidget(toggle);
    if (!hint.isEmpty())
        head->addWidget(label(hint, QStringLiteral("CardHint")));
    head->addStretch(1);
    lay->addLayout(head);
    body = new QWidget;
    body->setObjectName(QStringLiteral("Transparent"));
    body_lay = new QVBoxLayout(body);
    body_lay->setContentsMargins(0, 0, 0, 0);
    body_lay->setSpacing(8);
    lay->addWidget(body);
    // Done after `body` has joined the layout and so has a parent; a parentless widget made
    // visible would open as a window of its own.
    body->setVisible(expanded);
    _sync_label();
}

// The flag is set first because `_sync_label` reads it. Where this call changes the button's
// checked state, `toggled` goes out with the flag and the body already in the new state.
void CollapsibleSection::set_expanded(bool on)
{
    _expanded = on;
    body->setVisible(_expanded);
    toggle->setChecked(_expanded);
    _sync_label();
}

void CollapsibleSection::toggle_body()
{
    set_expanded(!_expanded);
}

void CollapsibleSection::set_title(const QString& title)
{
    _title = title;
    _sync_label();
}

void CollapsibleSection::_sync_label()
{
    toggle->setText((_expanded ? QStringLiteral("▾ ") : QStringLiteral("▸ ")) + _title);
}

namespace {

struct KpiSize {
    int min_height;
    QMargins margins;
    int spacing;
    int tile;
    int icon;
};

// `slim` is tested first, so with both flags set the slim sizes win: kpi_size(true, true) gives a
// height of 56, not 76.
KpiSize kpi_size(bool compact, bool slim)
{
    if (slim)
        return {56, {10, 6, 10, 6}, 10, 28, 16};
    if (compact)
        return {76, {12, 8, 12, 8}, 10, 34, 20};
    return {112, {16, 14, 16, 14}, 12, 46, 24};
}

using app::core::value_kind::is_number;

}  // namespace

KpiCard::KpiCard(const QString& title_text, const QString& icon_name, const QString& color, QWidget* parent,
                 const QString& unit_text, bool compact, bool slim)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("Card"));
    const KpiSize size = kpi_size(compact, slim);
    setMinimumHeight(size.min_height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(size.margins);
    row->setSpacing(size.spacing);

    auto* tile = new QLabel;
    tile->setFixedSize(size.tile, size.tile);
    tile->setAlignment(Qt::AlignCenter);
    // Splits the colour so the tile can carry a faint wash of the icon's own colour: "#2563EB"
    // becomes rgba(37,99,235,0.12).
    const QColor tint(color);
    tile->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,0.12); border-radius: 12px;")
                            .arg(tint.red())
                            .arg(tint.green())
                            .arg(tint.blue()));
    tile->setPixmap(app::ui::icons::pixmap(icon_name, color, size.icon, 2.0));

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    title = label(title_text, QStringLiteral("KpiTitle"));
    value = label(QStringLiteral("—"), QStringLiteral("KpiValue"));
    sub = label({}, QStringLiteral("KpiUnit"));
    // These two labels take text from callers; left to detect the format, QLabel would render a
    // value that looks like markup as rich text.
    value->setTextFormat(Qt::PlainText);
    sub->setTextFormat(Qt::PlainText);
    column->addWidget(title);
    column->addWidget(value);
    column->addWidget(sub);
    // The unit is only kept here; the line under the figure stays empty until the first `set`.
    unit = unit_text;
    row->addLayout(column, 1);
    row->addWidget(tile, 0, Qt::AlignTop);
}

void KpiCard::set(const QVariant& v, const QString& sub_text, const QString& sub_color, const QString& value_color)
{
    if (is_number(v))
        value->setText(isolate_ltr(app::core::money::fmt_amount(v)));
    else if (v.isNull())
        value->setText(QStringLiteral("—"));
    else
        value->setText(isolate_ltr(v.toString()));
    // An empty colour clears the style sheet, so the colour of an earlier call does not stay on
    // the next figure.
    value->setStyleSheet(value_color.isEmpty() ? QString() : QStringLiteral("color:") + value_color + QLatin1Char(';'));
    sub->setText(isolate_ltr(sub_text.isEmpty() ? unit : sub_text));
    sub->setStyleSheet(sub_color.isEmpty() ? QString()
                                           : QStringLiteral("color:") + sub_color + QStringLiteral(";font-weight:600;"));
}

}  // namespace app::ui::widgets
