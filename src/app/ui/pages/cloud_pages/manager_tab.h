#pragma once
// The managers tab of the sharing page: the company's one manager account of
// the report site (user name, password, the period of the manager's reports),
// the reports the manager will see, and the page address. Nothing here talks
// to the host: a change reaches the site with the next publish.

#include "app/services/base/base.h"
#include "app/ui/widgets/page.h"
#include "app/ui/widgets/refreshable.h"

#include <QVariantMap>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace app::ui::pages::cloud_pages {

class ManagerTab : public app::ui::widgets::Page, public app::ui::widgets::Refreshable {
    Q_OBJECT
public:
    static const QString LABEL;  // the label of the manager's account

    ManagerTab(app::services::base::Context& ctx, QWidget* main = nullptr, QWidget* parent = nullptr);

    // The first stored account of the manager kind, or nullopt.
    std::optional<QVariantMap> _account();
    void refresh() override;
    void gen_pw();
    void copy_both();
    void copy_link();
    void save();
    void remove();

    app::services::base::Context& ctx;
    QWidget* main = nullptr;
    QLabel* status = nullptr;
    QLineEdit* user = nullptr;
    QLineEdit* pw = nullptr;
    QComboBox* range = nullptr;
    QLabel* reports = nullptr;
    QLabel* link_line = nullptr;
    QPushButton* btn_save = nullptr;
    QPushButton* btn_remove = nullptr;
};

}  // namespace app::ui::pages::cloud_pages
