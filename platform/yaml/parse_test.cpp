/*
 * Exercises Parse and the scalar decoders on short YAML texts. The tests parse a text, find nodes
 * by key and compare tags, styles and source positions, or check the exact message of a refused
 * text. Two helpers carry much of this: one looks up a mapping's value by key text, the other cuts
 * a node's bytes back out of the text, so that a wrong offset shows up as wrong text. Later parse
 * tests build large inputs in loops to check that depth, aliases and node counts stay bounded, and
 * the last test runs the decoders on one shared tree.
 */
#include "platform/yaml/parse.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/yaml/decode.h"

namespace yaml {
namespace {

// A failed parse is recorded but does not stop the test; the caller then gets an empty tree, whose
// Root() is kNoNode.
Tree parse(std::string_view text) {
  auto tree = Parse(text);
  EXPECT_TRUE(tree) << tree.error().Message();
  return tree ? std::move(*tree) : Tree();
}

// The value node of key in a mapping, or kNoNode.
NodeId valueOf(const Tree& tree, NodeId mapping, std::string_view key) {
  const auto& kids = tree[mapping].children;
  // Children alternate key, value, hence the step of two. The bound is written as i + 1 < size
  // because size - 1 would wrap around for an empty mapping. Keys match by text alone, whatever
  // their tag, and the first match wins.
  for (std::size_t i = 0; i + 1 < kids.size(); i += 2) {
    if (tree[kids[i]].value == key) return kids[i + 1];
  }
  return kNoNode;
}

// Cuts out the half-open byte range from start to end. This needs offsets that count bytes, and
// the same text that was parsed.
std::string source(std::string_view text, const Node& n) {
  return std::string(text.substr(n.start.offset, n.end.offset - n.start.offset));
}

TEST(Parse, KindsTagsStylesAndAnchors) {
  constexpr std::string_view text =
      "plain: 007\n"
      "quoted: \"42\"\n"
      "single: 'x'\n"
      "literal: |\n  a\n  b\n"
      "folded: >\n  a\n  b\n"
      "list: &items [1, 2.5, true]\n"
      "block:\n  - ~\n  - 2024-03-15\n"
      "again: *items\n"
      "tagged: !!str 12\n"
      "local: !thing {k: v}\n";
  Tree tree = parse(text);
  ASSERT_EQ(tree.Documents().size(), 1u);
  NodeId root = tree.Root();
  ASSERT_EQ(tree[root].kind, Kind::Mapping);
  EXPECT_EQ(tree[root].tag, "!!map");
  EXPECT_EQ(tree[root].style, Style::Block);
  // Ten pairs, each a key node and a value node.
  ASSERT_EQ(tree[root].children.size(), 20u);
  EXPECT_EQ(tree[tree[root].children[0]].value, "plain") << "keys and values alternate in order";

  struct Expect {
    std::string_view key;
    Kind kind;
    std::string_view tag;
    Style style;
    std::string_view value;
  };
  // An explicit tag overrides resolution by text: the plain 12 under "tagged" would be !!int
  // without its !!str. Collections have no text of their own, while an alias keeps the anchor name
  // as its value.
  const Expect cases[] = {
      {"plain", Kind::Scalar, "!!int", Style::Plain, "007"},
      {"quoted", Kind::Scalar, "!!str", Style::DoubleQuoted, "42"},
      {"single", Kind::Scalar, "!!str", Style::SingleQuoted, "x"},
      {"literal", Kind::Scalar, "!!str", Style::Literal, "a\nb\n"},
      {"folded", Kind::Scalar, "!!str", Style::Folded, "a b\n"},
      {"list", Kind::Sequence, "!!seq", Style::Flow, ""},
      {"block", Kind::Sequence, "!!seq", Style::Block, ""},
      {"again", Kind::Alias, "", Style::Any, "items"},
      {"tagged", Kind::Scalar, "!!str", Style::Plain, "12"},
      {"local", Kind::Mapping, "!thing", Style::Flow, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key));
    NodeId id = valueOf(tree, root, c.key);
    // Stops at a missing key, since kNoNode must not be used as an index.
    ASSERT_NE(id, kNoNode);
    EXPECT_EQ(tree[id].kind, c.kind);
    EXPECT_EQ(tree[id].tag, c.tag);
    EXPECT_EQ(tree[id].style, c.style);
    EXPECT_EQ(tree[id].value, c.value);
  }

