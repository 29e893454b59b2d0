/*
 * Creates company files, stores the company profile, manages user accounts and reads the audit
 * log. Each service that takes a Context checks its permission before it reads or writes. An
 * account save runs through the name, role, permission and grant checks and then one write, which
 * repeats on its own connection the checks that two saves at once could get past. Refusals are
 * thrown as ServiceError with Persian text, so a refused call never reaches its notify.
 */
#include "app/services/admin/admin.h"

#include "app/core/db/constants.h"
#include "app/core/db/files.h"
#include "app/core/db/schema.h"
#include "app/services/admin/internal.h"

#include <QRegularExpression>

namespace app::services::admin {

namespace db = app::core::db;
namespace security = app::core::security;
using base::ServiceError;

const QList<QPair<QString, QString>>& ACTION_LABELS()
{
    // Built once, on the first call, so the returned reference stays valid for later callers. A
    // list of pairs keeps the written order, which a sorted map would lose.
    static const QList<QPair<QString, QString>> labels = {
        {QStringLiteral("create"), QStringLiteral("ایجاد")},
        {QStringLiteral("update"), QStringLiteral("ویرایش")},
        {QStringLiteral("delete"), QStringLiteral("حذف")},
        {QStringLiteral("login"), QStringLiteral("ورود")},
        {QStringLiteral("logout"), QStringLiteral("خروج")},
        {QStringLiteral("login_failed"), QStringLiteral("ورود ناموفق")},
        {QStringLiteral("close"), QStringLiteral("بستن صندوق")},
        {QStringLiteral("reopen"), QStringLiteral("بازکردن صندوق")},
        {QStringLiteral("change_password"), QStringLiteral("تغییر کلمه عبور")},
        {QStringLiteral("backup"), QStringLiteral("پشتیبان‌گیری")},
        {QStringLiteral("restore"), QStringLiteral("بازیابی")},
        {QStringLiteral("import"), QStringLiteral("ورود اطلاعات")},
        {QStringLiteral("settings"), QStringLiteral("تغییر تنظیمات")},
        {QStringLiteral("dismiss"), QStringLiteral("پنهان کردن")},
        {QStringLiteral("show_again"), QStringLiteral("نمایش دوباره")},
        {QStringLiteral("finalize"), QStringLiteral("ثبت نهایی")},
        {QStringLiteral("merge_names"), QStringLiteral("یکی کردن نام‌ها")},
        {QStringLiteral("handover"), QStringLiteral("واگذاری پلاک")},
        {QStringLiteral("plate_bank_adopt"), QStringLiteral("افزودن از بانک پلاک")},
        {QStringLiteral("vendor_ping"), QStringLiteral("ارسال وضعیت به سازنده")},
        {QStringLiteral("support_report"), QStringLiteral("گزارش پشتیبانی")},
    };
    return labels;
}

const QList<QPair<QString, QString>>& ENTITY_LABELS()
{
    // Labels are not unique: `settings` and `setting` read the same, so a label cannot be turned
    // back into one key.
    static const QList<QPair<QString, QString>> labels = {
        {QStringLiteral("driver"), QStringLiteral("راننده")},
        {QStringLiteral("bill"), QStringLiteral("بارنامه")},
        {QStringLiteral("daily_sheet"), QStringLiteral("صندوق روزانه")},
        {QStringLiteral("debt"), QStringLiteral("بدهی")},
        {QStringLiteral("debt_payment"), QStringLiteral("دریافت بدهی")},
        {QStringLiteral("expense"), QStringLiteral("هزینه")},
        {QStringLiteral("expense_category"), QStringLiteral("دسته هزینه")},
        {QStringLiteral("other_income"), QStringLiteral("درآمد متفرقه")},
        {QStringLiteral("employee"), QStringLiteral("کارمند")},
        {QStringLiteral("payroll"), QStringLiteral("حقوق")},
        {QStringLiteral("partner"), QStringLiteral("شریک")},
        {QStringLiteral("profit_distribution"), QStringLiteral("تقسیم سود")},
        {QStringLiteral("profit_item"), QStringLiteral("سهم سود")},
        {QStringLiteral("ebl"), QStringLiteral("EBL")},
        {QStringLiteral("user"), QStringLiteral("کاربر")},
        {QStringLiteral("company"), QStringLiteral("اطلاعات شرکت")},
        {QStringLiteral("settings"), QStringLiteral("تنظیمات")},
        {QStringLiteral("system"), QStringLiteral("سیستم")},
        {QStringLiteral("smart_check"), QStringLiteral("بررسی هوشمند")},
        {QStringLiteral("branch"), QStringLiteral("شعبه")},
        {QStringLiteral("plate_bank"), QStringLiteral("بانک پلاک")},
        {QStringLiteral("plate_history"), QStringLiteral("سابقه پلاک")},
        {QStringLiteral("address_alias"), QStringLiteral("نام دیگر نشانی")},
        {QStringLiteral("invoice"), QStringLiteral("صورت‌حساب")},
        {QStringLiteral("import"), QStringLiteral("ورود اطلاعات")},
        {QStringLiteral("bill_day"), QStringLiteral("روز بارنامه‌ها")},
        {QStringLiteral("bills"), QStringLiteral("بارنامه‌ها")},
        {QStringLiteral("debts"), QStringLiteral("بدهی‌ها")},
        {QStringLiteral("setting"), QStringLiteral("تنظیمات")},
        {QStringLiteral("cloud"), QStringLiteral("پشتیبان ابری")},
        {QStringLiteral("data_folder"), QStringLiteral("پوشه داده‌ها")},
        {QStringLiteral("bill_import_mapping"), QStringLiteral("نگاشت ورود بارنامه")},
        {QStringLiteral("daily_pdf_dir"), QStringLiteral("پوشه PDF صندوق روزانه")},
        {QStringLiteral("health"), QStringLiteral("سلامت سیستم")},
    };
    return labels;
}

QString _normal_username(const QVariant& typed)
{
    // The lower-case form is what _find_user and the check inside save_user compare with
    // lower(username); a name that skipped this step could miss its own row.
    return typed.isNull() ? QString() : base::trimmed_text(typed.toString()).toLower();
}

QString _checked_username(const QVariant& typed)
{
    // The pattern sees the normalised name, so "Ali.R" is accepted and becomes "ali.r", while "ab"
    // is too short and "ali-r" holds a character outside the set.
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9_.]{3,30}$"));
    const QString name = _normal_username(typed);
    if (!pattern.match(name).hasMatch())
        throw ServiceError(
            QStringLiteral("نام کاربری باید ۳ تا ۳۰ کاراکتر و فقط شامل حروف انگلیسی، عدد، نقطه یا _ باشد."));
    return name;
}

