// The guided tour's overlay, its steps and its two ways in.
#include "app/ui/tour.h"

#include "app/core/log.h"
#include "app/services/base/base.h"
#include "app/ui/icons/icons.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/factories.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace app::ui::tour {

namespace {

app::core::log::Logger logger() { return app::core::log::get(QStringLiteral("app.ui.tour")); }

constexpr int CARD_WIDTH = 430;
// Pixels added around the target on each side before it is lit.
constexpr int LIT_MARGIN = 6;
constexpr double RADIUS = 12;
// GAP separates the card from the lit area; EDGE is the least distance the card keeps from the
// left and top of the window.
constexpr int GAP = 18;
constexpr int EDGE = 16;
// Alpha 168 of 255 lets about a third of the page's light through the veil.
const QColor VEIL(6, 14, 34, 168);

QString pal(const char* key) { return app::ui::theme::C()[QString::fromLatin1(key)]; }

// Rounds towards minus infinity, where plain division rounds towards zero: floor_div(-3, 2) is -2,
// not -1. Negative values arise when the card is larger than the window. b must be positive.
int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

// Works out the card's top-left corner from sizes alone, without touching a widget. With no
// rectangle the card is centred. Example: in a 1000 x 700 window, a 430 x 200 card beside a 100 x
// 40 area at (800, 100) gets x = 800 - 430 - 18 = 352 and y = 119 - 100 = 19.
QPoint place_card(const QSize& size, const QSize& cardsz, const std::optional<QRect>& r)
{
    const int W = size.width();
    const int H = size.height();
    const int cw = cardsz.width();
    const int ch = cardsz.height();
    if (!r)
        return {floor_div(W - cw, 2), floor_div(H - ch, 2)};
    int x = r->left() - cw - GAP;
    // Without room on the left the card goes to the right of the area. For an area starting at
    // 100, x would be -348, so it is taken from the right edge instead.
    if (x < EDGE)
        x = r->right() + GAP;
    // The right-hand limit is applied first and EDGE last, so in a window too narrow for both the
    // left edge of the card wins. The height below follows the same rule.
    x = std::max(EDGE, std::min(x, W - cw - EDGE));
    const int cy = floor_div(r->top() + r->bottom(), 2);
    const int y = std::max(EDGE, std::min(cy - floor_div(ch, 2), H - ch - EDGE));
    return {x, y};
}

// The overlay is a child of the window, which owns it, and covers it whole. An empty list is
// replaced by the default steps, so there is a step to show. The card is built before the event
// filter goes in and before render_step runs, because both lead to code that uses the card and its
// labels.
TourOverlay::TourOverlay(MainWindow* window, QList<Step> given)
    : QWidget(window), win(window), steps(given.isEmpty() ? default_steps(window) : std::move(given))
{
    setAttribute(Qt::WA_StyledBackground, false);
    setFocusPolicy(Qt::StrongFocus);
    build_card();
    card->setFixedWidth(CARD_WIDTH);
    win->installEventFilter(this);
    setGeometry(win->rect());
    show();
    raise();
    // Key presses reach keyPressEvent through the focus, so the overlay takes it from the page
    // underneath.
    setFocus();
    render_step();
}

// Creates the widgets once, with no step text; render_step fills them for each step. Colours are
// read from the live palette here and fixed into the style sheets, while paintEvent reads its ring
// colour at each painting.
void TourOverlay::build_card()
{
    card = new QFrame(this);
    card->setObjectName(QStringLiteral("TourCard"));
    // The selector is the object name, so the border and background stay on the frame and do not
    // spread to the labels inside it.
    card->setStyleSheet(QStringLiteral("#TourCard{background:") + pal("surface") +
                        QStringLiteral(";border-radius:18px;border:1px solid ") + pal("border") + QStringLiteral(";}"));
    auto* lay = new QVBoxLayout(card);
    lay->setContentsMargins(22, 18, 22, 16);
    lay->setSpacing(8);

    auto* head = new QHBoxLayout;
    // Made without a parent: the labels are adopted by the card when this row's layout is added to
    // the card's layout.
    icon = new QLabel;
    icon->setFixedSize(34, 34);
    icon->setPixmap(app::ui::icons::pixmap(QStringLiteral("sparkle"), pal("primary"), 26));
    head->addWidget(icon);
    title = new QLabel;
    title->setStyleSheet(QStringLiteral("font-size:14pt;font-weight:900;color:") + pal("text") + QStringLiteral(";"));
    head->addWidget(title, 1);
    counter = new QLabel;
    counter->setStyleSheet(QStringLiteral("color:") + pal("muted") + QStringLiteral(";font-size:9pt;"));
    head->addWidget(counter);
    lay->addLayout(head);

    body = new QLabel;
    body->setWordWrap(true);
    body->setStyleSheet(QStringLiteral("font-size:10.5pt;line-height:1.9;"));
    lay->addWidget(body);
    tip = new QLabel;
    tip->setWordWrap(true);
    tip->setStyleSheet(QStringLiteral("background:") + pal("primary_soft") + QStringLiteral(";color:") +
                       pal("primary_hover") +
                       QStringLiteral(";border-radius:10px;padding:8px 12px;font-size:9.5pt;"));
    lay->addWidget(tip);

    auto* foot = new QHBoxLayout;
    dont_show = new QCheckBox(QStringLiteral("دیگر نمایش نده"));
    foot->addWidget(dont_show);
    foot->addStretch(1);
    btn_skip = widgets::button(QStringLiteral("بستن"), QStringLiteral("close"), QStringLiteral("Ghost"), [this] { finish(); });
    // The arrows of the set-up wizard: Right goes on, Left goes back.
    btn_prev = widgets::button(QStringLiteral("قبلی"), QStringLiteral("chevron_left"), {}, [this] { prev(); });
    btn_next = widgets::button(QStringLiteral("بعدی"), QStringLiteral("chevron_right"), QStringLiteral("Primary"),
                               [this] { next(); });
    btn_next->setLayoutDirection(Qt::LeftToRight);
    foot->addWidget(btn_skip);
    foot->addWidget(btn_prev);
    foot->addWidget(btn_next);
    lay->addLayout(foot);
}

// The lit area in window coordinates, or nothing when the step has no target or its widget is null
// or hidden. It is computed anew on each call, so placing, painting and clicks follow the layout
// as it stands. The overlay sits at the window's origin, so these are its own coordinates too.
std::optional<QRect> TourOverlay::target_rect() const
{
    const Step& step = current();
    if (!step.target)
        return std::nullopt;
    QWidget* w = step.target();
    if (!w || !w->isVisible())
        return std::nullopt;
    const QPoint at = w->mapTo(win, QPoint(0, 0));
    return QRect(at, w->size()).adjusted(-LIT_MARGIN, -LIT_MARGIN, LIT_MARGIN, LIT_MARGIN);
}

void TourOverlay::render_step()
{
    const Step& step = current();
    // The page opens before the card is placed, since opening it may change what is visible. If
    // that throws, the tour logs it and still shows the step over the page already open.
    if (!step.page.isEmpty()) {
        try {
            win->open_page(step.page);
        } catch (const std::exception& e) {
            logger().info(QStringLiteral("tour page %1 not opened: %2").arg(step.page, QString::fromUtf8(e.what())));
        }
    }
    title->setText(step.title);
    body->setText(step.body);
    // One tip is shown per step: the first of the list. The label is hidden when there is none, so
    // its padded box takes no room.
    if (step.tips.isEmpty()) {
        tip->clear();
        tip->setVisible(false);
    } else {
        tip->setText(QStringLiteral("💡 ") + step.tips.first());
        tip->setVisible(true);
    }
    counter->setText(QString::number(index + 1) + QStringLiteral(" از ") + QString::number(steps.size()));
    btn_prev->setEnabled(index > 0);
    // On the last step the button gets a closing label, matching next(), which finishes there
    // instead of moving on.
    btn_next->setText(index == steps.size() - 1 ? QStringLiteral("شروع کار") : QStringLiteral("بعدی"));
    setGeometry(win->rect());
    // Must follow the text changes above, because the card's height depends on them.
    place_card();
    update();
}

// Sizes the card for its present text, then moves it beside the target. It runs after each step
// change and after each resize or move of the window.
void TourOverlay::place_card()
{
    card->adjustSize();
    // Wrapped labels get taller as they get narrower, so the height is asked for at the fixed
    // width. A value of zero or less means the layout has no such relation, and the size hint is
    // used.
    card->resize(CARD_WIDTH, card->heightForWidth(CARD_WIDTH) > 0 ? card->heightForWidth(CARD_WIDTH)
                                                                  : card->sizeHint().height());
    // The namespace is needed: inside the class the plain name finds this member function.
    card->move(tour::place_card(size(), card->size(), target_rect()));
}

void TourOverlay::next()
{
    if (index >= steps.size() - 1) {
        finish();
        return;
    }
    ++index;
    render_step();
}

void TourOverlay::prev()
{
    if (index <= 0)
        return;
    --index;
    render_step();
}

// The one way out, shared by the close button, Escape and the step after the last. The setting is
// written when the box is ticked; otherwise it is left as it was, and the tour may start by itself
// again.
void TourOverlay::finish()
{
    // Deletion is deferred, so another call can still arrive before the object is gone; it must
    // not save or schedule again.
    if (finished_)
        return;
    finished_ = true;
    if (dont_show->isChecked()) {
        try {
            if (!win->ctx)
                throw std::runtime_error("no context");
            win->ctx->db.set_setting(SETTING_KEY, QStringLiteral("1"));
        } catch (const std::exception& e) {
            logger().warning(QStringLiteral("tour_done not saved: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    win->removeEventFilter(this);
    hide();
    // The call may come from the click of a button inside this overlay, so the object has to
    // outlive the current event.
    deleteLater();
}

bool TourOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == win && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        setGeometry(win->rect());
        place_card();
    }
    // Returning false lets the window handle its own resize or move as usual.
    return false;
}

// Right goes forward and Left goes back whatever the layout direction. Other keys take the default
// handling.
void TourOverlay::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        finish();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Right:
        next();
        return;
    case Qt::Key_Left:
        prev();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// A click on the lit area advances the tour; the widget beneath does not receive it. Clicks
// elsewhere on the veil do nothing.
void TourOverlay::mousePressEvent(QMouseEvent* event)
{
    const auto lit = target_rect();
    if (lit && lit->contains(event->position().toPoint()))
        next();
    // Accepting keeps the press from travelling up to the window.
    event->accept();
}

void TourOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRect(QRectF(rect()));
    const auto lit = target_rect();
    QPainterPath hole;
    if (lit) {
        hole.addRoundedRect(QRectF(*lit), RADIUS, RADIUS);
        // Cutting the hole out of the filled shape leaves the target unveiled; painting over it
        // afterwards could not remove the veil.
        path = path.subtracted(hole);
    }
    p.fillPath(path, VEIL);
    if (lit) {
        p.setPen(QPen(QColor(pal("accent")), 2.4));
        p.setBrush(Qt::NoBrush);
        p.drawPath(hole);
    }
}

namespace {

// Builds a target that looks up the navigation button when asked, not when the step list is made.
// An unknown key or a destroyed window gives null, and the card is then centred.
std::function<QWidget*()> nav(MainWindow* win, const QString& key)
{
    QPointer<MainWindow> guard(win);
    return [guard, key]() -> QWidget* {
        if (!guard)
            return nullptr;
        return guard->nav_buttons.value(key, nullptr);
    };
}

}  // namespace

// Each step gives title, body, target, page and tips, in that order. The first and last have no
// target, so their card is centred; the menu step lights the side menu without opening a page. The
// keys given to nav and the page names must match those of the main window.
QList<Step> default_steps(MainWindow* win)
{
    QPointer<MainWindow> guard(win);
    return {
        {QStringLiteral("به ولکورین خوش آمدید"),
         QStringLiteral("این راهنمای کوتاه، در کمتر از یک دقیقه کار با برنامه را نشان می‌دهد. هر وقت خواستید می‌توانید آن را ببندید و بعدا از دکمه «راهنما» در بالای صفحه دوباره ببینید."),
         {}, {}, {QStringLiteral("مسیر کار روزانه: بارنامه‌ها ← صندوق روزانه ← بدهکاران ← پرداخت کرایه")}},
        {QStringLiteral("منوی بخش‌ها"),
         QStringLiteral("همه بخش‌های برنامه از این منو باز می‌شوند. با کلید Ctrl+B منو جمع می‌شود تا فضای بیشتری برای جدول‌ها بماند."),
         [guard]() -> QWidget* { return guard ? static_cast<QWidget*>(guard->side) : nullptr; }, {},
         {QStringLiteral("با Ctrl+۱ تا Ctrl+۹ می‌توانید سریع بین بخش‌ها جابه‌جا شوید.")}},
        {QStringLiteral("۱) بارنامه‌ها"),
         QStringLiteral("بارنامه‌ها را یا از فایل اکسل سامانه (EBL) وارد کنید یا دستی ثبت کنید. برای هر بارنامه دو تیک مهم دارید: «بدهکار» یعنی سهم راننده نقد دریافت نشده، و «پس از رسید» یعنی کرایه بعدا واریز می‌شود."),
         nav(win, QStringLiteral("bills")), QStringLiteral("bills"),
         {QStringLiteral("با دکمه «ستون‌ها» می‌توانید ستون‌های دلخواه را نمایش یا مخفی کنید.")}},
        {QStringLiteral("۲) صندوق روزانه"),
         QStringLiteral("هر روز صندوق را ببندید: دکمه «فراخوانی از بارنامه‌ها» بدهکاران همان روز را می‌آورد، دریافتی‌های کارتخوان/نقد/کارت‌به‌کارت را وارد می‌کنید و «مانده مغایرت» باید صفر شود."),
         nav(win, QStringLiteral("daily")), QStringLiteral("daily"),
         {QStringLiteral("مغایرت مثبت: یک بدهکار ثبت نشده | مغایرت منفی: دریافت بدهی قبلی ثبت نشده")}},
        {QStringLiteral("۳) بدهکاران"),
         QStringLiteral("مانده بدهی همه رانندگان این‌جاست. دریافت‌های جزئی، تسویه گروهی و صورت‌حساب هر راننده از همین بخش انجام می‌شود."),
         nav(win, QStringLiteral("debts")), QStringLiteral("debts"), {}},
        {QStringLiteral("۴) پرداخت کرایه"),
         QStringLiteral("لیست واریز کرایه رانندگان. برنامه خودش بدهی همان بارنامه و بدهی‌های معمولی راننده را از کرایه کسر می‌کند و مبلغ قابل واریز را نشان می‌دهد."),
         nav(win, QStringLiteral("after_receipt")), QStringLiteral("after_receipt"),
         {QStringLiteral("اگر کرایه بر اساس تناژ تحویلی کارخانه حساب می‌شود، کلید بالای فهرست را عوض کنید.")}},
        {QStringLiteral("گزارش‌ها"),
         QStringLiteral("همه گزارش‌های مالی و مدیریتی این‌جاست؛ هر گزارش تک‌صفحه‌ای چاپ می‌شود و خروجی اکسل و PDF هم دارد."),
         nav(win, QStringLiteral("reports")), QStringLiteral("reports"), {}},
        {QStringLiteral("پشتیبان‌گیری — مهم‌ترین عادت"),
         QStringLiteral("هفته‌ای یک‌بار پشتیبان بگیرید و آن را روی فلش یا پوشه فضای ابری نگه دارید. در همین صفحه می‌توانید «محل ذخیره اطلاعات» را از دیسک سیستم‌عامل به دیسک دیگری منتقل کنید تا با خرابی سیستم‌عامل اطلاعات از بین نرود."),
         nav(win, QStringLiteral("backup")), QStringLiteral("backup"), {}},
        {QStringLiteral("فضای ابری و گزارش مشتریان"),
         QStringLiteral("برای هر مشتری یک حساب کاربری با نام کاربری و رمز بسازید و گزارش‌ها را با «ارسال به هاست» روی یک صفحه منتشر کنید: هر مشتری با حساب خودش فقط بارنامه‌های خودش را می‌بیند."),
         nav(win, QStringLiteral("cloud")), QStringLiteral("cloud"),
         {QStringLiteral("بسته هر مشتری با رمز خود او رمزگذاری می‌شود؛ اطلاعات مشتریان به هم نشت نمی‌کند و تا دکمه را نزنید چیزی منتشر نمی‌شود.")}},
        {QStringLiteral("تمام شد!"),
         QStringLiteral("می‌توانید همین حالا شروع کنید. از دکمه «راهنما» در بالای صفحه (یا کلید F1) به <b>دستورالعمل کامل نرم‌افزار</b> دسترسی دارید — از جمله فهرست دقیق ستون‌هایی که گزارش سامانه صدور بارنامه باید داشته باشد."),
         {}, {}, {QStringLiteral("پیشنهاد: اول اطلاعات شرکت و درصد کمیسیون را در «تنظیمات» بررسی کنید.")}},
    };
}

// Starts the tour unless the setting says it was dismissed. Returns null when there is no window
// or context, when the setting cannot be read, or when it is set; a failed read therefore means no
// tour. Otherwise the window owns the overlay returned.
TourOverlay* maybe_start(MainWindow* win)
{
    bool done = false;
    try {
        if (!win || !win->ctx)
            return nullptr;
        done = win->ctx->db.get_bool(SETTING_KEY, false);
    } catch (const std::exception& e) {
        logger().info(QStringLiteral("tour_done not read: %1").arg(QString::fromUtf8(e.what())));
        return nullptr;
    }
    if (done)
        return nullptr;
    return new TourOverlay(win);
}

// Starts the tour without consulting the setting. The window must not be null, since the
// constructor uses it at once.
TourOverlay* start(MainWindow* win) { return new TourOverlay(win); }

}  // namespace app::ui::tour
