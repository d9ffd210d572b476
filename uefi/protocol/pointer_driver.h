// POINTER_DRIVER_PROTOCOL: the platform's pointing-device and cursor driver
// as the graphical setup uses it: an absolute position in screen pixels and
// one button code per read, the pointer area and modes, suspend, resume and
// stop around launches and at the end of a session, a busy query, and a
// service the GUI main loop calls once per pass. Twenty-one function
// pointers; the entries without a use are reserved.
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gPointerDriverProtocolGuid = {
    0xC7A7030C, 0xC3D8, 0x45EE, {0xBE, 0xD9, 0x5D, 0x9E, 0x76, 0x76, 0x29, 0x53}};

// Button codes of GetButtonCode. At most one is reported per read; any
// other value means no button.
enum : UINT32 {
  kPointerButtonNone = 0,
  kPointerButtonRight = 1,
  kPointerButtonThird = 4,
  kPointerButtonLeft = 6,
  kPointerButtonWheelUp = 7,
  kPointerButtonWheelDown = 10,
};

// Pointer and cursor modes the graphical setup sets.
constexpr UINT32 kPointerModeAbsolute = 3;
constexpr UINT32 kCursorModeDrawnByGui = 2;

struct POINTER_DRIVER_PROTOCOL;

/**
  Forgets pending wheel movement; position and buttons stay as the device has them.

  @retval EFI_SUCCESS            The driver state was reset.
  @retval EFI_INVALID_PARAMETER  This is NULL.
**/
typedef EFI_STATUS(EFIAPI* POINTER_DRIVER_RESET)(IN POINTER_DRIVER_PROTOCOL* This);

/**
  Takes in what the device reported since the last call (the setup calls it
  when it enables the driver and before every read), and the plain calls of
  the driver that take no other argument: resume after and suspend before a
  launch, stop at the end of a session.

  @retval EFI_SUCCESS            Done.
  @retval EFI_INVALID_PARAMETER  This is NULL.
**/
typedef EFI_STATUS(EFIAPI* POINTER_DRIVER_CALL)(IN POINTER_DRIVER_PROTOCOL* This);

/**
  Limits the pointer to the rectangle (X, Y, Width, Height) in screen pixels.

  @retval EFI_SUCCESS            The area is set; the position is moved into it.
  @retval EFI_INVALID_PARAMETER  This is NULL, or Width or Height is 0.
**/
typedef EFI_STATUS(EFIAPI* POINTER_DRIVER_SET_AREA)(IN POINTER_DRIVER_PROTOCOL* This, IN UINT32 X, IN UINT32 Y,
                                                    IN UINT32 Width, IN UINT32 Height);

/**
  Reads the pointer position in screen pixels (0,0 top left) and a third
  value (the wheel position, unused by the setup).

  @retval EFI_SUCCESS            *X, *Y and *Z (when not NULL) hold the position.
  @retval EFI_INVALID_PARAMETER  This, X or Y is NULL.
  @retval EFI_NOT_STARTED        The driver is stopped.
  @retval EFI_DEVICE_ERROR       The device cannot be read.
**/
typedef EFI_STATUS(EFIAPI* POINTER_DRIVER_GET_POSITION)(IN POINTER_DRIVER_PROTOCOL* This, OUT UINT32* X,
                                                        OUT UINT32* Y, OUT UINT32* Z OPTIONAL);

/**
  Sets the pointer mode or the cursor mode.

  @retval EFI_SUCCESS            The mode is set.
  @retval EFI_INVALID_PARAMETER  This is NULL.
**/
typedef EFI_STATUS(EFIAPI* POINTER_DRIVER_SET_MODE)(IN POINTER_DRIVER_PROTOCOL* This, IN UINT32 Mode);

/**
  Reads one button code: left, right or third button held, or one wheel
  notch (a notch is reported by one read only, and a read that reports a
  notch is followed by one that reports the buttons again).

  @retval EFI_SUCCESS            *Code holds a kPointerButton value.
  @retval EFI_INVALID_PARAMETER  This or Code is NULL.
  @retval EFI_NOT_STARTED        The driver is stopped.
  @retval EFI_DEVICE_ERROR       The device cannot be read.
**/
typedef EFI_STATUS(EFIAPI* POINTER_DRIVER_GET_BUTTON_CODE)(IN POINTER_DRIVER_PROTOCOL* This, OUT UINT32* Code);

/**
  Asked by the question refresh of the setup, with the setup's pointer
  device object: 1 while the driver is busy (the refresh waits), else 0.
**/
typedef UINT8(EFIAPI* POINTER_DRIVER_BUSY)(IN VOID* PointerDevice);

/**
  A reserved entry.

  @retval EFI_UNSUPPORTED  Always.
**/
typedef EFI_STATUS(EFIAPI* POINTER_DRIVER_RESERVED)(IN POINTER_DRIVER_PROTOCOL* This);

/**
  Called by the GUI main loop once per pass (never by a modal loop): the
  driver may do its periodic work here. The caller ignores the result.

  @retval EFI_SUCCESS            The pass was taken.
  @retval EFI_INVALID_PARAMETER  This is NULL.
**/
typedef EFI_STATUS(EFIAPI* POINTER_DRIVER_PASS_NOTIFY)(IN POINTER_DRIVER_PROTOCOL* This);

struct POINTER_DRIVER_PROTOCOL {
  POINTER_DRIVER_RESET Reset;                    // 0
  POINTER_DRIVER_CALL Refresh;                   // 1
  POINTER_DRIVER_SET_AREA SetArea;               // 2
  POINTER_DRIVER_CALL Resume;                    // 3
  POINTER_DRIVER_CALL Suspend;                   // 4
  POINTER_DRIVER_RESERVED Reserved5;             // 5
  POINTER_DRIVER_GET_POSITION GetPosition;       // 6
  POINTER_DRIVER_RESERVED Reserved7;             // 7
  POINTER_DRIVER_SET_MODE SetPointerMode;        // 8
  POINTER_DRIVER_GET_BUTTON_CODE GetButtonCode;  // 9
  POINTER_DRIVER_RESERVED Reserved10[2];         // 10, 11
  POINTER_DRIVER_CALL Stop;                      // 12
  POINTER_DRIVER_RESERVED Reserved13[3];         // 13 to 15
  POINTER_DRIVER_SET_MODE SetCursorMode;         // 16
  POINTER_DRIVER_RESERVED Reserved17[2];         // 17, 18
  POINTER_DRIVER_BUSY IsBusy;                    // 19
  POINTER_DRIVER_PASS_NOTIFY PassNotify;         // 20
};

static_assert(offsetof(POINTER_DRIVER_PROTOCOL, Refresh) == 8, "entry 1");
static_assert(offsetof(POINTER_DRIVER_PROTOCOL, GetPosition) == 48, "entry 6");
static_assert(offsetof(POINTER_DRIVER_PROTOCOL, GetButtonCode) == 72, "entry 9");
static_assert(offsetof(POINTER_DRIVER_PROTOCOL, Stop) == 96, "entry 12");
static_assert(offsetof(POINTER_DRIVER_PROTOCOL, SetCursorMode) == 128, "entry 16");
static_assert(offsetof(POINTER_DRIVER_PROTOCOL, IsBusy) == 152, "entry 19");
static_assert(offsetof(POINTER_DRIVER_PROTOCOL, PassNotify) == 160, "the main loop's entry is the 21st");
static_assert(sizeof(POINTER_DRIVER_PROTOCOL) == 168, "twenty-one entries");
