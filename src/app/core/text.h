#pragma once
// Text helpers shared by search everywhere in the program.

#include <QString>

namespace app::core::text {

// The form of a text in which searches compare: the zero-width non-joiner and
// the direction marks and isolates dropped, Arabic yeh and kaf (and alef maksura)
// written as their Persian letters, the digits of every script as 0 to 9, and
// case folded. A search matches when the folded needle is inside the folded
// haystack, so "كرج" finds «کرج», "۱۲" finds "12" and "main" finds "MAIN".  // text-as-typed
QString fold_for_search(const QString& text);

// Whether the text holds a right-to-left letter (Persian, Arabic, Hebrew).
bool has_rtl_letter(const QString& text);

// A path, an address or a user name set into a Persian sentence, as one
// left-to-right run (LEFT-TO-RIGHT ISOLATE ... POP DIRECTIONAL ISOLATE): "/acme"
// inside «...» would otherwise read "acme/". The sentence reads right wherever
// it is shown; what is written to a log goes through `without_isolates`.
QString ltr(const QString& value);

// `text` with the isolates dropped (a sentence of ours in a log line).
QString without_isolates(const QString& text);

}  // namespace app::core::text
