#pragma once
// The connection tab of the sharing page: the FTP/FTPS host the report site is
// published to. The user edits and saves the host settings, tests what is typed
// end to end, lets the program find the folder the public address serves,
// installs the visit counter and forces a full rebuild. Every network action
// runs through the job runner behind its progress dialog, whose «توقف» works.
//
// Test, path finding and the counter write on the host, so they need
// `settings.edit` like saving (the services check it again); the rebuild is a
// publish and needs `bills.view`. A test records its outcome only when the
// tested fields are the saved ones, and neither the test nor path finding
// reloads what the user typed.

#include "app/core/webhost/webhost.h"
#include "app/services/base/base.h"
#include "app/services/portal/share.h"
#include "app/ui/widgets/page.h"
#include "app/ui/widgets/refreshable.h"

#include <QVariantMap>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace app::ui::widgets {
class Banner;
}

namespace app::ui::pages::cloud_pages {

class HostTab : public app::ui::widgets::Page, public app::ui::widgets::Refreshable {
    Q_OBJECT
public:
    // The text a test's report ends with when what it tested is not the saved
    // host: its outcome is not recorded.
    static const QString NOT_RECORDED;
    // Ends a test's report when another contact with the host recorded its
    // result since the test began.
    static const QString NEWER_KEPT;
    static const QString TLS_OFF_QUESTION;
    static const QString TLS_OFF_BANNER;
    static const QString ACCEPT_KEY_QUESTION;
    // The status line's advice after a failed contact: the host refused the
    // settings, or a publish stopped with files of the site missing.
    static const QString REFUSED_HINT;
    static const QString RESEND_HINT;

    HostTab(app::services::base::Context& ctx, QWidget* main = nullptr, QWidget* parent = nullptr);

    // Reloads every widget, the status line and the sample address from the
    // saved settings.
    void refresh() override;
    void save();
    void autodetect();
    void test();
    void setup_counter();
    void rebuild();

    // The nine fields as `save_host` takes them, and the port the server box
    // holds.
    QVariantMap _fields() const;
    // The port of the server box: the one typed after the server name; with
    // none, the usual one when the box showed the saved port and the user took
    // it away, else the saved one.
    int _typed_port() const;
    // The typed host, or nullopt after telling the user what is missing.
    std::optional<app::core::webhost::WebHost> _live_cfg();
    // Whether `cfg` is the saved host, field for field.
    // The status line, the sample address and the banners, from the saved
    // settings; the fields are left as typed.
    void _refresh_status();

    app::services::base::Context& ctx;
    QWidget* main = nullptr;
    bool _can_edit = false;
    bool _pw_lost = false;
    QString _sample_url;
    // The port the server box showed at the last refresh (0: none shown).
    int _shown_port = 0;

    QCheckBox* enabled = nullptr;
    QLineEdit* server = nullptr;
    QLineEdit* user = nullptr;
    QLineEdit* password = nullptr;
    QLineEdit* path = nullptr;
    QLineEdit* url = nullptr;
    QLineEdit* slug = nullptr;
    QCheckBox* tls = nullptr;
    QCheckBox* verify = nullptr;
    app::ui::widgets::Banner* pw_warn = nullptr;
    app::ui::widgets::Banner* tls_warn = nullptr;
    QPushButton* btn_save = nullptr;
    QPushButton* btn_detect = nullptr;
    QPushButton* btn_test = nullptr;
    QPushButton* btn_counter = nullptr;
    QPushButton* btn_rebuild = nullptr;
    QLabel* status = nullptr;
    QLabel* sample = nullptr;
    QPushButton* btn_sample = nullptr;

private:
    void _lock_fields();
    void _tls_clicked(bool on);
    // After a publish whose public address is served from another folder:
    // offers to save that folder and publish in full. True when it did.
    bool _offer_found_path(const QVariantMap& result);
    // Asks before the reports of unreadable passwords go, then publishes in
    // full and tells how it ended.
    void _rebuild_now();
    // `before`: what the host held of account packages when the publish
    // began; `unreadable`: what it was told to do with those of unreadable
    // passwords.
    void _show_rebuild(const QVariantMap& result, const app::services::share::OnHost& before,
                       app::services::share::Unreadable unreadable);
};

}  // namespace app::ui::pages::cloud_pages
