#pragma once
// The update dialog: the installed version and build, the switch of the
// automatic update service, a check of the maker's signed manifest on request,
// the download of the new version with progress, and its installation, after
// which the program closes (or starts again) so that the new files take over.
//
// Every network step and the digest check before an installation run on the job
// runner, never on the UI thread. Texts that come from the manifest or from a
// stored error are shown escaped: the status line is rich text of our own.

#include "app/services/autoupdate/autoupdate.h"
#include "app/services/base/base.h"

#include <QDialog>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace app::ui::pages::update_dialog {

using app::services::base::Context;

inline const QString TITLE = QStringLiteral("به‌روزرسانی برنامه");
// A copy built without a manifest address: the check is not offered, and this
// says why.
inline const QString NOT_SET_UP_TEXT =
    app::services::autoupdate::NO_ADDRESS_TEXT + QStringLiteral("\n\nبا پشتیبانی تماس بگیرید.");

// Installs the ready update on the job runner (its digest checked again first)
// and answers the file; "" when the user stopped before the installation began.
// Raises ServiceError with the reason when it cannot.
QString install_ready(QWidget* parent, Context& ctx);

// The status texts (rich text, every outside value escaped).
QString state_text(const QVariantMap& status, bool has_address = true);
QString check_text(const QVariantMap& info);

class UpdateDialog : public QDialog {
    Q_OBJECT
public:
    UpdateDialog(QWidget* parent, Context& ctx);

    void check();
    void download_and_install();

    Context& ctx;
    std::optional<QVariantMap> info;
    QCheckBox* auto_box = nullptr;
    QLabel* msg = nullptr;
    QProgressBar* bar = nullptr;
    QPushButton* btn_check = nullptr;
    QPushButton* btn_get = nullptr;
    QPushButton* btn_close = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void _fill_state();
    void _busy(bool on);
    using Work = std::function<QVariant(const std::function<void(int, int, const QString&)>& progress,
                                        const std::function<bool()>& cancelled)>;
    // `detached_text`: the box after a stop the work did not hear in time (the
    // no-answer text when empty).
    std::optional<QVariant> _run(Work work, const QString& label, int total = 0, const QString& detached_text = {});
    void _auto_check();
    void _checked(const QVariantMap& result);
    void _got(const QString& path);
    void _install();
    void _toggled(bool on);

    bool _auto_checked = false;
    QString _url;
};

}  // namespace app::ui::pages::update_dialog
