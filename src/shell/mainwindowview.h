#pragma once
// What the main window's behaviour does to the screen: the dialog's controls by id, the
// notification icon and its menu by position, the window's timer 1 and its hiding into the
// notification area. The Qt window implements it; the behaviour itself stays free of widgets.
#include <string>
#include <vector>

namespace shell {

// Controls of dialog 118.
namespace control {
inline constexpr int kOk = 1;
inline constexpr int kClose = 2;
inline constexpr int kFileManager = 2007;
inline constexpr int kEject = 2009;
inline constexpr int kChooseDrive = 2013;
inline constexpr int kCategory1 = 2082;
inline constexpr int kCategory2 = 2083;
inline constexpr int kCategory3 = 2084;
inline constexpr int kAction1 = 2085; // to 2088
inline constexpr int kUsedText = 2089;
inline constexpr int kFreeText = 2090;
inline constexpr int kDriveLine = 2091;
inline constexpr int kDevicePicture = 2092;
inline constexpr int kZonePicture = 2093;
inline constexpr int kWriteProtectPicture = 2094;
inline constexpr int kSmart = 1099;
} // namespace control

// Commands of the window's system menu, which the title area's menu stands for.
namespace syscommand {
inline constexpr int kAbout = 16;
inline constexpr int kMinimize = 0xF020;
inline constexpr int kClose = 0xF060;
} // namespace syscommand

// Status pictures.
namespace picture {
inline constexpr int kDevice = 337;
inline constexpr int kNoDevice = 338;
inline constexpr int kWriteProtectOff = 339;
inline constexpr int kWriteProtectOn = 340;
inline constexpr int kZoneLocked = 341;
inline constexpr int kZoneOpen = 342;
} // namespace picture

// One action button as a category shows it: its first bitmap (normal; pressed and highlighted
// follow), whether it is shown and whether it can be pressed.
struct ActionButton {
    int bitmap = 0;
    bool visible = false;
    bool enabled = true;
};

class MainWindowView {
public:
    virtual ~MainWindowView() = default;

    virtual void setControlEnabled(int controlId, bool enabled) = 0;
    virtual void setControlVisible(int controlId, bool visible) = 0;
    virtual void setControlText(int controlId, const std::string& text) = 0;
    // 0 clears the picture.
    virtual void setPicture(int controlId, int bitmap) = 0;
    // Shows the four action buttons of a category (placed and drawn with these bitmaps).
    virtual void showActions(const ActionButton (&buttons)[4]) = 0;
    virtual void hideActions() = 0;
    virtual void refreshDisplay() = 0;
    // The share of the zone in use, drawn as a bar under the space texts; negative: none.
    virtual void showUsage(double usedFraction) = 0;
    virtual void setWaitCursor(bool on) = 0;

    // The notification icon: picture and tip are kept until updateTrayIcon() shows them.
    virtual void setTrayIcon(int icon) = 0;
    virtual void setTrayTip(const std::string& tip) = 0;
    virtual void updateTrayIcon() = 0;
    virtual void showTrayIcon(bool shown) = 0;
    // The notification menu's items by position.
    virtual void setTrayItemEnabled(int position, bool enabled) = 0;
    virtual void setTrayItemChecked(int position, bool checked) = 0;
    virtual void setTrayItemText(int position, const std::string& text) = 0;

    // The drive-choice pop-up: the greyed title, then one item per text (command = index + 1).
    // Returns the command chosen, 0 for none.
    struct DriveItem {
        std::string text;
        bool checked = false;
        bool greyed = false;
    };
    virtual int trackDriveMenu(const std::vector<DriveItem>& items) = 0;

    // Hides the window into the notification area (a normal minimise without one).
    virtual void hideWindow() = 0;
    // Shows the window again and brings it forward.
    virtual void restoreWindow() = 0;
    // Timer 1 of the window: (re)started with a period, or stopped. Called from the window's
    // thread only.
    virtual void setTimer(int periodMs) = 0;
    virtual void stopTimer() = 0;
    // Ends the window's modal loop.
    virtual void quit() = 0;
    // The about dialog (100) and the version notice (114); the latter true when confirmed.
    virtual void showAbout() = 0;
    virtual bool showVersionNotice() = 0;
};

} // namespace shell
