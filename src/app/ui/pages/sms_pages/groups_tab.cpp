#include "app/ui/pages/sms_pages/groups_tab.h"

#include "app/services/sms/groups.h"
#include "app/services/sms/recipients.h"
#include "app/ui/pages/sms_pages/pick_people.h"
#include "app/ui/pages/sms_pages/send_dialog.h"
#include "app/ui/pages/sms_pages/sms_pages.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/layouts.h"
#include "app/ui/widgets/safe_call.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <optional>

namespace app::ui::pages::sms_pages {

namespace W = app::ui::widgets;
namespace groups_svc = app::services::sms_groups;
namespace sms = app::services::sms;
using app::services::base::text_of;
using app::ui::theme::C;
using W::Column;

GroupsTab::AskText GroupsTab::ask_text;
GroupsTab::SendOpener GroupsTab::open_send;

namespace {

std::pair<QString, bool> ask(QWidget* parent, const QString& title, const QString& label, const QString& value)
{
    if (GroupsTab::ask_text)
        return GroupsTab::ask_text(parent, title, label, value);
    return _ask_text(parent, title, label, value);
}

bool stored_flag(const QVariantMap& record)
{
    const QVariant v = record.value(QStringLiteral("is_active"));
    return v.isNull() ? true : W::is_set(v);
}

}  // namespace

GroupsTab::GroupsTab(app::services::base::Context& context, QWidget* parent) : W::Page(parent), ctx(context)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);

    // Each part is made where it stays (see `widgets::Page`).
    auto* left = new W::Card(QStringLiteral("گروه‌ها"),
                             QStringLiteral("مثلا: رانندگان خط تهران، مشتریان ویژه، بدهکاران پیگیری‌شده"), this);
    // At most 400 px, and no narrower: the list's three columns fit without a sideways scroll.
    left->setFixedWidth(400);
    row->addWidget(left);
    groups = new W::DataTable(
        {
            Column{.key = "name", .title = "نام گروه", .width = 180},
            Column{.key = "members", .title = "تعداد عضو", .kind = "int", .width = 90},
            Column{.key = "is_active", .title = "فعال", .kind = "bool", .width = 60},
        },
        left, QStringLiteral("name"));
    left->add(groups);
    auto* add_row = new QHBoxLayout;
    name = new QLineEdit;
    name->setPlaceholderText(QStringLiteral("نام گروه جدید..."));
    W::fit_to_column(name, QStringLiteral("sms_groups"), QStringLiteral("name"));
    name->setMaximumWidth(QWIDGETSIZE_MAX);
    add_row->addWidget(name, 1);
    btn_add_group = W::button(QStringLiteral("افزودن"), QStringLiteral("plus"), QStringLiteral("Primary"),
                              [this] { add_group(); });
    add_row->addWidget(btn_add_group);
    left->lay->addLayout(add_row);
    auto* group_buttons = new QHBoxLayout;
    btn_rename = W::button(QStringLiteral("تغییر نام"), QStringLiteral("edit"), QStringLiteral("Ghost"),
                           [this] { rename_group(); });
    btn_toggle = W::button(QStringLiteral("فعال/غیرفعال"), QStringLiteral("eye"), QStringLiteral("Ghost"),
                           [this] { toggle_group(); });
    btn_delete = W::button(QStringLiteral("حذف گروه"), QStringLiteral("trash"), QStringLiteral("Danger"),
                           [this] { delete_group(); });
    group_buttons->addWidget(btn_rename);
    group_buttons->addWidget(btn_toggle);
    group_buttons->addWidget(btn_delete);
    group_buttons->addStretch(1);
    left->lay->addLayout(group_buttons);

    auto* right = new W::Card(QStringLiteral("اعضای گروه"), QStringLiteral("—"), this);
    row->addWidget(right, 1);
    title = W::label(QStringLiteral("گروهی انتخاب نشده است."), QStringLiteral("CardHint"), true);
    title->setTextFormat(Qt::RichText);
    right->add(title);
    members = new W::DataTable(
        {
            Column{.key = "pick", .title = "", .kind = "check", .width = 36,
                   .on_toggle = [](W::RowMap& r, bool state) { r.insert(QStringLiteral("pick"), state); }},
            Column{.key = "source_title", .title = "نوع", .width = 80, .align = "center"},
            Column{.key = "name", .title = "نام", .width = 180},
            Column{.key = "mobile", .title = "موبایل", .width = 110,
                   .fmt = [](const W::RowMap& r) {
                       const QString m = text_of(r.value(QStringLiteral("mobile")));
                       return QVariant(m.isEmpty() ? NO_MOBILE : m);
                   },
                   .color = [](const W::RowMap& r) {
                       return W::is_set(r.value(QStringLiteral("valid"))) ? QString() : C()[u"danger"];
                   },
                   .align = "center", .latin = true},
            Column{.key = "plate", .title = "پلاک", .width = 130},
            Column{.key = "body_type", .title = "بارگیر", .width = 90},
        },
        right, QStringLiteral("name"));
    right->add(members);
    // The buttons wrap onto a second line where the page is narrow.
    auto* member_buttons = new W::FlowLayout(nullptr, 0, 8);
    btn_add_drivers = W::button(QStringLiteral("افزودن راننده"), QStringLiteral("truck"), QStringLiteral("Primary"),
                                [this] { add_members(QStringLiteral("drivers")); });
    btn_add_contacts = W::button(QStringLiteral("افزودن مخاطب"), QStringLiteral("person"), {},
                                 [this] { add_members(QStringLiteral("contacts")); });
    btn_add_manual = W::button(QStringLiteral("افزودن شماره دستی"), QStringLiteral("phone"), {}, [this] { add_manual(); });
    btn_remove = W::button(QStringLiteral("حذف انتخاب‌شده‌ها"), QStringLiteral("trash"), QStringLiteral("Danger"),
                           [this] { remove_picked(); });
    btn_send = W::button(QStringLiteral("ارسال پیامک به این گروه"), QStringLiteral("share"), QStringLiteral("Success"),
                         [this] { send_group(); });
    member_buttons->addWidget(btn_add_drivers);
    member_buttons->addWidget(btn_add_contacts);
    member_buttons->addWidget(btn_add_manual);
    member_buttons->addWidget(btn_remove);
    member_buttons->addWidget(btn_send);
    right->lay->addLayout(member_buttons);

    connect(groups, &W::DataTable::selected_row, this, [this](const QVariant& r) { pick_group(r); });
}

