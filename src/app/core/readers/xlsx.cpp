// XLSX reader: a streaming reader of worksheet values over libzip and expat.
//
// It reads only what an import needs: the worksheets in workbook order, shared
// and inline strings (rich text runs joined, phonetic runs left out), numbers,
// booleans, error cells as their text, the cached value of formula cells, and
// numbers formatted as dates or times (1900 and 1904 date systems). Entries are
// looked up by name inside the archive and inflated into memory only; nothing
// from the archive is written anywhere. Documents carrying a DTD are refused, so
// no entity of any kind is expanded.
#include "app/core/readers/readers.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QTimeZone>

#include <expat.h>
#include <zip.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace app::core::readers {

namespace {


// Expat is created here without namespace processing, so names arrive as the document wrote them:
// "x:row" gives "row", and a name without a prefix comes back unchanged. The result points into
// the argument, so it lives no longer than that.
const char* local_name(const char* name)
{
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

// Whole-name, case-sensitive comparison after the prefix is dropped: "x:sheet" matches "sheet",
// while "sheets" does not.
bool is(const char* name, const char* wanted)
{
    return std::strcmp(local_name(name), wanted) == 0;
}

// Walks expat's list of alternating names and values, which ends with a null name. Asking for "id"
// finds "r:id" but not "sheetId". The value belongs to expat and is valid only during the handler
// call, so handlers copy what they keep; null means the attribute is absent.
const char* attribute(const char** atts, const char* wanted)
{
    for (int i = 0; atts[i]; i += 2)
        if (is(atts[i], wanted))
            return atts[i + 1];
    return nullptr;
}

// Used on relationship types, whose URIs differ in their leading part between the strict and
// transitional forms of the format but end in the same word. The size check comes first because
// substr would be given a wrapped-around position if the tail were longer.
bool ends_with(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// UTF-16 code units of UTF-8 text: one for each character, two for one beyond
// the Basic Multilingual Plane (a four-byte sequence).
qint64 utf16_units(const char* s, int len)
{
    qint64 n = 0;
    for (int i = 0; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        // Continuation bytes (binary 10xxxxxx) are skipped, so a character is counted at its lead
        // byte: "é" is C3 A9 and gives 1, while a sequence starting with F0 gives 2. This makes
        // the count match QString::size(), and it does not depend on where the text is cut between
        // calls.
        if ((b & 0xC0) != 0x80)
            n += b >= 0xF0 ? 2 : 1;
    }
    return n;
}

// The length of one cell's text as it grows, refused past the cell limit
// before more of it is held.
void grow_cell(qint64& length, const char* s, int len)
{
    // Expat may deliver one text in several pieces, so the caller keeps the running length between
    // calls and sets it back to zero for the next cell or string.
    length += utf16_units(s, len);
    if (length > MAX_CELL_CHARS)
        too_large("cell text");
}

// The characters of text that the cells of one workbook give, counted as each
// cell expands: a shared string counts again for every cell that shows it.
class TextBudget {
public:
    explicit TextBudget(const ReadLimits& limits) : limits_(limits) {}
    void add(qint64 chars)
    {
        chars_ += chars;
        if (chars_ > limits_.max_text_chars)
            too_large("text size");
    }

private:
    // Held by reference, so the limits must outlive the budget.
    const ReadLimits& limits_;
    qint64 chars_ = 0;
};

// An archive opened from a path or from bytes kept alive beside it.
class Archive {
public:
    explicit Archive(const QString& path)
    {
        int error = 0;
        archive_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
        if (!archive_) {
            zip_error_t ze;
            zip_error_init_with_code(&ze, error);
            // The message is copied into a std::string because the text returned by libzip belongs
            // to the error object and goes away with zip_error_fini.
            const std::string text = zip_error_strerror(&ze);
            zip_error_fini(&ze);
            throw ReaderFailure(text);
        }
    }
    explicit Archive(const QByteArray& bytes) : bytes_(bytes)
    {
        zip_error_t ze;
        zip_error_init(&ze);
        // The 0 tells libzip not to free the buffer; it does not copy it either. The bytes_ member
        // therefore has to keep the data unchanged for as long as the archive is open.
        zip_source_t* source = zip_source_buffer_create(bytes_.constData(), zip_uint64_t(bytes_.size()), 0, &ze);
        if (source)
            archive_ = zip_open_from_source(source, ZIP_RDONLY, &ze);
        if (!archive_) {
            const std::string text = zip_error_strerror(&ze);
            zip_error_fini(&ze);
            // A successful zip_open_from_source takes over the source; on failure it still belongs
            // to the caller and must be freed here.
            if (source)
                zip_source_free(source);
            throw ReaderFailure(text);
        }
        zip_error_fini(&ze);
    }
    // Closes without writing anything back. The body runs before the members are destroyed, so
    // bytes_ is still there while libzip lets go of the source reading from it.
    ~Archive() { zip_discard(archive_); }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Case is ignored, as in parse(), so a part whose relationship spells its name in another case
    // is still found, and both methods agree on which names exist.
    bool has(const std::string& name) const { return zip_name_locate(archive_, name.c_str(), ZIP_FL_NOCASE) >= 0; }

    // Streams one entry through an expat parser. Inflated bytes count against
    // the workbook's budget, whatever sizes the archive claims.
    template <class P>
    void parse(const std::string& name, P& parser, qint64& unpacked, const ReadLimits& limits)
    {
        const zip_int64_t index = zip_name_locate(archive_, name.c_str(), ZIP_FL_NOCASE);
        if (index < 0)
            throw ReaderFailure("There is no item named '" + name + "' in the archive");
        zip_file_t* file = zip_fopen_index(archive_, zip_uint64_t(index), 0);
        if (!file)
            throw ReaderFailure(zip_strerror(archive_));
        // Closes the entry on every way out, including exceptions from the limits, from libzip and
        // from the handlers.
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> guard(file, zip_fclose);
        constexpr int CHUNK = 1 << 16;
        for (;;) {
            // Data is inflated straight into expat's own buffer, which saves a copy. A buffer has
            // to be requested before each feed, since XML_ParseBuffer consumes the one handed out
            // last.
            void* buffer = parser.buffer(CHUNK);
            const zip_int64_t n = zip_fread(file, buffer, CHUNK);
            if (n < 0)
                throw ReaderFailure(zip_file_strerror(file));
            // Counted before the chunk is parsed, so a workbook over the limit is stopped at most
            // one chunk (65,536 bytes) beyond it. The counter belongs to the caller and runs on
            // across entries.
            unpacked += n;
            if (unpacked > limits.max_unpacked_bytes)
                too_large("unpacked size");
            // A read of 0 bytes marks the end of the entry and is still fed, with the last flag
            // set: that is how expat learns the document is finished and reports one that was cut
            // short.
            parser.feed(name, int(n), n == 0);
            if (n == 0)
                return;
        }
    }

private:
    QByteArray bytes_;
    zip_t* archive_ = nullptr;
};

// One expat parser bound to a handler object for its lifetime. Exceptions never
// cross expat's frames: the parse is stopped and the error raised again after.
template <class Handler>
class Parser {
public:
    explicit Parser(Handler& handler) : handler_(handler), parser_(XML_ParserCreate(nullptr))
    {
        if (!parser_)
            throw std::bad_alloc();
        // The callbacks get this object's address back as their user data, so the parser must not
        // move or be copied; the deleted copy operations ensure that.
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(
            parser_,
            [](void* self, const char* n, const char** a) { of(self)->guard([&](Handler& h) { h.start(n, a); }); },
            [](void* self, const char* n) { of(self)->guard([&](Handler& h) { h.end(n); }); });
        XML_SetCharacterDataHandler(parser_, [](void* self, const char* s, int len) {
            of(self)->guard([&](Handler& h) { h.text(s, len); });
        });
        // Expat calls this at the start of the declaration, before it reads any entity declared
        // inside, so the refusal comes before an entity can be defined.
        XML_SetStartDoctypeDeclHandler(parser_, [](void* self, const char*, const char*, const char*, int) {
            of(self)->guard([](Handler&) { throw ReaderFailure("document type declarations are not accepted"); });
        });
    }
    ~Parser() { XML_ParserFree(parser_); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // Feeds one chunk (the last one empty); throws what a handler threw or the
    // XML error of the entry.
    void feed(const std::string& entry, int length, bool last)
    {
        const XML_Status status = XML_ParseBuffer(parser_, length, last);
        // Checked before the status: stopping the parser also makes expat report an error, and its
        // general "aborted" message would hide the real cause, such as an exceeded limit.
        if (error_)
            std::rethrow_exception(error_);
        if (status == XML_STATUS_ERROR)
            throw ReaderFailure(entry + ": " + XML_ErrorString(XML_GetErrorCode(parser_)) + " (line " +
                                std::to_string(XML_GetCurrentLineNumber(parser_)) + ")");
    }
    void* buffer(int length)
    {
        void* b = XML_GetBuffer(parser_, length);
        if (!b)
            throw std::bad_alloc();
        return b;
    }

private:
    static Parser* of(void* self) { return static_cast<Parser*>(self); }
    template <class F>
    void guard(F&& f)
    {
        // Expat may still make a few callbacks after being stopped. They are dropped so that the
        // handler does not go on from a half-finished state and the first error is the one kept.
        if (error_)
            return;
        try {
            f(handler_);
        } catch (...) {
            // Expat is C code, and an exception must not unwind through it. The exception is
            // stored here and feed() raises it again once expat has returned.
            error_ = std::current_exception();
            XML_StopParser(parser_, XML_FALSE);
        }
    }

    Handler& handler_;
    XML_Parser parser_;
    std::exception_ptr error_;
};

struct Relationship {
    std::string type;
    std::string target;
};

// Reads a .rels part. The map by_id answers which part a sheet's id refers to, with a later
// duplicate id replacing an earlier one; in_order also keeps relationships without an id, for
// lookups by type.
struct RelsHandler {
    QHash<QByteArray, Relationship> by_id;
    std::vector<Relationship> in_order;
    void start(const char* name, const char** atts)
    {
        if (!is(name, "Relationship"))
            return;
        const char* id = attribute(atts, "Id");
        const char* type = attribute(atts, "Type");
        const char* target = attribute(atts, "Target");
        // A relationship lacking its type or target cannot be followed, so it is left out instead
        // of failing the workbook.
        if (!type || !target)
            return;
        Relationship r{type, target};
        if (id)
            by_id.insert(QByteArray(id), r);
        in_order.push_back(r);
    }
    void end(const char*) {}
    void text(const char*, int) {}
};

// Collects from the workbook part what each_sheet needs. The vectors sheet_ids and sheet_names run
// in parallel: entry i of both describes the same sheet, so they must grow together.
struct WorkbookHandler {
    bool date1904 = false;
    std::vector<std::string> sheet_ids;
    std::vector<std::string> sheet_names;
    // The sheet shown when the workbook opens: `activeTab` of its first view,
    // an index into the sheets in workbook order.
    long active_tab = 0;
    bool view_seen = false;
    void start(const char* name, const char** atts)
    {
        // Later views are ignored, even when the first one has no activeTab; the index then stays
        // 0, the first sheet.
        if (is(name, "workbookView") && !view_seen) {
            view_seen = true;
            if (const char* v = attribute(atts, "activeTab"))
                active_tab = std::atol(v);
        } else if (is(name, "workbookPr")) {
            const char* v = attribute(atts, "date1904");
            date1904 = v && (std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0);
        } else if (is(name, "sheet")) {
            // The id is the relationship id that leads to the sheet's part, not the sheetId
            // attribute. A missing title becomes an empty string to keep the two vectors the same
            // length.
            if (const char* id = attribute(atts, "id")) {
                sheet_ids.emplace_back(id);
                const char* title = attribute(atts, "name");
                sheet_names.emplace_back(title ? title : "");
            }
        }
    }
    void end(const char*) {}
    void text(const char*, int) {}
};

// Collects the text of <t> elements inside <si> or <is>, skipping phonetic runs.
struct RichText {
    bool in_t = false;
    // While this is above zero, a <t> holds a reading aid instead of the string itself, so it does
    // not switch collecting on.
    int phonetic_depth = 0;
    std::string value;
    qint64 length = 0;  // of `value`, in UTF-16 code units
    void start(const char* name)
    {
        if (is(name, "rPh"))
            ++phonetic_depth;
        else if (is(name, "t") && phonetic_depth == 0)
            in_t = true;
    }
    void end(const char* name)
    {
        if (is(name, "rPh"))
            --phonetic_depth;
        else if (is(name, "t"))
            in_t = false;
    }
    void text(const char* s, int len)
    {
        if (!in_t)
            return;
        // The limit is checked before the append, so text beyond it is not stored.
        grow_cell(length, s, len);
        value.append(s, size_t(len));
    }
};

// Builds the table that shared cells index into. The position of an <si> is its index, so an empty
// one must be appended too, or the strings after it would shift by one.
struct SharedStringsHandler {
    const ReadLimits& limits;
    QList<QString> strings;
    bool in_si = false;
    RichText rich;
    void start(const char* name, const char**)
    {
        if (is(name, "si")) {
            // Checked before the new string is collected; the table is held in memory as a whole,
            // so it is bounded by the cell limit.
            if (strings.size() >= limits.max_cells)
                too_large("shared string count");
            in_si = true;
            rich = RichText();
        } else if (in_si) {
            rich.start(name);
        }
    }
    void end(const char* name)
    {
        if (is(name, "si")) {
            strings.append(QString::fromUtf8(rich.value.data(), qsizetype(rich.value.size())));
            in_si = false;
        } else if (in_si) {
            rich.end(name);
        }
    }
    // No check of in_si is needed: rich.in_t is set only through rich.start, which is called only
    // inside an <si>.
    void text(const char* s, int len) { rich.text(s, len); }
};

// Removes quoted literals, escaped characters and bracketed sections (colours,
// locales, conditions) before looking for date and time letters.
bool is_date_format(const std::string& code)
{
    std::string stripped;
    bool in_quote = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (in_quote) {
            in_quote = c != '"';
        } else if (c == '"') {
            in_quote = true;
        } else if (c == '\\' || c == '_' || c == '*') {
            // The character after a backslash, an underscore or an asterisk is literal, sets a
            // width or is repeated as filler, so it is skipped along with the mark: \d must not
            // count as a day.
            ++i;
        } else if (c == '[') {
            const size_t close = code.find(']', i);
            if (close == std::string::npos)
                break;
            // Continues after the closing bracket. If a bracket is left open, the loop ends and
            // the text gathered so far decides.
            i = close;
        } else if (c == ';') {
            // Only the first section of the format, the one before the first semicolon, is
            // considered.
            break;
        } else {
            stripped += c;
        }
    }
    for (char c : stripped)
        if (std::strchr("dmyhsDMYHS", c))
            return true;
    return false;
}

// These formats are identified by number alone and usually have no numFmt entry in the file, so
// their code cannot be examined.
bool is_builtin_date_format(int id)
{
    return (id >= 14 && id <= 22) || (id >= 45 && id <= 47);
}

// Turns the styles part into one flag for each cell format: a cell's s attribute is an index into
// xf_is_date. The flags are settled as each xf is read, so they rely on the numFmt elements coming
// before cellXfs.
struct StylesHandler {
    QHash<int, bool> custom_is_date;
    std::vector<bool> xf_is_date;
    // Other lists in the styles part, such as cellStyleXfs, also hold xf elements. Counting those
    // would shift the indexes that cells use.
    bool in_cell_xfs = false;
    void start(const char* name, const char** atts)
    {
        if (is(name, "numFmt")) {
            const char* id = attribute(atts, "numFmtId");
            const char* code = attribute(atts, "formatCode");
            if (id && code)
                custom_is_date.insert(std::atoi(id), is_date_format(code));
        } else if (is(name, "cellXfs")) {
            in_cell_xfs = true;
        } else if (in_cell_xfs && is(name, "xf")) {
            const char* id = attribute(atts, "numFmtId");
            const int fmt = id ? std::atoi(id) : 0;
            // A format defined in the file wins over the built-in meaning of the same number. An
            // xf without numFmtId counts as format 0, which is not a built-in date.
            xf_is_date.push_back(custom_is_date.contains(fmt) ? custom_is_date.value(fmt)
                                                              : is_builtin_date_format(fmt));
        }
    }
    void end(const char* name)
    {
        if (is(name, "cellXfs"))
            in_cell_xfs = false;
    }
    void text(const char*, int) {}
};

enum class CellType { Number, Shared, Inline, FormulaText, Boolean, Error, IsoDate };

// The whole part of the value is a day count from the epoch and the fraction is the time of day:
// 1.5 in the 1900 system gives 1900-01-01 12:00, and 0.25 gives the plain time 06:00. Values that
// are not finite or are out of range stay numbers.
QVariant serial_to_datetime(double value, bool date1904)
{
    if (!std::isfinite(value) || value < -700000 || value > 2958466)
        return value;
    // Rounding down, not towards zero, keeps the fraction between 0 and 1 for negative values:
    // -1.25 becomes day -2 and fraction 0.75, which is 18:00.
    const double day = std::floor(value);
    const double fraction = value - day;
    qint64 ms = std::llround(std::nearbyint(fraction * 86400.0 * 1000.0));
    // Rounding can bring a value just below 1 to a full 86,400,000 milliseconds, which is no valid
    // time of day. It then falls through to the date branch, where addMSecs carries it into the
    // next day.
    if (value >= 0 && value < 1 && ms < 86400000)
        return QTime::fromMSecsSinceStartOfDay(int(ms));
    qint64 days = qint64(day);
    QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    // The 1900 system counts a 29 February 1900 that did not exist. The epoch of 30 December 1899
    // is right from serial 61 (1 March 1900) on; earlier serials need one day more, so 1 gives 1
    // January and 59 gives 28 February.
    if (!date1904 && value > 0 && value < 60)
        days += 1;
    return QDateTime(epoch.addDays(days), QTime(0, 0), Qt::UTC).addMSecs(ms);
}

// "42" gives an integer, "42.0" and "4.2e1" give doubles, and text that is no number comes back
// whole, with its spaces. std::from_chars ignores the locale but accepts neither leading spaces
// nor a plus sign, so those are skipped first.
QVariant number_value(const std::string& text)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(*begin)))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(end[-1])))
        --end;
    if (begin < end && *begin == '+')
        ++begin;
    const bool real = std::find_if(begin, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; }) != end;
    if (!real) {
        qint64 n = 0;
        const auto [ptr, ec] = std::from_chars(begin, end, n);
        // Both checks matter: ptr must reach the end, or "12abc" would pass as 12. An integer too
        // large for 64 bits fails here and is read as a double below.
        if (ec == std::errc() && ptr == end)
            return n;
    }
    double d = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, d);
    if (ec == std::errc() && ptr == end)
        return d;
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Builds the rows of one worksheet from expat's events. The flags track the nesting sheetData,
// row, c, then v or is; text is gathered while v or is is open and turned into a value when the
// cell closes. The referenced strings, styles and budgets must outlive the handler.
struct SheetHandler {
    const QList<QString>& shared;
    const std::vector<bool>& xf_is_date;
    bool date1904;
    CellBudget& budget;
    TextBudget& text_budget;
    const ReadLimits& limits;

