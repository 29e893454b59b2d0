/*
 * Builds a notice strip and a grid whose fields flow into cells from a moving position, `_r` and
 * `_c`. `add` goes through `_place`, which fills either a fresh cell from `_next_cell` or the one
 * `cell` handed out before and kept in `_pending`. The position moves on when a cell is made, not
 * when it is filled.
 */
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/forms.h"

#include "app/ui/widgets/factories.h"
#include "app/ui/icons/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace app::ui::widgets {

Banner::Banner(const QString& message, bool danger, QWidget* parent) : QFrame(parent)
{
    setObjectName(danger ? QStringLiteral("BannerDanger") : QStringLiteral("Banner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    auto* icon = new QLabel;
    icon->setPixmap(app::ui::icons::pixmap(QStringLiteral("alert"),
                                 app::ui::theme::C()[danger ? QStringLiteral("danger") : QStringLiteral("warning")], 18));
    text = label(message, {}, true);
    const QString transparent = QStringLiteral("background:transparent;border:none;");
    text->setStyleSheet(transparent);
    icon->setStyleSheet(transparent);
    row->addWidget(icon);
    row->addWidget(text, 1);
}

void Banner::setText(const QString& message)
{
    text->setText(message);
}

FieldGrid::FieldGrid(int columns) : cols(columns)
{
    setHorizontalSpacing(12);
    setVerticalSpacing(4);
}

QWidget* FieldGrid::_next_cell(int span)
{
    // A field that does not fit in the rest of the row starts the next one: with 2 columns, a span
    // of 2 at column 1 leaves that column empty.
    if (_c + span > cols) {
        _r += 2;
        _c = 0;
    }
    // The cell is placed before it is filled.
    auto* cell = new QWidget;
    addWidget(cell, _r, _c, 1, span);
    auto* box = new QVBoxLayout(cell);
    box->setSpacing(3);
    box->setContentsMargins(0, 4, 0, 4);
    _c += span;
    // A full row is closed at once, so a `newline` right after it finds column 0 and adds no empty
    // row.
    if (_c >= cols) {
        _r += 2;
        _c = 0;
    }
    return cell;
}

QWidget* FieldGrid::cell(int span)
{
    if (!_pending) {
        _pending = _next_cell(span);
        _pending_span = span;
    }
    // The cell already sits in the grid with its first span, so asking again before `add` must
    // name the same one.
    Q_ASSERT(_pending_span == span);
    return _pending;
}

void FieldGrid::_place(const QString& title, QWidget* widget, int span, QWidget* extra)
{
    QWidget* cell = _pending ? _pending : _next_cell(span);
    Q_ASSERT(!_pending || _pending_span == span);
    // Released before filling, so the next field gets a cell of its own.
    _pending = nullptr;
    QLayout* box = cell->layout();
    // A field that carries its own caption (a check box) gets no empty caption row.
    if (!title.isEmpty())
        box->addWidget(label(title, QStringLiteral("FieldLabel")));
    box->addWidget(widget);
    if (extra)
        box->addWidget(extra);
}

void FieldGrid::newline()
{
    if (_c != 0) {
        _r += 2;
        _c = 0;
    }
}

}  // namespace app::ui::widgets
