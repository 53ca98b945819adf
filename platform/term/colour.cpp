#include "platform/term/colour.h"

#include <fmt/format.h>

namespace term {

std::string Colour::Hex() const { return fmt::format("#{:02X}{:02X}{:02X}", r, g, b); }

// Only named in FromHex, which runs at compile time: never called.
void Colour::malformedColourLiteral() {}

}  // namespace term
