#pragma once
// Painting a `Report` onto A4 pages: the renderer with its block painters, the
// letterhead and footer, the page set-up of printers and PDF writers, the
// one-page shrink, and PDF files written safely beside their target.
//
// A renderer serves one pass. Without a painter it measures: nothing is
// painted, yet the cursor and the page changes advance exactly as when it
// draws, so the page count measured first is the count painted.

#include "app/reports/engine/engine.h"
#include "app/reports/render/legend.h"

#include <QFont>
#include <QFontMetricsF>
#include <QColor>
#include <QImage>
#include <QPen>
#include <QRectF>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QPaintDevice;
class QPagedPaintDevice;
class QPdfWriter;
class QPrinter;
class QTextLayout;
class QTextLine;
class QTextOption;

namespace app::reports::engine {

struct TextRuns;
struct LaidTexts;
struct LaidLine;
struct DrawnText;

// Registers every "*.ttf" of `folder` with the application's font database once
// per process (a second call for the same folder answers from memory) and
// answers the family report text is drawn in: "Vazirmatn UI FD" when loaded,
// else the family of a file named "regular", else the first loaded family, else
// "Noto Sans Arabic UI"; every fallback is logged under `log_name`, the name of
// the component that asked first. Each of those families is followed by the
// marks face (`marks_family`) wherever it is drawn. Needs a Qt GUI
// application, and runs before the first text in those families is measured:
// a font measured before keeps its fallbacks.
QString register_fonts(const QString& folder, const QString& log_name = QStringLiteral("app.reports.engine"));
// `register_fonts` over the program's font folder.
QString report_family();
// The program's own face carrying the bidi control marks (U+061C, U+200E,
// U+200F, U+202A–U+202E, U+2066–U+2069) and the space as empty glyphs of no
// advance and no height, in every weight, registered once per process on
// first call; its family, empty (and logged) when Qt refused it.
// `register_fonts` makes it the first fallback of every family it registers,
// so the marks those faces lack are found there, not searched for among every
// font of the system at each measure and paint.
QString marks_family();
// The font of `family` that report text of `points` points is drawn in: the
// one recipe for every thread that measures or draws it.
QFont report_font(const QString& family, double points, bool bold);

// A logo from the company profile's bytes. The bytes are untrusted: only PNG
// and JPEG are read, an image whose header states more than 4096 pixels in
// either direction is refused before it is decoded; a refused logo is null and
// logged.
QImage decode_logo(const QVariant& bytes);
inline constexpr int LOGO_MAX_PX = 4096;

// Wrapped text laid out once on the device: measuring and painting use the
// same lines.
struct TextLines {
    std::shared_ptr<QTextLayout> layout;
    std::vector<double> tops;     // top of each line from the layout's top
    std::vector<double> heights;  // height of each line
    double height = 0;
    int count() const { return int(heights.size()); }
};

// The widths the columns of each table need, their padding included,
// by table and font size: measured once and shared by the passes of one paint,
// which draw on the same device in the same fonts.
using TableMeasures = std::map<std::pair<const void*, qint64>, std::vector<double>>;

class Renderer {
public:
    // `painter` already begun on `device`, or null for a measuring pass; `page_w`
    // and `page_h` the content area in device units. `logo` is the decoded logo
    // when the caller decoded it already (once per report); otherwise the
    // renderer decodes the company's logo itself.
    Renderer(const Report& report, QPainter* painter, QPaintDevice* device, double page_w, double page_h,
             bool measure_all = false, const QImage* logo = nullptr);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    const Report& r;
    QPainter* p;
    QPaintDevice* dev;
    double W;
    double H;
    QString family;
    int dpi;
    int page = 0;
    int total_pages = 0;
    double footer_h;
    bool measure_all;
    double bottom;
    double y = 0;
    double font_scale = 1.0;
    // Where the page under way leaves its header: a page whose cursor has not
    // passed it holds nothing but its header.
    double content_top = 0;
    // In a measuring run: give up (throw `Overflow`) once `y` passes this.
    std::optional<double> stop_y;
    // Called as each page is finished: (pages finished, `total_pages`; 0 while
    // measuring).
    std::function<void(int, int)> on_page;
    // When set, every run of text drawn is also recorded here, in the order
    // the painter's device receives it, with where each page's runs begin
    // (the PDF's text layer is told from it).
    DrawnText* drawn_runs = nullptr;
    // When set, the tables' measured widths are kept here and taken from here.
    TableMeasures* measures = nullptr;
    // A PDF page strokes a column's rules between cells, row after row of one
    // height, as one dashed line, drawn as the page ends: the same marks in far
    // fewer strokes. Set when painting on a PDF writer or printer.
    bool dashed_rules = false;
    struct Overflow {};

