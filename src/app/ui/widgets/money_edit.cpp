/*
 * Keeps a line edit showing a whole amount, regrouped after each user edit. An edit is normalised,
 * checked against the limits, then either shown in its new form or replaced by the last accepted
 * text, which typing and setting a value both record. The signal and the optional words label
 * follow the accepted amount.
 */
#include "app/ui/widgets/money_edit.h"

#include "app/core/unicode_text.h"
#include "app/core/jalali.h"
#include "app/core/money.h"

#include <QLabel>

#include <optional>

namespace app::ui::widgets {

namespace {

using app::core::money::fmt_amount;
using app::core::money::parse_amount;

bool is_decimal_point(QChar c) { return c == u'.' || c == QChar(0x066B); }

// The edited text without a trailing decimal part of zeros ("1,250.00" and
// "12." lose it), and the caret moved out of what was cut. Nullopt when the
// text holds any other decimal point: a fraction of a rial is never rounded
// away and "1.5" is never read as fifteen.
std::optional<QString> drop_zero_fraction(const QString& text, int& caret)
{
    int point = -1;
    for (int i = 0; i < text.size(); ++i) {
        if (!is_decimal_point(text[i]))
            continue;
        if (point >= 0)
            return std::nullopt;
        point = i;
    }
    if (point < 0)
        return text;
    for (int i = point + 1; i < text.size(); ++i) {
        if (text[i].isDigit() && text[i] != u'0')
            return std::nullopt;
    }
    caret = qMin(caret, point);
    return text.left(point);
}

// Leading zeros do not count towards the length limit: "0012" has two significant digits and "000"
// none.
int significant_digits(const QString& digits)
{
    int first = 0;
    while (first < digits.size() && digits[first] == u'0')
        ++first;
    return int(digits.size()) - first;
}

}  // namespace

MoneyEdit::MoneyEdit(QWidget* parent, bool allow_negative, QLabel* words_label)
    : QLineEdit(parent), allow_negative(allow_negative), words_label(words_label)
{
    setObjectName(QStringLiteral("MoneyEdit"));
    setPlaceholderText(QStringLiteral("0"));
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter | Qt::AlignAbsolute);
    setLayoutDirection(Qt::LeftToRight);
    // textEdited fires for user edits only, so the setText calls in this class do not re-enter
    // _reformat.
    connect(this, &QLineEdit::textEdited, this, &MoneyEdit::_reformat);
}

qint64 MoneyEdit::value() const { return parse_amount(text()); }

void MoneyEdit::setValue(const QVariant& v)
{
    const qint64 amount = parse_amount(v);
    // _shown must follow the new value, or the next refused edit would bring back older text.
    _shown = fmt_amount(amount, QString());
    setText(_shown);
    _last = amount;
    _set_words(amount);
    // Emitted even when the amount is unchanged, unlike in _reformat.
    emit valueChanged(amount);
}

void MoneyEdit::_reformat(const QString& text)
{
    int caret = cursorPosition();
    // Digits are converted first because the fraction test compares with the Latin zero.
    const QString latin = app::core::jalali::to_latin_digits(text);
    const std::optional<QString> whole = drop_zero_fraction(latin, caret);
    const QString digits = whole ? app::core::unicode_text::latin_digits(*whole) : QString();
    // The length is checked before parsing, so an overlong number never reaches parse_amount.
    const bool readable = whole && significant_digits(digits) <= MAX_DIGITS;
    const qint64 v = !readable || digits.isEmpty() ? 0 : qAbs(parse_amount(digits));
    if (!readable || v > app::core::money::MAX_AMOUNT) {
        // Typing a point into "15" after the 1 leaves one character behind the caret, so the
        // restored text has its caret after the 1 again.
        _show(_shown, int(text.size()) - cursorPosition());
        return;
    }
    // Counted from the end because new commas appear to the left: a 9 typed into "123,456" after
    // the 1 has six characters behind it, as it does in "1,923,456".
    const int pos_from_end = int(whole->size()) - caret;
    const bool neg = allow_negative && text.trimmed().startsWith(u'-');
    QString shown = neg ? QStringLiteral("-") : QString();
    // Zero leaves the field empty, or a lone minus so that a negative amount can be begun.
    if (v != 0)
        shown += fmt_amount(v);
    _show(shown, pos_from_end);
    const qint64 val = neg ? -v : v;
    _set_words(val);
    if (val != _last) {
        _last = val;
        emit valueChanged(val);
    }
}

void MoneyEdit::_show(const QString& text, int pos_from_end)
{
    _shown = text;
    const bool was_blocked = blockSignals(true);
    setText(text);
    // Dropped leading zeros can make the text shorter than the distance: ",005" with the caret in
    // front becomes "5", and the caret stops at 0.
    setCursorPosition(qMax(0, int(text.size()) - pos_from_end));
    blockSignals(was_blocked);
}

void MoneyEdit::_set_words(qint64 amount)
{
    if (!words_label)
        return;
    words_label->setText(amount == 0 ? QString()
                                     : app::core::money::to_words(amount) + QStringLiteral(" ریال"));
}

}  // namespace app::ui::widgets
