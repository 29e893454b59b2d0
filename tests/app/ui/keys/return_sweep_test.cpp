// Return and Space where every window a clerk reaches puts the keyboard as it
// opens, Return in each of its boxes, and each window walked by Return alone
// from its first box to two past its last: no unnamed button is pressed, no
// box comes up, the window stays and the walk stops in the last box. The
// tables of windows are in the files beside this one, a table per section.
#include "app/ui/keys/sweep_table.h"

#include "app/ui/pages/branches_page.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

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
    const auto boxes_shown = [this] { return int(seam.boxes().size()); };
    // The keys first, where the window put the keyboard as it opened.
    const testing_support::OpeningKeys opening = testing_support::press_as_opened(window, named, boxes_shown);
    std::cout << "opened " << swept.name << " on " << opening.where.toStdString() << std::endl;
    EXPECT_TRUE(opening.faults.isEmpty()) << swept.name << ":\n" << opening.faults.join(u'\n').toStdString();
    ASSERT_TRUE(window->isVisible()) << swept.name;
    // A window of buttons alone has nothing to walk or type into.
    if (testing_support::walked_boxes(window).isEmpty()) {
        EXPECT_NE(opening.where, QStringLiteral("nowhere")) << swept.name;
        window->hide();
        return;
    }
    // Walked next, by Return alone, before the sweep types into its boxes.
    const testing_support::ReturnWalk walk = testing_support::walk_returns(window, named, boxes_shown);
    std::cout << "walked " << swept.name << ": " << walk.path.join(QStringLiteral(" → ")).toStdString() << std::endl;
    EXPECT_FALSE(walk.path.isEmpty()) << swept.name;
    EXPECT_TRUE(walk.faults.isEmpty()) << swept.name << " walked:\n" << walk.faults.join(u'\n').toStdString();
    ASSERT_TRUE(window->isVisible()) << swept.name;
    const int boxes = int(testing_support::typed_boxes(window).size());
    // A row whose every box is named, or that has none, would test nothing.
    ASSERT_GT(testing_support::swept_boxes(window, named).size(), 0) << swept.name;
    const QStringList faults = testing_support::sweep_returns(window, named, boxes_shown);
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

// A dialog built bare, as Qt's examples build one: a box and two buttons,
// the first of which Qt would make the default, and no word of the keeper.
QWidget* bare_dialog(SweepFixture& f)
{
    auto* dialog = f.kept(std::make_shared<QDialog>());
    dialog->setLayoutDirection(Qt::RightToLeft);
    auto* lay = new QVBoxLayout(dialog);
    lay->addWidget(new QLineEdit);
    auto* buttons = new QHBoxLayout;
    auto* save = new QPushButton(QStringLiteral("ذخیره"));
    auto* cancel = new QPushButton(QStringLiteral("انصراف"));
    QObject::connect(save, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    lay->addLayout(buttons);
    return dialog;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(RecordForms, ReturnSweep,
                         testing::Values(SweptWindow{"branch form", branch_form},
                                         SweptWindow{"a bare dialog", bare_dialog}));
