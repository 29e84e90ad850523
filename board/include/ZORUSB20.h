/* ZORUSB20: the capture boards' access library, its records, codes and exported functions (plain C). */
#ifndef ZORUSB20_H
#define ZORUSB20_H

#include <stdint.h>

#if defined(__GNUC__)
#define ZORUSB20_API __attribute__((visibility("default")))
#else
#define ZORUSB20_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Return codes ----------------------------------------------------------------------------- */

#define ZORUSB20_RET_NORMAL 1u
#define ZORUSB20_RET_ERROR_OPEN 0xF0000001u        /* no board, or the board or a pipe cannot be opened */
#define ZORUSB20_RET_ERROR_DOUBLE_OPEN 0xF0000002u /* the program kind already holds the board */
#define ZORUSB20_RET_ERROR_NOT_OPEN 0xF0000003u    /* the library was not initialised */
#define ZORUSB20_RET_ERROR_PARAM 0xF0000004u       /* a bad argument */
#define ZORUSB20_RET_ERROR_COM 0xF0000005u
#define ZORUSB20_RET_ERROR_NOIDLE 0xF0000006u /* set by callers: an update asked while the board is busy */
#define ZORUSB20_RET_ERROR_FMUPDATE_T 0xF0000007u
#define ZORUSB20_RET_ERROR_FPUPDATE_T 0xF0000008u
#define ZORUSB20_RET_ERROR_GSTS2_T 0xF0000009u
#define ZORUSB20_RET_ERROR_MDATA_T 0xF000000Au
#define ZORUSB20_RET_ERROR_ZOR 0xF1000000u /* the pipe lookup found no pipe for an endpoint */
/* A register read got 100 replies and none carried the command's sequence tag; the values are left
   unchanged. */
#define ZORUSB20_RET_ERROR_NO_REPLY 0xF1000001u
#define ZORUSB20_RET_ERROR_I2C_NACK 0xF1000601u      /* an I2C read got no acknowledge */
#define ZORUSB20_RET_ERROR_I2C_READ 0xF1000602u      /* another I2C read error */
#define ZORUSB20_RET_ERROR_I2C_COUNT 0xF1000603u     /* ... and the executed command count differs */
#define ZORUSB20_RET_ERROR_I2C_FAST_NACK 0xF0000601u /* fast I2C commands: no acknowledge */
#define ZORUSB20_RET_ERROR_I2C_FAST_BIT2 0xF0000602u /* fast I2C commands: error bit 2 */
#define ZORUSB20_RET_ERROR_I2C_FAST_BIT3 0xF0000603u /* fast I2C commands: error bit 3 */
/* A driver request or the named mutex failed: this value or'ed with the system error number
   (121 time-out, 995 cancelled, 1167 board gone, ...). */
#define ZORUSB20_RET_ERROR_WIN32 0xE0000000u

/* ---- Program kinds ---------------------------------------------------------------------------- */

#define ZORUSB20_KIND_MONITOR 1 /* ZORMon */
#define ZORUSB20_KIND_CONTROL 2 /* ZORctl and the library's own enumeration */

/* ---- Run states (BoardStatus.runState) -------------------------------------------------------- */

#define ZORUSB20_RUN_IDLE 0
#define ZORUSB20_RUN_MONITORING 1
#define ZORUSB20_RUN_RECORDING 2
#define ZORUSB20_RUN_EXTENDED_RECORDING 3

/* ---- Records (all fields little-endian) ------------------------------------------------------- */

/* Filled by ZORUSB20_GetStatus. Which words are written depends on the run state; the others keep the
   caller's values, so callers clear the record first. */
typedef struct BoardStatus {
  uint32_t status;          /* 1; 2 when a new frame or a finished recording is waiting */
  uint32_t fpgaVersion;     /* decimal value of the FPGA version's four BCD digits */
  uint32_t firmwareVersion; /* 0x900 */
  uint32_t runState;        /* ZORUSB20_RUN_* */
  uint32_t reserved4;
  uint32_t cameraWidth; /* input picture size, width scaled by the capture mode */
  uint32_t cameraHeight;
  uint32_t windowWidth; /* monitor cut-out */
  uint32_t windowHeight;
  uint32_t frameSize[2]; /* idle: camera width, height; monitoring: the frame's height, width */
  uint32_t reserved11;
  uint32_t frameRate; /* frames per second */
} BoardStatus;

