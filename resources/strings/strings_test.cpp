// Checks of the setup driver's UNI string source: every string in all nine
// languages, translations that keep the English text's format specifiers,
// escapes and outer blanks, and the ids that code refers to by number.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The order counts: the source's #langdef tags are compared with this list as a whole, so a new
// language has to be added here at the same place as in the source. The size of the list is also
// the number of texts a string must have.
const std::vector<std::string> kLanguages = {"en-US", "fr-FR", "zh-TW", "zh-CN", "ja-JP",
                                             "de-DE", "es-ES", "ru-RU", "ko-KR"};

// Ids from here on are given out to strings that no code keys on by number.
constexpr uint32_t kFirstFreeId = 0x02D0;

// One row of the id plan. English is UTF-8 text, which Decode() turns into code points before it
// is compared with the en-US text of the string that carries Id. Name has to match as well, so
// renaming a string in the source means changing its row too.
struct ExpectedString {
  uint32_t Id;
  const char* Name;
  const char* English;
};

// The strings that code, the setup database and the board tables name by
// their number, with the English text each id must carry.
const ExpectedString kNumberedStrings[] = {
    {0x0001, "STR_LANGUAGE_NAME", "English"},
    {0x0002, "STR_SUCCESS", "SUCCESS"},
    {0x0003, "STR_SETUP_TITLE_BANNER", "VELK Setup Utility - Copyright (C) %04x VELK Inc."},
    {0x0004, "STR_VERSION_BANNER", "Version %x.%02x.%04x. Copyright (C) %04x VELK Inc."},
    {0x0006, "STR_DISABLED", "Disabled"},
    {0x0012, "STR_NO_OPTION_TO_BOOT", "\r\nNo option to boot to.\r\n"},
    {0x0013, "STR_ENTER_PASSWORD", "Enter Password"},
    {0x0014, "STR_INVALID_PASSWORD", "Invalid Password"},
    {0x0016, "STR_SETUP_MODE_LINE", "VELK UEFI Utility BIOS - Advanced Mode"},
    {0x0017, "STR_ENTERING_BOOT_MENU", "Entering Boot Menu..."},
    {0x0020, "STR_LOAD_PREVIOUS_VALUES", "Load Previous Values"},
    {0x0021, "STR_LOAD_PREVIOUS_VALUES_QUESTION", "Load Previous Values?"},
    {0x0025, "STR_LOAD_OPTIMIZED_DEFAULTS", "Load Optimized Defaults"},
    {0x0027, "STR_LOAD_OPTIMIZED_DEFAULTS_QUESTION", "Load Optimized Defaults?"},
    {0x0028, "STR_SAVE_AND_EXIT_SETUP", "Save & Exit Setup"},
    {0x002A, "STR_SAVE_CONFIGURATION_AND_EXIT", "Save configuration and exit?"},
    {0x002B, "STR_SAVE_AND_RESET", "Save & reset"},
    {0x002D, "STR_SAVE_CONFIGURATION_AND_RESET", "Save configuration and reset?"},
    {0x002E, "STR_SAVE_SETUP_VALUES", "Save Setup Values"},
    {0x002F, "STR_SAVE_CONFIGURATION", "Save configuration?"},
    {0x0030, "STR_EXIT_WITHOUT_SAVING", "Exit Without Saving"},
    {0x0031, "STR_QUIT_WITHOUT_SAVING", "Quit without saving?"},
    {0x0032, "STR_RESET_WITHOUT_SAVING", "Reset Without Saving"},
    {0x0033, "STR_RESET_WITHOUT_SAVING_QUESTION", "Reset without saving?"},
    {0x0034, "STR_SAVE_VALUES_AS_USER_DEFAULTS", "Save Values as User Defaults"},
    {0x0035, "STR_RESTORE_USER_DEFAULTS", "Restore User Defaults"},
    {0x0036, "STR_RESTORE_USER_DEFAULTS_QUESTION", "Restore User Defaults?"},
    {0x0038, "STR_OK", "Ok"},
    {0x0039, "STR_CANCEL", "Cancel"},
    {0x003A, "STR_YES", "Yes"},
    {0x003B, "STR_NO", "No"},
    {0x0043, "STR_ENTER_CURRENT_PASSWORD", "Enter Current Password"},
    {0x0044, "STR_CREATE_NEW_PASSWORD", "Create New Password"},
    {0x0045, "STR_CONFIRM_NEW_PASSWORD", "Confirm New Password"},
    {0x0047, "STR_ERROR", "ERROR"},
    {0x004A, "STR_INVALID_INPUT_RANGE", "Invalid Input Range"},
    {0x004B, "STR_EMPTY", ""},
    {0x004E, "STR_SELECT_BOOT_DEVICE", "Please select boot device:"},
    {0x0052, "STR_BOOT_POPUP_HELP", "↑ and ↓ to move selection\r\nENTER to select boot device\r\nESC to boot using defaults"},
    {0x0053, "STR_ENTER_SETUP", "Enter Setup"},
    {0x006A, "STR_HARD_DRIVE_BBS_PRIORITIES", "Hard Drive BBS Priorities"},
    {0x006B, "STR_CDDVD_BBS_PRIORITIES", "CD/DVD ROM Drive BBS Priorities"},
    {0x006C, "STR_FLOPPY_BBS_PRIORITIES", "Floppy Drive BBS Priorities"},
    {0x006D, "STR_NETWORK_BBS_PRIORITIES", "Network Device BBS Priorities"},
    {0x006E, "STR_BEV_BBS_PRIORITIES", "BEV Device BBS Priorities"},
    {0x006F, "STR_USB_BBS_PRIORITIES", "USB Device BBS Priorities"},
    {0x0070, "STR_PCMCIA_BBS_PRIORITIES", "PCMCIA Device BBS Priorities"},
    {0x0071, "STR_UNKNOWN_BBS_PRIORITIES", "Unknown Device BBS Priorities"},
    {0x0072, "STR_BOOT_OPTION_PRIORITIES", "Boot Option Priorities"},
    {0x0076, "STR_PROGRESS_BOX_TITLE", "QEL Progress Box"},
    {0x0077, "STR_PROGRESS_BOX_MESSAGE", "Message Box for Progress Update"},
    {0x0078, "STR_SELECT_FILE_SYSTEM", "Select a File System"},
    {0x007E, "STR_SECURE_BOOT_VIOLATION", "Secure Boot Violation"},
    {0x007F, "STR_SECURE_BOOT_VIOLATION_TEXT", "The system found unauthorized changes on the firmware,operating system or UEFI  drivers.\r\nPress [OK] to run the next boot device,or enter directly to BIOS Setup if there  are no other boot devices installed.\r\nGo to BIOS Setup > Boot and change the current boot device into other secured boot devices."},
    {0x0097, "STR_NAVIGATION_HELP", "→←: Select Screen\r\n↑↓: Select Item\r\nEnter: Select\r\n+/-: Change Opt.\r\nF1: General Help\r\nF2: Previous Values\r\nF5: Optimized Defaults\r\nF10: Save & Exit\r\nESC: Exit"},
    {0x009B, "STR_HDD_PASSWORD_NOT_SUPPORTED", "Setting password is not supported for this drive"},
    {0x009D, "STR_HDD_LOCKED", "Invalid Password. HDD is Locked"},
    {0x009E, "STR_HDD", "HDD"},
    {0x009F, "STR_ENTER_USER_PASSWORD", "Enter User password:"},
    {0x00A1, "STR_HDD_POWER_CYCLE", "Power-off the system and then power it on to unlock the drive"},
    {0x00A2, "STR_PRESS_ESC_MASTER_PASSWORD", "Press ESC To Enter Master Password"},
    {0x00A3, "STR_FIRMWARE_NOTICE", "Copyright (C) 2023 VELK Inc. All rights reserved."},
    {0x00A4, "STR_START", "Start"},
    {0x00AA, "STR_EXIT", "Exit"},
    {0x00AB, "STR_BOOT", "Boot"},
    {0x00AC, "STR_BOOT_ORDER", "Boot Order"},
    {0x00AD, "STR_BBS_MENU", "BBS Menu"},
    {0x00AE, "STR_INVALID_CURRENT_PASSWORD_RETRY", "Invalid Current Password. Retry?"},
    {0x00AF, "STR_NO_VALID_FILE", "No Valid File Available in the Selected File System"},
    {0x00B0, "STR_GENERAL_HELP", "General Help"},
    {0x00B1, "STR_GENERAL_HELP_TEXT", "→←: Select Screen\r\n↑↓: Select Item\r\nEnter: Select\r\n+/-: Change Option\r\nF1: General Help\r\nF2: Previous Values\r\nF3: MyFavorite\r\n\\x1b[1;33;mF5: Optimized Defaults\r\nF6: Zfan Control\r\nF7: Vy Mode/Advanced Mode\r\nF10: Save\r\nF11: Vy Tuning Wizard\r\nF12: Print Screen\r\nESC: Exit"},
    {0x00B3, "STR_MY_FAVORITE_AND_SHORTCUT", "My Favorite & Shortcut"},
    {0x00B9, "STR_SETUP_TREE_MAP", "Setup Tree Map"},
    {0x00BA, "STR_EXIT_ESC", "Exit (ESC)"},
    {0x00BB, "STR_EXPAND_ALL", "expand all"},
    {0x00BC, "STR_MAPTREE_HELP", "How to operate index maptree\r\n+: Add to shortcut: press entry key on the item\r\nX: Remove form shortcut: press delete on the item\r\nF4: Select the item listed above, then press F4 key to go to the page directly."},
    {0x00C3, "STR_LANGUAGE_BUTTON", "English"},
    {0x00C4, "STR_MY_FAVORITE_F3", "MyFavorite(F3)"},
    {0x00C7, "STR_HOT_KEYS", "Hot Keys"},
    {0x00C8, "STR_ZFAN_CONTROL_F6", "Zfan Control(F6)"},
    {0x00C9, "STR_VY_TUNING_WIZARD_F11", "Vy Tuning Wizard(F11)"},
    {0x00CA, "STR_HARDWARE_MONITOR", "Hardware Monitor"},
    {0x00CB, "STR_HWM_CPU", "CPU"},
    {0x00CC, "STR_HWM_CPU_FREQUENCY", "Frequency"},
    {0x00CD, "STR_HWM_CPU_FREQUENCY_VALUE", "N/A"},
    {0x00CE, "STR_HWM_CPU_TEMPERATURE", "Temperature"},
    {0x00CF, "STR_HWM_CPU_TEMPERATURE_VALUE", "N/A"},
    {0x00D0, "STR_HWM_CPU_BCLK", "BCLK"},
    {0x00D1, "STR_HWM_CPU_BCLK_VALUE", "N/A"},
    {0x00D2, "STR_HWM_CPU_CORE_VOLTAGE", "Core Voltage"},
    {0x00D3, "STR_HWM_CPU_CORE_VOLTAGE_VALUE", "N/A"},
    {0x00D4, "STR_HWM_CPU_RATIO", "Ratio"},
    {0x00D5, "STR_HWM_CPU_RATIO_VALUE", "N/A"},
    {0x00D6, "STR_HWM_MEMORY", "Memory"},
    {0x00D7, "STR_HWM_MEMORY_FREQUENCY", "Frequency"},
    {0x00D8, "STR_HWM_MEMORY_FREQUENCY_VALUE", "N/A"},
    {0x00D9, "STR_HWM_VOL_CHAB", "Vol_CHAB"},
    {0x00DA, "STR_HWM_VOL_CHCD", "Vol_CHCD"},
    {0x00DB, "STR_HWM_VOL_CHAB_VALUE", "N/A"},
    {0x00DC, "STR_HWM_VOL_CHCD_VALUE", "N/A"},
    {0x00DD, "STR_HWM_MEMORY_CAPACITY", "Capacity"},
    {0x00DE, "STR_HWM_MEMORY_CAPACITY_VALUE", "N/A"},
    {0x00DF, "STR_HWM_VOLTAGE", "Voltage"},
    {0x00E0, "STR_HWM_12V", "+12V"},
    {0x00E1, "STR_HWM_12V_VALUE", "N/A"},
    {0x00E2, "STR_HWM_5V", "+5V"},
    {0x00E3, "STR_HWM_5V_VALUE", "N/A"},
    {0x00E4, "STR_HWM_3V3", "+3.3V"},
    {0x00E5, "STR_HWM_3V3_VALUE", "N/A"},
    {0x00E6, "STR_ZFAN_CONTROL", "Zfan Control"},
    {0x00E7, "STR_ZFAN_INSTRUCTION", "Select a fan, then choose a fan profile or drag the points of the curve to set the fan speed."},
    {0x00E8, "STR_ZFAN_STANDARD", "Standard"},
    {0x00E9, "STR_ZFAN_SILENT", "Silent"},
    {0x00EA, "STR_ZFAN_TURBO", "Turbo"},
    {0x00EB, "STR_ZFAN_FULL_SPEED", "Full Speed"},
    {0x00EC, "STR_ZFAN_MANUAL", "Manual"},
    {0x00ED, "STR_ZFAN_UNDO", "Undo"},
    {0x00EE, "STR_ZFAN_APPLY_ALL", "Apply All"},
    {0x00EF, "STR_ZFAN_OPTIMIZE_ALL", "Optimize All"},
    {0x00F0, "STR_ZFAN_APPLY", "Apply"},
    {0x00F1, "STR_ZFAN_FAN_OFF", "Fan off"},
    {0x00F8, "STR_SSD_PORT", "Port #"},
    {0x00F9, "STR_SSD_NAME", "SSD Name"},
    {0x00FA, "STR_SSD_STATUS", "Status"},
    {0x00FB, "STR_SSD_TOTAL_CAPACITY", "Total Capacity"},
    {0x00FD, "STR_SSD_SECURE_ERASE", "SSD Secure Erase"},
    {0x00FE, "STR_NVME_LBA_FORMAT_SIZE", "Nvme LBA Format Size"},
    {0x00FF, "STR_CHOOSE_LBA_FORMAT_SIZE", "Choose LBA Format Size"},
    {0x0100, "STR_LBA_FORMAT_0", ""},
    {0x0101, "STR_LBA_FORMAT_1", ""},
    {0x0102, "STR_LBA_FORMAT_2", ""},
    {0x0103, "STR_LBA_FORMAT_3", ""},
    {0x0104, "STR_LBA_FORMAT_4", ""},
    {0x0105, "STR_LBA_FORMAT_5", ""},
    {0x0106, "STR_LBA_FORMAT_6", ""},
    {0x0107, "STR_LBA_FORMAT_7", ""},
    {0x0108, "STR_LBA_FORMAT_8", ""},
    {0x0109, "STR_LBA_FORMAT_9", ""},
    {0x010A, "STR_LBA_FORMAT_10", ""},
    {0x010B, "STR_LBA_FORMAT_11", ""},
    {0x010C, "STR_LBA_FORMAT_12", ""},
    {0x010D, "STR_LBA_FORMAT_13", ""},
    {0x010E, "STR_LBA_FORMAT_14", ""},
    {0x010F, "STR_LBA_FORMAT_15", ""},
    {0x0110, "STR_SSD_SECURE_ERASE_HELP", "Select the SSD that you want to erase and press Enter. Secure Erase permanently deletes all data on the selected SSD. For more information, visit the VELK support web site."},
    {0x0111, "STR_SSD_ERASE_WARNING_LOCKED", "Secure Erase permanently deletes all data and    \r\npartititions in your SSD including the operating\r\nsystem's files. Before running Secure Erase,\r\nensure that you have backed up all your important\r\ndata from your SSD."},
    {0x0112, "STR_SSD_ERASE_CONFIRM", "Secure Erase will delete all partitions in your\r\nselected SSD. Do you want to continue?"},
    {0x0113, "STR_SSD_ERASE_FINAL_CONFIRM", "All data on this SSD will be deleted and will not\r\nbe recoverable. Do you want to continue?\r\n\x1b[;44;mNOTE: This process will take a few minutes. \r\nDo not turn off your computer during the process."},
    {0x0114, "STR_SSD_ERASE_NOT_SUPPORTED", "Your SSD does not support Secure Erase."},
    {0x0115, "STR_SSD_ERASE_COMPLETED", "Secure Erase process is completed successfully. \r\nYour computer will now restart."},
    {0x0116, "STR_SSD_ERASE_STOPPED_LOCKED", "Secure Erase process stopped as the specified \r\ndrive is currently locked. You may need to run \r\nSecure Erase again."},
    {0x0117, "STR_SSD_ERASE_FROZEN", "Your drive is currently frozen. Restart your     \r\ncomputer to resume the Secure Erase process. \r\n\x1b[;44;mNOTE: An incomplete Secure Erase process may \r\ncause the SSD to become unidentifiable by the \r\nBIOS. Shutdown/hard reset your computer to force\r\nthe BIOS to detect the SSD."},
    {0x0118, "STR_SSD_ERASE_AHCI_NOTICE", "Ensure that the SSD is set to AHCI mode in UEFI\r\nBIOS. You can do this from Advanced >SATA \r\nConfiguration > SATA Mode Selection in the UEFI\r\n BIOS. WARNING: If the SSDs are set to RAID mode \r\nand you use Secure Erase in either SSDs, data in\r\nthe other drive will not be accessible."},
    {0x0119, "STR_ZFAN_HEADER_CPU", "CPU FAN"},
    {0x011A, "STR_ZFAN_HEADER_CHA1", "CHA1 FAN"},
    {0x011B, "STR_ZFAN_HEADER_CHA2", "CHA2 FAN"},
    {0x011C, "STR_ZFAN_HEADER_CHA3", "CHA3 FAN"},
    {0x011D, "STR_ZFAN_HEADER_W_PUMP", "W_PUMP+"},
    {0x011E, "STR_ZFAN_HEADER_EXT1", "EXT FAN1"},
    {0x011F, "STR_ZFAN_HEADER_EXT2", "EXT FAN2"},
    {0x0120, "STR_ZFAN_HEADER_EXT3", "EXT FAN3"},
    {0x0121, "STR_ZFAN_HEADER_COV", "COV FAN"},
    {0x0122, "STR_ZFAN_HEADER_M2", "M.2 FAN"},
    {0x0123, "STR_LAST_MODIFIED_BUTTON", "Last Modified"},
    {0x0124, "STR_VY_MODE_F7", "VyMode(F7)"},
    {0x0126, "STR_DASH_INFORMATION", "Information"},
    {0x0127, "STR_DASH_BOARD_LINE", ""},
    {0x0128, "STR_DASH_CPU_NAME", ""},
    {0x0129, "STR_DASH_SPEED_LABEL", "Speed: "},
    {0x012A, "STR_DASH_SPEED_LINE", ""},
    {0x012B, "STR_DASH_MEMORY_LABEL", "Memory: "},
    {0x012C, "STR_DASH_MEMORY_LINE", ""},
    {0x012D, "STR_DASH_CPU_TEMPERATURE", "CPU Temperature"},
    {0x012E, "STR_DASH_CPU_TEMPERATURE_VALUE", "N/A"},
    {0x0130, "STR_DASH_CPU_CORE_VOLTAGE", "CPU Core Voltage"},
    {0x0131, "STR_DASH_CPU_CORE_VOLTAGE_VALUE", "N/A"},
    {0x0132, "STR_DASH_MB_TEMPERATURE", "Motherboard Temperature"},
    {0x0133, "STR_DASH_MB_TEMPERATURE_VALUE", "N/A"},
    {0x0134, "STR_DASH_DRAM_STATUS", "DRAM Status"},
    {0x0136, "STR_DASH_DIMM_A1", "DIMM_A1: N/A"},
    {0x0138, "STR_DASH_DIMM_A2", "DIMM_A2: N/A"},
    {0x013A, "STR_DASH_DIMM_B1", "DIMM_B1: N/A"},
    {0x013C, "STR_DASH_DIMM_B2", "DIMM_B2: N/A"},
    {0x013E, "STR_DASH_DIMM_C1", "DIMM_C1: N/A"},
    {0x0140, "STR_DASH_DIMM_C2", "DIMM_C2: N/A"},
    {0x0142, "STR_DASH_DIMM_D1", "DIMM_D1: N/A"},
    {0x0144, "STR_DASH_DIMM_D2", "DIMM_D2: N/A"},
    {0x0145, "STR_DASH_SATA_INFORMATION", "SATA Information"},
    {0x0147, "STR_DASH_SATA_PORT_1", "P1: N/A"},
    {0x0149, "STR_DASH_SATA_PORT_2", "P2: N/A"},
    {0x014B, "STR_DASH_SATA_PORT_3", "P3: N/A"},
    {0x014D, "STR_DASH_SATA_PORT_4", "P4: N/A"},
    {0x014F, "STR_DASH_SATA_PORT_5", "P5: N/A"},
    {0x0151, "STR_DASH_SATA_PORT_6", "P6: N/A"},
    {0x0153, "STR_DASH_SATA_PORT_7", "P7: N/A"},
    {0x0155, "STR_DASH_SATA_PORT_8", "P8: N/A"},
    {0x015F, "STR_DASH_MEMORY_PROFILE_STATUS", "N/A"},
    {0x0162, "STR_DASH_FAN_PROFILE", "FAN Profile"},
    {0x0163, "STR_DASH_FAN_CPU", "CPU FAN"},
    {0x0164, "STR_DASH_FAN_CPU_VALUE", "N/A"},
    {0x0165, "STR_DASH_FAN_CHA1", "CHA_FAN1"},
    {0x0166, "STR_DASH_FAN_CHA1_VALUE", "N/A"},
    {0x0167, "STR_DASH_FAN_CHA2", "CHA_FAN2"},
    {0x0168, "STR_DASH_FAN_CHA2_VALUE", "N/A"},
    {0x0169, "STR_DASH_FAN_CHA3", "CHA_FAN3"},
    {0x016A, "STR_DASH_FAN_CHA3_VALUE", "N/A"},
    {0x016B, "STR_DASH_FAN_W_PUMP", "W_PUMP+"},
    {0x016C, "STR_DASH_FAN_W_PUMP_VALUE", "N/A"},
    {0x016D, "STR_DASH_FAN_CPU_OPT", "CPU_OPT"},
    {0x016E, "STR_DASH_FAN_CPU_OPT_VALUE", "N/A"},
    {0x016F, "STR_DASH_FAN_EXT1", "EXT FAN1"},
    {0x0170, "STR_DASH_FAN_EXT1_VALUE", "N/A"},
    {0x0171, "STR_DASH_FAN_EXT2", "EXT FAN2"},
    {0x0172, "STR_DASH_FAN_EXT2_VALUE", "N/A"},
    {0x0173, "STR_DASH_FAN_EXT3", "EXT FAN3"},
    {0x0174, "STR_DASH_FAN_EXT3_VALUE", "N/A"},
    {0x0175, "STR_DASH_FAN_ASST1", "ASST1 FAN"},
    {0x0176, "STR_DASH_FAN_ASST1_VALUE", "N/A"},
    {0x0177, "STR_DASH_FAN_ASST2", "ASST2 FAN"},
    {0x0178, "STR_DASH_FAN_ASST2_VALUE", "N/A"},
    {0x0179, "STR_DASH_FAN_ASST3", "ASST3 FAN"},
    {0x017A, "STR_DASH_FAN_ASST3_VALUE", "N/A"},
    {0x017B, "STR_DASH_FAN_ASST4", "ASST4 FAN"},
    {0x017C, "STR_DASH_FAN_ASST4_VALUE", "N/A"},
    {0x017D, "STR_DASH_FAN_ASST5", "ASST5 FAN"},
    {0x017E, "STR_DASH_FAN_ASST5_VALUE", "N/A"},
    {0x017F, "STR_DASH_FAN_WATER_PUMP", "Water Pump"},
    {0x0180, "STR_DASH_FAN_WATER_PUMP_VALUE", "N/A"},
    {0x0181, "STR_DASH_FAN_COV", "COV FAN"},
    {0x0182, "STR_DASH_FAN_COV_VALUE", "N/A"},
    {0x0183, "STR_DASH_FAN_W_FLOW", "W_FLOW"},
    {0x0184, "STR_DASH_FAN_W_FLOW_VALUE", "N/A"},
    {0x0185, "STR_DASH_FAN_W_FLOW2", "W_FLOW2"},
    {0x0186, "STR_DASH_FAN_W_FLOW2_VALUE", "N/A"},
    {0x0187, "STR_DASH_FAN_AIO_PUMP", "AIO_PUMP"},
    {0x0188, "STR_DASH_FAN_AIO_PUMP_VALUE", "N/A"},
    {0x0189, "STR_DASH_FAN_M2", "M.2_FAN"},
    {0x018A, "STR_DASH_FAN_M2_VALUE", "N/A"},
    {0x018B, "STR_DASH_CPU_FAN_CURVE", "CPU FAN"},
    {0x018C, "STR_DASH_ZFAN_CONTROL", "Zfan Control"},
    {0x018E, "STR_DASH_VY_SYSTEM_TUNING", "Vy System Tuning"},
    {0x0190, "STR_DASH_TUNING_HELP", "Click the icon to specify your preferred system settings for a power-saving system environment"},
    {0x0191, "STR_DASH_TUNING_QUIET", "Quiet"},
    {0x0192, "STR_DASH_TUNING_PERFORMANCE", "Performance"},
    {0x0193, "STR_DASH_TUNING_ENERGY_SAVING", "Energy Saving"},
    {0x0198, "STR_DASH_TUNING_MODE", "Select Mode"},
    {0x0199, "STR_DASH_BOOT_PRIORITY", "Boot Priority"},
    {0x019A, "STR_DASH_BOOT_PRIORITY_HELP", "Choose one and drag the items."},
    {0x019B, "STR_DASH_SWITCH_ALL", "Switch all"},
    {0x01B5, "STR_DASH_BOOT_MENU_F8", "Boot Menu(F8)"},
    {0x01B6, "STR_DASH_DEFAULT_F5", "Default(F5)"},
    {0x01B7, "STR_DASH_SAVE_EXIT_F10", "Save & Exit(F10)"},
    {0x01B8, "STR_DASH_ADVANCED_MODE_F7", "Advanced Mode(F7)"},
    {0x01B9, "STR_DASH_RMTV", "R.M.T.V."},
    {0x01BA, "STR_DASH_PROFILE_1", "Profile#1"},
    {0x01BB, "STR_DASH_PROFILE_2", "Profile#2"},
    {0x01BD, "STR_DASH_PROFILE_DISABLED", "Disabled"},
    {0x01BF, "STR_CAPTURE_SUCCESS", "Screen Capture Successfully"},
    {0x01C0, "STR_CAPTURE_SAVED_IN", "Image saved in"},
    {0x01C1, "STR_CAPTURE_FAILED", "Screen Capture Failed"},
    {0x01C2, "STR_CAPTURE_NO_USB", "Please ensure that USB flash drive with available \r\nspace is plugged in, and try again."},
    {0x01C3, "STR_CAPTURE_SELECT_USB", "Please select the USB flash drive"},
    {0x01C4, "STR_VY_TUNING_WIZARD", "Vy Tuning Wizard"},
    {0x01C6, "STR_RAID_STEP_ENABLE", "Enable RAID mode"},
    {0x01C7, "STR_RAID_STEP_STORAGE", "Storage Configuration"},
    {0x01C8, "STR_RAID_STEP_FUNCTION_1", "Storage Function Selection 1/2"},
    {0x01C9, "STR_RAID_STEP_FUNCTION_2", "Storage Function Selection 2/2"},
    {0x01CA, "STR_RAID_AHCI_TO_RAID", "From AHCI to RAID"},
    {0x01CB, "STR_RAID_ENABLE_QUESTION", "Do you want to enable RAID?"},
    {0x01CC, "STR_RAID_NOTE", "Note:"},
    {0x01CD, "STR_RAID_MODE_CHANGE_NOTE", "The SATA HDD/SSD will change from [AHCI] to [RAID] mode and the system will restart for this change to take effect. Changing the SATA mode may cause system boot failure, and system is not recoverable."},
    {0x01CE, "STR_RAID_STORAGE_TITLE", "Storage Configuration"},
    {0x01CF, "STR_RAID_WELCOME", "Welcome to the Vy RAID Setup Wizard.\r\nThis wizard helps you to easily configure the RAID system on your disk drives\r\nfor increased performance and reliable data storage solution.\r\n\r\nAvailable storage disk drives:"},
    {0x01D0, "STR_RAID_WELCOME_NO_DISKS", "Welcome to the Vy RAID Setup Wizard.\r\nThis wizard helps you to easily configure the RAID system on your disk drives\r\nfor increased performance and reliable data storage solution.\r\n\r\nAvailable storage disk drives:\r\nNo available disk drives.\r\nEnsure that you have installed hard disk drives."},
    {0x01D1, "STR_RAID_WELCOME_NO_DISKS_VOLUMES", "Welcome to the Vy RAID Setup Wizard.\r\nThis wizard helps you to easily configure the RAID system on your disk drives\r\nfor increased performance and reliable data storage solution.\r\n\r\nAvailable storage disk drives:\r\nNo available disk drives.\r\nEnsure that you have installed hard disk drives or click the RAID\r\nVolume info button for more details."},
    {0x01D2, "STR_RAID_STORAGE_INTRO", ""},
    {0x01D3, "STR_RAID_FUNCTION_TITLE", "Storage Function Selection"},
    {0x01D4, "STR_RAID_FUNCTION_QUESTION", "Which function do you want for your storage disk drive?"},
    {0x01D5, "STR_RAID_EASY_BACKUP", "Easy Backup"},
    {0x01D6, "STR_RAID_SUPER_SPEED", "Super Speed"},
    {0x01D7, "STR_RAID_TYPE_TITLE", "Storage Function Selection"},
    {0x01D8, "STR_RAID_TYPE_QUESTION", "Select the RAID type for your selected storage function"},
    {0x01D9, "STR_RAID_EASY_BACKUP_RAID1", "Easy Backup (RAID1)"},
    {0x01DA, "STR_RAID_EASY_BACKUP_RAID10", "Easy Backup (RAID10)"},
    {0x01DD, "STR_RAID_SUPER_SPEED_RAID0", "Super Speed (RAID 0)"},
    {0x01DE, "STR_RAID_SUPER_SPEED_RAID5", "Super Speed (RAID 5)"},
    {0x01DF, "STR_RAID_PORT_DISK_0", ""},
    {0x01E0, "STR_RAID_PORT_DISK_1", ""},
    {0x01E1, "STR_RAID_PORT_DISK_2", ""},
    {0x01E2, "STR_RAID_PORT_DISK_3", ""},
    {0x01E3, "STR_RAID_PORT_DISK_4", ""},
    {0x01E4, "STR_RAID_PORT_DISK_5", ""},
    {0x01E5, "STR_RAID_VOLUME_NAME_1", "Volume1"},
    {0x01E6, "STR_RAID_VOLUME_NAME_2", "Volume2"},
    {0x01E7, "STR_RAID_VOLUME_NAME_3", "Volume3"},
    {0x01E8, "STR_RAID_VOLUME_NAME_4", "Volume4"},
    {0x01E9, "STR_RAID_VOLUME_NAME_5", "Volume5"},
    {0x01EA, "STR_RAID_VOLUME_NAME_6", "Volume6"},
    {0x01EB, "STR_RAID_VOLUME_DISK_1", "Disk1"},
    {0x01EC, "STR_RAID_VOLUME_DISK_2", "Disk2"},
    {0x01ED, "STR_RAID_VOLUME_DISK_3", "Disk3"},
    {0x01EE, "STR_RAID_VOLUME_DISK_4", "Disk4"},
    {0x01EF, "STR_RAID_VOLUME_DISK_5", "Disk5"},
    {0x01F0, "STR_RAID_VOLUME_DISK_6", "Disk6"},
    {0x01F1, "STR_RAID_TITLE", "RAID"},
    {0x01F2, "STR_RAID_VOLUME_INFO_HELP", "Click a RAID volume to review its existing RAID volume information.\r\n*To rebuild a RAID volume, delete the existing RAID volume first from Advanced Mode > Advanced tab > Intel Rapid Storage Technology."},
    {0x01F3, "STR_RAID_DISKS_LABEL", "RAID 磁碟："},
    {0x01F4, "STR_RAID_ENABLE_CONFIRM", "Do you want enable RAID?"},
    {0x01F5, "STR_RAID_CONFIRM_TEXT", ""},
    {0x01F6, "STR_RAID_CONFIRM_FIRST", "The following drives will be configured to your selected storage function and RAID type.\r\nWARNING! All data, including the operating system, and partitions will be permanently\r\ndeleted on these disk drivers.\r\n\r\nDo you want to continue?"},
    {0x01F7, "STR_RAID_CONFIRM_SECOND", "WARINING! All data on these selected disk drivers will be permanently deleted and will not be recoverable.\r\nEnsure that you back up all your data before proceeding.\r\n\r\nDo you want to continue?"},
    {0x01F9, "STR_RAID_COMPLETED", "Congratulations!\r\nThe setup is completed"},
    {0x01FB, "STR_RAID_USED_DISKS", "Used physical disks"},
    {0x01FC, "STR_RAID_VOLUME_TEXT", ""},
    {0x01FD, "STR_WIZARD_OC_TAB", "OC"},
    {0x01FE, "STR_OC_CURRENT_CONFIGURATION", "Current System Configuration"},
    {0x01FF, "STR_OC_PC_SCENARIO", "PC scenario"},
    {0x0200, "STR_OC_MAIN_COOLING_STEP", "Main cooling system"},
    {0x0201, "STR_OC_ESTIMATION_STEP", "Estimation tuning result"},
    {0x0202, "STR_OC_CPU_TEXT", "CPU"},
    {0x0203, "STR_OC_DRAM_TEXT", "DRAM"},
    {0x0204, "STR_OC_SELECT_USAGE", "Select your computer usage."},
    {0x0205, "STR_OC_DAILY_COMPUTING", "Daily Computing"},
    {0x0206, "STR_OC_GAMING_MEDIA", "Gaming/Media Editing"},
    {0x0207, "STR_OC_MAIN_COOLING", "Main Cooling system"},
    {0x0208, "STR_OC_SELECT_COOLER", "Select the type of CPU fan that you installed."},
    {0x0209, "STR_OC_BOX_COOLER", "Box cooler"},
    {0x020A, "STR_OC_TOWER_COOLER", "Tower cooler"},
    {0x020B, "STR_OC_WATER_COOLER", "Water cooler"},
    {0x020C, "STR_OC_NOT_SURE", "I'm not sure"},
    {0x020D, "STR_OC_ESTIMATION_TITLE", "Estimation tuning result"},
    {0x020E, "STR_OC_CPU_PERFORMANCE", "CPU performance"},
    {0x020F, "STR_OC_CPU_GAIN", "N/A"},
    {0x0210, "STR_OC_DRAM_PERFORMANCE", "DRAM performance"},
    {0x0211, "STR_OC_DRAM_GAIN", "N/A"},
    {0x0212, "STR_OC_UNSTABLE_NOTE", "If the system becomes unstable after tuning, please enter the BIOS setup and load the default system settings.\r\nDo you want to continue?"},
    {0x0213, "STR_NOTICE", "Notice"},
    {0x0214, "STR_OC_UNSTABLE_CONFIRM", "If the system becomes unstable after tuning, please enter the BIOS setup and load the default system settings.\r\nDo you want to continue?"},
    {0x0215, "STR_RAID_VOLUME_INFO", "RAID Volume info"},
    {0x0216, "STR_NEXT", "Next"},
    {0x0217, "STR_BACK", "Back"},
    {0x0218, "STR_BOOT_MENU", "Boot Menu"},
    {0x0219, "STR_EDIT_BOX", "Edit Box"},
    {0x021A, "STR_PLEASE_INPUT", "Please input.............."},
    {0x021B, "STR_LAST_MODIFIED", "Last modified"},
    {0x021C, "STR_LAST_MODIFIED_HELP", "Show the items that you last modified and saved."},
    {0x021D, "STR_DATE_TIME_TITLE", "System Date & Time setting"},
    {0x021E, "STR_DATE_TIME_HELP", "Use the arrow keys to navigate through the items and fill in the date/time settings."},
    {0x021F, "STR_YEAR", "Year"},
    {0x0220, "STR_MONTH", "Month"},
    {0x0221, "STR_DATE", "Date"},
    {0x0222, "STR_HOUR", "Hour"},
    {0x0223, "STR_MINUTE", "Minute"},
    {0x0224, "STR_SECOND", "Second"},
    {0x0225, "STR_DATE_SEPARATOR", "/"},
    {0x0226, "STR_TIME_SEPARATOR", ":"},
    {0x0227, "STR_SAVE", "Save"},
    {0x0228, "STR_DIALOG_CANCEL", "Cancel"},
    {0x022A, "STR_TIP_HOT_KEYS", "Display hot keys list"},
    {0x022B, "STR_TIP_MY_FAVORITE", "Edit MyFavorite list"},
    {0x022C, "STR_TIP_ZFAN", "Adjust your CPU & chassis fan"},
    {0x022E, "STR_TIP_TUNING_WIZARD", "Creates storage RAID and boost up system performance"},
    {0x022F, "STR_TIP_LANGUAGE", "Select your preferred language"},
    {0x0233, "STR_SEARCH_ON_FAQ", "Search on FAQ"},
    {0x0234, "STR_FAQ_TEXT", "Search for more answers in the FAQ page."},
    {0x0235, "STR_ZFAN_CHASSIS_GROUP", "Chassis Group"},
    {0x0236, "STR_ZFAN_CHASSIS_1", "Chassis 1"},
    {0x0237, "STR_ZFAN_CHASSIS_2", "Chassis 2"},
    {0x0238, "STR_ZFAN_CHASSIS_3", "Chassis 3"},
    {0x023B, "STR_ZFAN_APPLY_ALL_GROUP", "Apply ALL"},
    {0x023C, "STR_ZFAN_EXTENSION_GROUP", "Extension Group"},
    {0x023D, "STR_ZFAN_EXTENSION_1", "Extension 1"},
    {0x023E, "STR_ZFAN_EXTENSION_2", "Extension 2"},
    {0x023F, "STR_ZFAN_EXTENSION_3", "Extension 3"},
    {0x0240, "STR_RAID_STEP_PORT", "Port Selection"},
    {0x0241, "STR_RAID_PORT_TITLE", "Port Selection"},
    {0x0242, "STR_RAID_PORT_QUESTION", "Please select the port that you want to set to [RAID] mode."},
    {0x0243, "STR_RAID_PCIE_MODE", "PCIE mode"},
    {0x0244, "STR_RAID_SATA_MODE", "SATA mode"},
    {0x0245, "STR_RAID_PORT_MODE_NOTE", "The SATA HDD/SSD will change from [AHCI] to [RAID] mode and the system will restart for this change to take effect. Changing the SATA mode may cause system boot failure, and system is not recoverable."},
    {0x0246, "STR_FAV_RECOVER_DEFAULT", "Recover Default"},
    {0x0247, "STR_FAV_DELETE_ALL", "Delete All"},
    {0x0251, "STR_FLASH_UPDATE_SUCCESS", "Update successfully! System will be reset!"},
    {0x0252, "STR_FLASH_CONFIRM_UPDATE", "Do you really want to update BIOS?"},
    {0x0253, "STR_FLASH_NOT_UEFI_BIOS", "Selected file is not a UEFI BIOS!"},
    {0x0254, "STR_FLASH_READING_FAILED", "Reading failed!"},
    {0x0255, "STR_FLASH_READ_FILE_QUESTION", "Do you want to read this file?"},
    {0x0259, "STR_FLASH_LEAVE_QUESTION", "Do you want to leave Vy Flash 3?"},
    {0x025A, "STR_FLASH_PROCESSING_DOTS", "Processing..."},
    {0x025B, "STR_FLASH_PROCESSING", "Processing"},
    {0x0262, "STR_FLASH_STATUS_LINE", ""},
    {0x0265, "STR_FLASH_EXIT", "Exit"},
    {0x0266, "STR_FLASH_TITLE", "VELK VY Flash 3 Utility v03.00"},
    {0x0267, "STR_FLASH_HEADING", "Flash"},
    {0x0268, "STR_FLASH_FILE_PATH_LABEL", "File Path: "},
    {0x0269, "STR_FLASH_FILE_PATH_LINE", ""},
    {0x026A, "STR_FLASH_DRIVE", "Drive"},
    {0x026B, "STR_FLASH_FOLDER", "Folder"},
    {0x026C, "STR_FLASH_FILE", "File"},
    {0x026D, "STR_FLASH_MODEL_LABEL", "Model: "},
    {0x026E, "STR_FLASH_RUNNING_MODEL", ""},
    {0x026F, "STR_FLASH_VERSION_LABEL", "Version: "},
    {0x0270, "STR_FLASH_RUNNING_VERSION", ""},
    {0x0271, "STR_FLASH_DATE_LABEL", "Date: "},
    {0x0272, "STR_FLASH_RUNNING_DATE", ""},
    {0x0274, "STR_FLASH_FILE_MODEL", ""},
    {0x0276, "STR_FLASH_FILE_VERSION", ""},
    {0x0277, "STR_FLASH_FILE_DATE", ""},
    {0x0278, "STR_FLASH_HELP", "Help"},
    {0x027A, "STR_FLASH_HELP_TEXT", "[Enter] Select or Load   [Up/Down/PageUp/PageDown/Home/End] Move   [ESC] Exit"},
    {0x027C, "STR_FLASH_VYFLASH", "VyFlash"},
    {0x027D, "STR_FLASH_EMPTY_TITLE", ""},
    {0x027E, "STR_FLASH_UPDATE_TITLE", "Vy Flash 3 Update"},
    {0x027F, "STR_FLASH_SELECT_METHOD", "Please select the BIOS update method."},
    {0x0280, "STR_FLASH_VIA_STORAGE", "via Storage Devices(s)"},
    {0x0281, "STR_FLASH_VIA_INTERNET", "via Internet"},
    {0x0282, "STR_NET_STATE", "Internet (Offline)"},
    {0x0283, "STR_NET_ONLINE", "Internet (Online)"},
    {0x0284, "STR_NET_OFFLINE", "Internet (Offline)"},
    {0x0285, "STR_NET_CONNECTION", "Network Connection"},
    {0x0286, "STR_NET_CONNECTION_FAILED", "Connection Failed."},
    {0x0287, "STR_NET_CHECK_CONNECTION", "Please check your network connection and try again."},
    {0x0288, "STR_NET_FILE_NOT_FOUND", "File not found!"},
    {0x0289, "STR_NET_SERVER_FAILED", "Server connection failed.\r\nPlease check your connection and try again."},
    {0x028A, "STR_NET_SMILE", ":)"},
    {0x028B, "STR_NET_UP_TO_DATE", "BIOS version is already up to date!"},
    {0x028C, "STR_NET_SELECT_TYPE", "Please select the Internet connection type."},
    {0x028D, "STR_NET_DHCP", "DHCP"},
    {0x028E, "STR_NET_PPPOE", "PPPoE"},
    {0x028F, "STR_NET_FIXED_IP", "Fixed IP"},
    {0x0290, "STR_NET_PPPOE_TITLE", "PPPoE"},
    {0x0291, "STR_NET_PPPOE_PROMPT", "Please enter your PPPoE account and password"},
    {0x0292, "STR_NET_ACCOUNT", "Account: "},
    {0x0293, "STR_NET_PASSWORD", "Password: "},
    {0x0294, "STR_NET_FIXED_IP_TITLE", "Fixed IP"},
    {0x0295, "STR_NET_ENTER_ADDRESSES", "Please enter the following addresses:"},
    {0x0296, "STR_NET_IP_ADDRESS", "IP Address: "},
    {0x0297, "STR_NET_SUBNET_MASK", "Subnet Mask: "},
    {0x0298, "STR_NET_DEFAULT_GATEWAY", "Default Gateway: "},
    {0x0299, "STR_NET_PRIMARY_DNS", "Primary DNS Server: "},
    {0x029A, "STR_NET_SECONDARY_DNS", "Secondary DNS Server: "},
    {0x029B, "STR_NET_OCTET_DOT", "."},
    {0x029C, "STR_NET_NOTE", "Note"},
    {0x029D, "STR_NET_LATEST_BIOS", "Latest BIOS file:"},
    {0x029E, "STR_NET_LATEST_BIOS_NAME", ""},
    {0x029F, "STR_NET_DOWNLOAD_QUESTION", "Do you want to download this file \r\nand update your BIOS?"},
    {0x02A0, "STR_NET_DOWNLOADING", "Downloading, please wait…"},
    {0x02A1, "STR_NET_RESULT_TITLE", ""},
    {0x02A2, "STR_NET_RESULT_TEXT", ""},
    {0x02A3, "STR_NET_BACK", "Back"},
    {0x02A4, "STR_NET_NEXT", "Next"},
    {0x02A5, "STR_NET_OK", "OK"},
    {0x02A6, "STR_NET_CANCEL", "Cancel"},
    {0x02A7, "STR_NET_DOWNLOAD_OK", "OK"},
    {0x02A8, "STR_FLASH_STORAGE_DEVICES", "Storage Device(s)"},
    {0x02A9, "STR_NET_UPDATE_TITLE", "VY Flash 3 Update"},
    {0x02AA, "STR_NET_ENABLE_STACK_QUESTION", "Updating the BIOS via the Internet enables the network-related items, then reboots the system automatically. Continue?"},
    {0x02AB, "STR_PROFILE_EMPTY", ""},
    {0x02AC, "STR_PROFILE_INTRO", "VELK User Profile allows you to load or save the BIOS settings(*.CMO using a USB drive.)"},
    {0x02AD, "STR_PROFILE_LOAD_QUESTION", "Do you want to load the BIOS settings?"},
    {0x02AE, "STR_PROFILE_LOADED", "BIOS settings loaded successfully!"},
    {0x02AF, "STR_PROFILE_LOAD_FAILED_UNKNOWN", "VELK User Profile failed to load the profile. (Unknow error)"},
    {0x02B0, "STR_PROFILE_READ_FAILED", "VELK User Profile failed to read the profile."},
    {0x02B1, "STR_PROFILE_SAVE_AS_QUESTION", "Save as a new file to the USB drive?"},
    {0x02B2, "STR_PROFILE_SAVED", "BIOS settings saved successfully!"},
    {0x02B3, "STR_PROFILE_SAVE_FAILED", "VELK User Profile failed to save the profile."},
    {0x02B4, "STR_PROFILE_EXIT_QUESTION", "Do you want to exit VELK User Profile?"},
    {0x02B5, "STR_PROFILE_HELP_TEXT", "[Ctrl+F2] Save the current BIOS setting \r\n[F2] Save as a new *.CMO file   \r\n[Enter] Select or Load   [Up/Down/PageUp/PageDown/Home/End] Move   [ESC] Exit"},
    {0x02B6, "STR_PROFILE_DRIVE", "Drive"},
    {0x02B7, "STR_PROFILE_FOLDER", "Folder"},
    {0x02B8, "STR_PROFILE_HELP", "Help"},
    {0x02B9, "STR_PROFILE_EXIT", "Exit"},
    {0x02BA, "STR_PROFILE_FILE_PATH_LABEL", "File Path: "},
    {0x02BB, "STR_PROFILE_FILE_PATH_LINE", ""},
    {0x02BC, "STR_PROFILE_HEADING", "Flash"},
    {0x02BD, "STR_PROFILE_MODEL_LABEL", "Model: "},
    {0x02BE, "STR_PROFILE_MODEL_LINE", ""},
    {0x02BF, "STR_PROFILE_VERSION_LABEL", "Version: "},
    {0x02C0, "STR_PROFILE_VERSION_LINE", ""},
    {0x02C1, "STR_PROFILE_DATE_LABEL", "Date: "},
    {0x02C2, "STR_PROFILE_DATE_LINE", ""},
    {0x02C3, "STR_PROFILE_TITLE", "VELK User Profile"},
    {0x02C4, "STR_PROFILE_SAVE_CURRENT_QUESTION", "Save the current BIOS setting as a new file to the USB drive?"},
    {0x02CC, "STR_PCIE_HELP", "For the best performance of your graphics card(s), use the following configuration according to the number of graphics card(s) you want to install:\r\n1 card: PCIEX16_1 or PCIEX16_3\r\n2 cards: PCIEX16_1 and PCIEX16_3"},
    {0x02CE, "STR_PCIE_TIP_ONE_CARD", "Install the graphics card in PCIEX16_1 or PCIEX16_3 slot."},
    {0x02CF, "STR_PCIE_TIP_TWO_CARDS", "Install the graphics cards in PCIEX16_1 and PCIEX16_3 slots."},
};

