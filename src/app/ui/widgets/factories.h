#pragma once
// Small factories of the kit: styled buttons and labels, break opportunities for
// long texts, the help link and the horizontal rule. None gives its widget a
// parent; the caller puts it into a layout.

#include <QString>

#include <functional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace app::services::base {
class Context;
}

namespace app::ui::widgets {

// The colour of a button's icon for its kind.
QString _button_icon_color(const QString& kind);

// A push button; `kind` ("Primary", "Success", "Danger", "Ghost") becomes its
// object name, `icon_name` an icon of the set at 18 px in the kind's colour.
QPushButton* button(const QString& text, const QString& icon_name = {}, const QString& kind = {},
                    std::function<void()> on_click = {}, const QString& tooltip = {});
// The heights screens give their own push buttons; each has its rule in the
// global sheet, so a height outside this list could not hold.
enum class OwnHeight { Fixed28, AtLeast42, AtLeast44 };
// Gives a push button the height its screen sets. The global sheet's push
// button rule sets every button's height range when the button is polished,
// which undoes setMinimumHeight and setFixedHeight alone; the sheet's
// "ownHeight" rules hold these heights.
void own_height(QPushButton* b, OwnHeight height);
// The least heights screens give their own text boxes (line edits and combo
// boxes); the sheet's text box rule sets every box's least height to 36 px
// when it is polished, and its "ownHeight" rules hold these.
enum class BoxHeight { AtLeast38 };
void own_height(QWidget* box, BoxHeight height);
// A plain-text label; numbers, codes and Latin words in it are shown as
// isolated left-to-right runs.
QLabel* label(const QString& text, const QString& name = {}, bool wrap = false);

inline const QChar _ZWSP = QChar(0x200B);
// Puts a ZERO WIDTH SPACE after every separator of addresses and paths and
// after every `every` characters without a break, so that word wrap can break
// long texts without spaces.
QString wrappable(const QString& text, int every = 24);
// A label for a path: plain text read left to right whatever its folders are
// called, in the face that keeps Latin digits, at the right edge like the
// lines around it, selectable, wrapping at its separators. Set its text with `set_path`.
QLabel* path_label(const QString& name = QStringLiteral("CardHint"));
void set_path(QLabel* label, const QString& path);

// A flat link that opens the manual at `topic`: through the main window when
// `parent` lies in one, else through the help centre.
QPushButton* help_link(QWidget* parent, const QString& topic,
                       const QString& text = QStringLiteral("راهنمای این بخش"));
void _open(QWidget* parent, const QString& topic);

// How the help centre opens without a main window; the help centre registers it.
using HelpCenterOpener =
    std::function<void(QWidget* parent, app::services::base::Context* ctx, const QString& topic)>;
void set_help_center_opener(HelpCenterOpener opener);

// The width of a text column of the company schema; 0 for an unlimited,
// unknown or non-text column.
int column_width(const QString& table, const QString& column);
// A line edit for `table`.`column` takes no more than the column holds (a
// smaller limit of its own stays), so a long paste is cut where it is seen.
void fit_to_column(QLineEdit* edit, const QString& table, const QString& column);

// A horizontal rule in the theme's border colour.
QFrame* hline();

}  // namespace app::ui::widgets
