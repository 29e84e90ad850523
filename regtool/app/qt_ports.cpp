// ZORctl's message boxes and open-file dialog on Qt.
#include "app/qt_ports.h"

#include <QFileDialog>
#include <QMessageBox>

#include "ctl/ctl_strings.h"

void CQtMessageBoxes::ShowExclamation(const std::string &text) {
  QMessageBox box(QMessageBox::Warning, QString::fromUtf8(ctl::kAppName), QString::fromStdString(text),
                  QMessageBox::Ok, owner_.data());
  box.exec();
}

std::optional<std::string> CQtFileChooser::ChooseFileToOpen(const std::string &title,
                                                            const std::string &filter) {
  const QString path = QFileDialog::getOpenFileName(owner_.data(), QString::fromStdString(title), QString(),
                                                    QString::fromStdString(QtFileFilter(filter)));
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

std::string QtFileFilter(std::string_view filter) {
  std::string result;
  while (!filter.empty()) {
    const std::size_t bar = filter.find('|');
    if (bar == std::string_view::npos) break;
    std::string_view description = filter.substr(0, bar);
    filter.remove_prefix(bar + 1);
    const std::size_t end = filter.find('|');
    std::string_view patterns = filter.substr(0, end);
    filter = end == std::string_view::npos ? std::string_view() : filter.substr(end + 1);

    // Qt reads the patterns from the description's last parentheses.
    const std::size_t open = description.rfind('(');
    if (open != std::string_view::npos && description.ends_with(')'))
      description = description.substr(0, open);
    while (description.ends_with(' ')) description.remove_suffix(1);
    std::string list;
    for (const char c : patterns) list += c == ';' ? ' ' : c;
    if (!result.empty()) result += ";;";
    result.append(description).append(" (").append(list).append(")");
  }
  return result;
}
