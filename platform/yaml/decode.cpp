/*
 * Turns nodes of a parsed YAML tree into C++ values and reports a mismatch with the node's line.
 * The decoders resolve the id through the tree, then check kind and tag before they write the
 * output. A null counts as success and leaves the output untouched, so a default the caller put
 * there survives. DecodeFields walks a mapping and hands the value of each key it knows to that
 * field's own decode function.
 */
#include "platform/yaml/decode.h"

#include <string_view>

#include <fmt/format.h>

namespace yaml {
namespace {

// The node's text for a message, cut short when long.
std::string excerpt(std::string_view value) {
  constexpr std::size_t kMax = 40;
  if (value.size() <= kMax) return errors::Quote(value);
  // Steps back over UTF-8 continuation bytes so that no character is split: one that takes bytes
  // 39 to 41 moves the cut from 40 to 39.
  std::size_t cut = kMax;
  while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
  return errors::Quote(value.substr(0, cut)) + "...";
}

}  // namespace

errors::Error CannotDecode(const Node& n, std::string_view into) {
  if (n.kind == Kind::Scalar) {
    return errors::New(
        fmt::format("line {}: cannot decode {} {} into {}", n.start.line, n.tag, excerpt(n.value), into));
  }
  return errors::New(fmt::format("line {}: cannot decode {} into {}", n.start.line, n.tag, into));
}

bool IsNull(const Tree& tree, NodeId id) {
  const Node& n = tree[tree.Resolve(id)];
  return n.kind == Kind::Scalar && n.tag == "!!null";
}

errors::Error DecodeText(const Tree& tree, NodeId id, std::string& out) {
  const Node& n = tree[tree.Resolve(id)];
  if (n.kind != Kind::Scalar) return CannotDecode(n, "a text");
  if (n.tag == "!!null") return {};
  // Any other scalar tag will do: a plain 12 tagged !!int gives the text "12".
  out = n.value;
  return {};
}

errors::Error DecodeInt64(const Tree& tree, NodeId id, std::int64_t& out) {
  const Node& n = tree[tree.Resolve(id)];
  if (n.kind != Kind::Scalar) return CannotDecode(n, "an integer");
  if (n.tag == "!!null") return {};
  if (n.tag != "!!int") return CannotDecode(n, "an integer");
  auto value = ParseInt(n.value);
  if (!value) {
    return errors::New(
        fmt::format("line {}: integer {} does not fit in 64 bits", n.start.line, excerpt(n.value)));
  }
  out = *value;
  return {};
}

errors::Error DecodeTimestamp(const Tree& tree, NodeId id, Timestamp& out, QuotedTimestamps quoted) {
  const Node& n = tree[tree.Resolve(id)];
  if (n.kind != Kind::Scalar) return CannotDecode(n, "a timestamp");
  if (n.tag == "!!null") return {};
  // Text tagged !!str counts only when the caller accepts it; a wrong tag and a failed parse end
  // in the same error.
  bool accepted = n.tag == "!!timestamp" || (n.tag == "!!str" && quoted == QuotedTimestamps::Accept);
  auto value = accepted ? ParseTimestamp(n.value) : std::nullopt;
  if (!value) return CannotDecode(n, "a timestamp");
  out = *value;
  return {};
}

errors::Error DecodeFields(const Tree& tree, NodeId id, std::span<const Field> fields) {
  NodeId mapping = tree.Resolve(id);
  const Node& m = tree[mapping];
  if (IsNull(tree, mapping)) return {};
  if (m.kind != Kind::Mapping) return CannotDecode(m, "a mapping");
  std::vector<NodeId> seen(fields.size(), kNoNode);
  // Children alternate key and value. Keys that are not scalars or match no field are skipped
  // without an error.
  for (std::size_t i = 0; i + 1 < m.children.size(); i += 2) {
    const Node& key = tree[m.children[i]];
    if (key.kind != Kind::Scalar) continue;
    for (std::size_t f = 0; f < fields.size(); ++f) {
      if (key.value != fields[f].key) continue;
      // Only keys found in fields are checked for duplicates. By then the first value has already
      // been decoded, so an error can leave the outputs partly filled.
      if (seen[f] != kNoNode) {
        return errors::New(fmt::format("line {}: mapping key {} already defined at line {}", key.start.line,
                                       errors::Quote(key.value), tree[seen[f]].start.line));
      }
      seen[f] = m.children[i];
      if (auto err = fields[f].decode(tree, m.children[i + 1])) return err;
    }
  }
  return {};
}

}  // namespace yaml
