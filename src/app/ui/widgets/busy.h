#pragma once
// The busy veil: darkens a window while long work runs on the UI thread, with a
// turning ring, a text and, once the work reports counts, a progress bar and a
// detail line. The window repaints whenever the work reports progress.
//
// The veil lets events through (user input excluded) at each step, so timers
// fire in the middle of the work. A timer whose handler writes to the company
// database must not write there: it hands the write to `after_veil`, which runs
// it at once when no veil is up and otherwise holds it until the last veil is
// gone, so no write ever runs re-entrantly inside veiled work.

#include <QFrame>
#include <QPointer>
#include <QString>

#include <functional>

class QLabel;
class QProgressBar;
class QTimer;

namespace app::ui::widgets {

class _BusyScope;

// The turning ring, painted in code.
class _Spinner : public QWidget {
    Q_OBJECT
public:
    explicit _Spinner(QWidget* parent = nullptr, int size = 38);
    int angle() const { return _angle; }
    void _tick();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _angle = 0;
    QTimer* _t;
};

class Busy : public QFrame {
    Q_OBJECT
public:
    explicit Busy(QWidget* parent, const QString& text = QStringLiteral("لطفا صبر کنید..."));
    // Covers the window of `widget` (the active window when null) for the
    // lifetime of the returned scope; with no window at all it does nothing.
    [[nodiscard]] static _BusyScope show_on(QWidget* widget,
                                            const QString& text = QStringLiteral("لطفا صبر کنید..."));
    // Number of veils up in the process.
    static int up_count();

    void set_text(const QString& t);
    // Shows the bar once `total` is above 0 and the first 60 characters of a
    // non-empty `detail`, then lets the window repaint (user input held back).
    void step(int done = 0, int total = 0, const QString& detail = {});
    // `step` without the repaint: for a veil over work on another thread, where
    // the event loop keeps turning by itself.
    void show_step(int done, int total, const QString& detail = {});

    QFrame* card;
    _Spinner* spinner;
    QLabel* label;
    QProgressBar* bar;
    QLabel* detail;
    int _done = 0;
    int _total = 0;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _center();
};

// The guard of one veiled block: the veil is up from `show_on` until the scope
// is left (`leave` or its end, a failure included). Move-only.
class _BusyScope {
public:
    // `paint_now`: the veil is painted before the constructor returns, for
    // work that then holds the UI thread; a veil over work on another thread
    // is painted at the next turn of the event loop, which comes at once.
    explicit _BusyScope(Busy* veil, bool paint_now = true);
    _BusyScope(_BusyScope&& other) noexcept;
    _BusyScope& operator=(_BusyScope&&) = delete;
    _BusyScope(const _BusyScope&) = delete;
    ~_BusyScope();

    void step(int done = 0, int total = 0, const QString& detail = {});
    void set_text(const QString& t);
    // A progress callback bound to this scope, for services that take one.
    std::function<void(int, int, const QString&)> progress();
    void leave();
    Busy* veil() const { return _veil; }

private:
    QPointer<Busy> _veil;
    bool _entered = false;
    bool _paint_now = true;
};

// Runs `write` now when no veil is up; otherwise once the last veil is gone, at
// the next turn of the event loop. Dropped when `context` is destroyed first.
void after_veil(QObject* context, std::function<void()> write);

}  // namespace app::ui::widgets
