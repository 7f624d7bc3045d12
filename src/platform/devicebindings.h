#pragma once
// What a device path "\\.\X:" opens. In order: a letter bound in-process to an endpoint factory
// (tests, tools), the environment setting ZENTRIK_DEVICE_<X>=/dev/sdX (a real disk driven with
// SG_IO), then the resolver the drive map installs.
#include <functional>
#include <memory>
#include <string>

#include "platform/handles.h"
#include "platform/scsiendpoint.h"

namespace platform {

using EndpointFactory = std::function<std::shared_ptr<ScsiEndpoint>()>;
using DeviceResolver = std::function<std::shared_ptr<DeviceObject>(char letter)>;

// Binds a letter (either case) to a factory called once per open; an empty factory unbinds.
void bindDeviceLetter(char letter, EndpointFactory factory);
void unbindDeviceLetter(char letter);
// Installs the resolver consulted after the bindings; an empty function removes it.
void setDeviceResolver(DeviceResolver resolver);

// "\\.\E:" (letter of either case) -> 'E'. False for anything else.
bool parseDevicePath(const std::string& path, char& letter);

// The object a device path of this letter opens, or null with the last error set
// (ERROR_FILE_NOT_FOUND when nothing is bound, the host's reason when a disk does not open).
std::shared_ptr<DeviceObject> openDeviceLetter(char letter);

} // namespace platform
