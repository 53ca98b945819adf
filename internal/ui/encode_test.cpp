/*
 * Tests the encode model at three levels. Some tests feed messages straight to Update with a
 * hand-moved clock and check state, commands and view, without running the commands returned.
 * Others exercise the progress sender and the queue alone. The last group works with real encodes,
 * mostly under the event loop and partly on a pseudo-terminal whose output a reader thread drains,
 * and checks cancellation, signals and the files left behind. Masters are made once for the suite;
 * the fixture owns the encoders, and models have to go before the encoders they point to.
 */
#include "internal/ui/encode.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "internal/encoder/testing/media.h"
#include "internal/ui/encode_internal.h"
#include "platform/term/writer.h"
#include "platform/testing/pty.h"
#include "platform/testing/temp_dir.h"

namespace ui {
namespace {

using namespace std::chrono_literals;
using Kind = tui::Cmd::Kind;

errors::Error cancelError() { return encoder::ErrCancelled(); }

// Converts to the Ascii profile so that styling sequences cannot split the text a test searches
// for.
std::string plain(std::string_view s) { return term::Convert(s, term::Profile::Ascii); }

// Masters shared by the tests, made once.
struct Masters {
  testsupport::TempDir dir{"ui-encode-test"};
  std::string wav;         // 44.1 kHz mono, 3 s
  std::string wavLong;     // 44.1 kHz mono, 30 s
  std::string noDuration;  // FLAC in Matroska: no duration known
};
// Set only after all three masters were written; a failed ASSERT in the suite setup returns early
// and leaves it null.
Masters* masters = nullptr;

class EncodeModelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (masters) return;
    auto m = std::make_unique<Masters>();
    m->wav = m->dir.File("tone.wav");
    m->wavLong = m->dir.File("long.wav");
    m->noDuration = m->dir.File("noduration.mka");
    // An Error converts to true when it holds a failure, hence ASSERT_FALSE for success.
    ASSERT_FALSE(encoder::testing::MakeTone(m->wav, 44100, 1, 3, {"-c:a", "pcm_s16le"}));
    ASSERT_FALSE(encoder::testing::MakeTone(m->wavLong, 44100, 1, 30, {"-c:a", "pcm_s16le"}));
    ASSERT_FALSE(encoder::testing::MakeTone(m->noDuration, 48000, 2, 2, {"-c:a", "flac"}));
    masters = m.release();
  }

  void TearDown() override {
    // Models go first: destroying one cancels and waits for a task that still runs, and that task
    // uses its Encoder.
    for (auto& m : models_) m.reset();
    for (auto& e : encoders_) e->Close();
  }

  // An initialised Encoder from master to output (in the test's directory).
  encoder::Encoder& newEncoder(const std::string& master, const std::string& output = "out.mp3") {
    encoder::EncoderConfig cfg;
    cfg.InputPath = master;
    cfg.OutputPath = dir_.File(output);
    cfg.Format = "mp3";
    auto enc = encoder::Encoder::New(cfg);
    EXPECT_TRUE(enc) << enc.error().Message();
    encoders_.push_back(std::move(*enc));
    errors::Error err = encoders_.back()->Initialize();
    EXPECT_FALSE(err) << err.Message();
    return *encoders_.back();
  }

  // A model with the test's clock and a cancel action that counts its calls
  // before it cancels the Encoder.
  EncodeModel& newModel(encoder::Encoder& enc, bool nonInteractive) {
    // The clock lambda reads now_ through this, so a test moves the model's time by assigning
    // now_, without sleeping.
    models_.push_back(newEncodeModel(
        enc, enc.ChannelMode(), enc.Bitrate(), nonInteractive, [this] { return now_; },
        [this, &enc] {
          ++cancels_;
          enc.Cancel();
        }));
    return *models_.back();
  }

