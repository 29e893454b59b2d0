// Latin text keeps its digits: user names, file names and paths are drawn in the
// face that keeps Latin digits, while Persian text and amounts keep the
// interface face, which draws every digit in Persian.

#include "app/config.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/factories.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QPainterPath>
#include <QRawFont>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace W = app::ui::widgets;

namespace {

// Whether `font` draws the digit one ('1') as the Persian one ('۱').
bool draws_persian_one(const QFont& font)
{
    const QRawFont raw = QRawFont::fromFont(font);
    const QList<quint32> latin = raw.glyphIndexesForString(QStringLiteral("1"));
    const QList<quint32> persian = raw.glyphIndexesForString(QString(QChar(0x06F1)));
    if (latin.isEmpty() || persian.isEmpty())
        return false;
    return raw.pathForGlyph(latin.first()) == raw.pathForGlyph(persian.first());
}

// A window styled by the program's own style sheet, as the application is.
struct StyledRoot {
    StyledRoot()
    {
        root.setStyleSheet(app::ui::theme::stylesheet(app::ui::theme::load_fonts()));
        root.setLayoutDirection(Qt::RightToLeft);
        lay = new QVBoxLayout(&root);
    }
    QWidget root;
    QVBoxLayout* lay = nullptr;
};

}  // namespace

TEST(LatinDigits, BothFacesAreInstalled)
{
    // The two faces come from the font package at set-up (scripts/install-deps.sh).
    EXPECT_EQ(app::ui::theme::load_fonts(), app::config::FONT_FAMILY);
    EXPECT_EQ(app::ui::theme::latin_family(), app::config::LATIN_FONT_FAMILY);
}

// "viewer1" shown through the Latin-run path draws a Latin '1' under the
// program's style sheet; a Persian label and an amount keep Persian digits.
TEST(LatinDigits, LatinRunsKeepLatinDigitsAndPersianTextKeepsPersianOnes)
{
    StyledRoot styled;
    auto* user = new QLabel(W::isolate_whole(QStringLiteral("viewer1")));
    W::show_latin(user);
    auto* persian = new QLabel(QStringLiteral("بارنامه شماره 1"));
    auto* amount = W::label(W::isolate_ltr(QStringLiteral("1,250,000")));
    QLabel* path = W::path_label();
    W::set_path(path, QStringLiteral("/home/user1/backups"));
    for (QWidget* w : {static_cast<QWidget*>(user), static_cast<QWidget*>(persian), static_cast<QWidget*>(amount),
                       static_cast<QWidget*>(path)})
        styled.lay->addWidget(w);
    styled.root.show();

    EXPECT_EQ(QFontInfo(user->font()).family(), app::config::LATIN_FONT_FAMILY);
    EXPECT_FALSE(draws_persian_one(user->font()));
    EXPECT_FALSE(draws_persian_one(path->font()));
    EXPECT_EQ(QFontInfo(persian->font()).family(), app::config::FONT_FAMILY);
    EXPECT_TRUE(draws_persian_one(persian->font()));
    EXPECT_TRUE(draws_persian_one(amount->font()));
    // The size still comes from the style sheet, as for every other label.
    EXPECT_EQ(user->font().pointSizeF(), persian->font().pointSizeF());
}

// A combo box of user names: its edit line and its list draw Latin digits.
TEST(LatinDigits, ComboBoxListAndEditLineKeepLatinDigits)
{
    StyledRoot styled;
    auto* users = new QComboBox;
    users->setEditable(true);
    users->addItem(QStringLiteral("viewer1"));
    W::show_latin(users);
    styled.lay->addWidget(users);
    styled.root.show();
    EXPECT_FALSE(draws_persian_one(users->font()));
    EXPECT_FALSE(draws_persian_one(users->lineEdit()->font()));
    EXPECT_FALSE(draws_persian_one(users->view()->font()));
}
