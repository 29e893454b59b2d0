#include "app/ui/widgets/search_combo.h"

#include "app/core/jalali.h"
#include "app/core/search_fold.h"
#include "app/ui/widgets/forms.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

#include <vector>

#include <algorithm>
#include <functional>
#include <utility>

namespace app::ui::widgets {

namespace jalali = app::core::jalali;

namespace {

constexpr int kFoldRole = Qt::UserRole + 0x46;

// The combo's entries with their search form under kFoldRole, in the order
// the pop-up offers them for the typed text: those whose text begins with it
// first, each group in the list's own order. Its source is the combo's own
// list, so that an entry picked in the pop-up is that very entry.
class OfferOrder : public QSortFilterProxyModel {
public:
    // Unsorted, in the list's order, until a text is typed: a box over a long
    // shared list costs no sorting when it is made.
    explicit OfferOrder(QObject* parent) : QSortFilterProxyModel(parent) { setDynamicSortFilter(true); }
    void setSourceModel(QAbstractItemModel* source) override
    {
        // Connected ahead of the proxy's own handlers: a changed list is
        // measured afresh before it is sorted.
        const auto forget = [this] { _starts.clear(); };
        // A new list is offered in its own order until a text is typed over it.
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
            _starts.clear();
            set_typed(QString());
        });
        connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this, forget);
        connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, forget);
        connect(source, &QAbstractItemModel::dataChanged, this, forget);
        _starts.clear();
        QSortFilterProxyModel::setSourceModel(source);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == kFoldRole)
            return app::core::search_fold::fold(QSortFilterProxyModel::data(index, Qt::DisplayRole).toString());
        return QSortFilterProxyModel::data(index, role);
    }
    void set_typed(const QString& folded)
    {
        if (folded == _typed)
            return;
        _typed = folded;
        _starts.clear();
        if (_typed.isEmpty())
            sort(-1);
        else if (sortColumn() != 0)
            sort(0);
        else
            invalidate();
    }

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override
    {
        const int rows = sourceModel()->rowCount();
        if (int(_starts.size()) != rows) {
            // One pass over the list per typed text, not two folds per comparison.
            _starts.assign(std::size_t(rows), false);
            for (int row = 0; row < rows; ++row)
                _starts[std::size_t(row)] = app::core::search_fold::fold(
                                                 sourceModel()->index(row, 0).data(Qt::DisplayRole).toString())
                                                 .startsWith(_typed);
        }
        const bool a = _starts[std::size_t(left.row())];
        const bool b = _starts[std::size_t(right.row())];
        return a != b ? a : left.row() < right.row();
    }

private:
    QString _typed;
    mutable std::vector<bool> _starts;
};

// Matches the typed text and the entries in their search form; what it puts in
// the line is the entry's own text. The offered order follows each text the
// user types, and only those: the box also gives the completer its text
// whenever its choice changes (a list filled, a choice set by the page), and
// ordering a long list for each of those held the window.
class FoldingCompleter : public QCompleter {
public:
    FoldingCompleter(OfferOrder* order, QObject* parent) : QCompleter(order, parent), _order(order) {}
    QStringList splitPath(const QString& path) const override
    {
        const QString folded = app::core::search_fold::fold(path);
        if (std::exchange(_typed, false))
            _order->set_typed(folded);
        return {folded};
    }
    // The next text the completer is given was typed.
    void typed() { _typed = true; }
    // Back to the list's own order (the typed text is gone).
    void drop_order() { _order->set_typed(QString()); }
    QString pathFromIndex(const QModelIndex& index) const override { return index.data(Qt::DisplayRole).toString(); }
    // Takes `order`; gives back the one it replaces.
    OfferOrder* set_order(OfferOrder* order) { return std::exchange(_order, order); }

private:
    OfferOrder* _order;
    mutable bool _typed = false;
};

// Draws the first offered entry highlighted while none is: it is the one
// Return takes.
class FirstOfferDelegate : public QStyledItemDelegate {
public:
    explicit FirstOfferDelegate(QAbstractItemView* view) : QStyledItemDelegate(view), _view(view) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.row() == 0 && !_view->currentIndex().isValid())
            option->state |= QStyle::State_Selected;
    }

private:
    QAbstractItemView* _view;
};

// The entries of `items` as the completer offers them: searched in their
// folded form, those that begin with the typed text first.
OfferOrder* offered_entries(QAbstractItemModel* items, QObject* parent)
{
    auto* order = new OfferOrder(parent);
    order->setSourceModel(items);
    return order;
}

}  // namespace

