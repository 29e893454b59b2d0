// The sharing page's small shared helpers: escaping for rich labels (no entity
// survives, quotes untouched), escaping that never splits an entity when long
// text is given break opportunities, the readable form of a percent-encoded
// address, the scroll wrapper and the copy with its toast.
#include "app/ui/pages/cloud_pages/cloud_pages.h"
#include "app/ui/widgets/factories.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTextDocumentFragment>
#include <QWidget>

#include <gtest/gtest.h>

namespace cp = app::ui::pages::cloud_pages;

TEST(CloudPagesShared, EscapeForRichLabels)
{
    const QList<QPair<QString, QString>> cases{
        {QString(), QString()},
        {"", ""},
        {"a & b", "a &amp; b"},
        {"<b>x</b>", "&lt;b&gt;x&lt;/b&gt;"},
        {"&lt;", "&amp;lt;"},
        {"say \"hi\" 'x'", "say \"hi\" 'x'"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(cp::_esc_html(in), out) << in.toStdString();
}

// Break opportunities come before escaping: "&amp;" stays whole even where
// the wrapping rule puts a break right after "&".
TEST(CloudPagesShared, RichTextKeepsEntitiesWhole)
{
    const QString text = cp::_rich(QStringLiteral("a&b <img src=x> ") + QString(40, QLatin1Char('z')));
    EXPECT_TRUE(text.contains(QStringLiteral("&amp;")));
    EXPECT_TRUE(text.contains(QStringLiteral("&lt;img")));
    EXPECT_FALSE(text.contains(QLatin1Char('<')));
    EXPECT_TRUE(text.contains(app::ui::widgets::_ZWSP));
    QString shown = QTextDocumentFragment::fromHtml(text).toPlainText();
    shown.remove(app::ui::widgets::_ZWSP);
    EXPECT_EQ(shown, QStringLiteral("a&b <img src=x> ") + QString(40, QLatin1Char('z')));
}

TEST(CloudPagesShared, ReadableAddress)
{
    const QList<QPair<QString, QString>> cases{
        {QString(), QString()},
        {"https://r.example.com/%D8%B3%DB%8C%D9%85%D8%A7%D9%86.html", QStringLiteral("https://r.example.com/سیمان.html")},
        {"a+b%2Bc", "a b c"},
        {"100%", "100%"},
        {"50%zz", "50%zz"},
        {"%FF", QString(QChar(0xFFFD))},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(cp::_readable_url(in), out) << in.toStdString();
}

TEST(CloudPagesShared, CopyPutsTextAndShowsToast)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    QApplication::clipboard()->setText(QStringLiteral("old"));
    cp::_copy(QString(), &window);
    EXPECT_EQ(QApplication::clipboard()->text(), QString());
    const auto toasts = window.findChildren<QLabel*>(QStringLiteral("Toast"));
    ASSERT_FALSE(toasts.isEmpty());
    EXPECT_EQ(toasts.last()->text(), QStringLiteral("لینک کپی شد."));
}
