#pragma once
// The driver replies tab of the SMS page: the stored replies with a status
// filter and a search, the panel inbox read on demand, a reply typed in by
// hand, writing one reply into a driver's file with the user's corrections,
// rejecting replies, and the way to the after-receipt page from which
// account-number requests go out.

#include "app/ui/widgets/holders.h"
#include "app/ui/widgets/page.h"
#include "app/ui/widgets/refreshable.h"

#include <QDialog>
#include <QVariantMap>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace app::services::base {
class Context;
}
namespace app::ui::widgets {
class Banner;
class DataTable;
class SearchCombo;
}  // namespace app::ui::widgets

namespace app::ui::pages::sms_pages {

inline const QString INBOX_TAB_TITLE = QStringLiteral("پاسخ راننده‌ها");
inline const QString PICK_ROW_TEXT = QStringLiteral("ابتدا یک ردیف را از فهرست انتخاب کنید.");
inline const QString ALREADY_APPLIED_TEXT = QStringLiteral("این پیامک قبلا در پرونده راننده ثبت شده است.");
inline const QString FETCH_TITLE = QStringLiteral("دریافت پیامک");

class InboxTab : public app::ui::widgets::Page,
                 public app::ui::widgets::ContextHolder,
                 public app::ui::widgets::Refreshable {
    Q_OBJECT
public:
    explicit InboxTab(app::services::base::Context& context, QWidget* parent = nullptr);

    void refresh() override;
    // The selected reply row; tells the user and answers an empty map when none.
    QVariantMap current();
    void fetch();
    void manual();
    void go_after_receipt();
    void apply_selected();
    void ignore_selected();
    void apply_row(const QVariantMap& row);

    QComboBox* status = nullptr;
    QLineEdit* search = nullptr;
    app::ui::widgets::Banner* banner = nullptr;
    app::ui::widgets::DataTable* table = nullptr;
    QPushButton* btn_fetch = nullptr;
    QPushButton* btn_manual = nullptr;
    QPushButton* btn_after_receipt = nullptr;
    QPushButton* btn_apply = nullptr;
    QPushButton* btn_ignore = nullptr;
};

class ManualInboundDialog : public QDialog, public app::ui::widgets::ContextHolder {
    Q_OBJECT
public:
    ManualInboundDialog(QWidget* parent, app::services::base::Context& context);
    void save();

    QLineEdit* mobile = nullptr;
    QPlainTextEdit* text = nullptr;
    QPushButton* btn_save = nullptr;
};

// The question a reply under review as a possible stop request asks before it is
// counted as one.
inline const QString COUNT_AS_STOP_TEXT =
    QStringLiteral("این پیامک درخواست لغو شمرده شود؟ این شماره دیگر پیامک دریافت نمی‌کند.");
// What the apply dialog says over a reply under review as a possible stop request.
inline const QString UNDER_REVIEW_REPLY_TEXT = QStringLiteral(
    "این پیامک شاید درخواست لغو باشد و تا تصمیم شما به این شماره پیامکی فرستاده نمی‌شود. اگر شماره کارت یا شبا "
    "فرستاده، آن را در پرونده ثبت کنید؛ اگر نمی‌خواهد پیامک بگیرد، «درخواست لغو است» را بزنید.");

// Writes one reply into a driver file. For a reply under review as a possible stop
// request (status "review", kind "stop") it offers both answers: the number it
// carries written into the file (the kind read from its text), or
// «درخواست لغو است», which blocks the sender after one question.
class ApplyInboundDialog : public QDialog, public app::ui::widgets::ContextHolder {
    Q_OBJECT
public:
    ApplyInboundDialog(QWidget* parent, app::services::base::Context& context, const QVariantMap& row);
    void save();
    void ignore();
    // Counts the reply as a stop request after COUNT_AS_STOP_TEXT; closes when it was.
    void count_as_stop();

    QVariantMap row;
    app::ui::widgets::SearchCombo* driver = nullptr;
    QComboBox* kind = nullptr;
    QLineEdit* value = nullptr;
    QPushButton* btn_save = nullptr;
    QPushButton* btn_ignore = nullptr;
    // Only for a reply under review as a possible stop request.
    QPushButton* btn_stop = nullptr;
};

}  // namespace app::ui::pages::sms_pages
