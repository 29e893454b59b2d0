#include "app/ui/widgets/bidi.h"

#include "app/core/text.h"
#include "app/ui/theme/theme.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFont>
#include <QLineEdit>
#include <QStyle>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace app::ui::widgets {

namespace {

bool rtl_letter(QChar ch)
{
    const auto d = ch.direction();
    return (d == QChar::DirR || d == QChar::DirAL) && ch.isLetter();
}

bool latin_letter(QChar ch) { return ch.isLetter() && ch.direction() == QChar::DirL; }

// Whether a left-to-right run starts at `i`.
bool run_starts(const QString& t, qsizetype i)
{
    const QChar ch = t.at(i);
    if (ch.isDigit() || latin_letter(ch) || ch == QLatin1Char('/') || ch == QLatin1Char('\\'))
        return true;
    if (ch == QLatin1Char('+') || ch == QLatin1Char('-') || ch == QChar(0x2212) || ch == QLatin1Char('(')) {
        for (qsizetype j = i + 1; j < t.size(); ++j) {
            const QChar next = t.at(j);
            if (next == QLatin1Char('+') || next == QLatin1Char('('))
                continue;
            return next.isDigit();
        }
    }
    return false;
}

// Trailing characters that belong to the surrounding sentence, not to the run
// (the dash of "101 - برق" separates the code from the name; the bar of
// "تعداد: 1 | بدهکار: 0", or a dot between parts, parts one label and its
// number from the next).
bool sentence_tail(QChar ch)
{
    static const QString tail = QStringLiteral(" \t.،,:;؛!؟?»«-|\u00B7\u2022");
    return tail.contains(ch);
}

bool opening_bracket(QChar ch)
{
    return ch == QLatin1Char('(') || ch == QLatin1Char('[') || ch == QLatin1Char('{');
}

// Whether a spaced dash (" - ") stands at `i`: it parts a code from the name
// after it ("301 - ۹ درصد"), and a name may begin with a number of its own,
// which reads after the dash, not before the code.
bool spaced_dash(const QString& t, qsizetype i)
{
    if (i + 2 >= t.size() || t.at(i) != QLatin1Char(' ') || t.at(i + 2) != QLatin1Char(' '))
        return false;
    const QChar dash = t.at(i + 1);
    return dash == QLatin1Char('-') || dash == QChar(0x2013) || dash == QChar(0x2014);
}

// Where each isolated run of `text` opens (its LRI) and closes (its PDI), in
// order; an isolate left open ends the list.
QList<std::pair<qsizetype, qsizetype>> isolated_runs(const QString& text)
{
    QList<std::pair<qsizetype, qsizetype>> runs;
    for (qsizetype start = text.indexOf(LRI); start >= 0; start = text.indexOf(LRI, runs.last().second + 1)) {
        const qsizetype end = text.indexOf(PDI, start);
        if (end < 0)
            break;
        runs.append({start, end});
    }
    return runs;
}

// Whether the run between the isolates at `start` and `end` holds a Latin letter.
bool latin_run(const QString& text, qsizetype start, qsizetype end)
{
    const QStringView run = QStringView(text).mid(start + 1, end - start - 1);
    return std::any_of(run.begin(), run.end(), latin_letter);
}

// What stands for a run isolated before (a folder the host client set into
// its sentence) while the rest of the text is read: a sign that is no run's
// start and ends the run before it.
constexpr QChar KEPT = QChar(0xFFFC);

bool isolate_opener(QChar ch)
{
    return ch == LRI || ch == QChar(0x2067) || ch == QChar(0x2068);
}

bool closing_bracket(QChar ch)
{
    return ch == QLatin1Char(')') || ch == QLatin1Char(']') || ch == QLatin1Char('}');
}

QChar opening_of(QChar closing)
{
    return closing == QLatin1Char(')') ? QLatin1Char('(') : closing == QLatin1Char(']') ? QLatin1Char('[') : QLatin1Char('{');
}

QString isolate_runs(const QString& text)
{
    if (!app::core::text::has_rtl_letter(text))
        return LRI + text + PDI;
    QString out;
    out.reserve(text.size() + 8);
    qsizetype i = 0;
    while (i < text.size()) {
        // A line of its own without Persian letters (a server's reply under
        // our sentence) is one run from its first sign to its end, its closing
        // stop included: it is shown as it came.
        if (i == 0 || text.at(i - 1) == QLatin1Char('\n')) {
            qsizetype end = text.indexOf(QLatin1Char('\n'), i);
            if (end < 0)
                end = text.size();
            qsizetype first = i;
            while (first < end && !run_starts(text, first))
                ++first;
            const QStringView line = QStringView(text).mid(i, end - i);
            if (first < end && !std::any_of(line.begin(), line.end(), rtl_letter)) {
                out.append(QStringView(text).mid(i, first - i));
                out.append(LRI);
                out.append(QStringView(text).mid(first, end - first));
                out.append(PDI);
                i = end;
                continue;
            }
        }
        if (!run_starts(text, i)) {
            out.append(text.at(i));
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && !rtl_letter(text.at(end)) && text.at(end) != QLatin1Char('\n')
               && text.at(end) != KEPT && !spaced_dash(text, end))
            ++end;
        qsizetype last = end;
        // An opening bracket before the next words belongs to them ("18 (برنامه"),
        // with the blanks and signs before it.
        while (last > i + 1 && (sentence_tail(text.at(last - 1)) || opening_bracket(text.at(last - 1))))
            --last;
        // A closing bracket stays with the run only when the run opened one
        // (the step "[۱]" keeps both its brackets with the sentence).
        if (last > i + 1 && closing_bracket(text.at(last - 1))
            && !QStringView(text).mid(i, last - 1 - i).contains(opening_of(text.at(last - 1))))
            --last;
        // An opening bracket stays with the run only when the run closes it
        // ("(021)"); "(12 مورد)" keeps its bracket with the sentence.
        if (text.at(i) == QLatin1Char('(') && !QStringView(text).mid(i, last - i).contains(QLatin1Char(')'))) {
            out.append(text.at(i));
            ++i;
            if (i >= last) {
                out.append(QStringView(text).mid(i, end - i));
                i = end;
                continue;
            }
        }
        out.append(LRI);
        out.append(QStringView(text).mid(i, last - i));
        out.append(PDI);
        out.append(QStringView(text).mid(last, end - last));
        i = end;
    }
    return out;
}

}  // namespace

