#include "internal/encoder/frontmatter_update.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "internal/encoder/frontmatter_update_internal.h"
#include "internal/encoder/metadata_internal.h"
#include "platform/files/files.h"
#include "platform/files/replace.h"
#include "platform/yaml/parse.h"
#include "platform/yaml/scalar.h"

namespace encoder {
namespace {

constexpr std::string_view kDurationKey = "podcast_duration";
constexpr std::string_view kBytesKey = "podcast_bytes";

// One value the rewrite sets: the key, the scalar's text, how it is written
// into the file, and the style and tag it must read back with.
struct ScalarValue {
  std::string_view key;
  std::string value;
  std::string written;
  yaml::Style style;
  std::string_view tag;
};

// A change to the text: the bytes [start, end) give way to text.
struct Edit {
  std::size_t start;
  std::size_t end;
  std::string text;
};

// Where keys that the front matter lacks are added, and how they are laid out.
struct Insertion {
  std::size_t at = 0;
  bool flow = false;       // inside a flow mapping: ", key: value" before its "}"
  bool separator = false;  // flow: a ", " goes before the next key
  std::string indent;      // block: the root keys' indentation
  std::string lineEnding;  // block: the ending of each added line
  std::string text;
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isBlankOrBreak(char c) { return isBlank(c) || c == '\r' || c == '\n'; }

// YAML breaks lines at "\r\n", "\n", a lone "\r", and NEL, LS and PS; the
// places where keys are added follow the same rule so that they land on a
// line of their own as the parser sees it.
constexpr std::string_view kWideBreaks[] = {"\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};

// The line break that ends just before at, or an empty view.
std::string_view breakBefore(std::string_view text, std::size_t at) {
  std::string_view head = text.substr(0, at);
  if (head.ends_with("\r\n")) return "\r\n";
  if (head.ends_with('\n')) return "\n";
  if (head.ends_with('\r') && !(at < text.size() && text[at] == '\n')) return "\r";
  for (std::string_view b : kWideBreaks) {
    if (head.ends_with(b)) return b;
  }
  return {};
}

// The length of the line break at text[i], or 0.
std::size_t breakAt(std::string_view text, std::size_t i) {
  if (text[i] == '\n') return 1;
  if (text[i] == '\r') return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
  for (std::string_view b : kWideBreaks) {
    if (text.substr(i).starts_with(b)) return b.size();
  }
  return 0;
}

bool hasBreak(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (breakAt(text, i)) return true;
  }
  return false;
}

// The start of the line after the one that holds text[from], or text.size().
std::size_t nextLineStart(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (std::size_t n = breakAt(text, i)) return i + n;
  }
  return text.size();
}

// The offset just past the ":" that separates a key from its value, looking
// from the key's end over white space, line breaks and comments.
std::optional<std::size_t> valueIndicatorEnd(std::string_view text, std::size_t from, std::size_t limit) {
  for (std::size_t i = from; i < limit; ++i) {
    char c = text[i];
    if (isBlankOrBreak(c)) continue;
    if (c == '#') {
      while (i < limit && !breakAt(text, i)) ++i;
      continue;
    }
    if (c == ':') return i + 1;
    return std::nullopt;
  }
  return std::nullopt;
}

// Sets every value in the mapping whose key is a scalar reading exactly
// value.key: the old value node (a scalar, an alias, a list or a mapping, with
// its anchor and tag) is replaced by the new scalar where it stood. A value
// that starts on a line below its key moves up beside the key unless a comment
// stands between them. Tells whether any key matched.
bool updateScalarField(const yaml::Tree& tree, std::string_view text, yaml::NodeId mapping,
                       const ScalarValue& value, std::vector<Edit>& edits) {
  bool found = false;
  const auto& kids = tree[mapping].children;
  for (std::size_t i = 0; i + 1 < kids.size(); i += 2) {
    const yaml::Node& key = tree[kids[i]];
    if (key.kind != yaml::Kind::Scalar || key.value != value.key) continue;
    found = true;
    const yaml::Node& old = tree[kids[i + 1]];
    std::size_t start = old.start.offset;
    std::size_t end = old.end.offset;
    // A block scalar's extent takes in the line breaks after it; they stay.
    while (end > start && isBlankOrBreak(text[end - 1])) --end;

    std::string replacement = value.written;
    auto indicatorEnd = valueIndicatorEnd(text, key.end.offset, start);
    if (indicatorEnd) {
      std::string_view gap = text.substr(*indicatorEnd, start - *indicatorEnd);
      bool below = hasBreak(gap);
      if (below && gap.find('#') == std::string_view::npos) {
        start = *indicatorEnd;
        replacement = " " + replacement;
      } else if (below && old.start.column <= key.start.column) {
        // A sequence that is not indented under its key ("key:\n- a"): a
        // scalar standing there must be.
        replacement = std::string(key.start.column - old.start.column + 2, ' ') + replacement;
      } else if (gap.empty()) {
        replacement = " " + replacement;  // "key:" with nothing after the colon
      }
    }
    // Quoted text may be followed by "#" with no space; a plain scalar
    // would take it in.
    if (value.style == yaml::Style::Plain && end < text.size() && text[end] == '#') replacement += ' ';
    edits.push_back({start, end, std::move(replacement)});
  }
  return found;
}

// Where a mapping key's line starts and where its indentation ends (an explicit
// key, "? key", is indented by its "?").
struct KeyLine {
  std::size_t lineStart = 0;
  std::size_t indentEnd = 0;
};

KeyLine keyLine(const yaml::Tree& tree, std::string_view text, yaml::NodeId key) {
  std::size_t keyStart = tree[key].start.offset;
  std::size_t before = keyStart;
  while (before > 0 && isBlankOrBreak(text[before - 1])) --before;
  if (before > 0 && text[before - 1] == '?') keyStart = before - 1;
  std::size_t lineStart = keyStart;
  while (lineStart > 0 && breakBefore(text, lineStart).empty()) --lineStart;
  std::size_t indentEnd = lineStart;
  while (indentEnd < keyStart && text[indentEnd] == ' ') ++indentEnd;
  return {lineStart, indentEnd};
}

// True when a literal or folded scalar ends the text, save for white space
// and line breaks.
bool blockScalarEndsText(const yaml::Tree& tree, std::string_view text) {
  for (yaml::NodeId id = 0; id < tree.size(); ++id) {
    const yaml::Node& n = tree[id];
    if (n.kind != yaml::Kind::Scalar) continue;
    if (n.style != yaml::Style::Literal && n.style != yaml::Style::Folded) continue;
    std::size_t after = std::min(n.end.offset, text.size());
    if (text.find_first_not_of(" \t\r\n", after) == std::string_view::npos) return true;
  }
  return false;
}

// Keys added to a front matter that holds no YAML document: at its end.
Insertion endOfText(std::string_view text, std::string_view defaultLineEnding) {
  Insertion ins;
  ins.at = text.size();
  std::string_view lineBreak = breakBefore(text, text.size());
  ins.lineEnding = lineBreak.empty() ? defaultLineEnding : lineBreak;
  if (!text.empty() && lineBreak.empty()) ins.text = ins.lineEnding;
  return ins;
}

// Keys are added after the line on which the root mapping's last value ends,
// indented like its first key; in a flow mapping, after its last value.
Insertion endOfMapping(const yaml::Tree& tree, std::string_view text, yaml::NodeId mapping,
                       std::string_view defaultLineEnding) {
  const yaml::Node& m = tree[mapping];
  Insertion ins;
  if (m.children.empty() && m.style != yaml::Style::Flow) return endOfText(text, defaultLineEnding);
  if (m.style == yaml::Style::Flow) {
    ins.flow = true;
    ins.separator = !m.children.empty();
    // An empty "{}" takes the keys before its closing brace.
    ins.at = m.children.empty() ? m.end.offset - 1 : tree[m.children.back()].end.offset;
    return ins;
  }

  std::size_t end = tree[m.children.back()].end.offset;
  std::size_t back = end;
  while (back > 0 && isBlank(text[back - 1])) --back;
  // A block scalar's extent already ends at a line start.
  ins.at = back == 0 || !breakBefore(text, back).empty() ? back : nextLineStart(text, end);

  std::string_view lineBreak = breakBefore(text, ins.at);
  ins.lineEnding = lineBreak.empty() ? defaultLineEnding : lineBreak;
  if (lineBreak.empty()) ins.text = ins.lineEnding;  // the last line has no line break yet

  const KeyLine first = keyLine(tree, text, m.children.front());
  ins.indent = std::string(text.substr(first.lineStart, first.indentEnd - first.lineStart));

  // The reader leaves out the front matter's final line break, so a block
  // scalar that ends the front matter reads "a" where keys added after it
  // would make it read "a\n" (an episode number would no longer be one): the
  // keys then go on lines of their own before the last entry, which stays last.
  if (blockScalarEndsText(tree, text)) {
    const KeyLine last = keyLine(tree, text, m.children[m.children.size() - 2]);
    ins.at = last.lineStart;
    ins.text.clear();
    std::string_view previousBreak = breakBefore(text, last.lineStart);
    ins.lineEnding = previousBreak.empty() ? defaultLineEnding : previousBreak;
  }
  return ins;
}

void appendScalarField(Insertion& ins, const ScalarValue& value) {
  if (ins.flow) {
    if (ins.separator) ins.text += ", ";
    ins.separator = true;
    ins.text += fmt::format("{}: {}", value.key, value.written);
  } else {
    ins.text += fmt::format("{}{}: {}{}", ins.indent, value.key, value.written, ins.lineEnding);
  }
}

std::string applyEdits(std::string_view text, std::vector<Edit> edits) {
  // Stable, so an addition at the place where a replaced value ends comes after it.
  std::stable_sort(edits.begin(), edits.end(),
                   [](const Edit& a, const Edit& b) { return a.start < b.start; });
  std::string out;
  std::size_t pos = 0;
  for (const Edit& e : edits) {
    out.append(text.substr(pos, e.start - pos));
    out += e.text;
    pos = e.end;
  }
  out.append(text.substr(pos));
  return out;
}

// Reads the rewritten front matter back: it must still be YAML whose root
// mapping has the expected number of keys and every key the rewrite sets with
// exactly its value, style and tag. Anything else (an anchor that an alias
// elsewhere still needs, a layout the splice could not follow) is reported
// rather than written.
errors::Error verifyRewrite(std::string_view text, std::span<const ScalarValue> values, std::size_t pairs) {
  auto tree = yaml::Parse(text);
  if (!tree) return tree.error();
  yaml::NodeId root = tree->Root();
  if (root == yaml::kNoNode || (*tree)[root].kind != yaml::Kind::Mapping) {
    return errors::New("the root is no longer a mapping");
  }
  const auto& kids = (*tree)[root].children;
  if (kids.size() != 2 * pairs) {
    return errors::New(fmt::format("the root mapping has {} keys instead of {}", kids.size() / 2, pairs));
  }
  for (const ScalarValue& value : values) {
    bool seen = false;
    for (std::size_t i = 0; i + 1 < kids.size(); i += 2) {
      const yaml::Node& key = (*tree)[kids[i]];
      if (key.kind != yaml::Kind::Scalar || key.value != value.key) continue;
      seen = true;
      const yaml::Node& v = (*tree)[kids[i + 1]];
      if (v.kind != yaml::Kind::Scalar || v.value != value.value || v.style != value.style ||
          v.tag != value.tag) {
        return errors::New(
            fmt::format("{} on line {} does not read back as {}", value.key, key.start.line, value.written));
      }
    }
    if (!seen) return errors::New(fmt::format("{} is missing", value.key));
  }
  return {};
}

}  // namespace

errors::Result<std::string> updateFrontmatterYAML(std::string_view frontmatter, std::string_view duration,
                                                  std::int64_t bytes, std::string_view lineEnding) {
  auto quoted = yaml::DoubleQuoted(duration);
  if (!quoted) return errors::Wrap("failed to encode frontmatter", quoted.error());
  std::string size = fmt::format("{}", bytes);
  const ScalarValue values[] = {
      {kDurationKey, std::string(duration), *quoted, yaml::Style::DoubleQuoted, "!!str"},
      {kBytesKey, size, size, yaml::Style::Plain, "!!int"},
  };

  std::vector<Edit> edits;
  std::vector<const ScalarValue*> missing;
  std::size_t pairs = 0;
  std::optional<Insertion> insertion;

  bool blank = std::all_of(frontmatter.begin(), frontmatter.end(), isBlankOrBreak);
  std::optional<yaml::Tree> tree;
  if (!blank) {
    auto parsed = yaml::Parse(frontmatter);
    if (!parsed) return errors::Wrap("failed to parse frontmatter", parsed.error());
    tree = std::move(*parsed);
  }
  yaml::NodeId root = tree ? tree->Root() : yaml::kNoNode;
  if (root == yaml::kNoNode) {
    // White space, comments or nothing: one empty mapping; the keys follow.
    insertion = endOfText(frontmatter, lineEnding);
    for (const ScalarValue& v : values) missing.push_back(&v);
  } else {
    if ((*tree)[root].kind != yaml::Kind::Mapping)
      return errors::New("invalid frontmatter: expected YAML mapping");
    pairs = (*tree)[root].children.size() / 2;
    for (const ScalarValue& v : values) {
      if (!updateScalarField(*tree, frontmatter, root, v, edits)) missing.push_back(&v);
    }
    if (!missing.empty()) insertion = endOfMapping(*tree, frontmatter, root, lineEnding);
  }
  if (insertion) {
    for (const ScalarValue* v : missing) appendScalarField(*insertion, *v);
    edits.push_back({insertion->at, insertion->at, std::move(insertion->text)});
  }

  std::string updated = applyEdits(frontmatter, std::move(edits));
  if (auto err = verifyRewrite(updated, values, pairs + missing.size())) {
    return errors::Wrap("failed to encode frontmatter",
                        errors::Wrap("the rewritten front matter does not read back", err));
  }
  return updated;
}

errors::Result<std::string> rewriteFrontmatter(std::string_view content, std::string_view duration,
                                               std::int64_t bytes) {
  auto lines = splitLines(content);
  auto bounds = findFrontmatterBounds(lines);
  if (!bounds) return errors::Wrap("invalid frontmatter format", bounds.error());
  // Work on the bytes between the two delimiter lines, line endings included,
  // so that everything else is copied through untouched.
  std::size_t start = static_cast<std::size_t>(lines[bounds->start].data() - content.data());
  std::size_t end = static_cast<std::size_t>(lines[bounds->end].data() - content.data());
  std::string_view lineEnding = lines[bounds->start - 1].ends_with('\r') ? "\r\n" : "\n";
  auto region = updateFrontmatterYAML(content.substr(start, end - start), duration, bytes, lineEnding);
  if (!region) return region.error();
  std::string out;
  out.reserve(content.size() + region->size() - (end - start));
  out.append(content.substr(0, start));
  out += *region;
  out.append(content.substr(end));
  return out;
}

errors::Error UpdateFrontmatter(const std::filesystem::path& path, std::string_view duration,
                                std::int64_t bytes) {
  auto content = files::ReadText(path);
  if (!content) return errors::Wrap("failed to read file", content.error());
  auto updated = rewriteFrontmatter(*content, duration, bytes);
  if (!updated) return updated.error();
  // The new text is whole and has read back before anything on disk changes.
  if (auto err = files::WriteFileAtomic(path.string(), *updated)) {
    return errors::Wrap("failed to write file", err);
  }
  return {};
}

}  // namespace encoder
