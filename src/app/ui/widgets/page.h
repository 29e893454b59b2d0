#pragma once
// The base of the program's pages and tabs.
//
// A page reloads on its boxes' signals, and a box signals while its window is
// being taken apart: deleting a shown window hides it, the keyboard leaves
// the box, and a date box announces its date again. Qt ends a page's
// connections only in ~QObject, after the page's own members have gone, so
// such a signal would run the page's reload on a half-destroyed page. A
// `Page` silences every object below it as the first step of its own
// destruction: what Qt does while it takes the widgets down (hiding the
// window, moving the keyboard, deleting the children) reaches none of the
// page's handlers.
//
// A derived page's own members go before this destructor runs; none of them
// may own a widget (the page owns its widgets as their Qt parent). A page
// that does keep one otherwise calls `quiet_children(this)` first thing in
// its own destructor.
//
// A page makes each of its parts where it stays: every row, card and scroll
// area in its place before it is filled (a scroll area's content put in it
// while still empty), each box in its cell (`FieldGrid::cell`) or caption's
// host. Under the application's sheet a widget moved into another after Qt
// polished it is styled again with all it holds, popups and all; made in
// place, it is styled once.

#include <QWidget>

class QObject;

namespace app::ui::widgets {

// Blocks, for good, the signals of every object below `owner` (its children
// and theirs); `destroyed` is still sent, as Qt always sends it.
void quiet_children(QObject* owner);

class Page : public QWidget {
    Q_OBJECT
public:
    explicit Page(QWidget* parent = nullptr) : QWidget(parent) {}
    ~Page() override;
};

// `page` filled by its `setup` when it has one (a standard list page); a page
// that fails to fill is taken down whole and the failure goes on.
template <class P>
P* set_up(P* page)
{
    if constexpr (requires { page->setup(); }) {
        try {
            page->setup();
        } catch (...) {
            delete page;
            throw;
        }
    }
    return page;
}

}  // namespace app::ui::widgets
