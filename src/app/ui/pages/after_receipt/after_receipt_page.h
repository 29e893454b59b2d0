#pragma once
// The freight payment page and its dialogs: the list of after-receipt bills
// with filters, cards, ticks and budget fitting; the pay dialog; the plate's
// bank numbers, the request for missing account numbers, a driver's mobile,
// what a freight payment deducts or deducted, and the offsettable debts.

#include "app/reports/engine/engine.h"
#include "app/services/after_receipt/after_receipt.h"
#include "app/ui/widgets/page.h"
#include "app/ui/widgets/table_model.h"
#include "app/ui/widgets/veiled.h"

#include <QDialog>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <exception>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;
class QToolButton;

namespace app::services::base {
class Context;
}
namespace app::ui::widgets {
class Banner;
class DataTable;
class DateEdit;
class DigitBoxes;
class KpiCard;
class MoneyEdit;
class PlateEdit;
}  // namespace app::ui::widgets

namespace app::ui::pages::after_receipt_page {

using app::services::base::Context;

inline const QString NO_BILL = QStringLiteral("— بدهی بدون بارنامه —");
// The width of the pay dialog and the payment detail where the screen has room.
constexpr int PAY_DIALOG_WIDTH = 760;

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

// Opens the bank-number dialog of the plate `key` on `listed` (a listed row of
// that plate), else on the driver file read from the company (the plate may be
// outside the list), else on the plate key alone. True when numbers were saved.
bool edit_plate_bank(QWidget* parent, Context& ctx, const QString& key, const QVariantMap& listed);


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

// ---------------------------------------------------------------- the payment page

// What one load of the page reads off the UI thread: the list, the customers
// of the date range, the nicknames of the listed addresses, the branches and
// the smart flags. Each part fails on its own; a failure is kept to be shown.
struct PageRead {
    QString basis;  // the freight basis the rows were computed on
    QList<QVariantMap> rows;
    // The same rows in the list's compact form, every tick cleared: made with
    // the read, so that the UI thread only sets the ticks it keeps.
    widgets::Rows table_rows;
    std::exception_ptr rows_failure;
    QList<QVariantMap> customers;
    std::exception_ptr customers_failure;
    QVariantMap nicknames;  // address key -> nickname; empty when the read failed
    std::optional<QList<QPair<QString, qint64>>> branches;  // null when not readable
    bool flags_on = true;
    QList<QVariantMap> flags;
    QString flags_error;  // the checks failed with this text
};
// Reads one load of the page. `flags_wanted` false: no checks are run.
PageRead read_page(Context& ctx, const app::services::after_receipt::ListFilter& filter, const QString& date_from,
                   const QString& date_to, bool flags_wanted);

// The pay dialog: what a payment of the chosen pending bills records, with
// the debts it offsets and holds back, and the gate for plates without an
// account. Its figures are the plan the payment carries out.
class PayDialog : public QDialog {
    Q_OBJECT
public:
    PayDialog(QWidget* parent, Context& ctx, const QList<QVariantMap>& bills, const QString& basis);
    // Rewrites the summary and the detail note for the date and the offset box.
    void refresh_sums();
    bool _has_account(const QVariantMap& row);
    void _fill_bank();
    // The pay button is enabled once the missing-account gate (when there is
    // one) is ticked, and, while debts are offset, only when no bill waits for
    // its day's cash sheet to book its commission (`unsaved_banner` says so).
    void update_ok();
    // The pay date: the box's date, else today.
    QString pay_date() const;
    // Closes the dialog for the payment unless the payment would refuse its
    // date: then it says why and stays open with what was typed.
    void confirm();

    Context& ctx;
    QList<QVariantMap> bills;
    QString basis;
    QList<QVariantMap> missing;
    QList<QVariantMap> drows;
    QList<QVariantMap> held_rows;
    // The bills' own commission debts: what stays owed when offsetting is off.
    qint64 own_owed = 0;
    // What the payment deducts with offsetting on, as the preview last planned it.
    qint64 planned_deduction = 0;
    QString basis_txt;
    QLabel* summary = nullptr;
    app::ui::widgets::DateEdit* date = nullptr;
    app::ui::widgets::DataTable* dtable = nullptr;
    app::ui::widgets::DataTable* htable = nullptr;
    QLabel* detail_note = nullptr;
    app::ui::widgets::Banner* banner = nullptr;
    app::ui::widgets::Banner* unsaved_banner = nullptr;
    QCheckBox* gate = nullptr;
    QPushButton* btn_fill = nullptr;
    QCheckBox* offset = nullptr;
    QPushButton* btn_ok = nullptr;
};

class AfterReceiptPage : public app::ui::widgets::Page {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("پرداخت کرایه");
    static inline const QString SUBTITLE = QStringLiteral("لیست واریز کرایه رانندگان با کسر خودکار بدهی‌ها");
    struct ExportCol {
        QString key;
        QString title;
        QString kind;  // "money", "date" or empty
    };
    static const QList<ExportCol>& EXPORT_COLS();

    // Loads nothing: the main window calls `refresh` once the page shows.
    AfterReceiptPage(Context& ctx, QWidget* main = nullptr, QWidget* place = nullptr);

