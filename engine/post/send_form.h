// SendForm of the Form Browser 2 service: any driver shows the forms of its
// HII handles in the setup user interface.
#pragma once

#include "uefi/hii/hii_types.h"
#include "uefi/protocol/form_browser2.h"

// The string ids of the refusal box of a nested call.
constexpr EFI_STRING_ID kStringSendFormUnsupported = 0x02ED;
constexpr EFI_STRING_ID kStringSendFormNotNested = 0x02EE;

// Shows the formsets of the handles that carry forms (FormSetGuid, when
// given, picks one of them) through the setup session. FormId and
// ScreenDimensions are not used. *ActionRequest (optional) becomes
// EFI_BROWSER_ACTION_REQUEST_NONE. The caller's TPL is restored on return;
// queued forms-package changes are dropped.
// @retval EFI_UNSUPPORTED       Setup already runs (the refusal box is shown).
// @retval EFI_INVALID_PARAMETER No handles.
// @retval EFI_NOT_FOUND         None of the handles has forms.
// @retval other                 The session's status.
EFI_STATUS EFIAPI SendForm(IN CONST EFI_FORM_BROWSER2_PROTOCOL* This, IN EFI_HII_HANDLE* Handle,
                           IN UINTN HandleCount, IN EFI_GUID* FormSetGuid OPTIONAL, IN EFI_FORM_ID FormId OPTIONAL,
                           IN CONST EFI_SCREEN_DESCRIPTOR* ScreenDimensions OPTIONAL,
                           OUT EFI_BROWSER_ACTION_REQUEST* ActionRequest OPTIONAL);
