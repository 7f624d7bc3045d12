#pragma once
// The information text of the operations dialog: read-only, centred, and able to blink. It
// keeps a steady text and background colour and one of each per blink phase; while text or
// background blinking is on, a 1000 ms timer flips the phase and repaints. An invalid colour
// stands for the system's colour of the control.
#include <QColor>
#include <QLabel>

namespace opswindow {

class DialogClock;

class BlinkingEdit : public QLabel {
    Q_OBJECT
public:
    static constexpr int kBlinkTimer = 1;
    static constexpr int kBlinkPeriodMs = 1000;

    BlinkingEdit(DialogClock& clock, QWidget* parent = nullptr);
    ~BlinkingEdit() override;

    void setTextColor(const QColor& color);
    void setBackgroundColor(const QColor& color);
    // Colours of phase 0 and phase 1 while blinking.
    void setBlinkTextColors(const QColor& phase0, const QColor& phase1);
    void setBlinkBackgroundColors(const QColor& phase0, const QColor& phase1);
    // Starts or stops the blinking; stopping resets the phase and repaints.
    void setTextBlinking(bool on);
    void setBackgroundBlinking(bool on);

    bool blinking() const { return textBlink_ || backgroundBlink_; }
    int phase() const { return phase_; }
    // The text colour drawn now (invalid: the system's).
    QColor currentTextColor() const;

private:
    void tick();
    void updateTimer();
    void applyColors();

    DialogClock& clock_;
    QColor text_, background_;
    QColor textPhase_[2], backgroundPhase_[2];
    bool textBlink_ = false;
    bool backgroundBlink_ = false;
    int phase_ = 0;
};

} // namespace opswindow
