#pragma once
// The sharing page's component: the report site's customers tab and its two
// dialogs, the managers and connection tabs, the page that holds them, and the
// backup page's cloud-folder tab. This header gives what they share: the
// publishing service table `_share` (tests replace its entries), escaping for
// rich labels, the scroll wrapper, the readable form of an address and the
// copy-with-toast helper.

#include "app/services/base/base.h"
#include "app/services/portal/share.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class QWidget;

namespace app::ui::pages::cloud_pages {

using Context = app::services::base::Context;

// The publishing service as the page reaches it. Every entry starts as the
// `share` function of its name; a test swaps an entry and restores it.
struct ShareService {
    std::function<QVariantMap(Context&)> status;
    std::function<QString(Context&)> why_not;
    std::function<app::services::share::OnHost(Context&)> on_host;
    std::function<QVariantMap(Context&)> build;
    std::function<QVariantMap(Context&, const app::services::share::Progress&, bool full, int timeout, bool verify,
                              const app::services::share::StopTest&, app::services::share::Unreadable)>
        publish_now;
    std::function<QString(Context&)> link;
    // The managers tab's report list: `portal::manager_report_titles`.
    std::function<QList<QPair<QString, QString>>(Context&)> manager_titles;
};
ShareService& _share();
// Puts every entry of `_share` back to the real service.
void _reset_share();

// `t` fit to be element content of a rich-text label: "&", "<", ">" escaped in
// that order; quotes left alone (never placed inside an attribute).
QString _esc_html(const QString& t);
// Plain text (a host error, a name, an address, a report title) made ready for
// a rich label: break opportunities added to the plain text first, then
// escaped, so no entity is ever split.
QString _rich(const QString& t);
// A host's error (our sentence, then the host's own reply) for a rich label:
// as `_rich`, with the reply isolated left to right as it came and drawn in the
// face that keeps its Latin digits.
QString _rich_reply(const QString& t);
// An address for a rich label: one isolated left-to-right run in the
// Latin-digit face (a user types it back as shown), with `style` added.
QString _latin_address(const QString& address, const QString& style = {});
// The percent-decoded address with "+" as a blank, for display only; the text
// unchanged when it cannot be decoded.
QString _readable_url(const QString& url);
// `progress` with each step's text as the runner's dialog shows it: a file or
// folder name alone reads left to right as a whole, a sentence keeps its
// Latin runs (user names) isolated in place.
app::services::share::Progress _shown_progress(const app::services::share::Progress& progress);
// The connection test's report as its box shows it: each step's number stays
// inside its brackets, a folder or address between «» reads left to right as
// a whole, and the Latin runs of the other lines are isolated.
QString _shown_report(const QString& report);
// The paragraph of a publish's result box that names the accounts left out
// (`skipped` of the result: its lines, or one text of lines), the first
// `shown` of them, each as the build wrote it; empty when none was left out.
QString _skipped_text(const QVariant& skipped, int shown);
// Puts `text` on the clipboard and shows "{what} کپی شد." over `parent`.
void _copy(const QString& text, QWidget* parent = nullptr, const QString& what = QStringLiteral("لینک"));

}  // namespace app::ui::pages::cloud_pages

#include "app/ui/pages/cloud_pages/account_dialog.h"
#include "app/ui/pages/cloud_pages/drive_tab.h"
#include "app/ui/pages/cloud_pages/portal_settings_dialog.h"
#include "app/ui/pages/cloud_pages/portal_tab.h"
