// The recipients of the message that gives customers the report site's
// address: the number kept on the customer's national code, else a contact of
// the same name.
#include "app/services/portal/internal.h"

#include "app/core/sms_gateway/sms_gateway.h"
#include "app/services/base/base.h"
#include "app/services/portal/share.h"

#include <QHash>

namespace app::services::portal {

namespace {

// Trimmed name → mobile of the active contacts, full names and company names
// alike; the first contact read keeps a name, and a contact without a mobile
// takes none.
QHash<QString, QString> contact_numbers(Context& ctx)
{
    QHash<QString, QString> book;
    for (const auto& row : ctx.db.fetchall(
             QStringLiteral("SELECT full_name, company, mobile FROM contacts WHERE is_active = 1"))) {
        const QString mobile = base::text_of(row.value(QStringLiteral("mobile")));
        if (mobile.isEmpty())
            continue;
        for (const char* field : {"full_name", "company"}) {
            const QString name = base::trimmed_text(base::text_of(row.value(QString::fromLatin1(field))));
            if (!name.isEmpty() && !book.contains(name))
                book.insert(name, mobile);
        }
    }
    return book;
}

}  // namespace

QList<QVariantMap> sms_recipients(Context& ctx, const QList<QVariantMap>& rows)
{
    const QHash<QString, QString> book = contact_numbers(ctx);
    QHash<QString, QString> kept;
    for (const auto& [code, mobile] : phones(ctx))
        kept.insert(code, mobile);
    const QString site = app::services::share::link(ctx);
    QList<QVariantMap> out;
    out.reserve(rows.size());
    for (const QVariantMap& row : rows) {
        const QString name = base::trimmed_text(base::text_of(row.value(QStringLiteral("name"))));
        const QString code = base::trimmed_text(base::text_of(row.value(QStringLiteral("code"))));
        QString raw = code.isEmpty() ? QString() : kept.value(code);
        if (raw.isEmpty())
            raw = book.value(name);
        const std::optional<QString> mobile = app::core::sms_gateway::normalize_mobile(raw);
        out.append({{QStringLiteral("name"), name},
                    {QStringLiteral("customer"), name},
                    {QStringLiteral("link"), site},
                    {QStringLiteral("raw"), raw},
                    {QStringLiteral("mobile"), mobile.value_or(QString())},
                    {QStringLiteral("valid"), mobile.has_value()}});
    }
    return out;
}

}  // namespace app::services::portal
