#pragma once
// The one way the layers below the windows talk to the user. MainWindow, OperationsDialog,
// zentrikctl and the tests each implement it; nothing here knows how it is drawn.
#include <cstdint>
#include <string>

namespace frontend {

// Results of messages and questions, as the dialogs return them.
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// The skinned message dialog: one text (or two, the first drawn in red), a title picture and an
// icon picture by bitmap number (0 keeps the dialog's own), one or two buttons.
struct SkinnedMessage {
    std::string text;
    std::string secondText; // non-empty: the two-text variant
    int titleBitmap = 0;
    int iconBitmap = 0;
    bool singleButton = true;
    bool focusSecond = false;
};

// The system-style message box with caption and icon kind.
enum class BoxIcon { None, Information, Warning, Error, Question };
enum class BoxButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };

struct SystemMessage {
    std::string text;
    std::string caption;
    BoxIcon icon = BoxIcon::None;
    BoxButtons buttons = BoxButtons::Ok;
};

// Progress of a long step. fraction is 0..1, or negative when it is not known.
struct Progress {
    std::string what;
    double fraction = -1.0;
    std::uint32_t elapsedSeconds = 0;
    std::uint32_t expectedSeconds = 0; // 0: no estimate
};

class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    // Returns IDOK for the first (or single) button, IDCANCEL for the second.
    virtual int showMessage(const SkinnedMessage& message) = 0;
    // Returns the IDxxx of the button chosen.
    virtual int messageBox(const SystemMessage& message) = 0;
    // Long work reports here; a front-end may ignore it.
    virtual void progress(const Progress&) {}
};

} // namespace frontend