  testsupport::TempDir dir_{"ui-encode-run"};
  // Far from the epoch, so a time point left at its default would be 1000 hours away instead of
  // equal to now.
  Clock::time_point now_ = Clock::time_point() + 1000h;
  int cancels_ = 0;
  std::vector<std::unique_ptr<encoder::Encoder>> encoders_;
  // Declared after encoders_, so plain member destruction also takes the models first.
  std::vector<std::unique_ptr<EncodeModel>> models_;
};

// One event of a sequence fed to Update.
struct Ev {
  enum Type {
    CtrlC,
    Key,
    Progress,
    Success,
    Cancel,
    WrappedCancel,
    Failure,
    Frame,
    FramesUntilQuit,
    Advance,
    Rest
  };
  Type type;
  std::int64_t a = 0;  // Progress: samples done; Advance: nanoseconds
  std::int64_t b = 0;  // Progress: samples expected
};

// The defaults are false, empty and zero, so a row need name just the fields that differ from
// them.
struct Want {
  bool cancelled = false;
  bool complete = false;
  bool settling = false;
  bool ticking = false;
  std::string err = "";
  int cancels = 0;
  Kind last = Kind::None;  // the command of the last event
  int frames = -1;         // frames FramesUntilQuit took, when not -1
};

struct Case {
  std::string name;
  bool nonInteractive;
  std::vector<Ev> events;
  Want want;
};

