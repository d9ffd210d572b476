// CPointerDevice: the graphical setup's pointer device over the platform's
// pointer-driver protocol. It keeps the interface, the last reported
// position and button code, and turns a read into a POINTER_STATE.
#pragma once

#include "gui/runtime/app/gui_application.h"
#include "uefi/protocol/pointer_driver.h"

class CPointerDevice {
 public:
  explicit CPointerDevice(POINTER_DRIVER_PROTOCOL* Protocol) : Protocol(Protocol) {}

  // Slot 0. Reads position and button code. The first read, and every read
  // in which either changed, fills *State with X, Y and the one flag of the
  // button code (none for an unknown code).
  // @retval EFI_SUCCESS           *State is filled
  // @retval EFI_NOT_READY         position and button code are as last time
  // @retval EFI_INVALID_PARAMETER State is null
  // @retval EFI_NOT_STARTED       the device has no protocol
  // @retval other                 the protocol's read failed (nothing changed)
  virtual EFI_STATUS GetState(POINTER_STATE* State);
  // Slot 1, the deleting destructor (two compiler entries).
  virtual ~CPointerDevice() = default;

  // Enables the driver for a screen of Width x Height (a refresh) and takes
  // its position and button code as the last ones, so that the first
  // GetState reports only a change.
  // @retval EFI_SUCCESS      enabled
  // @retval EFI_NOT_STARTED  the device has no protocol
  // @retval other            the protocol's read failed (nothing is kept)
  EFI_STATUS Enable(UINT32 Width, UINT32 Height);

  POINTER_DRIVER_PROTOCOL* GetProtocol() const { return Protocol; }
  UINT32 GetScreenWidth() const { return ScreenWidth; }
  UINT32 GetScreenHeight() const { return ScreenHeight; }
  UINT32 GetLastX() const { return LastX; }
  UINT32 GetLastY() const { return LastY; }
  UINT32 GetLastButtonCode() const { return LastButtonCode; }

  // Locates the platform's pointer-driver protocol and makes a device over
  // it; *Device is written only on success.
  // @retval EFI_SUCCESS           *Device is a new device (delete frees it)
  // @retval EFI_INVALID_PARAMETER Device is null
  // @retval EFI_NOT_FOUND         no pointer-driver protocol
  // @retval EFI_OUT_OF_RESOURCES  no memory
  static EFI_STATUS Open(CPointerDevice** Device);

  CPointerDevice(const CPointerDevice&) = delete;
  CPointerDevice& operator=(const CPointerDevice&) = delete;

 private:
  POINTER_DRIVER_PROTOCOL* Protocol;
  BOOLEAN HaveLast = FALSE;
  UINT32 LastX = 0;
  UINT32 LastY = 0;
  UINT32 LastButtonCode = 0;
  UINT32 ScreenWidth = 0;
  UINT32 ScreenHeight = 0;
};