    double mm(double v) const { return v * dpi / 25.4; }
    const QFont& font(double size = 9, bool bold = false);
    const QFontMetricsF& fm(const QFont& font);
    bool drawing() const { return p != nullptr; }
    void text(const QRectF& rect, const QString& s, const QFont& font, const QString& color = INK,
              const QString& align = QStringLiteral("r"), bool ltr = false, bool wrap = false, bool elide = true);
    void rect_fill(const QRectF& rect, const QString& fill, const QString& border = {}, double width = 0.25,
                   double radius = 0);
    void hline(double y, const QString& color = LINE, double width = 0.25, double x1 = 0,
               std::optional<double> x2 = std::nullopt);
    void new_page();
    // A new page when `h` no longer fits above `bottom`, unless the page under
    // way holds only its header (a new one would give no more room).
    void ensure(double h);
    bool page_empty() const { return y <= content_top + 0.01; }
    // Room for blocks on a page begun afresh after the first.
    double empty_room() const { return bottom - mm(11); }

    void draw_header(bool full);
    void draw_footer();

    int run();
    void do_break(const Block* next_item = nullptr);
    void do_spacer(double mm_, const Block* next_item = nullptr);

    TextLines lay_out(const QString& text, const QFont& font, double width, bool ltr = false) const;
    // Runs laid out as one paragraph: bold, underlined, coloured and
    // left-to-right pieces in the same lines.
    TextLines lay_out(const QList<Run>& runs, const QFont& font, double width) const;
    // `runs` when there are any, else `text`.
    TextLines lay_out(const QString& text, const QList<Run>& runs, const QFont& font, double width) const;
    double _wrapped_height(const QString& text, const QFont& font, double width) const;
    void do_section(const QString& title, const QString& note, const Block* next_item = nullptr);
    void do_para(const QString& text, const QString& color, double size, bool bold, const Block* next_item = nullptr,
                 const QList<Run>& runs = {});
    void do_bullet(const QString& text, const Block* next_item = nullptr, const QList<Run>& runs = {});
    void do_note(const QString& text, const QString& kind, const Block* next_item = nullptr,
                 const QList<Run>& runs = {});
    void do_kpis(const QList<Kpi>& items, int per_row, const Block* next_item = nullptr);
    void do_table(const QStringList& headers, const QList<QList<Cell>>& body, const std::optional<QList<Cell>>& foot,
                  const std::optional<QList<double>>& widths, const QStringList& row_colors, double font_size,
                  const Block* next_item = nullptr);
    // The widths of `texts` (each with whether it is bold) in `plain` and `bold`.
    std::vector<double> text_widths(const std::vector<std::pair<const QString*, bool>>& texts, const QFont& plain,
                                    const QFont& bold);
    void grid_lines(const std::vector<double>& xs, const std::vector<double>& cw, double y, double h,
                    bool strong = false);
    // Strokes the rules between cells held back for `dashed_rules`.
    void draw_held_rules();
    void do_kv(const QList<KvPair>& pairs, int cols, const Block* next_item = nullptr);
    // The height of a key-value grid's rows.
    double kv_height(const QList<KvPair>& pairs, int cols);
    void do_bars(const QList<std::pair<QString, double>>& items, const QString& color, bool show_pct,
                 const Block* next_item = nullptr);
    void do_colchart(const QStringList& categories, const QList<Series>& series, double height_mm,
                     const Block* next_item = nullptr);
    // The column chart's legend: an entry per series in rows across the content width.
    std::vector<LegendEntry> colchart_legend(const QList<Series>& series);
    // The height of a column chart block: `height_mm` (20 mm for 13 or less)
    // and 6 mm for each row of its legend past the first.
    double colchart_height(const QList<Series>& series, double height_mm);
    void do_sign(const QStringList& titles, const Block* next_item = nullptr);

private:
    // Paints wrapped lines from the cursor: whole when `pad_top` + lines +
    // `pad_bottom` + `gap_after` fit below the cursor, or (moved to a new page)
    // on a page begun afresh; else split by lines over as many pages as they
    // need, beginning where the cursor stands. `piece` paints one part: its
    // top, its lines [first, last) and their height.
    void flow(const TextLines& lines, double pad_top, double pad_bottom, double gap_after,
              const std::function<void(double top, int first, int last, double lines_h)>& piece);
    void draw_lines(const TextLines& lines, int first, int last, double x, double top, const QString& color);
    void check_stop();
    // Draws the one-line layout of `laid` in `rect` (aligned `h`) where
    // `QPainter::drawText` would place its text; false, having drawn nothing,
    // when it would not fit its box.
    bool draw_line(const QRectF& rect, LaidLine& laid, Qt::Alignment h);
    // `s` laid out as one line in the painter's font and the direction of
    // `option`, as `one_line` lays it out (no layout when one line does not
    // hold it); a text drawn lately in the same font and direction is not
    // laid out again.
    std::shared_ptr<LaidLine> laid_line(const QString& s, const QTextOption& option);
    // Draws text through `draw`: straight onto the painter, or, when the
    // painter records a picture (the preview's pages), run by run as below,
    // held to `clip` where `draw` clipped its text to that box.
    void draw_text(const std::function<void(QPainter&)>& draw, const QRectF* clip = nullptr);
    // Appends to `drawn_runs` the runs `draw` hands a paint engine.
    void record_runs(const std::function<void(QPainter&)>& draw);

