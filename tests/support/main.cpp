// Shared main of the test programs: tests run offscreen in Tehran's time zone,
// with a Qt widgets application alive for the whole run and the services
// connected to each other.
#include "app/services/bill_import/bill_import.h"
#include "app/services/neighbours.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <ctime>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", "Asia/Tehran");
    qputenv("VELCURIN_NO_DIALOG", "1");
    ::tzset();
    QApplication app(argc, argv);
    // Services run with the same connections between them as in the program.
    app::services::neighbours::connect_all();
    // Legacy xls workbooks are read by the program itself, started as a child.
    app::services::bill_import::set_xls_helper(QStringLiteral(VELCURIN_PROGRAM));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
