#pragma once
// The finance pages: the page made of tabs, on which the expenses, payroll,
// partners, settings and other tabbed pages are built.

#include "app/ui/crud.h"
#include "app/ui/widgets/page.h"
#include "app/ui/widgets/refreshable.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace app::ui::widgets {
class Banner;
class DataTable;
class DateEdit;
class FlowLayout;
}  // namespace app::ui::widgets

namespace app::services::base {
class Context;
}

namespace app::ui::pages::finance_pages {

using app::ui::widgets::Refreshable;

// A page whose whole area is one tab widget. It refreshes only the tab shown:
// on every `refresh` (each showing of the page) and on every change of tab.
// Building it refreshes nothing. A tab refreshes when it derives from
// `Refreshable`; any other widget is shown and never refreshed.
class TabsPage : public app::ui::widgets::Page {
    Q_OBJECT
public:
    // A tab: its title and what builds it in `place`, the widget of the tab
    // widget that holds it. Built there, it is never moved after it is
    // filled: under the application's sheet a widget moved into another is
    // styled again with all it holds.
    struct Tab {
        QString title;
        std::function<QWidget*(QWidget* place)> make;
    };
    enum class Build {
        // Every tab with the page; a failure takes the page with it.
        Now,
        // The first tab with the page (its failure takes the page with it),
        // every other one the first time it is shown, so the page opens as
        // soon as the tab it shows is built. A later tab that fails to build
        // is told as any failure is, its place stays empty, and it is tried
        // again the next time it is shown.
        WhenShown,
    };

    // `place` is the page's own parent, given when the page is built where
    // it stays.
    TabsPage(app::services::base::Context& ctx, const QList<Tab>& tabs, Build when = Build::Now,
             QWidget* place = nullptr);

    // The widget of tab `index`, built now if it was not yet; null out of
    // range or when it could not be built.
    QWidget* tab(int index);
    // The widget of tab `index` if it is built, else null.
    QWidget* built_tab(int index) const;

    void refresh();
    // Whether the page may be left: every built tab with a record form is
    // asked in turn (each may offer to save or throw away its edits); false
    // as soon as one keeps the user.
    bool can_leave();

    app::services::base::Context& ctx;
    QTabWidget* tabs = nullptr;

private:
    // Per tab: what builds it (empty once built or when built with the page)
    // and the holder in the tab widget that takes it.
    struct Later {
        std::function<QWidget*(QWidget* place)> make;
        QWidget* holder = nullptr;
        QPointer<QWidget> built;
    };
    QList<Later> _later;
};

// The tab of a widget class built as (ctx, place); a standard list page is
// also set up.
template <class T>
TabsPage::Tab tab_of(app::services::base::Context& ctx, const QString& title)
{
    return {title, [&ctx](QWidget* place) -> QWidget* { return app::ui::widgets::set_up(new T(ctx, place)); }};
}

// ---- payroll: the month's payslips and the employees

// The employees: list and form. Deleting one who has payslips retires them.
class EmployeesTab : public app::ui::crud::CrudPage {
    Q_OBJECT
public:
    explicit EmployeesTab(app::services::base::Context& ctx, QWidget* parent = nullptr);

    QList<app::ui::crud::Field> build_fields() override;
    Loader list_loader(const QVariantMap& filters) override;
    QVariantMap filter_state() const override;
    std::optional<app::ui::crud::Record> get_record(const app::ui::crud::Record& row) override;
    std::optional<qint64> save_record(const app::ui::crud::Record& data, std::optional<qint64> rid) override;
    QString delete_record(qint64 rid) override;
    QList<app::ui::widgets::TotalItem> totals_items(const app::ui::crud::Rows& rows) override;
};

// The payslips of the month the filters choose, the monthly run, the live sum
// of the payslip in the form and its printed payslip.
class PayrollTab : public app::ui::crud::CrudPage {
    Q_OBJECT
public:
    explicit PayrollTab(app::services::base::Context& ctx, QWidget* parent = nullptr);

    QList<app::ui::crud::Field> build_fields() override;
    void build_filters(app::ui::widgets::FlowLayout* bar) override;
    void build_toolbar(app::ui::widgets::FlowLayout* bar) override;
    void extra_form(QVBoxLayout* lay) override;
    void after_fill(const std::optional<app::ui::crud::Record>& rec) override;
    void apply_permissions() override;
    QVariantMap filter_state() const override;
    Loader list_loader(const QVariantMap& filters) override;
    std::optional<app::ui::crud::Record> get_record(const app::ui::crud::Record& row) override;
    std::optional<qint64> save_record(const app::ui::crud::Record& data, std::optional<qint64> rid) override;
    QString delete_record(qint64 rid) override;
    QList<app::ui::widgets::TotalItem> totals_items(const app::ui::crud::Rows& rows) override;
    QString filter_caption() override;

