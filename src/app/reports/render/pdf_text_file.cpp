// The PDF file as Qt's writer lays it out: its objects found through the
// cross-reference table, the references between them, and their streams read
// and written.
#include "app/reports/render/internal.h"

#include <QList>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <memory>

#include <libdeflate.h>

namespace app::reports::engine::text_layer {

// The objects of the cross-reference table of `bytes` (one section, as Qt
// writes it), each from its offset to the next object or the table.
std::optional<std::map<int, PdfObject>> read_objects(const QByteArray& bytes, qsizetype& xref)
{
    const qsizetype mark = bytes.lastIndexOf("startxref");
    if (mark < 0)
        return std::nullopt;
    bool ok = false;
    xref = bytes.mid(mark + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    if (!ok || xref <= 0 || xref >= bytes.size() || !bytes.mid(xref).startsWith("xref"))
        return std::nullopt;
    const qsizetype head_end = bytes.indexOf('\n', xref + 5);
    if (head_end < 0)
        return std::nullopt;
    const QList<QByteArray> head = bytes.mid(xref + 5, head_end - xref - 5).trimmed().split(' ');
    if (head.size() != 2 || head[0] != "0")
        return std::nullopt;
    const int count = head[1].toInt(&ok);
    if (!ok || count <= 0 || head_end + 1 + qsizetype(count) * 20 > bytes.size())
        return std::nullopt;
    std::vector<std::pair<qsizetype, int>> starts;
    for (int i = 0; i < count; ++i) {
        const QByteArray entry = bytes.mid(head_end + 1 + qsizetype(i) * 20, 20);
        if (entry.size() < 18 || entry[17] != 'n')
            continue;
        const qsizetype offset = entry.left(10).toLongLong(&ok);
        if (!ok || offset <= 0 || offset >= xref)
            return std::nullopt;
        starts.emplace_back(offset, i);
    }
    std::sort(starts.begin(), starts.end());
    std::map<int, PdfObject> objects;
    for (size_t k = 0; k < starts.size(); ++k) {
        const auto [offset, id] = starts[k];
        const qsizetype next = k + 1 < starts.size() ? starts[k + 1].first : xref;
        if (!bytes.mid(offset, 32).startsWith(QByteArray::number(id) + " 0 obj"))
            return std::nullopt;
        objects[id] = PdfObject{offset, next};
    }
    return objects;
}

// The object that "N 0 R" after the first `key` of `text` refers to; -1 when
// none does.
int ref_after(const QByteArray& text, const QByteArray& key)
{
    const qsizetype at = text.indexOf(key);
    if (at < 0)
        return -1;
    const QByteArrayView tail = QByteArrayView(text).sliced(at + key.size());
    const QByteArrayView near = tail.first(std::min<qsizetype>(tail.size(), 24));
    qsizetype i = 0;
    while (i < near.size() && std::isspace(uchar(near[i])))
        ++i;
    int id = 0;
    const auto [end, error] = std::from_chars(near.data() + i, near.data() + near.size(), id);
    if (error != std::errc() || id < 0)
        return -1;
    return near.sliced(end - near.data()).startsWith(" 0 R") ? id : -1;
}

// The file's streams are zlib streams, read and written whole with
// libdeflate: at the same level about twice as fast as zlib, and as small.

namespace {

// A compressed stream inflated; none when it does not inflate.
std::optional<QByteArray> inflate(const QByteArray& data)
{
    const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> d(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    if (!d)
        return std::nullopt;
    // The whole stream goes into one buffer: one that is too small is made
    // twice as large and the stream read again.
    QByteArray out;
    for (qsizetype room = std::max<qsizetype>(data.size() * 16, 4096);; room *= 2) {
        out.resize(room);
        size_t size = 0;
        const libdeflate_result result = libdeflate_zlib_decompress(d.get(), data.constData(), size_t(data.size()),
                                                                     out.data(), size_t(out.size()), &size);
        if (result == LIBDEFLATE_SUCCESS) {
            out.resize(qsizetype(size));
            return out;
        }
        if (result != LIBDEFLATE_INSUFFICIENT_SPACE || room > std::numeric_limits<qsizetype>::max() / 4)
            return std::nullopt;
    }
}

}  // namespace

// `data` compressed at level 6, as Qt's writer compresses its own streams;
// empty when it cannot be.
QByteArray deflate(const QByteArray& data)
{
    const std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> c(libdeflate_alloc_compressor(6),
                                                                                     libdeflate_free_compressor);
    if (!c)
        return {};
    QByteArray out(qsizetype(libdeflate_zlib_compress_bound(c.get(), size_t(data.size()))), Qt::Uninitialized);
    const size_t size =
        libdeflate_zlib_compress(c.get(), data.constData(), size_t(data.size()), out.data(), size_t(out.size()));
    if (size == 0)
        return {};
    out.resize(qsizetype(size));
    return out;
}

// The dictionary of an object (what stands before its stream).
QByteArray dictionary(const QByteArray& body)
{
    const qsizetype s = body.indexOf("stream");
    return s < 0 ? body : body.left(s);
}

// The stream of an object, inflated when it is compressed.
std::optional<QByteArray> stream(const PdfFile& file, const QByteArray& body)
{
    const qsizetype s = body.indexOf("\nstream");
    if (s < 0)
        return std::nullopt;
    qsizetype from = s + 7;
    if (body.mid(from, 2) == "\r\n")
        from += 2;
    else if (body.mid(from, 1) == "\n")
        from += 1;
    // The stream's length, stated in its dictionary or in an object of its own.
    const QByteArray dict = body.left(s);
    const int length_ref = ref_after(dict, "/Length");
    bool ok = false;
    qsizetype length = -1;
    if (length_ref >= 0) {
        const QByteArray held = file.body(length_ref);
        const qsizetype line = held.indexOf('\n');
        length = held.mid(line + 1, held.indexOf("endobj") - line - 1).trimmed().toLongLong(&ok);
    } else {
        const qsizetype at = dict.indexOf("/Length");
        if (at >= 0) {
            qsizetype end = at + 7;
            while (end < dict.size() && (dict[end] == ' ' || std::isdigit(uchar(dict[end]))))
                ++end;
            length = dict.mid(at + 7, end - at - 7).trimmed().toLongLong(&ok);
        }
    }
    if (!ok || length < 0 || from + length > body.size())
        return std::nullopt;
    const QByteArray data = body.mid(from, length);
    if (!dict.contains("/FlateDecode"))
        return data;
    return inflate(data);
}

}  // namespace app::reports::engine::text_layer
