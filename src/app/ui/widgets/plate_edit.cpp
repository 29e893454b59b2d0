/*
 * Lays out three digit boxes and a letter combo as one plate, and turns them into a map of four
 * parts and back. A key press meets eventFilter first, which takes plate letters and a Backspace
 * at a box's start; what it lets through reaches the box, whose textEdited cleans the digits and
 * hands the focus on. Changes from code and from the user meet in `changed`, which also shows or
 * hides the × button. letter_chosen_ is kept beside the combo, which cannot tell a picked letter
 * from one merely shown.
 */
#include "app/ui/widgets/plate_edit.h"

#include "app/core/unicode_text.h"
#include "app/services/drivers/drivers.h"
#include "app/ui/theme/theme.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace app::ui::widgets {

using app::ui::theme::C;
using app::ui::theme::is_dark;
using app::ui::theme::Palette;

namespace {

// The maximum length is also what makes a box full: the constructor moves the focus on at the same
// counts, 2 and 3.
QLineEdit* digit_box(QWidget* parent, int width, int max_length, const QString& placeholder)
{
    auto* box = new QLineEdit(parent);
    box->setFixedWidth(width);
    box->setMaxLength(max_length);
    box->setPlaceholderText(placeholder);
    box->setAlignment(Qt::AlignCenter);
    return box;
}

// Blank or all-space text becomes an invalid QVariant, which reads as null in the map.
QVariant part(const QLineEdit* box)
{
    const QString t = box->text().trimmed();
    return t.isEmpty() ? QVariant() : QVariant(t);
}

// A missing key and a null value both come out as empty text, so setValue accepts a partial map.
QString text_of(const QVariantMap& d, const QString& key)
{
    const QVariant v = d.value(key);
    return v.isNull() ? QString() : v.toString();
}

}  // namespace

// value, search_value and setValue use these by index, so the order is fixed: two, letter, three,
// Iran code.
const QStringList PlateEdit::KEYS{QStringLiteral("plate_two"), QStringLiteral("plate_letter"),
                                  QStringLiteral("plate_three"), QStringLiteral("plate_iran")};

