/*
 * Builds report objects out of fixed data, so that two calls with the same arguments give the same
 * content. One builder makes a list of a chosen size, the other sets different kinds of block one
 * after another. Both take the letterhead fields from one company map, whose logo is painted here,
 * and their long tables from one row generator. Column positions tie the parts together: a change
 * to the order of the generated cells has to be followed in the headings, alignments and money
 * columns.
 */
#include "support/sample_reports.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace testing_support {

using namespace app::reports::engine;

QByteArray sample_logo_png(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so the fill has to come before any drawing.
    image.fill(QColor(QStringLiteral("#1E3A8A")));
    QPainter p(&image);
    p.setBrush(QColor(QStringLiteral("#F59E0B")));
    p.setPen(Qt::NoPen);
    // Both shapes scale with the size asked for: at 400 x 100 the ellipse is a circle 80 wide at
    // (20, 10), the bar 220 x 30 at (140, 35).
    p.drawEllipse(QRectF(width * 0.05, height * 0.1, height * 0.8, height * 0.8));
    p.setBrush(QColor(Qt::white));
    p.drawRect(QRectF(width * 0.35, height * 0.35, width * 0.55, height * 0.3));
    // Ends the painting before the image is read for saving.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QVariantMap sample_company()
{
    return {{QStringLiteral("name"), QStringLiteral("باربری نمونه‌ی آرمان")},
            {QStringLiteral("logo"), sample_logo_png()},
            {QStringLiteral("phone"), QStringLiteral("021-66554433")},
            {QStringLiteral("address"), QStringLiteral("تهران، جاده‌ی ساوه، پایانه‌ی بار، غرفه‌ی ۱۲")},
            {QStringLiteral("economic_code"), QStringLiteral("411122233344")},
            {QStringLiteral("national_id"), QStringLiteral("10101234567")},
            {QStringLiteral("reg_no"), QStringLiteral("45678")}};
}

// Each cell is worked out from its row and column number alone, with nothing random, so a row
// stays the same however many rows are asked for.
QList<QVariantList> sample_rows(int rows, int columns)
{
    static const QStringList cities{QStringLiteral("تهران"), QStringLiteral("اصفهان"), QStringLiteral("بندرعباس"),
                                    QStringLiteral("تبریز"), QStringLiteral("مشهد"), QStringLiteral("شیراز")};
    QList<QVariantList> out;
    out.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        QVariantList row;
        for (int c = 0; c < columns; ++c) {
            // The kinds of cell repeat after ten columns: column 13 holds an amount as column 3
            // does.
            switch (c % 10) {
            case 0: row.append(QStringLiteral("راننده ") + QString::number(1000 + i)); break;
            case 1: row.append(cities[i % cities.size()]); break;
            // Days stop at 28, so the date exists in every month. Row 30 gives 1403/07/03: 1 + 30
            // % 12 is 7 and 1 + 30 % 28 is 3.
            case 2: row.append(QStringLiteral("1403/%1/%2").arg(1 + i % 12, 2, 10, QLatin1Char('0')).arg(1 + i % 28, 2, 10, QLatin1Char('0'))); break;
            // One row in seven is negative, beginning with row 3: 1250000 + 37 * 3 gives -1250111.
            case 3: row.append(qint64(1250000 + 37 * i) * (i % 7 == 3 ? -1 : 1)); break;
            case 4: row.append(QStringLiteral("%1 ع %2").arg(10 + i % 89).arg(100 + i % 899)); break;
            // Two places on from the city of column 1 in a list of six, so origin and destination
            // never match.
            case 5: row.append(cities[(i + 2) % cities.size()]); break;
            case 6: row.append(qint64(870000 + 11 * i)); break;
            case 7: row.append(QString::number(i % 40)); break;
            case 8: row.append(i % 3 ? QStringLiteral("✓") : QStringLiteral("—")); break;
            default: row.append(QStringLiteral("یادداشت %1").arg(i)); break;
            }
        }
        out.append(row);
    }
    return out;
}

std::unique_ptr<Report> sample_list(int rows, int columns)
{
    // More than seven columns turn the page to landscape; seven still stand in portrait.
    auto report = std::make_unique<Report>(nullptr, QStringLiteral("فهرست بارنامه‌ها"), QStringLiteral("همه‌ی شعبه‌ها"),
                                           columns > 7);
    report->company = sample_company();
    static const QStringList titles{QStringLiteral("راننده"), QStringLiteral("مبدأ"), QStringLiteral("تاریخ"),
                                    QStringLiteral("کرایه"), QStringLiteral("پلاک"), QStringLiteral("مقصد"),
                                    QStringLiteral("کمیسیون"), QStringLiteral("وزن"), QStringLiteral("تسویه"),
                                    QStringLiteral("شرح")};
    QStringList headers;
    TableOptions o;
    // Has to hold a list before the loop can append through it; the loop then adds one entry per
    // column, in step with the headings.
    o.aligns = QStringList();
    for (int c = 0; c < columns; ++c) {
        headers.append(titles[c % 10]);
        o.aligns->append(c % 10 == 2 || c % 10 == 7 || c % 10 == 8 ? QStringLiteral("c") : QStringLiteral("r"));
        // The columns where sample_rows puts its qint64 amounts; the two have to change together.
        if (c % 10 == 3 || c % 10 == 6)
            o.money_cols.insert(c);
    }
    o.sheet_name = report->title;
    o.font_size = 9;
    report->table(headers, sample_rows(rows, columns), o);
    report->spacer();
    // Widened to qint64 before the product, which an int could not hold for long lists: 2000 rows
    // give 2500000000, above the int limit of 2147483647.
    report->key_values({{QStringLiteral("تعداد"), rows}, {QStringLiteral("جمع کرایه"), qint64(rows) * 1250000},
                        {QStringLiteral("جمع کمیسیون"), qint64(rows) * 870000}},
                       3);
    return report;
}

