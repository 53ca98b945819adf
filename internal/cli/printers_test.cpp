/*
 * Runs the message printers against in-memory streams and compares the exact bytes that reach
 * them. A Streams object takes over the process-wide pair of writers, a printer runs, and the
 * captured text is checked, without styling and in 24-bit colour. Because the writers are shared
 * state, a second Streams alive at the same time would take them from the first. The later tests
 * cover conversion to 256 colours, the keeping of writers already made, and the style constants.
 */
#include "internal/cli/printers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "internal/cli/styles.h"
#include "platform/term/width.h"

namespace cli {
namespace {

// Standard output and standard error as two memory streams behind writers of
// the given profile.
class Streams {
 public:
  // open_memstream keeps the addresses of the buffer and size members and updates them on a flush,
  // so the object has to stay where it was built.
  explicit Streams(term::Profile profile) {
    out_ = ::open_memstream(&outBuf_, &outSize_);
    err_ = ::open_memstream(&errBuf_, &errSize_);
    if (out_ == nullptr || err_ == nullptr) std::abort();
    InitWriters(term::Writer(out_, profile), term::Writer(err_, profile));
  }
  ~Streams() {
    // The writers outlive this object, so they go back to the real streams before the memory
    // streams close; otherwise a later printer would write to a closed FILE. The buffers are freed
    // last because fclose still flushes into them.
    InitWriters(term::Writer(stdout, term::Profile::Ascii), term::Writer(stderr, term::Profile::Ascii));
    std::fclose(out_);
    std::fclose(err_);
    std::free(outBuf_);
    std::free(errBuf_);
  }
  Streams(const Streams&) = delete;
  Streams& operator=(const Streams&) = delete;

  // Pointer and size are current only after a flush, and nothing here flushes, so these reads
  // depend on the writer having done so.
  std::string Out() const { return std::string(outBuf_, outSize_); }
  std::string Err() const { return std::string(errBuf_, errSize_); }

