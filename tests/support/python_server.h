#pragma once
// The loopback servers of the tests are small python programs that print
// "port N" once they listen.

#include <QProcess>
#include <QStringList>

namespace testing_support {

// Starts /usr/bin/python3 with `arguments` (its errors go to the test's own
// error output) and answers the port the server printed, 0 when it did not start.
int start_python_server(QProcess& process, const QStringList& arguments);
// Ends a server started so, with every process of its group, and waits for it.
void stop_python_server(QProcess& process);

}  // namespace testing_support
