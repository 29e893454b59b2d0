#include "app/ui/widgets/veiled.h"

#include "app/core/log.h"
#include "app/core/redact.h"
#include "app/services/base/base.h"
#include "app/ui/widgets/busy.h"
#include "app/ui/widgets/holders.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace app::ui::widgets {

namespace {

std::atomic_int g_delay_ms{0};

app::core::log::Logger log()
{
    return app::core::log::get(QStringLiteral("app.ui.veiled"));
}

// The worker threads still alive; UI thread only. At process exit a thread
// still running is let go rather than destroyed under its own feet.
struct Registry {
    std::vector<QThread*> live;
    ~Registry()
    {
        for (QThread* t : live)
            if (t->isFinished())
                delete t;
    }
};

Registry& registry()
{
    static Registry r;
    return r;
}

// One veil per widget, shared by the works running under it.
QHash<QWidget*, std::weak_ptr<_BusyScope>>& veils()
{
    static QHash<QWidget*, std::weak_ptr<_BusyScope>> v;
    return v;
}

// Keeps a veil on its widget's whole area while the widget is resized: the
// widget stays in its window's layout (the totals under a list may grow while
// the list is veiled) and the window may be resized meanwhile.
class FollowParent : public QObject {
public:
    explicit FollowParent(QWidget* veil) : QObject(veil), veil_(veil) { veil->parentWidget()->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && watched == veil_->parentWidget())
            veil_->setGeometry(veil_->parentWidget()->rect());
        return false;
    }

private:
    QWidget* veil_;
};

// Keeps the keyboard away from the covered widgets: the veil takes the focus
// from any of them and swallows the keys and clicks that reach it; the focus
// goes back when the veil comes down.
class VeilGuard : public QObject {
public:
    VeilGuard(Busy* veil, QWidget* covered) : QObject(veil), _veil(veil)
    {
        veil->setFocusPolicy(Qt::StrongFocus);
        veil->installEventFilter(this);
        QWidget* focus = QApplication::focusWidget();
        if (focus && covered->isAncestorOf(focus)) {
            _previous = focus;
            veil->setFocus(Qt::OtherFocusReason);
        }
    }
    ~VeilGuard() override
    {
        if (_previous && _veil && _veil->hasFocus())
            _previous->setFocus(Qt::OtherFocusReason);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            event->accept();
            return true;
        default:
            return false;
        }
    }

private:
    QPointer<Busy> _veil;
    QPointer<QWidget> _previous;
};

// A veil scope that hands the focus back before the veil goes. Its work runs
// on another thread and the UI thread goes back to its event loop at once,
// which paints the veil: no events are run from inside the caller.
struct GuardedScope : _BusyScope {
    GuardedScope(Busy* veil, QWidget* covered) : _BusyScope(veil, false), guard(new VeilGuard(veil, covered)) {}
    ~GuardedScope()
    {
        delete guard.data();
    }
    QPointer<VeilGuard> guard;
};

std::shared_ptr<_BusyScope> veil_over(QWidget* parent, const QString& text)
{
    if (!parent)
        return {};
    auto& all = veils();
    if (auto held = all.value(parent).lock()) {
        held->set_text(text);
        return held;
    }
    auto* veil = new Busy(parent, text);
    new FollowParent(veil);
    std::shared_ptr<_BusyScope> scope = std::make_shared<GuardedScope>(veil, parent);
    if (!all.contains(parent))
        QObject::connect(parent, &QObject::destroyed, qApp, [parent] { veils().remove(parent); });
    all.insert(parent, scope);
    return scope;
}

// The `Context` of the nearest widget up the chain that holds one.
app::services::base::Context* context_above(QObject* object)
{
    for (QObject* o = object; o; o = o->parent())
        if (auto* ctx = context_of(o))
            return ctx;
    return nullptr;
}

