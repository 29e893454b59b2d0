#pragma once
// The backup page: backups into the default or a chosen folder (with an
// optional password), restore from a backup file, the data-folder card (move or
// attach) and the cloud-folder dialog.
#include "app/services/base.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QDialog;
class QLabel;
class QPushButton;

namespace app::ui::main_window {
class MainWindow;
}
namespace app::ui::widgets {
class DataTable;
}

namespace app::ui::pages::admin_pages {

class BackupPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("پشتیبان‌گیری و بازیابی");
    static inline const QString SUBTITLE = QStringLiteral("حفاظت از اطلاعات در برابر خرابی رایانه و خطای انسانی");

    explicit BackupPage(app::services::base::Context& ctx, app::ui::main_window::MainWindow* main = nullptr);

    void refresh_location();
    void _apply_location(const QString& folder, bool copy_existing);
    void change_location();
    void attach_location();
    void refresh();
    void open_cloud();
    // The cloud-folder dialog around a `DriveTab`, filled and not shown; Escape,
    // «بستن» and the window's close ask first when its settings are not saved.
    std::unique_ptr<QDialog> make_cloud_dialog();
    // The password twice; nullopt when cancelled, the empty text for none.
    std::optional<QString> _backup_password_dialog();
    std::optional<QString> _restore_password_dialog();
    void backup_default();
    void backup_to();
    void restore();
    void _after_restore(const QString& safety);

    app::services::base::Context& ctx;
    app::ui::main_window::MainWindow* main = nullptr;
    QPushButton* btn_backup = nullptr;
    QPushButton* btn_backup_to = nullptr;
    QPushButton* btn_open = nullptr;
    QPushButton* btn_restore = nullptr;
    QLabel* loc_label = nullptr;
    QLabel* loc_path = nullptr;  // the data folder's path, left to right
    QPushButton* btn_move = nullptr;
    QPushButton* btn_attach = nullptr;
    QPushButton* btn_open_data = nullptr;
    QPushButton* btn_cloud = nullptr;
    app::ui::widgets::DataTable* table = nullptr;

private:
    void _backup(const QString& dest_dir);
};

}  // namespace app::ui::pages::admin_pages
