// The YAML node tree: what a parsed text holds, with each node's kind, resolved
// tag, text, style, anchor and place in the source.
//
// Nodes live in one flat array owned by the Tree and refer to each other by
// index, so neither building nor destroying a deeply nested tree recurses.
// Aliases stay alias nodes that point at their anchored node; nothing is ever
// expanded.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace yaml {

enum class Kind { Document, Sequence, Mapping, Scalar, Alias };

// Scalars carry one of the five scalar styles; collections are Block or Flow;
// documents and aliases have Any.
enum class Style { Any, Plain, SingleQuoted, DoubleQuoted, Literal, Folded, Block, Flow };

// A place in the source text.
struct Mark {
  std::size_t offset = 0;  // bytes from the start of the text
  std::size_t line = 1;    // 1-based
  std::size_t column = 1;  // 1-based, counted in characters
};

using NodeId = std::size_t;
inline constexpr NodeId kNoNode = std::numeric_limits<NodeId>::max();

struct Node {
  Kind kind = Kind::Scalar;
  // Short form for the standard tags ("!!str", "!!int", "!!map", ...), the tag
  // as the source spells it in full otherwise; empty for documents and aliases.
  std::string tag;
  // Scalars: the text after quoting, escapes and folding are applied (a plain
  // 007 stays "007"). Aliases: the anchor name referred to.
  std::string value;
  Style style = Style::Any;
  std::string anchor;       // the anchor this node defines, if any
  NodeId target = kNoNode;  // aliases: the anchored node (possibly an ancestor)
  // Documents: the one content node. Sequences: the items. Mappings: key,
  // value, key, value, ... in source order.
  std::vector<NodeId> children;
  // Start: the first character of the node, its anchor or tag included.
  // End: one past its last character; for a block collection the end of its
  // last item; a block scalar's end includes the line breaks and blank lines
  // that the scalar consumed. An empty (null) scalar has start == end.
  Mark start;
  Mark end;
};

class Tree {
 public:
  const Node& operator[](NodeId id) const { return nodes_[id]; }
  std::size_t size() const { return nodes_.size(); }
  // The document nodes, in order.
  const std::vector<NodeId>& Documents() const { return documents_; }
  // The content node of the first document, or kNoNode when there is none.
  NodeId Root() const { return documents_.empty() ? kNoNode : nodes_[documents_.front()].children.front(); }
  // The node an alias stands for; any other node is itself.
  NodeId Resolve(NodeId id) const { return nodes_[id].kind == Kind::Alias ? nodes_[id].target : id; }

 private:
  friend class TreeBuilder;
  std::vector<Node> nodes_;
  std::vector<NodeId> documents_;
};

}  // namespace yaml
