// The one-line text prompt of the SMS section's tabs.
#include "app/ui/pages/sms_pages/sms_pages.h"

#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>

namespace app::ui::pages::sms_pages {

std::pair<QString, bool> _ask_text(QWidget* parent, const QString& title, const QString& label, const QString& value)
{
    QInputDialog dialog(parent);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(QLineEdit::Normal);
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(value);
    dialog.setOkButtonText(QStringLiteral("تأیید"));
    dialog.setCancelButtonText(QStringLiteral("انصراف"));
    const bool accepted = dialog.exec() == QDialog::Accepted;
    return {dialog.textValue(), accepted};
}

}  // namespace app::ui::pages::sms_pages
