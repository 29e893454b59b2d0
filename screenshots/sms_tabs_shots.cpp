// Renders the send log tab (a month of sends with the summary open, and a list
// cut at the newest rows) and the allowed texts tab.

#include "app/core/db/db.h"
#include "app/core/jalali.h"
#include "app/services/base/base.h"
#include "app/services/sms/sms.h"
#include "app/ui/pages/sms_pages/history_tab.h"
#include "app/ui/pages/sms_pages/templates_tab.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/veiled.h"
#include "shots_support.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using app::ui::pages::sms_pages::HistoryTab;
using app::ui::pages::sms_pages::TemplatesTab;

namespace {

// Raised by save_tab_png and passed on at the end by shoot_sms_tabs.
int tab_failures = 0;

// Saves the grabbed widget as a PNG and counts a failed write. The path is printed in both cases.
void save_tab_png(QWidget* w, const QString& folder, const QString& name)
{
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!w->grab().save(path))
        ++tab_failures;
    std::printf("%s\n", qPrintable(path));
}

// Waits for the tab's read to land.
void settle(HistoryTab& tab)
{
    // Gives up after 500 rounds, so a stuck read cannot hang the run.
    for (int i = 0; i < 500 && tab.loading(); ++i)
        shots::wait(20);
    // Waits a little longer even when loading() is already false, so the widgets can be drawn with
    // the new rows before the grab.
    shots::wait(150);
}

// Every value is worked out from the row number i, so the same count and month always give the
// same log. All rows go in within a single write call.
void fill_log(app::core::db::Database& db, int count, const QString& month)
{
    const QStringList names{QStringLiteral("علی رضایی"), QStringLiteral("حسن محمدی"), QStringLiteral("رضا کریمی"),
                            QStringLiteral("مهدی احمدی"), QStringLiteral("جواد موسوی")};
    const QStringList kinds{QStringLiteral("debt"), QStringLiteral("payment"), QStringLiteral("bulk"),
                            QStringLiteral("ask_bank"), QStringLiteral("test")};
    db.write([&](app::core::db::Connection& c) {
        for (int i = 0; i < count; ++i) {
            const QString name = names.at(i % names.size());
            // Stepping by 7 through five kinds gives debt, bulk, test, payment, ask_bank and then
            // repeats. Names also repeat every five rows, so each name keeps one kind: the fourth
            // name always has payment.
            const QString kind = kinds.at((i * 7) % kinds.size());
            // Rows 5, 11, 17 and so on fail, one in six: 6 of the 36 rows in the first month.
            const bool failed = i % 6 == 5;
            // The debt text is the default for all kinds but payment. Its amount grows with i, so
            // row 1 reads 1285000.
            QString text = name + QStringLiteral(" عزیز، بدهی شما %1 ریال است. لطفا تسویه کنید. حمل‌ونقل جاده‌های البرز")
                                      .arg(QString::number(1250000 + i * 35000));
            // Holds for rows 3, 8, 13 and so on; row 3 names bill 41203.
            if (kind == QLatin1String("payment"))
                text = name + QStringLiteral(" عزیز، کرایه بارنامه %1 به مبلغ 48,500,000 ریال واریز شد.\nمانده بدهی: 0")
                                  .arg(41200 + i);
            // Days are spread over the month by whole-number division: with 36 rows, row 0 falls
            // on day 01 and row 35 on day 27, since 35 * 27 / 36 is 26. No day passes 27, so the
            // date exists in any month. Hours run from 08 to 19; row 10 is sent at 18:10. The
            // mobile of row 1 is 09123407919. Only failed rows have an error; the others store
            // NULL.
            c.execute("INSERT INTO sms_log (date, time, kind, mobile, name, text, parts, status, provider, error) "
                      "VALUES (:d, :tm, :k, :m, :n, :t, 1, :s, 'custom', :e)",
                      {{"d", month + QStringLiteral("/%1").arg(1 + i * 27 / std::max(count, 1), 2, 10, QLatin1Char('0'))},
                       {"tm", QStringLiteral("%1:%2").arg(8 + i % 12, 2, 10, QLatin1Char('0')).arg(i * 7 % 60, 2, 10, QLatin1Char('0'))},
                       {"k", kind},
                       {"m", QStringLiteral("0912%1").arg(3400000 + i * 7919, 7, 10, QLatin1Char('0'))},
                       {"n", name},
                       {"t", text},
                       {"s", QString::fromLatin1(failed ? "failed" : "sent")},
                       {"e", failed ? QVariant(QStringLiteral("credit not enough")) : QVariant()}});
        }
    });
}

void shoot(QApplication& app, const QString& folder, const QString& theme)
{
    app::ui::theme::apply(app, theme);
    QTemporaryDir dir;
    app::core::db::Database db(dir.filePath(QStringLiteral("c.db")));
    db.initialize();
    // Stored before the tab is built, so the summary starts open.
    db.set_setting(HistoryTab::EXPANDED_SETTING, QStringLiteral("1"));
    fill_log(db, 36, QStringLiteral("1403/05"));
    app::services::base::Context ctx(db, app::services::base::system_session());

    {
        HistoryTab tab(ctx);
        tab.setLayoutDirection(Qt::RightToLeft);
        tab.resize(1400, 820);
        // The range is set before the first refresh, so the first read already covers just this
        // month.
        tab.d_from->setValue(QStringLiteral("1403/05/01"));
        tab.d_to->setValue(QStringLiteral("1403/05/31"));
        tab.show();
        tab.refresh();
        settle(tab);
        save_tab_png(&tab, folder, QStringLiteral("sms_history"));

        // More rows than the list holds: the note under the summary.
        fill_log(db, app::services::sms::HISTORY_LIMIT, QStringLiteral("1403/06"));
        // Only the end of the range moves. The 36 rows of the first month stay in it, so the range
        // holds HISTORY_LIMIT + 36 rows.
        tab.d_to->setValue(QStringLiteral("1403/06/31"));
        tab.refresh();
        settle(tab);
        save_tab_png(&tab, folder, QStringLiteral("sms_history_cut"));
        // Folding only hides the summary, so a short wait is used here in place of settle.
        tab.kpi_section->set_expanded(false);
        shots::wait(100);
        save_tab_png(&tab, folder, QStringLiteral("sms_history_folded"));
    }

    // Built after the block above has ended, when the history tab is already destroyed.
    TemplatesTab texts(ctx);
    texts.setLayoutDirection(Qt::RightToLeft);
    texts.resize(1400, 820);
    texts.refresh();
    texts.show();
    shots::wait(200);
    save_tab_png(&texts, folder, QStringLiteral("sms_templates"));
    // Called while texts, ctx, the database and its folder still exist; they are destroyed as soon
    // as shoot returns.
    app::ui::widgets::wait_veiled(10000);
}

}  // namespace

// Passes tab_failures along with shoot, so pictures that could not be saved reach in_fresh_data.
int shots::shoot_sms_tabs(const Run& run)
{
    return in_fresh_data(run, [](QApplication& app, const QString& folder, const QString& theme) {
        shoot(app, folder, theme);
    }, tab_failures);
}
