// Return in every box of every window a clerk reaches, and each window walked
// by Return alone from its first box to two past its last: no unnamed button
// is pressed, no box comes up, the window stays and the walk stops in the
// last box. The tables of windows are in
// the files beside this one, a table per section.
#include "app/ui/keys/sweep_table.h"

#include "app/ui/pages/branches_page.h"

#include <QApplication>

#include <iostream>

using testing_support::ReturnSweep;

TEST_P(ReturnSweep, ReturnPressesNothingUnnamed)
{
    const testing_support::SweptWindow& swept = GetParam();
    QWidget* window = swept.open(*this);
    ASSERT_TRUE(window) << swept.name;
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QApplication::processEvents();
    const QSet<QWidget*> named = swept.named ? swept.named(window) : QSet<QWidget*>();
    // Walked first, by Return alone, before the sweep types into its boxes.
    const testing_support::ReturnWalk walk =
        testing_support::walk_returns(window, named, [this] { return int(seam.boxes().size()); });
    std::cout << "walked " << swept.name << ": " << walk.path.join(QStringLiteral(" → ")).toStdString() << std::endl;
    EXPECT_FALSE(walk.path.isEmpty()) << swept.name;
    EXPECT_TRUE(walk.faults.isEmpty()) << swept.name << " walked:\n" << walk.faults.join(u'\n').toStdString();
    ASSERT_TRUE(window->isVisible()) << swept.name;
    const int boxes = int(testing_support::typed_boxes(window).size());
    // A row whose every box is named, or that has none, would test nothing.
    ASSERT_GT(testing_support::swept_boxes(window, named).size(), 0) << swept.name;
    const QStringList faults =
        testing_support::sweep_returns(window, named, [this] { return int(seam.boxes().size()); });
    std::cout << "swept " << swept.name << ": " << boxes << " boxes, " << named.size() << " named, " << faults.size()
              << " faults" << std::endl;
    EXPECT_TRUE(faults.isEmpty()) << swept.name << ":\n" << faults.join(u'\n').toStdString();
    window->hide();
}

namespace {

using testing_support::SweepFixture;
using testing_support::SweptWindow;

// A record form, as every list page opens it.
QWidget* branch_form(SweepFixture& f)
{
    auto* page = f.kept(std::make_shared<app::ui::pages::branches_page::BranchesPage>(f.ctx));
    page->setup();
    page->open_new();
    return page->form_dialog;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(RecordForms, ReturnSweep, testing::Values(SweptWindow{"branch form", branch_form}));
