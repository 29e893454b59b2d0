/*
 * Shows a veil over a window and postpones writes while one is up. A scope raises the veil, counts
 * it in a process-wide counter and sets the wait cursor; leaving the scope undoes all three.
 * Progress passes from the scope to the veil, which updates its card and then pumps events. When
 * the counter falls back to zero, the held writes are queued to their context objects.
 */
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/busy.h"

#include "app/ui/widgets/factories.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

namespace app::ui::widgets {

namespace {

int g_veils_up = 0;

struct HeldWrite {
    QPointer<QObject> context;
    std::function<void()> write;
};

QList<HeldWrite>& held_writes()
{
    static QList<HeldWrite> held;
    return held;
}

void release_held_writes()
{
    // The list is emptied before anything is queued, so no write can be released twice. A queued
    // call runs from the event loop, not inside the scope that is just ending, and is dropped if
    // its context dies first.
    const QList<HeldWrite> held = std::exchange(held_writes(), {});
    for (const HeldWrite& h : held) {
        if (h.context)
            QMetaObject::invokeMethod(h.context, h.write, Qt::QueuedConnection);
    }
}

void repaint_now()
{
    // Timers and queued calls still run in here, inside the caller's work.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

_Spinner::_Spinner(QWidget* parent, int size) : QWidget(parent), _t(new QTimer(this))
{
    setFixedSize(size, size);
    connect(_t, &QTimer::timeout, this, &_Spinner::_tick);
    _t->start(55);
}

void _Spinner::_tick()
{
    // Twelve ticks of 30 degrees make a turn, about 660 ms at 55 ms each.
    _angle = (_angle + 30) % 360;
    update();
}

void _Spinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r = rect().adjusted(4, 4, -4, -4);
    p.setPen(QPen(QColor(app::ui::theme::C()[QStringLiteral("border")]), 4));
    p.drawArc(r, 0, 5760);
    p.setPen(QPen(QColor(app::ui::theme::C()[QStringLiteral("primary")]), 4, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, negative meaning clockwise: 5760 is the full
    // ring and -1600 an arc of 100 degrees. At _angle 30 the arc starts at -480.
    p.drawArc(r, -_angle * 16, -1600);
    p.end();
}

Busy::Busy(QWidget* parent, const QString& text) : QFrame(parent)
{
    setObjectName(QStringLiteral("BusyVeil"));
    card = new QFrame(this);
    card->setObjectName(QStringLiteral("BusyCard"));
    spinner = new _Spinner(card);
    label = widgets::label(text, {}, true);
    label->setAlignment(Qt::AlignCenter);
    bar = new QProgressBar;
    bar->setTextVisible(false);
    bar->setFixedWidth(260);
    bar->hide();
    detail = widgets::label({}, QStringLiteral("CardHint"), true);
    detail->setTextFormat(Qt::PlainText);
    detail->setAlignment(Qt::AlignCenter);
    detail->hide();

    auto* lay = new QVBoxLayout(card);
    lay->setContentsMargins(26, 22, 26, 22);
    lay->setSpacing(12);
    auto* ring_row = new QHBoxLayout;
    ring_row->addStretch(1);
    ring_row->addWidget(spinner);
    ring_row->addStretch(1);
    lay->addLayout(ring_row);
    lay->addWidget(label);
    lay->addWidget(bar, 0, Qt::AlignHCenter);
    lay->addWidget(detail);

    // QLabel is itself a QFrame, so the object names in the selectors keep the card's background
    // and border off the labels.
    setStyleSheet(QStringLiteral("QFrame#BusyVeil{background:rgba(8,16,34,120);}QFrame#BusyCard{background:")
                  + app::ui::theme::C()[QStringLiteral("surface")] + QStringLiteral(";border:1px solid ")
                  + app::ui::theme::C()[QStringLiteral("border")] + QStringLiteral(";border-radius:14px;}"));
    hide();
}

_BusyScope Busy::show_on(QWidget* widget, const QString& text)
{
    QWidget* host = widget ? widget->window() : QApplication::activeWindow();
    return _BusyScope(host ? new Busy(host, text) : nullptr);
}

int Busy::up_count()
{
    return g_veils_up;
}

void Busy::_center()
{
    // The card must take its new size first, since the position is worked out from it.
    card->adjustSize();
    card->move(qFloor((width() - card->width()) / 2.0), qFloor((height() - card->height()) / 2.0));
}

void Busy::set_text(const QString& t)
{
    label->setText(t);
    _center();
}

void Busy::step(int done, int total, const QString& detail_text)
{
    show_step(done, total, detail_text);
    repaint_now();
}

void Busy::show_step(int done, int total, const QString& detail_text)
{
    _done = done;
    _total = total;
    // A total of 0 leaves the bar as it was. A count past the total is capped, so 12 of 10 shows
    // as 10.
    if (_total > 0) {
        bar->show();
        bar->setRange(0, _total);
        bar->setValue(std::min(_done, _total));
    }
    if (!detail_text.isEmpty()) {
        detail->setText(detail_text.left(60));
        detail->show();
    }
    _center();
}

void Busy::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    _center();
}

_BusyScope::_BusyScope(Busy* veil, bool paint_now) : _veil(veil), _paint_now(paint_now)
{
    // Without a veil the scope stays unentered: no counter, no cursor, and leaving it does
    // nothing.
    if (!_veil)
        return;
    _entered = true;
    ++g_veils_up;
    _veil->setGeometry(_veil->parentWidget()->rect());
    _veil->raise();
    _veil->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (_paint_now)
        repaint_now();
}

// The source is left unentered, so its destructor neither lowers the counter nor restores the
// cursor a second time.
_BusyScope::_BusyScope(_BusyScope&& other) noexcept
    : _veil(std::exchange(other._veil, nullptr)), _entered(std::exchange(other._entered, false)),
      _paint_now(other._paint_now)
{
}

_BusyScope::~_BusyScope()
{
    leave();
}

void _BusyScope::step(int done, int total, const QString& detail)
{
    if (_veil)
        _veil->step(done, total, detail);
}

void _BusyScope::set_text(const QString& t)
{
    if (!_veil)
        return;
    _veil->set_text(t);
    if (_paint_now)
        repaint_now();
}

std::function<void(int, int, const QString&)> _BusyScope::progress()
{
    // The callback holds a bare pointer to this scope, so it must not be called after the scope
    // has been destroyed or moved from.
    return [this](int done, int total, const QString& detail) { step(done, total, detail); };
}

void _BusyScope::leave()
{
    if (!_entered)
        return;
    // Cleared first, so the destructor does nothing after an explicit leave.
    _entered = false;
    QApplication::restoreOverrideCursor();
    // The veil may already be gone with its parent window; the cursor and the counter are put
    // right all the same.
    if (Busy* veil = _veil.data()) {
        veil->hide();
        veil->deleteLater();
    }
    _veil = nullptr;
    // With two veils nested, the inner one takes the counter from 2 to 1 and the writes stay held.
    if (--g_veils_up == 0)
        release_held_writes();
}

void after_veil(QObject* context, std::function<void()> write)
{
    if (g_veils_up == 0) {
        write();
        return;
    }
    held_writes().append({context, std::move(write)});
}

}  // namespace app::ui::widgets
