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
#include <QStandardPaths>
#include <QString>
#include <QTransform>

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

// The text of the PDF (pages split by form feeds), presentation forms folded by NFKC.
inline QString text(const QString& path)
{
    return run_tool(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")})
        .normalized(QString::NormalizationForm_KC);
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

// A workbook read back by openpyxl: "names" (the sheets in order) and per sheet
// "rtl", "rows" (the cells from the fourth row on, under the title rows) and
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
