#pragma once
// The custom groups tab: the groups listed on the right (create, rename,
// switch on or off, delete), the chosen group's members on the left (add
// drivers or contacts with the people picker, add typed numbers, remove the
// ticked members) and the send of an approved text to the whole group. Every
// read and write goes through the groups service; the tab reloads itself
// after each change.

#include "app/core/db/compact.h"
#include "app/ui/widgets/page.h"
#include "app/ui/widgets/refreshable.h"
#include "app/ui/widgets/veiled.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QLabel;
class QLineEdit;
class QPushButton;

namespace app::services::base {
class Context;
}
namespace app::ui::widgets {
class DataTable;
}

namespace app::ui::pages::sms_pages {

class GroupsTab : public app::ui::widgets::Page, public app::ui::widgets::Refreshable {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("گروه‌های دلخواه");
    static inline const QString NEED_GROUP_TEXT = QStringLiteral("ابتدا یک گروه را از فهرست انتخاب کنید.");
    static inline const QString NO_GROUP_CAPTION =
        QStringLiteral("گروهی انتخاب نشده است. از سمت راست یکی را انتخاب یا بسازید.");
    static inline const QString NO_MOBILE = QStringLiteral("— ندارد —");

    // Lays the tab out; loads nothing (the first load is `refresh`).
    explicit GroupsTab(app::services::base::Context& ctx, QWidget* parent = nullptr);

    // Reloads the group list and the chosen group's members, read on a worker
    // behind the tab's veil.
    void refresh() override;
    // Whether a refresh has not landed yet.
    bool loading() const { return _refreshes.pending(); }
    void pick_group(const QVariant& row);
    void add_group();
    void rename_group();
    void toggle_group();
    void delete_group();
    void reload_members();
    // `kind` "drivers" or "contacts": people ticked in the picker join the group.
    void add_members(const QString& kind);
    void add_manual();
    void remove_picked();
    void send_group();
    // True when a group is chosen; otherwise says so and answers false.
    bool _need_group();

    // The typed-text question (title, label, first value) → (text, accepted).
    // Unset: the SMS pages' own input box.
    using AskText = std::function<std::pair<QString, bool>(QWidget*, const QString&, const QString&, const QString&)>;
    static AskText ask_text;
    // Opens the send dialog for the group's recipients (parent, ctx,
    // recipients, window title). Unset: `SendSmsDialog`, run modally.
    using SendOpener = std::function<void(QWidget*, app::services::base::Context&, const QList<QVariantMap>&,
                                          const QString&)>;
    static SendOpener open_send;

    app::services::base::Context& ctx;
    std::optional<qint64> gid;
    app::ui::widgets::DataTable* groups = nullptr;
    QLineEdit* name = nullptr;
    QLabel* title = nullptr;
    app::ui::widgets::DataTable* members = nullptr;

    QPushButton* btn_add_group = nullptr;
    QPushButton* btn_rename = nullptr;
    QPushButton* btn_toggle = nullptr;
    QPushButton* btn_delete = nullptr;
    QPushButton* btn_add_drivers = nullptr;
    QPushButton* btn_add_contacts = nullptr;
    QPushButton* btn_add_manual = nullptr;
    QPushButton* btn_remove = nullptr;
    QPushButton* btn_send = nullptr;

private:
    // Shows `rows` as the members of the chosen group `record`.
    void _show_members(const QVariantMap& record, app::core::db::CompactRows rows);

    app::ui::widgets::LatestLoad _refreshes;
};

}  // namespace app::ui::pages::sms_pages
