#pragma once
// The two pages of daily data entry and their dialogs: the drivers page (driver
// files with their plates, balances, plate search and actions), the bills page
// (bills of lading of a day entered by keyboard with their commission split
// shown live, ticked as debtor or after receipt, deleted in bulk and finally
// registered per day), the similar-plates and plate-handover dialogs, and the
// driver choice list of every driver entry.

#include "app/ui/crud.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class QCheckBox;
class QComboBox;
class QCompleter;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace app::services::base {
class Context;
}
namespace app::services::bills {
struct ListFilter;
}
namespace app::services::drivers {
struct ListFilter;
}
namespace app::ui::widgets {
class DataTable;
class DateEdit;
class PlateEdit;
}  // namespace app::ui::widgets

namespace app::ui::pages::drivers {

using app::services::base::Context;
using app::ui::crud::Field;
using app::ui::crud::Record;
using app::ui::crud::Rows;

// (label, driver id) of the driver files, active ones first, by full name; with
// `include_inactive` the inactive files too.
QList<QPair<QString, QVariant>> driver_options(Context& ctx, bool include_inactive = false);

// The list reads of both pages, in one place: rows as record maps.
app::ui::crud::Rows read_driver_rows(Context& ctx, const app::services::drivers::ListFilter& filter);
app::ui::crud::Rows read_bill_rows(Context& ctx, const app::services::bills::ListFilter& filter);

// ---------------------------------------------------------------- drivers page

class DriversPage : public app::ui::crud::CrudPage {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("رانندگان و ناوگان");
    static inline const QString SUBTITLE = QStringLiteral("اطلاعات راننده، پلاک، تماس و مانده حساب");

    explicit DriversPage(Context& ctx, QWidget* parent = nullptr);

    QList<Field> build_fields() override;
    void build_filters(app::ui::widgets::FlowLayout* bar) override;
    void build_toolbar(app::ui::widgets::FlowLayout* bar) override;
    void extra_top(QVBoxLayout* root) override;
    void extra_form(QVBoxLayout* lay) override;
    QVariantMap filter_state() const override;
    Loader list_loader(const QVariantMap& filters) override;
    std::optional<Record> get_record(const Record& row) override;
    std::optional<qint64> save_record(const Record& data, std::optional<qint64> rid) override;
    QString delete_record(qint64 rid) override;
    QList<app::ui::widgets::TotalItem> totals_items(const app::ui::crud::Rows& rows) override;
    void after_fill(const std::optional<Record>& rec) override;
    void apply_permissions() override;

    // The plate search's filter: null (empty map) while its number boxes are empty.
    QVariantMap plate_filter() const;
    void _refresh_flags();
    void _merge_names_flag(const QVariantMap& flag);
    void _open_bank_flag(const QVariantMap& flag);
    void _open_similar_flag(const QVariantMap& flag);
    void import_excel();
    void handover();
    void send_sms();
    void check_plates();
    void fill_vehicle_from_bills();

    QCheckBox* only_active = nullptr;
    QCheckBox* only_debtors = nullptr;
    app::ui::widgets::PlateEdit* plate_search = nullptr;
    QTimer* _plate_timer = nullptr;
    QLabel* balance_lbl = nullptr;
    QPushButton* btn_import = nullptr;
    QPushButton* btn_handover = nullptr;
    QPushButton* btn_sms = nullptr;
    QPushButton* btn_plates = nullptr;
    QPushButton* btn_fill_vehicle = nullptr;

private:
    // Whether the user changed the card or IBAN box since the form was filled:
    // a save sends them only then, so the plate's newer numbers are not overwritten.
    bool _bank_edited = false;
};

// ---------------------------------------------------------------- bills page

class BillsPage : public app::ui::crud::CrudPage {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("بارنامه‌ها");
    static inline const QString SUBTITLE =
        QStringLiteral("ورود خروجی روزانه EBL، تعیین بدهکار و پس از رسید، ثبت نهایی روز");
    // The danger line of a breakdown whose parts exceed the driver's share.
    static inline const QString OVER_SHARE = QStringLiteral("جمع اجزا از سهم راننده بیشتر است.");

    explicit BillsPage(Context& ctx, QWidget* parent = nullptr);
    ~BillsPage() override;

