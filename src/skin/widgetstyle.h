#pragma once
// Style sheets that give the plain Qt controls of a window the look of the skinned pop-ups,
// in the palette's colours: push buttons as the pop-ups' primary (brand blue) and secondary
// (white, framed) buttons, and text fields as the forms' fields. Each function writes rules
// for the controls `selector` matches, so a window can scope them to its own controls.
#include <QString>

class QMenu;

namespace skin::widgetstyle {

enum class ButtonLook { Primary, Secondary };

// A button: bold 12 px on its face, a touch lighter on hover, darker with the words one pixel
// down and right when pressed, faded when disabled, a darker frame while it has the focus.
QString pushButton(ButtonLook look, const QString& selector = QStringLiteral("QPushButton"));

// A single-line field: white, thin frame, rounded, brand frame while typing, grey when
// disabled.
QString lineEdit(const QString& selector = QStringLiteral("QLineEdit"));

// A pop-up menu (the notification menu, the title area's menu, the drive list): white, thin
// frame, the pop-ups' face, the chosen line in the brand's light tint, greyed lines faded.
void styleMenu(QMenu& menu);

} // namespace skin::widgetstyle
