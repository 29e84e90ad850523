// What ZORctl's dialog does, without the dialog.
#include "ctl/register_panel.h"

#include <cstdio>
#include <utility>

#include "ctl/ctl_strings.h"

namespace ctl {

bool CRegisterPanel::SenderBoard::Write(const startup::RegisterWrite &write) {
  return board_.WriteRegistersNoOpen(write.slave, write.address, write.data, write.wordAddress);
}

CRegisterPanel::CRegisterPanel(CZorUsbControl &board, CMessageBoxPort &messages, CRealTimeSwitch &realTime,
                               startup::Sleeper &sleeper)
    : board_(board),
      messages_(messages),
      realTimeSwitch_(realTime),
      senderBoard_(board),
      sender_(senderBoard_, sleeper, startup::SenderConfig{startup::kRegisterToolFormat, 1}) {}

CRegisterPanel::~CRegisterPanel() {
  sender_.Stop();
  sender_.Join();
}

std::vector<std::string> CRegisterPanel::BoardEntries() const {
  std::vector<std::string> entries;
  for (int i = 0; i < board_.GetBoardCount(); ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "%04x", board_.GetBoardId(i) >> 16);
    entries.emplace_back(text);
  }
  if (entries.empty()) entries.push_back(String(kNoBoard));
  return entries;
}

void CRegisterPanel::Scan() {
  std::lock_guard lock(boardMutex_);
  board_.Enumerate();
}

bool CRegisterPanel::SelectChosenBoard(int listIndex) {
  if (!HasBoards()) {
    Show(kBoardNotFound);
    return false;
  }
  std::lock_guard lock(boardMutex_);
  SelectBoardLocked(listIndex);
  return true;
}

void CRegisterPanel::SelectBoardLocked(int listIndex) {
  // A list without a current entry means its first board.
  board_.SelectBoard(listIndex >= 0 && listIndex < board_.GetBoardCount() ? listIndex : 0);
}

std::optional<CRegisterPanel::ReadRequest> CRegisterPanel::PrepareRead(const PanelFields &fields,
                                                                       int listIndex) {
  bytes_.clear();
  if (!HasBoards()) {
    RefuseRead(kBoardNotFound);
    return std::nullopt;
  }
  unsigned message = 0;
  const auto slave = ParseSlaveAddress(fields.slaveAddress, message);
  if (!slave) {
    RefuseRead(message);
    return std::nullopt;
  }
  const auto address = ParseSubAddress(fields.subAddress, message);
  if (!address) {
    RefuseRead(message);
    return std::nullopt;
  }
  const auto count = ParseReadCounts(fields.readCounts, message);
  if (!count) {
    RefuseRead(message);
    return std::nullopt;
  }
  return ReadRequest{listIndex, *slave, *address, *count, fields.wordAddress, fields.restart};
}

bool CRegisterPanel::ReadBoard(const ReadRequest &request, std::vector<std::uint8_t> &bytes) {
  bytes.resize(static_cast<std::size_t>(request.count));
  // The board chosen when the read was asked for, even if a call in between chose another.
  std::lock_guard lock(boardMutex_);
  SelectBoardLocked(request.listIndex);
  return board_.ReadRegisters(request.slave, request.address, bytes, request.wordMode, request.restart);
}

std::optional<std::string> CRegisterPanel::ShowReadResult(bool ok, std::vector<std::uint8_t> bytes) {
  if (!ok) {
    bytes_.clear();
    RefuseRead(kI2CReadError);
    return std::nullopt;
  }
  bytes_ = std::move(bytes);
  return FormatBytes(bytes_);
}

std::optional<std::string> CRegisterPanel::Read(const PanelFields &fields, int listIndex) {
  // While a send runs the board is the sender's.
  if (sending_) return std::nullopt;
  // This read shows what the board holds now; an older real-time answer would overwrite it.
  ++readTicket_;
  const auto request = PrepareRead(fields, listIndex);
  if (!request) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  const bool ok = ReadBoard(*request, bytes);
  return ShowReadResult(ok, std::move(bytes));
}

