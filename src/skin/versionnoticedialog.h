#pragma once
// The version notice: the program's version and where its latest version can be downloaded.
// Confirm (answer 1) opens the download page in the browser (the caller does); cancel answers 2.
#include "skin/popupdialog.h"

namespace skin {

inline constexpr const char* kVersionText = "Zentrik Version 2.01";
// The download page as the notice names it, and as the browser is given it.
inline constexpr const char* kDownloadAddress = "www.corvane.example/zentrik";
inline constexpr const char* kDownloadPage = "https://www.corvane.example/zentrik";
inline constexpr const char* kSupportPage = "https://www.corvane.example/support";

class VersionNoticeDialog : public PopupDialog {
public:
    explicit VersionNoticeDialog(QWidget* parent = nullptr,
                                 DisplayMetrics metrics = DisplayMetrics::ofScreen());
    int DoModal() { return exec(); }
    // "To download the latest version of this software  go to :  " and the page's address.
    static QString downloadText();
};

} // namespace skin
