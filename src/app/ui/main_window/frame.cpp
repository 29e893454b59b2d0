// The frame of the window: the sidebar (brand, page buttons, user footer, the
// narrow mode and its automatic folding) and the top bar.
#include "app/ui/main_window/main_window.h"

#include "app/config.h"
#include "app/core/db/constants.h"
#include "app/ui/icons/icons.h"
#include "app/ui/main_window/internal.h"
#include "app/ui/main_window/services.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/factories.h"

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace app::ui::main_window {

using app::ui::theme::C;

namespace {

// Builds the window's two fixed parts, the sidebar and the top bar, and keeps the sidebar in one
// of two widths. _build_sidebar makes the widgets and stores them in members;
// set_sidebar_collapsed and update_brand later change those same widgets rather than making new
// ones, so the build must run first. A page button, a shortcut or a menu entry ends in a method of
// the window such as open_page or open_help. A single-shot timer, armed when a page opens, folds
// the sidebar without touching the stored choice. The list of page buttons scrolls on its own
// between the brand row and the user card.
constexpr int EXPANDED_WIDTH = 258;
// Width of the folded column. The page titles stay visible in it, so it is not an icon-only strip;
// group headings and brand are what get hidden.
constexpr int NARROW_WIDTH = 168;
// Cap in pixels for both brand labels. update_brand reads it back through maximumWidth() to
// shorten the company name, so changing it here is enough.
constexpr int BRAND_SUB_WIDTH = 150;

// A round button at the foot of the page list while the list goes on
// below what the column shows (on a laptop screen the whole «مدیریت» group
// does): the bar alone, a thin line at the column's edge, is easily taken for
// its border. A press scrolls on by a page; at the end of the list it goes.
class MoreBelow : public QObject {
public:
    // The object and its button are both children of the area, which therefore owns them; the
    // caller keeps no pointer.
    explicit MoreBelow(QScrollArea* area) : QObject(area), area_(area)
    {
        // Parented to the area itself and not to its viewport or inner widget, so the button stays
        // in place while the rows scroll beneath it.
        button_ = new QToolButton(area);
        button_->setObjectName(QStringLiteral("NavMore"));
        button_->setFixedSize(28, 28);
        button_->setIconSize(QSize(16, 16));
        // The set's chevron turned to point down.
        button_->setIcon(QIcon(icons::pixmap(QStringLiteral("chevron_right"), QStringLiteral("#FFFFFF"), 16, 2.6)
                                   .transformed(QTransform().rotate(90))));
        button_->setCursor(Qt::PointingHandCursor);
        button_->setToolTip(QStringLiteral("بخش‌های بیشتر در پایین فهرست"));
        // Without focus, a press does not take the keyboard away from the page the user is working
        // in.
        button_->setFocusPolicy(Qt::NoFocus);
        button_->hide();
        QScrollBar* bar = area->verticalScrollBar();
        // The scroll bar is the context object, so the connection ends together with the pointer
        // the lambda holds.
        connect(button_, &QToolButton::clicked, bar, [bar] { bar->triggerAction(QAbstractSlider::SliderPageStepAdd); });
        // The range changes when rows are added, hidden or resized, and the value when the user
        // scrolls; either can turn "more below" on or off, so both lead to the same recomputation.
        connect(bar, &QScrollBar::rangeChanged, this, [this] { place(); });
        connect(bar, &QScrollBar::valueChanged, this, [this] { place(); });
        // Resizing or first showing the area moves the corner the button sits in, even when the
        // bar's range and value stay as they were.
        area->installEventFilter(this);
    }

protected:
    // Only reacts to the event and passes it on to the base class, so the area still handles its
    // own resize and show.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == area_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            place();
        return QObject::eventFilter(watched, event);
    }

private:
    void place()
    {
        // The area takes its children down before this: the button may be gone.
        if (!button_)
            return;
        const QScrollBar* bar = area_->verticalScrollBar();
        // At the far end of the rows, where the titles leave them empty.
        const QRect view = area_->viewport()->geometry();
        constexpr int inset = 14;
        // The far end is the left edge in a right-to-left layout and the right edge otherwise.
        // With a viewport 258 wide starting at x 0, that gives x = 14 or 258 - 14 - 28 = 216.
        const int x = area_->isRightToLeft() ? view.x() + inset : view.x() + view.width() - inset - button_->width();
        button_->move(x, view.y() + view.height() - button_->height() - 6);
        // The maximum is 0 when every row fits, which hides the button. With a maximum of 120 it
        // shows at values 0 to 119 and goes at 120.
        button_->setVisible(bar->maximum() > 0 && bar->value() < bar->maximum());
        // Raised each time, so that the viewport, a sibling inside the area, cannot cover it.
        button_->raise();
    }

    QScrollArea* area_;
    // QPointer turns null by itself when the button is destroyed, which is what the test in
    // place() depends on.
    QPointer<QToolButton> button_;
};

// Adds one menu line and runs on_trigger when it is chosen. The connection is tied to context, so
// the callback is dropped once that object is gone, even if the menu still exists.
template <class F>
void add_entry(QMenu* menu, const QIcon& icon, const QString& text, QObject* context, F&& on_trigger)
{
    QAction* action = menu->addAction(icon, text);
    QObject::connect(action, &QAction::triggered, context, std::forward<F>(on_trigger));
}

}  // namespace

