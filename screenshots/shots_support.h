#pragma once
// What every screenshot program does alike: let the event loop paint for a
// while, and run itself again at 150% display scale.

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>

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

}  // namespace shots
