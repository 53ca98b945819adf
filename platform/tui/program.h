// The terminal event loop: a model with init, update and view, run on the
// calling thread one message at a time until it quits.
//
//   MyModel model;
//   tui::Options opts;            // 60 frames a second, renderer and keys on
//   tui::Ending ending;
//   errors::Error err = tui::Run(model, opts, &ending);
//   // model is the final model; err is set for an interrupt (ErrInterrupted),
//   // a failure of the loop or the model, or a display that could not be written.
//
// The renderer draws the view inline in the normal screen, below what is
// already there, and repaints it in place, at most once a frame and only when
// it changed, with one write call per frame; lines wider than the terminal
// count as the rows it wraps them into, measured again on SIGWINCH, so a
// narrow terminal still sees one frame replace the last. The cursor is hidden
// while the loop runs; at the end the last frame stays on screen, followed by
// a newline.
// Keys are read in raw mode when the input is a terminal, so ctrl+c arrives as
// the key "ctrl+c". The terminal is restored on every way out: return, an
// exception from the model, and a fatal signal (SIGSEGV, SIGABRT, ...).
//
// Signals while the loop runs: SIGINT ends it with ErrInterrupted; SIGTERM,
// SIGHUP and SIGQUIT end it like a quit (no error; Ending::Terminated tells
// them apart from a quit of the model); SIGWINCH makes the renderer measure the
// terminal again. One of them that the process ignores stays ignored. The
// other signals that end the process restore the terminal on their way.
//
// A write to the output that fails (a terminal hung up, a closed pipe) ends
// the drawing, not the loop: the model runs on undrawn to its end, so that its
// tasks are not lost with the display, and Run then gives the write error, with
// ending telling how the loop ended.
//
// Only one loop runs in a process at a time. Commands still running when the
// loop ends go on in the background and their messages are dropped; a model
// whose tasks use objects that it does not own stops them itself.
#pragma once

#include <unistd.h>

#include <functional>
#include <string>
#include <string_view>

#include "platform/errors/error.h"
#include "platform/tui/command.h"

namespace tui {

class Model {
 public:
  virtual ~Model() = default;
  // The first command; called once, before anything is drawn.
  virtual Cmd Init() = 0;
  // Handles one message and gives the next command, or none.
  virtual Cmd Update(const Msg& msg) = 0;
  // What the display shows; lines are separated by "\n".
  virtual std::string View() = 0;
};

struct Options {
  // Frames a second: the most the renderer repaints (at least 1).
  int FPS = 60;
  // false: nothing is drawn and the output is never written to.
  bool Renderer = true;
  // Keys are read, in raw mode, when the input is a terminal; input that is
  // not one is never read. false: no key is read and the terminal is left as
  // it is.
  bool Input = true;
  // true: SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGWINCH are caught while the
  // loop runs.
  bool CatchSignals = true;
  int InputFD = STDIN_FILENO;
  int OutputFD = STDOUT_FILENO;
  // Applied to each view before it is drawn, e.g. to adapt its styling
  // sequences to the colour profile of the output; none leaves it as it is.
  std::function<std::string(std::string_view)> Filter;
};

// A loop that draws nothing and reads no key (what a command line uses when
// its output is not a terminal).
inline Options PlainOptions() {
  Options o;
  o.Renderer = false;
  o.Input = false;
  return o;
}

// How the loop ended.
enum class Ending {
  Quit,         // the model quit
  Interrupted,  // SIGINT; the error is ErrInterrupted
  Terminated,   // SIGTERM, SIGHUP or SIGQUIT; no error, as for a quit
  Failed,       // the loop, a command or the model failed; the error says why
};

// "program was interrupted", returned unwrapped when SIGINT ends the loop.
const errors::Error& ErrInterrupted();

// Runs the model until it quits or a signal ends the loop. The model is the
// caller's, and holds the final state afterwards. ending, when given, is set;
// Failed only when the loop itself, a command or the model failed.
errors::Error Run(Model& model, const Options& options, Ending* ending = nullptr);

}  // namespace tui