    // The sum label's rich text for the form's amounts.
    void update_sum();
    // The monthly run for the month of the filters, after asking.
    void generate();
    // The print preview of the payslip loaded in the form.
    void payslip();

    int year() const;
    int month() const;

    QComboBox* f_year = nullptr;
    QComboBox* f_month = nullptr;
    QPushButton* btn_gen = nullptr;
    QPushButton* btn_payslip = nullptr;
    QLabel* sum_lbl = nullptr;
};

// The payroll section: the month's payslips and the employees, as two tabs.
class PayrollPage : public TabsPage {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("کارکنان و حقوق");
    static inline const QString SUBTITLE = QStringLiteral("اطلاعات پرسنل، لیست حقوق ماهانه و فیش حقوقی");

    explicit PayrollPage(app::services::base::Context& ctx, QWidget* main = nullptr, QWidget* place = nullptr);

    PayrollTab* payroll_tab = nullptr;
    EmployeesTab* employees_tab = nullptr;
};

// ---- the expenses page


// The payment methods as choices (title, key), in the table's order.
const app::ui::crud::Choices& METHOD_OPTIONS();

// The date range of a list tab: two date boxes opening on the current month.
// A tab holds one and forwards its filter caption to it.
class DateRange {
public:
    // Adds "از", the first day, "تا" and the last day to `bar`; a date the user
    // sets in either box then calls `reload` (setting the first dates does not).
    void add_range(QObject* host, app::ui::widgets::FlowLayout* bar, std::function<void()> reload);
    // "از <first> تا <last>"; a box without a valid date adds nothing.
    QString filter_caption() const;
    QString from() const;
    QString to() const;

    app::ui::widgets::DateEdit* d_from = nullptr;
    app::ui::widgets::DateEdit* d_to = nullptr;
};

// The expenses list: filtered by date range, category and search text, with
// its entry form. Build it, then call `setup()`.
class ExpenseTab : public app::ui::crud::CrudPage {
    Q_OBJECT
public:
    explicit ExpenseTab(app::services::base::Context& ctx, QWidget* parent = nullptr);

    QList<app::ui::crud::Field> build_fields() override;
    void build_filters(app::ui::widgets::FlowLayout* bar) override;
    void refresh_options() override;
    QVariantMap filter_state() const override;
    Loader list_loader(const QVariantMap& filters) override;
    std::optional<app::ui::crud::Record> get_record(const app::ui::crud::Record& row) override;
    std::optional<qint64> save_record(const app::ui::crud::Record& data, std::optional<qint64> rid) override;
    QString delete_record(qint64 rid) override;
    QList<app::ui::widgets::TotalItem> totals_items(const app::ui::crud::Rows& rows) override;
    QString filter_caption() override { return range.filter_caption(); }
    // The category field's choices, read anew at every refill.
    app::ui::crud::Choices category_options();

    DateRange range;
    QComboBox* cat_filter = nullptr;
};

// The other incomes list, by date range and search text.
class IncomeTab : public app::ui::crud::CrudPage {
    Q_OBJECT
public:
    explicit IncomeTab(app::services::base::Context& ctx, QWidget* parent = nullptr);

    QList<app::ui::crud::Field> build_fields() override;
    void build_filters(app::ui::widgets::FlowLayout* bar) override;
    QVariantMap filter_state() const override;
    Loader list_loader(const QVariantMap& filters) override;
    std::optional<qint64> save_record(const app::ui::crud::Record& data, std::optional<qint64> rid) override;
    QString delete_record(qint64 rid) override;
    QList<app::ui::widgets::TotalItem> totals_items(const app::ui::crud::Rows& rows) override;
    QString filter_caption() override { return range.filter_caption(); }

    DateRange range;
};

// Asks for one category's code, name and profit flag; checks nothing itself.
class CategoryDialog : public QDialog {
    Q_OBJECT
public:
    CategoryDialog(QWidget* parent, const QString& title, const QString& code = {}, const QString& name = {},
                   bool in_profit = true, const QString& parent_name = {});

    struct Values {
        QString code;
        QString name;
        bool in_profit = true;
    };
    // The two texts trimmed, and the box's state.
    Values values() const;

    QLineEdit* code = nullptr;
    QLineEdit* name = nullptr;
    QCheckBox* in_profit = nullptr;
    QLabel* group_line = nullptr;  // only with a group's name
};

// The category tree: groups and their subgroups, inactive ones included, with
// the actions that add, edit, switch, delete and import categories.
class CategoriesTab : public app::ui::widgets::Page, public Refreshable {
    Q_OBJECT
public:
    explicit CategoriesTab(app::services::base::Context& ctx, QWidget* parent = nullptr);

    void refresh() override;
    // The row of the current item; empty when none.
    QVariantMap selected() const;
    void add_group();
    void add_sub();
    void edit();
    void rename() { edit(); }
    void toggle();
    void remove();
    void import_excel();
    QTreeWidgetItem* _item(const QVariantMap& row) const;

