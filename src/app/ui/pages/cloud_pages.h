#pragma once
// The cloud-folder tab: points the company at a desktop sync folder, keeps the
// password its cloud copies are sealed with, shows what the folder holds and
// sends a fresh backup there.
#include "app/core/cloud.h"
#include "app/services/base.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace app::ui::pages::cloud_pages {

class DriveTab : public QWidget {
    Q_OBJECT
public:
    static const QString GUIDE;

    explicit DriveTab(app::services::base::Context& ctx, QWidget* parent = nullptr);

    void refresh();
    app::core::cloud::CloudTarget target() const;
    void pick_folder();
    void suggest();
    void save();
    void push_backup();
    void open_folder();

    app::services::base::Context& ctx;
    QCheckBox* enabled = nullptr;
    QLineEdit* folder = nullptr;
    QCheckBox* automatic = nullptr;
    QSpinBox* keep = nullptr;
    QLineEdit* password = nullptr;
    QLineEdit* password_again = nullptr;
    QLabel* banner = nullptr;  // the no-password danger line, or the cannot-open line
    QLabel* status = nullptr;

private:
    void _show_password_state();
};

}  // namespace app::ui::pages::cloud_pages
