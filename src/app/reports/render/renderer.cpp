#include "app/reports/render/renderer.h"

#include "app/config.h"
#include "app/core/jalali.h"
#include "app/reports/render/pdf_text.h"

#include <QHash>
#include <QPagedPaintDevice>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRawFont>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <vector>

namespace app::reports::engine {

namespace {

// One run of text as the layout hands it to the paint engine: one direction,
// one font, its left end on the baseline at `pos`.
struct TextRun {
    QPointF pos;
    QString text;
    QFont font;
    bool rtl = false;
    bool clipped = false;  // drawn while the painter clipped (to the text's box)
};

// A paint engine that only collects the runs of text drawn on it.
class RunCollector final : public QPaintEngine {
public:
    RunCollector() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawTextItem(const QPointF& pos, const QTextItem& item) override
    {
        runs.push_back(TextRun{pos, item.text(), item.font(), item.renderFlags().testFlag(QTextItem::RightToLeft),
                               painter() && painter()->hasClipping()});
    }
    Type type() const override { return QPaintEngine::User; }
    std::vector<TextRun> runs;
};

// A device measuring as `like` does (size and resolution), so text laid out on
// it breaks and spaces exactly as on `like`.
class RunDevice final : public QPaintDevice {
public:
    explicit RunDevice(const QPaintDevice* like) : like_(like) {}
    QPaintEngine* paintEngine() const override { return &engine; }
    mutable RunCollector engine;

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return like_->width();
        case PdmHeight: return like_->height();
        case PdmWidthMM: return like_->widthMM();
        case PdmHeightMM: return like_->heightMM();
        case PdmNumColors: return like_->colorCount();
        case PdmDepth: return like_->depth();
        case PdmDpiX: return like_->logicalDpiX();
        case PdmDpiY: return like_->logicalDpiY();
        case PdmPhysicalDpiX: return like_->physicalDpiX();
        case PdmPhysicalDpiY: return like_->physicalDpiY();
        case PdmDevicePixelRatio: return like_->devicePixelRatio();
        case PdmDevicePixelRatioScaled: return int(like_->devicePixelRatioF() * devicePixelRatioFScale());
        default: return QPaintDevice::metric(m);
        }
    }

private:
    const QPaintDevice* like_;
};

// Whether a picture lays `s` out alone just as it is drawn, so it needs no
// fencing: one run of right-to-left letters, of left-to-right letters or of
// digits (with single points, commas or slashes between digits), spaces only
// between letters, and no sign, space or bracket at either end.
bool replays_alike(const QString& s)
{
    enum Kind { None, Rtl, Ltr, Digits } kind = None;
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = s.at(i);
        if (ch.isSurrogate())
            return false;
        Kind k = None;
        switch (ch.direction()) {
        case QChar::DirR:
        case QChar::DirAL: k = Rtl; break;
        case QChar::DirL: k = Ltr; break;
        case QChar::DirEN:
        case QChar::DirAN: k = Digits; break;
        case QChar::DirNSM:
        case QChar::DirBN:
            if (i == 0 || s.at(i - 1) == QLatin1Char(' '))
                return false;
            continue;
        case QChar::DirWS:
            if (ch != QLatin1Char(' ') || kind == Digits || kind == None || i + 1 >= n)
                return false;
            continue;
        case QChar::DirCS:
            if (kind != Digits || i + 1 >= n || !s.at(i + 1).isDigit())
                return false;
            continue;
        default: return false;
        }
        if (kind != None && k != kind)
            return false;
        kind = k;
    }
    return kind != None;
}

// Whether `QPainter::drawText` lays `s` out as one line holding all of it,
// with no blank at its end: no line break, tab, carriage return or
// length-variant mark, and no space last (a right-to-left line sets its
// trailing blanks apart).
bool one_plain_line(const QString& s)
{
    if (s.isEmpty() || s.back().isSpace())
        return false;
    for (const QChar ch : s) {
        const char16_t u = ch.unicode();
        if (u < 0x20 || u == 0x9C || u == 0x2028 || u == 0x2029)
            return false;
    }
    return true;
}

