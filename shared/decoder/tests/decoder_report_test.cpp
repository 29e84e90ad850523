// Tests of the decoder's report: messages reach the program's message boxes.
#include "decoder/decoder_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/message_box.h"
#include "decoder/recording_data_analyze.h"

namespace {

// Checks that what the decoder reports reaches the message boxes, using a port that stores each
// text it is shown. One test gives the port to a report directly; the other installs it as the
// default and lets a decoder refused for its short header find it.
class RecordingBoxes final : public CMessageBoxPort {
public:
  void ShowExclamation(const std::string &text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

TEST(DecoderReport, MessagesGoToTheMessageBoxes) {
  RecordingBoxes boxes;
  CMessageBoxDecoderReport report(boxes);
  report.Message("one");
  report.DebugOutput("not for the user");
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"one"});
}

TEST(DecoderReport, ADecoderWithoutAReportUsesTheBoxesInstalledLast) {
  RecordingBoxes boxes;
  SetDefaultMessageBoxes(&boxes);
  CDecoderServices services;
  services.vcidFilter = [] { return 0; };
  const std::uint8_t shortHeader[10] = {};
  const CRecordingDataAnalyze d(shortHeader, sizeof shortHeader, CRecordingDataOptions{}, REC_KIND_DAT, "",
                                services);
  // The default is cleared while the local boxes still exist, so no pointer to them outlives the
  // test.
  SetDefaultMessageBoxes(nullptr);
  EXPECT_FALSE(d.IsValid());
  EXPECT_EQ(boxes.texts, std::vector<std::string>{decoder_text::kHeadReadError});
}

}  // namespace
