#include "app/services/portal/site/internal.h"
#include "app/services/portal/site/site.h"

#include "app/config.h"
#include "app/core/jalali.h"
#include "app/core/log.h"
#include "app/core/money.h"
#include "app/core/text.h"
#include "app/services/portal/portal.h"
#include "app/services/portal/site/theme.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

namespace app::services::portal_site {

static_assert(PBKDF2_ROUNDS == portal::PBKDF2_ROUNDS);

namespace {

namespace json_tree = app::core::json_tree;
using app::core::json::dumps;
using app::core::json::quote;

const auto LOG = app::core::log::get(QStringLiteral("portal_site"));

// The line of an account left out: its user name, which may hold Latin
// letters and signs that the Persian line around it would reorder, as one
// left-to-right run, then why.
QString left_out(const QString& user, const QString& why)
{
    return app::core::text::ltr(user) + QLatin1Char(' ') + why;
}

const QString MANAGER_TITLE = QStringLiteral("گزارش‌های مدیریتی");
const QString DIGESTS_FILE = QStringLiteral("digests.json");
// Account key → the data stamp its cached package was built under.
const QString STAMPS_FILE = QStringLiteral("stamps.json");
// Account key → "<size> <modification time> <SHA-256>" of its cached package
// file as the cache last wrote or read it: a file that still shows the same
// size and time is taken without being read.
const QString FILES_FILE = QStringLiteral("files.json");
// Account key → the data stamp under which its payload came out too large to
// publish: while the stamp holds, it is left out again without being made.
const QString OVERSIZE_FILE = QStringLiteral("oversize.json");
// Changes whenever what a customer's payload holds, or how it is written,
// changes, so that no package built by another form is reused by its stamp.
const QString CUSTOMER_FORM = QStringLiteral("customer-payload-1");
// The same for a manager's payload.
const QString MANAGER_FORM = QStringLiteral("manager-payload-1");

OrderedMap company_record(Context& ctx)
{
    const auto info = ctx.db.company_info();
    auto field = [&](const char* key) {
        return info ? base::text_of(info->value(QString::fromLatin1(key))) : QString();
    };
    QString name = field("name");
    if (name.isEmpty())
        name = app::config::APP_NAME_FA;
    OrderedMap rec;
    rec.add(QStringLiteral("name"), name)
        .add(QStringLiteral("phone"), field("phone"))
        .add(QStringLiteral("address"), field("address"));
    return rec;
}

OrderedMap range_record(const QString& from, const QString& to)
{
    OrderedMap r;
    r.add(QStringLiteral("from"), from.isNull() ? QString() : from)
        .add(QStringLiteral("to"), to.isNull() ? QString() : to);
    return r;
}

double number_of(const QVariant& value)
{
    if (value.isNull())
        return 0;
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return 0;
        bool ok = false;
        const double d = text.toDouble(&ok);
        if (!ok)
            throw std::invalid_argument("bill weight is not a number: " + text.toStdString());
        return d;
    }
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok)
        throw std::invalid_argument("bill weight is not a number");
    return d;
}

// The payload's members before `built`, as an ordered map.
OrderedMap customer_body(Context& ctx, const QVariantMap& account, const QStringList& keys,
                         const QStringList& titles, const portal::Range& range)
{
    const QString code = account.value(QStringLiteral("code")).toString();
    const QString label = account.value(QStringLiteral("label")).toString();
    const auto bills = portal::bills_of(ctx, code, label, range.from, range.to);
    const QList<QVariantList> rows = portal::_rows_payload(ctx, bills, keys);
    double weight = 0;
    double delivered = 0;
    for (const auto& bill : bills) {
        weight += number_of(bill.value(QStringLiteral("weight")));
        delivered += number_of(bill.value(QStringLiteral("delivered_weight")));
    }
    QVariantList row_list;
    row_list.reserve(rows.size());
    for (const QVariantList& row : rows)
        row_list.append(QVariant(row));
    OrderedMap totals;
    totals.add(QStringLiteral("bills"), qint64(bills.size()))
        .add(QStringLiteral("weight"), app::core::money::round_half_even(weight / 1000.0, 3))
        .add(QStringLiteral("delivered"), app::core::money::round_half_even(delivered / 1000.0, 3));
    const QString user = account.value(QStringLiteral("user")).toString();
    OrderedMap body;
    body.add(QStringLiteral("kind"), KIND_CUSTOMER)
        .add(QStringLiteral("title"), label.isEmpty() ? user : label)
        .add(QStringLiteral("columns"), titles)
        .add(QStringLiteral("keys"), keys)
        .add(QStringLiteral("rows"), row_list)
        .add(QStringLiteral("totals"), QVariant::fromValue(totals))
        .add(QStringLiteral("range"), QVariant::fromValue(range_record(range.from, range.to)));
    // With the visit counter on the host, the page reports each login of this
    // customer under the customer's page name there.
    if (portal::php_ready(ctx)) {
        const QString view = portal::view_slug(ctx, account);
        if (!view.isEmpty())
            body.add(QStringLiteral("view"), view);
    }
    return body;
}

