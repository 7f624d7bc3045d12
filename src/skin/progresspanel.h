#pragma once
// The panel a long run shows: what the run does now, a bar, the time the step has taken and the
// estimate where one is known. It has no buttons: a drive run cannot be stopped half-way.
#include <QElapsedTimer>
#include <QWidget>
#include <cstdint>
#include <string>

#include "frontend/frontend.h"

class QLabel;
class QProgressBar;
class QTimer;

namespace skin {

class ProgressPanel : public QWidget {
public:
    explicit ProgressPanel(QWidget* owner);

    // Shows a report; a new step text starts the step's own clock again.
    void setProgress(const frontend::Progress& report);
    QString stepText() const;
    QString timeText() const;
    // 0..1000, or -1 while the bar only shows that work goes on.
    int barValue() const;

    // "2:05", "1:02:05".
    static QString clockText(std::uint32_t seconds);
    // "Elapsed 2:05", "Elapsed 2:05 of about 12:00".
    static QString timeLine(std::uint32_t elapsed, std::uint32_t expected);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void tick();

    QLabel* title_;
    QLabel* step_;
    QProgressBar* bar_;
    QLabel* time_;
    QTimer* timer_;
    QElapsedTimer stepClock_;
    frontend::Progress report_;
};

} // namespace skin
