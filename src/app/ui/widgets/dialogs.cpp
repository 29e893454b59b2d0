/*
 * Puts the program's boxes, menus, file and print dialogs and address opening behind one gate: a
 * live `DialogSeam` answers first, then a non-empty VELCURIN_NO_DIALOG gives a fixed answer with
 * nothing on screen, and otherwise the real Qt dialog runs and blocks until it is closed. A
 * message box is fully built before it reaches the gate, so the seam records the real captions and
 * layout, while a file dialog is built only when it will run. The sizing half works on finished
 * layouts: `fit_dialog` finds the screen, `_fit_to` picks and caps the size, and
 * `_grow_to_scrolled_content` then adds height that scroll areas still lack.
 */
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/bidi.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QTranslator>
#include <QTreeView>

#include <memory>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QGuiApplication>
#include <QLayout>
#include <QFontMetrics>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>

#include <cstdio>

namespace app::ui::widgets {

namespace {

// Not owned: the seam's constructor sets it and its destructor clears it. It has no lock, so seams
// and dialogs belong on the GUI thread.
DialogSeam* g_seam = nullptr;

// Read anew at every call, so the variable may change while the program runs. Any non-empty text
// switches dialogs off, "0" included.
bool no_dialog_env()
{
    return !qEnvironmentVariableIsEmpty("VELCURIN_NO_DIALOG");
}

}  // namespace

DialogSeam::DialogSeam()
{
    // Seams do not nest: the pointer holds one seam and keeps no earlier one to go back to.
    Q_ASSERT(!g_seam);
    g_seam = this;
}

DialogSeam::~DialogSeam()
{
    // A seam that is not the registered one leaves the pointer alone.
    if (g_seam == this)
        g_seam = nullptr;
}

DialogSeam* DialogSeam::active()
{
    return g_seam;
}

QMessageBox::StandardButton DialogSeam::take_box(ShownBox box)
{
    // The answer is set before the copy is stored, so the record holds it too. It is not checked
    // against the box's buttons. With only Yes queued, two `confirm` calls give true, then false,
    // because the second falls back to its default No.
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

bool DialogSeam::take_print(ShownPrintDialog dialog)
{
    // The emptiness test must come first: `takeFirst` needs a non-empty list.
    dialog.answer = !print_answers_.isEmpty() && print_answers_.takeFirst();
    print_dialogs_.append(dialog);
    return dialog.answer;
}

bool DialogSeam::take_url(const QUrl& url)
{
    // Recorded whatever the answer is, so a test can also see the address of an opening that was
    // told to fail.
    urls_.append(url);
    return url_works_;
}

QAction* DialogSeam::take_menu(QMenu* menu)
{
    // Counts menus without a queued handler as well. `clear()` resets neither this count nor the
    // queued answers.
    ++menus_shown_;
    if (menus_.isEmpty())
        return nullptr;
    // The handler leaves the queue before it runs, so a menu opened from inside it gets the next
    // handler, not the same one.
    return menus_.takeFirst()(menu);
}

QAction* exec_menu(QMenu* menu, const QPoint& pos)
{
    if (DialogSeam* seam = DialogSeam::active())
        return seam->take_menu(menu);
    if (no_dialog_env())
        return nullptr;
    return menu->exec(pos);
}

bool open_url(const QUrl& url)
{
    if (DialogSeam* seam = DialogSeam::active())
        return seam->take_url(url);
    if (no_dialog_env()) {
        // Answers true though nothing is opened, so callers go on as after a success.
        std::fprintf(stderr, "open: %s\n", url.toString().toUtf8().constData());
        return true;
    }
    return QDesktopServices::openUrl(url);
}

// The returned pointer owns the box even though it has a Qt parent; deleting the box first takes
// it off the parent's list of children.
std::unique_ptr<QMessageBox> _make_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                       const QString& text, QMessageBox::StandardButtons buttons,
                                       QMessageBox::StandardButton default_button)
{
    auto made = std::make_unique<QMessageBox>(parent);
    QMessageBox& box = *made;
    box.setLayoutDirection(Qt::RightToLeft);
    box.setIcon(icon);
    box.setWindowTitle(title);
    // A password, a path or a file name keeps its Latin digits: its run is drawn
    // in the Latin face, through rich text of our own (every character escaped).
    const QString shown = isolate_ltr(text);
    if (has_latin_run(shown)) {
        box.setTextFormat(Qt::RichText);
        box.setText(latin_runs_html(shown));
    } else {
        // Set explicitly because Qt's default format guesses: a text holding something like "<b>"
        // could be read as markup instead of shown as typed.
        box.setTextFormat(Qt::PlainText);
        box.setText(shown);
    }
    // The buttons must exist before the default is chosen and before `button()` is asked for them
    // below.
    box.setStandardButtons(buttons);
    box.setDefaultButton(default_button);
    static const std::pair<QMessageBox::StandardButton, const char*> texts[] = {
        {QMessageBox::Ok, "تأیید"},
        {QMessageBox::Yes, "بله"},
        {QMessageBox::No, "خیر"},
        {QMessageBox::Cancel, "انصراف"},
        {QMessageBox::Save, "ذخیره"},
        {QMessageBox::Discard, "ذخیره نکن"},
    };
    for (const auto& [which, caption] : texts) {
        // Null for a standard button this box does not have. A button missing from the table keeps
        // Qt's own caption.
        if (QAbstractButton* b = box.button(which)) {
            b->setText(QString::fromUtf8(caption));
            b->setMinimumWidth(90);
        }
    }
    return made;
}

namespace {
// Expects a box already built from the same arguments; they are passed again for the seam's record
// and for the printed line.
QMessageBox::StandardButton show_box(QMessageBox& box, QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                     const QString& text, QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton default_button)
{
    if (DialogSeam* seam = DialogSeam::active()) {
        ShownBox shown;
        shown.parent = parent;
        shown.had_parent = parent != nullptr;
        shown.icon = icon;
        shown.title = title;
        shown.text = text;
        // In rich text `box.text()` would be the HTML, so the isolated plain text is worked out
        // again for the record.
        shown.shown_text = box.textFormat() == Qt::RichText ? isolate_ltr(text) : box.text();
        shown.latin_runs = box.textFormat() == Qt::RichText;
        shown.buttons = buttons;
        shown.default_button = default_button;
        shown.right_to_left = box.layoutDirection() == Qt::RightToLeft;
        // Read from the box itself, so captions that `choose` has put over the standard ones are
        // the ones recorded.
        for (QAbstractButton* b : box.buttons())
            shown.button_texts.insert(box.standardButton(b), {b->text(), b->minimumWidth()});
        return seam->take_box(shown);
    }
    // The default button decides the outcome here: `confirm` gives false (No), while `ask_unsaved`
    // gives `Unsaved::Save`.
    if (no_dialog_env()) {
        std::fprintf(stderr, "%s: %s\n", title.toUtf8().constData(), text.toUtf8().constData());
        return default_button;
    }
    // The keyboard goes back where it was once the box is answered: a form in
    // a window of its own would otherwise lose it to the window beneath.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    const auto answer = QMessageBox::StandardButton(box.exec());
    // The box runs its own event loop, in which the widget may be deleted (the `QPointer` is then
    // null) or hidden. In both cases the focus stays where Qt left it.
    if (focused && focused->isVisible()) {
        // The window comes first, because a widget gets the keyboard only inside the active
        // window. `activateWindow` is a request to the window manager; the next call tells Qt at
        // once.
        focused->window()->activateWindow();
        QApplication::setActiveWindow(focused->window());
        focused->setFocus(Qt::ActiveWindowFocusReason);
    }
    return answer;
}
}  // namespace

QMessageBox::StandardButton _box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                 const QString& text, QMessageBox::StandardButtons buttons,
                                 QMessageBox::StandardButton default_button)
{
    const std::unique_ptr<QMessageBox> made = _make_box(parent, icon, title, text, buttons, default_button);
    return show_box(*made, parent, icon, title, text, buttons, default_button);
}

