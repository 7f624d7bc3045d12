#pragma once
// The in-process ASPI for Win32 service: SCSI devices addressed by host adapter, target and
// LUN, reached through request blocks (aspisrb.h). Code that knows a device attaches its
// endpoint at an address; the library entry points (aspilibrary.h) serve the blocks.
#include <cstdint>
#include <memory>

#include "platform/scsiendpoint.h"

namespace platform::aspi {

// What SC_HA_INQUIRY reports of an adapter.
struct AdapterParameters {
    std::uint16_t alignmentMask = 0;
    bool residualSupported = false;
    std::uint8_t targets = 8;                // 16 for a wide adapter
    std::uint32_t maximumTransfer = 0x10000; // bytes
};

// Attaches (or with null, detaches) the device at an address. Attaching on an adapter past
// the current count adds adapters up to it.
void attachDevice(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun,
                  std::shared_ptr<ScsiEndpoint> endpoint);
// Adapters present (default 1, none attached yet); 0 makes the service report no adapters.
void setAdapterCount(std::uint8_t count);
void setAdapterParameters(std::uint8_t hostAdapter, const AdapterParameters& parameters);
// Detaches every device and restores one adapter with default parameters.
void resetService();

// The two entry points of the library.
// bits 8-15 status (SS_COMP, or SS_NO_ADAPTERS), bits 0-7 the number of adapters.
std::uint32_t GetASPI32SupportInfo();
// Serves one request block; returns its SRB_Status at return (SS_PENDING for a command that
// completes later and signals its event).
std::uint32_t SendASPI32Command(void* srb);

} // namespace platform::aspi