PlateEdit::PlateEdit(QWidget* parent) : QFrame(parent)
{
    const QStringList& letters = app::services::drivers::PLATE_LETTERS;
    setLayoutDirection(Qt::LeftToRight);
    // The plate takes the surface and text of the theme; its outline is the
    // plate's dark rim in light themes and the input border in dark ones, never
    // a white box or a light ring on a dark page.
    const Palette& c = C();
    const QString rim = is_dark() ? c[u"border_strong"] : QStringLiteral("#1F2937");
    setStyleSheet(QStringLiteral("PlateEdit, QFrame#Plate{background:%1;border:2px solid %2;border-radius:8px;}"
                                 "QLineEdit, QComboBox{border:none;background:transparent;color:%3;font-weight:800;"
                                 "font-size:12pt;min-height:26px;padding:2px;} QComboBox{combobox-popup:0;} QComboBox::drop-down{width:0;border:none;}"
                                 "QComboBox::down-arrow{image:none;border:none;width:0;}QLabel{color:%3;}")
                      .arg(c[u"surface"], rim, c[u"text"]));
    // The name that QFrame#Plate in the sheet selects by. A rule for plain QFrame would also draw
    // the border on the separator and the labels, since QLabel is a QFrame.
    setObjectName(QStringLiteral("Plate"));
    auto* lay = new QHBoxLayout(this);
    lay->setDirection(QBoxLayout::LeftToRight);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    auto* flag = new QLabel(QStringLiteral("IR\nایران"), this);
    flag->setFixedWidth(30);
    flag->setAlignment(Qt::AlignCenter);
    flag->setStyleSheet(QStringLiteral("background:#1D4ED8;color:white;font-size:6.5pt;font-weight:700;border:none;"
                                       "border-top-left-radius:6px;border-bottom-left-radius:6px;"));
    two = digit_box(this, 40, 2, QStringLiteral("۱۲"));
    letter = new QComboBox(this);
    letter->setFixedWidth(64);
    letter->addItems(letters);
    // Tab passes the letter by and goes from the two digits to the three; the letter can still be
    // typed from any box, through eventFilter.
    letter->setFocusPolicy(Qt::ClickFocus);
    // The letters drop under the box, a dozen at a time, instead of a list as
    // tall as the screen standing over the plate with the chosen letter at its
    // place, cut at the screen's edge for the letters near either end.
    letter->setMaxVisibleItems(12);
    letter->setToolTip(QStringLiteral("حرف پلاک — پیش‌فرض «ع». اگر لازم شد، با کلیک عوضش کنید."));
    three = digit_box(this, 52, 3, QStringLiteral("۳۴۵"));
    auto* sep = new QFrame(this);
    sep->setFixedWidth(2);
    sep->setStyleSheet(QStringLiteral("background:%1;border:none;").arg(rim));
    auto* iran_box = new QVBoxLayout;
    iran_box->setSpacing(0);
    auto* iran_lbl = new QLabel(QStringLiteral("ایران"), this);
    iran_lbl->setAlignment(Qt::AlignCenter);
    iran_lbl->setStyleSheet(QStringLiteral("font-size:6.5pt;border:none;"));
    iran = digit_box(this, 40, 2, QStringLiteral("۶۷"));
    iran_box->addWidget(iran_lbl);
    iran_box->addWidget(iran);

    lay->addWidget(flag);
    lay->addWidget(two);
    lay->addWidget(letter);
    lay->addWidget(three);
    lay->addWidget(sep);
    lay->addLayout(iran_box);
    btn_clear = new QToolButton(this);
    btn_clear->setFixedSize(20, 26);
    btn_clear->setText(QStringLiteral("×"));
    btn_clear->setToolTip(QStringLiteral("پاک کردن پلاک"));
    btn_clear->setCursor(Qt::PointingHandCursor);
    // A mouse-only shortcut: Tab runs from the Iran code straight out of the plate.
    btn_clear->setFocusPolicy(Qt::NoFocus);
    btn_clear->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;color:%1;"
                                            "font-size:13pt;font-weight:900;}QToolButton:hover{color:%2;}")
                                 .arg(c[u"muted"], c[u"danger"]));
    connect(btn_clear, &QToolButton::clicked, this, &PlateEdit::clear);
    lay->addWidget(btn_clear);
    setFixedWidth(250);

    for (QLineEdit* box : {two, three, iran}) {
        // textEdited comes from the user's edits alone, so the setText inside _normalize does not
        // call it again. textChanged comes from setText too, which is why `changed` hangs on that
        // one.
        connect(box, &QLineEdit::textEdited, this, [box] { _normalize(box); });
        connect(box, &QLineEdit::textChanged, this, &PlateEdit::changed);
    }
    // Connected after the letters were added, so filling the combo sends no `changed`.
    connect(letter, &QComboBox::currentIndexChanged, this, &PlateEdit::changed);
    connect(this, &PlateEdit::changed, this, &PlateEdit::_sync_clear);
    _sync_clear();

    setTabOrder(two, three);
    setTabOrder(three, iran);

    // Bound to textEdited so that setValue can fill the boxes without moving the focus.
    connect(two, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (t.size() == 2)
            three->setFocus();
    });
    connect(three, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (t.size() == 3)
            iran->setFocus();
    });
    // After the letter come the three digits.
    connect(letter, &QComboBox::activated, this, [this] {
        // `activated` is sent even when the user picks the letter already shown, so confirming the
        // default counts as a choice; currentIndexChanged would stay silent there.
        letter_chosen_ = true;
        three->setFocus();
    });

    // The filter sees a key before the box does, so a plate letter can be taken out before it
    // lands among the digits.
    for (QLineEdit* box : {two, three, iran})
        box->installEventFilter(this);
    letter->installEventFilter(this);
}

QVariantMap PlateEdit::value() const
{
    return {{KEYS[0], part(two)}, {KEYS[1], letter->currentText()}, {KEYS[2], part(three)}, {KEYS[3], part(iran)}};
}

QVariantMap PlateEdit::search_value() const
{
    QVariantMap v = value();
    // Replaces the letter under its key, so the map still has all four keys.
    if (!letter_chosen_)
        v.insert(KEYS[1], QVariant());
    return v;
}

// Each part that differs sends its own `changed`, up to four in one call, so a listener may read a
// plate that is half old and half new until the last one.
void PlateEdit::setValue(const QVariantMap& d)
{
    two->setText(text_of(d, KEYS[0]));
    QString wanted = text_of(d, KEYS[1]);
    letter_chosen_ = !wanted.isEmpty();
    if (wanted.isEmpty())
        wanted = QStringLiteral("ع");
    // findText gives -1 for a letter not in the list; qMax turns that into the first entry, since
    // index -1 would leave the combo with no letter at all.
    letter->setCurrentIndex(qMax(0, letter->findText(wanted, Qt::MatchExactly)));
    three->setText(text_of(d, KEYS[2]));
    iran->setText(text_of(d, KEYS[3]));
}

