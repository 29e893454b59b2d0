#pragma once
// A widget that can bring itself up to date: a tab page refreshes the tab it
// shows when that tab offers this.

namespace app::ui::widgets {

class Refreshable {
public:
    virtual ~Refreshable() = default;
    virtual void refresh() = 0;
};

}  // namespace app::ui::widgets
