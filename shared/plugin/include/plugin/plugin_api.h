/* The contract between the hosts (ZORMon, ZORView) and their plug-ins: exports, answers, messages, picture
 * block. */
#ifndef ZOR_PLUGIN_API_H
#define ZOR_PLUGIN_API_H

/* Host and plug-in share nothing but what this header names: three C exports, posted window messages of
   the platform layer and named mappings. No object, class or allocation crosses the boundary.

   Threads: the host calls every export on its user-interface thread. A plug-in's dialog lives on that
   same thread (widgets exist only there); a plug-in's worker threads only work and post. */

#include <stdint.h>

#include "ZORUSB20.h" /* FrameHeader, the head of every picture block */
#include "platform/win_types.h"

#ifdef __cplusplus
#define PLG_EXTERN_C extern "C"
#else
#define PLG_EXTERN_C
#endif
/* Plug-ins are built with hidden visibility; these three alone are exported, by their plain names. */
#define PLG_EXPORT PLG_EXTERN_C __attribute__((visibility("default")))

/* ---- Exports ------------------------------------------------------------------------------------ */

#define PLG_EXPORT_GET_PLUGIN_INFO "plg_zorGetPluginInfo"
#define PLG_EXPORT_CREATE_PLUGIN "plg_zorCreatePlugin" /* the entry that every plug-in of the suite names */
#define PLG_EXPORT_WAIT_SIGNAL "plg_zorWaitSignal"

/* Called once, right after loading, on the host's user-interface thread. The plug-in keeps the host
   window, the host mode and the mapping name, writes its PluginInfoText into `info` (PLG_INFO_TEXT_SIZE
   bytes, cleared by the host) and its PluginCaps through `caps` (0 from the host). The host ignores
   the result. */
typedef int (*PlgGetPluginInfoFn)(HWND hostWindow, int hostMode, const char *mappingName, char *info,
                                  int *caps);
/* The entry export named in the info text: queues the creation of the plug-in's dialog and returns at
   once; the host ignores the result. `slotIndex` (0..31) comes back to the host in WM_PLG_REGISTER. */
typedef int (*PlgCreatePluginFn)(int slotIndex);
/* Called by the host after WM_PLG_CLOSE. Delivers what was already posted to the plug-in, then waits at
   most PLG_WAIT_SIGNAL_TIMEOUT_MS until its dialog is gone. While it waits it keeps handling the
   messages of the calling thread's windows (plat::WaitHandlingMessages), so a worker thread of the
   plug-in that is blocked in a SendMessage to the host completes and neither side deadlocks.
   Returns NULL once the dialog and every thread of the plug-in have ended, which is what allows the host
   to unload the library; otherwise the live dialog window. */
typedef HWND (*PlgWaitSignalFn)(void);

PLG_EXPORT int plg_zorGetPluginInfo(HWND hostWindow, int hostMode, const char *mappingName, char *info,
                                    int *caps);
PLG_EXPORT int plg_zorCreatePlugin(int slotIndex);
PLG_EXPORT HWND plg_zorWaitSignal(void);

#define PLG_WAIT_SIGNAL_TIMEOUT_MS 5000
#define PLG_MAX_PLUGINS 32       /* slots of a host; further files in "plg" are not loaded */
#define PLG_FOLDER "plg"         /* beside the host program */
#define PLG_NAME_BUFFER_SIZE 128 /* the host copies the mapping name into a buffer of this size */

/* ---- PluginCaps: written by the plug-in through the caps pointer ---------------------------------- */

typedef int PluginCaps;
#define PLG_CAPS_KIND_MASK 0x0F
#define PLG_CAPS_MONITOR 1 /* ZORMon only */
#define PLG_CAPS_VIEWER 2  /* ZORView only */
#define PLG_CAPS_BOTH 3    /* either host; every plug-in of the suite answers this */
#define PLG_CAPS_START_MASK 0xF0
#define PLG_CAPS_AUTOSTART 0x10 /* started right after loading when (caps & 0xF0) == 0x10 */

/* ---- PluginInfoText: "menu name,version,entry export" -------------------------------------------- */

#define PLG_INFO_TEXT_SIZE 128 /* at most 127 characters and the terminating zero */
#define PLG_INFO_TEXT_FORMAT "%s,%s,%s"
typedef char PluginInfoText[PLG_INFO_TEXT_SIZE];

