// The operations dialog: its controls, the device box, the drive state it shows, the timer and
// the change watcher, the notification menu's commands.
#include "opswindow/operationsdialog.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "device/commands.h"
#include "device/discovery.h"
#include "install/menucommands.h"
#include "install/selfdelete.h"
#include "install/settings.h"
#include "opswindow/blinkingedit.h"
#include "opswindow/changewatcher.h"
#include "opswindow/dialogclock.h"
#include "opswindow/dialogstyle.h"
#include "opswindow/traymenu.h"
#include "platform/drivemap.h"
#include "platform/process.h"
#include "skin/aboutdialog.h"
#include "skin/artwork.h"
#include "skin/fonts.h"
#include "skin/popupstyle.h"

namespace opswindow {

using operations::Operation;
using operations::ZoneState;

namespace {

// Notification icons by drive state.
constexpr int kIconSecureProtected = 161;
constexpr int kIconSecure = 143;
constexpr int kIconProtected = 159;
constexpr int kIconDrive = 150;
constexpr int kIconNoDrive = 235;
constexpr int kProgramIcon = 128;
// menuCommand handles this next to the tray's commands. As a case label there, it must differ from
// every TrayMenu command it shares the switch with.
constexpr int kSystemMenuAbout = 16;

// The dialog's size text: bytes below 1 KB, whole kilobytes rounded up below 1 MB, else whole
// megabytes rounded up.
QString sizeText(std::uint64_t bytes) {
    // Rounding up turns any remainder into one more unit. For example, 1536 bytes gives
    // (1536+1023)/1024 = 2 KB, and 1048577 bytes gives (1048577+1048575)/1048576 = 2 MB.
    if (bytes < 1024) {
        return QStringLiteral("%1 B").arg(bytes);
    }
    if (bytes < 1048576) {
        return QStringLiteral("%1 KB").arg((bytes + 1023) / 1024);
    }
    return QStringLiteral("%1 MB").arg((bytes + 1048575) / 1048576);
}

// Gives one character taken as Latin-1, so a zero letter still gives a one-character string.
QString letterText(char letter) {
    return QString(QChar::fromLatin1(letter));
}

} // namespace

OperationsDialog::OperationsDialog(DialogSetup setup, QWidget* parent)
    : skin::TrayDialog(parent), skin::QtFrontEnd(this), drive_(*setup.drive), state_(*setup.state),
      messages_(setup.messages), clock_(*setup.clock),
      runner_(*setup.drive, *setup.state, threadSafe()), install_(setup.install),
      relaunched_(setup.relaunched), startProgram_(setup.startProgram),
      watcher_(std::make_unique<ChangeWatcher>([this](int ms) {
          // The watcher may ask for a tick from another thread. Each request is queued onto this
          // dialog's thread before it reaches the clock, so kTimer is only started from here.
          QMetaObject::invokeMethod(
              this, [this, ms] { watcherTimerRequest(ms); }, Qt::QueuedConnection);
      })) {
    // Set before the TrayMenu below is made from this dialog.
    if (setup.trayHost) {
        setTrayHost(std::move(setup.trayHost));
    }
    tray_ = std::make_unique<TrayMenu>(*this);
    // The copies after a run are made on the run's worker thread.
    install_.ui = &threadSafe();
    // Filled in before setInstallContext, so the runner is handed the context with the thread-safe
    // front end and this window's variant.
    install_.variant = install::WindowVariant::OperationsWindow;
    runner_.setInstallContext(install_);
    runner_.setProgramPath(install_.programPath);
    // A launcher passed in setup takes the place of this default, which starts programs with the
    // Windows folder as their working directory.
    if (!startProgram_) {
        startProgram_ = [](const std::string& commandLine) {
            return platform::createProcess(commandLine, "C:\\Windows");
        };
    }
    setWindowTitle(QStringLiteral("Zentrik - 2.01"));
    setWindowIcon(skin::icon(kProgramIcon));
    // The dialog font: "MS Sans Serif", mapped onto the installed face of the same metrics.
    QFont font(skin::mapFaceName(QStringLiteral("MS Sans Serif")));
    font.setPixelSize(11);
    setFont(font);
    // The object name must be in place before the style sheet, because every rule in it is scoped
    // to that name.
    setObjectName(QLatin1String(dialogstyle::kDialogName));
    setPalette(dialogstyle::palette());
    setStyleSheet(dialogstyle::styleSheet(font));
    // addTooltips and switchTab index controls_ directly, so every control must exist before they
    // run.
    buildControls();
    // The system menu's "&About Zentrik...": the desktop's window menu cannot take items, so it
    // is the dialog's own context menu.
    auto* about = new QAction(QStringLiteral("&About Zentrik..."), this);
    connect(about, &QAction::triggered, this, [this] { menuCommand(kSystemMenuAbout); });
    addAction(about);
    // With this policy, a right click anywhere on the dialog offers the About action.
    setContextMenuPolicy(Qt::ActionsContextMenu);

    tray_->setIcon(kIconDrive);
    connect(this, &skin::TrayDialog::trayCommand, this,
            [this](int command) { menuCommand(command); });
    tray_->showIcon();
    addTooltips();
    switchTab(0);
    // The filter sees events for every object in the application. The destructor removes it first.
    qApp->installEventFilter(this);

    // With exactly one drive, this selects and opens it at once. With several, the box waits for
    // the user's choice.
    BuildDeviceList();
    if (setup.hiddenStart) {
        postSystemCommand(CommandMinimize);
    } else {
        refreshTray();
    }
    // Polls once a second, but followDriveMap rescans only when the signature differs from the
    // last one seen.
    if (setup.followDriveMap) {
        driveMapSignature_ = platform::DriveMap::signature();
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this] { followDriveMap(); });
        poll->start(1000);
    }
}