    QList<Field> build_fields() override;
    void build_toolbar(app::ui::widgets::FlowLayout* bar) override;
    void extra_top(QVBoxLayout* root) override;
    void extra_form(QVBoxLayout* lay) override;
    QVariantMap filter_state() const override;
    Loader list_loader(const QVariantMap& filters) override;
    std::optional<Record> get_record(const Record& row) override;
    std::optional<qint64> save_record(const Record& data, std::optional<qint64> rid) override;
    QString delete_record(qint64 rid) override;
    QList<app::ui::widgets::TotalItem> totals_items(const app::ui::crud::Rows& rows) override;
    void after_fill(const std::optional<Record>& rec) override;
    QString filter_caption() override;
    void apply_permissions() override;
    bool has_dbl_details() const override { return true; }
    void _dbl_details(const Record& row) override;

    void refresh_options() override;
    bool confirm_save(const Record& data) override;
    void update_calc();
    // The six amounts a save sends: as stored until an amount box is edited,
    // else the typed ones prepared for the service's estimate.
    QVariantMap save_amounts() const;
    // The day steps, the range, the flag and the branch filters, made in
    // `row`, which is already on the page.
    void _build_filters(app::ui::widgets::FlowLayout* row);
    void _fill_branch_filter();
    // The captions of the split's parts, with the company's current percentages.
    void _show_share_captions();
    std::optional<QString> single_day() const;
    void shift_day(int delta);
    void toggle_select(app::ui::widgets::RowMap& row, bool value);
    void select_all();
    void _update_sel();
    void bulk_delete();
    void toggle_debtor(app::ui::widgets::RowMap& row, bool value);
    void toggle_ar(app::ui::widgets::RowMap& row, bool value);
    void _flag(app::ui::widgets::RowMap& row, std::optional<bool> is_debtor, std::optional<bool> is_after_receipt);
    void update_banner();
    void toggle_final();
    void import_excel();
    void enter_tonnage();
    void _refresh_flags();
    void _open_bill_flag(const QVariantMap& flag);
    // Refreshes the totals strip from the rows held.
    void _retotal();

    app::ui::widgets::DateEdit* d_from = nullptr;
    app::ui::widgets::DateEdit* d_to = nullptr;
    QPushButton* btn_prev_day = nullptr;
    QPushButton* btn_next_day = nullptr;
    QComboBox* flag_filter = nullptr;
    QComboBox* branch_filter = nullptr;
    QLabel* branch_caption = nullptr;
    std::optional<QSet<qint64>> _selected;
    QPushButton* btn_import = nullptr;
    QPushButton* btn_tonnage = nullptr;
    QPushButton* btn_final = nullptr;
    QPushButton* btn_sel_all = nullptr;
    QPushButton* btn_bulk_delete = nullptr;
    QLabel* day_banner = nullptr;
    QLabel* calc = nullptr;
    QCompleter* _dest_completer = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _wire_keys();
    void _move_on(int from);
    bool may_view_branches() const;
    Record _stored;              // the bill in the form as stored; empty for a new bill
    bool _amounts_edited = false;  // an amount box was edited since the form was filled
    QList<QWidget*> _key_order;    // the focus widgets of the fields, in table order
    bool _keys_wired = false;
    int _topic_listener = 0;
    bool _choices_stale = true;  // drivers or destinations may have changed since they were read
    app::ui::widgets::LatestLoad _choices_load;  // the newest read of the drivers and destinations
};

// ---------------------------------------------------------------- dialogs

class SimilarPlatesDialog : public QDialog {
    Q_OBJECT
public:
    SimilarPlatesDialog(QWidget* parent, Context& ctx, const QList<QVariantMap>& groups);
    // The member lines of a group as the details box shows them.
    static QString group_text(const QVariantMap& group);
    void open_group();

    Context& ctx;
    QList<QVariantMap> groups;
    app::ui::widgets::DataTable* table = nullptr;
    QString banner_text;
    bool danger = false;
};

class HandoverDialog : public QDialog {
    Q_OBJECT
public:
    HandoverDialog(QWidget* parent, Context& ctx, const QVariantMap& driver);
    void save();

    Context& ctx;
    QVariantMap driver;
    QString new_name;
    QLineEdit* name = nullptr;
    QLineEdit* mobile = nullptr;
    app::ui::widgets::DateEdit* date = nullptr;
    QCheckBox* keep = nullptr;
    QLabel* hint = nullptr;
};

}  // namespace app::ui::pages::drivers
