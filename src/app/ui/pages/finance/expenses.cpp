// The expenses section: the expense and other income lists, the category tree
// with its dialog, and the tabbed page that holds them.
#include "app/ui/pages/finance/finance_pages.h"

#include "app/core/db/constants.h"
#include "app/core/jalali.h"
#include "app/services/expenses/expenses.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/layouts.h"
#include "app/ui/widgets/return_keys.h"
#include "app/ui/widgets/safe_call.h"
#include "app/ui/widgets/veiled.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace app::ui::pages::finance_pages {

namespace W = app::ui::widgets;
namespace expenses = app::services::expenses;
namespace jalali = app::core::jalali;
using app::ui::crud::Choices;
using app::ui::crud::Field;
using app::ui::crud::LoadedRows;
using app::ui::crud::Record;
using app::ui::crud::Rows;
using app::ui::theme::C;
using W::Column;

namespace {

// Adds up the amount column for the totals strips of both lists. An empty list, or rows without an
// amount column, gives 0. The sum stays in 64-bit integers, so no rounding takes place.
qint64 sum_amounts(const Rows& rows)
{
    // The rows of one load share their column index: the position is looked up once.
    static const QString AMOUNT = QStringLiteral("amount");
    qint64 sum = 0;
    const app::core::db::ColumnIndex* index = nullptr;
    int at = -1;
    for (const auto& r : rows) {
        // The column position is looked up again only when a row carries a different index object
        // than the row before it. With 500 rows of one load, position() runs once and the other
        // 499 rows reuse its answer. Rows from two loads may be mixed, because the change of
        // pointer triggers a fresh lookup.
        if (r.columns().get() != index) {
            index = r.columns().get();
            // A row without an index gives -1, as the starting value does, and the check below
            // then skips the row instead of reading a wrong cell.
            at = index ? index->position(AMOUNT) : -1;
        }
        if (at >= 0)
            sum += r.at(at).toLongLong();
    }
    return sum;
}

using app::services::base::text_of;

}  // namespace

// Payment methods as form choices, shared by the expense and income forms. The list is built on
// the first call and kept for the life of the program, so callers may hold the returned reference.
const Choices& METHOD_OPTIONS()
{
    static const Choices options = [] {
        Choices out;
        // The constant table holds (key, title), while a choice is (shown text, stored value), so
        // each pair is turned round here. Without the swap the form would show the keys and store
        // the titles.
        for (const auto& [key, title] : app::core::db::PAYMENT_METHODS())
            out.append({title, key});
        return out;
    }();
    return options;
}

// ---------------------------------------------------------------- date range

void DateRange::add_range(QObject* host, W::FlowLayout* bar, std::function<void()> reload)
{
    // The range starts as the whole current Jalali month, from its first to its last day, so a
    // newly opened list covers this month including days still to come.
    const jalali::YearMonth now = jalali::current_year_month();
    const jalali::Period month = jalali::month_range(now.year, now.month);
    d_from = new W::DateEdit(month.first);
    d_to = new W::DateEdit(month.last);
    bar->addWidget(W::label(QStringLiteral("از"), QStringLiteral("Muted")));
    bar->addWidget(d_from);
    bar->addWidget(W::label(QStringLiteral("تا"), QStringLiteral("Muted")));
    bar->addWidget(d_to);
    // Connected after both boxes hold their dates: building loads nothing.
    QObject::connect(d_from, &W::DateEdit::changed, host, [reload] { reload(); });
    QObject::connect(d_to, &W::DateEdit::changed, host, [reload] { reload(); });
}

// Gives an empty text while add_range has not yet made the boxes, so the filter state can be read
// before the filter bar exists.
QString DateRange::from() const { return d_from ? d_from->value() : QString(); }

QString DateRange::to() const { return d_to ? d_to->value() : QString(); }

QString DateRange::filter_caption() const
{
    return QStringLiteral("از ") + from() + QStringLiteral(" تا ") + to();
}

// ---------------------------------------------------------------- expense tab