// The letter does not count, because the combo shows one even on an untouched plate.
bool PlateEdit::is_empty() const
{
    return two->text().trimmed().isEmpty() && three->text().trimmed().isEmpty() && iran->text().trimmed().isEmpty();
}

void PlateEdit::clear()
{
    two->clear();
    three->clear();
    iran->clear();
    letter->setCurrentIndex(0);
    letter_chosen_ = false;
    // The × button takes no focus itself, so the keyboard is put at the plate's start here.
    two->setFocus();
    _sync_clear();
}

int PlateEdit::_letter_index(const QString& typed) const
{
    // Keys that type nothing, such as the arrows, have empty text and stop here, as do digits of
    // any script.
    if (typed.size() != 1 || app::core::unicode_text::latin_digits(typed).size() == 1)
        return -1;
    QChar ch = typed[0];
    // The Arabic forms of kaf and yeh that some keyboards type.
    if (ch == QChar(0x0643))
        ch = QChar(0x06A9);
    else if (ch == QChar(0x064A) || ch == QChar(0x0649))
        ch = QChar(0x06CC);
    else if (ch == QChar(0x0622))
        ch = QChar(0x0627);
    const QString wanted(ch);
    // MatchFixedString compares the whole entry without regard to case. Alef alone gets a second
    // try, which accepts a longer entry that begins with it; for other letters no whole match
    // means -1.
    int index = letter->findText(wanted, Qt::MatchFixedString);
    if (index < 0 && ch == QChar(0x0627))
        index = letter->findText(wanted, Qt::MatchStartsWith);
    return index;
}

bool PlateEdit::eventFilter(QObject* obj, QEvent* ev)
{
    if (ev->type() != QEvent::KeyPress || !isEnabled())
        return QFrame::eventFilter(obj, ev);
    auto* key = static_cast<QKeyEvent*>(ev);
    // A plate letter typed anywhere in the plate picks the letter; the digits
    // after it go to the three-digit box.
    const int picked = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier) ? -1 : _letter_index(key->text());
    if (picked >= 0) {
        // Set before the index moves: setCurrentIndex may send `changed`, and a listener that
        // calls search_value must already get the letter.
        letter_chosen_ = true;
        letter->setCurrentIndex(picked);
        // From the three-digit box or the Iran code the focus stays where it is, so a letter can
        // be corrected late without losing one's place.
        if (obj == letter || obj == two)
            three->setFocus();
        return true;
    }
    if (obj == letter) {
        // A digit typed on the letter keeps it and starts the three digits.
        if (app::core::unicode_text::latin_digits(key->text()).size() == 1) {
            // The press was addressed to the combo, so a copy is sent to the digit box. It passes
            // this filter again with `three` as its target, matches no letter and no Backspace,
            // and is typed as usual.
            three->setFocus();
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text());
            QCoreApplication::sendEvent(three, &copy);
            return true;
        }
        return QFrame::eventFilter(obj, ev);
    }
    if (key->key() != Qt::Key_Backspace)
        return QFrame::eventFilter(obj, ev);
    auto* box = qobject_cast<QLineEdit*>(obj);
    // With the caret further in, or with text selected, Backspace is the box's own deletion.
    if (!box || box->cursorPosition() != 0 || box->hasSelectedText())
        return QFrame::eventFilter(obj, ev);
    // The letter is stepped over, and the first box has nothing before it.
    QLineEdit* previous = box == three ? two : box == iran ? three : nullptr;
    if (!previous)
        return QFrame::eventFilter(obj, ev);
    const QString t = previous->text();
    // With "12" in the first box and the caret at the start of the three digits, Backspace leaves
    // "1" and puts the caret after it. setText sends no textEdited, so the focus is not handed
    // forward again.
    if (!t.isEmpty())
        previous->setText(t.left(t.size() - 1));
    previous->setFocus();
    previous->setCursorPosition(int(previous->text().size()));
    return true;
}

// Text that is already clean is left untouched. Otherwise setText would throw the caret to the
// end, so its place is saved and put back: "۱۲" with the caret at 1 becomes "12" with the caret
// still at 1. qMin covers a cleaned text shorter than the old position.
void PlateEdit::_normalize(QLineEdit* box)
{
    const QString cleaned = app::core::unicode_text::latin_digits(box->text());
    if (cleaned == box->text())
        return;
    const int pos = box->cursorPosition();
    box->setText(cleaned);
    box->setCursorPosition(qMin(pos, int(cleaned.size())));
}

// Follows the digit boxes alone: switching the letter on an empty plate does not bring up the
// button.
void PlateEdit::_sync_clear() { btn_clear->setVisible(!is_empty()); }

}  // namespace app::ui::widgets