// One #language entry of a string. Text holds the joined pieces with their escapes already
// resolved, so a line break is a real character here and not a backslash and a letter.
struct UniText {
  std::string Language;
  std::u32string Text;
};

// One #string entry. Texts keeps the languages in source order and has at least one element,
// because the reader refuses a string without text. A language occurs at most once, so a lookup by
// tag has one answer.
struct UniString {
  std::string Name;
  uint32_t Id = 0;  // 0: no #id
  std::vector<UniText> Texts;
  // The source line on which the name stands, counted from 1, used to point at the string in
  // failure messages.
  size_t Line = 0;
};

// What one source declares, in source order. The reader refuses a language declared twice, but it
// does not compare string names or ids with each other; the tests on the driver's source do that.
struct UniFile {
  std::vector<std::pair<std::string, std::u32string>> Languages;
  std::vector<UniString> Strings;
};

// Strict UTF-8 to code points: no overlong forms, no surrogates, nothing above U+10FFFF.
bool DecodeUtf8(const std::string& in, std::u32string* out, std::string* error) {
  // The output is cleared first and filled as decoding goes on, so after a failure it holds the
  // characters before the bad sequence. ParseUni() decodes into a local text and so never hands on
  // such a partial result.
  out->clear();
  size_t i = 0;
  // A leading byte order mark is skipped and not passed on, as the reader would otherwise meet a
  // character that starts no directive. Error positions still count its three bytes.
  if (in.size() >= 3 && (uint8_t)in[0] == 0xEF && (uint8_t)in[1] == 0xBB && (uint8_t)in[2] == 0xBF) i = 3;
  while (i < in.size()) {
    uint32_t c = (uint8_t)in[i];
    // The high bits of the lead byte give the length of the sequence: 0xxxxxxx is 1, 110xxxxx is
    // 2, 1110xxxx is 3 and 11110xxx is 4. Continuation bytes (0x80 to 0xBF) and 0xF8 to 0xFF fit
    // none of these and get 0.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // This also catches a sequence cut off by the end of the input, so the loop below can read its
    // continuation bytes without a bounds check of its own.
    if (n == 0 || i + n > in.size()) {
      *error = "invalid UTF-8 at byte " + std::to_string(i);
      return false;
    }
    // Drops the length bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes.
    // For the arrow E2 86 92 this leaves 2, and the two continuation bytes then make 0x86 and
    // 0x2192.
    if (n > 1) c &= 0xFFu >> (n + 1);
    for (size_t k = 1; k < n; ++k) {
      uint8_t b = (uint8_t)in[i + k];
      if ((b & 0xC0) != 0x80) {
        *error = "invalid UTF-8 at byte " + std::to_string(i);
        return false;
      }
      c = (c << 6) | (b & 0x3F);
    }
    // A character must use its shortest form. C0 80 has the shape of a two-byte sequence but
    // decodes to 0, which is below 0x80, so it is refused. Lead bytes 0xF5 to 0xF7 pass the length
    // test above and are stopped by the upper limit on the next line.
    bool overlong = (n == 2 && c < 0x80) || (n == 3 && c < 0x800) || (n == 4 && c < 0x10000);
    if (overlong || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) {
      *error = "invalid UTF-8 at byte " + std::to_string(i);
      return false;
    }
    out->push_back(c);
    i += n;
  }
  return true;
}

