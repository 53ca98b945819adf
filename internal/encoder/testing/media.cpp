/*
 * Builds audio and picture files for tests by running ffmpeg, inspects files with ffprobe, and
 * writes simple WAV data directly. The ffmpeg makers assemble an argument list and pass it through
 * runFFmpeg to RunCommand, which forks the program and collects both output streams; Probe calls
 * RunCommand itself and parses standard output as JSON. A non-zero status becomes an error
 * carrying the program's error text. ReadFile, FileExists and WritePCMWav start no program.
 */
#include "internal/encoder/testing/media.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace encoder::testing {

CommandResult RunCommand(const std::vector<std::string>& argv) {
  CommandResult result;
  int outPipe[2], errPipe[2];
  // Close-on-exec keeps the pipe ends out of the new program; dup2 leaves the flag off the copies
  // it makes, so descriptors 1 and 2 survive execvp.
  if (::pipe2(outPipe, O_CLOEXEC) != 0) return result;
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return result;
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(outPipe[1], STDOUT_FILENO);
    ::dup2(errPipe[1], STDERR_FILENO);
    // With /dev/null as standard input the program reads end of file at once instead of taking
    // input meant for the test run.
    int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull >= 0) ::dup2(devNull, STDIN_FILENO);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (pid < 0) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    return result;
  }
  // Read both pipes together so that neither fills up and blocks the child.
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  char chunk[4096];
  // Runs until both pipes report end of file, which can only happen once the parent's own write
  // ends are closed, as done before this loop.
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // poll skips negative descriptors and sets their revents to 0, so a finished pipe stays in
      // the array without being read again.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        sinks[i]->append(chunk, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A failed execvp shows up as 127, the child's _exit value; death by a signal gives -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

namespace {

errors::Error runFFmpeg(std::vector<std::string> args) {
  std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = RunCommand(argv);
  if (r.status != 0) return errors::New(fmt::format("ffmpeg failed ({}): {}", r.status, r.err));
  return {};
}

}  // namespace

errors::Error MakeTone(const std::string& path, int sampleRate, int channels, double seconds,
                       const std::vector<std::string>& codecArgs) {
  std::vector<std::string> args = {
      "-f",  "lavfi",
      "-i",  fmt::format("sine=frequency=440:sample_rate={}:duration={}", sampleRate, seconds),
      "-ac", std::to_string(channels)};
  // ffmpeg applies options to the next file named, so the encoder arguments stand after the input
  // and before the output path.
  args.insert(args.end(), codecArgs.begin(), codecArgs.end());
  args.push_back(path);
  return runFFmpeg(args);
}

errors::Error MakeChannels(const std::string& path, int channels, double seconds) {
  std::vector<std::string> args;
  for (int i = 0; i < channels; ++i) {
    // Three channels get tones of 220, 240 and 260 Hz.
    args.insert(args.end(),
                {"-f", "lavfi", "-i",
                 fmt::format("sine=frequency={}:sample_rate=44100:duration={}", 220 + 20 * i, seconds)});
  }
  args.insert(args.end(),
              {"-filter_complex", fmt::format("amerge=inputs={}", channels), "-c:a", "pcm_s16le", path});
  return runFFmpeg(args);
}

errors::Error MakeCoverPNG(const std::string& path, int width, int height) {
  return runFFmpeg({"-f", "lavfi", "-i", fmt::format("color=c=0x3366cc:s={}x{}", width, height), "-frames:v",
                    "1", "-c:v", "png", path});
}

errors::Error AddPicture(const std::string& master, const std::string& png, const std::string& output) {
  return runFFmpeg({"-i", master, "-i", png, "-map", "0:a", "-map", "1:v", "-c", "copy", "-disposition:v",
                    "attached_pic", output});
}

errors::Error MakeVideoOnly(const std::string& path) {
  return runFFmpeg({"-f", "lavfi", "-i", "color=c=red:s=64x64:d=1", "-c:v", "mpeg4", path});
}

errors::Result<nlohmann::json> Probe(const std::string& path) {
  // Through the file protocol: a name such as "ep:1.mp3" is a file, not a URL.
  auto r =
      RunCommand({"ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json", "file:" + path});
  if (r.status != 0) return errors::New(fmt::format("ffprobe failed ({}): {}", r.status, r.err));
  // With exceptions turned off, malformed text yields a discarded value, which the next line turns
  // into an error.
  auto doc = nlohmann::json::parse(r.out, nullptr, false);
  if (doc.is_discarded()) return errors::New("ffprobe gave no valid JSON");
  return doc;
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

errors::Error WritePCMWav(const std::string& path, std::uint32_t sampleRate, std::uint32_t samples) {
  std::string bytes;
  // Low byte first, as RIFF requires: 0x0800 is stored as 00 08.
  auto u16 = [&bytes](std::uint32_t v) {
    for (int i = 0; i < 2; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto u32 = [&bytes](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  const std::uint32_t dataSize = samples * 2;
  bytes += "RIFF";
  // The RIFF size counts what follows it: 4 for WAVE, 24 for the format chunk, 8 for the data
  // header, then the samples. Three samples give 36 + 6 = 42.
  u32(36 + dataSize);
  bytes += "WAVEfmt ";
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(sampleRate);
  u32(sampleRate * 2);  // bytes per second
  u16(2);               // bytes per sample frame
  u16(16);              // bits per sample
  bytes += "data";
  u32(dataSize);
  for (std::uint32_t i = 0; i < samples; ++i) u16(i % 2 == 0 ? 0x0800 : 0xF800);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the check below also catches a write that fails only then.
  out.close();
  if (!out) return errors::New(fmt::format("cannot write {}", path));
  return {};
}

}  // namespace encoder::testing