/* Filled by ZORUSB20_GetBoardInfo. */
typedef struct BoardInfo {
  uint32_t boardClass; /* 2 identifier "DG"/"KG", 1 "UG", otherwise 0 */
  uint32_t model;      /* 9 the ZOR-09 family, 6 the DRU-06 MIPI family, otherwise 0 */
  uint32_t idChars;    /* the four identifier characters, the first in the lowest byte */
} BoardInfo;

/* Filled by ZORUSB20_GetMipiInfomation; all zero on a board that is not a MIPI board. */
typedef struct MipiInfo {
  uint32_t laneStatus;     /* bits 4-8 of the MIPI control register */
  uint32_t dataType;       /* MIPI CSI-2 data type */
  uint32_t framePeriod;    /* bits 0-19 of the frame period register */
  uint32_t width;          /* bits 0-21 of the receiver width */
  uint32_t height;         /* bits 0-11 of the receiver height */
  uint32_t lineStatus;     /* bits 1-17 of register 0x10000058 */
  uint32_t embeddedLine;   /* register 0x1000006C */
  uint32_t errorControl;   /* register 0x10000070 */
  uint32_t receiverStatus; /* register 0x10000074 */
  uint32_t errorCounters;  /* register 0x1000007C */
} MipiInfo;

/* The 512-byte header in front of every monitored frame (ZORUSB20_MonGetHeader). */
typedef struct FrameHeader {
  uint32_t status; /* 1 no frame waiting; 2 frame ready */
  uint32_t word1;  /* 1 when no frame is waiting; otherwise as sent by the board */
  uint32_t cameraWidth;
  uint32_t cameraHeight;
  uint32_t windowWidth;
  uint32_t windowHeight;
  uint32_t frameWidth;
  uint32_t frameHeight;
  uint32_t frameRate; /* frames per second times 100 */
  uint32_t word9;     /* as sent by the board */
  uint32_t reserved[118];
} FrameHeader;

/* ZORUSB20_SetParam. */
typedef struct CaptureParam {
  uint32_t flags; /* bit 0: mode is valid */
  uint32_t unused[3];
  uint32_t monitorSlots; /* frame slots while monitoring: 2, 4, 8, 12 or 16 */
  uint32_t mode;         /* capture mode word */
} CaptureParam;

/* ZORUSB20_MonStart: the cut-out in camera pixels. */
typedef struct MonitorWindow {
  uint32_t x;
  uint32_t y;
  uint32_t width;
  uint32_t height;
} MonitorWindow;

/* ZORUSB20_SetMipiParameter. */
typedef struct MipiParam {
  uint32_t dataType;         /* e.g. 0x1E YUV422 8-bit, 0x24 RGB888, 0x2A RAW8 ... 0x2F RAW20 */
  uint32_t lanes;            /* 1 to 4 */
  uint32_t virtualChannel;   /* 0 to 3 */
  uint32_t embeddedLine;     /* non-zero: include the embedded line */
  uint32_t errorAutoRecover; /* non-zero: recover from MIPI errors by itself */
} MipiParam;

/* ZORUSB20_RecStart. */
typedef struct RecordRequest {
  uint32_t frames;
  uint32_t bytes;
  uint32_t options; /* bit 0: the size is given in bytes; other bits kept */
} RecordRequest;

#pragma pack(push, 1)
/* The 24-byte header of a finished board recording (ZORUSB20_RecGetHeader). */
typedef struct RecHeader {
  uint32_t state;      /* 1 no finished recording; 2 ready */
  uint32_t totalBytes; /* bytes ZORUSB20_RecGetFrames delivers (1 when state is 1) */
  uint8_t firmwareVersion;
  uint8_t hardwareVersion;
  uint16_t hardwareCount;
  uint8_t compression;
  uint32_t recordedBytes; /* equal to totalBytes */
  uint16_t sampleCode;    /* 1 16-bit, 2 32-bit, 3 64-bit samples */
  uint8_t blockHeaderTail[5];
} RecHeader;
#pragma pack(pop)

/* The contents of a PLL file (ZORUSB20_PllSet). */
typedef struct PllData {
  uint16_t modelName[32]; /* UTF-16, must begin "ZOR-09" */
  uint32_t pllWords[3];   /* for registers 0x10000014, 0x10000018, 0x1000001C */
  uint32_t frequencyKHz;
} PllData;

