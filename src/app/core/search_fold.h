#pragma once
// The one form that every search box compares: a text typed with or without its
// half-spaces, with Arabic or Persian letters and digits of any script finds the
// same rows.

#include <QString>
#include <QStringView>

namespace app::core::search_fold {

// `s` folded for searching: U+200C (zero-width non-joiner), U+200E and U+200F
// (direction marks) dropped; the Arabic yeh and alef maksura made the Persian
// yeh, the Arabic kaf the Persian kaf; decimal digits of every script made
// Latin, the Arabic thousands and decimal signs (U+066C, U+066B) made "," and
// "."; letters case folded. Nothing else changes (spaces stay).
QString fold(QStringView s);

// Whether the folded form of `text` holds `folded_needle` (already folded);
// an empty needle is held by every text.
bool contains_folded(QStringView text, QStringView folded_needle);

// Whether two texts are the same once half-spaces (U+200C) are dropped: the
// comparison of a stored or typed text with one of the program's fixed texts,
// which an older file or a user may hold without its half-spaces.
bool same_but_half_spaces(QStringView a, QStringView b);

}  // namespace app::core::search_fold
