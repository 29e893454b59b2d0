/*
 * Lets the user type a Jalali date or pick it from a popup month grid, and passes accepted dates
 * on as normalized text. `DateEdit` builds its `JalaliCalendar` on the first click of the button
 * and opens it at the field's value; a picked day comes back through `picked` into `setValue`.
 * Typed text goes through `_normalize` when editing finishes. Both ways end in `changed`. The
 * calendar keeps the month on view in `y` and `m`, and whatever changes them must call `_render`
 * to repaint the cells.
 */
#include "app/ui/widgets/date_edit.h"

#include "app/core/jalali.h"
#include "app/ui/icons/icons.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/factories.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace app::ui::widgets {

namespace jalali = app::core::jalali;
using app::ui::theme::C;

namespace {

// In grid column order: `_render` uses the first day's `weekday()` as its column, so the titles
// must follow the same numbering.
const QStringList WEEKDAY_TITLES{QStringLiteral("ش"), QStringLiteral("ی"), QStringLiteral("د"), QStringLiteral("س"),
                                 QStringLiteral("چ"), QStringLiteral("پ"), QStringLiteral("ج")};

// Pads with zeros, so 1405, 1, 9 gives "1405/01/09". `_render` compares this text with `selected`
// and today's date as plain strings, so the form must match theirs.
QString date_text(int y, int m, int d)
{
    return QStringLiteral("%1/%2/%3")
        .arg(y, 4, 10, QLatin1Char('0'))
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(d, 2, 10, QLatin1Char('0'));
}

// A day cell's height, 46 px, in its own sheet: the global push button rule
// sets a button's height range when it is polished, which undoes the cell's
// fixed size. Without padding above and below and without a border, 46px
// inside is 46 px in all.
const QString CELL_HEIGHT = QStringLiteral("padding-top:0;padding-bottom:0;min-height:46px;max-height:46px;");

QToolButton* tool_button(QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

// Builds the widgets once; the cells stay blank until `open_at` renders a month. As a Qt::Popup
// the frame closes on a click outside it.
JalaliCalendar::JalaliCalendar(QWidget* parent) : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("Card"));
    // Right to left puts the first header button and grid column 0 at the right edge, which is why
    // "previous" carries the right chevron.
    setLayoutDirection(Qt::RightToLeft);
    setStyleSheet(QStringLiteral("#Card{background:") + C()[u"surface"] + QStringLiteral(";border:1px solid ") + C()[u"border_strong"] +
                  QStringLiteral(";border-radius:12px;}"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 12);

    auto* header = new QHBoxLayout;
    prev_btn = tool_button(this);
    prev_btn->setIcon(app::ui::icons::icon(QStringLiteral("chevron_right"), C()[u"text"]));
    connect(prev_btn, &QToolButton::clicked, this, [this] { _shift(-1); });
    next_btn = tool_button(this);
    next_btn->setIcon(app::ui::icons::icon(QStringLiteral("chevron_left"), C()[u"text"]));
    connect(next_btn, &QToolButton::clicked, this, [this] { _shift(1); });
    title = new QLabel(this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-weight:800;font-size:11pt;"));
    year_prev = tool_button(this);
    year_prev->setText(QStringLiteral("«"));
    connect(year_prev, &QToolButton::clicked, this, [this] { _shift(-12); });
    year_next = tool_button(this);
    year_next->setText(QStringLiteral("»"));
    connect(year_next, &QToolButton::clicked, this, [this] { _shift(12); });
    header->addWidget(year_prev);
    header->addWidget(prev_btn);
    header->addWidget(title, 1);
    header->addWidget(next_btn);
    header->addWidget(year_next);
    layout->addLayout(header);

    grid = new QGridLayout;
    grid->setSpacing(3);
    for (int c = 0; c < WEEKDAY_TITLES.size(); ++c) {
        auto* head = new QLabel(WEEKDAY_TITLES[c], this);
        head->setAlignment(Qt::AlignCenter);
        head->setStyleSheet(QStringLiteral("color:") + C()[u"muted"] +
                            QStringLiteral(";font-size:9pt;font-weight:700;"));
        grid->addWidget(head, 0, c);
    }
    // Six weeks cover the longest case: 31 days starting in the last column fill cells 6 to 36,
    // and 36 lies in the sixth row.
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 7; ++c) {
            auto* cell = new QPushButton(this);
            cell->setFixedSize(56, 46);
            cell->setCursor(Qt::PointingHandCursor);
            connect(cell, &QPushButton::clicked, this, &JalaliCalendar::_on_cell);
            grid->addWidget(cell, r + 1, c);
            // Row by row, so `cells[i]` stands in column `i % 7`; `_render` depends on this order.
            cells.append(cell);
        }
    }
    layout->addLayout(grid);

