/*
 * Builds Qt style sheet text from the popupstyle palette colours. Each function fills placeholders
 * with colour names through QString::arg. The menu style also sets the menu's font directly.
 */
#include "skin/widgetstyle.h"

#include <QMenu>

#include "skin/fonts.h"
#include "skin/popupstyle.h"

namespace skin::widgetstyle {

using namespace popupstyle;

// Each state's colours are chosen by look. For example, Primary gives a kBrand face with white
// ink, and Secondary gives a white face with kText ink and a kBorder frame. The pressed state's
// padding moves from 2px 8px to 3px 7px 1px 9px: the top and left each gain one pixel that the
// bottom and right give up. The words therefore shift one pixel down and right while the button
// keeps its size.
QString pushButton(ButtonLook look, const QString& selector) {
    const bool primary = look == ButtonLook::Primary;
    const QColor face = primary ? kBrand : kWhite;
    const QColor ink = primary ? kWhite : kText;
    const QColor frame = primary ? kBrand : kBorder;
    const QColor hover = primary ? kBrandHover : kBrandSoft;
    const QColor hoverFrame = primary ? kBrandHover : kBrandSoft2;
    const QColor hoverInk = primary ? kWhite : kBrandDark;
    const QColor pressed = primary ? kBrandDark : kBrandSoft2;
    const QColor focusFrame = primary ? kBrandDark : kBrand;
    const QColor disabled = primary ? kTrack : kSurface;
    const QColor disabledFrame = primary ? kTrack : kLine;
    return QStringLiteral("%1 { background: %2; color: %3; border: 1px solid %4; "
                          "border-radius: 5px; padding: 2px 8px; font-size: 12px; "
                          "font-weight: bold; }"
                          "%1:focus { border-color: %5; }"
                          "%1:hover { background: %6; border-color: %7; color: %8; }"
                          "%1:pressed { background: %9; border-color: %9; "
                          "padding: 3px 7px 1px 9px; }"
                          "%1:disabled { background: %10; border-color: %11; color: %12; }")
        .arg(selector, face.name(), ink.name(), frame.name(), focusFrame.name(), hover.name(),
             hoverFrame.name(), hoverInk.name(), pressed.name())
        .arg(disabled.name(), disabledFrame.name(), kFadedText.name());
}

// In the disabled state only the background and text colour change; the frame keeps kBorder.
QString lineEdit(const QString& selector) {
    return QStringLiteral("%1 { background: %2; color: %3; border: 1px solid %4; "
                          "border-radius: 4px; padding: 0 5px; }"
                          "%1:focus { border-color: %5; }"
                          "%1:disabled { background: %6; color: %7; }")
        .arg(selector, kWhite.name(), kText.name(), kBorder.name(), kBrand.name(), kTrack.name(),
             kMutedText.name());
}

void styleMenu(QMenu& menu) {
    // The face and its 13 pixel size go on the widget's font, since the style sheet sets colours
    // and spacing but no font.
    QFont face(mapFaceName(QStringLiteral("MS Sans Serif")));
    face.setPixelSize(13);
    menu.setFont(face);
    menu.setStyleSheet(
        QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; padding: 4px 0; }"
                       "QMenu::item { padding: 5px 24px 5px 26px; background: transparent; }"
                       "QMenu::item:selected { background: %4; color: %5; }"
                       "QMenu::item:disabled { color: %6; }"
                       "QMenu::separator { height: 1px; background: %7; margin: 4px 8px; }"
                       "QMenu::indicator { width: 12px; height: 12px; left: 8px; }")
            .arg(kWhite.name(), kText.name(), kBorder.name(), kBrandSoft.name(), kBrandDark.name(),
                 kFadedText.name(), kLine.name()));
}

} // namespace skin::widgetstyle
