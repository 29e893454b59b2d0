// Shared main of the test programs: tests run offscreen in Tehran's time zone,
// with a Qt widgets application alive for the whole run and the services
// connected to each other.
#include "app/core/clock.h"
#include "app/core/jalali.h"
#include "app/services/bill_import/bill_import.h"
#include "app/services/neighbours.h"
#include "app/services/sms/worker.h"
#include "app/ui/widgets/return_keys.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#if defined(__SANITIZE_ADDRESS__)
// Under the sanitizers a fake that writes to a finished test's locals (kept by
// a fixture, a window or a timer after the body returned) is reported where it
// writes, instead of corrupting whatever uses that stack next. ASAN_OPTIONS
// still overrides it.
extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=1";
}
#endif

namespace {

// VELCURIN_TEST_CLOCK="1406/01/01 00:05" runs the whole program on that local
// moment (Jalali date, then hours and minutes), its clock running on from there,
// so the suites that depend on the day can be tried on the days that matter.
bool move_clock()
{
    const QString wanted = qEnvironmentVariable("VELCURIN_TEST_CLOCK").trimmed();
    if (wanted.isEmpty())
        return true;
    const QStringList parts = wanted.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QTime time = parts.size() == 2 ? QTime::fromString(parts[1], QStringLiteral("HH:mm")) : QTime();
    QDate day;
    if (parts.size() == 2 && app::core::jalali::is_valid(parts[0]))
        day = app::core::jalali::to_gregorian(app::core::jalali::normalize(parts[0]));
    if (!day.isValid() || !time.isValid()) {
        std::fprintf(stderr, "VELCURIN_TEST_CLOCK must read \"YYYY/MM/DD HH:MM\" (Jalali), not \"%s\"\n",
                     qPrintable(wanted));
        return false;
    }
    app::core::clock::run_from(QDateTime(day, time));
    std::fprintf(stderr, "clock moved to %s (%s)\n", qPrintable(wanted),
                 qPrintable(QDateTime(day, time).toString(Qt::ISODate)));
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // A send started by a page without its own child command starts this
    // program as the sending child, as it would start the program itself;
    // "--sms-call-timeout=N" beside it shortens each panel call's limit.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sms-worker") != 0)
            continue;
        int call_timeout = 0;
        constexpr const char* TIMEOUT_OPTION = "--sms-call-timeout=";
        for (int j = 1; j < argc; ++j)
            if (std::strncmp(argv[j], TIMEOUT_OPTION, std::strlen(TIMEOUT_OPTION)) == 0)
                call_timeout = std::atoi(argv[j] + std::strlen(TIMEOUT_OPTION));
        return app::services::sms_worker::main(call_timeout);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", "Asia/Tehran");
    qputenv("VELCURIN_NO_DIALOG", "1");
    ::tzset();
    QApplication app(argc, argv);
    if (!move_clock())
        return 2;
    // Services run with the same connections between them as in the program.
    app::services::neighbours::connect_all();
    // Every dialog keeps the program's rule of Return and Space, as the
    // program's start sets it with the theme.
    app::ui::widgets::keep_return_rule(&app);
    // Legacy xls workbooks are read by the xls reader of the build, started as a
    // child (the program finds it beside itself).
    app::services::bill_import::set_xls_helper(QStringLiteral(VELCURIN_XLS_READER));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
