// A record page's field editors: each kind's widget, its choices, and the
// value read from it and written into it.

#include "app/ui/crud.h"

#include "app/core/jalali.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/digit_boxes.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/money_edit.h"
#include "app/ui/widgets/multi_select.h"
#include "app/ui/widgets/plate_edit.h"
#include "app/ui/widgets/search_combo.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextOption>

namespace app::ui::crud {

namespace W = app::ui::widgets;

// Every is_empty test below goes through W::is_set, so a stored 0 or false counts as empty just
// like null. Code that must tell null from false or zero has to test v.isNull() itself, as the
// check box and plain combo branches of set_value do.
bool is_empty(const QVariant& v) { return !W::is_set(v); }

namespace {

// A typed text as a record value: trimmed, null when nothing is left.
QVariant text_value(const QString& text)
{
    // Text of blanks alone becomes null, so "  " typed into a required field is refused by on_save
    // just as an untouched one is, while " Ali " is stored as "Ali".
    const QString t = text.trimmed();
    return t.isEmpty() ? QVariant() : QVariant(t);
}

// A "tags" choice is a text, or a pair or list whose first element is the text.
QStringList tag_texts(const Choices& choices)
{
    // Only the captions survive here: a tags box is ticked and read by text, so the second half of
    // each choice plays no part in it.
    QStringList out;
    out.reserve(choices.size());
    for (const auto& choice : choices)
        out.append(choice.first);
    return out;
}

}  // namespace

// Builds one editor by the field's kind, then applies placeholder, read-only state and hint to
// whatever class came out. Choice editors leave here without entries; fill_options supplies them.
// The other functions work from the editor's class rather than from the kind, so a new kind that
// reuses one of these classes is read and written without further code.
QWidget* make_widget(Field& f, QWidget* parent)
{
    QWidget* editor = nullptr;
    const QString& k = f.kind;
    // Cleared first, so that building the field again without an amount in words leaves no pointer
    // to an earlier label.
    f.words_label = nullptr;
    if (k == QStringLiteral("money")) {
        if (f.words)
            f.words_label = W::label(QString(), QStringLiteral("Words"));
        editor = new W::MoneyEdit(parent, false, f.words_label);
    } else if (k == QStringLiteral("date")) {
        editor = new W::DateEdit(QStringLiteral("today"), parent);
    } else if (k == QStringLiteral("date_opt")) {
        editor = new W::DateEdit(QString(), parent, true);
    } else if (k == QStringLiteral("multiline")) {
        auto* e = new QPlainTextEdit(parent);
        e->setFixedHeight(70);
        // Tab and Shift+Tab move between the fields, as in every other box;
        // Shift+Return breaks a line.
        e->setTabChangesFocus(true);
        // Text stands at the right edge, as in the one-line fields; each
        // paragraph still takes its reading direction from its own letters.
        QTextOption option = e->document()->defaultTextOption();
        option.setTextDirection(Qt::LayoutDirectionAuto);
        option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        e->document()->setDefaultTextOption(option);
        editor = e;
    } else if (k == QStringLiteral("plate")) {
        editor = new W::PlateEdit(parent);
    } else if (k == QStringLiteral("card") || k == QStringLiteral("sheba")) {
        editor = new W::DigitBoxes(k, parent);
    } else if (k == QStringLiteral("combo")) {
        auto* e = new QComboBox(parent);
        e->setEditable(false);
        editor = e;
    } else if (k == QStringLiteral("search")) {
        editor = new W::SearchCombo(parent);
    } else if (k == QStringLiteral("tags")) {
        editor = new W::MultiSelect({}, W::MultiSelect::none_chosen(), parent);
    } else if (k == QStringLiteral("bool")) {
        // The check box carries the field's label as its own text.
        editor = new QCheckBox(f.label, parent);
    } else if (k == QStringLiteral("int")) {
        auto* e = new QSpinBox(parent);
        // A spin box's own default range ends at 99, so without this line a stored 150 would show,
        // and be saved, as 99.
        e->setRange(0, 1000000000);
        e->setGroupSeparatorShown(true);
        editor = e;
    } else if (k == QStringLiteral("float") || k == QStringLiteral("pct")) {
        auto* e = new QDoubleSpinBox(parent);
        e->setRange(0, k == QStringLiteral("pct") ? 100 : 1000000000);
        // Values are rounded to two decimals when set: 12.346 shows as 12.35, and get_value then
        // returns the rounded number.
        e->setDecimals(2);
        if (k == QStringLiteral("pct"))
            e->setSuffix(QStringLiteral(" ٪"));
        editor = e;
    } else {
        auto* e = new QLineEdit(parent);
        if (f.maxlen > 0)
            e->setMaxLength(f.maxlen);
        // Only the layout direction sets "phone" apart from a plain text field; no input mask or
        // validator is attached, which is what lets words stand beside the number.
        if (k == QStringLiteral("phone"))
            e->setLayoutDirection(Qt::LeftToRight);
        editor = e;
    }
    // Placeholders: line edits (the amount box too), plain text and combo boxes
    // (the searchable one too); the other editors show none.
    if (!f.placeholder.isEmpty()) {
        if (auto* e = qobject_cast<QLineEdit*>(editor))
            e->setPlaceholderText(f.placeholder);
        else if (auto* e = qobject_cast<QPlainTextEdit*>(editor))
            e->setPlaceholderText(f.placeholder);
        else if (auto* e = qobject_cast<QComboBox*>(editor))
            e->setPlaceholderText(f.placeholder);
    }
    // Editors that know a read-only mode keep their focus and let text be selected; the rest, such
    // as combos, check boxes and plates, are disabled instead. Either way get_value still reads
    // them, so collect passes their value on to the save. The QAbstractSpinBox test covers both
    // the whole-number and the decimal box.
    if (f.readonly) {
        if (auto* e = qobject_cast<W::DateEdit*>(editor))
            e->setReadOnly(true);
        else if (auto* e = qobject_cast<QLineEdit*>(editor))
            e->setReadOnly(true);
        else if (auto* e = qobject_cast<QPlainTextEdit*>(editor))
            e->setReadOnly(true);
        else if (auto* e = qobject_cast<QAbstractSpinBox*>(editor))
            e->setReadOnly(true);
        else
            editor->setEnabled(false);
    }
    if (!f.hint.isEmpty())
        editor->setToolTip(f.hint);
    // From here on the other functions find the editor. While this pointer is null their casts all
    // fail, so reading gives an invalid value and writing or filling does nothing.
    f.widget = editor;
    return editor;
}

namespace {

// The caption of an extra entry for the stored value `v`.
QString extra_caption(const Field& f, const QVariant& v)
{
    // A page's extra_label may return an empty text for a value it cannot name; the value's own
    // text then stands in, so that the extra entry is not left without a caption for that reason.
    QString text = f.extra_label ? f.extra_label(v) : QString();
    return text.isEmpty() ? W::plain_text(v) : text;
}

// The texts a tags box offers now, extra entries included.
QStringList offered_tags(W::MultiSelect* tags)
{
    // Read back from the menu itself, because names added by set_tags or fill_options are not in
    // the field's own options. Entries that cannot be ticked are no choices and are skipped.
    QStringList out;
    for (QAction* a : tags->menu()->actions())
        if (a->isCheckable())
            out << a->text();
    return out;
}

// Ticks `wanted` ("|"-separated) on a tags box; names it does not offer join it first.
void set_tags(W::MultiSelect* tags, const QString& wanted)
{
    // Example: the box offers "a" and the stored text is "a| b|". The parts trim to "a", "b" and
    // an empty one; "a" is known, the empty one is skipped and "b" is added, so the options become
    // "a", "b" before the text is ticked.
    QStringList offered = offered_tags(tags);
    bool grew = false;
    for (const QString& part : wanted.split(QLatin1Char('|'))) {
        const QString name = part.trimmed();
        if (!name.isEmpty() && !offered.contains(name)) {
            offered << name;
            grew = true;
        }
    }
    // The options are replaced at most once, after all parts were checked, and before setValue, so
    // that each wanted name has an entry to tick.
    if (grew)
        tags->set_options(offered);
    tags->setValue(wanted);
}

}  // namespace

// A field's options_fn takes precedence over its fixed options, and is called right here on the
// calling thread.
void fill_options(Field& f) { fill_options(f, f.options_fn ? f.options_fn() : f.options); }

void fill_options(Field& f, const Choices& choices)
{
    if (auto* tags = qobject_cast<W::MultiSelect*>(f.widget)) {
        // Ticked names are read before the options are replaced, and those the new choices lack
        // are added at the end, so a refresh does not withdraw a tag the user has already chosen.
        const QStringList ticked = tags->values();
        QStringList texts = tag_texts(choices);
        for (const QString& t : ticked)
            if (!texts.contains(t))
                texts << t;
        tags->set_options(texts);
    } else if (qobject_cast<W::SearchCombo*>(f.widget)) {
        // This test stands before the plain combo's because a SearchCombo is a QComboBox too and
        // would otherwise be refilled item by item.
        fill_options(f, W::SearchCombo::prepare(choices));
    } else if (auto* box = qobject_cast<QComboBox*>(f.widget)) {
        // Value and caption are both taken before clear() wipes them. Example: the box holds value
        // 3, captioned "C", and the new choices offer only 1 and 2. findData(3) gives -1, so "C"
        // is appended at index 2 and chosen again.
        const QVariant previous = box->currentData();
        const QString previous_text = box->currentText();
        // Held to the end of the branch, so neither the clearing nor the new index reaches
        // listeners as if the user had picked something.
        const QSignalBlocker block(box);
        box->clear();
        for (const auto& [text, data] : choices)
            box->addItem(text, data);
        int i = box->findData(previous);
        if (i < 0 && !previous.isNull()) {
            box->addItem(previous_text, previous);
            i = box->count() - 1;
        }
        // With no previous value to restore, the first entry is chosen; an empty box gets index
        // -1, meaning no choice.
        box->setCurrentIndex(i >= 0 ? i : (box->count() > 0 ? 0 : -1));
    }
}

void fill_options(Field& f, W::PreparedEntries entries)
{
    auto* search = qobject_cast<W::SearchCombo*>(f.widget);
    // The two overloads call each other but cannot loop: the other one comes back here only for a
    // SearchCombo, and this branch runs only when the editor is not one.
    if (!search) {
        fill_options(f, entries.items());
        return;
    }
    // Must be read before take_items replaces the entries they belong to.
    const QVariant previous = search->current_data();
    const QString previous_text = search->currentText();
    search->take_items(std::move(entries), true);
    // A null current value after the swap means the new entries lack the earlier choice. It is
    // then added under its old caption and selected, with signals blocked because the field's
    // value has not really changed.
    if (!previous.isNull() && search->current_data().isNull()) {
        const QSignalBlocker block(search);
        search->addItem(previous_text, previous);
        search->set_data(previous);
    }
}

QWidget* focus_widget(const Field& f)
{
    QWidget* w = f.widget;
    if (auto* e = qobject_cast<W::DateEdit*>(w))
        return e->edit;
    if (auto* e = qobject_cast<W::PlateEdit*>(w))
        return e->two;
    // A row without cells has no inner box to offer, so the row itself is returned.
    if (auto* e = qobject_cast<W::DigitBoxes*>(w))
        return e->cells.isEmpty() ? w : e->cells.first();
    return w;
}

// The editor's own class decides, the most specific first: a searchable combo is
// also a combo box, and the amount box also a line edit.
QVariant get_value(const Field& f)
{
    QWidget* w = f.widget;
    if (auto* e = qobject_cast<W::DigitBoxes*>(w)) {
        const QString t = e->text();
        return t.isEmpty() ? QVariant() : QVariant(t);
    }
    // A plate yields a map of its parts rather than a single value; collect spreads that map over
    // the record.
    if (auto* e = qobject_cast<W::PlateEdit*>(w))
        return e->value();
    if (auto* e = qobject_cast<W::MoneyEdit*>(w))
        return e->value();
    if (auto* e = qobject_cast<W::DateEdit*>(w)) {
        // When the box has no date to give, the typed text itself is returned, so the entry is
        // passed on instead of silently turning into null.
        const QString v = e->value();
        return v.isEmpty() ? text_value(e->text()) : QVariant(v);
    }
    if (auto* e = qobject_cast<QPlainTextEdit*>(w))
        return text_value(e->toPlainText());
    if (auto* e = qobject_cast<W::MultiSelect*>(w)) {
        // Only a null text becomes a null value; an empty one that is not null stays a text.
        const QString v = e->value();
        return v.isNull() ? QVariant() : QVariant(v);
    }
    if (auto* e = qobject_cast<W::SearchCombo*>(w))
        return e->current_data();
    if (auto* e = qobject_cast<QComboBox*>(w))
        return e->currentData();
    if (auto* e = qobject_cast<QCheckBox*>(w))
        return e->isChecked();
    if (auto* e = qobject_cast<QSpinBox*>(w))
        return e->value();
    if (auto* e = qobject_cast<QDoubleSpinBox*>(w))
        return e->value();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return text_value(e->text());
    return {};
}

void set_value(Field& f, const QVariant& v)
{
    QWidget* w = f.widget;
    // Most branches use this to put null, 0 and empty text on the same blank state. The tests
    // below run from the most specific class down, in the same order as in get_value.
    const bool empty = is_empty(v);
    if (auto* e = qobject_cast<W::DigitBoxes*>(w)) {
        e->set_value(empty ? QString() : W::plain_text(v));
    } else if (auto* e = qobject_cast<W::PlateEdit*>(w)) {
        // Takes the whole record, as fill_form passes it, and not the value under the field's key;
        // anything but a map empties the boxes.
        e->setValue(v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap());
    } else if (auto* e = qobject_cast<W::MoneyEdit*>(w)) {
        e->setValue(empty ? QVariant(0) : v);
    } else if (auto* e = qobject_cast<W::DateEdit*>(w)) {
        // Without a value a "date" field falls back to today, while "date_opt" is left blank.
        if (!empty)
            e->setValue(v.toString());
        else
            e->setValue(f.kind == QStringLiteral("date") ? app::core::jalali::today() : QString());
    } else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
        e->setPlainText(empty ? QString() : W::plain_text(v));
    } else if (auto* e = qobject_cast<W::MultiSelect*>(w)) {
        set_tags(e, v.isNull() ? QString() : v.toString());
    } else if (auto* e = qobject_cast<W::SearchCombo*>(w)) {
        // An empty value adds no entry, so a stored 0 is not offered as a choice here, unlike in
        // the plain combo below.
        if (!empty && e->findData(v) < 0) {
            const QSignalBlocker block(e);
            e->addItem(extra_caption(f, v), v);
        }
        e->set_data(v);
    } else if (auto* e = qobject_cast<QComboBox*>(w)) {
        int i = e->findData(v);
        // Only null and empty text count as no value here, so a stored 0 without an entry joins as
        // an extra one. With no value at all, the first entry is chosen.
        if (i < 0 && !v.isNull() && !(v.typeId() == QMetaType::QString && v.toString().isEmpty())) {
            const QSignalBlocker block(e);
            e->addItem(extra_caption(f, v), v);
            i = e->count() - 1;
        }
        e->setCurrentIndex(i >= 0 ? i : (e->count() > 0 ? 0 : -1));
    } else if (auto* e = qobject_cast<QCheckBox*>(w)) {
        // Null ticks the box, so a new record whose field has no default starts ticked; a stored
        // false or 0 leaves it unticked.
        e->setChecked(v.isNull() ? true : W::is_set(v));
    } else if (auto* e = qobject_cast<QSpinBox*>(w)) {
        e->setValue(empty ? 0 : v.toInt());
    } else if (auto* e = qobject_cast<QDoubleSpinBox*>(w)) {
        e->setValue(empty ? 0.0 : v.toDouble());
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(v.isNull() ? QString() : W::plain_text(v));
    }
}

}  // namespace app::ui::crud