    // Loading (off the UI thread; a newer load drops an older one's result).
    void refresh();
    bool loading() const { return _loads.pending(); }
    QString basis_key() const;
    // The freight basis the listed rows were computed on. It trails the basis
    // choice while the list of a new choice is being read; paying follows it,
    // so what the pay dialog shows is what is recorded.
    QString rows_basis() const { return _rows_basis.isEmpty() ? basis_key() : _rows_basis; }
    void basis_changed();
    QList<QVariantMap> selected_rows() const;
    void _toggle_search(bool checked);
    app::services::after_receipt::ListFilter list_filter() const;

    // Choice lists.
    void _fill_branch_list();
    void _put_branches(const std::optional<QList<QPair<QString, qint64>>>& options);
    void _refresh_customer_list(const QList<QVariantMap>& customers, std::exception_ptr failure = {});
    void _refresh_address_list(const QVariantMap& nicknames);
    void _refresh_dest_list();
    QString customer_text() const;
    void clear_filters();

    // Cards, ticks, groups and budget.
    // `every`: the totals of every row, when the caller has them at hand.
    void _update_cards(const QVariantMap* every = nullptr);
    void toggle_select(app::ui::widgets::RowMap& row, bool value);
    void select_all_checks();
    QList<QVariantMap> checked_rows() const;
    static QString _group_value_of(const QVariantMap& row, const QString& key);
    void _refresh_group_values();
    void select_group();
    void fit_budget();

    // Notes, nicknames and flags.
    void update_basis_note(const QVariantMap& t);
    QString caption() const;
    void edit_nicknames();
    void _report_flags(const QList<QVariantMap>& flags, const QString& error, bool flags_on);
    void _merge_names_flag(const QVariantMap& flag);
    void _open_bank_flag(const QVariantMap& flag);
    void _dismiss_flag(const QVariantMap& flag);

    // Paying, unpaying, fixes and outputs.
    void pay();
    void offer_sms(const QList<QVariantMap>& rows, const QString& pay_date);
    void unpay();
    void edit_bank_row(const QVariantMap& row);
    void edit_mobile_row(const QVariantMap& row);
    void ask_bank();
    void show_detail_row(const QVariantMap& row);
    void print_invoice_row(const QVariantMap& row);
    void _open_detail(const QVariantMap& row);
    // Headers, detail rows and money positions of the export's bill sheet.
    struct DetailExport {
        QStringList headers;
        QList<QVariantList> rows;
        QSet<int> money;
    };
    static DetailExport _detail_export(const QList<QVariantMap>& rows);
    // The payout report of every listed row, the page's bill sheet in it.
    std::shared_ptr<app::reports::engine::Report> _report();
    void print_list();
    void to_excel();

    Context& ctx;
    QList<QVariantMap> rows;
    QSet<qint64> _selected;
    // Flags hidden for this session by a user who may not store a dismissal:
    // (identity, code) pairs.
    QSet<QPair<QString, QString>> _hidden_flags;
    // The flags of the latest load, before the hidden ones are left out.
    QList<QVariantMap> _last_flags;
    // A pay or unpay in flight (its veil is up).
    bool busy = false;
    // Loads shown (for tests of the debounce).
    int loads_shown = 0;

    app::ui::widgets::KpiCard* k_count = nullptr;
    app::ui::widgets::KpiCard* k_freight = nullptr;
    app::ui::widgets::KpiCard* k_ded = nullptr;
    app::ui::widgets::KpiCard* k_pay = nullptr;
    app::ui::widgets::DateEdit* d_from = nullptr;
    app::ui::widgets::DateEdit* d_to = nullptr;
    QComboBox* status = nullptr;
    QComboBox* customer = nullptr;
    QComboBox* address = nullptr;
    QComboBox* branch = nullptr;
    app::ui::widgets::PlateEdit* plate_search = nullptr;
    QToolButton* btn_search_toggle = nullptr;
    QLineEdit* search = nullptr;
    app::ui::widgets::MoneyEdit* budget = nullptr;
    QComboBox* fit_dest = nullptr;
    QComboBox* group_by = nullptr;
    QComboBox* group_value = nullptr;
    QComboBox* basis = nullptr;
    QLabel* basis_note = nullptr;
    QPushButton* btn_fit = nullptr;
    QPushButton* btn_nick = nullptr;
    QPushButton* btn_group = nullptr;
    QPushButton* btn_clear = nullptr;
    QPushButton* btn_pay = nullptr;
    QPushButton* btn_unpay = nullptr;
    QPushButton* btn_ask = nullptr;
    QPushButton* btn_select_all = nullptr;
    QPushButton* btn_excel = nullptr;
    QPushButton* btn_print = nullptr;
    app::ui::widgets::DataTable* table = nullptr;
    QLabel* note = nullptr;
    QTimer* _search_timer = nullptr;
    QTimer* _plate_timer = nullptr;

private:
    void _show_read(PageRead&& read);
    // Sets `_sel` of the page's and the table's row of bill `id`.
    void _mirror_tick(qint64 id, bool value);
    // The place of bill `id` in `rows`, -1 when it is not listed.
    qsizetype _position_of(qint64 id) const;
    // The totals of every listed row, summed when the rows are shown: a tick
    // that leaves nothing ticked shows them again without a walk over
    // thousands of row maps.
    QVariantMap _every_totals;
    // Bill id -> its place in `rows`, made with the rows; a place that no
    // longer holds its bill is looked for again.
    mutable QHash<qint64, qsizetype> _positions;
    app::ui::widgets::LatestLoad _loads;
    QString _rows_basis;
    // The date range of the latest load asked for.
    QString _loaded_from;
    QString _loaded_to;
};

}  // namespace app::ui::pages::after_receipt_page
