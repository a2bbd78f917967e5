#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "import/copy/RowCopy.h"

namespace importing {

// Why the import leaves rows of the origin folder out, as its report says.
inline constexpr std::string_view kIndividualOutside =
    "individu absent du dossier d'origine";
inline constexpr std::string_view kSpouseOutside =
    "conjoint hors du dossier d'origine";
inline constexpr std::string_view kNoSpouse = "union sans conjoint";
inline constexpr std::string_view kIndividualOrEventOutside =
    "individu ou événement hors du dossier d'origine";
inline constexpr std::string_view kAssociateOutside =
    "associé hors du dossier d'origine";
inline constexpr std::string_view kUnknownAssociation =
    "sorte d'association inconnue";
inline constexpr std::string_view kEventOutside =
    "événement hors du dossier d'origine";
inline constexpr std::string_view kUnknownSource = "sorte de source inconnue";
inline constexpr std::string_view kIndividualOrMediaOutside =
    "individu ou média hors du dossier d'origine, ou sorte de lien inconnue";
inline constexpr std::string_view kNameChanged =
    "nom qui n'est plus celui de l'individu";

// Rows of the origin folder that no stage reads, by table and reason.
struct LeftOutCount {
  std::string table;
  std::string reason;
  std::int64_t rows = 0;
  // Why the rows could not be counted (an origin of another layout); empty
  // when they were.
  std::string failure = {};
};

// Counts on the origin, through a query of their own on an attachment of
// their own (they run beside the copy, and are only a bonus: see SideWork).
// A table the origin lacks (an older layout) counts nothing.

// How many rows the stages will read: the progress bar's whole.
std::int64_t rowsToRead(database::Query& query,
                        const std::vector<StageDefinition>& stages);

// Which rows of the origin folder the stages' selections leave out, and why:
// for the report, as the origin stood when the run began.
std::vector<LeftOutCount> rowsLeftOut(database::Query& query,
                                      const FolderKeys& keys);
// The same for these tables only.
std::vector<LeftOutCount> rowsLeftOut(
    database::Query& query, const FolderKeys& keys,
    const std::vector<std::string_view>& tables);

}  // namespace importing
