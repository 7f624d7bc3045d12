// Renders the operations dialog: with no drive, on an emulated drive with both tabs and each
// panel open, and with two drives to choose from.
// argv[1]: output folder; argv[2]: scale (2 writes the @2x files).
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "device/drivecontext.h"
#include "emulator/emulateddrive.h"
#include "frontend/recordingfrontend.h"
#include "operations/operationstate.h"
#include "opswindow/dialogclock.h"
#include "opswindow/operationsdialog.h"
#include "platform/drivemap.h"

namespace {

using D = opswindow::OperationsDialog;

// A scratch prefix so that the pictures never touch the user's own.
std::string makePrefix() {
    char pattern[] = "/tmp/zentrik-shots-XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    for (auto [name, sub] : {std::pair{"HOME", "/home"},
                             {"XDG_DATA_HOME", "/data"},
                             {"XDG_CONFIG_HOME", "/config"},
                             {"ZENTRIK_PREFIX", "/prefix"},
                             {"ZENTRIK_SYS_BLOCK", "/no-host-disks"}}) {
        std::filesystem::create_directories(root + sub);
        ::setenv(name, (root + sub).c_str(), 1);
    }
    return root;
}

// The licence is taken as agreed, so that the boot disk panel opens.
class Messages : public frontend::RecordingFrontEnd {
public:
    bool acceptFreeDosLicence() override { return true; }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    const std::string out = argv[1];
    const std::string suffix = argc > 2 && std::string(argv[2]) == "2" ? "@2x" : "";
    const std::string root = makePrefix();
    QApplication app(argc, argv);
    int status = 0;
    {
        emulator::CreateOptions options;
        options.sectors = 2000ull * 2048;
        std::string error;
        auto plug = [&](const std::string& id) {
            options.driveId = id;
            const std::string image = root + "/" + id + ".img";
            return emulator::EmulatedDrive::create(image, options, error) &&
                   platform::DriveMap::plugEmulated(image, 0, error) != 0;
        };
        platform::installDriveMap();
        Messages messages;
        opswindow::QtDialogClock clock;
        auto setupFor = [&](device::DriveContext& drive, operations::OperationState& state) {
            drive.transportKind = device::kTransportAspi;
            opswindow::DialogSetup setup;
            setup.drive = &drive;
            setup.state = &state;
            setup.messages = &messages;
            setup.clock = &clock;
            setup.followDriveMap = false;
            setup.startProgram = [](const std::string&) { return true; };
            return setup;
        };
        auto save = [&](QWidget& window, const std::string& name) {
            QApplication::processEvents();
            if (!window.grab().save(QString::fromStdString(out + "/" + name + suffix + ".png"))) {
                status = 1;
            }
        };
        // Nothing plugged in: the device box says so and every operation is off.
        {
            device::DriveContext drive;
            operations::OperationState state(operations::Variant::OperationsDialog);
            D empty(setupFor(drive, state));
            empty.show();
            save(empty, "102-no-drive");
            empty.hide();
        }
        if (!plug("VELMO01")) {
            return 1;
        }
        platform::installDriveMap();
        device::DriveContext drive;
        operations::OperationState state(operations::Variant::OperationsDialog);
        opswindow::DialogSetup setup = setupFor(drive, state);
        D dialog(std::move(setup));
        dialog.show();
        auto shoot = [&](const std::string& name) { save(dialog, name); };
        auto click = [&dialog](int id) { dialog.button(id)->click(); };
        // Two zones, the public one shown: every Security operation is usable.
        dialog.selectTab(1);
        click(D::kFactoryDefault);
        click(D::kProceed);
        dialog.selectTab(0);
        click(D::kResize);
        dialog.sizeSlider()->setValue(dialog.sizeSlider()->maximum() * 3 / 4);
        for (int id : {D::kResizePassword, D::kResizeConfirmation}) {
            static_cast<QLineEdit*>(dialog.control(id))->setText("velmo1");
        }
        static_cast<QLineEdit*>(dialog.control(D::kResizeHint))->setText("the blue one");
        click(D::kProceed);
        shoot("102-security");
        click(D::kLogin);
        dialog.panelPassword()->setText("velmo");
        dialog.hintButton()->click();
        shoot("102-login");
        click(D::kChangePassword);
        dialog.panelPassword()->setText("velmo1");
        dialog.newPasswordField()->setText("velmo2");
        dialog.confirmationField()->setText("velmo2");
        dialog.newHintField()->setText("the blue one");
        shoot("102-change-password");
        // Logged in, so that resize is usable and shows the secure zone's share.
        click(D::kLogin);
        dialog.panelPassword()->setText("velmo1");
        click(D::kProceed);
        click(D::kResize);
        static_cast<QLineEdit*>(dialog.control(D::kResizePassword))->setText("velmo1");
        static_cast<QLineEdit*>(dialog.control(D::kResizeConfirmation))->setText("velmo1");
        static_cast<QLineEdit*>(dialog.control(D::kResizeHint))->setText("the blue one");
        shoot("102-resize");
        dialog.ClosePanel();
        dialog.showInformation("");
        dialog.selectTab(1);
        shoot("102-utilities");
        click(D::kFormat);
        shoot("102-format");
        click(D::kFactoryDefault);
        shoot("102-factory-default");
        // The boot disk needs the public zone: Login while logged in logs off.
        dialog.selectTab(0);
        click(D::kLogin);
        dialog.selectTab(1);
        click(D::kBootDisk);
        shoot("102-boot-disk");
        dialog.hide();
        // A second drive: the device box waits for a choice.
        if (!plug("VELMO02")) {
            return 1;
        }
        platform::installDriveMap();
        device::DriveContext second;
        operations::OperationState secondState(operations::Variant::OperationsDialog);
        D several(setupFor(second, secondState));
        several.show();
        save(several, "102-several-drives");
        several.hide();
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return status;
}
