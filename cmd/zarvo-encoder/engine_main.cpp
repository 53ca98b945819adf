// zarvo-encoder-engine: the whole program, FFmpeg and all. The zarvo-encoder
// launcher runs it, with the same arguments, for every run that gets past the
// command line; run directly it behaves just the same.
#include <string>
#include <vector>

#include "cmd/zarvo-encoder/dispatch.h"
#include "cmd/zarvo-encoder/entry.h"

int main(int argc, char** argv) {
  app::reopenClosedStandardDescriptors();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return app::run(args);
}