// The window width at which a page of PAGE_WIDTH fits beside the open sidebar with both page
// margins and a vertical scroll bar. It counts the expanded width of 258, so the folded sidebar
// leaves 90 pixels to spare.
int MainWindow::narrowest_fit()
{
    return EXPANDED_WIDTH + 2 * PAGE_MARGIN + app::ui::theme::SCROLL_BAR_PX + PAGE_WIDTH;
}

// Creates the whole column from top to bottom: brand row, rule, scrolling page list, user card.
// The frame is returned without a parent, and the caller's layout takes ownership. Rows the user
// has no permission for are left out at this point, so nav_buttons is also the record of which
// pages may be opened.
QFrame* MainWindow::_build_sidebar()
{
    side = new QFrame;
    side->setObjectName(QStringLiteral("Sidebar"));
    side->setFixedWidth(EXPANDED_WIDTH);
    // These lists are walked by set_sidebar_collapsed, so they must hold only the widgets of this
    // build and no pointers from an earlier one.
    _group_labels.clear();
    _nav_titles.clear();
    _brand_widgets.clear();
    auto* col = new QVBoxLayout(side);
    col->setContentsMargins(0, 18, 0, 14);
    col->setSpacing(0);

    _brand_row = new QHBoxLayout;
    _brand_row->setContentsMargins(18, 0, 18, 8);
    _brand_row->setSpacing(12);
    brand_logo = new QLabel;
    brand_logo->setFixedSize(42, 42);
    brand_logo->setAlignment(Qt::AlignCenter);
    brand_logo->setPixmap(icons::app_mark(42));
    brand_logo->setStyleSheet(QStringLiteral("background:transparent;"));
    _brand_row->addWidget(brand_logo);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    brand_title = new QLabel(config::APP_NAME_FA);
    brand_title->setObjectName(QStringLiteral("BrandTitle"));
    brand_sub = new QLabel;
    brand_sub->setObjectName(QStringLiteral("BrandSub"));
    brand_sub->setTextFormat(Qt::PlainText);
    // The width cap keeps a long name from taking the room of the collapse button beside it.
    for (QLabel* l : {brand_title, brand_sub}) {
        l->setMinimumWidth(0);
        l->setMaximumWidth(BRAND_SUB_WIDTH);
        l->setWordWrap(false);
        texts->addWidget(l);
    }
    _brand_row->addLayout(texts, 1);
    btn_collapse = new QToolButton;
    btn_collapse->setIcon(icons::icon(QStringLiteral("menu"), QStringLiteral("#C8D3EA"), 17));
    btn_collapse->setFixedSize(28, 28);
    btn_collapse->setCursor(Qt::PointingHandCursor);
    btn_collapse->setToolTip(QStringLiteral("جمع کردن منو (Ctrl+B)"));
    btn_collapse->setStyleSheet(QStringLiteral(
        "QToolButton{border:none;padding:6px;border-radius:8px;}QToolButton:hover{background:rgba(255,255,255,.12);}"));
    // Reads the flag at the moment of the press, so the button toggles correctly also after the
    // timer or Ctrl+B changed the state.
    connect(btn_collapse, &QToolButton::clicked, this, [this] { set_sidebar_collapsed(!sidebar_collapsed); });
    _brand_row->addWidget(btn_collapse);
    // What the narrow mode hides in one loop. The logo is not in this list and is handled
    // separately there.
    _brand_widgets << brand_title << brand_sub;
    col->addLayout(_brand_row);

    brand_rule = new QFrame;
    brand_rule->setObjectName(QStringLiteral("BrandRule"));
    brand_rule->setFixedHeight(1);
    col->addWidget(brand_rule);
    col->addSpacing(4);

    auto* scroll = new QScrollArea;
    // Lets the inner widget grow to the viewport's height; otherwise the stretch at the end of the
    // list would have no spare room to fill.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setObjectName(QStringLiteral("Transparent"));
    scroll->viewport()->setObjectName(QStringLiteral("Transparent"));
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("Transparent"));
    auto* list = new QVBoxLayout(inner);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    nav_group = new QButtonGroup(this);
    // Checking one page button unchecks the others. open_page and _check_current_button count on
    // this and only ever check, never uncheck.
    nav_group->setExclusive(true);
    nav_buttons.clear();
    QString last_group;
    bool any_group = false;
    for (const NavRow& row : NAV()) {
        // A row with a null permission is open to everyone. The test comes before the heading is
        // made, so a group whose rows are all refused leaves no empty heading behind.
        if (!row.perm.isNull() && !ctx->can(row.perm))
            continue;
        // A heading goes in whenever the group differs from that of the last permitted row: groups
        // A, A, B give the headings A and B. A group's rows must therefore stand together in
        // NAV(), since A, B, A would print A twice. any_group makes the first heading appear even
        // if its group name is empty and so equals the initial last_group.
        if (!any_group || row.grp != last_group) {
            auto* heading = new QLabel(row.grp);
            heading->setObjectName(QStringLiteral("NavGroup"));
            list->addWidget(heading);
            _group_labels << heading;
            last_group = row.grp;
            any_group = true;
        }
        // The leading spaces are a gap between icon and title. The padded text is what goes into
        // _nav_titles, so restoring a title keeps the gap.
        const QString text = QStringLiteral("  ") + row.title;
        auto* b = new QPushButton(text);
        b->setObjectName(QStringLiteral("NavButton"));
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setIcon(icons::icon(row.icon, QStringLiteral("#9FB0D4"), 20, QStringLiteral("#FFFFFF")));
        b->setIconSize(QSize(20, 20));
        // A copy for the lambda, which outlives the loop's reference to the row.
        const QString key = row.key;
        // By the time this runs the click has already checked the button; if open_page refuses, it
        // puts the mark back on the current page.
        connect(b, &QPushButton::clicked, this, [this, key] { open_page(key); });
        _nav_titles.insert(key, text);
        nav_buttons.insert(key, b);
        nav_group->addButton(b);
        list->addWidget(b);
    }
    // Takes the spare height below the last button, so a short list stays at the top instead of
    // spreading out.
    list->addStretch(1);
    scroll->setWidget(inner);
    new MoreBelow(scroll);
    col->addWidget(scroll, 1);

    auto* footer = new QFrame;
    footer->setObjectName(QStringLiteral("SidebarFooter"));
    _foot_row = new QHBoxLayout(footer);
    _foot_row->setContentsMargins(12, 10, 12, 10);
    _foot_row->setSpacing(8);
    // Without a session the name is empty, and the avatar shows a question mark in place of the
    // initial.
    const QString full_name = ctx->session ? ctx->session->full_name : QString();
    const QString role = ctx->session ? ctx->session->role : QString();
    _foot_avatar = new QLabel(full_name.isEmpty() ? QStringLiteral("?") : full_name.left(1));
    _foot_avatar->setTextFormat(Qt::PlainText);
    _foot_avatar->setFixedSize(36, 36);
    _foot_avatar->setAlignment(Qt::AlignCenter);
    _foot_avatar->setStyleSheet(QStringLiteral("background:") + C()[u"accent"] +
                                QStringLiteral(";color:#1F2937;border-radius:18px;font-weight:900;font-size:12pt;"));
    _foot_row->addWidget(_foot_avatar);
    _user_col = new QVBoxLayout;
    _user_col->setSpacing(0);
    // Names come from the data: plain text, never markup.
    _foot_name = new QLabel;
    _foot_name->setTextFormat(Qt::PlainText);
    _foot_name->setStyleSheet(QStringLiteral("color:white;font-weight:700;"));
    _foot_role = new QLabel;
    _foot_role->setTextFormat(Qt::PlainText);
    _foot_role->setStyleSheet(QStringLiteral("color:#8FA3CC;font-size:8.5pt;"));
    _user_col->addWidget(_foot_name);
    _user_col->addWidget(_foot_role);
    _foot_row->addLayout(_user_col, 1);
    _foot_menu = new QToolButton;
    _foot_menu->setIcon(icons::icon(QStringLiteral("settings"), QStringLiteral("#C8D3EA"), 18));
    _foot_menu->setPopupMode(QToolButton::InstantPopup);
    _foot_menu->setStyleSheet(QStringLiteral(
        "QToolButton::menu-indicator{image:none;} QToolButton:hover{background:rgba(255,255,255,.1);}"));
    // Owned by the tool button, as setMenu alone does not take ownership. The theme and scale
    // menus hang below it and go with it.
    auto* menu = new QMenu(_foot_menu);
    menu->setLayoutDirection(Qt::RightToLeft);
    add_entry(menu, icons::icon(QStringLiteral("lock")), QStringLiteral("تغییر کلمه عبور"), this, [this] { change_password(); });
    add_entry(menu, icons::icon(QStringLiteral("logout")), QStringLiteral("خروج از حساب"), this, [this] { logout(); });
    // Theme and display scale, until the settings pages offer them; both go
    // through the window's ordered close.
    menu->addSeparator();
    QMenu* themes = menu->addMenu(QStringLiteral("پوسته"));
    themes->setObjectName(QStringLiteral("ThemeMenu"));
    themes->setLayoutDirection(Qt::RightToLeft);
    // An action group is exclusive by default, so choosing one theme unticks the previous one.
    auto* theme_group = new QActionGroup(themes);
    for (const auto& theme : app::ui::theme::THEMES()) {
        QAction* action = themes->addAction(theme.title);
        action->setCheckable(true);
        // The tick is set once, while the menu is built, from the theme in force at that time.
        action->setChecked(theme.key == app::ui::theme::current_theme());
        action->setData(theme.key);
        theme_group->addAction(action);
        const QString key = theme.key;
        connect(action, &QAction::triggered, this, [this, key] { apply_theme(key); });
    }
    QMenu* scales = menu->addMenu(QStringLiteral("اندازه نمایش"));
    scales->setObjectName(QStringLiteral("ScaleMenu"));
    scales->setLayoutDirection(Qt::RightToLeft);
    auto* scale_group = new QActionGroup(scales);
    for (const double scale : app::ui::theme::SCALE_OPTIONS) {
        QAction* action = scales->addAction(app::ui::theme::scale_title(scale));
        action->setCheckable(true);
        // An exact comparison of doubles: a saved scale that is not one of SCALE_OPTIONS leaves
        // every entry unticked.
        action->setChecked(scale == app::ui::theme::saved_scale());
        action->setData(scale);
        scale_group->addAction(action);
        // Qt has already ticked the chosen entry when this runs, before the change is known to
        // have gone through, hence the pass over all entries afterwards.
        connect(action, &QAction::triggered, this, [this, scale, scale_group] {
            apply_display_scale(scale);
            // A refused or cancelled change leaves the scale in force ticked.
            for (QAction* entry : scale_group->actions())
                entry->setChecked(entry->data().toDouble() == app::ui::theme::saved_scale());
        });
    }
    _foot_menu->setMenu(menu);
    _foot_row->addWidget(_foot_menu);
    // A layout of its own for the space around the card. It is kept in a member because the narrow
    // mode tightens these margins, and _fit_user_card subtracts them.
    _foot_wrap = new QHBoxLayout;
    _foot_wrap->setContentsMargins(12, 8, 12, 0);
    _foot_wrap->addWidget(footer);
    col->addLayout(_foot_wrap);
    // The name and role labels were created empty and get their first text here. The call needs
    // the avatar, the menu button and both footer layouts, so it cannot come earlier.
    _fit_user_card();

    sidebar_collapsed = false;
    // The stored state is applied from the event loop, after the constructor has finished. Nothing
    // is saved, since the value has just been read from the settings; with none stored the sidebar
    // stays open.
    QTimer::singleShot(0, this, [this] {
        set_sidebar_collapsed(ctx->db.get_bool(QStringLiteral("sidebar_collapsed"), false), false);
    });
    return side;
}