// `s` laid out as `QPainter::drawText` lays out a one-line text: in `font`,
// in the option's direction, aligned left on a line of no end. None when the
// line does not hold the whole text.
std::unique_ptr<QTextLayout> one_line(const QString& s, const QFont& font, const QTextOption& option)
{
    auto layout = std::make_unique<QTextLayout>(s, font);
    QTextOption left = option;
    left.setAlignment(Qt::AlignLeft);
    layout->setTextOption(left);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) {
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    if (!line.isValid() || line.textLength() != s.size())
        return nullptr;
    return layout;
}

Qt::Alignment horizontal(const QString& align)
{
    if (align == QLatin1String("r"))
        return Qt::AlignRight;
    if (align == QLatin1String("c"))
        return Qt::AlignHCenter;
    if (align == QLatin1String("l"))
        return Qt::AlignLeft;
    throw std::invalid_argument("text alignment must be r, c or l: " + align.toStdString());
}

}  // namespace

// A text laid out as one line (no layout when one line does not hold it),
// and the runs its drawing hands the PDF writer once it has been drawn: the
// same wherever it is placed.
struct LaidLine {
    std::unique_ptr<QTextLayout> layout;
    std::optional<std::vector<DrawnRun>> runs;
};

// The one-line layouts of the texts drawn lately, by font and direction: a
// list draws the same names, places, dates and notes row after row, and a
// layout is drawn alike wherever it is placed. Forgotten all at once when
// `LIMIT` are held, so a long list of different texts holds no more.
struct LaidTexts {
    static constexpr int LIMIT = 2048;
    struct Kind {
        QFont font;
        bool ltr = false;
        QHash<QString, std::shared_ptr<LaidLine>> lines;
    };
    std::vector<Kind> kinds;
    int held = 0;
};

struct TextRuns {
    explicit TextRuns(const QPaintDevice* like) : device(like) { painter.begin(&device); }
    ~TextRuns() { painter.end(); }
    TextRuns(const TextRuns&) = delete;
    TextRuns& operator=(const TextRuns&) = delete;
    RunDevice device;
    QPainter painter;
};

Renderer::Renderer(const Report& report, QPainter* painter, QPaintDevice* device, double page_w, double page_h,
                   bool measure_all_, const QImage* logo)
    : r(report), p(painter), dev(device), W(page_w), H(page_h), family(report_family()),
      dpi(device->logicalDpiY()), footer_h(0), measure_all(measure_all_), bottom(0)
{
    footer_h = mm(8);
    bottom = measure_all ? H * 1000 : H - footer_h;
    replay_safe_ = p && p->paintEngine() && p->paintEngine()->type() == QPaintEngine::Picture;
    dashed_rules = p && p->paintEngine() && p->paintEngine()->type() == QPaintEngine::Pdf;
    font_scale = r.font_scale != 0 && std::isfinite(r.font_scale) ? r.font_scale : 1.0;
    soft_pen_ = QPen(QColor(LINE_SOFT), mm(0.15));
    line_pen_ = QPen(QColor(LINE), mm(0.18));
    strong_pen_ = QPen(QColor(LINE_STRONG), mm(0.3));
    if (logo) {
        logo_ = logo;
    } else {
        own_logo_ = decode_logo(r.company.value(QStringLiteral("logo")));
        logo_ = &own_logo_;
    }
}

Renderer::~Renderer() = default;