// The reverse of DecodeUtf8(), without checks of its own: it expects code points that are valid,
// such as those that came from there. The limits 0x80, 0x800 and 0x10000 are the same ones the
// decoder uses to recognise overlong forms.
std::string ToUtf8(const std::u32string& s) {
  std::string o;
  for (char32_t c : s) {
    if (c < 0x80) {
      o.push_back((char)c);
    } else if (c < 0x800) {
      o.push_back((char)(0xC0 | (c >> 6)));
      o.push_back((char)(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      o.push_back((char)(0xE0 | (c >> 12)));
      o.push_back((char)(0x80 | ((c >> 6) & 0x3F)));
      o.push_back((char)(0x80 | (c & 0x3F)));
    } else {
      o.push_back((char)(0xF0 | (c >> 18)));
      o.push_back((char)(0x80 | ((c >> 12) & 0x3F)));
      o.push_back((char)(0x80 | ((c >> 6) & 0x3F)));
      o.push_back((char)(0x80 | (c & 0x3F)));
    }
  }
  return o;
}

// Shows control characters and the HII marks as escapes, for messages.
std::string Printable(const std::u32string& s) {
  // Works on code points and encodes at the end, so other characters, Chinese or Cyrillic ones for
  // example, stay readable in the message. A carriage return and line feed come out as the four
  // visible characters \r\n instead of breaking the test output.
  std::u32string o;
  for (char32_t c : s) {
    // The three marks at 0xFFF0 to 0xFFF2 are shown by the same names that Escape() accepts, so a
    // message can be compared with the source by eye.
    const char* e = c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\t' ? "\\t" : c == 0x1B ? "<ESC>"
                  : c == 0xFFF0 ? "\\narrow" : c == 0xFFF1 ? "\\wide" : c == 0xFFF2 ? "\\nbr" : nullptr;
    if (e) {
      for (const char* p = e; *p; ++p) o.push_back((char32_t)*p);
    } else {
      o.push_back(c);
    }
  }
  return ToUtf8(o);
}

// A small reader of the UNI syntax that velk-unic compiles: #langdef, #string
// with an optional #id, #language texts made of joined quoted pieces, and
// "//" comments outside quotes.
class UniReader {
 public:
  // The text is kept by reference and must outlive the reader; ParseUni() holds both as locals,
  // with the text declared first. One reader makes one pass, since the position is not reset.
  UniReader(const std::u32string& text, UniFile* file) : S_(text), File_(file) {}

  // Reads directives until the input ends and stops at the first error. An empty source, or one
  // with nothing but comments, is accepted and yields an empty file. #id and #language are not
  // accepted at this level; String() consumes them as parts of a string.
  bool Run(std::string* error) {
    for (;;) {
      SkipSpace();
      if (Pos_ >= S_.size()) return true;
      std::string word;
      if (!Directive(&word)) return Fail(error, "expected a directive");
      if (word == "langdef") {
        if (!LangDef(error)) return false;
      } else if (word == "string") {
        if (!String(error)) return false;
      } else {
        return Fail(error, "unknown directive #" + word);
      }
    }
  }

 private:
  // Returns false so that callers can report and leave in one statement. The line is the one the
  // reader has reached, which can lie after the cause: a string whose text is missing is reported
  // where the next thing was looked for.
  bool Fail(std::string* error, const std::string& why) {
    *error = "line " + std::to_string(Line_) + ": " + why;
    return false;
  }

  // Comments count as space here, so they may stand between directives, words and quoted pieces. A
  // comment stops before its newline, which the next round then counts; skipping it together with
  // the comment would leave Line_ one too low from there on. A single slash is not space and is
  // left for the caller to refuse.
  void SkipSpace() {
    while (Pos_ < S_.size()) {
      char32_t c = S_[Pos_];
      if (c == '\n') {
        ++Line_;
        ++Pos_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++Pos_;
      } else if (c == '/' && Pos_ + 1 < S_.size() && S_[Pos_ + 1] == '/') {
        while (Pos_ < S_.size() && S_[Pos_] != '\n') ++Pos_;
      } else {
        return;
      }
    }
  }

  // Reads an ASCII word and does not skip space first, so callers do that where it is allowed. It
  // leaves the ending character unread. An empty word is a failure, as is a character from 0x80
  // up, which keeps the cast to char below lossless.
  bool Word(std::string* out) {
    out->clear();
    while (Pos_ < S_.size()) {
      char32_t c = S_[Pos_];
      // A quote or a # ends a word without a space before it, so a tag may touch its text and a
      // name may touch the #id that follows.
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '"' || c == '#') break;
      if (c >= 0x80) return false;
      out->push_back((char)c);
      ++Pos_;
    }
    return !out->empty();
  }

  // The word has to follow the # directly; "# string" fails because Word() does not skip the
  // space. On failure the position may already be past the #, which is why AtDirective() restores
  // it.
  bool Directive(std::string* word) {
    if (Pos_ >= S_.size() || S_[Pos_] != '#') return false;
    ++Pos_;
    return Word(word);
  }

  // Looks ahead without consuming the directive. The space before it stays skipped, and Line_
  // needs no restoring because a word cannot run over a newline. The whole word is compared, so
  // #idx is not taken for #id. Callers follow a hit with Directive() to really move past it.
  bool AtDirective(const char* word) {
    SkipSpace();
    size_t pos = Pos_;
    std::string w;
    bool hit = Directive(&w) && w == word;
    Pos_ = pos;
    return hit;
  }

  // Called with the position just after the backslash, and on success leaves it after the escape.
  // A backslash or either kind of quote stands for itself; other escapes must come from the table.
  bool Escape(std::u32string* out, std::string* error) {
    // The order of the names matters, since the first one that matches the text is taken: narrow
    // and nbr have to come before n, or \nbr would be read as a newline followed by the letters
    // "br".
    static const std::pair<const char*, char32_t> kNamed[] = {
        {"wide", 0xFFF1}, {"narrow", 0xFFF0}, {"nbr", 0xFFF2}, {"n", '\n'}, {"r", '\r'}, {"t", '\t'}};
    if (Pos_ >= S_.size()) return Fail(error, "unterminated string");
    char32_t c = S_[Pos_];
    if (c == '\\' || c == '"' || c == '\'') {
      out->push_back(c);
      ++Pos_;
      return true;
    }
    for (const auto& e : kNamed) {
      std::string name = e.first;
      // The length is checked first so that comparing the letters cannot run past the end of the
      // text.
      bool match = Pos_ + name.size() <= S_.size();
      for (size_t k = 0; match && k < name.size(); ++k) match = S_[Pos_ + k] == (char32_t)name[k];
      if (match) {
        out->push_back(e.second);
        Pos_ += name.size();
        return true;
      }
    }
    return Fail(error, "unknown escape");
  }

  // Reads one or more quoted pieces and joins them with nothing in between: "a" "b" gives ab.
  // Whatever the output held before is dropped once, ahead of the first piece. An empty pair of
  // quotes is a valid, empty text.
  bool Quoted(std::u32string* out, std::string* error) {
    SkipSpace();
    if (Pos_ >= S_.size() || S_[Pos_] != '"') return Fail(error, "expected a quoted string");
    out->clear();
    while (Pos_ < S_.size() && S_[Pos_] == '"') {
      ++Pos_;
      for (;;) {
        // A piece has to close on the line it began. Because the newline is neither consumed nor
        // counted here, the message names the line with the open quote. A long text is written as
        // several pieces on separate lines instead.
        if (Pos_ >= S_.size() || S_[Pos_] == '\n') return Fail(error, "unterminated string");
        char32_t c = S_[Pos_++];
        if (c == '"') break;
        if (c == '\\') {
          if (!Escape(out, error)) return false;
        } else {
          // The limit is that of a single UTF-16 unit. An emoji such as U+1F600 decodes without
          // error but would need two units, so it is refused here with a line number.
          if (c > 0xFFFF) return Fail(error, "character beyond U+FFFF");
          out->push_back(c);
        }
      }
      // Space, newlines and comments may separate the pieces, so the next quote, even lines
      // further down, still belongs to this text. The loop ends at anything else, which is left
      // for the caller.
      SkipSpace();
    }
    return true;
  }

  // Reads the tag and the quoted display name after #langdef. The search for an earlier entry
  // comes after both are read, so a repeated tag is reported at the line reached after its name.
  bool LangDef(std::string* error) {
    SkipSpace();
    std::string tag;
    std::u32string name;
    if (!Word(&tag)) return Fail(error, "#langdef needs a language tag");
    if (!Quoted(&name, error)) return false;
    for (const auto& l : File_->Languages)
      if (l.first == tag) return Fail(error, "language " + tag + " defined twice");
    File_->Languages.emplace_back(tag, name);
    return true;
  }

  // Reads a name, an optional #id and then the #language texts, in that order; an #id after a text
  // is not recognised here and ends the string. The string is added to the file only when it is
  // complete.
  bool String(std::string* error) {
    SkipSpace();
    UniString s;
    s.Line = Line_;
    // A name must not begin with a digit. The first character can be looked at because Word()
    // succeeds only with a word that is not empty.
    if (!Word(&s.Name) || (s.Name[0] >= '0' && s.Name[0] <= '9')) return Fail(error, "#string needs a name");
    std::string w;
    if (AtDirective("id")) {
      Directive(&w);
      SkipSpace();
      std::string number;
      if (!Word(&number)) return Fail(error, "#id needs a number");
      char* end = nullptr;
      // Base 0 lets the prefix choose the base: 0x16 is 22, 16 is sixteen, and 016 would be octal
      // and give 14.
      unsigned long v = std::strtoul(number.c_str(), &end, 0);
      // The whole word must be a number, so 0x16z is refused by the character left at end. Ids
      // have 16 bits, which makes 0xFFFF the largest. Zero is refused because Id uses it to mark a
      // string without #id.
      if (*end || v == 0 || v > 0xFFFF) return Fail(error, "#id " + number + " is not a string id");
      s.Id = (uint32_t)v;
    }
    // Goes on as long as #language follows and stops at anything else, which Run() then reads as
    // the next directive. Since the lookahead skips space and comments, the texts of a string can
    // be spread over several lines.
    while (AtDirective("language")) {
      Directive(&w);
      SkipSpace();
      UniText t;
      if (!Word(&t.Language)) return Fail(error, "#language needs a language tag");
      // The check comes before the text is read, so a second text for a language is reported at
      // its tag. It keeps TextIn() from silently picking the first of two.
      for (const UniText& o : s.Texts)
        if (o.Language == t.Language) return Fail(error, s.Name + " has two " + t.Language + " texts");
      if (!Quoted(&t.Text, error)) return false;
      s.Texts.push_back(std::move(t));
    }
    if (s.Texts.empty()) return Fail(error, s.Name + " has no text");
    File_->Strings.push_back(std::move(s));
    return true;
  }

  // The decoded source, owned by the caller. Working on code points makes one index step one
  // character, whatever its length in UTF-8.
  const std::u32string& S_;
  UniFile* File_;
  // The next character to read. Line_ is the number of newlines that SkipSpace() has passed, plus
  // one, so a newline must be consumed there and nowhere else.
  size_t Pos_ = 0;
  size_t Line_ = 1;
};

// Decodes first and reads second, so an encoding error is reported by byte and a syntax error by
// line. The result is collected in a local file and moved out at the end; on failure the caller's
// file is unchanged, even if the reader had already accepted some strings.
bool ParseUni(const std::string& bytes, UniFile* file, std::string* error) {
  std::u32string text;
  if (!DecodeUtf8(bytes, &text, error)) return false;
  UniFile work;
  UniReader reader(text, &work);
  if (!reader.Run(error)) return false;
  *file = std::move(work);
  return true;
}

// The printf-style conversions of a text in order, each with its flags,
// width, precision and length ("%%" included; a lone "%" counts as itself).
std::vector<std::u32string> FormatSpecifiers(const std::u32string& s) {
  std::vector<std::u32string> out;
  // Each round looks at one percent sign and moves j over the parts of a conversion in their fixed
  // order: flags, width, precision, length, letter. For "%-10ls" j passes the flag, the digits 10
  // and the l, and stops on s, so the entry is the six characters from i to j.
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    size_t j = i + 1;
    // A doubled percent sign is kept as an entry of its own. Jumping to the second sign keeps it
    // from being taken for the start of another conversion, as in "%%d", which gives just "%%".
    if (j < s.size() && s[j] == '%') {
      out.push_back(U"%%");
      i = j;
      continue;
    }
    // Tells whether the character at j is one of the set. It sees j by reference, so the loops
    // below test a new character in each round, and it is false at the end of the text, which
    // stops them there.
    auto in = [&](const char32_t* set) {
      for (const char32_t* p = set; *p; ++p)
        if (j < s.size() && s[j] == *p) return true;
      return false;
    };
    while (in(U"-+ 0#")) ++j;
    // A width is either a star, which takes its value from an argument, or digits. The star must
    // be kept in the entry because it changes how many arguments the text consumes.
    if (j < s.size() && s[j] == '*') {
      ++j;
    } else {
      while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    }
    // A point may stand without digits after it. A star is not taken as a precision here.
    if (j < s.size() && s[j] == '.') {
      ++j;
      while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    }
    while (in(U"lLhq")) ++j;
    // The letter is not checked against the real conversions, as the aim is to compare two texts
    // and not to judge one. A space counts as a flag, so "50% of" gives the entry "% o", and the
    // translation must have the same one.
    if (j < s.size() && ((s[j] >= 'a' && s[j] <= 'z') || (s[j] >= 'A' && s[j] <= 'Z'))) {
      out.push_back(s.substr(i, j - i + 1));
      i = j;
    } else {
      // No letter follows, so the percent sign is recorded alone and i stays on it. The characters
      // that were passed over are then scanned again, and in "%5%d" the conversion after the 5 is
      // still found.
      out.push_back(U"%");
    }
  }
  return out;
}

