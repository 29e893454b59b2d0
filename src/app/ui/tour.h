#pragma once
// The guided tour: a veil over the main window with one area lit through a
// rounded hole, and a card beside it that explains the area, step by step. It
// starts by itself for a company until someone ticks "دیگر نمایش نده", and on
// request at any time.

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace app::ui::main_window {
class MainWindow;
}

namespace app::ui::tour {

using app::ui::main_window::MainWindow;

// One step: the card's title and body (simple markup allowed), the widget to
// light (looked up when asked; null or hidden lights nothing), the page to open
// and hints, of which the card shows the first.
struct Step {
    QString title;
    QString body;
    std::function<QWidget*()> target{};
    QString page{};
    QStringList tips{};
};

// The company setting that stops the automatic start when it holds "1".
inline const QString SETTING_KEY = QStringLiteral("tour_done");

// Card placement beside the lit rectangle `lit` (none: centred) in a window of
// `size`, for a card of `card`.
QPoint place_card(const QSize& size, const QSize& card, const std::optional<QRect>& lit);

class TourOverlay : public QWidget {
    Q_OBJECT
public:
    explicit TourOverlay(MainWindow* win, QList<Step> steps = {});

    MainWindow* win;
    QList<Step> steps;
    int index = 0;
    QFrame* card = nullptr;
    QLabel* icon = nullptr;
    QLabel* title = nullptr;
    QLabel* counter = nullptr;
    QLabel* body = nullptr;
    QLabel* tip = nullptr;
    QCheckBox* dont_show = nullptr;
    QPushButton* btn_skip = nullptr;
    QPushButton* btn_prev = nullptr;
    QPushButton* btn_next = nullptr;

    const Step& current() const { return steps.at(index); }
    std::optional<QRect> target_rect() const;
    void render_step();
    void place_card();
    void next();
    void prev();
    void finish();
    bool finished() const { return finished_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void build_card();
    bool finished_ = false;
};

// The ten steps over `win`: welcome, sidebar, the four daily pages, reports,
// backup, sharing, the end.
QList<Step> default_steps(MainWindow* win);
// The tour unless the company's `tour_done` is "1" (or cannot be read): null then.
TourOverlay* maybe_start(MainWindow* win);
// The tour whatever was done before.
TourOverlay* start(MainWindow* win);

}  // namespace app::ui::tour