ExpenseTab::ExpenseTab(app::services::base::Context& context, QWidget* parent) : CrudPage(context, parent)
{
    perm = QStringLiteral("expenses");
    record_table = QStringLiteral("expenses");
    form_title = QStringLiteral("ثبت هزینه");
    export_title = QStringLiteral("فهرست هزینه‌ها");
    stretch_key = QStringLiteral("description");
    // The keys name columns of the listed rows. category_full and method_label are texts for
    // display; the form edits the stored category_id and payment_method instead. The amount key is
    // also the one the total is summed by, so renaming it here alone would separate the column
    // from its sum.
    columns = {
        Column{.key = "date", .title = "تاریخ", .kind = "date", .width = 95},
        Column{.key = "category_full", .title = "دسته", .width = 280},
        Column{.key = "amount", .title = "مبلغ", .kind = "money", .width = 120},
        Column{.key = "method_label", .title = "روش پرداخت", .width = 95},
        Column{.key = "payee", .title = "دریافت‌کننده", .width = 120},
        Column{.key = "doc_no", .title = "شماره سند", .width = 80},
        Column{.key = "description", .title = "شرح", .width = 160},
    };
}

// The form's category choices, read anew on each call, so a category added in the categories tab
// is found the next time the choices are asked for.
Choices ExpenseTab::category_options()
{
    Choices out;
    for (const auto& [text, id] : expenses::expense_options(ctx))
        out.append({text, id});
    return out;
}

// The lambdas in these fields capture the page itself, so the fields must not be used after the
// page is destroyed. The category choices are given as a function because they can change while
// the program runs; the payment methods are fixed and are given as a plain list.
QList<Field> ExpenseTab::build_fields()
{
    // A stored category that is no longer offered (switched off) shows by its label.
    auto stored_category = [this](const QVariant& id) {
        // Searches the full category list by id, since the offered choices no longer hold this
        // one. A match gives its label with the word for inactive behind it; an id found nowhere
        // is shown as the bare id, for example 7 as "7".
        for (const QVariantMap& row : expenses::categories(ctx))
            if (row.value(QStringLiteral("id")) == id)
                return row.value(QStringLiteral("label")).toString() + QStringLiteral(" (غیرفعال)");
        return id.toString();
    };
    return {
        Field{.key = "date", .label = "تاریخ", .kind = "date", .required = true},
        Field{.key = "category_id", .label = "دسته هزینه", .kind = "search", .required = true, .span = 2,
              .options_fn = [this] { return category_options(); }, .extra_label = stored_category},
        Field{.key = "amount", .label = "مبلغ (ریال)", .kind = "money", .required = true, .span = 2, .words = true},
        Field{.key = "payment_method", .label = "روش پرداخت", .kind = "combo", .options = METHOD_OPTIONS()},
        Field{.key = "doc_no", .label = "شماره سند / فاکتور"},
        Field{.key = "payee", .label = "دریافت‌کننده", .span = 2},
        Field{.key = "payee_national_code", .label = "کد ملی / شناسه فروشنده",
              .placeholder = "برای گزارش فصلی خرید و فروش (ماده ۱۶۹) — اگر خالی بماند، در گزارش خالی می‌ماند",
              .maxlen = 12},
        Field{.key = "description", .label = "شرح", .kind = "multiline", .span = 2},
    };
}

