#pragma once
// The finance pages: the page made of tabs, on which the expenses, payroll,
// partners, settings and other tabbed pages are built.

#include "app/ui/crud.h"
#include "app/ui/widgets/refreshable.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace app::services::base {
class Context;
}

namespace app::ui::pages::finance_pages {

using app::ui::widgets::Refreshable;

// A page whose whole area is one tab widget. It refreshes only the tab shown:
// on every `refresh` (each showing of the page) and on every change of tab.
// Building it refreshes nothing. A tab refreshes when it derives from
// `Refreshable`; any other widget is shown and never refreshed.
class TabsPage : public QWidget {
    Q_OBJECT
public:
    using Tab = QPair<QString, QWidget*>;

    // The page takes ownership of the tab widgets.
    TabsPage(app::services::base::Context& ctx, const QList<Tab>& tabs);

    void refresh();

    app::services::base::Context& ctx;
    QTabWidget* tabs = nullptr;
};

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

    explicit PayrollPage(app::services::base::Context& ctx, QWidget* main = nullptr);
    // Whether the page may be left: neither tab's form holds edits the user keeps.
    bool can_leave();

    PayrollTab* payroll_tab = nullptr;
    EmployeesTab* employees_tab = nullptr;
};

}  // namespace app::ui::pages::finance_pages
