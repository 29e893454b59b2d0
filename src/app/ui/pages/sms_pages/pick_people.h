#pragma once
// The people picker: a modal dialog in which the user ticks several drivers
// (kind "drivers") or contacts (any other kind) found by a live search and
// hands their ids back in `picked`. It lists everybody who matches, members of
// the group at hand and people without a usable number included; the opener's
// service decides what to store.
//
// Drivers (and the body-type options) are read on a worker behind the list's
// veil, once per body-type choice, and every keystroke filters the kept labels
// in memory; contacts are searched by the contact book service at
// each change of the text. The line under the list counts the ticks.

#include "app/ui/widgets/choice_items.h"
#include "app/ui/widgets/veiled.h"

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

    // Builds the dialog and fills the list once (drivers arrive from a worker);
    // the opener runs it modally.
    _PickPeopleDialog(QWidget* parent, app::services::base::Context& ctx, const QString& kind);

    bool driver_mode() const { return kind == QStringLiteral("drivers"); }

    // Rebuilds the list for the search text and the body-type choice; every
    // tick is cleared. Drivers are read again, on a worker, only when the
    // body-type choice changed since the last read; the list is filled when
    // that read lands.
    void reload();
    // Whether a driver read has not landed yet.
    bool loading() const { return _reads.pending(); }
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
    // The last list read failed (its error was shown): the opener does not run
    // the dialog, and a dialog already running is rejected.
    bool failed = false;
    QLineEdit* search = nullptr;
    app::ui::widgets::MultiSelect* body = nullptr;  // driver mode only
    QListView* list = nullptr;
    PeopleItems* items = nullptr;
    // "{n} نفر انتخاب شده" under the list, following every tick.
    QLabel* count_line = nullptr;

private:
    // Starts the read of the drivers of body types `chosen` (and, the first
    // time, of the body-type options).
    void _fetch_drivers(const QStringList& chosen);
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
    // The read under way and the body types it is for.
    app::ui::widgets::LatestLoad _reads;
    QStringList _reading_body;
    bool _options_read = false;
    // Every label of `_drivers` in one text, each followed by a line break, and
    // where each starts: a keystroke searches one buffer, not 20,000 texts.
    QString _haystack;
    std::vector<int> _starts;
    // The last query and the drivers it matched: a query that contains it
    // needs to look at those drivers only.
    QString _last_query;
    std::vector<int> _last_matches;
    bool _last_valid = false;
    std::vector<int> _matches(const QString& query);
    // The list being built by `reload` and `_add`.
    app::ui::widgets::ChoiceItems::Items _build;
    std::vector<char> _build_ok;
};

}  // namespace app::ui::pages::sms_pages
