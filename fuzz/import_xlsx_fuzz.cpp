// Fuzzes the XLSX reader. An input starting with "PK" is taken as the archive
// itself; any other input is split at NUL bytes into a worksheet, shared
// strings, styles and workbook body, stored uncompressed in a made archive, so
// the fuzzer reaches the XML handling without having to produce deflate streams.
#include "fuzz_limits.h"

#include <QByteArray>
#include <QList>

#include <zip.h>

#include <cstdlib>
#include <cstring>

namespace {

QByteArray make_archive(const QList<QByteArray>& pieces)
{
    const char* names[] = {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml", "xl/workbook.xml"};
    QList<QByteArray> parts = pieces;
    while (parts.size() < 4)
        parts.append(QByteArray());
    if (parts[3].isEmpty())
        parts[3] = "<workbook><workbookPr date1904=\"0\"/><sheets><sheet r:id=\"rId1\"/><sheet r:id=\"rId1\"/></sheets></workbook>";
    const QByteArray rels =
        "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"x/styles\" Target=\"/xl/styles.xml\"/></Relationships>";

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (!archive)
        return {};
    zip_source_keep(target);
    const auto add = [&](const char* name, const QByteArray& content) {
        // libzip takes the copy only when it is not empty.
        void* copy = nullptr;
        if (!content.isEmpty()) {
            copy = std::malloc(size_t(content.size()));
            std::memcpy(copy, content.constData(), size_t(content.size()));
        }
        zip_source_t* source = zip_source_buffer(archive, copy, zip_uint64_t(content.size()), copy != nullptr);
        const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_OVERWRITE);
        if (index >= 0)
            zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
        else
            zip_source_free(source);
    };
    for (int i = 0; i < 4; ++i)
        add(names[i], parts[i]);
    add("xl/_rels/workbook.xml.rels", rels);
    QByteArray out;
    if (zip_close(archive) == 0 && zip_source_open(target) == 0) {
        zip_source_seek(target, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(target);
        zip_source_seek(target, 0, SEEK_SET);
        out.resize(qsizetype(size));
        zip_source_read(target, out.data(), zip_uint64_t(size));
        zip_source_close(target);
    }
    zip_source_free(target);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray archive = bytes.startsWith("PK") ? bytes : make_archive(bytes.split('\0'));
    run_reader([&] { app::services::bill_import::_rows_from_xlsx_bytes(archive, fuzz_limits()); });
    return 0;
}
