/*
 * Builds the program's frameless, fixed-size skinned window and joins it to a MainWindowCore,
 * which holds the logic. Buttons, tray menu items, the title-area menu and window events forward
 * the user's input to the core by control or command id. The core answers through setters keyed by
 * the same ids, which look the controls up in the buttons_, labels_ and pictures_ maps and the
 * actions_ array. The constructor builds everything in a fixed order and calls core_->initialise
 * only after the controls exist. A single-shot timer, armed by the core through setTimer, and an
 * optional device poller drive the core's periodic and device work.
 */
#include "shell/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "resources/strings.h"
#include "shell/devicechangesource.h"
#include "shell/windowfrontend.h"
#include "shell/windowpalette.h"
#include "skin/aboutdialog.h"
#include "skin/artwork.h"
#include "skin/cfxbutton.h"
#include "skin/fonts.h"
#include "skin/versionnoticedialog.h"
#include "skin/widgetstyle.h"

namespace shell {

namespace {

// The window's fixed size; the plain background fills it.
constexpr int kWidth = 360;
constexpr int kHeight = 270;
constexpr int kIconId = 1;
// The header band of the background: the window's title area.
constexpr int kTitleHeight = 40;

// A control: id, place, first bitmap and how many states have a bitmap of their own (normal,
// pressed, then hover; the others show the normal one).
struct Place {
    // The control id under which makeButton registers the button in buttons_.
    int id;
    // Position and requested size; setButtonBitmaps later resizes the button to its normal bitmap.
    int x, y, w, h;
    // Bitmap 0 means the button gets its bitmaps later (the action buttons) or none at all.
    int bitmap;
    // With looks 2, the File Manager row (bitmap 305) gets normal 305 and pressed 306, and no
    // bitmap of its own for hover.
    int looks = 3;
};
// Each category's number is its id minus kCategory1 plus one, in buildControls and in
// showCategoryChosen alike.
constexpr Place kCategories[] = {
    {control::kCategory1, 12, 100, 80, 25, 291},
    {control::kCategory2, 12, 125, 98, 25, 294},
    {control::kCategory3, 12, 150, 75, 25, 297},
};
// The ids run from kAction1 to kAction1 + 3, the range that button() maps onto actions_[0..3];
// showActions supplies their bitmaps.
constexpr Place kActions[] = {
    {control::kAction1, 110, 110, 110, 16, 0},
    {control::kAction1 + 1, 110, 126, 117, 16, 0},
    {control::kAction1 + 2, 110, 142, 154, 16, 0},
    {control::kAction1 + 3, 110, 158, 149, 16, 0},
};
constexpr Place kBottom[] = {
    {control::kFileManager, 15, 190, 50, 14, 305, 2},
    {control::kEject, 80, 190, 111, 13, 303, 2},
    {control::kChooseDrive, 205, 190, 143, 14, 307, 2},
};
constexpr Place kClosePlace = {control::kClose, 300, 10, 38, 19, 300};
// The drive information chip sits at the right end of the status strip, beside the state
// pictures it explains.
constexpr Place kSmartPlace = {control::kSmart, 252, 247, 96, 18, 409};
// Only the placement is used; setPicture supplies each bitmap.
constexpr Place kPictures[] = {
    {control::kDevicePicture, 10, 250, 26, 19, 0},
    {control::kZonePicture, 40, 250, 16, 19, 0},
    {control::kWriteProtectPicture, 60, 250, 24, 19, 0},
};
constexpr int kCategoryGroup = 1;
constexpr int kDisabledAlpha = 102; // 40 %

// What a button says to those who cannot see its bitmap.
QString buttonWords(int bitmap) {
    // Bitmaps not listed here give an empty accessible name.
    switch (bitmap) {
    case 291:
        return QStringLiteral("Drive");
    case 294:
        return QStringLiteral("Security");
    case 297:
        return QStringLiteral("Help");
    case 300:
        return QStringLiteral("Hide");
    case 303:
        return QStringLiteral("Eject Drive");
    case 305:
        return QStringLiteral("Open");
    case 307:
        return QStringLiteral("Choose Drive");
    case 313:
        return QStringLiteral("Create Boot Disk");
    case 316:
        return QStringLiteral("Change Password");
    case 319:
        return QStringLiteral("Format Zone");
    case 322:
        return QStringLiteral("Log In");
    case 325:
        return QStringLiteral("Log Off");
    case 328:
        return QStringLiteral("Resize Zones");
    case 334:
        return QStringLiteral("Restore Factory Default");
    case 398:
        return QStringLiteral("User Guide");
    case 401:
        return QStringLiteral("Check for Updates");
    case 404:
        return QStringLiteral("Support Web Page");
    case 409:
        return QStringLiteral("Drive Health");
    case 449:
        return QStringLiteral("Turn Write-Protect On");
    case 455:
        return QStringLiteral("Turn Write-Protect Off");
    default:
        return {};
    }
}

// Gives a button its bitmaps (0: none) and the size of its normal bitmap; the shape follows
// the bitmap, so a click on a transparent corner reaches what lies beneath.
void setButtonBitmaps(skin::CFxButton* button, int first, int looks) {
    // The early return comes before the resize, the fade and the accessible name, so a button
    // without bitmaps keeps the size given by its Place.
    if (first == 0) {
        button->SetBitmaps(0, true);
        return;
    }
    // Disabled, the normal bitmap is faded into the surface beneath it (its own fill is the
    // surface's colour, so only its ink fades).
    button->SetBitmaps(first, true, first + 1, looks > 2 ? first + 2 : 0, first);
    button->SetAlpha(skin::CFxButton::Disabled, kDisabledAlpha);
    // This runs after makeButton's setGeometry, so the bitmap's size replaces the Place's w and h
    // while the position stays.
    button->resize(button->sizeHint());
    button->setAccessibleName(buttonWords(first));
}

// Menu 146 by position: command, or 0 for a separator.
constexpr int kMenuCommands[11] = {
    traycommand::kInstall,      traycommand::kRunOnStartup, 0,
    traycommand::kWriteProtect, traycommand::kLogoff,       traycommand::kEject,
    traycommand::kExplorer,     traycommand::kExit,         0,
    traycommand::kInformation,  traycommand::kAbout,
};

// The "Helve" face passes through skin::mapFaceName, so the font that is used depends on the
// skin's mapping.
QFont helve(qreal points, bool bold = false) {
    QFont font(skin::mapFaceName(QStringLiteral("Helve")));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

bool openWithDesktop(const std::string& what) {
    const QString text = QString::fromStdString(what);
    const QUrl url =
        text.startsWith(QLatin1String("http")) ? QUrl(text) : QUrl::fromLocalFile(text);
    return QDesktopServices::openUrl(url);
}

} // namespace

namespace {

// The window's view of a notification area it shares with its creator (tests keep theirs).
class SharedTrayHost : public skin::TrayHost {
public:
    explicit SharedTrayHost(std::shared_ptr<skin::TrayHost> host) : host_(std::move(host)) {
        // Every mouse event that the shared host reports reaches this window's notify, even though
        // the host belongs to whoever created it.
        host_->setListener([this](int id, int message, QPoint pos) { notify(id, message, pos); });
    }
    bool available() const override { return host_->available(); }
    bool add(const skin::TrayIconRecord& record) override { return host_->add(record); }
    bool modify(const skin::TrayIconRecord& record) override { return host_->modify(record); }
    bool remove(const skin::TrayIconRecord& record) override { return host_->remove(record); }

private:
    std::shared_ptr<skin::TrayHost> host_;
};

} // namespace

MainWindow::MainWindow(MainWindowOptions options, frontend::FrontEnd* dialogs, QWidget* parent)
    : skin::CFxDialog(parent), options_(std::move(options)) {
    MainWindowCore::Desktop desktop = options_.desktop;
    // When the caller gives no opener, links and files go to the desktop through openWithDesktop.
    if (!desktop.open) {
        desktop.open = openWithDesktop;
    }
    frontend::FrontEnd* operationsUi = nullptr;
    // With no dialogs given, the window makes its own front end and gives the core that front
    // end's thread-safe view for operations. Otherwise operationsUi stays null.
    if (!dialogs) {
        ownDialogs_ = std::make_unique<WindowFrontEnd>(this);
        dialogs = ownDialogs_.get();
        operationsUi = &ownDialogs_->threadSafe();
    }
    auto watcherTimer = [this](int periodMs) {
        // From the watcher's thread: timer 1 belongs to the window's own thread.
        QMetaObject::invokeMethod(
            this, [this, periodMs] { setTimer(periodMs); }, Qt::QueuedConnection);
    };
    core_ = std::make_unique<MainWindowCore>(*this, *dialogs, desktop, watcherTimer, operationsUi);
    if (ownDialogs_) {
        ownDialogs_->setCore(core_.get());
        WindowFrontEnd* runs = ownDialogs_.get();
        // Each drive request runs as an operation of the window's own front end, and the request's
        // int result is returned to the core.
        core_->setDriveWork([runs](const std::function<int()>& request) {
            return runs->runOperation([&request](frontend::FrontEnd&) { return request(); });
        });
    }
    // The start values are handed over before initialise, which may act on them.
    core_->setStartValues(options_.silent, options_.relaunched, options_.programPath);
    core_->setInstallContext(options_.installContext);
    core_->setSettleSeconds(options_.settleSeconds);

    setWindowTitle(QStringLiteral(" Corvane Zentrik"));
    setWindowIcon(skin::icon(128));
    // The skin draws the whole window, title area included; the desktop draws no frame.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kWidth, kHeight);
    move(360, 270);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Screen DPI relative to 96. For example, 120 dpi gives 1.25, and any value above 1 makes
        // placeBottomButtons raise the bottom row. It must be set before buildControls, which
        // calls placeBottomButtons.
        displayScale_ = screen->logicalDotsPerInchX() / 96.0;
    }
    timer_ = new QTimer(this);
    // Single-shot, so the timer fires once per setTimer call; the core re-arms it when it wants
    // another tick.
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] { core_->timerFired(); });

    buildTray();
    buildSystemMenu();
    buildControls();
    // Runs last, after every button and label exists. The setters quietly skip ids that are not in
    // the maps yet.
    core_->initialise();

    // A period of zero or less means no device polling at all. The poller's callback is queued, so
    // deviceChanged runs on the window's thread.
    if (options_.devicePollMs > 0) {
        devices_ = std::make_unique<DeviceChangeSource>(
            [this] {
                QMetaObject::invokeMethod(this, &MainWindow::deviceChanged, Qt::QueuedConnection);
            },
            options_.devicePollMs);
        devices_->start();
    }
}

