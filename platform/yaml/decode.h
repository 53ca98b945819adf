// Decoding scalar nodes into values. Each decoder follows an alias to its
// anchored node, leaves its output unchanged for a null node (an empty value,
// "~" or "null", or the tag !!null), and fails with "line L: cannot decode ..."
// when the node does not hold a value of its kind.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/errors/error.h"
#include "platform/yaml/node.h"
#include "platform/yaml/scalar.h"

namespace yaml {

bool IsNull(const Tree& tree, NodeId id);

// Any scalar, whatever its tag: its text as written (a plain 007 gives "007").
errors::Error DecodeText(const Tree& tree, NodeId id, std::string& out);

// A scalar tagged !!int (a plain integer, or one with an explicit !!int tag)
// that fits in 64 bits signed. A quoted "42" is a string and fails.
errors::Error DecodeInt64(const Tree& tree, NodeId id, std::int64_t& out);

enum class QuotedTimestamps { Reject, Accept };

// A scalar tagged !!timestamp. With QuotedTimestamps::Accept a string scalar
// whose text has timestamp syntax is accepted as well.
errors::Error DecodeTimestamp(const Tree& tree, NodeId id, Timestamp& out,
                              QuotedTimestamps quoted = QuotedTimestamps::Reject);

// One key of a record and how its value is decoded.
struct Field {
  std::string_view key;
  std::function<errors::Error(const Tree& tree, NodeId value)> decode;
};

// Decodes a mapping into a record by key: each pair whose key is a scalar with
// a field's text (compared exactly, in any quoting style) goes to that field;
// other keys are ignored. A null node decodes to nothing; any other node that
// is not a mapping fails, as does a key that occurs twice among the fields'.
errors::Error DecodeFields(const Tree& tree, NodeId id, std::span<const Field> fields);

// "line L: cannot decode <tag> [<text>] into <into>".
errors::Error CannotDecode(const Node& n, std::string_view into);

}  // namespace yaml