/* ---- Host modes (the hostMode argument) and the picture mapping each host names ------------------- */

#define PLG_HOST_VIEWER 0                     /* ZORView */
#define PLG_HOST_MONITOR 1                    /* ZORMon */
#define PLG_MAPPING_MONITOR "SharedMonPlugin" /* DisplayMemorySizeMByte MiB, 32 MiB by default */
#define PLG_MAPPING_VIEWER "SharedView"
#define PLG_MAPPING_VIEWER_BYTES 0x4000000u

/* ---- Window messages ------------------------------------------------------------------------------
   Posted unless said otherwise. A host posts to the plug-in window registered with WM_PLG_REGISTER, a
   plug-in to the host window it got in plg_zorGetPluginInfo. Every request's handler returns 0.
   WM_USER + 0x79 and WM_USER + 0x7D to 0x81 are not used. */

/* Host -> plug-in, after every published picture, in this order: PEAK_POS, PEAK_VALUE, FRAME_SIZE,
   FRAME_BYTES, NEW_FRAME, FRAME_INDEX. */
#define WM_PLG_PEAK_POS (WM_USER + 0x6E)    /* x, y of the brightest sample */
#define WM_PLG_PEAK_VALUE (WM_USER + 0x6F)  /* its value, 0 */
#define WM_PLG_FRAME_SIZE (WM_USER + 0x66)  /* width, height of the published picture */
#define WM_PLG_FRAME_BYTES (WM_USER + 0x67) /* pixel bytes behind the 512-byte header, 0 */
#define WM_PLG_NEW_FRAME (WM_USER + 0x68)   /* PictureType, ZORMon 0 / ZORView its playing flag */
#define WM_PLG_FRAME_INDEX (WM_USER + 0x89) /* 0-based frame index (ZORMon always 0), 0 */

/* Plug-in -> host: the overlay. */
#define WM_PLG_LINE0 (WM_USER + 0x69)     /* mode 0 hide, 1 row lParam, 2 column lParam; red */
#define WM_PLG_LINE1 (WM_USER + 0x6A)     /* as WM_PLG_LINE0; blue */
#define WM_PLG_RECT_SHOW (WM_USER + 0x72) /* 0, 0; redraw */
#define WM_PLG_RECT_HIDE (WM_USER + 0x73) /* 0, 0; redraw */
#define WM_PLG_RECT_MOVE (WM_USER + 0x74) /* x, y of the top-left corner; no redraw */
#define WM_PLG_RECT_SIZE (WM_USER + 0x75) /* width, height; shows it; redraw */

/* Life of a plug-in. */
#define WM_PLG_REGISTER (WM_USER + 0x82) /* plug-in -> host: slot index, plug-in window */
#define WM_PLG_CLOSED (WM_USER + 0x6B)   /* plug-in -> host: plug-in window, 0; its dialog is closing */
#define WM_PLG_CLOSE (WM_USER + 0x76)    /* host -> plug-in: 0, 0; close the dialog */

/* Accepted and ignored by both hosts. */
#define WM_PLG_IGNORED1 (WM_USER + 0x6C)
#define WM_PLG_IGNORED2 (WM_USER + 0x70)
#define WM_PLG_IGNORED3 (WM_USER + 0x71)

/* Both ways: the host's automatic window size ("Display"); 1 on, other values off; 0. */
#define WM_PLG_DISPLAY (WM_USER + 0x6D)

/* Plug-in -> ZORMon (ZORView ignores them or has no handler). */
#define WM_PLG_HOST_DRAW (WM_USER + 0x77)   /* 0, 0: ZORMon paints frames again */
#define WM_PLG_PLUGIN_DRAW (WM_USER + 0x78) /* 0, 0: ZORMon only publishes frames, paints none */
#define WM_PLG_SNAPSHOT (WM_USER + 0x7B)    /* 0, 0: current picture into the folder "BmpSnapShot" */
#define WM_PLG_SHOW_VIEW (WM_USER + 0x8B)   /* 0, bit 0: 1 show, 0 hide the view */
#define WM_PLG_SAVE_BITMAP (WM_USER + 0x8C) /* 0, 0: bitmap to the path placed on the clipboard */
#define WM_PLG_SAVE_RAW (WM_USER + 0x8D)    /* 0, 0: raw frame to the path placed on the clipboard */

