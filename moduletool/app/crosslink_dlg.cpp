// The CrossLink update dialog.
#include "app/crosslink_dlg.h"

#include <QApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

namespace dru {

// Shows one row per area, a write button beside a read-only status line. The statuses are read
// once while the dialog is built, and a click writes that row's area and then shows all three
// lines again. The text comes from the CrossLink object, so the dialog keeps no status of its own.
CCLUpdateDlg::CCLUpdateDlg(CModuleTool &tool, QWidget *parent)
    : QDialog(parent), tool_(tool), crossLink_(tool) {
  setObjectName(QStringLiteral("dialog147"));
  setWindowTitle(QStringLiteral("CrossLink Update"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  auto *grid = new QGridLayout(this);
  for (int area = 0; area < 3; ++area) {
    auto *button = new QPushButton(QStringLiteral("Update Area %1...").arg(area + 1), this);
    button->setObjectName(QStringLiteral("button%1").arg(1128 + area));
    button->setAutoDefault(false);
    status_[area] = new QLineEdit(this);
    status_[area]->setObjectName(QStringLiteral("edit%1").arg(1112 + area));
    status_[area]->setReadOnly(true);
    status_[area]->setMinimumWidth(360);
    grid->addWidget(button, area, 0);
    grid->addWidget(status_[area], area, 1);
    // The area is captured by value because the loop variable is gone by the time of a click.
    connect(button, &QPushButton::clicked, this, [this, area] { Update(area); });
  }
  auto *ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("button1"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  grid->addWidget(ok, 3, 1, Qt::AlignRight);

  // This has to come before ShowStatus, which only copies the texts already held.
  crossLink_.RefreshAreaStatus();
  ShowStatus();
}

void CCLUpdateDlg::ShowStatus() {
  for (int area = 0; area < 3; ++area)
    status_[area]->setText(QString::fromStdString(crossLink_.Status()[area]));
}

void CCLUpdateDlg::Update(int area) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const int result = crossLink_.WriteArea(area);
  QApplication::restoreOverrideCursor();
  ShowStatus();
  // Any other result brings no message from here; the cursor is already restored when the box
  // opens.
  if (result == CCrossLink::kWritten) tool_.Message({"File Write Succeeded.", "DRUUpdater"});
}

}  // namespace dru
