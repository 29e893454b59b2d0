// Expenses and other incomes written: checked, cleaned, audited and announced.
#include "app/services/expenses/expenses.h"

#include "app/core/db/constants.h"
#include "app/core/jalali.h"

namespace app::services::expenses {

using app::core::db::Connection;
using app::services::base::ServiceError;

namespace {

const QString EXPENSES = QStringLiteral("expenses");
// The table name goes to the row helpers, while listeners are notified under a different name,
// `incomes`; the two must not be swapped.
const QString INCOMES = QStringLiteral("other_incomes");
const QString METHOD = QStringLiteral("payment_method");
const QString CASH = QStringLiteral("cash");

// Compares the whole key exactly, so a key in another letter case or with a stray blank does not
// count as a method, and neither does null.
bool is_method(const QVariant& value)
{
    if (value.isNull())
        return false;
    const QString key = value.toString();
    for (const auto& entry : app::core::db::PAYMENT_METHODS())
        if (entry.first == key)
            return true;
    return false;
}

// The foreign key would refuse a category that is gone with a raw database
// error; the write's own transaction holds the lock, so this look settles it.
void require_category(Connection& c, const QVariant& category_id)
{
    // A found row yields 1, so a null result can only mean that no category has this id.
    if (c.scalar(QStringLiteral("SELECT 1 FROM expense_categories WHERE id = :c"), {{QStringLiteral("c"), category_id}})
            .isNull())
        throw ServiceError(QStringLiteral("دسته هزینه انتخاب‌شده پیدا نشد (ممکن است حذف شده باشد)."));
}

}  // namespace

// Persian digits are turned into Latin ones first, then everything that is not a digit is dropped:
// "12-345 6" becomes "123456".
QVariant _norm_national_code(const QVariant& value)
{
    if (value.isNull())
        return {};
    const QString text = app::core::jalali::to_latin_digits(value.toString()).trimmed();
    QString digits;
    for (const QChar ch : text)
        if (ch.isDigit())
            digits += ch;
    // Keeps the first twelve digits: of fourteen, the last two are lost. Shorter codes are
    // unaffected.
    digits.truncate(12);
    // Text without a single digit ends as null, not as an empty string, so "no code" has one form.
    return digits.isEmpty() ? QVariant() : QVariant(digits);
}

// Works on a copy of `data`, so keys not handled here go on to the row helpers as given. The field
// checks run before the transaction opens; only the category's existence is looked up inside it.
// An update must carry `category_id` too, since a missing one is refused.
qint64 save(Context& ctx, const QVariantMap& data, qint64 rid)
{
    ctx.require_write(QStringLiteral("expenses.edit"));
    QVariantMap record = data;
    record.insert(QStringLiteral("date"), base::require_date(data.value(QStringLiteral("date"))));
    const QVariant category = data.value(QStringLiteral("category_id"));
    // Text that is not a number converts to 0 and is refused here just like null.
    if (category.isNull() || category.toLongLong() == 0)
        throw ServiceError(QStringLiteral("انتخاب دسته هزینه الزامی است."));
    record.insert(QStringLiteral("category_id"), category.toLongLong());
    const qint64 amount = base::non_negative(data.value(QStringLiteral("amount")), QStringLiteral("مبلغ"));
    if (amount <= 0)
        throw ServiceError(QStringLiteral("مبلغ هزینه باید بیشتر از صفر باشد."));
    record.insert(QStringLiteral("amount"), amount);
    // An update that says nothing of the method keeps the stored one.
    const bool keep_method = rid != 0 && !record.contains(METHOD);
    // An unknown method becomes cash, also on an update whose data names one; only an update
    // without the key leaves the column alone.
    if (!keep_method && !is_method(record.value(METHOD)))
        record.insert(METHOD, CASH);
    // Adding the key when the caller left it out would make an update write null over the stored
    // code.
    if (record.contains(QStringLiteral("payee_national_code")))
        record.insert(QStringLiteral("payee_national_code"),
                      _norm_national_code(record.value(QStringLiteral("payee_national_code"))));
    // The category look, the row and the notification share one connection and one write. A
    // refusal by `require_category` leaves before the row is touched or anything is announced.
    return ctx.db.write([&](Connection& c) {
        require_category(c, record.value(QStringLiteral("category_id")));
        qint64 id = rid;
        if (rid != 0)
            base::update_row(ctx, EXPENSES, rid, record, QStringLiteral("expense"), &c);
        else
            id = base::insert_row(ctx, EXPENSES, record, QStringLiteral("expense"), &c);
        ctx.notify(QStringLiteral("expenses"), &c);
        return id;
    });
}

// Deleting asks for `expenses.delete`, so a user who may edit expenses cannot necessarily remove
// them.
void remove(Context& ctx, qint64 rid)
{
    ctx.require_write(QStringLiteral("expenses.delete"));
    ctx.db.write([&](Connection& c) {
        base::delete_row(ctx, EXPENSES, rid, QStringLiteral("expense"), &c);
        ctx.notify(QStringLiteral("expenses"), &c);
    });
}

// Incomes have no permission of their own and use that of expenses. Unlike `save`, this accepts a
// method outside the known list and leaves a missing method key out of the record, for new rows as
// well.
qint64 save_income(Context& ctx, const QVariantMap& data, qint64 rid)
{
    ctx.require_write(QStringLiteral("expenses.edit"));
    QVariantMap record = data;
    record.insert(QStringLiteral("date"), base::require_date(data.value(QStringLiteral("date"))));
    record.insert(QStringLiteral("title"), base::require_text(data.value(QStringLiteral("title")), QStringLiteral("عنوان درآمد")));
    const qint64 amount = base::non_negative(data.value(QStringLiteral("amount")), QStringLiteral("مبلغ"));
    if (amount <= 0)
        throw ServiceError(QStringLiteral("مبلغ باید بیشتر از صفر باشد."));
    record.insert(QStringLiteral("amount"), amount);
    // The method is stored as given, but a blank one is cash rather than a
    // refusal of the required column.
    if (record.contains(METHOD) && base::trimmed_text(record.value(METHOD).toString()).isEmpty())
        record.insert(METHOD, CASH);
    return ctx.db.write([&](Connection& c) {
        qint64 id = rid;
        if (rid != 0)
            base::update_row(ctx, INCOMES, rid, record, QStringLiteral("other_income"), &c);
        else
            id = base::insert_row(ctx, INCOMES, record, QStringLiteral("other_income"), &c);
        // Announced as `incomes`, apart from the `expenses` notice that `save` and `remove` send.
        ctx.notify(QStringLiteral("incomes"), &c);
        return id;
    });
}

// Mirrors `remove` for the incomes table, with the same permission and the row and its notice in
// one write.
void delete_income(Context& ctx, qint64 rid)
{
    ctx.require_write(QStringLiteral("expenses.delete"));
    ctx.db.write([&](Connection& c) {
        base::delete_row(ctx, INCOMES, rid, QStringLiteral("other_income"), &c);
        ctx.notify(QStringLiteral("incomes"), &c);
    });
}

}  // namespace app::services::expenses
