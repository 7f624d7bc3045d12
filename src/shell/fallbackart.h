#pragma once
// Pictures the main window draws itself where the artwork has none of that number: the status
// pictures, the drive picture and the notification icons, in the window's colours, so a state
// is always shown (and the icon always exists, which the notification area needs).
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace shell {

// The artwork's bitmap when there is one, else the window's own drawing (null for numbers it
// does not know).
QPixmap windowPicture(int bitmap, QSize size, qreal devicePixelRatio);
// The artwork's icon when there is one, else a drawn one (the notification icons).
QIcon drawnIcon(int icon);
// The words a button says when it has no artwork.
QString fallbackText(int bitmap);

} // namespace shell