// Commands returned by Init and Update are inspected but not run, so no encode starts and the
// completion messages are made by hand.
TEST_F(EncodeModelTest, StateMachine) {
  const std::int64_t total = 3 * 44100;
  // Ticking stays true when a failure or cancel ends the loop, as the timer armed by Init has not
  // fired yet. The settle from 0 takes 31 frames: 30 frames of 16.666666 ms make 499.99998 ms,
  // still within the limit, and the 31st passes it.
  const Case cases[] = {
      {"progress is stored and the wait issued again",
       false,
       {{Ev::Progress, 100, total}},
       {.ticking = true, .last = Kind::Task}},
      {"a frame while encoding arms the next", false, {{Ev::Frame}}, {.ticking = true, .last = Kind::Timer}},
      {"ctrl+c twice calls Cancel once",
       false,
       {{Ev::CtrlC}, {Ev::CtrlC}},
       {.cancelled = true, .ticking = true, .cancels = 1, .last = Kind::None}},
      {"other keys change nothing", false, {{Ev::Key}}, {.ticking = true, .last = Kind::None}},
      {"cancelled encode ends the loop",
       false,
       {{Ev::CtrlC}, {Ev::Cancel}},
       {.cancelled = true, .complete = true, .ticking = true, .cancels = 1, .last = Kind::Quit}},
      {"a wrapped cancellation is recognised",
       false,
       {{Ev::WrappedCancel}},
       {.cancelled = true, .complete = true, .ticking = true, .last = Kind::Quit}},
      {"a failure ends at once without a settle",
       false,
       {{Ev::Progress, 100, total}, {Ev::Failure}},
       {.complete = true, .ticking = true, .err = "read frame failed: boom", .last = Kind::Quit}},
      {"a frame after a failure stops the timer",
       false,
       {{Ev::Failure}, {Ev::Frame}},
       {.complete = true, .err = "read frame failed: boom", .last = Kind::None}},
      {"success settles; the armed timer carries on",
       false,
       {{Ev::Success}},
       {.complete = true, .settling = true, .ticking = true, .last = Kind::None}},
      {"a late ctrl+c after success is forgotten",
       false,
       {{Ev::Progress, total, total}, {Ev::CtrlC}, {Ev::Success}, {Ev::FramesUntilQuit}},
       {.complete = true, .cancels = 1, .last = Kind::Quit}},
      {"ctrl+c during the settle marks the run cancelled",
       false,
       {{Ev::Progress, total, total}, {Ev::Success}, {Ev::CtrlC}, {Ev::FramesUntilQuit}},
       {.cancelled = true, .complete = true, .cancels = 1, .last = Kind::Quit}},
      {"a settle from 0 ends at the first frame more than 500 ms on",
       false,
       {{Ev::Success}, {Ev::FramesUntilQuit}},
       {.complete = true, .last = Kind::Quit, .frames = 31}},
      {"at exactly 500 ms the settle goes on",
       false,
       {{Ev::Success}, {Ev::Advance, 500'000'000}, {Ev::Frame}},
       {.complete = true, .settling = true, .ticking = true, .last = Kind::Timer}},
      {"one nanosecond later it ends",
       false,
       {{Ev::Success}, {Ev::Advance, 500'000'001}, {Ev::Frame}},
       {.complete = true, .last = Kind::Quit}},
      {"a bar at rest ends the settle at the next frame",
       false,
       {{Ev::Progress, total, total}, {Ev::Rest}, {Ev::Success}, {Ev::FramesUntilQuit}},
       {.complete = true, .last = Kind::Quit, .frames = 1}},
      {"non-interactive: success ends at once",
       true,
       {{Ev::Progress, total, total}, {Ev::Success}},
       {.complete = true, .settling = true, .last = Kind::Quit}},
      {"non-interactive: a failure ends at once",
       true,
       {{Ev::Failure}},
       {.complete = true, .err = "read frame failed: boom", .last = Kind::Quit}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture lives through the whole table, so the count starts again for each row.
    cancels_ = 0;
    EncodeModel& m = newModel(newEncoder(masters->wav), c.nonInteractive);
    EncodeModelTestPeer peer(m);
    const tui::Cmd init = m.Init();
    if (c.nonInteractive) {
      ASSERT_EQ(init.GetKind(), Kind::Task) << "the encode alone: no progress wait, no frame timer";
    } else {
      ASSERT_EQ(init.GetKind(), Kind::Batch);
      ASSERT_EQ(init.Batched().size(), 3u) << "the encode, the progress wait and the frame timer";
    }
    tui::Cmd last;
    int frames = 0;
    for (const Ev& e : c.events) {
      switch (e.type) {
        case Ev::CtrlC:
          last = m.Update(tui::KeyMsg{"ctrl+c"});
          break;
        case Ev::Key:
          last = m.Update(tui::KeyMsg{"q"});
          break;
        case Ev::Progress:
          last = m.Update(ProgressUpdate{e.a, e.b});
          break;
        case Ev::Success:
          last = m.Update(EncodingCompleteMsg{});
          break;
        case Ev::Cancel:
          last = m.Update(EncodingCompleteMsg{cancelError()});
          break;
        case Ev::WrappedCancel:
          // Two layers of wrapping: comparing the outer error alone would not find the
          // cancellation.
          last = m.Update(EncodingCompleteMsg{errors::Wrap("flush", errors::Wrap("encode", cancelError()))});
          break;
        case Ev::Failure:
          last = m.Update(EncodingCompleteMsg{errors::New("read frame failed: boom")});
          break;
        case Ev::Frame:
          last = m.Update(frameTickMsg{});
          break;
        case Ev::FramesUntilQuit:
          // The clock moves before each tick, as it would under a real timer. The cap of 1000
          // turns a settle that does not end into a failed check instead of a hang.
          do {
            now_ += tui::kFrame60;
            last = m.Update(frameTickMsg{});
            ++frames;
          } while (last.GetKind() == Kind::Timer && frames < 1000);
          break;
        case Ev::Advance:
          now_ += std::chrono::nanoseconds(e.a);
          break;
        case Ev::Rest:
          // Position 1 with no velocity is within kRest on both counts, so the next settling frame
          // quits.
          peer.SetSpring(1, 0);
          break;
      }
    }
    EXPECT_EQ(m.Cancelled(), c.want.cancelled);
    EXPECT_EQ(m.Error().Message(), c.want.err);
    EXPECT_EQ(peer.Complete(), c.want.complete);
    EXPECT_EQ(peer.Settling(), c.want.settling);
    EXPECT_EQ(peer.Ticking(), c.want.ticking);
    EXPECT_EQ(cancels_, c.want.cancels);
    // Advance and Rest return no command, so last still holds the one from the event before them.
    EXPECT_EQ(last.GetKind(), c.want.last);
    if (c.want.frames >= 0) {
      EXPECT_EQ(frames, c.want.frames);
    }
  }
}

TEST_F(EncodeModelTest, ViewFollowsTheState) {
  struct Case {
    std::string name;
    std::vector<tui::Msg> msgs;
    std::string contains;
  } cases[] = {
      {"encoding", {ProgressUpdate{1, 10}}, "Encoding to MP3..."},
      {"cancelled: the progress box stays",
       {ProgressUpdate{1, 10}, tui::KeyMsg{"ctrl+c"}, EncodingCompleteMsg{cancelError()}},
       "Encoding to MP3..."},
      {"settling", {ProgressUpdate{10, 10}, EncodingCompleteMsg{}}, "Encoding to MP3..."},
      {"failed", {EncodingCompleteMsg{errors::New("disk full")}}, "Error: disk full"},
  };
  for (const Case& c : cases) {
    EncodeModel& m = newModel(newEncoder(masters->wav), false);
    for (const tui::Msg& msg : c.msgs) static_cast<void>(m.Update(msg));
    EXPECT_NE(plain(m.View()).find(c.contains), std::string::npos) << c.name << "\n" << plain(m.View());
  }
  EncodeModel& quiet = newModel(newEncoder(masters->wav), true);
  static_cast<void>(quiet.Update(ProgressUpdate{1, 10}));
  EXPECT_EQ(quiet.View(), "") << "non-interactive draws nothing";
}

// The two figures use different end points: the time shown stops at the last progress report, 2 s,
// while the speed covers the 4 s up to the success: 132300 / 44100 / 4 = 0.75, shown rounded as
// 0.8.
TEST_F(EncodeModelTest, CompletionReportsTheTimeToTheLastProgressAndTheFinalSpeed) {
  EncodeModel& m = newModel(newEncoder(masters->wav), false);
  now_ += 2s;
  static_cast<void>(m.Update(ProgressUpdate{3 * 44100, 3 * 44100}));
  now_ += 2s;  // the speed is taken when the success arrives: 3 s of audio in 4 s
  static_cast<void>(m.Update(EncodingCompleteMsg{}));
  EncodeModelTestPeer peer(m);
  EXPECT_DOUBLE_EQ(peer.FinalSpeed(), 0.75);
  tui::Cmd c;
  // Init was not called, so no timer was armed and onComplete armed the first; ticks go on until
  // Quit ends the settle.
  do {
    now_ += tui::kFrame60;
    c = m.Update(frameTickMsg{});
  } while (c.GetKind() == Kind::Timer);
  EXPECT_NE(plain(m.View()).find("✓ Encoded in 2s (⚡ 0.8×)"), std::string::npos) << plain(m.View());
}

TEST_F(EncodeModelTest, SpinnerAdvancesEveryEighthFrame) {
  EncodeModel& m = newModel(newEncoder(masters->wav), false);
  EncodeModelTestPeer peer(m);
  std::vector<int> seen;
  // 33 ticks cover the full cycle of 4 pictures by 8 frames. seen[6] is the state after the
  // seventh tick, seen[7] after the eighth, where the spinner first moves.
  for (int i = 0; i < 33; ++i) {
    static_cast<void>(m.Update(frameTickMsg{}));
    seen.push_back(peer.SpinnerFrame());
  }
  EXPECT_EQ(seen[6], 0);
  EXPECT_EQ(seen[7], 1);
  EXPECT_EQ(seen[15], 2);
  EXPECT_EQ(seen[23], 3);
  EXPECT_EQ(seen[31], 0) << "four frames, then round again";
}

TEST_F(EncodeModelTest, SpeedAndTimeRemaining) {
  EncodeModel& m = newModel(newEncoder(masters->wav), false);
  EncodeModelTestPeer peer(m);
  // The clock still stands at the model's start time, so elapsed is 0 and calculateSpeed returns 0
  // rather than dividing by it.
  EXPECT_EQ(peer.Speed(), 0) << "no time has passed";
  EXPECT_EQ(peer.TimeRemaining(), 0ns) << "before any progress";
  // In the first row 120 s of audio took 4 s, a speed of 30, and being half done leaves another 4
  // s.
  struct Case {
    std::int64_t done, total;
    std::chrono::nanoseconds elapsed;
    double speed;
    std::chrono::nanoseconds remaining;
  } cases[] = {
      {120 * 44100, 240 * 44100, 4s, 30.0, 4s},
      {44100, 4 * 44100, 3s, 1.0 / 3, 9s},
      {4 * 44100, 4 * 44100, 3s, 4.0 / 3, 0s},  // done: nothing remains
      {5 * 44100, 4 * 44100, 3s, 5.0 / 3, 0s},  // beyond the total
      {0, 4 * 44100, 3s, 0, 0s},
      {1, 3, 1s, 1.0 / 44100, 2s},  // 100 x d / p truncated to whole nanoseconds
  };
  for (const Case& c : cases) {
    // Set from the fixed start rather than added to, so each row's elapsed time is independent of
    // the rows before it.
    now_ = Clock::time_point() + 1000h + c.elapsed;
    static_cast<void>(m.Update(ProgressUpdate{c.done, c.total}));
    EXPECT_NEAR(peer.Speed(), c.speed, 1e-12) << c.done;
    // The estimate passes through a double percentage and is cut to whole nanoseconds, so a
    // difference of up to 2 ns is accepted.
    EXPECT_NEAR(static_cast<double>(peer.TimeRemaining().count()), static_cast<double>(c.remaining.count()),
                2)
        << c.done;
  }
}

TEST(ProgressSenderTest, PassesOnAtMostOneReportAFrameAndTheLastOneHeld) {
  constexpr auto frame = tui::kFrame60;  // 16.666666 ms
  struct Step {
    std::int64_t samples;  // 0: Flush
    std::chrono::nanoseconds at{};
  };
  struct Case {
    std::string name;
    std::size_t capacity;
    std::vector<Step> steps;
    std::vector<std::int64_t> queued;
  } cases[] = {
      {"the first report goes at once", 10, {{1, 0ms}}, {1}},
      {"reports within a frame are held; the next one after it carries the latest",
       10,
       {{1, 0ms}, {2, 5ms}, {3, 10ms}, {4, 17ms}},
       {1, 4}},
      {"one frame after the last send a report goes", 10, {{1, 0ms}, {2, frame - 1ns}, {3, frame}}, {1, 3}},
      {"the frame runs from the last send, not from the last report",
       10,
       {{1, 0ms}, {2, 10ms}, {3, 20ms}, {4, 30ms}},
       {1, 3}},
      {"flush sends the report held", 10, {{1, 0ms}, {2, 5ms}, {3, 6ms}, {0}}, {1, 3}},
      {"flush with nothing held sends nothing", 10, {{1, 0ms}, {0}, {2, 5ms}, {0}, {0}}, {1, 2}},
      {"a full queue drops the report and the flush",
       2,
       {{1, 0ms}, {2, 20ms}, {3, 40ms}, {4, 41ms}, {0}},
       {1, 2}},
  };
  // Trace of the row whose frame runs from the last send: 1 goes at 0 ms, 2 is held at 10 ms, 3
  // goes at 20 ms, and 4 comes 10 ms after that send, is held, and stays unsent without a flush.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgressQueue q(c.capacity);
    ProgressSender sender(q, frame);
    const ProgressSender::Clock::time_point t0 = ProgressSender::Clock::now();
    for (const Step& step : c.steps) {
      if (step.samples == 0) {
        sender.Flush();
      } else {
        // Report takes the time as an argument, so the steps need no waiting; only the offsets
        // from t0 matter.
        sender.Report({step.samples, 100}, t0 + step.at);
      }
    }
    // Receive gives nothing only once the queue is closed and empty; without the close the loop
    // below would wait for more.
    q.Close();
    std::vector<std::int64_t> got;
    while (auto u = q.Receive()) got.push_back(u->SamplesProcessed);
    EXPECT_EQ(got, c.queued);
  }
}

