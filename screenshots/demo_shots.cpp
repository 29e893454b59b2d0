// Renders the login dialog's demo company boxes as the real button shows them:
// the question, the progress box counting the days, the success box, and the
// login dialog before and after with the demo company chosen.

#include "app/services/demo/demo.h"
#include "app/ui/jobs.h"
#include "app/ui/login/login.h"
#include "app/ui/theme/theme.h"
#include "shots_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace login = app::ui::login;

namespace {

int demo_failures = 0;

}  // namespace

int shots::shoot_demo(const Run& run)
{
    qunsetenv("VELCURIN_NO_DIALOG");
    return in_fresh_data(
        run,
        [](QApplication& application, const QString& folder, const QString& theme) {
            app::ui::theme::apply(application, theme);
            login::set_demo_builder(
                [](const app::services::demo::Hooks& hooks) { return app::services::demo::build({}, 1, 7, hooks); });
            login::LoginDialog dialog;
            dialog.show();
            wait(100);
            save_png(&dialog, folder, QStringLiteral("demo_login_before_%1").arg(theme), demo_failures);

            // The boxes are modal: a timer finds each one while it is shown,
            // takes its picture and answers it.
            int boxes = 0;
            bool progress_shot = false;
            QTimer watcher;
            QObject::connect(&watcher, &QTimer::timeout, [&] {
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (!w->isVisible())
                        continue;
                    if (auto* box = qobject_cast<QMessageBox*>(w)) {
                        ++boxes;
                        save_png(box, folder,
                                 QStringLiteral("demo_%1_%2").arg(boxes == 1 ? QStringLiteral("question")
                                                                             : QStringLiteral("done"),
                                                                  theme),
                                 demo_failures);
                        const auto yes = box->button(QMessageBox::Yes);
                        (yes ? yes : box->buttons().first())->click();
                        return;
                    }
                    auto* progress = dynamic_cast<app::ui::jobs::StopDialog*>(w);
                    if (progress && !progress_shot && progress->value() >= 4) {
                        progress_shot = true;
                        save_png(progress, folder, QStringLiteral("demo_progress_%1").arg(theme), demo_failures);
                    }
                }
            });
            watcher.start(30);
            dialog.btn_demo->click();
            watcher.stop();
            if (boxes != 2 || !progress_shot)
                ++demo_failures;
            wait(100);
            save_png(&dialog, folder, QStringLiteral("demo_login_after_%1").arg(theme), demo_failures);
            login::set_demo_builder({});
        },
        demo_failures);
}
