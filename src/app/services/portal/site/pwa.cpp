/*
 * Builds the files that let a browser install the report site as an app: a manifest, a service
 * worker script and two PNG icons. pwa_files gathers them as pairs of file name and bytes, calling
 * pwa_manifest for the JSON. The manifest takes its name from the company record in the database
 * and falls back to the program's name. Both functions look for an icon through _pwa_icon_bytes,
 * so the manifest lists an icon on the same test that decides whether its bytes are delivered.
 */
#include "app/services/portal/site/site.h"

#include "app/config.h"
#include "app/core/json.h"

#include <QFile>
#include <QFileInfo>

namespace app::services::portal_site {

namespace {

using app::core::json::quote;

constexpr int SHORT_NAME_LENGTH = 12;

// Counts code points, not UTF-16 units, so the cut never splits a surrogate pair. "Silver Lake
// Foods" is cut to "Silver Lake " (12 code points) and then loses its trailing space, giving
// "Silver Lake".
QString short_name_of(const QString& name)
{
    const QList<uint> cps = name.toUcs4();
    if (cps.size() <= SHORT_NAME_LENGTH)
        return name;
    const QString cut = QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData()), SHORT_NAME_LENGTH);
    qsizetype end = cut.size();
    while (end > 0 && cut[end - 1].isSpace())
        --end;
    const QString out = cut.left(end);
    // Empty only when the first twelve code points are all white space.
    return out.isEmpty() ? app::config::APP_NAME_FA : out;
}

QString icon_entry(const QString& src, const QString& sizes, bool maskable)
{
    // The object stays open here because the purpose member, with its leading comma, may still
    // follow.
    QString out = QStringLiteral("    {\n      \"src\": %1,\n      \"sizes\": %2,\n      \"type\": \"image/png\"")
                      .arg(quote(src), quote(sizes));
    if (maskable)
        out += QStringLiteral(",\n      \"purpose\": \"any maskable\"");
    return out + QStringLiteral("\n    }");
}

}  // namespace

// Built on the first call and then shared by reference. The script spells out its file names
// instead of using the PWA_ constants, so a rename has to be made in both places.
const QString& PWA_SW_JS()
{
    // Changing CACHE makes the activate step delete the older caches; until then cacheFirst goes
    // on serving the stored manifest and icons. The install step uses allSettled so that an icon
    // missing from the site does not stop the worker from installing. store() clones the response
    // because a body can be read only once, and the page needs the original.
    static const QString script = QStringLiteral(R"JS(// Service worker of the Velcurin report site, cache version v2.
// The page always comes from the network while it answers, so a reader never
// sees a stale report; its cached copy only stands in when there is no
// connection. The manifest and the icons, which change with the program rather
// than with each publish, are served from the cache first. Nothing else is
// stored or answered here: the sealed packages (d/) and the visit counter go to
// the network every time.
const CACHE = "velcurin-portal-v2";
const STATIC = ["manifest.json", "pwa-192.png", "pwa-512.png"];

self.addEventListener("install", (event) => {
  event.waitUntil(
    caches.open(CACHE)
      .then((cache) => Promise.allSettled(STATIC.map((url) => cache.add(url))))
      .then(() => self.skipWaiting())
  );
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names.filter((name) => name !== CACHE).map((name) => caches.delete(name))))
      .then(() => self.clients.claim())
  );
});

function store(request, response) {
  if (response && response.status >= 200 && response.status < 300) {
    const copy = response.clone();
    caches.open(CACHE).then((cache) => cache.put(request, copy)).catch(() => {});
  }
  return response;
}

function networkFirst(request) {
  return fetch(request)
    .then((response) => store(request, response))
    .catch(() => caches.match(request, { ignoreSearch: true }));
}

function cacheFirst(request) {
  return caches.match(request).then((hit) => {
    if (hit) return hit;
    return fetch(request).then((response) => store(request, response));
  });
}

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  const scope = new URL(self.registration.scope);
  if (!url.pathname.startsWith(scope.pathname)) return;
  const name = url.pathname.slice(scope.pathname.length);
  if (request.mode === "navigate" || request.destination === "document") {
    event.respondWith(networkFirst(request));
    return;
  }
  if (STATIC.includes(name) && url.search === "") event.respondWith(cacheFirst(request));
});
)JS");
    return script;
}

// No company record and a blank name are treated alike: both yield the program's name.
QString _pwa_company(Context& ctx)
{
    const auto info = ctx.db.company_info();
    const QString name = info ? base::trimmed_text(base::text_of(info->value(QStringLiteral("name")))) : QString();
    return name.isEmpty() ? app::config::APP_NAME_FA : name;
}

// The first folder with a readable file wins; a file that exists but cannot be opened passes the
// search on to the next folder. An empty file still counts as found, since only nullopt means
// there is no icon.
std::optional<QByteArray> _pwa_icon_bytes(const QString& name)
{
    // The icons are drawn from the program's mark when it is built and
    // installed with its resources; a program run from its build folder reads
    // them there.
    QStringList folders{app::config::RESOURCES() + QStringLiteral("/icons")};
#ifdef VELCURIN_BUILD_PWA_ICONS
    folders << QStringLiteral(VELCURIN_BUILD_PWA_ICONS);
#endif
    for (const QString& folder : folders) {
        const QString path = folder + QLatin1Char('/') + name;
        if (!QFileInfo(path).isFile())
            continue;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            return file.readAll();
    }
    return std::nullopt;
}

QString pwa_manifest(Context& ctx)
{
    const QString name = _pwa_company(ctx);
    QStringList icons;
    // The bytes are read only to learn whether the icon is available, then dropped.
    if (_pwa_icon_bytes(PWA_ICON_192))
        icons << icon_entry(PWA_ICON_192, QStringLiteral("192x192"), false);
    if (_pwa_icon_bytes(PWA_ICON_512))
        icons << icon_entry(PWA_ICON_512, QStringLiteral("512x512"), true);
    const QString icon_list = icons.isEmpty() ? QStringLiteral("[]")
                                              : QStringLiteral("[\n") + icons.join(QStringLiteral(",\n"))
                                                    + QStringLiteral("\n  ]");
    // All three values go into one arg() call, so a company name containing "%2" is not taken for
    // a placeholder. The "." in start_url and scope resolves against the manifest's own address,
    // which lets the site live in any folder.
    return QStringLiteral("{\n"
                          "  \"name\": %1,\n"
                          "  \"short_name\": %2,\n"
                          "  \"start_url\": \".\",\n"
                          "  \"scope\": \".\",\n"
                          "  \"display\": \"standalone\",\n"
                          "  \"background_color\": \"#0B1220\",\n"
                          "  \"theme_color\": \"#12508F\",\n"
                          "  \"icons\": %3\n"
                          "}")
        .arg(quote(name), quote(short_name_of(name)), icon_list);
}

QList<QPair<QString, QByteArray>> pwa_files(Context& ctx)
{
    QList<QPair<QString, QByteArray>> files;
    files.append({PWA_MANIFEST, pwa_manifest(ctx).toUtf8()});
    files.append({PWA_SW, PWA_SW_JS().toUtf8()});
    // A missing icon is left out without an error, so the list holds two to four entries.
    for (const QString& icon : {PWA_ICON_192, PWA_ICON_512})
        if (auto bytes = _pwa_icon_bytes(icon))
            files.append({icon, *bytes});
    return files;
}

}  // namespace app::services::portal_site
