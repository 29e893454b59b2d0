#pragma once
// The cloud-folder tab: points the company at a desktop sync folder, keeps the
// password its cloud copies are sealed with, shows what the folder holds and
// sends a fresh backup there. Ctrl+S saves the settings; leaving with
// settings not yet saved asks first (`can_leave`).
#include "app/core/cloud.h"
#include "app/services/base/base.h"
#include "app/ui/widgets/page.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace app::ui::pages::cloud_pages {

class DriveTab : public app::ui::widgets::Page {
    Q_OBJECT
public:
    static const QString GUIDE;

    explicit DriveTab(app::services::base::Context& ctx, QWidget* parent = nullptr);

    void refresh();
    app::core::cloud::CloudTarget target() const;
    void pick_folder();
    void suggest();
    // True when the settings were stored.
    bool save();
    void push_backup();
    void open_folder();
    // Whether the shown settings differ from the stored ones (a typed password counts).
    bool is_dirty() const;
    // True when the tab may be closed: nothing unsaved, or the user saved or
    // discarded it when asked.
    bool can_leave();

    app::services::base::Context& ctx;
    QCheckBox* enabled = nullptr;
    QLineEdit* folder = nullptr;
    QCheckBox* automatic = nullptr;
    QSpinBox* keep = nullptr;
    QLineEdit* password = nullptr;
    QLineEdit* password_again = nullptr;
    QLabel* banner = nullptr;  // the no-password danger line, or the cannot-open line
    QLabel* status = nullptr;
    QLabel* status_path = nullptr;  // the company's folder inside the sync folder
    QPushButton* btn_save = nullptr;
    QPushButton* btn_push = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _show_password_state();
    struct Stored {
        bool enabled = false;
        QString folder;
        bool automatic = true;
        int keep = 0;
        bool operator==(const Stored&) const = default;
    };
    Stored _shown() const;
    Stored _stored;
};

}  // namespace app::ui::pages::cloud_pages