// Puts every sidebar widget into the narrow or the wide form. Both forms are written out in full,
// so calling it twice with the same value does no harm. Pass save as false when the change is not
// the user's own choice, as the startup restore and the automatic fold do.
void MainWindow::set_sidebar_collapsed(bool collapsed, bool save)
{
    // Any explicit change cancels a pending automatic fold. The pointer is tested because the
    // constructor creates the timer only after the sidebar has been built.
    if (_autoclose_timer)
        _autoclose_timer->stop();
    sidebar_collapsed = collapsed;
    side->setFixedWidth(collapsed ? NARROW_WIDTH : EXPANDED_WIDTH);
    for (auto it = nav_buttons.cbegin(); it != nav_buttons.cend(); ++it) {
        QPushButton* b = it.value();
        b->setText(_nav_titles.value(it.key()));
        // Style rules that depend on a property are not evaluated again when it changes; unpolish
        // followed by polish makes the style look at "compact" afresh.
        b->setProperty("compact", collapsed);
        b->setToolTip(QString());
        b->style()->unpolish(b);
        b->style()->polish(b);
    }
    for (QLabel* l : std::as_const(_group_labels))
        l->setVisible(!collapsed);
    for (QLabel* l : std::as_const(_brand_widgets))
        l->setVisible(!collapsed);
    brand_logo->setVisible(!collapsed);
    // The wide values repeat those in _build_sidebar; change them in both places, or the row will
    // shift after the first fold and unfold.
    _brand_row->setContentsMargins(collapsed ? QMargins(12, 0, 12, 8) : QMargins(18, 0, 18, 8));
    _brand_row->setSpacing(collapsed ? 0 : 12);
    // The narrow column keeps the user card whole: the initial, the name and
    // the role, in tighter margins.
    _foot_menu->setToolTip(collapsed ? QStringLiteral("حساب کاربری") : QString());
    _foot_row->setContentsMargins(collapsed ? QMargins(6, 8, 6, 8) : QMargins(12, 10, 12, 10));
    _foot_row->setSpacing(collapsed ? 4 : 8);
    _foot_wrap->setContentsMargins(collapsed ? QMargins(6, 8, 6, 0) : QMargins(12, 8, 12, 0));
    // Must follow the new flag, margins and spacing, because it reads all of them back to work out
    // the room for the name.
    _fit_user_card();
    brand_rule->setVisible(!collapsed);
    btn_collapse->setToolTip(collapsed ? QStringLiteral("باز کردن منو (Ctrl+B)") : QStringLiteral("جمع کردن منو (Ctrl+B)"));
    if (save) {
        // A failed write goes to the log only: the sidebar has already changed on screen, and just
        // the memory of it for the next start is lost.
        try {
            ctx->db.set_setting(QStringLiteral("sidebar_collapsed"), collapsed);
        } catch (const std::exception& e) {
            logger().write(app::core::log::Level::Debug, QStringLiteral("sidebar state not saved"), describe(e));
        }
    }
}