// Line breaks, tabs, ESC and other control characters, the HII wide, narrow
// and non-breaking marks, backslashes and quotes, in order.
std::u32string SpecialCharacters(const std::u32string& s) {
  // Keeps order and number but drops positions, so a translation may break its lines after other
  // words as long as it has the same breaks in the same order. Of a colour sequence just the ESC
  // character remains; the characters after it are not compared.
  std::u32string out;
  for (char32_t c : s)
    if (c < 0x20 || c == 0x7F || (c >= 0xFFF0 && c <= 0xFFF2) || c == '\\' || c == '"') out.push_back(c);
  return out;
}

// U+3000 is the ideographic space used in Chinese and Japanese text. Counting it as a blank means
// that it is noticed at the edges of a translation and not taken for a letter.
bool IsBlank(char32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0x3000; }

// Returns the blanks at the start and those at the end, as they stand. Blanks between words are
// not looked at: for " \r\nab c \n" a becomes 3 and b becomes 7, which gives the first three and
// the last two characters.
std::pair<std::u32string, std::u32string> OuterBlanks(const std::u32string& s) {
  size_t a = 0;
  while (a < s.size() && IsBlank(s[a])) ++a;
  // The lower limit a keeps the two parts from overlapping. A text of blanks alone is returned
  // whole as the leading part, with an empty trailing part, instead of being counted twice.
  size_t b = s.size();
  while (b > a && IsBlank(s[b - 1])) --b;
  return {s.substr(0, a), s.substr(b)};
}

