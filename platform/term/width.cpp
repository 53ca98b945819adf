/*
 * Adds up the unit widths from UnitReader line by line and keeps the largest; the last line is
 * compared on return.
 */
#include "platform/term/width.h"

#include "platform/term/units_internal.h"

namespace term {

int DisplayWidth(std::string_view text) {
  int widest = 0;
  int line = 0;
  UnitReader reader(text);
  Unit u;
  while (reader.Next(u)) {
    if (u.kind == Unit::Kind::Newline) {
      if (line > widest) widest = line;
      line = 0;
    } else {
      line += u.width;
    }
  }
  return line > widest ? line : widest;
}

}  // namespace term
