// One work of a company on its web host at a time, in the whole program: the
// publish from any place, the connection test, the path finding and the visit
// counter's set-up. Only the program that holds the company writable runs
// them (a second window of it opens the company only to look).
#include "app/services/portal/portal.h"

#include "app/core/db/db.h"
#include "app/services/base/base.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>

namespace app::services::portal {

using base::ServiceError;

namespace {

QMutex& claims_mutex()
{
    static QMutex mutex;
    return mutex;
}

// The company (by its file) → the work that holds its host.
QHash<QString, HostWork>& claims()
{
    static QHash<QString, HostWork> held;
    return held;
}

QString company_key(Context& ctx)
{
    return QFileInfo(ctx.db.path()).absoluteFilePath();
}

// A second publish hears that the first one's result is still to come; any
// other pair that the host is busy for a moment.
QString refusal(HostWork running, HostWork asked)
{
    return running == HostWork::Publish && asked == HostWork::Publish ? PUBLISH_BUSY_TEXT : HOST_BUSY_TEXT;
}

}  // namespace

std::optional<HostWork> host_work(Context& ctx)
{
    const QString key = company_key(ctx);
    const QMutexLocker lock(&claims_mutex());
    const auto found = claims().constFind(key);
    if (found == claims().cend())
        return std::nullopt;
    return *found;
}

QString host_busy(Context& ctx, HostWork work)
{
    if (ctx.db.is_read_only())
        return READ_ONLY_HOST_TEXT;
    const std::optional<HostWork> running = host_work(ctx);
    return running ? refusal(*running, work) : QString();
}

HostClaim::HostClaim(Context& ctx, HostWork work) : key_(company_key(ctx))
{
    // The claims are this program's: another program holding the company
    // writable cannot see them, so a window that only looks runs no work.
    if (ctx.db.is_read_only())
        throw ServiceError(READ_ONLY_HOST_TEXT);
    const QMutexLocker lock(&claims_mutex());
    const auto found = claims().constFind(key_);
    if (found != claims().cend())
        throw ServiceError(refusal(*found, work));
    claims().insert(key_, work);
}

HostClaim::~HostClaim()
{
    const QMutexLocker lock(&claims_mutex());
    claims().remove(key_);
}

}  // namespace app::services::portal
