// Fuzzes the XLS reader (FreeXL only opens paths: the input goes through an
// in-memory file).
#include "fuzz_limits.h"

#include <QString>

#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = memfd_create("xls", 0);
    if (fd < 0)
        return 0;
    if (write(fd, data, size) == ssize_t(size)) {
        const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
        run_reader([&] { app::services::bill_import::_sheet_rows_from_xls(path, fuzz_limits()); });
    }
    close(fd);
    return 0;
}