// Null means the string has no text in this language, which differs from an empty text, where the
// pointer is valid. It points into the string and holds as long as the string's texts are not
// changed.
const std::u32string* TextIn(const UniString& s, const std::string& language) {
  for (const UniText& t : s.Texts)
    if (t.Language == language) return &t.Text;
  return nullptr;
}

// For literals in this file, which must be UTF-8. EXPECT is used because the fatal ASSERT macros
// of GoogleTest need a function returning void; after a failure the test goes on with the
// characters decoded so far.
std::u32string Decode(const char* utf8) {
  std::u32string out;
  std::string error;
  EXPECT_TRUE(DecodeUtf8(utf8, &out, &error)) << error;
  return out;
}

// ---------------------------------------------------------------------------
// The reader and the checks themselves.

TEST(UniReaderTest, ReadsLanguagesIdsEscapesAndJoinedPieces) {
  // The source below puts the harder cases together: a quote inside a comment, a text in two
  // pieces, a comment after a text, and a #language that continues its string on the next line.
  UniFile f;
  std::string error;
  ASSERT_TRUE(ParseUni("// comment \"not a string\"\n#langdef en-US \"English\"\n#langdef de-DE \"Deutsch\"\n"
                       "#string STR_A #id 0x16 #language en-US \"a\\r\\n\" \"b\\\\\\\"c\" // tail\n"
                       "  #language de-DE \"\\wide\\narrow\\nbr\\t\"\n"
                       "#string STR_B #language en-US \"x\"\n",
                       &f, &error))
      << error;
  ASSERT_EQ(f.Languages.size(), 2u);
  EXPECT_EQ(f.Languages[1].first, "de-DE");
  EXPECT_EQ(f.Languages[1].second, U"Deutsch");
  ASSERT_EQ(f.Strings.size(), 2u);
  EXPECT_EQ(f.Strings[0].Name, "STR_A");
  EXPECT_EQ(f.Strings[0].Id, 0x16u);
  ASSERT_EQ(f.Strings[0].Texts.size(), 2u);
  // The two pieces have become one text. The second was written with an escaped backslash and an
  // escaped quote, so one of each remains.
  EXPECT_EQ(f.Strings[0].Texts[0].Text, U"a\r\nb\\\"c");
  // All three marks come out as single characters. With n tried earlier in the escape table,
  // \narrow and \nbr would show up here as newlines followed by letters.
  EXPECT_EQ(f.Strings[0].Texts[1].Text, (std::u32string{0xFFF1, 0xFFF0, 0xFFF2, '\t'}));
  // A string without #id is valid for the reader and has id 0; that the driver's source numbers
  // its strings is tested further down.
  EXPECT_EQ(f.Strings[1].Id, 0u);
  EXPECT_EQ(f.Strings[1].Line, 6u);
}

