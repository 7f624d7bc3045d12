// The operations dialog's entry points and its information panel: caption, Proceed, the
// information text and its blinking, the password fields made while their panel is open, the
// size slider of the resize panel, and the run started by Proceed.
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <algorithm>

#include "device/transport.h"
#include "operations/zonesizing.h"
#include "opswindow/blinkingedit.h"
#include "opswindow/dialogstyle.h"
#include "opswindow/operationsdialog.h"

namespace opswindow {

using operations::Operation;

namespace {

struct PanelTexts {
    Operation op;
    const char* caption;
    const char* proceed;
    const char* information;
    bool blinks;
};
constexpr PanelTexts kPanels[] = {
    {Operation::Login, "Login Information", "Proceed to Login",
     "Access to the SECURE Zone by logging in", false},
    {Operation::ChangePassword, "Change Password Information", "Proceed to Change Password",
     "Replace with the new password", false},
    {Operation::Resize, "Resize Disk Information", "Proceed to Resize Disk",
     "Resize the disk to a ONE or TWO zone disk, ALL DATA WILL BE ERASE", true},
    {Operation::Format, "Format Information", "Proceed to Format",
     "Format will ERASE ALL DATA in the CURRENT ZONE. ", true},
    {Operation::BootDisk, "Bootability Information", "Proceed to Create Bootable drive",
     "Create a corvane USB boot disk. )", false},
    {Operation::FactoryDefault, "Factory Default Information",
     "Proceed to Restore to Factory Default",
     "Restore to factory default will ERASE ALL DATA in the DRIVE.", true},
};

constexpr int kResizeFields[] = {
    OperationsDialog::kResizePassword,     OperationsDialog::kResizePasswordLabel,
    OperationsDialog::kResizeConfirmation, OperationsDialog::kResizeConfirmationLabel,
    OperationsDialog::kResizeHint,         OperationsDialog::kResizeHintLabel,
};

QRect fromEdges(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}

} // namespace

// ---- Panel ----

void OperationsDialog::ClosePanel() {
    destroyPanelFields();
    for (int id : kResizeFields) {
        controls_[id]->hide();
    }
    for (int id : {kSizeSlider, kPublicSize, kSecureSize}) {
        controls_[id]->hide();
    }
    infoGroup_->setTitle(QStringLiteral("Information"));
    proceed_->setText(QStringLiteral("Proceed"));
    proceed_->hide();
    // A warning has no meaning once its panel is gone.
    setBlinking(false);
    panel_ = 0;
}

void OperationsDialog::setBlinking(bool on) {
    information_->setTextBlinking(on);
}

void OperationsDialog::openPanel(Operation op) {
    for (const PanelTexts& texts : kPanels) {
        if (texts.op != op) {
            continue;
        }
        infoGroup_->setTitle(QString::fromLatin1(texts.caption));
        proceed_->setText(QString::fromLatin1(texts.proceed));
        information_->setText(QString::fromLatin1(texts.information));
        setBlinking(texts.blinks);
    }
    state_.current = op;
    proceed_->show();
    proceed_->setEnabled(true);
    panel_ = static_cast<int>(op);
    if (QWidget* first = panelFirstField()) {
        first->setFocus();
    }
}

void OperationsDialog::destroyPanelFields() {
    for (QWidget* field : panelFields_) {
        if (auto* edit = qobject_cast<QLineEdit*>(field)) {
            edit->clear(); // no typed password stays in the widget's memory
        } else if (auto* box = qobject_cast<QPlainTextEdit*>(field)) {
            box->clear();
        }
        field->hide();
        field->deleteLater();
    }
    panelFields_.clear();
    password_ = nullptr;
    hintButton_ = nullptr;
    storedHint_ = nullptr;
    newPassword_ = nullptr;
    confirmation_ = nullptr;
    newHint_ = nullptr;
}

// A field's caption of a password panel at `place`, its words level with the line of the field
// at `line` as far as its place allows.
QLabel* OperationsDialog::caption(const QString& text, const QRect& place, const QRect& line) {
    auto* label = new QLabel(text, this);
    label->setGeometry(place);
    label->setWordWrap(true);
    label->setProperty("role", QLatin1String(dialogstyle::kCaption));
    label->ensurePolished();
    const int room = std::max(0, place.height() - label->heightForWidth(place.width()));
    const int shift = 2 * (line.center().y() - place.center().y());
    label->setContentsMargins(0, std::clamp(shift, 0, room), 0, std::clamp(-shift, 0, room));
    return label;
}

// The password fields of the login and change-password panels, at their places in the panel.
void OperationsDialog::createLoginFields() {
    password_ = new QLineEdit(this);
    password_->setGeometry(fromEdges(185, 265, 285, 290));
    auto* label =
        caption(QStringLiteral("Password:"), fromEdges(100, 270, 180, 300), password_->geometry());
    password_->setTextMargins(5, 0, 5, 0);
    hintButton_ = new QPushButton(QStringLiteral("Hint>>"), this);
    hintButton_->setGeometry(fromEdges(100, 310, 150, 330));
    storedHint_ = new QLabel(this);
    storedHint_->setGeometry(fromEdges(185, 305, 380, 370));
    panelFields_ = {label, password_, hintButton_, storedHint_};
    preparePasswordFields();
}

// What both password panels share: the first password masked and empty, the hint button, and
// the stored hint shown only on request.
void OperationsDialog::preparePasswordFields() {
    password_->setEchoMode(QLineEdit::Password);
    password_->setMaxLength(8);
    password_->clear();
    hintButton_->setAutoDefault(false);
    hintButton_->setObjectName(QStringLiteral("hintButton"));
    connect(hintButton_, &QPushButton::clicked, this, [this] { hintClicked(); });
    storedHint_->setText(QString::fromStdString(state_.storedHint));
    storedHint_->setWordWrap(true);
    storedHint_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    storedHint_->setObjectName(QStringLiteral("storedHint"));
    storedHint_->setEnabled(false);
    storedHint_->hide();
    for (QWidget* field : panelFields_) {
        field->show();
    }
    storedHint_->hide();
}

void OperationsDialog::createChangePasswordFields() {
    password_ = new QLineEdit(this);
    password_->setGeometry(fromEdges(110, 225, 210, 250));
    auto* oldLabel = caption(QStringLiteral("Old Password:"), fromEdges(20, 225, 100, 260),
                             password_->geometry());
    password_->setTextMargins(20, 0, 20, 0);
    hintButton_ = new QPushButton(QStringLiteral("Hint>>"), this);
    hintButton_->setGeometry(fromEdges(220, 230, 260, 250));
    storedHint_ = new QLabel(this);
    storedHint_->setGeometry(fromEdges(265, 225, 405, 290));
    newPassword_ = new QLineEdit(this);
    newPassword_->setGeometry(fromEdges(110, 275, 210, 300));
    auto* newLabel = caption(QStringLiteral("New Password:"), fromEdges(20, 280, 105, 310),
                             newPassword_->geometry());
    confirmation_ = new QLineEdit(this);
    confirmation_->setGeometry(fromEdges(110, 325, 210, 350));
    auto* confirmLabel = caption(QStringLiteral("Confirm New Password:"),
                                 fromEdges(20, 325, 105, 355), confirmation_->geometry());
    newHint_ = new HintEdit(40, this);
    newHint_->setGeometry(fromEdges(265, 295, 405, 355));
    // The caption stands level with the box's first line.
    auto* hintLabel = caption(QStringLiteral("New Hint:"), fromEdges(220, 295, 265, 325),
                              fromEdges(265, 295, 405, 320));
    panelFields_ = {oldLabel,     password_,    hintButton_,   storedHint_, newLabel,
                    newPassword_, confirmLabel, confirmation_, hintLabel,   newHint_};
    for (QLineEdit* edit : {newPassword_, confirmation_}) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setMaxLength(8);
        edit->setTextMargins(20, 0, 20, 0);
    }
    preparePasswordFields();
}

