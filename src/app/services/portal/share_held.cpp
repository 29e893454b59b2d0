// What this computer put on the host, read from its upload state: the
// account packages at the saved place and at the earlier places, what a
// publish takes down of them, and what is said of that.
#include "app/services/portal/share.h"

#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/text.h"
#include "app/services/portal/internal.h"
#include "app/services/portal/portal.h"
#include "app/services/portal/site/site.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace app::services::share {

namespace wh = app::core::webhost;
namespace portal = app::services::portal;
namespace portal_site = app::services::portal_site;

namespace {

const auto HELD_LOG = app::core::log::get(QStringLiteral("app.services.share"));

}  // namespace

namespace {

// The path below the site folder of the package sealed for `user` under the
// document salt `salt`.
QString package_path(const QString& salt, const QString& user)
{
    return PACKAGES_DIR + QLatin1Char('/') + portal_site::account_key(salt, user) + QStringLiteral(".json");
}

bool is_package(const QString& rel)
{
    static const QRegularExpression package(QStringLiteral("^d/[0-9a-f]{64}\\.json$"));
    return package.match(rel).hasMatch();
}

// The login, server and port of an upload state's name: what a connection
// reaches; the folder follows from its first "/".
QString login_of(const QString& target)
{
    return target.left(target.indexOf(u'/'));
}

// The marks of SEALED_BEFORE_KEY: place → package path → digest. A text that
// is not such an object marks nothing.
using Marks = QHash<QString, QHash<QString, QString>>;

Marks marks_of(const QString& text)
{
    Marks out;
    const QJsonObject places = QJsonDocument::fromJson(text.toUtf8()).object();
    for (auto place = places.begin(); place != places.end(); ++place) {
        const QJsonObject packages = place.value().toObject();
        for (auto package = packages.begin(); package != packages.end(); ++package)
            if (package.value().isString() && is_package(package.key()))
                out[place.key()].insert(package.key(), package.value().toString());
    }
    return out;
}

// Whether the package `rel`, listed with `digest` at `place`, is the one that
// was there when its account's login changed.
bool superseded_at(const Marks& marks, const QString& place, const QString& rel, const QString& digest)
{
    const auto found = marks.constFind(place);
    return found != marks.constEnd() && !digest.isEmpty() && found->value(rel) == digest;
}

}  // namespace

namespace detail {

Held on_host_of(Context& ctx, const std::optional<WebHost>& host, const QList<QVariantMap>& accounts)
{
    Held out;
    if (!host)
        return out;
    const QString salt = portal_site::stored_doc_salt(ctx);
    QHash<QString, QVariantMap> by_path;
    for (const QVariantMap& account : accounts) {
        if (salt.isEmpty())
            break;
        by_path.insert(package_path(salt, account.value(QStringLiteral("user")).toString()), account);
    }
    const QString saved = wh::_target_of(*host);
    out.counts.place = saved;
    const Marks marks = marks_of(base::text_of(ctx.db.get_setting(SEALED_BEFORE_KEY, QString())));
    for (const auto& [target, state] : wh::_load_states(site_dir(ctx))) {
        if (target == saved) {
            for (const auto& [rel, digest] : state) {
                if (rel == PAGE)
                    out.counts.page = true;
                if (!is_package(rel))
                    continue;
                ++out.counts.packages;
                const auto found = by_path.constFind(rel);
                if (found == by_path.constEnd()) {
                    ++out.counts.unserved;
                    continue;
                }
                out.counts.standing.insert(found->value(QStringLiteral("user")).toString());
                if (found->value(QStringLiteral("password")).toString().isEmpty()) {
                    ++out.counts.unreadable;
                    out.unreadable_paths.insert(rel);
                }
            }
            continue;
        }
        EarlierPlace place{target, login_of(target) == login_of(saved)};
        QSet<QString> old_login;
        for (const auto& [rel, digest] : state) {
            if (!is_package(rel))
                continue;
            ++place.packages;
            if (!by_path.contains(rel)) {
                ++place.unserved;
                old_login.insert(rel);
            } else if (superseded_at(marks, target, rel, digest)) {
                ++place.superseded;
                old_login.insert(rel);
            }
        }
        if (place.packages == 0)
            continue;
        if (place.reachable && !old_login.isEmpty())
            out.reachable_unserved.append({target, old_login});
        out.counts.earlier.append(place);
    }
    return out;
}

// Takes down, at each earlier place the saved login reaches, the packages
// that open there with an old login (of accounts no longer served, or sealed
// before the account's password changed); the rest of what stands there
// stays as it is.
// A failure there leaves them for the next publish, which tries again.
void take_down_earlier(const WebHost& host, const Held& held, const QString& site, int timeout,
                       const StopTest& stop)
{
    for (const auto& [target, unserved] : held.reachable_unserved) {
        if (stop && stop())
            return;
        WebHost there = host;
        there.base_path = target.mid(target.indexOf(u'/'));
        there.company_slug.clear();
        QSet<QString> keep;
        for (const auto& [rel, digest] : wh::_load_state(site, target))
            if (!unserved.contains(rel))
                keep.insert(rel);
        try {
            wh::_prune_remote(there, site, keep, timeout, stop);
        } catch (const std::exception& e) {
            HELD_LOG.info(QStringLiteral("reports left at an earlier place for the next publish: %1")
                         .arg(QString::fromUtf8(e.what())));
        }
    }
}

int ready_of(const QList<QVariantMap>& accounts)
{
    return int(std::count_if(accounts.begin(), accounts.end(), [](const QVariantMap& account) {
        return !account.value(QStringLiteral("password")).toString().isEmpty();
    }));
}

}  // namespace detail

