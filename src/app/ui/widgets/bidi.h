#pragma once
// Left-to-right runs inside the right-to-left interface.
//
// In a right-to-left paragraph the bidirectional algorithm moves the signs and
// punctuation around numbers and Latin words: "-1,234" reads "1,234-" and
// "+98 26 3444 5566" reads "5566 3444 26 98+". Every shown text that may hold
// amounts, phone numbers, codes, paths or Latin words goes through
// `isolate_ltr`, which wraps such runs in LEFT-TO-RIGHT ISOLATE ... POP
// DIRECTIONAL ISOLATE. Only the shown text is changed: what is copied, stored
// or exported is the value itself.

#include <QString>

class QFont;
class QWidget;
class QTextDocument;

namespace app::ui::widgets {

inline constexpr QChar LRI = QChar(0x2066);
inline constexpr QChar PDI = QChar(0x2069);

// A text without Persian or Arabic letters is isolated as a whole, and so is a
// line without them (from its first sign to its end: a server's reply quoted
// under a sentence of ours keeps its closing stop); in a line that has them,
// every run that starts with a digit, a Latin letter, a sign before a digit or
// a path separator and holds no such letter is isolated, the signs that part
// it from the next words (blanks, stops, a bar) left to the sentence, and a
// closing bracket too unless the run opened it ("[۱]" keeps both). Runs
// isolated before (a folder the host client isolated in its sentence) are
// kept as they are and the rest is isolated around them; empty texts and
// texts that have been through here come back unchanged.
QString isolate_ltr(const QString& text);

// `text` as one left-to-right run whatever letters it holds: a path or a file
// name, whose folders may have Persian names, keeps its left-to-right order.
// Empty texts and texts that already hold an isolate come back unchanged.
QString isolate_whole(const QString& text);

// A file name as one left-to-right run in which each Persian phrase (the
// company's name inside a backup's name) reads right to left as a whole, and
// the parts after it (dates, times, codes) keep their places.
QString isolate_file_name(const QString& name);

// A tooltip that shows `text` as plain text, whatever it holds (a tooltip
// that looks like markup is otherwise drawn as rich text).
QString plain_tip(const QString& text);

// The text with the isolates and marks that `isolate_ltr` may have added removed.
QString strip_isolates(const QString& text);

// Latin text keeps its digits. The interface face draws every digit in Persian,
// as Persian text wants; user names, file names and paths are Latin runs and
// are drawn in the face of the same design that keeps Latin digits (amounts
// and Persian text stay in the interface face).
//
// A font of that face with only its family set: size and weight come from the
// widget's own font.
QFont latin_font();
// Draws `widget`'s text in that face, over the application's style sheet; a
// combo box's list and edit line too.
void show_latin(QWidget* widget);
// In a document of mixed lines, draws in that face every isolated run that
// holds a Latin letter (a user name inside a Persian line); runs of digits
// alone (amounts, dates) stay in the interface face.
void show_latin_runs(QTextDocument* document);
// A text that `isolate_ltr` has gone through as rich text of our own: every
// character escaped, line breaks kept, and each isolated run holding a Latin
// letter in that face ("show5806" and file names keep their Latin digits in a
// message box).
QString latin_runs_html(const QString& isolated);
// The same as a part of a rich line of our own (a host's reply inside a status
// line): no block around it, line breaks left as they are.
QString latin_runs_inline(const QString& isolated);
// Whether such a text has an isolated run holding a Latin letter.
bool has_latin_run(const QString& isolated);

}  // namespace app::ui::widgets