// ---- Entry points ----

void OperationsDialog::loginClicked() {
    ClosePanel();
    if (state_.loggedIn) {
        runNow(Operation::Logoff);
        return;
    }
    createLoginFields();
    openPanel(Operation::Login);
}

void OperationsDialog::changePasswordClicked() {
    ClosePanel();
    createChangePasswordFields();
    openPanel(Operation::ChangePassword);
}

void OperationsDialog::writeProtectClicked() {
    ClosePanel();
    runNow(state_.writeProtected ? Operation::WriteProtectOff : Operation::WriteProtectOn);
}

void OperationsDialog::resizeClicked() {
    ClosePanel();
    openResizePanel();
}

void OperationsDialog::formatClicked() {
    ClosePanel();
    openPanel(Operation::Format);
}

void OperationsDialog::bootDiskClicked() {
    // Declining the licence leaves the dialog as it was.
    if (!acceptFreeDosLicence()) {
        return;
    }
    ClosePanel();
    openPanel(Operation::BootDisk);
}

void OperationsDialog::factoryDefaultClicked() {
    ClosePanel();
    openPanel(Operation::FactoryDefault);
}

void OperationsDialog::openResizePanel() {
    if (runner_.IdentifySizes() == device::kNoResponse) {
        runner_.ReportNoResponse();
        return;
    }
    operations::SizeSlider& sizes = runner_.slider();
    const std::uint32_t totalMb = operations::megabytes(state_.diskLastSector);
    if (!operations::capacityValid(state_.diskLastSector) || !sizes.setup(totalMb)) {
        // The panel still opens with the range it had.
        operations::showInvalidCapacity(*this);
    }
    sizes.place(operations::megabytes(state_.zoneLastSector));
    {
        const QSignalBlocker quiet(slider_);
        slider_->setRange(static_cast<int>(sizes.minimum), static_cast<int>(sizes.maximum));
        slider_->setValue(static_cast<int>(sizes.position));
    }
    // The texts show the sizes of the position the slider was placed at, as after any move.
    showSizes();
    for (int id : {kResizePassword, kResizeConfirmation, kResizeHint}) {
        static_cast<QLineEdit*>(controls_[id])->clear();
    }
    for (int id : kResizeFields) {
        controls_[id]->show();
        controls_[id]->setEnabled(sizes.passwordFieldsEnabled());
    }
    for (int id : {kSizeSlider, kPublicSize, kSecureSize}) {
        controls_[id]->show();
    }
    openPanel(Operation::Resize);
}

