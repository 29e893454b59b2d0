#pragma once
// The plate-debt mini window: a small window that stays above every program,
// answers how much a plate (or any piece of it) still owes, and jumps to the
// debtors ledger filtered on that plate.

#include "app/ui/widgets/page.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QScreen;
class QTimer;

namespace app::services::base {
class Context;
}
namespace app::ui::main_window {
class MainWindow;
}
namespace app::ui::widgets {
class PlateEdit;
}

namespace app::ui::pages::mini_debt_window {

using app::services::base::Context;
using app::ui::main_window::MainWindow;

// The top-left corner that puts a `size` window 16 px inside the bottom-right
// corner of `area` (a screen's available geometry).
QPoint bottom_right_corner(const QRect& area, const QSize& size);
// The screen to sit on: the one under `point`, else the primary screen (null
// when there is none).
QScreen* screen_for(const QPoint& point);

class MiniDebtWindow : public app::ui::widgets::Page {
    Q_OBJECT
public:
    // A window of its own (no parent): it does not minimise with the main
    // window. It is deleted when `main` is.
    explicit MiniDebtWindow(MainWindow* main);

    void _move_bottom_right();
    void search();
    void go_to_debts();

    QPointer<MainWindow> main;
    Context& ctx;
    app::ui::widgets::PlateEdit* plate = nullptr;
    QLabel* result = nullptr;
    QPushButton* btn_go = nullptr;
    QTimer* _search_timer = nullptr;
    // Number of searches run (for tests of the debounce).
    int searches = 0;

protected:
    void showEvent(QShowEvent* event) override;
};

// Builds the window for the main window's "بدهی پلاک" button.
QWidget* make(MainWindow* main);

}  // namespace app::ui::pages::mini_debt_window