// Shortens the user's name and role title to the width the card has in the current mode. It always
// starts from the session's full text and not from the labels, so widening the sidebar brings back
// what the narrow mode cut off.
void MainWindow::_fit_user_card()
{
    const QString full_name = ctx->session ? ctx->session->full_name : QString();
    const QString role = ctx->session ? ctx->session->role : QString();
    const QMargins wrap = _foot_wrap->contentsMargins();
    const QMargins row = _foot_row->contentsMargins();
    // The column's frame line and the card's own border take a pixel each side.
    const int room = (sidebar_collapsed ? NARROW_WIDTH : EXPANDED_WIDTH) - wrap.left() - wrap.right() - row.left()
                     - row.right() - _foot_avatar->width() - _foot_menu->sizeHint().width()
                     - 2 * _foot_row->spacing() - 4;
    const std::pair<QLabel*, QString> lines[] = {
        {_foot_name, full_name}, {_foot_role, app::core::db::title_of(app::core::db::ROLES(), role)}};
    for (const auto& [label, text] : lines) {
        // Measured with each label's own font, as the two lines differ in size and weight. The
        // full text becomes the tooltip only if something was cut.
        const QString shown = label->fontMetrics().elidedText(text, Qt::ElideRight, room);
        label->setText(shown);
        label->setMaximumWidth(room);
        label->setToolTip(shown == text ? QString() : text);
    }
}

