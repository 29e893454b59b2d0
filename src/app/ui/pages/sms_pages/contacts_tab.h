#pragma once
// The contacts tab: the contact book on the standard list page, with a search
// box and a group filter, and a form to add, edit or delete a contact. Every
// read and write goes through the contact book service.

#include "app/ui/crud.h"

class QComboBox;

namespace app::ui::pages::sms_pages {

class ContactsTab : public app::ui::crud::CrudPage {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("مخاطبان");
    // The filter's first entry: every group.
    static inline const QString ALL_GROUPS = QStringLiteral("همه گروه‌ها");

    // Builds and sets up the tab (`setup` included): what the SMS page calls.
    static ContactsTab* create(app::services::base::Context& ctx, QWidget* parent = nullptr);
    // Settings only; `setup` must follow (or use `create`).
    explicit ContactsTab(app::services::base::Context& ctx, QWidget* parent = nullptr);

    QList<app::ui::crud::Field> build_fields() override;
    void build_filters(app::ui::widgets::FlowLayout* bar) override;
    QVariantMap filter_state() const override;
    Loader list_loader(const QVariantMap& filters) override;
    std::optional<app::ui::crud::Record> get_record(const app::ui::crud::Record& row) override;
    std::optional<qint64> save_record(const app::ui::crud::Record& data, std::optional<qint64> rid) override;
    QString delete_record(qint64 rid) override;

    // The group filter: ALL_GROUPS (value "") and the group names read once,
    // when the tab is built.
    QComboBox* group = nullptr;
};

}  // namespace app::ui::pages::sms_pages
