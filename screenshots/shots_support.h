#pragma once
// What every screenshot program does alike: let the event loop paint for a
// while, run itself again at 150% display scale, and make the sample company.

#include "app/core/db/files.h"
#include "app/services/admin/admin.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <functional>

namespace shots {

// Processes events for `ms` milliseconds, so queued paints and loads land.
inline void wait(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Runs this program again on `folder` at scale 1.5; true when it succeeded.
inline bool run_scaled(const QString& folder)
{
    QProcess again;
    again.setProcessChannelMode(QProcess::ForwardedChannels);
    again.start(QApplication::applicationFilePath(), {folder, QStringLiteral("1.5")});
    again.waitForFinished(120000);
    return again.exitStatus() == QProcess::NormalExit && again.exitCode() == 0;
}

// Before the application object exists: a second argument is the display
// scale to shoot at (the run `run_scaled` starts). True when one was given.
inline bool scale_from_args(int argc, char** argv)
{
    if (argc <= 2)
        return false;
    qputenv("QT_SCALE_FACTOR", argv[2]);
    return true;
}

// The sample company of the pictures, in the data folder set for the run.
inline app::core::db::Database sample_company()
{
    return app::services::admin::create_company(app::core::db::new_company_path(),
                                                {{QStringLiteral("name"), QStringLiteral("حمل‌ونقل جاده‌های البرز")}},
                                                QStringLiteral("admin"), QStringLiteral("محمد کریمی"),
                                                QStringLiteral("Shots-2024!"));
}

// The main of a program shooting one page in both themes: a right-to-left
// application, the output folder (first argument) made, a fresh data folder,
// then `shoot(app, folder, theme)` for "light" and "dark"; fails when
// `failures` (the program's count of pictures not taken) is not 0 at the end.
inline int shoot_themes(int argc, char** argv,
                        const std::function<void(QApplication&, const QString&, const QString&)>& shoot,
                        const int& failures)
{
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);
    QTemporaryDir data;
    qputenv("VELCURIN_DATA", data.path().toUtf8());
    for (const QString& theme : {QStringLiteral("light"), QStringLiteral("dark")})
        shoot(app, folder, theme);
    return failures == 0 ? 0 : 1;
}

}  // namespace shots