// `default_button` should be one of `buttons`: Qt ignores a default the box lacks, yet the paths
// that show nothing may return it as it stands. The order on screen follows Qt's button roles, not
// the order of the list.
QMessageBox::StandardButton choose(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                                   const Captions& buttons, QMessageBox::StandardButton default_button)
{
    QMessageBox::StandardButtons set;
    for (const auto& [which, caption] : buttons)
        set |= which;
    const std::unique_ptr<QMessageBox> made = _make_box(parent, icon, title, text, set, default_button);
    // Runs after `_make_box`, whose stock captions would otherwise replace these.
    for (const auto& [which, caption] : buttons) {
        if (QAbstractButton* b = made->button(which)) {
            b->setText(caption);
            b->setMinimumWidth(90);
        }
    }
    return show_box(*made, parent, icon, title, text, set, default_button);
}

void info(QWidget* parent, const QString& text, const QString& title)
{
    _box(parent, QMessageBox::Information, title, text);
}

void error(QWidget* parent, const QString& text, const QString& title)
{
    // Shown with the warning icon, not the critical one.
    _box(parent, QMessageBox::Warning, title, text);
}

bool confirm(QWidget* parent, const QString& text, const QString& title)
{
    return _box(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                QMessageBox::No)
           == QMessageBox::Yes;
}

