// CSV reader: dialect detection among comma, semicolon and tab on a sample of
// the text, then records read with quoted fields that may span lines.
#include "app/core/readers/readers.h"

#include <QStringDecoder>

namespace app::core::readers {

namespace {

// Turns delimited text into rows of string cells in two passes. The first looks at a leading
// sample: it settles the quote character, counts the delimiters of each line outside quotes and
// picks the delimiter whose count repeats most steadily. The second walks the whole text once as a
// state machine, with the chosen quote and delimiter driving its transitions. Cells and rows are
// counted against the limits as they are stored, so a file beyond them ends the read partway by an
// exception.
constexpr qsizetype SAMPLE_CHARS = 4096;
const QList<QChar> DELIMITERS = {u',', u';', u'\t'};

struct Dialect {
    QChar delimiter = u',';
    QChar quote = u'"';
    bool skip_initial_space = false;
};

// Delimiter counts outside quotes of each complete line of the sample.
QList<QList<int>> count_per_line(const QString& sample, QChar quote)
{
    QList<QList<int>> counts;
    QList<int> line(DELIMITERS.size(), 0);
    bool quoted = false;
    bool any = false;
    for (const QChar c : sample) {
        // A doubled quote inside a quoted field toggles twice and leaves the state as it was, so
        // escaped quotes need no case of their own.
        if (c == quote) {
            quoted = !quoted;
        } else if (!quoted && (c == u'\n' || c == u'\r')) {
            // A blank line, or the \n after a \r, has shown no character since the last line end
            // and is not counted.
            if (any)
                counts.append(line);
            line = QList<int>(DELIMITERS.size(), 0);
            any = false;
            continue;
        } else if (!quoted) {
            const qsizetype d = DELIMITERS.indexOf(c);
            if (d >= 0)
                ++line[d];
        }
        any = true;
    }
    // A last line without a line end counts only when it is all there is.
    if (any && counts.isEmpty())
        counts.append(line);
    return counts;
}

QChar detect_quote(const QString& sample)
{
    // A quote standing right after a delimiter or a line start and closing right
    // before one; the single quote only when the double quote never does so.
    for (const QChar q : {QChar(u'"'), QChar(u'\'')}) {
        for (qsizetype i = 0; i < sample.size(); ++i) {
            if (sample[i] != q)
                continue;
            // The start of the text counts as a line start. In it's the quote follows a letter and
            // is passed over, while a space before it is accepted, as in a, 'b'.
            const QChar before = i == 0 ? QChar(u'\n') : sample[i - 1];
            if (before == u'\n' || before == u'\r' || DELIMITERS.contains(before) || before == u' ')
                return q;
        }
    }
    return u'"';
}

// The delimiter found the same number of times on the most lines wins; more
// occurrences break a tie, then the order comma, semicolon, tab.
std::optional<Dialect> sniff(const QString& sample, bool truncated)
{
    Dialect dialect;
    dialect.quote = detect_quote(sample);
    QList<QList<int>> lines = count_per_line(sample, dialect.quote);
    if (truncated && lines.size() > 1)
        lines.removeLast();
    if (lines.isEmpty())
        return std::nullopt;
    double best_consistency = 0;
    int best_count = 0;
    int best = -1;
    for (int d = 0; d < DELIMITERS.size(); ++d) {
        QHash<int, int> frequency;
        for (const QList<int>& line : lines)
            ++frequency[line[d]];
        int mode = 0, mode_lines = 0;
        // Lines without this delimiter do not compete for the mode. When two counts occur on
        // equally many lines the larger wins, so the result does not depend on the hash's
        // iteration order.
        for (auto it = frequency.begin(); it != frequency.end(); ++it)
            if (it.key() > 0 && (it.value() > mode_lines || (it.value() == mode_lines && it.key() > mode))) {
                mode = it.key();
                mode_lines = it.value();
            }
        if (mode == 0)
            continue;
        // With semicolon counts 2, 2, 2, 1 over four lines the mode is 2 on three lines, giving
        // 0.75; a comma found once on one of them gives 0.25 and loses.
        const double consistency = double(mode_lines) / double(lines.size());
        if (consistency > best_consistency || (consistency == best_consistency && mode > best_count)) {
            best_consistency = consistency;
            best_count = mode;
            best = d;
        }
    }
    if (best < 0)
        return std::nullopt;
    dialect.delimiter = DELIMITERS[best];
    qsizetype found = 0, spaced = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < sample.size(); ++i) {
        if (sample[i] == dialect.quote)
            quoted = !quoted;
        else if (!quoted && sample[i] == dialect.delimiter) {
            ++found;
            if (i + 1 < sample.size() && sample[i + 1] == u' ')
                ++spaced;
        }
    }
    // Holds only when every unquoted delimiter of the sample has a space after it; a single a,b or
    // a delimiter ending a line turns it off.
    dialect.skip_initial_space = found > 0 && spaced == found;
    return dialect;
}

Rows parse(const QString& text, const Dialect& dialect, const ReadLimits& limits)
{
    Rows rows;
    CellBudget budget(limits);
    Row row;
    qsizetype width = 0;  // the last row's cells: room made for the next at once
    QString field;
    // The characters of the field not yet copied into `field`: a run of the
    // text, copied whole when it ends (most fields are one run).
    qsizetype run_from = 0, run_to = 0;
    const auto flush = [&] {
        if (run_to == run_from)
            return;
        // A null field means nothing has been copied yet; the clear() in end_field restores that
        // state for the next field.
        if (field.isNull())
            field = text.mid(run_from, run_to - run_from);
        else
            field.append(QStringView(text).mid(run_from, run_to - run_from));
        run_from = run_to = 0;
    };
    // Adds character i to the field, extending the current run when it is adjacent. For "a""b" the
    // run holding a ends at the skipped quote, and the second quote starts a new run with b, which
    // gives a"b.
    const auto take = [&](qsizetype i) {
        if (run_to != run_from && run_to == i) {
            run_to = i + 1;
            return;
        }
        flush();
        run_from = i;
        run_to = i + 1;
    };
    enum class State { StartField, InField, Quoted, QuoteInQuoted, LineEnd } state = State::StartField;
    bool row_open = false;
    const auto end_field = [&] {
        flush();
        if (row.isEmpty() && width > 0)
            row.reserve(width);
        row.append(field);
        field.clear();
        budget.add_cells(1);
    };
    const auto end_row = [&] {
        width = row.size();
        rows.append(std::move(row));
        row = Row();
        budget.add_row(rows.size());
        row_open = false;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        const bool line_end = c == u'\n' || c == u'\r';
        switch (state) {
        case State::LineEnd:
            state = State::StartField;
            // The \n of a \r\n pair belongs to the line end already handled. Any other character
            // opens the next row and falls through, so a second \n yields an empty row.
            if (c == u'\n' && text[i - 1] == u'\r')
                break;
            [[fallthrough]];
        case State::StartField:
            if (line_end) {
                // After a delimiter the row is open and a last empty cell is due: a, gives two
                // cells. A blank line gives a row with no cells.
                if (row_open)
                    end_field();
                end_row();
                state = State::LineEnd;
            } else if (c == dialect.quote) {
                row_open = true;
                state = State::Quoted;
            } else if (c == dialect.delimiter) {
                row_open = true;
                end_field();
            } else if (c == u' ' && dialect.skip_initial_space) {
                // Staying in this state skips all leading spaces and still lets a quote after them
                // open a quoted field.
                row_open = true;
            } else {
                row_open = true;
                take(i);
                state = State::InField;
            }
            break;
        case State::InField:
            if (line_end) {
                end_field();
                end_row();
                state = State::LineEnd;
            } else if (c == dialect.delimiter) {
                end_field();
                state = State::StartField;
            } else {
                take(i);
            }
            break;
        case State::Quoted:
            // Delimiters and line ends are content here, so a quote that is never closed takes the
            // rest of the text into one cell.
            if (c == dialect.quote)
                state = State::QuoteInQuoted;
            else
                take(i);
            break;
        case State::QuoteInQuoted:
            if (c == dialect.quote) {
                take(i);
                state = State::Quoted;
            } else if (c == dialect.delimiter) {
                end_field();
                state = State::StartField;
            } else if (line_end) {
                end_field();
                end_row();
                state = State::LineEnd;
            } else {
                // Text after a closing quote continues the same field unquoted: "ab"c becomes abc.
                take(i);
                state = State::InField;
            }
            break;
        }
    }
    // Stores a last row that has no line end. After a final line end no row is open, so no empty
    // row is added.
    if (state == State::InField || state == State::Quoted || state == State::QuoteInQuoted
        || (state == State::StartField && row_open)) {
        end_field();
        end_row();
    }
    return rows;
}

Rows read_text(const QString& text, const ReadLimits& limits)
{
    const bool truncated = text.size() > SAMPLE_CHARS;
    const std::optional<Dialect> dialect = sniff(text.left(SAMPLE_CHARS), truncated);
    // Text with no delimiter in its sample, such as a single-column list, is parsed with the
    // defaults: comma, double quote, spaces kept.
    return parse(text, dialect.value_or(Dialect()), limits);
}

}  // namespace

Rows _rows_from_csv_bytes(const QByteArray& data, const ReadLimits& limits)
{
    // One decoding error anywhere sends the whole file to Windows-1256.
    return read_text(decode_text(data), limits);
}

Rows _rows_from_csv(const QString& path, const ReadLimits& limits)
{
    return _rows_from_csv_bytes(read_file(path, limits), limits);
}

}  // namespace app::core::readers