 private:
  std::FILE* out_ = nullptr;
  std::FILE* err_ = nullptr;
  char* outBuf_ = nullptr;
  char* errBuf_ = nullptr;
  std::size_t outSize_ = 0;
  std::size_t errSize_ = 0;
};

// SGR openings of the palette's styles in 24-bit colour.
constexpr const char* kError = "\x1b[1;38;2;218;112;214m";
constexpr const char* kWarning = "\x1b[1;38;2;255;165;0m";
constexpr const char* kSuccess = "\x1b[1;38;2;0;206;209m";
// Parameter 1 is bold and 38;2;r;g;b a 24-bit foreground; MutedStyle sets no bold, so its opening
// lacks the 1.
constexpr const char* kMuted = "\x1b[38;2;119;136;153m";
constexpr const char* kTitle = "\x1b[1;38;2;0;191;255m";
constexpr const char* kValue = "\x1b[1;38;2;255;255;255m";
constexpr const char* kReset = "\x1b[0m";

std::string styled(const char* open, const std::string& text) { return open + text + kReset; }

struct PrinterCase {
  const char* name;
  // A std::function because the escaping test's lambdas capture a local string.
  std::function<void()> print;
  bool toStderr;
  std::string plain;
  std::string trueColour;
};

TEST(PrintersTest, WriteTheirLinesToTheirStreams) {
  const PrinterCase cases[] = {
      {"Error", [] { PrintError("cannot open \"x.wav\""); }, true, "Error: cannot open \"x.wav\"\n",
       styled(kError, "Error:") + " cannot open \"x.wav\"\n"},
      {"Warning", [] { PrintWarning("Duration mismatch"); }, true, "Warning: Duration mismatch\n",
       styled(kWarning, "Warning:") + " Duration mismatch\n"},
      {"Success", [] { PrintSuccess("Frontmatter updated successfully"); }, false,
       "\u2713 Frontmatter updated successfully\n",
       styled(kSuccess, "\u2713") + " Frontmatter updated successfully\n"},
      {"Info", [] { PrintInfo("Podcast statistics:"); }, false, "\u2022 Podcast statistics:\n",
       styled(kMuted, "\u2022") + " Podcast statistics:\n"},
      {"LabelValue", [] { PrintLabelValue("\u2022 Output:", "BWP42.mp3"); }, false,
       "\u2022 Output: BWP42.mp3\n", styled(kMuted, "\u2022 Output:") + " BWP42.mp3\n"},
      {"LabelEmptyValue", [] { PrintLabelValue("\u2022 Episode:", ""); }, false, "\u2022 Episode: \n",
       styled(kMuted, "\u2022 Episode:") + " \n"},
      {"SuccessLabel", [] { PrintSuccessLabel("Complete:", "BWP42.mp3"); }, false,
       "\u2713 Complete: BWP42.mp3\n",
       styled(kSuccess, "\u2713") + " " + styled(kMuted, "Complete:") + " BWP42.mp3\n"},
      // The message is an argument of the line, never a format.
      {"PercentKept", [] { PrintError("100%s %d %% {} done"); }, true, "Error: 100%s %d %% {} done\n",
       styled(kError, "Error:") + " 100%s %d %% {} done\n"},
      {"Version", [] { PrintVersion("0.6.0"); }, false,
       "Zarvo Encoder \U0001F5DC\uFE0F\n\nVersion: 0.6.0\n\n",
       styled(kTitle, "Zarvo Encoder \U0001F5DC\uFE0F") + "\n\n" + styled(kMuted, "Version:") + " " +
           styled(kValue, "0.6.0") + "\n\n"},
  };
  for (const PrinterCase& c : cases) {
    for (const term::Profile profile : {term::Profile::Ascii, term::Profile::TrueColor}) {
      const bool plain = profile == term::Profile::Ascii;
      // Built anew for each profile, so the buffers start empty and no earlier output mixes in.
      Streams s(profile);
      c.print();
      const std::string& want = plain ? c.plain : c.trueColour;
      EXPECT_EQ(c.toStderr ? s.Err() : s.Out(), want) << c.name << (plain ? " plain" : " truecolour");
      // The other stream must stay empty, so a line sent to both is caught.
      EXPECT_EQ(c.toStderr ? s.Out() : s.Err(), "") << c.name << ": wrote to the other stream";
    }
  }
}

// Titles, names and paths from outside reach every printer: their control
// characters are shown as \xNN in both profiles, the line break included, so
// the terminal never receives them and each printer writes one line; other
// UTF-8 (the no-break space U+00A0 next to the C1 range, "é") is kept.
TEST(PrintersTest, ShowControlCharactersOfTheirTextsEscaped) {
  // The literal is split after the first \x07 because a hex escape takes in every hex digit that
  // follows, and the next letter, b, is one.
  const std::string hostile =
      "a\x1b]0;X\x07"
      "b\x1b]52;c;aGk=\x07\x1b[42mc\rd\be\nf\x7f\xc2\x9b\xc2\xa0\u00e9\tg";
  // U+009B is the two bytes C2 9B but appears as one \x9B, by its code point. C2 A0 begins with
  // the same byte and stays, so the escaping has to look at characters, not single bytes.
  const std::string shown =
      "a\\x1B]0;X\\x07b\\x1B]52;c;aGk=\\x07\\x1B[42mc\\x0Dd\\x08e\\x0Af\\x7F\\x9B\xc2\xa0\u00e9\\x09g";
  const PrinterCase cases[] = {
      {"Error", [&] { PrintError(hostile); }, true, "Error: " + shown + "\n",
       styled(kError, "Error:") + " " + shown + "\n"},
      {"Warning", [&] { PrintWarning(hostile); }, true, "Warning: " + shown + "\n",
       styled(kWarning, "Warning:") + " " + shown + "\n"},
      {"Success", [&] { PrintSuccess(hostile); }, false, "\u2713 " + shown + "\n",
       styled(kSuccess, "\u2713") + " " + shown + "\n"},
      {"Info", [&] { PrintInfo(hostile); }, false, "\u2022 " + shown + "\n",
       styled(kMuted, "\u2022") + " " + shown + "\n"},
      {"LabelValue", [&] { PrintLabelValue(hostile, hostile); }, false, shown + " " + shown + "\n",
       styled(kMuted, shown) + " " + shown + "\n"},
      {"SuccessLabel", [&] { PrintSuccessLabel(hostile, hostile); }, false,
       "\u2713 " + shown + " " + shown + "\n",
       styled(kSuccess, "\u2713") + " " + styled(kMuted, shown) + " " + shown + "\n"},
      {"Version", [&] { PrintVersion(hostile); }, false,
       "Zarvo Encoder \U0001F5DC\uFE0F\n\nVersion: " + shown + "\n\n",
       styled(kTitle, "Zarvo Encoder \U0001F5DC\uFE0F") + "\n\n" + styled(kMuted, "Version:") + " " +
           styled(kValue, shown) + "\n\n"},
  };
  for (const PrinterCase& c : cases) {
    for (const term::Profile profile : {term::Profile::Ascii, term::Profile::TrueColor}) {
      const bool plain = profile == term::Profile::Ascii;
      Streams s(profile);
      c.print();
      EXPECT_EQ(c.toStderr ? s.Err() : s.Out(), plain ? c.plain : c.trueColour)
          << c.name << (plain ? " plain" : " truecolour");
    }
  }
}

TEST(PrintersTest, FewerColoursGetTheWritersConversionOfThePalette) {
  Streams s(term::Profile::ANSI256);
  PrintError("x");
  PrintSuccess("y");
  // #DA70D6 and #00CED1 become the nearest colours of the 256-colour cube.
  EXPECT_EQ(s.Err(), "\x1b[1;38;5;170mError:\x1b[0m x\n");
  // A cube index is 16 + 36r + 6g + b with levels 0 to 5. Here 0, 4, 4 gives 16 + 24 + 4 = 44; the
  // error colour's 4, 1, 4 gives 16 + 144 + 6 + 4 = 170.
  EXPECT_EQ(s.Out(), "\x1b[1;38;5;44m\u2713\x1b[0m y\n");
}

TEST(PrintersTest, WritersAreMadeOnceAndKeptUntilReplaced) {
  Streams s(term::Profile::Ascii);
  InitWriters();  // already made: keeps the test's writers
  EXPECT_EQ(stdoutWriter().GetProfile(), term::Profile::Ascii);
  PrintInfo("kept");
  // The profile alone proves little, since a standard output that is no terminal may be Ascii too;
  // the captured text shows that the writer still points at the memory stream.
  EXPECT_EQ(s.Out(), "\u2022 kept\n");
}

TEST(StylesTest, PaletteAndStylesHoldTheirValues) {
  EXPECT_EQ(ColourBorder, ColourPrimary);
  EXPECT_EQ(ColourGradientEnd, ColourLight);
  EXPECT_EQ(ColourGradientStart.Hex(), "#4B0082");
  // 13 columns for the two words and the space between them, 1 for the next space and 2 for the
  // picture with its variation selector.
  EXPECT_EQ(term::DisplayWidth(ProductTitle), 16);
  // The box: rounded border in the border colour, padding 1/2, margin 1 above and below.
  const std::string box = term::Convert(BoxStyle.Render("ab"), term::Profile::Ascii);
  // The inside is 6 columns wide: 2 of text and 2 of padding on each side. The first and last
  // newlines are the margins. Ascii drops the border colour, so that is checked separately.
  EXPECT_EQ(box, "\n╭──────╮\n│      │\n│  ab  │\n│      │\n╰──────╯\n");
  EXPECT_EQ(BoxStyle.GetBorderForeground(), ColourBorder);
  EXPECT_EQ(TitleStyle.GetMargin(), (term::Sides{0, 0, 1, 0}));
  EXPECT_EQ(sectionStyle.GetMargin(), (term::Sides{1, 0, 0, 0}));
  // The bottom margin's newline comes after the reset, outside the styling.
  EXPECT_EQ(descriptionStyle.Render("d"), "\x1b[3;38;2;147;112;219md\x1b[0m\n");
}

}  // namespace
}  // namespace cli
