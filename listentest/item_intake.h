// Taking a file as a listening item: unpack it, check that its entry is a recording and find its
// question text, whose name carries the number of questions.
#pragma once

#include <QString>

#include <optional>

#include "listentest/item_row.h"
#include "listentest/item_unpacker.h"

namespace listentest {

// The row for the item in `file`, or nullopt when `file` is not a listening item: it cannot be
// unpacked, its entry is not ".wav" or ".wma" (lower case), or no question text
// "<base>_q<N>.txt" with N from 1 to 9 lies beside the entry. Unpacked members stay in the
// unpack folder either way.
std::optional<ItemRow> TakeItem(const QString& file, ItemUnpacker& unpacker);

}  // namespace listentest
