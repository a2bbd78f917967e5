#pragma once

// What the destination commands share: the hourglass and the busy lock held
// for a command, the refusal without a destination folder, and server texts
// made fit to show.

#include <string>
#include <string_view>

#include "core/HeldMeans.h"
#include "core/ReportingMeans.h"
#include "database/Text.h"

namespace maintenance {

// The refusal of a folder command without a destination folder.
inline constexpr const char* kNoDestinationFolder =
    "Opération interdite\r\nDossier de destination non défini";

using ::BusyLock;
using ::Hourglass;

using database::characterCount;
using database::displayable;
using database::firstCharacters;

}  // namespace maintenance
