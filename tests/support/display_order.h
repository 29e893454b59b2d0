#pragma once
// Where the parts of a shown text stand once it is laid out as the program's
// right-to-left labels and boxes lay it out: the glyphs themselves, not the
// characters' order in memory.
#include <QFont>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

class QTextDocument;

namespace testing_support {

// A right-to-left document of plain text (a box's shown text) or of rich text
// (a label's), laid out on lines wide enough for any of our sentences.
std::unique_ptr<QTextDocument> rtl_plain(const QString& text, const QFont& font = QFont());
std::unique_ptr<QTextDocument> rtl_html(const QString& html, const QFont& font = QFont());

// Success when the parts, found one after another in the text's own order (a
// repeated "|" is the next one), stand on one line from right to left
// (`right_to_left`) or from left to right; the message gives every part's
// place otherwise.
testing::AssertionResult stand_in_order(const QTextDocument& document, const QStringList& parts, bool right_to_left);

// Success when a rich line shows `reply` (a server's words, "530 Login
// incorrect.") as it came after our `sentence`: the reply left of the sentence
// (on its line; an empty sentence for a reply on a line of its own), its words
// and its closing stop left to right, its first character in the face that
// keeps Latin digits.
testing::AssertionResult reply_reads_as_it_came(const QString& html, const QFont& font, const QString& sentence,
                                                const QString& reply);

}  // namespace testing_support
