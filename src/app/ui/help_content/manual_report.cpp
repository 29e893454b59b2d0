// Converting the manual's HTML into report blocks. The tag set is small and
// fixed (the bodies are ours), so a plain tokenizer does: block tags open and
// close blocks, inline tags change the look of the runs collected in between.
#include "app/ui/help_content/manual_report.h"

#include "app/config.h"

#include <QRegularExpression>

namespace app::ui::help_content {

namespace E = app::reports::engine;

namespace {

// Reads HTML from left to right and appends the matching blocks to a report. to_blocks() starts a
// Converter whose run() splits the input into text and tags: text() collects styled runs, tag()
// changes the state, and flush() turns the collected runs into the block that the current kind
// asks for. Table cells take another path, through take_cell() into rows that end_table() puts out
// as one table or as list items. Because flush() reads the state of the block being finished, it
// must run before that state changes. html_report(), article_report() and manual_report() wrap
// this in a report with the manual's page settings.
struct Tag {
    QString name;
    bool closing = false;
    QMap<QString, QString> attrs;
};

// Takes what stands between the angle brackets. For "td style='color:#B91C1C'" the name is "td"
// and attrs holds "style" with the value color:#B91C1C, its quotes removed. Tag and attribute
// names become lower case because later comparisons are exact; values keep their case.
Tag parse_tag(const QString& raw)
{
    static const QRegularExpression attr(QStringLiteral("([a-zA-Z-]+)\\s*=\\s*(\"[^\"]*\"|'[^']*'|[^\\s>]+)"));
    Tag tag;
    QString body = raw.trimmed();
    if (body.startsWith(QLatin1Char('/'))) {
        tag.closing = true;
        body = body.mid(1);
    }
    // Drops the slash of a self-closed tag, so "br/" and "br" give the same name.
    if (body.endsWith(QLatin1Char('/')))
        body.chop(1);
    const qsizetype space = body.indexOf(QRegularExpression(QStringLiteral("\\s")));
    tag.name = (space < 0 ? body : body.left(space)).toLower();
    auto found = attr.globalMatch(space < 0 ? QString() : body.mid(space));
    while (found.hasNext()) {
        const auto m = found.next();
        QString value = m.captured(2);
        if (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\'')))
            value = value.mid(1, value.size() - 2);
        tag.attrs.insert(m.captured(1).toLower(), value);
    }
    return tag;
}

// One property of an inline style ("color", "background"), or empty.
QString style_value(const QString& style, const QString& property)
{
    for (const QString& part : style.split(QLatin1Char(';'))) {
        const qsizetype colon = part.indexOf(QLatin1Char(':'));
        if (colon > 0 && part.left(colon).trimmed().toLower() == property)
            return part.mid(colon + 1).trimmed();
    }
    return {};
}

