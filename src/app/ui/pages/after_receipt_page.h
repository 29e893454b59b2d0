#pragma once
// The dialogs of the freight payment section: the plate's bank numbers, the
// request for missing account numbers, a driver's mobile, what a freight
// payment deducts or deducted, and the offsettable debts of the bills being paid.

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace app::services::base {
class Context;
}
namespace app::ui::widgets {
class DataTable;
class DigitBoxes;
}  // namespace app::ui::widgets

namespace app::ui::pages::after_receipt_page {

using app::services::base::Context;

inline const QString NO_BILL = QStringLiteral("— بدهی بدون بارنامه —");

// The digits of a card or IBAN text and nothing else (for pasting into a
// bank's application); null gives "".
QString _digits(const QVariant& value);

// The offsettable debts of the chosen bills, each debt once, under the first
// bill that lists it: `driver_name`, `bill_no`, `bill_date`, `destination`,
// `remaining`.
QList<QVariantMap> _offset_detail_rows(Context& ctx, const QList<QVariantMap>& rows);

// The card number and IBAN kept on a plate. Refuses to open (ServiceError)
// for a user who may see neither drivers nor bills; read-only without
// `drivers.edit`. Accepted after a save or a wipe.
class BankInfoDialog : public QDialog {
    Q_OBJECT
public:
    BankInfoDialog(QWidget* parent, Context& ctx, const QVariantMap& row);
    void save();
    void wipe();

    Context& ctx;
    QVariantMap row;
    QString key;
    QVariantMap info;
    QLabel* header = nullptr;
    QLabel* files_line = nullptr;
    app::ui::widgets::DigitBoxes* card = nullptr;
    app::ui::widgets::DigitBoxes* sheba = nullptr;
    QLineEdit* owner = nullptr;
    QLineEdit* notes = nullptr;
    QPushButton* btn_save = nullptr;
    QPushButton* btn_wipe = nullptr;
};

// The plates with unpaid after-receipt freight and no account number: ask
// their drivers by SMS, or attach the numbers their driver files hold.
class AskPlateBankDialog : public QDialog {
    Q_OBJECT
public:
    AskPlateBankDialog(QWidget* parent, Context& ctx, const QList<QVariantMap>& rows = {});
    QStringList _checked() const;
    void _all(bool value);
    void adopt();
    void send();
    // One line of the list for a plate row.
    static QString item_text(const QVariantMap& row);

    Context& ctx;
    QList<QVariantMap> rows;
    QListWidget* list = nullptr;
    QPushButton* btn_adopt = nullptr;
};

// Corrects one driver's mobile; only that column of the file changes.
class DriverMobileDialog : public QDialog {
    Q_OBJECT
public:
    DriverMobileDialog(QWidget* parent, Context& ctx, const QVariantMap& row);
    void save();

    Context& ctx;
    QVariant driver_id;
    QLabel* header = nullptr;
    QLineEdit* mobile = nullptr;
};

// What one after-receipt bill's freight deducts (not yet paid: the offsetting
// plan of today) or deducted (paid). Refuses to open (ServiceError) without
// `bills.view`.
class PaymentDetailDialog : public QDialog {
    Q_OBJECT
public:
    PaymentDetailDialog(QWidget* parent, Context& ctx, qint64 bill_id, const QVariant& pay_freight = {});

    Context& ctx;
    QVariantMap detail;
    // Not paid: the planned deductions, one row per plan entry, then the
    // offsettable debts the plan does not reach (0); and the held-back debts.
    QList<QVariantMap> planned;
    QList<QVariantMap> held;
    qint64 deduction = 0;
    QLabel* header = nullptr;
    QLabel* sentence = nullptr;
    app::ui::widgets::DataTable* table = nullptr;
    app::ui::widgets::DataTable* held_table = nullptr;
};

}  // namespace app::ui::pages::after_receipt_page
