/*
 * Builds and drives the floating progress panel: the constructor lays out a title, the step text,
 * a thin bar and a time line, and starts a one-second timer. setProgress stores each report and
 * calls tick, which redraws the time line and the bar from the stored report. Between reports the
 * timer keeps calling tick, so the elapsed time moves on by the step's own clock. When a report
 * gives no fraction, the bar is estimated from elapsed over expected seconds. paintEvent draws the
 * rounded white card itself, because the window is frameless and translucent.
 */
#include "skin/progresspanel.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "skin/fonts.h"
#include "skin/popupstyle.h"

namespace skin {

ProgressPanel::ProgressPanel(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      title_(new QLabel(QStringLiteral("Please wait"), this)), step_(new QLabel(this)),
      bar_(new QProgressBar(this)), time_(new QLabel(this)), timer_(new QTimer(this)) {
    // The translucent background leaves the corners outside the rounded card painted in paintEvent
    // see-through, and ShowWithoutActivating keeps the panel from taking activation from the
    // window in use when it appears.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("progressPanel"));
    QFont face(mapFaceName(QStringLiteral("Arial")));
    face.setPixelSize(12);
    setFont(face);
    QFont titleFont = face;
    titleFont.setPixelSize(14);
    titleFont.setBold(true);
    title_->setFont(titleFont);
    title_->setStyleSheet(QStringLiteral("color: %1;").arg(popupstyle::kBrand.name()));
    step_->setWordWrap(true);
    step_->setStyleSheet(QStringLiteral("color: %1;").arg(popupstyle::kText.name()));
    time_->setStyleSheet(QStringLiteral("color: %1;").arg(popupstyle::kMutedText.name()));
    bar_->setTextVisible(false);
    bar_->setFixedHeight(8);
    bar_->setStyleSheet(QStringLiteral("QProgressBar { border: none; border-radius: 4px; "
                                       "background: %1; }"
                                       "QProgressBar::chunk { border-radius: 4px; "
                                       "background: %2; }")
                            .arg(popupstyle::kTrack.name(), popupstyle::kBrand.name()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 18, 22, 18);
    layout->setSpacing(8);
    layout->addWidget(title_);
    layout->addWidget(step_);
    layout->addSpacing(2);
    layout->addWidget(bar_);
    layout->addWidget(time_);
    setFixedWidth(340);
    timer_->setInterval(1000);
    // The timer runs for the panel's whole life, so the time line moves even when no report comes
    // for a while.
    QObject::connect(timer_, &QTimer::timeout, this, [this] { tick(); });
    timer_->start();
    stepClock_.start();
    // adjustSize comes first so that rect() has its laid-out height before the centre is taken;
    // the panel is centred on the owner's top-level frame, and with no owner it stays where the
    // window system puts it.
    if (owner) {
        adjustSize();
        const QRect frame = owner->window()->frameGeometry();
        move(frame.center() - rect().center());
    }
}

// Example: 3725 seconds gives hours 1, minutes 62 % 60 = 2 and rest 5, so "1:02:05"; 125 seconds
// gives "2:05", with the minutes unpadded below an hour.
QString ProgressPanel::clockText(std::uint32_t seconds) {
    const std::uint32_t hours = seconds / 3600;
    const std::uint32_t minutes = seconds / 60 % 60;
    const std::uint32_t rest = seconds % 60;
    if (hours > 0) {
        return QStringLiteral("%1:%2:%3")
            .arg(hours)
            .arg(minutes, 2, 10, QLatin1Char('0'))
            .arg(rest, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1:%2").arg(minutes).arg(rest, 2, 10, QLatin1Char('0'));
}

QString ProgressPanel::timeLine(std::uint32_t elapsed, std::uint32_t expected) {
    QString line = QStringLiteral("Elapsed %1").arg(clockText(elapsed));
    // An expected time of zero means no estimate, so the line stops after the elapsed part.
    if (expected > 0) {
        line += QStringLiteral(" of about %1").arg(clockText(expected));
    }
    return line;
}

void ProgressPanel::setProgress(const frontend::Progress& report) {
    // Only a change of step text restarts the step clock; repeated reports of the same step keep
    // counting from that step's start.
    if (report.what != report_.what) {
        stepClock_.restart();
    }
    report_ = report;
    step_->setText(QString::fromStdString(report.what));
    // Ticking at once shows the new text and bar without waiting up to a second for the timer.
    tick();
}

void ProgressPanel::tick() {
    // The step's own clock keeps the time moving between reports; a report that knows better
    // (the erase counts from its command) wins.
    const auto own = static_cast<std::uint32_t>(stepClock_.elapsed() / 1000);
    // Example: the own clock at 40 seconds and a report of 95 seconds show 95.
    const std::uint32_t elapsed = std::max(own, report_.elapsedSeconds);
    time_->setText(timeLine(elapsed, report_.expectedSeconds));
    double fraction = report_.fraction;
    // A negative fraction means the report has none; with an estimate the fraction comes from
    // time, capped at 0.99 so the bar never looks finished before the run reports it. Example: 300
    // of 600 seconds gives 0.5 and bar value 500.
    if (fraction < 0 && report_.expectedSeconds > 0) {
        fraction = std::min(0.99, double(elapsed) / report_.expectedSeconds);
    }
    if (fraction < 0) {
        bar_->setRange(0, 0); // moving bar: work goes on, its share is not known
    } else {
        bar_->setRange(0, 1000);
        // Scaled to 0..1000 with rounding: 0.4567 becomes 457.
        bar_->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000 + 0.5));
    }
}

QString ProgressPanel::stepText() const {
    return step_->text();
}

QString ProgressPanel::timeText() const {
    return time_->text();
}

int ProgressPanel::barValue() const {
    // The 0..0 range is the moving-bar mode that tick sets, and it is reported as -1.
    return bar_->maximum() == 0 ? -1 : bar_->value();
}

void ProgressPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half-pixel inset puts the one-pixel border on whole pixels, so it is not clipped at the
    // widget's edge.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(card, Qt::white);
    painter.setPen(QPen(popupstyle::kBorder, 1));
    painter.drawPath(card);
    // A thin band of the brand colour along the top says whose panel this is.
    painter.setClipPath(card);
    painter.fillRect(QRect(0, 0, width(), 3), popupstyle::kBrand);
}

} // namespace skin
