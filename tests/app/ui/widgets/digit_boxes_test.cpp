#include "app/ui/widgets/digit_boxes.h"

#include "app/ui/theme/theme.h"
#include "support/keys.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using app::ui::theme::C;
using app::ui::widgets::DigitBoxes;
using testing_support::paste_text;
using testing_support::press;
using testing_support::type_text;

namespace {

// A card that passes the Luhn check and one whose bank is listed.
const QString LUHN_UNLISTED = QStringLiteral("1234567890123452");
const QString SHEBA = QStringLiteral("IR820540102680020817909002");

QString boxes(const DigitBoxes& d)
{
    QString s;
    for (const QLineEdit* c : d.cells)
        s += c->text().isEmpty() ? QStringLiteral("_") : c->text();
    return s;
}

bool row_border(const DigitBoxes& d, const char* key)
{
    return d.box->styleSheet().contains(QStringLiteral(";border:1px solid ") + C()[QString::fromLatin1(key)] +
                                        QStringLiteral(";"));
}

// A new entry: its boxes, an empty valid value and the muted count note.
TEST(DigitBoxes, NewWidgets)
{
    DigitBoxes card;
    EXPECT_EQ(card.cells.size(), 16);
    EXPECT_TRUE(card.is_valid());
    EXPECT_EQ(card.text(), QString());
    EXPECT_TRUE(card.note->text().contains(QStringLiteral("16 رقم")));
    EXPECT_TRUE(card.note->text().contains(C()[u"muted"]));
    EXPECT_TRUE(row_border(card, "border"));
    EXPECT_EQ(card.layoutDirection(), Qt::LeftToRight);
    DigitBoxes sheba(QStringLiteral("sheba"));
    EXPECT_EQ(sheba.cells.size(), 24);
    EXPECT_TRUE(sheba.note->text().contains(QStringLiteral("24 رقم")));
    EXPECT_EQ(sheba.findChildren<QLabel*>().first()->text(), QStringLiteral("IR"));
}

namespace {

// Counts the style changes a widget goes through.
struct StyleChanges : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::StyleChange)
            ++count;
        return false;
    }
};

}  // namespace

// Clearing an empty entry (as every new form does) restyles none of its boxes;
// an entry whose state changes still gets the colour of its new state.
TEST(DigitBoxes, SameStateKeepsTheBoxesStyle)
{
    DigitBoxes sheba(QStringLiteral("sheba"));
    sheba.show();
    StyleChanges changes;
    for (QLineEdit* cell : sheba.cells)
        cell->installEventFilter(&changes);
    sheba.set_value(QString());
    sheba.set_value(QString());
    EXPECT_EQ(changes.count, 0);
    sheba.set_value(SHEBA);
    EXPECT_GT(changes.count, 0);
    EXPECT_TRUE(row_border(sheba, "success"));
    sheba.set_value(QString());
    EXPECT_TRUE(row_border(sheba, "border"));
}

// A typed Persian digit becomes Latin and the next box is selected for the next digit.
TEST(DigitBoxes, TypingMovesOn)
{
    DigitBoxes d;
    QSignalSpy spy(&d, &DigitBoxes::changed);
    d.cells[0]->setFocus();
    type_text(d.cells[0], QStringLiteral("۵"));
    EXPECT_EQ(d.cells[0]->text(), QStringLiteral("5"));
    EXPECT_EQ(d.focusWidget(), d.cells[1]);
    EXPECT_GE(spy.count(), 1);
    spy.clear();
    type_text(d.cells[1], QStringLiteral("x"));
    EXPECT_EQ(d.cells[1]->text(), QString());
    EXPECT_EQ(d.focusWidget(), d.cells[1]);
    EXPECT_EQ(spy.count(), 1);
}

struct PasteCase {
    const char* name;
    QString kind;
    QString pasted;
    QString value;
};

class DigitPaste : public ::testing::TestWithParam<PasteCase> {};