void OperationsDialog::showSizes() {
    const operations::SizeSlider& sizes = runner_.slider();
    controls_[kPublicSize]->setProperty("text", QString::fromStdString(sizes.publicText()));
    controls_[kSecureSize]->setProperty("text", QString::fromStdString(sizes.secureText()));
    for (int id : kResizeFields) {
        controls_[id]->setEnabled(sizes.passwordFieldsEnabled());
    }
}

void OperationsDialog::hintClicked() {
    if (storedHint_ == nullptr) {
        return;
    }
    storedHint_->setVisible(!storedHint_->isVisible());
}

frontend::PanelValues OperationsDialog::panelValues() {
    frontend::PanelValues values;
    auto text = [](const auto* edit) {
        return edit != nullptr ? edit->text().toStdString() : std::string();
    };
    switch (panel_) {
    case static_cast<int>(Operation::Login):
        values.password = text(password_);
        break;
    case static_cast<int>(Operation::ChangePassword):
        values.oldPassword = text(password_);
        values.newPassword = text(newPassword_);
        values.confirmation = text(confirmation_);
        values.hint = text(newHint_);
        break;
    case static_cast<int>(Operation::Resize):
        values.password = text(static_cast<QLineEdit*>(controls_[kResizePassword]));
        values.confirmation = text(static_cast<QLineEdit*>(controls_[kResizeConfirmation]));
        // The hint field takes any length; the drive keeps 40 characters.
        values.hint =
            static_cast<QLineEdit*>(controls_[kResizeHint])->text().left(40).toStdString();
        values.sliderPosition = slider_->value();
        break;
    default:
        break;
    }
    return values;
}

void OperationsDialog::proceedClicked() {
    if (panel_ == 0 || state_.current == Operation::None) {
        return;
    }
    runNow(state_.current);
}

// Runs one operation now, with the window held off the drive until it has ended.
int OperationsDialog::runNow(Operation op) {
    if (running()) {
        return 0;
    }
    state_.current = op;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The run goes to a worker thread; the window keeps painting and holds input off meanwhile.
    const int result = runOperation([this](frontend::FrontEnd&) { return runner_.RunOperation(); });
    QApplication::restoreOverrideCursor();
    // A run from a panel that failed keeps its code and panel, so Proceed can try again.
    if (panel_ == 0) {
        state_.current = Operation::None;
    }
    return result;
}

} // namespace opswindow
