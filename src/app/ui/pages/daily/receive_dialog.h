#pragma once
// The manual receipt of an older debt in one day's cash: from one of the
// driver's open debts, in full or in part, or for a debt never entered, which
// is created and received at once (in one transaction: a refused receipt
// leaves no debt behind).

#include "app/services/base/base.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class QAbstractItemModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace app::ui::widgets {
class DataTable;
class DateEdit;
class MoneyEdit;
class SearchCombo;
}  // namespace app::ui::widgets

namespace app::ui::pages::daily_receive_dialog {

using app::services::base::Context;

class ManualReceiveDialog : public QDialog {
    Q_OBJECT
public:
    // `drivers`, when given, is the page's list of driver choices (display
    // text, id under Qt::UserRole), shared instead of read again.
    ManualReceiveDialog(QWidget* parent, Context& ctx, const QString& date, QAbstractItemModel* drivers = nullptr);

    QVariant driver_id() const;
    void load_debts();
    void pick_debt();
    void update_mode();
    void _sync_amount();
    bool _do_save();
    void save();

    Context& ctx;
    QString date;
    QList<QVariantMap> debts;
    app::ui::widgets::SearchCombo* driver;
    QRadioButton* mode_existing;
    QRadioButton* mode_new;
    app::ui::widgets::DataTable* debt_table;
    QLabel* empty;
    app::ui::widgets::DateEdit* new_date;
    app::ui::widgets::MoneyEdit* new_amount;
    QLineEdit* new_dest;
    QLineEdit* new_desc;
    app::ui::widgets::MoneyEdit* amount;
    QComboBox* method;
    QLineEdit* notes;
    QLabel* info;

private:
    qint64 _synced = 0;  // the total last copied into the amount received
};

}  // namespace app::ui::pages::daily_receive_dialog
