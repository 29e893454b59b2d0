#include "app/ui/widgets/digit_boxes.h"

#include "app/ui/theme/theme.h"
#include "support/keys.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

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
