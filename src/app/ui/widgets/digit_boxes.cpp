#include "app/ui/widgets/digit_boxes.h"

#include "app/core/banks.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/factories.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace app::ui::widgets {

namespace banks = app::core::banks;
using app::ui::theme::C;

namespace {

QLabel* plain_label(const QString& text, const QString& style)
{
    auto* l = new QLabel(text);
    l->setStyleSheet(style);
    return l;
}

}  // namespace

DigitBoxes::DigitBoxes(const QString& kind, QWidget* parent)
    : QFrame(parent), kind(kind), count(kind == QLatin1String("card") ? 16 : 24),
      group(kind == QLatin1String("card") ? 4 : 6)
{
    setLayoutDirection(Qt::LeftToRight);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(5);
    box = new QFrame(this);
    box->setObjectName(QStringLiteral("DigitRow"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(3);
    if (kind == QLatin1String("sheba"))
        row->addWidget(plain_label(QStringLiteral("IR"),
                                   QStringLiteral("color:%1;font-weight:800;border:none;background:transparent;").arg(C()[u"muted"])));
    for (int i = 0; i < count; ++i) {
        auto* cell = new QLineEdit(box);
        cell->setAlignment(Qt::AlignCenter);
        cell->setFixedWidth(22);
        cell->setObjectName(QStringLiteral("DigitCell"));
        connect(cell, &QLineEdit::textChanged, this, [this, i](const QString& t) { _typed(i, t); });
        cell->installEventFilter(this);
        cells.append(cell);
        row->addWidget(cell);
        if ((i + 1) % group == 0 && i + 1 < count)
            row->addWidget(plain_label(QStringLiteral("–"),
                                       QStringLiteral("color:%1;border:none;background:transparent;").arg(C()[u"border_strong"])));
    }
    row->addStretch();
    box->installEventFilter(this);
    outer->addWidget(box);
    note = label(QString(), QStringLiteral("CardHint"), true);
    note->setTextFormat(Qt::RichText);
    outer->addWidget(note);
    _refresh();
    _keep_one_tab_stop();
}

QString DigitBoxes::value() const
{
    QString result;
    for (const QLineEdit* cell : cells)
        result += cell->text().trimmed();
    return result;
}

QString DigitBoxes::text() const
{
    const QString v = value();
    if (v.isEmpty())
        return QString();
    return kind == QLatin1String("sheba") ? QStringLiteral("IR") + v : v;
}

void DigitBoxes::set_value(const QString& v)
{
    _refused.clear();
    const QString d = kind == QLatin1String("sheba") ? banks::sheba_digits(v) : banks::digits(v);
    for (int k = 0; k < count; ++k)
        _write(k, k < d.size() ? QString(d[k]) : QString());
    _refresh();
    if (!cells.contains(QApplication::focusWidget()))
        _keep_one_tab_stop();
    emit changed();
}

bool DigitBoxes::is_valid() const
{
    const QString v = value();
    if (v.isEmpty())
        return true;
    return kind == QLatin1String("card") ? banks::card_valid(v) : banks::sheba_valid(v);
}

void DigitBoxes::_write(int i, const QString& digit)
{
    const QSignalBlocker blocker(cells[i]);
    cells[i]->setText(digit);
}

void DigitBoxes::_focus(int i)
{
    cells[i]->setFocus();
    cells[i]->selectAll();
}

void DigitBoxes::_typed(int i, const QString& text)
{
    const QString t = banks::digits(text);
    if (t.size() > 1) {
        QString before;
        for (int k = 0; k < i; ++k)
            before += cells[k]->text().trimmed();
        const int extra = int(before.size() + t.size()) - count;
        set_value(before + t);
        cells[qMin(i + int(t.size()), count - 1)]->setFocus();
        if (extra > 0)
            _refuse(extra);
        return;
    }
    _refused.clear();
    if (t != text)
        _write(i, t);
    if (!t.isEmpty() && i + 1 < count)
        _focus(i + 1);
    _refresh();
    emit changed();
}

int DigitBoxes::_first_empty() const
{
    for (int k = 0; k < count; ++k) {
        if (cells[k]->text().isEmpty())
            return k;
    }
    return count - 1;
}

void DigitBoxes::_keep_one_tab_stop(QLineEdit* focused)
{
    QLineEdit* stop = focused;
    if (!stop) {
        const int first = _first_empty();
        stop = cells[first]->text().isEmpty() ? cells[first] : cells.first();
    }
    for (QLineEdit* cell : cells)
        cell->setFocusPolicy(cell == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

void DigitBoxes::_refuse(int extra)
{
    _refused = QStringLiteral("%1 رقم اضافه پذیرفته نشد؛ این شماره %2 رقم دارد").arg(extra).arg(count);
    QApplication::beep();
    _refresh();
}

bool DigitBoxes::eventFilter(QObject* obj, QEvent* ev)
{
    // A click anywhere on the row, or on an empty box past the first empty
    // one, puts the caret where the next digit belongs.
    if (ev->type() == QEvent::MouseButtonPress && isEnabled()) {
        auto* clicked = qobject_cast<QLineEdit*>(obj);
        const int first = _first_empty();
        if (obj == box || (clicked && clicked->text().isEmpty() && cells.indexOf(clicked) > first)) {
            _focus(first);
            return true;
        }
        return QFrame::eventFilter(obj, ev);
    }
    auto* cell = qobject_cast<QLineEdit*>(obj);
    const int i = cell ? int(cells.indexOf(cell)) : -1;
    if (i >= 0 && ev->type() == QEvent::FocusIn)
        _keep_one_tab_stop(cell);
    else if (i >= 0 && ev->type() == QEvent::FocusOut && !cells.contains(QApplication::focusWidget()))
        _keep_one_tab_stop();
    if (i < 0 || ev->type() != QEvent::KeyPress)
        return QFrame::eventFilter(obj, ev);
    const auto* key = static_cast<QKeyEvent*>(ev);
    if (key->key() == Qt::Key_Backspace && cell->text().isEmpty()) {
        if (i > 0) {
            cells[i - 1]->setFocus();
            cells[i - 1]->clear();
        }
        return true;
    }
    if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) {
        const int target = key->key() == Qt::Key_Left ? i - 1 : i + 1;
        if (target >= 0 && target < count)
            _focus(target);
        return true;
    }
    // A whole number pasted anywhere replaces the entry from the first box;
    // a shorter run goes in where it was pasted.
    if (key->matches(QKeySequence::Paste) && !cell->isReadOnly()) {
        const QString pasted = banks::digits(QGuiApplication::clipboard()->text());
        if (pasted.size() >= count) {
            set_value(pasted);
            cells[count - 1]->setFocus();
            if (pasted.size() > count)
                _refuse(int(pasted.size()) - count);
            return true;
        }
        return QFrame::eventFilter(obj, ev);
    }
    const QString typed = banks::digits(key->text());
    if (typed.size() != 1 || key->text().size() != 1 || cell->isReadOnly())
        return QFrame::eventFilter(obj, ev);
    // A digit typed into an empty box goes to the first empty box: the number
    // is typed from its start, never from wherever the caret was put.
    const int first = _first_empty();
    if (cell->text().isEmpty()) {
        if (first >= i)
            return QFrame::eventFilter(obj, ev);
        cells[first]->setText(typed);
        return true;
    }
    if (cell->hasSelectedText())
        return QFrame::eventFilter(obj, ev);
    // A digit typed after the last digit of a full number has no box: it is
    // refused and said so, not written over the last digit.
    if (i == count - 1 && cell->cursorPosition() >= cell->text().size()) {
        _refuse(1);
        return true;
    }
    // A digit typed into a filled box with nothing selected replaces that
    // box's digit; it never shifts the digits after it or drops them.
    _write(i, typed);
    _typed(i, typed);
    return true;
}

void DigitBoxes::changeEvent(QEvent* ev)
{
    if (ev->type() == QEvent::EnabledChange) {
        for (QLineEdit* cell : cells)
            cell->setReadOnly(!isEnabled());
    }
    QFrame::changeEvent(ev);
}

void DigitBoxes::_refresh()
{
    const QVariantMap info = banks::describe(value(), kind);
    const int filled = int(info.value(QStringLiteral("digits")).toString().size());
    const QString text_note = info.value(QStringLiteral("note")).toString();
    QString border_key;
    if (filled == 0) {
        note->setText(QStringLiteral("<span style='color:%1'>%2 رقم</span>").arg(C()[u"muted"]).arg(count));
        border_key = QStringLiteral("border");
    } else if (info.value(QStringLiteral("valid")).toBool()) {
        note->setText(QStringLiteral("<span style='color:%1'>✓ %2</span>").arg(C()[u"success"], text_note));
        border_key = QStringLiteral("success");
    } else {
        note->setText(QStringLiteral("<span style='color:%1'>%2 از %3 رقم — %4</span>")
                          .arg(C()[u"danger"])
                          .arg(filled)
                          .arg(count)
                          .arg(text_note));
        border_key = QStringLiteral("warning");
    }
    if (!_refused.isEmpty())
        note->setText(note->text() + QStringLiteral("<br><span style='color:%1'>%2</span>").arg(C()[u"danger"], _refused));
    // Each digit sits in a whole box of its own, tall enough for the bold
    // digit: the rounded corners of the general line-edit rule would otherwise
    // bend a bare underline into a sliver. The box with the caret keeps its
    // border's width, so its digit never loses room.
    const QString sheet =
        QStringLiteral("QFrame#DigitRow{background:") + C()[u"surface"] + QStringLiteral(";border:1px solid ") +
        C()[border_key] + QStringLiteral(";border-radius:8px;}QLineEdit#DigitCell{border:1px solid ") +
        C()[u"border_strong"] + QStringLiteral(";border-radius:4px;background:") + C()[u"surface"] +
        QStringLiteral(";font-weight:700;font-size:11pt;padding:0px;min-height:24px;}"
                       "QLineEdit#DigitCell:focus{border:1px solid ") +
        C()[u"primary"] + QStringLiteral(";background:") + C()[u"primary_soft"] + QStringLiteral(";}");
    // A new sheet restyles every box: it is set only when the state (or the
    // theme) changed it.
    if (box->styleSheet() != sheet)
        box->setStyleSheet(sheet);
}

}  // namespace app::ui::widgets