// Called at the end of open_page. Starting a running timer again resets it, so the countdown runs
// from the latest page opened. Does nothing when the option is off, which is the default, or when
// the sidebar is already folded.
void MainWindow::_arm_sidebar_autoclose()
{
    if (!ctx->db.get_bool(QStringLiteral("sidebar_autoclose"), false) || sidebar_collapsed)
        return;
    const double seconds = ctx->db.get_float(QStringLiteral("sidebar_autoclose_seconds"), 3);
    // Fractions of a second count: the default 3 gives 3000 ms, and 2.5 gives 2500 ms.
    _autoclose_timer->start(int(std::trunc(seconds * 1000)));
}

// Runs when the timer ends. Both conditions are tested again, as the option or the sidebar may
// have changed during the wait.
void MainWindow::_autoclose_sidebar()
{
    if (sidebar_collapsed || !ctx->db.get_bool(QStringLiteral("sidebar_autoclose"), false))
        return;
    // The sidebar does not fold under the pointer. The timer is single-shot, so it is started
    // again by hand and asks every 1.5 seconds until the pointer has left.
    if (side->underMouse()) {
        _autoclose_timer->start(1500);
        return;
    }
    // Not saved: the next start follows the user's last own choice and not this fold.
    set_sidebar_collapsed(true, false);
}

