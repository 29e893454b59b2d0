#pragma once
// What a window of the program may offer to the kit: the logged-in user's
// `Context` (pages, tabs and dialogs built with one) and the help (the main
// window). The kit finds them on a widget with dynamic_cast.

#include <QString>

class QObject;
class QWidget;

namespace app::services::base {
class Context;
}

namespace app::ui::widgets {

// Base of a page, tab or dialog that was built with the `Context`.
class ContextHolder {
public:
    explicit ContextHolder(app::services::base::Context* context = nullptr) : ctx(context) {}
    virtual ~ContextHolder() = default;
    app::services::base::Context* ctx;
};

// The `Context` held by `object`; null when it holds none.
app::services::base::Context* context_of(QObject* object);

// Offered only by the main window: opens the help centre at an article.
class HelpOpener {
public:
    virtual ~HelpOpener() = default;
    virtual QWidget* open_help(const QString& topic) = 0;
};

}  // namespace app::ui::widgets