    Rows rows;
    qint64 width = 0;
    bool in_sheet_data = false;
    bool in_row = false;
    bool in_cell = false;
    bool in_v = false;
    bool in_is = false;
    bool has_v = false;
    // Tells a cell with an <is> element, even an empty one, from a cell without: the first gives
    // empty text, the second a null value.
    bool in_is_seen = false;
    qint64 column = -1;  // 0-based column of the current cell
    CellType type = CellType::Number;
    bool date_style = false;
    std::string v;
    qint64 v_length = 0;
    RichText inline_text;

    SheetHandler(const QList<QString>& s, const std::vector<bool>& x, bool d1904, CellBudget& b, TextBudget& t,
                 const ReadLimits& l)
        : shared(s), xf_is_date(x), date1904(d1904), budget(b), text_budget(t), limits(l)
    {
    }

    // Reads the letters as a base-26 number whose digits run from 1 to 26, then makes it 0-based:
    // "AB12" gives 1*26+2-1 = 27. The digits are ignored, since the row is set by the <row>
    // element.
    static qint64 column_of(const char* ref)
    {
        qint64 col = 0;
        int letters = 0;
        for (; *ref; ++ref) {
            const char c = *ref;
            if (c >= 'A' && c <= 'Z')
                col = col * 26 + (c - 'A' + 1);
            else if (c >= 'a' && c <= 'z')
                col = col * 26 + (c - 'a' + 1);
            else
                break;
            // Three letters reach at most index 18,277 (ZZZ), so the sum cannot overflow however
            // long the reference is.
            if (++letters > 3)
                throw ReaderFailure(std::string("invalid cell reference"));
        }
        if (letters == 0)
            throw ReaderFailure(std::string("invalid cell reference"));
        return col - 1;
    }

