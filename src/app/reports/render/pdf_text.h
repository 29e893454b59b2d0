#pragma once
// The text layer of the PDF files the engine writes.
//
// Qt's PDF writer tells a reader the characters of each drawn glyph through a
// map built from the font's character map alone. The forms that shaping puts
// in (initial, medial and contextual forms of the Persian letters) have no
// character there and read back as nothing; the lam-alef and the other
// letters read back as presentation forms; a bracket mirrored in a
// right-to-left run reads back mirrored; and the face with Persian digits reads
// back Latin digits. The renderer records every run of text it hands to the
// PDF writer; `mend_text_layer` then matches the glyphs of each text object of
// the file to the characters of its run and marks each glyph the map misreads
// with a marked-content span holding its characters (its actual text). The
// glyphs, their places and their fonts stay as they were, so the pages look
// exactly as drawn.

#include <QByteArray>
#include <QString>

#include <vector>

namespace app::reports::engine {

// One run of text as the PDF writer received it: one font, one direction.
struct DrawnRun {
    QString text;
    bool rtl = false;
    // Its face draws the digits 0 to 9 as Persian digits.
    bool persian_digits = false;
};

// The runs drawn on a document, in the order the PDF writer received them,
// and where each page's begin.
struct DrawnText {
    std::vector<DrawnRun> runs;
    // The index of each page's first run, page by page. Only a hint: pages
    // are matched on their own from here, and a page that does not end where
    // the next begins is matched again from where it does end.
    std::vector<size_t> page_starts;
};

// `pdf` as Qt's PDF writer made it, with `drawn` the runs drawn on it: the
// same document whose every glyph reads back as the characters it was drawn
// for. An empty array when the file is not laid out as that writer lays it
// out, or when its text objects do not match the runs (the caller then keeps
// the file as it was); `why` tells which, and how many text objects could not
// be matched when some were left as they were. The pages are matched on
// several threads; the file is the same as matching them one after another
// gives.
QByteArray mend_text_layer(const QByteArray& pdf, const DrawnText& drawn, QString* why = nullptr);

}  // namespace app::reports::engine