TEST_F(EncodeModelTest, TheProgressQueueHoldsTenAndDropsTheRest) {
  EncodeModel& m = newModel(newEncoder(masters->wav), true);
  ProgressQueue& q = EncodeModelTestPeer(m).Queue();
  int sent = 0;
  // Nobody receives during these sends, so the queue fills at ten and the remaining five are
  // refused.
  for (int i = 1; i <= 15; ++i) sent += q.TrySend({i, 15}) ? 1 : 0;
  EXPECT_EQ(sent, 10);
  q.Close();
  EXPECT_FALSE(q.TrySend({16, 15}));
  std::vector<std::int64_t> got;
  while (auto u = q.Receive()) got.push_back(u->SamplesProcessed);
  EXPECT_EQ(got, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) << "the oldest kept, in order";
}

// The model drives the real engine under the real loop.

TEST_F(EncodeModelTest, PlainRunEncodesAndEndsWhenTheEncodeDoes) {
  encoder::Encoder& enc = newEncoder(masters->wav);
  auto model = NewEncodeModel(enc, enc.ChannelMode(), enc.Bitrate(), true);
  // Starts as Failed so that Quit below can only have come from the loop.
  tui::Ending ending = tui::Ending::Failed;
  errors::Error err = RunEncodeDisplay(*model, &ending);
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(ending, tui::Ending::Quit);
  EXPECT_FALSE(model->Cancelled());
  EXPECT_FALSE(model->Error());
  // Init leaves out the progress wait and the task reports nothing, so totalSamples keeps its
  // initial 0.
  EXPECT_EQ(EncodeModelTestPeer(*model).TotalSamples(), 0) << "plain mode takes no progress";
  ASSERT_FALSE(enc.Commit());
  auto probe = encoder::testing::Probe(dir_.File("out.mp3"));
  ASSERT_TRUE(probe) << probe.error().Message();
  EXPECT_EQ((*probe)["streams"][0]["codec_name"], "mp3");
}

