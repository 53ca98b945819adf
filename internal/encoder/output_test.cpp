/*
 * Checks the helpers that turn a preset or episode metadata into FFmpeg dictionaries and container
 * tags. Dictionaries are read back into a sorted std::map, so the comparisons don't depend on the
 * hash order in which an OptionMap is walked. Tags are compared as a sequence, so there the order
 * counts too.
 */
#include "internal/encoder/output_internal.h"

#include <gtest/gtest.h>

#include <map>

#include "internal/encoder/encoder.h"

namespace encoder {
namespace {

// Each found entry is passed back to av_dict_get to continue after it; the null return past the
// last one ends the loop. A null dictionary gives an empty map, and dict stays the caller's to
// free.
std::map<std::string, std::string> dictEntries(morvik::AVDictionary dict) {
  std::map<std::string, std::string> out;
  auto* raw = static_cast<::AVDictionary*>(dict.RawPtr());
  const ::AVDictionaryEntry* e = nullptr;
  while ((e = av_dict_get(raw, "", e, AV_DICT_IGNORE_SUFFIX)) != nullptr) out[e->key] = e->value;
  return out;
}

TEST(EncoderOptionsTest, CutoffIsAddedToACopyOnly) {
  struct Case {
    std::string format;
    std::map<std::string, std::string> want;  // empty: no dictionary at all
  };
  const Case cases[] = {
      {"mp3", {{"compression_level", "3"}, {"cutoff", "20500"}}},
      {"opus", {{"vbr", "on"}, {"compression_level", "10"}}},
      {"aac", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    auto preset = presetFor(c.format);
    ASSERT_TRUE(preset.has_value());
    auto dict = encoderOptions(*preset);
    ASSERT_TRUE(dict) << dict.error().Message();
    // The handle is checked apart from the entries, because a null dictionary reads back as an
    // empty map. For "aac" there are no options and lowpassHz is 0, so nothing is ever set and the
    // handle stays null.
    EXPECT_EQ(static_cast<bool>(*dict), !c.want.empty());
    EXPECT_EQ(dictEntries(*dict), c.want);
    morvik::AVDictFree(&*dict);
  }
  // The table's own options never gain the cutoff.
  auto mp3 = presetFor("mp3");
  // This second lookup copies the row but shares its options map with the table, so a cutoff
  // written into that map in the loop would show up here.
  ASSERT_TRUE(mp3 && mp3->encoderOpts);
  EXPECT_EQ(mp3->encoderOpts->size(), 1u);
  EXPECT_EQ(mp3->encoderOpts->count("cutoff"), 0u);
}

TEST(SetDictOptionsTest, AddsEveryEntryAndNothingForNone) {
  morvik::AVDictionary dict;
  OptionMap opts{{"a", "1"}, {"b", "two"}};
  // An Error converts to true on failure, so false means every entry was set.
  ASSERT_FALSE(setDictOptions(&dict, &opts));
  EXPECT_EQ(dictEntries(dict), (std::map<std::string, std::string>{{"a", "1"}, {"b", "two"}}));
  morvik::AVDictFree(&dict);
  // Freeing also nulls the handle, which lets the checks below start again from no dictionary.
  EXPECT_FALSE(dict);

  OptionMap empty;
  EXPECT_FALSE(setDictOptions(&dict, &empty));
  EXPECT_FALSE(setDictOptions(&dict, nullptr));
  EXPECT_FALSE(dict);
}

TEST(BuildMuxerTagsTest, Cases) {
  using Tags = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    Metadata in;
    Tags want;
  };
  const Case cases[] = {
      {{"42", "Pilot", "Brenlow", "Brenlow", "2024-05", "https://example.org"},
       {{"title", "42: Pilot"},
        {"artist", "Brenlow"},
        {"album", "Brenlow"},
        {"date", "2024-05"},
        {"comment", "https://example.org"},
        {"track", "42"}}},
      {{"", "Pilot", "", "", "", ""}, {{"title", ": Pilot"}}},
      {{"42", "", "", "", "", ""}, {{"track", "42"}}},
      {{"", "", "", "Album", "", ""}, {{"album", "Album"}}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    auto tags =
        buildMuxerTags(c.in.EpisodeNumber, c.in.Title, c.in.Artist, c.in.Album, c.in.Date, c.in.Comment);
    Tags got;
    for (const auto& t : tags) got.emplace_back(t.Key, t.Value);
    EXPECT_EQ(got, c.want) << "title " << c.in.Title << " number " << c.in.EpisodeNumber;
  }
}

}  // namespace
}  // namespace encoder
