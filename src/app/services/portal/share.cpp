// The report site's local folders, its build and status, and the publishing
// road to the web host; what the host holds of it is read in share_held.cpp.
#include "app/services/portal/share.h"

#include "app/core/db/db.h"
#include "app/core/jalali.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/text.h"
#include "app/services/portal/internal.h"
#include "app/services/portal/portal.h"
#include "app/services/portal/site/site.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace app::services::share {

namespace wh = app::core::webhost;
namespace portal = app::services::portal;
namespace portal_site = app::services::portal_site;
using app::core::json::OrderedMap;

namespace {

const auto LOG = app::core::log::get(QStringLiteral("app.services.share"));

QString join_path(const QString& dir, const QString& name)
{
    return dir + QLatin1Char('/') + name;
}

void make_dir(const QString& path)
{
    if (!QDir().mkpath(path))
        throw std::runtime_error("cannot create the folder " + path.toStdString());
}

QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes through a new file renamed over the old one, so that the archive's
// hard links keep the bytes they were made with. Equal bytes are left alone.
void write_file(const QString& path, const QByteArray& bytes, bool unless_equal = false)
{
    if (unless_equal && QFileInfo(path).isFile() && QFileInfo(path).size() == bytes.size() && file_bytes(path) == bytes)
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
}

// Makes `path` name the very file `source` names (a package of the site
// build's cache): a new hard link renamed over it, or a copy where the file
// system refuses links. A `path` that already names it is left alone, unread.
void place_file(const QString& source, const QString& path)
{
    namespace fs = std::filesystem;
    const fs::path from(source.toStdString());
    const fs::path to(path.toStdString());
    std::error_code ec;
    if (fs::equivalent(from, to, ec) && !ec)
        return;
    const fs::path temp(to.string() + ".new");
    fs::remove(temp, ec);
    ec.clear();
    fs::create_hard_link(from, temp, ec);
    if (ec) {
        ec.clear();
        fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec);
    }
    if (!ec)
        fs::rename(temp, to, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw std::runtime_error("cannot write " + path.toStdString() + ": " + ec.message());
    }
}

// A file that is already gone is no failure; one that cannot be deleted is.
void remove_file(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return;
    if (!file.remove() && file.exists())
        throw std::runtime_error("cannot delete " + path.toStdString() + ": " + file.errorString().toStdString());
}

void remove_entry(const QFileInfo& info)
{
    if (info.isDir() && !info.isSymLink())
        QDir(info.absoluteFilePath()).removeRecursively();  // what stays is tried again next build
    else
        remove_file(info.absoluteFilePath());
}

// Everything but the page, the upload state and the packages folder goes; in
// the packages folder, everything but the packages of this build.
void clean_site(const QString& site, const QSet<QString>& packages)
{
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QFileInfo& info : QDir(site).entryInfoList(all)) {
        const QString name = info.fileName();
        if ((name == PAGE || name == wh::STATE_NAME) && info.isFile())
            continue;
        if (name == PACKAGES_DIR && info.isDir() && !info.isSymLink())
            continue;
        remove_entry(info);
    }
    const QString d = join_path(site, PACKAGES_DIR);
    for (const QFileInfo& info : QDir(d).entryInfoList(all))
        if (!(info.isFile() && packages.contains(info.fileName())))
            remove_entry(info);
}

// Hard links of every file of the site (the upload state excepted) in a fresh
// folder of the day; a copy where the file system refuses links.
void archive_site(const QString& site, const QString& day_dir)
{
    if (QFileInfo::exists(day_dir))
        QDir(day_dir).removeRecursively();
    namespace fs = std::filesystem;
    const fs::path from(site.toStdString());
    const fs::path to(day_dir.toStdString());
    std::error_code ec;
    fs::create_directories(to, ec);
    if (ec)
        throw std::runtime_error("cannot create the archive folder " + day_dir.toStdString() + ": " + ec.message());
    for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path rel = fs::relative(it->path(), from);
        const fs::path target = to / rel;
        if (it->is_directory()) {
            fs::create_directories(target);
            continue;
        }
        if (!it->is_regular_file() || rel.filename().string() == wh::STATE_NAME.toStdString())
            continue;
        fs::create_hard_link(it->path(), target, ec);
        if (ec) {
            ec.clear();
            fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing);
        }
    }
}

