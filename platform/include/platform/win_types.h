/* Window handle and message argument types shared by C and C++ boundaries (plug-ins, board library). */
#ifndef ZOR_PLATFORM_WIN_TYPES_H
#define ZOR_PLATFORM_WIN_TYPES_H
#include <stdint.h>

typedef struct ZorWindow_ *HWND; /* opaque: never dereferenced, compared and passed on only */
typedef uint32_t UINT;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;

#define WM_USER 0x400u

#endif