bool CRegisterPanel::Write(const PanelFields &fields, int listIndex) {
  if (sending_) return false;
  bytes_.clear();
  if (!HasBoards()) {
    Show(kBoardNotFound);
    return false;
  }
  unsigned message = 0;
  const auto slave = ParseSlaveAddress(fields.slaveAddress, message);
  if (!slave) {
    Show(message);
    return false;
  }
  const auto address = ParseSubAddress(fields.subAddress, message);
  if (!address) {
    Show(message);
    return false;
  }
  const auto data = ParseWriteValue(fields.writeValue, fields.wordAddress, message);
  if (!data) {
    Show(message);
    return false;
  }
  bytes_ = *data;
  bool ok = false;
  {
    std::lock_guard lock(boardMutex_);
    SelectBoardLocked(listIndex);
    ok = board_.WriteRegisters(*slave, *address, bytes_, fields.wordAddress);
  }
  if (!ok) {
    Show(kI2CWriteError);
    return false;
  }
  return true;
}

bool CRegisterPanel::SwitchRealTime(bool on) {
  if (!on) {
    realTime_ = false;
    realTimeSwitch_.StopTimer();
    return false;
  }
  if (!HasBoards()) {
    realTime_ = false;
    realTimeSwitch_.StopTimer();
    realTimeSwitch_.SetChecked(false);
    Show(kBoardNotFound);
    return false;
  }
  realTime_ = true;
  // During a send the read waits until the board is free again (FinishSend).
  if (!sending_) realTimeSwitch_.StartTimer(kRealTimePeriod);
  return true;
}

bool CRegisterPanel::RealTimeTick(const PanelFields &fields, int listIndex,
                                  std::function<void(const RealTimeRead &)> deliver) {
  // One read at a time: a board slow to answer skips ticks rather than piling reads up.
  if (!realTime_ || sending_ || reader_.Busy()) return false;
  const auto request = PrepareRead(fields, listIndex);
  if (!request) return false;
  return reader_.Post([this, request = *request, ticket = readTicket_, deliver = std::move(deliver)] {
    RealTimeRead read;
    read.ticket = ticket;
    read.ok = ReadBoard(request, read.bytes);
    deliver(read);
  });
}

std::optional<std::string> CRegisterPanel::FinishRealTimeRead(const RealTimeRead &read) {
  if (read.ticket != readTicket_) return std::nullopt;
  return ShowReadResult(read.ok, read.bytes);
}

std::optional<startup::SendRequest> CRegisterPanel::PrepareSend(const PanelFields &fields, int listIndex,
                                                                CFileChooser &files) {
  if (sending_) return std::nullopt;
  // The real-time read under way chooses its own board: it ends before this one is chosen.
  reader_.WaitIdle();
  if (!SelectChosenBoard(listIndex)) return std::nullopt;
  bytes_.clear();
  auto path = files.ChooseFileToOpen(kOpenFileTitle, kOpenFileFilter);
  if (!path) return std::nullopt;
  return startup::SendRequest{std::move(*path), fields.slaveAddress, fields.wordAddress};
}

bool CRegisterPanel::StartSend(startup::SendRequest request,
                               std::function<void(const startup::SendResult &)> finished) {
  if (sending_) return false;
  // The board belongs to the sender until it has closed it: no real-time read in between, and
  // one under way ends first.
  if (realTime_) realTimeSwitch_.StopTimer();
  reader_.WaitIdle();
  sending_ = true;
  if (!sender_.Start(std::move(request), {{}, std::move(finished)})) {
    sending_ = false;
    if (realTime_) realTimeSwitch_.StartTimer(kRealTimePeriod);
    return false;
  }
  return true;
}

void CRegisterPanel::FinishSend(const startup::SendResult &result) {
  // The worker has reported; it only returns from its callback now.
  sender_.Join();
  sending_ = false;
  // ZORctl shows the messages of its string table; the line a send stopped at, and why, follow the
  // send error in the same box.
  std::string line;
  for (const startup::Notice &notice : result.Notices()) {
    if (notice.stringId == 0) {
      line = notice.text;
    } else if (notice.stringId == kStartupSendError && !line.empty()) {
      messages_.ShowExclamation(String(kStartupSendError) + "\n\n" + line);
    } else {
      Show(static_cast<unsigned>(notice.stringId));
    }
  }
  if (realTime_) realTimeSwitch_.StartTimer(kRealTimePeriod);
}

void CRegisterPanel::RefuseRead(unsigned id) {
  if (realTime_) {
    realTime_ = false;
    realTimeSwitch_.StopTimer();
    realTimeSwitch_.SetChecked(false);
  }
  Show(id);
}

void CRegisterPanel::Show(unsigned id) { messages_.ShowExclamation(String(id)); }

}  // namespace ctl
