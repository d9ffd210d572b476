// The description of a board the emulator starts: a small "key = value"
// text file (boards/<name>/board.conf) naming its firmware image, NVRAM
// seed, display modes and devices. Paths are relative to the file, but for
// drive images, which are relative to the platform's state directory.
//
// `pointer_driver = no` leaves the platform's pointer driver out (yes by
// default).
// `legacy_bios = yes` gives the board a compatibility BIOS whose BBS table
// lists the SATA drive, the USB stick and an embedded network device as
// legacy boot devices (emu/devices/legacy_bios_device.h).
// `legacy_device = TYPE [fails] DESCRIPTION` adds a device to that table
// (TYPE floppy, hdd, cdrom, usb, net or bev; with `fails` its boot returns
// to the firmware), from BBS index 11 on in the order of the lines.
// `driver_health = STATE STATE STATE dir=DIR [messages=N] [repair=fails]`
// adds the RAID controller whose driver reports its health (the states of
// the controller and its two member disks: healthy, repair, config, failed,
// reconnect or reboot; DIR the volume's host directory).
// `cmos = INDEX BYTE` sets a CMOS byte (0x0E-0x7F, past the clock) at every
// power-on, as the board's early firmware does with the processor's stock
// ratio (bytes 0x65 and 0x66).
// `oem_badge = FILE PLACEMENT X Y` adds an image (BMP or JPEG) to the board
// maker's badging service: drawn on the power-on logo screen at PLACEMENT
// (0-9, see uefi/protocol/oem_badging.h) with the offsets X and Y.
// `tpm_state = HEX` (56 hex digits: 24 state bytes and the flag word,
// little-endian) gives the board a TPM with that state record.
// A boot drive, one line each:
//   drive = KIND image=FILE size_mib=N dir=DIR [esp_guid=GUID]
// KIND nvme, sata or usb; FILE the image (created sparse when missing);
// DIR the host directory its file system shows; GUID the partition GUID a
// new image's EFI system partition gets; further settings (port=, model=,
// passwords) are described at ParseDrive.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "emu/devices/drive_config.h"
#include "emu/devices/driver_health_device.h"

namespace emu {

// A legacy boot device of a `legacy_device` line.
struct LegacyDeviceLine {
  uint16_t Type = 0;
  std::string Description;
  bool Fails = false;
};

struct DisplayMode {
  uint32_t Width = 0;
  uint32_t Height = 0;
};

struct OemBadgeConfig {
  std::string Image;  // the image file
  uint32_t Placement = 0;
  uint32_t X = 0, Y = 0;
};

struct BoardDescription {
  std::string Name = "reference";
  std::string FirmwareImage;  // .fd
  std::string NvramSeed;      // seed applied at the first power-on
  std::vector<std::string> FormPackages;  // package lists of the board's form drivers
  std::vector<std::string> DynamicFormPackages;  // form drivers started by a script's "hii add"
  std::vector<DisplayMode> DisplayModes;
  DisplayMode StartMode{1024, 768};
  uint64_t TscHz = 3000000000ULL;
  uint32_t BootMode = 0;  // HOB hand-off boot mode
  bool PointerDriver = true;  // the platform's pointer driver is installed
  bool LegacyBios = false;    // a compatibility BIOS with the drives as legacy devices
  std::vector<LegacyDeviceLine> LegacyDevices;  // further devices of its BBS table
  std::vector<DriveConfig> Drives;
  // "atapi = PORT [model=TEXT]": packet devices on the chipset's SATA ports.
  std::vector<AtapiConfig> AtapiDevices;
  // Fixed readings of the board's information providers in place of the
  // simulated ones: "sensor = ID VALUE" (a sensor id or fan channel of
  // SENSOR_PROTOCOL), "voltage_reader = N MV" (N 0-5: the readers in the
  // order of VoltageReaderGuids), "platform_register = INDEX BYTE".
  std::map<uint32_t, int32_t> SensorReadings;
  std::map<uint32_t, uint64_t> VoltageReaders;
  std::map<uint32_t, uint8_t> PlatformRegisters;
  std::map<uint8_t, uint8_t> CmosBytes;
  std::vector<OemBadgeConfig> OemBadges;
  // "os_indications = N": "OsIndications" as the first power-on finds it
  // (bit 0 asks for the firmware's setup).
  uint64_t OsIndications = 0;
  bool HasOsIndications = false;
  // "setup_request_hob = N": a GUID HOB whose byte N (not 0) asks for setup,
  // at every power-on.
  uint8_t SetupRequestHob = 0;
  bool HasSetupRequestHob = false;
  DriverHealthConfig DriverHealth;
  bool HasDriverHealth = false;
  std::vector<uint8_t> TpmState;  // empty: no TPM
};

// Parses `text` (the contents of a board.conf in directory `dir`). Unknown
// keys and malformed lines are errors: false, with `error` naming the line.
bool ParseBoardDescription(const std::string& text, const std::string& dir, BoardDescription* out,
                           std::string* error);
bool LoadBoardDescription(const std::string& path, BoardDescription* out, std::string* error);

}  // namespace emu
