#include "app/ui/widgets/search_combo.h"

#include "app/core/jalali.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFontMetrics>
#include <QLineEdit>
#include <QSignalBlocker>

namespace app::ui::widgets {

namespace jalali = app::core::jalali;

SearchCombo::SearchCombo(QWidget* parent, const QString& placeholder) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    lineEdit()->setPlaceholderText(placeholder);
    QCompleter* c = completer();
    c->setFilterMode(Qt::MatchContains);
    c->setCompletionMode(QCompleter::PopupCompletion);
    c->setCaseSensitivity(Qt::CaseInsensitive);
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
        int longest = items.isEmpty() ? 240 : 0;
        const QFontMetrics metrics(font());
        for (const auto& [text, data] : items) {
            addItem(text, data);
            longest = qMax(longest, metrics.horizontalAdvance(text));
        }
        completer()->popup()->setMinimumWidth(qBound(300, longest + 56, 560));
        setCurrentIndex(-1);
        lineEdit()->clear();
    }
    if (!previous.isNull())
        set_data(previous);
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