MainWindow::~MainWindow() {
    // The device poller goes first so that it stops calling back, and the front end is cut off
    // from the core before the core is destroyed.
    devices_.reset();
    if (ownDialogs_) {
        ownDialogs_->setCore(nullptr);
    }
    core_.reset();
}

// ---- Controls --------------------------------------------------------------------------------

void MainWindow::buildControls() {
    auto makeButton = [this](const Place& place,
                             skin::CFxButton::Kind kind = skin::CFxButton::PushButton) {
        auto* button = new skin::CFxButton(kind, this);
        // Every bitmap is drawn at the button's top-left corner and is exactly its size.
        button->SetBorderWidth(0, true);
        button->SetPlacement(skin::CFxButton::PlaceTopLeft, true);
        button->SetImageOffset(skin::CFxButton::OffsetUpLeft, true);
        button->SetBtnCursor(Qt::PointingHandCursor);
        // Tab reaches every button and Space presses it, so the window can be worked without a
        // mouse; a click leaves the focus where it was, and the focus frame shows only for the
        // keyboard.
        button->setFocusPolicy(Qt::TabFocus);
        button->setGeometry(place.x, place.y, place.w, place.h);
        setButtonBitmaps(button, place.bitmap, place.looks);
        // Comes after setButtonBitmaps, because the shape is taken from the bitmap that was just
        // set.
        button->PrepareShape(0, 0, skin::CFxButton::kShapeFromBitmap, false);
        // Action buttons are stored here too, but button() looks them up in actions_ first.
        buttons_[place.id] = button;
        return button;
    };
    for (const Place& place : kCategories) {
        // The chosen category shows its pressed bitmap for as long as it is shown.
        skin::CFxButton* button = makeButton(place, skin::CFxButton::RadioButton);
        button->SetGroup(kCategoryGroup);
        const int category = place.id - control::kCategory1 + 1;
        connect(button, &QAbstractButton::clicked, this, [this, category] {
            core_->chooseCategory(category);
            // The click checked the button; the buttons show what the window has chosen.
            showCategoryChosen(core_->currentCategory());
        });
    }
    // The action buttons stay hidden until showActions. Button i runs action i + 1, so actions_[0]
    // runs action 1.
    for (int i = 0; i < 4; ++i) {
        actions_[i] = makeButton(kActions[i]);
        actions_[i]->hide();
        connect(actions_[i], &QAbstractButton::clicked, this,
                [this, i] { core_->runAction(i + 1); });
    }
    for (const Place& place : kBottom) {
        makeButton(place);
    }
    // Called after all three bottom buttons are registered, since it moves them through buttons_.
    placeBottomButtons();
    connect(buttons_[control::kFileManager], &QAbstractButton::clicked, this,
            [this] { core_->fileManager(false); });
    connect(buttons_[control::kEject], &QAbstractButton::clicked, this, [this] { core_->eject(); });
    connect(buttons_[control::kChooseDrive], &QAbstractButton::clicked, this,
            [this] { core_->chooseDrive(); });

    skin::CFxButton* close = makeButton(kClosePlace);
    connect(close, &QAbstractButton::clicked, this, [this] { core_->hideIntoTray(); });

    skin::CFxButton* smart = makeButton(kSmartPlace);
    smart->SetTooltipText(QStringLiteral("Health figures of the drive's disk"));
    connect(smart, &QAbstractButton::clicked, this, [this] { core_->driveInformation(); });

    // The dialog's default button: kept, never usable, and not drawn on the skin.
    skin::CFxButton* ok = makeButton({control::kOk, 0, 0, 1, 1, 0});
    ok->setEnabled(false);
    ok->hide();

    struct TextPlace {
        int id;
        int x, y, w, h;
        bool bold;
    };
    for (const TextPlace& place : {TextPlace{control::kDriveLine, 12, 50, 250, 18, true},
                                   TextPlace{control::kUsedText, 12, 70, 125, 16, false},
                                   TextPlace{control::kFreeText, 137, 70, 125, 16, false}}) {
        auto* text = new QLabel(this);
        text->setGeometry(place.x, place.y, place.w, place.h);
        text->setFont(helve(8, place.bold));
        QPalette colours = text->palette();
        // The bold drive line uses the text colour; the used and free figures use the muted
        // colour.
        colours.setColor(QPalette::WindowText, place.bold ? palette::kText : palette::kMuted);
        text->setPalette(colours);
        labels_[place.id] = text;
    }
    for (const Place& place : kPictures) {
        auto* picture = new QLabel(this);
        picture->setGeometry(place.x, place.y, place.w, place.h);
        picture->setAlignment(Qt::AlignCenter);
        labels_[place.id] = picture;
        // 0 records that no picture is shown yet; pictureNumber reads this back.
        pictures_[place.id] = 0;
    }
    drivePicture_ = new QLabel(this);
    drivePicture_->setGeometry(273, 69, 42, 41);
    drivePicture_->setPixmap(skin::bitmap(416, devicePixelRatioF()));
}

