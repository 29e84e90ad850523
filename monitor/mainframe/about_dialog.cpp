// ZORMon's About dialog.
#include "about_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QStyle>

// Builds a small dialog that shows an icon, the version line and a short description above an OK
// button. The widgets have the dialog as parent, so they are deleted with it.
std::string AboutVersionText(const std::string &version) { return "ZORMon Version " + version; }

CAboutDlg::CAboutDlg(const std::string &version, QWidget *parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8(kAboutCaption));
  auto *icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
  auto *name = new QLabel(QString::fromStdString(AboutVersionText(version)), this);
  name->setObjectName("version");
  auto *what = new QLabel("Live monitor of the ZOR capture suite", this);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto *layout = new QGridLayout(this);
  // The icon spans both text rows and stays at their top.
  layout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
  layout->addWidget(name, 0, 1);
  layout->addWidget(what, 1, 1);
  layout->addWidget(buttons, 2, 0, 1, 2);
  // Ties the dialog to its layout's size hint, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}