// Each case is a small source with one error and the exact message expected for it, position
// included. The line numbers therefore fix where the reader notices an error and not just that it
// does.
TEST(UniReaderTest, RejectsMalformedSources) {
  // The two cases with raw bytes lie on either side of the decoder. C0 80 is an overlong form and
  // fails while decoding, at byte 31, right after the opening quote. The four bytes of U+1F600 are
  // valid UTF-8 and fail later, in Quoted(), hence the message with a line.
  struct Case {
    const char* Source;
    const char* Why;
  } cases[] = {
      {"#string STR_A #language en-US \"open\n\"", "line 1: unterminated string"},
      {"#string STR_A #language en-US \"\\q\"", "line 1: unknown escape"},
      {"#string STR_A #id 0 #language en-US \"a\"", "line 1: #id 0 is not a string id"},
      {"#string STR_A #id 0x10000 #language en-US \"a\"", "line 1: #id 0x10000 is not a string id"},
      {"#string STR_A\n#language en-US \"a\" #language en-US \"b\"", "line 2: STR_A has two en-US texts"},
      {"#string STR_A\n", "line 2: STR_A has no text"},
      {"#string 1ABC #language en-US \"a\"", "line 1: #string needs a name"},
      {"#langdef en-US \"E\"\n#langdef en-US \"E\"", "line 2: language en-US defined twice"},
      {"#strings STR_A", "line 1: unknown directive #strings"},
      {"STR_A", "line 1: expected a directive"},
      {"#string STR_A #language en-US \"\xC0\x80\"", "invalid UTF-8 at byte 31"},
      {"#string STR_A #language en-US \"\xF0\x9F\x98\x80\"", "line 1: character beyond U+FFFF"},
  };
  for (const Case& c : cases) {
    // File and message are new for each case, so a message left from the case before cannot
    // satisfy the comparison.
    UniFile f;
    std::string error;
    EXPECT_FALSE(ParseUni(c.Source, &f, &error)) << c.Source;
    EXPECT_EQ(error, c.Why) << c.Source;
  }
}