namespace {

// What a refresh of the tab reads: the groups and, when the chosen group is
// still there, its record and members (their failure kept to be shown alone).
struct GroupsRead {
    app::core::db::Rows groups;
    bool still = false;
    QVariantMap record;
    W::Rows members;
    std::exception_ptr members_failure;
};

}  // namespace

void GroupsTab::refresh()
{
    const quint64 ticket = _refreshes.start();
    const std::optional<qint64> chosen = gid;
    auto work = [&context = ctx, chosen] {
        GroupsRead got;
        got.groups = groups_svc::list_groups(context);
        if (chosen) {
            got.still = std::any_of(got.groups.cbegin(), got.groups.cend(), [&](const QVariantMap& r) {
                return r.value(QStringLiteral("id")).toLongLong() == *chosen;
            });
        }
        if (got.still) {
            try {
                got.record = groups_svc::get(context, *chosen).value_or(QVariantMap());
                got.members = groups_svc::members(context, *chosen);
            } catch (const std::exception&) {
                got.members_failure = std::current_exception();
            }
        }
        return got;
    };
    W::run_veiled(this, QStringLiteral("در حال بارگذاری..."), std::move(work),
                  [this, ticket, chosen](std::optional<GroupsRead> got) {
                      if (!_refreshes.current(ticket))
                          return;
                      _refreshes.landed(ticket);
                      GroupsRead none;
                      GroupsRead& read = got ? *got : none;
                      {
                          // Refilling is no choice of the user's: the chosen group stays chosen.
                          const QSignalBlocker block(groups);
                          groups->set_rows(read.groups);
                      }
                      if (gid != chosen) {
                          // Another group was chosen meanwhile: its members are read anew.
                          reload_members();
                          return;
                      }
                      if (!read.still) {
                          gid.reset();
                          reload_members();
                          return;
                      }
                      if (read.members_failure) {
                          W::run_safely(this, [&] { std::rethrow_exception(read.members_failure); });
                          read.members.clear();
                      }
                      _show_members(read.record, std::move(read.members));
                  });
}

