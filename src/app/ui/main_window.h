#pragma once
// The main window of a logged-in session. For now it shows one plain page; its
// sections, top bar and ordered close come with the navigation.
#include "app/services/base.h"

#include <QMainWindow>

#include <memory>

namespace app::ui::main_window {

using app::services::base::Context;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Shares the session's `Context` with whoever else holds it.
    explicit MainWindow(std::shared_ptr<Context> ctx);
    std::shared_ptr<Context> ctx;

signals:
    void restart_requested();
    void logout_requested();
    void theme_changed();
    void closed_by_user();

protected:
    // The user's close disposes of the company database, then announces it.
    void closeEvent(QCloseEvent* event) override;
};

}  // namespace app::ui::main_window
