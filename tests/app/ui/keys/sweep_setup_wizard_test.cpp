// Return in every box of each step of the set-up wizard, the wizard brought
// to that step by keys as a clerk brings it.
#include "app/ui/keys/sweep_table.h"

#include "app/ui/login/login.h"
#include "support/keys.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QStackedWidget>

using testing_support::ReturnSweep;

namespace {

using testing_support::SweepFixture;
using testing_support::SweptWindow;
namespace login = app::ui::login;

enum WizardStep { COMPANY_STEP = 1, SHARES_STEP = 2, ADMIN_STEP = 3 };

// The wizard shown and walked by Return from its folder step to `step`, with
// a company name typed on the way.
QWidget* wizard_at(SweepFixture& f, int step)
{
    auto* wizard = f.kept(std::make_shared<login::SetupWizard>());
    wizard->show();
    wizard->activateWindow();
    QApplication::setActiveWindow(wizard);
    QApplication::processEvents();
    testing_support::press_here(Qt::Key_Return);
    if (step > COMPANY_STEP)
        testing_support::type_here(QStringLiteral("حمل نور"));
    for (int box = 0; box < 20 && wizard->stack->currentIndex() < step; ++box)
        testing_support::press_here(Qt::Key_Return);
    return wizard->stack->currentIndex() == step ? wizard : nullptr;
}

login::SetupWizard* as_wizard(QWidget* w) { return static_cast<login::SetupWizard*>(w); }

// Return in a step's last box goes on to the next step (the wizard's own
// tests); in the administrator step's it only brings the keyboard to
// «ایجاد شرکت و شروع», which one more Return presses (the wizard's own tests
// too), so the walk ends there.
SweptWindow company_step{"set-up wizard: company details", [](SweepFixture& f) { return wizard_at(f, COMPANY_STEP); },
                         [](QWidget* w) { return QSet<QWidget*>{as_wizard(w)->c_address}; }};

SweptWindow shares_step{"set-up wizard: commission shares", [](SweepFixture& f) { return wizard_at(f, SHARES_STEP); },
                        [](QWidget* w) { return QSet<QWidget*>{as_wizard(w)->p_terminal}; }};

SweptWindow admin_step{"set-up wizard: system administrator", [](SweepFixture& f) { return wizard_at(f, ADMIN_STEP); },
                       [](QWidget* w) { return QSet<QWidget*>{as_wizard(w)->a_pass2}; }};

}  // namespace

INSTANTIATE_TEST_SUITE_P(SetupWizard, ReturnSweep, testing::Values(company_step, shares_step, admin_step));
