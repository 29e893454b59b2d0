#include "app/core/webhost/internal.h"
#include "app/core/webhost/webhost.h"

#include <algorithm>

namespace app::core::webhost {

using detail::join;
using detail::last_piece;

QStringList list_customers(const WebHost& cfg)
{
    const ConnectionPtr ftp = connect(cfg);
    const detail::Quitter quitter(*ftp);
    QStringList names;
    for (const QString& folder : _walk_remote(*ftp, cfg.remote_root()).second)
        names << last_piece(folder);
    // By character code, as the host would sort them: upper case before lower.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    return names;
}

Removal delete_folders(const WebHost& cfg, const QVariantList& names)
{
    const QString root = cfg.remote_root();
    Removal removed;
    const ConnectionPtr ftp = connect(cfg);
    const detail::Quitter quitter(*ftp);
    for (const QVariant& element : names) {
        QString name = element.isNull() ? QString() : element.toString().trimmed();
        while (name.startsWith(u'/'))
            name.remove(0, 1);
        while (name.endsWith(u'/'))
            name.chop(1);
        const bool control = std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x20; });
        if (name.isEmpty() || control || name.contains(u'/') || name == QLatin1String(".")
            || name == QLatin1String(".."))
            continue;
        _delete_tree(*ftp, join(root, name), removed);
    }
    return removed;
}

Removal delete_all(const WebHost& cfg)
{
    if (!cfg.own_folder())
        throw WebHostError(QStringLiteral("برای حذف گروهی، «پوشه این شرکت» باید تعیین شده باشد تا "
                                          "فقط اطلاعات همین شرکت پاک شود."));
    const ConnectionPtr ftp = connect(cfg);
    const detail::Quitter quitter(*ftp);
    Removal removed;
    detail::delete_contents(*ftp, cfg.remote_root(), removed);
    return removed;
}

}  // namespace app::core::webhost