// Tests the helpers on literal texts first, so that a failure in the tests on the driver's source
// can be put down to the strings themselves. The inequalities show which differences the
// comparisons must notice.
TEST(TextChecksTest, FindSpecifiersEscapesAndOuterBlanks) {
  EXPECT_EQ(FormatSpecifiers(U"Version %x.%02x.%04x (%-10ls) %% %*d %.3s %lld %5"),
            (std::vector<std::u32string>{U"%x", U"%02x", U"%04x", U"%-10ls", U"%%", U"%*d", U"%.3s", U"%lld", U"%"}));
  EXPECT_TRUE(FormatSpecifiers(U"no conversions").empty());
  // The order of the conversions matters because printf matches them with its arguments by
  // position; swapping a string and a number would make it read each as the other.
  EXPECT_NE(FormatSpecifiers(U"%s %d"), FormatSpecifiers(U"%d %s"));
  // Flags and width are part of an entry: "%02d" pads with a zero and "%2d" with a space.
  EXPECT_NE(FormatSpecifiers(U"%02d"), FormatSpecifiers(U"%2d"));
  EXPECT_EQ(SpecialCharacters(U"a\r\nb\x1b[m\\\"c\xFFF1"), (std::u32string{'\r', '\n', 0x1B, '\\', '"', 0xFFF1}));
  // The same characters in another order count as a difference.
  EXPECT_NE(SpecialCharacters(U"a\r\nb\x1b"), SpecialCharacters(U"a\x1b\r\nb"));
  EXPECT_EQ(OuterBlanks(U" \r\nab c \n"), std::make_pair(std::u32string(U" \r\n"), std::u32string(U" \n")));
  // The text of blanks alone, for which the trailing part must be empty.
  EXPECT_EQ(OuterBlanks(U"   "), std::make_pair(std::u32string(U"   "), std::u32string()));
  EXPECT_NE(OuterBlanks(U"Speed: "), OuterBlanks(U"Speed:"));
}

