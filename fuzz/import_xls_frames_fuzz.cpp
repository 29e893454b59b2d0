// Fuzzes the decoder of the frames the xls reader child writes: its output is
// untrusted, so no input may crash, hang or read past the bytes.
#include "fuzz_limits.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    run_reader([&] { app::services::bill_import::_decode_xls_frames(bytes, fuzz_limits()); });
    run_reader([&] { app::services::bill_import::_decode_xls_book(bytes, fuzz_limits()); });
    return 0;
}
