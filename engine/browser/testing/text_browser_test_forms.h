// A form driver the text-mode browser's tests publish beside the reference
// board's: one page with a question of every kind and the edge cases the
// board's pages lack (a one-of whose default names no option, a signed
// 1-byte and an 8-byte numeric, a string of minimum length 1, a password
// in a buffer store, in the engine's password variable and in the drive
// variable, a date in a variable, a long help text), and a page below it.
#pragma once

#include "engine/browser/testing/text_browser_fixture.h"

namespace textbrowsertest {

// Supplies the source text of a small form set that CompileTestForms turns into a package list
// while the test runs. The VFR text declares the stores and questions, the UNI text gives the
// strings its tokens name, and the GUID identifies the resulting list. The same GUID is spelled
// out again as TB_GUID inside the VFR text, where it names the form set and the TbTest store, so
// the two spellings have to change together. A Machine publishes the forms when they are passed in
// its extra list.
constexpr EFI_GUID kTestFormsGuid = {0x3B1C7D52, 0x6E0A, 0x4F19, {0x9A, 0x27, 0x41, 0xD8, 0x0C, 0x6E, 0x53, 0xB4}};

// Offsets in the "TbTest" store.
constexpr UINTN kOffUnmatched = 0, kOffWrap = 1, kOffOrder = 2, kOffName = 5, kOffSecret = 21, kOffSmall = 37,
                kOffBig = 38, kOffDay = 46, kOffClock = 50, kOffFactory = 53;

// Builds a fresh copy on each call; nothing is compiled until CompileTestForms gets the result.
// The kOff constants mirror TB_DATA with no padding between fields: Name starts at 5 and takes 8
// CHAR16, 16 bytes, so Secret starts at 21 and Small at 37. Big then sits unaligned at 38, Day at
// 46 takes 4 bytes, Clock at 50 takes 3, and Factory ends the store at byte 55. Inserting or
// resizing a field shifts every offset after it.
inline TestForms BrowserTestForms() {
  TestForms f;
  // CompileTestForms appends ".vfr" and ".uni" to this for the two source names, and also names
  // the package list with it.
  f.Name = "browser_test_forms";
  f.Guid = kTestFormsGuid;
  // Values here are chosen to reach particular paths. Unmatched lists 5, 3, 7 out of numeric order
  // and defaults to 9, so neither position nor default can stand in for a listed value. Big
  // defaults to 3000000000, above the signed 32-bit limit, and its maximum of 5000000000 needs
  // more than 32 bits. Factory Value has 10 as its standard default and 700 in the Factory store,
  // which the reset button names. Each string or password maxsize equals the length of its CHAR16
  // array; a larger one would reach into the next field or past the store.
  f.Vfr = R"(#define TB_GUID {0x3B1C7D52, 0x6E0A, 0x4F19, {0x9A, 0x27, 0x41, 0xD8, 0x0C, 0x6E, 0x53, 0xB4}}
#define ENGINE_GUID {0xC811FA38, 0x42C8, 0x4579, {0xA9, 0xBB, 0x60, 0xE9, 0x4E, 0xDD, 0xFB, 0x34}}
#define DRIVE_GUID {0x3DD0DE67, 0x02D7, 0x4129, {0x91, 0x4A, 0x9F, 0x37, 0x7C, 0xC3, 0x4B, 0x0D}}
typedef struct {
  UINT8 Unmatched; UINT8 Wrap; UINT8 Order[3]; CHAR16 Name[8]; CHAR16 Secret[8];
  UINT8 Small; UINT64 Big; EFI_HII_DATE Day; EFI_HII_TIME Clock; UINT16 Factory;
} TB_DATA;
typedef struct { CHAR16 Admin[20]; CHAR16 User[20]; UINT8 Flags; } ENGINE_STATE;
typedef struct { UINT8 Status[16]; CHAR16 User[32]; CHAR16 Master[32]; } DRIVE_STATE;
formset guid = TB_GUID, title = STRING_TOKEN(STR_TB_TITLE), help = STRING_TOKEN(STR_TB_HELP),
  varstore TB_DATA, varid = 1, name = TbTest, guid = TB_GUID;
  efivarstore ENGINE_STATE, varid = 2, attribute = NON_VOLATILE | BOOTSERVICE_ACCESS, name = VIRERIDivev, guid = ENGINE_GUID;
  efivarstore DRIVE_STATE, varid = 3, attribute = BOOTSERVICE_ACCESS, name = IDESecDev, guid = DRIVE_GUID;
  defaultstore Factory, prompt = STRING_TOKEN(STR_TB_FACTORY), attribute = 0x0001;
  form formid = 1, title = STRING_TOKEN(STR_TB_TITLE);
    subtitle text = STRING_TOKEN(STR_TB_SUBTITLE);
    text help = STRING_TOKEN(STR_TB_HELP), text = STRING_TOKEN(STR_TB_TEXT), text = STRING_TOKEN(STR_TB_TEXT_VALUE);
    oneof varid = TbTest.Unmatched, prompt = STRING_TOKEN(STR_TB_UNMATCHED), help = STRING_TOKEN(STR_TB_LONG_HELP),
      option text = STRING_TOKEN(STR_TB_FIVE), value = 5, flags = 0;
      option text = STRING_TOKEN(STR_TB_THREE), value = 3, flags = 0;
      option text = STRING_TOKEN(STR_TB_SEVEN), value = 7, flags = 0;
      default = 9,
    endoneof;
    oneof varid = TbTest.Wrap, prompt = STRING_TOKEN(STR_TB_WRAP), help = STRING_TOKEN(STR_TB_HELP),
      option text = STRING_TOKEN(STR_TB_ZERO), value = 0, flags = DEFAULT;
      option text = STRING_TOKEN(STR_TB_ONE), value = 1, flags = 0;
      option text = STRING_TOKEN(STR_TB_TWO), value = 2, flags = 0;
    endoneof;
    orderedlist varid = TbTest.Order, prompt = STRING_TOKEN(STR_TB_ORDER), help = STRING_TOKEN(STR_TB_HELP),
      option text = STRING_TOKEN(STR_TB_ONE), value = 1, flags = 0;
      option text = STRING_TOKEN(STR_TB_TWO), value = 2, flags = 0;
      option text = STRING_TOKEN(STR_TB_THREE), value = 3, flags = 0;
      default = {1, 2, 3},
    endlist;
    string varid = TbTest.Name, prompt = STRING_TOKEN(STR_TB_NAME), help = STRING_TOKEN(STR_TB_HELP),
           minsize = 1, maxsize = 8, endstring;
    password varid = TbTest.Secret, prompt = STRING_TOKEN(STR_TB_SECRET), help = STRING_TOKEN(STR_TB_HELP),
             minsize = 2, maxsize = 8, endpassword;
    password varid = VIRERIDivev.Admin, prompt = STRING_TOKEN(STR_TB_ADMIN), help = STRING_TOKEN(STR_TB_HELP),
             minsize = 1, maxsize = 20, endpassword;
    password varid = IDESecDev.User, prompt = STRING_TOKEN(STR_TB_DRIVE), help = STRING_TOKEN(STR_TB_HELP),
             minsize = 1, maxsize = 32, endpassword;
    numeric varid = TbTest.Small, prompt = STRING_TOKEN(STR_TB_SMALL), help = STRING_TOKEN(STR_TB_HELP),
            flags = DISPLAY_INT_DEC, minimum = -10, maximum = 10, step = 1, default = 0,
    endnumeric;
    numeric varid = TbTest.Big, prompt = STRING_TOKEN(STR_TB_BIG), help = STRING_TOKEN(STR_TB_HELP),
            flags = DISPLAY_INT_DEC, minimum = 0, maximum = 5000000000, step = 1000, default = 3000000000,
    endnumeric;
    date year varid = TbTest.Day.Year, prompt = STRING_TOKEN(STR_TB_DAY), help = STRING_TOKEN(STR_TB_HELP),
         month varid = TbTest.Day.Month, day varid = TbTest.Day.Day, enddate;
    time hour varid = TbTest.Clock.Hour, prompt = STRING_TOKEN(STR_TB_CLOCK), help = STRING_TOKEN(STR_TB_HELP),
         minute varid = TbTest.Clock.Minute, second varid = TbTest.Clock.Second, endtime;
    numeric varid = TbTest.Factory, prompt = STRING_TOKEN(STR_TB_FACTORY_VALUE), help = STRING_TOKEN(STR_TB_HELP),
            minimum = 0, maximum = 1000, step = 1, default = 10, default = 700, defaultstore = Factory,
    endnumeric;
    resetbutton defaultstore = Factory, prompt = STRING_TOKEN(STR_TB_RESET), help = STRING_TOKEN(STR_TB_HELP),
    endresetbutton;
    goto 2, prompt = STRING_TOKEN(STR_TB_MORE), help = STRING_TOKEN(STR_TB_HELP);
  endform;
  form formid = 2, title = STRING_TOKEN(STR_TB_MORE);
    subtitle text = STRING_TOKEN(STR_TB_SUBTITLE);
  endform;
endformset;
)";
  // Each STR_TB token used in the VFR text needs an entry here. Some serve twice: STR_TB_TITLE
  // titles both the form set and form 1, and STR_TB_MORE is both the goto prompt and the title of
  // form 2, so changing either alters what a lookup by page title or prompt finds. The long help
  // belongs to Unmatched alone and ends in LASTWORD, a word found nowhere else in these strings,
  // so seeing it on screen shows that the end of the text was reached.
  f.Uni = R"(#langdef en-US "English"
#string STR_TB_TITLE #language en-US "Browser Test"
#string STR_TB_HELP #language en-US "Test help"
#string STR_TB_LONG_HELP #language en-US "one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen seventeen eighteen nineteen twenty twentyone twentytwo twentythree twentyfour twentyfive twentysix twentyseven twentyeight twentynine thirty thirtyone thirtytwo thirtythree thirtyfour thirtyfive thirtysix thirtyseven thirtyeight thirtynine forty fortyone fortytwo fortythree fortyfour fortyfive fortysix fortyseven fortyeight LASTWORD"
#string STR_TB_SUBTITLE #language en-US "Edge Cases"
#string STR_TB_TEXT #language en-US "Refreshing"
#string STR_TB_TEXT_VALUE #language en-US "Live"
#string STR_TB_UNMATCHED #language en-US "Unmatched"
#string STR_TB_WRAP #language en-US "Wrapping"
#string STR_TB_ORDER #language en-US "Order"
#string STR_TB_NAME #language en-US "Name"
#string STR_TB_SECRET #language en-US "Secret"
#string STR_TB_ADMIN #language en-US "Administrator"
#string STR_TB_DRIVE #language en-US "Drive User"
#string STR_TB_SMALL #language en-US "Small"
#string STR_TB_BIG #language en-US "Big"
#string STR_TB_DAY #language en-US "Day"
#string STR_TB_CLOCK #language en-US "Clock"
#string STR_TB_FACTORY #language en-US "Factory"
#string STR_TB_FACTORY_VALUE #language en-US "Factory Value"
#string STR_TB_RESET #language en-US "Reset Values"
#string STR_TB_MORE #language en-US "More Settings"
#string STR_TB_ZERO #language en-US "Zero"
#string STR_TB_ONE #language en-US "One"
#string STR_TB_TWO #language en-US "Two"
#string STR_TB_THREE #language en-US "Three"
#string STR_TB_FIVE #language en-US "Five"
#string STR_TB_SEVEN #language en-US "Seven"
)";
  return f;
}

}  // namespace textbrowsertest