    app::services::base::Context& ctx;
    QTreeWidget* tree = nullptr;
    QPushButton* b_group = nullptr;
    QPushButton* b_sub = nullptr;
    QPushButton* b_rename = nullptr;
    QPushButton* b_toggle = nullptr;
    QPushButton* b_del = nullptr;
    QPushButton* b_import = nullptr;
};

// The expenses section: expenses, other incomes and the category tree.
class ExpensesPage : public TabsPage {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("هزینه‌ها و درآمدهای متفرقه");
    static inline const QString SUBTITLE = QStringLiteral("ثبت هزینه‌های جاری شرکت با دسته‌بندی قابل تعریف");

    explicit ExpensesPage(app::services::base::Context& ctx, QWidget* main = nullptr, QWidget* place = nullptr);

    ExpenseTab* expense_tab() const;
    IncomeTab* income_tab() const;
    CategoriesTab* categories_tab() const;
};

// ---- the partners page: the profit distribution tab and the partners list


// The partners with their share of the profit: list and form. The banner under
// the toolbar shows while the active shares do not make 100.
class PartnersTab : public app::ui::crud::CrudPage {
    Q_OBJECT
public:
    explicit PartnersTab(app::services::base::Context& ctx, QWidget* parent = nullptr);

    QList<app::ui::crud::Field> build_fields() override;
    void extra_top(QVBoxLayout* root) override;
    void extra_form(QVBoxLayout* lay) override;
    Loader list_loader(const QVariantMap& filters) override;
    std::optional<app::ui::crud::Record> get_record(const app::ui::crud::Record& row) override;
    std::optional<qint64> save_record(const app::ui::crud::Record& data, std::optional<qint64> rid) override;
    QString delete_record(qint64 rid) override;
    QList<app::ui::widgets::TotalItem> totals_items(const app::ui::crud::Rows& rows) override;
    // Reads the active total again and shows or hides the banner; a failed
    // read leaves the banner as it was.
    void update_banner();

    app::ui::widgets::Banner* share_banner = nullptr;
};

// Works out the split of a month range's net profit, stores it for good, and
// lists the stored distributions with their shares, payments, print and delete.
class DistributionTab : public app::ui::widgets::Page, public app::ui::widgets::Refreshable {
    Q_OBJECT
public:
    explicit DistributionTab(app::services::base::Context& ctx, QWidget* parent = nullptr);

    // Lists the stored distributions and empties their shares.
    void refresh() override;
    // Works out the split of the chosen range (off the UI thread).
    void calc();
    // Stores the split on screen, for the range and reserve it was worked out for.
    void save();
    // The shares of a stored distribution row; none empties the table.
    void show_items(const std::optional<QVariantMap>& row);
    // Marks an unpaid share paid today, or clears a paid one, after asking.
    void mark_paid(const QVariantMap& item);
    // Deletes the selected stored distribution after asking.
    void delete_();
    void print_dist();
    // Whether a calculation or a save is running.
    bool busy() const { return _busy; }

    app::services::base::Context& ctx;
    QComboBox* y1 = nullptr;
    QComboBox* m1 = nullptr;
    QComboBox* y2 = nullptr;
    QComboBox* m2 = nullptr;
    QDoubleSpinBox* reserve = nullptr;
    QPushButton* btn_calc = nullptr;
    QLabel* summary = nullptr;
    app::ui::widgets::DataTable* items = nullptr;
    QPushButton* btn_save = nullptr;
    app::ui::widgets::DataTable* dists = nullptr;
    app::ui::widgets::DataTable* dist_items = nullptr;
    QPushButton* btn_print = nullptr;
    QPushButton* btn_del = nullptr;
    // The last successful calculation; null until the first.
    QVariant preview_data;
    bool _can_save = false;

private:
    // The inputs of a calculation.
    struct Inputs {
        int y1 = 0, m1 = 0, y2 = 0, m2 = 0;
        double reserve = 0;
        bool operator==(const Inputs&) const = default;
    };
    Inputs _inputs() const;
    void _show_preview(const QVariantMap& result, const Inputs& asked);
    void _reload_items();
    // What `preview_data` was worked out for.
    std::optional<Inputs> _shown;
    bool _busy = false;
};

// "شرکا و تقسیم سود": the distribution tab first, then the partners.
class PartnersPage : public TabsPage {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("شرکا و تقسیم سود");
    static inline const QString SUBTITLE = QStringLiteral("درصد سهام شرکا و تقسیم سود دوره‌ای");

    // `main` (the main window) is not used.
    PartnersPage(app::services::base::Context& ctx, QWidget* main = nullptr, QWidget* place = nullptr);

    DistributionTab* distribution_tab = nullptr;
    PartnersTab* partners_tab = nullptr;
};

}  // namespace app::ui::pages::finance_pages
