// velcurin-xls-reader: reads the legacy xls workbook on its standard input
// with FreeXL and writes its worksheets as frames on standard output (see
// app/core/xls_frames.h). FreeXL over-reads its buffers on crafted BIFF
// strings, so the program never parses an xls file itself; this small child
// does, with nothing but the workbook open, under memory, CPU and file-size
// limits, and without Qt, the log or the data folder.
#include "app/core/child_process.h"
#include "app/core/xls_book.h"
#include "app/core/xls_frames.h"

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <string_view>

namespace {

namespace book = app::core::xls_book;
namespace frames = app::core::xls_frames;

constexpr size_t CHUNK_BYTES = 256 * 1024;

class FrameVisitor : public book::Visitor {
public:
    explicit FrameVisitor(frames::Writer& writer) : writer_(writer) {}

    void begin_sheet(unsigned int, unsigned short columns) override { columns_ = columns; }
    void begin_row() override { writer_.begin_row(columns_); }
    void cell(const book::Cell& cell) override
    {
        switch (cell.kind) {
        case book::Cell::Number: writer_.real(cell.number); break;
        case book::Cell::Text: writer_.text(cell.text); break;
        case book::Cell::UnreadFormula: writer_.unread_formula(); break;
        }
    }
    void end_sheet() override { writer_.end_sheet(); }

private:
    frames::Writer& writer_;
    unsigned short columns_ = 0;
};

int fail(int status, std::string_view what)
{
    std::fprintf(stderr, "%.*s%.*s\n", int(frames::ERROR_PREFIX.size()), frames::ERROR_PREFIX.data(),
                 int(what.size()), what.data());
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    // Writing to a closed pipe fails instead of ending the child, and so does
    // output to a regular file.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    namespace cp = app::core::child_process;
    cp::set_limit(RLIMIT_AS, rlim_t(2) * 1024 * 1024 * 1024);
    cp::set_limit(RLIMIT_CPU, 60);
    cp::set_limit(RLIMIT_CORE, 0);
    cp::set_limit(RLIMIT_FSIZE, 0);
    const std::optional<frames::Limits> limits =
        argc == 3 && std::string_view(argv[1]) == frames::MODE_ARGUMENT ? frames::parse_limits_argument(argv[2])
                                                                         : std::nullopt;
    if (!limits)
        return fail(frames::EXIT_UNREADABLE, "bad limits argument");
    try {
        frames::Writer writer([](std::string_view bytes) { return cp::write_fully(1, bytes); }, CHUNK_BYTES);
        FrameVisitor visitor(writer);
        book::read("/proc/self/fd/0", {limits->max_file_bytes, limits->max_rows, limits->max_cells}, visitor);
        writer.end_book();
        return 0;
    } catch (const book::TooLarge&) {
        return fail(frames::EXIT_TOO_LARGE, "workbook beyond the limits");
    } catch (const std::exception& e) {
        return fail(frames::EXIT_UNREADABLE, e.what());
    } catch (...) {
        return fail(frames::EXIT_UNREADABLE, "unknown failure");
    }
}