// Creates the category box empty. Its entries come from refresh_options, which must run before
// there is anything to choose.
void ExpenseTab::build_filters(W::FlowLayout* bar)
{
    range.add_range(this, bar, [this] { reload(); });
    cat_filter = new QComboBox(this);
    cat_filter->setMinimumWidth(160);
    connect(cat_filter, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    bar->addWidget(cat_filter);
}

// Refills the category filter from the current tree while keeping the user's choice where it still
// exists.
void ExpenseTab::refresh_options()
{
    CrudPage::refresh_options();
    // The base class part has run by now; the rest needs the filter box, which is missing until
    // build_filters has been called.
    if (!cat_filter)
        return;
    // The choice is read before clear() empties the box, and it is remembered by id rather than by
    // position, since entries may have been added or moved.
    const QVariant chosen = cat_filter->currentData();
    // Clearing and refilling move the current index, and each move would start a reload through
    // the connected signal. The blocker holds the signals back until the method returns.
    const QSignalBlocker block(cat_filter);
    cat_filter->clear();
    // The entry for all categories carries a null value and stays at index 0; the fallback below
    // relies on that position.
    cat_filter->addItem(QStringLiteral("همه دسته‌ها"), QVariant());
    for (const QVariantMap& group : expenses::category_tree(ctx, false)) {
        cat_filter->addItem(group.value(QStringLiteral("label")).toString(), group.value(QStringLiteral("id")));
        for (const QVariant& child : group.value(QStringLiteral("children")).toList()) {
            const QVariantMap sub = child.toMap();
            // Subgroups are set off from their group by leading spaces in the text only. The
            // stored value is the plain id, so the indent never reaches the filter.
            cat_filter->addItem(QStringLiteral("      ") + sub.value(QStringLiteral("label")).toString(),
                                sub.value(QStringLiteral("id")));
        }
    }
    // A null choice means the entry for all categories, or a box that was still empty. A chosen
    // category that has since been deleted gives -1 from findData and falls back to index 0: with
    // id 12 gone, the box shows all categories.
    const int at = chosen.isNull() ? 0 : cat_filter->findData(chosen);
    cat_filter->setCurrentIndex(at > 0 ? at : 0);
}

// Takes the filter values out of the widgets as plain data, which list_loader then reads under the
// same key names. A key changed in one of the two methods must be changed in the other.
QVariantMap ExpenseTab::filter_state() const
{
    return {{QStringLiteral("from"), range.from()},
            {QStringLiteral("to"), range.to()},
            {QStringLiteral("category"), cat_filter ? cat_filter->currentData() : QVariant()},
            {QStringLiteral("q"), search ? search->text() : QString()}};
}

ExpenseTab::Loader ExpenseTab::list_loader(const QVariantMap& filters)
{
    const QString from = filters.value(QStringLiteral("from")).toString();
    const QString to = filters.value(QStringLiteral("to")).toString();
    // The null value of the entry for all categories becomes 0 here, so 0 is what the query
    // receives when no category is chosen.
    const qint64 category = filters.value(QStringLiteral("category")).toLongLong();
    const QString q = filters.value(QStringLiteral("q")).toString();
    // The loader holds copies of the filter values and a reference to the context, but not the
    // page. It reads no widget when it runs, so edits made in the filter bar meanwhile do not
    // affect it. The context must outlive it.
    return [&ctx = ctx, from, to, category, q] { return LoadedRows(expenses::list_shown(ctx, from, to, category, q)); };
}

std::optional<Record> ExpenseTab::get_record(const Record& row)
{
    // Only the id is taken from the list row; the record itself is read again, so the form gets
    // the stored fields rather than the list's display texts.
    return expenses::get(ctx, row.value(QStringLiteral("id")).toLongLong());
}

std::optional<qint64> ExpenseTab::save_record(const Record& data, std::optional<qint64> rid)
{
    // A missing id is passed as 0, which stands for a new expense; any other value names the
    // record to overwrite.
    return expenses::save(ctx, data, rid.value_or(0));
}

QString ExpenseTab::delete_record(qint64 rid)
{
    expenses::remove(ctx, rid);
    return {};
}

// Count and sum cover exactly the rows passed in, so the strip agrees with that set of rows and
// not with the whole table.
QList<W::TotalItem> ExpenseTab::totals_items(const Rows& rows)
{
    return {{QStringLiteral("تعداد"), qint64(rows.size()), {}},
            {QStringLiteral("جمع هزینه"), sum_amounts(rows), C()[u"danger"]}};
}

// ---------------------------------------------------------------- income tab

IncomeTab::IncomeTab(app::services::base::Context& context, QWidget* parent) : CrudPage(context, parent)
{
    // Incomes are governed by the same permission name as expenses, although their records are in
    // a table of their own. Whoever may work with one list may work with the other.
    perm = QStringLiteral("expenses");
    record_table = QStringLiteral("other_incomes");
    form_title = QStringLiteral("ثبت درآمد متفرقه");
    export_title = QStringLiteral("درآمدهای متفرقه");
    stretch_key = QStringLiteral("description");
    columns = {
        Column{.key = "date", .title = "تاریخ", .kind = "date", .width = 95},
        Column{.key = "title", .title = "عنوان", .width = 200},
        Column{.key = "amount", .title = "مبلغ", .kind = "money", .width = 120},
        Column{.key = "method_label", .title = "روش دریافت", .width = 95},
        Column{.key = "description", .title = "شرح", .width = 160},
    };
}

QList<Field> IncomeTab::build_fields()
{
    return {
        Field{.key = "date", .label = "تاریخ", .kind = "date", .required = true},
        Field{.key = "payment_method", .label = "روش دریافت", .kind = "combo", .options = METHOD_OPTIONS()},
        Field{.key = "title", .label = "عنوان درآمد", .required = true, .span = 2,
              .placeholder = "مثلا: اجاره غرفه، خدمات باسکول"},
        Field{.key = "amount", .label = "مبلغ (ریال)", .kind = "money", .required = true, .span = 2, .words = true},
        Field{.key = "description", .label = "شرح", .kind = "multiline", .span = 2},
    };
}

// Incomes have no categories, so the date range is the only filter added here; the search text
// joins it in filter_state.
void IncomeTab::build_filters(W::FlowLayout* bar) { range.add_range(this, bar, [this] { reload(); }); }

QVariantMap IncomeTab::filter_state() const
{
    return {{QStringLiteral("from"), range.from()},
            {QStringLiteral("to"), range.to()},
            {QStringLiteral("q"), search ? search->text() : QString()}};
}

// Built like the expense loader: filter values by copy, the context by reference, no access to the
// page.
IncomeTab::Loader IncomeTab::list_loader(const QVariantMap& filters)
{
    const QString from = filters.value(QStringLiteral("from")).toString();
    const QString to = filters.value(QStringLiteral("to")).toString();
    const QString q = filters.value(QStringLiteral("q")).toString();
    return [&ctx = ctx, from, to, q] { return LoadedRows(expenses::list_incomes(ctx, from, to, q)); };
}

std::optional<qint64> IncomeTab::save_record(const Record& data, std::optional<qint64> rid)
{
    // As with expenses, 0 in place of an id stands for a new income.
    return expenses::save_income(ctx, data, rid.value_or(0));
}

QString IncomeTab::delete_record(qint64 rid)
{
    expenses::delete_income(ctx, rid);
    return {};
}

QList<W::TotalItem> IncomeTab::totals_items(const Rows& rows)
{
    return {{QStringLiteral("تعداد"), qint64(rows.size()), {}},
            {QStringLiteral("جمع درآمد"), sum_amounts(rows), C()[u"success"]}};
}

// ---------------------------------------------------------------- category dialog

CategoryDialog::CategoryDialog(QWidget* parent, const QString& title, const QString& code_text,
                               const QString& name_text, bool profit, const QString& parent_name)
    : QDialog(parent)
{
    setWindowTitle(title);
    setLayoutDirection(Qt::RightToLeft);
    setMinimumWidth(420);
    auto* lay = new QVBoxLayout(this);
    // The group line appears only for a subgroup. Without a parent name group_line is not created
    // here, so code that uses it must allow for that.
    if (!parent_name.isEmpty()) {
        // The group's name is data: escaped inside the rich text.
        group_line = new QLabel(QStringLiteral("گروه: <b>") + parent_name.toHtmlEscaped()
                                + QStringLiteral("</b>"));
        group_line->setTextFormat(Qt::RichText);
        group_line->setObjectName(QStringLiteral("Muted"));
        lay->addWidget(group_line);
    }
    auto* grid = new W::FieldGrid(1);
    code = new QLineEdit(code_text);
    code->setPlaceholderText(QStringLiteral("خالی بماند، خودکار ساخته می‌شود"));
    // Codes are read from left to right, so this box departs from the right-to-left direction set
    // for the dialog.
    code->setLayoutDirection(Qt::LeftToRight);
    W::fit_to_column(code, QStringLiteral("expense_categories"), QStringLiteral("code"));
    grid->add(QStringLiteral("کد"), code);
    name = new QLineEdit(name_text);
    W::fit_to_column(name, QStringLiteral("expense_categories"), QStringLiteral("name"));
    grid->add(QStringLiteral("نام"), name);
    lay->addLayout(grid);
    in_profit = new QCheckBox(QStringLiteral("در محاسبه سود به‌عنوان هزینه منظور شود"));
    in_profit->setChecked(profit);
    lay->addWidget(in_profit);
    // The hint explains the tick with double counting. Say 1,000 came in and 90 of it was already
    // taken off as money passed on, leaving 910. Entering the 90 as an expense that counts in
    // profit would give 820, so the tick is removed for such categories.
    lay->addWidget(W::label(QStringLiteral("برای وجوه انتقالی که قبلا از درآمد کسر شده‌اند (مثل ۹٪ پایانه یا بیمه تکمیلی "
                                           "رانندگان) این تیک را بردارید تا دوبار از سود کم نشوند."),
                            QStringLiteral("CardHint"), true));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* cancel = W::button(QStringLiteral("انصراف"), {}, {}, [this] { reject(); });
    // Saving only closes the dialog as accepted. Nothing is checked or stored here: the caller
    // reads values() after exec() and does the saving.
    QPushButton* save = W::button(QStringLiteral("ذخیره"), QStringLiteral("save"), QStringLiteral("Primary"),
                                  [this] { accept(); });
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    lay->addLayout(buttons);
    // The code box usually arrives filled with a suggestion or the stored code, so typing starts
    // in the name box.
    name->setFocus();
    W::fit_dialog(this);
    W::return_keys(this).keep_default(save);
}

CategoryDialog::Values CategoryDialog::values() const
{
    // Blanks around the code and name are dropped, so a code of spaces alone counts as empty,
    // which the placeholder promises will be filled in automatically.
    return {code->text().trimmed(), name->text().trimmed(), in_profit->isChecked()};
}

// ---------------------------------------------------------------- categories tab

CategoriesTab::CategoriesTab(app::services::base::Context& context, QWidget* parent) : W::Page(parent), ctx(context)
{
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* card = new W::Card(QStringLiteral("دسته‌بندی هزینه‌ها"),
                             QStringLiteral("گروه‌ها و زیرگروه‌های کددار؛ در فرم هزینه با تایپ کد یا نام جستجو کنید"));
    lay->addWidget(card);
    tree = new QTreeWidget(card);
    tree->setHeaderLabels({QStringLiteral("کد"), QStringLiteral("نام دسته"), QStringLiteral("در محاسبه سود"),
                           QStringLiteral("وضعیت")});
    tree->setColumnWidth(0, 110);
    tree->setColumnWidth(1, 300);
    tree->setColumnWidth(2, 130);
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this] { edit(); });
    card->add(tree);

    auto* bar = new QHBoxLayout;
    b_group = W::button(QStringLiteral("گروه جدید"), QStringLiteral("plus"), QStringLiteral("Primary"), [this] { add_group(); });
    b_sub = W::button(QStringLiteral("زیرگروه جدید"), QStringLiteral("plus"), {}, [this] { add_sub(); });
    b_rename = W::button(QStringLiteral("ویرایش"), QStringLiteral("edit"), {}, [this] { edit(); });
    b_toggle = W::button(QStringLiteral("فعال/غیرفعال"), QStringLiteral("eye"), {}, [this] { toggle(); });
    b_del = W::button(QStringLiteral("حذف"), QStringLiteral("trash"), QStringLiteral("Danger"), [this] { remove(); });
    b_import = W::button(QStringLiteral("ورود از اکسل"), QStringLiteral("import"), {}, [this] { import_excel(); });
    for (QPushButton* b : {b_group, b_sub, b_rename, b_toggle, b_del})
        bar->addWidget(b);
    bar->addStretch(1);
    bar->addWidget(b_import);
    card->add(bar);

    // Deleting needs both permissions. A user with expenses.delete but without expenses.edit finds
    // every button off, the delete button included.
    const bool may_edit = ctx.can(QStringLiteral("expenses.edit"));
    for (QPushButton* b : {b_group, b_sub, b_rename, b_toggle, b_import})
        b->setEnabled(may_edit);
    b_del->setEnabled(may_edit && ctx.can(QStringLiteral("expenses.delete")));
}

