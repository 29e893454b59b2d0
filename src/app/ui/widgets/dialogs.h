#pragma once
// Message boxes, file dialogs and dialog sizing: the one place through which
// every window of the program tells, asks and picks files.
//
// A test answers boxes and file dialogs through `DialogSeam` instead of a user.
// With VELCURIN_NO_DIALOG set and no seam, a box is printed to standard error
// and closed with its default button, and a file dialog answers "cancelled".

#include <QList>
#include <QMap>
#include <QPair>
#include <QMessageBox>
#include <QPointer>
#include <QString>

#include <optional>

class QDialog;
class QWidget;

namespace app::ui::widgets {

// Private builder of every box: right to left, Persian button texts, buttons at
// least 90 px wide. Returns the button the box was closed with.
QMessageBox::StandardButton _box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                 const QString& text,
                                 QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                 QMessageBox::StandardButton default_button = QMessageBox::Ok);

// Buttons of a box with captions of their own (the standard buttons stand for them).
using Captions = QList<QPair<QMessageBox::StandardButton, QString>>;
// A box with exactly these buttons; answers the one pressed (Escape answers the
// box's escape button as Qt picks it).
QMessageBox::StandardButton choose(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                                   const Captions& buttons, QMessageBox::StandardButton default_button);

void info(QWidget* parent, const QString& text, const QString& title = QStringLiteral("پیام"));
void error(QWidget* parent, const QString& text, const QString& title = QStringLiteral("خطا"));
// True only when the user pressed "بله"; "خیر" is the default button.
bool confirm(QWidget* parent, const QString& text, const QString& title = QStringLiteral("تأیید"));

// Brings a dialog whose layout is complete to the size of its content: an
// explicit size other than 640 x 480 is kept as a lower bound, and the result
// never exceeds 94% of the screen's available area (nor goes under 320 x 240
// for that cap). 0 means no requested minimum.
void fit_dialog(QDialog* dlg, int min_width = 0, int min_height = 0);
// `fit_dialog` against a screen's available size (none: no cap).
void _fit_to(QDialog* dlg, int min_width, int min_height, std::optional<QSize> available);
// The cap of `fit_dialog` for a screen's available size (exposed for tests).
QSize _screen_cap(const QSize& available);

// Qt's standard file dialogs; an empty text means cancelled.
QString open_file_name(QWidget* parent, const QString& caption, const QString& dir = {},
                       const QString& filter = {});
QString save_file_name(QWidget* parent, const QString& caption, const QString& dir = {},
                       const QString& filter = {});
QString existing_directory(QWidget* parent, const QString& caption, const QString& dir = {});

// One box as the seam saw it.
struct ShownBox {
    QPointer<QWidget> parent;
    bool had_parent = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    bool right_to_left = false;
    // Caption and minimum width of each button of the box.
    QMap<QMessageBox::StandardButton, QPair<QString, int>> button_texts;
};

// One file dialog as the seam saw it.
struct ShownFileDialog {
    QString kind;  // "open", "save" or "directory"
    QString caption;
    QString dir;
    QString filter;
    QString answer;
};

// While one lives, no box and no file dialog is shown: each box takes the next
// queued answer (its default button when none is queued), each file dialog the
// next queued name (empty, that is cancelled, when none is queued), and both are
// recorded. One seam at a time.
class DialogSeam {
public:
    DialogSeam();
    ~DialogSeam();
    DialogSeam(const DialogSeam&) = delete;
    DialogSeam& operator=(const DialogSeam&) = delete;

    void answer_next(QMessageBox::StandardButton button) { answers_.append(button); }
    void file_name_next(const QString& name) { file_names_.append(name); }
    const QList<ShownBox>& boxes() const { return boxes_; }
    const QList<ShownFileDialog>& file_dialogs() const { return file_dialogs_; }
    void clear() { boxes_.clear(); file_dialogs_.clear(); }

    // Used by the kit.
    static DialogSeam* active();
    QMessageBox::StandardButton take_box(ShownBox box);
    QString take_file(ShownFileDialog dialog);

private:
    QList<QMessageBox::StandardButton> answers_;
    QStringList file_names_;
    QList<ShownBox> boxes_;
    QList<ShownFileDialog> file_dialogs_;
};

}  // namespace app::ui::widgets
