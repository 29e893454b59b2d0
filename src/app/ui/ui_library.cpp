// Anchor of the widgets library; the library's real content lives beside it.
namespace app::ui {
int ui_library_anchor = 0;
}
