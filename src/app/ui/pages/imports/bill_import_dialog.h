#pragma once
// The bill import window (file, column mapping, preview, ordinary and opening
// import), its two result windows, and the window of one stored bill.

#include "app/services/bill_import/bill_import.h"
#include "app/ui/widgets/holders.h"

#include <QDialog>
#include <QHash>
#include <QMap>
#include <QVariantMap>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace app::services::base {
class Context;
}
namespace app::ui::widgets {
class DateEdit;
class DataTable;
}  // namespace app::ui::widgets

namespace app::ui::pages::bill_import_dialog {

using app::services::base::Context;

// Runs a result window modally. Tests answer through `set_exec_seam`: the seam
// gets the built window and answers its result instead of a user.
int exec_dialog(QDialog* dialog);
void set_exec_seam(std::function<int(QDialog*)> seam);

class BillImportDialog : public QDialog, public app::ui::widgets::ContextHolder {
    Q_OBJECT
public:
    BillImportDialog(QWidget* parent, Context& ctx, const QString& default_date);

    void pick();
    void load(const QString& path);
    app::services::bill_import::ColumnMapping mapping() const;
    void refresh_preview();
    void run();
    void run_opening();

    Context& ctx;
    QString path;
    std::optional<app::services::bill_import::Preview> pv;
    std::optional<QVariantMap> result_data;

    QLineEdit* file_edit;
    QLabel* info;
    QFormLayout* form;
    // Catalogue order is kept in `field_order`.
    QHash<QString, QComboBox*> combos;
    QHash<QString, QLabel*> field_labels;
    QStringList field_order;
    QTableWidget* table;
    app::ui::widgets::DateEdit* default_date;
    QCheckBox* update_existing;
    QCheckBox* remember;
    QPushButton* btn_opening;
    QPushButton* btn_run;

private:
    bool distinct_columns(const app::services::bill_import::ColumnMapping& m);
    std::optional<QVariantMap> import_in_job(const app::services::bill_import::ColumnMapping& m, bool opening);
};

// The summary line of a loaded file (rich text; file name and headers escaped).
QString load_summary(const QString& path, const app::services::bill_import::Preview& pv);
// The report of a finished import.
QString run_report(const QVariantMap& result);
QString opening_report(const QVariantMap& result);

class OpeningPreviewDialog : public QDialog {
    Q_OBJECT
public:
    OpeningPreviewDialog(QWidget* parent, const QVariantMap& pv);
    app::ui::widgets::DataTable* table;
    QLabel* summary;
    QPushButton* btn_save;
};
const QMap<QString, QString>& OPENING_STATUS_TEXT();
const QMap<QString, QString>& OPENING_STATUS_COLOR();

class PlateWarningsDialog : public QDialog {
    Q_OBJECT
public:
    PlateWarningsDialog(QWidget* parent, const QVariantList& warnings);
    app::ui::widgets::DataTable* table;
    static const QMap<QString, QString>& TITLES();
    static const QMap<QString, QString>& COLORS();
};

class BillDetailsDialog : public QDialog, public app::ui::widgets::ContextHolder {
    Q_OBJECT
public:
    BillDetailsDialog(QWidget* parent, Context& ctx, qint64 bill_id);
    void print_invoice();

    static const QList<QPair<QString, QString>>& LABELS();
    static const QStringList& MONEY();

    Context& ctx;
    qint64 bill_id;
    QLabel* header;
    QFormLayout* form;
};

}  // namespace app::ui::pages::bill_import_dialog
