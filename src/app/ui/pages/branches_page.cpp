/*
 * Fills in the standard list page for branches: which columns and form fields appear, and which
 * service call stands behind each action. Loading, reading, saving and deleting go straight to the
 * branches service, and the page itself keeps no branch data. The one query made here counts a
 * branch's debts, to word the question asked before deletion. Row keys such as `id`, `bills_count`
 * and `is_active` tie the service's rows to the columns, the delete question and the totals.
 */
#include "app/ui/pages/branches_page.h"

#include "app/services/branches.h"

namespace app::ui::pages::branches_page {

using app::ui::crud::Field;
using app::ui::crud::Record;
using app::ui::widgets::Column;
namespace branches = app::services::branches;

BranchesPage::BranchesPage(app::services::base::Context& ctx, QWidget* parent) : CrudPage(ctx, parent)
{
    perm = QStringLiteral("branches");
    record_table = QStringLiteral("branches");
    form_title = QStringLiteral("مشخصات شعبه");
    export_title = QStringLiteral("فهرست شعبه‌ها");
    stretch_key = QStringLiteral("name");
    // Each `key` names a value in the loaded rows. `bills_count` and `is_active` are also read by
    // `delete_message` and `totals_items`, so renaming one means changing it there too.
    columns = {
        Column{.key = "name", .title = "نام شعبه", .width = 180},
        Column{.key = "code", .title = "کد", .width = 80, .align = "center"},
        Column{.key = "address", .title = "آدرس", .width = 220},
        Column{.key = "phone", .title = "تلفن", .width = 130, .align = "center"},
        Column{.key = "bills_count", .title = "تعداد بارنامه", .kind = "int", .width = 100},
        Column{.key = "is_main", .title = "شعبه مرکزی", .kind = "bool", .width = 90},
        Column{.key = "is_active", .title = "فعال", .kind = "bool", .width = 60},
    };
}

QList<Field> BranchesPage::build_fields()
{
    return {
        Field{.key = "name", .label = "نام شعبه", .required = true, .span = 2},
        Field{.key = "code", .label = "کد شعبه", .maxlen = 20,
              .hint = "کد کوتاه برای تطبیق ستون «شعبه» در ورود اکسل (مثلا THR)"},
        Field{.key = "phone", .label = "تلفن", .kind = "phone", .maxlen = 20},
        Field{.key = "address", .label = "آدرس", .kind = "multiline", .span = 2},
        Field{.key = "is_main", .label = "شعبه مرکزی", .kind = "bool", .default_value = false,
              .hint = "فقط یک شعبه مرکزی وجود دارد؛ با انتخاب آن، مرکزی قبلی عادی می‌شود."},
        Field{.key = "is_active", .label = "شعبه فعال است", .kind = "bool", .default_value = true},
    };
}

BranchesPage::Loader BranchesPage::list_loader(const QVariantMap&)
{
    // The loader captures the context by reference and not the page, so it does not depend on
    // `this`; the context must outlive it. The filters are not used.
    return [&ctx = ctx] { return branches::list_branches(ctx, true); };
}

std::optional<Record> BranchesPage::get_record(const Record& row)
{
    // The record is read again by id, so the form does not depend on the values in the list row.
    return branches::get(ctx, row.value(QStringLiteral("id")).toLongLong());
}

std::optional<qint64> BranchesPage::save_record(const Record& data, std::optional<qint64> rid)
{
    // A record without an id is passed to the service as 0.
    return branches::save(ctx, data, rid.value_or(0));
}

QString BranchesPage::delete_record(qint64 rid) { return branches::remove(ctx, rid); }

// Chooses between two questions. With 12 bills and 3 debts, both counts are named and the user is
// told the branch will be deactivated; a count of zero is left out of the sentence. With neither,
// it is a plain delete question.
QString BranchesPage::delete_message(const Record& row)
{
    const QString name = row.value(QStringLiteral("name")).toString();
    const qint64 bills = row.value(QStringLiteral("bills_count")).toLongLong();
    qint64 debts = 0;
    try {
        debts = ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM debts WHERE branch_id = :id"),
                              {{QStringLiteral("id"), row.value(QStringLiteral("id"))}})
                    .toLongLong();
    } catch (const std::exception&) {
        debts = 0;  // the service counts again when it deletes
    }
    if (bills > 0 || debts > 0) {
        QStringList parts;
        if (bills > 0)
            parts << QString::number(bills) + QStringLiteral(" بارنامه");
        if (debts > 0)
            parts << QString::number(debts) + QStringLiteral(" بدهی");
        return QStringLiteral("شعبه «") + name + QStringLiteral("» ") + parts.join(QStringLiteral(" و "))
               + QStringLiteral(" دارد و حذف نمی‌شود؛ در عوض غیرفعال می‌شود تا سوابق قدیمی بی‌شعبه نمانند. ادامه می‌دهید؟");
    }
    return QStringLiteral("شعبه «") + name + QStringLiteral("» حذف شود؟");
}

// Sums over the rows passed in. Three rows with 4, 0 and 6 bills, two of them active, give 2 and
// 10.
QList<app::ui::widgets::TotalItem> BranchesPage::totals_items(const app::ui::crud::Rows& rows)
{
    qint64 active = 0;
    qint64 bills = 0;
    for (const auto& r : rows) {
        if (app::ui::widgets::is_set(r.value(QStringLiteral("is_active"))))
            ++active;
        bills += r.value(QStringLiteral("bills_count")).toLongLong();
    }
    return {{QStringLiteral("شعبه‌های فعال"), active, {}}, {QStringLiteral("جمع بارنامه‌ها"), bills, {}}};
}

}  // namespace app::ui::pages::branches_page