// Length of a package's text for a plaintext of `n` bytes.
qint64 package_length(qint64 n)
{
    static const qint64 overhead = [] {
        OrderedMap probe;
        probe.add(QStringLiteral("salt"), QString(24, QLatin1Char('A')))
            .add(QStringLiteral("nonce"), QString(16, QLatin1Char('A')))
            .add(QStringLiteral("data"), QString())
            .add(QStringLiteral("rounds"), PBKDF2_ROUNDS);
        return qint64(dumps(QVariant::fromValue(probe)).size());
    }();
    return overhead + 4 * ((n + TAG_BYTES + 2) / 3);
}

bool is_hex(const QString& text, int length)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]+$"));
    return text.size() == length && hex.match(text).hasMatch();
}

QMap<QString, QString> read_map(const QString& dir, const QString& name)
{
    QMap<QString, QString> out;
    QFile file(dir + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    const QByteArray bytes = file.readAll();
    const auto parsed = json_tree::parse(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (!parsed || !parsed->is_object())
        return out;
    for (const auto& member : parsed->members)
        if (member.value.is_string())
            out.insert(QString::fromStdString(member.name), QString::fromStdString(member.value.text));
    return out;
}

QString package_path(const QString& dir, const QString& key)
{
    return dir + QLatin1Char('/') + key + QStringLiteral(".json");
}

// "<size> <modification time in nanoseconds>" of a file; empty when it is missing.
QString file_mark(const QString& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path at(path.toStdString());
    const auto size = fs::file_size(at, ec);
    if (ec)
        return {};
    const auto time = fs::last_write_time(at, ec);
    if (ec)
        return {};
    return QStringLiteral("%1 %2").arg(qulonglong(size)).arg(qlonglong(time.time_since_epoch().count()));
}

// A package of the cache: its file, the text when it had to be read, and the
// file's record for FILES_FILE.
struct CachedPackage {
    QString file;
    std::optional<QString> text;
    QString record;
};

// The cached package of `key`. A file showing the size and time of its
// record is taken unread; any other is read and taken only when it is a
// well-formed package holding the bytes of its record (any well-formed
// package when there is no record, as in a cache from before the records).
std::optional<CachedPackage> take_package(const QString& dir, const QString& key, const QString& record)
{
    const QString path = package_path(dir, key);
    const QString mark = file_mark(path);
    if (mark.isEmpty())
        return std::nullopt;
    const qsizetype cut = record.lastIndexOf(QLatin1Char(' '));
    if (cut > 0 && QStringView(record).left(cut) == mark)
        return CachedPackage{path, std::nullopt, record};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    const auto parsed = json_tree::parse(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (!parsed || !parsed->is_object() || parsed->members.size() != 4)
        return std::nullopt;
    const QString digest = internal::sha256_hex(bytes);
    if (cut > 0 && record.mid(cut + 1) != digest)
        return std::nullopt;  // altered since the cache wrote it
    return CachedPackage{path, QString::fromUtf8(bytes), mark + QLatin1Char(' ') + digest};
}

bool write_file(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// The cache only saves work: a failure to keep it costs a reseal next time.
OrderedMap ordered(const QMap<QString, QString>& map)
{
    OrderedMap out;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out.add(it.key(), it.value());
    return out;
}

// Writes the new packages and the cache's maps; answers the file of each
// package that now stands in the cache (account key → path).
QHash<QString, QString> write_cache(const QString& dir, QMap<QString, QString> digests, QMap<QString, QString> stamps,
                                    QMap<QString, QString> records, const QMap<QString, QString>& oversize,
                                    const QList<QPair<QString, QString>>& fresh)
{
    QHash<QString, QString> kept;
    if (!QDir().mkpath(dir)) {
        LOG.warning(QStringLiteral("site cache folder cannot be made: %1").arg(dir));
        return kept;
    }
    for (const auto& [key, text] : fresh) {
        const QString path = package_path(dir, key);
        const QByteArray bytes = text.toUtf8();
        const QString mark = write_file(path, bytes) ? file_mark(path) : QString();
        if (mark.isEmpty()) {
            // The file left there is an older package: it must not pass for this one.
            LOG.warning(QStringLiteral("sealed package not cached: %1").arg(key));
            digests.remove(key);
            stamps.remove(key);
            records.remove(key);
            continue;
        }
        records.insert(key, mark + QLatin1Char(' ') + internal::sha256_hex(bytes));
    }
    // The stamps go first, then the digests and the file records last: stamps
    // are only trusted beside the digest of the same key, and a record only
    // while its file shows the same size and time, so a write cut short costs
    // a rebuild or a reading at most.
    if (!write_file(dir + QLatin1Char('/') + STAMPS_FILE, dumps(QVariant::fromValue(ordered(stamps))).toUtf8()))
        LOG.warning(QStringLiteral("site cache stamps not written in %1").arg(dir));
    if (!write_file(dir + QLatin1Char('/') + DIGESTS_FILE, dumps(QVariant::fromValue(ordered(digests))).toUtf8()))
        LOG.warning(QStringLiteral("site cache digests not written in %1").arg(dir));
    for (auto it = records.begin(); it != records.end();)
        it = digests.contains(it.key()) ? std::next(it) : records.erase(it);
    if (!write_file(dir + QLatin1Char('/') + FILES_FILE, dumps(QVariant::fromValue(ordered(records))).toUtf8()))
        LOG.warning(QStringLiteral("site cache file records not written in %1").arg(dir));
    if (!write_file(dir + QLatin1Char('/') + OVERSIZE_FILE, dumps(QVariant::fromValue(ordered(oversize))).toUtf8()))
        LOG.warning(QStringLiteral("site cache oversize marks not written in %1").arg(dir));
    for (auto it = records.cbegin(); it != records.cend(); ++it)
        kept.insert(it.key(), package_path(dir, it.key()));
    // Packages of accounts no longer published go with them.
    const QStringList files = QDir(dir).entryList({QStringLiteral("*.json")}, QDir::Files);
    for (const QString& name : files) {
        const QString key = name.chopped(5);
        if (name != DIGESTS_FILE && name != STAMPS_FILE && name != FILES_FILE && name != OVERSIZE_FILE
            && !digests.contains(key))
            QFile::remove(dir + QLatin1Char('/') + name);
    }
    return kept;
}

struct Pending {
    QString user;
    QString key;
    QString digest;
    QString stamp;
    std::optional<CachedPackage> cached;
    qsizetype job = -1;
};

}  // namespace

QString BuildResult::package_text(qsizetype i) const
{
    const auto& [rel, text] = packages.at(i);
    const auto file = cached.constFind(rel);
    if (!text.isEmpty() || file == cached.cend())
        return text;
    QFile in(*file);
    return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
}

QString _esc(const QVariant& s)
{
    if (s.isNull())
        return {};
    QString text = s.toString();
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
        .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
        .replace(QLatin1Char('>'), QStringLiteral("&gt;"))
        .replace(QLatin1Char('"'), QStringLiteral("&quot;"))
        .replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    return text;
}

QString stored_doc_salt(Context& ctx)
{
    const QString stored = base::text_of(ctx.db.get_setting(DOC_SALT_KEY, QString()));
    return is_hex(stored, 24) ? stored : QString();
}

QString doc_salt(Context& ctx)
{
    if (const QString stored = stored_doc_salt(ctx); !stored.isEmpty())
        return stored;
    const QString salt = QString::fromLatin1(internal::random_bytes(12).toHex());
    ctx.db.set_setting(DOC_SALT_KEY, salt);
    return salt;
}

BuildResult build_site(Context& ctx, const QVariant& date_from, const QVariant& date_to, const QString& cache,
                       const BuildProgress& progress, bool packageless)
{
    const QList<QVariantMap> list = accounts(ctx);
    // A ready account that cannot be packed is still refused below, with
    // its reason: only a company with no password at all goes packageless.
    packageless = packageless && std::none_of(list.begin(), list.end(), [](const QVariantMap& account) {
        return !account.value(QStringLiteral("password")).toString().isEmpty();
    });
    if (list.isEmpty() && !packageless)
        throw ServiceError(QStringLiteral("هنوز هیچ حساب کاربری ساخته نشده است. در تب «اشتراک با مشتریان» برای هر "
                                          "مشتری یک نام کاربری و رمز بگذارید."));
    const bool dates_given = !date_from.isNull() || !date_to.isNull();
    const portal::Range range = dates_given ? portal::Range{base::text_of(date_from), base::text_of(date_to)}
                                            : portal::resolve_range(ctx);
    const OrderedMap company = company_record(ctx);
    const QByteArray company_text = _plaintext(QVariant::fromValue(company));
    const QStringList keys = portal::columns_of(ctx);
    QStringList titles;
    for (const QString& key : keys)
        titles << portal::column_title(key);
    const QString salt = doc_salt(ctx);
    const QMap<QString, QString> old_digests = read_map(cache, DIGESTS_FILE);
    const QMap<QString, QString> old_stamps = read_map(cache, STAMPS_FILE);
    const QMap<QString, QString> old_records = read_map(cache, FILES_FILE);
    const QMap<QString, QString> old_oversize = read_map(cache, OVERSIZE_FILE);
    QMap<QString, QString> oversize;

    // The stored (enciphered) password of each account: a new password, even an
    // equal one, changes it, and so reseals the package.
    QHash<QString, QString> stored_pw;
    for (const auto& [id, value] : _load(ctx).entries.pairs)
        if (value.metaType() == QMetaType::fromType<OrderedMap>())
            stored_pw.insert(id, base::text_of(value.value<OrderedMap>().value(QStringLiteral("pw"))));

    // What every customer's payload is made from besides its own bills: a
    // customer whose stamp equals the one kept with its package gets that
    // package back without its payload being made. A stamp is only kept when
    // no bill or driver it covers changed in the second the build started, so
    // a later change always shows in the change times.
    const QString started = app::core::jalali::now_str().left(19);
    const bool php = portal::php_ready(ctx);
    QString drivers_stamp;
    bool drivers_settled = false;
    if (const auto row = ctx.db.fetchone(QStringLiteral(
            "SELECT COUNT(*) AS n, MAX(id) AS top, MAX(COALESCE(updated_at, '')) AS upd,"
            " MAX(COALESCE(created_at, '')) AS made FROM drivers"))) {
        const QString changed = base::text_of(row->value(QStringLiteral("upd")));
        const QString created = base::text_of(row->value(QStringLiteral("made")));
        drivers_stamp = QStringLiteral("%1|%2|%3|%4").arg(base::text_of(row->value(QStringLiteral("n"))),
                                                          base::text_of(row->value(QStringLiteral("top"))), changed,
                                                          created);
        drivers_settled = qMax(changed, created).left(19) < started;
    }
    const QByteArray shared = (QStringList{CUSTOMER_FORM, app::config::APP_VERSION,
                                           QString::number(app::config::SCHEMA_VERSION),
                                           QString::number(PBKDF2_ROUNDS), keys.join(QLatin1Char(',')),
                                           range.from.isNull() ? QString() : range.from,
                                           range.to.isNull() ? QString() : range.to, php ? QStringLiteral("php") : QString(),
                                           drivers_stamp}
                                   .join(QLatin1Char('\n'))
                               + QStringLiteral("\n"))
                                  .toUtf8()
        + company_text;

    std::optional<QVariantList> manager_reports;
    portal::Range manager_range;
    // What the manager reports are made from (empty: no stamp to trust), read
    // before they are built; a change while they were built keeps their
    // packages from being stamped.
    std::optional<QString> manager_key;
    bool manager_settled = true;
    QStringList skipped;
    QStringList views;
    QList<Pending> pending;
    QList<SealJob> jobs;
    int made = 0;
    // One step per account, and the sealing of the new packages as the last.
    const int steps = int(list.size()) + 1;
    int step = 0;
    for (const QVariantMap& account : list) {
        const QString user = account.value(QStringLiteral("user")).toString();
        if (progress)
            progress(step++, steps, QStringLiteral("ساخت گزارش «%1»").arg(user));
        const bool is_manager = account.value(QStringLiteral("kind")).toString() == KIND_MANAGER;
        // Every customer's page name goes to the counter's list, a customer
        // without a password's too, as it always has.
        const QString view = php && !is_manager ? portal::view_slug(ctx, account) : QString();
        if (!view.isEmpty())
            views << view;
        const QString password = account.value(QStringLiteral("password")).toString();
        if (password.isEmpty()) {
            skipped << left_out(user, account.value(QStringLiteral("password_lost")).toBool()
                                          ? PASSWORD_LOST_SKIPPED_TEXT
                                          : QStringLiteral("(رمز ندارد)"));
            continue;
        }
        const QString id = account.value(QStringLiteral("id")).toString();
        const QString key = account_key(salt, user);
        QString stamp;
        if (is_manager) {
            if (!manager_key) {
                manager_range = dates_given ? range : portal::manager_range(ctx);
                manager_key = portal::manager_reports_key(ctx, manager_range.from, manager_range.to);
            }
            if (!manager_key->isEmpty()) {
                const QString label = account.value(QStringLiteral("label")).toString();
                stamp = internal::sha256_hex(
                    (QStringList{MANAGER_FORM, QString::number(PBKDF2_ROUNDS), *manager_key,
                                 manager_range.from.isNull() ? QString() : manager_range.from,
                                 manager_range.to.isNull() ? QString() : manager_range.to, id, user, label,
                                 stored_pw.value(id)}
                         .join(QLatin1Char('\n'))
                     + QLatin1Char('\n'))
                        .toUtf8()
                    + company_text);
            }
        } else if (drivers_settled) {
            try {
                const QString code = account.value(QStringLiteral("code")).toString();
                const QString label = account.value(QStringLiteral("label")).toString();
                const portal::BillsStamp bills = portal::bills_stamp(ctx, code, label, range.from, range.to);
                if (bills.latest.left(19) < started) {
                    stamp = internal::sha256_hex(
                        shared + '\n'
                        + QStringList{id, user, label, code, stored_pw.value(id), view, bills.text}
                              .join(QLatin1Char('\n'))
                              .toUtf8());
                }
            } catch (const std::exception& e) {
                LOG.debug(QStringLiteral("no data stamp for an account: %1").arg(QString::fromUtf8(e.what())));
            }
        }
        if (!stamp.isEmpty() && old_oversize.value(key) == stamp) {
            skipped << left_out(user, TOO_BIG_TEXT);
            oversize.insert(key, stamp);
            continue;
        }
        if (!stamp.isEmpty() && old_stamps.value(key) == stamp && old_digests.contains(key)) {
            if (auto cached = take_package(cache, key, old_records.value(key))) {
                Pending p;
                p.user = user;
                p.key = key;
                p.digest = old_digests.value(key);
                p.stamp = stamp;
                p.cached = std::move(cached);
                pending.append(p);
                continue;
            }
        }
        ++made;
        QByteArray body;
        try {
            OrderedMap payload;
            if (is_manager) {
                if (!manager_reports) {
                    // The reports take seconds: each one is a step of its own for
                    // the progress window, under the manager's step number.
                    const auto before = [&](const QString& title) {
                        if (progress)
                            progress(step - 1, steps, QStringLiteral("ساخت گزارش «%1»: %2").arg(user, title));
                    };
                    QVariantList reports;
                    for (const OrderedMap& rep :
                         portal::manager_reports(ctx, manager_range.from, manager_range.to, nullptr, before))
                        reports.append(QVariant::fromValue(rep));
                    manager_reports = reports;
                    manager_settled = manager_key->isEmpty()
                        || portal::manager_reports_key(ctx, manager_range.from, manager_range.to) == *manager_key;
                }
                const QString label = account.value(QStringLiteral("label")).toString();
                payload.add(QStringLiteral("kind"), KIND_MANAGER)
                    .add(QStringLiteral("title"), label.isEmpty() ? MANAGER_TITLE : label)
                    .add(QStringLiteral("reports"), *manager_reports)
                    .add(QStringLiteral("range"),
                         QVariant::fromValue(range_record(manager_range.from, manager_range.to)));
            } else {
                payload = customer_body(ctx, account, keys, titles, range);
            }
            body = _plaintext(QVariant::fromValue(payload));
        } catch (const ServiceError& e) {
            skipped << left_out(user, QStringLiteral("(%1)").arg(e.message()));
            continue;
        } catch (const std::exception& e) {
            LOG.warning(QStringLiteral("report site payload of an account failed: %1").arg(QString::fromUtf8(e.what())));
            skipped << left_out(user, QStringLiteral("(%1)").arg(QString::fromUtf8(e.what())));
            continue;
        }
        // body is "{...}": the full plaintext closes it with built and company.
        body.chop(1);
        const QByteArray unstamped = body + ",\"company\":" + company_text + '}';
        const QByteArray stamped = body + ",\"built\":" + quote(app::core::jalali::now_str()).toUtf8()
            + ",\"company\":" + company_text + '}';
        if (package_length(stamped.size()) > MAX_PACKAGE_BYTES) {
            skipped << left_out(user, TOO_BIG_TEXT);
            if (!stamp.isEmpty() && !(is_manager && !manager_settled))
                oversize.insert(key, stamp);
            continue;
        }
        Pending p;
        p.user = user;
        p.key = key;
        p.stamp = is_manager && !manager_settled ? QString() : stamp;
        p.digest = internal::sha256_hex(unstamped + '\n' + stored_pw.value(id).toUtf8()
                                        + '\n' + QByteArray::number(PBKDF2_ROUNDS));
        if (old_digests.value(p.key) == p.digest)
            p.cached = take_package(cache, p.key, old_records.value(p.key));
        if (!p.cached) {
            p.job = jobs.size();
            jobs.append({stamped, password});
        }
        pending.append(p);
    }
    if (pending.isEmpty() && !packageless)
        throw ServiceError(QStringLiteral("هیچ حسابی قابل انتشار نبود:\n") + skipped.join(QLatin1Char('\n')));

    if (progress)
        progress(step, steps, QStringLiteral("رمزگذاری %1 بسته").arg(jobs.size()));
    const QList<OrderedMap> sealed = seal_all(jobs);

    BuildResult result;
    result.sealed = int(jobs.size());
    result.made = made;
    QStringList users;
    QMap<QString, QString> digests;
    QMap<QString, QString> stamps;
    QMap<QString, QString> records;
    QList<QPair<QString, QString>> fresh;
    QList<std::pair<QString, QString>> placed;  // site path → account key
    for (const Pending& p : pending) {
        const QString rel = QStringLiteral("d/%1.json").arg(p.key);
        QString text;
        if (!p.cached) {
            text = dumps(QVariant::fromValue(sealed[p.job]));
            fresh.append({p.key, text});
        } else {
            records.insert(p.key, p.cached->record);
            if (p.cached->text)
                text = *p.cached->text;
        }
        placed.append({rel, p.key});
        result.packages.append({rel, text});
        digests.insert(p.key, p.digest);
        if (!p.stamp.isEmpty())
            stamps.insert(p.key, p.stamp);
        users << p.user;
    }
    const QHash<QString, QString> kept = write_cache(cache, digests, stamps, records, oversize, fresh);
    for (qsizetype i = 0; i < placed.size(); ++i) {
        const auto& [rel, key] = placed[i];
        if (kept.contains(key))
            result.cached.insert(rel, kept.value(key));
        else if (result.packages[i].second.isEmpty())  // taken unread, yet its record not kept
            result.cached.insert(rel, package_path(cache, key));
    }

    OrderedMap doc;
    doc.add(QStringLiteral("salt"), salt).add(QStringLiteral("built"), app::core::jalali::now_str());
    QString page = portal_theme::SITE_HTML();
    page.replace(QStringLiteral("__DOC__"), dumps(QVariant::fromValue(doc)))
        .replace(QStringLiteral("__COMPANY__"), _esc(company.value(QStringLiteral("name"))))
        .replace(QStringLiteral("__PHONE__"), _esc(company.value(QStringLiteral("phone"))))
        .replace(QStringLiteral("__APP__"), _esc(app::config::APP_NAME_FA));

    const QVariant no_date;
    result.summary.add(QStringLiteral("accounts"), qint64(pending.size()))
        .add(QStringLiteral("users"), users)
        .add(QStringLiteral("skipped"), skipped)
        .add(QStringLiteral("from"), range.from.isEmpty() ? no_date : QVariant(range.from))
        .add(QStringLiteral("to"), range.to.isEmpty() ? no_date : QVariant(range.to))
        .add(QStringLiteral("size_kb"), app::core::money::round_half_even(double(page.size()) / 1024.0));
    result.page = page;
    views.sort();
    result.views = views;
    return result;
}

}  // namespace app::services::portal_site