void MainWindow::placeBottomButtons() {
    // Above scale 1 the bottom row moves up, clear of the status strip.
    const bool raised = displayScale_ > 1.0;
    for (const Place& place : kBottom) {
        // At scale 1.25 the Eject button moves from y 190 to 186 and the other two to 185; at
        // scale 1 every button keeps its Place y.
        const int y = !raised ? place.y : place.id == control::kEject ? 186 : 185;
        buttons_[place.id]->move(place.x, y);
    }
}

skin::CFxButton* MainWindow::button(int controlId) const {
    // For example, kAction1 + 2 returns actions_[2]; other ids go through buttons_, and unknown
    // ids give nullptr.
    if (controlId >= control::kAction1 && controlId < control::kAction1 + 4) {
        return actions_[controlId - control::kAction1];
    }
    auto it = buttons_.find(controlId);
    return it == buttons_.end() ? nullptr : it->second;
}

skin::CFxButton* MainWindow::actionButton(int index) const {
    // Takes an index from 0 to 3, not a control id.
    return actions_[index];
}

QLabel* MainWindow::label(int controlId) const {
    auto it = labels_.find(controlId);
    return it == labels_.end() ? nullptr : it->second;
}

QString MainWindow::text(int controlId) const {
    QLabel* l = label(controlId);
    return l ? l->text() : QString();
}

