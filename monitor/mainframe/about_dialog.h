// ZORMon's About dialog: the program's name and the suite's version.
#pragma once
#include <QDialog>
#include <string>

inline constexpr const char *kAboutCaption = "ZORMonのﾊﾞｰｼﾞｮﾝ情報";

// "ZORMon Version <version>".
std::string AboutVersionText(const std::string &version);

class CAboutDlg : public QDialog {
public:
  explicit CAboutDlg(const std::string &version, QWidget *parent = nullptr);
};
