// Joining rendered blocks (texts of one or more lines) side by side and one
// above the other. Widths are display widths (width.h).
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace term {

enum class VerticalAlign { Top, Center, Bottom };

// The blocks side by side, left to right. Each block is first padded with
// spaces to its own widest line; a block with fewer lines than the tallest gets
// lines of spaces below it (Top), above it (Bottom) or both (Center, the odd line
// going below).
std::string JoinHorizontal(VerticalAlign align, std::span<const std::string_view> blocks);
std::string JoinHorizontal(VerticalAlign align, std::initializer_list<std::string_view> blocks);

// The blocks one above the other, left edges aligned, every line padded with
// spaces on the right to the widest line of all blocks.
std::string JoinVertical(std::span<const std::string_view> blocks);
std::string JoinVertical(std::initializer_list<std::string_view> blocks);

}  // namespace term