// ---------------------------------------------------------------------------
// The driver's own string source.

class EngineStringsTest : public ::testing::Test {
 protected:
  // Runs once before the tests of this class, which share the parsed file and must not change it.
  // If the source cannot be opened, the assertion leaves this function with File_ still null and
  // Parsed_ false, and SetUp() then keeps the test bodies from running.
  static void SetUpTestSuite() {
    std::string path = std::string(VELK_STRINGS_DIR) + "/engine_strings.uni";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "cannot open " << path;
    // The stream buffer iterators copy the bytes as they are, without skipping white space. The
    // extra parentheses around the first argument keep the line from being read as the declaration
    // of a function.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    File_ = new UniFile;
    // The outcome is stored and not asserted here, so that SetUp() can show the message with each
    // test. A failed parse leaves the new file empty.
    Parsed_ = ParseUni(bytes, File_, &error);
    Error_ = error;
  }
  // Deleting is harmless if the set-up stopped early, since File_ is then null. Resetting the
  // pointer leaves no stale one behind when the suite is run again in the same process.
  static void TearDownTestSuite() {
    delete File_;
    File_ = nullptr;
  }
  // A fatal failure here makes GoogleTest skip the test body, so the tests below may use File_
  // without checking it. Without this, an unparsed source would give an empty list, and loops over
  // it would pass without testing anything.
  void SetUp() override { ASSERT_TRUE(Parsed_) << Error_; }

  // Names the string, its source line and the language, so a failure in a loop over all strings
  // can be found in the source directly.
  static std::string Where(const UniString& s, const std::string& language) {
    return s.Name + " (line " + std::to_string(s.Line) + ") " + language;
  }

  static UniFile* File_;
  static bool Parsed_;
  static std::string Error_;
};

UniFile* EngineStringsTest::File_ = nullptr;
bool EngineStringsTest::Parsed_ = false;
std::string EngineStringsTest::Error_;

// Compares the tags as whole lists, so a missing, additional or moved language fails. The display
// names are only required not to be empty.
TEST_F(EngineStringsTest, DeclaresTheNineLanguagesInOrder) {
  std::vector<std::string> tags;
  for (const auto& l : File_->Languages) {
    tags.push_back(l.first);
    EXPECT_FALSE(l.second.empty()) << l.first;
  }
  EXPECT_EQ(tags, kLanguages);
}

// The strings must not be empty as a list, or the loops of this and the other tests would have
// nothing to check. The size test finds a language that is not expected, and the lookups name the
// one that is missing; a text in a tenth language fails the first and passes the second.
TEST_F(EngineStringsTest, EveryStringHasEveryLanguage) {
  ASSERT_FALSE(File_->Strings.empty());
  for (const UniString& s : File_->Strings) {
    EXPECT_EQ(s.Texts.size(), kLanguages.size()) << s.Name;
    for (const std::string& language : kLanguages) EXPECT_NE(TextIn(s, language), nullptr) << Where(s, language);
  }
}

// Works in both directions: a translation may not be empty where English has text, nor have text
// where English is empty. The second matters for rows such as STR_LBA_FORMAT_0, whose English text
// is empty.
TEST_F(EngineStringsTest, TranslationsAreEmptyOnlyWhereEnglishIs) {
  for (const UniString& s : File_->Strings) {
    const std::u32string* en = TextIn(s, "en-US");
    // A missing English text is reported by EveryStringHasEveryLanguage, so it is passed over here
    // and the other strings are still checked.
    if (!en) continue;
    for (const UniText& t : s.Texts) EXPECT_EQ(t.Text.empty(), en->empty()) << Where(s, t.Language);
  }
}

// The reader accepts repeated names and ids, so they are looked for here. The sets are filled
// while the strings are visited, and the second user of a name or id is the one that fails.
TEST_F(EngineStringsTest, EveryStringHasAUniqueFixedIdAndName) {
  std::map<uint32_t, std::string> byId;
  std::set<std::string> names;
  for (const UniString& s : File_->Strings) {
    EXPECT_NE(s.Id, 0u) << s.Name << " has no #id";
    EXPECT_TRUE(names.insert(s.Name).second) << s.Name << " defined twice";
    EXPECT_EQ(s.Name.compare(0, 4, "STR_"), 0) << s.Name;
    // A string without #id has already been reported above. Recording its 0 would also report the
    // next one as a duplicate, which says nothing new.
    if (s.Id == 0) continue;
    // On a repeated id emplace inserts nothing and returns the entry already there, so the message
    // can name both strings.
    auto hit = byId.emplace(s.Id, s.Name);
    EXPECT_TRUE(hit.second) << "id " << s.Id << " used by " << hit.first->second << " and " << s.Name;
  }
}

// The conversions must agree in number, order and spelling with the English text, because code
// that formats a string passes the same arguments whatever the language. "%04x" in English and
// "%x" in a translation is a failure too.
TEST_F(EngineStringsTest, TranslationsKeepTheFormatSpecifiers) {
  for (const UniString& s : File_->Strings) {
    const std::u32string* en = TextIn(s, "en-US");
    // Fatal because the pointer is used on the next line. It ends this test at the first string
    // without English text, so strings after that one are not checked until it is fixed in the
    // source.
    ASSERT_NE(en, nullptr) << s.Name;
    std::vector<std::u32string> want = FormatSpecifiers(*en);
    for (const UniText& t : s.Texts)
      EXPECT_EQ(FormatSpecifiers(t.Text), want) << Where(s, t.Language) << ": " << Printable(t.Text);
  }
}

// Line breaks, ESC characters, marks, backslashes and quotes must be as many and in the same order
// as in English. A translation that needs one line more than the English text therefore fails,
// even if its words are right.
TEST_F(EngineStringsTest, TranslationsKeepEscapesAndControlCharacters) {
  for (const UniString& s : File_->Strings) {
    const std::u32string* en = TextIn(s, "en-US");
    ASSERT_NE(en, nullptr) << s.Name;
    std::u32string want = SpecialCharacters(*en);
    for (const UniText& t : s.Texts)
      EXPECT_EQ(Printable(SpecialCharacters(t.Text)), Printable(want)) << Where(s, t.Language) << ": " << Printable(t.Text);
  }
}

// A label such as "Speed: " keeps its final space in each language. The blanks must be the same
// characters, so a translation that ends in U+3000 where English has a plain space fails.
// Printable() makes line breaks among them visible in the message.
TEST_F(EngineStringsTest, TranslationsKeepLeadingAndTrailingBlanks) {
  for (const UniString& s : File_->Strings) {
    const std::u32string* en = TextIn(s, "en-US");
    ASSERT_NE(en, nullptr) << s.Name;
    auto want = OuterBlanks(*en);
    for (const UniText& t : s.Texts) {
      // The parts are compared separately so that the message says at which end the blanks differ.
      auto got = OuterBlanks(t.Text);
      EXPECT_EQ(Printable(got.first), Printable(want.first)) << Where(s, t.Language) << " leading";
      EXPECT_EQ(Printable(got.second), Printable(want.second)) << Where(s, t.Language) << " trailing";
    }
  }
}

// Checks the table in both respects: its rows must not repeat an id or reach the free range, and
// the source must have each row's id with that name and English text. A changed English wording
// has to be entered in the table as well.
TEST_F(EngineStringsTest, NumberedStringsHaveTheirIdsAndEnglishTexts) {
  std::map<uint32_t, const UniString*> byId;
  // Strings that share an id overwrite each other here, and the last one stays; the uniqueness
  // test reports that case. Strings without #id gather under 0, which is not an id in the table.
  // The pointers hold because the parsed file does not change during the tests.
  for (const UniString& s : File_->Strings) byId[s.Id] = &s;
  std::set<uint32_t> seen;
  for (const ExpectedString& e : kNumberedStrings) {
    EXPECT_TRUE(seen.insert(e.Id).second) << "table lists id " << e.Id << " twice";
    // Ids in the table must be below 0x02D0; the last row has 0x02CF. A row added at or above that
    // limit needs the limit moved up with it.
    EXPECT_LT(e.Id, kFirstFreeId) << e.Name;
    auto it = byId.find(e.Id);
    // An id that is not in the source is recorded as a failure, and the loop goes on with the next
    // row. Going further with this one would use the end iterator.
    if (it == byId.end()) {
      ADD_FAILURE() << "no string has id " << e.Id << " (" << e.Name << ")";
      continue;
    }
    EXPECT_EQ(it->second->Name, e.Name) << "id " << e.Id;
    const std::u32string* en = TextIn(*it->second, "en-US");
    ASSERT_NE(en, nullptr) << e.Name;
    // Both sides pass through Printable(), so a difference in line breaks or ESC characters
    // appears as visible escapes in the message.
    EXPECT_EQ(Printable(*en), Printable(Decode(e.English))) << e.Name;
  }
}

// The counterpart of the test before: it starts from the source and finds strings whose ids the
// table does not list. These must be 0x02D0 or higher. A string added with id 0x0005, which lies
// between two rows of the table, is reported, while 0x02D0 passes.
TEST_F(EngineStringsTest, StringsOutsideTheIdPlanComeAfterIt) {
  std::set<uint32_t> planned;
  for (const ExpectedString& e : kNumberedStrings) planned.insert(e.Id);
  for (const UniString& s : File_->Strings) {
    // Strings with a row in the table have been compared in the test above. One without #id is not
    // skipped: its 0 is not in the plan and lies below the limit, so it fails here as well.
    if (planned.count(s.Id)) continue;
    EXPECT_GE(s.Id, kFirstFreeId) << s.Name << " sits in a gap of the id plan";
  }
}

}  // namespace
