#pragma once
// The start-up controller: from the company list through the set-up wizard and
// the login to the main window, and back again on a restart, a logout or a
// change of theme.
#include <QPointer>

#include <functional>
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
    // with the saved theme applied at once, open on the page the old one showed.
    void retheme(std::shared_ptr<app::services::base::Context> ctx);

    QApplication& app;
    QPointer<app::ui::main_window::MainWindow> window;
    // Ends the program (the application's quit); a test may watch it.
    std::function<void()> quit;
    // Builds the main window of a session; a test may make it fail.
    std::function<app::ui::main_window::MainWindow*(std::shared_ptr<app::services::base::Context>)> make_window;

private:
    void _wire(std::shared_ptr<app::services::base::Context> ctx);
    // The timed start of a restart: a failure is shown and ends the program,
    // which must never stay running without a window.
    void _start_again();
    // Logs and shows a failure of the controller's own timed steps.
    static void _show_failure();
    // Takes the window for deletion; false when it is still open (its close
    // was refused), in which case it stays.
    bool _drop_window();
};

}  // namespace entry
