// The last-chance hook shows its message through the kit's error box.
#include "app/ui/widgets/dialogs.h"
#include "entry/entry.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

namespace {

// A failure that escapes an event handler ends in one kit error box with its message.
TEST(Excepthook, ShowsTheKitErrorBox)
{
    testing_support::TempEnv env;
    app::ui::widgets::DialogSeam seam;
    entry::excepthook(std::make_exception_ptr(std::runtime_error("disk full")));
    ASSERT_EQ(seam.boxes().size(), 1);
    const app::ui::widgets::ShownBox& box = seam.boxes().first();
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.title, QStringLiteral("خطا"));
    EXPECT_EQ(box.text, QStringLiteral("خطای پیش‌بینی‌نشده:\ndisk full\n\nجزئیات در پوشه logs ذخیره شد."));
}

}  // namespace
