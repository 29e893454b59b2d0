#pragma once
// The customer report settings: the period each customer's package covers,
// the bill columns a customer sees and the number of daily archive copies,
// saved together in one write.

#include "app/services/base/base.h"

#include <QDialog>
#include <QVariantMap>

class QComboBox;
class QListWidget;
class QSpinBox;
class QWidget;

namespace app::ui::widgets {
class DateEdit;
}

namespace app::ui::pages::cloud_pages {

class PortalSettingsDialog : public QDialog {
    Q_OBJECT
public:
    PortalSettingsDialog(QWidget* parent, app::services::base::Context& ctx);

    // Shows the stored settings.
    void load();
    // Shows the date boxes exactly while the custom range is chosen.
    void _range_changed();
    // The five settings as the dialog would store them.
    QVariantMap values() const;
    // Checks the permission and stores the five settings in one write.
    bool _do_save();
    // `_do_save` through the safe call; a toast and acceptance on success.
    void save();

    app::services::base::Context& ctx;
    QComboBox* range = nullptr;
    QWidget* dates_box = nullptr;
    app::ui::widgets::DateEdit* d_from = nullptr;
    app::ui::widgets::DateEdit* d_to = nullptr;
    QListWidget* cols = nullptr;
    QSpinBox* keep = nullptr;
};

}  // namespace app::ui::pages::cloud_pages