// Undoes the constructor's hooks in turn: the application-wide filter, the watcher, every clock
// timer keyed to this dialog, and the tray icon.
OperationsDialog::~OperationsDialog() {
    qApp->removeEventFilter(this);
    watcher_->stop();
    clock_.killAll(this);
    hideIcon();
}

// Registers the button in controls_ under its id, replacing any earlier entry for that id. With
// autoDefault off, focusing it does not make it the default for Enter. The "buttonN" object name
// lets style rules pick it out.
QPushButton* OperationsDialog::addButton(int id, const QString& text, const QRect& place) {
    auto* button = new QPushButton(text, this);
    button->setGeometry(place);
    button->setAutoDefault(false);
    button->setObjectName(QStringLiteral("button%1").arg(id));
    controls_[id] = button;
    return button;
}

// Places every control at fixed pixel positions in a 420x482 window and stores each one in
// controls_ by id, which is how the rest of the dialog reaches them. Frames and group boxes are
// lowered so the controls laid over them stay on top.
void OperationsDialog::buildControls() {
    setFixedSize(420, 482);

    auto* general = new QGroupBox(QStringLiteral("General"), this);
    general->setGeometry(10, 6, 400, 64);
    controls_[kGeneralGroup] = general;
    deviceBox_ = new QComboBox(this);
    deviceBox_->setGeometry(22, 30, 262, 24);
    deviceBox_->installEventFilter(this);
    controls_[kDeviceBox] = deviceBox_;
    connect(deviceBox_, &QComboBox::activated, this, [this](int) { SelectTargetDrive(); });
    deviceCount_ = new QLabel(this);
    deviceCount_->setObjectName(QStringLiteral("deviceCount"));
    deviceCount_->setGeometry(294, 30, 110, 24);
    controls_[kDeviceCount] = deviceCount_;

    tabs_ = new QTabBar(this);
    tabs_->addTab(QStringLiteral("Security"));
    tabs_->addTab(QStringLiteral("Utilities"));
    tabs_->setGeometry(10, 78, 400, 26);
    tabs_->setDrawBase(false);
    controls_[kTabs] = tabs_;
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) { switchTab(index); });
    auto* page = new QFrame(this);
    page->setObjectName(QStringLiteral("tabPage"));
    page->setGeometry(10, 103, 400, 72);
    // The page overlaps the tab bar by one pixel (tabs end at 104, the page starts at 103).
    // Lowering it keeps the tabs and the buttons drawn over it.
    page->lower();

    // Both tabs share these four cells. The Security buttons use 0 to 3 and the Utilities buttons
    // 0 to 2, and switchTab shows only one set at a time.
    const QRect cells[] = {
        {24, 112, 182, 26}, {214, 112, 182, 26}, {24, 142, 182, 26}, {214, 142, 182, 26}};
    for (auto [id, text, cell] : {std::tuple{kWriteProtect, "Enable Write-Protect", 0},
                                  {kLogin, "Login", 1},
                                  {kChangePassword, "Change Password", 2},
                                  {kResize, "Resize Disk", 3},
                                  {kFormat, "Format", 0},
                                  {kBootDisk, "Create Boot Disk", 1},
                                  {kFactoryDefault, "Restore Factory Default", 2}}) {
        addButton(id, QString::fromLatin1(text), cells[cell]);
    }
    connect(button(kLogin), &QPushButton::clicked, this, [this] { loginClicked(); });
    connect(button(kChangePassword), &QPushButton::clicked, this,
            [this] { changePasswordClicked(); });
    connect(button(kWriteProtect), &QPushButton::clicked, this, [this] { writeProtectClicked(); });
    connect(button(kResize), &QPushButton::clicked, this, [this] { resizeClicked(); });
    connect(button(kFormat), &QPushButton::clicked, this, [this] { formatClicked(); });
    connect(button(kBootDisk), &QPushButton::clicked, this, [this] { bootDiskClicked(); });
    connect(button(kFactoryDefault), &QPushButton::clicked, this,
            [this] { factoryDefaultClicked(); });

    infoGroup_ = new QGroupBox(QStringLiteral("Information"), this);
    infoGroup_->setGeometry(10, 180, 400, 226);
    // Lowered behind the information text, slider, sizes and password fields placed inside its
    // area.
    infoGroup_->lower();
    controls_[kInformationGroup] = infoGroup_;
    information_ = new BlinkingEdit(clock_, this);
    information_->setGeometry(20, 197, 380, 27);
    information_->setBlinkTextColors(QColor(), QColor(255, 0, 0));
    information_->setBackgroundColor(skin::popupstyle::kTint);
    controls_[kInformation] = information_;

    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setGeometry(20, 230, 380, 24);
    controls_[kSizeSlider] = slider_;
    // A negative value is clamped to 0 before the unsigned cast, so -5 reaches moveTo as 0 instead
    // of wrapping to a huge number.
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        runner_.slider().moveTo(static_cast<std::uint32_t>(std::max(0, value)));
        showSizes();
    });
    auto addLabel = [this](int id, const QString& text, const QRect& place) {
        auto* label = new QLabel(text, this);
        label->setGeometry(place);
        controls_[id] = label;
        return label;
    };
    addLabel(kPublicSize, QString(), {20, 256, 180, 20})
        ->setObjectName(QStringLiteral("publicSize"));
    QLabel* secure = addLabel(kSecureSize, QString(), {220, 256, 180, 20});
    secure->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    secure->setObjectName(QStringLiteral("secureSize"));
    addLabel(kFiftyPercent, QStringLiteral("50%"), {200, 256, 30, 20});
    for (auto [id, text, place] :
         {std::tuple{kResizePasswordLabel, "Password:", QRect(20, 288, 120, 22)},
          {kResizeConfirmationLabel, "Confirm Password:", QRect(20, 318, 120, 22)},
          {kResizeHintLabel, "Password Hint:", QRect(262, 288, 138, 22)}}) {
        addLabel(id, QString::fromLatin1(text), place)
            ->setProperty("role", QLatin1String(dialogstyle::kCaption));
    }
    // Masked fields echo as passwords and take at most 8 characters. The hint field here has no
    // length limit of its own.
    auto addEdit = [this](int id, const QRect& place, bool masked) {
        auto* edit = new QLineEdit(this);
        edit->setGeometry(place);
        if (masked) {
            edit->setEchoMode(QLineEdit::Password);
            edit->setMaxLength(8);
        }
        controls_[id] = edit;
        return edit;
    };
    addEdit(kResizePassword, {140, 288, 110, 24}, true);
    addEdit(kResizeConfirmation, {140, 318, 110, 24}, true);
    addEdit(kResizeHint, {262, 318, 138, 24}, false);

    auto* quick = new QPushButton(QStringLiteral("Quick Format"), this);
    quick->setCheckable(true);
    quick->setEnabled(false);
    controls_[kQuickFormat] = quick;

    // Wide enough for the longest of its texts, "Proceed to Restore to Factory Default".
    proceed_ = addButton(kProceed, QStringLiteral("Proceed"), {150, 374, 250, 26});
    // This replaces the "buttonN" name addButton gave it, so style rules reach the button as
    // "proceed".
    proceed_->setObjectName(QStringLiteral("proceed"));
    connect(proceed_, &QPushButton::clicked, this, [this] { proceedClicked(); });

    // The status strip under the panel: the state texts, then Exit.
    auto* strip = new QFrame(this);
    strip->setObjectName(QStringLiteral("statusStrip"));
    strip->setGeometry(0, 410, 420, 72);
    strip->lower();
    // State texts are read-only and take no focus. The "state" role lets the style sheet draw them
    // as chips, and setTone picks their colour.
    auto addState = [this](int id, const QRect& place) {
        auto* edit = new QLineEdit(this);
        edit->setProperty("role", QLatin1String(dialogstyle::kState));
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::NoFocus);
        edit->setGeometry(place);
        controls_[id] = edit;
        return edit;
    };
    // Two by two: the drive's state over its capacity.
    zoneText_ = addState(kZoneText, {12, 418, 140, 22});
    writeProtectText_ = addState(kWriteProtectText, {156, 418, 150, 22});
    totalText_ = addState(kTotalText, {12, 448, 140, 22});
    freeText_ = addState(kFreeText, {156, 448, 150, 22});

    // The Exit button only hides the window. Ending the program is left to the menu's exit
    // command.
    QPushButton* exit = addButton(kExit, QStringLiteral("Exit"), {330, 433, 80, 26});
    const QPixmap exitPicture = skin::bitmap(140, devicePixelRatioF());
    // A null picture leaves the button with its text alone.
    if (!exitPicture.isNull()) {
        exit->setIcon(exitPicture);
    }
    connect(exit, &QPushButton::clicked, this, [this] { hideToTray(); });
    addButton(kHelp, QStringLiteral("Help"), {240, 448, 80, 26});
    QPushButton* reset =
        addButton(kRegistryReset, QStringLiteral("Clear Registry to Zero"), {10, 448, 150, 26});
    connect(reset, &QPushButton::clicked, this, [this] { registryResetClicked(); });
    // Buttons of the template that do nothing and are never shown.
    for (auto [id, text] : {std::pair{1, "ok"},
                            {2, "Exit"},
                            {1064, "Power On Reset"},
                            {1078, "Eject"},
                            {1079, "Load"}}) {
        addButton(id, QString::fromLatin1(text), {0, 0, 60, 22});
    }
    // Hiding rather than skipping keeps every one of these ids in controls_, so lookups by id
    // still find a widget. Help and Clear Registry keep their handlers while hidden.
    for (int id : std::initializer_list<int>{kHelp, kRegistryReset, 1, 2, 1064, 1078, 1079,
                                             kQuickFormat, kFiftyPercent}) {
        controls_[id]->hide();
    }
    ClosePanel();
}