    void start_row(const char** atts)
    {
        // A row without a number takes the next free position.
        qint64 number = rows.size() + 1;
        if (const char* r = attribute(atts, "r")) {
            qint64 parsed = 0;
            const auto [ptr, ec] = std::from_chars(r, r + std::strlen(r), parsed);
            if (ec != std::errc() || parsed < 1)
                throw ReaderFailure(std::string("invalid row number"));
            number = parsed;
        }
        // The budget sees the row number before the gap is filled, since a few bytes of XML can
        // name a very distant row.
        budget.add_row(number);
        // Sheets leave out empty rows, so gaps are filled to keep positions: with 2 rows read and
        // r="5", rows 3 and 4 are added empty and the new row becomes the fifth.
        while (rows.size() < number - 1)
            rows.append(Row());
        rows.append(Row());
        in_row = true;
        column = -1;
    }

    void start_cell(const char** atts)
    {
        const char* r = attribute(atts, "r");
        // A cell without a reference follows the one before it; start_row sets the column to -1 so
        // that the first such cell lands in column 0.
        column = r ? column_of(r) : column + 1;
        if (column >= limits.max_columns)
            too_large("column count");
        const char* t = attribute(atts, "t");
        // A missing or unknown type is read as a number, and number_value falls back to text if it
        // is not one.
        type = CellType::Number;
        if (t) {
            if (!std::strcmp(t, "s")) type = CellType::Shared;
            else if (!std::strcmp(t, "inlineStr")) type = CellType::Inline;
            else if (!std::strcmp(t, "str")) type = CellType::FormulaText;
            else if (!std::strcmp(t, "b")) type = CellType::Boolean;
            else if (!std::strcmp(t, "e")) type = CellType::Error;
            else if (!std::strcmp(t, "d")) type = CellType::IsoDate;
        }
        date_style = false;
        if (const char* s = attribute(atts, "s")) {
            const long index = std::atol(s);
            // An index outside the style table, or a workbook without styles, means no date style,
            // so the value stays a plain number.
            date_style = index >= 0 && size_t(index) < xf_is_date.size() && xf_is_date[size_t(index)];
        }
        in_cell = true;
        has_v = false;
        v.clear();
        v_length = 0;
        inline_text = RichText();
    }

