// Lexical path helpers (no file-system access) and the same-file test.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace files {

// The shortest lexically equivalent path: repeated and trailing slashes go, "."
// elements go, ".." removes the element before it (and is dropped at the root);
// the empty path gives ".".
std::string CleanPath(std::string_view path);

// The elements joined with "/" and cleaned; empty elements are skipped, and
// no element at all gives the empty path.
std::string JoinPath(std::initializer_list<std::string_view> elems);

// Everything before the last element, cleaned: "." for a bare name.
std::string ParentDir(std::string_view path);

// True when both paths name one existing file (same device and inode).
bool SameFile(const std::string& a, const std::string& b);

}  // namespace files
