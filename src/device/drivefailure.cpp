#include "device/drivefailure.h"

#include "device/commands.h"
#include "frontend/frontend.h"
#include "resources/strings.h"

namespace device {

DriveFailureText driveFailureText(int kind) {
    switch (kind) {
    case 1: // wrong password
        return {497, 498};
    case 2: // five wrong passwords: the drive stays locked until it is unplugged
        return {499, 495};
    case 3: // the drive could not complete the command
        return {501, 495};
    case 4: // logoff without login
        return {502, 0};
    case 6: // the drive does not accept this program's version
        return {503, 0};
    case 7: // status block did not check
        return {504, 505};
    case 8: // version mismatch
        return {506, 0};
    case 9: // zones managed without login
        return {507, 0};
    case 10: // nothing to erase
        return {508, 0};
    case 11: // erase refused
        return {509, 0};
    case 16: // write-protect on
        return {510, 0};
    default:
        return {496, 495};
    }
}

void ShowDriveFailure(frontend::FrontEnd& ui, int kind) {
    const DriveFailureText ids = driveFailureText(kind);
    frontend::SkinnedMessage message;
    message.text = resources::loadString(ids.first);
    if (ids.second != 0)
        message.secondText = resources::loadString(ids.second);
    message.titleBitmap = kErrorTitleBitmap;
    message.iconBitmap = kErrorIconBitmap;
    message.singleButton = true;
    ui.showMessage(message);
}

} // namespace device
