// What ZORctl's dialog does, without the dialog: the board list, reads and writes by hand, the
// real-time read, and sending a camera startup file.
//
// The dialog forwards its commands with the fields as typed and shows what comes back; messages go
// through the message box port, the real-time timer and its check box through CRealTimeSwitch, the
// open-file dialog through CFileChooser. All calls come from the dialog's thread; only the send
// runs on a worker thread, during which the board belongs to it.
#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/message_box.h"
#include "ctl/panel_fields.h"
#include "ctl/zor_usb_control.h"
#include "startup/startup_sender.h"

namespace ctl {

// The real-time read's timer (id 100) and check box (1008) in the window.
class CRealTimeSwitch {
public:
  virtual ~CRealTimeSwitch() = default;
  virtual void StartTimer(std::chrono::milliseconds period) = 0;
  virtual void StopTimer() = 0;
  virtual void SetChecked(bool checked) = 0;
};

// The open-file dialog: the path of an existing file the user chose, or nothing.
class CFileChooser {
public:
  virtual ~CFileChooser() = default;
  virtual std::optional<std::string> ChooseFileToOpen(const std::string &title,
                                                      const std::string &filter) = 0;
};

class CRegisterPanel {
public:
  static constexpr std::chrono::milliseconds kRealTimePeriod{1000};

  // `sleeper` spends the waits of startup files.
  CRegisterPanel(CZorUsbControl &board, CMessageBoxPort &messages, CRealTimeSwitch &realTime,
                 startup::Sleeper &sleeper);
  // Stops a send under way and waits for its thread.
  ~CRegisterPanel();
  CRegisterPanel(const CRegisterPanel &) = delete;
  CRegisterPanel &operator=(const CRegisterPanel &) = delete;

  // The board list's entries: "%04x" of each board id's bits 16-31, or "None" without boards.
  std::vector<std::string> BoardEntries() const;
  bool HasBoards() const { return board_.GetBoardCount() > 0; }
  // Lists the boards again (Scan); the dialog then refills its list from BoardEntries.
  void Scan();
  // Selects the board of list entry `listIndex`; without boards shows 12004 and answers false.
  bool SelectChosenBoard(int listIndex);

  // Reads the registers the fields name; answers the text of the read bytes, or nothing after a
  // message. Every message of a read switches the real-time read off first.
  std::optional<std::string> Read(const PanelFields &fields, int listIndex);
  // Writes the value list to the registers the fields name; false after a message.
  bool Write(const PanelFields &fields, int listIndex);
  const std::vector<std::uint8_t> &Bytes() const { return bytes_; }

  // The real-time switch: on with a board starts the one-second read, on without boards shows 12004
  // and unchecks the box, off stops it. Answers whether the read is now on.
  bool SwitchRealTime(bool on);
  bool RealTimeOn() const { return realTime_; }
  // One tick of the timer: a read, unless a send holds the board.
  std::optional<std::string> RealTimeTick(const PanelFields &fields, int listIndex);

  // Selects the board and asks for a file: the send to start, or nothing (no board: 12004).
  std::optional<startup::SendRequest> PrepareSend(const PanelFields &fields, int listIndex,
                                                  CFileChooser &files);
  // Starts the send on its worker thread and pauses the real-time read. `finished` runs on that
  // thread when the board has been closed again; the dialog then hands the result back to
  // FinishSend on its own thread.
  bool StartSend(startup::SendRequest request, std::function<void(const startup::SendResult &)> finished);
  // Shows the send's messages, then resumes the real-time read if it was on.
  void FinishSend(const startup::SendResult &result);
  // Ends a send under way in its current wait or before its next line; its report still comes.
  void StopSend() { sender_.Stop(); }
  bool Sending() const { return sending_; }

private:
  // Switches the real-time read off and shows the message `id`.
  void RefuseRead(unsigned id);
  void Show(unsigned id);

  class SenderBoard : public startup::Board {
  public:
    explicit SenderBoard(CZorUsbControl &board) : board_(board) {}
    bool Open() override { return board_.Open(); }
    bool Write(const startup::RegisterWrite &write) override;
    bool Close() override { return board_.Close(); }

  private:
    CZorUsbControl &board_;
  };

  CZorUsbControl &board_;
  CMessageBoxPort &messages_;
  CRealTimeSwitch &realTimeSwitch_;
  std::vector<std::uint8_t> bytes_;
  bool realTime_ = false;
  bool sending_ = false;  // from StartSend to FinishSend, on the dialog's thread
  SenderBoard senderBoard_;
  startup::Sender sender_;  // last: its thread ends before the members it uses
};

}  // namespace ctl