void GroupsTab::pick_group(const QVariant& row)
{
    const QVariantMap r = row.toMap();
    if (row.isValid() && r.contains(QStringLiteral("id")))
        gid = r.value(QStringLiteral("id")).toLongLong();
    else
        gid.reset();
    reload_members();
}

bool GroupsTab::_need_group()
{
    if (gid)
        return true;
    W::error(this, NEED_GROUP_TEXT);
    return false;
}

void GroupsTab::reload_members()
{
    if (!gid) {
        title->setText(NO_GROUP_CAPTION);
        members->set_rows(W::Rows());
        return;
    }
    const QVariantMap record = groups_svc::get(ctx, *gid).value_or(QVariantMap());
    const auto read = W::run_safely(this, [this] { return groups_svc::members(ctx, *gid); });
    _show_members(record, read ? *read : W::Rows());
}

void GroupsTab::_show_members(const QVariantMap& record, W::Rows rows)
{
    app::core::db::widen(rows, {QStringLiteral("pick")});
    int valid = 0;
    for (W::RowMap& r : rows) {
        r.insert(QStringLiteral("pick"), false);
        if (W::is_set(r.value(QStringLiteral("valid"))))
            ++valid;
    }
    const int count = int(rows.size());
    members->set_rows(std::move(rows));
    title->setText(QStringLiteral("<b>") + text_of(record.value(QStringLiteral("name"))).toHtmlEscaped()
                   + QStringLiteral("</b> — ") + QString::number(count) + QStringLiteral(" عضو (")
                   + QString::number(valid) + QStringLiteral(" با موبایل معتبر)"));
}

void GroupsTab::add_group()
{
    const QString text = name->text().trimmed();
    if (text.isEmpty()) {
        W::error(this, groups_svc::NAME_MISSING_TEXT);
        return;
    }
    const auto id = W::run_safely(this, [&] { return groups_svc::save(ctx, {{QStringLiteral("name"), text}}); });
    if (!id || !*id)
        return;
    name->clear();
    gid = *id;
    W::toast(this, QStringLiteral("گروه ساخته شد."));
    refresh();
}

void GroupsTab::rename_group()
{
    if (!_need_group())
        return;
    const QVariantMap record = groups_svc::get(ctx, *gid).value_or(QVariantMap());
    const auto [text, accepted] = ask(this, QStringLiteral("تغییر نام گروه"), QStringLiteral("نام جدید:"),
                                      text_of(record.value(QStringLiteral("name"))));
    const QString new_name = text.trimmed();
    if (!accepted || new_name.isEmpty())
        return;
    W::run_safely(this, [&] {
        return groups_svc::save(ctx,
                                {{QStringLiteral("name"), new_name},
                                 {QStringLiteral("notes"), record.value(QStringLiteral("notes"))},
                                 {QStringLiteral("is_active"), stored_flag(record)}},
                                *gid);
    });
    refresh();
}

void GroupsTab::toggle_group()
{
    if (!_need_group())
        return;
    const QVariantMap record = groups_svc::get(ctx, *gid).value_or(QVariantMap());
    const bool now_active = !stored_flag(record);
    const auto saved = W::run_safely(this, [&] {
        return groups_svc::save(ctx,
                                {{QStringLiteral("name"), text_of(record.value(QStringLiteral("name")))},
                                 {QStringLiteral("notes"), record.value(QStringLiteral("notes"))},
                                 {QStringLiteral("is_active"), now_active}},
                                *gid);
    });
    if (!saved)
        return;
    W::toast(this, now_active ? QStringLiteral("گروه فعال شد.") : QStringLiteral("گروه غیرفعال شد."));
    refresh();
}

