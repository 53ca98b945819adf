// Parsing a YAML text into a node tree (over libyaml's event parser).
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/errors/error.h"
#include "platform/yaml/node.h"

namespace yaml {

// Bounds that keep hostile input from exhausting the stack or memory of the
// code that walks the tree.
struct Limits {
  std::size_t maxDepth = 1000;     // nested collections
  std::size_t maxNodes = 1 << 20;  // nodes of all documents together
};

// Parses every document of text, which must be UTF-8. Errors read
// "yaml: line L, column C: problem", lines and columns counted from 1.
errors::Result<Tree> Parse(std::string_view text, const Limits& limits = {});

}  // namespace yaml
