#pragma once
// The backup page: backups into the default or a chosen folder (with an
// optional password), restore from a backup file, the data-folder card (move or
// attach) and the cloud-folder dialog.
#include "app/services/base/base.h"
#include "app/ui/crud.h"
#include "app/ui/pages/finance/finance_pages.h"
#include "app/ui/widgets/page.h"
#include "app/ui/widgets/refreshable.h"
#include "app/ui/widgets/veiled.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>

#include <memory>
#include <optional>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QDialog;
class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class QVBoxLayout;

namespace app::ui::main_window {
class MainWindow;
}
namespace app::ui::widgets {
class DataTable;
class DateEdit;
}

namespace app::ui::pages::admin_pages {

class BackupPage : public app::ui::widgets::Page {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("پشتیبان‌گیری و بازیابی");
    static inline const QString SUBTITLE = QStringLiteral("حفاظت از اطلاعات در برابر خرابی رایانه و خطای انسانی");

    explicit BackupPage(app::services::base::Context& ctx, app::ui::main_window::MainWindow* main = nullptr,
                        QWidget* place = nullptr);

    void refresh_location();
    void _apply_location(const QString& folder, bool copy_existing);
    void change_location();
    void attach_location();
    void refresh();
    void open_cloud();
    // The cloud-folder dialog around a `DriveTab`, filled and not shown; Escape,
    // «بستن» and the window's close ask first when its settings are not saved.
    std::unique_ptr<QDialog> make_cloud_dialog();
    // The password twice; nullopt when cancelled, the empty text for none.
    std::optional<QString> _backup_password_dialog();
    std::optional<QString> _restore_password_dialog();
    // The backup's (the password and its repeat) or the restore's password
    // prompt, built and not yet run.
    std::unique_ptr<QDialog> _password_prompt(bool backup);
    void backup_default();
    void backup_to();
    void restore();
    void _after_restore(const QString& safety);

    app::services::base::Context& ctx;
    app::ui::main_window::MainWindow* main = nullptr;
    QPushButton* btn_backup = nullptr;
    QPushButton* btn_backup_to = nullptr;
    QPushButton* btn_open = nullptr;
    QPushButton* btn_restore = nullptr;
    QLabel* loc_label = nullptr;
    QLabel* loc_path = nullptr;  // the data folder's path, left to right
    QPushButton* btn_move = nullptr;
    QPushButton* btn_attach = nullptr;
    QPushButton* btn_open_data = nullptr;
    QPushButton* btn_cloud = nullptr;
    app::ui::widgets::DataTable* table = nullptr;

private:
    void _backup(const QString& dest_dir);
};

// ---- settings

// The logo file at `path` as the PNG the company record stores: PNG or JPEG of
// at most `admin::LOGO_MAX_BYTES`, decoded under an allocation limit and fitted within
// 600 x 600. Raises ServiceError with the user's sentence otherwise.
QByteArray logo_png(const QString& path);

// An ordered list of texts edited in place: add, remove, move up and down.
// An empty item, a duplicate or one holding "|" is refused as it is added.
class ListEditor : public QWidget {
    Q_OBJECT
public:
    explicit ListEditor(const QString& caption, QWidget* parent = nullptr);
    QStringList items() const;
    void set_items(const QStringList& items);
    // Adds the typed text; false (after telling why) when it is refused.
    bool add_typed();
    void remove_current();
    void move_current(int step);

    QString caption;
    QLineEdit* input = nullptr;
    QListWidget* list = nullptr;
    QPushButton* btn_add = nullptr;
    QPushButton* btn_remove = nullptr;
    QPushButton* btn_up = nullptr;
    QPushButton* btn_down = nullptr;

signals:
    void changed();
};

// A settings tab whose editors are bound to setting keys: it loads them on
// `refresh` (asking first when edits are not saved) and saves them together
// through `admin::save_settings`.
class SettingsForm : public app::ui::widgets::Page, public app::ui::widgets::Refreshable {
    Q_OBJECT
public:
    explicit SettingsForm(app::services::base::Context& ctx, QWidget* parent = nullptr);
    void refresh() override;
    // Reads every bound key afresh; edits not saved are dropped.
    void load();
    // True when the values were stored (or nothing had changed).
    bool save();
    bool is_dirty() const;
    // Unsaved edits are settled before the tab is left (saved, dropped, or
    // the user stays: false).
    bool can_leave();
    QVariantMap values() const;

    app::services::base::Context& ctx;
    QPushButton* btn_save = nullptr;

protected:
    struct Binding {
        QString key;
        QString fallback;  // shown when the company has no row for the key
        std::function<QVariant()> get;
        std::function<void(const QString& stored)> set;
    };
    void bind(QCheckBox* box, const QString& key, const QString& fallback);
    void bind(QSpinBox* box, const QString& key, const QString& fallback);
    void bind(QDoubleSpinBox* box, const QString& key, const QString& fallback);
    void bind(QComboBox* box, const QString& key, const QString& fallback);
    void bind(QLineEdit* edit, const QString& key, const QString& fallback);
    void bind(ListEditor* editor, const QString& key, const QString& fallback);
    // The save button under `layout`'s content, with Ctrl+S on the tab.
    void add_save_row(QBoxLayout* layout);
    QList<Binding> bindings;

private:
    QVariantMap _loaded;
    bool _was_loaded = false;  // a form never loaded holds no edits
};

class CompanyTab : public app::ui::widgets::Page, public app::ui::widgets::Refreshable {
    Q_OBJECT
public:
    explicit CompanyTab(app::services::base::Context& ctx, QWidget* parent = nullptr);
    void refresh() override;
    void load();
    bool save();
    void choose_logo();
    void remove_logo();
    bool is_dirty() const;
    // As `SettingsForm::can_leave`.
    bool can_leave();
    // The record the form would save.
    QVariantMap record() const;

