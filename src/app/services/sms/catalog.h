#pragma once
// The allowed SMS texts. Users never write an SMS: every message is one of these
// fixed texts with its slots filled by the sending policy. The catalogue is part
// of the program and is never read from or written to a company file, so editing
// a company file cannot add a text. It is built once and then only read, from
// any thread.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <utility>

namespace app::services::sms_catalog {

// One allowed text. `body` holds a placeholder, the slot's name between curly
// braces ("{driver}"), for each slot it uses; filling goes by the placeholders of
// `body` alone, `slot_names` only informs. (The record's list of slots; `slots`
// itself is a word Qt keeps for its own use.)
struct Template {
    QString key;
    QString title;
    QString category;  // a key of CATEGORIES
    QString body;
    QString audience = QStringLiteral("driver");  // "driver" or "customer"
    QString note;
    QStringList slot_names;

    // The body for reading in lists: each placeholder of SLOTS shown as the
    // slot's Persian label between square brackets; everything else unchanged.
    QString preview() const;

    bool operator==(const Template&) const = default;
};

// Slot name → Persian label, in the order in which slots are shown and filled.
const QList<std::pair<QString, QString>>& SLOTS();
// The slots the system fills by itself: the company's name and phone and today's date.
const QStringList& AUTO_SLOTS();
// Category key → Persian title, in display order.
const QList<std::pair<QString, QString>>& CATEGORIES();
// Every text, in catalogue order, the internal ones included.
const QList<Template>& CATALOG();
// Keys never offered to a user for choosing (the panel's test text).
const QStringList& INTERNAL();

// The text of `key` (trimmed; compared exactly, case included), internal texts
// included; nullopt for an unknown, null or empty key.
std::optional<Template> get(const QVariant& key);
// The texts a user may choose: CATALOG without INTERNAL, in order.
QList<Template> listed();
// `listed` of one category (trimmed, compared exactly); all of `listed` for an
// empty category; empty for a category no text has.
QList<Template> for_category(const QVariant& category = {});
QList<Template> for_audience(const QString& audience);
// The first text of a category, or nullopt.
std::optional<Template> default_for(const QVariant& category);
// The Persian title of a category; the key itself when it has none.
QString category_title(const QString& category);

}  // namespace app::services::sms_catalog
