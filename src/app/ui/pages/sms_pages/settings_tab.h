#pragma once
// The SMS panel settings tab: switches SMS on, picks a panel preset or takes
// the panel's address template, the credentials and the sending line, the
// advanced request parts, the bulk rate and the inbox reading, and tries
// sending and inbox reading against the real panel. Its twenty `sms_` company
// settings are saved by one service call.

#include "app/ui/widgets/holders.h"
#include "app/ui/widgets/page.h"
#include "app/ui/widgets/refreshable.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace app::services::base {
class Context;
}
namespace app::ui::widgets {
class Banner;
}

namespace app::ui::pages::sms_pages {

// The sentence under the credentials when a stored password or API key cannot
// be opened on this computer (the key file was lost or replaced).
inline const QString SECRET_LOST_TEXT =
    QStringLiteral("کلمه عبور یا کلید ذخیره‌شده روی این رایانه باز نمی‌شود؛ دوباره وارد کنید.");

class SmsSettingsTab : public app::ui::widgets::Page,
                       public app::ui::widgets::ContextHolder,
                       public app::ui::widgets::Refreshable {
    Q_OBJECT
public:
    // Shown text and stored value of each method choice.
    static const QList<QPair<QString, QString>>& METHODS();
    static const QList<QPair<QString, QString>>& INBOX_METHODS();

    // Builds the layout; loads nothing.
    explicit SmsSettingsTab(app::services::base::Context& context, QWidget* parent = nullptr);

    // The selected preset fills the hint and, unless it is "custom", the
    // address, method, body, headers, success marker and the inbox request.
    void provider_changed();
    // Loads every field from the stored settings; unsaved edits are dropped.
    void refresh() override;
    // Stores the twenty settings; true when they were stored.
    bool save();
    // Saves, then sends the test text to `test_no` through the panel.
    void test();
    // Saves, then reads the panel inbox once.
    void test_inbox();

    // The twenty values of the fields, keyed and ordered as `KEYS`.
    QList<QPair<QString, QVariant>> collected() const;

    QCheckBox* enabled = nullptr;
    QCheckBox* confirm = nullptr;
    QComboBox* provider = nullptr;
    QLineEdit* url = nullptr;
    QComboBox* method = nullptr;
    QLineEdit* username = nullptr;
    QLineEdit* password = nullptr;
    QLineEdit* api_key = nullptr;
    QLineEdit* sender = nullptr;
    // SECRET_LOST_TEXT, shown only while a stored secret cannot be opened.
    app::ui::widgets::Banner* secret_lost = nullptr;
    QLabel* hint = nullptr;
    QPlainTextEdit* body = nullptr;
    QPlainTextEdit* headers = nullptr;
    QLineEdit* success = nullptr;
    QSpinBox* rate = nullptr;
    QCheckBox* inbox_enabled = nullptr;
    QCheckBox* inbox_autofill = nullptr;
    QLineEdit* inbox_url = nullptr;
    QComboBox* inbox_method = nullptr;
    QLineEdit* inbox_body = nullptr;
    QLineEdit* inbox_headers = nullptr;
    QSpinBox* inbox_minutes = nullptr;
    QPushButton* btn_inbox = nullptr;
    QLineEdit* test_no = nullptr;
    QPushButton* btn_test = nullptr;
    QPlainTextEdit* test_out = nullptr;
    QPushButton* btn_save = nullptr;

    // Reads the panel inbox once for `test_inbox` (on a worker thread) and
    // answers its counts, request and raw reply: `sms::fetch_inbox` unless a
    // test replaces it. Without one the inbox test only saves.
    using InboxReader = std::function<QVariantMap(app::services::base::Context&)>;
    InboxReader inbox_reader;

private:
    void _show_hint();
};

}  // namespace app::ui::pages::sms_pages
