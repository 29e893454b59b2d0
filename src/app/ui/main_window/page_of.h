#pragma once
// The page class of a widget class: how the window builds a page of it and
// what it asks of it.
#include "app/ui/main_window/main_window.h"
#include "app/ui/widgets/page.h"

#include <QPointer>

#include <concepts>
#include <type_traits>

namespace app::ui::main_window {

// A page class from a widget class built as (ctx, main window), or as (ctx,
// main window, place) when it fills itself as it is built: its TITLE and
// SUBTITLE, `setup` when it is a standard list page, and the `refresh` and
// `can_leave` it offers.
template <class P>
PageClass page_of()
{
    PageClass pc;
    if constexpr (requires { P::TITLE; })
        pc.title = P::TITLE;
    if constexpr (requires { P::SUBTITLE; })
        pc.subtitle = P::SUBTITLE;
    pc.make = [](Context& ctx, MainWindow* main) {
        P* p = nullptr;
        // A page that fills itself as it is built is built among the window's
        // pages, where it stays.
        if constexpr (std::is_constructible_v<P, Context&, MainWindow*, QWidget*>)
            p = new P(ctx, main, main ? main->stack : nullptr);
        else
            p = new P(ctx, main);
        // A list page is placed among the window's pages before `setup` fills
        // it: under the application's sheet a widget moved into another is
        // styled again with all it holds.
        if constexpr (requires { p->setup(); }) {
            if (main && main->stack)
                main->stack->addWidget(p);
        }
        widgets::set_up(p);
        BuiltPage built;
        built.widget = p;
        // A page taken down with its window (a theme change rebuilds the window)
        // is not refreshed by an event still on its way.
        if constexpr (requires { p->refresh(); })
            built.refresh = [page = QPointer<P>(p)] {
                if (page)
                    page->refresh();
            };
        if constexpr (requires {
                          { p->can_leave() } -> std::convertible_to<bool>;
                      })
            built.can_leave = [p] { return bool(p->can_leave()); };
        return built;
    };
    return pc;
}

}  // namespace app::ui::main_window
