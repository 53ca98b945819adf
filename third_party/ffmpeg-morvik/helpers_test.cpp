// The native helper functions: a class's item_name called through
// AVClass::ItemName, and invokeFourArgFunc.
#include "third_party/ffmpeg-morvik/helpers.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "third_party/ffmpeg-morvik/morvik.h"

namespace morvik {
namespace {

// A function that returns NULL is a different case from a class with no function; the table
// expects an absent text for both.
const char* noName(void*) { return nullptr; }
const char* fixedName(void*) { return "fixed"; }

// A context of FFmpeg's shape: the class pointer first.
struct Ctx {
  // av_default_item_name reads the class pointer from the start of the object it is given, so this
  // member has to stay first.
  const ::AVClass* cls;
};

TEST(ItemName, CallsTheClassesItemNameFunction) {
  struct Case {
    const char* name;
    const char* (*itemName)(void*);
    bool present;
    const char* want;
  };
  const Case cases[] = {
      {"FFmpeg's default names the class", av_default_item_name, true, "Test"},
      {"a function of our own", fixedName, true, "fixed"},
      {"a function that gives NULL", noName, false, ""},
      {"no function at all", nullptr, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::AVClass cls{};
    cls.class_name = "Test";
    cls.item_name = c.itemName;
    cls.version = LIBAVUTIL_VERSION_INT;
    Ctx ctx{&cls};

    const CStr got = AVClass(&cls).ItemName()(&ctx);
    EXPECT_EQ(static_cast<bool>(got), c.present);
    // An absent CStr turns into the empty string, so String() may be called without testing it
    // first.
    EXPECT_EQ(got.String(), c.want);
    // The text stays the class's: its holder never releases it.
    EXPECT_EQ(got.dontFree, c.present);
    EXPECT_FALSE(got.avFree);
  }
}

TEST(ItemName, TakesTheFunctionThatTheClassHoldsWhenAsked) {
  ::AVClass cls{};
  cls.class_name = "Test";
  cls.item_name = fixedName;
  Ctx ctx{&cls};
  // The function pointer is read at this point. Changing item_name afterwards leaves name calling
  // fixedName, while a fresh ItemName() picks up noName.
  const ItemNameFunc name = AVClass(&cls).ItemName();
  cls.item_name = noName;
  EXPECT_EQ(name(&ctx).String(), "fixed");
  EXPECT_FALSE(AVClass(&cls).ItemName()(&ctx));
}

TEST(InvokeFourArgFunc, PassesTheFourValuesInOrder) {
  // Static, because only a lambda without captures converts to the plain function pointer that
  // invokeFourArgFunc takes.
  static std::uintptr_t got[4];
  invokeFourArgFunc(
      [](std::uintptr_t a, std::uintptr_t b, std::uintptr_t c, std::uintptr_t d) {
        got[0] = a;
        got[1] = b;
        got[2] = c;
        got[3] = d;
      },
      1, UINTPTR_MAX, 0, reinterpret_cast<std::uintptr_t>(&got));
  // The four values all differ, so a swapped or truncated argument would show.
  EXPECT_EQ(got[0], 1u);
  EXPECT_EQ(got[1], UINTPTR_MAX);
  EXPECT_EQ(got[2], 0u);
  EXPECT_EQ(got[3], reinterpret_cast<std::uintptr_t>(&got));
}

}  // namespace
}  // namespace morvik