int MainWindow::pictureNumber(int controlId) const {
    auto it = pictures_.find(controlId);
    // Gives 0 both for ids without a picture label and for pictures that were cleared.
    return it == pictures_.end() ? 0 : it->second;
}

void MainWindow::setControlEnabled(int controlId, bool enabled) {
    // Ids without a button are ignored, as they are in setControlVisible.
    if (skin::CFxButton* b = button(controlId)) {
        b->setEnabled(enabled);
    }
}

void MainWindow::setControlVisible(int controlId, bool visible) {
    if (skin::CFxButton* b = button(controlId)) {
        b->setVisible(visible);
    }
}

void MainWindow::setControlText(int controlId, const std::string& text) {
    if (QLabel* l = label(controlId)) {
        l->setText(QString::fromStdString(text));
    }
}

void MainWindow::setPicture(int controlId, int bitmap) {
    QLabel* l = label(controlId);
    if (!l) {
        return;
    }
    // Recorded before the pixmap is set, so pictureNumber reports the bitmap number; 0 clears the
    // picture.
    pictures_[controlId] = bitmap;
    l->setPixmap(bitmap ? skin::bitmap(bitmap, devicePixelRatioF()) : QPixmap());
}

void MainWindow::showActions(const ActionButton (&buttons)[4]) {
    // The category buttons are brought in line with the core's current category before the actions
    // change.
    showCategoryChosen(core_->currentCategory());
    for (int i = 0; i < 4; ++i) {
        actionBitmaps_[i] = buttons[i].bitmap;
        // Each action goes back to its fixed place, gets the new bitmaps with the default three
        // looks, and then takes its enabled and visible state.
        actions_[i]->move(kActions[i].x, kActions[i].y);
        setButtonBitmaps(actions_[i], buttons[i].bitmap, kActions[i].looks);
        actions_[i]->setEnabled(buttons[i].enabled);
        actions_[i]->setVisible(buttons[i].visible);
    }
}