QFont report_font(const QString& family, double points, bool bold)
{
    QFont f(family);
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

const QFont& Renderer::font(double size, bool bold)
{
    const double points = std::round(size * font_scale * 100) / 100;
    const std::pair<qint64, bool> key{qint64(std::llround(points * 100)), bold};
    auto found = fonts_.find(key);
    if (found == fonts_.end())
        found = fonts_.emplace(key, report_font(family, points, bold)).first;
    return found->second;
}

const QColor& Renderer::colour(const QString& name)
{
    for (const auto& [known, value] : colours_)
        if (known == name)
            return value;
    colours_.emplace_back(name, QColor(name));
    return colours_.back().second;
}

void Renderer::use_font(const QFont& f)
{
    // Setting a font makes the painter a copy of it for its device; a cell in
    // the font already set keeps that copy.
    if (!(p->font() == f))
        p->setFont(f);
}

const QFontMetricsF& Renderer::fm(const QFont& f)
{
    const std::pair<qint64, bool> key{qint64(std::llround(f.pointSizeF() * 100)), f.bold()};
    auto found = metrics_.find(key);
    if (found == metrics_.end())
        found = metrics_.emplace(key, QFontMetricsF(f, dev)).first;
    return found->second;
}

void Renderer::text(const QRectF& rect, const QString& s, const QFont& f, const QString& color, const QString& align,
                    bool ltr, bool wrap, bool elide)
{
    const Qt::Alignment h = horizontal(align);
    if (!drawing() || s.isEmpty())
        return;
    use_font(f);
    p->setPen(colour(color));
    if (wrap) {
        const TextLines lines = lay_out(s, f, rect.width(), ltr);
        const double top = rect.top() + (rect.height() - lines.height) / 2;
        draw_lines(lines, 0, lines.count(), rect.left(), top, color);
        return;
    }
    QTextOption option(h | Qt::AlignVCenter | Qt::AlignAbsolute);
    option.setTextDirection(ltr ? Qt::LeftToRight : Qt::RightToLeft);
    option.setWrapMode(QTextOption::NoWrap);
    QString shown = s;
    // A one-line text is laid out once and that line both measured and drawn
    // (measuring it apart and then drawing it would shape it twice); its
    // advance is the width the font's metrics give the text.
    std::shared_ptr<LaidLine> laid = !replay_safe_ && one_plain_line(s) ? laid_line(s, option) : nullptr;
    if (laid && laid->layout) {
        if (elide && laid->layout->lineAt(0).horizontalAdvance() > rect.width()) {
            shown = fm(f).elidedText(s, Qt::ElideRight, rect.width());
            laid = one_plain_line(shown) ? laid_line(shown, option) : nullptr;
        }
        if (laid && laid->layout && draw_line(rect, *laid, h))
            return;
    } else if (elide) {
        const QFontMetricsF& metrics = fm(f);
        if (metrics.horizontalAdvance(s) > rect.width())
            shown = metrics.elidedText(s, Qt::ElideRight, rect.width());
    }
    if (!replay_safe_ || replays_alike(shown)) {
        p->drawText(rect, shown, option);
        if (drawn_runs)
            record_runs([&](QPainter& on) { on.drawText(rect, shown, option); });
    } else
        draw_text([&](QPainter& on) { on.drawText(rect, shown, option); }, &rect);
}

std::shared_ptr<LaidLine> Renderer::laid_line(const QString& s, const QTextOption& option)
{
    if (!laid_)
        laid_ = std::make_unique<LaidTexts>();
    const QFont& font = p->font();
    const bool ltr = option.textDirection() == Qt::LeftToRight;
    auto kind = std::find_if(laid_->kinds.begin(), laid_->kinds.end(),
                             [&](const LaidTexts::Kind& k) { return k.ltr == ltr && k.font == font; });
    if (kind == laid_->kinds.end())
        kind = laid_->kinds.insert(laid_->kinds.end(), LaidTexts::Kind{font, ltr, {}});
    const auto found = kind->lines.constFind(s);
    if (found != kind->lines.constEnd())
        return *found;
    if (laid_->held >= LaidTexts::LIMIT) {
        for (LaidTexts::Kind& k : laid_->kinds)
            k.lines.clear();
        laid_->held = 0;
    }
    auto made = std::make_shared<LaidLine>(LaidLine{one_line(s, font, option), std::nullopt});
    kind->lines.insert(s, made);
    ++laid_->held;
    return made;
}

bool Renderer::draw_line(const QRectF& rect, LaidLine& laid, Qt::Alignment h)
{
    const QTextLine line = laid.layout->lineAt(0);
    // Placed as `QPainter::drawText` places it: centred vertically on the
    // line's height, its box set by its natural width, and drawn at its
    // advance from the aligned edge. A line whose box runs out of `rect`,
    // which drawText clips, is left to it.
    const double width = line.naturalTextWidth();
    const double height = line.ascent() + line.descent();
    const double top = rect.top() + (rect.height() - height) / 2;
    const auto offset = [&](double w) {
        return h == Qt::AlignRight ? rect.width() - w : h == Qt::AlignHCenter ? (rect.width() - w) / 2 : 0.0;
    };
    if (!rect.contains(QRectF(rect.left() + offset(width), top, width, height)))
        return false;
    const QPointF at(rect.left() + offset(line.horizontalAdvance()), top);
    line.draw(p, at);
    if (drawn_runs) {
        if (!laid.runs) {
            const size_t from = drawn_runs->runs.size();
            record_runs([&](QPainter& on) { line.draw(&on, at); });
            laid.runs.emplace(drawn_runs->runs.begin() + std::ptrdiff_t(from), drawn_runs->runs.end());
        } else {
            drawn_runs->runs.insert(drawn_runs->runs.end(), laid.runs->begin(), laid.runs->end());
        }
    }
    return true;
}

void Renderer::draw_text(const std::function<void(QPainter&)>& draw, const QRectF* clip)
{
    if (!replay_safe_) {
        draw(*p);
        return;
    }
    if (!runs_)
        runs_ = std::make_unique<TextRuns>(dev);
    auto& runs = runs_->device.engine.runs;
    runs.clear();
    runs_->painter.setFont(p->font());
    runs_->painter.setLayoutDirection(p->layoutDirection());
    draw(runs_->painter);
    if (runs.empty())
        return;
    // Each run fenced by marks of its own direction is one run again when the
    // picture lays it out alone, whatever stands at its ends.
    const bool clipped = clip && std::any_of(runs.begin(), runs.end(), [](const TextRun& t) { return t.clipped; });
    p->save();
    if (clipped)
        p->setClipRect(*clip, Qt::IntersectClip);
    p->setLayoutDirection(Qt::LeftToRight);
    for (const TextRun& run : runs) {
        if (run.font != p->font())
            p->setFont(run.font);
        const QChar mark = run.rtl ? QChar(0x200F) : QChar(0x200E);
        p->drawText(run.pos, mark + run.text + mark);
    }
    p->restore();
    runs.clear();
}

void Renderer::record_runs(const std::function<void(QPainter&)>& draw)
{
    if (!runs_)
        runs_ = std::make_unique<TextRuns>(dev);
    auto& runs = runs_->device.engine.runs;
    runs.clear();
    runs_->painter.setFont(p->font());
    runs_->painter.setPen(p->pen());
    runs_->painter.setLayoutDirection(p->layoutDirection());
    draw(runs_->painter);
    for (const TextRun& run : runs) {
        // A report draws in a few fonts: they are told apart by comparing
        // them, which is cheaper than spelling out each run's font key.
        auto found = std::find_if(persian_digits_.begin(), persian_digits_.end(),
                                  [&](const std::pair<QFont, bool>& known) { return known.first == run.font; });
        if (found == persian_digits_.end()) {
            // A face draws Persian digits for 0 to 9 when their outlines are
            // those of the Persian digits.
            const QRawFont raw = QRawFont::fromFont(run.font);
            const QList<quint32> latin = raw.glyphIndexesForString(QStringLiteral("0123456789"));
            const QList<quint32> persian = raw.glyphIndexesForString(QStringLiteral("۰۱۲۳۴۵۶۷۸۹"));
            bool same = raw.isValid() && latin.size() == 10 && persian.size() == 10;
            for (qsizetype i = 0; same && i < 10; ++i)
                same = latin[i] != 0 && persian[i] != 0 && raw.pathForGlyph(latin[i]) == raw.pathForGlyph(persian[i]);
            persian_digits_.emplace_back(run.font, same);
            found = persian_digits_.end() - 1;
        }
        drawn_runs->runs.push_back(DrawnRun{run.text, run.rtl, found->second});
    }
    runs.clear();
}

void Renderer::rect_fill(const QRectF& rect, const QString& fill, const QString& border, double width, double radius)
{
    if (!drawing())
        return;
    if (!border.isEmpty())
        p->setPen(QPen(colour(border), mm(width)));
    else
        p->setPen(Qt::NoPen);
    if (!fill.isEmpty())
        p->setBrush(colour(fill));
    else
        p->setBrush(Qt::NoBrush);
    if (radius != 0)
        p->drawRoundedRect(rect, radius, radius);
    else
        p->drawRect(rect);
}

void Renderer::hline(double y_, const QString& color, double width, double x1, std::optional<double> x2)
{
    if (!drawing())
        return;
    p->setPen(QPen(colour(color), mm(width)));
    p->drawLine(QPointF(x1, y_), QPointF(x2 ? *x2 : W, y_));
}

void Renderer::new_page()
{
    if (page > 0) {
        draw_held_rules();
        draw_footer();
        if (on_page)
            on_page(page, total_pages);
        if (drawing()) {
            auto* paged = dynamic_cast<QPagedPaintDevice*>(dev);
            if (paged)
                paged->newPage();
        }
    }
    ++page;
    if (drawn_runs && drawing())
        drawn_runs->page_starts.push_back(drawn_runs->runs.size());
    y = 0;
    draw_header(page == 1);
    content_top = y;
}

void Renderer::ensure(double h)
{
    if (y + h > bottom && !page_empty())
        new_page();
}

void Renderer::check_stop()
{
    if (stop_y && y > *stop_y)
        throw Overflow{};
}

int Renderer::run()
{
    page = 0;
    new_page();
    const int n = int(r.items.size());
    for (int i = 0; i < n; ++i) {
        const Block* next = i + 1 < n ? &r.items[size_t(i) + 1] : nullptr;
        std::visit(
            [&](const auto& b) {
                using T = std::decay_t<decltype(b)>;
                if constexpr (std::is_same_v<T, Section>)
                    do_section(b.title, b.note, next);
                else if constexpr (std::is_same_v<T, Spacer>)
                    do_spacer(b.mm, next);
                else if constexpr (std::is_same_v<T, Para>)
                    do_para(b.text, b.color, b.size, b.bold, next, b.runs);
                else if constexpr (std::is_same_v<T, Bullet>)
                    do_bullet(b.text, next, b.runs);
                else if constexpr (std::is_same_v<T, Note>)
                    do_note(b.text, b.kind, next, b.runs);
                else if constexpr (std::is_same_v<T, Kpis>)
                    do_kpis(b.items, b.per_row, next);
                else if constexpr (std::is_same_v<T, Table>)
                    do_table(b.headers, b.body, b.foot, b.widths, b.row_colors, b.font_size, next);
                else if constexpr (std::is_same_v<T, Kv>)
                    do_kv(b.pairs, b.cols, next);
                else if constexpr (std::is_same_v<T, Bars>)
                    do_bars(b.items, b.color, b.show_pct, next);
                else if constexpr (std::is_same_v<T, ColChart>)
                    do_colchart(b.categories, b.series, b.height_mm, next);
                else if constexpr (std::is_same_v<T, Sign>)
                    do_sign(b.titles, next);
                else
                    do_break(next);
            },
            r.items[size_t(i)]);
        check_stop();
    }
    draw_held_rules();
    draw_footer();
    if (on_page)
        on_page(page, total_pages);
    return page;
}

void Renderer::do_break(const Block*) { new_page(); }

void Renderer::do_spacer(double mm_, const Block*) { y += mm(mm_); }

// ---- wrapped text ----

namespace {

TextLines lay_out_formatted(const QString& s, const QList<QTextLayout::FormatRange>& formats, const QFont& f,
                            QPaintDevice* dev, double width, bool ltr)
{
    TextLines out;
    out.layout = std::make_shared<QTextLayout>(s, f, dev);
    QTextOption option(Qt::AlignRight | Qt::AlignAbsolute);
    option.setTextDirection(ltr ? Qt::LeftToRight : Qt::RightToLeft);
    option.setWrapMode(QTextOption::WordWrap);
    out.layout->setTextOption(option);
    if (!formats.isEmpty())
        out.layout->setFormats(QList<QTextLayout::FormatRange>(formats.begin(), formats.end()));
    out.layout->setCacheEnabled(true);
    out.layout->beginLayout();
    double top = 0;
    for (;;) {
        QTextLine line = out.layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(width, 1.0));
        line.setPosition(QPointF(0, top));
        out.tops.push_back(top);
        out.heights.push_back(line.height());
        top += line.height();
    }
    out.layout->endLayout();
    out.height = top;
    return out;
}

}  // namespace

