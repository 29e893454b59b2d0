/*
 * Puts up one centred placeholder text in a right-to-left window titled with the user, and on
 * close releases the database before signalling.
 */
#include "app/ui/main_window.h"

#include "app/config.h"
#include "app/ui/icons.h"
#include "app/ui/widgets/factories.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace app::ui::main_window {

// `context` must not be null, and the body reads `ctx` because the move has emptied the parameter.
MainWindow::MainWindow(std::shared_ptr<Context> context) : ctx(std::move(context))
{
    setWindowIcon(icons::app_icon());
    setLayoutDirection(Qt::RightToLeft);
    QString who;
    // A blank full name falls back to the username; with no session `who` stays empty and the
    // title ends after the dash.
    if (ctx->session)
        who = ctx->session->full_name.isEmpty() ? ctx->session->username : ctx->session->full_name;
    setWindowTitle(config::APP_NAME_FA + QStringLiteral(" — ") + who);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("SurfacePane"));
    auto* lay = new QVBoxLayout(page);
    lay->addStretch(1);
    auto* text = widgets::label(QStringLiteral("بخشهای برنامه هنوز ساخته نشدهاند."), QStringLiteral("Muted"));
    text->setAlignment(Qt::AlignCenter);
    lay->addWidget(text);
    lay->addStretch(1);
    setCentralWidget(page);
    resize(1100, 720);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The context is shared, so its other holders find this database disposed of too.
    ctx->db.dispose();
    event->accept();
    // Directly connected slots run inside this call, when the database can no longer be used.
    emit closed_by_user();
}

}  // namespace app::ui::main_window