OnHost on_host(Context& ctx)
{
    return detail::on_host_of(ctx, portal::host_of(ctx), portal_site::accounts(ctx)).counts;
}

OnHost held_on_host(Context& ctx)
{
    try {
        return on_host(ctx);
    } catch (const std::exception&) {
        return {};
    }
}

namespace {

// Of what a publish takes down: the packages of accounts no longer served,
// and the superseded ones.
int removed_to_take_down(const OnHost& held)
{
    int n = held.unserved;
    for (const EarlierPlace& place : held.earlier)
        if (place.reachable)
            n += place.unserved;
    return n;
}

int superseded_to_take_down(const OnHost& held)
{
    int n = 0;
    for (const EarlierPlace& place : held.earlier)
        if (place.reachable)
            n += place.superseded;
    return n;
}

}  // namespace

int to_take_down(const OnHost& held)
{
    return removed_to_take_down(held) + superseded_to_take_down(held);
}

QStringList to_take_down_texts(const OnHost& held)
{
    QStringList said;
    if (const int removed = removed_to_take_down(held); removed > 0)
        said << REMOVED_ON_HOST_TEXT.arg(removed);
    if (const int superseded = superseded_to_take_down(held); superseded > 0)
        said << SUPERSEDED_TEXT.arg(superseded);
    return said;
}

QStringList out_of_reach_texts(const OnHost& held)
{
    QStringList said;
    for (const EarlierPlace& place : held.earlier) {
        if (place.reachable)
            continue;
        // The name is the user's own settings: a user name of any letters
        // keeps its order inside the Persian sentence.
        const QString name = app::core::text::ltr(place.place);
        if (place.unserved > 0)
            said << EARLIER_PLACE_TEXT.arg(QString::number(place.unserved), name);
        if (place.superseded > 0)
            said << SUPERSEDED_OUT_OF_REACH_TEXT.arg(QString::number(place.superseded), name);
    }
    return said;
}

QString taken_down_text(const OnHost& before, const OnHost& after, Unreadable unreadable)
{
    QStringList said;
    const QStringList out_of_reach = out_of_reach_texts(after);
    // The packages go in the clean-up after the page, which may not finish.
    if (to_take_down(after) > 0) {
        said << to_take_down_texts(after).join(u' ')
                    + QStringLiteral(" پاک کردن فایل‌های جامانده تمام نشد؛ یک بار دیگر «ارسال به هاست» را بزنید.");
    } else {
        // An old login is said to open nothing only while nothing opens with
        // it anywhere this computer put the site.
        if (removed_to_take_down(before) > 0
            || (unreadable == Unreadable::TakeDown && before.unreadable > after.unreadable))
            said << (out_of_reach.isEmpty()
                         ? QStringLiteral("گزارش حساب‌هایی که دیگر منتشر نمی‌شوند از روی هاست برداشته شد و با نام "
                                          "کاربری و رمز قبلی باز نمی‌شود.")
                         : QStringLiteral("گزارش حساب‌هایی که دیگر منتشر نمی‌شوند از هر جایی که این تنظیمات هاست به "
                                          "آن می‌رسد برداشته شد."));
        if (superseded_to_take_down(before) > 0)
            said << (out_of_reach.isEmpty()
                         ? QStringLiteral("گزارش قبلی حساب‌هایی که رمزشان عوض شده از جایی که این رایانه پیش‌تر سایت "
                                          "را گذاشت برداشته شد و با رمز قبلی باز نمی‌شود.")
                         : QStringLiteral("گزارش قبلی حساب‌هایی که رمزشان عوض شده از هر جایی که این تنظیمات هاست به "
                                          "آن می‌رسد برداشته شد."));
    }
    said << out_of_reach;
    if (after.unreadable > 0)
        said << UNREADABLE_ON_HOST_TEXT.arg(after.unreadable);
    return said.join(QStringLiteral("\n\n"));
}