TextLines Renderer::lay_out(const QString& s, const QFont& f, double width, bool ltr) const
{
    return lay_out_formatted(s, {}, f, dev, width, ltr);
}

TextLines Renderer::lay_out(const QList<Run>& runs, const QFont& f, double width) const
{
    QString text;
    QList<QTextLayout::FormatRange> formats;
    for (const Run& run : runs) {
        // An isolate keeps a Latin piece, with its points and digits, in its
        // own order wherever it stands in the Persian line.
        const QString piece = run.ltr ? QChar(0x2066) + run.text + QChar(0x2069) : run.text;
        if (run.bold || run.underline || !run.color.isEmpty()) {
            QTextCharFormat look;
            if (run.bold)
                look.setFontWeight(QFont::Bold);
            if (run.underline)
                look.setFontUnderline(true);
            if (!run.color.isEmpty())
                look.setForeground(QColor(run.color));
            formats.append({int(text.size()), int(piece.size()), look});
        }
        text += piece;
    }
    return lay_out_formatted(text, formats, f, dev, width, false);
}

TextLines Renderer::lay_out(const QString& text, const QList<Run>& runs, const QFont& f, double width) const
{
    return runs.isEmpty() ? lay_out(text, f, width) : lay_out(runs, f, width);
}

double Renderer::_wrapped_height(const QString& s, const QFont& f, double width) const
{
    return lay_out(s, f, width).height;
}

