#include "platform/yaml/parse.h"

#include <yaml.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "platform/yaml/scalar.h"

namespace yaml {
namespace {

struct ParserDeleter {
  void operator()(yaml_parser_t* p) const {
    yaml_parser_delete(p);
    delete p;
  }
};
using ParserPtr = std::unique_ptr<yaml_parser_t, ParserDeleter>;

// One parsed event, released when it goes out of scope.
class Event {
 public:
  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  ~Event() {
    if (filled_) yaml_event_delete(&event_);
  }
  // Fills the event from the parser; false on a parse error.
  bool Next(yaml_parser_t* parser) {
    if (filled_) yaml_event_delete(&event_);
    filled_ = yaml_parser_parse(parser, &event_) != 0;
    return filled_;
  }
  const yaml_event_t& operator*() const { return event_; }
  const yaml_event_t* operator->() const { return &event_; }

 private:
  yaml_event_t event_{};
  bool filled_ = false;
};

// Turns libyaml's character indexes into byte offsets. libyaml counts
// characters; the text is valid UTF-8 wherever libyaml reports a mark, so the
// walk between two marks only steps over whole characters.
class OffsetMap {
 public:
  explicit OffsetMap(std::string_view text) : text_(text) {}
  std::size_t ByteOffset(std::size_t charIndex) {
    while (index_ < charIndex && byte_ < text_.size()) {
      ++byte_;
      while (byte_ < text_.size() && isContinuation(text_[byte_])) ++byte_;
      ++index_;
    }
    while (index_ > charIndex && byte_ > 0) {
      --byte_;
      while (byte_ > 0 && isContinuation(text_[byte_])) --byte_;
      --index_;
    }
    return byte_;
  }

 private:
  static bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
  std::string_view text_;
  std::size_t index_ = 0;
  std::size_t byte_ = 0;
};

std::string shortTag(std::string_view tag) {
  constexpr std::string_view kPrefix = "tag:yaml.org,2002:";
  if (tag.starts_with(kPrefix)) return "!!" + std::string(tag.substr(kPrefix.size()));
  return std::string(tag);
}

std::string text(const yaml_char_t* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

Style scalarStyle(yaml_scalar_style_t s) {
  switch (s) {
    case YAML_PLAIN_SCALAR_STYLE:
      return Style::Plain;
    case YAML_SINGLE_QUOTED_SCALAR_STYLE:
      return Style::SingleQuoted;
    case YAML_DOUBLE_QUOTED_SCALAR_STYLE:
      return Style::DoubleQuoted;
    case YAML_LITERAL_SCALAR_STYLE:
      return Style::Literal;
    case YAML_FOLDED_SCALAR_STYLE:
      return Style::Folded;
    default:
      return Style::Any;
  }
}

// Line and column of a byte offset, for errors that libyaml reports by offset.
std::pair<std::size_t, std::size_t> lineColumnAt(std::string_view text, std::size_t offset) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++column;
    }
  }
  return {line, column};
}

errors::Error errorAt(std::size_t line, std::size_t column, std::string_view problem) {
  return errors::New(fmt::format("yaml: line {}, column {}: {}", line, column, problem));
}

errors::Error parserError(const yaml_parser_t& p, std::string_view text) {
  if (p.error == YAML_MEMORY_ERROR) return errors::New("yaml: out of memory");
  std::string problem = p.problem ? p.problem : "unknown error";
  if (p.error == YAML_READER_ERROR) {
    auto [line, column] = lineColumnAt(text, p.problem_offset);
    return errorAt(line, column, problem);
  }
  if (p.context) {
    problem += fmt::format(", {} that started at line {}, column {}", p.context, p.context_mark.line + 1,
                           p.context_mark.column + 1);
  }
  return errorAt(p.problem_mark.line + 1, p.problem_mark.column + 1, problem);
}

}  // namespace

// Builds the flat tree from the event stream with an explicit stack of open
// nodes, so the depth of the input never reaches the call stack.
class TreeBuilder {
 public:
  TreeBuilder(std::string_view text, const Limits& limits) : text_(text), limits_(limits), offsets_(text) {}

  errors::Result<Tree> Run() {
    ParserPtr parser(new yaml_parser_t{});
    if (!yaml_parser_initialize(parser.get())) return errors::New("yaml: out of memory");
    yaml_parser_set_input_string(parser.get(), reinterpret_cast<const unsigned char*>(text_.data()),
                                 text_.size());
    // UTF-8 only: libyaml would otherwise take a UTF-16 byte-order mark as a
    // cue to decode the text as UTF-16, and its marks would no longer map onto
    // the bytes.
    yaml_parser_set_encoding(parser.get(), YAML_UTF8_ENCODING);

    Event event;
    for (;;) {
      if (!event.Next(parser.get())) return parserError(*parser, text_);
      if (event->type == YAML_STREAM_END_EVENT) break;
      if (auto err = handle(*event)) return err;
    }
    return std::move(tree_);
  }

