// Settings files and icons of the monitor plug-ins.
#include "plugin_files.h"

#include <QPainter>
#include <QPixmap>

#include "plgframe/plugin_frame.h"

namespace monplg {

// Builds the path of a settings file in the folder that holds the plug-in, and draws the waveform
// icon with a painter instead of loading an image.
std::string PluginIniPath(const std::string &fileName) {
  return (plgframe::PluginPath().parent_path() / fileName).string();
}

QIcon ScopeIcon(bool column, int hostMode) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::black);
  QPainter painter(&pixmap);
  painter.setPen(QPen(QColor(80, 80, 0), 1));
  for (int i = 8; i < 32; i += 8) column ? painter.drawLine(i, 0, i, 31) : painter.drawLine(0, i, 31, i);
  painter.setPen(QPen(hostMode == PLG_HOST_MONITOR ? QColor(0, 255, 0) : QColor(0, 160, 255), 2));
  const QPoint wave[] = {{2, 24}, {9, 24}, {12, 8}, {19, 8}, {22, 18}, {29, 18}};
  QPoint points[6];
  // The wave is laid out running across; swapping x and y makes it run down, so (2, 24) becomes
  // (24, 2).
  for (int i = 0; i < 6; ++i) points[i] = column ? QPoint(wave[i].y(), wave[i].x()) : wave[i];
  painter.drawPolyline(points, 6);
  return QIcon(pixmap);
}

}  // namespace monplg