    QVariant cell_value() const
    {
        // Inline text normally sits in <is>. If the cell has a <v> as well, that is used instead,
        // through the Inline case below.
        if (type == CellType::Inline && !has_v) {
            if (!in_is_seen)
                return {};
            return QString::fromUtf8(inline_text.value.data(), qsizetype(inline_text.value.size()));
        }
        if (!has_v)
            return {};
        const QString text = QString::fromUtf8(v.data(), qsizetype(v.size()));
        switch (type) {
        case CellType::Shared: {
            bool ok = false;
            const qlonglong index = text.trimmed().toLongLong(&ok);
            if (!ok || index < 0 || index >= shared.size())
                throw ReaderFailure(std::string("shared string index out of range"));
            // Returns the table's string; end_cell charges its length to the text budget for each
            // cell that shows it.
            return shared[index];
        }
        case CellType::Inline:
        case CellType::FormulaText:
        case CellType::Error:
            return text;
        case CellType::Boolean: return text.trimmed().toInt() != 0;
        case CellType::IsoDate: {
            QDateTime dt = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
            if (!dt.isValid())
                return text;
            // Changes the time specification without converting the clock time, so the date reads
            // as written whatever the machine's time zone, in line with the UTC results of
            // serial_to_datetime.
            dt.setTimeSpec(Qt::UTC);
            return dt;
        }
        case CellType::Number: {
            QVariant n = number_value(v);
            if (date_style && n.typeId() != QMetaType::QString)
                return serial_to_datetime(n.toDouble(), date1904);
            return n;
        }
        }
        return {};
    }