    app::services::base::Context& ctx;
    QMap<QString, QLineEdit*> edits;
    QPlainTextEdit* address = nullptr;
    QLabel* logo_view = nullptr;
    QPushButton* btn_logo = nullptr;
    QPushButton* btn_logo_remove = nullptr;
    QPushButton* btn_save = nullptr;
    QByteArray logo;

private:
    void _show_logo();
    QVariantMap _loaded;
    bool _was_loaded = false;
};

class FinanceTab : public SettingsForm {
    Q_OBJECT
public:
    explicit FinanceTab(app::services::base::Context& ctx, QWidget* parent = nullptr);
    void refresh() override;
    // The look choices go to the main window at once, outside the save.
    void theme_chosen(int index);
    void scale_chosen(int index);

    QComboBox* theme_box = nullptr;
    QComboBox* scale_box = nullptr;
    QCheckBox* autoclose = nullptr;
    QSpinBox* autoclose_seconds = nullptr;

private:
    void _show_look();
};

class ListsTab : public SettingsForm {
    Q_OBJECT
public:
    explicit ListsTab(app::services::base::Context& ctx, QWidget* parent = nullptr);
    QMap<QString, ListEditor*> editors;
};

class SettingsPage : public app::ui::pages::finance_pages::TabsPage {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("تنظیمات");
    static inline const QString SUBTITLE = QStringLiteral("اطلاعات شرکت، پارامترهای مالی و تنظیمات عمومی");

    explicit SettingsPage(app::services::base::Context& ctx, app::ui::main_window::MainWindow* main = nullptr,
                          QWidget* place = nullptr);

    // Every tab settles its unsaved edits before the page is left.
    bool can_leave();

    CompanyTab* company_tab = nullptr;
    FinanceTab* finance_tab = nullptr;
    ListsTab* lists_tab = nullptr;
};

// ---- users

class UsersPage : public app::ui::crud::CrudPage {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("کاربران و دسترسی‌ها");
    static inline const QString SUBTITLE =
        QStringLiteral("یک مدیر سیستم با دسترسی کامل و هر تعداد کاربر با دسترسی دلخواه");

    explicit UsersPage(app::services::base::Context& ctx, QWidget* parent = nullptr);

    QList<app::ui::crud::Field> build_fields() override;
    void build_toolbar(app::ui::widgets::FlowLayout* bar) override;
    void extra_form(QVBoxLayout* layout) override;
    Loader list_loader(const QVariantMap& filters) override;
    std::optional<qint64> save_record(const app::ui::crud::Record& data, std::optional<qint64> rid) override;
    void after_fill(const std::optional<app::ui::crud::Record>& rec) override;
    void apply_permissions() override;
    void unlock();
    // The rights ticked in the grid.
    QStringList granted() const;
    void set_granted(const QStringList& perms);

    QMap<QString, QCheckBox*> perm_boxes;  // "module.action" → its box
    QWidget* perm_grid = nullptr;
    QPushButton* btn_unlock = nullptr;

private:
    void _sync_grid();
    bool _locked = false;
};

// ---- audit log

class AuditPage : public app::ui::widgets::Page {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("رویدادنگاری");
    static inline const QString SUBTITLE = QStringLiteral("ثبت کامل همه تغییرات، ورودها و عملیات حساس");
    // The most entries one load shows.
    static constexpr qint64 LIMIT = 2000;

    explicit AuditPage(app::services::base::Context& ctx, app::ui::main_window::MainWindow* main = nullptr,
                       QWidget* place = nullptr);

    // Loads the entries of the filter on a worker thread; a newer load drops an older result.
    void refresh();
    bool loading() const { return _loads.pending(); }
    // The details of an entry, read-only plain text, built and not shown.
    std::unique_ptr<QDialog> make_details_dialog(const QVariantMap& row);
    void show_details(const QVariantMap& row);
    void export_excel();
    // The rows of the audit log as the list shows them (labels, one-line
    // details), made on the load's worker: `details_cell` is the line cut to
    // what a row can show, so the list never measures or paints more.
    static QList<QVariantMap> display_rows(const QList<QVariantMap>& entries);
    // Details as indented text: JSON pretty-printed, anything else as stored.
    static QString pretty_details(const QVariant& details);

    app::services::base::Context& ctx;
    app::ui::widgets::DateEdit* date_from = nullptr;
    app::ui::widgets::DateEdit* date_to = nullptr;
    QLineEdit* search = nullptr;
    app::ui::widgets::DataTable* table = nullptr;
    QLabel* count_label = nullptr;
    QPushButton* btn_excel = nullptr;

signals:
    void loaded();

private:
    app::ui::widgets::LatestLoad _loads;
    QTimer* _search_timer = nullptr;
};

}  // namespace app::ui::pages::admin_pages