/* ZORUSB30_SetParam. */
typedef struct Usb30Param {
  uint32_t flags; /* only bits 1 and 2 may be set */
  uint32_t unused[2];
  uint32_t speed; /* 0 to 2 */
} Usb30Param;

/* ---- Transport: discovery, opening and ownership ---------------------------------------------- */

/* Creates this process's device object (freeing an earlier one); null when memory runs out. */
ZORUSB20_API void *ZORUSB30_Init(void);
ZORUSB20_API void ZORUSB30_End(void);
/* Opens the selected board as a program kind: 1, ZORUSB20_RET_ERROR_OPEN, _DOUBLE_OPEN, _PARAM, or
   ZORUSB20_RET_ERROR_WIN32 | error when the system-wide mutex or shared state cannot be had. */
ZORUSB20_API uint32_t ZORUSB30_Open(int kind);
ZORUSB20_API uint32_t ZORUSB30_Close(int kind);
/* Cancels the driver request in progress on the board. */
ZORUSB20_API uint32_t ZORUSB30_CancelIo(void);
/* Selects the board for the next open: the low 16 bits of an id from ZORUSB20_EnumDevice. */
ZORUSB20_API void ZORUSB20_DeviceSelect(unsigned id);
ZORUSB20_API void ZORUSB20_DeviceRelease(void);

/* ---- Transport: register-bridge commands ------------------------------------------------------ */

/* Sends a command of five words and `count` payload words; no reply. */
ZORUSB20_API uint32_t ZORUSB30_PutReg(uint32_t w0, uint32_t w1, uint32_t address, uint32_t tag, uint32_t w4,
                                      unsigned count, const uint32_t *values);
/* One complete read exchange: `values` receives `count` register words. */
ZORUSB20_API uint32_t ZORUSB30_GetReg(uint32_t w0, uint32_t w1, uint32_t address, uint32_t tag, uint32_t w4,
                                      unsigned count, uint32_t *values);
/* As ZORUSB30_GetReg, with the reply received in `values` itself (room for count + 5 words). */
ZORUSB20_API uint32_t ZORUSB30_GetMem(uint32_t w0, uint32_t w1, uint32_t address, uint32_t tag, uint32_t w4,
                                      unsigned count, uint32_t *values);
/* The two halves of a read: the command alone, and one reply without a tag test. */
ZORUSB20_API uint32_t ZORUSB30_GetRegCmdSend(uint32_t w0, uint32_t w1, uint32_t address, uint32_t tag,
                                             uint32_t w4, unsigned count, const uint32_t *values);
ZORUSB20_API uint32_t ZORUSB30_GetRegStsRead(uint32_t w0, uint32_t w1, uint32_t address, uint32_t tag,
                                             uint32_t w4, unsigned count, uint32_t *values);
/* Stream switches: the monitor window control and the record DMA control. */
ZORUSB20_API uint32_t ZORUSB30_DataStart(void);
ZORUSB20_API uint32_t ZORUSB30_DataStop(void);
ZORUSB20_API uint32_t ZORUSB30_DataStopSub(void);
ZORUSB20_API uint32_t ZORUSB30_RecStart(void);
ZORUSB20_API uint32_t ZORUSB30_RecStop(void);
ZORUSB20_API uint32_t ZORUSB30_RecStopSub(void);
/* One bulk read of up to `size` bytes from the data pipe. */
ZORUSB20_API uint32_t ZORUSB30_DataRead(void *buffer, int size, unsigned *received);
ZORUSB20_API uint32_t ZORUSB20_DataRead(void *buffer, int size, unsigned *received);

/* ---- Board use, enumeration and status -------------------------------------------------------- */

/* Starts this process's use of the library; returns its data buffer (callers ignore it). */
ZORUSB20_API void *ZORUSB20_Init(void);
ZORUSB20_API uint32_t ZORUSB20_End(void);
/* Counts the boards that can be opened; `ids` (16 entries, may be null) receives their ids: board
   index in bits 0-15, board kind bits in bits 16-17. */