// A pasted number fills the boxes from the first: separators, "IR" and other scripts dealt with.
TEST_P(DigitPaste, IntoFirstBox)
{
    const PasteCase& c = GetParam();
    DigitBoxes d(c.kind);
    QSignalSpy spy(&d, &DigitBoxes::changed);
    d.cells[0]->setFocus();
    paste_text(d.cells[0], c.pasted);
    EXPECT_EQ(d.value(), c.value);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(d.focusWidget(), d.cells[qMin(int(c.value.size()), d.count - 1)]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DigitPaste,
    ::testing::Values(
        PasteCase{"CardGroups", "card", QStringLiteral("1234 5678-9012 3456"), "1234567890123456"},
        PasteCase{"CardTooLong", "card", QStringLiteral("12345678901234567890"), "1234567890123456"},
        PasteCase{"ShebaPersian", "sheba", QStringLiteral("IR ۸۲-۰۵۴۰ ۱۰۲۶ ۸۰۰۲ ۰۸۱۷ ۹۰۹۰ ۰۲"),
                  "820540102680020817909002"},
        PasteCase{"ShebaLowerIr", "sheba", QStringLiteral("ir820540102680020817909002"), "820540102680020817909002"}),
    [](const auto& info) { return std::string(info.param.name); });

// A paste into the middle keeps the digits before it and drops those after the run.
TEST(DigitBoxes, PasteInTheMiddle)
{
    DigitBoxes d;
    d.set_value(QStringLiteral("1111111111111111"));
    d.cells[5]->setFocus();
    d.cells[5]->selectAll();
    paste_text(d.cells[5], QStringLiteral("234"));
    EXPECT_EQ(boxes(d), QStringLiteral("11111234________"));
    EXPECT_EQ(d.focusWidget(), d.cells[8]);
}

// With gaps before it, a paste starts right after the digits that are there.
TEST(DigitBoxes, PasteAfterGaps)
{
    DigitBoxes d;
    d.cells[0]->setText(QStringLiteral("1"));
    d.cells[1]->setText(QStringLiteral("2"));
    d.cells[4]->setText(QStringLiteral("5"));
    d.cells[5]->setFocus();
    paste_text(d.cells[5], QStringLiteral("678"));
    EXPECT_EQ(boxes(d), QStringLiteral("125678__________"));
    EXPECT_EQ(d.focusWidget(), d.cells[8]);
}

// A digit typed into a filled box with nothing selected replaces it; later boxes stay.
TEST(DigitBoxes, TypingIntoAFilledBoxOverwrites)
{
    DigitBoxes d;
    d.set_value(QStringLiteral("1234567890123456"));
    d.cells[3]->setFocus();
    d.cells[3]->deselect();
    d.cells[3]->setCursorPosition(1);
    QSignalSpy spy(&d, &DigitBoxes::changed);
    type_text(d.cells[3], QStringLiteral("۹"));
    EXPECT_EQ(boxes(d), QStringLiteral("1239567890123456"));
    EXPECT_EQ(d.focusWidget(), d.cells[4]);
    EXPECT_EQ(spy.count(), 1);
}

// Backspace in an empty box empties the previous one; arrows walk the boxes.
TEST(DigitBoxes, Keys)
{
    DigitBoxes d;
    d.set_value(QStringLiteral("123"));
    d.cells[3]->setFocus();
    press(d.cells[3], Qt::Key_Backspace);
    EXPECT_EQ(boxes(d).left(4), QStringLiteral("12__"));
    EXPECT_EQ(d.focusWidget(), d.cells[2]);
    press(d.cells[2], Qt::Key_Left);
    EXPECT_EQ(d.focusWidget(), d.cells[1]);
    EXPECT_TRUE(d.cells[1]->hasSelectedText());
    press(d.cells[1], Qt::Key_Right);
    EXPECT_EQ(d.focusWidget(), d.cells[2]);
    d.cells[0]->setFocus();
    d.cells[0]->clear();
    press(d.cells[0], Qt::Key_Backspace);
    press(d.cells[0], Qt::Key_Left);
    EXPECT_EQ(d.focusWidget(), d.cells[0]);
    d.cells[15]->setFocus();
    press(d.cells[15], Qt::Key_Right);
    EXPECT_EQ(d.focusWidget(), d.cells[15]);
}

struct NoteCase {
    const char* name;
    QString kind;
    QString value;
    bool valid;
    const char* colour;
    const char* border;
    QString note;
};

class DigitNote : public ::testing::TestWithParam<NoteCase> {};

// The note and the row colour describe the entry as it stands.
TEST_P(DigitNote, DescribesTheEntry)
{
    const NoteCase& c = GetParam();
    DigitBoxes d(c.kind);
    d.set_value(c.value);
    EXPECT_EQ(d.is_valid(), c.valid);
    EXPECT_TRUE(d.note->text().contains(C()[QString::fromLatin1(c.colour)]));
    EXPECT_TRUE(d.note->text().contains(c.note)) << d.note->text().toStdString();
    EXPECT_TRUE(row_border(d, c.border));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DigitNote,
    ::testing::Values(
        NoteCase{"CardMissingOne", "card", "123456789012345", false, "danger", "warning",
                 QStringLiteral("15 از 16 رقم — 1 رقم کم است")},
        NoteCase{"CardLuhnFails", "card", "1234567890123456", false, "danger", "warning",
                 QStringLiteral("16 از 16 رقم — تعداد ارقام درست است ولی شماره معتبر نیست — یک رقم اشتباه تایپ شده")},
        NoteCase{"CardUnlistedBank", "card", LUHN_UNLISTED, true, "success", "success",
                 QStringLiteral("✓ بانک شناسایی نشد")},
        NoteCase{"ShebaValid", "sheba", SHEBA, true, "success", "success", QStringLiteral("✓ ")}),
    [](const auto& info) { return std::string(info.param.name); });

// The storable IBAN form carries "IR"; partial entries too. Other kinds are IBANs without "IR".
TEST(DigitBoxes, StorableForms)
{
    DigitBoxes sheba(QStringLiteral("sheba"));
    sheba.set_value(SHEBA);
    EXPECT_EQ(sheba.text(), SHEBA);
    sheba.set_value(QStringLiteral("8205"));
    EXPECT_EQ(sheba.text(), QStringLiteral("IR8205"));
    DigitBoxes other(QStringLiteral("iban"));
    EXPECT_EQ(other.cells.size(), 24);
    other.set_value(QStringLiteral("8205"));
    EXPECT_EQ(other.text(), QStringLiteral("8205"));
    sheba.clear();
    EXPECT_EQ(sheba.text(), QString());
}

QString refusal(int extra, int count)
{
    return QStringLiteral("%1 رقم اضافه پذیرفته نشد؛ این شماره %2 رقم دارد").arg(extra).arg(count);
}

// Typing starts at the first empty box wherever the caret was put: by a click
// on an empty box further on, on the row between the boxes, or by the arrows.
TEST(DigitBoxes, TypingStartsAtTheFirstEmptyBox)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* d = new DigitBoxes;
    layout->addWidget(d);
    window.show();
    QApplication::setActiveWindow(&window);
    d->set_value(QStringLiteral("12"));
    QTest::mouseClick(d->cells[9], Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), d->cells[2]);
    type_text(d->cells[9], QStringLiteral("۳"));
    type_text(QApplication::focusWidget(), QStringLiteral("4"));
    EXPECT_EQ(boxes(*d), QStringLiteral("1234____________"));
    EXPECT_EQ(QApplication::focusWidget(), d->cells[4]);

    d->cells[12]->setFocus();
    type_text(d->cells[12], QStringLiteral("5"));
    EXPECT_EQ(boxes(*d), QStringLiteral("12345___________"));
    EXPECT_EQ(QApplication::focusWidget(), d->cells[5]);

    const QPoint gap = d->cells[3]->geometry().topRight() + QPoint(2, d->cells[3]->height() / 2);
    d->cells[0]->setFocus();
    QTest::mouseClick(d->box, Qt::LeftButton, {}, gap);
    EXPECT_EQ(QApplication::focusWidget(), d->cells[5]);

    // A filled box keeps its click: that is how a digit is corrected.
    QTest::mouseClick(d->cells[1], Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), d->cells[1]);
}

