// Masking of secrets in failure texts before they are logged or shown.
#include "app/core/redact.h"

#include <gtest/gtest.h>

namespace {

struct RedactMaskCase {
    const char* name;
    const char* text;
    const char* masked;
};

class MaskSecrets : public ::testing::TestWithParam<RedactMaskCase> {};

// Passwords, keys and tokens in addresses, forms and JSON never pass; the rest stays.
TEST_P(MaskSecrets, Masked)
{
    EXPECT_EQ(app::core::redact::mask_secrets(QString::fromUtf8(GetParam().text)).toStdString(),
              std::string(GetParam().masked));
}

INSTANTIATE_TEST_SUITE_P(
    Core, MaskSecrets,
    ::testing::Values(
        RedactMaskCase{"query_key", "GET https://p.example/send?apikey=AbC123&to=0912 failed",
                 "GET https://p.example/send?apikey=***&to=0912 failed"},
        RedactMaskCase{"form_password", "body: username=ali&password=p@ss w0rd", "body: username=ali&password=*** w0rd"},
        RedactMaskCase{"user_info", "ftp://admin:hunter2@host.example/path", "ftp://admin:***@host.example/path"},
        RedactMaskCase{"json_field", R"({"user":"a","Password":"x y"})", R"({"user":"a","Password":"***"})"},
        RedactMaskCase{"bearer", "Authorization: Bearer eyJhbGc.iOiJ", "Authorization: Bearer ***"},
        RedactMaskCase{"key_in_path", "https://api.example/v1/4A6B2F5C7D8E9F0A1B2C3D4E5F/sms/send.json?x=1",
                 "https://api.example/v1/***/sms/send.json?x=1"},
        RedactMaskCase{"plain_words_kept", "connection refused by host 127.0.0.1:8080 (keyboard)",
                 "connection refused by host 127.0.0.1:8080 (keyboard)"},
        RedactMaskCase{"long_word_path_kept", "https://example.com/reports/customerstatementarchive/index.html",
                 "https://example.com/reports/customerstatementarchive/index.html"},
        RedactMaskCase{"persian_kept", "ارسال نشد: token=۱۲۳", "ارسال نشد: token=***"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