// Makes one tree row for a group or a subgroup. The item has no parent yet, so the caller must add
// it to the tree or to another item, which then owns it.
QTreeWidgetItem* CategoriesTab::_item(const QVariantMap& row) const
{
    const bool profit = row.value(QStringLiteral("in_profit")).toBool();
    const bool active = row.value(QStringLiteral("is_active")).toBool();
    auto* item = new QTreeWidgetItem(QStringList {
        W::isolate_ltr(text_of(row.value(QStringLiteral("code")))), row.value(QStringLiteral("name")).toString(),
        profit ? QStringLiteral("بله") : QStringLiteral("خیر (انتقالی)"),
        active ? QStringLiteral("فعال") : QStringLiteral("غیرفعال")});
    // The whole record travels with the item in its first column. selected() reads it from there,
    // and the actions work on it without another read of the categories.
    item->setData(0, Qt::UserRole, row);
    if (!profit)
        item->setForeground(2, QColor(C()[u"warning"]));
    // Runs after the warning colour on purpose of order: an inactive category that is also left
    // out of profit ends up faint in all four columns, the third included.
    if (!active)
        for (int column = 0; column < 4; ++column)
            item->setForeground(column, QColor(C()[u"faint"]));
    return item;
}

void CategoriesTab::refresh()
{
    // clear() deletes the items and with them the current selection, so no item pointer may be
    // kept across a refresh.
    tree->clear();
    for (const QVariantMap& group : expenses::category_tree(ctx, false)) {
        QTreeWidgetItem* item = _item(group);
        // Code and name of a group are bold to set it apart from its subgroups, which keep the
        // normal font.
        for (int column : {0, 1}) {
            QFont font = item->font(column);
            font.setBold(true);
            item->setFont(column, font);
        }
        for (const QVariant& child : group.value(QStringLiteral("children")).toList())
            item->addChild(_item(child.toMap()));
        tree->addTopLevelItem(item);
    }
    // Expanding comes last because it acts on the items already in the tree; groups added
    // afterwards would stay closed.
    tree->expandAll();
}

