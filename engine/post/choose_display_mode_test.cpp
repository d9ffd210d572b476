// The display-mode hook handler: through the two hooks that list it, it
// sets the display's native mode in fit mode and leaves the mode alone
// otherwise; without a platform it returns at once.
#include <vector>

#include "engine/core/driver_globals.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/hook_placeholders.h"
#include "engine/core/stub_routines.h"
#include "engine/forms/saved_variable_image.h"
#include "engine/post/testing/text_screen_test_fixture.h"

namespace {

using posttest::PostScreenTest;

// Checks when the display-mode handler changes the mode, both through the hooks that list it and
// by a direct call. A test writes the quiet-boot byte into the engine state variable with FitMode,
// triggers the handler, and reads the result from the emulated display with Mode.
class ChooseDisplayModeTest : public PostScreenTest {
 protected:
  void FitMode(UINT8 Byte) {
    // 81 bytes make index 80, the byte under test, the last one.
    std::vector<UINT8> state(81, 0);
    state[80] = Byte;
    ASSERT_EQ(P.SetVariable(kEngineStateVariableName, gEngineStateVariableGuid,
                            EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS, state),
              EFI_SUCCESS);
  }
  UINT32 Mode() { return P.consoles().Display().CurrentMode(); }
};

TEST_F(ChooseDisplayModeTest, TheHooksThatListItSetTheNativeModeInFitModeOnly) {
  EXPECT_EQ(HookPlaceholderRunsOf(ENGINE_HOOK_WORD(&ChooseDisplayMode)), (UINTN)-1) << "no placeholder any more";
  for (UINT64 hook : {ENGINE_HOOK_BEFORE_LEGACY_BOOT, ENGINE_HOOK_BEFORE_IMAGE_START}) {
    SCOPED_TRACE(hook);
    // Each hook starts again from mode 1, because the pass before it ended in mode 3.
    ASSERT_EQ(P.consoles().Gop()->SetMode(P.consoles().Gop(), 1), EFI_SUCCESS);  // 1024 x 768
    FitMode(0);
    CallHook(hook, static_cast<ENGINE_HOOK_PLAIN>(&DoNothing));
    EXPECT_EQ(Mode(), 1u) << "quiet-boot byte not 2: the mode stays";
    FitMode(2);
    CallHook(hook, static_cast<ENGINE_HOOK_PLAIN>(&DoNothing));
    EXPECT_EQ(Mode(), 3u) << "the EDID's native 1920 x 1080";
  }
}

TEST_F(ChooseDisplayModeTest, WithoutAPlatformItReturnsAtOnce) {
  EFI_BOOT_SERVICES* bs = gBS;
  EFI_RUNTIME_SERVICES* rt = gRT;
  // With the byte at 2 the handler would change the mode if it got past its null checks, so an
  // unchanged mode at the end shows the early return.
  FitMode(2);
  gBS = nullptr;
  EXPECT_EQ(ChooseDisplayMode(), (UINTN)EFI_SUCCESS);
  // gBS is put back before gRT is cleared, so each null pointer is tested on its own.
  gBS = bs;
  gRT = nullptr;
  EXPECT_EQ(ChooseDisplayMode(), (UINTN)EFI_SUCCESS);
  gRT = rt;
  EXPECT_EQ(Mode(), 1u) << "nothing was set";
}

}  // namespace