void MainWindow::hideActions() {
    for (skin::CFxButton* action : actions_) {
        if (action) {
            action->hide();
        }
    }
    // The actions are put away: no category is chosen any more.
    showCategoryChosen(0);
}

void MainWindow::showCategoryChosen(int category) {
    for (const Place& place : kCategories) {
        auto it = buttons_.find(place.id);
        if (it != buttons_.end()) {
            // With category 0 no category button matches, so all are unchecked.
            it->second->SetCheck(place.id - control::kCategory1 + 1 == category);
        }
    }
}

void MainWindow::refreshDisplay() {
    update();
}

void MainWindow::showUsage(double usedFraction) {
    // A negative fraction hides the usage bar in paintEvent.
    usage_ = usedFraction;
    update();
}

void MainWindow::setWaitCursor(bool on) {
    if (on) {
        // Qt stacks override cursors, so each call with true needs a matching call with false.
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void MainWindow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QPixmap background = skin::bitmap(290, devicePixelRatioF());
    painter.setRenderHint(QPainter::Antialiasing);
    if (!background.isNull()) {
        painter.drawPixmap(rect(), background);
    } else {
        paintPlainBackground(painter);
    }
    // The bar is 234 px wide at full use. For example, 0.5 draws 117 px, 0.001 still draws the 3
    // px minimum, and values above 1 are capped at 234.
    if (usage_ >= 0) {
        // The zone's use at a glance, in the colour of the zone shown.
        const QRectF track(14, 88, 234, 3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette::kBorder);
        painter.drawRoundedRect(track, 1.5, 1.5);
        const bool secure = core_ && core_->state().zone == operations::ZoneState::SecureLoggedIn;
        painter.setBrush(secure ? palette::kSecure : palette::kBrand);
        QRectF used = track;
        used.setWidth(qMax(3.0, track.width() * qMin(1.0, usage_)));
        painter.drawRoundedRect(used, 1.5, 1.5);
    }
    if (core_ && core_->currentCategory() == 0) {
        // What to do next, where the actions will be.
        const int count = core_->state().devices.count;
        QString hint = QStringLiteral("Choose a category\non the left.");
        // No devices and no eject in progress asks for a drive; devices without a selected one
        // asks for a choice; otherwise the category hint stays.
        if (count == 0 && !core_->ejected()) {
            hint = QStringLiteral("Plug in a Velmo Drive,\nor choose Help.");
        } else if (!core_->drive().selected) {
            hint = QStringLiteral("Choose the drive to\nwork with below.");
        }
        painter.setPen(palette::kMuted);
        painter.setFont(helve(8));
        painter.drawText(QRect(118, 104, 150, 72), Qt::AlignVCenter | Qt::AlignLeft, hint);
    }
    QWidget::paintEvent(event);
}

void MainWindow::paintPlainBackground(QPainter& painter) {
    // Without the artwork: a light surface, the brand header, quiet rules between the areas
    // and a status strip at the bottom.
    painter.fillRect(rect(), palette::kSurface);
    // The header's 40 px matches kTitleHeight, the area where the title menu responds.
    painter.fillRect(QRect(0, 0, kWidth, 40), palette::kBrand);
    painter.setPen(Qt::white);
    painter.setFont(helve(11, true));
    painter.drawText(QRect(14, 0, 260, 40), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("Corvane Zentrik"));
    painter.setPen(palette::kBorder);
    painter.drawLine(QPointF(12, 95.5), QPointF(262, 95.5));
    painter.drawLine(QPointF(103.5, 104), QPointF(103.5, 176));
    painter.drawLine(QPointF(12, 182.5), QPointF(kWidth - 12, 182.5));
    // The status strip covers y 242 to 270, where the state pictures and the drive information
    // chip sit.
    painter.fillRect(QRect(0, 242, kWidth, kHeight - 242), palette::kPanel);
    painter.drawLine(QPointF(0, 241.5), QPointF(kWidth, 241.5));
}

// ---- Notification icon and menu --------------------------------------------------------------

void MainWindow::buildTray() {
    // Without a tray host in the options, the window keeps its default notification area.
    if (options_.trayHost) {
        setTrayHost(std::make_unique<SharedTrayHost>(options_.trayHost));
    }
    std::vector<MenuItem> items;
    for (int position = 0; position < 11; ++position) {
        // All 11 positions get an item, including separators (command 0). Only About gets its text
        // here; the rest show " " until setTrayItemText.
        items.push_back({kMenuCommands[position], position == trayitem::kAbout
                                                      ? QStringLiteral("About Zentrik")
                                                      : QStringLiteral(" ")});
    }
    setMenu(items);
    // Only these two items can carry a check mark.
    for (int position : {trayitem::kRunOnStartup, trayitem::kWriteProtect}) {
        trayItem(position)->setCheckable(true);
    }
    connect(this, &skin::TrayDialog::trayCommand, this,
            [this](int command) { core_->menuCommand(command); });
}

void MainWindow::trayNotification(int iconId, int mouseMessage, QPoint globalPos) {
    // Any mouse message not matched below counts as a move.
    TrayMouse mouse = TrayMouse::Move;
    if (mouseMessage == skin::TrayLeftDoubleClick) {
        mouse = TrayMouse::DoubleClick;
    } else if (mouseMessage == skin::TrayRightDown) {
        mouse = TrayMouse::RightButtonDown;
    } else if (mouseMessage == skin::TrayContextMenu) {
        mouse = TrayMouse::ContextMenu;
    }
    // The window's part first (release or re-open the drive, a restore deferred to the
    // rescan); the notification menu pops up after it.
    core_->trayMessage(iconId, mouse);
    // The menu opens only for the main icon, on a right press or the context-menu message.
    if (iconId == skin::kTrayIconId &&
        (mouse == TrayMouse::RightButtonDown || mouse == TrayMouse::ContextMenu)) {
        popupTrayMenu(globalPos.x(), globalPos.y());
    }
}

// ---- The title area's menu ------------------------------------------------------------------

void MainWindow::buildSystemMenu() {
    // The desktop draws no caption, so no system menu either: the title area offers its
    // commands on a right click, the menu key and Alt+Space.
    systemMenu_ = new QMenu(this);
    skin::widgetstyle::styleMenu(*systemMenu_);
    auto add = [this](const QString& text, int command) {
        QAction* item = systemMenu_->addAction(text);
        connect(item, &QAction::triggered, this,
                [this, command] { core_->systemCommand(command); });
    };
    add(QStringLiteral("Mi&nimize"), syscommand::kMinimize);
    add(QStringLiteral("&Close"), syscommand::kClose);
    // If string resource 101 is empty, the menu gets neither the separator nor an About entry.
    const QString about = QString::fromUtf8(resources::loadString(101));
    if (!about.isEmpty()) {
        systemMenu_->addSeparator();
        add(about, syscommand::kAbout);
    }
    auto* keys = new QAction(this);
    keys->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Space));
    // The window shortcut context makes Alt+Space work only while this window is active.
    keys->setShortcutContext(Qt::WindowShortcut);
    addAction(keys);
    connect(keys, &QAction::triggered, this,
            [this] { popupSystemMenu(mapToGlobal(QPoint(0, kTitleHeight))); });
}

