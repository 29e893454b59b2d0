#pragma once
// The send dialog: the pages that list drivers, debtors, payees, customers or
// group members open it with their recipient rows. The user picks one of the
// fixed catalogue texts, sees each recipient's final text, ticks recipients
// and sends through `send_rows`.

#include "app/services/sms/catalog.h"
#include "app/ui/pages/sms_pages/send.h"
#include "app/ui/widgets/holders.h"
#include "app/ui/widgets/veiled.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace app::services::base {
class Context;
}
namespace app::ui::widgets {
class DataTable;
class DateEdit;
}

namespace app::ui::pages::sms_pages {

// A preview built on a worker, ready to be shown.
struct _BuiltPreview;

// The summary's line for recipients whose reply waits for review as a
// possible stop request: their count and the first names (with the number).
QString under_review_text(int count, const QStringList& names);

class SendSmsDialog : public QDialog, public app::ui::widgets::ContextHolder {
    Q_OBJECT
public:
    // `category`: a catalogue category ("debt", "payment", "portal"), empty for
    // all; `audience`: "driver" or "customer" to offer only those texts.
    SendSmsDialog(QWidget* parent, app::services::base::Context& ctx, QList<QVariantMap> recipients,
                  const QString& category = {}, const QString& kind = QStringLiteral("bulk"),
                  const QString& title = QStringLiteral("ارسال پیامک"), const QString& audience = {});
    // Waits for the rebuilds still running on their workers: they read the
    // company file through the context, which may go right after the dialog.
    ~SendSmsDialog() override;

    // The catalogue key of the picked text; empty when none.
    QString current_key() const;
    // Picks the text of `key` when the dialog offers it; otherwise keeps the choice.
    void choose_text(const QString& key);
    // The values the user typed for the slots the picked text needs and no
    // recipient carries; `missing` gets the label of the first one left empty.
    QVariantMap asked_values(QString* missing = nullptr) const;
    // Shows the picked text at once and rebuilds every recipient's final text
    // on a worker, the table keeping the texts before until the new ones land
    // (a veil coming and going at each pause would cost the typing more than
    // it tells); ticks the rows that can be sent to, keeping those given by
    // hand meanwhile. A rebuild that started later wins.
    void refresh_preview();
    // Builds the preview now while the window waits (on a thread of its own,
    // so the rows' memory is never the UI thread's), dropping a rebuild under
    // way and a typing pause: what the opening, a send and a picture see.
    void settle_preview();
    // Whether a typed value or a rebuild has not reached the table yet.
    bool preview_pending() const;
    void _update_summary();
    // Sends the ticked, sendable rows after one question; closes when a send ran.
    void send();
    void toggle_select(int row, bool value);
    void _set_all(bool value);

    QString kind;
    QList<QVariantMap> recipients;
    QList<QVariantMap> rows;
    QList<app::services::sms_catalog::Template> items;
    QComboBox* picker = nullptr;
    // Asked for only when the picked text needs it and some recipient lacks it.
    QWidget* ask_destination_row = nullptr;
    QLineEdit* ask_destination = nullptr;
    // The texts follow the destination box once typing pauses for DEST_PAUSE_MS
    // (as the bulk tab's destination box).
    static constexpr int DEST_PAUSE_MS = 250;
    QTimer* dest_pause = nullptr;
    QWidget* ask_date_row = nullptr;
    app::ui::widgets::DateEdit* ask_date = nullptr;
    QLabel* body = nullptr;
    QLabel* note = nullptr;
    QLabel* summary = nullptr;
    app::ui::widgets::DataTable* table = nullptr;
    QPushButton* btn_send = nullptr;
    std::optional<QVariantMap> _pv;
    QString _shown_key;  // the text whose rows `rows` holds
    // What the last send answered (null when none ran).
    std::optional<QVariantMap> last_result;
    // Handed to `send_rows` (tests point the sending child elsewhere).
    RunOptions run_options;

private:
    // Shows a built preview: its rows in the table, the summary. Ticks given
    // by hand while it was built are kept.
    void _show(_BuiltPreview built, quint64 tick_moves);
    // (destination, date) asked for the text of `key`, found once per text.
    std::pair<bool, bool> _asks(const QString& key) const;

    app::ui::widgets::LatestLoad _previews;
    // Rebuilds still running on their workers, the dropped ones too.
    std::shared_ptr<std::atomic_int> _running = std::make_shared<std::atomic_int>(0);
    // Counts the ticks changed by hand, so a rebuild that lands after one keeps it.
    quint64 _tick_moves = 0;
    mutable QHash<QString, std::pair<bool, bool>> _asked;
};

}  // namespace app::ui::pages::sms_pages
