/*
 * Turns the install procedures' messages into front-end calls: a string-table text with title and
 * icon bitmaps for the skinned dialog, or free text, caption and icon for a system box.
 */
#include "install/messages.h"

#include "resources/strings.h"

namespace install {

int showString(const InstallContext& context, int stringId, int titleBitmap, int iconBitmap,
               bool singleButton) {
    // With no front-end the answer is IDCANCEL, which the update question treats as a refusal.
    if (!context.ui)
        return frontend::IDCANCEL;
    frontend::SkinnedMessage message;
    message.text = resources::loadString(stringId);
    message.titleBitmap = titleBitmap;
    message.iconBitmap = iconBitmap;
    message.singleButton = singleButton;
    return context.ui->showMessage(message);
}

int showBox(const InstallContext& context, const std::string& text, const std::string& caption,
            frontend::BoxIcon icon) {
    if (!context.ui)
        return frontend::IDCANCEL;
    frontend::SystemMessage message;
    message.text = text;
    message.caption = caption;
    message.icon = icon;
    return context.ui->messageBox(message);
}

} // namespace install