void _check_password_rule(const QString& password)
{
    // The rule and its wording live in the security module; an answer there is the reason for
    // refusal, and no answer means the password passes.
    if (const auto problem = security::password_problem(password))
        throw ServiceError(*problem);
}

std::optional<db::Row> _find_user(Database& database, const QString& normal_username)
{
    // Expects a name already lower-cased. Should several rows differ in letter case alone, the
    // lowest id wins, so repeated calls give the same account. The row carries all columns, the
    // password hash included, and is not meant for display.
    return database.fetchone(QStringLiteral("SELECT * FROM users WHERE lower(username)=:u ORDER BY id LIMIT 1"),
                             {{QStringLiteral("u"), normal_username}});
}

Database create_company(const QString& path, const QVariantMap& company, const QString& admin_username,
                        const QString& admin_full_name, const QString& admin_password)
{
    const QVariantMap profile = company;
    // The name, user name and password checks come before NewCompanyFile, so a refusal here leaves
    // nothing on disk.
    base::require_text(profile.value(QStringLiteral("name")), QStringLiteral("نام شرکت"));
    const QString username = _checked_username(admin_username);
    const QString full_name = base::require_text(admin_full_name, QStringLiteral("نام مدیر سیستم"));
    _check_password_rule(admin_password);

    // The company is built under a temporary name and takes its final name only
    // when complete: an interrupted creation never looks like a company.
    db::NewCompanyFile file(path);
    {
        // The inner block ends the lifetime of the Context and of this Database before file.keep()
        // runs; both refer to the file under its temporary name.
        Database building(file.path());
        building.initialize();
        Context ctx(building, base::system_session());
        const db::Table& table = db::table(QStringLiteral("company"));
        db::Row row;
        for (auto it = profile.cbegin(); it != profile.cend(); ++it) {
            // Entries that are not columns of the company table are dropped silently, so the
            // caller may pass a map with extra fields.
            if (!table.has_column(it.key()))
                continue;
            // Stored as given (untrimmed), but without hidden characters.
            QVariant value = it.value();
            // Values of other types, such as the bytes of a logo, go in unchanged. The second
            // argument tells clean_text whether the column is of type Text.
            if (value.typeId() == QMetaType::QString)
                value = base::clean_text(value.toString(), table.column(it.key())->type == db::Type::Text);
            row.insert(it.key(), value);
        }
        base::check_lengths(row, QStringLiteral("company"));
        // The profile is always row 1, the row save_company updates later. The id is set after the
        // loop, so an `id` in the given map cannot replace it.
        row.insert(QStringLiteral("id"), 1);
        // Profile and first administrator are written in one go on the connection `c`; insert_row
        // gets &c to join this write instead of starting its own. A failure in either insert
        // leaves the function before file.keep().
        building.write([&](db::Connection& c) {
            table.insert(c, row);
            base::insert_row(ctx,
                             QStringLiteral("users"),
                             {{QStringLiteral("username"), username},
                              {QStringLiteral("full_name"), full_name},
                              {QStringLiteral("password_hash"), security::hash_password(admin_password)},
                              {QStringLiteral("role"), QStringLiteral("admin")}},
                             QStringLiteral("user"),
                             &c);
        });
        // The database has to let go of the file before keep() gives it its final name, since an
        // open file cannot be renamed on each platform.
        building.dispose();
    }
    file.keep();
    // A new Database is opened, because the one above was bound to the temporary name.
    return Database(file.final_path());
}

