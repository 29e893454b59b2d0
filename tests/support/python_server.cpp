/*
 * Runs a test's python server as the leader of its own process group and learns its port from the
 * line it prints.
 */
#include "support/python_server.h"

#include "support/process_group.h"

namespace testing_support {

int start_python_server(QProcess& process, const QStringList& arguments)
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    own_group(process);
    process.start(QStringLiteral("/usr/bin/python3"), arguments);
    if (!process.waitForStarted(10000))
        return 0;
    QByteArray line;
    // The line may come in pieces, so reading goes on to its newline: "port 8080" then gives 8080.
    while (!line.endsWith('\n') && process.waitForReadyRead(10000))
        line += process.readLine();
    return line.startsWith("port ") ? line.mid(5).trimmed().toInt() : 0;
}

void stop_python_server(QProcess& process)
{
    stop_group(process);
}

}  // namespace testing_support
