#pragma once
// The bitmap button: one bitmap per state, the shape of its bitmap (clicks on transparent
// parts go to what lies beneath), push button, check box or radio button.
#include "skin/colorref.h"

#include <QAbstractButton>
#include <QCursor>
#include <QPixmap>
#include <QRegion>
#include <array>

namespace skin {

class CFxButton : public QAbstractButton {
    Q_OBJECT

public:
    enum State : int { Normal = 260, Pressed = 261, Hover = 262, Disabled = 263 };
    enum Kind : int { PushButton = 270, CheckBox = 271, RadioButton = 272 };

    // Placement of the bitmap inside the button: top-left, plus one horizontal and one
    // vertical choice.
    enum Placement : int {
        PlaceTopLeft = 0x20,
        PlaceCenterH = 0x01,
        PlaceRight = 0x02,
        PlaceCenterV = 0x04,
        PlaceBottom = 0x08,
    };
    // Offset of the bitmap: none, one pixel up and left, one pixel down and right.
    enum ImageOffset : int { OffsetNone = 257, OffsetUpLeft = 258, OffsetDownRight = 259 };

    // "Keep" values of the per-state setters: a state given its sentinel is left as it is
    // (or takes the normal value when the copy flag is set).
    static constexpr int kKeepBorder = 2;
    static constexpr int kKeepPlacement = 0x25;
    static constexpr int kKeepPressedOffset = OffsetDownRight;
    static constexpr int kKeepHoverOffset = OffsetUpLeft;
    static constexpr int kKeepDisabledOffset = OffsetNone;

    // Shape flags of PrepareShape.
    static constexpr int kShapeFromBitmap = 16;
    static constexpr int kShapeRoundRect = 32; // value = corner radius

    explicit CFxButton(QWidget* parent = nullptr);
    CFxButton(Kind kind, QWidget* parent = nullptr, bool pushLike = false);

    // The kind the button behaves as; the push-like look only matters to check boxes and
    // radio buttons.
    void SetKind(Kind kind, bool pushLike = false);
    Kind kind() const { return kind_; }
    bool pushLike() const { return pushLike_; }

    // Bitmaps by number for this screen; 0 leaves that state without its own bitmap, and with
    // the fill flag every such state shows the normal bitmap. Numbers that do not load count
    // as 0.
    void SetBitmaps(int normal, bool fill, int pressed = 0, int hover = 0, int disabled = 0);
    void SetBitmaps(const QPixmap& normal, bool fill, const QPixmap& pressed = {},
                    const QPixmap& hover = {}, const QPixmap& disabled = {});
    QPixmap stateBitmap(State state) const;

    // Per-state attributes: (normal, copy flag, pressed, hover, disabled).
    void SetBorderWidth(int normal, bool copy, int pressed = kKeepBorder, int hover = kKeepBorder,
                        int disabled = kKeepBorder);
    void SetPlacement(int normal, bool copy, int pressed = kKeepPlacement,
                      int hover = kKeepPlacement, int disabled = kKeepPlacement);
    void SetImageOffset(int normal, bool copy, int pressed = kKeepPressedOffset,
                        int hover = kKeepHoverOffset, int disabled = kKeepDisabledOffset);
    int borderWidth(State state) const;
    int placement(State state) const;
    int imageOffset(State state) const;

    // 255 copies the state's bitmap; lower values blend it with that constant alpha.
    void SetAlpha(State state, int alpha);
    int alpha(State state) const;

    // The two colours that count as transparent when the shape is made (kNoColor: none, the
    // default).
    // Fully transparent pixels always do.
    void SetTransparentColors(ColorRef first, ColorRef second = kNoColor);

    // Prepares the background and the shape: an optional parent-background bitmap number
    // (kept for drawing where the bitmap is transparent; 0: the parent shows through), a
    // value (the corner radius of a rounded shape), the shape flags and the initial check
    // state (ignored for a push button).
    virtual void PrepareShape(int parentBackground, int value, int shapeFlags, bool checked);

    // Sounds asked for on hover and on press, by resource or file name; empty: none. The
    // button only announces them through soundRequested.
    void SetHoverSound(const QString& name) { hoverSound_ = name; }
    void SetClickSound(const QString& name) { clickSound_ = name; }
    QString hoverSound() const { return hoverSound_; }
    QString clickSound() const { return clickSound_; }

    void SetTooltipText(const QString& text);
    void SetBtnCursor(const QCursor& cursor);

    // The check state of check boxes and radio buttons.
    void SetCheck(bool checked);
    bool GetCheck() const;

    // Radio buttons with the same parent and group number uncheck each other.
    void SetGroup(int group) { group_ = group; }
    int group() const { return group_; }

    // The state the next paint shows.
    State currentState() const;
    bool isHovered() const { return hover_; }
    // The shape of the current state in button co-ordinates; empty when the button is square.
    QRegion shape() const;

    QSize sizeHint() const override;

    // The event a radio button sends to the others of its group when it becomes checked.
    static int groupUncheckEventType();

Q_SIGNALS:
    void soundRequested(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void checkStateSet() override;
    void nextCheckState() override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Look {
        QPixmap bitmap;
        bool own = false; // false: shows the normal bitmap
        QRegion region;   // the bitmap's shape at (0, 0)
        int border = -1;  // -1: the normal value
        int placement = -1;
        int offset = -1;
        int alpha = 255;
    };
    static int index(State state) { return state - Normal; }
    const Look& look(State state) const { return looks_[index(state)]; }
    void setStateAttribute(int Look::*field, int normal, bool copy,
                           const std::array<int, 3>& others, const std::array<int, 3>& sentinels);
    QRect bitmapRect(State state) const;
    void refresh();
    void uncheckGroup();

    std::array<Look, 4> looks_;
    Kind kind_ = PushButton;
    bool pushLike_ = false;
    bool hover_ = false;
    bool keyboardFocus_ = false;
    int group_ = 0;
    int shapeFlags_ = kShapeFromBitmap;
    int shapeValue_ = 0;
    QPixmap parentBackground_;
    ColorRef transparent1_ = kNoColor;
    ColorRef transparent2_ = kNoColor;
    QString hoverSound_;
    QString clickSound_;
};

} // namespace skin