ZORUSB20_API uint32_t ZORUSB20_EnumDevice(int ignored, int *count, uint32_t *ids);
ZORUSB20_API uint32_t ZORUSB20_Open(int kind);
ZORUSB20_API uint32_t ZORUSB20_Close(int kind);
ZORUSB20_API uint32_t ZORUSB20_GetBoardInfo(BoardInfo *info);
ZORUSB20_API uint32_t ZORUSB20_GetStatus(BoardStatus *status);
/* Quick status: *state 2 when a frame or a finished recording is waiting, otherwise 1. */
ZORUSB20_API uint32_t ZORUSB20_GetStatus2(int *state);
ZORUSB20_API uint32_t ZORUSB20_GetMipiInfomation(MipiInfo *info);
ZORUSB20_API uint32_t ZORUSB20_ReadReg(uint32_t address, uint32_t *value);

/* ---- Monitoring ------------------------------------------------------------------------------- */

/* Capture mode (when flags bit 0 is set) and the frame slots of the next monitoring. */
ZORUSB20_API uint32_t ZORUSB20_SetParam(const CaptureParam *param);
/* The MIPI receiver: lanes, virtual channel, embedded line, error recovery; 1 at once on a board
   that is not a MIPI board. */
ZORUSB20_API uint32_t ZORUSB20_SetMipiParameter(const MipiParam *param);
/* Starts the monitor stream with the cut-out `window`. */
ZORUSB20_API uint32_t ZORUSB20_MonStart(const MonitorWindow *window);
/* The header of the frame waiting in this process; only bytes 0-7 (1, 1) when none waits. */
ZORUSB20_API uint32_t ZORUSB20_MonGetHeader(FrameHeader *header);
/* Copies `size` bytes of the waiting frame and releases it; `size` is at most the data buffer less
   its 512-byte block header. */
ZORUSB20_API uint32_t ZORUSB20_MonGetFrame(void *destination, uint32_t size, uint32_t *received);
/* Stops the stream; the run state turns idle once a status poll finds no frame left on the board. */
ZORUSB20_API uint32_t ZORUSB20_MonStop(void);

/* ---- I2C master, register image of device 8, PLL and GPIO ------------------------------------- */

/* Device 8 is the emulated controller's register image: data[0] selects the register, the bytes
   after it are written from there on. Other devices: the n bytes go to the 7-bit address `dev` on
   the camera's bus, with a STOP unless `stop` is negative (0x80000000 keeps the bus for a repeated
   START); 253 bytes at most, 254 without the STOP. */
ZORUSB20_API uint32_t ZORUSB20_I2COneBlockWrite(int dev, unsigned n, int stop, const unsigned char *data);
/* n bytes from device `dev` (device 8: from the selected image register on); 1 to 253 bytes. */
ZORUSB20_API uint32_t ZORUSB20_I2COneBlockRead(int dev, unsigned n, int ignored, unsigned char *buffer);
/* A STOP alone on the camera's bus. */
ZORUSB20_API uint32_t ZORUSB20_I2CStop(void);
/* Loads the PLL from the contents of a PLL file of `size` bytes (at least sizeof(PllData)); a file
   for another model than ZOR-09 changes nothing. */
ZORUSB20_API uint32_t ZORUSB20_PllSet(const PllData *data, uint32_t size);
/* write 1: GPIO outputs of `mask` set (*value 1) or cleared (other values); write 0: *value = the
   GPIO inputs of `mask`. */
ZORUSB20_API uint32_t ZORUSB20_GpioAcc(unsigned write, uint32_t mask, int *value);

/* The transport's fast commands: I2C blocks of up to 15 bytes written and 1 to 16 read at a 7-bit
   address, an SPI write of up to 16 bytes, and the I2C bus timing. */
ZORUSB20_API uint32_t ZORUSB30_I2CBlockWriteFast(unsigned address, unsigned length, int stop,
                                                 const unsigned char *data);
ZORUSB20_API uint32_t ZORUSB30_I2CBlockReadFast(unsigned address, unsigned count, int ignored,
                                                unsigned char *buffer);
ZORUSB20_API uint32_t ZORUSB30_SPIBlockWriteFast(int a, int b, unsigned count, const char *data);
ZORUSB20_API uint32_t ZORUSB30_SPIBlockReadFast(void);
ZORUSB20_API uint32_t ZORUSB30_SetParam(const Usb30Param *param);

