#pragma once
// How the install procedures talk to the user: the main window's skinned message dialog with a
// string from the table and bitmaps by number, or the operations window's system message box.
#include <string>

#include "frontend/frontend.h"
#include "install/installcontext.h"

namespace install {

// Title and icon bitmaps of the skinned messages.
inline constexpr int kTitleDefault = 428;
inline constexpr int kTitleDone = 422;
inline constexpr int kTitleInsertCd = 348;
inline constexpr int kTitleQuestion = 440;
inline constexpr int kIconInformation = 441;
inline constexpr int kIconStop = 442;
inline constexpr int kIconQuestion = 447;

// Shows string `stringId`; returns frontend::IDOK for the first (or single) button. Without a
// front-end nothing is shown and the answer is IDCANCEL.
int showString(const InstallContext& context, int stringId, int titleBitmap, int iconBitmap,
               bool singleButton = true);
int showBox(const InstallContext& context, const std::string& text, const std::string& caption,
            frontend::BoxIcon icon);

} // namespace install