// applyButtonStates later replaces the Login and Write-Protect tips whenever their texts change
// with the drive state.
void OperationsDialog::addTooltips() {
    for (auto [id, tip] :
         {std::pair{kLogin, "Login to the secure partition for accessing"},
          {kChangePassword, "Change a new password for the secure partition password"},
          {kWriteProtect,
           "Lock the secure partition(previously in unlock state) to restrict access"},
          {kResize, "Allocate the disk space into secure or non-secure area"},
          {kFormat, "Format the disk"},
          {kBootDisk, "Create a boot disk"},
          {kFactoryDefault, "Restore the Corvane USB disk to factory default"}}) {
        controls_[id]->setToolTip(QString::fromLatin1(tip));
    }
}

// Unlike controls_[id], this lookup never inserts an entry. It gives nullptr for an id that was
// never registered.
QWidget* OperationsDialog::control(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

QPushButton* OperationsDialog::button(int id) const {
    // Gives nullptr both for an unknown id and for a control that is not a push button.
    return qobject_cast<QPushButton*>(control(id));
}

void OperationsDialog::selectTab(int index) {
    // QTabBar emits currentChanged only when the index actually changes, so the direct call is
    // what applies visibility when the tab is already current. On a real change, switchTab runs
    // twice with the same result.
    tabs_->setCurrentIndex(index);
    switchTab(index);
}

void OperationsDialog::switchTab(int index) {
    // Any index other than 0 counts as the Utilities tab.
    const bool security = index == 0;
    for (int id : {kLogin, kChangePassword, kWriteProtect, kResize}) {
        controls_[id]->setVisible(security);
    }
    for (int id : {kFormat, kBootDisk, kFactoryDefault}) {
        controls_[id]->setVisible(!security);
    }
}

QString OperationsDialog::deviceBoxText() const {
    // With no line chosen (index -1), the placeholder text is reported instead of an empty string.
    return deviceBox_->currentIndex() >= 0 ? deviceBox_->currentText()
                                           : deviceBox_->placeholderText();
}

// ---- Device box ----

void OperationsDialog::disableOperations() {
    // Proceed is included, so no operation can be started from the panel either.
    for (int id : {kLogin, kChangePassword, kWriteProtect, kResize, kFormat, kBootDisk,
                   kFactoryDefault, kProceed}) {
        controls_[id]->setEnabled(false);
    }
}

// The box is disabled only on request, so a list of several drives stays choosable after the state
// is blanked.
void OperationsDialog::emptyState(bool disableBox) {
    information_->clear();
    disableOperations();
    for (QLineEdit* text : {zoneText_, writeProtectText_, totalText_, freeText_}) {
        text->clear();
    }
    if (disableBox) {
        deviceBox_->setEnabled(false);
    }
}

// Returns 0 with no drive and the count with several. With exactly one, it returns 1, or
// device::kNoResponse when that drive does not answer once selected.
int OperationsDialog::BuildDeviceList() {
    deviceBox_->clear();
    deviceBox_->setPlaceholderText(QStringLiteral("Please Select a Target Device"));
    state_.devices.clear();
    // The scan uses the context's address fields; the selection is made again below.
    drive_.selected = 0;
    device::DiscoverDevices(drive_, state_.devices);
    const int count = state_.devices.count;
    deviceCount_->setText(QStringLiteral("%1 Device Detected").arg(count));
    if (count == 0) {
        deviceBox_->setPlaceholderText(QStringLiteral("No Corvane Device Found"));
        emptyState(true);
        tray_->setInformation(QStringLiteral("No Device Found"));
        tray_->setTip(QStringLiteral("Zentrik: No Corvane Device Found"));
        tray_->setIcon(kIconNoDrive);
        return 0;
    }
    refillDeviceBox();
    if (count == 1) {
        deviceBox_->setCurrentIndex(0);
        // A single drive leaves nothing to choose, so the box is locked on it.
        deviceBox_->setEnabled(false);
        const int result = SelectTargetDrive();
        return result == device::kNoResponse ? result : count;
    }
    emptyState(false);
    tray_->setTip(QStringLiteral("Zentrik: Please select a target device"));
    tray_->setIcon(kIconNoDrive);
    deviceBox_->setEnabled(true);
    // With no line selected, the placeholder shows. SelectTargetDrive then runs only once the user
    // activates a line.
    deviceBox_->setCurrentIndex(-1);
    return count;
}

// One line per listed drive, kept in sorted order; each line remembers its list entry.
void OperationsDialog::refillDeviceBox() {
    deviceBox_->clear();
    for (int i = 0; i < state_.devices.count; ++i) {
        const QString line =
            QString::fromStdString(device::DeviceLine(state_.devices.entries[std::size_t(i)]));
        int at = 0;
        // Linear insertion keeps the lines in QString order, compared by code unit and so
        // case-sensitive. Each item's data holds i, the index into state_.devices, because box
        // order no longer follows list order.
        while (at < deviceBox_->count() && deviceBox_->itemText(at) < line) {
            ++at;
        }
        deviceBox_->insertItem(at, line, i);
    }
    // The refill leaves nothing selected. Callers choose the line themselves.
    deviceBox_->setCurrentIndex(-1);
    deviceCount_->setText(QStringLiteral("%1 Device Detected").arg(state_.devices.count));
}

int OperationsDialog::SelectTargetDrive() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor restores the cursor on every return path below, including the early ones.
    struct RestoreCursor {
        ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restoreCursor;
    // The open drive is closed first only when more than one is listed.
    if (state_.devices.count > 1) {
        device::CloseDevice(drive_);
    }
    const int line = deviceBox_->currentIndex();
    // With nothing chosen, it returns 0 without touching the drive or the watcher.
    if (line < 0) {
        deviceBox_->setPlaceholderText(QStringLiteral("Please Select a Target Device"));
        return 0;
    }
    // The watcher is stopped before the switch and restarted on the new drive's letter once it is
    // open.
    watcher_->stop();
    state_.ejected = false;
    device::SelectDevice(drive_, state_.devices, deviceBox_->itemData(line).toInt());
    device::OpenDevice(drive_);
    tray_->setIcon(kIconDrive);
    watcher_->start(drive_.driveLetter);
    // Reads the new drive's zone state without running any operation. On kNoResponse, the runner
    // reports it and the information and tray are left untouched.
    const int result = runner_.RefreshZoneState(Operation::None);
    if (result == device::kNoResponse) {
        runner_.ReportNoResponse();
        return result;
    }
    information_->clear();
    refreshTray();
    return result;
}

// ---- Drive state ----

void OperationsDialog::driveStateChanged(bool capacityToo) {
    // Capacity is read from the file system only when the caller asks for it.
    applyButtonStates();
    if (capacityToo) {
        showCapacity();
    }
    refreshTray();
}

// The zone decides which of Login, Change Password, Resize and Boot Disk are on. Write protection
// then blocks Resize, Format and Factory Default, and also Boot Disk in the two public states. For
// example, PublicOnly with protection enables only Write-Protect. Blank with protection still
// allows Boot Disk. Write-Protect itself is always enabled.
void OperationsDialog::applyButtonStates() {
    QPushButton* login = button(kLogin);
    bool loginOn = false, change = false, resize = false, boot = false;
    const bool wp = state_.writeProtected;
    switch (state_.zone) {
    case ZoneState::Blank:
        resize = boot = true;
        break;
    case ZoneState::PublicOnly:
        resize = true;
        boot = !wp;
        break;
    case ZoneState::PublicLoggedOff:
        loginOn = change = true;
        boot = !wp;
        // The one button doubles as Login and Logoff. Blank, PublicOnly and Unknown leave its last
        // text unchanged.
        login->setText(QStringLiteral("Login"));
        login->setToolTip(QStringLiteral("Login to the secure partition for accessing"));
        break;
    case ZoneState::SecureLoggedIn:
        loginOn = change = resize = true;
        login->setText(QStringLiteral("Logoff"));
        login->setToolTip(QStringLiteral("Logoff to the public partition for accessing"));
        break;
    case ZoneState::Unknown:
        break;
    }
    login->setEnabled(loginOn);
    button(kChangePassword)->setEnabled(change);
    button(kBootDisk)->setEnabled(boot);
    button(kResize)->setEnabled(resize && !wp);
    button(kFormat)->setEnabled(!wp);
    button(kFactoryDefault)->setEnabled(!wp);
    QPushButton* protect = button(kWriteProtect);
    protect->setEnabled(true);
    protect->setText(wp ? QStringLiteral("Disable Write-Protect")
                        : QStringLiteral("Enable Write-Protect"));
    protect->setToolTip(wp ? QStringLiteral("Unlock the media to allow all type of access")
                           : QStringLiteral("Lock the media to deny all type of access"));
    zoneText_->setText(QString::fromStdString(state_.zoneText()));
    writeProtectText_->setText(QString::fromStdString(state_.writeProtectText()));
    // One meaning, one colour, as on the notification icons.
    const bool secureShown = state_.zone == ZoneState::SecureLoggedIn;
    const bool publicShown =
        state_.zone == ZoneState::PublicLoggedOff || state_.zone == ZoneState::PublicOnly;
    // Logged-in secure text is "secure", both public states are "public", and Blank or Unknown get
    // the plain look.
    dialogstyle::setTone(zoneText_, secureShown ? "secure" : publicShown ? "public" : "");
    dialogstyle::setTone(writeProtectText_, wp ? "protect" : "");
    // repaint draws the new states at once instead of waiting for the event loop.
    repaint();
}

void OperationsDialog::showCapacity() {
    std::uint64_t freeBytes = 0, totalBytes = 0;
    // Builds a root such as "E:\" from the drive letter for the space query.
    const std::string root = std::string(1, drive_.driveLetter) + ":\\";
    QString freeSize;
    if (device::GetDiskSpace(root, freeBytes, totalBytes)) {
        freeSize = sizeText(freeBytes);
        totalText_->setText(QStringLiteral("Total: %1").arg(sizeText(totalBytes)));
        freeText_->setText(QStringLiteral("Free:  %1").arg(freeSize));
    } else {
        // The same free-size text feeds both the state field and the tray lines below, in success
        // and failure alike.
        freeSize = QStringLiteral("Not Avalaible");
        totalText_->setText(QStringLiteral("Total: Not Avalaible"));
        freeText_->setText(QStringLiteral("Free: Not Avalaible"));
    }
    const QString letter = letterText(drive_.driveLetter);
    tray_->setTip(QStringLiteral("Zentrik(%1:) (%2)").arg(letter, freeSize));
    tray_->setInformation(QStringLiteral("%1: (%2)").arg(letter, freeSize));
}

void OperationsDialog::refreshTray() {
    // Four tray items need a selected drive that has not been ejected. Without one, they are
    // disabled and the icon is left as it was.
    const bool drive = drive_.selected != 0 && !state_.ejected;
    for (int position : {TrayMenu::kWriteProtectItem, TrayMenu::kLogoffItem, TrayMenu::kEjectItem,
                         TrayMenu::kExplorerItem}) {
        tray_->enableItem(position, drive);
    }
    if (!drive) {
        return;
    }
    // The icon depends on two things. Secure-open (a layout, logged in, two zones) versus not,
    // crossed with write-protected or not, gives four icons.
    const bool secureOpen = !state_.noLayout && state_.loggedIn && state_.twoZones;
    if (secureOpen) {
        tray_->setIcon(state_.writeProtected ? kIconSecureProtected : kIconSecure);
    } else {
        tray_->setIcon(state_.writeProtected ? kIconProtected : kIconDrive);
    }
    tray_->checkItem(TrayMenu::kWriteProtectItem, state_.writeProtected);
    // This narrows Logoff again after the loop enabled it: logging off needs a login on a two-zone
    // drive.
    tray_->enableItem(TrayMenu::kLogoffItem, state_.loggedIn && state_.twoZones);
}

void OperationsDialog::driveNoResponse(int) {
    // The drive no longer answers, so the panel closes and both the operations and the drive
    // choice are locked.
    ClosePanel();
    disableOperations();
    deviceBox_->setEnabled(false);
}

void OperationsDialog::watcherRunning(bool running) {
    if (running) {
        // A restart is only made when a selected drive is present and not ejected.
        if (drive_.selected != 0 && !state_.ejected) {
            watcher_->start(drive_.driveLetter);
        }
    } else {
        watcher_->stop();
    }
}

// ---- Timer 1: device changes and the watcher's refresh ----

void OperationsDialog::deviceChanged() {
    // deviceChanged, watcherTimerRequest and the busy retry all use the one timer id kTimer. The
    // pending flag is what makes timerFired rescan instead of merely refreshing.
    clock_.start(this, kTimer, kDeviceChangeMs, [this] { timerFired(); });
    devicePending_ = true;
}

void OperationsDialog::watcherTimerRequest(int ms) {
    clock_.start(this, kTimer, ms, [this] { timerFired(); });
}

void OperationsDialog::followDriveMap() {
    const std::string signature = platform::DriveMap::signature();
    // An unchanged signature means no drive came or went, so nothing is rescanned.
    if (signature == driveMapSignature_) {
        return;
    }
    driveMapSignature_ = signature;
    platform::attachDriveMapToAspi();
    deviceChanged();
}

void OperationsDialog::timerFired() {
    // Killed first, so each start gives a single tick unless a branch below re-arms it.
    clock_.kill(this, kTimer);
    if (running()) {
        // A drive command is in progress: the refresh waits until it has ended.
        clock_.start(this, kTimer, kBusyRetryMs, [this] { timerFired(); });
        return;
    }
    if (inTimer_) {
        return; // a tick during the rescan's wait: the rescan refreshes everything anyway
    }
    // inTimer_ brackets the wait and rescan, so a tick arriving during clock_.wait returns early
    // instead of starting a second rescan.
    if (devicePending_) {
        inTimer_ = true;
        state_.ejected = false;
        // The drive may be gone: nothing may watch it while the system settles.
        watcher_->stop();
        clock_.wait(kRescanWaitMs);
        device::CloseDevice(drive_);
        const int count = BuildDeviceList();
        devicePending_ = false;
        inTimer_ = false;
        // With no drive left, the panel cannot stay open on one.
        if (count == 0) {
            ClosePanel();
        }
        refreshTray();
        return;
    }
    // The watcher's refresh runs only while no operation is current. The watcher's section is held
    // while capacity and tray are read.
    if (watcher_->refreshRequested != 0 && state_.current == Operation::None) {
        if (drive_.selected != 0 && !state_.ejected) {
            std::lock_guard lock(watcher_->section());
            showCapacity();
            refreshTray();
        }
        // Cleared even when there is no drive to refresh, so the request is not retried.
        watcher_->refreshRequested = 0;
    }
    // A request still set here means an operation was running. The check is re-armed at the slow
    // interval, and slowTimerSet records that it is pending.
    if (watcher_->refreshRequested != 0) {
        clock_.start(this, kTimer, ChangeWatcher::kSlowMs, [this] { timerFired(); });
        watcher_->slowTimerSet = 1;
    } else {
        watcher_->slowTimerSet = 0;
    }
}

// ---- Notification menu ----

void OperationsDialog::prepareTrayMenu() {
    // Rebuilt before each menu is shown, from what is installed at that moment. Without a local
    // install, the startup item is shown disabled.
    tray_->enableItem(TrayMenu::kStartupItem, true);
    tray_->checkItem(TrayMenu::kStartupItem, install::IsStartupSet() != 0);
    if (install::IsInstalledLocally() != 0) {
        tray_->setItemText(TrayMenu::kInstallItem, QStringLiteral("Uninstall"));
    } else {
        tray_->setItemText(TrayMenu::kInstallItem, QStringLiteral("Install"));
        tray_->enableItem(TrayMenu::kStartupItem, false);
    }
}

// Hands the startup item's check and enable state to the install code, which may change them, then
// writes them back to the menu. The target letter is 0 when no drive is selected or it was
// ejected.
void OperationsDialog::installCommand(int command) {
    install::StartupItem item;
    item.checked = tray_->itemChecked(TrayMenu::kStartupItem);
    item.enabled = tray_->itemEnabled(TrayMenu::kStartupItem);
    install::TargetDrive target;
    target.letter = drive_.selected != 0 && !state_.ejected ? drive_.driveLetter : 0;
    target.deviceListEmpty = state_.devices.count == 0;
    target.noLayout = state_.noLayout;
    target.secureZonePresent = state_.twoZones;
    target.loggedIn = state_.loggedIn;
    if (command == TrayMenu::kInstall) {
        install::RunInstallCommand(install_, item, target);
    } else {
        install::RunStartupCommand(install_, item, target);
    }
    tray_->checkItem(TrayMenu::kStartupItem, item.checked);
    tray_->enableItem(TrayMenu::kStartupItem, item.enabled);
}

void OperationsDialog::menuCommand(int command) {
    switch (command) {
    case TrayMenu::kInstall:
    case TrayMenu::kRunOnStartup:
        installCommand(command);
        break;
    case TrayMenu::kWriteProtect:
        // The operation is chosen from the current protection. The check mark is then set from the
        // state as it stands after the run.
        runNow(state_.writeProtected ? Operation::WriteProtectOff : Operation::WriteProtectOn);
        tray_->checkItem(TrayMenu::kWriteProtectItem, state_.writeProtected);
        break;
    case TrayMenu::kLogoff:
        runNow(Operation::Logoff);
        break;
    case TrayMenu::kEject:
        ejectTarget();
        break;
    case TrayMenu::kExplorer:
        openExplorer();
        break;
    case TrayMenu::kExit:
        exitProgram();
        break;
    case TrayMenu::kAbout:
    case kSystemMenuAbout:
        showAbout();
        break;
    default:
        break; // the information line and the unused commands
    }
}

void OperationsDialog::ejectTarget() {
    if (!runner_.CheckDrive()) {
        return;
    }
    // The letter is saved because CloseDevice and the list removal below may no longer leave it in
    // drive_.
    const char letter = drive_.driveLetter;
    device::CloseDevice(drive_);
    device::OpenDevice(drive_);
    watcher_->stop();
    // While current is Eject rather than None, timerFired skips the watcher's capacity refresh.
    state_.current = Operation::Eject;
    const int result = device::MediaOffline(drive_);
    device::CloseDevice(drive_);
    state_.current = Operation::None;
    if (result == device::kNoResponse) {
        runner_.ReportNoResponse();
        return;
    }
    // On failure, the watcher resumes on the saved letter and the drive stays selected.
    if (result != 0) {
        messageBox({"Device Eject FAIL, Please try again", "Zentrik - Device Eject",
                    frontend::BoxIcon::Error, frontend::BoxButtons::Ok});
        watcher_->start(letter);
        return;
    }
    if (state_.devices.count == 1) {
        deviceBox_->setEnabled(false);
    }
    // The ejected drive leaves the list; the drives after it move up one place.
    device::DeviceList& list = state_.devices;
    // Only the first entry with the letter is removed. For example, with three drives and the
    // ejected one at 0, entries 1 and 2 move to 0 and 1, the old slot 2 is reset, and the count
    // becomes 2.
    for (int i = 0; i < list.count; ++i) {
        if (list.entries[std::size_t(i)].driveLetter == letter) {
            std::move(list.entries.begin() + i + 1, list.entries.begin() + list.count,
                      list.entries.begin() + i);
            list.entries[std::size_t(list.count - 1)] = device::DeviceEntry{};
            --list.count;
            break;
        }
    }
    drive_.selected = 0;
    deviceBox_->clear();
    deviceBox_->setPlaceholderText(QStringLiteral("Device Ejected"));
    information_->clear();
    tray_->setTip(QStringLiteral("Zentrik: Device Ejected"));
    tray_->setIcon(kIconNoDrive);
    emptyState(false);
    ClosePanel();
    proceed_->setEnabled(false);
    // Set before refreshTray, which, with selected already 0, disables the drive items in the
    // tray.
    state_.ejected = true;
    refreshTray();
    messageBox({"Device Eject Successful", "Zentrik - Device Eject", frontend::BoxIcon::Information,
                frontend::BoxButtons::Ok});
    tray_->setInformation(QStringLiteral("%1: (Ejected)").arg(letterText(letter)));
}

void OperationsDialog::openExplorer() {
    if (!runner_.CheckDrive()) {
        return;
    }
    // The command is at most a few dozen characters, well inside the 100-byte buffer.
    char command[100];
    std::snprintf(command, sizeof command, "explorer.exe /e, %c:", drive_.driveLetter);
    // A false result from the launcher is reported as the message below.
    if (!startProgram_(command)) {
        messageBox({"System Out of memory", "Zentrik - Explorer cannot be Start",
                    frontend::BoxIcon::Error, frontend::BoxButtons::Ok});
    }
}

void OperationsDialog::exitProgram() {
    // The device is closed only when some drive is listed.
    if (state_.devices.count != 0) {
        device::CloseDevice(drive_);
    }
    watcher_->stop();
    // Only a relaunched copy writes the self-delete batch before it ends.
    if (relaunched_) {
        install::WriteSelfDeleteBatch();
    }
    tray_->hideIcon();
    if (install_.postQuit) {
        install_.postQuit();
    }
    // Ending the dialog with Accepted is the one path out. closeEvent and reject never take it.
    done(QDialog::Accepted);
}

void OperationsDialog::showAbout() {
    skin::AboutDialog about(this);
    // Modal: the dialog waits here until About is closed.
    about.exec();
}

void OperationsDialog::registryResetClicked() {
    // The warning appears only when the preference was written.
    if (install::WriteUserPreference(0)) {
        messageBox({"Zentrik Registry section Clear to Zero", "Zentrik - Zorbel reset registry ",
                    frontend::BoxIcon::Warning, frontend::BoxButtons::Ok});
    }
}

// ---- Window: hiding into the notification area ----

void OperationsDialog::hideToTray() {
    // Hides into the notification area, or minimises where the desktop has none.
    postSystemCommand(CommandMinimize);
    // After an eject, the tray keeps the state ejectTarget gave it.
    if (!state_.ejected) {
        refreshTray();
    }
}

void OperationsDialog::trayNotification(int iconId, int mouseMessage, QPoint globalPos) {
    // The menu items are brought up to date on a right press or a context-menu message, before the
    // base class handles the same message.
    if (iconId == skin::kTrayIconId &&
        (mouseMessage == skin::TrayRightDown || mouseMessage == skin::TrayContextMenu)) {
        prepareTrayMenu();
    }
    skin::TrayDialog::trayNotification(iconId, mouseMessage, globalPos);
}

void OperationsDialog::closeEvent(QCloseEvent* event) {
    // Closing never ends the program (only the menu's Exit does): the window hides into the
    // notification area, or minimises.
    event->ignore();
    hideToTray();
}

void OperationsDialog::changeEvent(QEvent* event) {
    skin::TrayDialog::changeEvent(event);
    // Schedules a repaint whenever the dialog becomes the active window.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        update();
    }
}

