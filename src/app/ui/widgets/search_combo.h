#pragma once
// Choice boxes: `SearchCombo` for long lists, searched by any part of an
// entry's text, and the plain Jalali month and year choosers of period filters.

#include <QComboBox>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class QStandardItem;

namespace app::ui::widgets {

// A box's entries built ahead by `SearchCombo::prepare`, which may run on a
// worker thread: making tens of thousands of entries is the slow part of
// filling a long list, and `take_items` then only moves them in. Entries no box
// took are freed with it.
class PreparedEntries {
public:
    PreparedEntries() = default;
    PreparedEntries(PreparedEntries&& other) noexcept;
    PreparedEntries& operator=(PreparedEntries&& other) noexcept;
    PreparedEntries(const PreparedEntries&) = delete;
    PreparedEntries& operator=(const PreparedEntries&) = delete;
    ~PreparedEntries();

    const QList<QPair<QString, QVariant>>& items() const { return items_; }

private:
    friend class SearchCombo;
    QList<QPair<QString, QVariant>> items_;
    QList<QStandardItem*> rows_;  // owned until a box takes them
};

// Entries are (text, data) pairs; callers read back the data. The choice is
// the entry whose text the edit line holds, so free text is no choice. The
// pop-up offers the entries that begin with the typed text first, and draws
// its first entry highlighted while none is; Return takes the highlighted
// entry, or the only match of the typed text.
class SearchCombo : public QComboBox {
    Q_OBJECT
public:
    explicit SearchCombo(QWidget* parent = nullptr,
                         const QString& placeholder = QStringLiteral("جستجو و انتخاب..."));

    // Replaces the entries; with `keep` the previous choice comes back when
    // its data is still listed. No entry is chosen otherwise.
    void set_items(const QList<QPair<QString, QVariant>>& items, bool keep = true);
    // `set_items` with the entries built ahead.
    void take_items(PreparedEntries entries, bool keep = true);
    // Builds the entries of `items` for `take_items`; touches no widget, so a
    // worker thread may call it.
    static PreparedEntries prepare(QList<QPair<QString, QVariant>> items);
    // The data of the chosen entry, or a null QVariant when none is chosen.
    QVariant current_data() const;
    // Chooses the entry carrying `data`; null, or data no entry carries, clears the choice.
    void set_data(const QVariant& data);
    // Takes its entries from `items` (display text, data under Qt::UserRole),
    // which many boxes may share and which outlives them; no entry is chosen.
    void share_items(QAbstractItemModel* items);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void _latin_digits(const QString& text);

private:
    // The completer's list drawn with its first offer highlighted, and Return
    // in it seen by the box before the completer.
    void _dress_popup();
    // The width of the widest of `items`' texts, measured on the longest ones.
    int _widest(const QList<QPair<QString, QVariant>>& items) const;
};

// The twelve Jalali months (data 1 to 12); `selected` 0 chooses the current month.
QComboBox* month_combo(int selected = 0, QWidget* parent = nullptr);
// Next year down to `span` - 1 years back (data the year); `selected` 0 chooses this year.
QComboBox* year_combo(int selected = 0, int span = 6, QWidget* parent = nullptr);

class FieldGrid;
// The four boxes of a span of months, each made in its cell of `grid`: «از سال»
// and «از ماه» from this year's first month, «تا سال» and «تا ماه» to this month.
struct MonthSpanBoxes {
    QComboBox* from_year;
    QComboBox* from_month;
    QComboBox* to_year;
    QComboBox* to_month;
};
MonthSpanBoxes month_span_boxes(FieldGrid* grid);

}  // namespace app::ui::widgets