// A pseudo-terminal 80 columns wide for the interactive display; the loop
// reads keys from it and draws on it.
struct Pty : testsupport::Pty {
  Pty() : testsupport::Pty(80, 40) {}
  tui::Options Options() const {
    tui::Options o;
    // The loop gets the slave end for both directions; the test plays the user at the other end.
    o.InputFD = Slave();
    o.OutputFD = Slave();
    return o;
  }
};

// What the terminal shows last: the text after the last move back up to the
// top of the frame.
std::string lastFrame(const std::string& out) {
  // Looks for a carriage return followed by a cursor-up sequence such as ESC [ 3 A, and keeps what
  // follows its A. Without one, the whole output counts as the frame.
  const std::size_t at = out.rfind("\r\x1b[");
  if (at == std::string::npos) return plain(out);
  return plain(out.substr(out.find('A', at) + 1));
}

TEST_F(EncodeModelTest, InteractiveRunSettlesAndShowsTheCompletionBox) {
  encoder::Encoder& enc = newEncoder(masters->wav);
  auto model = NewEncodeModel(enc, enc.ChannelMode(), enc.Bitrate(), false);
  Pty pty;
  // Drains the terminal while the display runs, so that its writes never wait.
  std::string out;
  // Only this thread touches out until the join; the main thread appends and searches afterwards,
  // so no lock is needed.
  std::jthread reader([&](std::stop_token st) {
    while (!st.stop_requested()) out += pty.Read();
  });
  errors::Error err = tui::Run(*model, pty.Options());
  // tui::Run is called directly here, so the wait for the encode task that RunEncodeDisplay would
  // do is made by hand.
  model->FinishEncode();
  reader.request_stop();
  reader.join();
  // Output written after the reader's last read, which can include the final frame, may still be
  // in the terminal.
  out += pty.Read();
  ASSERT_FALSE(err) << err.Message();
  EXPECT_FALSE(model->Cancelled());
  EXPECT_NE(out.find("Encoding to MP3..."), std::string::npos);
  EXPECT_NE(lastFrame(out).find("✓ Encoded in "), std::string::npos) << lastFrame(out);
  ASSERT_FALSE(enc.Commit());
  EXPECT_TRUE(encoder::testing::FileExists(dir_.File("out.mp3")));
}

