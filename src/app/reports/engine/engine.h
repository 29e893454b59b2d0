#pragma once
// The report document: what a report builder fills and the renderer, the Excel
// writer and the online form read. A `Report` holds its title, orientation, the
// company profile for the letterhead, the text scale, its blocks in reading order
// and the Excel sheets of its tables. It draws nothing itself: painting lives in
// the reports library (`app/reports/render/renderer.h`).
//
// A block is one of twelve kinds, each a struct whose fields stand in a fixed
// order (the order the renderer and the online form read them in).

#include "app/core/report_options.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <map>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace app::services::base {
class Context;
}

namespace app::reports::engine {

// ---- palette ----
inline const QString INK = QStringLiteral("#111827");
inline const QString MUTED = QStringLiteral("#6B7280");
inline const QString LINE = QStringLiteral("#D7DCE3");
inline const QString LINE_SOFT = QStringLiteral("#E8ECF1");
inline const QString LINE_STRONG = QStringLiteral("#9AA4B2");
inline const QString HEAD_BG = QStringLiteral("#E5E7EB");
inline const QString SOFT = QStringLiteral("#F3F4F6");
inline const QString ZEBRA = QStringLiteral("#F7F9FB");
inline const QString ACCENT = QStringLiteral("#1E3A8A");
inline const QString GOOD = QStringLiteral("#047857");
inline const QString BAD = QStringLiteral("#B91C1C");
inline const QString WARN = QStringLiteral("#B45309");

// ---- text sizes, signature block, PDF ----
// Key → scale and key → label of the finance settings form, in this order.
using core::report_options::FONT_SCALES;
using core::report_options::FONT_SIZE_TITLES;
using core::report_options::SIGN_HEIGHT_MM;
using core::report_options::SIGN_MAX_MM;
using core::report_options::SIGN_MIN_MM;
using core::report_options::SIGN_MODES;
inline constexpr int PDF_DPI = 1200;
// The title of the row-number column a table gets first; a table printed in
// parts across pages repeats that column in every part.
inline const QString ROW_NUMBER_TITLE = QStringLiteral("ردیف");

// The shared amount text: nearest whole amount (ties to even), grouped by three
// with ","; `zero` for 0, null, empty and false; a text that holds no number
// comes back unchanged.
QString money(const QVariant& v, const QString& zero = QStringLiteral("0"));
// An integer or real number, never a boolean or a text of digits.
bool _is_num(const QVariant& v);
// The text of a raw table value: texts unchanged, whole numbers in plain digits,
// fractions in their shortest form with a digit after the point (2.0, 1e-05).
QString value_text(const QVariant& v);

// The configured text size key: "small", "normal", "large" or "xlarge";
// "normal" without a context, for any other value or when reading fails.
QString report_font_size(app::services::base::Context* ctx);
// "auto", "newpage" or "off"; "auto" without a context, for any other value or on failure.
QString sign_mode(app::services::base::Context* ctx);
// The full height of the signature block in millimetres, from 15 to 40; 24 on failure.
double sign_height(app::services::base::Context* ctx);

// ---- records ----

// One Excel sheet of a report: raw values, amounts as numbers.
struct Sheet {
    QString name;
    QStringList headers;
    QList<QVariantList> rows{};
    QSet<int> money_cols{};
    // Whether the last row is the table's totals row (written bold).
    bool has_totals = false;
    // Figures written under the rows, one per line: a title and its value
    // (a number in the amount format, anything else as text).
    QList<QPair<QString, QVariant>> totals{};
    // Whole numbers other than amounts (weights, counts): written grouped, as
    // numbers, like the amounts.
    QSet<int> count_cols{};
};

// One styled table cell.
struct Cell {
    QString text;
    QString align = QStringLiteral("r");
    QString color{};  // empty: the painter's default
    bool bold = false;
    bool ltr = false;
    QString bg{};     // empty: none of its own
    bool operator==(const Cell&) const = default;
};

// A piece of a text block with a look of its own. A block whose `runs` are
// not empty is laid out from them, all in one paragraph (so the pieces wrap
// together); its `text` then holds the same words without marks, for readers
// that take plain text. `color` empty: the block's own colour; `ltr`: a Latin
// piece kept left to right inside the right-to-left line.
struct Run {
    QString text;
    bool bold = false;
    bool underline = false;
    QString color{};
    bool ltr = false;
    bool operator==(const Run&) const = default;
};

// ---- blocks, in the order of the catalogue ----

struct Section {
    QString title;
    QString note;
};
struct Spacer {
    double mm = 2.5;
};
struct Para {
    QString text;
    QString color = INK;
    double size = 10.2;
    bool bold = false;
    QList<Run> runs{};
};
struct Bullet {
    QString text;
    QList<Run> runs{};
};
struct Note {
    QString text;
    QString kind = QStringLiteral("info");
    QList<Run> runs{};
};
struct Kpi {
    QString title;
    QVariant value;
    QString color = INK;
    QString note{};
};
struct Kpis {
    QList<Kpi> items;
    int per_row = 4;
};
struct Table {
    QStringList headers;
    QList<QList<Cell>> body;
    std::optional<QList<Cell>> foot;
    std::optional<QList<double>> widths;
    QStringList row_colors;
    double font_size = 10.4;
};
struct KvPair {
    QString k;
    QString v;
    QString color = INK;
    bool is_num = false;
};
struct Kv {
    QList<KvPair> pairs;
    int cols = 2;
};
struct Bars {
    QList<std::pair<QString, double>> items;
    QString color = ACCENT;
    bool show_pct = true;
};
struct Series {
    QString name;
    QList<double> values;
    QString color;
};
struct ColChart {
    QStringList categories;
    QList<Series> series;
    double height_mm = 55;
};
struct Sign {
    QStringList titles;
};
struct Break {};

using Block = std::variant<Section, Spacer, Para, Bullet, Note, Kpis, Table, Kv, Bars, ColChart, Sign, Break>;

// The kind text of a block: "section", "spacer", "para", "bullet", "note",
// "kpis", "table", "kv", "bars", "colchart", "sign" or "break".
QString kind(const Block& block);

// Options of `Report::table` after the headers and rows.
struct TableOptions {
    std::optional<QVariantList> totals{};
    std::optional<QList<double>> widths{};
    std::optional<QStringList> aligns{};
    QString sheet_name{};
    QSet<int> money_cols{};
    QStringList row_colors{};
    double font_size = 10.4;
    bool number_col = true;
    // (row, column) → text colour; positions as in `money_cols`.
    std::map<std::pair<int, int>, QString> cell_colors{};
    // The sheet's count columns (`Sheet::count_cols`); positions as in `money_cols`.
    QSet<int> count_cols{};
    // The sheet's rows where they differ from the printed ones (numbers where
    // the page shows grouped text); one per row, without the row numbers.
    std::optional<QList<QVariantList>> sheet_rows{};
};

class Report {
public:
    // Reads the company profile and the text scale through `ctx` (null: none).
    // An error while reading the profile is not caught.
    explicit Report(app::services::base::Context* ctx, QString title, QString subtitle = {},
                    bool landscape = false);

