#include "app/core/redact.h"

#include <QRegularExpression>

namespace app::core::redact {

namespace {

const QString SECRET_NAMES = QStringLiteral(
    R"re((?:api[_-]?key|apikey|key|token|access[_-]?token|auth[_-]?token|password|passwd|pass|pwd|secret|client[_-]?secret|signature|sig))re");

}  // namespace

QString mask_secrets(const QString& text)
{
    static const QRegularExpression userinfo(QStringLiteral(R"re(([A-Za-z][A-Za-z0-9+.-]*://[^/\s:@]*):[^/\s@]*@)re"));
    static const QRegularExpression field(
        QStringLiteral(R"re((^|[?&;\s,{])()re") + SECRET_NAMES + QStringLiteral(R"re()=([^&\s;,"'}]*))re"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression json_field(
        QStringLiteral(R"re(("()re") + SECRET_NAMES + QStringLiteral(R"re()"\s*:\s*")[^"]*")re"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bearer(QStringLiteral(R"re((\bBearer\s+)[A-Za-z0-9._~+/=-]+)re"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression path_key(
        QStringLiteral(R"re((://[^\s/]+(?:/[^\s/?#]*)*?/)(?=[A-Za-z0-9_-]*[0-9])(?=[A-Za-z0-9_-]*[A-Za-z])[A-Za-z0-9_-]{24,}(?=[/?#\s]|$))re"));

    QString out = text;
    out.replace(userinfo, QStringLiteral("\\1:") + MASK + QStringLiteral("@"));
    out.replace(field, QStringLiteral("\\1\\2=") + MASK);
    out.replace(json_field, QStringLiteral("\\1") + MASK + QStringLiteral("\""));
    out.replace(bearer, QStringLiteral("\\1") + MASK);
    // One key-like segment per address is masked per pass; addresses rarely carry more.
    for (int pass = 0; pass < 4; ++pass) {
        const QString before = out;
        out.replace(path_key, QStringLiteral("\\1") + MASK);
        if (out == before)
            break;
    }
    return out;
}

}  // namespace app::core::redact
