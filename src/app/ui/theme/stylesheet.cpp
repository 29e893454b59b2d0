// The global style sheet. Rules stand in the order Qt must meet them: where two
// rules of equal weight match, the later wins (":disabled" after ":hover").
// A word in braces, such as {surface}, is the colour of that palette key when
// the sheet is built; {check} and {arrow} are the check mark and the drop-down
// arrow; {bar} is the scroll bars' SCROLL_BAR_PX.
//
// The family and the size of the text are the application font's (`apply`),
// which every widget inherits, and the Latin face a widget's own font
// (`widgets::show_latin`). A rule naming them for every widget would be
// matched against each widget, popups and their parts among them, and its
// font resolved again whenever a widget is polished or moved to another
// parent: about a tenth of the time a page takes to build and show.
//
// A push button's text-align names the side as for a left-to-right button: Qt
// mirrors it in the right-to-left window, so "left" is the leading (right)
// edge. Every push button has one, because only then does Qt keep the icon and
// the text of a right-to-left button side by side.
//
// The push button and text box rules' min-height sets the widget's minimum
// height whenever it is polished (when it is first shown, and again with
// every theme), which undoes a height a screen set by a call. A push button or
// a text box whose screen gives it a height of its own carries it in
// "ownHeight" (widgets::own_height), matched by a rule below: min-height is
// the height inside the padding and the 1 px border, so a button's 26px gives
// 42 px in all, and a box's 24px 38 px.

#include "app/ui/theme/theme.h"

#include <QRegularExpression>

static void init_ui_resources() { Q_INIT_RESOURCE(ui_resources); }

