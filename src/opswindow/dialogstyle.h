#pragma once
// The operations dialog's look: the skinned pop-ups' buttons and fields, white cards for the
// group boxes and the tab page, tabs with the brand's mark on the chosen one, the slider in the
// zones' colours and the state texts as chips on a status strip, all in the artwork's palette.
// The rules name the dialog's own children only, so the pop-ups it opens keep their own look.
#include <QPalette>
#include <QString>

class QFont;
class QWidget;

namespace opswindow::dialogstyle {

// The dialog's object name, which every rule is scoped to.
inline constexpr const char* kDialogName = "operationsDialog";

// Control roles the rules tell apart (the "role" property).
inline constexpr const char* kCaption = "caption"; // a field's caption
inline constexpr const char* kState = "state";     // a zone, write-protect or capacity text

// `font` is the dialog's font.
QString styleSheet(const QFont& font);
// Text and surface colours for what draws itself with the palette (the blinking information
// text, the controls' default text).
QPalette palette();

// The colour a state text is shown in: "secure", "public", "protect" or "" for plain.
void setTone(QWidget* stateText, const char* tone);

} // namespace opswindow::dialogstyle
