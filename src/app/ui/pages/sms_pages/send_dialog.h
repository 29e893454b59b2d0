#pragma once
// The send dialog: the pages that list drivers, debtors, payees, customers or
// group members open it with their recipient rows. The user picks one of the
// fixed catalogue texts, sees each recipient's final text, ticks recipients
// and sends through `send_rows`.

#include "app/services/sms_catalog.h"
#include "app/ui/pages/sms_pages/send.h"
#include "app/ui/widgets/holders.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace app::services::base {
class Context;
}
namespace app::ui::widgets {
class DataTable;
class DateEdit;
}

namespace app::ui::pages::sms_pages {

class SendSmsDialog : public QDialog, public app::ui::widgets::ContextHolder {
    Q_OBJECT
public:
    // `category`: a catalogue category ("debt", "payment", "portal"), empty for
    // all; `audience`: "driver" or "customer" to offer only those texts.
    SendSmsDialog(QWidget* parent, app::services::base::Context& ctx, QList<QVariantMap> recipients,
                  const QString& category = {}, const QString& kind = QStringLiteral("bulk"),
                  const QString& title = QStringLiteral("ارسال پیامک"), const QString& audience = {});

    // The catalogue key of the picked text; empty when none.
    QString current_key() const;
    // Picks the text of `key` when the dialog offers it; otherwise keeps the choice.
    void choose_text(const QString& key);
    // The values the user typed for the slots the picked text needs and no
    // recipient carries; `missing` gets the label of the first one left empty.
    QVariantMap asked_values(QString* missing = nullptr) const;
    // Shows the picked text and every recipient's final text; ticks the rows
    // that can be sent to.
    void refresh_preview();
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
};

}  // namespace app::ui::pages::sms_pages
