/* ZOR05API: the C boundary of the DRU module-board library (here a stand-in backed by simulated boards).
 *
 * Every function returns an int: ZOR05API_RET_NORMAL (1) for success and a ZOR05API_RET_ERROR_ code for
 * failure, except the four whose success is any non-zero value (DRUVersionInfo, DRUSPIBootMemRead,
 * DRUSPIBootMemUpdate, Update): they return 1 or 0. Buffers always come with their size in bytes.
 *
 * A process opens one board at a time (OpenEx, Open) and closes it again (Close). Calls made while no
 * board is open act on the board opened last, as callers rely on for their register pokes between
 * operations; before any open they fail with ZOR05API_RET_ERROR_NOT_OPEN.
 */
#ifndef ZOR05API_H
#define ZOR05API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define ZOR05API_EXPORT __attribute__((visibility("default")))
#else
#define ZOR05API_EXPORT
#endif

#define ZOR05API_RET_NORMAL 1
#define ZOR05API_RET_ERROR_OPEN ((int)0xF0000001u)        /* no such board, or it does not answer */
#define ZOR05API_RET_ERROR_DOUBLE_OPEN ((int)0xF0000002u) /* a board is open in this process already */
#define ZOR05API_RET_ERROR_NOT_OPEN ((int)0xF0000003u)    /* no board was opened */
#define ZOR05API_RET_ERROR_PARAM ((int)0xF0000004u)       /* an argument is out of range */
#define ZOR05API_RET_ERROR_COM ((int)0xF0000005u)         /* the board did not carry out the request */

#define ZOR05API_KIND_CONTROL 2       /* the program kind DRUUpdater passes */
#define ZOR05API_BOARD_NAME_SIZE 64   /* GetBoardInfo's name buffer */
#define ZOR05API_VERSION_INFO_SIZE 16 /* DRUVersionInfo fills at most this many bytes */
#define ZOR05API_SPI_MAX 512          /* SPIRead and SPIWrite move at most this many bytes */
#define ZOR05API_FPGA_SECOND 0x99     /* second byte of every FPGA register command */
#define ZOR05API_SPI_SECOND 0xE7      /* second byte of every SPI flash command */

/* Start and end of the library's use in a process, counted: Init returns 1, the last End closes any
 * open board. */
ZOR05API_EXPORT int ZOR05API_Init(void);
ZOR05API_EXPORT int ZOR05API_End(void);

/* Opens board `index` (0-7) of `family` (0 or 1). */
ZOR05API_EXPORT int ZOR05API_OpenEx(int kind, int index, int family);
/* Opens board `index` of family 0. */
ZOR05API_EXPORT int ZOR05API_Open(int kind, int index);
/* Closes the open board; NOT_OPEN when none is. On failure the board is closed all the same. */
ZOR05API_EXPORT int ZOR05API_Close(int kind);

/* The board's model name (terminated, cut to nameSize - 1) and its id; needs no open. */
ZOR05API_EXPORT int ZOR05API_GetBoardInfo(int family, int index, char *name, uint32_t nameSize, int *id);
/* The library's version text ("1.0.0.0"), terminated and cut to size - 1. */
ZOR05API_EXPORT int ZOR05API_GetVersion(char *text, uint32_t size);
/* Version information by code. Code 10: byte 0 the USB controller version, bytes 1 and 2 the FPGA
 * minor and major version in binary-coded decimal; code 4: the board information of the same form.
 * Fills min(size, ZOR05API_VERSION_INFO_SIZE) bytes; 0 for another code or a size below 3. */
ZOR05API_EXPORT int ZOR05API_DRUVersionInfo(int code, uint8_t *buffer, uint32_t size);

/* FPGA registers: command 7 (read) / 8 (write) for space A, 9 / 0x0A for space B, second byte 0x99.
 * Registers are 32 bits at byte addresses 4 apart; each travels most significant byte first. */
ZOR05API_EXPORT int ZOR05API_SPIFpgaRead(int command, int second, uint32_t address, uint32_t count,
                                         uint8_t *buffer);
ZOR05API_EXPORT int ZOR05API_SPIFpgaWrite(int command, int second, uint32_t address, uint32_t count,
                                          const uint8_t *data);

/* I2C on the board's camera bus (7-bit slave addresses). OneBlockWrite sends `count` bytes as they are
 * and OneBlockRead reads `count` bytes, one transfer each (`reserved` must be 0). BlockWrite sends the
 * sub address (2 bytes, most significant first, when wordAddress is non-zero, else 1) and the data;
 * BlockRead sends the sub address and reads `count` bytes after a repeated start. */
ZOR05API_EXPORT int ZOR05API_I2COneBlockWrite(int slave, uint32_t count, int reserved, const uint8_t *data);
ZOR05API_EXPORT int ZOR05API_I2COneBlockRead(int slave, uint32_t count, int reserved, uint8_t *buffer);
ZOR05API_EXPORT int ZOR05API_I2CBlockRead(int slave, uint32_t subAddress, uint32_t count, uint8_t *buffer,
                                          int wordAddress);
ZOR05API_EXPORT int ZOR05API_I2CBlockWrite(int slave, uint32_t subAddress, uint32_t count,
                                           const uint8_t *data, int wordAddress);

/* SPI flash in pieces of at most ZOR05API_SPI_MAX bytes: command 3 reads, 4 writes, second byte 0xE7.
 * A write replaces the bytes (the board erases and programs). */
ZOR05API_EXPORT int ZOR05API_SPIRead(int command, int second, uint32_t address, uint32_t count,
                                     uint8_t *buffer);
ZOR05API_EXPORT int ZOR05API_SPIWrite(int command, int second, uint32_t address, uint32_t count,
                                      const uint8_t *data);

/* Whole images in the same flash (the boards boot from it): read, write an FPGA or combined image, and
 * write a USB controller or CrossLink image. 1 on success, 0 on failure. */
ZOR05API_EXPORT int ZOR05API_DRUSPIBootMemRead(uint32_t offset, uint32_t count, uint8_t *buffer);
ZOR05API_EXPORT int ZOR05API_DRUSPIBootMemUpdate(uint32_t offset, uint32_t count, const uint8_t *data);
ZOR05API_EXPORT int ZOR05API_Update(uint32_t offset, uint32_t count, const uint8_t *data);

/* Restarts the board opened last. */
ZOR05API_EXPORT int ZOR05API_RestartDRU(void);

#ifdef __cplusplus
}
#endif

#endif /* ZOR05API_H */
