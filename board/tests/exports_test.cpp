// The shared library exports the board API and nothing of its insides.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "ZORUSB20.h"

namespace {

// Looks the names up by string in the library loaded at run time, so a missing export shows as a
// failed lookup instead of stopping the test program from linking. The first list must resolve and
// the second must not; both halves are needed, since a library that exported everything would pass
// the first alone.
TEST(Exports, TheApiAndNothingElse) {
  // RTLD_NOW resolves the library's function references at load, so an unresolved one fails here
  // with the loader's text instead of at a later call. RTLD_LOCAL keeps its symbols from serving
  // other libraries loaded afterwards.
  void *library = ::dlopen(ZORUSB20_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << ::dlerror();
  for (const char *name : {"ZORUSB30_Init",
                           "ZORUSB30_End",
                           "ZORUSB30_Open",
                           "ZORUSB30_Close",
                           "ZORUSB30_CancelIo",
                           "ZORUSB20_DeviceSelect",
                           "ZORUSB20_DeviceRelease",
                           "ZORUSB30_PutReg",
                           "ZORUSB30_GetReg",
                           "ZORUSB30_GetMem",
                           "ZORUSB30_GetRegCmdSend",
                           "ZORUSB30_GetRegStsRead",
                           "ZORUSB30_DataStart",
                           "ZORUSB30_DataStop",
                           "ZORUSB30_DataStopSub",
                           "ZORUSB30_RecStart",
                           "ZORUSB30_RecStop",
                           "ZORUSB30_RecStopSub",
                           "ZORUSB30_DataRead",
                           "ZORUSB20_DataRead",
                           "ZORUSB20_Init",
                           "ZORUSB20_End",
                           "ZORUSB20_EnumDevice",
                           "ZORUSB20_Open",
                           "ZORUSB20_Close",
                           "ZORUSB20_GetBoardInfo",
                           "ZORUSB20_GetStatus",
                           "ZORUSB20_GetStatus2",
                           "ZORUSB20_GetMipiInfomation",
                           "ZORUSB20_ReadReg",
                           "ZORUSB20_SetParam",
                           "ZORUSB20_SetMipiParameter",
                           "ZORUSB20_MonStart",
                           "ZORUSB20_MonGetHeader",
                           "ZORUSB20_MonGetFrame",
                           "ZORUSB20_MonStop",
                           "ZORUSB20_I2COneBlockWrite",
                           "ZORUSB20_I2COneBlockRead",
                           "ZORUSB20_I2CStop",
                           "ZORUSB20_PllSet",
                           "ZORUSB20_GpioAcc",
                           "ZORUSB30_I2CBlockWriteFast",
                           "ZORUSB30_I2CBlockReadFast",
                           "ZORUSB30_SPIBlockWriteFast",
                           "ZORUSB30_SPIBlockReadFast",
                           "ZORUSB30_SetParam"}) {
    // The names are looked up unmangled, so an entry point that lost its C linkage fails here even
    // though it is still compiled in. The check does not stop the loop, and one run names each
    // missing export.
    EXPECT_NE(::dlsym(library, name), nullptr) << name;
  }
  // Internal functions, and the platform layer linked into the library, stay hidden.
  for (const char *name :
       {"_ZN6zorusb6SharedEv", "_ZN6zorusb13WriteRegisterEjj",
        "_ZN4plat3usb10OpenDeviceERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEPSt10unique_ptrINS0_"
        "6DeviceESt14default_deleteISA_EE",
        "_ZN4plat14UserRuntimeDirB5cxx11Ev"}) {
    // These are mangled C++ names, because a plain name would be absent in either case and prove
    // nothing. The mangling includes the parameter types: when one of these signatures changes,
    // its string must change too, or the lookup yields null without testing the visibility.
    EXPECT_EQ(::dlsym(library, name), nullptr) << name;
  }
  ::dlclose(library);
}

TEST(Exports, RecordingVersionFixedAnswersAndTheClassesWithoutData) {
  void *library = ::dlopen(ZORUSB20_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << ::dlerror();
  for (const char *name :
       {"ZORUSB20_RecStart", "ZORUSB20_RecStart2", "ZORUSB20_RecStartEx", "ZORUSB20_RecGetHeader",
        "ZORUSB20_RecGetFrames", "ZORUSB20_RecGetData", "ZORUSB20_RecGetFrames2", "ZORUSB20_RecStop",
        "ZORUSB20_RecStop2", "ZORUSB20_GetVersion", "ZORUSB30_GetVersion", "ZORUSB30_GetFWVer",
        "ZORUSB30_FpgaUpdate", "ZORUSB20_BusReset", "ZORUSB20_DeviceReset", "ZORUSB20_FirmwareUpdate",
        "ZORUSB20_FpgaUpdate", "ZORUSB20_PllUpdate", "ZORUSB20_Fx3FirmUpdate", "ZORUSB20_ReconfFpgaupdate",
        "ZORUSB20_GetUSBDesc", "ZORUSB20_HaitaOnOff", "ZORUSB20_I2CBufferWrite", "ZORUSB20_I2COneBlockReadEx",
        // CZORUSB30's default constructor, copy and move assignment of both classes.
        "_ZN9CZORUSB30C1Ev", "_ZN9CZORUSB20aSERKS_", "_ZN9CZORUSB20aSEOS_", "_ZN9CZORUSB30aSERKS_",
        "_ZN9CZORUSB30aSEOS_"}) {
    // The class members are looked up by mangled name: C1 is the complete-object constructor,
    // aSERKS_ the copy assignment and aSEOS_ the move assignment. They resolve only when the
    // library emits them as real symbols, which an inline definition in the header alone does not
    // ensure.
    EXPECT_NE(::dlsym(library, name), nullptr) << name;
  }
  // The version text is the suite's version that the library file carries.
  using GetVersion = uint32_t (*)(char *);
  // dlsym returns an untyped pointer, so the compiler cannot compare this signature with the
  // exported one; the alias has to follow the header's declaration by hand.
  auto getVersion = reinterpret_cast<GetVersion>(::dlsym(library, "ZORUSB20_GetVersion"));
  ASSERT_NE(getVersion, nullptr);
  // The call fills all 256 bytes, not just the text and its terminator, so the buffer must not be
  // made smaller.
  char text[256];
  ASSERT_EQ(getVersion(text), ZORUSB20_RET_NORMAL);
  EXPECT_STREQ(text, ZOR_SUITE_VERSION);
  ::dlclose(library);
}

// Pins the layout that callers compile into their own code. Sizes written as a count times 4 are
// records of four-byte words, such as 13 words or 52 bytes for BoardStatus; an added field or
// changed padding fails here before it breaks a built caller.
TEST(Exports, RecordsHaveTheirBoundarySizes) {
  EXPECT_EQ(sizeof(BoardStatus), 13u * 4);
  EXPECT_EQ(sizeof(BoardInfo), 3u * 4);
  EXPECT_EQ(sizeof(MipiInfo), 10u * 4);
  EXPECT_EQ(sizeof(FrameHeader), 512u);
  EXPECT_EQ(sizeof(CaptureParam), 6u * 4);
  EXPECT_EQ(sizeof(MonitorWindow), 4u * 4);
  EXPECT_EQ(sizeof(MipiParam), 5u * 4);
  EXPECT_EQ(sizeof(RecordRequest), 3u * 4);
  EXPECT_EQ(sizeof(RecHeader), 24u);
  // Byte 13 is no multiple of four and the next checked field starts at 17, four bytes on, so the
  // record depends on byte packing. Natural alignment of a four-byte field would move it to 16.
  EXPECT_EQ(offsetof(RecHeader, recordedBytes), 13u);
  EXPECT_EQ(offsetof(RecHeader, sampleCode), 17u);
  EXPECT_EQ(sizeof(PllData), 80u);
  // The words start after 64 bytes and leave 80 - 64 = 16 bytes to the end of the record.
  EXPECT_EQ(offsetof(PllData, pllWords), 64u);
  EXPECT_EQ(sizeof(Usb30Param), 4u * 4);
}

}  // namespace