void GroupsTab::delete_group()
{
    if (!_need_group())
        return;
    const QVariantMap record = groups_svc::get(ctx, *gid).value_or(QVariantMap());
    if (!W::confirm(this, QStringLiteral("گروه «") + text_of(record.value(QStringLiteral("name")))
                              + QStringLiteral("» و همه اعضایش حذف شود؟\n(رانندگان و مخاطبان خودشان حذف نمی‌شوند.)")))
        return;
    const qint64 chosen = *gid;
    W::run_safely(this, [&] { groups_svc::remove(ctx, chosen); });
    gid.reset();
    refresh();
}

void GroupsTab::add_members(const QString& kind)
{
    if (!_need_group())
        return;
    _PickPeopleDialog dialog(this, ctx, kind);
    if (dialog.failed || dialog.exec() != QDialog::Accepted || dialog.picked.isEmpty())
        return;
    QVariantList ids;
    for (const qint64 id : dialog.picked)
        ids.append(id);
    const bool drivers = kind == QLatin1String("drivers");
    const auto added = W::run_safely(this, [&] {
        return drivers ? groups_svc::add_members(ctx, *gid, ids) : groups_svc::add_members(ctx, *gid, {}, ids);
    });
    if (!added)
        return;
    W::toast(this, *added ? QString::number(*added) + QStringLiteral(" عضو اضافه شد.")
                          : QStringLiteral("همه انتخاب‌شده‌ها از قبل در گروه بودند."));
    refresh();
}

void GroupsTab::add_manual()
{
    if (!_need_group())
        return;
    const auto [text, accepted] = ask(this, QStringLiteral("افزودن شماره دستی"),
                                      QStringLiteral("شماره‌ها را با کاما یا خط جدید وارد کنید:"), QString());
    if (!accepted || text.trimmed().isEmpty())
        return;
    QList<QVariantMap> entries;
    for (const QVariantMap& row : sms::manual_numbers(text)) {
        if (W::is_set(row.value(QStringLiteral("valid"))))
            entries.append({{QStringLiteral("mobile"), row.value(QStringLiteral("mobile"))},
                            {QStringLiteral("name"), text_of(row.value(QStringLiteral("name")))}});
    }
    if (entries.isEmpty()) {
        W::error(this, QStringLiteral("هیچ شماره معتبری پیدا نشد."));
        return;
    }
    const auto added = W::run_safely(this, [&] { return groups_svc::add_members(ctx, *gid, {}, {}, entries); });
    if (!added)
        return;
    W::toast(this, QString::number(*added) + QStringLiteral(" شماره اضافه شد."));
    refresh();
}

void GroupsTab::remove_picked()
{
    QVariantList ids;
    for (const W::RowMap& r : members->rows()) {
        if (W::is_set(r.value(QStringLiteral("pick"))))
            ids.append(r.value(QStringLiteral("id")));
    }
    if (ids.isEmpty()) {
        W::error(this, QStringLiteral("هیچ عضوی تیک نخورده است."));
        return;
    }
    if (!W::confirm(this, QString::number(ids.size()) + QStringLiteral(" عضو از این گروه حذف شود؟")))
        return;
    W::run_safely(this, [&] { return groups_svc::remove_members(ctx, ids); });
    refresh();
}

void GroupsTab::send_group()
{
    if (!_need_group())
        return;
    const QList<QVariantMap> rows = groups_svc::recipients(ctx, {*gid});
    if (rows.isEmpty()) {
        W::error(this, QStringLiteral("این گروه عضوی ندارد."));
        return;
    }
    const QVariantMap record = groups_svc::get(ctx, *gid).value_or(QVariantMap());
    const QString window_title = QStringLiteral("ارسال پیامک به گروه ") + text_of(record.value(QStringLiteral("name")));
    if (open_send) {
        open_send(this, ctx, rows, window_title);
        return;
    }
    SendSmsDialog dialog(this, ctx, rows, QString(), QStringLiteral("bulk"), window_title);
    dialog.exec();
}

}  // namespace app::ui::pages::sms_pages