// Handles only these six entities; any other stays in the text as written.
QString decode_entities(QString text)
{
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    // Must come last. Otherwise "&amp;lt;", which stands for the visible text "&lt;", would first
    // become "&lt;" and then "<".
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

// Cells longer than this make a table print as a list.
constexpr int LONG_CELL = 48;

// A tag not listed here is skipped, but the text inside it is kept. A new tag needs both an entry
// here and a branch in Converter::tag().
const QStringList KNOWN = {
    QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3"), QStringLiteral("h4"), QStringLiteral("p"),
    QStringLiteral("br"), QStringLiteral("ol"), QStringLiteral("ul"), QStringLiteral("li"), QStringLiteral("b"),
    QStringLiteral("strong"), QStringLiteral("u"), QStringLiteral("span"), QStringLiteral("table"),
    QStringLiteral("tr"), QStringLiteral("th"), QStringLiteral("td"), QStringLiteral("div"), QStringLiteral("hr"),
};

// One object converts one piece of HTML, as open lists, looks and rows live in its fields. It
// holds the report by reference, so the report must outlive it; the list of unknown tags may be
// null.
class Converter {
public:
    Converter(E::Report& report, QStringList* unknown) : r_(report), unknown_(unknown) {}

    // The first ">" after a "<" ends the tag, even within quotes, so attribute values must not
    // contain one. A "<" that is never closed is kept as text together with all that follows it.
    void run(const QString& html)
    {
        qsizetype at = 0;
        while (at < html.size()) {
            const qsizetype open = html.indexOf(QLatin1Char('<'), at);
            if (open < 0) {
                text(html.mid(at));
                break;
            }
            text(html.mid(at, open - at));
            const qsizetype close = html.indexOf(QLatin1Char('>'), open);
            if (close < 0) {
                text(html.mid(open));
                break;
            }
            tag(parse_tag(html.mid(open + 1, close - open - 1)));
            at = close + 1;
        }
        // Puts out a last block that no closing tag has ended.
        flush();
    }

private:
    // The whole look inside an open inline tag, inherited parts included, so removing the last one
    // brings back the look around it. The tag name is kept for pop_look() to find.
    struct Look {
        QString tag;
        bool bold = false;
        bool underline = false;
        QString color;
        bool ltr = false;
    };
    // Decides what flush() makes of the collected runs; Cell makes it leave them for take_cell().
    enum class Kind { Para, Heading2, Heading3, Heading4, Heading1, Item, Cell };

    E::Report& r_;
    QStringList* unknown_;
    // The text of the block being read; neighbouring runs differ in look, because append() joins
    // equal ones.
    QList<E::Run> runs_;
    QList<Look> looks_;
    Kind kind_ = Kind::Para;
    QString para_color_;
    QString note_kind_;
    bool hint_ = false;
    QList<int> lists_;  // per open list: the next number, or -1 for bullets
    bool in_table_ = false;
    QList<QList<E::Cell>> rows_;
    // True until a td cell closes in the current row. The result goes into rows_all_th_ at the end
    // of the row, one entry per row of rows_.
    bool row_all_th_ = true;
    QList<bool> rows_all_th_;
    QString cell_color_;
    bool cell_th_ = false;

    Look current() const { return looks_.isEmpty() ? Look{} : looks_.last(); }

    // Line breaks and indentation in the source count as one space. At the start of a block blank
    // text is dropped, but between two runs the space is kept, or the words of two neighbouring
    // bold parts would join.
    void text(const QString& raw)
    {
        QString t = decode_entities(raw);
        t.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
        if (t.isEmpty())
            return;
        if (runs_.isEmpty() && t.trimmed().isEmpty())
            return;
        append(t);
    }

    // Extends the last run when the look is the same, so a new run starts only where the look
    // really changes.
    void append(const QString& t)
    {
        const Look look = current();
        if (!runs_.isEmpty()) {
            E::Run& last = runs_.last();
            if (last.bold == look.bold && last.underline == look.underline && last.color == look.color &&
                last.ltr == look.ltr) {
                last.text += t;
                return;
            }
        }
        runs_.append(E::Run{t, look.bold, look.underline, look.color, look.ltr});
    }

    QString plain() const
    {
        QString out;
        for (const E::Run& run : runs_)
            out += run.text;
        return out;
    }

    // Strips the spaces at both ends of the collected runs.
    void trim_runs()
    {
        // Blank runs at either end go first. After that the outer runs hold at least one visible
        // character, so the loops below stop before emptying them.
        while (!runs_.isEmpty() && runs_.first().text.trimmed().isEmpty())
            runs_.removeFirst();
        while (!runs_.isEmpty() && runs_.last().text.trimmed().isEmpty())
            runs_.removeLast();
        if (runs_.isEmpty())
            return;
        while (runs_.first().text.startsWith(QLatin1Char(' ')))
            runs_.first().text.remove(0, 1);
        while (runs_.last().text.endsWith(QLatin1Char(' ')))
            runs_.last().text.chop(1);
    }

    // Ends the current block; with nothing but blanks collected it adds nothing. The kind and the
    // paragraph's settings stay as they are, for the caller to change afterwards.
    void flush()
    {
        trim_runs();
        if (runs_.isEmpty() || plain().trimmed().isEmpty()) {
            runs_.clear();
            return;
        }
        // Taken after the trimming, so the plain text and the runs handed to the report agree. The
        // headings use only this text, and inline looks within them are dropped.
        const QString t = plain();
        switch (kind_) {
        case Kind::Heading1:
            r_.items.emplace_back(E::Para{t, E::ACCENT, 16, true});
            break;
        case Kind::Heading2:
            r_.items.emplace_back(E::Section{t, {}});
            break;
        case Kind::Heading3:
            r_.items.emplace_back(E::Spacer{1.5});
            r_.items.emplace_back(E::Para{t, QStringLiteral("#0B1733"), 11, true});
            break;
        case Kind::Heading4:
            r_.items.emplace_back(E::Para{t, QStringLiteral("#0B1733"), 10.2, true});
            break;
        case Kind::Item:
            // The counter moves only when an item with text is put out, so an empty item uses no
            // number. The number goes into both the plain text and the runs: the second item of a
            // numbered list starts with "۲. " in each. Bullet lists hold -1 and take the other
            // branch, as does an item outside a list.
            if (!lists_.isEmpty() && lists_.last() >= 0) {
                runs_.prepend(E::Run{_fa(lists_.last()) + QStringLiteral(". ")});
                r_.items.emplace_back(E::Para{_fa(lists_.last()) + QStringLiteral(". ") + t, E::INK, 9.5, false, runs_});
                ++lists_.last();
            } else {
                r_.items.emplace_back(E::Bullet{t, runs_});
            }
            break;
        case Kind::Cell:
            return;  // cells are taken at their closing tag
        case Kind::Para:
            // A background wins over the hint class, and that over the paragraph's own colour,
            // which is used only in the last case.
            if (!note_kind_.isEmpty())
                r_.items.emplace_back(E::Note{t, note_kind_, runs_});
            else if (hint_)
                r_.items.emplace_back(E::Para{t, E::MUTED, 9.5, false, runs_});
            else
                r_.items.emplace_back(E::Para{t, para_color_.isEmpty() ? E::INK : para_color_, 10.2, false, runs_});
            break;
        }
        runs_.clear();
    }

    // Starts from the surrounding look, so a coloured span inside bold text is bold and coloured.
    // A span without a style is pushed too, so that its closing tag finds its own entry and not an
    // outer one.
    void push_look(const Tag& t)
    {
        Look look = current();
        look.tag = t.name;
        if (t.name == QLatin1String("b") || t.name == QLatin1String("strong"))
            look.bold = true;
        if (t.name == QLatin1String("u"))
            look.underline = true;
        if (t.attrs.value(QStringLiteral("dir")).toLower() == QLatin1String("ltr"))
            look.ltr = true;
        const QString color = style_value(t.attrs.value(QStringLiteral("style")), QStringLiteral("color"));
        if (!color.isEmpty())
            look.color = color;
        looks_.append(look);
    }

    // Also removes the looks opened after the matching one: with u opened inside b, closing b ends
    // both. A closing tag without a match changes nothing.
    void pop_look(const QString& name)
    {
        for (qsizetype i = looks_.size() - 1; i >= 0; --i) {
            if (looks_[i].tag == name) {
                looks_.remove(i, looks_.size() - i);
                return;
            }
        }
    }

    void open_block(Kind kind)
    {
        flush();
        kind_ = kind;
    }

    // Goes back to the kind of the surroundings, so that text after a heading in a list is an item
    // again. The paragraph's colour, note and hint are cleared only after the flush, which needs
    // them.
    void end_block()
    {
        flush();
        kind_ = in_table_ ? Kind::Cell : (lists_.isEmpty() ? Kind::Para : Kind::Item);
        para_color_.clear();
        note_kind_.clear();
        hint_ = false;
    }

    // A cell is bold when all its runs are bold or it is a th, and left to right only when all its
    // runs are. A colour on the cell wins; otherwise the first coloured run gives it. An empty
    // cell is still added, as later cells would shift a column without it.
    void take_cell()
    {
        trim_runs();
        E::Cell cell;
        cell.text = plain();
        cell.color = cell_color_;
        bool all_bold = !runs_.isEmpty();
        bool all_ltr = !runs_.isEmpty();
        for (const E::Run& run : runs_) {
            all_bold = all_bold && run.bold;
            all_ltr = all_ltr && run.ltr;
            if (cell.color.isEmpty() && !run.color.isEmpty())
                cell.color = run.color;
        }
        cell.bold = all_bold || cell_th_;
        cell.ltr = all_ltr;
        if (!rows_.isEmpty())
            rows_.last().append(cell);
        row_all_th_ = row_all_th_ && cell_th_;
        runs_.clear();
        // An inline tag left open in a cell must not colour the text after it.
        looks_.clear();
    }

    // A table whose cells hold sentences would be cut to one line per cell on
    // paper: its rows go out as list items instead, the cells one after
    // another, the first in bold, each keeping its colour.
    bool has_sentences() const
    {
        for (const auto& row : rows_)
            for (const E::Cell& cell : row)
                if (cell.text.size() > LONG_CELL)
                    return true;
        return false;
    }

    // Cells "A", "" and "C" give "A — C": an empty cell is left out together with its dash. A
    // first row of th cells only becomes a muted heading line and is not repeated as an item.
    void rows_as_items()
    {
        const bool head = rows_all_th_.value(0);
        if (head) {
            QStringList titles;
            for (const E::Cell& c : rows_.first())
                titles << c.text;
            r_.items.emplace_back(E::Para{titles.join(QStringLiteral(" — ")), E::MUTED, 9, true});
        }
        for (qsizetype i = head ? 1 : 0; i < rows_.size(); ++i) {
            QList<E::Run> runs;
            QString plain_text;
            for (qsizetype c = 0; c < rows_[i].size(); ++c) {
                const E::Cell& cell = rows_[i][c];
                if (cell.text.isEmpty())
                    continue;
                if (!runs.isEmpty()) {
                    runs.append(E::Run{QStringLiteral(" — ")});
                    plain_text += QStringLiteral(" — ");
                }
                // Bold follows the column, not the first cell with text: when column 0 is empty,
                // the next cell is bold only if it was so itself.
                runs.append(E::Run{cell.text, c == 0 || cell.bold, false, cell.color, cell.ltr});
                plain_text += cell.text;
            }
            if (!runs.isEmpty())
                r_.items.emplace_back(E::Bullet{plain_text, runs});
        }
    }

    void end_table()
    {
        in_table_ = false;
        if (rows_.isEmpty())
            return;
        if (has_sentences()) {
            rows_as_items();
            rows_.clear();
            rows_all_th_.clear();
            kind_ = lists_.isEmpty() ? Kind::Para : Kind::Item;
            return;
        }
        E::Table table;
        qsizetype first = 0;
        // Without a heading row the table gets empty headers, as many as the first row has cells,
        // and that row stays in the body.
        if (rows_all_th_.value(0)) {
            for (const E::Cell& c : rows_.first())
                table.headers << c.text;
            first = 1;
        } else {
            for (qsizetype i = 0; i < rows_.first().size(); ++i)
                table.headers << QString();
        }
        for (qsizetype i = first; i < rows_.size(); ++i) {
            QList<E::Cell> row = rows_[i];
            // Every row gets the width of the headers: with three headers, a row of two cells
            // gains an empty one and a row of four loses its last.
            while (row.size() < table.headers.size())
                row.append(E::Cell{});
            table.body.append(row.mid(0, table.headers.size()));
        }
        table.font_size = 9;
        r_.items.emplace_back(table);
        // The next table collects into the same lists, so they must be empty by then.
        rows_.clear();
        rows_all_th_.clear();
        kind_ = lists_.isEmpty() ? Kind::Para : Kind::Item;
    }

    void tag(const Tag& t)
    {
        const QString& n = t.name;
        // Each unknown name is reported once, however often it occurs.
        if (!KNOWN.contains(n)) {
            if (unknown_ && !unknown_->contains(n))
                unknown_->append(n);
            return;
        }
        if (n == QLatin1String("br")) {
            // A line break is added as a character within the current block, with the current
            // look, and does not end the block.
            append(QString(QChar::LineSeparator));
            return;
        }
        if (n == QLatin1String("hr")) {
            flush();
            r_.items.emplace_back(E::Spacer{3});
            return;
        }
        if (n == QLatin1String("b") || n == QLatin1String("strong") || n == QLatin1String("u") ||
            n == QLatin1String("span")) {
            if (t.closing)
                pop_look(n);
            else
                push_look(t);
            return;
        }
        // A div only ends the text before it and may start a new page; it leaves the kind alone.
        // Only page-break-before is read.
        if (n == QLatin1String("div")) {
            flush();
            if (t.closing)
                return;
            if (style_value(t.attrs.value(QStringLiteral("style")), QStringLiteral("page-break-before")) ==
                QLatin1String("always"))
                r_.items.emplace_back(E::Break{});
            return;
        }
        // The digit test keeps two-letter names such as "hr" out, and KNOWN limits the level to 1
        // to 4.
        if (n.size() == 2 && n.front() == QLatin1Char('h') && n.back().isDigit()) {
            if (t.closing) {
                end_block();
                return;
            }
            const int level = n.back().digitValue();
            open_block(level == 1 ? Kind::Heading1
                                  : level == 2 ? Kind::Heading2 : level == 3 ? Kind::Heading3 : Kind::Heading4);
            return;
        }
        if (n == QLatin1String("p")) {
            if (t.closing) {
                end_block();
                return;
            }
            // Inside a table the kind stays Cell, so the flush at the paragraph's end leaves its
            // text to the cell.
            open_block(in_table_ ? Kind::Cell : Kind::Para);
            const QString style = t.attrs.value(QStringLiteral("style"));
            // Upper case makes the comparison independent of how the colour is written. Any other
            // background gives an "info" note.
            const QString bg = style_value(style, QStringLiteral("background")).toUpper();
            if (bg == QLatin1String("#FEF3C7"))
                note_kind_ = QStringLiteral("warn");
            else if (!bg.isEmpty())
                note_kind_ = QStringLiteral("info");
            para_color_ = style_value(style, QStringLiteral("color"));
            hint_ = t.attrs.value(QStringLiteral("class")) == QLatin1String("hint");
            return;
        }
        if (n == QLatin1String("ol") || n == QLatin1String("ul")) {
            // Runs before the list changes, so text in front of a nested list still goes out as
            // the outer item with its number. When the nested list closes, the outer counter goes
            // on where it stopped.
            flush();
            if (t.closing) {
                if (!lists_.isEmpty())
                    lists_.removeLast();
                kind_ = lists_.isEmpty() ? Kind::Para : Kind::Item;
            } else {
                lists_.append(n == QLatin1String("ol") ? 1 : -1);
                kind_ = Kind::Item;
            }
            return;
        }
        if (n == QLatin1String("li")) {
            flush();
            kind_ = Kind::Item;
            return;
        }
        if (n == QLatin1String("table")) {
            if (t.closing) {
                end_table();
            } else {
                // The text before the table belongs to the block before it and must go out while
                // the old kind is set. There is one set of rows, so tables cannot be nested.
                flush();
                in_table_ = true;
                kind_ = Kind::Cell;
            }
            return;
        }
        if (n == QLatin1String("tr")) {
            if (!t.closing) {
                rows_.append(QList<E::Cell>());
                row_all_th_ = true;
            } else {
                // A row without cells does not count as a heading row, though no td has cleared
                // the flag.
                rows_all_th_.append(row_all_th_ && !rows_.last().isEmpty());
            }
            return;
        }
        if (n == QLatin1String("td") || n == QLatin1String("th")) {
            if (t.closing) {
                take_cell();
            } else {
                // Drops whatever stood between the cells, so each cell starts without text or look
                // from before it.
                runs_.clear();
                looks_.clear();
                cell_th_ = n == QLatin1String("th");
                cell_color_ = style_value(t.attrs.value(QStringLiteral("style")), QStringLiteral("color"));
            }
            return;
        }
    }
};

// Used by both report builders, so a single article and the whole manual get the same page
// settings.
void set_manual_page(E::Report& report)
{
    report.fit_one_page = false;
    report.margins_mm[0] = 16;
    report.margins_mm[1] = 14;
    report.margins_mm[2] = 16;
    report.margins_mm[3] = 14;
}

}  // namespace

