// The category tree written: saving and deleting one category, and bringing a
// tree in from a workbook.
#include "app/services/expenses/expenses.h"

#include "app/core/jalali.h"
#include "app/core/log.h"
#include "app/core/readers/readers.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QTime>

#include <cmath>

namespace app::services::expenses {

using app::core::db::Connection;
using app::services::base::ServiceError;

namespace {

const QString CATEGORIES = QStringLiteral("expense_categories");
const QString CATEGORY = QStringLiteral("expense_category");

using app::services::base::text_of;

// Callers say "no parent" with 0, but the table stores null, and the top-level queries test for
// parent_id IS NULL.
QVariant id_or_null(qint64 id) { return id != 0 ? QVariant(id) : QVariant(); }

// A code as stored: Latin digits, no surrounding blanks.
QString clean_code(const QString& code)
{
    // Digits are converted before anything is compared, so a code typed in Persian digits meets
    // the same code stored in Latin ones.
    return base::trimmed_text(base::clean_text(app::core::jalali::to_latin_digits(code)));
}

// Steps of the checks below that need the open transaction: the level's names
// and the tree's codes are compared there, so two saves cannot both pass.
void check_unique(Connection& c, const QString& name, qint64 parent_id, qint64 rid, const QString& code)
{
    // The parent is compared with IS because a top-level category binds null, which "=" would
    // never match: duplicate group names would then pass. Leaving out rid lets a category be saved
    // again under its own name.
    const QVariantMap at_level {{QStringLiteral("n"), name}, {QStringLiteral("p"), id_or_null(parent_id)},
                                {QStringLiteral("r"), rid}};
    if (!c.scalar(QStringLiteral("SELECT id FROM expense_categories WHERE name = :n AND parent_id IS :p AND id <> :r"
                                 " LIMIT 1"),
                  at_level)
             .isNull())
        throw ServiceError(QStringLiteral("دسته‌ای با همین نام در این سطح وجود دارد."));
    // Categories without a code may be many, so an empty one is not compared.
    if (code.isEmpty())
        return;
    // Names are unique within one level, codes across the whole tree: a sub-category cannot take a
    // code held under another group.
    const std::optional<QVariantMap> holder = c.fetchone(
        QStringLiteral("SELECT id, name FROM expense_categories WHERE code = :c AND id <> :r ORDER BY id LIMIT 1"),
        {{QStringLiteral("c"), code}, {QStringLiteral("r"), rid}});
    if (holder)
        throw ServiceError(QStringLiteral("کد ") + code + QStringLiteral(" قبلا برای «")
                           + holder->value(QStringLiteral("name")).toString() + QStringLiteral("» ثبت شده است."));
}

}  // namespace

// Settles the right, the name, the code and the self-parent case first, then checks inside one
// write whatever depends on other rows. All checks come before the insert or update, so a
// ServiceError leaves nothing half saved. Answers rid, or the new id when rid is 0.
qint64 save_category(Context& ctx, const QString& name_text, qint64 parent_id, qint64 rid, bool is_active,
                     const QString& code_text, bool in_profit)
{
    ctx.require_write(QStringLiteral("expenses.edit"));
    const QString name = base::trimmed_text(
        base::clean_text(base::require_text(QVariant(name_text), QStringLiteral("نام دسته"))));
    // The stored row is needed to tell a code the user has just cleared from one that was never
    // there.
    const std::optional<QVariantMap> stored = rid != 0 ? base::get_row(ctx, CATEGORIES, rid) : std::nullopt;
    // The next code is read before the write begins; if another save takes it meanwhile,
    // check_unique refuses this one. It can also come back empty, under a parent without a numeric
    // code, and the category is then stored without one.
    QString code = clean_code(code_text);
    // A new category, or one whose code the user cleared, gets the next code;
    // one stored without a code keeps none (switching it on or off included).
    if (code.isEmpty() && (!stored || !text_of(stored->value(QStringLiteral("code"))).trimmed().isEmpty()))
        code = next_code(ctx, parent_id);
    if (rid != 0 && parent_id == rid)
        throw ServiceError(QStringLiteral("یک دسته نمی‌تواند زیرمجموعه خودش باشد."));

    return ctx.db.write([&](Connection& c) {
        if (parent_id != 0) {
            const std::optional<QVariantMap> parent = c.fetchone(
                QStringLiteral("SELECT id, parent_id FROM expense_categories WHERE id = :p"), {{QStringLiteral("p"), parent_id}});
            if (!parent)
                throw ServiceError(QStringLiteral("گروه انتخاب‌شده پیدا نشد (ممکن است حذف شده باشد)."));
            // A parent with a parent of its own would open a third level, while the grouping
            // queries look just one step up.
            if (!parent->value(QStringLiteral("parent_id")).isNull())
                throw ServiceError(QStringLiteral("دسته‌بندی حداکثر دو سطح دارد (گروه › زیرگروه)."));
            // The same limit seen from below: moving a group that has sub-categories under another
            // group would push those to a third level.
            if (rid != 0
                && c.scalar(QStringLiteral("SELECT COUNT(*) FROM expense_categories WHERE parent_id = :r"),
                            {{QStringLiteral("r"), rid}})
                           .toLongLong()
                       > 0)
                throw ServiceError(QStringLiteral("این گروه زیرگروه دارد و نمی‌تواند زیرمجموعه گروه دیگری شود."));
        }
        check_unique(c, name, parent_id, rid, code);
        // An update writes all these columns, so a caller that changes one must pass the current
        // values of the others. sort is not among them, which keeps an edited category's place.
        QVariantMap record {{QStringLiteral("name"), name},
                            {QStringLiteral("parent_id"), id_or_null(parent_id)},
                            {QStringLiteral("is_active"), is_active},
                            {QStringLiteral("code"), code.isEmpty() ? QVariant() : QVariant(code)},
                            {QStringLiteral("in_profit"), in_profit}};
        qint64 id = rid;
        if (rid != 0) {
            base::update_row(ctx, CATEGORIES, rid, record, CATEGORY, &c);
        } else {
            // A new category goes after the highest sort of the whole table, not of its level. The
            // floor of 1 matters when the stored values are negative: a maximum of -3 would give
            // -2, and 1 is stored.
            const qint64 sort = c.scalar(QStringLiteral("SELECT COALESCE(MAX(sort), 0) + 1 FROM expense_categories"))
                                    .toLongLong();
            record.insert(QStringLiteral("sort"), sort > 0 ? sort : 1);
            id = base::insert_row(ctx, CATEGORIES, record, CATEGORY, &c);
        }
        ctx.notify(QStringLiteral("categories"), &c);
        return id;
    });
}

// Deletes a category only when nothing refers to it; otherwise it is switched off, so that its
// expenses keep their category. A group with one unused sub-category has used 0 and children 1 and
// is therefore deactivated; once the sub-category is deleted, the group can be deleted too. The
// answer tells which of the two happened.
QString delete_category(Context& ctx, qint64 rid)
{
    ctx.require_write(QStringLiteral("expenses.delete"));
    return ctx.db.write([&](Connection& c) {
        const QVariantMap id {{QStringLiteral("id"), rid}};
        const qint64 used = c.scalar(QStringLiteral("SELECT COUNT(*) FROM expenses WHERE category_id = :id OR category_id IN"
                                                    " (SELECT id FROM expense_categories WHERE parent_id = :id)"),
                                     id)
                                .toLongLong();
        const qint64 children =
            c.scalar(QStringLiteral("SELECT COUNT(*) FROM expense_categories WHERE parent_id = :id"), id).toLongLong();
        QString outcome = QStringLiteral("deleted");
        if (used > 0 || children > 0) {
            // Sub-categories keep their own is_active; the active list hides them through their
            // group.
            base::update_row(ctx, CATEGORIES, rid, {{QStringLiteral("is_active"), false}}, CATEGORY, &c);
            outcome = QStringLiteral("deactivated");
        } else {
            base::delete_row(ctx, CATEGORIES, rid, CATEGORY, &c);
        }
        ctx.notify(QStringLiteral("categories"), &c);
        return outcome;
    });
}

// ---------------------------------------------------------------- import

namespace {

// A cell as text, the way the sheet's value prints: logical values "True" and
// "False", whole numbers without a decimal point, blanks trimmed.
QString cell_text(const QVariant& v)
{
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::LongLong:
    case QMetaType::Int: return QString::number(v.toLongLong());
    case QMetaType::Double: {
        const double d = v.toDouble();
        // 101.0 becomes "101" and 2.5 stays "2.5". The finite test comes first because infinity
        // equals its own floor, and below 1e15 a whole double is exact and fits qint64.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    default: return v.toString().trimmed();
    }
}

// Drops spaces and zero-width non-joiners, so that spellings of a Persian header differing only in
// these match. It must be applied to the sheet's headers and to the wanted names alike.
QString header_key(const QString& text)
{
    QString key = text;
    key.remove(QChar(0x20));
    key.remove(QChar(0x200C));
    return key;
}

// The leftmost column whose header is the first of `names` found; -1 for none.
int find_column(const QStringList& headers, const QStringList& names)
{
    // The names are the outer loop, so an earlier name wins even when its column stands further
    // right.
    for (const QString& name : names) {
        const int at = int(headers.indexOf(name));
        if (at >= 0)
            return at;
    }
    return -1;
}

QString code_field(const QString& text)
{
    // Keeps what precedes the first point: a text cell "12.0" gives "12", and a code without a
    // point stays whole.
    return app::core::jalali::to_latin_digits(text).section(QLatin1Char('.'), 0, 0);
}

bool profit_field(const QString& text)
{
    // Whatever is not listed counts in profit, an empty cell or a missing column included. "False"
    // is how cell_text writes a logical cell, and "0" a numeric one.
    static const QStringList outside {QStringLiteral("0"), QStringLiteral("خیر"), QStringLiteral("نه"),
                                      QStringLiteral("false"), QStringLiteral("False")};
    return !outside.contains(text);
}

QList<QStringList> sheet_texts(const QString& path)
{
    app::core::readers::Rows rows;
    try {
        // A ServiceError goes on with its own message; other standard exceptions are logged with
        // their detail and shown to the user as the general message.
        rows = app::core::readers::active_xlsx_sheet(path).second;
    } catch (const ServiceError&) {
        throw;
    } catch (const std::exception& e) {
        app::core::log::get(QStringLiteral("app.services.expenses"))
            .warning(QStringLiteral("category workbook not read: %1").arg(QString::fromUtf8(e.what())));
        throw ServiceError(QStringLiteral("فایل اکسل خوانده نشد؛ یک فایل xlsx سالم انتخاب کنید."));
    }
    QList<QStringList> out;
    for (const auto& row : rows) {
        QStringList texts;
        bool blank = true;
        for (const QVariant& cell : row) {
            texts << cell_text(cell);
            blank = blank && texts.last().isEmpty();
        }
        // Blank rows are dropped here, so the first row with content becomes the header row, even
        // below empty lines.
        if (!blank)
            out << texts;
    }
    return out;
}

}  // namespace

// Saves row by row through save_category, not in one surrounding write, so what was saved before a
// failing row stays. A second run finds those categories and passes over them.
QVariantMap import_categories(Context& ctx, const QString& path)
{
    ctx.require_write(QStringLiteral("expenses.edit"));
    const QList<QStringList> rows = sheet_texts(path);
    if (rows.isEmpty())
        throw ServiceError(QStringLiteral("فایل خالی است."));
    QStringList headers;
    for (const QString& h : rows.first())
        headers << header_key(h);
    const auto column = [&](const QStringList& names) {
        QStringList keys;
        for (const QString& n : names)
            keys << header_key(n);
        return find_column(headers, keys);
    };
    const int group_code_at = column({QStringLiteral("کد گروه"), QStringLiteral("CategoryID")});
    const int group_name_at = column({QStringLiteral("نام گروه"), QStringLiteral("گروه"), QStringLiteral("CategoryName")});
    const int sub_code_at = column({QStringLiteral("کد زیرگروه"), QStringLiteral("SubTypeID")});
    const int sub_name_at = column({QStringLiteral("نام زیرگروه"), QStringLiteral("زیرگروه"), QStringLiteral("SubTypeName")});
    const int profit_at = column({QStringLiteral("در سود"), QStringLiteral("در محاسبه سود")});
    // Just the group name column is required; the others may be missing, and their fields then
    // read as empty.
    if (group_name_at < 0)
        throw ServiceError(QStringLiteral("ستون «نام گروه» در سطر اول فایل پیدا نشد."));

    qint64 groups = 0;
    qint64 subs = 0;
    // Groups already met in this file, by code or else by name, so that repeated rows need no
    // further lookup.
    QHash<QString, qint64> group_ids;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QStringList& row = rows[i];
        // A row may be shorter than the header row, so the index is checked against each row.
        const auto field = [&](int at) { return at >= 0 && at < row.size() ? row[at] : QString(); };
        const QString group_name = field(group_name_at);
        if (group_name.isEmpty())
            continue;
        const QString group_code = code_field(field(group_code_at));
        const QString key = group_code.isEmpty() ? group_name : group_code;
        if (!group_ids.contains(key)) {
            // A row without a code binds "-", which leaves the match to the name. A group found
            // this way is used as it stands; the file does not rename it or change its code.
            const QVariant found = ctx.db.scalar(
                QStringLiteral("SELECT id FROM expense_categories WHERE parent_id IS NULL AND (code = :c OR name = :n)"
                               " ORDER BY id LIMIT 1"),
                {{QStringLiteral("c"), group_code.isEmpty() ? QStringLiteral("-") : group_code},
                 {QStringLiteral("n"), group_name}});
            if (!found.isNull()) {
                group_ids.insert(key, found.toLongLong());
            } else {
                group_ids.insert(key, save_category(ctx, group_name, 0, 0, true, group_code));
                ++groups;
            }
        }
        const QString sub_name = field(sub_name_at);
        // A row with a group alone still creates that group.
        if (sub_name.isEmpty())
            continue;
        const qint64 group_id = group_ids.value(key);
        // A sub-category already there by name keeps its code and profit setting, whatever the
        // file says.
        if (!ctx.db
                 .scalar(QStringLiteral("SELECT id FROM expense_categories WHERE parent_id = :p AND name = :n"),
                         {{QStringLiteral("p"), group_id}, {QStringLiteral("n"), sub_name}})
                 .isNull())
            continue;
        save_category(ctx, sub_name, group_id, 0, true, code_field(field(sub_code_at)), profit_field(field(profit_at)));
        ++subs;
    }
    // Counts newly created categories, so importing the same file again gives zeros.
    return {{QStringLiteral("groups"), groups}, {QStringLiteral("subs"), subs}};
}

}  // namespace app::services::expenses
