/*
 * Lays a text out in a right-to-left `QTextDocument` and judges where its parts land on screen by
 * the centres of their glyphs. `rtl_plain` and `rtl_html` build the document and force its layout,
 * which the position checks rely on. `stand_in_order` then searches a copy of the text without
 * invisible marks, maps each hit back to document positions and compares the resulting places pair
 * by pair. `reply_reads_as_it_came` runs that check twice, once for the sentence against the reply
 * and once for the reply's own words, before it looks at the font.
 */
#include "support/display_order.h"

#include "app/ui/theme/theme.h"

#include <QGlyphRun>
#include <QRectF>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

namespace testing_support {

namespace {

std::unique_ptr<QTextDocument> rtl_document(const QFont& font)
{
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(font);
    QTextOption option = document->defaultTextOption();
    option.setTextDirection(Qt::RightToLeft);
    document->setDefaultTextOption(option);
    return document;
}

void lay_out(QTextDocument& document)
{
    // Asking for the size makes the document lay itself out now; the lines and glyph runs read
    // later exist only after that.
    document.setTextWidth(4000);
    (void)document.size();
}

struct Place {
    // A block of -1 is the sign for "not found"; `stand_in_order` tests this field alone.
    int block = -1;
    int line = -1;
    qreal x = 0;
};

// `from`..`from + length` of the document: its block, its line and the centre of
// its glyphs.
Place place_of(const QTextDocument& document, int from, int length)
{
    const QTextBlock block = document.findBlock(from);
    QTextLayout* layout = block.layout();
    if (!layout)
        return {};
    // A `QTextLayout` counts from the start of its own block: with a block starting at 10,
    // document position 13 becomes 3.
    const int at = from - block.position();
    const QTextLine line = layout->lineForTextPosition(at);
    // One part can be drawn as several glyph runs, for instance where the font or the direction
    // changes, so the centre is taken from the box around all of them.
    QRectF box;
    for (const QGlyphRun& run : layout->glyphRuns(at, length))
        box = box.united(run.boundingRect());
    // Glyphs without ink, such as a space, leave no valid box; the midpoint between the cursor
    // edges stands in for it.
    const qreal x = box.isValid() ? box.center().x() : (line.cursorToX(at) + line.cursorToX(at + length)) / 2;
    return {block.blockNumber(), line.lineNumber(), x};
}

// The document's text without the marks no one sees (the break opportunities
// a rich label adds, isolates and direction marks), and where each of its
// characters stands in the document.
struct Seen {
    // Both members grow together: the character `text[i]` stands at document position `at[i]`.
    QString text;
    QList<int> at;
};

Seen seen_text(const QTextDocument& document)
{
    const QString raw = document.toRawText();
    Seen seen;
    for (int i = 0; i < raw.size(); ++i) {
        const char16_t ch = raw.at(i).unicode();
        // Zero-width space, the two direction marks and the isolates are dropped. The zero-width
        // non-joiner (U+200C) is kept, so a part must contain it wherever the text does.
        if (ch == 0x200B || ch == 0x200E || ch == 0x200F || (ch >= 0x2066 && ch <= 0x2069))
            continue;
        seen.text += raw.at(i);
        seen.at << i;
    }
    return seen;
}

// Where `part` stands, looked up in `seen` from `from` on; -1 when it is not shown.
Place find_place(const QTextDocument& document, const Seen& seen, const QString& part, qsizetype& from)
{
    // `from` moves past each hit, so a repeated part finds its next occurrence: in "a|b|c" the
    // first "|" is found at 1, the search resumes at 2 and the second is found at 3.
    const qsizetype found = seen.text.indexOf(part, from);
    if (found < 0)
        return {};
    const int first = seen.at[found];
    // The end is mapped separately because hidden marks may lie inside the part: "ab" with a
    // zero-width space between its letters covers positions 0 to 2, a length of 3.
    const int last = seen.at[found + part.size() - 1];
    from = found + part.size();
    return place_of(document, first, last - first + 1);
}

}  // namespace

std::unique_ptr<QTextDocument> rtl_plain(const QString& text, const QFont& font)
{
    auto document = rtl_document(font);
    document->setPlainText(text);
    lay_out(*document);
    return document;
}

std::unique_ptr<QTextDocument> rtl_html(const QString& html, const QFont& font)
{
    auto document = rtl_document(font);
    document->setHtml(html);
    lay_out(*document);
    return document;
}

testing::AssertionResult stand_in_order(const QTextDocument& document, const QStringList& parts, bool right_to_left)
{
    const Seen seen = seen_text(document);
    QList<Place> places;
    qsizetype from = 0;
    for (const QString& part : parts) {
        const Place place = find_place(document, seen, part, from);
        if (place.block < 0)
            return testing::AssertionFailure() << "not shown: " << part.toStdString();
        places << place;
    }
    bool in_order = true;
    for (qsizetype i = 1; i < places.size(); ++i) {
        const Place& a = places[i - 1];
        const Place& b = places[i];
        // Neighbours must share block and line, and equal x values count as out of order. Since
        // each pair is checked, the whole list is ordered; fewer than two parts pass once they are
        // found.
        if (a.block != b.block || a.line != b.line || (right_to_left ? !(a.x > b.x) : !(a.x < b.x)))
            in_order = false;
    }
    if (in_order)
        return testing::AssertionSuccess();
    auto failure = testing::AssertionFailure();
    failure << "not " << (right_to_left ? "right to left" : "left to right") << ":";
    for (qsizetype i = 0; i < parts.size(); ++i)
        failure << "\n  «" << parts[i].toStdString() << "» line " << places[i].line << " x " << places[i].x;
    return failure;
}

testing::AssertionResult reply_reads_as_it_came(const QString& html, const QFont& font, const QString& sentence,
                                                const QString& reply)
{
    const auto line = rtl_html(html, font);
    if (!sentence.isEmpty())
        if (auto placed = stand_in_order(*line, {sentence, reply}, true); !placed)
            return placed;
    QStringList words = reply.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The closing stop becomes a word of its own, because it is the character that right-to-left
    // layout tends to move to the other end. "530 Login incorrect." is checked as "530", "Login",
    // "incorrect", "."; a lone "." is left as it is.
    if (!words.isEmpty() && words.last().endsWith(QLatin1Char('.')) && words.last().size() > 1) {
        words.last().chop(1);
        words << QStringLiteral(".");
    }
    if (auto placed = stand_in_order(*line, words, false); !placed)
        return placed;
    const Seen seen = seen_text(*line);
    const qsizetype at = seen.text.indexOf(reply);
    QTextCursor cursor(line.get());
    // `charFormat` describes the character before the cursor, so the cursor goes one past the
    // reply's first character.
    cursor.setPosition(seen.at[at] + 1);
    const QStringList families = cursor.charFormat().fontFamilies().toStringList();
    if (!families.contains(app::ui::theme::latin_family()))
        return testing::AssertionFailure() << "the reply is drawn in " << families.join(QLatin1Char(',')).toStdString()
                                           << ", not " << app::ui::theme::latin_family().toStdString();
    return testing::AssertionSuccess();
}

}  // namespace testing_support