    app::services::base::Context* ctx = nullptr;
    QString title;
    QString subtitle;
    // Whose the report is and which period it covers, one item a line, as its
    // page heading says it; the workbook writes them under its title (the
    // subtitle alone when there are none).
    QStringList heading_lines{};
    bool landscape = false;
    bool fit_one_page = true;
    std::vector<Block> items;
    QList<Sheet> sheets;
    QVariantMap company;
    double font_scale = 1.0;
    double min_scale = 0.82;
    // Page margins in millimetres (left, top, right, bottom).
    double margins_mm[4] = {12, 11, 12, 9};

    void section(const QString& title, const QString& note = {});
    void spacer(double mm = 2.5);
    void paragraph(const QString& text, const QString& color = INK, double size = 10.2, bool bold = false);
    void bullets(const QStringList& items);
    void note(const QString& text, const QString& kind = QStringLiteral("info"));
    void page_break();
    // Items of (title, value[, colour[, note]]); a missing or empty colour is INK.
    void kpis(const QList<QVariantList>& items, int per_row = 4);
    // Pairs of (label, value[, colour]); numbers become amount texts set left to right.
    // Throws std::invalid_argument for a pair of fewer than two values.
    void key_values(const QList<QVariantList>& pairs, int cols = 2);
    // Pairs of (label, value); values read as real numbers (null, false, empty: 0).
    // Throws std::invalid_argument for a value that is no number.
    void bars(const QList<std::pair<QVariant, QVariant>>& items, const QString& color = ACCENT, bool show_pct = true);
    void columns_chart(const QStringList& categories, const QList<Series>& series, double height_mm = 55);
    // The configured signatory titles as one block; none without a context, without
    // titles or when the mode is "off".
    void signatures();
    // Styled cells from raw rows, and the raw sheet when `sheet_name` is given.
    // Rows moved in are numbered in place and become the sheet's rows as they are.
    void table(const QStringList& headers, QList<QVariantList> rows, const TableOptions& options = {});
};

}  // namespace app::reports::engine
