#pragma once
// Where the data folder lives: describing a folder, pointing the program at
// another one, and going back to the default place.
#include <QString>
#include <QVariantMap>

#include <functional>
#include <stdexcept>

namespace app::core::datastore {

// A folder that cannot serve as the data folder; the message is a Persian sentence.
class DataStoreError : public std::runtime_error {
public:
    explicit DataStoreError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// "path", "companies" (company files), "backups" (backup files), "size" (their
// bytes), "custom" (chosen by the user through the pointer file, never while the
// environment override is set) and "has_data". Without a folder: the one in use.
QVariantMap describe(const QString& folder = {});

// Makes `folder` the data folder after checking it can be written. With
// `copy_existing` and another folder than the one in use, the company and backup
// files are copied over first (existing files are never overwritten). Answers
// "from", "to" and "copied" (counts "companies" and "backups").
// `before_pointer` is called after the copy, before the pointer is rewritten;
// an exception from it leaves the folder in use as it was.
QVariantMap switch_to(const QString& folder, bool copy_existing = true,
                      const std::function<void()>& before_pointer = {});

// Forgets the user's choice; answers the default data folder.
QString reset_to_default();

}  // namespace app::core::datastore