Unsaved ask_unsaved(QWidget* parent, const QString& text)
{
    switch (_box(parent, QMessageBox::Question, QStringLiteral("تغییرات ذخیره نشده"), text,
                 QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save)) {
    case QMessageBox::Save:
        return Unsaved::Save;
    case QMessageBox::Discard:
        return Unsaved::Discard;
    // Takes in Cancel and any other answer, so an unexpected one never saves or discards.
    default:
        return Unsaved::Stay;
    }
}

// Fractions are cut off: 1920 x 1080 gives 1804 x 1015. On a tiny screen the floor wins, so 300 x
// 200 gives 320 x 240, more than the screen itself.
QSize _screen_cap(const QSize& available)
{
    const int width = std::max(320, int(available.width() * 0.94));
    const int height = std::max(240, int(available.height() * 0.94));
    return {width, height};
}

// `w` may be null; the primary screen is then used.
QSize screen_room(const QWidget* w)
{
    QScreen* screen = w ? w->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // The largest widget size makes the callers' `boundedTo` and `min` leave their values as they
    // are.
    if (!screen || screen->availableGeometry().isEmpty())
        return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    // The window manager's frame (title bar and borders) comes on top.
    constexpr int frame_w = 8;
    constexpr int frame_h = 36;
    const QSize free = screen->availableGeometry().size();
    // For example, 1920 x 1080 of free area leaves 1912 x 1044.
    return {std::max(320, free.width() - frame_w), std::max(240, free.height() - frame_h)};
}

// The title must be set before this call, since its text is measured here.
void leave_room_for_title(QWidget* w)
{
    QFont title_font = w->font();
    title_font.setBold(true);
    title_font.setPointSizeF(title_font.pointSizeF() * 1.2);
    const int button = std::max(32, w->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, w));
    // Six buttons of at least 32 px add 192 px or more: a title 200 px wide asks for 392 px.
    const int room = QFontMetrics(title_font).horizontalAdvance(w->windowTitle()) + 6 * button;
    // An existing larger minimum width is kept, but the screen's room has the last word.
    w->setMinimumWidth(std::min(std::max(w->minimumWidth(), room), screen_room(w).width()));
}

void keep_on_screen(QWidget* w)
{
    // A dialog keeps to the share of the screen `fit_dialog` gives it.
    QSize room = screen_room(w);
    if (qobject_cast<QDialog*>(w)) {
        const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
        // The tighter limit wins on each side. For 1024 x 480 the room is 1016 x 444 and the cap
        // 962 x 451, which leaves 962 x 444.
        if (screen && !screen->availableGeometry().isEmpty())
            room = room.boundedTo(_screen_cap(screen->availableGeometry().size()));
    }
    // The minimum is lowered before the resize, because Qt does not shrink a window below it. An
    // explicit minimum also keeps the layout from imposing its own larger one on the window.
    w->setMinimumSize(w->minimumSizeHint().expandedTo(w->minimumSize()).boundedTo(room));
    if (w->width() > room.width() || w->height() > room.height())
        w->resize(w->size().boundedTo(room));
}

