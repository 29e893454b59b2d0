// What the sharing page's tabs and dialogs share.
#include "app/ui/pages/cloud_pages/cloud_pages.h"

#include "app/core/text.h"
#include "app/services/portal/portal.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/safe_call.h"

#include <QByteArray>
#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QStringDecoder>

namespace app::ui::pages::cloud_pages {

namespace share = app::services::share;

namespace {

// The entries capture nothing and take the Context at each call, so one table serves whatever
// context a caller passes in.
ShareService real_share()
{
    ShareService service;
    service.status = [](Context& ctx) { return share::status(ctx); };
    service.why_not = [](Context& ctx) { return share::why_not(ctx); };
    service.on_host = [](Context& ctx) { return share::on_host(ctx); };
    service.build = [](Context& ctx) { return share::build(ctx); };
    service.publish_now = [](Context& ctx, const share::Progress& progress, bool full, int timeout, bool verify,
                             const share::StopTest& stop, share::Unreadable unreadable) {
        // The steps between the files reach the window as its label alone: a
        // report without a total moves no bar.
        share::Note note;
        // A wrapper is made only when there is a callback to forward to; otherwise `note` is
        // handed on empty.
        if (progress)
            note = [progress](const QString& text) { progress(0, 0, text); };
        return share::publish_now(ctx, progress, full, timeout, verify, stop, note, unreadable);
    };
    service.link = [](Context& ctx) { return share::link(ctx); };
    service.manager_titles = [](Context& ctx) { return app::services::portal::manager_report_titles(ctx); };
    return service;
}

// Gives 0 to 15 for an ASCII hex digit of either case and -1 for anything else, so a Persian digit
// after a percent sign is not taken as an escape.
int hex_value(QChar ch)
{
    const char16_t c = ch.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

}  // namespace

ShareService& _share()
{
    // Built on the first call and kept for the life of the process. Callers get a reference, so a
    // replaced entry stays in force for later callers until _reset_share() puts the table back.
    static ShareService service = real_share();
    return service;
}

void _reset_share() { _share() = real_share(); }

QString _esc_html(const QString& t)
{
    QString out = t;
    // The ampersand goes first: replaced last, it would turn the `&lt;` made from `<` into
    // `&amp;lt;`.
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return out;
}

// Escaping comes last, so wrappable works on the plain text and never meets an entity.
QString _rich(const QString& t) { return _esc_html(app::ui::widgets::wrappable(t)); }

QString _rich_reply(const QString& t)
{
    namespace W = app::ui::widgets;
    return W::latin_runs_inline(W::wrappable(W::isolate_ltr(t)));
}

QString _latin_address(const QString& address, const QString& style)
{
    // The address is appended after arg has run, so an escape such as %20 in it is never read as a
    // placeholder.
    return QStringLiteral("<span dir='ltr' style=\"font-family:'%1';%2\">")
               .arg(_esc_html(app::ui::theme::latin_family()), style)
           + _rich(app::ui::widgets::isolate_whole(address)) + QStringLiteral("</span>");
}

QString _readable_url(const QString& url)
{
    // Runs of %XX are gathered as bytes and read as UTF-8 together, so a
    // Persian letter split over two escapes comes back whole.
    QString out;
    QByteArray run;
    const auto flush = [&] {
        if (run.isEmpty())
            return;
        // A new decoder for each run keeps a cut-off byte sequence from spilling into the next
        // one.
        QStringDecoder decode(QStringDecoder::Utf8);
        out += decode(run);
        run.clear();
    };
    const qsizetype n = url.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Two more characters must follow: "%41" passes with 0 + 2 < 3, while a cut-off "%4" falls
        // through and is kept as it is.
        if (url[i] == QLatin1Char('%') && i + 2 < n) {
            const int hi = hex_value(url[i + 1]);
            const int lo = hex_value(url[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // "%D8%B3" gives 13 * 16 + 8 = 216 and 11 * 16 + 3 = 179, the two bytes of «س».
                // The skip of 2 and the loop's own step pass over the whole escape.
                run.append(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        // A plain character ends the run, and the bytes before it must be written first to keep
        // the order.
        flush();
        out += url[i];
    }
    flush();
    // The result is for reading only; with its escapes and plus signs gone it can't be used as an
    // address again.
    out.replace(QLatin1Char('+'), QLatin1Char(' '));
    return out;
}

void _copy(const QString& text, QWidget* parent, const QString& what)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    app::ui::widgets::toast(parent, what + QStringLiteral(" کپی شد."));
}

share::Progress _shown_progress(const share::Progress& progress)
{
    // An empty callback is returned as it is, so whoever tests it still finds it empty.
    if (!progress)
        return progress;
    return [progress](int done, int total, const QString& detail) {
        // A detail with a Persian letter has only its left-to-right parts isolated; one without,
        // such as a file name, is isolated as one piece.
        progress(done, total, app::core::text::has_rtl_letter(detail) ? widgets::isolate_ltr(detail)
                                                                      : widgets::isolate_whole(detail));
    };
}

QString _shown_report(const QString& report)
{
    // Matches a leading step number such as "[12] ", in ASCII or Persian digits, with the space
    // after it.
    static const QRegularExpression step(QStringLiteral("^\\[[0-9\\x{06F0}-\\x{06F9}]+\\] "));
    static const QRegularExpression quoted(QStringLiteral("«([^«»]*)»"));
    QStringList lines = report.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        const QRegularExpressionMatch head = step.match(line);
        const qsizetype from = head.hasMatch() ? head.capturedLength() : 0;
        QString rest = line.mid(from);
        QString out;
        qsizetype at = 0;
        for (QRegularExpressionMatchIterator it = quoted.globalMatch(rest); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QString inside = m.captured(1);
            // Only quoted text that looks like a path or an address is isolated whole; a quoted
            // name stays as it is.
            const bool path = inside.startsWith(QLatin1Char('/')) || inside.contains(QStringLiteral("://"));
            out += rest.mid(at, m.capturedStart() - at) + QStringLiteral("«")
                   + (path ? widgets::isolate_whole(inside) : inside) + QStringLiteral("»");
            at = m.capturedEnd();
        }
        out += rest.mid(at);
        // The step number is put back untouched: for "[12] " `from` is 5, and only the text after
        // it is isolated.
        line = line.left(from) + widgets::isolate_ltr(out);
    }
    return lines.join(QLatin1Char('\n'));
}

QString _skipped_text(const QVariant& skipped, int shown)
{
    // Accepts one text with a line for each account or a ready list. Empty lines are dropped, so a
    // blank text yields no heading.
    const QStringList lines = skipped.typeId() == QMetaType::QString
                                  ? skipped.toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                  : skipped.toStringList();
    if (lines.isEmpty())
        return {};
    return QStringLiteral("\n\nاین حساب‌ها ساخته نشدند:\n") + lines.mid(0, shown).join(QLatin1Char('\n'));
}

}  // namespace app::ui::pages::cloud_pages
