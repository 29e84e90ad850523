// The test plug-in's own messages, by which a test inspects it and makes it send requests.
//
// The test plug-in answers plg_zorGetPluginInfo from the ini file "testplugins.ini" in the folder above
// its own (the section named after its file name, keys "Caps" and "Info"); without a section it
// answers caps 3 and the info "<file name without extension>,<version>,plg_zorCreatePlugin". Its
// dialog registers with the host, records every message it gets, copies the picture block at every
// WM_PLG_NEW_FRAME, the recording of "SharedMonr" at every WM_PLG_RECORDING (in either host mode; the
// name takes the suffix that its picture mapping's name has after "SharedView" or "SharedMonPlugin")
// and the rectangle of every WM_PLG_CUTOUT. All the messages below are sent
// (SendMessage) to the window the plug-in registered, from the thread it lives on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ostream>

#include "plugin/plugin_api.h"

inline constexpr const char *kTestPluginIniName = "testplugins.ini";

struct TestPluginRecord {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  friend bool operator==(const TestPluginRecord &, const TestPluginRecord &) = default;
  friend std::ostream &operator<<(std::ostream &out, const TestPluginRecord &r) {
    return out << std::hex << "{0x" << r.msg << ", 0x" << r.wParam << ", 0x" << r.lParam << "}" << std::dec;
  }
};

struct TestPluginRequest {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// Returns the number of messages recorded so far.
inline constexpr UINT TP_RECORD_COUNT = WM_USER + 0x300;
// wParam: index; lParam: TestPluginRecord * to fill. Returns 1 when the record exists.
inline constexpr UINT TP_GET_RECORD = WM_USER + 0x301;
// lParam: const TestPluginRequest *. The plug-in posts the request to its host; returns the result.
inline constexpr UINT TP_POST_REQUEST = WM_USER + 0x302;
// wParam: std::uint8_t * buffer, lParam: its capacity. Copies the last picture block read from the
// mapping and returns its size (header included); 0 before any.
inline constexpr UINT TP_GET_PICTURE = WM_USER + 0x303;
// lParam: const TestPluginRequest *. At the next WM_PLG_CLOSE the plug-in first sends the request to
// its host from a thread of its own and closes only once the host has answered. Returns 1.
inline constexpr UINT TP_SEND_BEFORE_CLOSING = WM_USER + 0x304;
// lParam: PluginRect * to fill with the rectangle of the last WM_PLG_CUTOUT. Returns 1 when there was one.
inline constexpr UINT TP_GET_CUTOUT = WM_USER + 0x305;
// Returns the host mode that plg_zorGetPluginInfo got; lParam: char * of PLG_NAME_BUFFER_SIZE bytes
// for the mapping name.
inline constexpr UINT TP_GET_HOST_MODE = WM_USER + 0x306;
// Returns the slot index of the last plg_zorCreatePlugin.
inline constexpr UINT TP_GET_SLOT = WM_USER + 0x307;
// Returns how often the plug-in has opened (or tried to open) "SharedMonr".
inline constexpr UINT TP_RECORDING_OPENS = WM_USER + 0x308;
// Returns the number of message boxes the plug-in has shown ("The shared memory is not secured." and
// the like).
inline constexpr UINT TP_BOXES_SHOWN = WM_USER + 0x309;