void save_company(Context& ctx, const QVariantMap& data)
{
    ctx.require_write(QStringLiteral("settings.edit"));
    // The name must be in `data` even when another field alone changed. In the size test below a
    // save without a logo counts 0 bytes and passes, and a logo of exactly 5,242,880 bytes is
    // still accepted.
    base::require_text(data.value(QStringLiteral("name")), QStringLiteral("نام شرکت"));
    // The page stores a fitted PNG far below this; anything larger did not come from it.
    if (data.value(QStringLiteral("logo")).toByteArray().size() > LOGO_MAX_BYTES)
        throw ServiceError(QStringLiteral("حجم فایل لوگو نباید بیشتر از ۵ مگابایت باشد."));
    base::update_row(ctx, QStringLiteral("company"), 1, data, QStringLiteral("company"));
    ctx.notify(QStringLiteral("company"));
}

namespace {

QString role_label(const QString& role, const security::CustomPermissions& custom)
{
    // The role is tested first, so an administrator is shown as such even if the row also holds
    // custom permissions.
    if (role == QLatin1String("admin"))
        return QStringLiteral("مدیر سیستم");
    // Tests whether a custom set is present, not whether it has entries.
    if (custom)
        return QStringLiteral("دسترسی سفارشی");
    // A role without a title shows its stored key rather than an empty label.
    const QString title = db::title_of(db::ROLES(), role);
    return title.isEmpty() ? role : title;
}

bool is_role(const QString& role)
{
    // ROLES is the list of valid roles: a role counts as known when it has a title there, so a new
    // role needs a title that is not empty.
    return !db::title_of(db::ROLES(), role).isEmpty();
}

// The stored permissions to write: nullopt leaves the column as it is.
std::optional<QVariant> permissions_to_store(const QString& role, const QVariantMap& data)
{
    // A null value, unlike nullopt, is written: it clears a custom set left from an earlier role
    // when the account becomes an administrator.
    if (role == QLatin1String("admin"))
        return QVariant();
    // A missing entry counts as "keep". An entry that is present but null does not; it goes on to
    // parse_permissions.
    const QVariant given = data.value(QStringLiteral("permissions"), QStringLiteral("keep"));
    if (given.typeId() == QMetaType::QString && given.toString() == QLatin1String("keep"))
        return std::nullopt;
    security::CustomPermissions parsed = security::parse_permissions(given);
    if (parsed) {
        // Names the program does not know are dropped before the test for an empty set, so a set
        // made up solely of unknown names is refused just like an empty one.
        parsed->intersect(security::all_permissions());
        if (parsed->isEmpty())
            throw ServiceError(QStringLiteral("حداقل یک دسترسی برای کاربر انتخاب کنید."));
    }
    return security::dump_permissions(parsed);
}

// Only a user holding every permission may touch an administrator's account, and
// nobody may give an account a right they do not hold themselves.
void check_grant(const Context& ctx, const QString& role, const QVariant& stored_permissions,
                 const std::optional<db::Row>& existing)
{
    if (ctx.can(QStringLiteral("*")))
        return;
    // Both the role to be stored and the role stored now count, so demoting an administrator needs
    // the same right as appointing one.
    const bool touches_admin = role == QLatin1String("admin")
                               || (existing && existing->value(QStringLiteral("role")).toString()
                                                   == QLatin1String("admin"));
    bool exceeds = touches_admin;
    // Compares what the role and permissions together yield, not the custom set alone. An editor
    // who holds "users.edit" and "bills.view" is refused when the result also contains
    // "audit.view".
    for (const QString& perm : security::effective_permissions(role, stored_permissions))
        exceeds = exceeds || !ctx.can(perm);
    if (exceeds)
        throw ServiceError(QStringLiteral("شما مجوز انجام این عملیات را ندارید."));
}

// Counted on the update's own connection, so that two saves at once cannot
// each leave the other as the last administrator and together remove both.
void check_not_last_admin(db::Connection& c, qint64 rid)
{
    // Leaves the account itself out of the count. With administrators 1 (active) and 2 (inactive),
    // demoting 1 counts 0 others and is refused; once 2 is active the count is 1 and the change
    // passes.
    const QVariant others =
        c.scalar(QStringLiteral("SELECT COUNT(*) FROM users WHERE role='admin' AND is_active=1 AND id<>:id"),
                 {{QStringLiteral("id"), rid}});
    if (others.toLongLong() == 0)
        throw ServiceError(QStringLiteral("حداقل یک مدیر سیستم فعال باید وجود داشته باشد."));
}

}  // namespace

