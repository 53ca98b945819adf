// A temporary directory for tests: made fresh under the system's temporary
// directory, removed with everything in it when the object goes.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace testsupport {

class TempDir {
 public:
  // The directory's name is the prefix followed by a unique suffix.
  explicit TempDir(std::string_view prefix) {
    std::error_code ec;
    const auto base = std::filesystem::temp_directory_path(ec);
    if (ec) Fail("no temporary directory: " + ec.message());
    std::string tmpl = (base / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(tmpl.data()) == nullptr) Fail("cannot make a directory from " + tmpl);
    path_ = std::move(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }

  // The path of `name` (which may hold subdirectories) inside the directory.
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

  // Writes `content` byte for byte to `name`, making its parent directories;
  // gives the file's path.
  std::string Write(std::string_view name, std::string_view content) const {
    std::string path = File(name);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (ec) Fail("cannot make the directories of " + path + ": " + ec.message());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out) Fail("cannot write " + path);
    return path;
  }

 private:
  // A directory or file that cannot be made is a broken test, not a case to
  // handle: stop the test program with the reason.
  [[noreturn]] static void Fail(const std::string& what) {
    std::fprintf(stderr, "TempDir: %s\n", what.c_str());
    std::abort();
  }

  std::string path_;
};

}  // namespace testsupport
