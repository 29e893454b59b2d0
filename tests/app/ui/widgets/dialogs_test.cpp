// Message boxes, file dialogs and dialog fitting.
#include "app/ui/widgets/dialogs.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace w = app::ui::widgets;

namespace {

using Button = QMessageBox::StandardButton;

struct BoxCase {
    const char* name;
    std::function<void()> show;
    QMessageBox::Icon icon;
    QString title;
    QMessageBox::StandardButtons buttons;
    Button default_button;
};

class BoxKinds : public ::testing::TestWithParam<BoxCase> {};

// Every box is right to left, has Persian button texts at least 90 px wide, and
// its kind's icon, default title and default button.
TEST_P(BoxKinds, BuiltAlike)
{
    w::DialogSeam seam;
    GetParam().show();
    ASSERT_EQ(seam.boxes().size(), 1);
    const w::ShownBox& box = seam.boxes().first();
    EXPECT_EQ(box.icon, GetParam().icon);
    EXPECT_EQ(box.title, GetParam().title);
    EXPECT_EQ(box.text, QStringLiteral("متن"));
    EXPECT_EQ(box.buttons, GetParam().buttons);
    EXPECT_EQ(box.default_button, GetParam().default_button);
    EXPECT_TRUE(box.right_to_left);
    const QMap<Button, QString> captions{{QMessageBox::Ok, QStringLiteral("تأیید")},
                                         {QMessageBox::Yes, QStringLiteral("بله")},
                                         {QMessageBox::No, QStringLiteral("خیر")}};
    ASSERT_EQ(box.button_texts.size(), int(GetParam().buttons == QMessageBox::Ok ? 1 : 2));
    for (auto it = box.button_texts.begin(); it != box.button_texts.end(); ++it) {
        EXPECT_EQ(it.value().first, captions.value(it.key()));
        EXPECT_EQ(it.value().second, 90);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kit, BoxKinds,
    ::testing::Values(
        BoxCase{"info", [] { w::info(nullptr, QStringLiteral("متن")); }, QMessageBox::Information,
                QStringLiteral("پیام"), QMessageBox::Ok, QMessageBox::Ok},
        BoxCase{"error", [] { w::error(nullptr, QStringLiteral("متن")); }, QMessageBox::Warning,
                QStringLiteral("خطا"), QMessageBox::Ok, QMessageBox::Ok},
        BoxCase{"confirm", [] { w::confirm(nullptr, QStringLiteral("متن")); }, QMessageBox::Question,
                QStringLiteral("تأیید"), QMessageBox::Yes | QMessageBox::No, QMessageBox::No}),
    [](const auto& info) { return std::string(info.param.name); });

// confirm is true only for "بله"; the untouched box (its default) answers no.
TEST(Confirm, TrueOnlyForYes)
{
    w::DialogSeam seam;
    seam.answer_next(QMessageBox::Yes);
    seam.answer_next(QMessageBox::No);
    seam.answer_next(QMessageBox::Cancel);
    EXPECT_TRUE(w::confirm(nullptr, QStringLiteral("؟")));
    EXPECT_FALSE(w::confirm(nullptr, QStringLiteral("؟")));
    EXPECT_FALSE(w::confirm(nullptr, QStringLiteral("؟")));
    EXPECT_FALSE(w::confirm(nullptr, QStringLiteral("؟")));
    EXPECT_EQ(seam.boxes().last().answer, QMessageBox::No);
}

// A box's text is shown as plain text, so markup in data stays visible as typed.
TEST(Boxes, TextKeptAsGiven)
{
    w::DialogSeam seam;
    QWidget owner;
    w::error(&owner, QStringLiteral("<b>راننده</b>"), QStringLiteral("عنوان"));
    EXPECT_EQ(seam.boxes().first().text, QStringLiteral("<b>راننده</b>"));
    EXPECT_EQ(seam.boxes().first().title, QStringLiteral("عنوان"));
    EXPECT_EQ(seam.boxes().first().parent, &owner);
}

// File dialogs answer from the queue; an empty queue means cancelled.
TEST(FileDialogs, AnsweredBySeam)
{
    w::DialogSeam seam;
    seam.file_name_next(QStringLiteral("/tmp/a.xlsx"));
    EXPECT_EQ(w::open_file_name(nullptr, QStringLiteral("انتخاب"), {}, QStringLiteral("Excel (*.xlsx)")),
              QStringLiteral("/tmp/a.xlsx"));
    EXPECT_TRUE(w::save_file_name(nullptr, QStringLiteral("ذخیره")).isEmpty());
    EXPECT_TRUE(w::existing_directory(nullptr, QStringLiteral("پوشه")).isEmpty());
    ASSERT_EQ(seam.file_dialogs().size(), 3);
    EXPECT_EQ(seam.file_dialogs()[0].kind, QStringLiteral("open"));
    EXPECT_EQ(seam.file_dialogs()[0].filter, QStringLiteral("Excel (*.xlsx)"));
    EXPECT_EQ(seam.file_dialogs()[1].kind, QStringLiteral("save"));
    EXPECT_EQ(seam.file_dialogs()[2].kind, QStringLiteral("directory"));
}

// Without a seam and with VELCURIN_NO_DIALOG set (as in every test), boxes
// never block: they close with their default button.
TEST(Boxes, NoDialogEnvironmentNeverBlocks)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("VELCURIN_NO_DIALOG"));
    EXPECT_FALSE(w::confirm(nullptr, QStringLiteral("؟")));
    w::info(nullptr, QStringLiteral("پیام"));
}

