#pragma once
// The request blocks of ASPI for Win32, byte-packed as the interface lays them out. Pointer
// fields are 4 bytes wide: SRB_BufPointer carries a direct-buffer token (directbuffers.h) and
// SRB_PostProc the handle of the completion event.
#include <cstddef>
#include <cstdint>

namespace platform::aspi {

// SRB_Cmd.
inline constexpr std::uint8_t SC_HA_INQUIRY = 0x00;
inline constexpr std::uint8_t SC_GET_DEV_TYPE = 0x01;
inline constexpr std::uint8_t SC_EXEC_SCSI_CMD = 0x02;

// SRB_Status.
inline constexpr std::uint8_t SS_PENDING = 0x00;
inline constexpr std::uint8_t SS_COMP = 0x01;
inline constexpr std::uint8_t SS_ABORTED = 0x02;
inline constexpr std::uint8_t SS_ERR = 0x04;
inline constexpr std::uint8_t SS_INVALID_CMD = 0x80;
inline constexpr std::uint8_t SS_INVALID_HA = 0x81;
inline constexpr std::uint8_t SS_NO_DEVICE = 0x82;
inline constexpr std::uint8_t SS_INVALID_SRB = 0xE0;
inline constexpr std::uint8_t SS_NO_ADAPTERS = 0xE8;

// SRB_Flags.
inline constexpr std::uint8_t SRB_POSTING = 0x01;
inline constexpr std::uint8_t SRB_ENABLE_RESIDUAL_COUNT = 0x04;
inline constexpr std::uint8_t SRB_DIR_IN = 0x08;
inline constexpr std::uint8_t SRB_DIR_OUT = 0x10;
inline constexpr std::uint8_t SRB_EVENT_NOTIFY = 0x40;

// SRB_HaStat.
inline constexpr std::uint8_t HASTAT_OK = 0x00;
inline constexpr std::uint8_t HASTAT_COMMAND_TIMEOUT = 0x0B; // the target gave no answer in time
inline constexpr std::uint8_t HASTAT_SEL_TO = 0x11;
inline constexpr std::uint8_t HASTAT_DO_DU = 0x12;

#pragma pack(push, 1)
struct SRB_HAInquiry {
    std::uint8_t SRB_Cmd; // SC_HA_INQUIRY
    std::uint8_t SRB_Status;
    std::uint8_t SRB_HaId; // adapter asked about
    std::uint8_t SRB_Flags;
    std::uint32_t SRB_Hdr_Rsvd;
    std::uint8_t HA_Count;   // adapters present
    std::uint8_t HA_SCSI_ID; // the adapter's own target id
    std::uint8_t HA_ManagerId[16];
    std::uint8_t HA_Identifier[16];
    std::uint8_t HA_Unique[16]; // 0-1 alignment mask, 2 residual, 3 targets, 4-7 max transfer
    std::uint16_t HA_Rsvd1;
};

struct SRB_ExecSCSICmd {
    std::uint8_t SRB_Cmd; // SC_EXEC_SCSI_CMD
    std::uint8_t SRB_Status;
    std::uint8_t SRB_HaId;
    std::uint8_t SRB_Flags; // direction, residual count, event notification
    std::uint32_t SRB_Hdr_Rsvd;
    std::uint8_t SRB_Target;
    std::uint8_t SRB_Lun;
    std::uint16_t SRB_Rsvd1;
    std::uint32_t SRB_BufLen;     // data length; the residual after the command when asked
    std::uint32_t SRB_BufPointer; // direct-buffer token of the data
    std::uint8_t SRB_SenseLen;    // sense bytes wanted in, returned out
    std::uint8_t SRB_CDBLen;
    std::uint8_t SRB_HaStat;
    std::uint8_t SRB_TargStat;
    std::uint32_t SRB_PostProc; // completion event handle with SRB_EVENT_NOTIFY
    std::uint8_t SRB_Rsvd2[20];
    std::uint8_t CDBByte[16];
    std::uint8_t SenseArea[16]; // at least SRB_SenseLen bytes follow in the caller's block
};
#pragma pack(pop)

static_assert(sizeof(SRB_HAInquiry) == 60);
static_assert(offsetof(SRB_HAInquiry, HA_Unique) == 42);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_BufLen) == 12);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_BufPointer) == 16);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_SenseLen) == 20);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_PostProc) == 24);
static_assert(offsetof(SRB_ExecSCSICmd, SenseArea) == 64);

inline constexpr std::size_t kSenseAreaOffset = 64;

} // namespace platform::aspi
