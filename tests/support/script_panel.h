#pragma once
// A loopback HTTP panel written as a python3 script: started with the path of
// its request log as its one argument, it listens on 127.0.0.1 with a free
// port and prints "port N" once ready; it logs one recipient a line.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace testing_support {

class ScriptPanel {
public:
    explicit ScriptPanel(const char* script);
    ~ScriptPanel();
    ScriptPanel(const ScriptPanel&) = delete;
    ScriptPanel& operator=(const ScriptPanel&) = delete;

    // 0 when the script did not start.
    int port() const { return port_; }
    QString log() const;
    // How many logged requests named `number`.
    int count(const QString& number) const;

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};

}  // namespace testing_support
