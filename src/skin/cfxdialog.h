#pragma once
// The skinned dialog: paints a background bitmap in one of five ways and moves when dragged
// by any point of its own surface. Every skinned window and pop-up is one.
#include "skin/traydialog.h"

#include <QPixmap>
#include <QPoint>

namespace skin {

class CFxDialog : public TrayDialog {
    Q_OBJECT

public:
    enum BackgroundMode : int {
        BackgroundOnce = 0,    // drawn once at the top-left corner
        BackgroundTile = 1,    // repeated across and down
        BackgroundCenter = 2,  // centred
        BackgroundStretch = 3, // stretched over the whole window
        BackgroundFit = 4,     // drawn once; the window takes exactly the bitmap's size
    };

    explicit CFxDialog(QWidget* parent = nullptr);

    // Loads the background bitmap of that number for this screen; 0 or a number that does
    // not load leaves the dialog without a background. True when a bitmap is set.
    bool SetBackground(int bitmapNumber);
    bool SetBackground(const QPixmap& bitmap);
    // Modes outside 0-4 are ignored.
    void SetBackgroundMode(int mode);

    int backgroundMode() const { return mode_; }
    const QPixmap& background() const { return background_; }
    // The background's size in window co-ordinates.
    QSize backgroundSize() const;

    // Dragging the window by its surface (on by default).
    void setDragEnabled(bool enabled) { drag_ = enabled; }
    bool dragEnabled() const { return drag_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void fitToBackground();

    QPixmap background_;
    int mode_ = BackgroundOnce;
    bool drag_ = true;
    bool dragging_ = false;
    QPoint dragOffset_;
};

} // namespace skin
