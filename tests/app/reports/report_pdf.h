#pragma once
// Reading the PDF files the engine writes with poppler's tools, and a paint
// device that records where everything is painted.

#include "app/core/jalali.h"
#include "app/reports/render/renderer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QTransform>

#include <algorithm>
#include <functional>
#include <vector>

namespace report_pdf {

// Runs a poppler tool; its standard output, or a null text when it is missing or failed.
inline QString run_tool(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline bool have_poppler()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty();
}

// "Pages", "Title", "Creator", "Page size" ... of pdfinfo.
inline QString info(const QString& path, const QString& key)
{
    const QString out = run_tool(QStringLiteral("pdfinfo"), {path});
    for (const QString& line : out.split(QLatin1Char('\n')))
        if (line.startsWith(key + QLatin1Char(':')))
            return line.mid(key.size() + 1).trimmed();
    return {};
}

inline int pages(const QString& path) { return info(path, QStringLiteral("Pages")).toInt(); }

// The text of the PDF as pdftotext gives it (pages split by form feeds).
inline QString raw_text(const QString& path)
{
    return run_tool(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
}

// The text of the PDF, presentation forms folded by NFKC and the digits Latin
// (the text layer gives them as drawn: Persian in the report face).
inline QString text(const QString& path)
{
    return app::core::jalali::to_latin_digits(raw_text(path).normalized(QString::NormalizationForm_KC));
}

// The PDF text with Latin digits and without the marks, joiners and
// embeddings that shaping and pdftotext leave between letters and numbers.
inline QString plain(const QString& text)
{
    QString out = app::core::jalali::to_latin_digits(text);
    for (const char16_t mark : {u'\u200C', u'\u200E', u'\u200F', u'\u202A', u'\u202B', u'\u202C'})
        out.remove(QChar(mark));
    return out;
}

// A text as the text-layer checks compare it: compatibility forms folded on
// both sides, Latin digits, the half-space, the joiners and the direction
// marks aside, every run of blanks one space.
inline QString layer_text(const QString& text)
{
    QString out = app::core::jalali::to_latin_digits(text.normalized(QString::NormalizationForm_KC));
    out.remove(QRegularExpression(QStringLiteral("[\\x{200C}\\x{200D}\\x{200E}\\x{200F}\\x{202A}-\\x{202E}"
                                                 "\\x{2066}-\\x{2069}\\x{061C}]")));
    return out.simplified();
}

// Every Persian letter in each of its forms: alone, opening, inside and
// closing a word (the letters that join only to the right have two), with the
// lam-alef, a half-space and a bracketed amount.
inline QString every_letter_sentence()
{
    const QString letters = QStringLiteral("آابپتثجچحخدذرزژسشصضطظعغفقکگلمنوهی");
    QStringList words;
    for (const QChar c : letters)
        words << QString(c) << QString(c) + QStringLiteral("م") << QStringLiteral("م") + c + QStringLiteral("م")
              << QStringLiteral("م") + c;
    words << QStringLiteral("سلام") << QStringLiteral("می‌شود") << QStringLiteral("گچ (24,000 کیلوگرم)");
    return words.join(QLatin1Char(' '));
}

// The words of the texts, each as `layer_text` gives it. A word of symbols
// alone (a colour emoji, drawn as a picture) has no text to read back.
inline QStringList words_of(const QStringList& texts)
{
    QStringList out;
    for (const QString& t : texts)
        for (const QString& w : layer_text(t).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const bool symbols = std::all_of(w.begin(), w.end(), [](QChar c) {
                return c.category() == QChar::Symbol_Other || c.isSurrogate() || c.unicode() == 0xFE0F;
            });
            if (!symbols && !out.contains(w))
                out.append(w);
        }
    return out;
}

// Every text a report draws from its document: title, subtitle, company name
// and the texts of its blocks (headings, paragraphs with their runs, cards,
// cells, key-value pairs, bar labels, chart legends, signature titles).
inline QStringList report_texts(const app::reports::engine::Report& r)
{
    namespace E = app::reports::engine;
    QStringList t{r.title, r.subtitle, r.company.value(QStringLiteral("name")).toString()};
    const auto runs = [&](const QString& text, const QList<E::Run>& rs) {
        if (rs.isEmpty()) {
            t << text;
            return;
        }
        // A right-to-left letter inside a left-to-right piece (a plate typed
        // as one) cannot read back in its place through a reader that orders
        // the line by itself; such a piece is left out.
        QString joined;
        for (const E::Run& run : rs) {
            const bool mixed = run.ltr && std::any_of(run.text.begin(), run.text.end(), [](QChar c) {
                return c.direction() == QChar::DirR || c.direction() == QChar::DirAL;
            });
            joined += mixed ? QStringLiteral(" ") : run.text;
        }
        t << joined;
    };
    for (const E::Block& b : r.items) {
        if (const auto* s = std::get_if<E::Section>(&b))
            t << s->title << s->note;
        else if (const auto* p = std::get_if<E::Para>(&b))
            runs(p->text, p->runs);
        else if (const auto* u = std::get_if<E::Bullet>(&b))
            runs(u->text, u->runs);
        else if (const auto* n = std::get_if<E::Note>(&b))
            runs(n->text, n->runs);
        else if (const auto* k = std::get_if<E::Kpis>(&b))
            for (const E::Kpi& card : k->items)
                t << card.title << card.note
                  << (E::_is_num(card.value) ? E::money(card.value) : E::value_text(card.value));
        else if (const auto* table = std::get_if<E::Table>(&b)) {
            t << table->headers;
            for (const auto& row : table->body)
                for (const E::Cell& c : row)
                    t << c.text;
            if (table->foot)
                for (const E::Cell& c : *table->foot)
                    t << c.text;
        } else if (const auto* kv = std::get_if<E::Kv>(&b))
            for (const E::KvPair& pair : kv->pairs)
                t << pair.k << pair.v;
        else if (const auto* bars = std::get_if<E::Bars>(&b))
            for (const auto& item : bars->items)
                t << item.first;
        else if (const auto* chart = std::get_if<E::ColChart>(&b))
            for (const E::Series& series : chart->series)
                t << series.name;
        else if (const auto* sign = std::get_if<E::Sign>(&b))
            t << sign->titles;
    }
    return t;
}

// The words of `words` that the PDF text lacks (both as `layer_text` gives them).
inline QStringList missing_words(const QStringList& words, const QString& pdf_text)
{
    const QString page = layer_text(pdf_text);
    QStringList out;
    for (const QString& w : words)
        if (!page.contains(w))
            out.append(w);
    return out;
}

// A workbook read back by openpyxl: "names" (the sheets in order) and per sheet
// "rtl", "heading" (A1 to A3: the company, the title, whose and which period),
// "rows" (the cells from the fourth row on, under the title rows) and
// "last_bold" (the first cell of the last row is bold).
inline QJsonObject workbook(const QString& path)
{
    const char* script = R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {"names": wb.sheetnames, "sheets": []}
for ws in wb.worksheets:
    cells = [[c.value for c in r] for r in ws.iter_rows(min_row=4, max_row=ws.max_row)]
    out["sheets"].append({"rtl": bool(ws.sheet_view.rightToLeft), "rows": cells,
                          "heading": [ws.cell(row=r, column=1).value for r in (1, 2, 3)],
                          "last_bold": bool(ws.cell(row=ws.max_row, column=1).font.b)})
print(json.dumps(out, default=str))
)";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    p.waitForFinished(60000);
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// A paint engine that reports the device rectangle of everything painted.
class Recorder : public QPaintEngine {
public:
    Recorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
    std::function<void(const QRectF&)> sink;
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & QPaintEngine::DirtyTransform)
            transform = state.transform();
    }
    void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override { add(r); }
    void drawImage(const QRectF& r, const QImage&, const QRectF&, Qt::ImageConversionFlags) override { add(r); }
    void drawRects(const QRectF* rects, int n) override
    {
        for (int i = 0; i < n; ++i)
            add(rects[i]);
    }
    void drawLines(const QLineF* lines, int n) override
    {
        for (int i = 0; i < n; ++i)
            add(QRectF(lines[i].p1(), lines[i].p2()).normalized());
    }
    void drawEllipse(const QRectF& r) override { add(r); }
    void drawPath(const QPainterPath& path) override { add(path.boundingRect()); }
    void drawPolygon(const QPointF* points, int n, PolygonDrawMode) override
    {
        add(QPolygonF(QList<QPointF>(points, points + n)).boundingRect());
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        add(QRectF(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent()));
    }
    Type type() const override { return QPaintEngine::User; }

private:
    void add(const QRectF& r)
    {
        if (sink)
            sink(transform.mapRect(r));
    }
    QTransform transform;
};

// An A4 content area at 1200 dpi that paints into the recorder.
class RecordingDevice : public QPaintDevice {
public:
    RecordingDevice(double w_px, double h_px) : w_(w_px), h_(h_px) {}
    QPaintEngine* paintEngine() const override { return &engine; }
    mutable Recorder engine;

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return int(w_);
        case PdmHeight: return int(h_);
        case PdmWidthMM: return int(w_ * 25.4 / 1200);
        case PdmHeightMM: return int(h_ * 25.4 / 1200);
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 1200;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    double w_;
    double h_;
};

}  // namespace report_pdf
