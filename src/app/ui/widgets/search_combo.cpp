#include "app/ui/widgets/search_combo.h"

#include "app/core/jalali.h"
#include "app/core/search_fold.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFontMetrics>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStandardItem>
#include <QStandardItemModel>

#include <algorithm>
#include <functional>

namespace app::ui::widgets {

namespace jalali = app::core::jalali;

namespace {

constexpr int kFoldRole = Qt::UserRole + 0x46;

// The combo's entries with their search form under kFoldRole.
class FoldedEntries : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == kFoldRole)
            return app::core::search_fold::fold(QIdentityProxyModel::data(index, Qt::DisplayRole).toString());
        return QIdentityProxyModel::data(index, role);
    }
};

// Matches the typed text and the entries in their search form; what it puts in
// the line is the entry's own text.
class FoldingCompleter : public QCompleter {
public:
    using QCompleter::QCompleter;
    QStringList splitPath(const QString& path) const override { return {app::core::search_fold::fold(path)}; }
    QString pathFromIndex(const QModelIndex& index) const override { return index.data(Qt::DisplayRole).toString(); }
};

}  // namespace

SearchCombo::SearchCombo(QWidget* parent, const QString& placeholder) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    lineEdit()->setPlaceholderText(placeholder);
    auto* entries = new FoldedEntries(this);
    entries->setSourceModel(model());
    QCompleter* c = new FoldingCompleter(entries, this);
    c->setCompletionRole(kFoldRole);
    c->setFilterMode(Qt::MatchContains);
    c->setCompletionMode(QCompleter::PopupCompletion);
    c->setCaseSensitivity(Qt::CaseSensitive);
    setCompleter(c);
    c->popup()->setLayoutDirection(Qt::RightToLeft);
    setMaxVisibleItems(18);
    c->popup()->setMinimumWidth(360);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(12);
    connect(lineEdit(), &QLineEdit::textEdited, this, &SearchCombo::_latin_digits);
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
    completer()->setCompletionPrefix(fixed);
    completer()->complete();
}

void SearchCombo::set_items(const QList<QPair<QString, QVariant>>& items, bool keep)
{
    const QVariant previous = keep ? current_data() : QVariant();
    {
        const QSignalBlocker blocker(this);
        clear();
        // The whole list goes in as one insertion: an item at a time costs a
        // model signal and a view update each, which on a list of every driver
        // held the page for a second.
        if (auto* entries = qobject_cast<QStandardItemModel*>(model())) {
            QList<QStandardItem*> rows;
            rows.reserve(items.size());
            for (const auto& [text, data] : items) {
                auto* row = new QStandardItem(text);
                row->setData(data, Qt::UserRole);
                rows.append(row);
            }
            entries->invisibleRootItem()->appendRows(rows);
        } else {
            for (const auto& [text, data] : items)
                addItem(text, data);
        }
        completer()->popup()->setMinimumWidth(qBound(300, _widest(items) + 56, 560));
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
    auto* entries = new FoldedEntries(this);
    entries->setSourceModel(items);
    completer()->setModel(entries);
    completer()->setCompletionRole(kFoldRole);
    setCurrentIndex(-1);
    lineEdit()->clear();
}

QComboBox* month_combo(int selected)
{
    auto* box = new QComboBox;
    for (int i = 0; i < jalali::MONTHS.size(); ++i)
        box->addItem(jalali::MONTHS[i], i + 1);
    const int m = selected == 0 ? jalali::current_year_month().month : selected;
    box->setCurrentIndex(m >= 1 && m <= 12 ? m - 1 : -1);
    return box;
}

QComboBox* year_combo(int selected, int span)
{
    auto* box = new QComboBox;
    const int cy = jalali::current_year_month().year;
    for (int y = cy + 1; y >= cy - span + 1; --y)
        box->addItem(QString::number(y), y);
    box->setCurrentIndex(box->findData(selected == 0 ? cy : selected));
    return box;
}

}  // namespace app::ui::widgets
