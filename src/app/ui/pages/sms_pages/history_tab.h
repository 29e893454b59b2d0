#pragma once
// The send log tab: the `sms_log` rows of a date range, a send kind, a result
// and a search text, newest first, under four figures of everything the filter
// matches. Reads run off the UI thread; the tab writes nothing but its display
// settings (the summary's fold state, the hidden columns).

#include "app/services/sms/sms.h"
#include "app/ui/widgets/holders.h"
#include "app/ui/widgets/page.h"
#include "app/ui/widgets/refreshable.h"
#include "app/ui/widgets/veiled.h"

#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace app::services::base {
class Context;
}
namespace app::ui::widgets {
class CollapsibleSection;
class DataTable;
class DateEdit;
class KpiCard;
}  // namespace app::ui::widgets

namespace app::ui::pages::sms_pages {

class HistoryTab : public app::ui::widgets::Page,
                   public app::ui::widgets::ContextHolder,
                   public app::ui::widgets::Refreshable {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("سوابق ارسال");
    // Where the summary's open state and the hidden columns are kept.
    static inline const QString EXPANDED_SETTING = QStringLiteral("sms_history_summary_expanded");
    static inline const QString COLUMNS_KEY = QStringLiteral("SmsHistory");

    // Builds the filters, the summary and the list; loads nothing.
    explicit HistoryTab(app::services::base::Context& context, QWidget* parent = nullptr);

    // Reads the list and its figures for the filters as they stand, off the UI
    // thread; a newer refresh wins over one still reading.
    void refresh() override;
    // The filters as the service takes them.
    app::services::sms::HistoryFilter filter() const;
    // Whether a read is under way.
    bool loading() const { return _loads.pending(); }

    app::ui::widgets::DateEdit* d_from = nullptr;
    app::ui::widgets::DateEdit* d_to = nullptr;
    QComboBox* kind = nullptr;
    QComboBox* status = nullptr;
    QLineEdit* search = nullptr;
    QPushButton* show_button = nullptr;
    app::ui::widgets::KpiCard* k_total = nullptr;
    app::ui::widgets::KpiCard* k_sent = nullptr;
    app::ui::widgets::KpiCard* k_failed = nullptr;
    app::ui::widgets::KpiCard* k_parts = nullptr;
    app::ui::widgets::CollapsibleSection* kpi_section = nullptr;
    // HISTORY_CUT_TEXT, shown only while the list holds fewer rows than the filter matches.
    QLabel* cut_note = nullptr;
    app::ui::widgets::DataTable* table = nullptr;

signals:
    // A read landed (or failed) and the tab shows its result.
    void loaded();

private:
    void show_figures(const QVariantMap& totals);
    app::ui::widgets::LatestLoad _loads;
};

}  // namespace app::ui::pages::sms_pages