void Renderer::draw_lines(const TextLines& lines, int first, int last, double x, double top, const QString& color)
{
    if (!drawing() || first >= last)
        return;
    p->setPen(QColor(color));
    const double shift = top - lines.tops[size_t(first)];
    if (!replay_safe_) {
        for (int i = first; i < last; ++i)
            lines.layout->lineAt(i).draw(p, QPointF(x, shift));
        if (drawn_runs)
            record_runs([&](QPainter& on) {
                for (int i = first; i < last; ++i)
                    lines.layout->lineAt(i).draw(&on, QPointF(x, shift));
            });
        return;
    }
    draw_text([&](QPainter& on) {
        for (int i = first; i < last; ++i)
            lines.layout->lineAt(i).draw(&on, QPointF(x, shift));
    });
}

void Renderer::flow(const TextLines& lines, double pad_top, double pad_bottom, double gap_after,
                    const std::function<void(double, int, int, double)>& piece)
{
    const double whole = pad_top + lines.height + pad_bottom;
    // Whole where the cursor stands when it fits there, else whole on the next
    // page when it fits on a page begun afresh. The first page's letterhead is
    // taller than a later page's header: a block right under it that is taller
    // than the first page's room, yet not than a later page's, splits here
    // rather than run past the bottom or leave the first page bare.
    const bool here = y + whole + gap_after <= bottom || (page_empty() && y + whole <= bottom);
    const bool next = !page_empty() && whole + gap_after <= empty_room();
    if (here || next || lines.count() <= 1) {
        ensure(whole + gap_after);
        piece(y, 0, lines.count(), lines.height);
        y += whole + gap_after;
        return;
    }
    int i = 0;
    while (i < lines.count()) {
        const double room = bottom - y - pad_top - pad_bottom;
        int j = i;
        double used = 0;
        while (j < lines.count() && used + lines.heights[size_t(j)] <= room)
            used += lines.heights[size_t(j++)];
        if (j == i) {
            if (!page_empty()) {
                new_page();
                continue;
            }
            used = lines.heights[size_t(j++)];
        }
        piece(y, i, j, used);
        y += pad_top + used + pad_bottom;
        i = j;
        if (i < lines.count())
            new_page();
    }
    y += gap_after;
}