QList<QVariantMap> list_users(Context& ctx)
{
    ctx.require(QStringLiteral("users.view"));
    // The columns are named one by one so that the password hash stays out of the rows; a new
    // column has to be added here to reach the page.
    QList<QVariantMap> rows = ctx.db.fetchall(QStringLiteral(
        "SELECT id, username, full_name, role, permissions, is_active, last_login, failed_attempts, created_at "
        "FROM users ORDER BY is_active DESC, full_name ASC"));
    for (QVariantMap& row : rows) {
        const QString role = row.value(QStringLiteral("role")).toString();
        // The stored text is parsed once, and both the label and the summary below are made from
        // the same result.
        const security::CustomPermissions custom = security::parse_permissions(row.value(QStringLiteral("permissions")));
        row.insert(QStringLiteral("role_label"), role_label(role, custom));
        row.insert(QStringLiteral("perm_summary"), security::permission_summary(role, custom));
        row.insert(QStringLiteral("is_admin"), role == QLatin1String("admin"));
        // Derived on each read, not stored: with MAX_FAILED at 5, four failures leave the account
        // open and five show it as locked.
        row.insert(QStringLiteral("locked"), row.value(QStringLiteral("failed_attempts")).toLongLong() >= MAX_FAILED);
    }
    return rows;
}