    today_btn = button(QStringLiteral("امروز"), QStringLiteral("calendar"), QStringLiteral("Ghost"),
                       [this] { _emit(jalali::today()); });
    layout->addWidget(today_btn, 0, Qt::AlignCenter);

    const jalali::YearMonth now = jalali::current_year_month();
    y = now.year;
    m = now.month;
}

// Shows the month of `value` with its day marked, or the current month with nothing marked when
// `value` is empty or not a valid date.
void JalaliCalendar::open_at(QWidget* anchor, const QString& value)
{
    if (!value.isEmpty() && jalali::is_valid(value)) {
        const jalali::JalaliDate d = jalali::parse(value);
        y = d.year();
        m = d.month();
        selected = jalali::fmt(d);
    } else {
        const jalali::YearMonth now = jalali::current_year_month();
        y = now.year;
        m = now.month;
        selected = QString();
    }
    // Rendered before the size is taken, since the title and cell styles affect it.
    _render();
    adjustSize();

    const QSize size = sizeHint();
    // Lines up the right edges: a 440 px popup under a 140 px anchor starts 300 px left of it. If
    // it would pass the bottom of the screen's available area, it goes above the anchor instead.
    QPoint pos = anchor->mapToGlobal(QPoint(anchor->width() - size.width(), anchor->height() + 2));
    if (const QScreen* screen = anchor->screen()) {
        const QRect geo = screen->availableGeometry();
        if (pos.y() + size.height() > geo.bottom())
            pos.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - size.height() - 2);
        if (pos.x() < geo.left())
            pos.setX(geo.left() + 4);
    }
    move(pos);
    show();
}

// `delta` counts months, so the year buttons pass 12 or -12. `selected` stays, and its day is
// marked again when its month returns.
void JalaliCalendar::_shift(int delta)
{
    const jalali::YearMonth next = jalali::shift_month(y, m, delta);
    y = next.year;
    m = next.month;
    _render();
}

void JalaliCalendar::_render()
{
    title->setText(jalali::month_name(m) + QLatin1Char(' ') + QString::number(y));
    // The index of the cell that holds day 1. With `off` 3 and 31 days, cells 0 to 2 are blank and
    // day 31 falls in cell 33.
    const int off = jalali::JalaliDate(y, m, 1).weekday();
    const int n = jalali::month_days(y, m);
    const QString today = jalali::today();
    // Left without its closing brace: `state` adds declarations to the same rule, where its later
    // font weight wins, and `hover` starts with the brace. Keep the order common, state, hover.
    const QString common =
        QStringLiteral("QPushButton{border:none;border-radius:9px;font-size:19pt;font-weight:900;") + CELL_HEIGHT;
    const QString hover = QStringLiteral("} QPushButton:hover{background:") + C()[u"primary_soft"] + QStringLiteral(";}");
    for (int i = 0; i < cells.size(); ++i) {
        QPushButton* cell = cells[i];
        const int day = i - off + 1;
        if (day < 1 || day > n) {
            cell->setText(QString());
            // Cells are reused between months, so the date of the month shown before must go.
            cell->setProperty("date", QVariant());
            cell->setEnabled(false);
            cell->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;") + CELL_HEIGHT
                                + QLatin1Char('}'));
            continue;
        }
        const QString ds = date_text(y, m, day);
        cell->setText(QString::number(day));
        cell->setProperty("date", ds);
        cell->setEnabled(true);
        QString state;
        // The first match wins: the selected day, then today, then the red of the last column.
        if (ds == selected)
            state = QStringLiteral("background:") + C()[u"primary"] + QStringLiteral(";color:white;font-weight:800;");
        else if (ds == today)
            state = QStringLiteral("background:") + C()[u"primary_soft"] + QStringLiteral(";color:") + C()[u"primary"] +
                    QStringLiteral(";font-weight:800;");
        else if (i % 7 == 6)
            state = QStringLiteral("background:transparent;color:") + C()[u"danger"] + QStringLiteral(";");
        else
            state = QStringLiteral("background:transparent;");
        cell->setStyleSheet(common + state + hover);
    }
}