TakeDownQuestion take_down_question(Context& ctx)
{
    const QList<QVariantMap> accounts = portal_site::accounts(ctx);
    const OnHost held = detail::on_host_of(ctx, portal::host_of(ctx), accounts).counts;
    TakeDownQuestion out;
    out.unreadable = held.unreadable;
    out.declined_publishes = detail::ready_of(accounts) > 0 || to_take_down(held) > 0;
    if (held.unreadable == 0)
        return out;
    out.text = QStringLiteral("رمز %1 حساب روی این رایانه خوانده نمی‌شود (کلید رمزها در پوشه داده‌ها از نو ساخته شده "
                              "یا همراه پوشه نیامده است)، ولی گزارش آن‌ها هنوز روی هاست است و مشتری با رمز قبلی بازش "
                              "می‌کند. برای نگه داشتن گزارش هر کدام، رمزش را در «نام کاربری و رمز» دوباره بگذارید.\n\n"
                              "گزارش این %1 حساب از روی هاست برداشته شود؟ ")
                   .arg(held.unreadable)
               + (out.declined_publishes
                      ? QStringLiteral("با «خیر» گزارششان همان‌طور روی هاست می‌ماند و بقیه فرستاده می‌شود.")
                      : QStringLiteral("با «خیر» چیزی فرستاده نمی‌شود و گزارششان همان‌طور روی هاست می‌ماند."));
    return out;
}


PackagePlaces package_places(Context& ctx, const QString& user)
{
    PackagePlaces out;
    const std::optional<WebHost> host = portal::host_of(ctx);
    const QString salt = portal_site::stored_doc_salt(ctx);
    if (!host || salt.isEmpty())
        return out;
    const QString rel = package_path(salt, user);
    const QString saved = wh::_target_of(*host);
    for (const auto& [target, state] : wh::_load_states(site_dir(ctx))) {
        const bool listed = std::any_of(state.begin(), state.end(), [&](const auto& entry) { return entry.first == rel; });
        if (!listed)
            continue;
        if (target == saved)
            out.saved = true;
        else if (login_of(target) == login_of(saved))
            out.reachable << target;
        else
            out.out_of_reach << target;
    }
    return out;
}

bool package_on_host(Context& ctx, const QString& user)
{
    const PackagePlaces places = package_places(ctx, user);
    return places.saved || !places.reachable.isEmpty() || !places.out_of_reach.isEmpty();
}

QString SealedBefore::marked(const QString& stored) const
{
    Marks marks = marks_of(stored);
    for (const auto& [target, state] : states)
        for (const auto& [rel, digest] : state)
            if (paths.contains(rel) && !digest.isEmpty())
                marks[target].insert(rel, digest);
    // A mark that no longer holds (the package replaced or taken down there,
    // or the place's state gone) is dropped, so the setting stays small.
    QJsonObject out;
    for (const auto& [target, state] : states) {
        const auto found = marks.constFind(target);
        if (found == marks.constEnd())
            continue;
        QJsonObject packages;
        for (const auto& [rel, digest] : state)
            if (found->value(rel) == digest && !digest.isEmpty())
                packages.insert(rel, digest);
        if (!packages.isEmpty())
            out.insert(target, packages);
    }
    return QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact));
}

SealedBefore _sealed_before(Context& ctx, const QStringList& users)
{
    SealedBefore out;
    // Without a salt nothing was built here: no place holds a package of theirs.
    const QString salt = portal_site::stored_doc_salt(ctx);
    if (salt.isEmpty())
        return out;
    // A site folder that cannot be made holds no state: nothing to mark.
    try {
        out.states = wh::_load_states(site_dir(ctx));
    } catch (const std::exception& e) {
        HELD_LOG.info(QStringLiteral("upload state not read for a changed login: %1").arg(QString::fromUtf8(e.what())));
        return out;
    }
    for (const QString& user : users)
        out.paths.insert(package_path(salt, user));
    return out;
}

}  // namespace app::services::share
