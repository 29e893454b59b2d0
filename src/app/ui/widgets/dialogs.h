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
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCoreApplication;
class QMenu;
class QDialog;
class QFileDialog;
class QPrinter;
class QScrollArea;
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

// The box `_box` shows, built and not shown (for pictures of it).
std::unique_ptr<QMessageBox> _make_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                       const QString& text, QMessageBox::StandardButtons buttons,
                                       QMessageBox::StandardButton default_button);

void info(QWidget* parent, const QString& text, const QString& title = QStringLiteral("پیام"));
void error(QWidget* parent, const QString& text, const QString& title = QStringLiteral("خطا"));
// True only when the user pressed "بله"; "خیر" is the default button.
bool confirm(QWidget* parent, const QString& text, const QString& title = QStringLiteral("تأیید"));

// The answer to the question about edits not yet saved.
enum class Unsaved { Save, Discard, Stay };
// Asks whether the edits of a form are saved, thrown away or kept on screen
// ("ذخیره" is the default button; Escape and closing the box stay).
Unsaved ask_unsaved(QWidget* parent,
                    const QString& text = QStringLiteral("تغییرات این فرم هنوز ذخیره نشده‌اند. ذخیره شوند؟"));

// Brings a dialog whose layout is complete to the size of its content: an
// explicit size other than 640 x 480 is kept as a lower bound, and the result
// never exceeds 94% of the screen's available area (nor goes under 320 x 240
// for that cap). 0 means no requested minimum.
void fit_dialog(QDialog* dlg, int min_width = 0, int min_height = 0);
// The free area of the screen `w` is on (the primary screen when it has none
// yet): what a window may take, its frame aside. A large size without screens.
QSize screen_room(const QWidget* w);
// Keeps the top-level window `w` within `screen_room`, its minimum size
// included, and a dialog within the share `fit_dialog` caps it at; its
// content must scroll or wrap below its usual size.
void keep_on_screen(QWidget* w);
// Widens the top-level window `w` so that the window manager's title bar
// shows its whole title: the title in a bold face a size larger than the
// window's, centred between three window buttons on either side. A small
// window (a progress window) is otherwise as wide as its content alone.
void leave_room_for_title(QWidget* w);
// `fit_dialog` against a screen's available size (none: no cap).
void _fit_to(QDialog* dlg, int min_width, int min_height, std::optional<QSize> available);
// Grows the dialog's height, up to `max_height`, until no shown scroll area of
// it has content taller than its view (exposed for tests).
void _grow_to_scrolled_content(QDialog* dlg, int max_height);
// How much taller than its view the content of a resizable scroll area is, at
// the area's present size.
int _scrolled_beyond_view(const QScrollArea* area);
// The cap of `fit_dialog` for a screen's available size (exposed for tests).
QSize _screen_cap(const QSize& available);

// Installs Qt's Persian translation (Debian's qt6-translations-l10n) so that
// Qt's own texts (file dialogs, standard buttons) are Persian; false when the
// catalogue is not installed.
bool load_qt_translation(QCoreApplication& application);

// The program's file dialog, not yet shown: Qt's own dialog (so it is right to
// left and in Persian everywhere), its date column hidden because it would show
// the Gregorian calendar. `kind` is "open", "save" or "directory".
QFileDialog* make_file_dialog(QWidget* parent, const QString& kind, const QString& caption, const QString& dir = {},
                              const QString& filter = {});

// Qt's standard file dialogs; an empty text means cancelled.
QString open_file_name(QWidget* parent, const QString& caption, const QString& dir = {},
                       const QString& filter = {});
QString save_file_name(QWidget* parent, const QString& caption, const QString& dir = {},
                       const QString& filter = {});
QString existing_directory(QWidget* parent, const QString& caption, const QString& dir = {});
// Qt's print dialog over `printer`; true when the user chose to print.
bool print_dialog(QWidget* parent, QPrinter& printer);

// Runs a pop-up menu at `pos` and answers the chosen action (null when none).
// Through the seam in tests; with VELCURIN_NO_DIALOG and no seam, nothing is chosen.
QAction* exec_menu(QMenu* menu, const QPoint& pos);

// Opens an address (a folder, a file) with the desktop's opener; false when
// there is none. Through the seam in tests.
bool open_url(const QUrl& url);

// One box as the seam saw it.
struct ShownBox {
    QPointer<QWidget> parent;
    bool had_parent = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QString shown_text;  // as the box shows it (left-to-right runs isolated)
    bool latin_runs = false;  // its runs with Latin letters drawn in the Latin face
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

// One print dialog as the seam saw it.
struct ShownPrintDialog {
    QString printer_name;
    QString doc_name;
    bool answer = false;
};

// While one lives, no box, file dialog or print dialog is shown (a print
// dialog takes the next queued answer, "cancel" when none is queued): each box takes the next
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
    void print_next(bool accept) { print_answers_.append(accept); }
    const QList<ShownPrintDialog>& print_dialogs() const { return print_dialogs_; }
    const QList<ShownBox>& boxes() const { return boxes_; }
    const QList<ShownFileDialog>& file_dialogs() const { return file_dialogs_; }
    void clear()
    {
        boxes_.clear();
        file_dialogs_.clear();
        print_dialogs_.clear();
        urls_.clear();
    }
    // What `open_url` answers while the seam lives (true unless told).
    void url_opener_works(bool works) { url_works_ = works; }
    // The next pop-up menu is handed to `fn`, which may show it, click in it and
    // answer the chosen action; without one a menu answers nothing.
    void menu_next(std::function<QAction*(QMenu*)> fn) { menus_.append(std::move(fn)); }
    int menus_shown() const { return menus_shown_; }
    const QList<QUrl>& opened_urls() const { return urls_; }

    // Used by the kit.
    static DialogSeam* active();
    QMessageBox::StandardButton take_box(ShownBox box);
    QString take_file(ShownFileDialog dialog);
    bool take_url(const QUrl& url);
    QAction* take_menu(QMenu* menu);
    bool take_print(ShownPrintDialog dialog);

private:
    QList<QMessageBox::StandardButton> answers_;
    QStringList file_names_;
    QList<ShownBox> boxes_;
    QList<ShownFileDialog> file_dialogs_;
    QList<QUrl> urls_;
    QList<std::function<QAction*(QMenu*)>> menus_;
    int menus_shown_ = 0;
    bool url_works_ = true;
    QList<bool> print_answers_;
    QList<ShownPrintDialog> print_dialogs_;
};

}  // namespace app::ui::widgets
