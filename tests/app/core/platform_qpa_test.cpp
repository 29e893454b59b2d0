// The small layer over the operating system: the Qt platform asked for under Wayland.

#include "app/core/platform.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Under Wayland with XWayland the program asks for X11, where a window may keep
// itself on top and place itself; a platform already chosen is left alone.
TEST(Platform, PreferredQpaPlatform)
{
    using app::core::platform::preferred_qpa_platform;
    struct Case {
        std::optional<std::string> wayland;
        std::optional<std::string> display;
        std::optional<std::string> qpa;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"wayland-0", ":0", std::nullopt, "xcb"},
        {"wayland-0", ":0", "wayland", ""},
        {"wayland-0", std::nullopt, std::nullopt, ""},
        {"wayland-0", "", std::nullopt, ""},
        {std::nullopt, ":0", std::nullopt, ""},
        {"wayland-0", ":0", "", "xcb"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(preferred_qpa_platform(c.wayland, c.display, c.qpa), c.expected);
}

}  // namespace