// Returns a copy of the current row's record, or an empty map when no row is current. The copy
// stays valid after the tree is rebuilt, and callers test it with isEmpty().
QVariantMap CategoriesTab::selected() const
{
    const QTreeWidgetItem* item = tree->currentItem();
    return item ? item->data(0, Qt::UserRole).toMap() : QVariantMap();
}

void CategoriesTab::add_group()
{
    CategoryDialog dialog(this, QStringLiteral("گروه هزینه جدید"), expenses::next_code(ctx));
    // A new group is not asked about profit: the box is hidden and its value is not passed on,
    // which leaves that argument of save_category at its default.
    dialog.in_profit->hide();
    if (dialog.exec() != QDialog::Accepted)
        return;
    const CategoryDialog::Values v = dialog.values();
    // The two zeros stand for no parent and a new record. The tree is read again only if the save
    // went through; after a failure it stays as it was.
    if (W::run_safely(this, [&] { return expenses::save_category(ctx, v.name, 0, 0, true, v.code); }))
        refresh();
}

void CategoriesTab::add_sub()
{
    const QVariantMap row = selected();
    if (row.isEmpty()) {
        W::info(this, QStringLiteral("ابتدا گروه والد را انتخاب کنید."));
        return;
    }
    // The tree has two levels, so with a subgroup selected the new entry becomes its sibling. A
    // selected group with id 3 gives parent 3; a selected subgroup with id 12 and parent_id 3 also
    // gives parent 3.
    const bool is_sub = !row.value(QStringLiteral("parent_id")).isNull();
    const qint64 parent = (is_sub ? row.value(QStringLiteral("parent_id")) : row.value(QStringLiteral("id"))).toLongLong();
    const QString parent_name =
        (is_sub ? row.value(QStringLiteral("parent_name")) : row.value(QStringLiteral("name"))).toString();
    CategoryDialog dialog(this, QStringLiteral("زیرگروه جدید"), expenses::next_code(ctx, parent), {}, true, parent_name);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const CategoryDialog::Values v = dialog.values();
    if (W::run_safely(this, [&] { return expenses::save_category(ctx, v.name, parent, 0, true, v.code, v.in_profit); }))
        refresh();
}

