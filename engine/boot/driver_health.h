// The engine's driver-health support: the drivers that publish the Driver
// Health protocol with their overall state, the controllers (and child
// controllers) that one of them manages, and the action on one controller
// by its state (messages, repair, configuration form, reconnect, reboot).
// The boot launch repairs a boot device through RepairBootDevice.
#pragma once

#include "engine/forms/control_record.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/driver_health.h"

// "DrvHealthCtrlCnt": the node count of the current driver (u64, boot
// services only).
inline constexpr EFI_GUID gDriverHealthCountGuid = {
    0x58279C2D, 0xFB19, 0x466E, {0xB4, 0x2E, 0xCD, 0x43, 0x70, 0x16, 0xDC, 0x25}};

// "DrvHealthCount": the number of drivers with the Driver Health protocol
// (u16, boot services only), the count of the driver-health page's list of
// drivers; written by SaveDriverHealthInstanceCount.
inline constexpr EFI_GUID gDriverHealthListGuid = {
    0x46D6DBE6, 0xFF16, 0x40CA, {0xAA, 0xF9, 0x91, 0xAE, 0xDE, 0x06, 0x0C, 0x4B}};

// The page flag (bit 0) a configuration form's page loses when a driver
// asks for it: the page is shown from then on.
constexpr UINT32 kPageHiddenFlag = 0x01;

// At most this many messages of one list are shown.
constexpr UINTN kMaxDriverHealthMessages = 15;
// How deep IsDriverHealthManaged follows the agents of agents.
constexpr UINTN kMaxDriverHealthAgentDepth = 8;

// One controller (ChildHandle null) or child controller of the current
// driver.
struct DRIVER_HEALTH_CONTROLLER {
  EFI_HANDLE ControllerHandle;
  EFI_HANDLE ChildHandle;
  UINT32 HealthState;
  DRIVER_HEALTH_CONTROLLER* Next;
};

// The list and the driver whose controllers it holds.
extern DRIVER_HEALTH_CONTROLLER* gDriverHealthControllers;
extern EFI_HANDLE gDriverHealthCurrentHandle;
extern EFI_DRIVER_HEALTH_PROTOCOL* gDriverHealthCurrent;

// The state's text ("Healthy" ... "Reboot Required"), "" past the table.
const CHAR16* DriverHealthStateText(UINT32 State);

// "%s     %s" with the name and the overall state of the Index-th driver
// with the protocol (its name alone when the state cannot be read, and
// "Driver At Handle %x" always alone). A new pool string, null when there
// is no such driver.
CHAR16* GetDriverHealthItemText(UINTN Index);

// The number of handles with the Driver Health protocol (0 without boot
// services), at most 0xFFFF.
UINTN CountDriverHealthInstances();

// Writes CountDriverHealthInstances into "DrvHealthCount", so that the
// driver list of the driver-health page has one entry per driver; returns
// the status of the variable write.
EFI_STATUS SaveDriverHealthInstanceCount();

// Frees the controller list.
VOID ReleaseDriverHealthControllers();

// Makes the Index-th driver the current one and lists every controller and
// child controller it reports on; "DrvHealthCtrlCnt" gets the node count
// (0 without such a driver). Returns the status of the variable write.
EFI_STATUS LoadDriverHealthControllers(UINTN Index);

// The node at Index of the list, null past its end.
DRIVER_HEALTH_CONTROLLER* DriverHealthControllerAt(UINTN Index);

// "%s     %s" with the node's name and its state as read again (the node
// keeps it); null when the state cannot be read.
CHAR16* GetDriverHealthControllerText(DRIVER_HEALTH_CONTROLLER* Node);

// Acts on the node at Index by its state; Control is the driver-health
// page's control, whose link a configuration form takes (and which the text
// browser, when it runs, opens).
VOID DriverHealthHandleStatus(CONTROL_RECORD* Control, UINTN Index);

// The text browser's (engine/browser): when its application object exists,
// the page object of PageId is built again from its page record and
// becomes the current page; nothing without one, as in the running system,
// where the graphical setup shows the pages.
VOID TextBrowserShowRebuiltPage(UINTN PageId);

// Joins the texts of the first 15 messages of List (each followed by "\n")
// and shows them in a "Driver Health" box.
VOID ShowDriverHealthMessages(const EFI_DRIVER_HEALTH_HII_MESSAGE* List);

// Whether a driver-health instance manages Device: a protocol of an
// instance's handle is open by driver or by child controller with Device
// as agent or controller, or by an agent that leads there the same way.
BOOLEAN IsDriverHealthManaged(EFI_HANDLE Device);

// Repairs the device of DevicePath through its Driver Health protocol.
// @retval EFI_SUCCESS      The device is healthy after the repair.
// @retval EFI_UNSUPPORTED  No driver-health instance manages it, the repair
//                          failed, or it is not healthy afterwards.
// @retval others           LocateDevicePath's, the protocol lookups' or
//                          GetHealthStatus's error.
EFI_STATUS RepairBootDevice(const EFI_DEVICE_PATH_PROTOCOL* DevicePath);