void MainWindow::popupSystemMenu(QPoint globalPos) {
    // Nothing happens while the menu is already open.
    if (!systemMenu_->isVisible()) {
        systemMenu_->popup(globalPos);
    }
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Mouse) {
        // A right click below the title area is ignored, so it passes on to whatever handles it
        // next.
        if (event->pos().y() >= kTitleHeight) {
            event->ignore();
            return;
        }
        popupSystemMenu(event->globalPos());
    } else {
        // The menu key: under the title area, as Alt+Space.
        popupSystemMenu(mapToGlobal(QPoint(0, kTitleHeight)));
    }
    event->accept();
}

QAction* MainWindow::trayItem(int position) const {
    // Any position outside the menu's actions, or a missing menu, gives nullptr.
    if (!trayMenu() || position < 0 || position >= trayMenu()->actions().size()) {
        return nullptr;
    }
    return trayMenu()->actions().at(position);
}

void MainWindow::setTrayIcon(int icon) {
    // trayIcon_ changes only when the new icon was actually set.
    if (setIcon(skin::icon(icon))) {
        trayIcon_ = icon;
    }
}

void MainWindow::setTrayTip(const std::string& tip) {
    setTip(QString::fromStdString(tip));
}

void MainWindow::updateTrayIcon() {
    updateIcon();
}

