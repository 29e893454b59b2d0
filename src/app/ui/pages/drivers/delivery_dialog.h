#pragma once
// The delivered tonnage dialogs: importing a factory's delivered-quantity
// report onto the matched bills, typing delivered tonnage for a list of bills
// one after another, and correcting one bill by hand.

#include "app/services/base/base.h"

#include <QDialog>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <utility>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace app::ui::widgets {
class DateEdit;
}

namespace app::ui::pages::delivery_dialog {

using app::services::base::Context;

// Column titles of the matched table and of the table of rows without a bill.
extern const QStringList M_COLS;
extern const QStringList U_COLS;

// Kilograms as tons for display: grouped, at most three decimals, trailing
// zeros dropped; empty for null, 0 and empty text.
QString _tons(const QVariant& kg);
// A read-only table with these column titles sharing the width.
QTableWidget* _table(const QStringList& cols);

// Reads a factory file, shows which bills its deliveries match and the
// freight on both bases, and records the delivered tonnage on the matched
// bills that have none. Reading, matching and recording run on the job runner;
// the file is read once and matched again from memory when the date or the
// window changes.
class DeliveryImportDialog : public QDialog {
    Q_OBJECT
public:
    DeliveryImportDialog(QWidget* parent, Context& ctx, const QString& default_date = {});

    void pick();
    void reload();
    void fill();
    std::pair<qint64, QString> _round_cfg();
    void run();
    // Opens `file` as if the user had picked it (the file dialog's answer).
    void open_file(const QString& file);

    Context& ctx;
    QString path;
    QVariantList items;
    std::optional<QVariantMap> res;
    int applied = 0;
    QLineEdit* file_edit;
    app::ui::widgets::DateEdit* default_date;
    QSpinBox* window_days;
    QLabel* info;
    QTableWidget* m_table;
    QTableWidget* u_table;
    QPushButton* btn_run;

private:
    QVariantList _raw;  // the file's rows as read, before the default date
    bool _read = false;
};

// One delivered-tonnage box per bill; Enter moves to the next box and saves in
// the last. Rows of a locked day are shown read-only and never written.
class QuickTonnageDialog : public QDialog {
    Q_OBJECT
public:
    QuickTonnageDialog(QWidget* parent, Context& ctx, const QList<QVariantMap>& rows);

    struct Reading {
        QVariantMap row;
        std::optional<double> kg;
        bool valid = true;
    };
    void focus_next(int i);
    QList<Reading> values() const;
    void update_summary();
    void fill_from_bill();
    void from_file();
    int _save();
    void save_all();
    // Escape and the close button ask before typed tonnage is dropped.
    void reject() override;

    Context& ctx;
    QList<QVariantMap> rows;
    QList<QLineEdit*> edits;
    QTableWidget* table;
    QLabel* summary;
    int saved = 0;
    QSet<qint64> locked;

private:
    bool _changed() const;
    QStringList _initial;
};

// The delivered tonnage of one bill, with the freight it gives on the
// delivery basis; saved or removed through the bills' checked road.
class TonnageEditDialog : public QDialog {
    Q_OBJECT
public:
    TonnageEditDialog(QWidget* parent, Context& ctx, const QVariantMap& row);

    std::optional<double> value() const;
    void update_preview();
    void _save(std::optional<double> kg);
    void save();
    void clear();

    Context& ctx;
    QVariantMap row;
    QLineEdit* tons;
    QLabel* preview;
};

}  // namespace app::ui::pages::delivery_dialog