qint64 save_user(Context& ctx, const QVariantMap& data, qint64 rid)
{
    ctx.require_write(QStringLiteral("users.edit"));
    const QString username = _checked_username(data.value(QStringLiteral("username")));
    const QString full_name = base::require_text(data.value(QStringLiteral("full_name")), QStringLiteral("نام کامل"));
    const QString role = data.value(QStringLiteral("role")).toString();
    if (!is_role(role))
        throw ServiceError(QStringLiteral("نقش کاربر نامعتبر است."));
    // A save that does not mention is_active makes the account active.
    const bool active = data.value(QStringLiteral("is_active"), true).toBool();
    // Refuses a taken name early, before a password is hashed. For a new account (rid 0) a row of
    // that name is a clash; for an edit it is one only under a different id, so an account can
    // keep its own name.
    if (const auto same = _find_user(ctx.db, username);
        same && (rid == 0 || same->value(QStringLiteral("id")).toLongLong() != rid))
        throw ServiceError(QStringLiteral("این نام کاربری قبلا استفاده شده است."));

    db::Row values{{QStringLiteral("username"), username},
                   {QStringLiteral("full_name"), full_name},
                   {QStringLiteral("role"), role},
                   {QStringLiteral("is_active"), active}};
    // With nullopt the column stays out of `values`, and the update leaves the stored permissions
    // alone.
    const std::optional<QVariant> permissions = permissions_to_store(role, data);
    if (permissions)
        values.insert(QStringLiteral("permissions"), *permissions);
    const std::optional<db::Row> existing =
        rid ? base::get_row(ctx, QStringLiteral("users"), rid) : std::optional<db::Row>();
    // Judges the permissions the account will have after the save: the new ones if given, else the
    // stored ones, else null for a new account. Passing the new ones alone would let a change of
    // role slip by unjudged when the permissions are kept.
    check_grant(ctx, role,
                permissions ? *permissions
                            : (existing ? existing->value(QStringLiteral("permissions")) : QVariant()),
                existing);
    const QVariant password_value = data.value(QStringLiteral("password"));
    // An empty password means "no change" for an existing account; for a new one it goes to the
    // password rule like any other text.
    const QString password = password_value.isNull() ? QString() : password_value.toString();

    // True when the account ends up as an active administrator; the check on one's own account and
    // the last-administrator check both depend on it.
    const bool stays_admin = role == QLatin1String("admin") && active;
    if (rid) {
        // The signed-in user's own account can be saved here only if it ends as an active
        // administrator, so nobody locks themselves out by demoting or disabling it.
        if (ctx.user_id() == QVariant(rid) && !stays_admin)
            throw ServiceError(QStringLiteral("نمی‌توانید نقش یا وضعیت حساب خودتان را تغییر دهید."));
        if (!password.isEmpty()) {
            _check_password_rule(password);
            values.insert(QStringLiteral("password_hash"), security::hash_password(password));
            // Whoever saves this form knows the password, so the account is marked for a change of
            // it. Setting the failure count to 0 also lifts a lock-out.
            values.insert(QStringLiteral("must_change_password"), true);
            values.insert(QStringLiteral("failed_attempts"), 0);
        }
    } else {
        _check_password_rule(password);
        values.insert(QStringLiteral("password_hash"), security::hash_password(password));
        values.insert(QStringLiteral("must_change_password"), true);
    }
    // The name is checked again inside the write, so that two windows saving
    // the same name at once cannot both pass.
    rid = ctx.db.write([&](db::Connection& c) {
        // For a new account rid is 0, and the id test then leaves out no existing account.
        const QVariant same = c.scalar(
            QStringLiteral("SELECT id FROM users WHERE lower(username)=:u AND id<>:id LIMIT 1"),
            {{QStringLiteral("u"), username}, {QStringLiteral("id"), rid}});
        if (!same.isNull())
            throw ServiceError(QStringLiteral("این نام کاربری قبلا استفاده شده است."));
        if (rid) {
            // Runs for any save that does not end as an active administrator, plain users
            // included; they pass as long as another active administrator exists.
            if (!stays_admin)
                check_not_last_admin(c, rid);
            // Passing &c keeps the update on the connection the checks above used; on another one
            // their answers could be outdated by the time of the write.
            base::update_row(ctx, QStringLiteral("users"), rid, values, QStringLiteral("user"), &c);
            return rid;
        }
        return base::insert_row(ctx, QStringLiteral("users"), values, QStringLiteral("user"), &c);
    });
    // Announced after the write has returned, so listeners that reload see the stored account.
    ctx.notify(QStringLiteral("users"));
    return rid;
}

