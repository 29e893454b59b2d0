#pragma once
// The debtors ledger page and the debt receipt dialog: the drivers' debts with
// their receipts and smart flags, narrowed by status, category, branch, text,
// any piece of a plate and the advanced filter; manual debts and receipts (in
// part, in full, in bulk); the offset detail of a debt.

#include "app/ui/crud.h"

#include <QDialog>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace app::services::base {
class Context;
}
namespace app::ui::widgets {
class CollapsibleSection;
class DataTable;
class DateEdit;
class MoneyEdit;
class PlateEdit;
}  // namespace app::ui::widgets

namespace app::ui::pages::debts {

using app::services::base::Context;
using app::ui::crud::Field;
using app::ui::crud::Record;
using app::ui::crud::Rows;

// The receipt methods offered for a receipt by hand: every method but offset,
// which only a freight payment writes.
QList<std::pair<QString, QString>> hand_methods();

// The message of a bulk call's result: the first line, then up to 15 refusals
// under `refused_title`.
QString bulk_message(const QString& first_line, const QString& refused_title, const QStringList& errors);

// ---------------------------------------------------------------- receipt dialog

// Records one receipt against one debt. `exec()` answers Accepted exactly when
// a receipt was recorded; a refusal is shown and the dialog keeps what was typed.
class PaymentDialog : public QDialog {
    Q_OBJECT
public:
    // `debt` as the ledger's `get` gives it. `default_date` empty: today;
    // `lock_date`: the date cannot be changed (the daily cash page's own day).
    PaymentDialog(QWidget* parent, Context& ctx, const QVariantMap& debt, const QString& default_date = {},
                  bool lock_date = false);
    void accept_payment();

    Context& ctx;
    QVariantMap debt;
    QLabel* header = nullptr;
    app::ui::widgets::MoneyEdit* amount = nullptr;
    app::ui::widgets::DateEdit* date = nullptr;
    QComboBox* method = nullptr;
    QCheckBox* in_cash = nullptr;
    QLineEdit* notes = nullptr;
    QPushButton* btn_full = nullptr;
    QPushButton* btn_ok = nullptr;
    QPushButton* btn_cancel = nullptr;
    // The receipt recorded (set once accepted).
    std::optional<qint64> receipt_id;
};

// ---------------------------------------------------------------- the page

class DebtsPage : public app::ui::crud::CrudPage {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("دفتر بدهکاران");
    static inline const QString SUBTITLE = QStringLiteral("بدهی رانندگان، سررسید تسویه، دریافت‌های جزئی و کامل");

    explicit DebtsPage(Context& ctx, QWidget* parent = nullptr);

    QList<Field> build_fields() override;
    void build_toolbar(app::ui::widgets::FlowLayout* bar) override;
    void extra_top(QVBoxLayout* root) override;
    void extra_form(QVBoxLayout* lay) override;
    QVariantMap filter_state() const override;
    Loader list_loader(const QVariantMap& filters) override;
    std::optional<Record> get_record(const Record& row) override;
    std::optional<qint64> save_record(const Record& data, std::optional<qint64> rid) override;
    QString delete_record(qint64 rid) override;
    QList<app::ui::widgets::TotalItem> totals_items(const Rows& rows) override;
    void after_fill(const std::optional<Record>& rec) override;
    QString filter_caption() override;
    void apply_permissions() override;
    void refresh_options() override;
    // The list's load, and the smart checks beside it.
    void reload() override;

    // Filters and flags.
    QString status_key() const;
    // The plate entry's map, or empty while its number boxes are blank.
    QVariantMap plate_filter() const;
    void _fill_branch_filter();
    void clear_adv_filter();
    void _update_sel();
    void _refresh_flags();
    void _toggle_smart_checks(bool on);
    void _filter_old_flag(const QVariantMap& flag);

    // Selection, settling and bulk actions.
    void toggle_select(app::ui::widgets::RowMap& row, bool value);
    void select_all();
    void bulk_settle();
    void bulk_delete();
    void toggle_settle(app::ui::widgets::RowMap& row, bool value);
    // Whether a bulk action runs (its veil is up).
    bool bulk_running() const { return _bulk_running; }

    // Receipts of the debt in the form.
    void quick_receive();
    void receive();
    void delete_payment();

    // Actions leading away from the list.
    void show_offset_detail(const app::ui::widgets::RowMap& row);
    void statement();
    void import_excel();
    void send_reminder();
    // The reminder's recipients: one per driver of the ticked rows (else of the
    // shown rows), with the sum of their remaining.
    QList<QVariantMap> reminder_recipients() const;

    QSet<qint64> _selected;
    bool _use_due = false;

    QComboBox* status_filter = nullptr;
    QComboBox* cat_filter = nullptr;
    QComboBox* branch_filter = nullptr;
    QLabel* branch_caption = nullptr;
    QCheckBox* smart_check = nullptr;
    QLabel* sel_label = nullptr;
    QPushButton* btn_sel_all = nullptr;
    QPushButton* btn_bulk_settle = nullptr;
    QPushButton* btn_bulk_delete = nullptr;
    app::ui::widgets::PlateEdit* plate_search = nullptr;
    QTimer* _plate_timer = nullptr;
    app::ui::widgets::CollapsibleSection* _adv_panel = nullptr;
    QComboBox* f_dest = nullptr;
    QComboBox* f_age = nullptr;
    QComboBox* f_cargo = nullptr;
    app::ui::widgets::DateEdit* f_from = nullptr;
    app::ui::widgets::DateEdit* f_to = nullptr;
    app::ui::widgets::MoneyEdit* f_min = nullptr;
    app::ui::widgets::MoneyEdit* f_max = nullptr;
    QComboBox* f_ar = nullptr;
    QTimer* _adv_timer = nullptr;

    QPushButton* btn_pay = nullptr;
    QPushButton* btn_statement = nullptr;
    QPushButton* btn_import = nullptr;
    QPushButton* btn_sms = nullptr;

    QLabel* info_box = nullptr;
    QLabel* quick_title = nullptr;
    app::ui::widgets::MoneyEdit* quick_amount = nullptr;
    app::ui::widgets::DateEdit* quick_date = nullptr;
    QPushButton* btn_quick = nullptr;
    QLabel* quick_words = nullptr;
    QLabel* quick_hint = nullptr;
    app::ui::widgets::DataTable* pay_table = nullptr;
    QPushButton* btn_del_pay = nullptr;

    // Number of list loads shown (for tests of the debounce).
    int loads_shown = 0;

private:
    QList<qint64> _selected_ids_in_order() const;
    void _after_receipt_change();
    bool _bulk_running = false;
    quint64 _flags_ticket = 0;
    // The ticked debts as the latest list load started: the loader ticks its
    // rows from it off the UI thread.
    QSet<qint64> _selected_at_load;
};

}  // namespace app::ui::pages::debts
