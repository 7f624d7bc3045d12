#pragma once
// The bitmap slider of the sizing dialog: a channel, its filled part up to the thumb, and a
// thumb that is dragged or moved with the keys. It reports every change of position to its
// owner through valueChanged.
#include "skin/colorref.h"

#include <QAbstractSlider>
#include <QPixmap>

namespace skin {

class CFxSlider : public QAbstractSlider {
    Q_OBJECT

public:
    explicit CFxSlider(QWidget* parent = nullptr);

    // The channel, its part left of the thumb (filled) and the channel shown while disabled,
    // by bitmap number (0: none); the colour names the bitmaps' transparent colour (kNoColor:
    // their own alpha only).
    void SetChannelBitmaps(int channel, int filled, int disabled = 0,
                           ColorRef transparent = kNoColor);
    void SetChannelBitmaps(const QPixmap& channel, const QPixmap& filled,
                           const QPixmap& disabled = {});
    // The thumb and the thumb while hovered or dragged.
    void SetThumbBitmaps(int thumb, int active = 0, ColorRef transparent = kNoColor);
    void SetThumbBitmaps(const QPixmap& thumb, const QPixmap& active = {});

    // The thumb's rectangle for the current position.
    QRect thumbRect() const;
    // The position a point on the channel stands for.
    int valueAt(int x) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QSize thumbSize() const;
    QRect channelRect() const;

    QPixmap channel_;
    QPixmap filled_;
    QPixmap disabled_;
    QPixmap thumb_;
    QPixmap thumbActive_;
    bool dragging_ = false;
    bool hover_ = false;
    int grabOffset_ = 0;
};

} // namespace skin
