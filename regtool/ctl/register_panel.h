// What ZORctl's dialog does, without the dialog: the board list, reads and writes by hand, the
// real-time read, and sending a camera startup file.
//
// The dialog forwards its commands with the fields as typed and shows what comes back; messages go
// through the message box port, the real-time timer and its check box through CRealTimeSwitch, the
// open-file dialog through CFileChooser. All calls come from the dialog's thread. The send runs on
// a worker thread, during which the board belongs to it; the real-time read's board access runs on
// a thread of its own, so that closing the dialog never waits for a board that is slow to answer.
// Board calls of the two threads take turns.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/message_box.h"
#include "ctl/panel_fields.h"
#include "ctl/read_worker.h"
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

// What a real-time read brings back from its thread.
struct RealTimeRead {
  std::uint64_t ticket = 0;  // which read this answers
  bool ok = false;
  std::vector<std::uint8_t> bytes;
};

class CRegisterPanel {
public:
  static constexpr std::chrono::milliseconds kRealTimePeriod{1000};

  // `sleeper` spends the waits of startup files.
  CRegisterPanel(CZorUsbControl &board, CMessageBoxPort &messages, CRealTimeSwitch &realTime,
                 startup::Sleeper &sleeper);
  // Stops a send under way and waits for its thread, and for a real-time read's board call.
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
  // message. Every message of a read switches the real-time read off first. The board is read
  // now: a real-time read under way is waited for, and its answer is not shown.
  std::optional<std::string> Read(const PanelFields &fields, int listIndex);
  // Writes the value list to the registers the fields name; false after a message.
  bool Write(const PanelFields &fields, int listIndex);
  const std::vector<std::uint8_t> &Bytes() const { return bytes_; }

  // The real-time switch: on with a board starts the one-second read, on without boards shows 12004
  // and unchecks the box, off stops it. Answers whether the read is now on.
  bool SwitchRealTime(bool on);
  bool RealTimeOn() const { return realTime_; }
  // One tick of the timer: checks the fields as a read does (with its messages) and hands the
  // board's part to the read thread; answers whether a read started. None starts while a send
  // holds the board or the last tick's read is still under way. `deliver` runs on the read
  // thread with the answer; the dialog hands it back to FinishRealTimeRead on its own thread.
  bool RealTimeTick(const PanelFields &fields, int listIndex,
                    std::function<void(const RealTimeRead &)> deliver);
  // The text of the bytes a real-time read brought, or nothing after its message or when a read by
  // hand or the end of the dialog came in between.
  std::optional<std::string> FinishRealTimeRead(const RealTimeRead &read);
  // The dialog ends: the answer of a real-time read under way is dropped when it comes.
  void AbandonRealTimeRead() { ++readTicket_; }
  bool RealTimeReadUnderWay() const { return reader_.Busy(); }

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
  struct ReadRequest {
    int listIndex;
    std::uint8_t slave;
    std::uint16_t address;
    int count;
    bool wordMode, restart;
  };

  // A read's part on the dialog's thread: the byte list cleared, the board and fields checked
  // (each refusal with its message).
  std::optional<ReadRequest> PrepareRead(const PanelFields &fields, int listIndex);
  // The board's part of a read, from either thread.
  bool ReadBoard(const ReadRequest &request, std::vector<std::uint8_t> &bytes);
  // Keeps the read bytes and answers their text, or shows the read error.
  std::optional<std::string> ShowReadResult(bool ok, std::vector<std::uint8_t> bytes);
  // Selects list entry `listIndex` (its first board when outside the list); with boardMutex_ held.
  void SelectBoardLocked(int listIndex);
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
  bool sending_ = false;          // from StartSend to FinishSend, on the dialog's thread
  std::uint64_t readTicket_ = 0;  // moves on when a real-time read's answer is no longer wanted
  std::mutex boardMutex_;         // one board call at a time between the dialog's thread and the reads
  SenderBoard senderBoard_;
  startup::Sender sender_;  // its thread ends before the members it uses
  CReadWorker reader_;      // last: its thread ends first
};

}  // namespace ctl