// With a total of 0 calculateProgress returns 0 and the spring stays at 0 until the success, so
// the settle has the full way to go and runs into its limit.
TEST_F(EncodeModelTest, InputWithoutDurationWaitsThenCompletesAfterTheSettleLimit) {
  encoder::Encoder& enc = newEncoder(masters->noDuration);
  auto model = NewEncodeModel(enc, enc.ChannelMode(), enc.Bitrate(), false);
  Pty pty;
  std::string out;
  std::jthread reader([&](std::stop_token st) {
    while (!st.stop_requested()) out += pty.Read();
  });
  const auto start = Clock::now();
  errors::Error err = tui::Run(*model, pty.Options());
  const auto took = Clock::now() - start;
  reader.request_stop();
  reader.join();
  out += pty.Read();
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(plain(out).find("Encoding to"), std::string::npos) << "no bar without a duration";
  EXPECT_NE(plain(out).find("Preparing to encode..."), std::string::npos);
  EXPECT_NE(lastFrame(out).find("✓ Encoded in 0s"), std::string::npos) << lastFrame(out);
  EXPECT_GT(took, 500ms) << "the settle ran to its limit";
}

// Forwards to the encode model, with a hook on Init (after the terminal is in
// raw mode) and one on the first progress report (while the encode runs), and
// counts the progress reports.
class Forwarding : public tui::Model {
 public:
  explicit Forwarding(EncodeModel& m) : m_(m) {}
  std::function<void()> onInit;
  std::function<void()> onFirstProgress;
  int progressReports = 0;
  tui::Cmd Init() override {
    // Runs before the model's own Init, so what the hook does precedes the encode command.
    if (onInit) onInit();
    return m_.Init();
  }
  tui::Cmd Update(const tui::Msg& msg) override {
    if (std::any_cast<ProgressUpdate>(&msg)) {
      ++progressReports;
      // The hook is emptied before it is called, so it runs for the first report only; the report
      // is forwarded afterwards.
      if (onFirstProgress) std::exchange(onFirstProgress, nullptr)();
    }
    return m_.Update(msg);
  }
  std::string View() override { return m_.View(); }

