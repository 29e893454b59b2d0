/*
 * Supplies the branch-specific parts of a `CrudPage` by overriding its hooks for fields, loading,
 * reading, saving, deleting and totals. The constructor sets the page's names and columns.
 */
#pragma once
// The branches page: the company's branches listed, added, edited, deactivated
// and deleted on the standard list page.

#include "app/ui/crud.h"

namespace app::ui::pages::branches_page {

class BranchesPage : public app::ui::crud::CrudPage {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("شعبه‌ها");
    static inline const QString SUBTITLE = QStringLiteral("شعبه‌های شرکت — بارنامه‌ها و بدهی‌ها به شعبه وصل می‌شوند");

    explicit BranchesPage(app::services::base::Context& ctx, QWidget* parent = nullptr);

    QList<app::ui::crud::Field> build_fields() override;
    Loader list_loader(const QVariantMap& filters) override;
    std::optional<app::ui::crud::Record> get_record(const app::ui::crud::Record& row) override;
    // `rid` is empty when the record has no id yet.
    std::optional<qint64> save_record(const app::ui::crud::Record& data, std::optional<qint64> rid) override;
    QString delete_record(qint64 rid) override;
    // Only words the question; `delete_record` does the deletion.
    QString delete_message(const app::ui::crud::Record& row) override;
    QList<app::ui::widgets::TotalItem> totals_items(const app::ui::crud::Rows& rows) override;
};

}  // namespace app::ui::pages::branches_page