void unlock_user(Context& ctx, qint64 rid)
{
    ctx.require_write(QStringLiteral("users.edit"));
    // Lifting a lock-out opens the account to password guessing again: it
    // needs the rights that editing the account needs (an administrator's, or
    // every right the account holds).
    const std::optional<db::Row> existing = base::get_row(ctx, QStringLiteral("users"), rid);
    // The grant check gets the account's present role and permissions, since unlocking changes
    // neither. An id without a row skips it and is left to update_row.
    if (existing)
        check_grant(ctx, existing->value(QStringLiteral("role")).toString(),
                    existing->value(QStringLiteral("permissions")), existing);
    base::update_row(ctx, QStringLiteral("users"), rid, {{QStringLiteral("failed_attempts"), 0}},
                     QStringLiteral("user"));
}

QList<QVariantMap> audit_entries(Context& ctx, const QString& date_from, const QString& date_to, const QString& q,
                                 qint64 limit)
{
    ctx.require(QStringLiteral("audit.view"));
    // Each filter adds its condition and its bound value together, so the parameters match the
    // placeholders in the final statement.
    QStringList conditions;
    db::Params params{{QStringLiteral("limit"), limit}};
    if (!date_from.isEmpty()) {
        conditions << QStringLiteral("ts >= :date_from");
        params.insert(QStringLiteral("date_from"), date_from);
    }
    if (!date_to.isEmpty()) {
        conditions << QStringLiteral("ts <= :date_to");
        // Dates are compared as text. An entry stamped with the last day and a time sorts after
        // the bare date and would fall out of the range, so the end is moved to the last second of
        // that day.
        params.insert(QStringLiteral("date_to"), date_to + QStringLiteral(" 23:59:59"));
    }
    if (!q.isEmpty()) {
        // One bound value serves all four columns. The ESCAPE character is a single backslash once
        // C++ has read the literal, and it has to agree with the escaping done by like_contains.
        conditions << QStringLiteral("(username LIKE :q ESCAPE '\\' OR entity LIKE :q ESCAPE '\\'"
                                     " OR action LIKE :q ESCAPE '\\' OR details LIKE :q ESCAPE '\\')");
        params.insert(QStringLiteral("q"), base::like_contains(q));
    }
    // The clause consists of the constant conditions above; what the user typed travels as bound
    // parameters and never becomes part of the statement.
    const QString where = conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    if (q.isEmpty()) {
        // The time index alone picks the newest ids; only those rows are read,
        // instead of sorting every entry of the range with its details.
        return ctx.db.fetchall(QStringLiteral("SELECT * FROM audit_log WHERE id IN (SELECT id FROM audit_log%1"
                                              " ORDER BY id DESC LIMIT :limit) ORDER BY id DESC")
                                   .arg(where),
                               params);
    }
    // A search has to read the text columns of a row to test it, so picking ids first would spare
    // nothing here. Newest means highest id in both branches.
    return ctx.db.fetchall(QStringLiteral("SELECT * FROM audit_log%1 ORDER BY id DESC LIMIT :limit").arg(where), params);
}

}  // namespace app::services::admin
