#pragma once
// The notice that closes itself: no buttons; after three seconds it ends as if confirmed
// (answer 1). Shown after an eject, with string 494.
#include <QString>

#include "skin/popupdialog.h"

class QTimer;

namespace skin {

class NoticeDialog : public PopupDialog {
public:
    static constexpr int kShownMilliseconds = 3000;

    // `shownMilliseconds` is how long it stays; tests pass a short time.
    explicit NoticeDialog(QWidget* parent = nullptr,
                          DisplayMetrics metrics = DisplayMetrics::ofScreen(),
                          int shownMilliseconds = kShownMilliseconds);

    void SetText(const QString& text);
    int DoModal() { return exec(); }
    CFxLabel* messageLabel() const { return text_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    CFxLabel* text_;
    QTimer* timer_;
};

} // namespace skin