struct ExtraCase {
    const char* name;
    QString kind;
    QString preset;
    int box;       // the box the input goes to
    bool pasted;   // pasted with Ctrl+V, else typed a digit at a time
    QString input;
    QString value;
    int extra;     // digits refused; 0 for no refusal
};

class DigitExtra : public ::testing::TestWithParam<ExtraCase> {};

// Digits with no box left are refused, and the note says how many; nothing
// already entered is written over.
TEST_P(DigitExtra, RefusedWithAMessage)
{
    const ExtraCase& c = GetParam();
    DigitBoxes d(c.kind);
    d.set_value(c.preset);
    QLineEdit* cell = d.cells[c.box];
    cell->setFocus();
    cell->deselect();
    cell->setCursorPosition(int(cell->text().size()));
    if (c.pasted)
        paste_text(cell, c.input);
    else
        for (QChar ch : c.input)
            type_text(d.focusWidget(), QString(ch));
    EXPECT_EQ(d.value(), c.value);
    if (c.extra > 0)
        EXPECT_TRUE(d.note->text().contains(refusal(c.extra, d.count))) << d.note->text().toStdString();
    else
        EXPECT_FALSE(d.note->text().contains(QStringLiteral("پذیرفته نشد"))) << d.note->text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DigitExtra,
    ::testing::Values(
        ExtraCase{"SeventeenthTyped", "card", {}, 0, false, QStringLiteral("12345678901234567"), "1234567890123456", 1},
        ExtraCase{"TypedOnAFullCard", "card", "1234567890123456", 15, false, QStringLiteral("9"), "1234567890123456", 1},
        ExtraCase{"CardPastedTooLong", "card", {}, 0, true, QStringLiteral("12345678901234567890"), "1234567890123456", 4},
        ExtraCase{"PastedPastTheEnd", "card", "12345678901234", 14, true, QStringLiteral("5678"), "1234567890123456", 2},
        ExtraCase{"ShebaWhole", "sheba", {}, 0, true, SHEBA, SHEBA.mid(2), 0},
        ExtraCase{"ShebaOneTooMany", "sheba", {}, 0, true, SHEBA + QStringLiteral("7"), SHEBA.mid(2), 1},
        ExtraCase{"CardExact", "card", {}, 0, false, QStringLiteral("1234567890123456"), "1234567890123456", 0},
        ExtraCase{"WholeCardIntoAFilledBox", "card", "1111111111111111", 5, true, QStringLiteral("6037-9912-3456-7893"),
                  "6037991234567893", 0},
        ExtraCase{"WholeShebaIntoTheMiddle", "sheba", "8205", 2, true, SHEBA, SHEBA.mid(2), 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The refusal stays only until the entry changes.
TEST(DigitBoxes, RefusalClearsOnTheNextEdit)
{
    DigitBoxes d;
    d.cells[0]->setFocus();
    paste_text(d.cells[0], QStringLiteral("12345678901234567"));
    ASSERT_TRUE(d.note->text().contains(refusal(1, 16)));
    press(d.cells[15], Qt::Key_Backspace);
    EXPECT_EQ(d.value(), QStringLiteral("123456789012345"));
    EXPECT_FALSE(d.note->text().contains(QStringLiteral("پذیرفته نشد")));
}

// Every box is wide and tall enough for a bold digit under the application's
// style sheet, in the narrowest form that holds the entry.
TEST(DigitBoxes, BoxesShowWhole)
{
    QWidget window;
    window.setFont(app::ui::theme::application_font());
    window.setStyleSheet(app::ui::theme::stylesheet());
    window.setLayoutDirection(Qt::RightToLeft);
    auto* layout = new QVBoxLayout(&window);
    auto* card = new DigitBoxes;
    auto* sheba = new DigitBoxes(QStringLiteral("sheba"));
    layout->addWidget(card);
    layout->addWidget(sheba);
    card->set_value(QStringLiteral("8888888888888888"));
    sheba->set_value(QStringLiteral("IR888888888888888888888888"));
    window.resize(window.minimumSizeHint());
    window.show();
    QApplication::processEvents();
    for (DigitBoxes* d : {card, sheba}) {
        for (QLineEdit* cell : d->cells) {
            QStyleOptionFrame option;
            option.initFrom(cell);
            option.rect = cell->rect();
            const QRect inside = cell->style()->subElementRect(QStyle::SE_LineEditContents, &option, cell);
            const QFontMetrics metrics(cell->font());
            // QLineEdit keeps two pixels free on each side of its text.
            EXPECT_GE(inside.width() - 4, metrics.horizontalAdvance(QStringLiteral("8")))
                << d->kind.toStdString() << " box " << d->cells.indexOf(cell) << " " << inside.width();
            EXPECT_GE(inside.height(), metrics.ascent() + metrics.descent())
                << d->kind.toStdString() << " box " << d->cells.indexOf(cell) << " " << inside.height();
            EXPECT_TRUE(d->box->rect().contains(cell->geometry()));
        }
    }
    // Each box is drawn whole: its sides stand out from the row, not just a
    // line under the digit.
    const QImage image = window.grab().toImage();
    for (DigitBoxes* d : {card, sheba}) {
        const QColor row = image.pixelColor(d->box->mapTo(&window, QPoint(3, d->box->height() / 2)));
        for (QLineEdit* cell : d->cells) {
            const QPoint middle_left = cell->mapTo(&window, QPoint(0, cell->height() / 2));
            EXPECT_NE(image.pixelColor(middle_left), row) << d->kind.toStdString() << " box " << d->cells.indexOf(cell);
        }
    }
}

// One Tab per field: Tab goes into a number's boxes and on past them in one
// press each way, as into any other field, for both kinds; inside, typing
// still moves from box to box, and coming back lands where the next digit
// belongs.
TEST(DigitBoxes, TabWalksTheWholeNumberOnce)
{
    for (const QString& kind : {QStringLiteral("card"), QStringLiteral("sheba")}) {
        SCOPED_TRACE(kind.toStdString());
        QWidget window;
        auto* lay = new QVBoxLayout(&window);
        auto* before = new QLineEdit;
        auto* boxes = new DigitBoxes(kind);
        auto* after = new QLineEdit;
        lay->addWidget(before);
        lay->addWidget(boxes);
        lay->addWidget(after);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        const auto focused = [] { return QApplication::focusWidget(); };
        before->setFocus(Qt::OtherFocusReason);
        press(before, Qt::Key_Tab);
        ASSERT_EQ(focused(), boxes->cells[0]);
        for (const QChar digit : QStringLiteral("5022"))
            type_text(focused(), QString(digit));
        EXPECT_EQ(focused(), boxes->cells[4]);
        press(focused(), Qt::Key_Tab);
        EXPECT_EQ(focused(), after);
        press(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(focused(), boxes->cells[4]);
        press(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(focused(), before);
        // A box chosen by a click: Tab still leaves the number at once.
        QTest::mouseClick(boxes->cells[2], Qt::LeftButton);
        ASSERT_EQ(focused(), boxes->cells[2]);
        press(focused(), Qt::Key_Tab);
        EXPECT_EQ(focused(), after);
        EXPECT_EQ(boxes->value(), QStringLiteral("5022"));
    }
}

// A disabled entry is read-only too, and writable again once enabled.
TEST(DigitBoxes, EnabledState)
{
    DigitBoxes d;
    QWidget* as_widget = &d;
    as_widget->setEnabled(false);
    EXPECT_TRUE(d.cells[0]->isReadOnly());
    as_widget->setEnabled(true);
    EXPECT_FALSE(d.cells[0]->isReadOnly());
}

}  // namespace
