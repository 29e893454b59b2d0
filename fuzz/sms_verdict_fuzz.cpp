// The panel reply verdict and the hint table over any reply: the first byte
// picks the status code, the second whether a success marker is used.
#include "app/core/sms_gateway/sms_gateway.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    namespace gw = app::core::sms_gateway;
    if (size < 2)
        return 0;
    const int code = 100 + data[0] * 2;
    const QString raw = QString::fromUtf8(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    const QString marker = (data[1] & 1) ? raw.left(data[1] >> 4) : QString();
    const gw::Verdict v = gw::verdict(raw, code, marker);
    if (!v.ok.has_value() && !v.message.isEmpty())
        __builtin_trap();
    gw::_hint_for(v.message + raw);
    return 0;
}
