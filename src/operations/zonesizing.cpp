/*
 * Turns a chosen size into a zone layout. The tabbed dialog's slider and the main window's sizing
 * form each fill a ZoneRequest, and both end in layoutOrRefuse, which builds the ZoneLayout and
 * control block and refuses any layout whose zones cannot hold a file system. SizeSlider maps
 * positions of about 5 MB to public megabytes and back. The password and hint are read only when a
 * secure zone is asked for, and the block is wiped when a later step refuses it.
 */
#include "operations/zonesizing.h"

#include <algorithm>
#include <optional>

#include "disk/fatgeometry.h"
#include "operations/passwordentry.h"
#include "operations/secret.h"
#include "resources/strings.h"

namespace operations {

namespace {

constexpr int kTextSecureMinimum = 472;
constexpr int kSizingTitleBitmap = 343;

// Holds zone layouts and blocks for a shown error: one that cannot be built leaves nothing.
int layoutOrRefuse(frontend::FrontEnd& ui, const device::ZoneRequest& request,
                   device::ZoneLayout& layout, device::ControlBlock& block) {
    if (device::buildZoneLayout(request, layout, block) != device::ZoneLayoutResult::Ok) {
        showInvalidCapacity(ui);
        return -1;
    }
    // A zone too small for its file system is refused before the drive is told of it: the
    // drive would otherwise be left with a zone that cannot be formatted.
    for (int i = 0; i < layout.zoneCount && i < 2; ++i) {
        if (!disk::fatGeometry(layout.sizes[i]).fits) {
            frontend::SystemMessage box;
            box.text = zoneTooSmallText(layout.sizes[i]);
            // The layout and block are wiped before the message, so a refused layout keeps nothing
            // of what was built.
            wipeBytes(&layout, sizeof layout);
            wipeBytes(block, sizeof block);
            box.caption = "Zentrik - Device Error";
            box.icon = frontend::BoxIcon::Error;
            ui.messageBox(box);
            return -1;
        }
    }
    return 0;
}

} // namespace

std::string zoneTooSmallText(std::uint32_t zoneSectors) {
    return "A zone of " + std::to_string(zoneSectors) +
           " sectors is too small for its file system; each zone needs at least " +
           std::to_string(disk::SmallestVolumeSectors()) +
           " sectors. Choose a smaller secure zone or none.";
}

bool capacityValid(std::uint32_t diskLastSector) {
    // One 5 MB step needs a last sector of at least 10240 (5 × 2048).
    return diskLastSector != 0 && diskLastSector != 0xFFFFFFFFu &&
           megabytes(diskLastSector) >= kSliderStepMb;
}

void showInvalidCapacity(frontend::FrontEnd& ui) {
    frontend::SystemMessage box;
    box.text = "Capacity detect invalid, Please plug-out and plug-out for device re-enumeration";
    box.caption = "Zentrik - Device Error";
    box.icon = frontend::BoxIcon::Error;
    ui.messageBox(box);
}

bool SizeSlider::setup(std::uint32_t diskTotalMb) {
    // The range is kept in 32 bits: a 16-bit maximum would wrap for disks above 320 GB.
    const std::uint32_t newMaximum = diskTotalMb / kSliderStepMb;
    if (newMaximum == 0) {
        return false;
    }
    totalMb = diskTotalMb;
    maximum = newMaximum;
    // Worked: a 1000 MB disk gives maximum 200 and minimum ceil(200 × 10 / 1000) = 2, with the
    // product taken in 64 bits; a thumb already placed is pulled into the new range.
    const std::uint64_t scaled = std::uint64_t{maximum} * 10;
    minimum = static_cast<std::uint32_t>((scaled + totalMb - 1) / totalMb);
    position = std::clamp(position, minimum, maximum);
    return true;
}

void SizeSlider::place(std::uint32_t presentedMb) {
    // A zone as large as the disk, or larger, means one zone, so the thumb goes straight to the
    // maximum.
    if (presentedMb >= totalMb) {
        position = maximum;
        return;
    }
    // Ceiling of (total − presented) × maximum / total: with 1000 MB, maximum 200 and 400 MB
    // presented, (600 × 200 + 999) / 1000 = 120, whose publicMb is 600 again.
    const std::uint64_t scaled = std::uint64_t{totalMb - presentedMb} * maximum;
    moveTo(static_cast<std::uint32_t>((scaled + totalMb - 1) / totalMb));
}

void SizeSlider::moveTo(std::uint32_t newPosition) {
    position = std::clamp(newPosition, minimum, maximum);
}

std::uint32_t SizeSlider::publicMb() const {
    // Before setup the range is 0; the whole disk is reported instead of dividing by 0.
    if (maximum == 0) {
        return totalMb;
    }
    return static_cast<std::uint32_t>(std::uint64_t{position} * totalMb / maximum);
}

std::uint32_t SizeSlider::shownPublicMb() const {
    const std::uint32_t mb = publicMb();
    // Below the maximum, 603 MB shows as 600 and the secure text as 1000 − 600 = 400; at the
    // maximum the exact total is shown.
    return atMaximum() ? mb : mb - mb % kSliderStepMb;
}

std::string SizeSlider::publicText() const {
    return "Public Size: " + std::to_string(shownPublicMb()) + " MB";
}

std::string SizeSlider::secureText() const {
    return "Secure Size: " + std::to_string(totalMb - shownPublicMb()) + " MB";
}

int buildSliderLayoutBlock(frontend::FrontEnd& ui, const frontend::PanelValues& panel,
                           const SizeSlider& slider, bool factoryDefault,
                           std::uint32_t diskLastSector, device::ZoneLayout& layout,
                           device::ControlBlock& block) {
    device::ZoneRequest request;
    request.diskLastSector = diskLastSector;
    request.variant = device::LayoutVariant::OperationsDialog;
    // One zone: no field is read, and the request carries no public size, password or hint.
    if (factoryDefault || slider.atMaximum()) {
        return layoutOrRefuse(ui, request, layout, block);
    }
    std::optional<std::string> password =
        ReadEntry(ui, panel.password, "Password", kCheckLettersAndDigits);
    if (!password) {
        return -1;
    }
    // From here every return wipes the password, and after the next guard the confirmation too.
    WipeOnExit guardPassword(*password);
    std::optional<std::string> confirmation =
        ReadEntry(ui, panel.confirmation, "Confirm New Password", kCheckLettersAndDigits);
    if (!confirmation) {
        return -1;
    }
    WipeOnExit guardConfirmation(*confirmation);
    if (!panelPasswordsEqual(ui, *password, *confirmation)) {
        return -1;
    }
    // A refused hint has shown its message but does not stop the layout; an empty hint is sent
    // instead.
    std::optional<std::string> hint = ReadEntry(ui, panel.hint, "New Password Hint", kCheckNone);
    request.publicMb = slider.publicMb();
    request.secureZone = true;
    request.password = *password;
    request.hint = hint ? std::string_view(*hint) : std::string_view();
    if (layoutOrRefuse(ui, request, layout, block) != 0) {
        return -1;
    }
    if (password->empty() && !confirmEmptyPasswordInPanel(ui)) {
        // Declining the empty password throws away the built layout and block.
        wipeBytes(&layout, sizeof layout);
        wipeBytes(block, sizeof block);
        return -1;
    }
    return 0;
}

bool CheckSizes(frontend::FrontEnd& ui, frontend::SizingForm& form) {
    const std::int64_t total = form.totalMb;
    // Signed 64-bit values keep total − secure from wrapping; a secure size above the disk is
    // first cut to the disk.
    std::int64_t secure = std::clamp<std::int64_t>(form.secureMb, 0, total);
    std::int64_t publicMb = total - secure;
    // Worked: total 1000 with secure 990 leaves public 10, so secure becomes 984; a 10 MB disk
    // gets secure 0.
    if (publicMb < kMinimumZoneMb) {
        // A disk below 16 MB cannot keep both minimums: it gets one zone.
        secure = std::max<std::int64_t>(total - kMinimumZoneMb, 0);
    } else if (secure >= 1 && secure < kMinimumZoneMb) {
        // Total 1000 with secure 10: public 990 passes but secure is below 16, so question 472 is
        // asked; OK raises it to min(16, 984) = 16.
        frontend::SkinnedMessage question;
        question.text = resources::loadString(kTextSecureMinimum);
        question.titleBitmap = kSizingTitleBitmap;
        question.iconBitmap = 441;
        question.singleButton = false;
        if (ui.showMessage(question) != frontend::IDOK) {
            // Any other answer keeps the form open with the clamped value written back.
            form.secureMb = static_cast<std::uint32_t>(secure);
            return false;
        }
        secure = std::min<std::int64_t>(kMinimumZoneMb, total - kMinimumZoneMb);
    }
    form.secureMb = static_cast<std::uint32_t>(secure);
    return acceptSizingPasswords(ui, form);
}

int buildFormLayoutBlock(frontend::FrontEnd& ui, std::uint32_t totalMb, std::uint32_t secureMb,
                         std::uint32_t diskLastSector, const std::string& password,
                         const std::string& hint, device::ZoneLayout& layout,
                         device::ControlBlock& block) {
    device::ZoneRequest request;
    request.diskLastSector = diskLastSector;
    request.variant = device::LayoutVariant::MainWindow;
    if (secureMb != 0) {
        // A secure zone as large as the disk would leave no public zone, so it gets the capacity
        // message.
        if (secureMb >= totalMb) {
            showInvalidCapacity(ui);
            return -1;
        }
        request.publicMb = totalMb - secureMb;
        request.secureZone = true;
        request.password = password;
        request.hint = hint;
    }
    return layoutOrRefuse(ui, request, layout, block);
}

} // namespace operations