QString isolate_ltr(const QString& text)
{
    if (text.isEmpty())
        return text;
    if (!std::any_of(text.begin(), text.end(), isolate_opener))
        return isolate_runs(text);
    // Runs isolated before are kept as they are, each read as one sign; the
    // rest of the text is isolated as any other. A text that has been through
    // here comes back unchanged.
    if (text.contains(KEPT))
        return text;
    QString masked;
    QStringList kept;
    masked.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isolate_opener(text.at(i))) {
            masked += text.at(i);
            continue;
        }
        qsizetype end = i + 1;
        for (int depth = 1; end < text.size(); ++end) {
            if (isolate_opener(text.at(end)))
                ++depth;
            else if (text.at(end) == PDI && --depth == 0)
                break;
        }
        kept << text.mid(i, end + 1 - i);
        masked += KEPT;
        i = end;
    }
    // Without Persian letters around them the runs stand as they were set.
    bool more = false;
    for (qsizetype i = 0; i < masked.size() && !more; ++i)
        more = run_starts(masked, i);
    if (!more || !app::core::text::has_rtl_letter(masked))
        return text;
    const QString shown = isolate_runs(masked);
    QString out;
    out.reserve(text.size() + 8);
    qsizetype next = 0;
    for (const QChar ch : shown) {
        if (ch == KEPT)
            out += kept.at(next++);
        else
            out += ch;
    }
    return out;
}

QString isolate_whole(const QString& text)
{
    return text.contains(LRI) ? text : app::core::text::ltr(text);
}

QString isolate_file_name(const QString& name)
{
    if (name.isEmpty() || name.contains(LRI))
        return name;
    // A left-to-right mark right after a Persian phrase ends it there: the
    // blanks and "_" between its words stay in it, and a number after it is
    // not drawn into it (which would put "..._20260101_1010" before it).
    QString out = LRI;
    qsizetype end_of_phrase = -1;
    for (const QChar ch : name) {
        if ((ch.isDigit() || latin_letter(ch)) && end_of_phrase >= 0) {
            out.insert(end_of_phrase, QChar(0x200E));
            end_of_phrase = -1;
        }
        out += ch;
        if (rtl_letter(ch))
            end_of_phrase = out.size();
    }
    if (end_of_phrase >= 0)
        out.insert(end_of_phrase, QChar(0x200E));
    return out + PDI;
}

QString plain_tip(const QString& text)
{
    if (text.isEmpty())
        return text;
    return Qt::convertFromPlainText(isolate_ltr(text), Qt::WhiteSpaceNormal);
}

QString strip_isolates(const QString& text)
{
    return app::core::text::without_isolates(text);
}

QFont latin_font()
{
    QFont font;
    font.setFamilies({app::ui::theme::latin_family()});
    return font;
}

void show_latin(QWidget* widget)
{
    if (!widget)
        return;
    QList<QWidget*> targets{widget};
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        targets << combo->view();
        if (combo->lineEdit())
            targets << combo->lineEdit();
    }
    const QFont latin = latin_font();
    // The style sheet names no family: the widget's own font draws it.
    for (QWidget* target : targets)
        target->setFont(latin);
}

QString latin_runs_html(const QString& isolated)
{
    return QStringLiteral("<div style='white-space:pre-wrap'>") + latin_runs_inline(isolated)
           + QStringLiteral("</div>");
}

QString latin_runs_inline(const QString& isolated)
{
    const QString family = app::ui::theme::latin_family().toHtmlEscaped();
    QString out;
    qsizetype at = 0;
    for (const auto& [start, end] : isolated_runs(isolated)) {
        const QString run = isolated.mid(start + 1, end - start - 1).toHtmlEscaped();
        out += isolated.mid(at, start - at).toHtmlEscaped();
        if (latin_run(isolated, start, end))
            out += QStringLiteral("<span style=\"font-family:'") + family + QStringLiteral("'\">") + LRI + run + PDI
                   + QStringLiteral("</span>");
        else
            out += LRI + run + PDI;
        at = end + 1;
    }
    return out + isolated.mid(at).toHtmlEscaped();
}

bool has_latin_run(const QString& isolated)
{
    const auto runs = isolated_runs(isolated);
    return std::any_of(runs.begin(), runs.end(),
                       [&](const std::pair<qsizetype, qsizetype>& r) { return latin_run(isolated, r.first, r.second); });
}

void show_latin_runs(QTextDocument* document)
{
    if (!document)
        return;
    const QString text = document->toPlainText();
    QTextCharFormat latin;
    latin.setFontFamilies(QStringList{app::ui::theme::latin_family()});
    for (const auto& [start, end] : isolated_runs(text)) {
        if (!latin_run(text, start, end))
            continue;
        QTextCursor cursor(document);
        cursor.setPosition(int(start));
        cursor.setPosition(int(end + 1), QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(latin);
    }
}

}  // namespace app::ui::widgets
