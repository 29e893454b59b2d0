// Shared main of the test programs: tests run offscreen in Tehran's time zone,
// with a Qt widgets application alive for the whole run and the services
// connected to each other.
#include "app/services/bill_import/bill_import.h"
#include "app/services/neighbours.h"
#include "app/services/sms_worker.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

int main(int argc, char** argv)
{
    // A send started by a page without its own child command starts this
    // program as the sending child, as it would start the program itself.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--sms-worker") == 0)
            return app::services::sms_worker::main();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", "Asia/Tehran");
    qputenv("VELCURIN_NO_DIALOG", "1");
    ::tzset();
    QApplication app(argc, argv);
    // Services run with the same connections between them as in the program.
    app::services::neighbours::connect_all();
    // Legacy xls workbooks are read by the xls reader of the build, started as a
    // child (the program finds it beside itself).
    app::services::bill_import::set_xls_helper(QStringLiteral(VELCURIN_XLS_READER));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