void OperationsDialog::reject() {
    // Esc never closes the dialog.
}

// ---- frontend::FrontEnd ----

int OperationsDialog::showMessage(const frontend::SkinnedMessage& message) {
    // Every message entry point is forwarded to messages_ when one was given in setup, and
    // otherwise to the skin's own dialogs.
    return messages_ ? messages_->showMessage(message) : skin::QtFrontEnd::showMessage(message);
}

int OperationsDialog::messageBox(const frontend::SystemMessage& message) {
    return messages_ ? messages_->messageBox(message) : skin::QtFrontEnd::messageBox(message);
}

void OperationsDialog::showTextDialog(const std::string& caption, const std::string& text) {
    if (messages_) {
        messages_->showTextDialog(caption, text);
    } else {
        skin::QtFrontEnd::showTextDialog(caption, text);
    }
}

bool OperationsDialog::acceptFreeDosLicence() {
    return messages_ ? messages_->acceptFreeDosLicence() : skin::QtFrontEnd::acceptFreeDosLicence();
}

bool OperationsDialog::browseForFolder(const std::string& title, std::string& folder) {
    return messages_ ? messages_->browseForFolder(title, folder)
                     : skin::QtFrontEnd::browseForFolder(title, folder);
}

void OperationsDialog::showInformation(const std::string& text) {
    information_->setText(QString::fromStdString(text));
    // repaint draws the new text at once rather than on the event loop's next pass.
    information_->repaint();
}

void OperationsDialog::closeOperationPanel() {
    // The front end's way to close the operation panel, for code that only sees
    // frontend::FrontEnd.
    ClosePanel();
}

} // namespace opswindow
