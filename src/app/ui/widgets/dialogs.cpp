#include "app/ui/widgets/dialogs.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>

#include <cstdio>

namespace app::ui::widgets {

namespace {

DialogSeam* g_seam = nullptr;

bool no_dialog_env()
{
    return !qEnvironmentVariableIsEmpty("VELCURIN_NO_DIALOG");
}

}  // namespace

DialogSeam::DialogSeam()
{
    Q_ASSERT(!g_seam);
    g_seam = this;
}

DialogSeam::~DialogSeam()
{
    if (g_seam == this)
        g_seam = nullptr;
}

DialogSeam* DialogSeam::active()
{
    return g_seam;
}

QMessageBox::StandardButton DialogSeam::take_box(ShownBox box)
{
    box.answer = answers_.isEmpty() ? box.default_button : answers_.takeFirst();
    boxes_.append(box);
    return box.answer;
}

QString DialogSeam::take_file(ShownFileDialog dialog)
{
    dialog.answer = file_names_.isEmpty() ? QString() : file_names_.takeFirst();
    file_dialogs_.append(dialog);
    return dialog.answer;
}

namespace {
QMessageBox::StandardButton show_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                     const QString& text, QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton default_button, const Captions& captions);
}  // namespace

QMessageBox::StandardButton _box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                 const QString& text, QMessageBox::StandardButtons buttons,
                                 QMessageBox::StandardButton default_button)
{
    return show_box(parent, icon, title, text, buttons, default_button, {});
}

QMessageBox::StandardButton choose(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                                   const Captions& buttons, QMessageBox::StandardButton default_button)
{
    QMessageBox::StandardButtons set;
    for (const auto& [which, caption] : buttons)
        set |= which;
    return show_box(parent, icon, title, text, set, default_button, buttons);
}

namespace {
QMessageBox::StandardButton show_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                     const QString& text, QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton default_button, const Captions& captions)
{
    QMessageBox box(parent);
    box.setLayoutDirection(Qt::RightToLeft);
    box.setIcon(icon);
    box.setWindowTitle(title);
    box.setText(text);
    box.setStandardButtons(buttons);
    box.setDefaultButton(default_button);
    box.setTextFormat(Qt::PlainText);
    static const std::pair<QMessageBox::StandardButton, const char*> texts[] = {
        {QMessageBox::Ok, "تأیید"},
        {QMessageBox::Yes, "بله"},
        {QMessageBox::No, "خیر"},
        {QMessageBox::Cancel, "انصراف"},
    };
    for (const auto& [which, caption] : texts) {
        if (QAbstractButton* b = box.button(which)) {
            b->setText(QString::fromUtf8(caption));
            b->setMinimumWidth(90);
        }
    }
    for (const auto& [which, caption] : captions) {
        if (QAbstractButton* b = box.button(which)) {
            b->setText(caption);
            b->setMinimumWidth(90);
        }
    }
    if (DialogSeam* seam = DialogSeam::active()) {
        ShownBox shown;
        shown.parent = parent;
        shown.had_parent = parent != nullptr;
        shown.icon = icon;
        shown.title = title;
        shown.text = text;
        shown.buttons = buttons;
        shown.default_button = default_button;
        shown.right_to_left = box.layoutDirection() == Qt::RightToLeft;
        for (QAbstractButton* b : box.buttons())
            shown.button_texts.insert(box.standardButton(b), {b->text(), b->minimumWidth()});
        return seam->take_box(shown);
    }
    if (no_dialog_env()) {
        std::fprintf(stderr, "%s: %s\n", title.toUtf8().constData(), text.toUtf8().constData());
        return default_button;
    }
    return QMessageBox::StandardButton(box.exec());
}
}  // namespace

void info(QWidget* parent, const QString& text, const QString& title)
{
    _box(parent, QMessageBox::Information, title, text);
}

void error(QWidget* parent, const QString& text, const QString& title)
{
    _box(parent, QMessageBox::Warning, title, text);
}

bool confirm(QWidget* parent, const QString& text, const QString& title)
{
    return _box(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                QMessageBox::No)
           == QMessageBox::Yes;
}

QSize _screen_cap(const QSize& available)
{
    const int width = std::max(320, int(available.width() * 0.94));
    const int height = std::max(240, int(available.height() * 0.94));
    return {width, height};
}

void fit_dialog(QDialog* dlg, int min_width, int min_height)
{
    QScreen* screen = dlg->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    _fit_to(dlg, min_width, min_height,
            screen ? std::optional<QSize>(screen->availableGeometry().size()) : std::nullopt);
}

void _fit_to(QDialog* dlg, int min_width, int min_height, std::optional<QSize> available)
{
    if (QLayout* layout = dlg->layout())
        layout->activate();
    const QSize hint = dlg->sizeHint();
    int width = std::max({hint.width(), dlg->minimumWidth(), min_width});
    int height = std::max({hint.height(), dlg->minimumHeight(), min_height});
    const QSize current = dlg->size();
    if (current != QSize(640, 480)) {
        width = std::max(width, current.width());
        height = std::max(height, current.height());
    }
    if (available) {
        const QSize cap = _screen_cap(*available);
        width = std::min(width, cap.width());
        height = std::min(height, cap.height());
    }
    if (QSize(width, height) != current)
        dlg->resize(width, height);
}

namespace {

// Runs a file dialog through the seam when one is active; `ask` runs the real one.
template <typename Ask>
QString file_dialog(const char* kind, const QString& caption, const QString& dir,
                    const QString& filter, Ask ask)
{
    if (DialogSeam* seam = DialogSeam::active())
        return seam->take_file({QString::fromLatin1(kind), caption, dir, filter, {}});
    if (no_dialog_env())
        return {};
    return ask();
}

}  // namespace

QString open_file_name(QWidget* parent, const QString& caption, const QString& dir,
                       const QString& filter)
{
    return file_dialog("open", caption, dir, filter,
                       [&] { return QFileDialog::getOpenFileName(parent, caption, dir, filter); });
}

QString save_file_name(QWidget* parent, const QString& caption, const QString& dir,
                       const QString& filter)
{
    return file_dialog("save", caption, dir, filter,
                       [&] { return QFileDialog::getSaveFileName(parent, caption, dir, filter); });
}

QString existing_directory(QWidget* parent, const QString& caption, const QString& dir)
{
    return file_dialog("directory", caption, dir, {},
                       [&] { return QFileDialog::getExistingDirectory(parent, caption, dir); });
}

}  // namespace app::ui::widgets
