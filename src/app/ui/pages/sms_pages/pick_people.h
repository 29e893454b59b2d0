#pragma once
// The people picker: a modal dialog in which the user ticks several drivers
// (kind "drivers") or contacts (any other kind) found by a live search and
// hands their ids back in `picked`. It lists everybody who matches, members of
// the group at hand and people without a usable number included; the opener's
// service decides what to store.
//
// Drivers are read once per body-type choice and every keystroke filters the
// kept labels in memory; contacts are searched by the contact book service at
// each change of the text. The line under the list counts the ticks.

#include "app/ui/widgets/choice_items.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

class QLabel;
class QLineEdit;
class QListView;

namespace app::services::base {
class Context;
}
namespace app::ui::widgets {
class MultiSelect;
}

namespace app::ui::pages::sms_pages {

// The listed people: a label per person (shown), its row id (Qt::UserRole), a
// tick box each, and red text for people without a number. Ticks are the
// model's own and start cleared at every `set_people`.
class PeopleItems : public app::ui::widgets::ChoiceItems {
    Q_OBJECT
public:
    using ChoiceItems::ChoiceItems;

    // Replaces the list: `items` (label, id) with `ok[i]` whether item i has a number.
    void set_people(Items items, std::vector<char> ok);
    // Ticks or clears every listed item.
    void set_all(bool state);
    bool ticked(int row) const { return row >= 0 && row < int(_ticks.size()) && _ticks[row]; }
    bool has_number(int row) const { return row >= 0 && row < int(_ok.size()) && _ok[row]; }
    int ticked_count() const { return _ticked; }
    // The ids of the ticked items, in list order.
    QList<qint64> ticked_ids() const;

    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    // The number of ticked items changed.
    void ticks_changed(int count);

private:
    std::vector<char> _ticks;
    std::vector<char> _ok;
    int _ticked = 0;
};

class _PickPeopleDialog : public QDialog {
    Q_OBJECT
public:
    static inline const QString NO_NUMBER_SUFFIX = QStringLiteral("  (بدون شماره)");
    static inline const QString NO_MOBILE = QStringLiteral("بدون موبایل");
    static inline const QString SEPARATOR = QStringLiteral("  |  ");
    static inline const QString NOBODY_TEXT = QStringLiteral("هیچ‌کس انتخاب نشده است.");

    // Builds the dialog and fills the list once; the opener runs it modally.
    _PickPeopleDialog(QWidget* parent, app::services::base::Context& ctx, const QString& kind);

    bool driver_mode() const { return kind == QStringLiteral("drivers"); }

    // Rebuilds the list for the search text and the body-type choice; every
    // tick is cleared. Drivers are read again only when the body-type choice
    // changed since the last read.
    void reload();
    // Ticks or clears every listed item.
    void _all(bool state);
    // Appends one item to the list being built by `reload`.
    void _add(const QString& text, qint64 rid, bool ok);
    // "افزودن": the ticked ids into `picked` and accept; refuses with nothing ticked.
    void accept_picked();

    // A driver's label: name, plate, mobile or NO_MOBILE, body type, empty parts left out.
    static QString driver_label(const QVariant& name, const QVariant& plate, const QVariant& mobile,
                                const QVariant& body_type);
    // A contact's label: name, mobile or NO_MOBILE, group.
    static QString contact_label(const QVariant& name, const QVariant& mobile, const QVariant& group);

    app::services::base::Context& ctx;
    QString kind;
    QList<qint64> picked;
    // The last list read failed (its error was shown): the opener does not run the dialog.
    bool failed = false;
    QLineEdit* search = nullptr;
    app::ui::widgets::MultiSelect* body = nullptr;  // driver mode only
    QListView* list = nullptr;
    PeopleItems* items = nullptr;
    // "{n} نفر انتخاب شده" under the list, following every tick.
    QLabel* count_line = nullptr;

private:
    void _fetch_drivers();
    void _show_count();

    // Driver mode: the rows of the last read and the body types it was read for.
    struct Person {
        QString label;
        qint64 id = 0;
        bool ok = false;
    };
    std::vector<Person> _drivers;
    QStringList _drivers_body;
    bool _drivers_read = false;
    // The list being built by `reload` and `_add`.
    app::ui::widgets::ChoiceItems::Items _build;
    std::vector<char> _build_ok;
};

}  // namespace app::ui::pages::sms_pages
