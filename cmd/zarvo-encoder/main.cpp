// zarvo-encoder: turns a podcast master recording into a tagged episode file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "cmd/zarvo-encoder/dispatch.h"

namespace {

// A standard descriptor that was closed when the program started would be
// taken by the next file opened (the master, say), and the prompt or the
// messages would then read or write that file: /dev/null takes its place.
void reopenClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  reopenClosedStandardDescriptors();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return app::run(args);
}