 private:
  Mark mark(const yaml_mark_t& m) { return Mark{offsets_.ByteOffset(m.index), m.line + 1, m.column + 1}; }

  Node& node(NodeId id) { return tree_.nodes_[id]; }

  errors::Result<NodeId> add(Kind kind, const yaml_event_t& e) {
    if (tree_.nodes_.size() >= limits_.maxNodes) {
      return errorAt(e.start_mark.line + 1, e.start_mark.column + 1,
                     fmt::format("more than {} nodes", limits_.maxNodes));
    }
    NodeId id = tree_.nodes_.size();
    Node& n = tree_.nodes_.emplace_back();
    n.kind = kind;
    n.start = mark(e.start_mark);
    n.end = mark(e.end_mark);
    if (!open_.empty()) node(open_.back()).children.push_back(id);
    return id;
  }

  void setAnchor(NodeId id, const yaml_char_t* anchor) {
    if (!anchor) return;
    node(id).anchor = text(anchor);
    anchors_[node(id).anchor] = id;  // a later anchor of the same name wins
  }

  errors::Error open(NodeId id, const yaml_event_t& e) {
    if (open_.size() > limits_.maxDepth) {  // the document itself is not a level
      return errorAt(e.start_mark.line + 1, e.start_mark.column + 1,
                     fmt::format("nested deeper than {} levels", limits_.maxDepth));
    }
    open_.push_back(id);
    return {};
  }

  // Closes the innermost open node. A block collection ends where its last
  // item ends: libyaml puts its end at the next token, past any comments and
  // blank lines that follow.
  void close(const yaml_event_t& e) {
    NodeId id = open_.back();
    open_.pop_back();
    Node& n = node(id);
    if (n.style == Style::Block && !n.children.empty()) {
      n.end = node(n.children.back()).end;
    } else {
      n.end = mark(e.end_mark);
    }
  }

  errors::Error handle(const yaml_event_t& e) {
    switch (e.type) {
      case YAML_DOCUMENT_START_EVENT: {
        auto id = add(Kind::Document, e);
        if (!id) return id.error();
        tree_.documents_.push_back(*id);
        anchors_.clear();  // anchors are local to their document
        open_.push_back(*id);
        return {};
      }
      case YAML_DOCUMENT_END_EVENT:
        close(e);
        return {};
      case YAML_SCALAR_EVENT: {
        auto id = add(Kind::Scalar, e);
        if (!id) return id.error();
        Node& n = node(*id);
        n.value.assign(reinterpret_cast<const char*>(e.data.scalar.value), e.data.scalar.length);
        n.style = scalarStyle(e.data.scalar.style);
        std::string tag = text(e.data.scalar.tag);
        if (tag.empty()) {
          n.tag = e.data.scalar.plain_implicit ? std::string(ResolvePlainTag(n.value)) : "!!str";
        } else if (tag == "!") {
          n.tag = "!!str";
        } else {
          n.tag = shortTag(tag);
        }
        setAnchor(*id, e.data.scalar.anchor);
        return {};
      }
      case YAML_ALIAS_EVENT: {
        auto id = add(Kind::Alias, e);
        if (!id) return id.error();
        Node& n = node(*id);
        n.value = text(e.data.alias.anchor);
        auto it = anchors_.find(n.value);
        if (it == anchors_.end()) {
          return errorAt(n.start.line, n.start.column,
                         fmt::format("unknown anchor {} referenced", errors::Quote(n.value)));
        }
        n.target = it->second;
        return {};
      }
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        bool mapping = e.type == YAML_MAPPING_START_EVENT;
        auto id = add(mapping ? Kind::Mapping : Kind::Sequence, e);
        if (!id) return id.error();
        Node& n = node(*id);
        const yaml_char_t* tag = mapping ? e.data.mapping_start.tag : e.data.sequence_start.tag;
        const yaml_char_t* anchor = mapping ? e.data.mapping_start.anchor : e.data.sequence_start.anchor;
        bool block = mapping ? e.data.mapping_start.style == YAML_BLOCK_MAPPING_STYLE
                             : e.data.sequence_start.style == YAML_BLOCK_SEQUENCE_STYLE;
        n.style = block ? Style::Block : Style::Flow;
        std::string written = text(tag);
        n.tag = written.empty() || written == "!" ? (mapping ? "!!map" : "!!seq") : shortTag(written);
        setAnchor(*id, anchor);
        return open(*id, e);
      }
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        close(e);
        return {};
      default:
        return {};
    }
  }

  std::string_view text_;
  Limits limits_;
  OffsetMap offsets_;
  Tree tree_;
  std::vector<NodeId> open_;
  std::unordered_map<std::string, NodeId> anchors_;
};

errors::Result<Tree> Parse(std::string_view text, const Limits& limits) {
  return TreeBuilder(text, limits).Run();
}

}  // namespace yaml