/* ---- Recording -------------------------------------------------------------------------------- */

/* Starts a recording into the board's memory, by frames or (options bit 0) by bytes; the status
   polls download it once the board has filled its slots. */
ZORUSB20_API uint32_t ZORUSB20_RecStart(const RecordRequest *request);
/* request = {frames, megabytes per slot (1 to 256), options}: the board's memory in slots of that
   size (at most 255 slots). */
ZORUSB20_API uint32_t ZORUSB20_RecStart2(const uint32_t *request);
/* request[0] = slot count (1 to 255), the first 32-bit word = options: an extended recording, which
   no status poll reports finished. */
ZORUSB20_API uint32_t ZORUSB20_RecStartEx(const unsigned char *request);
/* The recording downloaded into this process: state 2 with its sizes; state 1 and totalBytes 1
   while none is. */
ZORUSB20_API uint32_t ZORUSB20_RecGetHeader(RecHeader *header);
/* Copies up to `count` bytes of the recording from its first whole frame on; *delivered = the
   bytes copied. The run state returns to idle. */
ZORUSB20_API uint32_t ZORUSB20_RecGetFrames(void *destination, uint32_t count, uint32_t *delivered);
/* One read of the data pipe, with the recording words of a block header turned to host order. */
ZORUSB20_API uint32_t ZORUSB20_RecGetData(void *buffer, int size, uint32_t *received);
ZORUSB20_API uint32_t ZORUSB20_RecGetFrames2(void *buffer, int size, uint32_t *received);
/* Stops the record DMA and drains what the board still sends; the run state stays. */
ZORUSB20_API uint32_t ZORUSB20_RecStop(void);
ZORUSB20_API uint32_t ZORUSB20_RecStop2(void);

/* ---- Version and fixed answers ---------------------------------------------------------------- */

/* Copies the library's 256-byte version text (its ProductVersion, zero-filled) to `out`. */
ZORUSB20_API uint32_t ZORUSB20_GetVersion(char *out);
ZORUSB20_API uint32_t ZORUSB30_GetVersion(char *out);
/* *version = 150. */
ZORUSB20_API uint32_t ZORUSB30_GetFWVer(int *version);
ZORUSB20_API uint32_t ZORUSB30_FpgaUpdate(void);
/* Entry points of the older board generation that answer 1 and do nothing: an update hands
   nothing to the board. */
ZORUSB20_API uint32_t ZORUSB20_BusReset(void);
ZORUSB20_API uint32_t ZORUSB20_DeviceReset(void);
ZORUSB20_API uint32_t ZORUSB20_FirmwareUpdate(const void *data, uint32_t size);
ZORUSB20_API uint32_t ZORUSB20_FpgaUpdate(const void *data, uint32_t size);
ZORUSB20_API uint32_t ZORUSB20_PllUpdate(const void *data, uint32_t size);
ZORUSB20_API uint32_t ZORUSB20_Fx3FirmUpdate(const void *data, uint32_t size);
ZORUSB20_API uint32_t ZORUSB20_ReconfFpgaupdate(const void *data, uint32_t size);
ZORUSB20_API uint32_t ZORUSB20_GetUSBDesc(void *descriptor);
ZORUSB20_API uint32_t ZORUSB20_HaitaOnOff(int on);
ZORUSB20_API uint32_t ZORUSB20_I2CBufferWrite(int dev, unsigned n, int stop, const unsigned char *data);
ZORUSB20_API uint32_t ZORUSB20_I2COneBlockReadEx(int dev, unsigned n, int ignored, unsigned char *buffer);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
/* The library's two exported classes: they hold nothing, and an assignment returns the object
   unchanged. */
class ZORUSB20_API CZORUSB20 {
public:
  CZORUSB20() = default;
  CZORUSB20(const CZORUSB20 &) = default;
  CZORUSB20 &operator=(const CZORUSB20 &other);
  CZORUSB20 &operator=(CZORUSB20 &&other) noexcept;
};

class ZORUSB20_API CZORUSB30 {
public:
  CZORUSB30();
  CZORUSB30(const CZORUSB30 &) = default;
  CZORUSB30 &operator=(const CZORUSB30 &other);
  CZORUSB30 &operator=(CZORUSB30 &&other) noexcept;
};
#endif

#endif /* ZORUSB20_H */
