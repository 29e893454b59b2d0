#pragma once
// The customers tab of the sharing page: every receiver of loads with the
// site account, phone number, publishing state and visit count, one status
// line for the whole site, and the actions that publish the site, copy its
// address, send it by SMS and open the settings.
//
// The rows are read on a worker thread; visits are renewed from the host and
// the site is published through the job runner.

#include "app/core/cloud.h"
#include "app/services/base/base.h"
#include "app/ui/widgets/page.h"
#include "app/ui/widgets/veiled.h"

#include <QList>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace app::ui::widgets {
class Banner;
class DataTable;
}  // namespace app::ui::widgets

namespace app::ui::pages::cloud_pages {

class PortalTab : public app::ui::widgets::Page {
    Q_OBJECT
public:
    explicit PortalTab(app::services::base::Context& ctx, QWidget* main = nullptr, QWidget* parent = nullptr);

    // Reads the rows, the status line, the banner and the publish button anew
    // on a worker; `loaded` follows on the UI thread.
    void refresh();
    bool loading() const { return _loads.pending(); }
    // Renews the visit counts from the host through the runner, then refreshes.
    void renew_visits();
    app::core::cloud::CloudTarget target();
    // The ticked rows that have a national code, in the order given to the table.
    QList<QVariantMap> picked() const;
    // The selected row; a box and nothing when none is selected.
    std::optional<QVariantMap> current();
    void pick_all(bool on);

    // Actions.
    void publish();
    void copy_site_link();
    void edit_phone(std::optional<QVariantMap> row = std::nullopt);
    void open_account(std::optional<QVariantMap> row = std::nullopt);
    void open_output_folder();
    void send_links();
    void open_settings();

    app::services::base::Context& ctx;
    QWidget* main = nullptr;
    QLabel* status = nullptr;
    app::ui::widgets::Banner* banner = nullptr;
    app::ui::widgets::DataTable* table = nullptr;
    QPushButton* btn_send = nullptr;
    QPushButton* btn_settings = nullptr;
    QPushButton* btn_folder = nullptr;
    QPushButton* btn_refresh = nullptr;
    QPushButton* btn_all = nullptr;
    QPushButton* btn_none = nullptr;
    QPushButton* btn_sms = nullptr;
    QPushButton* btn_copy = nullptr;

signals:
    // A refresh has landed.
    void loaded();

private:
    // Shows a read (rows and status) on the UI thread.
    void _show(const QVariantMap& read);
    app::ui::widgets::LatestLoad _loads;
};

}  // namespace app::ui::pages::cloud_pages
