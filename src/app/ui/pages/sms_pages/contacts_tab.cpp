#include "app/ui/pages/sms_pages/contacts_tab.h"

#include "app/services/sms/contacts.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/layouts.h"

#include <QComboBox>
#include <QLineEdit>

namespace app::ui::pages::sms_pages {

namespace W = app::ui::widgets;
namespace contacts = app::services::contacts;
using app::ui::crud::Choices;
using app::ui::crud::Field;
using app::ui::crud::LoadedRows;
using app::ui::crud::Record;
using app::ui::theme::C;
using W::Column;

namespace {

// The form's first group entry: no group. Without it a contact kept without a
// group would be saved into the first offered one the next time it is edited.
const QString NO_GROUP = QStringLiteral("— بدون گروه —");

Choices group_choices(app::services::base::Context& ctx)
{
    Choices out{{NO_GROUP, QString()}};
    for (const QString& name : contacts::groups(ctx))
        out.append({name, name});
    return out;
}

}  // namespace

ContactsTab* ContactsTab::create(app::services::base::Context& ctx, QWidget* parent)
{
    auto* tab = new ContactsTab(ctx, parent);
    tab->setup();
    // A mobile number is typed left to right.
    if (auto* mobile = qobject_cast<QLineEdit*>(tab->w(QStringLiteral("mobile"))))
        mobile->setLayoutDirection(Qt::LeftToRight);
    return tab;
}

ContactsTab::ContactsTab(app::services::base::Context& context, QWidget* parent) : CrudPage(context, parent)
{
    perm = QStringLiteral("sms");
    record_table = QStringLiteral("contacts");
    form_title = QStringLiteral("مخاطب");
    export_title = QStringLiteral("مخاطبان");
    stretch_key = QStringLiteral("full_name");
    // The service searches mobile and company too, which the list may hide.
    service_searches = true;
    columns = {
        Column{.key = "full_name", .title = "نام", .width = 180},
        Column{.key = "mobile", .title = "موبایل", .width = 120,
               .color = [](const W::RowMap& r) {
                   return W::is_set(r.value(QStringLiteral("mobile_ok"))) ? QString() : C()[u"danger"];
               },
               .align = "center", .latin = true},
        Column{.key = "group_name", .title = "گروه", .width = 120},
        Column{.key = "company", .title = "شرکت / توضیح", .width = 180},
        Column{.key = "is_active", .title = "فعال", .kind = "bool", .width = 60},
    };
}

QList<Field> ContactsTab::build_fields()
{
    return {
        Field{.key = "full_name", .label = contacts::NAME_LABEL, .required = true},
        Field{.key = "mobile", .label = "موبایل (۰۹...)", .required = true, .placeholder = "09xxxxxxxxx"},
        Field{.key = "group_name", .label = "گروه", .kind = "combo",
              .options_fn = [&ctx = ctx] { return group_choices(ctx); }},
        Field{.key = "company", .label = "شرکت / توضیح"},
        Field{.key = "notes", .label = "یادداشت", .kind = "multiline", .span = 2},
        Field{.key = "is_active", .label = "فعال", .kind = "bool", .default_value = true},
    };
}

void ContactsTab::build_filters(W::FlowLayout* bar)
{
    group = new QComboBox(this);
    group->setMinimumWidth(150);
    group->addItem(ALL_GROUPS, QString());
    for (const QString& name : contacts::groups(ctx))
        group->addItem(name, name);
    connect(group, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    bar->addWidget(group);
}

QVariantMap ContactsTab::filter_state() const
{
    return {{QStringLiteral("q"), search ? search->text() : QString()},
            {QStringLiteral("group"), group ? group->currentData().toString() : QString()}};
}

ContactsTab::Loader ContactsTab::list_loader(const QVariantMap& filters)
{
    return [&ctx = ctx, q = filters.value(QStringLiteral("q")).toString(),
            g = filters.value(QStringLiteral("group")).toString()] { return LoadedRows(contacts::list_contacts(ctx, q, g)); };
}

std::optional<Record> ContactsTab::get_record(const Record& row)
{
    return contacts::get(ctx, row.value(QStringLiteral("id")).toLongLong());
}

std::optional<qint64> ContactsTab::save_record(const Record& data, std::optional<qint64> rid)
{
    return contacts::save(ctx, data, rid.value_or(0));
}

QString ContactsTab::delete_record(qint64 rid)
{
    contacts::remove(ctx, rid);
    return {};
}

}  // namespace app::ui::pages::sms_pages