void fit_dialog(QDialog* dlg, int min_width, int min_height)
{
    QScreen* screen = dlg->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Without a screen the size goes uncapped.
    _fit_to(dlg, min_width, min_height,
            screen ? std::optional<QSize>(screen->availableGeometry().size()) : std::nullopt);
}

void _fit_to(QDialog* dlg, int min_width, int min_height, std::optional<QSize> available)
{
    // Pending layout changes are applied first, or the size hint could be out of date.
    if (QLayout* layout = dlg->layout())
        layout->activate();
    const QSize hint = dlg->sizeHint();
    int width = std::max({hint.width(), dlg->minimumWidth(), min_width});
    int height = std::max({hint.height(), dlg->minimumHeight(), min_height});
    const QSize current = dlg->size();
    // 640 x 480 is what Qt reports for a window nobody has sized, so it is taken as "no size set"
    // and does not hold a small dialog open.
    if (current != QSize(640, 480)) {
        width = std::max(width, current.width());
        height = std::max(height, current.height());
    }
    std::optional<QSize> cap;
    if (available) {
        cap = _screen_cap(*available);
        // Applied last, so the cap beats both the requested minimum and the current size. A hint
        // of 500 x 400 with `min_width` 600 gives 600 x 400 on a large screen.
        width = std::min(width, cap->width());
        height = std::min(height, cap->height());
    }
    if (QSize(width, height) != current)
        dlg->resize(width, height);
    // Comes after the resize because wrapped text needs a different height at each width.
    _grow_to_scrolled_content(dlg, cap ? cap->height() : QWIDGETSIZE_MAX);
}

int _scrolled_beyond_view(const QScrollArea* area)
{
    const QWidget* content = area->widget();
    // A content widget that is not resized with the area keeps its own size, so it is not counted.
    if (!content || !area->widgetResizable())
        return 0;
    const int frame = 2 * area->frameWidth();
    const int view_height = area->height() - frame;
    // The height the area gives its content once no vertical bar is needed.
    const int view_width = area->width() - frame;
    int need = content->minimumSizeHint().expandedTo(content->minimumSize()).height();
    // Wrapped text can need more height at this width than its minimum hint says.
    if (content->hasHeightForWidth())
        need = std::max(need, content->heightForWidth(view_width));
    // An area 200 px high with a 1 px frame has a view of 198 px; content needing 350 px gives
    // 152.
    return std::max(0, need - view_height);
}

void _grow_to_scrolled_content(QDialog* dlg, int max_height)
{
    QLayout* layout = dlg->layout();
    if (!layout)
        return;
    // A scroll area's size hint stops at a few lines of text, so a dialog sized
    // to its hint scrolls a form the screen has room for: it grows by what its
    // scrolled content is taller than its view, and only beyond the cap does the
    // content scroll. A grown area may wrap its neighbours anew: a few rounds.
    for (int round = 0; round < 3 && dlg->height() < max_height; ++round) {
        // `activate` does nothing on a layout that counts as up to date, so it is invalidated
        // first to have sizes measured again.
        layout->invalidate();
        layout->activate();
        // Takes the largest shortfall, not the sum: areas side by side gain from the same growth,
        // and stacked ones can get the rest in a later round. `isVisibleTo` also works before the
        // dialog is shown and leaves out areas on hidden pages.
        int extra = 0;
        for (const QScrollArea* area : dlg->findChildren<QScrollArea*>())
            if (area->isVisibleTo(dlg))
                extra = std::max(extra, _scrolled_beyond_view(area));
        if (extra == 0)
            return;
        // From 400 px with 152 missing the dialog goes to 552; with a `max_height` of 500 it stops
        // at 500 and the loop ends.
        dlg->resize(dlg->width(), std::min(max_height, dlg->height() + extra));
    }
    // The loop can end right after a resize, so the children are laid out once more for the final
    // height.
    layout->invalidate();
    layout->activate();
}

