#pragma once
// The message that is itself a picture (bitmap 417: the drive's volume is in use), with the
// error title and icon and one confirm button. Answers 1.
#include "skin/popupdialog.h"

namespace skin {

inline constexpr int kVolumeInUsePicture = 417;

class PictureMessageDialog : public PopupDialog {
public:
    explicit PictureMessageDialog(QWidget* parent = nullptr,
                                  DisplayMetrics metrics = DisplayMetrics::ofScreen());
    // The words the picture says, shown in its place when the artwork is missing.
    void setFallbackText(const QString& text);
    int DoModal() { return exec(); }

private:
    QLabel* picture_;
};

} // namespace skin