    void end_cell()
    {
        QVariant value = cell_value();
        // Charged after the value is known, so shared, inline and formula text and unparsed
        // numbers are counted in the same way.
        if (value.typeId() == QMetaType::QString)
            text_budget.add(value.toString().size());
        Row& row = rows.last();
        if (column >= row.size()) {
            // Skipped columns are paid for before they are created. With 2 values in the row and a
            // cell in column index 5, 4 cells are charged: three nulls and the value.
            budget.add_cells(column + 1 - row.size());
            while (row.size() < column)
                row.append(QVariant());
            row.append(std::move(value));
        } else {
            // A cell naming a column the row already holds replaces the value there and adds no
            // cells.
            row[column] = std::move(value);
        }
        // The widest row so far; each_sheet passes it to the budget's pad() once the sheet is
        // read.
        width = std::max<qint64>(width, row.size());
        in_cell = false;
    }

    void start(const char* name, const char** atts)
    {
        const char* n = local_name(name);
        // Everything before sheetData, such as column widths and views, is passed over here
        // without being examined.
        if (!in_sheet_data) {
            in_sheet_data = !std::strcmp(n, "sheetData");
            return;
        }
        if (in_cell) {
            if (!std::strcmp(n, "v")) {
                in_v = true;
                has_v = true;
            } else if (!std::strcmp(n, "is")) {
                in_is = true;
                in_is_seen = true;
            } else if (in_is) {
                inline_text.start(name);
            }
        } else if (!std::strcmp(n, "row")) {
            // Any other element between rows is ignored. A cell is accepted only inside a row,
            // because end_cell writes to rows.last().
            start_row(atts);
        } else if (!std::strcmp(n, "c") && in_row) {
            in_is_seen = false;
            start_cell(atts);
        }
    }

