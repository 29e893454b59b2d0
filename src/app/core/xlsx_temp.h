#pragma once
// A folder of one workbook write for the temporary files the xlsx writer makes
// while it puts the workbook together. The writer creates each of them under a
// random "tmp." name and unlinks it a moment later, so a process that ends
// between the two (a write still running at exit, a stopped job detached)
// would leave an empty file in the user's temp folder. Here they go into a
// private folder of this write instead, removed with everything in it when the
// write ends, however it ends, and at the latest when the process exits; the
// folder of a process killed in the middle goes with the next write.

#include <QByteArray>

namespace app::core::xlsx_temp {

class Folder {
public:
    // Makes the folder (0700) in the temp location; `path()` is empty when it
    // could not be made, and the writer then uses its own default.
    Folder();
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // For `lxw_workbook_options::tmpdir`; null when there is no folder.
    char* tmpdir() { return path_.isEmpty() ? nullptr : path_.data(); }
    const QByteArray& path() const { return path_; }

private:
    QByteArray path_;
};

}  // namespace app::core::xlsx_temp