  NodeId list = valueOf(tree, root, "list");
  EXPECT_EQ(tree[list].anchor, "items");
  ASSERT_EQ(tree[list].children.size(), 3u);
  EXPECT_EQ(tree[tree[list].children[1]].tag, "!!float");
  EXPECT_EQ(tree[tree[list].children[2]].tag, "!!bool");
  NodeId block = valueOf(tree, root, "block");
  EXPECT_EQ(tree[tree[block].children[0]].tag, "!!null");
  EXPECT_EQ(tree[tree[block].children[1]].tag, "!!timestamp");
  NodeId again = valueOf(tree, root, "again");
  EXPECT_EQ(tree[again].target, list) << "an alias points at its anchored node";
  EXPECT_EQ(tree.Resolve(again), list);
}

TEST(Parse, PositionsAreByteOffsets) {
  // Two-byte characters before the node and CRLF line ends: offsets count
  // bytes, columns count characters.
  constexpr std::string_view text = "tïtle: \"héllo\" # c\r\nnext: [a,\r\n  b]\r\n";
  Tree tree = parse(text);
  NodeId root = tree.Root();
  const Node& title = tree[valueOf(tree, root, "tïtle")];
  EXPECT_EQ(source(text, title), "\"héllo\"");
  EXPECT_EQ(title.start.line, 1u);
  // Seven characters precede the quote, so its 1-based column is 8. They take eight bytes, as ï is
  // two, so a character index would cut the text one byte early.
  EXPECT_EQ(title.start.column, 8u);
  const Node& next = tree[valueOf(tree, root, "next")];
  EXPECT_EQ(source(text, next), "[a,\r\n  b]");
  EXPECT_EQ(next.end.line, 3u);
  EXPECT_EQ(next.end.column, 5u);
}

TEST(Parse, BlockCollectionEndsWithItsLastItem) {
  // libyaml closes a block mapping at the next token; the tree ends it at its
  // last item so that the comment and blank line after it are not inside it.
  constexpr std::string_view text = "outer:\n  a: 1\n  b: [x]\n\n# about next\nnext: &n\n  - 1\n  - 2\n";
  Tree tree = parse(text);
  NodeId root = tree.Root();
  // The start is the first key itself, so the indent before a is left out.
  EXPECT_EQ(source(text, tree[valueOf(tree, root, "outer")]), "a: 1\n  b: [x]");
  EXPECT_EQ(source(text, tree[valueOf(tree, root, "next")]), "&n\n  - 1\n  - 2")
      << "the start includes the anchor";
  // Ends pass upward as collections close, inner ones first: the root takes the end of next, which
  // took the end of its item 2. Only the final line break stays outside.
  EXPECT_EQ(source(text, tree[root]), std::string(text.substr(0, text.size() - 1)));
}

TEST(Parse, EmptyValueAndBlockScalarExtents) {
  constexpr std::string_view text = "empty:\nkeep: |+\n  z\n\n# c\n";
  Tree tree = parse(text);
  NodeId root = tree.Root();
  const Node& empty = tree[valueOf(tree, root, "empty")];
  EXPECT_EQ(empty.tag, "!!null");
  EXPECT_EQ(empty.start.offset, empty.end.offset);
  // The six bytes of "empty:" are offsets 0 to 5.
  EXPECT_EQ(empty.start.offset, 6u) << "right after the colon";
  const Node& keep = tree[valueOf(tree, root, "keep")];
  EXPECT_EQ(keep.value, "z\n\n");
  EXPECT_EQ(source(text, keep), "|+\n  z\n\n") << "kept blank lines belong to the scalar";
}

TEST(Parse, DocumentsAndEmptyTexts) {
  for (std::string_view empty : {"", "   \n\n", "# only a comment\n"}) {
    Tree tree = parse(empty);
    EXPECT_TRUE(tree.Documents().empty()) << errors::Quote(empty);
    EXPECT_EQ(tree.Root(), kNoNode);
  }
  Tree two = parse("a: 1\n--- b\n...\n");
  ASSERT_EQ(two.Documents().size(), 2u);
  EXPECT_EQ(two[two.Root()].kind, Kind::Mapping);
  // Root() covers the first document only; later ones are reached through their document node,
  // whose single child is the content.
  EXPECT_EQ(two[two[two.Documents()[1]].children[0]].value, "b");
}

TEST(Parse, ErrorsGiveLineAndColumn) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  const Case cases[] = {
      {"a: 1\nb: c: d\n", "yaml: line 2, column 5: mapping values are not allowed in this context"},
      {"a: \"open\n",
       "yaml: line 2, column 1: found unexpected end of stream, while scanning a quoted "
       "scalar that started at line 1, column 4"},
      {"a: 1\nb: \xff\n", "yaml: line 2, column 4: invalid leading UTF-8 octet"},
      {"a: *nowhere\n", "yaml: line 1, column 4: unknown anchor \"nowhere\" referenced"},
      {"\xff\xfe"
       "a\0:\0",
       "yaml: line 1, column 1: invalid leading UTF-8 octet"},
  };
  for (const auto& c : cases) {
    auto tree = Parse(c.text);
    ASSERT_FALSE(tree) << errors::Quote(c.text);
    EXPECT_EQ(tree.error().Message(), c.message);
  }
}

