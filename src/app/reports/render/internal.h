#pragma once
// What the parts of the PDF text layer share: the file's objects and streams
// (pdf_text_file.cpp), the fonts' glyph maps (pdf_text_fonts.cpp), the lines
// of a page's content and the operators written into it (pdf_text_content.cpp),
// and the matching of glyphs to characters (pdf_text_match.cpp), which
// pdf_text.cpp puts together to mark each page's text and mend the file.

#include "app/reports/render/pdf_text.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QHash>
#include <QString>
#include <QStringView>

#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace app::reports::engine::text_layer {

struct PdfObject {
    qsizetype start = 0;  // offset of "N 0 obj"
    qsizetype end = 0;    // where the next object, or the table, begins
};

struct PdfFile {
    const QByteArray& bytes;
    std::map<int, PdfObject> objects;
    qsizetype xref = 0;

    QByteArray body(int id) const
    {
        const auto found = objects.find(id);
        if (found == objects.end())
            return {};
        return bytes.mid(found->second.start, found->second.end - found->second.start);
    }
};

// The objects of the cross-reference table of `bytes` (one section, as Qt
// writes it), each from its offset to the next object or the table.
std::optional<std::map<int, PdfObject>> read_objects(const QByteArray& bytes, qsizetype& xref);
// The object that "N 0 R" after the first `key` of `text` refers to; -1 when
// none does.
int ref_after(const QByteArray& text, const QByteArray& key);
// `data` compressed at level 6, as Qt's writer compresses its own streams;
// empty when it cannot be.
QByteArray deflate(const QByteArray& data);
// The dictionary of an object (what stands before its stream).
QByteArray dictionary(const QByteArray& body);
// The stream of an object, inflated when it is compressed.
std::optional<QByteArray> stream(const PdfFile& file, const QByteArray& body);

// What a font's map reads for each glyph, as given and as compared.
struct GlyphMap {
    QHash<int, QString> text;
    QHash<int, QString> folded;
};

// The glyph maps of the file's fonts, each read once, on whichever thread
// first needs it.
class GlyphMaps {
public:
    explicit GlyphMaps(const PdfFile& file) : file_(file) {}

    // The map of font object `font`; none when it has none to read.
    const GlyphMap* of(int font);

private:
    const PdfFile& file_;
    std::mutex mutex_;
    std::map<int, GlyphMap> maps_;
};

// A format character (a joiner, a direction mark or an embedding), which may
// draw no glyph.
inline bool ignorable(QChar c) { return c.category() == QChar::Other_Format; }

// A text as the comparison sees it: compatibility forms folded, every blank a
// space, digits Latin, the Arabic and Persian yeh, kaf and heh alike, and a
// bracket alike with its mirror (a right-to-left run draws the mirror).
QString fold(const QString& s);

struct Glyph {
    qsizetype line = 0;  // its line in the page's content
    int code = 0;
    double dx = 0;  // its move from the glyph before (from the object's origin for the first)
    double dy = 0;
    QByteArrayView shown;  // "<code> Tj", in the page's line
};

// Each glyph's characters: its first character and how many, and whether it
// belongs with the glyph before it (a second glyph of one character, or a
// joiner such as the half-space drawn as a blank of no width).
struct Cluster {
    int from = 0;
    int count = 0;
    bool with_previous = false;
};

// A place in the matching, glyph i at character j: the choices that can
// follow it and the next one to try.
struct Step {
    int i = 0;
    int j = 0;
    int count = 0;
    int next = 0;
    signed char picks[6] = {};
    int to_i[6] = {};
    int to_j[6] = {};
};

// The tables matching works in, kept from one text object to the next of a
// page so they are not allocated again for each.
struct Scratch {
    std::vector<Step> steps;
    QString folded;
    std::vector<qsizetype> ends;
    std::vector<char> skip;
    std::vector<const QString*> read;
    std::vector<signed char> choice;
    std::vector<char> rest_ignorable;
    std::vector<int> order;
    std::vector<Cluster> clusters;
    QString chars;
    std::vector<double> xs;
    std::vector<double> ys;
    std::vector<int> drawn_as;
};

// Glyphs (in `order`) matched to the characters of `text`, into `out`: each
// glyph the map reads must stand for the characters that follow; a glyph the
// map cannot read stands for one to three letters or is a second glyph of the
// letter before; a format character may draw nothing. False when no such
// reading exists.
bool align(const std::vector<Glyph>& glyphs, const std::vector<int>& order, const GlyphMap& map,
           const QString& text, Scratch& scratch, std::vector<Cluster>& out);

// One text object of a page: its font and its glyphs, each "dx dy Td <code> Tj".
struct TextObject {
    qsizetype first = 0;  // line of "BT"
    qsizetype last = 0;   // line of "ET"
    int font = -1;
    std::vector<Glyph> glyphs;
};

// The lines of a page's content, as views of it: as many as its line feeds
// and one more.
std::vector<QByteArrayView> content_lines(const QByteArray& content);
// The text objects among a page's content lines, each with its font and its
// glyphs.
std::vector<TextObject> text_objects(const std::vector<QByteArrayView>& lines);

// Appends to `out` the marked-content opening that gives a span `text` as its
// actual text, in UTF-16 hex; `reverse` puts its characters (a surrogate pair
// as one, a lone half as the replacement character) in reverse order.
void append_actual_text(QByteArray& out, QStringView text, bool reverse);
// Appends `v` to `out` as QByteArray::number(v, 'f', 6) writes it.
void append_fixed6(QByteArray& out, double v);

}  // namespace app::reports::engine::text_layer
