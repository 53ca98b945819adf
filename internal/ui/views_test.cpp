/*
 * Checks the display's text from its small formatters up to whole boxes, comparing against literal
 * drawings after the styling has been stripped. The fixture builds a model on a real encoder and
 * gives it a clock read from now_, so a test moves time by changing that member. Progress goes in
 * through Update and animation positions through the test peer; View then returns the box to
 * compare. The completion and error boxes are plain functions of their arguments and need no
 * fixture.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "internal/encoder/testing/media.h"
#include "internal/ui/encode.h"
#include "internal/ui/encode_internal.h"
#include "internal/ui/views_internal.h"
#include "platform/term/width.h"
#include "platform/term/writer.h"
#include "platform/testing/temp_dir.h"

namespace ui {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

// Drops the colour and text attributes, so expected boxes can be written as bare characters.
std::string plain(std::string_view s) { return term::Convert(s, term::Profile::Ascii); }

// Splits at line breaks and keeps empty pieces: n breaks give n + 1 entries, so a view ending in a
// break has an empty last entry, which expectBox relies on.
std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = s.find('\n', start);
    // On the last piece nl is npos; nl - start is then still at least the length left, and substr
    // stops at the string's end.
    out.push_back(s.substr(start, nl - start));
    if (nl == std::string::npos) return out;
    start = nl + 1;
  }
}

// A box: an empty margin line, then lines 50 columns wide, then an empty one.
void expectBox(const std::string& view) {
  const auto ls = lines(plain(view));
  // Two margins and two borders are the least a box can have. A failure here returns from this
  // helper alone, and the calling test goes on.
  ASSERT_GE(ls.size(), 4u);
  EXPECT_EQ(ls.front(), "");
  EXPECT_EQ(ls.back(), "");
  for (std::size_t i = 1; i + 1 < ls.size(); ++i) {
    // Measured in columns, not bytes, because the border and bar characters take several bytes
    // each in UTF-8.
    EXPECT_EQ(term::DisplayWidth(ls[i]), 50) << "line " << i << ": " << ls[i];
  }
}

// Rounding comes before the split into fields: 59.5 s becomes 60 and so 01:00, while 499,999,999
// ns is one short of the half and stays 0. Negative values are raised to zero after rounding.
TEST(FormatClock, RoundsToWholeSecondsAndShowsHoursOnlyWhenThereAreAny) {
  struct Case {
    nanoseconds d;
    std::string want;
  } cases[] = {
      {0s, "00:00"},      {59400ms, "00:59"},
      {59500ms, "01:00"}, {3599s, "59:59"},
      {3600s, "1:00:00"}, {36000s, "10:00:00"},
      {-5s, "00:00"},     {-400ms, "00:00"},
      {3661s, "1:01:01"}, {nanoseconds(499'999'999), "00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatClock(c.d), c.want) << c.d.count();
}

// 59.6 s rounds to 60 before the under-a-minute test, giving 1m and not 60s. 3725 s is 62 × 60 +
// 5.
TEST(FormatDurationHuman, SecondsUnderAMinuteThenMinutesNotFoldedIntoHours) {
  struct Case {
    nanoseconds d;
    std::string want;
  } cases[] = {
      {0s, "0s"},     {42s, "42s"},      {59600ms, "1m"},  {60s, "1m"},
      {61s, "1m 1s"}, {3725s, "62m 5s"}, {59400ms, "59s"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatDurationHuman(c.d), c.want) << c.d.count();
}

// The cell count is p × 8 + 0.5 cut to an integer: 0.0624 gives 0.9992 and no cell, 0.0625 gives
// exactly 1. Positions outside 0 to 1 are clamped to an empty or full bar.
TEST(MiniBar, FillsEighthsRoundedToTheNearestCell) {
  struct Case {
    double p;
    std::string want;
  } cases[] = {
      {0, "▱▱▱▱▱▱▱▱"}, {0.0624, "▱▱▱▱▱▱▱▱"}, {0.0625, "▰▱▱▱▱▱▱▱"}, {0.5, "▰▰▰▰▱▱▱▱"},
      {1, "▰▰▰▰▰▰▰▰"}, {1.3, "▰▰▰▰▰▰▰▰"},    {-0.2, "▱▱▱▱▱▱▱▱"},
  };
  for (const Case& c : cases) EXPECT_EQ(plain(miniBar(c.p)), c.want) << c.p;
}

TEST(SpeedLabel, OneDecimalAndTheTimesSign) {
  EXPECT_EQ(plain(speedLabel(30)), "30.0×");
  EXPECT_EQ(plain(speedLabel(0)), "0.0×");
  EXPECT_EQ(plain(speedLabel(2.46)), "2.5×");
}

// A model over a real Encoder for a 2 s mono 44.1 kHz WAV master, with a
// clock the test sets.
class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string master = dir_.File("master.wav");
    ASSERT_FALSE(encoder::testing::MakeTone(master, 44100, 1, 2, {"-c:a", "pcm_s16le"}));
    encoder::EncoderConfig cfg;
    cfg.InputPath = master;
    cfg.OutputPath = dir_.File("out.mp3");
    cfg.Format = "mp3";
    auto enc = encoder::Encoder::New(cfg);
    ASSERT_TRUE(enc) << enc.error().Message();
    enc_ = std::move(*enc);
    // Initialize reports failure by a value that tests true, so false means success. It runs
    // before the model is built, which takes its channel mode and bitrate from the encoder.
    ASSERT_FALSE(enc_->Initialize());
    // The clock callback captures this and reads now_ at each call, so later changes to now_ reach
    // the model.
    model_ = newEncodeModel(
        *enc_, enc_->ChannelMode(), enc_->Bitrate(), false, [this] { return now_; }, [] {});
  }
  // The model was built on *enc_, so it goes first. The null check matters because TearDown also
  // runs when an assertion in SetUp has failed.
  void TearDown() override {
    model_.reset();
    if (enc_) enc_->Close();
  }
  std::string view() { return model_->View(); }

  testsupport::TempDir dir_{"ui-views-test"};
  Clock::time_point now_ = Clock::time_point() + 1000h;
  std::unique_ptr<encoder::Encoder> enc_;
  std::unique_ptr<EncodeModel> model_;
};

TEST_F(ViewTest, ProgressBox) {
  EncodeModelTestPeer peer(*model_);
  // These counts, not the 2 s master, drive the box: 30 s done of 60 s. With 10 s elapsed the
  // speed is 30 / 10 = 3.0×, and the remaining 30 s of audio takes another 10 s.
  static_cast<void>(model_->Update(ProgressUpdate{30 * 44100, 60 * 44100}));
  now_ += 10s;
  // The bar and percentage are drawn from this position, not from the sample counts, so it has to
  // be set to show 50%.
  peer.SetSpring(0.5, 0.2);
  const std::string v = view();
  expectBox(v);
  EXPECT_EQ(plain(v),
            "\n"
            "╭────────────────────────────────────────────────╮\n"
            "│                                                │\n"
            "│  · Encoding to MP3...                          │\n"
            "│                                                │\n"
            "│  ███████████████████░░░░░░░░░░░░░░░░░░   50%   │\n"
            "│                                                │\n"
            "│  00:10  ▰▰▰▰▱▱▱▱  00:10   ·   ⚡ 3.0×          │\n"
            "│                                                │\n"
            "│  Input:   pcm_s16le 44.1㎑ mono                │\n"
            "│  Output:  MP3 44.1㎑ mono CBR 112kbps          │\n"
            "│                                                │\n"
            "╰────────────────────────────────────────────────╯\n");
}

TEST_F(ViewTest, TheBarShowsTheAnimatedPositionClamped) {
  EncodeModelTestPeer peer(*model_);
  static_cast<void>(model_->Update(ProgressUpdate{44100, 88200}));
  struct Case {
    double pos;
    std::string percent;
    std::string mini;
  } cases[] = {{0.5, " 50%", "▰▰▰▰▱▱▱▱"},
               {1.0, "100%", "▰▰▰▰▰▰▰▰"},
               {1.08, "100%", "▰▰▰▰▰▰▰▰"},
               {-0.03, "  0%", "▱▱▱▱▱▱▱▱"},
               {0.004, "  0%", "▱▱▱▱▱▱▱▱"}};
  for (const Case& c : cases) {
    peer.SetSpring(c.pos, 0);
    const std::string v = plain(view());
    // The percentage is padded to three digits after a two-space gap, so the search also pins its
    // alignment.
    EXPECT_NE(v.find("  " + c.percent + " "), std::string::npos) << c.pos << "\n" << v;
    EXPECT_NE(v.find(c.mini), std::string::npos) << c.pos << "\n" << v;
  }
}

// Until an update brings a non-zero total, the view stops at this heading. The first of the two
// blank lines below it is the heading's bottom margin, the second the box's padding.
TEST_F(ViewTest, WaitingFormBeforeAnyProgress) {
  const std::string v = view();
  expectBox(v);
  EXPECT_EQ(plain(v),
            "\n"
            "╭────────────────────────────────────────────────╮\n"
            "│                                                │\n"
            "│  · Preparing to encode...                      │\n"
            "│                                                │\n"
            "│                                                │\n"
            "╰────────────────────────────────────────────────╯\n");
}

TEST_F(ViewTest, DescriptionsOfOtherInputsAndOutputs) {
  EncodeModelTestPeer peer(*model_);
  // Any non-zero total will do; it gets the view past its waiting form.
  static_cast<void>(model_->Update(ProgressUpdate{1, 100}));
  struct Case {
    std::int64_t channels;
    std::string input;
  } cases[] = {
      {1, "Input:   flac 48.0㎑ mono"}, {2, "Input:   flac 48.0㎑ stereo"}, {6, "Input:   flac 48.0㎑ 6ch"}};
  for (const Case& c : cases) {
    peer.SetInput("flac", 48000, c.channels);
    // Mono and 112kbps still come from the fixture's encoder, so the output line stays the same
    // while the input's channels change.
    peer.SetOutput("OPUS", 48000, true);
    const std::string v = plain(view());
    EXPECT_NE(v.find("│  " + c.input + " "), std::string::npos) << v;
    EXPECT_NE(v.find("│  Output:  OPUS 48.0㎑ mono VBR 112kbps "), std::string::npos) << v;
  }
}

// 27.25 lies exactly between two one-decimal values and is printed as 27.2, the even neighbour.
TEST(CompleteView, OneLineBox) {
  const std::string v = completeView(83s, 27.25);
  expectBox(v);
  EXPECT_EQ(plain(v),
            "\n"
            "╭────────────────────────────────────────────────╮\n"
            "│                                                │\n"
            "│  ✓ Encoded in 1m 23s (⚡ 27.2×)                │\n"
            "│                                                │\n"
            "╰────────────────────────────────────────────────╯\n");
}

// Borders and padding leave 44 of the 50 columns for text. The first line holds 37, and
// Input/output moves down whole.
TEST(ErrorView, ALongMessageWrapsInsideTheBox) {
  const std::string v = errorView(
      errors::New("read frame failed: averror -5: Input/output error while reading the master recording"));
  expectBox(v);
  EXPECT_EQ(plain(v),
            "\n"
            "╭────────────────────────────────────────────────╮\n"
            "│                                                │\n"
            "│  Error: read frame failed: averror -5:         │\n"
            "│  Input/output error while reading the master   │\n"
            "│  recording                                     │\n"
            "│                                                │\n"
            "╰────────────────────────────────────────────────╯\n");
}

TEST(ErrorView, ControlCharactersInTheMessageCannotSteerTheTerminal) {
  // A window title (OSC 0), a clipboard write (OSC 52), CR, DEL, C1 CSI, a tab
  // and a line break.
  const std::string v =
      errorView(errors::New("bad \x1b]0;X\x07na\x1b]52;c;aGk=\x07me\r\x7f\tx\xc2\x9b\nnext"));
  // Searched in the styled view, before plain could remove anything. The escape is paired with its
  // bracket because styling sequences also begin with ESC, and C1 CSI is sought as its two UTF-8
  // bytes because 0x9B alone can be part of another character.
  for (std::string_view raw : {"\x1b]", "\a", "\r", "\t", "\x7f", "\xc2\x9b"}) {
    EXPECT_EQ(v.find(raw), std::string::npos) << "raw " << testing::PrintToString(std::string(raw));
  }
  // Escaped in the box, the tab a space, the line break a further line.
  EXPECT_EQ(plain(v),
            "\n"
            "╭────────────────────────────────────────────────╮\n"
            "│                                                │\n"
            "│  Error: bad                                    │\n"
            "│  \\x1B]0;X\\x07na\\x1B]52;c;aGk=\\x07me\\x0D\\x7F    │\n"
            "│  x\\x9B                                         │\n"
            "│  next                                          │\n"
            "│                                                │\n"
            "╰────────────────────────────────────────────────╯\n");
  // Escaping turns one character into four columns, so this confirms that wrapping measured the
  // escaped text: its longest line takes 42 of the 44 columns.
  expectBox(v);
}

TEST(ErrorView, ShortMessage) {
  EXPECT_EQ(plain(errorView(errors::New("disk full"))),
            "\n"
            "╭────────────────────────────────────────────────╮\n"
            "│                                                │\n"
            "│  Error: disk full                              │\n"
            "│                                                │\n"
            "╰────────────────────────────────────────────────╯\n");
}

}  // namespace
}  // namespace ui
