// The pictures of ZORView's tool bar and window: short marks on tinted squares.
#pragma once
#include <QIcon>
#include <QRgb>
#include <array>

#include "zorview_view.h"

namespace zorview {

struct ViewerToolButton {
  int command;        // 0: a separator
  const char *glyph;  // the button's mark
  QRgb tint;
  const char *tip;  // the command's tool tip
};

inline constexpr std::array<ViewerToolButton, 18> kViewerToolButtons{{
    {ID_FILE_OPEN, "Op", 0xFF4060A0, "Open"},
    {0, nullptr, 0, nullptr},
    {ID_RESIZE_PREV, "\u21E4", 0xFF3070B0, "Resize Prev"},
    {ID_PREV, "\u25C0", 0xFF3070B0, "Prev"},
    {ID_RUN, "\u25B6", 0xFF20A040, "Run"},
    {ID_NEXT, "\u25B6|", 0xFF3070B0, "Next"},
    {ID_RESIZE_NEXT, "\u21E5", 0xFF3070B0, "Resize Next"},
    {ID_JUMP_TO, "#", 0xFF3070B0, "Jump to"},
    {0, nullptr, 0, nullptr},
    {ID_ZOOM_UP, "+", 0xFF508050, "Zoom Up"},
    {ID_ZOOM_DOWN, "\u2212", 0xFF508050, "Zoom Down"},
    {0, nullptr, 0, nullptr},
    {ID_ALL_FRAME_BMP_SAVE, "All", 0xFFC06020, "All Frame Bmp Save"},
    {ID_VIEW_FRAME_BITMAP_SAVE, "BMP", 0xFFC06020, "View Frame Bitmap Save"},
    {ID_OPTION, "Opt", 0xFF707070, "Option"},
    {ID_DAT_INFORMATION, "i", 0xFF607080, "DAT Infomation"},
    {ID_COLOR_BAR, "CB", 0xFFA050A0, "Color Bar"},
    {ID_APP_ABOUT, "?", 0xFF606060, "About ZORview"},
}};

// Stop shows at the Run place while a recording plays.
inline constexpr ViewerToolButton kStopButton{ID_STOP, "\u25A0", 0xFFC03030, "Stop"};

const ViewerToolButton &ToolButtonOf(int command);
QIcon ToolIcon(const ViewerToolButton &button);
QIcon ViewerIcon();

}  // namespace zorview