void MainWindow::showTrayIcon(bool shown) {
    if (shown) {
        showIcon();
    } else {
        hideIcon();
    }
}

void MainWindow::setTrayItemEnabled(int position, bool enabled) {
    if (enabled) {
        enableItem(position);
    } else {
        disableItem(position);
    }
}

void MainWindow::setTrayItemChecked(int position, bool checked) {
    if (checked) {
        checkItem(position);
    } else {
        uncheckItem(position);
    }
}

void MainWindow::setTrayItemText(int position, const std::string& text) {
    setItemText(position, QString::fromStdString(text));
}

int MainWindow::trackDriveMenu(const std::vector<DriveItem>& items) {
    if (options_.driveMenu) {
        // A driveMenu given in the options replaces the popup entirely.
        return options_.driveMenu(items);
    }
    QMenu popup(this);
    skin::widgetstyle::styleMenu(popup);
    popup.addAction(QStringLiteral("USB Device Found:"))->setEnabled(false);
    for (std::size_t i = 0; i < items.size(); ++i) {
        QAction* item = popup.addAction(QString::fromStdString(items[i].text));
        // The stored value is 1-based: choosing the second drive returns 2. The disabled header
        // and a dismissed menu return 0.
        item->setData(static_cast<int>(i) + 1);
        item->setCheckable(items[i].checked);
        item->setChecked(items[i].checked);
        item->setEnabled(!items[i].greyed);
    }
    QAction* chosen = popup.exec(QCursor::pos());
    return chosen ? chosen->data().toInt() : 0;
}

