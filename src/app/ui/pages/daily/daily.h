#pragma once
// The daily cash page: one Jalali day's sheet with its calculation strip,
// inputs, the drivers who became debtors that day and the receipts of older
// debts in its cash; saving, closing with the sheet's PDF, reopening, the
// history of saved days and the post-close dialog.
//
// A day is read off the UI thread (`read_day` under the page's veil) and put
// into the widgets when it arrives; a newer load drops an older one's result.
// No typed input is dropped unasked: reloading the day shown (F5, the page
// shown again, the date confirmed) keeps a dirty page's inputs, and moving to
// another day asks once.

#include "app/services/base/base.h"
#include "app/services/portal/share.h"
#include "app/ui/widgets/choice_items.h"
#include "app/ui/widgets/page.h"
#include "app/ui/widgets/veiled.h"

#include <QDialog>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QCheckBox;
class QCompleter;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QVBoxLayout;

namespace app::ui::widgets {
class Banner;
class CollapsibleSection;
class DataTable;
class DateEdit;
class MoneyEdit;
}  // namespace app::ui::widgets

namespace app::ui::pages::daily {

using app::services::base::Context;

// ---------------------------------------------------------------- strip

// One figure of the strip: a small title above an amount.
class CalcCell : public QFrame {
    Q_OBJECT
public:
    explicit CalcCell(const QString& title, const QString& color = {}, bool strong = false, QWidget* parent = nullptr);
    // Shows `v`; `color` and `bg` hold until the next call.
    void set(qint64 v, const QString& color = {}, const QString& bg = {});
    // 104 px wide at least, and never narrower than its title and amount.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QString base_color;
    bool strong;
    QLabel* title;
    QLabel* value;

private:
    QString _look;  // colour, background and size of the last restyle
};

// A card of lines of cells and operator signs.
class CalcStrip : public QFrame {
    Q_OBJECT
public:
    struct Token {
        bool op = false;  // an operator sign (`text`) or a cell
        QString key;      // the cell's key, or the operator's text
        QString title{};
        QString color{};
        bool strong = false;
    };
    explicit CalcStrip(QWidget* parent = nullptr);
    QMap<QString, CalcCell*> row(const QList<Token>& tokens, const QString& caption = {});

    QVBoxLayout* lay;
};

// ---------------------------------------------------------------- debtor rows

// The read-only driver of a row that came from a bill.
class DriverCell : public QLabel {
    Q_OBJECT
public:
    DriverCell(const QVariantMap& data, const QHash<qint64, QString>& labels);
    QVariant current_data() const { return _id; }

    QVariant _id;
};

// The driver choices shared by every manual row's box: one list, whatever the
// number of rows, with the labels kept by driver id.
using DriverItems = app::ui::widgets::ChoiceItems;

// Category key → (title, palette colour key) of the type column.
QPair<QString, QString> category_look(const QString& key);

// ---------------------------------------------------------------- reading a day

// Everything `load` shows of a day, read on a worker thread.
struct DayRead {
    QVariantMap sheet;
    qint64 pending = 0;         // debtor bills of the day no debt refers to yet
    std::optional<QVariantMap> pull;  // the automatic pull of an unsaved day
    QString day_status;         // of the day's bills; read only when the day has bills
    QList<QVariantMap> debtor_bills;
    QHash<qint64, QVariantMap> receipt_debts;  // the debts the day's receipts pay, by id
    bool flags_on = false;
    QList<QVariantMap> flags;
    std::optional<QList<QPair<QString, QVariant>>> drivers;  // with the lists (`refresh`)
    std::optional<QStringList> preparers;
    std::exception_ptr failure;  // the read failed; nothing else is set
};
// Reads day `d`. `may_pull`: an unsaved day's debtor bills are pulled (the
// page keeps no rows of its own and may edit). `with_lists`: the driver
// choices and the preparers' names too. Failures land in `failure`.
DayRead read_day(Context& ctx, const QString& d, bool may_pull, bool with_lists);
// The rows of the receipts list: one per receipt of the sheet, with the debt
// as `debts` holds it now, the largest amount first (stable).
QList<QVariantMap> due_rows(const QVariantMap& sheet, const QHash<qint64, QVariantMap>& debts);

// ---------------------------------------------------------------- page

class DailyPage : public app::ui::widgets::Page {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("صندوق روزانه");
    static inline const QString SUBTITLE = QStringLiteral("تسویه روزانه کمیسیون، دریافتی‌ها و بدهی رانندگان");
    static inline const QStringList DEBT_COLS {QStringLiteral("راننده (با پلاک)"), QStringLiteral("نوع"),
                                              QStringLiteral("مبلغ بدهی"), QString()};
    static inline const QString UNSAVED =
        QStringLiteral("تغییرات صندوق ذخیره نشده است. بدون ذخیره ادامه می‌دهید؟");

    explicit DailyPage(Context& ctx, QWidget* main = nullptr, QWidget* place = nullptr);

