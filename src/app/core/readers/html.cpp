// HTML reader: the tables of a page saved as a spreadsheet, collected from the
// events of libxml2's HTML parser.
//
// The collector follows the tags as they are written: libxml2 also reports the
// end of elements it closes on its own (a cell left open when the next one
// starts), and such implied ends are recognised by looking at the source just
// read and ignored, so a cell or row without its end tag contributes nothing.
// A cell closed on itself ("<td/>") is an empty cell.
#include "app/core/readers/readers.h"

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>

#include <cstring>
#include <exception>
#include <memory>

namespace app::core::readers {

namespace {

struct TableParser {
    QList<Rows> tables;
    Rows rows;
    std::optional<Row> row;
    std::optional<QString> cell;
    htmlParserCtxtPtr context = nullptr;
    CellBudget* budget = nullptr;
    std::exception_ptr error;

    void handle_starttag(const char* tag)
    {
        if (!std::strcmp(tag, "table"))
            rows = Rows();
        else if (!std::strcmp(tag, "tr"))
            row = Row();
        else if (!std::strcmp(tag, "td") || !std::strcmp(tag, "th"))
            cell = QString();
    }

    void handle_endtag(const char* tag)
    {
        if (!std::strcmp(tag, "td") || !std::strcmp(tag, "th")) {
            if (cell && row) {
                row->append(cell->simplified());
                budget->add_cells(1);
                cell.reset();
            }
        } else if (!std::strcmp(tag, "tr")) {
            if (row) {
                rows.append(std::move(*row));
                budget->add_row(rows.size());
                row.reset();
            }
        } else if (!std::strcmp(tag, "table")) {
            if (!rows.isEmpty()) {
                tables.append(std::move(rows));
                rows = Rows();
            }
        }
    }

    void handle_data(const char* data, int length)
    {
        if (cell)
            cell->append(QString::fromUtf8(data, length));
    }

    // True when the text just consumed is "</tag" and ">" (blanks allowed
    // before the ">"): an end tag written in the page, not one libxml2 implied.
    bool written_end_tag(const char* tag) const
    {
        const xmlParserInputPtr input = context->input;
        if (!input || !input->cur || !input->base)
            return false;
        const char* base = reinterpret_cast<const char*>(input->base);
        const char* p = reinterpret_cast<const char*>(input->cur);
        if (p <= base || p[-1] != '>')
            return false;
        --p;
        while (p > base && (p[-1] == ' ' || p[-1] == '\t' || p[-1] == '\n' || p[-1] == '\r' || p[-1] == '\f'))
            --p;
        const size_t length = std::strlen(tag);
        if (size_t(p - base) < length + 2)
            return false;
        p -= length;
        return p[-2] == '<' && p[-1] == '/' && strncasecmp(p, tag, length) == 0;
    }

    // True when the text just consumed is a start tag of `tag` closed on itself
    // ("<td/>", "<td class=x />"): libxml2 ends such an element at once, and the
    // cell must count, empty, so that the cells after it keep their columns.
    bool written_empty_element(const char* tag) const
    {
        const xmlParserInputPtr input = context->input;
        if (!input || !input->cur || !input->base)
            return false;
        const char* base = reinterpret_cast<const char*>(input->base);
        const char* end = reinterpret_cast<const char*>(input->cur);
        if (end - base < 3 || end[-1] != '>' || end[-2] != '/')
            return false;
        const char* open = end - 2;
        while (open > base && *open != '<')
            --open;
        if (*open != '<')
            return false;
        const size_t length = std::strlen(tag);
        const char* name = open + 1;
        if (size_t(end - name) < length || strncasecmp(name, tag, length) != 0)
            return false;
        const char after = name[length];
        return after == '/' || after == ' ' || after == '\t' || after == '\n' || after == '\r' || after == '\f';
    }
};

TableParser* parser_of(void* context)
{
    return static_cast<TableParser*>(static_cast<htmlParserCtxtPtr>(context)->_private);
}

// Exceptions never cross libxml2's frames: the parse is stopped and the error
// raised again once libxml2 has returned.
template <class F>
void guarded(void* context, F&& f)
{
    TableParser* p = parser_of(context);
    if (p->error)
        return;
    try {
        f(p);
    } catch (...) {
        p->error = std::current_exception();
        xmlStopParser(static_cast<htmlParserCtxtPtr>(context));
    }
}

// libxml2 reports the tags in lower case; script and style text comes as CDATA.
htmlSAXHandler table_events()
{
    htmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.startElement = [](void* ctx, const xmlChar* name, const xmlChar**) {
        guarded(ctx, [&](TableParser* p) { p->handle_starttag(reinterpret_cast<const char*>(name)); });
    };
    sax.endElement = [](void* ctx, const xmlChar* name) {
        guarded(ctx, [&](TableParser* p) {
            const char* tag = reinterpret_cast<const char*>(name);
            if (p->written_end_tag(tag) || p->written_empty_element(tag))
                p->handle_endtag(tag);
        });
    };
    const auto data = [](void* ctx, const xmlChar* text, int length) {
        guarded(ctx, [&](TableParser* p) { p->handle_data(reinterpret_cast<const char*>(text), length); });
    };
    sax.characters = data;
    sax.ignorableWhitespace = data;
    sax.cdataBlock = data;
    return sax;
}

}  // namespace

Rows _rows_from_html_bytes(const QByteArray& data, const ReadLimits& limits, const SheetScore& score)
{
    if (data.size() > limits.max_file_bytes)
        too_large("file size");
    const QByteArray utf8 = decode_text(data).toUtf8();
    if (utf8.isEmpty())
        return {};

    CellBudget budget(limits);
    TableParser collector;
    collector.budget = &budget;
    htmlSAXHandler sax = table_events();
    std::unique_ptr<htmlParserCtxt, void (*)(htmlParserCtxtPtr)> context(
        htmlCreateMemoryParserCtxt(utf8.constData(), int(utf8.size())), htmlFreeParserCtxt);
    if (!context)
        throw std::bad_alloc();
    std::memcpy(context->sax, &sax, sizeof sax);
    context->_private = &collector;
    context->userData = context.get();
    collector.context = context.get();
    htmlCtxtUseOptions(context.get(),
                       HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC);
    xmlSwitchEncoding(context.get(), XML_CHAR_ENCODING_UTF8);
    htmlParseDocument(context.get());
    if (collector.error)
        std::rethrow_exception(collector.error);

    SheetChooser chooser(score);
    for (Rows& table : collector.tables)
        chooser.offer(std::move(table));
    return chooser.take();
}

Rows _rows_from_html(const QString& path, const ReadLimits& limits, const SheetScore& score)
{
    return _rows_from_html_bytes(read_file(path, limits), limits, score);
}

}  // namespace app::core::readers
