/*
 * Blinks by rebuilding the label's palette. Each setter stores a colour or flag and repaints
 * through applyColors. updateTimer keeps one single-shot timer armed while text or background
 * blinks, and each tick flips the phase that picks a colour from each pair, then re-arms itself.
 */
#include "opswindow/blinkingedit.h"

#include "opswindow/dialogclock.h"

namespace opswindow {

BlinkingEdit::BlinkingEdit(DialogClock& clock, QWidget* parent) : QLabel(parent), clock_(clock) {
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFrameShape(QFrame::StyledPanel);
    // Without this the palette's Window colour would not be painted behind the text.
    setAutoFillBackground(true);
}

BlinkingEdit::~BlinkingEdit() {
    // The timer's callback captures this; killing it keeps a pending tick from running on a
    // destroyed label.
    clock_.killAll(this);
}

void BlinkingEdit::setTextColor(const QColor& color) {
    text_ = color;
    applyColors();
}

void BlinkingEdit::setBackgroundColor(const QColor& color) {
    background_ = color;
    applyColors();
}

void BlinkingEdit::setBlinkTextColors(const QColor& phase0, const QColor& phase1) {
    textPhase_[0] = phase0;
    textPhase_[1] = phase1;
    applyColors();
}

void BlinkingEdit::setBlinkBackgroundColors(const QColor& phase0, const QColor& phase1) {
    backgroundPhase_[0] = phase0;
    backgroundPhase_[1] = phase1;
    applyColors();
}

void BlinkingEdit::setTextBlinking(bool on) {
    textBlink_ = on;
    updateTimer();
}

void BlinkingEdit::setBackgroundBlinking(bool on) {
    backgroundBlink_ = on;
    updateTimer();
}

void BlinkingEdit::updateTimer() {
    if (blinking()) {
        // A running timer is left alone so repeated calls do not delay the next flip.
        if (clock_.pending(this, kBlinkTimer) < 0) {
            clock_.start(this, kBlinkTimer, kBlinkPeriodMs, [this] { tick(); });
        }
    } else {
        clock_.kill(this, kBlinkTimer);
        phase_ = 0;
    }
    applyColors();
}

void BlinkingEdit::tick() {
    phase_ ^= 1;
    applyColors();
    if (blinking()) {
        clock_.start(this, kBlinkTimer, kBlinkPeriodMs, [this] { tick(); });
    }
}

QColor BlinkingEdit::currentTextColor() const {
    return textBlink_ ? textPhase_[phase_] : text_;
}

void BlinkingEdit::applyColors() {
    // Starting from the parent's palette lets an invalid text colour keep the parent's.
    QPalette colours = parentWidget() != nullptr ? parentWidget()->palette() : QPalette();
    const QColor textColor = currentTextColor();
    const QColor backColor = backgroundBlink_ ? backgroundPhase_[phase_] : background_;
    if (textColor.isValid()) {
        colours.setColor(QPalette::WindowText, textColor);
    }
    colours.setColor(QPalette::Window,
                     backColor.isValid() ? backColor : colours.color(QPalette::Base));
    setPalette(colours);
    update();
}

} // namespace opswindow