 private:
  EncodeModel& m_;
};

TEST_F(EncodeModelTest, CtrlCOnTheTerminalCancelsTheEncode) {
  encoder::Encoder& enc = newEncoder(masters->wavLong);
  EncodeModel& m = newModel(enc, false);
  Pty pty;
  Forwarding typing(m);
  // In raw mode the byte 3 arrives as the key ctrl+c and raises no SIGINT. The negation and cast
  // consume write's result.
  typing.onInit = [&] { static_cast<void>(!::write(pty.Master(), "\x03", 1)); };
  std::string out;
  std::jthread reader([&](std::stop_token st) {
    while (!st.stop_requested()) out += pty.Read();
  });
  errors::Error err = tui::Run(typing, pty.Options());
  m.FinishEncode();
  reader.request_stop();
  reader.join();
  ASSERT_FALSE(err) << err.Message();
  EXPECT_TRUE(m.Cancelled());
  EXPECT_FALSE(m.Error());
  // The model cancels through the counting action, so 1 shows that FinishEncode did not cancel a
  // second time.
  EXPECT_EQ(cancels_, 1);
  EXPECT_EQ(lastFrame(out).find("Error"), std::string::npos) << "a cancel keeps the progress box";
  EXPECT_FALSE(encoder::testing::FileExists(dir_.File("out.mp3"))) << "the engine deleted the output";
}