// ---- letterhead and footer ----

void Renderer::draw_header(bool full)
{
    const double y0 = y;
    const QString company_name = r.company.value(QStringLiteral("name")).toString();
    const QString name = company_name.isEmpty() ? app::config::APP_NAME_FA : company_name;
    if (!full) {
        QString sub = r.title;
        if (!r.subtitle.isEmpty())
            sub += QStringLiteral(" — ") + r.subtitle;
        text(QRectF(0.4 * W, y0, 0.6 * W, mm(8)), name, font(9, true), INK, QStringLiteral("r"));
        text(QRectF(0, y0, 0.6 * W, mm(8)), sub, font(9, true), ACCENT, QStringLiteral("l"));
        y = y0 + mm(8);
        hline(y, LINE, 0.35);
        y += mm(3);
        return;
    }
    double logo_w = 0;
    if (logo_ && !logo_->isNull()) {
        const double lh = mm(17);
        const double lw = std::min(lh * logo_->width() / std::max(logo_->height(), 1), mm(32));
        if (drawing())
            p->drawImage(QRectF(W - lw, y0, lw, lh), *logo_);
        logo_w = lw + mm(3);
    }
    const double rw = 0.56 * W - logo_w;
    const double rx = W - logo_w - rw;
    QStringList details;
    for (const char* key : {"phone", "address"}) {
        const QString v = r.company.value(QString::fromLatin1(key)).toString();
        if (!v.isEmpty())
            details.append(v);
    }
    QStringList reg;
    const std::pair<const char*, QString> labels[] = {
        {"economic_code", QStringLiteral("کد اقتصادی")},
        {"national_id", QStringLiteral("شناسه ملی")},
        {"reg_no", QStringLiteral("شماره ثبت")},
    };
    for (const auto& [key, label] : labels) {
        const QString v = r.company.value(QString::fromLatin1(key)).toString();
        if (!v.isEmpty())
            reg.append(label + QStringLiteral(": ") + v);
    }
    const QString sep = QStringLiteral("  |  ");
    text(QRectF(rx, y0, rw, mm(8)), name, font(13, true), INK, QStringLiteral("r"));
    // The contact and registration lines each go on as many lines as their
    // items need to be read whole, items kept together where they fit.
    const QFont& small = font(8.6);
    const QFontMetricsF& small_m = fm(small);
    QStringList lines;
    for (const QStringList* items : {&details, &reg}) {
        QString line;
        const auto put = [&](const QString& piece, const QString& glue) {
            const QString longer = line.isEmpty() ? piece : line + glue + piece;
            if (line.isEmpty() || small_m.horizontalAdvance(longer) <= rw) {
                line = longer;
                return;
            }
            lines.append(line);
            line = piece;
        };
        for (const QString& item : *items) {
            if (small_m.horizontalAdvance(item) <= rw) {
                put(item, sep);
                continue;
            }
            bool first = true;
            for (const QString& word : item.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                put(word, first ? sep : QStringLiteral(" "));
                first = false;
            }
        }
        if (!line.isEmpty() || items == &details)
            lines.append(line);
    }
    for (int i = 0; i < lines.size(); ++i)
        text(QRectF(rx, y0 + mm(8 + 4.5 * i), rw, mm(5)), lines[i], small, MUTED, QStringLiteral("r"));
    text(QRectF(0, y0, 0.42 * W, mm(8.5)), r.title, font(14, true), ACCENT, QStringLiteral("l"));
    text(QRectF(0, y0 + mm(8.5), 0.42 * W, mm(5.5)), r.subtitle, font(9.5, true), INK, QStringLiteral("l"));
    if (drawing())
        text(QRectF(0, y0 + mm(13.5), 0.42 * W, mm(5)),
             QStringLiteral("تاریخ تهیه: ") + app::core::jalali::now_str().left(16), font(8.6), MUTED,
             QStringLiteral("l"));
    y = y0 + mm(std::max(19.5, 10.5 + 4.5 * double(lines.size())));
    hline(y, INK, 0.55);
    y += mm(3.5);
}

void Renderer::draw_footer()
{
    if (!drawing())
        return;
    const double rule = H - footer_h + mm(2.5);
    hline(rule, LINE, 0.25);
    const double top = rule + mm(0.8);
    const QFont& f = font(8.6);
    const int total = total_pages ? total_pages : page;
    text(QRectF(0, top, 0.25 * W, mm(5)),
         QStringLiteral("صفحه ") + QString::number(page) + QStringLiteral(" از ") + QString::number(total), f, MUTED,
         QStringLiteral("l"));
    text(QRectF(0.6 * W, top, 0.4 * W, mm(5)),
         r.company.value(QStringLiteral("name")).toString() + QStringLiteral(" — ") + r.title, f, MUTED,
         QStringLiteral("r"));
    text(QRectF(0.25 * W, top, 0.35 * W, mm(5)), QStringLiteral("تهیه‌شده با نرم‌افزار ") + app::config::APP_NAME_FA,
         f, MUTED, QStringLiteral("c"));
}

}  // namespace app::reports::engine
