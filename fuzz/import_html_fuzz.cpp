// Fuzzes the HTML reader: libxml2's parser and the table collector.
#include "fuzz_limits.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    run_reader([&] { app::services::bill_import::_rows_from_html_bytes(bytes, fuzz_limits()); });
    return 0;
}
