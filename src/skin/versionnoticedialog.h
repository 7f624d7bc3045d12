#pragma once
// The version notice: the program's version and where its latest version can be downloaded.
// Confirm (answer 1) opens the download page in the browser (the caller does); cancel answers 2.
#include "skin/popupdialog.h"

namespace skin {

inline constexpr const char* kVersionText = "Zentrik Version 2.01";
inline constexpr const char* kDownloadPage = "https://www.corvane.example/zentrik/download";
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
