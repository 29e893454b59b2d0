#pragma once
// The health page: every check of a full run with its finding and fix, the
// verdict, and the two windows it opens: the support report (a text file for
// support, without passwords, addresses or contacts) and the status packet
// (what the daily packet carries, its switch and a manual send).

#include "app/services/health/health.h"
#include "app/ui/widgets/page.h"

#include <QDialog>
#include <QString>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace app::ui::main_window {
class MainWindow;
}
namespace app::ui::widgets {
class Banner;
class DataTable;
}

namespace app::ui::pages::health_page {

using app::services::base::Context;
using app::services::health::Report;

// The shown title of a check status; empty for any other value.
QString status_title(const QString& status);
// The rows of the table for `report`: by severity, then section (code point
// order), the run's order kept among equals.
QList<QVariantMap> table_rows(const Report& report);

class HealthPage : public app::ui::widgets::Page {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("سلامت برنامه");
    static inline const QString SUBTITLE = QStringLiteral("بررسی خودکار برنامه، اطلاعات، پشتیبان و اتصالات");

    HealthPage(Context& ctx, app::ui::main_window::MainWindow* main = nullptr, QWidget* place = nullptr);

    ~HealthPage() override;

    // Runs the quick checks on a worker under the page's veil and shows them,
    // then the integrity check of the company file on a worker of its own, with
    // its progress and Stop on the page; its row joins the table when it ends.
    void refresh();
    void save_report();
    void vendor_ping();
    // The update dialog: the switch, the check by hand and the download.
    void open_updates();
    // Whether the integrity check of a run is still on its way.
    bool checking_integrity() const { return bool(_integrity_stop); }

    Context& ctx;
    app::ui::main_window::MainWindow* main = nullptr;
    std::optional<Report> report;
    app::ui::widgets::Banner* banner = nullptr;
    app::ui::widgets::DataTable* table = nullptr;
    QPushButton* btn_refresh = nullptr;
    QPushButton* btn_report = nullptr;
    QPushButton* btn_ping = nullptr;
    QPushButton* btn_update = nullptr;
    // The integrity check's line: its progress and its Stop.
    QWidget* integrity_row = nullptr;
    QProgressBar* integrity_bar = nullptr;
    QPushButton* btn_stop = nullptr;

private:
    void show_report(const Report& report);
    void _start_integrity();
    void _integrity_landed(const std::optional<app::services::health::Check>& check);
    std::shared_ptr<std::atomic_bool> _integrity_stop;
    std::shared_ptr<std::atomic<qint64>> _integrity_done;
    QTimer* _integrity_timer = nullptr;
    // A run is on its way: the window's switch to the page right after the
    // page's own first run starts no second one.
    bool _running = false;
};

class SupportReportDialog : public QDialog {
    Q_OBJECT
public:
    // With no report, a full run is made on a worker first; preview and save
    // wait for it.
    SupportReportDialog(QWidget* parent, Context& ctx, std::optional<Report> report);

    QString _text() const;
    void preview();
    void save();
    // The suggested file: the home folder, "وضعیت-YYYY-MM-DD.txt".
    static QString suggested_path();

    Context& ctx;
    std::optional<Report> report;
    QPlainTextEdit* note = nullptr;
    QPushButton* btn_preview = nullptr;
    QPushButton* btn_save = nullptr;
    QPushButton* btn_cancel = nullptr;
};

class VendorPingDialog : public QDialog {
    Q_OBJECT
public:
    VendorPingDialog(QWidget* parent, Context& ctx);

    // Stores the check box as the switch; false when it was refused.
    bool _apply_switch();
    // Sends on the job runner (off the UI thread) and tells the outcome.
    void send_now();
    void save_close();

    Context& ctx;
    QCheckBox* on = nullptr;
    QPlainTextEdit* box = nullptr;
    QLabel* last_line = nullptr;
    app::ui::widgets::Banner* notice = nullptr;  // null when there is no notice
    QPushButton* btn_send = nullptr;
    QPushButton* btn_save = nullptr;
    QPushButton* btn_close = nullptr;
};

}  // namespace app::ui::pages::health_page