TEST_F(EncodeModelTest, InteractiveProgressComesAtMostOnceAFrameAndEndsOnTheLastCount) {
  // 30 s of audio decoded in about 1300 frames, each reported by the engine.
  encoder::Encoder& enc = newEncoder(masters->wavLong);
  auto model = NewEncodeModel(enc, enc.ChannelMode(), enc.Bitrate(), false);
  Forwarding counting(*model);
  const auto start = Clock::now();
  errors::Error err = tui::Run(counting, tui::PlainOptions());  // the display's model, nothing drawn
  // A run of 120 ms spans 7 whole frames, so at most 9 reports are accepted below.
  const auto took = Clock::now() - start;
  model->FinishEncode();
  ASSERT_FALSE(err) << err.Message();
  ASSERT_FALSE(model->Cancelled());
  ASSERT_FALSE(model->Error());
  EXPECT_GE(counting.progressReports, 1);
  // One report a frame of the run at most, the first and the one held at the
  // end besides.
  EXPECT_LE(counting.progressReports, took / tui::kFrame60 + 2) << "over " << took / 1ms << " ms";
  EncodeModelTestPeer peer(*model);
  EXPECT_EQ(peer.TotalSamples(), 30 * 44100);
  // Equality depends on the flush after Encode returns: the final report may fall within a frame
  // of the last one sent and is then held.
  EXPECT_EQ(peer.SamplesProcessed(), peer.TotalSamples()) << "the last count reached the model";
}

// SIGTERM ends the loop without an error, SIGINT with one; the model's outcome must be the same
// cancellation in both cases.
TEST_F(EncodeModelTest, ASignalMidEncodeCancelsTheTaskAndWaitsForIt) {
  struct Case {
    int sig;
    tui::Ending ending;
    std::string err;
  } cases[] = {{SIGTERM, tui::Ending::Terminated, ""},
               {SIGINT, tui::Ending::Interrupted, "program was interrupted"}};
  for (const Case& c : cases) {
    cancels_ = 0;
    // A separate output for each signal keeps the existence check from seeing another round's
    // file.
    const std::string output = "signal" + std::to_string(c.sig) + ".mp3";
    encoder::Encoder& enc = newEncoder(masters->wavLong, output);
    // An interactive model, for its progress reports, under a loop that draws
    // nothing.
    EncodeModel& m = newModel(enc, false);
    Forwarding wrapper(m);
    // Waiting for the first progress report ensures the task has started, so FinishEncode cannot
    // take the abandoned path.
    wrapper.onFirstProgress = [sig = c.sig] { ::kill(::getpid(), sig); };
    tui::Ending ending = tui::Ending::Quit;
    errors::Error err = tui::Run(wrapper, tui::PlainOptions(), &ending);
    EXPECT_EQ(err.Message(), c.err);
    EXPECT_EQ(ending, c.ending);
    m.FinishEncode();
    // The task has ended: its cancellation is the model's outcome, and the
    // Encoder may be closed now.
    EXPECT_EQ(cancels_, 1);
    EXPECT_TRUE(m.Cancelled());
    EXPECT_FALSE(m.Error());
    EXPECT_FALSE(encoder::testing::FileExists(dir_.File(output)));
    // TearDown closes this Encoder again and destroys the model after this Close; the task is done
    // by now, so the model no longer uses the Encoder.
    enc.Close();
  }
}

// Dropping the model sets abandoned and calls no cancel action, so the Encoder sees no Cancel and
// the encode below can succeed.
TEST_F(EncodeModelTest, AModelDroppedBeforeItsLoopRanLeavesTheEncoderUntouched) {
  encoder::Encoder& enc = newEncoder(masters->wav);
  {
    auto model = NewEncodeModel(enc, enc.ChannelMode(), enc.Bitrate(), true);
    const tui::Cmd init = model->Init();  // made, never run
    static_cast<void>(init);
  }
  // The encode never started, so it can still run once, by itself.
  errors::Error err = enc.Encode(nullptr);
  EXPECT_FALSE(err) << err.Message();
}

}  // namespace
}  // namespace ui