// ---- Hiding, timer, quitting -------------------------------------------------------------------

void MainWindow::hideWindow() {
    // Set before the minimise so that code reacting to the state change sees the window as hidden
    // into the tray.
    hiddenInTray_ = true;
    // Into the notification area, or a normal minimise where the desktop has none.
    systemCommand(CommandMinimize);
}

void MainWindow::restoreWindow() {
    hiddenInTray_ = false;
    skin::TrayDialog::restoreFromTray(0, 0);
}

void MainWindow::setTimer(int periodMs) {
    // The period is recorded in every case. With manualTimer nothing is started, and fireTimer
    // drives the core instead.
    timerPeriod_ = periodMs;
    if (!options_.manualTimer) {
        timer_->start(periodMs);
    }
}

void MainWindow::stopTimer() {
    timerPeriod_ = 0;
    timer_->stop();
}

void MainWindow::fireTimer() {
    core_->timerFired();
}

void MainWindow::quit() {
    // Set first so that closeEvent and reject let the window close instead of hiding it into the
    // tray.
    quitting_ = true;
    stopTimer();
    if (devices_) {
        devices_->stop();
    }
    hide();
    QCoreApplication::quit();
}

void MainWindow::showAbout() {
    skin::AboutDialog(this).DoModal();
}

bool MainWindow::showVersionNotice() {
    if (options_.versionNotice) {
        return options_.versionNotice();
    }
    // Only a dialog result of 1 counts as true.
    return skin::VersionNoticeDialog(this).DoModal() == 1;
}

void MainWindow::anotherInstance() {
    core_->anotherInstance();
}

void MainWindow::deviceChanged() {
    core_->deviceChange();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept(); // Escape never closes the window
        return;
    }
    skin::CFxDialog::keyPressEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (quitting_) {
        event->accept();
        return;
    }
    // Ignoring the event keeps the window alive; closing means hiding into the tray, unless quit()
    // has begun.
    event->ignore();
    core_->hideIntoTray();
}

void MainWindow::reject() {
    // Dialog rejection hides into the tray as the close button does, and does nothing while
    // quitting.
    if (!quitting_) {
        core_->hideIntoTray();
    }
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange && core_) {
        const bool minimized = windowState() & Qt::WindowMinimized;
        if (minimized && !core_->trayMode()) {
            // Minimising hides as the close button does: the drive is released.
            QTimer::singleShot(0, this, [this] {
                if (!core_->trayMode()) {
                    core_->hideIntoTray();
                }
            });
        } else if (!minimized && isVisible() && core_->trayMode() && !quitting_) {
            // Back from a normal minimise (a desktop without a notification area): as a
            // double click on the icon would.
            QTimer::singleShot(0, this, [this] {
                // All three conditions are checked again when the deferred call runs, since the
                // window may have been hidden or minimised again in the meantime.
                if (core_->trayMode() && isVisible() && !(windowState() & Qt::WindowMinimized)) {
                    core_->anotherInstance();
                }
            });
        }
    }
    skin::CFxDialog::changeEvent(event);
}

} // namespace shell