SearchCombo::SearchCombo(QWidget* parent, const QString& placeholder) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    lineEdit()->setPlaceholderText(placeholder);
    QCompleter* c = new FoldingCompleter(offered_entries(model(), this), this);
    c->setCompletionRole(kFoldRole);
    c->setFilterMode(Qt::MatchContains);
    c->setCompletionMode(QCompleter::PopupCompletion);
    c->setCaseSensitivity(Qt::CaseSensitive);
    setCompleter(c);
    c->popup()->setLayoutDirection(Qt::RightToLeft);
    _dress_popup();
    // The box itself holds the keyboard after Tab or a click, and hands its
    // keys to the line directly, past a filter on the line: both are watched.
    lineEdit()->installEventFilter(this);
    installEventFilter(this);
    setMaxVisibleItems(18);
    c->popup()->setMinimumWidth(360);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(12);
    // Emitted before the line hands the edited text to the completer.
    connect(lineEdit(), &QLineEdit::textEdited, this, [c](const QString& text) {
        auto* folding = static_cast<FoldingCompleter*>(c);
        if (text.isEmpty())
            folding->drop_order();
        else
            folding->typed();
    });
    connect(lineEdit(), &QLineEdit::textEdited, this, &SearchCombo::_latin_digits);
}

bool SearchCombo::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QComboBox::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return QComboBox::eventFilter(watched, event);
    QCompleter* c = completer();
    QAbstractItemView* offered = c ? c->popup() : nullptr;
    if (offered && watched == offered && offered->isVisible()) {
        // The highlighted entry, or the first offered (drawn highlighted); the
        // completer then takes it.
        if (!offered->currentIndex().isValid() && c->completionCount() > 0)
            offered->setCurrentIndex(c->completionModel()->index(0, 0));
        return false;
    }
    if (c && (watched == lineEdit() || watched == this) && current_data().isNull()
        && !lineEdit()->text().isEmpty()) {
        // The list closed: the only match is taken; several open the list,
        // its first entry highlighted, for the next Return.
        static_cast<FoldingCompleter*>(c)->typed();
        c->setCompletionPrefix(lineEdit()->text());
        if (c->completionCount() == 1) {
            const QString picked = c->completionModel()->index(0, 0).data(Qt::DisplayRole).toString();
            const int i = findText(picked, Qt::MatchExactly);
            if (i >= 0)
                setCurrentIndex(i);
            lineEdit()->setText(picked);
            return true;
        }
        if (c->completionCount() > 1) {
            c->complete();
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void SearchCombo::_latin_digits(const QString& text)
{
    const QString fixed = jalali::to_latin_digits(text);
    if (fixed == text)
        return;
    QLineEdit* line = lineEdit();
    const int caret = line->cursorPosition();
    line->setText(fixed);
    line->setCursorPosition(caret);
    static_cast<FoldingCompleter*>(completer())->typed();
    completer()->setCompletionPrefix(fixed);
    completer()->complete();
}

PreparedEntries::PreparedEntries(PreparedEntries&& other) noexcept
    : items_(std::move(other.items_)), rows_(std::exchange(other.rows_, {}))
{
}

PreparedEntries& PreparedEntries::operator=(PreparedEntries&& other) noexcept
{
    if (this != &other) {
        qDeleteAll(rows_);
        items_ = std::move(other.items_);
        rows_ = std::exchange(other.rows_, {});
    }
    return *this;
}

PreparedEntries::~PreparedEntries() { qDeleteAll(rows_); }

PreparedEntries SearchCombo::prepare(QList<QPair<QString, QVariant>> items)
{
    PreparedEntries out;
    out.rows_.reserve(items.size());
    for (const auto& [text, data] : items) {
        auto* row = new QStandardItem(text);
        row->setData(data, Qt::UserRole);
        out.rows_.append(row);
    }
    out.items_ = std::move(items);
    return out;
}

void SearchCombo::set_items(const QList<QPair<QString, QVariant>>& items, bool keep)
{
    take_items(prepare(items), keep);
}

void SearchCombo::take_items(PreparedEntries entries, bool keep)
{
    const QVariant previous = keep ? current_data() : QVariant();
    {
        const QSignalBlocker blocker(this);
        // The line is emptied below: the new list goes in unsorted.
        static_cast<FoldingCompleter*>(completer())->drop_order();
        clear();
        // The whole list goes in as one insertion: an item at a time costs a
        // model signal and a view update each, which on a list of every driver
        // held the page for a second.
        if (auto* own = qobject_cast<QStandardItemModel*>(model()))
            own->invisibleRootItem()->appendRows(std::exchange(entries.rows_, {}));
        else
            for (const auto& [text, data] : entries.items_)
                addItem(text, data);
        completer()->popup()->setMinimumWidth(qBound(300, _widest(entries.items_) + 56, 560));
        setCurrentIndex(-1);
        lineEdit()->clear();
    }
    if (!previous.isNull())
        set_data(previous);
}

int SearchCombo::_widest(const QList<QPair<QString, QVariant>>& items) const
{
    if (items.isEmpty())
        return 240;
    // Shaping every text is the slow part of a long list; the widest entry is
    // among the longest texts, so only those are measured.
    constexpr qsizetype kMeasured = 32;
    QList<qsizetype> lengths;
    lengths.reserve(items.size());
    for (const auto& item : items)
        lengths.append(item.first.size());
    qsizetype shortest_measured = 0;
    if (lengths.size() > kMeasured) {
        std::nth_element(lengths.begin(), lengths.begin() + (kMeasured - 1), lengths.end(), std::greater<>());
        shortest_measured = lengths[kMeasured - 1];
    }
    const QFontMetrics metrics(font());
    int widest = 0;
    qsizetype ties = 0;  // texts of just the shortest measured length, which may be many
    for (const auto& item : items) {
        const qsizetype length = item.first.size();
        if (length > shortest_measured || (length == shortest_measured && ties++ < kMeasured))
            widest = qMax(widest, metrics.horizontalAdvance(item.first));
    }
    return widest;
}

QVariant SearchCombo::current_data() const
{
    const QString shown = lineEdit()->text();
    if (shown.isEmpty())
        return {};
    // The entry picked, when its text is what the line shows: two entries may
    // share a text, and the one the user chose is the one meant.
    if (currentIndex() >= 0 && itemText(currentIndex()) == shown)
        return itemData(currentIndex());
    const int i = findText(shown, Qt::MatchExactly);
    return i < 0 ? QVariant() : itemData(i);
}

void SearchCombo::set_data(const QVariant& data)
{
    if (data.isNull()) {
        setCurrentIndex(-1);
        lineEdit()->clear();
        return;
    }
    const int i = findData(data);
    setCurrentIndex(i);
    if (i < 0)
        lineEdit()->clear();
}

void SearchCombo::share_items(QAbstractItemModel* items)
{
    const QSignalBlocker blocker(this);
    setModel(items);
    // The completer searches the entries in their folded form, over the new list.
    auto* order = offered_entries(items, this);
    OfferOrder* replaced = static_cast<FoldingCompleter*>(completer())->set_order(order);
    completer()->setModel(order);
    // The order over the old list would otherwise live on, unused, as long as the box.
    if (replaced && replaced != order)
        replaced->deleteLater();
    completer()->setCompletionRole(kFoldRole);
    // A completer given a model sets its list up again as Qt's own.
    _dress_popup();
    setCurrentIndex(-1);
    lineEdit()->clear();
}

void SearchCombo::_dress_popup()
{
    QAbstractItemView* offered = completer()->popup();
    QAbstractItemDelegate* drawn = offered->itemDelegate();
    if (!dynamic_cast<FirstOfferDelegate*>(drawn)) {
        offered->setItemDelegate(new FirstOfferDelegate(offered));
        if (drawn && drawn->parent() == offered)
            drawn->deleteLater();
    }
    // Ahead of the completer's own filter, which closes the list on Return
    // and takes nothing while no entry is highlighted: installing a filter
    // again puts it first.
    offered->installEventFilter(this);
}

QComboBox* month_combo(int selected, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    for (int i = 0; i < jalali::MONTHS.size(); ++i)
        box->addItem(jalali::MONTHS[i], i + 1);
    const int m = selected == 0 ? jalali::current_year_month().month : selected;
    box->setCurrentIndex(m >= 1 && m <= 12 ? m - 1 : -1);
    return box;
}

QComboBox* year_combo(int selected, int span, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    const int cy = jalali::current_year_month().year;
    for (int y = cy + 1; y >= cy - span + 1; --y)
        box->addItem(QString::number(y), y);
    box->setCurrentIndex(box->findData(selected == 0 ? cy : selected));
    return box;
}

MonthSpanBoxes month_span_boxes(FieldGrid* grid)
{
    MonthSpanBoxes boxes;
    boxes.from_year = grid->add(QStringLiteral("از سال"), year_combo(0, 6, grid->cell()));
    boxes.from_month = grid->add(QStringLiteral("از ماه"), month_combo(1, grid->cell()));
    boxes.to_year = grid->add(QStringLiteral("تا سال"), year_combo(0, 6, grid->cell()));
    boxes.to_month = grid->add(QStringLiteral("تا ماه"), month_combo(0, grid->cell()));
    return boxes;
}

}  // namespace app::ui::widgets
