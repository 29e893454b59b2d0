#include "app/ui/widgets/plate_edit.h"

#include "app/services/drivers/drivers.h"
#include "support/keys.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

using app::ui::widgets::PlateEdit;
using testing_support::press;
using testing_support::type_text;

namespace {

QVariantMap plate(const QVariant& two, const QString& letter, const QVariant& three, const QVariant& iran)
{
    return {{"plate_two", two}, {"plate_letter", letter}, {"plate_three", three}, {"plate_iran", iran}};
}

struct TypedPart {
    const char* name;
    int box;  // 0 two, 1 three, 2 iran
    QString typed;
    QString shown;
    bool focus_moves;
};

class PlateTyped : public ::testing::TestWithParam<TypedPart> {};

QLineEdit* box_of(PlateEdit& p, int i) { return i == 0 ? p.two : i == 1 ? p.three : p.iran; }

// Any digit script becomes Latin, other characters vanish, a full box hands the focus on.
TEST_P(PlateTyped, CleansAndMovesOn)
{
    const TypedPart& c = GetParam();
    PlateEdit p;
    QLineEdit* box = box_of(p, c.box);
    box->setFocus();
    type_text(box, c.typed);
    EXPECT_EQ(box->text(), c.shown);
    QLineEdit* next = c.box == 0 ? p.three : c.box == 1 ? p.iran : nullptr;
    EXPECT_EQ(next && p.focusWidget() == next, c.focus_moves);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlateTyped,
    ::testing::Values(TypedPart{"PersianTwo", 0, QStringLiteral("۱۲"), "12", true},
                      TypedPart{"ArabicIndicThree", 1, QStringLiteral("١٢٣"), "123", true},  // text-as-typed
                      TypedPart{"LatinIran", 2, "67", "67", false},
                      TypedPart{"LetterVanishes", 0, "a", "", false},
                      TypedPart{"SpaceVanishes", 1, " ", "", false},
                      // the edit had 2 characters before its cleaning, so the focus moves on
                      TypedPart{"DigitThenLetter", 0, "1x", "1", true},
                      TypedPart{"PartialThree", 1, "34", "34", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Backspace at the start of a box deletes the previous box's last digit and moves there.
TEST(PlateEdit, BackspaceReachesBack)
{
    PlateEdit p;
    p.setValue(plate("12", "ب", "345", "67"));
    p.iran->setFocus();
    p.iran->setCursorPosition(0);
    press(p.iran, Qt::Key_Backspace);
    EXPECT_EQ(p.three->text(), QStringLiteral("34"));
    EXPECT_EQ(p.iran->text(), QStringLiteral("67"));
    EXPECT_EQ(p.focusWidget(), p.three);
    EXPECT_EQ(p.three->cursorPosition(), 2);

    p.two->clear();
    p.three->setCursorPosition(0);
    press(p.three, Qt::Key_Backspace);
    EXPECT_EQ(p.focusWidget(), p.two);
    EXPECT_EQ(p.three->text(), QStringLiteral("34"));
}

// With a selection, or at the start of the first box, Backspace is a plain line edit's.
TEST(PlateEdit, BackspaceOrdinaryCases)
{
    PlateEdit p;
    p.setValue(plate("12", "ب", "345", "67"));
    p.three->selectAll();
    press(p.three, Qt::Key_Backspace);
    EXPECT_EQ(p.three->text(), QString());
    EXPECT_EQ(p.two->text(), QStringLiteral("12"));
    p.two->setCursorPosition(0);
    press(p.two, Qt::Key_Backspace);
    EXPECT_EQ(p.two->text(), QStringLiteral("12"));
}

// The value map: digit parts as text or null, the letter always set.
TEST(PlateEdit, ValueOfPartialAndEmptyPlates)
{
    PlateEdit p;
    EXPECT_TRUE(p.is_empty());
    EXPECT_EQ(p.value(), plate(QVariant(), QStringLiteral("ع"), QVariant(), QVariant()));
    EXPECT_FALSE(p.btn_clear->isVisibleTo(&p));
    type_text(p.two, QStringLiteral("12"));
    EXPECT_EQ(p.value(), plate("12", QStringLiteral("ع"), QVariant(), QVariant()));
    EXPECT_FALSE(p.is_empty());
    EXPECT_TRUE(p.btn_clear->isVisibleTo(&p));
}

struct SetCase {
    const char* name;
    QVariantMap given;
    QVariantMap back;
};

class PlateSet : public ::testing::TestWithParam<SetCase> {};

// setValue takes the parts as they are; an unknown letter falls back to "ع".
TEST_P(PlateSet, RoundTrip)
{
    PlateEdit p;
    p.setValue(GetParam().given);
    EXPECT_EQ(p.value(), GetParam().back);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlateSet,
    ::testing::Values(SetCase{"Empty", {}, plate({}, QStringLiteral("ع"), {}, {})},
                      SetCase{"Full", plate("74", QStringLiteral("الف"), "818", "31"),
                              plate("74", QStringLiteral("الف"), "818", "31")},
                      SetCase{"UnknownLetter", plate("74", QStringLiteral("x"), "818", "31"),
                              plate("74", QStringLiteral("ع"), "818", "31")},
                      SetCase{"PersianDigitsKept", plate(QStringLiteral("۷۴"), QStringLiteral("ب"), {}, {}),
                              plate(QStringLiteral("۷۴"), QStringLiteral("ب"), {}, {})},
                      SetCase{"LongPartCut", plate({}, QStringLiteral("ب"), "81899", {}),
                              plate({}, QStringLiteral("ب"), "818", {})},
                      SetCase{"Trimmed", plate({}, QStringLiteral("ب"), " 81", {}),
                              plate({}, QStringLiteral("ب"), "81", {})}),
    [](const auto& info) { return std::string(info.param.name); });

// The letters are the drivers service's, in order, "ع" first.
TEST(PlateEdit, LettersFromTheDriversService)
{
    PlateEdit p;
    QStringList letters;
    for (int i = 0; i < p.letter->count(); ++i)
        letters << p.letter->itemText(i);
    EXPECT_EQ(letters, app::services::drivers::PLATE_LETTERS);
    EXPECT_EQ(p.letter->focusPolicy(), Qt::ClickFocus);
}

// Changing only the letter announces a change but shows no ×.
TEST(PlateEdit, LetterOnlyChange)
{
    PlateEdit p;
    QSignalSpy spy(&p, &PlateEdit::changed);
    p.letter->setCurrentIndex(3);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(p.btn_clear->isVisibleTo(&p));
    emit p.letter->activated(3);
    EXPECT_EQ(p.focusWidget(), p.three);
}

struct LetterCase {
    const char* name;
    int box;  // -1 the letter list, 0 two, 1 three, 2 iran
    QString typed;
    QString letter;
    int focus;  // box that has the focus afterwards
};

class PlateLetterTyped : public ::testing::TestWithParam<LetterCase> {};

QWidget* focus_target(PlateEdit& p, int i) { return i < 0 ? static_cast<QWidget*>(p.letter) : box_of(p, i); }

// A plate letter typed in the plate picks it, whatever script the keyboard
// gives its form in; after the two digits or the letter, the three digits follow.
TEST_P(PlateLetterTyped, PicksTheLetter)
{
    const LetterCase& c = GetParam();
    PlateEdit p;
    p.setValue(plate("12", QStringLiteral("ع"), {}, {}));
    QWidget* target = focus_target(p, c.box);
    target->setFocus();
    type_text(target, c.typed);
    EXPECT_EQ(p.letter->currentText(), c.letter);
    EXPECT_EQ(p.focusWidget(), focus_target(p, c.focus));
    EXPECT_EQ(p.value().value("plate_two").toString(), QStringLiteral("12"));
    EXPECT_EQ(p.value().value("plate_iran"), QVariant());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlateLetterTyped,
    ::testing::Values(LetterCase{"InFullTwo", 0, QStringLiteral("ب"), QStringLiteral("ب"), 1},
                      LetterCase{"InEmptyThree", 1, QStringLiteral("ب"), QStringLiteral("ب"), 1},
                      LetterCase{"OnTheList", -1, QStringLiteral("ج"), QStringLiteral("ج"), 1},
                      LetterCase{"ArabicYeh", 1, QStringLiteral("ي"), QStringLiteral("ی"), 1}, // text-as-typed
                      LetterCase{"ArabicKaf", 1, QStringLiteral("ك"), QStringLiteral("ک"), 1}, // text-as-typed
                      LetterCase{"AlefStartsAlef", 1, QStringLiteral("ا"), QStringLiteral("الف"), 1},
                      LetterCase{"InIranStays", 2, QStringLiteral("ط"), QStringLiteral("ط"), 2},
                      LetterCase{"NoPlateLetter", 1, QStringLiteral("x"), QStringLiteral("ع"), 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A clerk keys a whole plate in reading order: two digits, the letter, three
// digits and the Iran code, with no other key.
TEST(PlateEdit, WholePlateByKeyboard)
{
    PlateEdit p;
    p.two->setFocus();
    for (const QString& part : {QStringLiteral("۷۴"), QStringLiteral("ب"), QStringLiteral("818"), QStringLiteral("31")})
        type_text(p.focusWidget(), part);
    EXPECT_EQ(p.value(), plate("74", QStringLiteral("ب"), "818", "31"));
    // With the letter list focused a digit keeps "ع" and starts the three digits.
    PlateEdit q;
    q.letter->setFocus();
    type_text(q.letter, QStringLiteral("۳"));
    EXPECT_EQ(q.letter->currentText(), QStringLiteral("ع"));
    EXPECT_EQ(q.three->text(), QStringLiteral("3"));
    EXPECT_EQ(q.focusWidget(), q.three);
}

// Tab runs two digits, three digits, Iran code and out; the × is never on the way.
TEST(PlateEdit, TabSkipsTheClearButton)
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* before = new QLineEdit;
    auto* p = new PlateEdit;
    auto* after = new QLineEdit;
    layout->addWidget(before);
    layout->addWidget(p);
    layout->addWidget(after);
    window.show();
    QApplication::setActiveWindow(&window);
    p->setValue(plate("74", QStringLiteral("ب"), "818", "31"));
    ASSERT_TRUE(p->btn_clear->isVisible());
    EXPECT_EQ(p->btn_clear->focusPolicy(), Qt::NoFocus);
    p->two->setFocus();
    QList<QWidget*> visited;
    for (int i = 0; i < 3; ++i) {
        press(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget();
    }
    EXPECT_EQ(visited, (QList<QWidget*>{p->three, p->iran, after}));
}

// × empties the plate, selects "ع", focuses the first box and hides itself.
TEST(PlateEdit, ClearButton)
{
    PlateEdit p;
    p.setValue(plate("74", QStringLiteral("ب"), "818", "31"));
    QSignalSpy spy(&p, &PlateEdit::changed);
    p.btn_clear->click();
    EXPECT_TRUE(p.is_empty());
    EXPECT_EQ(p.letter->currentText(), QStringLiteral("ع"));
    EXPECT_EQ(p.focusWidget(), p.two);
    EXPECT_FALSE(p.btn_clear->isVisibleTo(&p));
    EXPECT_EQ(spy.count(), 4);
}

// The plate reads left to right inside right-to-left windows.
TEST(PlateEdit, NeverMirrored)
{
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    auto* p = new PlateEdit(&window);
    EXPECT_EQ(p->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(p->objectName(), QStringLiteral("Plate"));
    EXPECT_EQ(p->width(), 250);
}

}  // namespace