namespace {

// Runs a file dialog through the seam when one is active; `ask` runs the real one.
template <typename Ask>
QString file_dialog(const char* kind, const QString& caption, const QString& dir,
                    const QString& filter, Ask ask)
{
    // The last field, the answer, is left empty here and filled in by `take_file`.
    if (DialogSeam* seam = DialogSeam::active())
        return seam->take_file({QString::fromLatin1(kind), caption, dir, filter, {}});
    if (no_dialog_env())
        return {};
    return ask();
}

}  // namespace

bool load_qt_translation(QCoreApplication& application)
{
    // Installing a translator does not hand over ownership and it must outlive its use, so the
    // application is its parent.
    auto* translator = new QTranslator(&application);
    // Qt tries the most specific name first, such as qt_fa_IR, and then shorter ones such as
    // qt_fa.
    if (translator->load(QLocale(QLocale::Persian, QLocale::Iran), QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        return true;
    }
    delete translator;
    return false;
}

// The caller deletes the dialog or leaves that to `parent`. Any `kind` other than "save" and
// "directory" acts as "open". The hidden column 3 is the date in Qt's file model, after name, size
// and kind.
QFileDialog* make_file_dialog(QWidget* parent, const QString& kind, const QString& caption, const QString& dir,
                              const QString& filter)
{
    auto* dialog = new QFileDialog(parent, caption, dir, filter);
    // Must come before the searches below: the tree, combo box and name field they look for exist
    // only in Qt's own dialog, not in the desktop's.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setLayoutDirection(Qt::RightToLeft);
    if (kind == QLatin1String("save")) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        // Lets the user type the name of a file that does not exist yet.
        dialog->setFileMode(QFileDialog::AnyFile);
    } else if (kind == QLatin1String("directory")) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        dialog->setFileMode(QFileDialog::ExistingFile);
    }
    // The modification date would be shown in the Gregorian calendar: the
    // detail view keeps name, size and kind.
    for (QTreeView* tree : dialog->findChildren<QTreeView*>())
        tree->setColumnHidden(3, true);
    // Paths and file names read left to right.
    if (auto* look_in = dialog->findChild<QComboBox*>(QStringLiteral("lookInCombo")))
        look_in->setLayoutDirection(Qt::LeftToRight);
    // Found by the object name Qt gives it inside the dialog; under another name the field would
    // just keep its direction.
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setLayoutDirection(Qt::LeftToRight);
    return dialog;
}

namespace {

QString run_file_dialog(QWidget* parent, const QString& kind, const QString& caption, const QString& dir,
                        const QString& filter)
{
    std::unique_ptr<QFileDialog> dialog(make_file_dialog(parent, kind, caption, dir, filter));
    if (dialog->exec() != QDialog::Accepted)
        return {};
    // `value(0)` gives an empty text for an empty list, which callers read as cancelled.
    return dialog->selectedFiles().value(0);
}

}  // namespace

QString open_file_name(QWidget* parent, const QString& caption, const QString& dir,
                       const QString& filter)
{
    // Capturing by reference is enough because `file_dialog` calls the lambda, if at all, before
    // it returns.
    return file_dialog("open", caption, dir, filter,
                       [&] { return run_file_dialog(parent, QStringLiteral("open"), caption, dir, filter); });
}

QString save_file_name(QWidget* parent, const QString& caption, const QString& dir,
                       const QString& filter)
{
    // The kind is given twice, once for the seam's record and once for the real dialog; the two
    // must agree.
    return file_dialog("save", caption, dir, filter,
                       [&] { return run_file_dialog(parent, QStringLiteral("save"), caption, dir, filter); });
}

QString existing_directory(QWidget* parent, const QString& caption, const QString& dir)
{
    return file_dialog("directory", caption, dir, {},
                       [&] { return run_file_dialog(parent, QStringLiteral("directory"), caption, dir, {}); });
}

bool print_dialog(QWidget* parent, QPrinter& printer)
{
    if (DialogSeam* seam = DialogSeam::active())
        return seam->take_print({printer.printerName(), printer.docName(), false});
    if (no_dialog_env())
        return false;
    // Works on the caller's printer, so the choices the user accepts are in `printer` when this
    // returns true.
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("چاپ گزارش"));
    dialog.setLayoutDirection(Qt::RightToLeft);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace app::ui::widgets