namespace app::ui::theme {

namespace {

constexpr char kRules[] = R"QSS(
* { outline: none; }
QWidget { color: {text}; }
QMainWindow, #Content { background: {bg}; }
QToolTip { background: {sidebar}; color: white; border: none; padding: 6px 10px; border-radius: 6px; }
#Sidebar { background: qlineargradient(x1:1, y1:0, x2:0, y2:1, stop:0 {sidebar2}, stop:0.55 {sidebar}, stop:1 {sidebar}); border-left: 1px solid rgba(255,255,255,0.06); }
#Sidebar QLabel { color: {sidebar_text}; }
#BrandTitle { color: white; font-size: 15pt; font-weight: 800; }
#BrandSub { color: #8FA3CC; font-size: 8.5pt; }
#BrandRule { background: rgba(255,255,255,0.14); border: none; margin: 4px 18px 2px 18px; }
#NavGroup { color: #7C91C0; font-size: 8pt; font-weight: 700; padding: 12px 18px 4px 18px; letter-spacing: 1px; }
QPushButton#NavButton { color: {sidebar_text}; background: transparent; border: none; text-align: left; padding: 8px 14px; margin: 2px 10px; border-radius: 10px; font-size: 9.5pt; border-right: 3px solid transparent; }
QPushButton#NavButton:hover { background: rgba(255,255,255,0.08); color: white; border-right: 3px solid rgba(255,255,255,0.22); }
QPushButton#NavButton:checked { background: qlineargradient(x1:1, y1:0, x2:0, y2:0, stop:0 rgba(59,130,246,0.38), stop:1 rgba(59,130,246,0.10)); color: white; font-weight: 700; border-right: 3px solid {accent}; }
QPushButton#NavButton:checked:hover { background: qlineargradient(x1:1, y1:0, x2:0, y2:0, stop:0 rgba(59,130,246,0.48), stop:1 rgba(59,130,246,0.14)); }
QPushButton#NavButton:pressed { background: rgba(255,255,255,0.14); }
QPushButton#NavButton[compact="true"] { padding: 7px 8px; margin: 1px 6px; font-size: 8.5pt; }
#SidebarFooter { background: rgba(0,0,0,0.22); border-radius: 12px; border: 1px solid rgba(255,255,255,0.06); }
#SidebarFooter QLabel { color: #C8D3EA; }
#TopBar { background: {surface}; border-bottom: 1px solid {border}; }
#PageTitle { font-size: 15pt; font-weight: 800; color: {text}; }
#PageSubtitle { color: {muted}; font-size: 9pt; }
#Chip { background: {surface2}; border: 1px solid {border}; border-radius: 13px; padding: 4px 12px; color: {muted}; }
#ChipWarn { background: {warning_soft}; border: 1px solid #FCD34D; border-radius: 13px; padding: 4px 12px; color: {warning}; font-weight: 600; }
#ChipDanger { background: {danger_soft}; border: 1px solid {danger_soft}; border-radius: 13px; padding: 4px 12px; color: {danger}; font-weight: 600; }
#Card, QFrame#Card { background: {surface}; border: 1px solid {border}; border-radius: 14px; }
#CardTitle { font-size: 11pt; font-weight: 700; color: {text}; }
#CardHint { color: {muted}; font-size: 9pt; }
#SectionTitle { font-size: 10pt; font-weight: 700; color: {primary}; padding-top: 6px; }
#Muted { color: {muted}; }
#KpiTitle { color: {muted}; font-size: 9pt; }
#KpiValue { font-size: 17pt; font-weight: 800; color: {text}; }
#KpiUnit { color: {faint}; font-size: 8.5pt; }
QLineEdit, QComboBox, QSpinBox, QDoubleSpinBox, QPlainTextEdit, QTextEdit { background: {surface}; border: 1px solid {border_strong}; border-radius: 8px; padding: 6px 10px; min-height: 22px; selection-background-color: {primary}; }
QLineEdit:hover, QComboBox:hover, QSpinBox:hover, QPlainTextEdit:hover { border-color: {border_strong}; }
QLineEdit:focus, QComboBox:focus, QSpinBox:focus, QDoubleSpinBox:focus, QPlainTextEdit:focus, QTextEdit:focus { border: 1.5px solid {primary}; background: {input_focus_bg}; }
QLineEdit:disabled, QComboBox:disabled, QSpinBox:disabled { background: {surface2}; color: {faint}; }
QLineEdit[readOnly="true"] { background: {surface2}; color: {muted}; }
QLineEdit#MoneyEdit { font-weight: 600; }
QLineEdit[invalid="true"] { border: 1.5px solid {danger}; background: {input_invalid_bg}; }
QLineEdit[ownHeight="38"], QComboBox[ownHeight="38"] { min-height: 24px; }
QComboBox::drop-down { border: none; width: 26px; subcontrol-position: center left; }
QComboBox::down-arrow { image: url("{arrow}"); width: 12px; height: 12px; }
QComboBox QAbstractItemView { background: {surface}; border: 1px solid {border}; border-radius: 8px; selection-background-color: {primary_soft}; selection-color: {text}; padding: 4px; }
QSpinBox::up-button, QSpinBox::down-button, QDoubleSpinBox::up-button, QDoubleSpinBox::down-button { width: 0; }
QCheckBox { spacing: 8px; }
QCheckBox::indicator { width: 18px; height: 18px; border-radius: 5px; border: 1.5px solid {border_strong}; background: {surface}; }
QCheckBox::indicator:checked { background: {primary}; border-color: {primary}; image: url("{check}"); }
QCheckBox:focus { color: {primary}; }
QCheckBox::indicator:focus { border: 2px solid {primary}; background: {input_focus_bg}; }
QCheckBox::indicator:checked:focus { border: 2px solid {text}; background: {primary}; }
QRadioButton::indicator { width: 16px; height: 16px; }
QLabel#FieldLabel { color: {muted}; font-size: 9pt; font-weight: 600; }
QLabel#Words { color: {muted}; font-size: 8.5pt; }
QLabel#DebtKind { font-weight: 700; font-size: 9pt; }
QLabel#DebtKind[tone="danger"] { color: {danger}; }
QLabel#DebtKind[tone="violet"] { color: {violet}; }
QLabel#DebtKind[tone="warning"] { color: {warning}; }
QPushButton { background: {surface}; border: 1px solid {border_strong}; border-radius: 8px; padding: 7px 14px; font-weight: 600; color: {text}; min-height: 20px; text-align: center; }
QPushButton:hover { background: {surface2}; border-color: {border_strong}; }
QPushButton:pressed { background: {primary_soft}; }
QPushButton:disabled { color: {faint}; background: {surface2}; border-color: {border}; }
QPushButton#Primary { background: {primary}; color: white; border: 1px solid {primary}; }
QPushButton#Primary:hover { background: {primary_hover}; }
QPushButton#Primary:disabled { background: {primary_soft}; border-color: {primary_soft}; color: {faint}; }
QPushButton#Success { background: {success}; color: white; border: 1px solid {success}; }
QPushButton#Success:hover { background: {success}; }
QPushButton#Success:disabled { background: {surface2}; border-color: {border}; color: {faint}; }
QPushButton#Danger { background: {surface}; color: {danger}; border: 1px solid {danger_soft}; }
QPushButton#Danger:hover { background: {danger_soft}; }
QPushButton#Danger:disabled { background: {surface2}; border-color: {border}; color: {faint}; }
QPushButton#Ghost { background: transparent; border: none; color: {primary}; padding: 6px 8px; }
QPushButton#HelpLink { background: transparent; border: none; color: {primary}; padding: 2px 4px; font-size: 9pt; text-align: left; }
QPushButton#HelpLink:hover { text-decoration: underline; }
QPushButton#Ghost:hover { background: {primary_soft}; }
QPushButton#Ghost:disabled, QPushButton#HelpLink:disabled { background: transparent; color: {faint}; }
QPushButton[ownHeight="28"] { min-height: 20px; max-height: 20px; padding-top: 3px; padding-bottom: 3px; }
QPushButton[ownHeight="42"] { min-height: 26px; }
QPushButton[ownHeight="44"] { min-height: 28px; }
QToolButton { border: none; border-radius: 7px; padding: 5px; }
QToolButton:hover { background: {primary_soft}; }
QTableView { background: {surface}; border: 1px solid {border}; border-radius: 0; gridline-color: {border}; selection-background-color: {primary_soft}; selection-color: {text}; alternate-background-color: {surface2}; }
QTreeWidget, QListWidget { background: {surface}; border: 1px solid {border}; border-radius: 12px; gridline-color: {border}; selection-background-color: {primary_soft}; selection-color: {text}; alternate-background-color: {surface2}; }
QTableView::item { padding: 4px 8px; border: none; }
QTableView::item:selected { background: {primary_soft}; color: {text}; }
QHeaderView { background: transparent; }
QHeaderView::section { background: {surface2}; color: {header_text}; font-weight: 700; font-size: 9pt; border: none; border-bottom: 1px solid {border}; padding: 8px 8px; }
QTableCornerButton::section { background: {surface2}; border: none; }
QTreeWidget::item { padding: 5px; }
QTreeWidget::item:selected, QListWidget::item:selected { background: {primary_soft}; color: {text}; }
QTabWidget::pane { border: none; top: -1px; }
QTabBar::tab { background: transparent; color: {muted}; padding: 9px 18px; margin-left: 4px; border-bottom: 2.5px solid transparent; font-weight: 600; }
QTabBar::tab:selected { color: {primary}; border-bottom: 2.5px solid {primary}; }
QTabBar::tab:hover { color: {text}; }
QScrollArea { border: none; background: transparent; }
QScrollBar:vertical { background: transparent; width: {bar}px; margin: 0; }
QScrollBar::handle:vertical { background: {faint}; border-radius: 7px; min-height: 48px; }
QScrollBar::handle:vertical:hover { background: {primary}; }
QScrollBar:horizontal { background: transparent; height: {bar}px; margin: 0; }
QScrollBar::handle:horizontal { background: {faint}; border-radius: 7px; min-width: 48px; }
QScrollBar::handle:horizontal:hover { background: {primary}; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
#Sidebar QScrollBar:vertical { width: 8px; }
#Sidebar QScrollBar::handle:vertical { background: rgba(255,255,255,0.34); border-radius: 4px; }
#Sidebar QScrollBar::handle:vertical:hover { background: rgba(255,255,255,0.50); }
#Sidebar QToolButton#NavMore { background: {primary}; border: 1px solid rgba(255,255,255,0.40); border-radius: 14px; padding: 0; }
#Sidebar QToolButton#NavMore:hover { background: {primary_hover}; }
QSplitter::handle { background: transparent; }
#Transparent { background: transparent; }
#SurfacePane { background: {surface}; }
QMenu { background: {surface}; border: 1px solid {border}; border-radius: 10px; padding: 6px; }
QMenu::item { padding: 8px 38px 8px 20px; border-radius: 7px; min-width: 150px; }
QMenu::item:selected { background: {primary_soft}; color: {text}; }
QMenu::item:disabled { color: {faint}; }
QMenu::icon { padding-right: 12px; }
QMenu::separator { height: 1px; background: {border}; margin: 5px 8px; }
QMessageBox { background: {surface}; }
QMessageBox QLabel#qt_msgbox_label { color: {text}; font-size: 10.5pt; }
QDialog { background: {bg}; }
QProgressBar { border: none; background: {border}; border-radius: 4px; height: 8px; text-align: center; }
QProgressBar::chunk { background: {primary}; border-radius: 4px; }
#Toast { background: {sidebar}; color: white; border-radius: 10px; padding: 10px 18px; font-weight: 600; }
#Banner { background: {warning_soft}; border: 1px solid #FCD34D; border-radius: 10px; }
#BannerDanger { background: {danger_soft}; border: 1px solid {danger_soft}; border-radius: 10px; }
#ResultBox { border-radius: 12px; border: 1px solid {border}; background: {surface2}; }
)QSS";

}  // namespace

QString check_mark_url()
{
    init_ui_resources();
    return QStringLiteral(":/icons/check_white.svg");
}

QString stylesheet()
{
    static const QRegularExpression token(QStringLiteral("\\{([a-z0-9_]+)\\}"));
    const QString rules = QString::fromUtf8(kRules).trimmed();
    const Palette& palette = C();
    const QString check = check_mark_url();
    QString sheet;
    sheet.reserve(rules.size() + rules.size() / 8);
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = token.globalMatch(rules); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(1);
        sheet += QStringView(rules).mid(from, match.capturedStart() - from);
        if (name == QLatin1String("check"))
            sheet += check;
        else if (name == QLatin1String("arrow"))
            sheet += QStringLiteral(":/icons/arrow_down.svg");
        else if (name == QLatin1String("bar"))
            sheet += QString::number(SCROLL_BAR_PX);
        else
            sheet += palette[name];
        from = match.capturedEnd();
    }
    sheet += QStringView(rules).mid(from);
    return sheet;
}

}  // namespace app::ui::theme
