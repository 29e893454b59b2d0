#pragma once
// The opening-debt import window: a file of drivers' earlier debts, by driver
// name and amount or by bill number, previewed row by row and recorded as one
// batch; and the earlier batches, each undone as a whole while nothing has
// been received on its debts.

#include "app/services/base/base.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <QVariantMap>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace app::ui::widgets {
class Banner;
class DataTable;
class DateEdit;
}  // namespace app::ui::widgets

namespace app::ui::pages::debt_import_dialog {

using app::services::base::Context;

// Status key -> the status column's text, and -> a palette key for its colour.
extern const QHash<QString, QString> STATUS_TEXT;
extern const QHash<QString, QString> STATUS_COLOR;
extern const QString BANNER_AMOUNT;
extern const QString BANNER_BY_BILL_NO;

class DebtImportDialog : public QDialog {
    Q_OBJECT
public:
    DebtImportDialog(QWidget* parent, Context& ctx);

    QWidget* _build_import();
    bool _by_bill_no() const;
    void _switch_mode();
    void pick();
    // Opens `file` as if the user had picked it.
    void open_file(const QString& file);
    void make_template();
    void reload();
    void run();
    QWidget* _build_batches();
    void load_batches();
    void undo();

    Context& ctx;
    QString path;
    std::optional<QVariantMap> pv;
    int imported = 0;
    QTabWidget* tabs;
    app::ui::widgets::Banner* banner;
    QComboBox* mode_combo;
    QLineEdit* file_edit;
    QPushButton* btn_template;
    app::ui::widgets::DateEdit* default_date;
    QLabel* info;
    app::ui::widgets::DataTable* table;
    app::ui::widgets::DataTable* table_numbers;
    QPushButton* btn_run;
    app::ui::widgets::DataTable* batch_table;
};

}  // namespace app::ui::pages::debt_import_dialog