struct CapCase {
    const char* name;
    QSize available;
    QSize cap;
};

class ScreenCap : public ::testing::TestWithParam<CapCase> {};

// The cap is 94% of the available area, truncated, never under 320 x 240.
TEST_P(ScreenCap, Computed)
{
    EXPECT_EQ(w::_screen_cap(GetParam().available), GetParam().cap);
}

INSTANTIATE_TEST_SUITE_P(Kit, ScreenCap,
                         ::testing::Values(CapCase{"laptop", {1366, 728}, {1284, 684}},
                                           CapCase{"truncated_2150", {2150, 1000}, {2020, 940}},
                                           CapCase{"tiny_width", {340, 255}, {320, 240}},
                                           CapCase{"small", {300, 200}, {320, 240}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A dialog whose content asks for `hint` (its layout's minimum), made by the test.
class HintDialog : public QDialog {
public:
    explicit HintDialog(QSize hint) : hint_(hint) {}
    QSize sizeHint() const override { return hint_; }

private:
    QSize hint_;
};

struct FitCase {
    const char* name;
    QSize before;  // 640 x 480 counts as never resized
    QSize hint;
    int min_width;
    QSize after;
};

class FitDialog : public ::testing::TestWithParam<FitCase> {};

// On a 1366 x 728 area: a never-resized dialog takes its content's size, an
// explicit size is a lower bound, and the screen cap wins over both.
TEST_P(FitDialog, Sized)
{
    HintDialog dlg(GetParam().hint);
    dlg.resize(GetParam().before);
    w::_fit_to(&dlg, GetParam().min_width, 0, QSize(1366, 728));
    EXPECT_EQ(dlg.size(), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Kit, FitDialog,
    ::testing::Values(FitCase{"shrinks_to_content", {640, 480}, {500, 300}, 0, {500, 300}},
                      FitCase{"capped_height", {640, 480}, {900, 760}, 0, {900, 684}},
                      FitCase{"explicit_is_lower_bound", {1080, 700}, {600, 400}, 0, {1080, 684}},
                      FitCase{"hint_wider_than_explicit", {1080, 700}, {1200, 650}, 0, {1200, 684}},
                      FitCase{"min_width_cut_to_cap", {640, 480}, {500, 300}, 5000, {1284, 300}},
                      FitCase{"min_width_zero_changes_nothing", {640, 480}, {500, 300}, 0, {500, 300}}),
    [](const auto& info) { return std::string(info.param.name); });

// The explicit size loses to the cap of a small screen: 1080 x 700 on 1024 x 728 gives 962 x 684.
TEST(FitDialogSmallScreen, CapWinsOverExplicitSize)
{
    HintDialog dlg({600, 400});
    dlg.resize(1080, 700);
    w::_fit_to(&dlg, 0, 0, QSize(1024, 728));
    EXPECT_EQ(dlg.size(), QSize(962, 684));
}

// The real entry point fits against the dialog's screen and leaves a dialog of
// the right size untouched.
TEST(FitDialogScreen, UsesTheScreen)
{
    HintDialog dlg({300, 200});
    auto* lay = new QVBoxLayout(&dlg);
    lay->addWidget(new QWidget);
    w::fit_dialog(&dlg);
    EXPECT_EQ(dlg.size(), QSize(300, 200));
    w::fit_dialog(&dlg);
    EXPECT_EQ(dlg.size(), QSize(300, 200));
}

}  // namespace