void flush_topics(QObject* parent)
{
    app::services::base::Context* ctx = context_above(parent);
    if (!ctx)
        return;
    try {
        ctx->flush_notifications();
    } catch (const std::exception& failure) {
        log().exception(QStringLiteral("flush_notifications failed"),
                        _failure_kind(failure) + QStringLiteral(": ")
                            + app::core::redact::mask_secrets(QString::fromUtf8(failure.what())));
    }
}

constexpr const char* CLOSED_FOR_GOOD = "velcurin_closed_for_good";

bool in_closed_window(const QWidget* widget) { return widget->window()->property(CLOSED_FOR_GOOD).toBool(); }

}  // namespace

void close_for_good(QWidget* window)
{
    if (window)
        window->setProperty(CLOSED_FOR_GOOD, true);
}

void _set_veiled_delay(int ms)
{
    g_delay_ms = std::max(ms, 0);
}

int veiled_count()
{
    const auto& live = registry().live;
    return int(std::count_if(live.begin(), live.end(), [](QThread* t) { return !t->isFinished(); }));
}

bool wait_veiled(int ms)
{
    for (QThread* t : registry().live)
        t->wait(ms);
    return veiled_count() == 0;
}

namespace detail {

VeiledProgress progress_sink(QWidget* parent)
{
    struct Latest {
        QMutex mutex;
        int done = 0;
        int total = 0;
        QString detail;
        bool queued = false;
    };
    auto latest = std::make_shared<Latest>();
    QPointer<QWidget> guard(parent);
    return [latest, guard](int done, int total, const QString& detail) {
        {
            QMutexLocker lock(&latest->mutex);
            latest->done = done;
            latest->total = total;
            latest->detail = detail;
            if (latest->queued)
                return;
            latest->queued = true;
        }
        QMetaObject::invokeMethod(qApp, [latest, guard] {
            int d = 0;
            int t = 0;
            QString text;
            {
                QMutexLocker lock(&latest->mutex);
                latest->queued = false;
                d = latest->done;
                t = latest->total;
                text = latest->detail;
            }
            if (!guard)
                return;
            if (auto held = veils().value(guard.data()).lock())
                if (Busy* veil = held->veil())
                    veil->show_step(d, t, text);
        }, Qt::QueuedConnection);
    };
}

namespace {

// What a work freed (the rows it read and dropped, the pages its connection
// read) stays in its thread's arena of the allocator, resident though no one
// uses it: handed back to the system a little after the work's result has
// landed (once it has painted), on a pooled thread and one hand-back at a
// time, so that a page's large read does not leave its high-water mark
// behind and the landing turn never waits on the allocator's locks.
constexpr int HAND_BACK_AFTER_MS = 500;

void hand_back_free_memory()
{
#if defined(__GLIBC__)
    static std::atomic<bool> queued{false};
    if (queued.exchange(true))
        return;
    QTimer::singleShot(HAND_BACK_AFTER_MS, qApp, [] {
        QThreadPool::globalInstance()->start([] {
            queued = false;
            malloc_trim(0);
        });
    });
#endif
}

}  // namespace

void start_veiled(QWidget* parent, const QString& text, std::function<void()> task,
                  std::function<void()> finished, bool cover)
{
    if (parent && in_closed_window(parent))
        return;
    std::shared_ptr<_BusyScope> veil = cover ? veil_over(parent, text) : nullptr;
    const int delay = g_delay_ms.load();
    QThread* thread = QThread::create([task = std::move(task), delay]() mutable {
        if (delay > 0)
            QThread::msleep(delay);
        task();
    });
    registry().live.push_back(thread);
    QPointer<QWidget> guard(parent);
    QObject::connect(thread, &QThread::finished, qApp,
                     [thread, guard, veil = std::move(veil), finished = std::move(finished)]() mutable {
                         std::erase(registry().live, thread);
                         thread->deleteLater();
                         veil.reset();
                         flush_topics(guard.data());
                         if (guard)
                             finished();
                         hand_back_free_memory();
                     });
    thread->start();
}

}  // namespace detail

}  // namespace app::ui::widgets
