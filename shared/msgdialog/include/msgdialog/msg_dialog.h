// Small message and progress popup: one text while something slow runs; only its owner ends it.
//
// It has no buttons, and neither Enter, Esc nor the window system's close ends it: a modal popup
// ends when the work it waits for asks it to (PostClose, from any thread), a modeless one when its
// owner calls done() or deletes it. Esc and the close of a modal run cancel the work instead, when
// its owner says how (SetCancel); the work then ends early and closes the popup as usual. It runs
// on the GUI thread and is at most window-modal.
#pragma once
#include <QDialog>
#include <functional>
#include <string>

class QLabel;

class CMsgDialog : public QDialog {
  Q_OBJECT

public:
  // The program's string table: the UTF-8 text of a string id.
  using StringTable = std::function<std::string(unsigned id)>;

  explicit CMsgDialog(StringTable strings, QWidget *parent = nullptr);

  // Shows the text of `id`, window-modal to the parent, and returns at once; the run ends with
  // finished(QDialog::Rejected). When the close request came first (the work was quicker than the
  // popup), the run ends at once without showing anything.
  void DoModal(unsigned id);
  // Replaces the visible text; the popup keeps its size.
  bool SetMessage(unsigned id);
  // Ends the current run; safe from any thread. Once per run: a request while no run is shown is
  // kept for the next DoModal.
  void PostClose();
  // For work that ends on a thread of its own: the call for that thread to make at the end. It ends
  // the popup, then runs `finish` with the result on the popup's thread, in this order, so that the
  // popup ends even when the work was over before DoModal showed it.
  template <class Result>
  std::function<void(const Result &)> CloseThen(std::function<void(const Result &)> finish) {
    return [this, finish = std::move(finish)](const Result &result) {
      PostClose();
      QMetaObject::invokeMethod(
          this, [finish, result] { finish(result); }, Qt::QueuedConnection);
    };
  }

  QString Text() const;

  // How Esc and the close box stop the work of a modal run; `cancel` may come again before the
  // work has ended. Without it they do nothing.
  void SetCancel(std::function<void()> cancel) { cancel_ = std::move(cancel); }

  // Enter (OnOK) leaves the popup open; Esc or the close box (OnCancel) too, once the work of a
  // modal run has been told to stop.
  void accept() override {}
  void reject() override;

private:
  void CloseRequested();

  StringTable strings_;
  std::function<void()> cancel_;
  QLabel *text_;
  bool closePending_ = false;
};
