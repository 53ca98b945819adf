#include "platform/yaml/decode.h"

#include <string_view>

#include <fmt/format.h>

namespace yaml {
namespace {

// The node's text for a message, cut short when long.
std::string excerpt(std::string_view value) {
  constexpr std::size_t kMax = 40;
  if (value.size() <= kMax) return errors::Quote(value);
  std::size_t cut = kMax;
  while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
  return errors::Quote(value.substr(0, cut)) + "...";
}

errors::Error cannotDecode(const Node& n, std::string_view into) {
  if (n.kind == Kind::Scalar) {
    return errors::New(fmt::format("line {}: cannot decode {} {} into {}", n.start.line, n.tag,
                                   excerpt(n.value), into));
  }
  return errors::New(fmt::format("line {}: cannot decode {} into {}", n.start.line, n.tag, into));
}

}  // namespace

bool IsNull(const Tree& tree, NodeId id) {
  const Node& n = tree[tree.Resolve(id)];
  return n.kind == Kind::Scalar && n.tag == "!!null";
}

errors::Error DecodeText(const Tree& tree, NodeId id, std::string& out) {
  const Node& n = tree[tree.Resolve(id)];
  if (n.kind != Kind::Scalar) return cannotDecode(n, "a text");
  if (n.tag == "!!null") return {};
  out = n.value;
  return {};
}

errors::Error DecodeInt64(const Tree& tree, NodeId id, std::int64_t& out) {
  const Node& n = tree[tree.Resolve(id)];
  if (n.kind != Kind::Scalar) return cannotDecode(n, "an integer");
  if (n.tag == "!!null") return {};
  if (n.tag != "!!int") return cannotDecode(n, "an integer");
  auto value = ParseInt(n.value);
  if (!value) {
    return errors::New(fmt::format("line {}: integer {} does not fit in 64 bits", n.start.line,
                                   excerpt(n.value)));
  }
  out = *value;
  return {};
}

errors::Error DecodeTimestamp(const Tree& tree, NodeId id, Timestamp& out, QuotedTimestamps quoted) {
  const Node& n = tree[tree.Resolve(id)];
  if (n.kind != Kind::Scalar) return cannotDecode(n, "a timestamp");
  if (n.tag == "!!null") return {};
  bool accepted = n.tag == "!!timestamp" || (n.tag == "!!str" && quoted == QuotedTimestamps::Accept);
  auto value = accepted ? ParseTimestamp(n.value) : std::nullopt;
  if (!value) return cannotDecode(n, "a timestamp");
  out = *value;
  return {};
}

}  // namespace yaml
