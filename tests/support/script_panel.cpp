/*
 * Runs a python script given as text, reads its port from the first line it prints, and answers
 * questions about its request log by reading the file anew.
 */
#include "support/script_panel.h"

#include "support/process_group.h"

#include <QFile>
#include <QStringList>

namespace testing_support {

ScriptPanel::ScriptPanel(const char* script)
{
    // Has to come before the start, as it only affects the next one.
    own_group(process_);
    process_.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), log()});
    if (process_.waitForReadyRead(10000)) {
        const QByteArray line = process_.readLine().trimmed();
        if (line.startsWith("port "))
            port_ = line.mid(5).toInt();
    }
}

ScriptPanel::~ScriptPanel()
{
    stop_group(process_);
}

QString ScriptPanel::log() const
{
    return dir_.filePath(QStringLiteral("requests.log"));
}

int ScriptPanel::count(const QString& number) const
{
    QFile f(log());
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // Compares whole lines, so "12" does not count a logged "123".
    return int(QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')).count(number));
}

}  // namespace testing_support