void CategoriesTab::edit()
{
    const QVariantMap row = selected();
    if (row.isEmpty())
        return;
    const bool is_group = row.value(QStringLiteral("parent_id")).isNull();
    CategoryDialog dialog(this, QStringLiteral("ویرایش دسته"), text_of(row.value(QStringLiteral("code"))),
                          row.value(QStringLiteral("name")).toString(), row.value(QStringLiteral("in_profit")).toBool(),
                          text_of(row.value(QStringLiteral("parent_name"))));
    // Hiding the box does not change its tick. It still holds the stored value, so the save below
    // sends a group's profit setting back unchanged.
    if (is_group)
        dialog.in_profit->hide();
    if (dialog.exec() != QDialog::Accepted)
        return;
    const CategoryDialog::Values v = dialog.values();
    const auto saved = W::run_safely(this, [&] {
        // A group's null parent_id turns into 0, the same value add_group passes for no parent.
        // The active state is passed through as stored, so editing never switches a category on or
        // off.
        return expenses::save_category(ctx, v.name, row.value(QStringLiteral("parent_id")).toLongLong(),
                                       row.value(QStringLiteral("id")).toLongLong(),
                                       row.value(QStringLiteral("is_active")).toBool(), v.code, v.in_profit);
    });
    if (saved)
        refresh();
}

