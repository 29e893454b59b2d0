// Latin text keeps its digits: user names, file names and paths are drawn in the
// face that keeps Latin digits, while Persian text and amounts keep the
// interface face, which draws every digit in Persian.

#include "app/config.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/factories.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainterPath>
#include <QRawFont>
#include <QTest>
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
        root.setFont(app::ui::theme::application_font());
        root.setStyleSheet(app::ui::theme::stylesheet());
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
    // The size is the application font's, as for every other label.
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

// A list column of Latin text (user names, backup file names) draws its digits
// Latin: its cells differ from the same text in a plain column, while two plain
// columns holding it draw alike.
TEST(LatinDigits, LatinListColumnsDrawLatinDigits)
{
    StyledRoot styled;
    W::Columns columns;
    QVariantMap row;
    const QString text = QStringLiteral("1111");
    for (const char* key : {"edge", "plain_a", "latin", "plain_b", "last"}) {
        columns << W::Column{.key = QString::fromLatin1(key), .title = QStringLiteral("ستون"), .width = 120,
                             .align = QStringLiteral("center"), .latin = QLatin1String(key) == QLatin1String("latin")};
        row.insert(QString::fromLatin1(key), text);
    }
    auto* table = new W::DataTable(columns);
    table->set_rows(QList<QVariantMap>{row});
    styled.lay->addWidget(table);
    styled.root.resize(900, 200);
    styled.root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&styled.root));
    table->clearSelection();
    table->setCurrentIndex({});
    const QImage shot = table->viewport()->grab().toImage();
    const auto rect = [&](int column) { return table->visualRect(table->model()->index(0, column)); };
    ASSERT_EQ(rect(1).size(), rect(2).size());
    ASSERT_EQ(rect(1).size(), rect(3).size());
    const auto cell = [&](int column) { return shot.copy(rect(column)); };
    EXPECT_EQ(cell(1), cell(3));
    EXPECT_NE(cell(2), cell(1));
}

// A column of Persian sentences with a path in some rows: the rows its rule
// picks draw their digits Latin, the others keep the interface face.
TEST(LatinDigits, LatinRowsOfAMixedColumn)
{
    StyledRoot styled;
    W::Columns columns{W::Column{.key = QStringLiteral("text"),
                                 .title = QStringLiteral("نتیجه"),
                                 .width = 160,
                                 .latin_if = [](const W::RowMap& r) { return r.value(QStringLiteral("path")).toBool(); }}};
    auto* table = new W::DataTable(columns);
    table->set_rows(QList<QVariantMap>{{{QStringLiteral("text"), QStringLiteral("1111")}, {QStringLiteral("path"), true}},
                                       {{QStringLiteral("text"), QStringLiteral("1111")}, {QStringLiteral("path"), false}},
                                       {{QStringLiteral("text"), QStringLiteral("1111")}, {QStringLiteral("path"), false}}});
    styled.lay->addWidget(table);
    styled.root.resize(500, 260);
    styled.root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&styled.root));
    table->clearSelection();
    table->setCurrentIndex({});
    // Rows of one colour: the alternate rows' background would differ anyway.
    table->setAlternatingRowColors(false);
    const QImage shot = table->viewport()->grab().toImage();
    const auto cell = [&](int row) { return shot.copy(table->visualRect(table->model()->index(row, 0))); };
    EXPECT_EQ(cell(1), cell(2));
    EXPECT_NE(cell(0), cell(1));
}