    // ---- inputs, state, rows and the strip
    QVariantMap inputs() const;
    void _toggle_source(bool checked, bool mark = true);
    void mark_dirty();
    void apply_state();
    // Adds a row of `data` at the end, or fills row `at` that is there already.
    void add_debt_row(const QVariantMap& data = {}, int at = -1);
    // Puts `rows` in place of the debt rows shown.
    void _fill_debt_rows(const QList<QVariantMap>& rows);
    void remove_debt_row(QPushButton* btn);
    void pull_debtors(bool silent = false);
    void update_banner();
    QList<QVariantMap> debt_rows() const;
    void recalc();

    // ---- loading and moving between days
    void refresh();
    void load(const QString& d, bool keep_inputs = false);
    void shift(int days);
    void go(const QString& d);
    void _date_changed(const QString& d);
    bool _confirm_leave();
    bool can_leave() { return _confirm_leave(); }
    void _goto_date_flag(const QVariantMap& flag);
    // A load is under way (its result has not arrived yet).
    bool loading() const { return _loads.pending(); }
    // The day shown: the loaded sheet's date, empty before the first load.
    QString shown_day() const;

    // ---- saving, receipts, output, closing, history
    bool save();
    void delete_sheet();
    void receive(const QVariantMap& row);
    void manual_receive();
    void delete_receipt();
    QString _pdf_dir();
    void close_options();
    // Writes the day's PDF on a worker thread and calls `done` with its path
    // (empty when nothing was written) on the UI thread.
    void save_sheet_pdf(const QString& day, std::function<void(const QString& path)> done);
    void print_sheet();
    void toggle_close();
    void after_close(const QString& day);
    void show_history();

    Context& ctx;
    QWidget* main;
    bool use_due;
    std::optional<QVariantMap> sheet;
    bool dirty = false;
    bool _loading = false;
    DriverItems* _driver_items;
    QCompleter* _prep_completer;

    QPushButton* btn_prev;
    app::ui::widgets::DateEdit* date;
    QPushButton* btn_next;
    QPushButton* btn_today;
    QPushButton* btn_history;
    QLabel* day_lbl;
    QLabel* status_chip;
    QPushButton* btn_close;
    QPushButton* btn_close_opts;
    QPushButton* btn_save;
    QPushButton* btn_delete;
    QPushButton* btn_print;
    app::ui::widgets::Banner* banner;
    app::ui::widgets::CollapsibleSection* calc_section;
    CalcStrip* strip;
    CalcCell* t_coll;
    CalcCell* t_cardf;
    CalcCell* t_cashf;
    CalcCell* t_diff;
    CalcCell* t_expl;
    CalcCell* t_var;
    app::ui::widgets::MoneyEdit* commission;
    app::ui::widgets::MoneyEdit* card_total;
    app::ui::widgets::MoneyEdit* card_swap_prev;
    app::ui::widgets::MoneyEdit* cash_total;
    app::ui::widgets::MoneyEdit* card_to_card;
    app::ui::widgets::MoneyEdit* discount;
    app::ui::widgets::MoneyEdit* extra;
    QLineEdit* preparer;
    QLineEdit* notes;
    QCheckBox* from_bills;
    QLabel* bills_hint;
    QLabel* formula;
    QPushButton* btn_pull;
    QPushButton* btn_add_row;
    QTableWidget* debt_table;
    app::ui::widgets::DataTable* due_table;
    QPushButton* btn_manual_receive;
    QPushButton* btn_del_receipt;
    QPushButton* btn_receive;
    QLabel* due_empty;

signals:
    // A load's result was put on the page (`ok`) or refused (not `ok`).
    void day_loaded(bool ok);
    // The post-close work ended (the PDF written or not, the dialog closed).
    void close_finished();

private:
    void _start_load(const QString& d, bool keep_inputs, bool with_lists);
    // Closing once the day is saved: the stored variance, the question, the service.
    void _close_saved();
    void _show_day(DayRead&& read, bool keep_inputs);
    void _put_date(const QString& d);
    QString _default_due() const;
    QWidget* _row_driver(int row) const;

    app::ui::widgets::LatestLoad _loads;
    bool _go_confirmed = false;         // `go` asked already; `_date_changed` asks no more
    QString _day_status;                // of the day shown
    QList<QVariantMap> _debtor_bills;   // of the day shown
    QList<QVariantMap> _due_rows;
    // Runs once after the next load is shown (closing or printing after a save);
    // dropped when that load fails.
    std::function<void()> _then;
};

// ---------------------------------------------------------------- post-close

class PostCloseDialog : public QDialog {
    Q_OBJECT
public:
    PostCloseDialog(QWidget* parent, Context& ctx, const QString& day, const QString& note = {});
    void send();

    Context& ctx;
    QString day;
    QLabel* status;
    QPushButton* btn_send;
    // What the send runs on its worker thread: `share::publish_now` with the
    // dialog's arguments. A test may wrap it; the work keeps its own copy.
    using Publish = std::function<QVariantMap(Context&, const app::services::share::Progress&,
                                              const app::services::share::StopTest&,
                                              const app::services::share::Note&, app::services::share::Unreadable)>;
    Publish publish = [](Context& worker, const app::services::share::Progress& progress,
                         const app::services::share::StopTest& stop, const app::services::share::Note& note,
                         app::services::share::Unreadable unreadable) {
        return app::services::share::publish_now(worker, progress, false, 30, true, stop, note, unreadable);
    };
};

}  // namespace app::ui::pages::daily