/* ZORMon -> plug-in. */
#define WM_PLG_MEMORY_SIZES (WM_USER + 0x7A) /* bytes of "SharedMonPlugin", bytes of "SharedMonr" */
#define WM_PLG_RECORDING (WM_USER + 0x7C)    /* byte count of the recording in "SharedMonr", 0 */

/* Both ways, ZORMon only. */
/* Plug-in -> host: pointer to a PluginRect in the plug-in, non-zero = do not restart monitoring.
   Host -> plug-in: pointer to the host's copy, 0. Pointers are valid because plug-ins run in the host's
   process; the receiver copies the rectangle at once. */
#define WM_PLG_CUTOUT (WM_USER + 0x83)
#define WM_PLG_MONITOR_STOP (WM_USER + 0x84)  /* 0, 0: a request, or the report that it stopped */
#define WM_PLG_MONITOR_START (WM_USER + 0x85) /* 0, 0: a request, or the report that it started */
/* Plug-in -> host: wParam 1 = query, other = set to lParam. Host -> plug-in: the PictureType, 0. */
#define WM_PLG_PICTURE_TYPE (WM_USER + 0x86)
/* Plug-in -> host: non-zero = stop after the next captured frame; non-zero = start monitoring now.
   Host -> plug-in: 1 when that frame's size differs from the expected size, else 0; 0. */
#define WM_PLG_STOP_AFTER_FRAME (WM_USER + 0x87)
#define WM_PLG_EXPECTED_SIZE (WM_USER + 0x88) /* width, height */

/* ZORView -> plug-in. */
#define WM_PLG_RIGHT_CLICK \
  (WM_USER + 0x8A) /* frame index (16 bits), (client x << 16) | (client y & 0xFFFF) */
/* 0, position in the recording of the clicked pixel: the index of the sample it was decoded from,
   counted from the first sample after the 60-byte header in units of the recording's own sample
   size (2, 4 or 8 bytes; 8 for MIPI recordings). */
#define WM_PLG_PIXEL_OFFSET (WM_USER + 0x8E)

/* Plug-in -> ZORView, by SendMessage from a worker thread: 1-based frame number, 0. */
#define WM_PLG_GOTO_FRAME (WM_USER + 0x8F)

/* ZORMon -> ZORView: a recording waits in "SharedMonr"; byte count, PictureType. */
#define WM_VIEW_RECORDING (WM_USER + 0x7C)

#define WM_PLG_FIRST (WM_USER + 0x66)
#define WM_PLG_LAST (WM_USER + 0x8F)

/* The rectangle of WM_PLG_CUTOUT: left, top, right, bottom. */
typedef struct PluginRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} PluginRect;

/* ---- PluginPicture: the block at offset 0 of "SharedMonPlugin" and "SharedView" (little-endian) ----
   The frame header, then PLG_PICTURE_HEADER_BYTES on: the pixels row by row from the top, 3 bytes
   Y, U, V per pixel, or 2 bytes per pixel as delivered for RGB565 pictures; as many bytes as
   WM_PLG_FRAME_BYTES announced. ZORMon writes the FrameHeader of the frame as the board library
   returned it; ZORView a header that is zero except status (1), cameraWidth and frameWidth (the width),
   cameraHeight and frameHeight (the height). A block is written only when it fits the mapping whole.
   The mappings carry no lock: a plug-in copies the block once per WM_PLG_NEW_FRAME and works on the
   copy. */
#define PLG_PICTURE_HEADER_BYTES 512u
typedef struct PluginPicture {
  FrameHeader header;
  /* pixels follow at PLG_PICTURE_HEADER_BYTES */
} PluginPicture;

#ifdef __cplusplus
static_assert(sizeof(FrameHeader) == PLG_PICTURE_HEADER_BYTES, "the picture block starts with 512 bytes");
static_assert(sizeof(PluginRect) == 16, "RECT layout");
#else
_Static_assert(sizeof(FrameHeader) == PLG_PICTURE_HEADER_BYTES, "the picture block starts with 512 bytes");
#endif

#endif