std::unique_ptr<Report> sample_all_blocks(bool landscape)
{
    auto r = std::make_unique<Report>(nullptr, QStringLiteral("گزارش نمونه‌ی عملکرد"),
                                      QStringLiteral("فروردین تا خرداد ۱۴۰۳"), landscape);
    r->company = sample_company();
    r->section(QStringLiteral("خلاصه"), QStringLiteral("ارقام به ریال"));
    // The entries differ in shape: amounts with a colour, one of them with a remark as well, a
    // negative amount, a bare count and a text in place of a number.
    r->kpis({{QStringLiteral("درآمد کل"), qint64(1850000000), GOOD, QStringLiteral("۱۲٪ بیش از دوره‌ی قبل")},
             {QStringLiteral("هزینه‌ها"), qint64(-420000000), BAD},
             {QStringLiteral("بارنامه‌ها"), 1284},
             {QStringLiteral("وضعیت"), QStringLiteral("مثبت")},
             {QStringLiteral("بدهی رانندگان"), qint64(96500000), WARN}});
    r->paragraph(QStringLiteral("این گزارش عملکرد دفتر را در سه ماه نخست سال نشان می‌دهد. ارقام از بارنامه‌های ثبت‌شده، "
                                "صورت‌حساب روزانه و دفتر بدهکاران گرفته شده‌اند و مبالغ به ریال هستند. "
                                "جزئیات هر ماه در جدول زیر آمده است."));
    r->bullets({QStringLiteral("کرایه‌ی پس از تحویل ۲۰٪ رشد داشته است."),
                QStringLiteral("سهم بندرعباس از بارها بیشترین بوده است.")});
    r->note(QStringLiteral("سه بارنامه هنوز تسویه نشده‌اند."), QStringLiteral("warn"));
    r->note(QStringLiteral("صورت‌حساب همه‌ی روزهای دوره بسته شده است."), QStringLiteral("good"));
    r->section(QStringLiteral("ماه به ماه"));
    TableOptions o;
    o.money_cols = {1, 2, 3};
    // Written out by hand, not summed here, so a change to the income or cost cells has to be made
    // here too: 600, 620 and 630 million make the 1850 million of income.
    o.totals = QVariantList{QStringLiteral("جمع"), 1850000000.0, 420000000.0, 1430000000.75};
    o.sheet_name = QStringLiteral("ماه به ماه");
    o.widths = QList<double>{2, 2, 2, 2};
    // One entry per row, in row order; only the third names a colour.
    o.row_colors = QStringList{QString(), QString(), QStringLiteral("#FEF2F2")};
    // The money cells mix whole numbers with fractions, and the last one is a small negative,
    // -12.75.
    r->table({QStringLiteral("ماه"), QStringLiteral("درآمد"), QStringLiteral("هزینه"), QStringLiteral("سود")},
             {{QStringLiteral("فروردین"), 600000000, 150000000, 450000000.5},
              {QStringLiteral("اردیبهشت"), 620000000, 130000000, 490000000},
              {QStringLiteral("خرداد"), 630000000, 140000000, -12.75}},
             o);
    // Each series has one value per month label. The last one falls to -10000000, so the chart
    // also has to deal with a value below zero.
    r->columns_chart({QStringLiteral("فروردین"), QStringLiteral("اردیبهشت"), QStringLiteral("خرداد")},
                     {{QStringLiteral("درآمد"), {600000000, 620000000, 630000000}, ACCENT},
                      {QStringLiteral("هزینه"), {150000000, 130000000, 140000000}, BAD},
                      {QStringLiteral("سود"), {450000000, 490000000, -10000000}, GOOD}});
    r->section(QStringLiteral("مقصدها"));
    // The last bar is zero, the case of a bar with no length.
    r->bars({{QStringLiteral("بندرعباس"), 420}, {QStringLiteral("اصفهان"), 310}, {QStringLiteral("تبریز"), 180},
             {QStringLiteral("مشهد"), 0}});
    r->key_values({{QStringLiteral("تعداد رانندگان"), 212}, {QStringLiteral("میانگین کرایه"), 1440000.5},
                   {QStringLiteral("آخرین بستن روز"), QStringLiteral("1403/03/31")}, {QStringLiteral("مانده"), -5000, BAD}});
    r->page_break();
    r->section(QStringLiteral("فهرست بارنامه‌ها"), QStringLiteral("۶۰ ردیف"));
    TableOptions list;
    // The seven headings below follow columns 0 to 6 of sample_rows, which puts the amounts in 3
    // and 6.
    list.money_cols = {3, 6};
    list.font_size = 9;
    r->table({QStringLiteral("راننده"), QStringLiteral("مبدأ"), QStringLiteral("تاریخ"), QStringLiteral("کرایه"),
              QStringLiteral("پلاک"), QStringLiteral("مقصد"), QStringLiteral("کمیسیون")},
             sample_rows(60, 7), list);
    r->spacer(4);
    // The signature block goes straight into the report's list of items, after the spacer.
    r->items.emplace_back(Sign{{QStringLiteral("تنظیم‌کننده"), QStringLiteral("حسابدار"), QStringLiteral("مدیر عامل")}});
    return r;
}

}  // namespace testing_support