// Only the newest `keep` day folders stay; names are zero-padded Jalali dates,
// so the oldest sort first.
void prune_archive(const QString& archive, int keep)
{
    static const QRegularExpression day(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    QStringList days;
    for (const QString& name : QDir(archive).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (day.match(name).hasMatch())
            days << name;
    std::sort(days.begin(), days.end());
    for (qsizetype n = 0; n + keep < days.size(); ++n)
        QDir(join_path(archive, days[n])).removeRecursively();
}

QVariantMap to_map(const OrderedMap& ordered)
{
    QVariantMap out;
    for (const auto& [key, value] : ordered.pairs)
        out.insert(key, value);
    return out;
}

int whole(const QVariant& value)
{
    bool ok = false;
    const int n = value.toInt(&ok);
    return ok ? n : 0;
}

// «توقف» heard between the steps of the build or of the repair's search.
struct Stopped {};

// The first three failed files, and what to do when one of them is someone
// else's file.
QString failed_text(const QStringList& failed)
{
    QString text = failed.mid(0, 3).join(QStringLiteral("؛ "));
    if (std::any_of(failed.begin(), failed.end(), [](const QString& line) { return line.endsWith(wh::NOT_OURS_NOTE); }))
        text += QLatin1Char('\n') + wh::NOT_OURS_ADVICE;
    return text;
}

// Records the publish's results as the host's last one, through one mark
// taken when the publish began: only for the host the attempt used while it is
// still the saved one, and never over a result that another contact with the
// host recorded since the publish began or last recorded. A publish that went
// on by itself after its window closed thus never writes over a newer result,
// nor tells of a host the user has since replaced.
class Recorder {
public:
    // The count is taken now; the host is each attempt's own (a second attempt
    // reads the settings afresh).
    explicit Recorder(Context& ctx) : ctx_(ctx), mark_(portal::mark_host_result(ctx, WebHost()))
    {
        mark_.publish = true;
    }
    void note(const WebHost& host, bool ok, const QString& error, bool published = false)
    {
        mark_.host = host;
        switch (portal::note_host_result(ctx_, mark_, ok, error, published)) {
        case portal::HostNoted::Recorded:
            return;
        case portal::HostNoted::OtherHost:
            LOG.info(QStringLiteral("publish result not recorded: another host is saved now"));
            return;
        case portal::HostNoted::Newer:
            LOG.info(QStringLiteral("publish result not recorded over a newer result: %1")
                         .arg(ok ? QStringLiteral("ok") : error));
            return;
        }
    }

private:
    Context& ctx_;
    portal::HostResultMark mark_;
};

}  // namespace

QString root(Context& ctx)
{
    QString uid = base::text_of(ctx.db.company_uid()).trimmed();
    static const QRegularExpression safe(QStringLiteral("^[0-9A-Za-z_-]+$"));
    if (!safe.match(uid).hasMatch())
        uid = portal::_safe(ctx.db.company_info() ? ctx.db.company_info()->value(QStringLiteral("name")) : QVariant());
    const QString path = join_path(portal::work_root(ctx), uid);
    make_dir(path);
    return path;
}

QString site_dir(Context& ctx, bool create)
{
    const QString path = join_path(root(ctx), SITE_DIR);
    if (create)
        make_dir(path);
    return path;
}

QString archive_dir(Context& ctx)
{
    return join_path(root(ctx), ARCHIVE_DIR);
}

QString link(Context& ctx)
{
    const std::optional<WebHost> host = portal::host_of(ctx);
    if (!host || !portal::host_enabled(ctx))
        return {};
    return host->url_of();
}

QString _built_at(const QString& page)
{
    const QFileInfo info(page);
    if (!info.exists())
        return {};
    return app::core::jalali::from_gregorian(info.lastModified().toLocalTime().date());
}

QVariantMap status(Context& ctx)
{
    const std::optional<WebHost> host = portal::host_of(ctx);
    const bool host_set = host.has_value();
    const QList<QVariantMap> accounts = portal_site::accounts(ctx);
    const int ready = detail::ready_of(accounts);
    QStringList no_password;
    QStringList password_lost;
    for (const QVariantMap& account : accounts) {
        if (!account.value(QStringLiteral("password")).toString().isEmpty())
            continue;
        no_password << account.value(QStringLiteral("user")).toString();
        if (account.value(QStringLiteral("password_lost")).toBool())
            password_lost << account.value(QStringLiteral("user")).toString();
    }
    const QVariantMap state = portal::host_state(ctx);
    const QString page = join_path(site_dir(ctx), PAGE);
    const bool host_on = portal::host_enabled(ctx);
    const OnHost held = detail::on_host_of(ctx, host, accounts).counts;
    // What the site's status says is about the published page, by the last
    // publish: a contact that went well (a connection test) published
    // nothing, and one that failed after it takes no page down. Such a failure
    // is told beside it (`contact_error`).
    const QString published = state.value(QStringLiteral("last_publish")).toString();
    const QString publish_error = state.value(QStringLiteral("publish_error")).toString();
    const QString contact_error = state.value(QStringLiteral("error")).toString();
    QString page_state = QStringLiteral("untested");
    if (!publish_error.isEmpty())
        page_state = QStringLiteral("failed");
    else if (!published.isEmpty())
        page_state = QStringLiteral("ok");
    QString site_state = state.value(QStringLiteral("state")).toString();
    if (site_state != QLatin1String("unset") && site_state != QLatin1String("off"))
        site_state = page_state;
    return {{QStringLiteral("host_set"), host_set},
            {QStringLiteral("host_on"), host_on},
            {QStringLiteral("state"), site_state},
            {QStringLiteral("page_state"), host_set ? page_state : QString()},
            {QStringLiteral("error"), publish_error},
            {QStringLiteral("contact_error"), contact_error == publish_error ? QString() : contact_error},
            {QStringLiteral("last_ok"), published},
            {QStringLiteral("accounts"), int(accounts.size())},
            {QStringLiteral("ready"), ready},
            {QStringLiteral("no_password"), no_password},
            {QStringLiteral("password_lost"), password_lost},
            {QStringLiteral("built_at"), _built_at(page)},
            {QStringLiteral("link"), link(ctx)},
            {QStringLiteral("can_publish"),
             host_set && host_on && (ready > 0 || to_take_down(held) > 0 || held.unreadable > 0)}};
}

QString why_not(Context& ctx)
{
    const QVariantMap s = status(ctx);
    if (!s.value(QStringLiteral("host_set")).toBool())
        return QStringLiteral("اتصال هاست تنظیم نشده است. در تب «اتصال و تنظیمات» آدرس سرور، نام کاربری، رمز و آدرس "
                              "عمومی را وارد کنید.");
    if (!s.value(QStringLiteral("host_on")).toBool())
        return portal::PUBLISHING_OFF_TEXT;
    // With no account ready, a publish still takes down the packages the host
    // holds of accounts no longer served, or those of accounts whose password
    // cannot be read here when the user says so.
    if (s.value(QStringLiteral("can_publish")).toBool())
        return {};
    if (s.value(QStringLiteral("accounts")).toInt() == 0)
        return QStringLiteral("هنوز برای هیچ مشتری‌ای نام کاربری و رمز نساخته‌اید. در تب «اشتراک با مشتریان» روی هر "
                              "مشتری دکمه «نام کاربری و رمز» را بزنید.");
    if (s.value(QStringLiteral("ready")).toInt() == 0)
        return no_ready_account_text(s.value(QStringLiteral("no_password")).toStringList(),
                                     s.value(QStringLiteral("password_lost")).toStringList());
    return {};
}

int archive_keep(Context& ctx)
{
    const double stored = ctx.db.get_float(KEEP_KEY, KEEP_DEFAULT);
    if (!std::isfinite(stored))
        return KEEP_DEFAULT;
    return int(std::clamp(std::trunc(stored), double(KEEP_MIN), double(KEEP_MAX)));
}

QString _marker(const QString& stamp, qint64 accounts)
{
    const QByteArray digest = QCryptographicHash::hash((stamp + QString::number(accounts)).toUtf8(),
                                                       QCryptographicHash::Sha256);
    const quint64 n = qFromBigEndian<quint64>(digest.constData()) % 10000000000ULL;
    return QStringLiteral("vc-build-%1").arg(n, 10, 10, QLatin1Char('0'));
}

QString _mark_page(const QString& page, const QString& marker)
{
    const QString head = QStringLiteral("</head>");
    const qsizetype at = page.indexOf(head);
    if (at < 0)
        return page;
    QString out = page;
    out.insert(at, QStringLiteral("<meta name=\"vc-build\" content=\"") + marker + QStringLiteral("\">"));
    return out;
}

QVariantMap build(Context& ctx, const std::function<void(int, int, const QString&)>& progress, bool packageless,
                  const QSet<QString>& keep)
{
    const QString base = root(ctx);
    const portal_site::BuildResult built
        = portal_site::build_site(ctx, QVariant(), QVariant(), join_path(base, CACHE_DIR), progress, packageless);
    const QString stamp = app::core::jalali::now_str();
    QVariantMap result = to_map(built.summary);
    const QString marker = _marker(stamp, built.summary.value(QStringLiteral("accounts")).toLongLong());
    const QString page = _mark_page(built.page, marker);

    const QString site = site_dir(ctx, true);
    QSet<QString> package_names = keep;
    for (const auto& [rel, text] : built.packages)
        package_names.insert(QFileInfo(rel).fileName());
    clean_site(site, package_names);

    // Packages first and the page last: a build cut short never leaves a page
    // that points at packages not yet written.
    make_dir(join_path(site, PACKAGES_DIR));
    for (const auto& [rel, text] : built.packages) {
        const auto cached = built.cached.constFind(rel);
        if (cached != built.cached.cend())
            place_file(*cached, join_path(site, rel));
        else
            write_file(join_path(site, rel), text.toUtf8(), true);
    }
    QStringList pwa;
    for (const auto& [name, bytes] : portal_site::pwa_files(ctx)) {
        write_file(join_path(site, name), bytes, true);
        pwa << name;
    }
    std::sort(pwa.begin(), pwa.end());
    // The visit counter counts only the pages this publish hands out; their
    // names are hexadecimal, so they stand in the PHP text as they are. The
    // script goes with every publish, so that an office that set the counter
    // up with an older version gets the current one.
    if (portal::php_ready(ctx)) {
        write_file(join_path(site, wh::COUNTER_NAME), wh::COUNTER_PHP().toUtf8());
        QStringList views;
        for (const QString& view : built.views)
            views << QLatin1Char('\'') + view + QLatin1Char('\'');
        write_file(join_path(site, wh::PAGES_FILE),
                   (QStringLiteral("<?php return array(") + views.join(u',') + QStringLiteral(");\n")).toUtf8());
    }
    write_file(join_path(site, PAGE), page.toUtf8());

    const QString archive = archive_dir(ctx);
    make_dir(archive);
    archive_site(site, join_path(archive, app::core::jalali::today().replace(QLatin1Char('/'), QLatin1Char('-'))));
    prune_archive(archive, archive_keep(ctx));

    result.insert(QStringLiteral("marker"), marker);
    result.insert(QStringLiteral("built_at"), stamp);
    result.insert(QStringLiteral("folder"), site);
    result.insert(QStringLiteral("pwa"), pwa);
    result.insert(QStringLiteral("packages"), int(built.packages.size()));
    result.insert(QStringLiteral("first_package"), built.packages.isEmpty() ? QString() : built.packages.first().first);
    return result;
}

Verified _verify(const WebHost& cfg, const QString& marker, const QString& package, const StopTest& stop)
{
    const auto failed = [](const QString& message) { return Verified{Readback::Failed, message}; };
    const QString url = cfg.url_of();
    wh::FetchResult read;
    try {
        read = wh::_fetch(url, VERIFY_TIMEOUT, VERIFY_LIMIT, stop);
    } catch (const std::exception& e) {
        return failed(QStringLiteral("فایل روی هاست نشست ولی آدرس عمومی باز نشد:\n") + app::core::text::ltr(url) + QLatin1Char('\n')
                      + QString::fromUtf8(e.what()));
    }
    if (read.stopped)
        return {Readback::Stopped, {}};
    if (read.status != 200)
        return failed(QStringLiteral("فایل روی هاست نشست ولی آدرس عمومی پاسخ ") + QString::number(read.status)
                      + QStringLiteral(" داد:\n") + app::core::text::ltr(url)
                      + QStringLiteral("\nیعنی «مسیر روی هاست» و «آدرس عمومی» به یک جا اشاره نمی‌کنند. دکمه "
                                       "«پیدا کردن خودکار مسیر» این را درست می‌کند."));
    if (!read.body.contains(marker.toUtf8()))
        return failed(QStringLiteral("آدرس عمومی باز شد ولی نسخه قدیمی را نشان می‌دهد.\nمعمولا یعنی مسیر آپلود با مسیری "
                                     "که دامنه نشان می‌دهد فرق دارد. دکمه «پیدا کردن خودکار مسیر» را بزنید."));
    // The page alone proves little when the upload state wrongly counts the
    // packages as sent: one of them must be readable too.
    if (!package.isEmpty()) {
        const QString package_url = cfg.url_of(package.split(QLatin1Char('/')));
        wh::FetchResult file;
        try {
            file = wh::_fetch(package_url, VERIFY_TIMEOUT, 64, stop);
        } catch (const std::exception&) {
        }
        if (file.stopped)
            return {Readback::Stopped, {}};
        if (file.status != 200)
            return failed(QStringLiteral("صفحه روی هاست هست ولی بسته‌های گزارش به آن نرسیده‌اند (پاسخ ")
                          + QString::number(file.status) + QStringLiteral("):\n") + package_url);
    }
    return {Readback::Passed, {}};
}

namespace {

// Set by an attempt whose read-back was stopped once the new page was in place.
const QString PAGE_IN_PLACE = QStringLiteral("page_in_place");

QVariantMap attempt(Context& ctx, const Progress& progress, bool full, int timeout, bool verify, const StopTest& stop,
                    const Note& note, Unreadable unreadable, Recorder& recorder)
{
    ctx.require(QStringLiteral("bills.view"));
    QVariantMap out{{QStringLiteral("ok"), false},        {QStringLiteral("error"), QString()},
                    {QStringLiteral("accounts"), 0},      {QStringLiteral("sent"), 0},
                    {QStringLiteral("removed"), 0},       {QStringLiteral("skipped"), QStringList()},
                    {QStringLiteral("verified"), false},  {QStringLiteral("repaired"), false},
                    {QStringLiteral("link"), link(ctx)},  {QStringLiteral("retryable"), false}};
    const QString reason = why_not(ctx);
    if (!reason.isEmpty())
        throw ServiceError(reason);
    // The packages of accounts that stand but whose password cannot be read
    // here still open for their customers: unless the user said otherwise,
    // they stay in the site folder and the clean-up leaves them on the host,
    // whether or not their file is still here.
    const detail::Held held = detail::on_host_of(ctx, portal::host_of(ctx), portal_site::accounts(ctx));
    const QSet<QString> kept = unreadable == Unreadable::Keep ? held.unreadable_paths : QSet<QString>();
    QSet<QString> kept_names;
    for (const QString& rel : kept)
        kept_names.insert(rel.section(QLatin1Char('/'), -1));
    // The host this attempt works with, once read; a failure before that
    // contacted no host and records nothing.
    std::optional<WebHost> host;
    // `placed`: the new page went onto the host before the failure, and is
    // dated as published all the same.
    const auto fail = [&](const QString& error, bool retryable, bool placed = false) {
        if (host)
            recorder.note(*host, false, error, placed);
        out[QStringLiteral("error")] = error;
        out[QStringLiteral("retryable")] = retryable;
        return out;
    };
    // A stop says nothing of the host: its last result stands, and no repair
    // follows. Only a stop that left live files missing changed the host, and
    // that is a failure like any other.
    const auto stopped = [&](const QString& text) {
        out[QStringLiteral("error")] = text;
        out[QStringLiteral("stopped")] = true;
        return out;
    };
    // A stop once the new page is in place: the page is what the host serves
    // now, read back or not, and is recorded as the publish of today, so that
    // no older date or older failure stays the word on the page. The leftovers
    // wait for the next publish. Files that did not go (`left_out`) keep it a
    // failure, with the page's date all the same.
    const auto placed_stop = [&](const QStringList& left_out) {
        recorder.note(*host, left_out.isEmpty(), left_out.isEmpty() ? QString() : failed_text(left_out), true);
        LOG.info(QStringLiteral("stopped with the new page in place; leftovers left for the next publish"));
        out[PAGE_IN_PLACE] = true;
        return stopped(left_out.isEmpty() ? CHECK_STOPPED_TEXT : CHECK_STOPPED_LEFT_OUT_TEXT.arg(failed_text(left_out)));
    };
    // A stop is heard between the build's steps too; the build writes nothing
    // before its last step, so the host and the site folder stay as they were.
    // Its steps are told without a position: the positions are the upload's.
    const auto build_step = [&](int, int, const QString& what) {
        if (stop && stop())
            throw Stopped{};
        if (note)
            note(what);
    };
    QVariantMap built;
    try {
        // With no account ready, `why_not` let the publish through for the
        // packages the host still holds: the page goes without any, and the
        // clean-up takes down all of them but those kept.
        built = build(ctx, build_step, true, kept_names);
    } catch (const Stopped&) {
        return stopped(wh::STOPPED_TEXT);
    }
    out[QStringLiteral("accounts")] = whole(built.value(QStringLiteral("accounts")));
    out[QStringLiteral("skipped")] = built.value(QStringLiteral("skipped")).toStringList();

    host = portal::host_of(ctx);
    if (!host)  // why_not has just seen it set
        return fail(QStringLiteral("اتصال هاست تنظیم نشده است."), false);
    const QString site = built.value(QStringLiteral("folder")).toString();
    QVariantMap upload;
    if (note)
        note(CONNECTING_TEXT);
    try {
        upload = wh::upload_tree(*host, site, !full, progress, timeout, false, stop);
    } catch (const wh::ForeignFolderError& e) {
        // Nothing was written: a wrong «مسیر روی هاست» can explain a folder
        // full of someone else's files, which the repair looks for.
        return fail(e.message(), true);
    } catch (const wh::PlacedStopError& e) {
        // Heard in the host list written after the page.
        return placed_stop(e.failed());
    } catch (const wh::WebHostError& e) {
        // A stop keeps the upload state of the files already sent, and the
        // host the page it had, unless it says what is missing now.
        if (e.stopped() && !wh::is_incomplete_stop(e.message()))
            return stopped(e.message());
        return fail(QString::fromUtf8(e.what()), false);
    } catch (const std::exception& e) {
        // The server refused or could not be reached: a second attempt would
        // only wait again.
        return fail(QString::fromUtf8(e.what()), false);
    }
    out[QStringLiteral("sent")] = whole(upload.value(QStringLiteral("sent")));
    const QStringList failed = upload.value(QStringLiteral("failed")).toStringList();
    const QStringList oversize = upload.value(QStringLiteral("oversize")).toStringList();
    // A file too big to send fails again however often it is tried: it is
    // reported, but neither repairs nor holds back the check of the page.
    if (failed.size() > oversize.size())
        return fail(failed_text(failed), true, upload.value(QStringLiteral("page_placed")).toBool());
    if (verify) {
        if (note)
            note(CHECKING_TEXT);
        const Verified read = _verify(*host, built.value(QStringLiteral("marker")).toString(),
                                      built.value(QStringLiteral("first_package")).toString(), stop);
        out[QStringLiteral("verified")] = read.result == Readback::Passed;
        // A read cut short by «توقف» is no answer of the host; the new page is
        // in place all the same. A read that finished and showed the old page
        // or an error is the host's answer, a stop pressed as it came back or
        // not. Files left out for their size are named with the page's date.
        if (read.result == Readback::Stopped)
            return placed_stop(failed);
        if (read.result == Readback::Failed)
            return fail(read.message, true);
    }
    // Leftovers go only once the new page is known to stand. They are no part
    // of what the customers see: a clean-up that fails or is stopped leaves
    // them for the next publish and fails nothing.
    const auto clean_up = [&] {
        if (note)
            note(CLEANING_TEXT);
        try {
            out[QStringLiteral("removed")] = wh::prune_leftovers(*host, site, timeout, stop, kept);
        } catch (const std::exception& e) {
            LOG.info(QStringLiteral("leftovers left on the host for the next publish: %1").arg(QString::fromUtf8(e.what())));
        }
        // A deleted account's report opens at every place it was put; where
        // the saved login reaches, it goes too.
        detail::take_down_earlier(*host, held, site, timeout, stop);
    };
    // Only files too big to send are missing: the new page and the rest stand
    // and are cleaned, and the page's date is recorded with the failure.
    if (!failed.isEmpty()) {
        recorder.note(*host, false, failed_text(failed), true);
        out[QStringLiteral("error")] = failed_text(failed);
        clean_up();
        return out;
    }
    recorder.note(*host, true, {}, true);
    out[QStringLiteral("ok")] = true;
    clean_up();
    return out;
}

}  // namespace

QVariantMap _publish_once(Context& ctx, const Progress& progress, bool full, int timeout, bool verify,
                          const StopTest& stop, const Note& note, Unreadable unreadable)
{
    Recorder recorder(ctx);
    QVariantMap out = attempt(ctx, progress, full, timeout, verify, stop, note, unreadable, recorder);
    out.remove(PAGE_IN_PLACE);
    return out;
}

RepairOutcome _repair_host(Context& ctx, const StopTest& stop)
{
    RepairOutcome outcome;
    const std::optional<WebHost> host = portal::host_of(ctx);
    if (!host)
        return outcome;
    outcome.ran = true;
    QString found;
    // The search hears the stop before each folder and during it; it deletes
    // its probes on the way out.
    const auto each = [&](const QString&) {
        if (stop && stop())
            throw Stopped{};
    };
    try {
        found = wh::discover_base_path(*host, each, stop).value(QStringLiteral("found")).toString().trimmed();
    } catch (const Stopped&) {
    } catch (const wh::WebHostError& e) {
        if (!e.stopped())
            LOG.info(QStringLiteral("host path discovery failed: %1").arg(QString::fromUtf8(e.what())));
    } catch (const std::exception& e) {
        LOG.info(QStringLiteral("host path discovery failed: %1").arg(QString::fromUtf8(e.what())));
    }
    if (stop && stop()) {
        outcome.stopped = true;
        return outcome;
    }
    if (!found.isEmpty() && found != host->base_path.trimmed()) {
        // Moving the upload elsewhere is the user's choice, never made alone.
        LOG.info(QStringLiteral("public address served from another host folder: %1").arg(found));
        outcome.suggested_path = found;
        return outcome;
    }
    try {
        // Which files on the host are ours is kept: only the digests go, so
        // that the full attempt sends everything and still replaces and
        // prunes nothing of anyone else's.
        wh::forget_digests(site_dir(ctx), wh::_target_of(*host));
    } catch (const std::exception& e) {
        LOG.debug(QStringLiteral("forget_digests failed: %1").arg(QString::fromUtf8(e.what())));
    }
    return outcome;
}

QVariantMap publish_now(Context& ctx, const Progress& progress, bool full, int timeout, bool verify,
                        const StopTest& stop, const Note& note, Unreadable unreadable)
{
    const portal::HostClaim claim(ctx, portal::HostWork::Publish);
    Recorder recorder(ctx);
    QVariantMap first = attempt(ctx, progress, full, timeout, verify, stop, note, unreadable, recorder);
    first.remove(PAGE_IN_PLACE);
    const bool retry = first.take(QStringLiteral("retryable")).toBool();
    if (first.value(QStringLiteral("ok")).toBool() || !retry)
        return first;
    // «توقف» ends the publish with the first attempt's failure, which stays
    // recorded: nothing is repaired and nothing sent again.
    if (stop && stop())
        return first;
    const RepairOutcome repair = _repair_host(ctx, stop);
    if (!repair.ran || repair.stopped)
        return first;
    if (!repair.suggested_path.isEmpty()) {
        first.insert(QStringLiteral("suggested_path"), repair.suggested_path);
        return first;
    }
    QVariantMap second = attempt(ctx, progress, true, timeout, verify, stop, note, unreadable, recorder);
    second.remove(QStringLiteral("retryable"));
    // A stop of the second attempt ends a publish that had already failed,
    // unless it came at the read-back: the new page stands and is recorded
    // as published, and the map says so as a stop like the first attempt's.
    if (!second.take(PAGE_IN_PLACE).toBool())
        second.remove(QStringLiteral("stopped"));
    second[QStringLiteral("repaired")] = true;
    if (!second.value(QStringLiteral("ok")).toBool() && second.value(QStringLiteral("error")).toString().isEmpty())
        second[QStringLiteral("error")] = first.value(QStringLiteral("error"));
    return second;
}

}  // namespace app::services::share