// One slot serves all the day cells and finds the clicked one through `sender()`, so it works only
// when called by a signal.
void JalaliCalendar::_on_cell()
{
    const auto* cell = qobject_cast<QPushButton*>(sender());
    if (!cell)
        return;
    const QString ds = cell->property("date").toString();
    if (!ds.isEmpty())
        _emit(ds);
}

void JalaliCalendar::_emit(const QString& ds)
{
    emit picked(ds);
    hide();
}

DateEdit::DateEdit(const QString& value, QWidget* parent, bool allow_empty) : QWidget(parent), allow_empty(allow_empty)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    edit = new QLineEdit(this);
    edit->setPlaceholderText(QStringLiteral("۱۴۰۵/۰۱/۰۱"));
    edit->setLayoutDirection(Qt::LeftToRight);
    edit->setAlignment(Qt::AlignCenter);
    // Exactly the length of "1405/01/01".
    edit->setMaxLength(10);
    edit->setMinimumWidth(104);
    btn = new QToolButton(this);
    btn->setIcon(app::ui::icons::icon(QStringLiteral("calendar"), C()[u"primary"], 18));
    btn->setCursor(Qt::PointingHandCursor);
    btn->setToolTip(QStringLiteral("انتخاب از تقویم"));
    layout->addWidget(edit, 1);
    layout->addWidget(btn);
    connect(btn, &QToolButton::clicked, this, &DateEdit::_open);
    connect(edit, &QLineEdit::editingFinished, this, &DateEdit::_normalize);
    if (value == QLatin1String("today"))
        setValue(jalali::today());
    else if (!value.isEmpty())
        setValue(value);
}

// Reads the field as it stands, even during typing; a null string means it holds no valid date.
QString DateEdit::value() const { return jalali::normalize(edit->text()); }

QString DateEdit::text() const { return edit->text(); }

// Text that does not normalize empties the field. The invalid mark is cleared in either case, and
// `changed` is sent even when the date is the same as before.
void DateEdit::setValue(const QString& v)
{
    const QString n = jalali::normalize(v);
    edit->setText(n.isNull() ? QString() : n);
    _set_invalid(false);
    const QString current = value();
    if (!current.isNull())
        emit changed(current);
}

void DateEdit::setReadOnly(bool ro)
{
    edit->setReadOnly(ro);
    // The calendar writes through `setValue`, which a read-only line edit does not stop, so the
    // button has to be disabled too.
    btn->setEnabled(!ro);
}

void DateEdit::_open()
{
    // Created once and kept as a child, so `picked` is connected a single time.
    if (!cal) {
        cal = new JalaliCalendar(this);
        connect(cal, &JalaliCalendar::picked, this, &DateEdit::setValue);
    }
    cal->open_at(this, value());
}

// Runs on Enter or when the field loses focus. Empty text is marked invalid unless `allow_empty`,
// and sends no signal.
void DateEdit::_normalize()
{
    const QString t = edit->text().trimmed();
    if (t.isEmpty()) {
        _set_invalid(!allow_empty);
        return;
    }
    // Digits are converted first because the pattern accepts Latin ones only; "14050109" then
    // becomes "1405/01/09".
    QString s = jalali::to_latin_digits(t);
    static const QRegularExpression compact(QStringLiteral("^[0-9]{8}$"));
    if (compact.match(s).hasMatch())
        s = s.left(4) + QLatin1Char('/') + s.mid(4, 2) + QLatin1Char('/') + s.mid(6, 2);
    const QString n = jalali::normalize(s);
    if (n.isNull()) {
        // The typed text is left in place for the user to correct.
        _set_invalid(true);
        return;
    }
    if (n != t)
        edit->setText(n);
    _set_invalid(false);
    emit changed(n);
}

// Qt does not restyle a widget when a dynamic property changes; unpolishing and polishing makes
// style rules on `invalid` apply at once.
void DateEdit::_set_invalid(bool bad)
{
    edit->setProperty("invalid", bad);
    edit->style()->unpolish(edit);
    edit->style()->polish(edit);
}

}  // namespace app::ui::widgets