void CategoriesTab::toggle()
{
    const QVariantMap row = selected();
    if (row.isEmpty())
        return;
    // save_category takes the complete record, so every stored value is sent back and only the
    // active state is inverted. Leaving one out would replace it with a default or an empty value.
    const auto saved = W::run_safely(this, [&] {
        return expenses::save_category(ctx, row.value(QStringLiteral("name")).toString(),
                                       row.value(QStringLiteral("parent_id")).toLongLong(),
                                       row.value(QStringLiteral("id")).toLongLong(),
                                       !row.value(QStringLiteral("is_active")).toBool(),
                                       text_of(row.value(QStringLiteral("code"))),
                                       row.value(QStringLiteral("in_profit")).toBool());
    });
    if (saved)
        refresh();
}

void CategoriesTab::remove()
{
    const QVariantMap row = selected();
    if (row.isEmpty())
        return;
    if (!W::confirm(this, QStringLiteral("دسته «") + row.value(QStringLiteral("name")).toString() + QStringLiteral("» حذف شود؟")))
        return;
    const auto outcome = W::run_safely(
        this, [&] { return expenses::delete_category(ctx, row.value(QStringLiteral("id")).toLongLong()); });
    // A category that has expenses or subgroups is switched off instead of deleted, and the user
    // is told because the row will still be in the tree.
    if (outcome && *outcome == QLatin1String("deactivated"))
        W::info(this, QStringLiteral("این دسته دارای هزینه یا زیرگروه است؛ به‌جای حذف، غیرفعال شد."));
    // Unlike the other actions this one reads the tree again whatever the outcome was, so the view
    // shows the category as deleted, switched off or untouched.
    refresh();
}

void CategoriesTab::import_excel()
{
    const QString path = W::open_file_name(this, QStringLiteral("فایل اکسل دسته‌ها"), {}, QStringLiteral("فایل اکسل (*.xlsx)"));
    if (path.isEmpty())
        return;
    // The work lambda gets only the context and the path and touches no widget; the message and
    // the refresh are left to the second lambda. A failed import arrives there without a result
    // and leaves the tree alone.
    W::run_veiled(this, QStringLiteral("در حال ورود دسته‌ها..."),
                  [&ctx = ctx, path] { return expenses::import_categories(ctx, path); },
                  [this](std::optional<QVariantMap> result) {
                      if (!result)
                          return;
                      W::info(this, result->value(QStringLiteral("groups")).toString() + QStringLiteral(" گروه و ")
                                        + result->value(QStringLiteral("subs")).toString()
                                        + QStringLiteral(" زیرگروه جدید اضافه شد.\nستون‌های فایل: کد گروه، نام گروه، کد "
                                                         "زیرگروه، نام زیرگروه، در سود (بله/خیر)"));
                      refresh();
                  });
}

// ---------------------------------------------------------------- the page

ExpensesPage::ExpensesPage(app::services::base::Context& context, QWidget*, QWidget* place)
    : TabsPage(context,
               {tab_of<ExpenseTab>(context, QStringLiteral("هزینه‌ها")),
                tab_of<IncomeTab>(context, QStringLiteral("درآمدهای متفرقه")),
                tab_of<CategoriesTab>(context, QStringLiteral("دسته‌بندی هزینه‌ها"))},
               Build::Now, place)
{
}

// The three accessors rely on the order in which the constructor lists the tabs: expenses 0,
// incomes 1, categories 2. The cast gives null when the widget at that position has another type,
// so moving a tab means changing these numbers too.
ExpenseTab* ExpensesPage::expense_tab() const { return qobject_cast<ExpenseTab*>(tabs->widget(0)); }

IncomeTab* ExpensesPage::income_tab() const { return qobject_cast<IncomeTab*>(tabs->widget(1)); }

CategoriesTab* ExpensesPage::categories_tab() const { return qobject_cast<CategoriesTab*>(tabs->widget(2)); }

}  // namespace app::ui::pages::finance_pages
