// zarvo-encoder: turns a podcast master recording into a tagged episode file.
#include <string>
#include <vector>

#include "cmd/zarvo-encoder/dispatch.h"
#include "cmd/zarvo-encoder/entry.h"

int main(int argc, char** argv) {
  app::reopenClosedStandardDescriptors();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return app::run(args);
}