TEST(Parse, AnchorsAreLocalToTheirDocument) {
  // The anchor table is cleared when the second document starts, so x is unknown there.
  auto tree = Parse("a: &x 1\n---\nb: *x\n");
  ASSERT_FALSE(tree);
  EXPECT_EQ(tree.error().Message(), "yaml: line 3, column 4: unknown anchor \"x\" referenced");
}

TEST(Parse, DeepNestingIsBoundedNotRecursive) {
  // libyaml's scanner takes time quadratic in the depth of flow nesting, so
  // the depth is kept moderate here; the default limit stops far earlier.
  const std::size_t depth = 20000;
  std::string deep(depth, '[');
  deep.append(depth, ']');

  auto refused = Parse(deep);
  ASSERT_FALSE(refused);
  // The stack of open nodes also holds the document, so the 1001st bracket finds 1001 open nodes,
  // the first count above the limit.
  EXPECT_EQ(refused.error().Message(), "yaml: line 1, column 1001: nested deeper than 1000 levels");

  // With the limit lifted the tree holds every level, and building and
  // destroying it uses no recursion.
  auto accepted = Parse(deep, Limits{.maxDepth = depth, .maxNodes = depth + 1});
  ASSERT_TRUE(accepted) << accepted.error().Message();
  // One sequence per bracket pair plus the document node, exactly what maxNodes allows.
  EXPECT_EQ(accepted->size(), depth + 1);
  NodeId inner = accepted->Root();
  // Root() is already level 1, so depth - 1 steps reach the innermost, empty sequence.
  for (std::size_t i = 1; i < depth; ++i) inner = (*accepted)[inner].children.front();
  EXPECT_TRUE((*accepted)[inner].children.empty());
}

