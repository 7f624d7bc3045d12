#pragma once
// The icon button of the operations window: an icon and a caption on a coloured face, an
// optional check-box mode, a link opened on click, and auto-repeat while held down.
#include "skin/colorref.h"

#include <QAbstractButton>
#include <QIcon>
#include <QTimer>
#include <array>

namespace skin {

class CFxIconButton : public QAbstractButton {
    Q_OBJECT

public:
    // Colour slots: face and text colour of the normal look, then of the hovered or pressed
    // look.
    enum ColorSlot : int { NormalBack = 0, NormalText = 1, ActiveBack = 2, ActiveText = 3 };
    // Answer of SetColor and GetColor for a slot that does not exist.
    static constexpr int kInvalidSlot = 3;
    static constexpr int kDefaultRepeatInterval = 100; // ms
    static constexpr int kMaxUrlLength = 259;
    static constexpr int kFocusInset = 3;

    explicit CFxIconButton(QWidget* parent = nullptr);

    // The icon shown normally and, when given, the one shown while hovered or pressed.
    void SetIcon(const QIcon& normal, const QIcon& active = {});
    bool SetIcon(int normalNumber, int activeNumber = 0);

    // 0 when set; kInvalidSlot (and nothing changes) for a slot outside 0-3.
    int SetColor(int slot, ColorRef colour, bool repaint = true);
    int GetColor(int slot, ColorRef* colour) const;
    // Back to the desktop's button colours.
    void SetDefaultColors(bool repaint = true);

    // Check-box mode: a click toggles the checked flag.
    void SetCheckBox(bool enabled);
    bool isCheckBox() const { return isCheckable(); }
    void SetCheck(bool checked) { setChecked(checked); }
    bool GetCheck() const { return isChecked(); }

    // A link opened with the desktop's default handler on click (at most 259 characters).
    void SetURL(const QString& url);
    QString url() const { return url_; }

    void SetTooltipText(const QString& text) { setToolTip(text); }
    void SetBtnCursor(const QCursor& cursor) { setCursor(cursor); }

    // While the left button is held, clicked() repeats every interval (the first at once).
    void SetAutoRepeat(bool enabled, int intervalMs = kDefaultRepeatInterval);
    bool autoRepeats() const { return repeat_; }
    int repeatInterval() const { return timer_.interval(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void openUrl();

    std::array<ColorRef, 4> colours_{};
    QIcon icon_;
    QIcon activeIcon_;
    QString url_;
    QTimer timer_;
    bool repeat_ = false;
    bool repeating_ = false;
    bool hover_ = false;
};

} // namespace skin
