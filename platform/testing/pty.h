// A pseudo-terminal for tests: the program under test reads keys from and draws
// on the slave side as on a real terminal; the test writes keys to and reads the
// output from the master side. Both ends are closed when the object goes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace testsupport {

class Pty {
 public:
  Pty(int cols, int rows) {
    winsize ws = size(cols, rows);
    if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) {
      std::perror("openpty");  // no test that needs a terminal can run without one
      std::abort();
    }
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  ~Pty() {
    ::close(master_);
    ::close(slave_);
  }

  int Master() const { return master_; }
  int Slave() const { return slave_; }

  // A new width, as when the user resizes the window (40 rows).
  void Resize(int cols) {
    winsize ws = size(cols, 40);
    ::ioctl(master_, TIOCSWINSZ, &ws);
  }

  // Everything written to the terminal until nothing more comes for 50 ms.
  std::string Read() const {
    std::string s;
    char buf[65536];
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) return s;
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) return s;
      s.append(buf, static_cast<std::size_t>(n));
    }
  }

  // The terminal's current settings (raw mode or not).
  termios Settings() const {
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
  }

 private:
  static winsize size(int cols, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    return ws;
  }

  int master_ = -1;
  int slave_ = -1;
};

}  // namespace testsupport