TEST(Parse, AliasesAreNeverExpanded) {
  // Nine levels of ten aliases each would expand to 10^9 leaves.
  std::string bomb = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int i = 1; i <= 9; ++i) {
    bomb += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
    for (int k = 0; k < 10; ++k) bomb += (k ? ", *a" : "*a") + std::to_string(i - 1);
    bomb += "]\n";
  }
  Tree tree = parse(bomb);
  // Each of the ten lines adds a key, a sequence and ten items, 12 nodes; with the root mapping
  // and the document that makes 122.
  EXPECT_LT(tree.size(), 200u);
}

TEST(Parse, NodeCountIsBounded) {
  std::string many = "[";
  for (int i = 0; i < 100; ++i) many += "1,";
  many += "1]";
  // The text needs 103 nodes: 101 items, the sequence and the document. One level of nesting stays
  // well under maxDepth, so only the node limit can trip.
  auto tree = Parse(many, Limits{.maxDepth = 10, .maxNodes = 50});
  ASSERT_FALSE(tree);
  EXPECT_NE(tree.error().Message().find("more than 50 nodes"), std::string::npos) << tree.error().Message();
}

TEST(Decode, ScalarsByKind) {
  constexpr std::string_view text =
      "n: 42\nq: \"42\"\nbig: 9223372036854775808\nhex: 0x2A\nnull:\nlist: [1]\n"
      "ts: 2024-03-15\nqts: '2024-03-15'\nref: &r 7\nalias: *r\n";
  Tree tree = parse(text);
  NodeId root = tree.Root();
  auto at = [&](std::string_view key) { return valueOf(tree, root, key); };

  std::int64_t number = -1;
  // An Error converts to true when it holds a failure, so EXPECT_FALSE means that decoding
  // succeeded.
  EXPECT_FALSE(DecodeInt64(tree, at("n"), number));
  EXPECT_EQ(number, 42);
  EXPECT_FALSE(DecodeInt64(tree, at("hex"), number));
  EXPECT_EQ(number, 42);
  EXPECT_FALSE(DecodeInt64(tree, at("alias"), number));
  EXPECT_EQ(number, 7);
  EXPECT_FALSE(DecodeInt64(tree, at("null"), number));
  EXPECT_EQ(number, 7) << "null leaves the value unchanged";
  EXPECT_EQ(DecodeInt64(tree, at("q"), number).Message(),
            "line 2: cannot decode !!str \"42\" into an integer");
  // This is 2^63, one more than the largest signed 64-bit value. It still resolves to !!int,
  // because the tag depends on syntax alone, and fails only at the conversion.
  EXPECT_EQ(DecodeInt64(tree, at("big"), number).Message(),
            "line 3: integer \"9223372036854775808\" does not fit in 64 bits");
  EXPECT_EQ(DecodeInt64(tree, at("list"), number).Message(), "line 6: cannot decode !!seq into an integer");

  std::string textValue = "unset";
  EXPECT_FALSE(DecodeText(tree, at("q"), textValue));
  EXPECT_EQ(textValue, "42");
  EXPECT_FALSE(DecodeText(tree, at("null"), textValue));
  EXPECT_EQ(textValue, "42");
  EXPECT_TRUE(DecodeText(tree, at("list"), textValue));

  Timestamp ts;
  EXPECT_FALSE(DecodeTimestamp(tree, at("ts"), ts));
  EXPECT_EQ(ts.day, 15);
  EXPECT_EQ(DecodeTimestamp(tree, at("qts"), ts).Message(),
            "line 8: cannot decode !!str \"2024-03-15\" into a timestamp");
  // Clears the date left by the plain scalar, so that the month must come from the quoted one.
  ts = {};
  EXPECT_FALSE(DecodeTimestamp(tree, at("qts"), ts, QuotedTimestamps::Accept));
  EXPECT_EQ(ts.month, 3);
  // Accept widens the check to string scalars only; n is tagged !!int.
  EXPECT_TRUE(DecodeTimestamp(tree, at("n"), ts, QuotedTimestamps::Accept));
}

}  // namespace
}  // namespace yaml