    // `name` read as a colour, each name read once.
    const QColor& colour(const QString& name);
    // Sets the painter's font to `f` unless it is `f` already.
    void use_font(const QFont& f);

    std::vector<std::pair<QString, QColor>> colours_;
    // The pens of a table's grid: the rules between cells, the outer rules and
    // the strong rule under a header or totals row.
    QPen soft_pen_;
    QPen line_pen_;
    QPen strong_pen_;
    // The rules between cells held back on this page: each column's x and the
    // top and bottom of its rule in each row, in order down the page.
    std::vector<std::pair<double, std::vector<std::pair<double, double>>>> held_rules_;
    std::map<std::pair<qint64, bool>, QFont> fonts_;
    std::map<std::pair<qint64, bool>, QFontMetricsF> metrics_;
    // Whether each font the runs were drawn in draws Persian digits.
    std::vector<std::pair<QFont, bool>> persian_digits_;
    QImage own_logo_;
    const QImage* logo_ = nullptr;
    // A picture replays each recorded run of text as a line of its own, laid
    // out left to right: the space or point at the edge of a right-to-left run
    // lands on its other side and the runs of mixed Persian and numbers come
    // back out of order. Text bound for a picture is therefore laid out here
    // first and handed over run by run, each run fenced by marks of its own
    // direction, which a replay lays out just as it was drawn. A text that is
    // one run with nothing movable at its ends goes to the picture as it is.
    bool replay_safe_ = false;
    std::unique_ptr<TextRuns> runs_;
    std::unique_ptr<LaidTexts> laid_;
};

// A4, the orientation of the report, the report's margins, the report's
// title as document name (printer) or title (PDF), creator "Velcurin".
void configure_printer(QPrinter& printer, const Report& report);
void configure_printer(QPdfWriter& writer, const Report& report);
// How far the report must shrink to fit on one page: 1.0 when it need not or
// may not, else at least the report's `min_scale`.
double one_page_scale(const Report& report, QPaintDevice& device, double w, double h,
                      const QImage* logo = nullptr, TableMeasures* measures = nullptr);
// Measures, then paints the whole report; the page count, or 0 when no painter
// could be begun. A drawing error passes on after the painter has ended.
int paint(const Report& report, QPrinter& printer);
int paint(const Report& report, QPdfWriter& writer);
// The same, recording in `drawn` the text drawn on each page: what
// `mend_text_layer` mends the written file from.
int paint(const Report& report, QPdfWriter& writer, DrawnText& drawn);
// The same, telling `step` of every page finished: (pages finished, pages in
// all), first while measuring with 0 in all, then while drawing.
using PageStep = std::function<void(int done, int total)>;
int paint(const Report& report, QPrinter& printer, const PageStep& step);
// Sets the printer up for the report and paints it: the print job.
int print_report(const Report& report, QPrinter& printer);
// Writes the report as a PDF file at 1200 dpi, its text reading back as drawn
// (`mend_text_layer`). The file is written beside `path` and moved over it
// only when complete: 0 when it cannot be made, the
// painter does not begin or the move fails, and the old file stays as it was.
// A drawing error drops the new file and passes on.
int export_pdf(const Report& report, const QString& path);

}  // namespace app::reports::engine
