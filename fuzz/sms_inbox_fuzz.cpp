// Reading a panel's inbox reply of any bytes: every message found has a mobile
// number and a text.
#include "app/core/sms_gateway/sms_gateway.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    namespace gw = app::core::sms_gateway;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const gw::Inbound& m : gw::parse_inbox(bytes))
        if (m.mobile.size() != 11 || m.text.trimmed().isEmpty())
            __builtin_trap();
    return 0;
}
