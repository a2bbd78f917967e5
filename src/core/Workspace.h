#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "core/ReportingMeans.h"
#include "core/SideView.h"
#include "database/Connection.h"
#include "database/Query.h"

enum class SideKind { Origin, Destination };

// The folder chosen on a side: its key, an integer from the moment it is
// chosen, and the window's variable that shows it as decimal text (empty
// while none is chosen).
class SelectedFolder {
 public:
  explicit SelectedFolder(std::string& text) : text_(text) {}

  void choose(std::optional<int> key) {
    key_ = key;
    text_ = key ? std::to_string(*key) : std::string();
  }
  bool chosen() const { return key_.has_value(); }
  // The key; refused (std::invalid_argument, in French) while none is
  // chosen, so that no statement is ever sent without one.
  int key() const {
    if (!key_)
      throw std::invalid_argument("Clé de dossier invalide : \"" + text_ +
                                  "\"");
    return *key_;
  }
  const std::string& text() const { return text_; }

 private:
  std::string& text_;
  std::optional<int> key_;
};

// One side of the window as the commands see it: its connection (with its one
// transaction), its grid query, its chosen folder and its view.
struct Side {
  Side(SideKind kind, std::string& folderKey, SideView& view)
      : kind(kind), gridQuery(connection), folder(folderKey), view(view) {
    gridQuery.add("select CLE_FICHE AS NIP,");
    gridQuery.add("NOM,PRENOM");
    gridQuery.add("from individu ");
    gridQuery.add("where KLE_DOSSIER = :dossier");
    gridQuery.add("order by CLE_FICHE");
  }
  Side(const Side&) = delete;
  Side& operator=(const Side&) = delete;

  const SideKind kind;
  database::Connection connection;  // ZConnectionSource / ZConnectionCible
  database::Query gridQuery;        // ZQIndividuSource / ZQIndividuCible
  SelectedFolder folder;            // DossierSource / DossierCible
  SideView& view;
};

// Everything a command works on: both sides, the reporting means, the
// progress memo of the optimisation, and the user's data folder, where the
// records of the import runs are kept.
struct Workspace {
  Side& origin;
  Side& destination;
  ReportingMeans& report;
  ProgressMemo& memo;
  std::string dataFolder = {};
};
