#pragma once
// The start-up controller: from the company list through the set-up wizard and
// the login to the main window, and back again on a restart, a logout or a
// change of theme.
#include <QPointer>

#include <memory>

class QApplication;

namespace app::services::base {
class Context;
}
namespace app::ui::main_window {
class MainWindow;
}

namespace entry {

class Controller {
public:
    explicit Controller(QApplication& application);
    // True when a main window was shown; false when the user left the set-up
    // or the login (the application has been asked to quit).
    bool start();
    // Drops the window (once its close was accepted) and starts again after 50 ms.
    void restart();
    // Drops the window and builds a new one for the same session after 50 ms,
    // with the saved theme applied at once.
    void retheme(std::shared_ptr<app::services::base::Context> ctx);

    QApplication& app;
    QPointer<app::ui::main_window::MainWindow> window;

private:
    void _wire(std::shared_ptr<app::services::base::Context> ctx);
    // Takes the window for deletion; false when it is still open (its close
    // was refused), in which case it stays.
    bool _drop_window();
};

}  // namespace entry