    void end(const char* name)
    {
        const char* n = local_name(name);
        if (!in_sheet_data)
            return;
        if (in_cell) {
            if (!std::strcmp(n, "v"))
                in_v = false;
            else if (!std::strcmp(n, "is"))
                in_is = false;
            else if (!std::strcmp(n, "c"))
                end_cell();
            else if (in_is)
                inline_text.end(name);
        } else if (!std::strcmp(n, "row")) {
            in_row = false;
        } else if (!std::strcmp(n, "sheetData")) {
            in_sheet_data = false;
        }
    }

    void text(const char* s, int len)
    {
        if (in_v) {
            grow_cell(v_length, s, len);
            v.append(s, size_t(len));
        } else if (in_is) {
            inline_text.text(s, len);
        }
    }
};

// Resolves a relationship target against the folder of the part that holds it.
std::string resolve(const std::string& base_folder, const std::string& target)
{
    std::string path = !target.empty() && target[0] == '/' ? target.substr(1) : base_folder + target;
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        const std::string part = path.substr(start, slash - start);
        if (part == "..") {
            // A ".." above the root of the archive is ignored, so the result cannot begin with
            // one.
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    std::string out;
    for (const std::string& p : parts)
        out += (out.empty() ? "" : "/") + p;
    return out;
}

// The relationships of "xl/workbook.xml" are in "xl/_rels/workbook.xml.rels".
std::string rels_of(const std::string& part)
{
    const size_t slash = part.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    return folder + "_rels/" + file + ".rels";
}

std::string folder_of(const std::string& part)
{
    const size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

template <class Handler>
void parse_part(Archive& archive, const std::string& name, Handler& handler, qint64& unpacked,
                const ReadLimits& limits)
{
    // A new expat parser for each entry, because one that has been fed its last chunk cannot begin
    // another document.
    Parser<Handler> parser(handler);
    archive.parse(name, parser, unpacked, limits);
}

// Reads the worksheets in workbook order (hidden ones included) and hands each
// to `take` with its title, until `take` answers false. With `active_only`,
// only the active sheet, or the first worksheet when the active one is none.
void each_sheet(Archive& archive, const ReadLimits& limits,
                const std::function<bool(const QString& title, Rows&& rows)>& take, bool active_only = false)
{
    // One counter for all entries read, so many small parts are limited together just as one large
    // part is.
    qint64 unpacked = 0;
    // The usual place, kept when the root relationships are absent or name no office document.
    std::string workbook = "xl/workbook.xml";
    if (archive.has("_rels/.rels")) {
        RelsHandler root;
        parse_part(archive, "_rels/.rels", root, unpacked, limits);
        for (const Relationship& r : root.in_order)
            if (ends_with(r.type, "/officeDocument"))
                workbook = resolve(std::string(), r.target);
    }
    WorkbookHandler book;
    parse_part(archive, workbook, book, unpacked, limits);

    RelsHandler rels;
    const std::string rels_name = rels_of(workbook);
    if (archive.has(rels_name))
        parse_part(archive, rels_name, rels, unpacked, limits);
    const std::string folder = folder_of(workbook);

    // Both tables must be complete before the first sheet is parsed, as cells refer to them by
    // index. If a part is missing its table stays empty: styled dates then remain numbers, and a
    // cell that uses a shared string is refused.
    SharedStringsHandler strings{limits, {}, false, {}};
    StylesHandler styles;
    for (const Relationship& r : rels.in_order) {
        const std::string part = resolve(folder, r.target);
        if (ends_with(r.type, "/sharedStrings") && archive.has(part))
            parse_part(archive, part, strings, unpacked, limits);
        else if (ends_with(r.type, "/styles") && archive.has(part))
            parse_part(archive, part, styles, unpacked, limits);
    }

    // The sheet list can also name chart sheets and the like, which have no cell rows. Those, and
    // ids without a relationship, are skipped.
    const auto worksheet = [&](std::size_t i) {
        const auto found = rels.by_id.constFind(QByteArray::fromStdString(book.sheet_ids[i]));
        return found != rels.by_id.constEnd() && ends_with(found->type, "/worksheet");
    };
    TextBudget text(limits);
    // The number of sheets stands for "none". If it stays so with active_only set, no index
    // matches in the loop below and take is not called.
    std::size_t only = book.sheet_ids.size();
    if (active_only) {
        if (book.active_tab >= 0 && std::size_t(book.active_tab) < book.sheet_ids.size()
            && worksheet(std::size_t(book.active_tab)))
            only = std::size_t(book.active_tab);
        else
            for (std::size_t i = 0; i < book.sheet_ids.size() && only == book.sheet_ids.size(); ++i)
                if (worksheet(i))
                    only = i;
    }
    for (std::size_t i = 0; i < book.sheet_ids.size(); ++i) {
        if (!worksheet(i) || (active_only && i != only))
            continue;
        const auto found = rels.by_id.constFind(QByteArray::fromStdString(book.sheet_ids[i]));
        CellBudget budget(limits);
        SheetHandler sheet(strings.strings, styles.xf_is_date, book.date1904, budget, text, limits);
        parse_part(archive, resolve(folder, found->target), sheet, unpacked, limits);
        budget.pad(sheet.rows, sheet.width);
        // The rows are moved out, so the handler is finished with here. Stopping early also means
        // that later sheets are not inflated.
        if (!take(QString::fromStdString(book.sheet_names[i]), std::move(sheet.rows)))
            return;
    }
}

// Offers every worksheet to the chooser, so the callback always asks for more, and returns the
// rows the chooser settles on.
Rows read_workbook(Archive& archive, const ReadLimits& limits, const SheetScore& score)
{
    SheetChooser chooser(score);
    each_sheet(archive, limits, [&](const QString&, Rows&& rows) {
        chooser.offer(std::move(rows));
        return true;
    });
    return chooser.take();
}

}  // namespace

Rows _rows_from_xlsx_bytes(const QByteArray& data, const ReadLimits& limits, const SheetScore& score)
{
    Archive archive(data);
    return read_workbook(archive, limits, score);
}

void _each_xlsx_sheet(const QString& path, const std::function<bool(const QString&, Rows&&)>& take,
                      const ReadLimits& limits)
{
    Archive archive(path);
    each_sheet(archive, limits, take);
}

std::pair<QString, Rows> active_xlsx_sheet(const QString& path, const ReadLimits& limits)
{
    Archive archive(path);
    // Stays an empty title with no rows if the workbook has no worksheet.
    std::pair<QString, Rows> sheet;
    each_sheet(
        archive, limits,
        [&](const QString& title, Rows&& rows) {
            sheet = {title, std::move(rows)};
            return false;
        },
        true);
    return sheet;
}

Rows _rows_from_xlsx(const QString& path, const ReadLimits& limits, const SheetScore& score)
{
    const QString suffix = file_suffix(path);
    // These suffixes are opened by path, so libzip reads the file as it needs it; a file with
    // another suffix is first read into memory by read_file, under the same limits, and opened
    // from there.
    if (suffix == QLatin1String(".xlsx") || suffix == QLatin1String(".xlsm") || suffix == QLatin1String(".xltx")) {
        Archive archive(path);
        return read_workbook(archive, limits, score);
    }
    return _rows_from_xlsx_bytes(read_file(path, limits), limits, score);
}

}  // namespace app::core::readers
