#include "opswindow/dialogstyle.h"

#include <QFont>
#include <QStyle>
#include <QVariant>
#include <QWidget>

#include "skin/popupstyle.h"
#include "skin/widgetstyle.h"

namespace opswindow::dialogstyle {

using namespace skin::popupstyle;
using skin::widgetstyle::ButtonLook;

namespace {

inline const QColor kWriteProtect{QColor::fromRgb(skin::artpalette::kAmber)};
inline const QColor kStatusStrip{QColor::fromRgb(skin::artpalette::kStatusBar)};

// `rule` with every "&" replaced by the selector of the dialog's direct children.
QString scoped(QString rule) {
    return rule.replace(QLatin1Char('&'), QStringLiteral("#%1 > ").arg(QLatin1String(kDialogName)));
}

} // namespace

QString styleSheet(const QFont& font) {
    const QString self = QStringLiteral("#%1").arg(QLatin1String(kDialogName));
    QString sheet = QStringLiteral("%1 { background: %2; }").arg(self, kSurface.name());
    // A style sheet gives its controls the application's font unless it names one: every
    // control keeps the dialog's font, and the rules below change only its size or weight. The
    // windows the dialog opens (messages, the about dialog) are children too, and keep theirs.
    sheet += scoped(QStringLiteral("&QAbstractButton, &QLabel, &QLineEdit, &QPlainTextEdit, "
                                   "&QComboBox, &QGroupBox, &QTabBar { font-family: \"%1\"; "
                                   "font-size: %2px; }"))
                 .arg(font.family())
                 .arg(font.pixelSize());

    // Cards: the group boxes with their caption above the frame, and the tab page.
    sheet += scoped(QStringLiteral(
                        "&QGroupBox { background: %1; border: 1px solid %2; border-radius: 6px; "
                        "margin-top: 14px; font-weight: bold; }"
                        "&QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top "
                        "left; left: 2px; padding: 0; color: %3; font-weight: bold; "
                        "font-size: 11px; }"
                        "&QFrame#tabPage { background: %1; border: 1px solid %2; "
                        "border-radius: 6px; border-top-left-radius: 0; }"))
                 .arg(kWhite.name(), kBorder.name(), kBrandDark.name());

    // Tabs: the chosen one opens onto the page and carries the brand's line on top.
    sheet +=
        scoped(QStringLiteral("&QTabBar::tab { background: %1; color: %2; border: 1px solid %3; "
                              "border-bottom: none; border-top-left-radius: 6px; "
                              "border-top-right-radius: 6px; padding: 0 14px; min-width: 92px; "
                              "height: 22px; margin: 3px 3px 0 0; font-size: 12px; font-weight: "
                              "bold; }"
                              "&QTabBar::tab:selected { background: %4; color: %5; border-top: 3px "
                              "solid %6; height: 23px; margin-top: 0; }"
                              "&QTabBar::tab:hover:!selected { background: %7; color: %5; }"))
            .arg(kLine.name(), kMutedText.name(), kBorder.name(), kWhite.name(), kBrandDark.name(),
                 kBrand.name(), kBrandSoft.name());

    // Buttons: the operations as the pop-ups' secondary button, Proceed as their primary one;
    // the narrow "Hint>>" gives its words the whole face.
    sheet += skin::widgetstyle::pushButton(ButtonLook::Secondary,
                                           scoped(QStringLiteral("&QPushButton")));
    sheet += skin::widgetstyle::pushButton(ButtonLook::Primary,
                                           scoped(QStringLiteral("&QPushButton#proceed")));
    sheet += scoped(QStringLiteral("&QPushButton#hintButton { padding: 0; font-size: 11px; }"
                                   "&QPushButton#hintButton:pressed { padding: 1px 0 0 1px; }"));

    // Fields, the device box, the stored hint and the captions.
    // The password fields keep their own wide margins, so the frame adds little to them.
    sheet += skin::widgetstyle::lineEdit(scoped(QStringLiteral("&QLineEdit")));
    sheet += scoped(QStringLiteral("&QLineEdit { padding: 0 2px; }"));
    sheet += skin::widgetstyle::lineEdit(scoped(QStringLiteral("&QPlainTextEdit")));
    sheet += scoped(QStringLiteral("&QPlainTextEdit { padding: 0; }"));
    sheet += scoped(QStringLiteral(
                        "&QComboBox { background: %1; color: %2; border: 1px solid %3; "
                        "border-radius: 4px; padding: 0 8px; }"
                        "&QComboBox:focus { border-color: %4; }"
                        "&QComboBox::drop-down { border: none; width: 24px; }"
                        "&QComboBox::down-arrow { image: url(:/art/139.png); width: 12px; "
                        "height: 12px; }"
                        "&QComboBox:disabled { background: %5; color: %2; border-color: %6; }"
                        "&QLabel#storedHint { background: %5; color: %7; border: 1px solid %6; "
                        "border-radius: 4px; padding: 3px 5px; }"
                        "&QLabel[role=\"caption\"] { color: %7; font-weight: bold; }"
                        "&QLabel#deviceCount { color: %7; }"
                        "&QLabel#publicSize { color: %8; font-weight: bold; }"
                        "&QLabel#secureSize { color: %9; font-weight: bold; }"))
                 .arg(kWhite.name(), kText.name(), kBorder.name(), kBrand.name(), kSurface.name(),
                      kLine.name(), kMutedText.name(), kBrandDark.name(), kSecure.name());

    // The information text: a tinted band (its colours are its own: it blinks).
    sheet += scoped(QStringLiteral("&opswindow--BlinkingEdit { border: 1px solid %1; "
                                   "border-radius: 4px; padding: 0 4px; }"))
                 .arg(kBrandSoft2.name());

    // The size slider: the public zone's blue up to the thumb, the secure zone's green after.
    sheet +=
        scoped(QStringLiteral("&QSlider::groove:horizontal { height: 6px; border-radius: 3px; "
                              "background: %1; }"
                              "&QSlider::sub-page:horizontal { height: 6px; border-radius: 3px; "
                              "background: %2; }"
                              "&QSlider::add-page:horizontal { height: 6px; border-radius: 3px; "
                              "background: %1; }"
                              "&QSlider::handle:horizontal { background: %3; border: 2px solid %2; "
                              "width: 12px; height: 12px; margin: -5px 0; border-radius: 8px; }"
                              "&QSlider::handle:horizontal:hover { background: %4; }"
                              "&QSlider::handle:horizontal:pressed { background: %2; }"
                              "&QSlider:focus { outline: none; }"
                              "&QSlider::handle:horizontal:focus { border-color: %5; }"
                              "&QSlider::sub-page:horizontal:disabled, "
                              "&QSlider::add-page:horizontal:disabled { background: %6; }"))
            .arg(kSecure.name(), kBrand.name(), kWhite.name(), kBrandSoft.name(), kBrandDark.name(),
                 kTrack.name());

    // The status strip and the state texts on it, each in the colour of what it says.
    sheet +=
        scoped(QStringLiteral("&QFrame#statusStrip { background: %1; border-top: 1px solid %2; }"
                              "&QLineEdit[role=\"state\"] { background: transparent; color: %3; "
                              "border: none; padding: 0; font-size: 12px; font-weight: bold; }"
                              "&QLineEdit[tone=\"public\"] { color: %4; }"
                              "&QLineEdit[tone=\"secure\"] { color: %5; }"
                              "&QLineEdit[tone=\"protect\"] { color: %6; }"))
            .arg(kStatusStrip.name(), kLine.name(), kText.name(), kBrandDark.name(), kSecure.name(),
                 kWriteProtect.name());
    return sheet;
}

QPalette palette() {
    QPalette colours;
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::Window, kSurface);
        colours.setColor(group, QPalette::WindowText, kText);
        colours.setColor(group, QPalette::Base, kWhite);
        colours.setColor(group, QPalette::Text, kText);
        colours.setColor(group, QPalette::Button, kWhite);
        colours.setColor(group, QPalette::ButtonText, kText);
        colours.setColor(group, QPalette::Highlight, kBrand);
        colours.setColor(group, QPalette::HighlightedText, kWhite);
    }
    colours.setColor(QPalette::Disabled, QPalette::WindowText, kFadedText);
    colours.setColor(QPalette::Disabled, QPalette::Text, kFadedText);
    colours.setColor(QPalette::Disabled, QPalette::Base, kSurface);
    return colours;
}

void setTone(QWidget* stateText, const char* tone) {
    if (stateText->property("tone").toString() == QLatin1String(tone)) {
        return;
    }
    stateText->setProperty("tone", QLatin1String(tone));
    // Property selectors are read when a widget is polished.
    stateText->style()->unpolish(stateText);
    stateText->style()->polish(stateText);
    stateText->update();
}

} // namespace opswindow::dialogstyle
