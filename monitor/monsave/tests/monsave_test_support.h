// Test helpers of Monitoring & Save: a host that records what a run shows, and reading a run's files
// back with the viewer's readers.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "formats/frame_index.h"
#include "formats/frm_format.h"
#include "kex/bulk_data.h"
#include "monsave_run.h"
#include "scratch_dir.h"

namespace monsave_test {

class NoSleep final : public CSleepPort {
public:
  void Sleep(std::chrono::milliseconds) override {}
};

class SilentBoxes final : public CMessageBoxPort {
public:
  void ShowExclamation(const std::string &text) override { shown.push_back(text); }
  std::vector<std::string> shown;
};

class RecordingHost final : public zormon::CMonSaveHost {
public:
  void ShowMessage(const std::string &text) override {
    Add([&] { messages.push_back(text); });
  }
  void SetCaption(const std::string &text) override {
    Add([&] { captions.push_back(text); });
  }
  void SetProgress(int percent) override {
    Add([&] { progress.push_back(percent); });
  }
  void StartTimers() override {
    Add([&] { ++timersStarted; });
  }
  void KillTimers() override {
    Add([&] { ++timersKilled; });
  }
  void ShowPreview(const zormon::PreviewPicture &picture) override {
    Add([&] { previews.push_back(picture); });
  }
  void RunEnded() override {
    Add([&] { ++ended; });
  }

  // Waits for RunEnded; a run that hangs fails the test after a long while instead of blocking it.
  bool WaitEnded() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(120), [&] { return ended > 0; });
  }
  template <class Pred>
  bool WaitFor(Pred pred) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(120), [&] { return pred(); });
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> messages, captions;
  std::vector<int> progress;
  std::vector<zormon::PreviewPicture> previews;
  int timersStarted = 0, timersKilled = 0, ended = 0;

private:
  template <class F>
  void Add(F f) {
    {
      std::lock_guard lock(mutex);
      f();
    }
    changed.notify_all();
  }
};

using ScratchFolder = formats_test::ScratchDir;

inline std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

struct SavedFrame {
  FrmHeader header;
  std::vector<std::uint8_t> data;
};

// Every frame of a run read back through the viewer's list reader, in order; the header is that of
// the file holding the frame.
inline std::vector<SavedFrame> ReadBackThroughList(const std::string &indexPath) {
  SilentBoxes boxes;
  KEX::CKEXBulkDataList list(boxes);
  std::vector<SavedFrame> frames;
  if (list.CreateObject(indexPath) != 1) {
    ADD_FAILURE() << "list not readable: " << list.LastError();
    return frames;
  }
  for (int i = 0; i < list.GetFrameCount(); ++i) {
    EXPECT_EQ(list.GoTo(i), 1) << "frame " << i;
    SavedFrame frame;
    EXPECT_EQ(list.GetHeader(frame.header), 1);
    const auto data = list.GetFrameData();
    frame.data.assign(data.begin(), data.end());
    frames.push_back(std::move(frame));
  }
  return frames;
}

// Every frame of one frame file through the viewer's frame-file reader.
inline std::vector<SavedFrame> ReadBackFile(const std::string &path) {
  SilentBoxes boxes;
  KEX::CKEXBulkData file(boxes);
  std::vector<SavedFrame> frames;
  if (file.CreateObject(path) != 1) {
    ADD_FAILURE() << path << ": " << file.LastError();
    return frames;
  }
  for (int i = 0; i < file.GetFrameCount(); ++i) {
    EXPECT_EQ(file.GoTo(i), 1);
    SavedFrame frame;
    frame.header = file.GetCurrentInfo()->Header();
    const auto data = file.GetFrameData();
    frame.data.assign(data.begin(), data.end());
    frames.push_back(std::move(frame));
  }
  return frames;
}

// The records of a frame file with their own headers, walked one by one (the viewer's reader takes
// every record to be as long as the first).
inline std::vector<SavedFrame> ReadRecords(const std::string &path) {
  FrameFileReader reader;
  std::vector<SavedFrame> records;
  if (!reader.Open(path)) return records;
  while (auto record = reader.Next()) {
    SavedFrame frame{record->header, std::vector<std::uint8_t>(record->header.dataBytes)};
    EXPECT_TRUE(reader.ReadData(*record, frame.data));
    records.push_back(std::move(frame));
  }
  EXPECT_TRUE(reader.status().ok()) << reader.status().message();
  return records;
}

inline std::vector<FrmHeader> RecordHeaders(const std::string &path) {
  std::vector<FrmHeader> headers;
  for (const SavedFrame &frame : ReadRecords(path)) headers.push_back(frame.header);
  return headers;
}

}  // namespace monsave_test