// Appends to what the report already holds. Each call has a Converter of its own, so a list left
// open in one article does not reach the next.
void to_blocks(const QString& html, E::Report& report, QStringList* unknown)
{
    Converter(report, unknown).run(html);
}

// The title goes to the report itself and is not added as a block; the visible headings come from
// the HTML.
std::unique_ptr<E::Report> html_report(const QString& title, const QString& html, QStringList* unknown)
{
    auto report = std::make_unique<E::Report>(nullptr, title);
    set_manual_page(*report);
    to_blocks(html, *report, unknown);
    return report;
}

std::unique_ptr<E::Report> article_report(const Article& article)
{
    return html_report(article.title, article.body);
}

// Works from the articles, not from manual_html(), so title, version and contents are added here
// by hand. The contents lines need no numbering, as the titles already carry it.
std::unique_ptr<E::Report> manual_report()
{
    const QList<Article> list = articles();
    auto report = std::make_unique<E::Report>(nullptr, QStringLiteral("دستورالعمل ") + app::config::APP_NAME_FA,
                                              QStringLiteral("نسخه ") + app::config::APP_VERSION);
    set_manual_page(*report);
    report->items.emplace_back(
        E::Para{QStringLiteral("دستورالعمل کار با ") + app::config::APP_NAME_FA, E::ACCENT, 16, true});
    report->items.emplace_back(E::Para{QStringLiteral("نسخه ") + app::config::APP_VERSION, E::MUTED, 10.2, false});
    report->items.emplace_back(E::Section{QStringLiteral("فهرست"), {}});
    for (const Article& a : list)
        report->items.emplace_back(E::Para{a.title, E::INK, 10.2, false});
    for (const Article& a : list) {
        // The break comes before each article, which separates the first one from the contents and
        // leaves no empty page after the last.
        report->items.emplace_back(E::Break{});
        to_blocks(a.body, *report);
    }
    return report;
}

}  // namespace app::ui::help_content