// Brings the company's name and logo into the sidebar and the window title. Without company data
// the map is empty, so the name is blank and the program's own mark is used. It may be called
// again after the data changes, since each branch sets size, picture and style anew.
void MainWindow::update_brand()
{
    const QVariantMap info = ctx->db.company_info().value_or(QVariantMap());
    const QString name = info.value(QStringLiteral("name")).toString();
    brand_sub->setText(brand_sub->fontMetrics().elidedText(name, Qt::ElideRight, brand_sub->maximumWidth()));
    brand_sub->setToolTip(QString());
    // The window system adds the program's name after the title.
    setWindowTitle(name);
    const QByteArray logo = info.value(QStringLiteral("logo")).toByteArray();
    if (!logo.isEmpty()) {
        // The image format is recognised from the bytes themselves. Bytes that cannot be decoded
        // give a null pixmap, which the next test keeps away from scaling.
        QPixmap pix = QPixmap::fromImage(QImage::fromData(logo));
        if (!pix.isNull())
            pix = pix.scaled(80, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Four pixels of white on each side, and never narrower than 44. A 200 x 100 logo scales
        // to 80 x 40 and gets a label 88 wide; a 50 x 200 one becomes 10 x 40 and gets 44, not 18.
        brand_logo->setFixedSize(std::max(pix.width() + 8, 44), 44);
        brand_logo->setPixmap(pix);
        brand_logo->setStyleSheet(QStringLiteral("background:white;border-radius:10px;"));
    } else {
        // Undoes the wide white box of an earlier logo, so removing the logo brings the plain mark
        // back.
        brand_logo->setFixedSize(44, 44);
        brand_logo->setPixmap(icons::app_mark(42));
        brand_logo->setStyleSheet(QStringLiteral("background:transparent;"));
    }
}

// Creates the bar above the pages and returns it without a parent for the caller's layout to own.
// Theme colours are read once during the build and fixed into the icons and style strings.
QFrame* MainWindow::_build_topbar()
{
    auto* bar = new QFrame;
    bar->setObjectName(QStringLiteral("TopBar"));
    bar->setFixedHeight(74);
    auto* lay = new QHBoxLayout(bar);
    lay->setContentsMargins(24, 10, 24, 10);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    title = new QLabel;
    title->setObjectName(QStringLiteral("PageTitle"));
    subtitle = new QLabel;
    subtitle->setObjectName(QStringLiteral("PageSubtitle"));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    lay->addLayout(titles, 1);

    update_chip = widgets::button(QStringLiteral("نصب نسخه تازه"), QStringLiteral("download"), QStringLiteral("Success"),
                                  [this] { install_update(); });
    // Hidden until _show_update_chip has run; _tick calls that at the end of this method and on
    // every later tick.
    update_chip->hide();
    lay->addWidget(update_chip);

    // Empty for now; the _tick() call at the end writes the date and time into it.
    date_chip = widgets::label(QString(), QStringLiteral("Chip"));
    lay->addWidget(date_chip);

    smart_btn = new QToolButton;
    smart_btn->setText(QStringLiteral("🤖"));
    smart_btn->setToolButtonStyle(Qt::ToolButtonTextOnly);
    smart_btn->setCursor(Qt::PointingHandCursor);
    smart_btn->setToolTip(QStringLiteral("بررسی هوشمند — مشکلی پیدا نشد"));
    // Hidden at first, with a tooltip that says no problem was found.
    smart_btn->hide();
    connect(smart_btn, &QToolButton::clicked, this, [this] { _toggle_smart_popup(); });
    lay->addWidget(smart_btn);

    const QString primary = C()[u"primary"];
    auto* help = new QToolButton;
    help->setIcon(icons::icon(QStringLiteral("help"), primary, 20));
    // The menu's arrow is a character of the text: Qt's own indicator lands on
    // the icon in a right-to-left button.
    help->setText(QStringLiteral("راهنما ▾"));
    help->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    help->setCursor(Qt::PointingHandCursor);
    help->setToolTip(QStringLiteral("راهنمای کامل و آموزش گام‌به‌گام (F1)"));
    help->setStyleSheet(
        QStringLiteral("QToolButton{border:none;padding:6px 10px;border-radius:9px;font-weight:700;}"
                       "QToolButton::menu-indicator{image:none;width:0;}QToolButton:hover{background:") +
        C()[u"primary_soft"] + QStringLiteral(";}"));
    auto* menu = new QMenu(help);
    menu->setObjectName(QStringLiteral("HelpMenu"));
    menu->setLayoutDirection(Qt::RightToLeft);
    // An empty topic asks for the help as a whole; the entries further down pass a topic key
    // instead.
    add_entry(menu, icons::icon(QStringLiteral("help"), primary, 18), QStringLiteral("راهنمای کامل نرم‌افزار (دستورالعمل)"),
              this, [this] { open_help({}); });
    add_entry(menu, icons::icon(QStringLiteral("play"), primary, 18), QStringLiteral("آموزش گام‌به‌گام روی صفحه"), this, [this] { start_tour(); });
    menu->addSeparator();
    add_entry(menu, icons::icon(QStringLiteral("ebl"), primary, 18), QStringLiteral("گزارش موردنیاز از سامانه بارنامه"),
              this, [this] { open_help(QStringLiteral("ebl")); });
    add_entry(menu, icons::icon(QStringLiteral("cloud"), primary, 18), QStringLiteral("اشتراک گزارش با مشتریان و مدیران"),
              this, [this] { open_help(QStringLiteral("cloud")); });
    menu->addSeparator();
    // The update dialog by hand: its switch and its check stay reachable when
    // no download waits (and after the switch was turned off).
    add_entry(menu, icons::icon(QStringLiteral("import"), primary, 18), QStringLiteral("به‌روزرسانی برنامه"), this, [this] {
        // The service is looked up when the entry is chosen, not when the menu is built. Without
        // it the entry does nothing, and a failure while opening the dialog is only logged.
        if (services().run_update_dialog)
            guarded(QStringLiteral("update dialog not opened"), [this] { services().run_update_dialog(this, *ctx); });
    });
    help->setMenu(menu);
    // The button has no action of its own: a press opens the menu at once.
    help->setPopupMode(QToolButton::InstantPopup);
    lay->addWidget(help);

    const QString muted = C()[u"muted"];
    auto* refresh = new QToolButton;
    refresh->setIcon(icons::icon(QStringLiteral("refresh"), muted, 20));
    refresh->setToolTip(QStringLiteral("به‌روزرسانی (F5)"));
    connect(refresh, &QToolButton::clicked, this, [this] { refresh_current(); });
    lay->addWidget(refresh);

    auto* mini = new QToolButton;
    mini->setIcon(icons::icon(QStringLiteral("search"), muted, 20));
    mini->setText(QStringLiteral("بدهی پلاک"));
    mini->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    mini->setToolTip(QStringLiteral("بدهی پلاک — پنجره کوچک همیشه‌روی‌همه"));
    connect(mini, &QToolButton::clicked, this, [this] { open_mini_debt_window(); });
    lay->addWidget(mini);

    // Must stay last, since it writes to date_chip and goes through _show_update_chip, so both
    // chips have to exist. It also means the first background update check is requested while the
    // window is still being constructed.
    _tick();
    return bar;
}

}  // namespace app::ui::main_window
